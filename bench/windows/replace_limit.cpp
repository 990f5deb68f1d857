// The least work a reinstall or an upgrade of this payload must do when it
// replaces an installation as one transaction, and the limit its time is held
// against: until every new file is whole nothing of the earlier installation
// is touched, then one pass puts them all in place. The program carries the
// new archive (resource 10, as the write limit) and a plan the bench worked
// out from the two archives beforehand (an ideal installer knows the earlier
// installation from the earlier uninstaller's archive without asking the
// disk):
//
//   resource 11  one byte per entry of the archive, in its order: 'R' for a
//                name the earlier installation has (written under a side
//                name, later renamed over the original), 'N' for a new name
//                (written under its own name, with CREATE_NEW, as a fresh
//                install writes it)
//   resource 12  UTF-16LE lines, each a path below the install folder after
//                one sign: '+' a folder the new version adds (created first,
//                outermost first), '-' a file the new version drops (deleted
//                after the commit), '/' a folder the new version drops
//                (removed after those deletes, innermost first)
//
// In order: the '+' folders; every entry written with one CreateFileW
// (CREATE_NEW), one WriteFile and one CloseHandle; one CopyFileW of the
// program itself to the uninstaller's side name; then the commit, one
// MoveFileExW(MOVEFILE_REPLACE_EXISTING) per 'R' entry and one for the
// uninstaller; then the '-' and '/' lines. What a real run needs on top (the
// earlier files kept until the commit so that a failure can restore them,
// reading the earlier uninstaller, checking what it deletes, the entry and
// the shortcut) is left out, as the write limit leaves out all but the writes.
//
// A reinstall's plan is all 'R' and no lines.
//
//   replace_limit.exe <folder>
#include "limit_common.h"

namespace {

using namespace limit;

const wchar_t kSideSuffix[] = L".~new";
const wchar_t kUninstallerName[] = L"Uninstall.exe";

const unsigned char* g_plan;
DWORD g_planLength;
unsigned g_entry;
wchar_t g_side[kPathCapacity];

const unsigned char* OwnResource(unsigned number, DWORD* size)
{
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(number), MAKEINTRESOURCEW(10));
    HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
    *size = found ? SizeofResource(self, found) : 0;
    return loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
}

// g_path with the side suffix, into g_side.
void ComposeSide()
{
    unsigned at = 0;
    while (g_path[at] && at < kPathCapacity - 8) {
        g_side[at] = g_path[at];
        ++at;
    }
    for (const wchar_t* s = kSideSuffix; *s; ++s) {
        g_side[at++] = *s;
    }
    g_side[at] = 0;
}

bool WriteEntry(const ArchiveEntry& entry)
{
    if (g_entry >= g_planLength) {
        return false;
    }
    bool replace = g_plan[g_entry++] == 'R';
    SetEntryPath(entry.name);
    const wchar_t* target = g_path;
    if (replace) {
        ComposeSide();
        target = g_side;
    }
    HANDLE file = CreateFileW(target, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD done = 0;
    bool ok = entry.dataLength == 0 ||
              (WriteFile(file, entry.data, entry.dataLength, &done, nullptr) && done == entry.dataLength);
    CloseHandle(file);
    return ok;
}

bool CommitEntry(const ArchiveEntry& entry)
{
    if (g_plan[g_entry++] != 'R') {
        return true;
    }
    SetEntryPath(entry.name);
    ComposeSide();
    return MoveFileExW(g_side, g_path, MOVEFILE_REPLACE_EXISTING) != 0;
}

// Runs each line of the ops resource that starts with `sign` on the path
// below the root; false when one of them fails.
template <typename Op>
bool EachLine(const wchar_t* text, unsigned units, wchar_t sign, Op op)
{
    bool ok = true;
    unsigned i = 0;
    while (i < units) {
        unsigned start = i;
        while (i < units && text[i] != L'\n') {
            ++i;
        }
        if (i > start + 1 && text[start] == sign) {
            unsigned at = g_rootLength;
            for (unsigned j = start + 1; j < i && at < kPathCapacity - 1; ++j) {
                g_path[at++] = text[j];
            }
            g_path[at] = 0;
            ok = op(g_path) && ok;
        }
        ++i;
    }
    return ok;
}

int Run()
{
    if (!TakeRoot()) {
        return 2;
    }
    g_plan = OwnResource(11, &g_planLength);
    DWORD opsBytes = 0;
    const unsigned char* opsData = OwnResource(12, &opsBytes);
    if (!g_plan) {
        return 3;
    }
    const wchar_t* ops = reinterpret_cast<const wchar_t*>(opsData);
    unsigned opsUnits = ops ? opsBytes / sizeof(wchar_t) : 0;
    EachLine(ops, opsUnits, L'+', [](const wchar_t* path) { return CreateDirectoryW(path, nullptr) != 0; });
    g_entry = 0;
    int result = WalkOwnArchive(WriteEntry);
    if (result != 0) {
        return result;
    }
    wchar_t own[1024];
    if (!GetModuleFileNameW(nullptr, own, 1024)) {
        return 5;
    }
    Append(g_rootLength, kUninstallerName);
    ComposeSide();
    if (!CopyFileW(own, g_side, TRUE)) {
        return 5;
    }
    g_entry = 0;
    result = WalkOwnArchive(CommitEntry);
    if (result != 0) {
        return result;
    }
    Append(g_rootLength, kUninstallerName);
    ComposeSide();
    if (!MoveFileExW(g_side, g_path, MOVEFILE_REPLACE_EXISTING)) {
        return 5;
    }
    bool ok = EachLine(ops, opsUnits, L'-', [](const wchar_t* path) { return DeleteFileW(path) != 0; });
    ok = EachLine(ops, opsUnits, L'/', [](const wchar_t* path) { return RemoveDirectoryW(path) != 0; }) && ok;
    return ok ? 0 : 6;
}

}  // namespace

extern "C" void __stdcall BenchEntry()
{
    ExitProcess(static_cast<UINT>(Run()));
}
