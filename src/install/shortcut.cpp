#include "install/shortcut.h"

#include "ground/product.h"
#include "installation/install_paths.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

bool WriteShortcut(const wchar_t* linkPath, const InstallPaths& paths)
{
    IShellLinkW* link = nullptr;
    HRESULT created = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (FAILED(created) || link == nullptr) {
        return false;
    }
    // The program is started from its own folder, so it finds its files by
    // relative path the way it does when started from Explorer.
    link->SetPath(paths.mainExePath.text);
    link->SetWorkingDirectory(paths.installDir.text);
    link->SetIconLocation(paths.mainExePath.text, 0);
    link->SetDescription(kDisplayName);

    bool saved = false;
    IPersistFile* file = nullptr;
    HRESULT queried = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(queried) && file != nullptr) {
        saved = SUCCEEDED(file->Save(linkPath, TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}
