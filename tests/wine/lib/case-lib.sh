# Sourced by shell cases (tests/wine/cases/AREA/NAME.sh), which run-case starts
# inside a fresh prefix with WINEPREFIX and the TW_* variables set.
#   . "$TW_LIB/case-lib.sh"
set -euo pipefail

# twtests AREA.NAME [ARGS...]: a driver case, for the Windows side of a step.
twtests() {
  wine "$TW_DRIVER" "$@" 2>>"$TW_WINE_LOG"
}

# tw_wine PROGRAM [ARGS...]: any Windows program, Wine's messages kept out of
# the output.
tw_wine() {
  wine "$@" 2>>"$TW_WINE_LOG"
}

# tw_unix_path 'C:\path': the Linux path of a path on drive C: or Z: of the prefix.
tw_unix_path() {
  local p=$1 rest
  rest=${p:2}
  rest=${rest//\\//}
  case "${p:0:2}" in
    [Cc]:) printf '%s\n' "$WINEPREFIX/drive_c$rest" ;;
    [Zz]:) printf '%s\n' "${rest:-/}" ;;
    *) echo "tw_unix_path: not a C: or Z: path: $p" >&2; return 1 ;;
  esac
}

# tw_fail MESSAGE: reports a failure and ends the case.
tw_fail() {
  echo "FAIL $TW_NAME: $*"
  exit 1
}

# tw_wait_gone PATH [SECONDS]: waits (polling) until PATH no longer exists.
tw_wait_gone() {
  local path=$1 limit=${2:-15} i
  for ((i = 0; i < limit * 10; i++)); do
    [ -e "$path" ] || return 0
    sleep 0.1
  done
  return 1
}

# tw_run_copy 'C:\folder' [NAME] -- [ARGS...]: copies the installer into a
# folder of the prefix (as NAME, default TarnwhistleSetup.exe) and runs that
# copy with wine, in the foreground; prints nothing of Wine's.
tw_run_copy() {
  local folder=$1 name=TarnwhistleSetup.exe dir
  shift
  if [ $# -gt 0 ] && [ "$1" != -- ]; then name=$1; shift; fi
  [ "${1:-}" = -- ] && shift
  dir=$(tw_unix_path "$folder")
  mkdir -p "$dir"
  cp "$TW_SETUP" "$dir/$name"
  wine "$dir/$name" "$@" 2>>"$TW_WINE_LOG"
}

# tw_small_drive: drive T: of the prefix, a tmpfs at $mnt (a folder of the
# case's scratch), first with room for four pages; unmounted and unmapped
# when the case ends. Without the right to mount, the case is skipped (77).
# tw_mount_pages N: T: made afresh, empty, with room for N pages of 4 KiB.
tw_mount_pages() {
  umount "$mnt" 2>/dev/null || true
  mount -t tmpfs -o size=$(($1 * 4))k,mode=0777 tmpfs "$mnt" 2>/dev/null
}
tw_small_drive() {
  mnt=$TW_SCRATCH/small-disk
  mkdir -p "$mnt"
  if ! tw_mount_pages 4; then
    echo "SKIPPED $TW_NAME: cannot mount a small file system here"
    exit 77
  fi
  trap 'umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true; rm -f "$WINEPREFIX/dosdevices/t:"' EXIT
  ln -s "$mnt" "$WINEPREFIX/dosdevices/t:"
}
