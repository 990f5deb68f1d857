#!/usr/bin/env bash
# A volume too small for what the install writes (the archive and the
# uninstaller): a tmpfs mapped into the prefix as drive T:, with the player's
# files on it.
#   1. Less room than that: refused with the extraction box before any folder
#      or file is made.
#   2. That room in bytes, but not in the file system's blocks (each small
#      file takes a whole page): the run fails part way and is undone.
# Either way T: holds exactly the player's files afterwards (see
# install.space_before_writing). Needs the right to mount (root in this
# sandbox); without it the case says so and is skipped.
. "$TW_LIB/case-lib.sh"

setup=$(dirname "$TW_SETUP")/faults/TarnwhistleSetup.exe
payload=$(dirname "$TW_SETUP")/demo/payload
[ -z "${TW_PAYLOAD:-}" ] || payload=$TW_PAYLOAD
# The archive: a count, then per file a six-byte header, its name and its bytes.
archive=$(cd "$payload" && find . -type f -printf '%P %s\n' | awk '{ n += 6 + length($1) + $2 } END { print n + 4 }')
bytes=$((archive + $(stat -c %s "$setup")))

tw_small_drive

# Two pages for the player's files, and the pages the install would have.
run() {
  tw_mount_pages $(($1 + 2))
  mkdir -p "$mnt/Saves"
  printf 'my own notes\n' >"$mnt/notes.txt"
  printf 'slot 1\n' >"$mnt/Saves/slot1.dat"
  rm -rf "$TW_SCRATCH/kept"
  mkdir -p "$TW_SCRATCH/kept"
  cp -a "$mnt/notes.txt" "$mnt/Saves" "$TW_SCRATCH/kept/"
  twtests install.space_before_writing 'T:\Games\Tarnwhistle' "$2" || tw_fail "$2: see the driver's lines above"
  diff -r "$TW_SCRATCH/kept" "$mnt" >/dev/null || tw_fail "$2: T: changed: $(diff -r "$TW_SCRATCH/kept" "$mnt" 2>&1 | head -5)"
}
run $((bytes / 4096 - 1)) refused
run $(((bytes + 4095) / 4096 + 1)) fills
exit 0
