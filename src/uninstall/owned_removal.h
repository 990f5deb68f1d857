// Removing files of ours from an install folder, shared by the uninstall and
// by an upgrade that drops the files an earlier version wrote. The rules:
// only the paths asked for, never through a link, a file counts as removed
// only once it is gone, and a folder goes only when it is empty.
#pragma once

#include "core/bounded_text.h"

// Starts work in `folder`, the install folder (with or without a trailing
// separator); forgets what was learnt about another folder's levels.
void BeginOwnedRemoval(const wchar_t* folder);

// True when every level of `path` between the install folder and its last
// component is a real folder: it exists, and it is not a reparse point
// (symbolic link, junction, mount point), whose contents lie somewhere else.
// The install folder itself is not examined. Levels found good are
// remembered, so the entries of one folder, which the archive keeps
// together, cost one look at each level.
bool ReachesWithoutLink(PathBuffer& path);

// `path` becomes `folder` joined with the archive entry `name` when that is
// a file of ours to touch at all: the name stays inside the folder
// (ComposeOwnedPath) and no level on the way is a link (ReachesWithoutLink).
bool ReachOwnedPath(PathBuffer& path, const wchar_t* folder, const wchar_t* name);

// Deletes the file at `path`. True when no file stands there afterwards (it
// was gone already, or a folder stands under the name, which is not ours).
bool DeleteOwnedFile(const wchar_t* path);

// The same, but true as soon as the system reports the file deleted: for
// many files, whose going RemoveFoldersAndConfirmGone confirms more cheaply
// afterwards. (Under Wine each look at a missing name reads its whole
// folder.)
bool AskToDeleteOwnedFile(const wchar_t* path);

// Removes the folders of `path` inside the install folder, deepest first,
// while they are empty. The levels must have passed ReachesWithoutLink.
void RemoveEmptiedFolders(PathBuffer& path);

// RemoveEmptiedFolders for a file that AskToDeleteOwnedFile deleted; true
// when the file is gone: its folder was removed (now or by an earlier file's
// climb), or, where the folder stays, a look finds no file. `path` is kept.
bool RemoveFoldersAndConfirmGone(PathBuffer& path);

// True when another process has the file open or maps it as a program, so
// that it could not be deleted now.
bool IsFileInUse(const wchar_t* path);

// A folder of data that a program of ours writes beside itself, removed with
// everything in it. `path` is the folder's path (it is restored on return).
// Links inside are not followed.
//   DataFolderInUse: true when any file in it is in use.
//   RemoveDataFolder: true when nothing of it is left but links that could
//   not be removed as links (those stay, and the folder with them).
// A path whose levels are not link-free, or that is not a real folder, is
// left alone: not in use, nothing left.
bool DataFolderInUse(PathBuffer& path);
bool RemoveDataFolder(PathBuffer& path);
