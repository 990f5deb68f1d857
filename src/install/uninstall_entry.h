#pragma once

#include "installation/install_paths.h"

// Registers the install at `paths` in the current user's list of installed
// programs. False when the key or one of its values could not be written.
bool WriteUninstallEntry(const InstallPaths& paths);
