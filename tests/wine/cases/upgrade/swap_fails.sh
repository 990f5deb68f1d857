#!/usr/bin/env bash
# The earlier uninstaller cannot be moved (immutable on the Linux side, as a
# file another program holds refuses on Windows): the upgrade fails at its
# last step that can fail, with the extraction box, and the earlier version
# is left whole: not one of its files deleted, none of this version's left.
# Once the file may be moved again, the upgrade succeeds.
. "$TW_LIB/case-lib.sh"

folder='C:\Games\Swap Fails'
twtests upgrade.install more "$folder" >/dev/null || tw_fail "installing the earlier version failed"
uninstaller=$(tw_unix_path "$folder")/Uninstall.exe
chattr +i "$uninstaller" 2>/dev/null || {
  echo "SKIPPED $TW_NAME: this file system cannot make a file immutable (chattr +i)"
  exit 77
}
# Never leave an immutable file behind: the prefix could not be removed.
trap 'chattr -i "$uninstaller" 2>/dev/null || true' EXIT

twtests upgrade.expect_failure this "$folder" more || tw_fail "the failed upgrade changed the earlier version"
chattr -i "$uninstaller"
twtests upgrade.install this "$folder" >/dev/null || tw_fail "the upgrade failed once the uninstaller was free"
twtests upgrade.expect_only this "$folder" || tw_fail "the upgrade left other files"
