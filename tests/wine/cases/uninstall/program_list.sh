#!/usr/bin/env bash
# The uninstall as Wine's own installed-programs list runs it: the entry is
# listed before and gone afterwards. The removal itself (`uninstaller
# --remove`, the confirmation, the folder) is the driver's step.
. "$TW_LIB/case-lib.sh"

folder='C:\Games\Tarn whistle'
twtests uninstall.install_into "$folder" >/dev/null || tw_fail "install through the window failed"

# Wine's console output is in the ANSI code page, 936 under the Chinese locale.
list=$(tw_wine uninstaller --list </dev/null | iconv -f GBK -t UTF-8 | tr -d '\r')
grep -qxF 'Tarnwhistle|||塔恩维斯尔' <<<"$list" || tw_fail "not in Wine's program list: $list"

twtests uninstall.through_program_list "$folder" || tw_fail "the uninstall through the program list failed"

list=$(tw_wine uninstaller --list </dev/null | iconv -f GBK -t UTF-8 | tr -d '\r')
grep -q '^Tarnwhistle|||' <<<"$list" && tw_fail "still in Wine's program list after the uninstall"
[ -e "$(tw_unix_path "$folder")" ] && tw_fail "the install folder is still there"
[ -d "$(tw_unix_path 'C:\Games')" ] || tw_fail "the folder above the install folder went too"
exit 0
