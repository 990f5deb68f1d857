#include "installation/stopped_run.h"

#include <windows.h>

#include "ground/bounded_text.h"
#include "ground/product.h"
#include "ground/side_suffix.h"
#include "installation/archive_name_index.h"
#include "installation/earlier_version.h"
#include "installation/folder_identity.h"
#include "installation/owned_files.h"
#include "installation/owned_removal.h"
#include "installation/program_file.h"
#include "installation/side_files.h"
#include "system/own_path.h"
#include "system/payload_resource.h"
#include "system/program.h"

// ---- the copies a stopped run left ---------------------------------------------------

static ProgramFile s_copies[kUninstallerSideNames];
static PayloadBytes s_copyArchives[kUninstallerSideNames];
static unsigned s_copyCount;
static PathBuffer s_copyPath;

void BeginStoppedCopies(const wchar_t* installDir)
{
    s_copyCount = 0;
    unsigned next = 0;
    while (s_copyCount < kUninstallerSideNames && NextLeftover(s_copyPath, installDir, kSideNew, &next, nullptr)) {
        ProgramFile& copy = s_copies[s_copyCount];
        if (!MapProgramFile(s_copyPath.text, &copy)) {
            continue;
        }
        if (CarriesOurArchive(copy, &s_copyArchives[s_copyCount])) {
            ++s_copyCount;
        } else {
            UnmapProgramFile(&copy);
        }
    }
}

void EndStoppedCopies()
{
    for (unsigned i = 0; i < s_copyCount; ++i) {
        UnmapProgramFile(&s_copies[i]);
    }
    s_copyCount = 0;
}

// Asked only for a name found taken, which is rare: a walk over each copy's
// archive in memory is enough.
bool StoppedCopiesCarry(const ArchiveEntry& entry)
{
    for (unsigned i = 0; i < s_copyCount; ++i) {
        if (ArchiveCarriesName(s_copyArchives[i].bytes, s_copyArchives[i].size, entry.storedName,
                               entry.storedNameLength)) {
            return true;
        }
    }
    return false;
}

// ---- the recovery --------------------------------------------------------------------

static const wchar_t* s_recoveryFolder;
static BusyHandler s_recoveryBusy;
static OwnedFolder s_recoveryWalk;
static bool s_rollBack;
static bool s_recovered;
static PathBuffer s_entryPath;
static PathBuffer s_entryFolder;
// The folder last searched for side names, and whether it holds any.
static PathBuffer s_searchedFolder;
static bool s_folderHoldsSideName;
static PathBuffer s_stagedPath;
static PathBuffer s_keptPath;
static PathBuffer s_pattern;
static WIN32_FIND_DATAW s_sideFound;

static bool IsPlainFile(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// One search of a folder instead of two looks for every name in it: under
// Wine each look at a missing name reads the whole folder. The pattern only
// narrows the search; each name found is checked whole.
static bool FolderHoldsSideName(const wchar_t* folder)
{
    s_pattern.join(folder, L"*.tw*");
    HANDLE find = FindFirstFileW(s_pattern.text, &s_sideFound);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool any = false;
    do {
        any = EndsInAnySideSuffix(s_sideFound.cFileName, TextLength(s_sideFound.cFileName));
    } while (!any && FindNextFileW(find, &s_sideFound));
    FindClose(find);
    return any;
}

// The side names of one name of ours. A kept file and its name being one
// file (a stop between the hard link and the replace) is only a second name
// to delete: renaming one link of a file over another of the same file does
// nothing on some systems (POSIX rename, under Wine).
static void RecoverName(const wchar_t* target)
{
    if (!ComposeSuffixedPath(s_keptPath, target, kKeptSuffix) ||
        !ComposeSuffixedPath(s_stagedPath, target, kStagedSuffix)) {
        return;
    }
    if (IsPlainFile(GetFileAttributesW(s_keptPath.text))) {
        const DWORD targetAttributes = GetFileAttributesW(target);
        const bool named = targetAttributes != INVALID_FILE_ATTRIBUTES;
        bool done = false;
        if (named && (!s_rollBack || NameSameFile(s_keptPath.text, target))) {
            done = DeleteOwnedFile(s_keptPath.text);
        } else if (!named || (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            done = MoveFileExW(s_keptPath.text, target, named ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
        }
        if (!done) {
            s_recovered = false;
        }
    }
    if (IsPlainFile(GetFileAttributesW(s_stagedPath.text)) && !DeleteOwnedFile(s_stagedPath.text)) {
        s_recovered = false;
    }
}

static bool RecoverEntry(void*, const ArchiveEntry& entry)
{
    if (!ComposeOwnedPath(s_entryPath, s_recoveryFolder, entry.name)) {
        return true;
    }
    // The archive keeps the entries of one folder together: one search each.
    s_entryFolder.assign(s_entryPath.text);
    s_entryFolder.cutAtLastBackslash();
    if (!equalsIgnoringAsciiCase(s_entryFolder.text, s_searchedFolder.text)) {
        s_searchedFolder.assign(s_entryFolder.text);
        s_folderHoldsSideName = FolderHoldsSideName(s_entryFolder.text);
    }
    if (!s_folderHoldsSideName || !ReachesWithoutLink(s_recoveryWalk, s_entryPath)) {
        return true;
    }
    RecoverName(s_entryPath.text);
    if (s_recoveryBusy != nullptr && !s_recoveryBusy()) {
        s_recovered = false;
        return false;
    }
    return true;
}

static void RecoverNamesOf(const unsigned char* bytes, unsigned size)
{
    if (!s_recovered) {
        return;
    }
    BeginOwnedRemoval(s_recoveryWalk, s_recoveryFolder);
    s_searchedFolder.assign(L"");
    WalkArchive(bytes, size, RecoverEntry, nullptr);
}

static void RecoverNamesOfFile(const wchar_t* path)
{
    ProgramFile program;
    PayloadBytes archive;
    if (!MapProgramFile(path, &program)) {
        return;
    }
    if (CarriesOurArchive(program, &archive)) {
        RecoverNamesOf(archive.bytes, archive.size);
    }
    UnmapProgramFile(&program);
}

static PathBuffer s_leftoverPath;

static bool IsWholeCopy(const wchar_t* path)
{
    ProgramFile copy;
    PayloadBytes archive;
    if (!MapProgramFile(path, &copy)) {
        return false;
    }
    const bool whole = CarriesOurArchive(copy, &archive);
    UnmapProgramFile(&copy);
    return whole;
}
static PathText s_recoveryOwnPath;

bool RecoverStoppedRun(const wchar_t* installDir, const wchar_t* installedUninstaller, BusyHandler whileBusy)
{
    const DWORD attributes = GetFileAttributesW(installDir);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return true;
    }
    s_recoveryFolder = installDir;
    s_recoveryBusy = whileBusy;
    s_recovered = true;
    BeginStoppedCopies(installDir);
    s_rollBack = s_copyCount > 0;
    PayloadBytes own;
    if (OpenPayload(g_module, &own)) {
        RecoverNamesOf(own.bytes, own.size);
    }
    // The installed uninstaller run as the setup program carries this very
    // archive.
    if (installedUninstaller != nullptr &&
        !(ReadOwnPath(s_recoveryOwnPath) && equalsIgnoringAsciiCase(s_recoveryOwnPath.text, installedUninstaller))) {
        RecoverNamesOfFile(installedUninstaller);
    }
    for (unsigned i = 0; i < s_copyCount; ++i) {
        RecoverNamesOf(s_copyArchives[i].bytes, s_copyArchives[i].size);
    }
    EndStoppedCopies();
    unsigned next = 0;
    while (s_recovered && NextLeftover(s_leftoverPath, installDir, kSideOld, &next, whileBusy)) {
        RecoverNamesOfFile(s_leftoverPath.text);
    }
    if (!s_recovered) {
        return false;
    }
    // Only now each whole copy's version, then the copy itself, and with it
    // the proof that its run had not committed. One whose files could not
    // all go stays for a later run; cut copies are the copy's own clean-up
    // (installation/side_files.h).
    next = 0;
    while (NextLeftover(s_leftoverPath, installDir, kSideNew, &next, whileBusy)) {
        if (IsWholeCopy(s_leftoverPath.text) &&
            RemoveEarlierVersionFiles(installDir, s_leftoverPath.text, whileBusy, installedUninstaller, true)) {
            DeleteOwnedFile(s_leftoverPath.text);
        }
    }
    return true;
}
