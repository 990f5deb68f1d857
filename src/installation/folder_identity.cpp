#include "installation/folder_identity.h"

#include <windows.h>

#include "ground/bounded_text.h"
#include "installation/entry_location.h"

namespace {

struct FileIdentity {
    DWORD attributes;
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

// No access asked for but the attributes, and a folder opens only with
// backup semantics. Sharing everything keeps the look from disturbing anyone:
// a running program's own file, the running uninstaller's own folder.
bool ReadFileIdentity(const wchar_t* path, FileIdentity* identity)
{
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool read = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!read) {
        return false;
    }
    identity->attributes = info.dwFileAttributes;
    identity->volume = info.dwVolumeSerialNumber;
    identity->indexHigh = info.nFileIndexHigh;
    identity->indexLow = info.nFileIndexLow;
    return true;
}

bool IsSameIdentity(const FileIdentity& one, const FileIdentity& other)
{
    return one.volume == other.volume && one.indexHigh == other.indexHigh && one.indexLow == other.indexLow;
}

// A file index of 0 is what a file system without stable indexes (some
// network servers) reports for everything: it tells no files apart.
bool ReadKnownIdentity(const wchar_t* path, FileIdentity* identity)
{
    return ReadFileIdentity(path, identity) && (identity->indexHigh != 0 || identity->indexLow != 0);
}

bool ReadFolderIdentity(const wchar_t* path, FileIdentity* identity)
{
    return ReadKnownIdentity(path, identity) && (identity->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
    FileIdentity one;
    FileIdentity other;
    bool knowFirst = ReadFolderIdentity(first, &one);
    bool knowSecond = ReadFolderIdentity(second, &other);
    if (knowFirst && knowSecond) {
        return IsSameIdentity(one, other);
    }
    // Where one cannot be asked (a folder that is gone, or one the system
    // would not open just then), the names still tell one folder written the
    // same way.
    return MakeFull(first, s_firstFullName) && MakeFull(second, s_secondFullName) &&
           LocationNamesFolder(s_firstFullName.text, s_secondFullName.text);
}

bool NameSameFile(const wchar_t* first, const wchar_t* second)
{
    FileIdentity one;
    FileIdentity other;
    return ReadKnownIdentity(first, &one) && ReadKnownIdentity(second, &other) && IsSameIdentity(one, other);
}
