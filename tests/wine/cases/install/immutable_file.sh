#!/usr/bin/env bash
# A file in the install folder that cannot be replaced: writing the archive
# out fails, and a second click succeeds once the file may be written again.
# As root, Wine ignores the read-only attribute, so the file is made
# immutable on the Linux side instead, which refuses Wine as it refuses root.
. "$TW_LIB/case-lib.sh"

dir='C:\Immutable Folder'
blocked=$(tw_unix_path "$dir")/Tarnwhistle.exe
mkdir -p "$(dirname "$blocked")"
printf 'old' >"$blocked"
chattr +i "$blocked" 2>/dev/null || {
  echo "SKIPPED $TW_NAME: this file system cannot make a file immutable (chattr +i)"
  exit 77
}
# Never leave an immutable file behind: the prefix could not be removed.
trap 'chattr -i "$blocked" 2>/dev/null || true' EXIT

failed=$TW_SCRATCH/failed cleared=$TW_SCRATCH/cleared
twtests install.immutable_file "$dir" \
  "$TW_SCRATCH_WIN\\failed" "$TW_SCRATCH_WIN\\cleared" &
driver=$!

for ((i = 0; i < 300; i++)); do
  [ -e "$failed" ] && break
  kill -0 "$driver" 2>/dev/null || break
  sleep 0.05
done
if [ ! -e "$failed" ]; then
  wait "$driver" || true
  tw_fail "the driver did not report the failed first run"
fi
[ "$(cat "$blocked")" = old ] || tw_fail "the immutable file changed"
chattr -i "$blocked"
touch "$cleared"
wait "$driver" || tw_fail "the second run did not succeed"
