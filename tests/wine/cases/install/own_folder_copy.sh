#!/usr/bin/env bash
# The installed uninstaller, started without the flag and installing into its
# own folder, does not copy itself onto itself. Under Wine such a copy fails
# anyway (a running program's file cannot be opened for writing), so the file
# alone cannot tell whether it was tried: Wine's file trace of the run can.
# Typed with other letter cases the folder is still its own (no attempt);
# typed with '/' it is a different text and the copy is attempted, which also
# shows that the trace would see an attempt.
. "$TW_LIB/case-lib.sh"

dir='C:\Own Folder'
twtests install.lnkinfo "$dir"

attempts() {  # TYPED-FOLDER: copy attempts onto the uninstaller in that run
  local log=$TW_SCRATCH/trace.$RANDOM.log
  WINEDEBUG=trace+file wine "$TW_DRIVER" install.own_folder_copy "$dir" "$1" 2>"$log" >&2 \
    || tw_fail "the install typed as $1 did not succeed"
  grep -a -c -i 'CopyFileExW .*-> L".*Uninstall\.exe"' "$log" || true
}

n=$(attempts 'c:\OWN FOLDER')
[ "$n" = 0 ] || tw_fail "the running uninstaller tried to copy itself onto itself ($n attempts)"
n=$(attempts 'C:/Own Folder')
[ "$n" = 1 ] || tw_fail "with '/' in the folder the copy must be attempted once, saw $n"
