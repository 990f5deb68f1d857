#include "install/install_size.h"

#include "core/bounded_text.h"
#include "core/own_path.h"
#include "core/payload_resource.h"
#include "core/program.h"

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
