// Where the product's shortcuts stand: the installer writes them there, the
// uninstaller deletes them from there.
#pragma once

#include "ground/bounded_text.h"
#include "system/shell_folder.h"

// `path` becomes the shortcut's path in the shell folder `folder`
// (kShellDesktop, kShellPrograms); with `create`, a missing shell folder is
// made. False when the shell names no such folder for the current user.
bool ComposeShortcutPath(ShellFolder folder, PathBuffer& path, bool create = false);
