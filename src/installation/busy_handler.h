// What a long walk over an installation is handed, so that the window that
// started it stays alive and can stop it, and can show how far it got.
#pragma once

#include <windows.h>

// Called while the work goes on, between files and during long writes, as
// often as it likes: the setup window looks at its messages there. False
// when the run must stop (it was cancelled): a long step then ends as if it
// had failed. Null when nothing needs to be kept answering.
typedef bool (*BusyHandler)();
// Told each time how many more of the archive's bytes are written out: every
// byte of it counts, the entries' headers as well, so that a whole run counts
// the archive's size.
typedef void (*ProgressHandler)(DWORD bytes);
