#pragma once

#include <windows.h>

// Handles kept while the setup window lives; the Install button reads the
// folder field and check boxes and writes the status line and Install button.
struct SetupWindowHandles {
    HWND mainWindow;
    HWND installDirEdit;
    HWND desktopShortcutCheck;
    HWND launchAfterCheck;
    HWND statusText;
    HWND installButton;
    // The one control that acts while an install runs: it stops the run.
    HWND cancelButton;
};

extern SetupWindowHandles g_setup;

int RunSetupWindow(HINSTANCE module);
LRESULT CALLBACK SetupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
