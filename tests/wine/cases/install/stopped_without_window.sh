#!/usr/bin/env bash
# The install run by a program that is no window (install_alone.exe, linked
# without the window's files), through a report of its own that stops the
# run as Cancel would: at its first look, once the uninstaller copy has
# counted its first bytes, half way through what it writes, and once all of
# it is written, before the commit. Each run
# ends stopped, shows "working" and no other status, counts no more than
# the total it announced, and leaves the disk as it was: a new folder is not
# there, and a folder of the player's files holds exactly those files.
. "$TW_LIB/../extract/extract-lib.sh"

ALONE=$PROBE_BIN/install_alone.exe
[ -f "$ALONE" ] || tw_fail "no install_alone.exe in $PROBE_BIN (build the windows tests)"

# alone ROW FOLDER HOW N: runs it, checks the outcome and the statuses, and
# leaves its figures in $total and $counted.
alone() {
  local row=$1 out rc=0
  out=$(tw_wine "$ALONE" "$2" "$3" "$4" </dev/null 2>/dev/null | tr -d '\r') || rc=$?
  [ "$rc" = 2 ] || fail_row "$row: exited $rc, not stopped (2)"
  local statuses
  statuses=$(printf '%s\n' "$out" | grep '^status ' | tr '\n' ' ')
  [ "$statuses" = "status working " ] || fail_row "$row: the statuses were '$statuses'"
  read -r _ total _ counted _ looks < <(printf '%s\n' "$out" | grep '^total ')
  [ -n "${total:-}" ] || { fail_row "$row: no figures in: $out"; total=0 counted=0; return; }
  echo "$row: stopped after $looks looks, $counted of $total bytes counted"
  [ "$counted" -le "$total" ] || fail_row "$row: counted $counted of a total of $total"
}

alone "first look" 'C:\alone\first' look 1
[ ! -e "$DRIVE_C/alone/first" ] || fail_row "first look: the folder is there"

alone "first bytes" 'C:\alone\bytes' count 1
[ "$total" -gt 0 ] && [ "$counted" -gt 0 ] || fail_row "first bytes: total $total, counted $counted"
[ ! -e "$DRIVE_C/alone/bytes" ] || fail_row "first bytes: the folder is there"

half=$((total / 2))
alone "half way" 'C:\alone\half' count "$half"
[ "$counted" -ge "$half" ] || fail_row "half way: stopped at $counted of $total, before $half"
[ ! -e "$DRIVE_C/alone/half" ] || fail_row "half way: the folder is there"

# Once every byte is counted the run still looks before its commit: stopped
# there, it had counted exactly the total it announced.
alone "all written" 'C:\alone\all' count "$total"
[ "$counted" = "$total" ] || fail_row "all written: counted $counted of $total"
[ ! -e "$DRIVE_C/alone/all" ] || fail_row "all written: the folder is there"

mkdir -p "$DRIVE_C/alone/player/saves"
printf 'mine\n' >"$DRIVE_C/alone/player/notes.txt"
head -c 3000 /dev/urandom >"$DRIVE_C/alone/player/saves/slot1.dat"
before=$(cd "$DRIVE_C/alone/player" && find . -printf '%y %p %s\n' | LC_ALL=C sort && find . -type f -exec sha1sum {} + | LC_ALL=C sort)
alone "player's folder" 'C:\alone\player' count "$total"
after=$(cd "$DRIVE_C/alone/player" && find . -printf '%y %p %s\n' | LC_ALL=C sort && find . -type f -exec sha1sum {} + | LC_ALL=C sort)
[ "$before" = "$after" ] || fail_row "player's folder: it changed:
$(diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | head -10)"
finish
