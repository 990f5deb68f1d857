#pragma once

#include <windows.h>

void CreateSetupControls(HWND mainWindow);
