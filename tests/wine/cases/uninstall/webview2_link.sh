#!/usr/bin/env bash
# The game's WebView2 data folder holds links (put there by the player or by
# another program): one to a folder of decoys, one to an empty decoy folder.
# The data folder's own files go; nothing is removed through a link, and
# both decoy folders stay as they were. (Wine removes a Unix link's target
# where Windows removes the link, so under Wine the links stay, and the data
# folder and the install folder with them.)
. "$TW_LIB/case-lib.sh"

folder='C:\Games\WebLink'
twtests uninstall.install_into "$folder" >/dev/null || tw_fail "install through the window failed"
t=$(tw_unix_path "$folder")
data=$t/Tarnwhistle.exe.WebView2
twtests uninstall.write_data "$folder\\Tarnwhistle.exe.WebView2" >/dev/null || tw_fail "could not write the data folder"
decoy=$(tw_unix_path 'C:\Decoy')
empty=$(tw_unix_path 'C:\EmptyDecoy')
mkdir -p "$decoy/sub" "$empty"
printf 'decoy one\n' >"$decoy/Cookies"
printf 'decoy two\n' >"$decoy/sub/Local State"
keep=$TW_SCRATCH/keep
mkdir -p "$keep"
cp -a "$decoy" "$keep/Decoy"
ln -s "$decoy" "$data/EBWebView/Default/Linked"
ln -s "$empty" "$data/Empty Link"
# A link to nothing, which Wine does not even list.
ln -s "$decoy-missing" "$data/EBWebView/Dangling"

twtests uninstall.yes >/dev/null || tw_fail "the uninstall did not run through"

diff -r "$keep/Decoy" "$decoy" >/dev/null || tw_fail "C:\\Decoy changed: $(diff -r "$keep/Decoy" "$decoy" 2>&1 | head -5)"
[ -d "$empty" ] || tw_fail "the empty decoy folder C:\\EmptyDecoy is gone"
[ -z "$(ls -A "$empty")" ] || tw_fail "something appeared in C:\\EmptyDecoy"
# Every file of the data folder went; what is left are links and the folders
# that hold them.
files=$( { [ -d "$data" ] && find "$data" -type f; } | sort | tr '\n' ' ')
[ -z "$files" ] || tw_fail "files of the data folder left: $files"
others=$(cd "$t" && find . -mindepth 1 ! -path './Tarnwhistle.exe.WebView2*' | sort | tr '\n' ' ')
[ -z "$others" ] || tw_fail "left of the product: $others"
exit 0
