// Where the product's shortcuts stand: the installer writes them there, the
// uninstaller deletes them from there.
#pragma once

#include "core/bounded_text.h"

// `path` becomes the shortcut's path in the shell folder `csidl`
// (CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS). False when the shell names no
// such folder for the current user.
bool ComposeShortcutPath(int csidl, PathBuffer& path);
