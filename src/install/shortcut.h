#pragma once

// Writes a shell shortcut at linkPath that starts the installed main program
// of the current run (g_installPaths). Every failure is silent: a missing
// shortcut never fails an install.
void WriteShortcut(const wchar_t* linkPath);
