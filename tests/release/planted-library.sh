#!/usr/bin/env bash
# A library planted next to the downloaded installer, or in the folder it is
# started from, must not be loaded into it. The library used is null.dll: Wine
# asks for it by name, from the program's search path, when the program makes
# its first window under the null display driver. That is late (after the
# program's own code has started) and Wine has no built-in library of that
# name, so a file found in the search path is really loaded; Wine's own
# libraries of other late names (uxtheme, imm32, comctl32, version, dwmapi)
# are preferred to a planted file and do not show the effect.
# The build without the restriction loads the planted file in both places,
# which shows the test would see a fault; the real build loads it in neither.
# comctl32.dll, which the setup window loads by name before it is made, with
# Wine told to prefer a native file of that name: the name goes through the
# manifest's activation context to the side-by-side copy before any folder
# is searched, so neither build loads a planted file (the unhardened build
# shows that this does not depend on the search restriction).
#   planted-library.sh <folder of the Windows build>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
TW_WORK=${TW_WORK:-$build/release-tests/planted}
. "$here/wine-lib.sh"
TW_EXTRA_CLEANUP='rm -rf "$TW_WORK"'
tw_use_prefix prefix

dl=$(tw_unix 'C:\Downloads')
work=$(tw_unix 'C:\Work')
marks=$(tw_unix 'C:\marks')
mkdir -p "$dl" "$work" "$marks"
cp "$build/TarnwhistleSetup.exe" "$build/TarnwhistleSetupUnhardened.exe" "$dl/"
cp "$build/driver/twtests.exe" "$(tw_unix 'C:\')"

failures=0
base_overrides=$WINEDLLOVERRIDES
# library | where the file is planted | program | mode | loaded?
while read -r library where program mode expected; do
  rm -f "$dl"/*.dll "$work"/*.dll "$marks"/*
  case $where in
    program-folder) cp "$build/release/planted.dll" "$dl/$library" ;;
    working-folder) cp "$build/release/planted.dll" "$work/$library" ;;
  esac
  # Wine prefers its own comctl32 to any file found: told to prefer a native
  # one, it loads a planted file wherever the search finds one.
  export WINEDLLOVERRIDES=$base_overrides
  [ "$library" = null.dll ] || WINEDLLOVERRIDES="$base_overrides;${library%.dll}=n,b"
  # In setup mode the driver opens the folder picker and closes the window,
  # so every late library of setup mode gets loaded on the way; in uninstall
  # mode it answers No to the question, the only window of that mode. The
  # driver runs from C:\ and starts the installer in C:\Work: a library the
  # driver itself loads is never looked for in the working folder.
  rc=0
  out=$(cd "$(tw_unix 'C:\')" && TW_PLANT_MARK_DIR='C:\marks' \
     wine 'C:\twtests.exe' release.drive "C:\\Downloads\\$program.exe" 'C:\Work' ${mode/:/ } \
     </dev/null 2>/dev/null) || rc=$?
  [ "$rc" -ne 0 ] || printf '%s\n' "$out" | tr -d '\r' | grep -qx "exit: 0" || rc=1
  if [ -e "$marks/$library.loaded" ]; then loaded=yes; else loaded=no; fi
  if [ "$rc" -ne 0 ]; then
    echo "FAIL: $program ($mode) with $library in the $where: driver ended with $rc"
    failures=$((failures + 1))
  elif [ "$loaded" != "$expected" ]; then
    echo "FAIL: $program ($mode) with $library in the $where: loaded=$loaded, expected $expected"
    failures=$((failures + 1))
  else
    echo "ok: $program ($mode) with $library in the $where: loaded=$loaded"
  fi
done <<'CASES'
null.dll program-folder TarnwhistleSetupUnhardened browse yes
null.dll program-folder TarnwhistleSetup browse no
null.dll working-folder TarnwhistleSetupUnhardened browse yes
null.dll working-folder TarnwhistleSetup browse no
null.dll program-folder TarnwhistleSetupUnhardened uninstall:no yes
null.dll program-folder TarnwhistleSetup uninstall:no no
comctl32.dll program-folder TarnwhistleSetupUnhardened browse no
comctl32.dll program-folder TarnwhistleSetup browse no
comctl32.dll working-folder TarnwhistleSetupUnhardened browse no
comctl32.dll working-folder TarnwhistleSetup browse no
CASES
[ "$failures" -eq 0 ] || exit 1
