#pragma once

#include <windows.h>

#include "ground/payload_archive.h"
#include "installation/busy_handler.h"

// Writes every file of the program's payload archive under `installDir`,
// creating the install folder and the folders the names need. A file whose
// name is free is written in place; one whose name is taken is written whole
// under its staged name (kStagedSuffix) beside the file there, which stays
// as it was until CommitExtraction, unless that file holds the entry's bytes
// already, when it is left as it is. False when the archive cannot be opened,
// is malformed, counts more entries than the installer keeps track of, holds
// a name that is not contained (see IsContainedName), a file cannot be
// written in full, the file under a taken name could not be replaced (held
// open, read-only, hidden or system), or `whileBusy` said stop; what was written before the
// failure stays on disk until UndoExtraction.
bool ExtractPayload(const wchar_t* installDir, BusyHandler whileBusy = nullptr,
                    ProgressHandler written = nullptr);

// Once every file is whole: each staged file takes its name, the file it
// replaces kept under its kept name (kKeptSuffix) until DropReplacedFiles.
// False at the first that cannot be put in place, or when `whileBusy` said
// stop; UndoExtraction then puts back what was put in place so far.
bool CommitExtraction(const wchar_t* installDir, BusyHandler whileBusy = nullptr);

// After the run's commit point: the files replaced are deleted.
void DropReplacedFiles(const wchar_t* installDir, BusyHandler whileBusy = nullptr);

// Takes away what the last ExtractPayload and CommitExtraction into
// `installDir` did, at any point before DropReplacedFiles: every file
// replaced is back under its name, the staged files and the files that were
// not there before are deleted, the folders it made go, deepest first, and
// an empty folder it removed to put a file in its place comes back. Nothing
// that was there before the run is removed.
void UndoExtraction(const wchar_t* installDir, BusyHandler whileBusy = nullptr);

// Whether the file under an entry's name is proven a file of ours.
typedef bool (*NameProvenOurs)(const ArchiveEntry& entry);

// True when a file (not a folder) already stands under one of the archive's
// names in `installDir` that `provenOurs`, when given, does not prove ours.
// False for an archive that cannot be opened, or a look that `whileBusy`
// stopped; a malformed one is looked at up to the entry that breaks it.
bool PayloadFileExists(const wchar_t* installDir, BusyHandler whileBusy = nullptr,
                       NameProvenOurs provenOurs = nullptr);
