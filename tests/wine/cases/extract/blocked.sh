#!/usr/bin/env bash
# Obstacles at readme.txt that Windows will not replace: the entry fails, the
# extraction ends there, the files before it stay written, the obstacle is
# left as it was and the entries after it are not written.
. "$TW_LIB/../extract/extract-lib.sh"

holder_flag=""
cleanup_rows() {
  # An immutable file would make the prefix impossible to remove.
  [ -e "$DRIVE_C/readonly/readme.txt" ] && chattr -i "$DRIVE_C/readonly/readme.txt" 2>/dev/null
  [ -n "$holder_flag" ] && rm -f "$holder_flag"
  return 0
}
trap cleanup_rows EXIT

check_blocked() {
  local label=$1 dir=$2
  for entry in "${ENTRIES_BEFORE_README[@]}"; do
    same_file "$label" "$PAYLOAD_SRC/$entry" "$DRIVE_C/$dir/$entry"
  done
  [ ! -e "$DRIVE_C/$dir/zz_last.txt" ] || fail_row "$label: zz_last.txt was written after the failure"
}

# A folder that is not empty.
mkdir -p "$DRIVE_C/nonempty/readme.txt"
printf 'keep me\n' >"$DRIVE_C/nonempty/readme.txt/keep.txt"
expect_rc "non-empty folder" 1 extract_probe extract 'C:\nonempty'
check_blocked "non-empty folder" nonempty
[ "$(cat "$DRIVE_C/nonempty/readme.txt/keep.txt" 2>/dev/null)" = "keep me" ] ||
  fail_row "non-empty folder: its file was touched"

# A read-only file. Wine maps the attribute to Unix permissions, which root
# ignores, so the file is made immutable on the Linux side as well.
mkdir -p "$DRIVE_C/readonly"
printf 'old\n' >"$DRIVE_C/readonly/readme.txt"
tw_wine attrib +r 'C:\readonly\readme.txt' </dev/null >/dev/null
if [ "$(id -u)" = 0 ]; then
  chattr +i "$DRIVE_C/readonly/readme.txt" || tw_fail "chattr +i is not available here"
fi
expect_rc "read-only file" 1 extract_probe extract 'C:\readonly'
check_blocked "read-only file" readonly
[ "$(cat "$DRIVE_C/readonly/readme.txt")" = "old" ] || fail_row "read-only file: it was overwritten"
chattr -i "$DRIVE_C/readonly/readme.txt" 2>/dev/null || true

# No row for a hidden or system file: Windows refuses to replace one with
# CREATE_ALWAYS and normal attributes, but Wine 8.0 replaces it (measured:
# attrib +h, then the extraction succeeds and overwrites it).

# A file that another process has open. A holder that shares nothing blocks
# any writer, as a running program blocks its own file; a reader that shares
# everything blocks only a writer that asks for no sharing, as extraction does.
for sharing in none all; do
  label="file held open, holder sharing $sharing"
  dir=held_$sharing
  mkdir -p "$DRIVE_C/$dir"
  printf 'old\n' >"$DRIVE_C/$dir/readme.txt"
  holder_flag=$DRIVE_C/$dir.flag
  tw_wine "$PROBE_BIN/extract_probe.exe" hold "C:\\$dir\\readme.txt" "C:\\$dir.flag" "$sharing" \
    </dev/null >/dev/null &
  holder=$!
  for _ in $(seq 1 600); do
    [ -e "$holder_flag" ] && break
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.05
  done
  [ -e "$holder_flag" ] || tw_fail "$label: the holding process did not open the file"
  expect_rc "$label" 1 extract_probe extract "C:\\$dir"
  check_blocked "$label" "$dir"
  rm -f "$holder_flag"
  wait "$holder" || fail_row "$label: the holding process failed"
  [ "$(cat "$DRIVE_C/$dir/readme.txt")" = "old" ] || fail_row "$label: it was overwritten"
done
finish
