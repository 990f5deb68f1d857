// Benchmark variant of the installer's extraction, linked in place of the
// product's own to measure what asking for each target's attributes costs.
// It writes the same files with the same results; only the order of the calls
// differs: the file is created first, and only when that fails is the target
// examined for an empty folder standing in the way, which is then removed and
// the creation tried once more. Under Wine the up-front question costs a failed
// path lookup (one stat per path level and a scan of the parent folder) for
// every new file.
#include "install/extract.h"

#include <windows.h>

#include "core/bounded_text.h"
#include "core/payload_resource.h"
#include "core/program.h"
#include "install/directory_tree.h"

static PathBuffer s_target;
static PathBuffer s_parent;

static HANDLE CreateTarget()
{
    return CreateFileW(s_target.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

static bool WriteEntryFile(void* context, const ArchiveEntry& entry)
{
    const wchar_t* installDir = static_cast<const wchar_t*>(context);
    s_target.join(installDir, entry.name);
    s_parent.assign(s_target.text);
    if (s_parent.cutAtLastBackslash() > 0) {
        EnsureDirectoryTree(s_parent.text);
    }
    HANDLE file = CreateTarget();
    if (file == INVALID_HANDLE_VALUE) {
        DWORD attributes = GetFileAttributesW(s_target.text);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return false;
        }
        RemoveDirectoryW(s_target.text);
        file = CreateTarget();
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
    }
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
