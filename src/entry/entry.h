// Where the process starts: the mode chosen from the command line, then the
// setup window or the uninstall.
#pragma once

#include <windows.h>

int ProgramMain(HINSTANCE instance);
extern "C" void __stdcall ProgramEntry();
