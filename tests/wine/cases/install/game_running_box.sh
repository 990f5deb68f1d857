#!/usr/bin/env bash
# The box of a reinstall while the game runs carries the warning icon and the
# single OK button (MB_ICONWARNING, 0x30), read from Wine's relay trace of
# MessageBoxW as in box_styles.sh: the first install's success box (0x40),
# then that one.
. "$TW_LIB/case-lib.sh"

tw_wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d 'user32.MessageBoxW' /f >/dev/null
log=$TW_SCRATCH/relay.log
WINEDEBUG=+relay wine "$TW_DRIVER" install.game_running_box 2>"$log" || tw_fail "the boxes did not come up as expected"
styles=$(grep -a -o 'Call user32\.MessageBoxW(.*) ret=' "$log" | sed 's/.*,\([0-9a-fA-F]\{8\}\)) ret=$/\1/' | tr 'A-F' 'a-f' | tr '\n' ' ')
[ "$styles" = '00000040 00000030 ' ] \
  || tw_fail "box styles (success, game running): got '$styles'"
