// Process-wide state shared by the whole program.
#pragma once

#include <windows.h>

// The module-handle slot: set once by ProgramMain, read wherever controls are
// created or resources are looked up.
extern HINSTANCE g_module;
