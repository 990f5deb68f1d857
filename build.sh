#!/usr/bin/env bash
# Builds the installer, build/windows/TarnwhistleSetup.exe.
#   ./build.sh                     packs the demo product
#   ./build.sh --payload <folder>  packs your own folder of game files
set -euo pipefail
cd "$(dirname "$0")"

payload=""
while [ $# -gt 0 ]; do
  case "$1" in
    --payload) [ $# -ge 2 ] || { echo "--payload needs a folder" >&2; exit 2; }
               payload=$2; shift 2 ;;
    --payload=*) payload=${1#--payload=}; shift ;;
    -h|--help) sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (try --help)" >&2; exit 2 ;;
  esac
done
if [ -n "$payload" ]; then
  [ -d "$payload" ] || { echo "payload folder not found: $payload" >&2; exit 2; }
  payload=$(cd "$payload" && pwd)
fi

scripts/ensure-deps build
# Each run says what it packs: without --payload the demo product is packed,
# even if an earlier run packed another folder.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DTARNWHISTLE_PAYLOAD_DIR="$payload" >/dev/null
cmake --build build -j"$(nproc)"
echo "Built: $(pwd)/build/windows/TarnwhistleSetup.exe"
