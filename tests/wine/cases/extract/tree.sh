#!/usr/bin/env bash
# EnsureDirectoryTree on its own: every missing level is created, both
# separators split, what exists already counts as success, and only the
# final level's outcome decides.
. "$TW_LIB/../extract/extract-lib.sh"

mkdir -p "$DRIVE_C/exists/deeper"
printf 'x' >"$DRIVE_C/afile"

# label | path | expected exit | folder that must exist afterwards (Linux, under drive_c)
rows=(
  'missing levels|C:\t\one\two\three|0|t/one/two/three'
  'already there|C:\exists\deeper|0|exists/deeper'
  'trailing separator|C:\t\trail\|0|t/trail'
  'forward slashes|C:/t/fwd/a/b|0|t/fwd/a/b'
  'mixed separators|C:\t/mixed\a/b|0|t/mixed/a/b'
  'drive root|C:\|0|'
  'last level is a file|C:\afile|0|'
  'a file in the way above|C:\afile\sub|1|'
  'drive that does not exist|Q:\nowhere\deeper|1|'
)
for row in "${rows[@]}"; do
  IFS='|' read -r label win want unix <<<"$row"
  expect_rc "$label" "$want" extract_probe tree "$win"
  if [ -n "$unix" ] && [ ! -d "$DRIVE_C/$unix" ]; then
    fail_row "$label: $unix was not created"
  fi
done
[ -f "$DRIVE_C/afile" ] || fail_row "last level is a file: the file is gone"
[ ! -e "$WINEPREFIX/dosdevices/q:" ] || fail_row "the prefix has a drive Q: after all"

expect_rc "empty path" 1 extract_probe tree ""

# A relative path is created below the current folder.
mkdir -p "$TW_SCRATCH/cwd"
(cd "$TW_SCRATCH/cwd" && expect_rc "relative path" 0 extract_probe tree 'rel\a/b' &&
  [ -d "$TW_SCRATCH/cwd/rel/a/b" ] || fail_row "relative path: rel/a/b not created below the current folder")
finish
