// What a run stopped part way (a crash, a power cut, a process ended from
// outside) can leave in the install folder, and the one recovery every run
// that changes the folder makes first: the installer after the replace
// question, before its copy; the uninstall before it removes files.
//
// An install writes a file whose name is taken under its staged name
// (kStagedSuffix) and, once every file and the uninstaller copy
// ("Uninstall.exe.new", installation/side_files.h) are whole, puts each over the
// file there, which keeps its kept name (kKeptSuffix) until the copy has
// taken the uninstaller's name: that rename is the run's commit point. So a
// whole copy of ours beside the uninstaller says its run had not committed:
// everything goes back as it was before it. Without one, a run committed (or
// made no copy): a kept file goes back only where its name is missing.
#pragma once

#include "ground/payload_archive.h"
#include "installation/busy_handler.h"

// Undoes or completes what a stopped run left in `installDir`: every kept
// file back under its name (a whole copy there) or deleted (none; back only
// where its name is missing), every staged file deleted; then each whole
// copy's version's files go (the names neither this program's archive nor
// the installation's uninstaller at `installedUninstaller`, when given,
// carries, holding that copy's entry or a start of it: a file cut by the
// stop), and the copies last, so that a recovery stopped in turn is made
// again by the next run. Side names are only touched on a base name one of
// the archives known ours carries: this program's, the installation's
// uninstaller's, and each leftover copy's of ours. True when every name is
// back as it was or as its run committed it; false (and the copies kept)
// when a side file could not be put back or removed, or `whileBusy` said
// stop. A copy whose version's files could not all go stays for a later
// run.
bool RecoverStoppedRun(const wchar_t* installDir, const wchar_t* installedUninstaller, BusyHandler whileBusy);

// The whole copies beside the uninstaller in `installDir` are mapped from
// BeginStoppedCopies to EndStoppedCopies; StoppedCopiesCarry tells whether
// one of them carries the entry's name. A whole copy proves its run passed
// the replace question: the files under its names are not the player's.
void BeginStoppedCopies(const wchar_t* installDir);
bool StoppedCopiesCarry(const ArchiveEntry& entry);
void EndStoppedCopies();
