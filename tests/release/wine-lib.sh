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

# Every release test copies the Wine tests' template prefix, made (or found
# up to date) by their own prepare-template. Run from CTest, the build names
# it (TW_TEMPLATE, TW_PREPARE_TEMPLATE); run by hand, one next to TW_WORK.
TW_TEMPLATE=${TW_TEMPLATE:-$TW_WORK/../wine-template}
TW_PREPARE_TEMPLATE=${TW_PREPARE_TEMPLATE:-$(dirname "${BASH_SOURCE[0]}")/../wine/lib/prepare-template}

tw_prepare_base() {
  "$TW_PREPARE_TEMPLATE" "$TW_TEMPLATE" >/dev/null
  TW_BASE_PREFIX=$TW_TEMPLATE/prefix
  # Without a Chinese UTF-8 locale Wine cannot make the shortcut's Chinese
  # file name, and the install says it failed.
  tw_locale_env "$TW_TEMPLATE/locale"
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
