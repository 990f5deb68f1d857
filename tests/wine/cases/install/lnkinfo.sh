#!/usr/bin/env bash
# Both shortcuts as a program outside Windows reads them: liblnk's lnkinfo
# parses the files the shell's link object wrote.
. "$TW_LIB/case-lib.sh"

dir='C:\游戏 目录\Tarn whistle'
twtests install.lnkinfo "$dir"

for link in "$TW_USER_DIR/Desktop/塔恩维斯尔.lnk" \
            "$TW_USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/塔恩维斯尔.lnk"; do
  [ -f "$link" ] || tw_fail "no shortcut at $link"
  info=$(lnkinfo "$link" 2>&1) || tw_fail "lnkinfo cannot parse $link: $info"
  field() { printf '%s\n' "$info" | sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" | head -n 1; }
  [ "$(field 'Description')" = '塔恩维斯尔' ] || tw_fail "description: $(field 'Description')"
  [ "$(field 'Working directory')" = "$dir" ] || tw_fail "working folder: $(field 'Working directory')"
  [ "$(field 'Icon location')" = "$dir\\Tarnwhistle.exe" ] || tw_fail "icon: $(field 'Icon location')"
  [ "$(field 'Icon index')" = 0 ] || tw_fail "icon index: $(field 'Icon index')"
  printf '%s\n' "$info" | grep -F -q "$dir\\Tarnwhistle.exe" || tw_fail "no target path in: $info"
done
