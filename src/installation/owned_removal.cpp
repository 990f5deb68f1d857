#include "installation/owned_removal.h"

#include <windows.h>

#include "installation/owned_files.h"

namespace {

bool IsRealFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// GetFileAttributesW reports a link's own attributes, not its target's, so a
// symbolic link, a junction and a mount point all show
// FILE_ATTRIBUTE_REPARSE_POINT. (Wine shows a Unix symbolic link to a folder
// the same way.)
bool IsRealFolderAt(PathBuffer& path, unsigned end)
{
    wchar_t kept = path.text[end];
    path.text[end] = 0;
    bool real = IsRealFolder(GetFileAttributesW(path.text));
    path.text[end] = kept;
    return real;
}

bool IsGone(const wchar_t* path)
{
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // Anything else (a denied look at a file whose deletion is still pending,
    // say) means it may still be there.
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// No file of ours stands there: nothing at all, or a folder, which is not ours.
bool NoFileAt(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes == INVALID_FILE_ATTRIBUTES ? IsGone(path)
                                                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The index of the '\' that ends the folder holding `path`'s last component,
// or 0 when that folder is the install folder itself.
unsigned ParentEnd(const OwnedFolder& folder, const PathBuffer& path)
{
    unsigned end = 0;
    for (unsigned i = folder.length + 1; path.text[i] != 0; ++i) {
        if (path.text[i] == L'\\') {
            end = i;
        }
    }
    return end;
}

// The end of the deepest level of `path`, up to `parentEnd`, that lies inside
// the folder known to be real all the way down, or 0 when none does.
unsigned KnownRealEnd(const OwnedFolder& folder, const PathBuffer& path, unsigned parentEnd)
{
    const wchar_t* known = folder.realLevels.text;
    unsigned end = 0;
    for (unsigned i = 0; i <= parentEnd; ++i) {
        const bool endsInBoth = path.text[i] == L'\\' && (known[i] == L'\\' || known[i] == 0);
        if (endsInBoth && i > folder.length) {
            end = i;
        }
        if (path.text[i] != known[i]) {
            break;
        }
    }
    return end;
}

// The folder `path` up to `end` is known real all the way down.
void RememberRealLevels(OwnedFolder& folder, const PathBuffer& path, unsigned end)
{
    folder.realLevels.assign(path.text);
    folder.realLevels.text[end] = 0;
}

// True when the folder holding `path` is, or lies inside, the folder the last
// climb removed: the file went with it.
bool WentWithRemovedFolder(const OwnedFolder& folder, const PathBuffer& path)
{
    const unsigned length = folder.removedFolder.length();
    return length > 0 && path.length() > length && path.text[length] == L'\\' &&
           TextStartsWith(path.text, folder.removedFolder.text);
}

inline constexpr wchar_t kDataFolderEnding[] = L".WebView2";

// The climb's own copy of the path, cut level by level, so that the caller's
// stays whole.
PathBuffer s_climb;

// ---- data folders --------------------------------------------------------------------------

// Deeper than any data folder a program writes; bounds the walk's stack.
inline constexpr unsigned kMaxDataDepth = 64;

// One find record serves every level: each level has read what it needs from
// it before it goes deeper, and FindNextFileW fills it anew afterwards.
WIN32_FIND_DATAW s_found;

bool IsDotName(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Appends "\name"; false (and `path` as it was) when it does not fit whole.
bool AppendLevel(PathBuffer& path, const wchar_t* name)
{
    unsigned length = path.length();
    unsigned nameLength = TextLength(name);
    path.append(L"\\");
    path.append(name);
    if (path.length() != length + 1 + nameLength) {
        path.text[length] = 0;
        return false;
    }
    return true;
}

// True when the search pattern "path\*" fits: a folder whose pattern does
// not fit cannot be looked into.
bool CanSearchIn(const PathBuffer& path)
{
    return path.length() + 2 < PathBuffer::kCapacity;
}

bool NextEntry(HANDLE find)
{
    while (FindNextFileW(find, &s_found)) {
        if (!IsDotName(s_found.cFileName)) {
            return true;
        }
    }
    return false;
}

// Starts a search of the folder `path` (kept; CanSearchIn must hold): its
// first entry other than "." and ".." in s_found, the rest by NextEntry.
// INVALID_HANDLE_VALUE when there is none.
HANDLE FirstEntry(PathBuffer& path)
{
    const unsigned length = path.length();
    AppendLevel(path, L"*");
    HANDLE find = FindFirstFileW(path.text, &s_found);
    path.text[length] = 0;
    if (find != INVALID_HANDLE_VALUE && IsDotName(s_found.cFileName) && !NextEntry(find)) {
        FindClose(find);
        return INVALID_HANDLE_VALUE;
    }
    return find;
}

// True when the folder `path` holds an entry that `counts`; `whenTooLong`
// when its search pattern does not fit. `path` is kept.
bool HoldsEntry(PathBuffer& path, bool (*counts)(const WIN32_FIND_DATAW& found), bool whenTooLong)
{
    if (!CanSearchIn(path)) {
        return whenTooLong;
    }
    HANDLE find = FirstEntry(path);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool any = false;
    do {
        any = counts(s_found);
    } while (!any && NextEntry(find));
    FindClose(find);
    return any;
}

bool IsAnyEntry(const WIN32_FIND_DATAW&)
{
    return true;
}

bool IsFileNotLink(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool IsLink(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsFolder(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A link inside a data folder goes as a link: RemoveDirectoryW removes a
// directory link or junction itself, DeleteFileW a file link itself, neither
// touching the target. Wine, though, applies both to the target of a Unix
// symbolic link: RemoveDirectoryW there removes an empty target folder. A link
// to a folder is therefore removed only while its target holds something,
// which Wine's RemoveDirectoryW refuses to remove. A link that stays is left
// to the user; it holds nothing of ours.
void RemoveLink(PathBuffer& path, DWORD attributes)
{
    if (!IsFolder(attributes)) {
        DeleteFileW(path.text);
    } else if (HoldsEntry(path, IsAnyEntry, false)) {
        RemoveDirectoryW(path.text);
    }
}

// True when a file in the folder `path`, or in a folder inside it, is in
// use. Links are not followed; what is too deep or too long to reach is not
// in use.
bool AnyFileInUse(PathBuffer& path, unsigned depth)
{
    if (depth > kMaxDataDepth || !CanSearchIn(path)) {
        return false;
    }
    HANDLE find = FirstEntry(path);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    const unsigned length = path.length();
    bool inUse = false;
    do {
        const DWORD attributes = s_found.dwFileAttributes;
        if (IsLink(attributes) || !AppendLevel(path, s_found.cFileName)) {
            continue;
        }
        inUse = IsFolder(attributes) ? AnyFileInUse(path, depth + 1) : IsFileInUse(path.text);
        path.text[length] = 0;
    } while (!inUse && NextEntry(find));
    FindClose(find);
    return inUse;
}

// Removes everything in the folder `path` and the folder itself; links go as
// links (RemoveLink). True when everything that is not a link is gone, the
// folder itself included unless a link keeps it. What is too deep or too
// long to reach stays.
bool RemoveTree(PathBuffer& path, unsigned depth)
{
    if (depth > kMaxDataDepth || !CanSearchIn(path)) {
        return false;
    }
    const unsigned length = path.length();
    bool removed = true;
    // Files whose deletion the system reported but nobody has seen gone yet.
    bool unconfirmed = false;
    HANDLE find = FirstEntry(path);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const DWORD attributes = s_found.dwFileAttributes;
            if (!AppendLevel(path, s_found.cFileName)) {
                removed = false;  // a name that does not fit cannot be reached
                continue;
            }
            if (IsLink(attributes)) {
                RemoveLink(path, attributes);
            } else if (IsFolder(attributes)) {
                // Like the product's own folders, a folder that stays (it
                // holds a link, say) is no file left.
                if (!RemoveTree(path, depth + 1)) {
                    removed = false;
                }
            } else if (DeleteOwnedFileUnconfirmed(path.text)) {
                unconfirmed = true;
            } else {
                removed = false;
            }
            path.text[length] = 0;
        } while (NextEntry(find));
        FindClose(find);
    }
    // A folder that could be removed held nothing more; one that stays for
    // what it still holds (a link, say) is looked through once for a file
    // that the system reported deleted but that is still there; one that
    // stays for any other reason is an empty folder of ours left behind.
    if (!RemoveDirectoryW(path.text)) {
        if (GetLastError() != ERROR_DIR_NOT_EMPTY) {
            removed = false;
        } else if (unconfirmed && HoldsEntry(path, IsFileNotLink, true)) {
            removed = false;
        }
    }
    return removed;
}

bool IsLinkFreeFolder(OwnedFolder& folder, PathBuffer& path)
{
    return ReachesWithoutLink(folder, path) && IsRealFolder(GetFileAttributesW(path.text));
}

}  // namespace

void BeginOwnedRemoval(OwnedFolder& folder, const wchar_t* path)
{
    folder.path = path;
    folder.length = TextLength(path);
    folder.realLevels.assign(L"");
    folder.removedFolder.assign(L"");
}

bool ReachesWithoutLink(OwnedFolder& folder, PathBuffer& path)
{
    if (folder.path == nullptr || path.length() <= folder.length) {
        return false;
    }
    const unsigned parentEnd = ParentEnd(folder, path);
    if (parentEnd == 0) {
        return true;  // directly in the install folder
    }
    // Each level ends at a '\'. Those this path shares with the folder last
    // found real are real too; the rest are looked at, top down.
    unsigned realEnd = KnownRealEnd(folder, path, parentEnd);
    for (unsigned i = realEnd == 0 ? folder.length + 1 : realEnd + 1; i <= parentEnd; ++i) {
        if (path.text[i] != L'\\') {
            continue;
        }
        if (!IsRealFolderAt(path, i)) {
            RememberRealLevels(folder, path, realEnd);
            return false;
        }
        realEnd = i;
    }
    RememberRealLevels(folder, path, parentEnd);
    return true;
}

bool ReachOwnedPath(OwnedFolder& folder, PathBuffer& path, const wchar_t* name)
{
    return ComposeOwnedPath(path, folder.path, name) && ReachesWithoutLink(folder, path);
}

bool DeleteOwnedFileUnconfirmed(const wchar_t* path)
{
    if (DeleteFileW(path)) {
        return true;
    }
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return IsGone(path);
    }
    // A folder standing under the name is nothing of ours.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    // The system refuses to delete a read-only file; the installer wrote it
    // without the attribute, so it was set later, and the file goes like the
    // rest. Without this, every later uninstall would stop at it too.
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
           SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL) && DeleteFileW(path);
}

bool DeleteOwnedFile(const wchar_t* path)
{
    // A file counts as deleted only when it is gone: in a folder that refuses
    // changes (an immutable one under Wine, say) DeleteFileW can report
    // success for a file that stays.
    if (!DeleteOwnedFileUnconfirmed(path)) {
        return false;
    }
    return NoFileAt(path);
}

// RemoveDirectoryW only ever removes an empty folder, so a folder that holds
// anything the installer did not write survives with all of it, and so do
// the folders above it.
bool RemoveEmptiedFolders(const OwnedFolder& folder, PathBuffer& path)
{
    while (CutToParentInside(path, folder.length)) {
        if (!RemoveDirectoryW(path.text)) {
            const DWORD error = GetLastError();
            // Gone already (another file's climb, an earlier run): the one
            // above may still be left empty.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                continue;
            }
            // Something else's files in it: the folder is as it should be.
            return error == ERROR_DIR_NOT_EMPTY;
        }
    }
    return true;
}

bool RemoveFoldersAndConfirmGone(OwnedFolder& folder, PathBuffer& path)
{
    if (WentWithRemovedFolder(folder, path)) {
        return true;
    }
    s_climb.assign(path.text);
    bool folderRemoved = false;
    while (CutToParentInside(s_climb, folder.length) && RemoveDirectoryW(s_climb.text)) {
        folder.removedFolder.assign(s_climb.text);
        folderRemoved = true;
    }
    // Only a folder that was empty can be removed: its files are gone. A
    // folder that stays, and the install folder, are asked file by file.
    return folderRemoved || NoFileAt(path.text);
}

bool IsFileInUse(const wchar_t* path)
{
    // Windows refuses to open a mapped program image for writing, whatever
    // the sharing asked for, and reports a sharing violation, as Wine does;
    // asking to share nothing also fails against any handle another process
    // holds open. The file is opened, never written. Any other failure (a
    // read-only file, one that is gone) is left to the deletion.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    }
    CloseHandle(file);
    return false;
}

bool ReachDataFolder(OwnedFolder& folder, PathBuffer& path, const wchar_t* name)
{
    if (!IsExeName(name) || !ReachOwnedPath(folder, path, name)) {
        return false;
    }
    const unsigned length = path.length();
    path.append(kDataFolderEnding);
    return path.length() == length + TextLength(kDataFolderEnding);
}

bool DataFolderInUse(OwnedFolder& folder, PathBuffer& path)
{
    return IsLinkFreeFolder(folder, path) && AnyFileInUse(path, 0);
}

bool RemoveDataFolder(OwnedFolder& folder, PathBuffer& path)
{
    return !IsLinkFreeFolder(folder, path) || RemoveTree(path, 0);
}
