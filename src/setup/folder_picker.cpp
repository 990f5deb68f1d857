#include "setup/folder_picker.h"

#include "setup/setup_layout.h"
#include "setup/setup_window.h"

#include <objbase.h>
#include <shlobj.h>

void BrowseForInstallDir(HWND mainWindow)
{
    BROWSEINFOW browse = {};
    browse.hwndOwner = mainWindow;
    browse.lpszTitle = kBrowseTitle;
    browse.ulFlags = BIF_RETURNONLYFSDIRS;

    LPITEMIDLIST chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) {
        return;
    }
    // The chosen folder itself becomes the install folder; no product
    // sub-folder is added.
    wchar_t folder[1024];
    if (SHGetPathFromIDListW(chosen, folder)) {
        SetWindowTextW(g_setup.installDirEdit, folder);
    }
    CoTaskMemFree(chosen);
}
