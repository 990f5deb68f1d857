#!/usr/bin/env bash
# After an install into C:\Games\T, the player (or anyone) replaces the
# product's folder T\html by a link to C:\Victim, which holds files under the
# product's names and one of its own; in a second installation, C:\Games\U,
# the deeper folder U\html\pages, below a real folder, is such a link. The uninstall deletes nothing through
# the link: Victim stays byte for byte, and the link itself stays. The rest
# of the product goes; the install folder stays only because of the link.
# Under Wine a Unix symbolic link to a folder is what Windows programs see as
# a reparse point.
. "$TW_LIB/case-lib.sh"

folder='C:\Games\T'
twtests uninstall.install_into "$folder" >/dev/null || tw_fail "install through the window failed"
t=$(tw_unix_path "$folder")
victim=$(tw_unix_path 'C:\Victim')
mkdir -p "$victim/pages"
printf 'victim index\n' >"$victim/index.html"
printf 'victim about\n' >"$victim/pages/about.html"
printf 'victim other\n' >"$victim/other.txt"
# A decoy beside the install folder, and one beside the victim.
printf 'beside\n' >"$t.txt"
printf 'beside victim\n' >"$victim.txt"
keep=$TW_SCRATCH/keep
mkdir -p "$keep"
cp -a "$victim" "$keep/Victim"
cp -a "$t.txt" "$victim.txt" "$keep/"
rm -rf "$t/html"
ln -s ../../Victim "$t/html"

twtests uninstall.yes >/dev/null || tw_fail "the uninstall did not run through"

diff -r "$keep/Victim" "$victim" >/dev/null || tw_fail "C:\\Victim changed: $(diff -r "$keep/Victim" "$victim" 2>&1 | head -5)"
cmp -s "$keep/T.txt" "$t.txt" || tw_fail "the decoy beside the install folder changed"
cmp -s "$keep/Victim.txt" "$victim.txt" || tw_fail "the decoy beside C:\\Victim changed"
[ -L "$t/html" ] || tw_fail "the link T\\html is gone"
[ "$(readlink "$t/html")" = ../../Victim ] || tw_fail "the link T\\html changed"
left=$(cd "$t" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./html " ] || tw_fail "left in the install folder besides the link: $left"

# The second installation: html stays a real folder, html\pages is a link.
folder='C:\Games\U'
twtests uninstall.install_into "$folder" >/dev/null || tw_fail "second install through the window failed"
u=$(tw_unix_path "$folder")
victim2=$(tw_unix_path 'C:\Victim2')
mkdir -p "$victim2"
printf 'victim about\n' >"$victim2/about.html"
printf 'victim help\n' >"$victim2/help.html"
cp -a "$victim2" "$keep/Victim2"
rm -rf "$u/html/pages"
ln -s "$victim2" "$u/html/pages"
twtests uninstall.yes >/dev/null || tw_fail "the second uninstall did not run through"
diff -r "$keep/Victim2" "$victim2" >/dev/null || tw_fail "C:\\Victim2 changed"
[ -L "$u/html/pages" ] || tw_fail "the link U\\html\\pages is gone"
left=$(cd "$u" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./html ./html/pages " ] || tw_fail "left in the second install folder besides the link: $left"
exit 0
