#!/usr/bin/env bash
# A disk that fills up while the archive is written: a tmpfs just large
# enough for the player's own files, the main program and a page more,
# mapped into the prefix as drive T:. What the user sees and what is left:
# see release.disk_full; the player's files must come through byte for byte.
# With less room than the install writes, the run is refused before it
# writes anything (install.space_before_writing holds a disk that fills part
# way).
# Needs the right to mount (root in this sandbox); without it the case says
# so and is skipped.
. "$TW_LIB/case-lib.sh"

mnt=$TW_SCRATCH/small-disk
mkdir -p "$mnt"
payload=$(dirname "$TW_SETUP")/demo/payload
[ -z "${TW_PAYLOAD:-}" ] || payload=$TW_PAYLOAD
main_size=$(stat -c %s "$payload/Tarnwhistle.exe")
# Two pages for the player's files below.
pages=$(( (main_size + 4095) / 4096 + 1 + 2 ))
if ! mount -t tmpfs -o size=$((pages * 4))k,mode=0777 tmpfs "$mnt" 2>/dev/null; then
  echo "SKIPPED $TW_NAME: cannot mount a small file system here"
  exit 77
fi
trap 'umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true; rm -f "$WINEPREFIX/dosdevices/t:"' EXIT
ln -s "$mnt" "$WINEPREFIX/dosdevices/t:"
# The player's files beside the install folder, kept aside for comparison.
mkdir -p "$mnt/Saves" "$TW_SCRATCH/kept"
printf 'my own notes\n' >"$mnt/Tarnwhistle notes.txt"
printf 'slot 1\n' >"$mnt/Saves/slot1.dat"
cp -a "$mnt/Tarnwhistle notes.txt" "$mnt/Saves" "$TW_SCRATCH/kept/"
twtests release.disk_full 'T:\Tarnwhistle'
diff -r "$TW_SCRATCH/kept" "$mnt" || tw_fail "the player's files on T: changed"
