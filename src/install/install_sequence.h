#pragma once

#include <windows.h>

// What the Install button does.
void InstallProduct(HWND mainWindow);
