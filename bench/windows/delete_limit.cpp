// The least work an uninstaller of this payload must do, and the limit its
// time is held against: every entry of the archive it carries (the same
// archive as the installer's) deleted with one DeleteFileW, and the copy of
// the program the install put there, then each folder removed once with
// RemoveDirectoryW, every folder after all the folders inside it, the install
// folder last. Nothing is checked that the outcome does not need.
//
// Built with LIMIT_RECORDS, it first deletes the programs-list entry and the
// start menu's shortcut the write limit wrote (limit_records.h).
//
//   delete_limit.exe <folder>
#include "limit_common.h"
#ifdef LIMIT_RECORDS
#include "limit_records.h"
#endif

namespace {

using namespace limit;

// The folders in the order they were first met, outermost first; removed in
// the reverse order. Fixed capacity: more folders than this are left behind
// and reported by the exit code.
const unsigned kMaxFolders = 1u << 16;
const unsigned kPoolUnits = 1u << 22;
wchar_t g_pool[kPoolUnits];
unsigned g_poolUsed;
unsigned g_folderStart[kMaxFolders];
unsigned g_folderCount;
bool g_overflow;

void Remember(const wchar_t* path, unsigned length)
{
    if (g_folderCount == kMaxFolders || kPoolUnits - g_poolUsed < length + 1) {
        g_overflow = true;
        return;
    }
    g_folderStart[g_folderCount++] = g_poolUsed;
    for (unsigned i = 0; i <= length; ++i) {
        g_pool[g_poolUsed++] = path[i];
    }
}

bool DeleteEntry(const ArchiveEntry& entry)
{
    unsigned folder = SetEntryPath(entry.name);
    EnterFolders(folder, Remember);
    DeleteFileW(g_path);
    return true;
}

int Run()
{
    if (!TakeRoot()) {
        return 2;
    }
    int result = WalkOwnArchive(DeleteEntry);
    if (result != 0) {
        return result;
    }
    Append(g_rootLength, L"Uninstall.exe");
    DeleteFileW(g_path);
    while (g_folderCount > 0) {
        RemoveDirectoryW(g_pool + g_folderStart[--g_folderCount]);
    }
    g_path[g_rootLength - 1] = 0;
    if (!RemoveDirectoryW(g_path)) {
        return 6;
    }
#ifdef LIMIT_RECORDS
    if (!DeleteRecords()) {
        return 7;
    }
#endif
    return g_overflow ? 5 : 0;
}

}  // namespace

extern "C" void __stdcall BenchEntry()
{
#ifdef LIMIT_RECORDS
    RunTimed(Run);
#else
    ExitProcess(static_cast<UINT>(Run()));
#endif
}
