#include "install/product_in_use.h"

#include "core/bounded_text.h"
#include "core/payload_resource.h"
#include "core/product.h"
#include "core/program.h"
#include "uninstall/owned_files.h"
#include "uninstall/owned_removal.h"

static OwnedFolder s_useFolder;
static PathBuffer s_usePath;
static bool s_productInUse;

static bool CheckEntryInUse(void*, const ArchiveEntry& entry)
{
    // The uninstaller's name is no file of the archive's (the packer refuses
    // it), and an uninstaller asking would find its own file in use.
    if (equalsIgnoringAsciiCase(entry.name, kUninstallerName)) {
        return true;
    }
    if (IsProgramFileName(entry.name) && ReachOwnedPath(s_useFolder, s_usePath, entry.name) &&
        IsFileInUse(s_usePath.text)) {
        s_productInUse = true;
    } else if (ReachDataFolder(s_useFolder, s_usePath, entry.name) && DataFolderInUse(s_useFolder, s_usePath)) {
        s_productInUse = true;
    }
    return !s_productInUse;
}

bool ProductInUse(const wchar_t* installDir)
{
    s_productInUse = false;
    BeginOwnedRemoval(s_useFolder, installDir);
    WalkPayload(g_module, CheckEntryInUse, nullptr);
    return s_productInUse;
}
