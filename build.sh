#!/usr/bin/env bash
# Builds the installer, build/windows/TarnwhistleSetup.exe.
#   ./build.sh                       packs the demo product, at the version in src/ground/product.h
#   ./build.sh --payload <folder>    packs your own folder of game files
#                                    (a relative folder is taken from where you are)
#   ./build.sh --version <x.y.z>     the version the installed-programs list shows
#                                    (1 to 4 dotted numbers, each 0 to 65535)
#   ./build.sh --output <file>       also write the installer as <file>, such as
#                                    TarnwhistleSetup-1.4.0.exe (relative: from
#                                    where you are; its folder must exist)
#   ./build.sh --allow-vcs           pack version-control folders (.git, .svn, ...)
#                                    of the payload instead of refusing them
#   ./build.sh --sign-cert <cert> --sign-key <key>
#                                    sign the installer (Authenticode); the key's
#                                    password from TARNWHISTLE_SIGN_PASSWORD or
#                                    TARNWHISTLE_SIGN_PASSWORD_FILE. Kept for later runs
#   ./build.sh --no-sign             build unsigned, and forget the certificate
# Timestamps: with TARNWHISTLE_SIGN_TIMESTAMP_URL set to the time-stamping
# service of your certificate's issuer (an RFC 3161 address), the signature
# is countersigned with the time it was made, and Windows keeps trusting it
# after the certificate expires; without one it stops trusting the signature
# on that day. Read for each run, like the password.
# Prints a few lines and ends with one that names the installer, its version,
# the payload folder, its file count, the size and whether it is signed and
# timestamped. The compiler's and CMake's output goes to build/build.log. A
# run that fails leaves no installer under build/windows/TarnwhistleSetup.exe,
# nor under the --output name.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=$top/build
installer=$build/windows/TarnwhistleSetup.exe
unsigned_installer=$build/windows/TarnwhistleSetup-unsigned.exe
log=$build/build.log
output="" output_tmp=""

# Whatever stops this run, an earlier installer must not stay under the
# release name, or the name the packager chose, looking like this run's.
status_on_exit() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    rm -f "$installer" "$unsigned_installer"
    if [ -n "$output" ]; then rm -f "$output"; fi
  fi
  if [ -n "$output_tmp" ]; then rm -f "$output_tmp"; fi
  exit "$status"
}
trap status_on_exit EXIT
trap 'exit 130' INT TERM HUP
refuse() { echo "build.sh: $*" >&2; exit 2; }

# A file or folder named relative to where the caller is, made absolute.
absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }

# The name the packager chose is known before any other argument is looked
# at: a run refused for any of them must not leave an earlier file there.
previous=""
for argument in "$@"; do
  case "$previous" in --output) output=$argument ;; esac
  case "$argument" in --output=*) output=${argument#--output=} ;; esac
  previous=$argument
done
if [ "$previous" = --output ]; then refuse "--output needs a file name, such as TarnwhistleSetup-1.4.0.exe"; fi
output_given=no
for argument in "$@"; do case "$argument" in --output|--output=*) output_given=yes ;; esac; done
if [ "$output_given" = yes ]; then
  [ -n "$output" ] || refuse "--output is empty; name the file to write, such as TarnwhistleSetup-1.4.0.exe"
  [ ! -d "$output" ] || { output=""; refuse "--output names a folder; name the file to write in it, such as TarnwhistleSetup-1.4.0.exe"; }
  if [ ! -d "$(dirname "$output")" ]; then
    named=$output; output=""
    refuse "the folder of --output $named does not exist (from $(pwd)); make it first (mkdir -p '$(dirname "$named")')"
  fi
  output=$(absolute "$output")
  case "$(realpath -m "$output")" in
    "$(realpath -m "$installer")") output="" ;;  # the build's own name: nothing to copy
    "$(realpath -m "$unsigned_installer")"|"$(realpath -m "$build/windows/TarnwhistleSetupLinked.exe")")
      output=""; refuse "--output names a file the build itself writes; choose another name" ;;
  esac
  if [ -n "$output" ]; then rm -f "$output"; fi
fi

# The version the program builds in (TARNWHISTLE_VERSION in ground/product.h).
built_in_version=$(sed -n 's/^#define TARNWHISTLE_VERSION "\([0-9.]*\)".*/\1/p' "$top/src/ground/product.h")
[ -n "$built_in_version" ] || refuse "src/ground/product.h states no TARNWHISTLE_VERSION"
payload="" payload_given=no version=$built_in_version allow_vcs=OFF sign=keep sign_cert="" sign_key=""
while [ $# -gt 0 ]; do
  case "$1" in
    --payload) [ $# -ge 2 ] || refuse "--payload needs a folder"
               payload=$2; payload_given=yes; shift 2 ;;
    --payload=*) payload=${1#--payload=}; payload_given=yes; shift ;;
    --version) [ $# -ge 2 ] || refuse "--version needs a version such as 2.3.0"
               version=$2; shift 2 ;;
    --version=*) version=${1#--version=}; shift ;;
    --output) shift 2 ;;  # taken above
    --output=*) shift ;;
    --allow-vcs) allow_vcs=ON; shift ;;
    --sign-cert) [ $# -ge 2 ] || refuse "--sign-cert needs a certificate file"
                 sign=yes; sign_cert=$2; shift 2 ;;
    --sign-cert=*) sign=yes; sign_cert=${1#--sign-cert=}; shift ;;
    --sign-key) [ $# -ge 2 ] || refuse "--sign-key needs a key file"
                sign=yes; sign_key=$2; shift 2 ;;
    --sign-key=*) sign=yes; sign_key=${1#--sign-key=}; shift ;;
    --no-sign) sign=no; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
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

# The version as the packager typed it, checked here so that a refusal names
# the option they used (CMake checks TARNWHISTLE_VERSION the same way).
version_parts_ok() {
  local part
  for part in ${1//./ }; do
    [ ${#part} -le 5 ] && [ "$part" -le 65535 ] || return 1
  done
}
if [[ ! $version =~ ^[0-9]+(\.[0-9]+){0,3}$ ]] || ! version_parts_ok "$version"; then
  refuse "--version '$version' is not a version: give 1 to 4 numbers of 0 to 65535 joined by dots, such as 2.3.0 or 2.3.0.17"
fi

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
# An installer written into the folder it packs would be packed by the next run.
if [ -n "$output" ] && [ -n "$payload" ]; then
  case "$(realpath -m "$output")" in
    "$(realpath -m "$payload")"/*)
      named=$output; output=""
      refuse "--output $named lies inside the payload folder $payload, and the next build would pack it; write it elsewhere" ;;
  esac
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
timestamp_url=${TARNWHISTLE_SIGN_TIMESTAMP_URL:-}
if [ -n "$sign_cert" ]; then
  if [ -n "$timestamp_url" ]; then
    echo "build.sh: timestamping the signature at $timestamp_url (TARNWHISTLE_SIGN_TIMESTAMP_URL)"
  else
    echo "build.sh: not timestamping: the signature stops being trusted when the certificate expires" \
         "(TARNWHISTLE_SIGN_TIMESTAMP_URL names a time-stamping service)"
  fi
fi
echo "build.sh: the compiler's and CMake's output goes to build/build.log"

# The lines of the log a person needs when a step failed: the compiler's,
# CMake's and the packer's own messages, without make's progress and its
# "Error" echo of every level it passed the failure up through.
no_installer() {
  if [ -n "$output" ]; then echo "no installer stands at $installer or $output"
  else echo "no installer stands at $installer"; fi
}
show_failure() {
  # The packer's refusal is the packager's to mend, in the folder: it is
  # named as that, and its lines alone are shown, whatever make printed
  # after them while its other jobs ended.
  if grep -q -E '^tarnpack: .*no archive written$' "$log"; then
    echo "build.sh: the packer refused the payload $shown_payload; $(no_installer). What it found (the whole output is in $log):" >&2
    grep -E '^tarnpack: ' "$log" |
      grep -v -E '^tarnpack: (listed the files of |the files of .* are as the last build saw them$|wrote )' |
      tail -n 40 >&2
    exit 1
  fi
  echo "build.sh: $1; $(no_installer). The whole output is in $log; its end:" >&2
  grep -v -E -e '^\[ *[0-9]+%\]' -e '^g?make(\[[0-9]+\])?: \*\*\* \[[^]]*\] Error [0-9]+$' \
             -e '^g?make(\[[0-9]+\])?: \*\*\* Waiting for unfinished jobs\.+$' \
             -e '^tarnpack: (listed the files of |the files of .* are as the last build saw them$)' \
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

# Whether the signature carries a time-stamping service's countersignature,
# read from the file: make keeps a signature of an earlier run whose
# timestamp setting was another, so such a file is signed again.
# (verify fails for a certificate this machine does not trust, and says so
# after the lines read here.)
timestamped() {
  local said
  said=$(osslsigncode verify -in "$1" 2>/dev/null) || true
  grep -q '^[[:space:]]*Timestamp time:' <<<"$said"
}
if [ -n "$sign_cert" ]; then
  if timestamped "$installer"; then have=yes; else have=no; fi
  if [ -n "$timestamp_url" ]; then want=yes; else want=no; fi
  if [ "$have" != "$want" ]; then
    rm -f "$installer"
    cmake --build build -j"$(nproc)" >>"$log" 2>&1 || show_failure "the signing failed"
    [ -f "$installer" ] || show_failure "the build wrote no installer"
  fi
  if timestamped "$installer"; then stamp="timestamped"; else stamp="not timestamped"; fi
  [ "$want" = no ] || [ "$stamp" = timestamped ] ||
    show_failure "the signature holds no timestamp, although TARNWHISTLE_SIGN_TIMESTAMP_URL asked for one"
fi

# The packer's warnings: the archive is written, but the packager should know.
awk '/^tarnpack: warning: / { print; warned = 1; next }
     warned && /^tarnpack:   to fix: / { print }
     { warned = 0 }' "$log"

# The name the packager chose: a copy beside it first, renamed into place,
# so that the name never holds part of a file.
written=$installer
if [ -n "$output" ]; then
  output_tmp="$output.tmp$$"
  cp --reflink=auto "$installer" "$output_tmp" ||
    { echo "build.sh: cannot write $output; no installer stands there" >&2; exit 1; }
  mv -f "$output_tmp" "$output"
  output_tmp=""
  written=$output
fi

# The summary, from the folder and the file as they stand now.
payload_dir=${payload:-$build/windows/demo/payload}
files=$(find "$payload_dir" -type f -printf . | wc -c)
bytes=$(stat -c %s "$written")
size=$(awk -v b="$bytes" 'BEGIN { m = b / 1048576; printf (m < 10 ? "%.2f" : "%.1f"), m }')
if [ -n "$sign_cert" ]; then signed="signed, $stamp (certificate $sign_cert)"; else signed="unsigned"; fi
[ "$files" -eq 1 ] && files="1 file" || files="$files files"
echo "Built $written: version $version, payload $payload_dir, $files, $size MiB, $signed"
