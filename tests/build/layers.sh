#!/usr/bin/env bash
# The folders of src/ stand in layers (cmake/layers.cmake): the sources as
# they are pass the check, run alone and in the configure of the Windows
# half; an include that reaches up a layer, one across to the other mode, and
# a folder of no layer are each refused, by name, in a copy of the sources.
#   layers.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwhistle-layers.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/checkout.sh"
copy_checkout "$src" "$scratch/src"
tree=$scratch/src/src

check() { cmake -P "$scratch/src/cmake/layers.cmake" >"$scratch/check.log" 2>&1; }
configure() { configure_windows "$scratch/src" "$scratch/windows" "$scratch/check.log"; }
status=0
# expect_refusal WHAT TEXT COMMAND: COMMAND fails, and its output names TEXT.
expect_refusal() {
  if "$3"; then
    echo "FAIL: $1: the $3 went through"; status=1
  elif ! tr -s ' \n' '  ' <"$scratch/check.log" | grep -qF "$2"; then
    tail -n 20 "$scratch/check.log"; echo "FAIL: $1: the $3's refusal does not name $2"; status=1
  else
    echo "PASS: $1 refused by the $3"
  fi
}

check || { cat "$scratch/check.log"; echo "FAIL: the sources as they are break their layers"; exit 1; }
grep -q '^ground/ .*includes (nothing of src/)' "$scratch/check.log" ||
  { cat "$scratch/check.log"; echo "FAIL: the drawing does not show the ground alone"; exit 1; }
configure || { tail -n 30 "$scratch/check.log"; echo "FAIL: the sources as they are do not configure"; exit 1; }
echo "PASS: the sources as they are keep their layers"

# plant FILE LINE, then put FILE back after the checks.
plant() { cp "$tree/$1" "$scratch/kept"; printf '%s\n' "$2" >>"$tree/$1"; }
unplant() { cp "$scratch/kept" "$tree/$1"; }

plant ground/bounded_text.cpp '#include "setup/setup_window.h"'
expect_refusal "the ground including the window" \
  "src/ground/bounded_text.cpp includes setup/setup_window.h, of a higher layer" check
expect_refusal "the ground including the window" "src/ground/bounded_text.cpp includes setup/setup_window.h" configure
unplant ground/bounded_text.cpp

plant installation/side_files.h '#include "install/extract.h"'
expect_refusal "the installation including a mode" \
  "src/installation/side_files.h includes install/extract.h, of a higher layer" check
unplant installation/side_files.h

plant install/extract.cpp '#include "uninstall/removal_folder.h"'
expect_refusal "one mode including the other" \
  "src/install/extract.cpp includes uninstall/removal_folder.h, of its own layer's other folder" check
unplant install/extract.cpp

mkdir "$tree/misc" && printf '#include "ground/product.h"\n' >"$tree/misc/helper.cpp"
expect_refusal "a folder of no layer" "src/misc/helper.cpp is in no layer" check
rm -r "$tree/misc"

check || { cat "$scratch/check.log"; echo "FAIL: the copy put back does not pass"; status=1; }
exit "$status"
