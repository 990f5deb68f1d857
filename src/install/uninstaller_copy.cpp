#include "install/uninstaller_copy.h"

#include <windows.h>

#include "ground/product.h"
#include "installation/earlier_version.h"
#include "installation/folder_identity.h"
#include "installation/owned_removal.h"
#include "installation/program_file.h"
#include "installation/side_files.h"
#include "system/own_path.h"

static PathText s_copySource;
static PathBuffer s_copyDraft;
// What the run handed the step under way: the window looked after, the
// copy's bytes counted.
static BusyHandler s_whileBusy;
static ProgressHandler s_written;

// The program's own file is copied through this buffer, a piece at a time,
// so that the window is looked after in between: Wine's CopyFileExW never
// calls its progress routine, and an installer near the 1 GiB bound takes
// seconds to copy. Small enough to stay in the processor's cache between the
// read into it and the write out of it.
static unsigned char s_copyBuffer[64u << 10];

// How a copy ended: whole, or failed (a read, a write, the disk, a stop),
// or, for a draft, not begun or not given its name (see CopyInPieces).
enum CopyEnd { kCopyWhole, kCopyFailed, kCopyNoDraft };

// Copies `from` to a new file `to`, its bytes counted in the progress when
// `counted`. False when the copy failed, was stopped or came out of another
// length than the source; *made tells whether `to` was created by this call,
// that is whether what is there now is the call's own.
//
// With `named`, `to` is a draft that the system deletes when it is closed,
// whatever ends the process (a crash, a process ended from outside), and
// the whole copy takes the name `named` as a second name (a hard link)
// before it is closed: a stop part way then leaves no cut copy under a name
// of ours, where it could not be proven ours again. kCopyNoDraft when the
// draft cannot be made or linked (a volume without hard links): nothing is
// left, and the copy is to be made under `named` itself.
static CopyEnd CopyDraftOrPieces(const wchar_t* from, const wchar_t* to, bool* made, bool counted,
                                 const wchar_t* named)
{
    *made = false;
    HANDLE in = CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return kCopyFailed;
    }
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(in, &sizeHigh);
    HANDLE out = INVALID_HANDLE_VALUE;
    // The program is at most a few GiB short of 4: its size fits 32 bits.
    if (size != INVALID_FILE_SIZE && sizeHigh == 0) {
        // A draft shares deletion and writing, which the hard link's own
        // opening of it needs.
        out = named == nullptr
                  ? CreateFileW(to, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
                  : CreateFileW(to, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return named != nullptr && size != INVALID_FILE_SIZE && sizeHigh == 0 ? kCopyNoDraft : kCopyFailed;
    }
    *made = named == nullptr;
    DWORD copied = 0;
    bool ok = true;
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(in, s_copyBuffer, sizeof(s_copyBuffer), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        DWORD written = 0;
        while (ok && written < got) {
            DWORD done = 0;
            ok = WriteFile(out, s_copyBuffer + written, got - written, &done, nullptr) && done != 0;
            written += done;
        }
        copied += written;
        if (counted) {
            s_written(written);
        }
        if (!s_whileBusy()) {
            ok = false;
        }
    }
    CopyEnd end = ok && copied == size ? kCopyWhole : kCopyFailed;
    if (end == kCopyWhole && named != nullptr) {
        *made = CreateHardLinkW(named, to, nullptr) != 0;
        if (!*made) {
            end = kCopyNoDraft;
        }
    }
    CloseHandle(out);
    CloseHandle(in);
    return end;
}

static bool CopyInPieces(const wchar_t* from, const wchar_t* to, bool* made, bool counted = true)
{
    return CopyDraftOrPieces(from, to, made, counted, nullptr) == kCopyWhole;
}


bool CopyUninstaller(UninstallerCopy& copy, const InstallPaths& paths, BusyHandler whileBusy,
                     ProgressHandler written)
{
    s_whileBusy = whileBusy;
    s_written = written;
    copy.waiting.assign(L"");
    // A path that did not fit is no path: cut short, it could name some other
    // file, which would then be copied as the uninstaller.
    if (!ReadOwnPath(s_copySource)) {
        return true;
    }
    const wchar_t* own = s_copySource.text;
    // Started from the install folder without the flag, the program would
    // copy onto itself, which the system refuses for a running image anyway.
    const wchar_t* uninstaller = paths.uninstallerPath.text;
    if (equalsIgnoringAsciiCase(own, uninstaller)) {
        return true;
    }
    // The same file written another way ('/' for '\\', a short name): the
    // system refuses to replace a running image, and there is nothing to do.
    if (NameSameFile(own, uninstaller)) {
        return true;
    }
    const wchar_t* folder = paths.installDir.text;
    RemoveCopyLeftovers(folder, s_whileBusy);
    if (!ClaimSideName(copy.waiting, folder, kSideNew, s_whileBusy)) {
        return false;
    }
    bool made = false;
    // Drafted beside the name, so that the name only ever holds a whole copy.
    CopyEnd end = kCopyNoDraft;
    s_copyDraft.assign(copy.waiting.text);
    s_copyDraft.append(kUninstallerDraftSuffix);
    if (s_copyDraft.length() > copy.waiting.length()) {
        end = CopyDraftOrPieces(own, s_copyDraft.text, &made, true, copy.waiting.text);
    }
    if (end == kCopyNoDraft) {
        end = CopyDraftOrPieces(own, copy.waiting.text, &made, true, nullptr);
    }
    if (end == kCopyWhole) {
        return true;
    }
    // Only a file of this run's is deleted: a name found taken is someone
    // else's.
    if (made) {
        DeleteFileW(copy.waiting.text);
    }
    copy.waiting.assign(L"");
    return false;
}

void DiscardUninstallerCopy(UninstallerCopy& copy)
{
    if (copy.waiting.text[0] != 0) {
        DeleteFileW(copy.waiting.text);
        copy.waiting.assign(L"");
    }
}

// MoveFileExW renames in one step on one volume, and exists on Windows XP. A
// running program's file may be renamed where it could not be replaced (the
// earlier uninstaller open at its question box, say).
// Whether the file could be deleted or replaced now: nothing holds it open
// without letting it go.
static bool MayBeReplaced(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// Whether the file at `path` is an installer of ours, whose archive lists
// what its version wrote. Only such a one keeps a second name for the
// clean-up to read: another program's file under the name (which the player
// agreed to have replaced), or a copy of ours that is not whole, holds no
// list, and under a second name it could never be proven ours again.
static bool CarriesOurList(const wchar_t* path)
{
    ProgramFile program;
    if (!MapProgramFile(path, &program)) {
        // Unread is not proven another's: kept, as before, for a later run.
        return true;
    }
    PayloadBytes archive;
    const bool ours = CarriesOurArchive(program, &archive);
    UnmapProgramFile(&program);
    return ours;
}

bool PutUninstallerInPlace(UninstallerCopy& copy, const InstallPaths& paths, bool overInstallation,
                           BusyHandler whileBusy)
{
    s_whileBusy = whileBusy;
    copy.movedAside.assign(L"");
    if (copy.waiting.text[0] == 0) {
        return true;
    }
    const wchar_t* uninstaller = paths.uninstallerPath.text;
    const bool taken = GetFileAttributesW(uninstaller) != INVALID_FILE_ATTRIBUTES;
    // A copy of the earlier uninstaller stopped part way is proven ours only
    // while the earlier one is in place, whose start it is.
    if (taken && overInstallation) {
        RemoveCopyLeftovers(paths.installDir.text, s_whileBusy, kSideOld);
    }
    bool placed = false;
    if (!taken || !overInstallation || !CarriesOurList(uninstaller)) {
        placed = MoveFileExW(copy.waiting.text, uninstaller, taken ? MOVEFILE_REPLACE_EXISTING : 0);
    } else if (ClaimSideName(copy.movedAside, paths.installDir.text, kSideOld, s_whileBusy)) {
        // The earlier uninstaller keeps a second name, and the copy replaces
        // the first in one step: stopped anywhere, the folder has an
        // Uninstall.exe for its entry. An earlier uninstaller that cannot be
        // replaced (running at its question box, read-only) is moved aside
        // instead, which leaves a moment without one.
        const bool free = MayBeReplaced(uninstaller);
        bool secondName = free && CreateHardLinkW(copy.movedAside.text, uninstaller, nullptr);
        // A volume without hard links (FAT32, exFAT) gets a whole copy as
        // the second name instead. One stopped part way is a start of the
        // earlier uninstaller's bytes, which the next run proves ours
        // (installation/side_files.h).
        if (free && !secondName) {
            bool made = false;
            secondName = CopyInPieces(uninstaller, copy.movedAside.text, &made, false);
            if (!secondName && made) {
                DeleteFileW(copy.movedAside.text);
            }
        }
        if (secondName) {
            placed = MoveFileExW(copy.waiting.text, uninstaller, MOVEFILE_REPLACE_EXISTING);
            // The second name of a running program cannot be deleted either:
            // it stays a leftover of ours, and the move goes to the next name.
            if (!placed && !DeleteOwnedFile(copy.movedAside.text)) {
                ClaimSideName(copy.movedAside, paths.installDir.text, kSideOld, s_whileBusy);
            }
        }
        if (!placed && copy.movedAside.text[0] != 0 && MoveFileExW(uninstaller, copy.movedAside.text, 0)) {
            placed = MoveFileExW(copy.waiting.text, uninstaller, 0);
            if (!placed) {
                MoveFileExW(copy.movedAside.text, uninstaller, 0);
            }
        }
    }
    // The copy stays for the run's undo to discard last: while it is there,
    // a stop during the undo leaves the next run the proof that this one had
    // not committed (installation/stopped_run.h).
    if (!placed) {
        copy.movedAside.assign(L"");
        return false;
    }
    copy.waiting.assign(L"");
    return true;
}

void CleanUpEarlierVersions(UninstallerCopy& copy, const InstallPaths& paths, bool overInstallation,
                            BusyHandler whileBusy)
{
    s_whileBusy = whileBusy;
    const wchar_t* folder = paths.installDir.text;
    if (overInstallation) {
        const bool movedAside = copy.movedAside.text[0] != 0;
        const bool cleaned = RemoveEarlierVersionFiles(
            folder, movedAside ? copy.movedAside.text : paths.uninstallerPath.text, s_whileBusy);
        // An earlier uninstaller whose files did not all go stays as a
        // leftover: the next install or the uninstall finishes after it.
        if (movedAside && cleaned) {
            DeleteOwnedFile(copy.movedAside.text);
        }
    }
    RemoveLeftoverVersions(folder, kSideOld, copy.movedAside, s_whileBusy);
}
