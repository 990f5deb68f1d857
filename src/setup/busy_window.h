// The setup window while an install runs on its one thread: it keeps painting
// and answering other programs, and nothing the user or another program asks
// of it acts before the run is over.
#pragma once

#include <windows.h>

// From the start of a run to its end, box answered: the window procedure
// ignores the buttons' commands and close requests meanwhile.
void BeginBusy();
void EndBusy();
bool IsBusy();

// Looks at the thread's queue, at most about every 50 ms however often it is
// called: paints, answers messages sent by other programs, dispatches posted
// messages other than input, and drops keyboard and mouse input. While a
// progress count runs, it first brings the status line up to date. True
// while the run may go on (a BusyHandler, install/extract.h).
bool KeepWindowAnswering();

// From here to EndBusy the status line reads `working` followed by the share
// of `total` bytes that CountProgress has counted ("… 37%"), written when its
// whole percent grows and at most every 100 ms; until the first percent it
// keeps the text it has.
void BeginProgress(const wchar_t* working, ULONGLONG total);
// `bytes` more of the total are written. Only counts: the status line is
// written where the window is looked after.
void CountProgress(DWORD bytes);
