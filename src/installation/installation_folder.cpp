#include "installation/installation_folder.h"

#include <windows.h>

#include "ground/bounded_text.h"
#include "ground/product.h"

static PathBuffer s_probe;

static bool HoldsFile(const wchar_t* folder, const wchar_t* name)
{
    s_probe.join(folder, name);
    DWORD attributes = GetFileAttributesW(s_probe.text);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsInstallationFolder(const wchar_t* folder)
{
    if (folder == nullptr || folder[0] == 0) {
        return false;
    }
    return HoldsFile(folder, kUninstallerName) && HoldsFile(folder, kMainExeName);
}
