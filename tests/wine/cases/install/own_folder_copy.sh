#!/usr/bin/env bash
# The installed uninstaller, started without the flag and installing into its
# own folder, does not copy itself onto itself. Under Wine such a copy fails
# anyway (a running program's file cannot be replaced), so the file alone
# cannot tell whether it was tried: Wine's file trace of the run can. Typed
# with other letter cases, or with '/' (another text, but the same file),
# the folder is still its own: no attempt, and the install succeeds. The setup
# program installing into that folder does copy itself (beside the earlier
# uninstaller first), which also shows that the trace would see an attempt:
# the copy's target (its draft) opened for writing.
. "$TW_LIB/case-lib.sh"

dir='C:\Own Folder'
twtests install.lnkinfo "$dir"

attempts() {  # TYPED-FOLDER [setup]: copy attempts onto the uninstaller in that run
  local log=$TW_SCRATCH/trace.$RANDOM.log
  WINEDEBUG=trace+file wine "$TW_DRIVER" install.own_folder_copy "$dir" "$@" 2>"$log" >&2 \
    || tw_fail "the install typed as $1 did not succeed"
  grep -a -c -i -E 'CreateFileW L".*Uninstall\.exe(\.new~?)?" GENERIC_WRITE' "$log" || true
}

n=$(attempts 'c:\OWN FOLDER')
[ "$n" = 0 ] || tw_fail "the running uninstaller tried to copy itself onto itself ($n attempts)"
n=$(attempts 'C:/Own Folder')
[ "$n" = 0 ] || tw_fail "with '/' in the folder the running uninstaller still tried to copy itself ($n attempts)"
n=$(attempts 'C:/Own Folder' setup)
[ "$n" = 1 ] || tw_fail "the setup program must copy itself once, saw $n"
