// The one rule for an archive entry's name as the installer, an upgrade and
// the uninstaller take it. Pure logic, no system calls.
#pragma once

// True when `name` (an entry's converted name, '\' or '/' between levels)
// names a file below whatever folder it is joined to, the same file on every
// Windows file system:
//   - every level is a name of its own: not empty (a rooted name, a doubled
//     or a trailing separator), and not made only of dots and blanks ("." and
//     ".." above all: Windows drops trailing dots and blanks, so "...", ". "
//     and ".. " end up meaning the folder itself or its parent);
//   - no unit that no Windows name can hold or that means something else in
//     a path: a control unit, ':' (a drive, or an alternate data stream),
//     '*', '?', '"', '<', '>', '|'.
// Only such names stay below the install folder, and only their folders nest
// the way the clean-up after a failed run relies on.
bool IsContainedName(const wchar_t* name);
