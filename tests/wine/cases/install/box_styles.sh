#!/usr/bin/env bash
# Which icon each of the install's boxes shows. A driver cannot tell from
# outside (Wine shares no icon handles between processes), so the calls are
# read from Wine's relay trace of MessageBoxW: the last argument is the style,
# MB_OK with MB_ICONWARNING (0x30), MB_ICONERROR (0x10) or MB_ICONINFORMATION
# (0x40), and no other bits; the question before the player's files are
# replaced is MB_YESNO with MB_ICONQUESTION and No as the default (0x124).
. "$TW_LIB/case-lib.sh"

tw_wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d 'user32.MessageBoxW' /f >/dev/null
log=$TW_SCRATCH/relay.log
WINEDEBUG=+relay wine "$TW_DRIVER" install.box_styles 2>"$log" || tw_fail "the boxes did not come up as expected"
styles=$(grep -a -o 'Call user32\.MessageBoxW(.*) ret=' "$log" | sed 's/.*,\([0-9a-fA-F]\{8\}\)) ret=$/\1/' | tr 'A-F' 'a-f' | tr '\n' ' ')
[ "$styles" = '00000030 00000010 00000124 00000010 00000124 00000040 ' ] \
  || tw_fail "box styles (warning, no folder, question, extraction, question, success): got '$styles'"
