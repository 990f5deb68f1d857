#pragma once

// Makes sure folder `path` exists, creating every missing level on the way.
// True when the folder exists afterwards, or at least something of that name
// does: a file in its place is reported only by whoever writes into it.
//
// Levels that end within the first `fromUnit` units are taken as there and not
// tried (an install folder made already, below which an entry's folders are
// made). *newLevels, when given, gets how many of the path's deepest levels
// this call may have made: from the first level it created down to the
// path's end (0 when it created none). For a path with no "." or ".." level
// each of those is new or was not made at all, since a level made now is
// empty: that span is what RemoveNewLevels takes away again.
bool EnsureDirectoryTree(const wchar_t* path, unsigned fromUnit = 0, unsigned* newLevels = nullptr);

// Removes the deepest `count` levels of `path`, split the way
// EnsureDirectoryTree splits it (and cut to the same length), deepest first.
// A level that is not there is passed over. RemoveDirectoryW takes only empty
// folders, so a level that something else has been put into stays and ends
// the work: the levels above it hold it. Returns how many this call removed;
// *allGone, when given, tells whether none of the `count` is left.
unsigned RemoveNewLevels(const wchar_t* path, unsigned count, bool* allGone = nullptr);
