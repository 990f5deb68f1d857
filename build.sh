#!/usr/bin/env bash
# Builds the installer, build/windows/TarnwhistleSetup.exe.
#   ./build.sh                       packs the demo product, at the version in src/core/product.h
#   ./build.sh --payload <folder>    packs your own folder of game files
#                                    (a relative folder is taken from where you are)
#   ./build.sh --version <x.y.z>     the version the installed-programs list shows
#                                    (1 to 4 dotted numbers, each 0 to 65535)
#   ./build.sh --allow-vcs           pack version-control folders (.git, .svn, ...)
#                                    of the payload instead of refusing them
#   ./build.sh --sign-cert <cert> --sign-key <key>
#                                    sign the installer (Authenticode); the key's
#                                    password from TARNWHISTLE_SIGN_PASSWORD or
#                                    TARNWHISTLE_SIGN_PASSWORD_FILE. Kept for later runs
#   ./build.sh --no-sign             build unsigned, and forget the certificate
# Prints a few lines and ends with one that names the installer, its version,
# the payload folder, its file count, the size and whether it is signed. The
# compiler's and CMake's output goes to build/build.log. A run that fails
# leaves no installer under build/windows/TarnwhistleSetup.exe.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=$top/build
installer=$build/windows/TarnwhistleSetup.exe
unsigned_installer=$build/windows/TarnwhistleSetup-unsigned.exe
log=$build/build.log

# Whatever stops this run, an earlier installer must not stay under the
# release name looking like this run's.
status_on_exit() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    rm -f "$installer" "$unsigned_installer"
  fi
  exit "$status"
}
trap status_on_exit EXIT
refuse() { echo "build.sh: $*" >&2; exit 2; }

# The version the program builds in (TARNWHISTLE_VERSION in core/product.h).
built_in_version=$(sed -n 's/^#define TARNWHISTLE_VERSION "\([0-9.]*\)".*/\1/p' "$top/src/core/product.h")
[ -n "$built_in_version" ] || refuse "src/core/product.h states no TARNWHISTLE_VERSION"
payload="" payload_given=no version=$built_in_version allow_vcs=OFF sign=keep sign_cert="" sign_key=""
while [ $# -gt 0 ]; do
  case "$1" in
    --payload) [ $# -ge 2 ] || refuse "--payload needs a folder"
               payload=$2; payload_given=yes; shift 2 ;;
    --payload=*) payload=${1#--payload=}; payload_given=yes; shift ;;
    --version) [ $# -ge 2 ] || refuse "--version needs a version such as 2.3.0"
               version=$2; shift 2 ;;
    --version=*) version=${1#--version=}; shift ;;
    --allow-vcs) allow_vcs=ON; shift ;;
    --sign-cert) [ $# -ge 2 ] || refuse "--sign-cert needs a certificate file"
                 sign=yes; sign_cert=$2; shift 2 ;;
    --sign-cert=*) sign=yes; sign_cert=${1#--sign-cert=}; shift ;;
    --sign-key) [ $# -ge 2 ] || refuse "--sign-key needs a key file"
                sign=yes; sign_key=$2; shift 2 ;;
    --sign-key=*) sign=yes; sign_key=${1#--sign-key=}; shift ;;
    --no-sign) sign=no; shift ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) refuse "unknown option: $1 (try --help)" ;;
  esac
done

# CMake rewrites a '\' in a path to '/', and reads '$<' as the start of one
# of its generator expressions: such a path would reach the packer as another
# path than the one typed.
check_path() {
  case "$2" in
    *'\'*) refuse "the $1 path '$2' holds a backslash (\\), which CMake would turn into '/'; rename the folder, or name it through a link whose path has none" ;;
    *'$<'*) refuse "the $1 path '$2' holds '\$<', which CMake would read as one of its expressions; rename the folder, or name it through a link whose path has none" ;;
  esac
}
# A file or folder named relative to where the caller is, made absolute.
absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }

# An empty --payload (a CI line with an unset variable) must not quietly
# ship the demo product. A relative folder is the caller's, not the checkout's.
if [ "$payload_given" = yes ]; then
  [ -n "$payload" ] || refuse "--payload is empty; name a folder of game files, or leave --payload out to pack the demo product"
  if [ -e "$payload" ] && [ ! -d "$payload" ]; then
    refuse "payload $payload is a file, not a folder; name the folder that holds Tarnwhistle.exe"
  fi
  [ -d "$payload" ] || refuse "payload folder not found: $payload (from $(pwd)); name the folder that holds Tarnwhistle.exe"
  check_path payload "$payload"
  payload=$(cd "$payload" && pwd)
  check_path payload "$payload"
fi

# Signing: as asked on this command line, else as an earlier run kept it in
# the build's cache.
cached() { [ ! -f "$build/CMakeCache.txt" ] || sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1; }
sign_options=()
case $sign in
  yes)
    [ -n "$sign_cert" ] && [ -n "$sign_key" ] || refuse "--sign-cert and --sign-key go together: name the certificate and its key"
    for what in cert key; do
      file=$sign_cert; [ $what = key ] && file=$sign_key
      [ -f "$file" ] && [ -r "$file" ] || refuse "cannot read the signing $what $file (from $(pwd))"
      check_path "signing $what" "$file"
    done
    sign_cert=$(absolute "$sign_cert") sign_key=$(absolute "$sign_key")
    check_path "signing certificate" "$sign_cert"
    check_path "signing key" "$sign_key"
    sign_options=(-DTARNWHISTLE_SIGN_CERT:FILEPATH="$sign_cert" -DTARNWHISTLE_SIGN_KEY:FILEPATH="$sign_key") ;;
  no)
    sign_options=(-DTARNWHISTLE_SIGN_CERT:FILEPATH= -DTARNWHISTLE_SIGN_KEY:FILEPATH=) ;;
  keep)
    sign_cert=$(cached TARNWHISTLE_SIGN_CERT) sign_key=$(cached TARNWHISTLE_SIGN_KEY)
    for file in "$sign_cert" "$sign_key"; do
      [ -z "$file" ] || [ -r "$file" ] ||
        refuse "an earlier run set signing with $file, which cannot be read now; name the certificate and key again (--sign-cert, --sign-key), or build unsigned (--no-sign)"
    done ;;
esac
cd "$top"

if [ -n "$sign_cert" ]; then scripts/ensure-deps sign; else scripts/ensure-deps build; fi

if [ -n "$payload" ]; then shown_payload=$payload; else shown_payload="the demo product"; fi
echo "build.sh: packing $shown_payload as version $version"
if [ -n "$sign_cert" ]; then
  if [ "$sign" = keep ]; then
    echo "build.sh: signing with $sign_cert and the key $sign_key, as an earlier run set it" \
         "(TARNWHISTLE_SIGN_CERT in build/CMakeCache.txt); ./build.sh --no-sign builds unsigned"
  else
    echo "build.sh: signing with $sign_cert and the key $sign_key (kept for later runs; ./build.sh --no-sign builds unsigned)"
  fi
else
  echo "build.sh: not signing (./build.sh --sign-cert <cert> --sign-key <key> signs)"
fi
echo "build.sh: the compiler's and CMake's output goes to build/build.log"

# The lines of the log a person needs when a step failed: the compiler's,
# CMake's and the packer's own messages, without make's progress and its
# "Error" echo of every level it passed the failure up through.
show_failure() {
  echo "build.sh: $1; no installer stands at $installer. The whole output is in $log; its end:" >&2
  grep -v -E -e '^\[ *[0-9]+%\]' -e '^g?make(\[[0-9]+\])?: \*\*\* \[[^]]*\] Error [0-9]+$' \
             -e '^g?make(\[[0-9]+\])?: (Entering|Leaving) directory' -e '^-- ' -e '^CMake Error at ' \
             -e '^Call Stack' -e '^ *(CMakeLists.txt|/.*\.cmake):[0-9]+ \(' -e '^Consolidate compiler' \
             -e '^See also "' -e '^[[:space:]]*$' "$log" | sed 's/^  //' | tail -n 40 >&2
  exit 1
}

# Each run says what it packs and which version it is: without --payload the
# demo product is packed, without --version the built-in version, whatever an
# earlier run chose.
mkdir -p "$build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DTARNWHISTLE_PAYLOAD_DIR:PATH="$payload" -DTARNWHISTLE_VERSION:STRING="$version" \
      -DTARNWHISTLE_ALLOW_VCS:BOOL=$allow_vcs "${sign_options[@]}" >"$log" 2>&1 ||
  show_failure "CMake refused the settings"
cmake --build build -j"$(nproc)" >>"$log" 2>&1 || show_failure "the build failed"
[ -f "$installer" ] || show_failure "the build wrote no installer"

# The packer's warnings: the archive is written, but the packager should know.
awk '/^tarnpack: warning: / { print; warned = 1; next }
     warned && /^tarnpack:   to fix: / { print }
     { warned = 0 }' "$log"

# The summary, from the folder and the file as they stand now.
payload_dir=${payload:-$build/windows/demo/payload}
files=$(find "$payload_dir" -type f -printf . | wc -c)
bytes=$(stat -c %s "$installer")
size=$(awk -v b="$bytes" 'BEGIN { m = b / 1048576; printf (m < 10 ? "%.2f" : "%.1f"), m }')
if [ -n "$sign_cert" ]; then signed="signed with $sign_cert"; else signed="unsigned"; fi
[ "$files" -eq 1 ] && files="1 file" || files="$files files"
echo "Built $installer: version $version, payload $payload_dir, $files, $size MiB, $signed"
