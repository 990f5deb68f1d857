#!/usr/bin/env bash
# Leftovers under the side names that cannot be removed or written (immutable
# on the Linux side, as a file Windows refuses to change): the player's own
# Uninstall.exe.new and a cut copy of ours as Uninstall.exe.new2. Neither is
# written over, neither stops the upgrade, which takes the next name.
. "$TW_LIB/case-lib.sh"

folder='C:\Games\Immutable Leftovers'
twtests upgrade.install more "$folder" >/dev/null || tw_fail "installing the earlier version failed"
t=$(tw_unix_path "$folder")
printf 'the player'"'"'s own file\n' >"$t/Uninstall.exe.new"
head -c 40000 "$TW_SETUP" >"$t/Uninstall.exe.new2"
cp "$t/Uninstall.exe.new" "$TW_SCRATCH/player" && cp "$t/Uninstall.exe.new2" "$TW_SCRATCH/cut"
chattr +i "$t/Uninstall.exe.new" 2>/dev/null || {
  echo "SKIPPED $TW_NAME: this file system cannot make a file immutable (chattr +i)"
  exit 77
}
# Never leave an immutable file behind: the prefix could not be removed.
trap 'chattr -i "$t/Uninstall.exe.new" "$t/Uninstall.exe.new2" 2>/dev/null || true' EXIT
chattr +i "$t/Uninstall.exe.new2"

twtests upgrade.install this "$folder" >/dev/null || tw_fail "the upgrade did not succeed"
cmp -s "$TW_SCRATCH/player" "$t/Uninstall.exe.new" || tw_fail "the player's Uninstall.exe.new changed"
cmp -s "$TW_SCRATCH/cut" "$t/Uninstall.exe.new2" || tw_fail "the immutable copy changed"
chattr -i "$t/Uninstall.exe.new" "$t/Uninstall.exe.new2"
rm -f "$t/Uninstall.exe.new" "$t/Uninstall.exe.new2"
twtests upgrade.expect_only this "$folder" || tw_fail "the upgrade left other files"
