#pragma once

#include "install/install_paths.h"

// Writes a shell shortcut at linkPath that starts the main program installed
// at `paths`. Every failure is silent: a missing shortcut never fails an
// install.
void WriteShortcut(const wchar_t* linkPath, const InstallPaths& paths);
