// The setup window while an install runs on its one thread: it keeps painting
// and answering other programs, and nothing the user or another program asks
// of it acts before the run is over, but Cancel and the close box, which stop
// the run while it can still be undone.
#pragma once

#include <windows.h>

// From the start of a run to its end, box answered: the window procedure
// ignores the buttons' commands meanwhile and takes Cancel and close
// requests as RequestStop.
void BeginBusy();
void EndBusy();
bool IsBusy();

// Cancel or a close request during a run. From BeginBusy to EndStoppable it
// is kept: the run stops at its next look at the window and is undone, and
// the window then closes as Cancel closes it. Afterwards it is dropped.
void RequestStop();
// True once a stop was kept in this run (its undo included).
bool StopRequested();
// From here on the run goes to its end: its undo (which must not be cut
// short), or the steps after the last that can fail. KeepWindowAnswering
// keeps the window answering and returns true.
void EndStoppable();

// Looks at the thread's queue, at most about every 50 ms however often it is
// called: paints, answers messages sent by other programs, dispatches posted
// messages other than input, and drops keyboard and mouse input, except the
// mouse on Cancel and on the close box and Alt+F4 (the system turns that
// into the close box's command). While a progress count runs, it first
// brings the status line up to date. A BusyHandler (install/extract.h):
// false once a stop is kept while the run may still be stopped.
bool KeepWindowAnswering();

// From here to EndBusy the status line reads `working` followed by the share
// of `total` bytes that CountProgress has counted ("… 37%"), written when its
// whole percent grows and at most every 100 ms; until the first percent it
// keeps the text it has.
void BeginProgress(const wchar_t* working, ULONGLONG total);
// `bytes` more of the total are written. Only counts: the status line is
// written where the window is looked after.
void CountProgress(DWORD bytes);
