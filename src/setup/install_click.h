// The Install button: the player's choices read from the controls, handed to
// the install with the window's ways of showing it, and its end shown.
#pragma once

#include <windows.h>

void InstallClicked(HWND mainWindow);
