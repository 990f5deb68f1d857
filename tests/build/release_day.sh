#!/usr/bin/env bash
# A packager's release day with build.sh, in a copy of the sources: a signed
# build, then runs that fail (no password, a wrong password, a wrong key, a
# refused version, a refused folder, paths CMake would rewrite), then
# unsigned again. After each run: what stands under the release name
# (nothing after a failure, never an earlier installer), what the run said
# (the variable to set, how to stop signing, the packer's own lines last,
# none of make's), and after a success the summary line against the archive
# read back from the installer.
#   release_day.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwhistle-release.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
checkout="$scratch/src 发布"
. "$here/checkout.sh"
copy_checkout "$src" "$checkout"
release="$checkout/build/windows/TarnwhistleSetup.exe"
unsigned="$checkout/build/windows/TarnwhistleSetup-unsigned.exe"

keys=$scratch/keys
mkdir -p "$keys"
password="pw-$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')"
(
  cd "$keys"
  PW=$password openssl req -x509 -newkey rsa:2048 -passout env:PW -keyout signer.key -out signer.pem \
    -days 2 -subj "/CN=Release Day Signer" -addext extendedKeyUsage=codeSigning
  openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj "/CN=Other"
) >/dev/null 2>&1

game=$scratch/game
cp -r "$src/tests/wine/extract/payload" "$game"
refused_game=$scratch/refused
cp -r "$game" "$refused_game"
touch "$refused_game/CON" "$refused_game/aux.txt"
mkdir -p "$scratch/back\\slash" "$scratch/gen\$<1:x>"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME EXPECT [ENV=VALUE...] -- BUILD.SH ARGUMENTS: runs build.sh from
# $scratch with a terminal of its own (script(1)), so that a prompt for a
# password would show in its output; EXPECT is ok or fail.
run() {
  local name=$1 expect=$2 status=0
  shift 2
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  local command
  command=$(printf '%q ' env -u TARNWHISTLE_SIGN_PASSWORD -u TARNWHISTLE_SIGN_PASSWORD_FILE "${env[@]}" \
    "$checkout/build.sh" "$@")
  (cd "$scratch" && SHELL=/bin/bash script -qec "$command" /dev/null </dev/null) >"$scratch/$name.log" 2>&1 || status=$?
  tr -d '\r' <"$scratch/$name.log" >"$scratch/$name.out"
  out=$scratch/$name.out
  echo "--- $name (exit status $status)"
  sed 's/^/  /' "$out"
  if [ "$expect" = ok ] && [ "$status" -ne 0 ]; then fail "$name: build.sh failed"; fi
  if [ "$expect" = fail ] && [ "$status" -eq 0 ]; then fail "$name: build.sh succeeded"; fi
  if [ "$expect" = fail ]; then
    [ ! -e "$release" ] || fail "$name: an installer stands under the release name after a failure"
    [ ! -e "$unsigned" ] || fail "$name: an unsigned installer stands after a failure"
  fi
  ! grep -qi 'pass phrase' "$out" || fail "$name: asked for a pass phrase"
  ! grep -qE '^g?make(\[[0-9]+\])?: |\*\*\*' "$out" || fail "$name: make's lines in the output"
  [ "$(wc -l <"$out")" -le 16 ] || fail "$name: more than 16 lines of output"
}
says() { grep -qF -- "$2" "$out" || fail "$1: does not say \"$2\""; }
last_says() { tail -n 1 "$out" | grep -qE -- "$2" || fail "$1: the last line is not /$2/: $(tail -n 1 "$out")"; }
signed() { rm -f "$scratch/sig.der"; osslsigncode extract-signature -in "$release" -out "$scratch/sig.der" >/dev/null 2>&1; }
# The summary line against the installer: its version (UTF-16 in the
# program), and the archive's entry count read back from its RCDATA 10.
summary_is_true() {
  local name=$1 version=$2 payload=$3 signing=$4
  local line
  line=$(tail -n 1 "$out")
  local files
  files=$(python3 - "$release" "$src/tests/release/check-pe.py" "$version" <<'PY'
import importlib.util, struct, sys
spec = importlib.util.spec_from_file_location("check_pe", sys.argv[2])
check_pe = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_pe)
data = open(sys.argv[1], "rb").read()
archive = check_pe.Image(data).resources()[(check_pe.RT_RCDATA, 10, 1033)]
version = (sys.argv[3] + "\0").encode("utf-16-le")
print(struct.unpack_from("<I", archive, 0)[0] if version in data else "no version " + sys.argv[3])
PY
)
  local mib
  mib=$(awk -v b="$(stat -c %s "$release")" 'BEGIN { m = b / 1048576; printf (m < 10 ? "%.2f" : "%.1f"), m }')
  local expected="Built $release: version $version, payload $payload, $files files, $mib MiB, $signing"
  [ "$line" = "$expected" ] || fail "$name: the summary line is
  $line
  not
  $expected"
}

# A first run in a fresh checkout (no cache yet), unsigned.
run first ok -- --payload "$game"
summary_is_true first 2.2.0 "$game" unsigned

sign_options=(--sign-cert "$keys/signer.pem" --sign-key "$keys/signer.key")
run signed ok "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$game" --version 1.2.3 "${sign_options[@]}"
signed || fail "signed: the release name holds no signed installer"
says signed "./build.sh --no-sign builds unsigned"
summary_is_true signed 1.2.3 "$game" "signed with $keys/signer.pem"
! grep -rqF -- "$password" "$checkout/build/build.log" "$checkout/build/CMakeCache.txt" ||
  fail "signed: the password is in the build's log or cache"

# The setting kept from the run before: build.sh says it signs, and how not to.
run no_password fail -- --payload "$game" --version 3.1.4
says no_password "as an earlier run set it"
says no_password "./build.sh --no-sign builds unsigned"
says no_password "TARNWHISTLE_SIGN_PASSWORD"
last_says no_password "^sign: .*TARNWHISTLE_SIGN_PASSWORD_FILE"

run wrong_password fail TARNWHISTLE_SIGN_PASSWORD=not-it -- --payload "$game" --version 3.1.4
last_says wrong_password "^sign: the key .* does not open with the password from TARNWHISTLE_SIGN_PASSWORD"

run wrong_key fail "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$game" \
  --sign-cert "$keys/signer.pem" --sign-key "$keys/other.key"
last_says wrong_key "^sign: the key .*other.key is not the key of the certificate"

run signed_again ok "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$game" --version 3.1.4 "${sign_options[@]}"
summary_is_true signed_again 3.1.4 "$game" "signed with $keys/signer.pem"

# CMake run by hand, without build.sh's clean-up after a failure: the
# signing, the packing and a refused setting take the earlier file away
# themselves.
raw() { (cd "$checkout" && env -u TARNWHISTLE_SIGN_PASSWORD "$@") >>"$scratch/raw.log" 2>&1; }
touch "$keys/signer.pem"  # signs again, and only that
! raw cmake --build build || fail "raw: a signing build without the password succeeded"
[ ! -e "$release" ] || fail "raw: a failed signing left an installer under the release name"
raw env "TARNWHISTLE_SIGN_PASSWORD=$password" cmake --build build || fail "raw: the signing build failed"
signed || fail "raw: no signed installer"
! raw cmake -S . -B build -DTARNWHISTLE_VERSION=3.x || fail "raw: version 3.x was accepted"
[ ! -e "$release" ] && [ ! -e "$unsigned" ] || fail "raw: a refused version left an installer"
raw env "TARNWHISTLE_SIGN_PASSWORD=$password" cmake -S . -B build -DTARNWHISTLE_VERSION=3.1.4 &&
  raw env "TARNWHISTLE_SIGN_PASSWORD=$password" cmake --build build || fail "raw: the signing build failed"
mkdir -p "$game/CON"
touch "$game/CON/x"
! raw cmake --build build || fail "raw: a refused folder was packed"
[ ! -e "$release" ] && [ ! -e "$unsigned" ] || fail "raw: a refused folder left an installer"
rm -r "$game/CON"

run bad_version fail "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$game" --version 3.x
says bad_version "is not a version"

run refused_folder fail "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$refused_game" --version 3.1.4
last_says refused_folder "^tarnpack: [0-9]+ problems? in .*; no archive written$"
says refused_folder "tarnpack:   to fix: "

for path in "back\\slash" "gen\$<1:x>"; do
  run path_as_typed fail "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$scratch/$path"
  case $path in
    *\\*) says path_as_typed "holds a backslash (\\)" ;;
    *) says path_as_typed "holds '\$<'" ;;
  esac
done

# With a warning: the archive is written, and the packer's warning shown.
mkdir "$game/saves"
run unsigned ok -- --payload "$game" --version 3.1.5 --no-sign
signed && fail "unsigned: the installer under the release name is signed"
says unsigned "not signing"
says unsigned "tarnpack: warning: 1 empty folder cannot be carried by the archive"
says unsigned "tarnpack:   to fix: put a file in each one the game needs"
summary_is_true unsigned 3.1.5 "$game" unsigned

run demo ok -- --version 3.1.5
summary_is_true demo 3.1.5 "$checkout/build/windows/demo/payload" unsigned
! grep -q "signing" "$out" || says demo "not signing"

[ "$failures" -eq 0 ] || exit 1
echo "PASS: every run left the release name as it should"
