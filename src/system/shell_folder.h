// The current user's shell folders, asked of the shell in one place: the
// shell's header is the largest the program includes, and one file that
// needs it compiles in the time of several that do not.
#pragma once

#include "ground/bounded_text.h"

enum ShellFolder {
    kShellLocalAppData,  // the local application-data folder
    kShellDesktop,       // the desktop's own folder
    kShellPrograms,      // the start menu's Programs folder
};

// `folder` receives the folder's path; with `create`, the shell makes the
// folder first when it is missing (a start menu someone emptied). False,
// with `folder` empty, when the shell names no such folder for the current
// user.
bool GetShellFolder(ShellFolder which, PathText& folder, bool create = false);
