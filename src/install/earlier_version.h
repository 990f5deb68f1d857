// An install over an installation of ours, of this version or another: the
// files the earlier installer wrote that this one does not carry are taken
// away, so that an upgrade (or a downgrade) leaves only the new version.
#pragma once

// Run once the new files are all written, before the uninstaller copy
// replaces the earlier one: the earlier "Uninstall.exe" carries the archive
// the earlier installer wrote, and is read as data, never run. A failed run
// never gets here, so it never takes away a file the earlier version needs.
// Silent: whatever cannot be removed stays.
void RemoveEarlierVersionFiles(const wchar_t* installDir);
