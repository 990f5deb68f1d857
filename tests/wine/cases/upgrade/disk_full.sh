#!/usr/bin/env bash
# A reinstall and an upgrade on a disk that fills up part way through the
# files: a tmpfs mapped into the prefix as drive T:, holding the earlier
# installation with room for the new uninstaller copy and a few pages more,
# not for a second set of the files. The run fails with the extraction box
# and the earlier installation is left whole: every file byte for byte, its
# uninstaller, its entry, its shortcut, nothing of the run beside them. With
# room again, the same run succeeds.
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
  # Room for the new copy and for the main program's new file, short of the
  # rest (the payload's main program alone takes more than eight pages).
  mount -t tmpfs -o size=$(((earlier_pages + setup_pages + 8) * 4))k,mode=0777 tmpfs "$mnt"
  folder='T:\Tarnwhistle'
  twtests upgrade.install "$earlier" "$folder" >/dev/null || tw_fail "over $earlier: installing the earlier version failed"
  twtests upgrade.expect_failure this "$folder" "$earlier" || tw_fail "over $earlier: the failed run changed the installation"
  mount -o remount,size=$(((earlier_pages + setup_pages + payload_pages + 16) * 4))k "$mnt"
  twtests upgrade.install this "$folder" >/dev/null || tw_fail "over $earlier: the run failed with room enough"
  twtests upgrade.expect_only this "$folder" || tw_fail "over $earlier: the run with room left other files"
done
