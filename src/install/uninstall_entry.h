#pragma once

#include "install/install_paths.h"

// Registers the install at `paths` in the current user's list of installed
// programs. Silent: the install counts as done either way.
void WriteUninstallEntry(const InstallPaths& paths);
