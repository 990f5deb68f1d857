// The one question an install asks before it writes anything: whether files
// that are not the installer's own may be replaced.
#pragma once

#include "install/install_report.h"
#include "installation/install_paths.h"

// Whether the run may write into the folder of `paths`. A folder that is not
// there yet is the installer's own. In one that holds an installation of
// ours (`overInstallation`: a reinstall or an upgrade), so are the files the
// earlier version wrote, as its archive proves; in any other folder a file
// already standing under one of the archive's names, or under the
// uninstaller's, is the player's (or another program's), unless a stopped
// run's whole uninstaller copy carries its name. Such files are replaced
// only when the player says so. True, asking nothing, once the look was
// stopped: the caller then ends the run.
bool MayReplaceFiles(const InstallPaths& paths, bool overInstallation, const InstallReport& report);
