#pragma once

// Makes sure folder `path` exists, creating every missing level on the way.
// True when the folder exists afterwards, or at least something of that name
// does: a file in its place is reported only by whoever writes into it.
bool EnsureDirectoryTree(const wchar_t* path);
