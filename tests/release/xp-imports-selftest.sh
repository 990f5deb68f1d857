#!/usr/bin/env bash
# The import check must fail when the program imports a function the list
# lacks: run it with one imported function taken out of the list.
#   xp-imports-selftest.sh <TarnwhistleSetup.exe> <xp-imports.txt>
set -euo pipefail
exe=$1 list=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
grep -v '^kernel32.dll!GetProcAddress ' "$list" >"$scratch/list"
if python3 "$here/check-pe.py" "$exe" "$scratch/list" >"$scratch/out"; then
  echo "FAIL: the check passed without GetProcAddress in the list"; exit 1
fi
grep -q 'KERNEL32.dll!GetProcAddress, which is not in the list' "$scratch/out" ||
  { cat "$scratch/out"; echo "FAIL: the missing function was not named"; exit 1; }
echo "ok: an import outside the list fails the check"
