#!/usr/bin/env bash
# Builds everything and runs every test: unit tests on the host, and the
# program itself under Wine. Ends with CTest's summary line.
#   ./test.sh [ctest arguments...]    e.g. ./test.sh -R wine.setup
set -euo pipefail
cd "$(dirname "$0")"

scripts/ensure-deps test
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build-tests -j"$(nproc)"
# Wine tests mostly wait on the Wine server, so more run at once than there are cores.
exec ctest --test-dir build-tests --output-on-failure -j"$(( $(nproc) * 2 ))" "$@"
