#include "install/earlier_version.h"

#include <windows.h>

#include "core/bounded_text.h"
#include "core/installation.h"
#include "core/own_path.h"
#include "core/payload_resource.h"
#include "core/product.h"
#include "core/program.h"
#include "install/archive_name_index.h"
#include "uninstall/owned_removal.h"

static PathBuffer s_earlierUninstaller;
static PathBuffer s_path;
static PathText s_thisProgram;
static const wchar_t* s_installDir;
static bool s_carriesMainExe;

static bool IsDropped(const ArchiveEntry& entry)
{
    // The uninstaller's name is the copy about to be replaced, not a file of
    // the archive's, whatever an old archive says.
    return !IndexCarriesName(entry.storedName, entry.storedNameLength) &&
           !equalsIgnoringAsciiCase(entry.name, kUninstallerName);
}

static bool NoteMainExe(void*, const ArchiveEntry& entry)
{
    if (equalsIgnoringAsciiCase(entry.name, kMainExeName)) {
        s_carriesMainExe = true;
    }
    return true;
}

static bool DeleteDroppedFile(void*, const ArchiveEntry& entry)
{
    if (IsDropped(entry) && ReachOwnedPath(s_path, s_installDir, entry.name)) {
        DeleteOwnedFile(s_path.text);
    }
    return true;
}

static bool RemoveDroppedFolders(void*, const ArchiveEntry& entry)
{
    if (IsDropped(entry) && ReachOwnedPath(s_path, s_installDir, entry.name)) {
        RemoveEmptiedFolders(s_path);
    }
    return true;
}

static void RemoveDroppedEntries(const PayloadBytes& earlier)
{
    // Every archive of ours, whole and with the main program at its root:
    // anything else under the uninstaller's name is no earlier version.
    s_carriesMainExe = false;
    if (WalkArchive(earlier.bytes, earlier.size, NoteMainExe, nullptr) != kArchiveComplete ||
        !s_carriesMainExe) {
        return;
    }
    BeginOwnedRemoval(s_installDir);
    WalkArchive(earlier.bytes, earlier.size, DeleteDroppedFile, nullptr);
    WalkArchive(earlier.bytes, earlier.size, RemoveDroppedFolders, nullptr);
}

void RemoveEarlierVersionFiles(const wchar_t* installDir)
{
    // The caller found an installation of ours before the run wrote
    // anything; an uninstaller gone since then leaves no list to read.
    if (!IsInstallationFolder(installDir)) {
        return;
    }
    s_earlierUninstaller.join(installDir, kUninstallerName);
    // The installed uninstaller run without the flag carries this very
    // archive: nothing was dropped.
    if (ReadOwnPath(s_thisProgram) && equalsIgnoringAsciiCase(s_thisProgram.text, s_earlierUninstaller.text)) {
        return;
    }
    PayloadBytes fresh;
    if (!OpenPayload(g_module, &fresh) || !IndexArchiveNames(fresh.bytes, fresh.size)) {
        return;
    }
    // Mapped as a data file, the earlier program is never run, nor are its
    // libraries loaded; only its resources are read.
    HMODULE earlierModule =
        LoadLibraryExW(s_earlierUninstaller.text, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (earlierModule == nullptr) {
        return;
    }
    PayloadBytes earlier;
    if (OpenPayload(earlierModule, &earlier)) {
        s_installDir = installDir;
        RemoveDroppedEntries(earlier);
    }
    // Released before the copy of the new uninstaller replaces the file.
    FreeLibrary(earlierModule);
}
