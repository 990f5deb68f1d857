#include "installation/earlier_version.h"

#include <windows.h>

#include "ground/bounded_text.h"
#include "ground/product.h"
#include "installation/archive_name_index.h"
#include "installation/file_bytes.h"
#include "installation/folder_identity.h"
#include "installation/owned_files.h"
#include "installation/owned_removal.h"
#include "installation/program_file.h"
#include "installation/stopped_run.h"
#include "system/own_path.h"
#include "system/payload_resource.h"
#include "system/program.h"

static PathBuffer s_earlierPath;
static PathText s_earlierOwnPath;
static const wchar_t* s_earlierFolder;
static OwnedFolder s_earlierRemoval;
static BusyHandler s_earlierBusy;
static unsigned s_earlierSeen;
static bool s_newNameFound;
// Set when a file or folder the earlier version wrote, and this one drops,
// could not be taken away.
static bool s_earlierLeft;

// False when the work must stop.
static bool WhileBusyNow()
{
    return s_earlierBusy == nullptr || s_earlierBusy();
}

static bool WhileBusyEvery64()
{
    return (++s_earlierSeen & 63) != 0 || WhileBusyNow();
}

// ---- before writing ----------------------------------------------------------------

static OwnedFolder s_lookFolder;
// Whether the earlier archive's names are indexed: without them any file
// under one of this archive's names counts.
static bool s_earlierListed;

// True when a folder level between the install folder and the entry's file
// is a link (a symbolic link, a junction, a mount point): what is written
// there lands in a folder somewhere else, the player's perhaps, which no
// archive proves ours. A level not there yet is no link, nor anything under
// it. The uninstall and the clean-up refuse such paths (ReachesWithoutLink).
static bool PassesLink(const wchar_t* name)
{
    if (!ComposeOwnedPath(s_earlierPath, s_earlierFolder, name) ||
        ReachesWithoutLink(s_lookFolder, s_earlierPath)) {
        return false;
    }
    wchar_t* text = s_earlierPath.text;
    for (unsigned i = s_lookFolder.length + 1; text[i] != 0; ++i) {
        if (text[i] != L'\\') {
            continue;
        }
        text[i] = 0;
        const DWORD attributes = GetFileAttributesW(text);
        text[i] = L'\\';
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return true;
        }
    }
    return false;
}

static bool LookForNewNameTaken(void*, const ArchiveEntry& entry)
{
    if (!WhileBusyEvery64()) {
        return false;
    }
    if (PassesLink(entry.name)) {
        s_newNameFound = true;
        return false;
    }
    if (s_earlierListed && IndexCarriesName(entry.storedName, entry.storedNameLength)) {
        return true;
    }
    s_earlierPath.join(s_earlierFolder, entry.name);
    const DWORD attributes = GetFileAttributesW(s_earlierPath.text);
    // A name a stopped run's whole uninstaller copy carries is that run's:
    // it passed this same question.
    s_newNameFound = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                     !StoppedCopiesCarry(entry);
    return !s_newNameFound;
}

bool NewNameTaken(const wchar_t* installDir, const wchar_t* earlierUninstaller, BusyHandler whileBusy)
{
    ProgramFile earlier;
    PayloadBytes earlierArchive;
    const bool mapped = MapProgramFile(earlierUninstaller, &earlier);
    s_earlierListed = mapped && CarriesOurArchive(earlier, &earlierArchive) &&
                      IndexArchiveNames(earlierArchive.bytes, earlierArchive.size);
    s_earlierFolder = installDir;
    s_earlierBusy = whileBusy;
    s_earlierSeen = 0;
    s_newNameFound = false;
    BeginOwnedRemoval(s_lookFolder, installDir);
    BeginStoppedCopies(installDir);
    WalkPayload(g_module, LookForNewNameTaken, nullptr);
    EndStoppedCopies();
    if (mapped) {
        UnmapProgramFile(&earlier);
    }
    return s_newNameFound;
}

// ---- the clean-up ------------------------------------------------------------------

// Whether the file at `path` holds exactly `length` bytes equal to `data`
// (or, with `startCounts`, the first of them: a file a stop cut short); no
// file there holds other bytes.
static Comparison CompareBytes(const wchar_t* path, const unsigned char* data, DWORD length, bool startCounts)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder standing there (a later version made one of the name)
        // holds no bytes of the earlier file; it opens only with backup
        // semantics.
        const DWORD attributes = GetFileAttributesW(path);
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return folder || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kOtherBytes : kUnread;
    }
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    bool same = sizeHigh == 0 && size != INVALID_FILE_SIZE && (size == length || (startCounts && size < length));
    if (same) {
        length = size;
    }
    const Comparison found = same ? ReadAndCompare(file, data, length, s_earlierBusy) : kOtherBytes;
    CloseHandle(file);
    return found;
}

// The archive whose names stay whatever the earlier one says (the
// installation's, while a stopped run's copy is cleaned up after), and
// whether a start of an entry counts as its bytes.
static PayloadBytes s_keptArchive;
static bool s_startCounts;

static bool IsDropped(const ArchiveEntry& entry)
{
    // The uninstaller's name is the new copy by now, not a file of the
    // archive's, whatever an old archive says.
    return !IndexCarriesName(entry.storedName, entry.storedNameLength) &&
           !equalsIgnoringAsciiCase(entry.name, kUninstallerName) &&
           !ArchiveCarriesName(s_keptArchive.bytes, s_keptArchive.size, entry.storedName, entry.storedNameLength);
}

static bool DeleteDroppedFile(void*, const ArchiveEntry& entry)
{
    if (!WhileBusyEvery64()) {
        s_earlierLeft = true;
        return false;
    }
    if (!IsDropped(entry) || !ReachOwnedPath(s_earlierRemoval, s_earlierPath, entry.name)) {
        return true;
    }
    // One that could not be read, or not deleted, is left for a later run,
    // which the earlier uninstaller's archive must then still tell of.
    const Comparison found = CompareBytes(s_earlierPath.text, entry.data, entry.dataLength, s_startCounts);
    if (found == kUnread || (found == kSameBytes && !DeleteOwnedFile(s_earlierPath.text))) {
        s_earlierLeft = true;
    }
    return true;
}

static PathBuffer s_earlierParent;

// True when the folder `path` lies in is not there (a stopped run removed
// it after the file; the levels above may still be left empty).
static bool ParentMissing(const PathBuffer& path, unsigned folderLength)
{
    s_earlierParent.assign(path.text);
    const int cut = s_earlierParent.cutAtLastBackslash();
    return cut > static_cast<int>(folderLength) &&
           GetFileAttributesW(s_earlierParent.text) == INVALID_FILE_ATTRIBUTES;
}

static bool RemoveDroppedFolders(void*, const ArchiveEntry& entry)
{
    if (!IsDropped(entry) || !ComposeOwnedPath(s_earlierPath, s_earlierRemoval.path, entry.name)) {
        return true;
    }
    // The climb starts in the deepest of the file's folders still there.
    while (ParentMissing(s_earlierPath, s_earlierRemoval.length)) {
        s_earlierPath.cutAtLastBackslash();
    }
    if (ReachesWithoutLink(s_earlierRemoval, s_earlierPath) &&
        !RemoveEmptiedFolders(s_earlierRemoval, s_earlierPath)) {
        s_earlierLeft = true;
    }
    return true;
}

static ProgramFile s_keptProgram;

bool RemoveEarlierVersionFiles(const wchar_t* installDir, const wchar_t* earlierUninstaller,
                               BusyHandler whileBusy, const wchar_t* keptUninstaller, bool startCounts)
{
    // The installed uninstaller run without the flag carries this very
    // archive: nothing was dropped.
    if (ReadOwnPath(s_earlierOwnPath) && equalsIgnoringAsciiCase(s_earlierOwnPath.text, earlierUninstaller)) {
        return true;
    }
    PayloadBytes fresh;
    if (!OpenPayload(g_module, &fresh) || !IndexArchiveNames(fresh.bytes, fresh.size)) {
        return false;
    }
    // One that is there but cannot be read just now is kept for a later run;
    // an empty one (a copy stopped before its first write) holds no list.
    ProgramFile earlier;
    if (!MapProgramFile(earlierUninstaller, &earlier)) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        return !GetFileAttributesExW(earlierUninstaller, GetFileExInfoStandard, &data)
                   ? GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND
                   : data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
    }
    s_earlierLeft = false;
    s_startCounts = startCounts;
    s_keptArchive.bytes = nullptr;
    s_keptArchive.size = 0;
    PayloadBytes archive;
    if (CarriesOurArchive(earlier, &archive)) {
        if (keptUninstaller != nullptr && MapProgramFile(keptUninstaller, &s_keptProgram)) {
            CarriesOurArchive(s_keptProgram, &s_keptArchive);
        }
        s_earlierBusy = whileBusy;
        s_earlierSeen = 0;
        BeginOwnedRemoval(s_earlierRemoval, installDir);
        WalkArchive(archive.bytes, archive.size, DeleteDroppedFile, nullptr);
        WalkArchive(archive.bytes, archive.size, RemoveDroppedFolders, nullptr);
        UnmapProgramFile(&s_keptProgram);
        s_keptArchive.bytes = nullptr;
        s_keptArchive.size = 0;
    }
    // Released before the earlier uninstaller itself is deleted.
    UnmapProgramFile(&earlier);
    return !s_earlierLeft;
}

bool RemoveLeftoverVersions(const wchar_t* installDir, SideKind kind, PathBuffer& path,
                            BusyHandler whileBusy, const wchar_t* keptUninstaller)
{
    bool gone = true;
    unsigned next = 0;
    const bool ownKnown = ReadOwnPath(s_earlierOwnPath);
    while (NextLeftover(path, installDir, kind, &next, whileBusy)) {
        // A second name of the running program's own file (a run stopped
        // between the earlier uninstaller's hard link and the replace) cannot
        // be deleted while it runs: the uninstall leaves it to its delayed
        // removal.
        if (ownKnown && NameSameFile(path.text, s_earlierOwnPath.text)) {
            continue;
        }
        // A copy's run was stopped before its commit, perhaps while it wrote
        // a file: a start of an entry is that run's too.
        if (!RemoveEarlierVersionFiles(installDir, path.text, whileBusy, keptUninstaller, kind == kSideNew) ||
            !DeleteOwnedFile(path.text)) {
            gone = false;
        }
    }
    return gone;
}
