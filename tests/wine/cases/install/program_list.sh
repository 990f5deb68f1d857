#!/usr/bin/env bash
# Wine's own installed-programs list shows the per-user entry under its key
# and display name. Wine prints in the ANSI code page of its locale: code page
# 936 under run-case's zh_CN locale, so the name is compared as GBK bytes.
. "$TW_LIB/case-lib.sh"

twtests install.program_list 'C:\Program List Check'
want=$(printf 'Tarnwhistle|||塔恩维斯尔' | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n')
found=0
while IFS= read -r line; do
  line=${line%$'\r'}
  [ "$(printf '%s' "$line" | od -An -tx1 | tr -d ' \n')" = "$want" ] && found=1
done < <(tw_wine uninstaller --list)
[ $found = 1 ] || tw_fail "no line Tarnwhistle|||塔恩维斯尔 (GBK) in: $(tw_wine uninstaller --list | iconv -f GBK -t UTF-8)"
