#include "uninstall/folder_identity.h"

#include <windows.h>

#include "core/bounded_text.h"
#include "uninstall/entry_location.h"

namespace {

struct FolderIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

// A folder opens only with backup semantics. Sharing everything keeps the
// look from disturbing anyone, the running uninstaller's own folder included.
bool ReadFolderIdentity(const wchar_t* path, FolderIdentity* identity)
{
    HANDLE folder = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool read = GetFileInformationByHandle(folder, &info) != 0;
    CloseHandle(folder);
    // A file index of 0 is what a file system without stable indexes (some
    // network servers) reports for everything: it tells nothing apart.
    if (!read || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0)) {
        return false;
    }
    identity->volume = info.dwVolumeSerialNumber;
    identity->indexHigh = info.nFileIndexHigh;
    identity->indexLow = info.nFileIndexLow;
    return true;
}

PathText s_firstFullName;
PathText s_secondFullName;

bool MakeFull(const wchar_t* path, PathText& full)
{
    DWORD length = GetFullPathNameW(path, kPathCapacity, full.text, nullptr);
    return length > 0 && length < kPathCapacity;
}

}  // namespace

bool NameSameFolder(const wchar_t* first, const wchar_t* second)
{
    if (first == nullptr || second == nullptr || first[0] == 0 || second[0] == 0) {
        return false;
    }
    FolderIdentity one;
    FolderIdentity other;
    bool knowFirst = ReadFolderIdentity(first, &one);
    bool knowSecond = ReadFolderIdentity(second, &other);
    if (knowFirst && knowSecond) {
        return one.volume == other.volume && one.indexHigh == other.indexHigh &&
               one.indexLow == other.indexLow;
    }
    // Where one cannot be asked (a folder that is gone, or one the system
    // would not open just then), the names still tell one folder written the
    // same way.
    return MakeFull(first, s_firstFullName) && MakeFull(second, s_secondFullName) &&
           LocationNamesFolder(s_firstFullName.text, s_secondFullName.text);
}
