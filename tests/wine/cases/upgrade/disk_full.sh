#!/usr/bin/env bash
# A reinstall and an upgrade on a nearly full disk: a tmpfs mapped into the
# prefix as drive T:, holding the earlier installation with little room
# beside it. The upgrade fails with the extraction box and the earlier
# installation is left whole: every file byte for byte, its uninstaller, its
# entry, its shortcut, nothing of the run beside them; with room again, the
# same run succeeds. The reinstall succeeds where it has room for its
# uninstaller copy and little more.
# Needs the right to mount (root in this sandbox); without it the case says
# so and is skipped.
. "$TW_LIB/case-lib.sh"

mnt=$TW_SCRATCH/small-disk
mkdir -p "$mnt"
build=$(dirname "$TW_SETUP")
pages_of() { find "$@" -type f -printf '%s\n' | awk '{ p += int(($1 + 4095) / 4096) } END { print p + 0 }'; }

if ! mount -t tmpfs -o size=16k,mode=0777 tmpfs "$mnt" 2>/dev/null; then
  echo "SKIPPED $TW_NAME: cannot mount a small file system here"
  exit 77
fi
trap 'umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true; rm -f "$WINEPREFIX/dosdevices/t:"' EXIT
ln -s "$mnt" "$WINEPREFIX/dosdevices/t:"

payload_this=$build/demo/payload
[ -z "${TW_PAYLOAD:-}" ] || payload_this=$TW_PAYLOAD
setup_pages=$(pages_of "$TW_SETUP")
payload_pages=$(pages_of "$payload_this")
for earlier in this more; do
  if [ "$earlier" = this ]; then
    earlier_pages=$((payload_pages + setup_pages))
  else
    earlier_pages=$(($(pages_of "$build/upgrade/payload_more") + $(pages_of "$build/upgrade/setup_more.exe")))
  fi
  umount "$mnt"
  # Over the same version, room for the new copy and a few pages more: every
  # file holds the archive's bytes already and is left as it is. Over the
  # later version "more", room for the copy alone, short of the one file that
  # differs (readme.txt): the run is refused, by the room it asks for first
  # or by the disk part way, and leaves the installation whole. (A failed
  # write part way through the files is swept at every write by
  # tests/faults; a held file is upgrade.held_file_leaves_earlier_whole.)
  slack=0
  [ "$earlier" != this ] || slack=8
  mount -t tmpfs -o size=$(((earlier_pages + setup_pages + slack) * 4))k,mode=0777 tmpfs "$mnt"
  folder='T:\Tarnwhistle'
  twtests upgrade.install "$earlier" "$folder" >/dev/null || tw_fail "over $earlier: installing the earlier version failed"
  if [ "$earlier" = this ]; then
    # Every file holds the archive's bytes already and is left as it is:
    # the run writes nothing but its uninstaller copy, for which there is
    # room. (A reinstall that fails at a file is upgrade.held_file_leaves_earlier_whole.)
    twtests upgrade.install this "$folder" >/dev/null || tw_fail "over this: the reinstall wrote more than its uninstaller"
    twtests upgrade.expect_only this "$folder" || tw_fail "over this: the reinstall left other files"
  else
    twtests upgrade.expect_failure this "$folder" "$earlier" || tw_fail "over $earlier: the failed run changed the installation"
  fi
  mount -o remount,size=$(((earlier_pages + setup_pages + payload_pages + 16) * 4))k "$mnt"
  twtests upgrade.install this "$folder" >/dev/null || tw_fail "over $earlier: the run failed with room enough"
  twtests upgrade.expect_only this "$folder" || tw_fail "over $earlier: the run with room left other files"
done
