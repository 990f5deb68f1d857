# A time-stamping authority of the test's own, on the loopback address:
# sourced by the tests that sign with a timestamp.
#   tsa_start FOLDER   makes a root (tsa-root.pem) and a TSA certificate
#                      under it in FOLDER, starts tsa-server.py, sets
#                      TSA_URL and TSA_PID
#   tsa_stop                          ends it (it also ends by itself)
# No real service can be reached from a test; this one answers the same
# RFC 3161 requests, with openssl ts.
tsa_start() {
  local dir=$1
  mkdir -p "$dir"
  (
    cd "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout tsa-root.key -out tsa-root.pem -days 2 \
      -subj "/CN=Test Time-Stamping Root" -addext basicConstraints=critical,CA:TRUE \
      -addext keyUsage=critical,keyCertSign,cRLSign
    openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Test Time-Stamping Authority"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' >tsa.ext
    openssl x509 -req -in tsa.csr -CA tsa-root.pem -CAkey tsa-root.key -CAcreateserial -days 2 -extfile tsa.ext -out tsa.pem
    echo 01 >serial
    cat >tsa.cnf <<CNF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $dir/serial
crypto_device = builtin
signer_cert = $dir/tsa.pem
signer_key = $dir/tsa.key
certs = $dir/tsa.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha1
CNF
  ) >/dev/null 2>&1
  rm -f "$dir/port"
  python3 "$(dirname "${BASH_SOURCE[0]}")/tsa-server.py" "$dir/tsa.cnf" "$dir/port" </dev/null >/dev/null 2>&1 &
  TSA_PID=$!
  local waited=0
  while [ ! -s "$dir/port" ]; do
    kill -0 "$TSA_PID" 2>/dev/null || { echo "FAIL: the test's time-stamping authority did not start" >&2; return 1; }
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt 300 ] || { echo "FAIL: the test's time-stamping authority gave no port" >&2; return 1; }
  done
  TSA_URL="http://127.0.0.1:$(cat "$dir/port")/"
}
tsa_stop() {
  if [ -n "${TSA_PID:-}" ]; then
    kill "$TSA_PID" 2>/dev/null || true
    wait "$TSA_PID" 2>/dev/null || true
    TSA_PID=""
  fi
}
