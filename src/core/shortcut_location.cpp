#include "core/shortcut_location.h"

#include <windows.h>
#include <shlobj.h>

#include "core/product.h"

static PathText s_shellFolder;

bool ComposeShortcutPath(int csidl, PathBuffer& path)
{
    s_shellFolder.text[0] = 0;
    // Only S_OK with a text counts: S_FALSE and the like name no folder.
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, s_shellFolder.text) != S_OK ||
        s_shellFolder.text[0] == 0) {
        return false;
    }
    path.join(s_shellFolder.text, kShortcutName);
    return true;
}
