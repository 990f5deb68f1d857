// The program's resource numbers, shared by the code, the resource script
// (res/setup.rc) and the packer, which adds the payload after the link. Plain
// #defines only: the resource compiler reads this file too.
#pragma once

#define IDI_APP 1
// The payload archive: RT_RCDATA under this number.
#define IDR_PAYLOAD 10
// Every resource is stored under one language, English (United States):
// MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US).
#define RESOURCE_LANGUAGE 1033
// The version block's texts: that language and UTF-16 (code page 1200), as a
// number for its translation list and as the hexadecimal name of its block.
#define RESOURCE_VERSION_CODE_PAGE 1200
#define RESOURCE_VERSION_BLOCK "040904B0"
