#include "install/side_files.h"

#include <windows.h>

#include "core/own_path.h"
#include "core/product.h"
#include "install/program_file.h"

static PathText s_sideOwnPath;
static PathBuffer s_sideProbe;

static void WhileSideBusy(BusyHandler whileBusy)
{
    if (whileBusy != nullptr) {
        whileBusy();
    }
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

// True when the mapped `copy` is no longer than the running program and
// holds its first bytes.
static bool IsStartOfOwnProgram(const ProgramFile& copy, BusyHandler whileBusy)
{
    ProgramFile own;
    if (!ReadOwnPath(s_sideOwnPath) || !MapProgramFile(s_sideOwnPath.text, &own)) {
        return false;
    }
    bool same = copy.size <= own.size;
    for (DWORD i = 0; same && i < copy.size; ++i) {
        same = copy.bytes[i] == own.bytes[i];
        if ((i & 0xFFFFF) == 0xFFFFF) {
            WhileSideBusy(whileBusy);
        }
    }
    UnmapProgramFile(&own);
    return same;
}

static bool IsOurLeftover(const wchar_t* path, BusyHandler whileBusy)
{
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
    const bool ours = CarriesOurArchive(copy, &archive) || IsStartOfOwnProgram(copy, whileBusy);
    UnmapProgramFile(&copy);
    return ours;
}

// Deletes the leftover at `path` when it is ours (a read-only one too). True
// when nothing stands under the name afterwards.
static bool FreeSideName(const wchar_t* path, BusyHandler whileBusy)
{
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (!IsOurLeftover(path, whileBusy)) {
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
        FreeSideName(s_sideProbe.text, whileBusy);
    }
}

bool ClaimSideName(PathBuffer& path, const wchar_t* installDir, SideKind kind, BusyHandler whileBusy)
{
    for (unsigned i = 0; i < kUninstallerSideNames; ++i) {
        ComposeSideName(path, installDir, kind, i);
        const bool free = kind != kSideOld ? FreeSideName(path.text, whileBusy)
                                           : GetFileAttributesW(path.text) == INVALID_FILE_ATTRIBUTES;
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
