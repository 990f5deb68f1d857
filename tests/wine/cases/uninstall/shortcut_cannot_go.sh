#!/usr/bin/env bash
# A desktop shortcut that cannot be deleted (immutable on the Linux side, as
# a read-only one refuses on Windows): the uninstall deletes the game's files,
# then stops with the warning before the entry goes, so that it can be run
# again: the entry, the uninstaller and the game's program stay. Once the
# shortcut may go, the same uninstall removes everything.
. "$TW_LIB/case-lib.sh"

folder='C:\Games\Kept Shortcut'
twtests uninstall.install_into "$folder"
lnk=$TW_USER_DIR/Desktop/塔恩维斯尔.lnk
[ -f "$lnk" ] || tw_fail "no desktop shortcut after the install"
chattr +i "$lnk" 2>/dev/null || {
  echo "SKIPPED $TW_NAME: this file system cannot make a file immutable (chattr +i)"
  exit 77
}
# Never leave an immutable file behind: the prefix could not be removed.
trap 'chattr -i "$lnk" 2>/dev/null || true' EXIT

twtests uninstall.yes_files_left || tw_fail "the uninstall did not stop with the warning"
twtests uninstall.expect_still_installed "$folder" || tw_fail "the uninstall left nothing to run again"
chattr -i "$lnk"
twtests uninstall.finishes "$folder" || tw_fail "the uninstall run again did not finish"
