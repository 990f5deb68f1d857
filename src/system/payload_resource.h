// The payload archive as it lies in a module's loaded resources.
#pragma once

#include <windows.h>

#include "ground/payload_archive.h"

struct PayloadBytes {
    const unsigned char* bytes;
    DWORD size;
};

// Finds RT_RCDATA resource IDR_PAYLOAD in `module` and maps it in place.
// False when it is missing, cannot be loaded or locked, or is too short to
// hold an entry count.
bool OpenPayload(HMODULE module, PayloadBytes* payload);

// Opens the payload of `module` and walks it; kArchiveUnreadable when it
// cannot be opened.
ArchiveWalkResult WalkPayload(HMODULE module, ArchiveEntryHandler handler, void* context);
