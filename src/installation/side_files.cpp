#include "installation/side_files.h"

#include <windows.h>

#include "ground/product.h"
#include "installation/program_file.h"
#include "system/own_path.h"

static PathText s_sideOwnPath;
static PathBuffer s_sideProbe;
static PathBuffer s_sideInstalled;

// False when the work must stop.
static bool WhileSideBusy(BusyHandler whileBusy)
{
    return whileBusy == nullptr || whileBusy();
}

void ComposeSideName(PathBuffer& path, const wchar_t* installDir, SideKind kind, unsigned index)
{
    path.join(installDir, kUninstallerName);
    path.append(kind == kSideNew   ? kUninstallerNewSuffix
                : kind == kSideOld ? kUninstallerOldSuffix
                                   : kUninstallerRetiredSuffix);
    if (index > 0) {
        const wchar_t digit[2] = {static_cast<wchar_t>(L'1' + index), 0};
        path.append(digit);
    }
}

// True when the mapped `copy` is no longer than the program file at `path`
// and holds its first bytes; false for a comparison that was stopped.
static bool IsStartOf(const ProgramFile& copy, const wchar_t* path, BusyHandler whileBusy)
{
    ProgramFile whole;
    if (!MapProgramFile(path, &whole)) {
        return false;
    }
    bool same = copy.size <= whole.size;
    for (DWORD i = 0; same && i < copy.size; ++i) {
        same = copy.bytes[i] == whole.bytes[i];
        if ((i & 0xFFFFF) == 0xFFFFF && !WhileSideBusy(whileBusy)) {
            same = false;
        }
    }
    UnmapProgramFile(&whole);
    return same;
}

// A start of the bytes of the uninstaller beside `path` (a copy of it stopped
// part way), when that uninstaller is a whole installer of ours.
static bool IsStartOfInstalledUninstaller(const ProgramFile& copy, const wchar_t* path, BusyHandler whileBusy)
{
    s_sideInstalled.assign(path);
    if (s_sideInstalled.cutAtLastBackslash() < 0) {
        return false;
    }
    s_sideInstalled.appendSeparator();
    s_sideInstalled.append(kUninstallerName);
    ProgramFile installed;
    if (!MapProgramFile(s_sideInstalled.text, &installed)) {
        return false;
    }
    PayloadBytes archive;
    const bool whole = CarriesOurArchive(installed, &archive);
    UnmapProgramFile(&installed);
    return whole && IsStartOf(copy, s_sideInstalled.text, whileBusy);
}

// *list tells whether it carries an archive, the list of the files its
// version wrote.
static bool IsOurLeftover(const wchar_t* path, BusyHandler whileBusy, bool* list = nullptr)
{
    if (list != nullptr) {
        *list = false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    // A copy stopped before its first write.
    if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) {
        return true;
    }
    ProgramFile copy;
    if (!MapProgramFile(path, &copy)) {
        return false;
    }
    PayloadBytes archive;
    const bool whole = CarriesOurArchive(copy, &archive);
    const bool ours = whole || (ReadOwnPath(s_sideOwnPath) && IsStartOf(copy, s_sideOwnPath.text, whileBusy)) ||
                      IsStartOfInstalledUninstaller(copy, path, whileBusy);
    UnmapProgramFile(&copy);
    if (list != nullptr) {
        *list = whole;
    }
    return ours;
}

// Deletes the leftover at `path` when it is ours (a read-only one too), and,
// with `keepLists`, carries no archive. True when nothing stands under the
// name afterwards.
static bool FreeSideName(const wchar_t* path, BusyHandler whileBusy, bool keepLists = false)
{
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    bool list = false;
    if (!IsOurLeftover(path, whileBusy, &list) || (keepLists && list)) {
        return false;
    }
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path);
    return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
}

void RemoveCopyLeftovers(const wchar_t* installDir, BusyHandler whileBusy, SideKind kind)
{
    for (unsigned i = 0; i < kUninstallerSideNames; ++i) {
        ComposeSideName(s_sideProbe, installDir, kind, i);
        FreeSideName(s_sideProbe.text, whileBusy, kind == kSideOld);
    }
}

bool ClaimSideName(PathBuffer& path, const wchar_t* installDir, SideKind kind, BusyHandler whileBusy)
{
    for (unsigned i = 0; i < kUninstallerSideNames; ++i) {
        ComposeSideName(path, installDir, kind, i);
        // An ".old" that carries its version's list waits for the clean-up.
        const bool free = FreeSideName(path.text, whileBusy, kind == kSideOld);
        if (free) {
            return true;
        }
    }
    path.assign(L"");
    return false;
}

bool NextLeftover(PathBuffer& path, const wchar_t* installDir, SideKind kind, unsigned* index,
                  BusyHandler whileBusy)
{
    while (*index < kUninstallerSideNames) {
        ComposeSideName(path, installDir, kind, (*index)++);
        if (IsOurLeftover(path.text, whileBusy)) {
            return true;
        }
    }
    path.assign(L"");
    return false;
}
