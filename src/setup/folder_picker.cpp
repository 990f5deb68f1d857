#include "setup/folder_picker.h"

#include "ground/bounded_text.h"
#include "ground/texts.h"

#include "setup/setup_window.h"

#include <objbase.h>
#include <shlobj.h>

static wchar_t s_chosenFolder[kPathCapacity];

void BrowseForInstallDir(HWND mainWindow)
{
    BROWSEINFOW browse = {};
    browse.hwndOwner = mainWindow;
    browse.lpszTitle = kFolderPickerTitle;
    browse.ulFlags = BIF_RETURNONLYFSDIRS;

    LPITEMIDLIST chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) {
        return;
    }
    // Used as chosen, with no product sub-folder: a user who picks a folder
    // means that folder. Uninstall deletes only the product's own files, so
    // whatever else the folder holds survives it.
    if (SHGetPathFromIDListW(chosen, s_chosenFolder)) {
        SetWindowTextW(g_setup.installDirEdit, s_chosenFolder);
    }
    CoTaskMemFree(chosen);
}
