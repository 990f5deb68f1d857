#!/usr/bin/env bash
# A packager's release day with build.sh, in a copy of the sources: a signed
# build, then runs that fail (no password, a wrong password, a wrong key, a
# refused version, a refused folder, paths CMake would rewrite, a
# time-stamping service that does not answer), then unsigned again; the
# installer under a name of the packager's own (--output, relative and
# absolute, signed and unsigned, timestamped by a service of the test's own
# on the loopback address); links whose targets are missing, deleted with
# the command the refusal gives. After each run: what stands under the
# release name and the chosen one (nothing after a failure, never an earlier
# installer), what the run said (the variable to set, how to stop signing,
# the packer's own lines last under a heading that names the refused
# payload, none of make's), and after a success the summary line against the
# archive read back from the installer.
#   release_day.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwhistle-release.XXXXXX")
. "$src/tests/release/tsa.sh"
trap 'tsa_stop; rm -rf "$scratch"' EXIT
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
# password would show in its output; EXPECT is ok or fail. $named, when set,
# is a --output file that must not stand after a failure.
named=""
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
    [ -z "$named" ] || [ ! -e "$named" ] || fail "$name: a file stands under the --output name $named after a failure"
  fi
  ! grep -qi 'pass phrase' "$out" || fail "$name: asked for a pass phrase"
  ! grep -qE '^g?make(\[[0-9]+\])?: |\*\*\*' "$out" || fail "$name: make's lines in the output"
  ! grep -q 'Waiting for unfinished jobs' "$out" || fail "$name: make's waiting line in the output"
  [ "$(wc -l <"$out")" -le 16 ] || fail "$name: more than 16 lines of output"
}
says() { grep -qF -- "$2" "$out" || fail "$1: does not say \"$2\""; }
last_says() { tail -n 1 "$out" | grep -qE -- "$2" || fail "$1: the last line is not /$2/: $(tail -n 1 "$out")"; }
signed() { rm -f "$scratch/sig.der"; osslsigncode extract-signature -in "${1:-$release}" -out "$scratch/sig.der" >/dev/null 2>&1; }
# The summary line against the installer: its version (UTF-16 in the
# program), and the archive's entry count read back from its RCDATA 10.
summary_is_true() {
  local name=$1 version=$2 payload=$3 signing=$4 release=${5:-$release}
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

# --help says how to name the file and how to timestamp, and why.
(cd "$scratch" && "$checkout/build.sh" --help) >"$scratch/help.out"
grep -qF -- "--output <file>" "$scratch/help.out" || fail "--help does not name --output"
grep -qF "TARNWHISTLE_SIGN_TIMESTAMP_URL" "$scratch/help.out" || fail "--help does not say how to timestamp"
grep -qF "after the certificate expires" "$scratch/help.out" || fail "--help does not say why to timestamp"

sign_options=(--sign-cert "$keys/signer.pem" --sign-key "$keys/signer.key")
run signed ok "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$game" --version 1.2.3 "${sign_options[@]}"
signed || fail "signed: the release name holds no signed installer"
says signed "./build.sh --no-sign builds unsigned"
summary_is_true signed 1.2.3 "$game" "signed, not timestamped (certificate $keys/signer.pem)"
says signed "not timestamping: the signature stops being trusted when the certificate expires"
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
summary_is_true signed_again 3.1.4 "$game" "signed, not timestamped (certificate $keys/signer.pem)"

# Timestamped by a service of the test's own; the same build without the
# variable signs again, without a timestamp; a service that does not answer
# fails the run and says which variable named it.
tsa_start "$scratch/tsa" || fail "no time-stamping authority for the test"
run timestamped ok "TARNWHISTLE_SIGN_PASSWORD=$password" "TARNWHISTLE_SIGN_TIMESTAMP_URL=$TSA_URL" -- \
  --payload "$game" --version 3.1.4
summary_is_true timestamped 3.1.4 "$game" "signed, timestamped (certificate $keys/signer.pem)"
says timestamped "timestamping the signature at $TSA_URL"
osslsigncode verify -CAfile "$keys/signer.pem" -TSA-CAfile "$scratch/tsa/tsa-root.pem" -in "$release" \
  >"$scratch/verify.txt" 2>&1 && grep -q 'Timestamp Server Signature verification: ok' "$scratch/verify.txt" ||
  fail "timestamped: the timestamp does not verify: $(cat "$scratch/verify.txt")"
run not_timestamped ok "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$game" --version 3.1.4
summary_is_true not_timestamped 3.1.4 "$game" "signed, not timestamped (certificate $keys/signer.pem)"
tsa_stop
run no_timestamp fail "TARNWHISTLE_SIGN_PASSWORD=$password" "TARNWHISTLE_SIGN_TIMESTAMP_URL=$TSA_URL" -- \
  --payload "$game" --version 3.1.4
says no_timestamp "sign: the time-stamping service $TSA_URL (TARNWHISTLE_SIGN_TIMESTAMP_URL) gave no timestamp"

# The installer under the packager's own name: relative to where build.sh
# is run, signed; then absolute, unsigned; a failure takes away the file an
# earlier run wrote there; a name inside the payload folder is refused.
mkdir -p "$scratch/dist"
named="$scratch/dist/TarnwhistleSetup-1.4.0.exe"
run output_relative ok "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$game" --version 1.4.0 \
  --output dist/TarnwhistleSetup-1.4.0.exe
summary_is_true output_relative 1.4.0 "$game" "signed, not timestamped (certificate $keys/signer.pem)" "$named"
signed "$named" || fail "output_relative: $named is not signed"
cmp -s "$named" "$release" || fail "output_relative: $named is not the build's installer"
echo "an earlier release" >"$named"
run output_failed fail "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$refused_game" --version 1.4.0 \
  --output dist/TarnwhistleSetup-1.4.0.exe
echo "an earlier release" >"$named"
run output_bad_argument fail -- --output dist/TarnwhistleSetup-1.4.0.exe --no-such-option
named="$scratch/no-such/x.exe"
run output_no_folder fail -- --output "$scratch/no-such/x.exe"
says output_no_folder "the folder of --output $scratch/no-such/x.exe does not exist"
named="$game/TarnwhistleSetup.exe"
run output_in_payload fail -- --payload "$game" --output "$game/TarnwhistleSetup.exe" --no-sign
says output_in_payload "lies inside the payload folder"
[ ! -e "$game/TarnwhistleSetup.exe" ] || fail "output_in_payload: an installer was written into the payload"
named="$scratch/dist/TarnwhistleSetup-1.4.0.exe"
run output_absolute ok -- --payload "$game" --version 1.4.0 --no-sign --output "$named"
summary_is_true output_absolute 1.4.0 "$game" unsigned "$named"
signed "$named" && fail "output_absolute: $named is signed"
cmp -s "$named" "$release" || fail "output_absolute: $named is not the build's installer"
ls "$scratch/dist" | grep -v -x 'TarnwhistleSetup-1.4.0.exe' | grep -q . && fail "output: more than the installer in dist: $(ls "$scratch/dist")"
named=""
run signed_again2 ok "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$game" --version 3.1.4 "${sign_options[@]}"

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
says bad_version "--version '3.x' is not a version"
! grep -q 'TARNWHISTLE_VERSION' "$out" || fail "bad_version: names the CMake variable, not --version"
run big_version fail -- --payload "$game" --version 3.65536
says big_version "--version '3.65536' is not a version"

run refused_folder fail "TARNWHISTLE_SIGN_PASSWORD=$password" -- --payload "$refused_game" --version 3.1.4
last_says refused_folder "^tarnpack: [0-9]+ problems? in .*; no archive written$"
says refused_folder "tarnpack:   to fix: "
head -n 20 "$out" | grep -q "^build.sh: the packer refused the payload $refused_game; " ||
  fail "refused_folder: no heading that names the refused payload"
! grep -q 'the build failed' "$out" || fail "refused_folder: told as a failed build"
after=$(sed -n '/^build.sh: the packer refused the payload/,$p' "$out" | tail -n +2)
! printf '%s\n' "$after" | grep -v -q '^tarnpack: ' || fail "refused_folder: lines other than the packer's after the heading"

# Links whose targets are missing: the refusal's own command deletes them,
# and the folder packs.
linked_game=$scratch/linked
cp -r "$game" "$linked_game"
ln -s /nonexistent/font.ttf "$linked_game/font.ttf"
ln -s ../gone.dat "$linked_game/levels/gone.dat" 2>/dev/null || { mkdir -p "$linked_game/levels"; ln -s ../gone.dat "$linked_game/levels/gone.dat"; }
run broken_links fail -- --payload "$linked_game" --version 3.1.4 --no-sign
says broken_links "2 symbolic links whose targets do not exist"
fix=$(sed -n 's/^tarnpack:   to fix: delete them with \(find .* -xtype l -delete\), or copy the files they should point to into their places.*/\1/p' "$out")
[ -n "$fix" ] || fail "broken_links: no find command to delete them"
(cd "$scratch" && eval "$fix") || fail "broken_links: the command failed: $fix"
run broken_links_deleted ok -- --payload "$linked_game" --version 3.1.4 --no-sign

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
