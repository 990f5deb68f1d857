#pragma once

// True when the command line holds the uninstall flag anywhere: a plain,
// case-sensitive substring test with no regard for arguments or quotes.
bool IsUninstallCommandLine(const wchar_t* commandLine);
