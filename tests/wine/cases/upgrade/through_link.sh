#!/usr/bin/env bash
# Between the two installs a folder that only the earlier version had is
# replaced by a link to a folder of decoys holding files under the earlier
# version's names. The upgrade deletes nothing through the link.
. "$TW_LIB/case-lib.sh"

folder='C:\Games\UpLink'
twtests upgrade.install more "$folder" >/dev/null || tw_fail "installing the earlier version failed"
t=$(tw_unix_path "$folder")
decoy=$(tw_unix_path 'C:\Decoy')
mkdir -p "$decoy/deeper"
printf 'decoy page\n' >"$decoy/deeper/page.html"
printf 'decoy own\n' >"$decoy/own.txt"
keep=$TW_SCRATCH/keep
mkdir -p "$keep"
cp -a "$decoy" "$keep/Decoy"
rm -rf "$t/html/gone"
ln -s "$decoy" "$t/html/gone"

twtests upgrade.install this "$folder" >/dev/null || tw_fail "installing this version failed"
diff -r "$keep/Decoy" "$decoy" >/dev/null || tw_fail "C:\\Decoy changed: $(diff -r "$keep/Decoy" "$decoy" 2>&1 | head -5)"
[ -L "$t/html/gone" ] || tw_fail "the link is gone"
# The earlier version's other files went all the same.
[ ! -e "$t/old.txt" ] || tw_fail "old.txt of the earlier version is still there"
[ ! -e "$t/saves" ] || tw_fail "the earlier version's saves folder is still there"
exit 0
