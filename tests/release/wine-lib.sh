# Wine prefixes for the release tests; sourced by the test scripts.
#   tw_use_prefix NAME   fresh 32-bit prefix (a copy of a prepared one) in
#                        $TW_WORK/NAME, its own Wine server started, removed
#                        with the server ended when the script exits
# Needs TW_WORK (a scratch folder of the test's own).

: "${TW_WORK:?TW_WORK must name a scratch folder}"
mkdir -p "$TW_WORK" && TW_WORK=$(cd "$TW_WORK" && pwd)
# The Wine tests' settings and helpers (tw_kill_leftovers among them).
. "$(dirname "${BASH_SOURCE[0]}")/../wine/lib/wine-env.sh"
export WINEDEBUG=-all
export LANG=zh_CN.UTF-8

# The prepared prefix is shared by every release test of this build; the lock
# makes the first test to need it build it while the others wait. Run from
# CTest, the Wine tests' template (TW_TEMPLATE, made by TW_PREPARE_TEMPLATE)
# is used instead.
TW_BASE_PREFIX=${TW_BASE_PREFIX:-$TW_WORK/../wine-base-prefix}

tw_prepare_base() {
  # The Wine tests' template, when the build names it: one prefix for all.
  if [ -n "${TW_TEMPLATE:-}" ] && [ -x "${TW_PREPARE_TEMPLATE:-}" ]; then
    "$TW_PREPARE_TEMPLATE" "$TW_TEMPLATE" >/dev/null
    TW_BASE_PREFIX=$TW_TEMPLATE/prefix
    return
  fi
  mkdir -p "$(dirname "$TW_BASE_PREFIX")"
  (
    flock 9
    [ -f "$TW_BASE_PREFIX/.tw-ready" ] && exit 0
    rm -rf "$TW_BASE_PREFIX"
    WINEPREFIX=$TW_BASE_PREFIX wineboot -i </dev/null >/dev/null 2>&1
    # No display: Wine's null driver still creates windows, controls and
    # message boxes.
    WINEPREFIX=$TW_BASE_PREFIX wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
      </dev/null >/dev/null 2>&1
    WINEPREFIX=$TW_BASE_PREFIX wineserver -k </dev/null >/dev/null 2>&1 || true
    # A new prefix links Desktop and the like to the Linux home; real folders
    # keep every test's shortcuts inside its own prefix.
    for link in "$TW_BASE_PREFIX"/drive_c/users/*/*; do
      if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
    done
    touch "$TW_BASE_PREFIX/.tw-ready"
  ) 9>"$TW_BASE_PREFIX.lock"
}

tw_cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    tw_kill_leftovers
    chattr -R -i "$WINEPREFIX/drive_c" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  if [ -n "${TW_EXTRA_CLEANUP:-}" ]; then eval "$TW_EXTRA_CLEANUP"; fi
}

tw_use_prefix() {
  tw_prepare_base
  export WINEPREFIX=$TW_WORK/$1
  rm -rf "$WINEPREFIX"
  mkdir -p "$TW_WORK"
  cp -a "$TW_BASE_PREFIX" "$WINEPREFIX"
  trap tw_cleanup EXIT
  # Wine's background processes keep the streams of the first command open.
  wineserver -p </dev/null >/dev/null 2>&1
}

# Linux path of a C: path inside the current prefix: tw_unix 'C:\dl\x.exe'
tw_unix() {
  local p=${1#C:\\}
  printf '%s/drive_c/%s\n' "$WINEPREFIX" "${p//\\//}"
}

tw_fail() { echo "FAIL: $*" >&2; exit 1; }
