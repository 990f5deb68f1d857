#!/usr/bin/env bash
# The product's sources that include <shlobj.h> compile as a unit of their
# own, named in windows/CMakeLists.txt's SHELL_HEADER_SOURCES. A copy of the
# sources configures as it is; with the header included by a file outside the
# list, or no longer included by one in it, the configure refuses and names
# the file.
#   shell_header_list.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwhistle-shell-list.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/checkout.sh"
copy_checkout "$src" "$scratch/src"

configure() { configure_windows "$scratch/src" "$scratch/windows" "$scratch/configure.log"; }
status=0
expect_refusal() {
  if configure; then
    echo "FAIL: $1: the configure went through"; status=1
  elif ! tr -s ' \n' '  ' <"$scratch/configure.log" | grep -qF "$2"; then
    tail -n 20 "$scratch/configure.log"; echo "FAIL: $1: the refusal does not name $2"; status=1
  else
    echo "PASS: $1 refused"
  fi
}

configure || { tail -n 30 "$scratch/configure.log"; echo "FAIL: the sources as they are do not configure"; exit 1; }
echo "PASS: the sources as they are configure"

entry=$scratch/src/src/entry/entry.cpp
cp "$entry" "$scratch/entry.cpp"
printf '#include <shlobj.h>\n' >>"$entry"
expect_refusal "a file outside the list that includes <shlobj.h>" "src/entry/entry.cpp includes <shlobj.h>"
cp "$scratch/entry.cpp" "$entry"

sed -i '/#include <shlobj.h>/d' "$scratch/src/src/install/shortcut.cpp"
expect_refusal "a listed file without <shlobj.h>" "src/install/shortcut.cpp is in SHELL_HEADER_SOURCES"
exit "$status"
