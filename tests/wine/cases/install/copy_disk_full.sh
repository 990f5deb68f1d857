#!/usr/bin/env bash
# A disk that fills up while the uninstaller is copied, after every file of
# the archive has been written: a tmpfs mapped into the prefix as drive T:.
#   1. Into a new folder, the disk holding the player's files and the
#      archive's but not the uninstaller: the extraction box, and T: as it
#      was (see release.disk_full).
#   2. Over an installation of ours, the disk holding it but not a second
#      uninstaller: the installation keeps its own uninstaller, its entry and
#      its shortcut (see install.copy_fails_over_installation).
# Both disks have less room than the install writes, so the run is now
# refused before it writes anything (see install.space_before_writing, which
# also holds a disk that fills part way); what is left is the same.
# Needs the right to mount (root in this sandbox); without it the case says
# so and is skipped.
. "$TW_LIB/case-lib.sh"

payload=$(dirname "$TW_SETUP")/demo/payload
[ -z "${TW_PAYLOAD:-}" ] || payload=$TW_PAYLOAD
pages_of() { find "$@" -type f -printf '%s\n' | awk '{ p += int(($1 + 4095) / 4096) } END { print p + 0 }'; }
payload_pages=$(pages_of "$payload")
setup_pages=$(pages_of "$TW_SETUP")

tw_small_drive

# 1. Room for the player's two files, the archive and two pages: the copy of
# the installer (more than two pages) cannot be completed.
tw_mount_pages $((payload_pages + 2 + 2))
mkdir -p "$mnt/Saves" "$TW_SCRATCH/kept"
printf 'my own notes\n' >"$mnt/Tarnwhistle notes.txt"
printf 'slot 1\n' >"$mnt/Saves/slot1.dat"
cp -a "$mnt/Tarnwhistle notes.txt" "$mnt/Saves" "$TW_SCRATCH/kept/"
twtests release.disk_full 'T:\Tarnwhistle'
diff -r "$TW_SCRATCH/kept" "$mnt" || tw_fail "new folder: the player's files on T: changed"

# 2. Room for one installation and a few pages, not for a second uninstaller.
tw_mount_pages $((payload_pages + setup_pages + 4))
twtests install.copy_fails_over_installation 'T:\Tarnwhistle'
