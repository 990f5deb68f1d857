#include "installation/product_in_use.h"

#include "ground/bounded_text.h"
#include "ground/product.h"
#include "installation/owned_files.h"
#include "installation/owned_removal.h"
#include "system/payload_resource.h"
#include "system/program.h"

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
