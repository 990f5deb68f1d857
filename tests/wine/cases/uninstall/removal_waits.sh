#!/usr/bin/env bash
# The game's program cannot be deleted (immutable on the Linux side): the
# uninstaller has renamed itself for the removal and shows the warning. The
# removal waits for it however long the box stays open, and deletes it once
# it has ended; the game's program stays.
. "$TW_LIB/case-lib.sh"

folder='C:\Games\Held Box'
twtests uninstall.install_into "$folder"
dir=$(tw_unix_path "$folder")
chattr +i "$dir/Tarnwhistle.exe" 2>/dev/null || {
  echo "SKIPPED $TW_NAME: this file system cannot make a file immutable (chattr +i)"
  exit 77
}
trap 'chattr -i "$dir/Tarnwhistle.exe" 2>/dev/null || true' EXIT

twtests uninstall.removal_waits_for_the_uninstaller "$folder" || tw_fail "the removal did not wait for the uninstaller"
chattr -i "$dir/Tarnwhistle.exe"
left=$(cd "$dir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./Tarnwhistle.exe " ] || tw_fail "left in the folder: $left"
