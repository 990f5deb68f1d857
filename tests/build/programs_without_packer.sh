#!/usr/bin/env bash
# The top-level build makes the Windows half's target `programs` while the
# packer is still being compiled. Anything in it that runs the packer, or
# takes what the packer writes, would fail or race in a parallel clean build
# only now and then; here it fails every time: the Windows half, tests
# included, configured with a packer that does not exist, must build
# `programs` all the same.
#   programs_without_packer.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwhistle-programs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cmake -S "$src/windows" -B "$scratch/windows" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DTARNPACK="$scratch/no-packer/tarnpack" \
      >"$scratch/build.log" 2>&1 &&
  cmake --build "$scratch/windows" --target programs -j"$(nproc)" >>"$scratch/build.log" 2>&1 ||
  { tail -n 30 "$scratch/build.log"; echo "FAIL: the target programs needs the packer"; exit 1; }
[ -f "$scratch/windows/TarnwhistleSetupLinked.exe" ] ||
  { echo "FAIL: programs did not link TarnwhistleSetupLinked.exe"; exit 1; }
echo "PASS: programs built without a packer"
