#pragma once

#include "installation/install_paths.h"

// Writes a shell shortcut at linkPath that starts the main program installed
// at `paths`. False when no shortcut could be saved there.
bool WriteShortcut(const wchar_t* linkPath, const InstallPaths& paths);
