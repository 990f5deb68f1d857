#!/usr/bin/env bash
# Builds the installer, build/windows/TarnwhistleSetup.exe.
#   ./build.sh                       packs the demo product, version 2.2.0
#   ./build.sh --payload <folder>    packs your own folder of game files
#                                    (a relative folder is taken from where you are)
#   ./build.sh --version <x.y.z>     the version the installed-programs list shows
#                                    (1 to 4 dotted numbers, each 0 to 65535)
#   ./build.sh --allow-vcs           pack version-control folders (.git, .svn, ...)
#                                    of the payload instead of refusing them
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)

payload="" payload_given=no version=2.2.0 allow_vcs=OFF
while [ $# -gt 0 ]; do
  case "$1" in
    --payload) [ $# -ge 2 ] || { echo "--payload needs a folder" >&2; exit 2; }
               payload=$2; payload_given=yes; shift 2 ;;
    --payload=*) payload=${1#--payload=}; payload_given=yes; shift ;;
    --version) [ $# -ge 2 ] || { echo "--version needs a version such as 2.3.0" >&2; exit 2; }
               version=$2; shift 2 ;;
    --version=*) version=${1#--version=}; shift ;;
    --allow-vcs) allow_vcs=ON; shift ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (try --help)" >&2; exit 2 ;;
  esac
done
# An empty --payload (a CI line with an unset variable) must not quietly
# ship the demo product. A relative folder is the caller's, not the checkout's.
if [ "$payload_given" = yes ]; then
  [ -n "$payload" ] || { echo "--payload is empty; name a folder of game files, or leave --payload out to pack the demo product" >&2; exit 2; }
  if [ -e "$payload" ] && [ ! -d "$payload" ]; then
    echo "payload $payload is a file, not a folder; name the folder that holds Tarnwhistle.exe" >&2
    exit 2
  fi
  [ -d "$payload" ] || { echo "payload folder not found: $payload (from $(pwd))" >&2; exit 2; }
  payload=$(cd "$payload" && pwd)
fi
cd "$top"

scripts/ensure-deps build
# Each run says what it packs and which version it is: without --payload the
# demo product is packed, without --version 2.2.0 is built in, whatever an
# earlier run chose.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DTARNWHISTLE_PAYLOAD_DIR:PATH="$payload" -DTARNWHISTLE_VERSION:STRING="$version" \
      -DTARNWHISTLE_ALLOW_VCS:BOOL=$allow_vcs >/dev/null
cmake --build build -j"$(nproc)"
echo "Built: $top/build/windows/TarnwhistleSetup.exe"
