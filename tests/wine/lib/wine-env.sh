# Sourced by the Wine test scripts: the environment every Wine process of the
# tests runs in, and the helpers that make and discard prefixes.
#
# Nothing here may touch the Linux home: HOME and the XDG folders point into
# the folder that holds the prefix, and winemenubuilder is switched off so
# Wine writes no menu entries or .desktop files anywhere.

# 32-bit prefixes unless TW_WINEARCH says win64 (a 64-bit prefix, in which
# the 32-bit installer runs under WoW64 as on 64-bit Windows); no offer of the
# Mono and Gecko add-ons; no menu entries.
export WINEARCH=${TW_WINEARCH:-win32}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=${WINEDEBUG:--all}

# tw_locale_env LOCALE_DIR: a Chinese UTF-8 locale, so that Wine takes code page
# 936 (Chinese in ANSI fields and tool output) and Chinese arguments survive.
# (bash itself cannot see LOCPATH and would warn that it cannot switch its own
# locale; only the programs it starts need it.)
tw_locale_env() {
  export LOCPATH=$1
  unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE
  export LANG=zh_CN.UTF-8 2>/dev/null
} 2>/dev/null

# tw_home_env DIR: keeps HOME, caches and configuration inside DIR.
tw_home_env() {
  mkdir -p "$1/home" "$1/home/.cache" "$1/home/.config" "$1/home/.local/share"
  export HOME=$1/home
  export XDG_CACHE_HOME=$1/home/.cache
  export XDG_CONFIG_HOME=$1/home/.config
  export XDG_DATA_HOME=$1/home/.local/share
}

# tw_private_tmp: a temporary folder of this prefix's own for Wine's server
# socket. Debian's Wine records in $WINEPREFIX/wineserver the name of a
# folder it made under $TMPDIR (or /tmp) and leaves it behind; with TMPDIR
# private to the prefix, it goes when that folder is removed (tw_stop_server).
# Kept short: the server's socket path must fit in a Unix socket address.
tw_private_tmp() {
  rm -f "$WINEPREFIX/wineserver"
  TW_PRIVATE_TMP=$(mktemp -d /tmp/tw-wine.XXXXXX)
  export TMPDIR=$TW_PRIVATE_TMP
}

# tw_start_server: a persistent Wine server for $WINEPREFIX. Its streams are
# closed here, because every background process of the prefix inherits them
# and a caller reading our output would otherwise wait for those processes.
tw_start_server() {
  wineserver -p </dev/null >/dev/null 2>&1
}

# tw_stop_server: ends the prefix's server and every process still in it;
# the server saves the registry files as it goes.
tw_stop_server() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
  fi
  tw_kill_leftovers
  if [ -n "${TW_PRIVATE_TMP:-}" ]; then
    rm -rf "$TW_PRIVATE_TMP"
    TW_PRIVATE_TMP=""
  fi
}

# tw_kill_leftovers: a Wine process that was starting while its server went
# (a removal's ping, seen once) can outlive the server, stuck. Every process
# whose environment names this prefix, but this shell, is ended.
tw_kill_leftovers() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  local file pid
  for file in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [ "$pid" = "$$" ] || [ "$pid" = "${BASHPID:-$$}" ] || kill -9 "$pid" 2>/dev/null || true
  done
}

# tw_copy_prefix FROM TO: a prefix of one's own, cheaply. Wine's own program,
# library and data files are only ever read, so they are hard links to the
# template; every other file is a real copy. The registry files in particular
# are rewritten in place by the server and must never be shared.
tw_copy_prefix() {
  local from=$1 to=$2
  rm -rf "$to"
  cp -al "$from" "$to"
  (cd "$from" && find . -type f ! \( -name '*.dll' -o -name '*.exe' -o -name '*.drv' \
        -o -name '*.sys' -o -name '*.nls' -o -name '*.ocx' -o -name '*.cpl' -o -name '*.acm' \
        -o -name '*.tlb' -o -name '*.vxd' -o -name '*.ax' -o -name '*.ds' -o -name '*.com' \) \
        -print0 | tar --null -T - --warning=no-file-changed -cf - || true) | tar -C "$to" --unlink-first -xf -
}

# tw_win_path LINUX_PATH: the Windows form of an absolute Linux path, through
# Wine's Z: drive (which maps /).
tw_win_path() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s\n' "${p//\//\\}"
}
