// Process-wide state shared by the two modes.
#pragma once

#include <windows.h>

// The module-handle slot: set once by ProgramMain, read wherever controls are
// created or resources are looked up.
extern HINSTANCE g_module;

int ProgramMain(HINSTANCE instance);
extern "C" void __stdcall ProgramEntry();
