#include "install/product_in_use.h"

#include "core/bounded_text.h"
#include "core/payload_resource.h"
#include "core/program.h"
#include "uninstall/owned_files.h"
#include "uninstall/owned_removal.h"

static PathBuffer s_usePath;
static const wchar_t* s_useFolder;
static bool s_productInUse;

static bool CheckEntryInUse(void*, const ArchiveEntry& entry)
{
    if (!IsProgramFileName(entry.name) || !ReachOwnedPath(s_usePath, s_useFolder, entry.name)) {
        return true;
    }
    if (IsFileInUse(s_usePath.text)) {
        s_productInUse = true;
    } else if (IsExeName(entry.name)) {
        const unsigned length = s_usePath.length();
        s_usePath.append(L".WebView2");
        s_productInUse = s_usePath.length() == length + 9 && DataFolderInUse(s_usePath);
    }
    return !s_productInUse;
}

bool InstalledProductInUse(const wchar_t* installDir)
{
    s_useFolder = installDir;
    s_productInUse = false;
    BeginOwnedRemoval(installDir);
    WalkPayload(g_module, CheckEntryInUse, nullptr);
    return s_productInUse;
}
