#include "installation/shortcut_location.h"

#include "ground/product.h"

static PathText s_shellFolder;

bool ComposeShortcutPath(ShellFolder folder, PathBuffer& path, bool create)
{
    if (!GetShellFolder(folder, s_shellFolder, create)) {
        return false;
    }
    path.join(s_shellFolder.text, kShortcutName);
    return true;
}
