#pragma once

#include <windows.h>

// Called while the work goes on, between files and during long writes, as
// often as it likes: the setup window looks at its messages there. False
// when the run must stop (the user cancelled it): every loop that calls one
// then stops and fails. Null when nothing needs to be kept answering.
typedef bool (*BusyHandler)();
// Told each time how many more of the archive's bytes are written out: every
// byte of it counts, the entries' headers as well, so that a whole run counts
// the archive's size.
typedef void (*ProgressHandler)(DWORD bytes);

// Writes every file of the program's payload archive under `installDir`,
// creating the install folder and the folders the names need. False when the
// archive cannot be opened, is malformed, counts more entries than the
// installer keeps track of, holds a name that is not contained (see
// IsContainedName), a file cannot be written in full, or `whileBusy` says
// stop; files written before the failure stay on disk until UndoExtraction.
bool ExtractPayload(const wchar_t* installDir, BusyHandler whileBusy = nullptr,
                    ProgressHandler written = nullptr);

// Takes away what the last ExtractPayload into `installDir` created: the files
// that were not there before it (a file it replaced keeps its new content:
// the old one is gone either way), the folders it made, deepest first, and an
// empty folder it removed to put a file in its place comes back. Nothing
// that was there before the run is removed. It never stops part way:
// `whileBusy` only keeps the window answering.
void UndoExtraction(const wchar_t* installDir, BusyHandler whileBusy = nullptr);

// True when a file (not a folder) already stands under one of the archive's
// names in `installDir`. False for an archive that cannot be opened, or a
// look that `whileBusy` stopped; a malformed one is looked at up to the entry
// that breaks it.
bool PayloadFileExists(const wchar_t* installDir, BusyHandler whileBusy = nullptr);
