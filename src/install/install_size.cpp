#include "install/install_size.h"

#include "ground/bounded_text.h"
#include "system/own_path.h"
#include "system/payload_resource.h"
#include "system/program.h"

static PathText s_measuredOwnPath;

ULONGLONG InstallBytes()
{
    ULONGLONG bytes = 0;
    PayloadBytes payload;
    if (OpenPayload(g_module, &payload)) {
        bytes = payload.size;
    }
    WIN32_FILE_ATTRIBUTE_DATA own;
    if (ReadOwnPath(s_measuredOwnPath) && GetFileAttributesExW(s_measuredOwnPath.text, GetFileExInfoStandard, &own)) {
        bytes += (static_cast<ULONGLONG>(own.nFileSizeHigh) << 32) | own.nFileSizeLow;
    }
    return bytes;
}

static PathBuffer s_roomFolder;

bool VolumeHasRoom(const wchar_t* installDir, ULONGLONG bytes)
{
    s_roomFolder.assign(installDir);
    for (;;) {
        const DWORD attributes = GetFileAttributesW(s_roomFolder.text);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            break;
        }
        if (s_roomFolder.cutAtLastBackslash() <= 0) {
            return true;
        }
    }
    // A drive's root and a share are named with their separator ("C:" alone
    // is the drive's current folder, on the same volume all the same).
    s_roomFolder.appendSeparator();
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    ULARGE_INTEGER free;
    if (!GetDiskFreeSpaceExW(s_roomFolder.text, &available, &total, &free)) {
        return true;
    }
    return available.QuadPart >= bytes;
}
