#!/usr/bin/env bash
# What an earlier install or the user left in the install folder: longer
# files of the same names are replaced with their old length gone, and an
# empty folder standing where a file must go is removed for the file.
. "$TW_LIB/../extract/extract-lib.sh"

inst=$DRIVE_C/inst
# Longer files at a text entry, a binary entry and the empty entry; empty
# folders where a file at the root and one in a sub-folder must go.
mkdir -p "$inst/html/css/style.css" "$inst/data" "$inst/zz_last.txt"
head -c 100000 /dev/zero | tr '\0' 'x' >"$inst/readme.txt"
head -c 5000 /dev/urandom >"$inst/data/all-bytes.bin"
printf 'the new file is empty\n' >"$inst/empty.txt"

expect_rc "replace" 0 extract_probe extract 'C:\inst'
same_tree "replace" "$inst"
finish
