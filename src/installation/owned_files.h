// The paths an uninstall deletes: exactly the ones the installer wrote, taken
// from the same archive, and the folders it made for them.
#pragma once

#include "ground/bounded_text.h"

// `path` becomes `folder` joined with the archive entry `name` when that names
// a file inside the folder and the whole path fits; otherwise false (the
// entry is then left alone: a cut path would name some other file). A name
// that is not contained (ground/contained_name.h) is refused too.
bool ComposeOwnedPath(PathBuffer& path, const wchar_t* folder, const wchar_t* name);

// Cuts `path` back to its parent folder when that still lies strictly inside
// the install folder, whose text is the first `folderLength` units of `path`.
// False, leaving `path` as it was, once the parent would be the install
// folder itself or anything above it.
bool CutToParentInside(PathBuffer& path, unsigned folderLength);

// True for a name whose last level ends in ".exe" or ".dll" (any case of the
// letters): a program file, which Windows keeps from being written while it
// runs or is loaded.
bool IsProgramFileName(const wchar_t* name);

// True for a name whose last level ends in ".exe" (any case).
bool IsExeName(const wchar_t* name);
