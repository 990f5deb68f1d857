#!/usr/bin/env bash
# After an install, a folder of the game's (html) is made a link to a folder
# of the player's holding files under the same names as the game's pages (a
# Unix symbolic link, which Wine shows as a reparse point, as Windows shows a
# junction). A reinstall would write through it into the player's folder:
# it asks first, and No leaves the player's folder and the link as they were.
. "$TW_LIB/case-lib.sh"

folder='C:\Games\Linked'
twtests install.lnkinfo "$folder" >/dev/null || tw_fail "the first install failed"
t=$(tw_unix_path "$folder")
site=$TW_USER_DIR/Documents/site
mkdir -p "$site"
printf '<p>my own page</p>\n' >"$site/index.html"
printf 'body { color: teal }\n' >"$site/style.css"
cp -a "$site" "$TW_SCRATCH/kept"
rm -rf "$t/html"
ln -s "$site" "$t/html"

twtests install.asks_through_link "$folder" || tw_fail "the reinstall did not ask first, or No changed something"
diff -r "$TW_SCRATCH/kept" "$site" >/dev/null || tw_fail "the player's folder changed: $(diff -r "$TW_SCRATCH/kept" "$site" 2>&1 | head -5)"
[ -L "$t/html" ] || tw_fail "the link is gone"
exit 0
