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
// messages other than input, and drops keyboard and mouse input.
void KeepWindowAnswering();
