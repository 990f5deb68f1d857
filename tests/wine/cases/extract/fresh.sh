#!/usr/bin/env bash
# Extraction into folders that do not exist yet, written in the ways an
# install folder can be typed: every file arrives byte for byte, with the
# folders its name needs, the empty entry as an empty file and the Latin-1
# name under its own character.
. "$TW_LIB/../extract/extract-lib.sh"

rows=(
  'nested, missing|C:\fresh\a\b|fresh/a/b'
  'trailing backslash|C:\trail\|trail'
  'forward slashes|C:/fwd/x|fwd/x'
  'path with a space and Chinese|C:\安装 目录\塔恩维斯尔|安装 目录/塔恩维斯尔'
)
for row in "${rows[@]}"; do
  IFS='|' read -r label win unix <<<"$row"
  expect_rc "$label" 0 extract_probe extract "$win"
  same_tree "$label" "$DRIVE_C/$unix"
  [ -f "$DRIVE_C/$unix/empty.txt" ] && [ ! -s "$DRIVE_C/$unix/empty.txt" ] ||
    fail_row "$label: empty.txt is not an empty file"
done

# Extracting again over an earlier extraction replaces every file alike.
expect_rc "second run" 0 extract_probe extract 'C:\fresh\a\b'
same_tree "second run" "$DRIVE_C/fresh/a/b"
finish
