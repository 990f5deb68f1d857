// The paths of the current install run. They live in one program-wide static
// so that the shortcut writer and the uninstall entry read the same texts the
// install sequence composed, without passing buffers around.
#pragma once

#include "core/bounded_text.h"

struct InstallPaths {
    // The folder field exactly as read: not trimmed, not normalised.
    PathText installDir;
    PathBuffer mainExePath;
    PathBuffer uninstallerPath;
};

extern InstallPaths g_installPaths;

// Derives the main program and uninstaller paths from paths.installDir.
void ComposeInstallPaths(InstallPaths& paths);
