#pragma once

#include <windows.h>

void BrowseForInstallDir(HWND mainWindow);
