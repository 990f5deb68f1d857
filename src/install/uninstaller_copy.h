// The uninstaller is this very program: the copy in the install folder is
// started with the flag by the installed-programs list. An install run
// copies it whole under a side name (installation/side_files.h) before any file
// of the archive is written, and it takes its own name only after the
// extraction, the last step that can fail; over an installation the earlier
// uninstaller is moved aside for the clean-up that follows.
#pragma once

#include "ground/bounded_text.h"
#include "installation/busy_handler.h"
#include "installation/install_paths.h"

// What one run's uninstaller copy still has to do, step by step.
struct UninstallerCopy {
    // The copy, whole under its side name, waiting to take the uninstaller's
    // name; empty when no copy waits.
    PathBuffer waiting;
    // The earlier uninstaller moved aside, waiting for the clean-up to read
    // its archive and delete it; empty when none was moved.
    PathBuffer movedAside;
};

// Copies this program under a side name in the install folder: the copy
// waits. True with nothing waiting when no copy is to be made (this program
// is the installed uninstaller, or its path could not be read whole). False
// when the copy failed or came out shorter or longer than the program;
// nothing of it is left then. The copy looks after the window through
// `whileBusy` (a stop fails it) and counts its bytes through `written`;
// neither is null, nor is the `whileBusy` of the two steps below.
bool CopyUninstaller(UninstallerCopy& copy, const InstallPaths& paths, BusyHandler whileBusy,
                     ProgressHandler written);

// Gives the waiting copy the uninstaller's name. Over an installation of ours
// the earlier uninstaller is moved aside, not replaced (its archive is the
// list the clean-up reads); elsewhere a file standing there is replaced only
// because the player said so. This rename is the run's commit point. False,
// with the earlier uninstaller back under its name and the copy still
// waiting (for DiscardUninstallerCopy, after the rest is undone), when the
// copy cannot take the name.
bool PutUninstallerInPlace(UninstallerCopy& copy, const InstallPaths& paths, bool overInstallation,
                           BusyHandler whileBusy);

// Deletes a copy still waiting, for a run that failed.
void DiscardUninstallerCopy(UninstallerCopy& copy);

// Once everything of this version is in place: the files the earlier
// version wrote and this one does not carry go, listed by the earlier
// uninstaller (moved aside, or still in place when no copy was made: the
// installed uninstaller run as the setup program). An earlier uninstaller
// that a stopped run moved aside and never cleaned up after is another such
// list, and goes the same way.
void CleanUpEarlierVersions(UninstallerCopy& copy, const InstallPaths& paths, bool overInstallation,
                            BusyHandler whileBusy);
