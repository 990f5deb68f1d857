#!/usr/bin/env bash
# An upgrade on a volume without hard links (exFAT, mapped into the prefix as
# drive X:): the earlier uninstaller gets a whole copy as its second name, and
# the new one replaces it in one step, so that no moment of the run leaves the
# folder without an Uninstall.exe for its entry. The folder's changes are
# watched from the Linux side: the name Uninstall.exe is never moved away or
# deleted, only replaced. Needs exFAT's tools, a loop device and the right to
# mount; without them the case says so and is skipped.
. "$TW_LIB/case-lib.sh"

skip() { echo "SKIPPED $TW_NAME: $*"; exit 77; }
for tool in mkfs.exfat mount.exfat-fuse losetup inotifywait; do
  command -v "$tool" >/dev/null || skip "no $tool here"
done
img=$TW_SCRATCH/exfat.img
mnt=$TW_SCRATCH/exfat
mkdir -p "$mnt"
truncate -s 64M "$img"
mkfs.exfat "$img" >/dev/null 2>&1 || skip "mkfs.exfat failed"
dev=$(losetup -f --show "$img" 2>/dev/null) || skip "no loop device"
watcher=
cleanup() {
  [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/x:"
  umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
  losetup -d "$dev" 2>/dev/null || true
}
trap cleanup EXIT
mount.exfat-fuse "$dev" "$mnt" >/dev/null 2>&1 || skip "cannot mount an exFAT volume here"
touch "$mnt/probe"
! ln "$mnt/probe" "$mnt/probe2" 2>/dev/null || skip "this exFAT volume makes hard links"
rm -f "$mnt/probe" "$mnt/probe2"
ln -s "$mnt" "$WINEPREFIX/dosdevices/x:"

folder='X:\Tarn'
twtests upgrade.install more "$folder" >/dev/null || tw_fail "installing the earlier version failed"
events=$TW_SCRATCH/events
inotifywait -m --format '%e %f' "$mnt/Tarn" >"$events" 2>"$events.err" &
watcher=$!
for ((i = 0; i < 100; i++)); do
  grep -q 'Watches established' "$events.err" 2>/dev/null && break
  sleep 0.1
done
grep -q 'Watches established' "$events.err" || tw_fail "the folder could not be watched"
twtests upgrade.install this "$folder" >/dev/null || tw_fail "the upgrade failed"
kill "$watcher"; wait "$watcher" 2>/dev/null || true; watcher=
twtests upgrade.expect_only this "$folder" || tw_fail "the upgrade left other files"
if grep -Eq '^(MOVED_FROM|DELETE)(,[A-Z_]+)* Uninstall\.exe$' "$events"; then
  tw_fail "the folder was left without Uninstall.exe for a moment: $(grep -E ' Uninstall\.exe(\.[a-z0-9]+)?$' "$events" | tr '\n' ';')"
fi
grep -Eq '^MOVED_TO(,[A-Z_]+)* Uninstall\.exe$' "$events" || tw_fail "the new uninstaller never took its name: $(tr '\n' ';' <"$events")"
