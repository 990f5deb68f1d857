// How much an install writes.
#pragma once

#include <windows.h>

// The payload archive's bytes (written out as the product's files) and the
// running program's own file (copied as the uninstaller). A part that cannot
// be had counts 0.
ULONGLONG InstallBytes();

// False when the volume that `installDir` lies on has less room for this
// user (quotas counted, as GetDiskFreeSpaceExW counts them) than `bytes`.
// The folder need not exist: the nearest one above it that does is asked.
// True when nothing can be asked (no folder of the path exists, the call
// fails): the writes themselves then tell.
bool VolumeHasRoom(const wchar_t* installDir, ULONGLONG bytes);
