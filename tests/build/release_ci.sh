#!/usr/bin/env bash
# docs/ci.md's workflow run as written, so that the document stays true: in
# a copy of the sources as the job's checkout, with the game's files in a git
# repository of the test's own (the test payload), the tag v1.4.0, a
# throw-away authority, certificate and password-protected key as the
# secrets, and a time-stamping authority of the test's own on the loopback
# address as the timestamp variable (no real service can be reached). The
# step that installs git in a bare container is not run (this machine has
# it, and its package list is checked instead); actions/checkout is the copy,
# and the upload is its file pattern, matched. Then: the pattern finds the
# one installer, signed and timestamped, both verifying; its version resource
# says 1.4.0; the summary line says so; the password is in no output, log or
# cache, and the secrets' files are gone.
#   release_ci.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwhistle-ci.XXXXXX")
. "$src/tests/release/tsa.sh"
trap 'tsa_stop; rm -rf "$scratch"' EXIT
. "$here/checkout.sh"
job=$scratch/job
copy_checkout "$src" "$job"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

keys=$scratch/keys
mkdir -p "$keys"
password="pw-$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')"
(
  cd "$keys"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=CI Test Root" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  PW=$password openssl req -newkey rsa:2048 -passout env:PW -keyout signer.key -out signer.csr \
    -subj "/CN=CI Test Signer"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext -out signer.pem
) >/dev/null 2>&1

game_repository=$scratch/game-repository.git
git init -q "$scratch/game-work"
cp -r "$src/tests/wine/extract/payload/." "$scratch/game-work/"
git -C "$scratch/game-work" add -A
git -C "$scratch/game-work" -c user.name=packager -c user.email=packager@localhost commit -q -m "the game"
git clone -q --bare "$scratch/game-work" "$game_repository"

tsa_start "$scratch/tsa" || { echo "FAIL: no time-stamping authority for the test"; exit 1; }
python3 - "$keys" "$password" "$game_repository" "$TSA_URL" >"$scratch/values.json" <<'PY'
import json, sys
keys, password, repository, tsa = sys.argv[1:]
print(json.dumps({
    "secrets": {"TARNWHISTLE_SIGN_CERT": open(keys + "/signer.pem").read().strip(),
                "TARNWHISTLE_SIGN_KEY": open(keys + "/signer.key").read().strip(),
                "TARNWHISTLE_SIGN_PASSWORD": password,
                "GAME_REPOSITORY": "file://" + repository},
    "vars": {"TARNWHISTLE_SIGN_TIMESTAMP_URL": tsa},
    "github": {"ref_name": "v1.4.0"},
}))
PY

steps=$scratch/steps
status=0
env -u TARNWHISTLE_SIGN_PASSWORD -u TARNWHISTLE_SIGN_PASSWORD_FILE -u TARNWHISTLE_SIGN_TIMESTAMP_URL \
  /usr/bin/python3 "$here/run-workflow.py" "$src/docs/ci.md" "$job" "$scratch/values.json" "$steps" \
  --skip "Tools for the checkout" >"$scratch/steps.txt" 2>&1 || status=$?
cat "$scratch/steps.txt"
for f in "$steps"/*.out; do echo "--- $(basename "$f")"; sed 's/^/  /' "$f"; done
[ "$status" -eq 0 ] || fail "a step of docs/ci.md's workflow failed"
grep -q 'apt-get install .*\bgit\b' "$steps/1.run" || fail "the first step does not install git"

# The upload's pattern, matched in the job's folder.
pattern=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["with"]["path"])' "$(ls "$steps"/*.with.json | tail -n 1)")
found=$(cd "$job" && compgen -G "$pattern" || true)
[ "$found" = dist/TarnwhistleSetup-1.4.0.exe ] || fail "the upload's pattern $pattern finds '$found'"
installer=$job/dist/TarnwhistleSetup-1.4.0.exe
if [ -f "$installer" ]; then
  osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$scratch/tsa/tsa-root.pem" -in "$installer" \
    >"$scratch/verify.txt" 2>&1 || fail "the signature does not verify: $(cat "$scratch/verify.txt")"
  grep -q 'Timestamp Server Signature verification: ok' "$scratch/verify.txt" || fail "no timestamp that verifies"
  /usr/bin/python3 "$src/tests/release/check-version.py" "$installer" 1.4.0 || fail "the version resource is not 1.4.0"
fi
build_out=$(grep -l '^Built ' "$steps"/*.out | head -n 1 || true)
line=$(tail -n 1 "${build_out:-/dev/null}")
[[ $line == "Built $installer: version 1.4.0, payload $job/game, "*" MiB, signed, timestamped (certificate "*")" ]] ||
  fail "the summary line is: $line"
cert=${line##*(certificate }
cert=${cert%)}
[ ! -e "$cert" ] || fail "the secrets' files stay after the job: $cert"
! grep -rqF -- "$password" "$steps" "$job/build/build.log" "$job/build/CMakeCache.txt" "$job/build/windows/CMakeCache.txt" ||
  fail "the password is in the output, the log or a cache"

[ "$failures" -eq 0 ] || exit 1
echo "PASS: docs/ci.md's workflow built, signed and timestamped TarnwhistleSetup-1.4.0.exe"
