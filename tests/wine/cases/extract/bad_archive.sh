#!/usr/bin/env bash
# Archives that cannot be walked to the end: none at all and one of 3 bytes
# fail before anything is written; a count larger than the entries present
# fails after every entry present has been written, unless it is larger than
# the installer keeps track of, which fails before anything is written.
. "$TW_LIB/../extract/extract-lib.sh"

expect_rc "no resource" 1 extract_probe_none extract 'C:\none'
[ -z "$(ls -A "$DRIVE_C/none" 2>/dev/null)" ] || fail_row "no resource: something was written"

expect_rc "3-byte resource" 1 extract_probe_short extract 'C:\short'
[ -z "$(ls -A "$DRIVE_C/short" 2>/dev/null)" ] || fail_row "3-byte resource: something was written"

expect_rc "count too large" 1 extract_probe_overcounted extract 'C:\over'
same_tree "count too large" "$DRIVE_C/over"

# More entries counted than the installer keeps track of (1 << 20): refused
# before anything is written, the install folder included.
expect_rc "count over the cap" 1 extract_probe_too_many extract 'C:\many'
[ ! -e "$DRIVE_C/many" ] || fail_row "count over the cap: something was written"
finish
