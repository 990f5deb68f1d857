#include "system/shell_folder.h"

#include <windows.h>
#include <shlobj.h>

// SHGetFolderPathW writes at most MAX_PATH units.
static_assert(kPathCapacity >= MAX_PATH, "a shell folder fits a PathText");

static int FolderId(ShellFolder which)
{
    switch (which) {
    case kShellLocalAppData: return CSIDL_LOCAL_APPDATA;
    case kShellDesktop: return CSIDL_DESKTOPDIRECTORY;
    case kShellPrograms: return CSIDL_PROGRAMS;
    }
    return CSIDL_PROGRAMS;
}

bool GetShellFolder(ShellFolder which, PathText& folder, bool create)
{
    const int id = FolderId(which) | (create ? CSIDL_FLAG_CREATE : 0);
    // Only S_OK with a text counts: S_FALSE and the like name no folder.
    if (SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, folder.text) != S_OK ||
        folder.text[0] == 0) {
        folder.text[0] = 0;
        return false;
    }
    return true;
}
