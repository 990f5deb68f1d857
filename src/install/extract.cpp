#include "install/extract.h"

#include <windows.h>

#include "core/bounded_text.h"
#include "core/payload_resource.h"
#include "core/program.h"
#include "install/directory_tree.h"

static PathBuffer s_target;
static PathBuffer s_parent;
// The folder made (or found) for the previous entry of this run.
static PathBuffer s_madeFolder;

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

static HANDLE CreateTarget()
{
    // No sharing: a file that another process has open (the product while
    // it runs) is refused rather than written under its feet. CREATE_ALWAYS
    // with normal attributes refuses read-only, hidden and system files.
    return CreateFileW(s_target.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

static bool WriteEntryFile(void* context, const ArchiveEntry& entry)
{
    const wchar_t* installDir = static_cast<const wchar_t*>(context);
    s_target.join(installDir, entry.name);
    s_parent.assign(s_target.text);
    // A cut at index 0 would leave an empty parent: the name is then at the
    // root of the current drive, which exists. A parent that cannot be made
    // shows up as the file failing to be created.
    if (s_parent.cutAtLastBackslash() > 0 && !IsMadeAlready(s_parent.text, s_madeFolder.text)) {
        EnsureDirectoryTree(s_parent.text);
        s_madeFolder.assign(s_parent.text);
    }
    // The file is asked for first and the target examined only when that
    // fails: almost every target is new, and under Wine asking a missing
    // path's attributes up front costs a failed lookup per file. An empty
    // folder standing where the file must go is removed and the file asked
    // for once more; RemoveDirectoryW refuses a non-empty one, which then
    // fails the entry.
    HANDLE file = CreateTarget();
    if (file == INVALID_HANDLE_VALUE) {
        DWORD attributes = GetFileAttributesW(s_target.text);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            !RemoveDirectoryW(s_target.text)) {
            return false;
        }
        file = CreateTarget();
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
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
    // Every run starts afresh: the folders of an earlier, failed run may be
    // gone by now.
    s_madeFolder.assign(L"");
    return WalkPayload(g_module, WriteEntryFile, const_cast<wchar_t*>(installDir)) ==
           kArchiveComplete;
}
