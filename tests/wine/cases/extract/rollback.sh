#!/usr/bin/env bash
# A failed extraction undone, as a failed install undoes it: the files the
# run created and the folders it made are taken away, and everything that
# was there before stays, the player's own files byte for byte, empty
# folders of theirs included. A file the run was replacing is back byte for
# byte (the new one waited beside it, under its side name, which goes); an
# empty folder that made way for a file comes back.
. "$TW_LIB/../extract/extract-lib.sh"

holder_flag=""
cleanup_rows() {
  [ -e "$DRIVE_C/ro/readme.txt" ] && chattr -i "$DRIVE_C/ro/readme.txt" 2>/dev/null
  [ -n "$holder_flag" ] && rm -f "$holder_flag"
  return 0
}
trap cleanup_rows EXIT

# snapshot DIR [NAME]: every file, folder and link below DIR with its type,
# and each file's content; NAME (a file the run replaces) left out.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | LC_ALL=C sort &&
    find . -type f -exec sha1sum {} + | LC_ALL=C sort -k 2) |
    { if [ -n "${2:-}" ]; then grep -v -F "./$2"; else cat; fi; }
}

# The player's files and folders in and around an install folder: a folder
# of theirs where the archive has one (with a file, and an empty one below it
# where the run must make more levels), an empty folder of theirs where the
# archive makes files, and files beside the folder.
decoys() {
  local dir=$1
  mkdir -p "$dir/html/deep" "$dir/data" "$dir/saves"
  printf 'mine\n' >"$dir/notes.txt"
  printf 'body{}\n' >"$dir/html/mine.css"
  head -c 3000 /dev/urandom >"$dir/saves/slot1.dat"
  printf 'beside\n' >"$dir.txt"
}

# expect_undone ROW DIR BEFORE [NAME]: the failed run left DIR as BEFORE
# described it (NAME left out of both).
expect_undone() {
  local after
  after=$(snapshot "$2" "${4:-}")
  if [ "$after" != "$3" ]; then
    fail_row "$1: the folder is not as it was:"
    diff <(printf '%s\n' "$3") <(printf '%s\n' "$after") | head -20 | sed 's/^/    /'
  fi
  [ "$(cat "$2.txt" 2>/dev/null)" = beside ] || fail_row "$1: the file beside the folder changed"
}

# A folder that is not empty where readme.txt must go.
dir=$DRIVE_C/nonempty
decoys "$dir"
mkdir -p "$dir/readme.txt"
printf 'keep me\n' >"$dir/readme.txt/keep.txt"
before=$(snapshot "$dir")
expect_rc "non-empty folder" 1 extract_probe undo 'C:\nonempty'
expect_undone "non-empty folder" "$dir" "$before"

# A read-only readme.txt (immutable on the Linux side as well: as root Wine
# ignores the attribute), an empty folder of the player's where empty.txt
# must go, and an earlier café.txt that the run was replacing.
dir=$DRIVE_C/ro
decoys "$dir"
mkdir -p "$dir/empty.txt"
printf 'old\n' >"$dir/readme.txt"
printf 'older content, longer than the new\n' >"$dir/café.txt"
tw_wine attrib +r 'C:\ro\readme.txt' </dev/null >/dev/null
if [ "$(id -u)" = 0 ]; then
  chattr +i "$dir/readme.txt" || tw_fail "chattr +i is not available here"
fi
before=$(snapshot "$dir")
expect_rc "read-only file" 1 extract_probe undo 'C:\ro'
expect_undone "read-only file" "$dir" "$before"
[ -d "$dir/empty.txt" ] && [ -z "$(ls -A "$dir/empty.txt")" ] ||
  fail_row "read-only file: the empty folder at empty.txt did not come back"
[ "$(cat "$dir/café.txt")" = 'older content, longer than the new' ] ||
  fail_row "read-only file: the earlier café.txt is not back"
chattr -i "$dir/readme.txt" 2>/dev/null || true

# A file of the player's where the archive needs a folder (html/deep/er):
# that entry's folders cannot be made, and the folders made for the entries
# before it go again.
dir=$DRIVE_C/infolder
decoys "$dir"
printf 'a file, not a folder\n' >"$dir/html/deep/er"
before=$(snapshot "$dir")
expect_rc "file where a folder goes" 1 extract_probe undo 'C:\infolder'
expect_undone "file where a folder goes" "$dir" "$before"

# A file that another process holds open without sharing.
dir=$DRIVE_C/held
decoys "$dir"
printf 'old\n' >"$dir/readme.txt"
holder_flag=$DRIVE_C/held.flag
tw_wine "$PROBE_BIN/extract_probe.exe" hold 'C:\held\readme.txt' 'C:\held.flag' none \
  </dev/null >/dev/null &
holder=$!
for _ in $(seq 1 600); do
  [ -e "$holder_flag" ] && break
  kill -0 "$holder" 2>/dev/null || break
  sleep 0.05
done
[ -e "$holder_flag" ] || tw_fail "held file: the holding process did not open the file"
before=$(snapshot "$dir")
expect_rc "held file" 1 extract_probe undo 'C:\held'
rm -f "$holder_flag"
wait "$holder" || fail_row "held file: the holding process failed"
expect_undone "held file" "$dir" "$before"

# Every entry written, then the archive breaks: all of it goes again, and
# the levels of the install folder that the run made as well, up to the
# player's folder above them.
mkdir -p "$DRIVE_C/over"
printf 'mine\n' >"$DRIVE_C/over/notes.txt"
printf 'beside\n' >"$DRIVE_C/over.txt"
before=$(snapshot "$DRIVE_C/over")
expect_rc "count too large" 1 extract_probe_overcounted undo 'C:\over\a\b'
expect_undone "count too large" "$DRIVE_C/over" "$before"

# The same into a folder typed with '/' and a trailing separator.
expect_rc "count too large, '/' separators" 1 extract_probe_overcounted undo 'C:/over/c/d/'
expect_undone "count too large, '/' separators" "$DRIVE_C/over" "$before"

# And a run that succeeds is left as it is.
expect_rc "complete" 0 extract_probe undo 'C:\over\whole'
same_tree "complete" "$DRIVE_C/over/whole"
finish
