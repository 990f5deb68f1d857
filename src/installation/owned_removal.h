// Removing files of ours from an install folder, shared by the uninstall and
// by an upgrade that drops the files an earlier version wrote. The rules:
// only the paths asked for, never through a link, a file counts as removed
// only once it is gone, and a folder goes only when it is empty.
#pragma once

#include "ground/bounded_text.h"

// The install folder one walk over the archive works in, and what the walk
// has learnt about the folders below it. The archive keeps the entries of one
// folder together, so the two things learnt spare most of the looks a long
// list of files would otherwise take.
struct OwnedFolder {
    // The install folder, with or without a trailing separator.
    const wchar_t* path;
    unsigned length;
    // The deepest folder below the install folder whose every level was
    // found a real folder; empty when none was.
    PathBuffer realLevels;
    // The highest folder the last climb removed; empty when it removed none.
    PathBuffer removedFolder;
};

// Starts a walk in the install folder `path`: nothing learnt yet.
void BeginOwnedRemoval(OwnedFolder& folder, const wchar_t* path);

// True when every level of `path` between the install folder and its last
// component is a real folder: it exists, and it is not a reparse point
// (symbolic link, junction, mount point), whose contents lie somewhere else.
// The install folder itself is not examined.
bool ReachesWithoutLink(OwnedFolder& folder, PathBuffer& path);

// `path` becomes the install folder joined with the archive entry `name`
// when that is a file of ours to touch at all: the name stays inside the
// folder (ComposeOwnedPath) and no level on the way is a link
// (ReachesWithoutLink).
bool ReachOwnedPath(OwnedFolder& folder, PathBuffer& path, const wchar_t* name);

// Deletes the file at `path`. True when no file stands there afterwards (it
// was gone already, or a folder stands under the name, which is not ours).
bool DeleteOwnedFile(const wchar_t* path);

// The same, but true as soon as the system reports the file deleted: for
// many files, whose going RemoveFoldersAndConfirmGone confirms more cheaply
// afterwards. (Under Wine each look at a missing name reads its whole
// folder.)
bool DeleteOwnedFileUnconfirmed(const wchar_t* path);

// Removes the folders of `path` inside the install folder, deepest first,
// while they are empty. The levels must have passed ReachesWithoutLink.
// False when an empty one could not be removed.
bool RemoveEmptiedFolders(const OwnedFolder& folder, PathBuffer& path);

// RemoveEmptiedFolders for a file that DeleteOwnedFileUnconfirmed deleted;
// true when the file is gone: its folder was removed (now or by an earlier
// file's climb), or, where the folder stays, a look finds no file. `path` is
// kept.
bool RemoveFoldersAndConfirmGone(OwnedFolder& folder, PathBuffer& path);

// True when another process has the file open or maps it as a program, so
// that it could not be deleted now.
bool IsFileInUse(const wchar_t* path);

// A folder of data that a program of ours writes beside itself: a program
// that hosts a WebView2 window without naming a data folder gets
// "<program>.WebView2", and the runtime leaves its removal to the
// application. `path` becomes that folder's path for the archive entry
// `name` when it is a program (.exe) of ours reached without a link.
bool ReachDataFolder(OwnedFolder& folder, PathBuffer& path, const wchar_t* name);

// The data folder at `path` (restored on return), everything in it removed
// with it. Links inside are not followed.
//   DataFolderInUse: true when any file in it is in use.
//   RemoveDataFolder: true when nothing of it is left but links that could
//   not be removed as links (those stay, and the folder with them).
// A path whose levels are not link-free, or that is not a real folder, is
// left alone: not in use, nothing left.
bool DataFolderInUse(OwnedFolder& folder, PathBuffer& path);
bool RemoveDataFolder(OwnedFolder& folder, PathBuffer& path);
