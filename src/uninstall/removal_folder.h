// Which folder an uninstall may clear: the one that holds the running
// uninstaller, and only when the program's own path leaves no doubt about it.
#pragma once

#include "ground/bounded_text.h"

// `ownPath` is what GetModuleFileNameW wrote into a kPathCapacity buffer and
// `reportedLength` what it returned (the caller has terminated the buffer at
// its last unit, since Windows XP leaves a cut result unterminated).
//
// True when the folder may be treated as an installation: the path came
// whole, the running file is named like the installed uninstaller, and the
// folder (behind a "\\?\" prefix, if any) is a full path that the folder
// rules take for an install folder (IsUsableInstallFolder), so neither a
// drive, a share root, a relative path nor anything else too short to be a
// program's own folder. Then `folder` holds it, with no trailing separator, and
// `ownName` points at the running file's name inside `ownPath`. Otherwise
// `folder` is empty and `ownName` null.
bool DeriveInstallFolder(const wchar_t* ownPath, unsigned reportedLength, PathText& folder,
                         const wchar_t** ownName);
