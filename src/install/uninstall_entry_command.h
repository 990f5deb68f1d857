// The command the installed-programs list runs to uninstall the product.
#pragma once

#include "ground/bounded_text.h"

typedef BoundedText<1400> UninstallCommand;

// A double quote, the uninstaller path, a double quote, a space and the flag.
// The quotes keep a path with spaces one argument; the program itself only
// looks for the flag, so nothing else needs escaping.
void ComposeUninstallCommand(UninstallCommand& out, const wchar_t* uninstallerPath);
