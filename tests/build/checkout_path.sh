#!/usr/bin/env bash
# A packager's first steps from an awkward place: the sources copied to a
# folder whose path holds blanks and Chinese, a payload folder whose path holds
# a blank and a ';' named relative to the caller's folder, a version of their
# own; then scripts/try from that checkout, on a private Xvfb display, with the
# tests' driver clicking Install. Checks the archive, the built-in version,
# the installed files and shortcuts, and that scripts/try clean leaves nothing.
#   checkout_path.sh SOURCE_DIR DRIVER_EXE
set -euo pipefail
src=$(cd "$1" && pwd)
driver=$(realpath "$2")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwhistle-path.XXXXXX")
checkout="$scratch/my games/塔恩维斯尔 tarnwhistle"
cleanup() {
  [ -x "$checkout/scripts/try" ] && "$checkout/scripts/try" clean >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$0")/checkout.sh"
copy_checkout "$src" "$checkout"

payload="$scratch/games/pay load;v2.3"
mkdir -p "$(dirname "$payload")"
cp -r "$src/tests/wine/extract/payload" "$payload"

echo "building in: $checkout"
(cd "$scratch/games" && "$checkout/build.sh" --payload "pay load;v2.3" --version 2.3.0) >"$scratch/build.log" 2>&1 ||
  { tail -n 30 "$scratch/build.log"; fail "build.sh failed"; }
grep -q 'Manually-specified variables were not used' "$scratch/build.log" &&
  fail "CMake warns of unused variables: $(grep -A3 'Manually-specified' "$scratch/build.log")"
built="$checkout/build/windows/TarnwhistleSetup.exe"
[ -f "$built" ] || fail "no installer at $built"
# Kept aside: each refused run below takes the installer away.
exe="$scratch/downloads/TarnwhistleSetup.exe"
mkdir -p "$(dirname "$exe")"
cp "$built" "$exe"

# Every file of the payload is in the program, under its archive name, and
# the version is the one asked for (UTF-16, terminated), not the default.
python3 - "$exe" "$payload" <<'PY' || fail "the program does not carry the payload or the version"
import os, sys
exe = open(sys.argv[1], "rb").read()
root = sys.argv[2]
ok = True
for folder, _, files in os.walk(root):
    for f in files:
        path = os.path.join(folder, f)
        name = os.path.relpath(path, root).encode("latin-1")
        entry = name + open(path, "rb").read()
        if entry not in exe:
            print("missing from the program:", name)
            ok = False
if "2.3.0\0".encode("utf-16-le") not in exe or "2.2.0\0".encode("utf-16-le") in exe:
    print("the built-in version is not 2.3.0 alone")
    ok = False
sys.exit(0 if ok else 1)
PY

# The file's Properties show the same version, as four numbers and as given.
/usr/bin/python3 "$src/tests/release/check-version.py" "$exe" 2.3.0 ||
  fail "the version resource does not show 2.3.0"

# A --payload that says nothing or names a file is refused, not taken for the
# demo product (a CI line with an unset variable).
for form in joined apart; do
  if [ $form = joined ]; then set -- --payload=; else set -- --payload ""; fi
  if (cd "$scratch/games" && "$checkout/build.sh" "$@") >"$scratch/bad.log" 2>&1; then
    fail "an empty --payload ($form) was accepted"
  fi
  grep -q -- "--payload is empty" "$scratch/bad.log" || fail "no clear refusal of an empty --payload: $(cat "$scratch/bad.log")"
done
if (cd "$payload" && "$checkout/build.sh" --payload readme.txt) >"$scratch/bad.log" 2>&1; then
  fail "a file was accepted as the payload folder"
fi
grep -q "is a file, not a folder" "$scratch/bad.log" || fail "no clear refusal of a file: $(cat "$scratch/bad.log")"

# A version that is no version is refused before anything is built.
if "$checkout/build.sh" --version 2.x >"$scratch/bad.log" 2>&1; then fail "--version 2.x was accepted"; fi
grep -q "is not a version" "$scratch/bad.log" || fail "no clear refusal of --version 2.x: $(tail -n 5 "$scratch/bad.log")"
if "$checkout/build.sh" --version 1.70000 >"$scratch/bad.log" 2>&1; then fail "--version 1.70000 was accepted"; fi
grep -q "0 to 65535" "$scratch/bad.log" || fail "no clear refusal of --version 1.70000: $(tail -n 5 "$scratch/bad.log")"

[ ! -e "$built" ] || fail "a refused run left an installer at $built"

# The headless check: the window comes up and is closed without an install.
"$checkout/scripts/try" --xvfb "$exe" >"$scratch/try.log" 2>&1 || { cat "$scratch/try.log"; fail "scripts/try --xvfb failed"; }
grep -q "the setup window came up" "$scratch/try.log" || fail "no setup window: $(cat "$scratch/try.log")"
ls "$checkout/build/try/setup-window."* >/dev/null 2>&1 || fail "no picture of the setup window"
grep -q "nothing is installed" "$scratch/try.log" || fail "the headless check installed: $(cat "$scratch/try.log")"
grep -qF 'in Wine'"'"'s virtual desktop, a window of 1024x768 titled "Tarnwhistle - Wine desktop"' "$scratch/try.log" ||
  fail "try did not say that the window is in Wine's virtual desktop: $(cat "$scratch/try.log")"
grep -qE '^try: the setup window "塔恩维斯尔 安装程序" is up, [0-9]+x[0-9]+ pixels with its top left corner at \([0-9]+, [0-9]+\)' \
  "$scratch/try.log" || fail "try did not say where the setup window is: $(cat "$scratch/try.log")"
grep -q '^"FontSmoothing"="2"' "$checkout/build/try/prefix/user.reg" || fail "try's prefix does not smooth fonts"

# A mistyped subcommand is answered with the subcommands, not taken for an installer.
if "$checkout/scripts/try" gmae >"$scratch/try.log" 2>&1; then fail "try accepted the subcommand gmae"; fi
grep -qF "no subcommand 'gmae'" "$scratch/try.log" && grep -qF "scripts/try game" "$scratch/try.log" &&
  grep -qF "scripts/try clean" "$scratch/try.log" || fail "try did not list its subcommands: $(cat "$scratch/try.log")"

# Tried as the README says, from the same checkout, with a driver for the hand.
"$checkout/scripts/try" --xvfb "$exe" --drive "$driver" install.program_list 'C:\Games\塔恩 试玩' \
  >"$scratch/try.log" 2>&1 || { cat "$scratch/try.log"; fail "scripts/try failed"; }
prefix="$checkout/build/try/prefix"
grep -qF "The Wine prefix is $prefix" "$scratch/try.log" || fail "try did not say where the prefix is: $(cat "$scratch/try.log")"
grep -qF "installed:       塔恩维斯尔 2.3.0" "$scratch/try.log" || fail "try did not report 塔恩维斯尔 2.3.0: $(cat "$scratch/try.log")"
# The commands as they can be pasted: the checkout's path holds blanks.
for what in game uninstall clean; do
  grep -qF "'$checkout/scripts/try' $what" "$scratch/try.log" ||
    fail "try did not say how to run scripts/try $what: $(cat "$scratch/try.log")"
done
# The "Wine by hand" lines as pasted into a shell: the installed-programs
# list reads right in UTF-8.
by_hand=$(sed -n 's/^  Wine by hand:    //p' "$scratch/try.log")
list_line=$(grep -F 'wine uninstaller --list' "$scratch/try.log" | sed 's/^ *//; s/ *#.*$//')
[ -n "$by_hand" ] && [ -n "$list_line" ] || fail "try printed no Wine by hand commands: $(cat "$scratch/try.log")"
listed=$(env -i PATH="$PATH" HOME="$HOME" TMPDIR="${TMPDIR:-/tmp}" bash -c "$by_hand; $list_line; wineserver -k" 2>/dev/null </dev/null | tr -d '\r') || true
printf '%s\n' "$listed" | grep -qx 'Tarnwhistle|||塔恩维斯尔' ||
  fail "the Wine by hand commands printed: $listed"
installed="$prefix/drive_c/Games/塔恩 试玩"
(cd "$payload" && find . -type f) | while IFS= read -r f; do
  cmp -s "$payload/$f" "$installed/$f" || { echo "FAIL: $f was not installed as packed"; exit 1; }
done
user_dir="$prefix/drive_c/users/$(id -un)"
[ -f "$user_dir/Desktop/塔恩维斯尔.lnk" ] || fail "no desktop shortcut 塔恩维斯尔.lnk"
[ -f "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/塔恩维斯尔.lnk" ] ||
  fail "no start-menu shortcut 塔恩维斯尔.lnk"

# The game as scripts/try game starts it: it says what it started, and when it ended.
"$checkout/scripts/try" game --xvfb >"$scratch/try.log" 2>&1 || { cat "$scratch/try.log"; fail "scripts/try game failed"; }
grep -qF 'try: starting the installed game, C:\Games\塔恩 试玩\Tarnwhistle.exe, on display' "$scratch/try.log" &&
  grep -q '^try: the game ended' "$scratch/try.log" || fail "try game did not say what it started: $(cat "$scratch/try.log")"

"$checkout/scripts/try" clean >/dev/null
[ ! -e "$checkout/build/try" ] || fail "scripts/try clean left $checkout/build/try"
echo "PASS: built and tried from $checkout"
