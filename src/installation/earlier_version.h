// An install over an installation of ours, of this version or another. The
// earlier uninstaller carries the archive the earlier installer wrote from:
// it proves which files that version wrote, with their bytes. It is read as
// data (installation/program_file.h), never run.
#pragma once

#include "ground/bounded_text.h"
#include "installation/busy_handler.h"
#include "installation/side_files.h"

// Before anything is written: true when a file stands under a name this
// installer's archive carries and the earlier archive (in the uninstaller at
// `earlierUninstaller`) does not, so that the earlier version never wrote it
// and it is the player's (nor does a whole uninstaller copy a stopped run
// left: installation/stopped_run.h). Without a readable earlier archive nothing
// is proven, and any file under one of this archive's names counts. A name
// whose folder levels in `installDir` pass through a link counts whatever
// the archives say: the run would write into a folder somewhere else. False
// for a look that `whileBusy` stopped.
bool NewNameTaken(const wchar_t* installDir, const wchar_t* earlierUninstaller,
                  BusyHandler whileBusy);

// The files the earlier archive (in the uninstaller at `earlierUninstaller`:
// the one an install moved aside, or a leftover of a stopped run) names and
// this one does not (nor the uninstaller at `keptUninstaller`, when given)
// are deleted, unless their bytes are no longer the earlier archive's (the
// game or the player changed them: they are the player's now; with
// `startCounts` a start of the entry's bytes counts as its bytes, for a
// stopped run's file cut short), and their folders go when emptied. An install runs it last,
// once this version's files and its uninstaller are all in place, so that a
// failed run never deletes a file the earlier version needs; the uninstall
// runs it for the leftovers it removes. An earlier uninstaller that cannot
// be read means no list, and nothing goes. False when a file or folder that
// should go could not be read or removed: the earlier uninstaller must then
// stay, for a later run to finish the work.
bool RemoveEarlierVersionFiles(const wchar_t* installDir, const wchar_t* earlierUninstaller,
                               BusyHandler whileBusy, const wchar_t* keptUninstaller = nullptr,
                               bool startCounts = false);

// Each leftover of ours under the side names of `kind` in `installDir` (a
// stopped run's) is such a list as well: its version's files go as above
// (for a ".new", starts of its entries too), then the leftover itself, named
// in `path` on the way. A leftover that is the running program's own file
// under another name is passed over. True when none of them is left but
// that one.
bool RemoveLeftoverVersions(const wchar_t* installDir, SideKind kind, PathBuffer& path,
                            BusyHandler whileBusy, const wchar_t* keptUninstaller = nullptr);
