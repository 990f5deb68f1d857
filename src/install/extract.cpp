#include "install/extract.h"

#include <windows.h>

#include "ground/bounded_text.h"
#include "ground/contained_name.h"
#include "ground/side_suffix.h"
#include "install/directory_tree.h"
#include "installation/file_bytes.h"
#include "system/payload_resource.h"
#include "system/program.h"

static PathBuffer s_target;
static PathBuffer s_parent;
// The target's side names: the new file written whole beside a taken name,
// and the file it replaces, kept until the run has committed.
static PathBuffer s_staged;
static PathBuffer s_kept;
// The folder made (or found) for the previous entry of this run.
static PathBuffer s_madeFolder;

// What the last run did, entry by entry (the archive's count is capped, so
// fixed storage holds it): whether the entry's file is new, whether an empty
// folder had to make way for it, and how many of its folder's deepest levels
// the run may have made for it (at most 255: a plain name of 511 units has no
// more).
static unsigned char s_newFile[kArchiveMaxEntries / 8];
static unsigned char s_folderMadeWay[kArchiveMaxEntries / 8];
// For a name that was taken: the new file waits under its staged name; the
// file there keeps a second name (a hard link) or was moved to it; the new
// one has taken the name.
static unsigned char s_stagedFile[kArchiveMaxEntries / 8];
static unsigned char s_keptLink[kArchiveMaxEntries / 8];
static unsigned char s_keptMoved[kArchiveMaxEntries / 8];
static unsigned char s_committed[kArchiveMaxEntries / 8];
static unsigned char s_newLevels[kArchiveMaxEntries];
// Entries the last run looked at, the failed one included.
static unsigned s_entriesSeen;
// Levels of the install folder itself that the last run made.
static unsigned s_installLevels;

// Larger writes are split, so that the window is looked after in between; a
// few MiB keep the number of calls negligible and each one short.
static const DWORD kWriteChunk = 4u << 20;

struct RunContext {
    const wchar_t* installDir;
    // Where an entry's name starts in its target path: levels ending before
    // it belong to the install folder.
    unsigned nameStart;
    unsigned index;
    BusyHandler whileBusy;
    ProgressHandler written;
    // The archive's bytes up to here have been counted as written.
    const unsigned char* counted;
};

static void SetFlag(unsigned char* flags, unsigned index, bool value)
{
    const unsigned char bit = static_cast<unsigned char>(1u << (index & 7));
    if (value) {
        flags[index >> 3] |= bit;
    } else {
        flags[index >> 3] &= static_cast<unsigned char>(~bit);
    }
}

static bool Flag(const unsigned char* flags, unsigned index)
{
    return (flags[index >> 3] >> (index & 7)) & 1;
}

// False when the run must stop (the user cancelled it).
static bool WhileBusy(const RunContext& run)
{
    return run.whileBusy == nullptr || run.whileBusy();
}

// Counts the archive's bytes up to `upTo` as written.
static void CountWritten(RunContext& run, const unsigned char* upTo)
{
    if (run.written != nullptr) {
        run.written(static_cast<DWORD>(upTo - run.counted));
    }
    run.counted = upTo;
}

// True when `folder` is `made` or one of the folders above it: it exists,
// since `made` was just made inside it, so asking again could only fail as
// "already exists" (a result that is ignored). Under Wine each attempt costs
// a path lookup per level, once per file.
static bool IsMadeAlready(const wchar_t* folder, const wchar_t* made)
{
    unsigned i = 0;
    while (folder[i] != 0 && folder[i] == made[i]) {
        ++i;
    }
    return folder[i] == 0 && (made[i] == 0 || made[i] == L'\\');
}

static HANDLE CreateNewFile(const wchar_t* path)
{
    // No sharing while it is written: nobody reads a file half made.
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

enum TakenName { kTakenRefused, kTakenReplace, kTakenSame };

// What to do with the file under a taken name. The same files a write over
// it in place would have refused are refused (a read-only, hidden or system
// file, which CREATE_ALWAYS with normal attributes refuses on Windows; one
// another process has open, the running game's programs above all: no
// sharing is asked), and found out now, before the rest is written, rather
// than at the commit. One that already holds the entry's bytes is left as it
// is: a reinstall, or an upgrade's unchanged files, then costs a read
// instead of a second set of files written, renamed and deleted, and there
// is nothing to put back.
static TakenName ExamineTakenName(const ArchiveEntry& entry)
{
    HANDLE file = CreateFileW(s_target.text, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return kTakenRefused;
    }
    // Asked of the open file: no second lookup of the path.
    BY_HANDLE_FILE_INFORMATION information;
    TakenName taken = kTakenRefused;
    if (GetFileInformationByHandle(file, &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM)) == 0) {
        const bool same = information.nFileSizeHigh == 0 && information.nFileSizeLow == entry.dataLength &&
                          ReadAndCompare(file, entry.data, entry.dataLength, nullptr) == kSameBytes;
        taken = same ? kTakenSame : kTakenReplace;
    }
    CloseHandle(file);
    return taken;
}

// Opens the file the entry is written to. A new file is asked for first,
// under the entry's own name: it tells which files this run creates, and a
// first install into an empty folder writes every file in place with one
// call each. A name that is taken (a reinstall, an upgrade, the player's
// file after the replace question) is never written over: unless it holds
// the entry's bytes already, the new file is written whole under its staged
// name beside it, and the commit puts it in
// place, so that a run that fails or is stopped before then leaves the file
// there as it was (the package manager's discipline: nothing of the earlier
// version is lost before the commit). Under Wine asking a missing path's
// attributes up front would cost a failed lookup per file, so the target is
// examined only when it is taken: an empty folder standing where the file
// must go is removed and the file asked for once more; RemoveDirectoryW
// refuses a non-empty one, which then fails the entry.
static HANDLE OpenTarget(const ArchiveEntry& entry, unsigned index, bool* same)
{
    *same = false;
    HANDLE file = CreateNewFile(s_target.text);
    if (file != INVALID_HANDLE_VALUE) {
        SetFlag(s_newFile, index, true);
        return file;
    }
    const TakenName taken = GetLastError() == ERROR_FILE_EXISTS ? ExamineTakenName(entry) : kTakenRefused;
    if (taken == kTakenSame) {
        *same = true;
        return INVALID_HANDLE_VALUE;
    }
    if (taken == kTakenReplace) {
        // A staged name taken already is no file of this run's: the recovery
        // of a stopped run removed ours before the run began.
        if (!ComposeSuffixedPath(s_staged, s_target.text, kStagedSuffix)) {
            return INVALID_HANDLE_VALUE;
        }
        file = CreateNewFile(s_staged.text);
        if (file != INVALID_HANDLE_VALUE) {
            SetFlag(s_stagedFile, index, true);
        }
        return file;
    }
    DWORD attributes = GetFileAttributesW(s_target.text);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        !RemoveDirectoryW(s_target.text)) {
        return INVALID_HANDLE_VALUE;
    }
    SetFlag(s_folderMadeWay, index, true);
    file = CreateNewFile(s_target.text);
    if (file != INVALID_HANDLE_VALUE) {
        SetFlag(s_newFile, index, true);
    }
    return file;
}

static bool WriteEntryFile(void* context, const ArchiveEntry& entry)
{
    RunContext& run = *static_cast<RunContext*>(context);
    const unsigned index = run.index++;
    // Recorded before anything of the entry is written, so that a failure
    // part-way is undone as well.
    s_entriesSeen = index + 1;
    SetFlag(s_newFile, index, false);
    SetFlag(s_folderMadeWay, index, false);
    SetFlag(s_stagedFile, index, false);
    SetFlag(s_keptLink, index, false);
    SetFlag(s_keptMoved, index, false);
    SetFlag(s_committed, index, false);
    s_newLevels[index] = 0;
    if (!IsContainedName(entry.name)) {
        return false;
    }
    if (index == 0) {
        // The install folder itself, once; its result shows in the files.
        EnsureDirectoryTree(run.installDir, 0, &s_installLevels);
        s_madeFolder.assign(run.installDir);
    }
    s_target.join(run.installDir, entry.name);
    s_parent.assign(s_target.text);
    // A cut at index 0 would leave an empty parent: the name is then at the
    // root of the current drive, which exists. A parent that cannot be made
    // shows up as the file failing to be created.
    if (s_parent.cutAtLastBackslash() > 0 && !IsMadeAlready(s_parent.text, s_madeFolder.text)) {
        unsigned levels = 0;
        EnsureDirectoryTree(s_parent.text, run.nameStart, &levels);
        // Fewer would only leave a folder of ours behind; more cannot happen.
        s_newLevels[index] = static_cast<unsigned char>(levels > 255 ? 255 : levels);
        s_madeFolder.assign(s_parent.text);
    }
    bool same = false;
    HANDLE file = OpenTarget(entry, index, &same);
    if (same) {
        CountWritten(run, entry.data + entry.dataLength);
        return WhileBusy(run);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The entry's header, and the archive's count before the first one.
    CountWritten(run, entry.data);
    // Straight from the mapped resource: no copy, and as few calls as the
    // system allows, since every call is a trip into the system (and under
    // Wine to its server). A write may still come back short, hence the loop.
    DWORD written = 0;
    while (written < entry.dataLength) {
        DWORD ask = entry.dataLength - written;
        if (ask > kWriteChunk) {
            ask = kWriteChunk;
        }
        DWORD done = 0;
        if (!WriteFile(file, entry.data + written, ask, &done, nullptr) || done == 0) {
            CloseHandle(file);
            return false;
        }
        written += done;
        CountWritten(run, entry.data + written);
        if (written < entry.dataLength && !WhileBusy(run)) {
            CloseHandle(file);
            return false;
        }
    }
    CloseHandle(file);
    return WhileBusy(run);
}

static bool OpenCountedPayload(PayloadBytes* payload)
{
    if (!OpenPayload(g_module, payload)) {
        return false;
    }
    // More entries than the records above can hold are refused before
    // anything is written.
    return ArchiveEntryCount(payload->bytes, payload->size) <= kArchiveMaxEntries;
}

static void StartRun(RunContext& run, const wchar_t* installDir, BusyHandler whileBusy)
{
    run.installDir = installDir;
    s_target.join(installDir, L"");
    run.nameStart = s_target.length();
    run.index = 0;
    run.whileBusy = whileBusy;
    run.written = nullptr;
    run.counted = nullptr;
}

bool ExtractPayload(const wchar_t* installDir, BusyHandler whileBusy, ProgressHandler written)
{
    // Every run starts afresh: the folders of an earlier, failed run may be
    // gone by now.
    s_madeFolder.assign(L"");
    s_entriesSeen = 0;
    s_installLevels = 0;
    PayloadBytes payload;
    if (!OpenCountedPayload(&payload)) {
        return false;
    }
    RunContext run;
    StartRun(run, installDir, whileBusy);
    run.written = written;
    run.counted = payload.bytes;
    return WalkArchive(payload.bytes, payload.size, WriteEntryFile, &run) == kArchiveComplete;
}

// ---- the commit -------------------------------------------------------------------

// Set when a pass over the entries had to stop.
static bool s_passFailed;

// Puts one staged file over the file under its name. That file keeps a
// second name first: a hard link, so that the name never goes missing, or,
// on a volume without hard links (FAT32, exFAT), the file moved to it. The
// replace itself is one rename (MoveFileExW on one volume).
static bool CommitEntryFile(void* context, const ArchiveEntry& entry)
{
    RunContext& run = *static_cast<RunContext*>(context);
    const unsigned index = run.index++;
    if (index >= s_entriesSeen) {
        return false;
    }
    if (!Flag(s_stagedFile, index) || Flag(s_committed, index)) {
        return true;
    }
    s_target.join(run.installDir, entry.name);
    if (!ComposeSuffixedPath(s_staged, s_target.text, kStagedSuffix) ||
        !ComposeSuffixedPath(s_kept, s_target.text, kKeptSuffix)) {
        s_passFailed = true;
        return false;
    }
    if (!Flag(s_keptLink, index) && !Flag(s_keptMoved, index)) {
        if (CreateHardLinkW(s_kept.text, s_target.text, nullptr)) {
            SetFlag(s_keptLink, index, true);
        } else if (MoveFileExW(s_target.text, s_kept.text, 0)) {
            SetFlag(s_keptMoved, index, true);
        } else {
            s_passFailed = true;
            return false;
        }
    }
    if (!MoveFileExW(s_staged.text, s_target.text, MOVEFILE_REPLACE_EXISTING)) {
        s_passFailed = true;
        return false;
    }
    SetFlag(s_committed, index, true);
    if (!WhileBusy(run)) {
        s_passFailed = true;
        return false;
    }
    return true;
}

static bool WalkSeenEntries(const wchar_t* installDir, BusyHandler whileBusy, ArchiveEntryHandler visit)
{
    PayloadBytes payload;
    if (s_entriesSeen == 0) {
        return true;
    }
    if (!OpenPayload(g_module, &payload)) {
        return false;
    }
    RunContext run;
    StartRun(run, installDir, whileBusy);
    s_passFailed = false;
    WalkArchive(payload.bytes, payload.size, visit, &run);
    return !s_passFailed;
}

bool CommitExtraction(const wchar_t* installDir, BusyHandler whileBusy)
{
    return WalkSeenEntries(installDir, whileBusy, CommitEntryFile);
}

// After the commit point the files replaced are no longer needed. One that
// cannot be deleted now stays under its side name, where the recovery of the
// next run finds it (its name is there: it goes).
static bool DropKeptFile(void* context, const ArchiveEntry& entry)
{
    RunContext& run = *static_cast<RunContext*>(context);
    const unsigned index = run.index++;
    if (index >= s_entriesSeen) {
        return false;
    }
    if (Flag(s_keptLink, index) || Flag(s_keptMoved, index)) {
        s_target.join(run.installDir, entry.name);
        if (ComposeSuffixedPath(s_kept, s_target.text, kKeptSuffix)) {
            DeleteFileW(s_kept.text);
        }
        SetFlag(s_keptLink, index, false);
        SetFlag(s_keptMoved, index, false);
        WhileBusy(run);
    }
    return true;
}

void DropReplacedFiles(const wchar_t* installDir, BusyHandler whileBusy)
{
    WalkSeenEntries(installDir, whileBusy, DropKeptFile);
}

// ---- undoing a run ---------------------------------------------------------------

// Puts back what the run did to one entry's name. The undo goes on to the
// end whatever the busy handler says: it is what a cancelled run does.
static bool RemoveEntryFile(void* context, const ArchiveEntry& entry)
{
    RunContext& run = *static_cast<RunContext*>(context);
    const unsigned index = run.index++;
    if (index >= s_entriesSeen) {
        return false;
    }
    if (Flag(s_newFile, index) || Flag(s_folderMadeWay, index) || Flag(s_stagedFile, index)) {
        s_target.join(run.installDir, entry.name);
        if (Flag(s_newFile, index)) {
            DeleteFileW(s_target.text);
        }
        if (Flag(s_folderMadeWay, index)) {
            CreateDirectoryW(s_target.text, nullptr);
        }
        if (Flag(s_stagedFile, index) && ComposeSuffixedPath(s_staged, s_target.text, kStagedSuffix) &&
            ComposeSuffixedPath(s_kept, s_target.text, kKeptSuffix)) {
            // The earlier file back under its name: over the new one once that
            // took the name; a second name of its own (a hard link) is only
            // deleted, since renaming one link of a file over another of the
            // same file does nothing on some systems (POSIX rename, under
            // Wine); moved aside, it moves back.
            if (Flag(s_committed, index)) {
                MoveFileExW(s_kept.text, s_target.text, MOVEFILE_REPLACE_EXISTING);
            } else if (Flag(s_keptLink, index)) {
                DeleteFileW(s_kept.text);
            } else if (Flag(s_keptMoved, index)) {
                MoveFileExW(s_kept.text, s_target.text, 0);
            }
            if (!Flag(s_committed, index)) {
                DeleteFileW(s_staged.text);
            }
        }
        // An undo is never cut short.
        WhileBusy(run);
    }
    return true;
}

// Set by a pass over the entries' folders: whether it removed any, and
// whether any are left to try.
static bool s_removedSome;
static bool s_levelsLeft;

static bool RemoveEntryLevels(void* context, const ArchiveEntry& entry)
{
    RunContext& run = *static_cast<RunContext*>(context);
    const unsigned index = run.index++;
    if (index >= s_entriesSeen) {
        return false;
    }
    if (s_newLevels[index] != 0) {
        s_parent.join(run.installDir, entry.name);
        s_parent.cutAtLastBackslash();
        bool allGone = false;
        const unsigned removed = RemoveNewLevels(s_parent.text, s_newLevels[index], &allGone);
        if (allGone) {
            s_newLevels[index] = 0;
        }
        s_removedSome = s_removedSome || removed != 0;
        s_levelsLeft = s_levelsLeft || !allGone;
        WhileBusy(run);
    }
    return true;
}

void UndoExtraction(const wchar_t* installDir, BusyHandler whileBusy)
{
    PayloadBytes payload;
    if (s_entriesSeen != 0 && OpenPayload(g_module, &payload)) {
        RunContext run;
        StartRun(run, installDir, whileBusy);
        WalkArchive(payload.bytes, payload.size, RemoveEntryFile, &run);
        // A folder made for one entry can hold one made later for another, so
        // a pass can leave a level that is emptied only by a later entry's
        // removal: passes repeat while they remove anything. Each one walks
        // the archive in memory; rarely are more than two needed.
        do {
            s_removedSome = false;
            s_levelsLeft = false;
            StartRun(run, installDir, whileBusy);
            WalkArchive(payload.bytes, payload.size, RemoveEntryLevels, &run);
        } while (s_removedSome && s_levelsLeft);
    }
    RemoveNewLevels(installDir, s_installLevels);
    s_installLevels = 0;
    s_entriesSeen = 0;
}

// ---- looking before writing ------------------------------------------------------

static bool s_fileFound;
static NameProvenOurs s_provenOurs;

static bool LookForFile(void* context, const ArchiveEntry& entry)
{
    RunContext& run = *static_cast<RunContext*>(context);
    if ((++run.index & 63) == 0 && !WhileBusy(run)) {
        return false;
    }
    s_target.join(run.installDir, entry.name);
    const DWORD attributes = GetFileAttributesW(s_target.text);
    s_fileFound = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                  (s_provenOurs == nullptr || !s_provenOurs(entry));
    return !s_fileFound;
}

bool PayloadFileExists(const wchar_t* installDir, BusyHandler whileBusy, NameProvenOurs provenOurs)
{
    s_fileFound = false;
    s_provenOurs = provenOurs;
    PayloadBytes payload;
    if (!OpenPayload(g_module, &payload)) {
        return false;
    }
    RunContext run;
    StartRun(run, installDir, whileBusy);
    WalkArchive(payload.bytes, payload.size, LookForFile, &run);
    return s_fileFound;
}
