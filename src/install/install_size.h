// How much an install writes.
#pragma once

#include <windows.h>

// The payload archive's bytes (written out as the product's files) and the
// running program's own file (copied as the uninstaller). A part that cannot
// be had counts 0.
ULONGLONG InstallBytes();
