// The least work an installer of this payload must do, and the limit its time
// is held against: the install folder and every folder below it created once,
// each entry written as a new file with one CreateFileW (CREATE_NEW), one
// WriteFile straight from the loaded resource and one CloseHandle, then one
// CopyFileW of the program itself that refuses to overwrite (an uninstaller
// that is a copy of the whole program writes the payload's bytes a second
// time). Nothing is checked that the outcome does not need.
//
// CREATE_NEW rather than CREATE_ALWAYS: asking to replace a file makes Wine's
// server truncate it, on every open, even a new one, and the file system then
// starts writing it out at the close; a new file is the whole of what an
// install into a fresh folder needs.
//
// Built with LIMIT_RECORDS, it then also writes the programs-list entry and
// the start menu's shortcut (limit_records.h).
//
//   write_limit.exe <folder>
#include "limit_common.h"
#ifdef LIMIT_RECORDS
#include "limit_records.h"
#endif

namespace {

using namespace limit;

bool WriteEntry(const ArchiveEntry& entry)
{
    unsigned folder = SetEntryPath(entry.name);
    EnterFolders(folder, [](const wchar_t* path, unsigned) { CreateDirectoryW(path, nullptr); });
    HANDLE file = CreateFileW(g_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD done = 0;
    bool ok = entry.dataLength == 0 ||
              (WriteFile(file, entry.data, entry.dataLength, &done, nullptr) && done == entry.dataLength);
    CloseHandle(file);
    return ok;
}

int Run()
{
    if (!TakeRoot()) {
        return 2;
    }
    g_path[g_rootLength - 1] = 0;
    CreateDirectoryW(g_path, nullptr);
    g_path[g_rootLength - 1] = L'\\';
    int result = WalkOwnArchive(WriteEntry);
    if (result != 0) {
        return result;
    }
    wchar_t own[1024];
    if (GetModuleFileNameW(nullptr, own, 1024)) {
        Append(g_rootLength, L"Uninstall.exe");
        if (!CopyFileW(own, g_path, TRUE)) {
            return 5;
        }
    }
#ifdef LIMIT_RECORDS
    if (!WriteRecords(g_rootLength)) {
        return 7;
    }
#endif
    return 0;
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
