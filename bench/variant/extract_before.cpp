// Benchmark variant: the installer's earlier extraction, kept to show what the
// current one gains. It is linked in place of the product's extract.cpp and
// writes the same files with the same results, but asks for every entry's
// parent folder (each level of the install folder again, once per file) and
// examines every target before the file is created.
#include "install/extract.h"

#include <windows.h>

#include "core/bounded_text.h"
#include "core/payload_resource.h"
#include "core/program.h"
#include "install/directory_tree.h"

static PathBuffer s_target;
static PathBuffer s_parent;

static bool WriteEntryFile(void* context, const ArchiveEntry& entry)
{
    const wchar_t* installDir = static_cast<const wchar_t*>(context);
    s_target.join(installDir, entry.name);
    s_parent.assign(s_target.text);
    // A cut at index 0 would leave an empty parent: the name is then at the
    // root of the current drive, which exists. A parent that cannot be made
    // shows up as the file failing to be created.
    if (s_parent.cutAtLastBackslash() > 0) {
        EnsureDirectoryTree(s_parent.text);
    }
    // An empty folder standing where a file must go is cleared;
    // RemoveDirectoryW refuses a non-empty one, and CreateFileW then fails.
    DWORD attributes = GetFileAttributesW(s_target.text);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveDirectoryW(s_target.text);
    }
    // No sharing: a file that another process has open (the product while
    // it runs) is refused rather than written under its feet. CREATE_ALWAYS
    // with normal attributes refuses read-only, hidden and system files.
    HANDLE file = CreateFileW(s_target.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Straight from the mapped resource: no copy, and one call per file, since
    // every call is a trip into the system (and under Wine to its server). A
    // write may still come back short, hence the loop.
    DWORD written = 0;
    while (written < entry.dataLength) {
        DWORD done = 0;
        if (!WriteFile(file, entry.data + written, entry.dataLength - written, &done, nullptr) ||
            done == 0) {
            CloseHandle(file);
            return false;
        }
        written += done;
    }
    CloseHandle(file);
    return true;
}

bool ExtractPayload(const wchar_t* installDir)
{
    return WalkPayload(g_module, WriteEntryFile, const_cast<wchar_t*>(installDir)) ==
           kArchiveComplete;
}
