#!/usr/bin/env bash
# The sweep's seam is a build of its own: the shipped TarnwhistleSetup.exe of
# a build with the tests (and so with the seam build beside it) is the same
# bytes as that of a build without any test, made here from the same sources
# in a folder of its own. The seam build itself must differ, or it would test
# nothing.
#   shipped_bytes.sh SOURCE_DIR SHIPPED_EXE SEAM_EXE
set -euo pipefail
src=$(cd "$1" && pwd)
shipped=$2
seam=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwhistle-shipped.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/src"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
     tar --null -T - -cf -) | tar -xf - -C "$scratch/src"
else
  (cd "$src" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -xf - -C "$scratch/src"
fi
cmake -S "$scratch/src" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      >"$scratch/build.log" 2>&1 &&
  cmake --build "$scratch/build" -j"$(nproc)" >>"$scratch/build.log" 2>&1 ||
  { tail -n 30 "$scratch/build.log"; echo "FAIL: the build without tests failed"; exit 1; }
plain=$scratch/build/windows/TarnwhistleSetup.exe
[ ! -e "$scratch/build/windows/faults" ] || { echo "FAIL: a build without tests made the seam build"; exit 1; }
cmp "$plain" "$shipped" || { echo "FAIL: the shipped installer differs from the one built without the seam"; exit 1; }
if cmp -s "$plain" "$seam"; then echo "FAIL: the seam build is the shipped program"; exit 1; fi
echo "PASS: TarnwhistleSetup.exe is the same $(stat -c %s "$plain") bytes with and without the seam build" \
     "($(sha256sum <"$plain" | cut -c1-16)); the seam build differs"
