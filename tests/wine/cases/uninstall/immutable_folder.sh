#!/usr/bin/env bash
# A folder of the product that refuses changes (immutable on the Linux side):
# under Wine, DeleteFileW reports success for its files, which stay. They
# count as not deleted: the main program, the uninstaller, the entry and the
# shortcuts stay, and no removal starts, so the next run can finish. Once the
# folder may change again, the same uninstall removes everything.
. "$TW_LIB/case-lib.sh"

folder='C:\Games\Stuck'
twtests uninstall.install_into "$folder" >/dev/null || tw_fail "install through the window failed"
t=$(tw_unix_path "$folder")
chattr +i "$t/html/pages" 2>/dev/null || {
  echo "SKIPPED $TW_NAME: this file system cannot make a folder immutable (chattr +i)"
  exit 77
}
# Never leave an immutable folder behind: the prefix could not be removed.
trap 'chattr -i "$t/html/pages" 2>/dev/null || true' EXIT

twtests uninstall.yes_files_left >/dev/null || tw_fail "the first uninstall did not end with the warning that files were left"
[ -f "$t/Tarnwhistle.exe" ] || tw_fail "the main program went although files were left"
[ -f "$t/Uninstall.exe" ] || tw_fail "the uninstaller went although files were left"
[ -n "$(ls -A "$t/html/pages")" ] || tw_fail "the immutable folder is empty"
lnk=$TW_USER_DIR/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/塔恩维斯尔.lnk
[ -f "$lnk" ] || tw_fail "the start-menu shortcut went although files were left"
[ -f "$TW_USER_DIR/Desktop/塔恩维斯尔.lnk" ] || tw_fail "the desktop shortcut went although files were left"

chattr -i "$t/html/pages"
twtests uninstall.yes >/dev/null || tw_fail "the second uninstall did not run through"
tw_wait_gone "$t" || tw_fail "the install folder is still there: $(cd "$t" && find . | head)"
[ ! -e "$lnk" ] || tw_fail "the start-menu shortcut is still there"
exit 0
