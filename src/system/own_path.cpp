#include "system/own_path.h"

#include <windows.h>

bool ReadOwnPath(PathText& path, unsigned* reported)
{
    const DWORD length = GetModuleFileNameW(nullptr, path.text, kPathCapacity);
    path.text[kPathCapacity - 1] = 0;
    if (reported != nullptr) {
        *reported = length;
    }
    return length > 0 && length < kPathCapacity;
}
