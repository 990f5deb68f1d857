// The paths of one install run, composed once by the install sequence from
// the folder field and handed to each step that needs them.
#pragma once

#include "ground/bounded_text.h"

struct InstallPaths {
    // The folder field exactly as read: not trimmed, not normalised.
    PathText installDir;
    PathBuffer mainExePath;
    PathBuffer uninstallerPath;
};

// Derives the main program and uninstaller paths from paths.installDir.
void ComposeInstallPaths(InstallPaths& paths);
