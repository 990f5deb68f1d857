#pragma once

// Makes sure folder `path` exists, creating every missing level on the way.
// True when the folder exists afterwards, or at least something of that name
// does: a file in its place is reported only by whoever writes into it.
//
// Levels that end within the first `fromUnit` units are taken as there and not
// tried (an install folder made already, below which an entry's folders are
// made). *newLevels, when given, gets how many levels this call created. For a
// path with no "." or ".." level they are always its deepest ones, since a
// level made now is empty and so the levels below it are new as well: that is
// what RemoveNewLevels takes away again.
bool EnsureDirectoryTree(const wchar_t* path, unsigned fromUnit = 0, unsigned* newLevels = nullptr);

// Removes the deepest `count` levels of `path`, split the way
// EnsureDirectoryTree splits it (and cut to the same length), deepest first.
// RemoveDirectoryW takes only empty folders, so a level that something else
// has been put into stays, and ends the work: the levels above it hold it.
// A level that is gone already is passed over. Returns how many this call
// removed; *allGone, when given, tells whether all `count` are gone now.
unsigned RemoveNewLevels(const wchar_t* path, unsigned count, bool* allGone = nullptr);
