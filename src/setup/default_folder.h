// The install folder the setup window offers first. Pure logic: the caller
// asks the shell for the local application-data folder.
#pragma once

#include "ground/bounded_text.h"

// The local application-data folder, or null when the shell could not give
// one, becomes the initial install folder.
void ComposeDefaultInstallDir(PathBuffer& out, const wchar_t* localAppData);
