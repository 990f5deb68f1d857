# Sourced by the extraction cases (tests/wine/cases/extract/*.sh): where the
# probes and the probe archive's source folder are, and the checks they share.
. "$TW_LIB/case-lib.sh"

EXTRACT_DIR=$(cd "$TW_LIB/../extract" && pwd)
PROBE_BIN=$(dirname "$TW_SETUP")/extract
# The folder that extract_probe.exe carries, packed by the build.
PAYLOAD_SRC=$EXTRACT_DIR/payload
DRIVE_C=$WINEPREFIX/drive_c

for probe in extract_probe extract_probe_none extract_probe_short extract_probe_overcounted \
             extract_probe_too_many; do
  [ -f "$PROBE_BIN/$probe.exe" ] || tw_fail "no $probe.exe in $PROBE_BIN (build the windows tests)"
done

failures=0

# fail_row TEXT: records a failed row of a case's table and goes on.
fail_row() {
  echo "FAIL $TW_NAME: $*"
  failures=$((failures + 1))
}

# finish: ends the case with the rows' verdict.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$TW_NAME: $failures check(s) failed"
    exit 1
  fi
  echo "PASS $TW_NAME"
  exit 0
}

# probe_rc PROBE ARGS...: runs a probe and prints its exit code.
probe_rc() {
  local exe=$1 rc=0
  shift
  tw_wine "$PROBE_BIN/$exe.exe" "$@" </dev/null >/dev/null || rc=$?
  echo "$rc"
}

# expect_rc ROW WANT PROBE ARGS...
expect_rc() {
  local row=$1 want=$2 got
  shift 2
  got=$(probe_rc "$@")
  [ "$got" = "$want" ] || fail_row "$row: $* exited $got, expected $want"
}

# same_file ROW EXPECTED ACTUAL: byte for byte, and a regular file.
same_file() {
  if [ ! -f "$3" ] || [ -L "$3" ]; then
    fail_row "$1: ${3#"$WINEPREFIX"/} is not a file"
  elif ! cmp -s "$2" "$3"; then
    fail_row "$1: ${3#"$WINEPREFIX"/} differs from ${2#"$EXTRACT_DIR"/}"
  fi
}

# same_tree ROW FOLDER: FOLDER holds exactly the probe payload, byte for byte.
same_tree() {
  local diffs
  if ! diffs=$(diff -r "$PAYLOAD_SRC" "$2" 2>&1); then
    fail_row "$1: ${2#"$WINEPREFIX"/} differs from the payload:"
    printf '%s\n' "$diffs" | head -20 | sed 's/^/    /'
  fi
}

# Entries in archive order; the blocking cases put their obstacle at readme.txt.
ENTRIES_BEFORE_README=("Tarnwhistle.exe" "café.txt" "data/all-bytes.bin" "empty.txt"
                       "html/css/style.css" "html/deep/er/est/page.html" "html/index.html")
