#!/usr/bin/env bash
# A packager signs the installer as a build option; the signature verifies,
# the password shows up nowhere, the signed program still installs, and the
# uninstaller it leaves in the install folder is the same signed file.
#   signing.sh <source folder> <folder of the Windows test build>
# Makes a throw-away certificate authority and code-signing certificate with
# openssl, builds the installer with them in a build folder of its own, then:
#  - osslsigncode verifies the signed program against that authority, and not
#    against an unrelated one;
#  - with the signature removed, the program is the unsigned link output byte
#    for byte (the signature is appended; the payload resource is not moved);
#  - neither the build's output nor its cache holds the key's password;
#  - with SOURCE_DATE_EPOCH set, two signings give the same bytes;
#  - under Wine, an install through the window succeeds and Uninstall.exe in
#    the install folder is the signed program, byte for byte, and verifies.
set -euo pipefail
top=$(cd "$1" && pwd)
tools=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
TW_WORK=${TW_WORK:-$tools/release-tests/signing}
. "$here/wine-lib.sh"
keys=$TW_WORK/keys
build=$TW_WORK/build
rm -rf "$keys" "$build" "$TW_WORK"/*
mkdir -p "$keys"
TW_EXTRA_CLEANUP='[ -n "${TW_KEEP:-}" ] || rm -rf "$TW_WORK"'
trap tw_cleanup EXIT

password="pw-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
export TARNWHISTLE_SIGN_PASSWORD=$password
(
  cd "$keys"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Tarnwhistle Test Root" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign
  openssl req -newkey rsa:2048 -passout env:TARNWHISTLE_SIGN_PASSWORD -keyout signer.key \
    -out signer.csr -subj "/CN=Pel Vantrax Test Signer"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
  openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile signer.ext -out signer.pem
  openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 \
    -subj "/CN=Unrelated Root" -addext basicConstraints=critical,CA:TRUE
) >/dev/null 2>&1

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DTARNWHISTLE_SIGN_CERT="$keys/signer.pem" -DTARNWHISTLE_SIGN_KEY="$keys/signer.key" \
      >"$build.log" 2>&1
cmake --build "$build" -j"$(nproc)" -- VERBOSE=1 >>"$build.log" 2>&1 ||
  { tail -n 30 "$build.log"; tw_fail "the signed build failed"; }
signed=$build/windows/TarnwhistleSetup.exe
unsigned=$build/windows/TarnwhistleSetup-unsigned.exe
[ -f "$signed" ] && [ -f "$unsigned" ] || tw_fail "no signed or no unsigned program after the build"

failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi; }

check "the build log does not hold the password" "! grep -qF -- '$password' '$build.log'"
check "the build's cache does not hold the password" \
  "! grep -rqF -- '$password' '$build/CMakeCache.txt' '$build/windows/CMakeCache.txt'"
check "the signature verifies against the test authority" \
  "osslsigncode verify -CAfile '$keys/ca.pem' -in '$signed' >'$TW_WORK/verify.txt' 2>&1"
check "the signature does not verify against an unrelated authority" \
  "! osslsigncode verify -CAfile '$keys/other.pem' -in '$signed' >/dev/null 2>&1"
osslsigncode remove-signature -in "$signed" -out "$TW_WORK/stripped.exe" >/dev/null 2>&1
check "without its signature the program is the unsigned build" "cmp -s '$TW_WORK/stripped.exe' '$unsigned'"
check "the signed program passes the import and header checks" \
  "python3 '$here/check-pe.py' '$signed' '$here/xp-imports.txt' >'$TW_WORK/pe.txt'"

# With SOURCE_DATE_EPOCH as the signing time, signing is reproducible too.
epoch=$(date +%s)
for n in 1 2; do
  SOURCE_DATE_EPOCH=$epoch bash "$top/scripts/sign" --cert "$keys/signer.pem" --key "$keys/signer.key" \
    "$unsigned" "$TW_WORK/again$n.exe"
done
check "signing twice with the same SOURCE_DATE_EPOCH gives the same bytes" \
  "cmp -s '$TW_WORK/again1.exe' '$TW_WORK/again2.exe'"
rm -f "$TW_WORK/again1.exe" "$TW_WORK/again2.exe" "$TW_WORK/stripped.exe"

# Under Wine: install through the window from a downloads folder.
tw_use_prefix prefix
downloads=$(tw_unix 'C:\Downloads')
mkdir -p "$downloads"
cp "$signed" "$downloads/TarnwhistleSetup.exe"
cp "$tools/driver/twtests.exe" "$(tw_unix 'C:\')"
out=$(wine 'C:\twtests.exe' release.drive 'C:\Downloads\TarnwhistleSetup.exe' 'C:\' install 'C:\Games\Tarnwhistle' \
        </dev/null 2>/dev/null | tr -d '\r') || true
echo "$out" | sed 's/^/  driver: /'
check "the signed installer reports a finished install" \
  "printf '%s\n' \"\$out\" | grep -qx 'box: 塔恩维斯尔 安装完成！' && printf '%s\n' \"\$out\" | grep -qx 'state: done'"
installed=$(tw_unix 'C:\Games\Tarnwhistle\Uninstall.exe')
check "Uninstall.exe is the signed program byte for byte" "cmp -s '$installed' '$signed'"
check "Uninstall.exe's signature verifies" \
  "osslsigncode verify -CAfile '$keys/ca.pem' -in '$installed' >/dev/null 2>&1"
check "the game's main program was written" "[ -s '$(tw_unix 'C:\Games\Tarnwhistle\Tarnwhistle.exe')' ]"

[ "$failures" -eq 0 ] || exit 1
