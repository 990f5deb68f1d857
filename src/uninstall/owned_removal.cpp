#include "uninstall/owned_removal.h"

#include <windows.h>

#include "uninstall/owned_files.h"

namespace {

const wchar_t* s_folder;
unsigned s_folderLength;
// The deepest folder below the install folder whose every level was found a
// real folder; empty when none was.
PathBuffer s_linkFree;
// The highest folder the last climb removed; empty when it removed none.
PathBuffer s_removedTop;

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

// ---- data folders --------------------------------------------------------------------------

// Deeper than any data folder a program writes; bounds the walk's stack.
inline constexpr unsigned kMaxDataDepth = 64;

// One find record serves every level: each level has read what it needs from
// it before it goes deeper, and FindNextFileW fills it anew afterwards.
WIN32_FIND_DATAW s_found;

enum DataWalk { kCheckInUse, kRemove };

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

// True when the folder `path` holds an entry that `counts`; `whenTooLong`
// when its search pattern does not fit. `path` is kept.
bool HoldsEntry(PathBuffer& path, bool (*counts)(const WIN32_FIND_DATAW& found), bool whenTooLong)
{
    unsigned length = path.length();
    if (!AppendLevel(path, L"*")) {
        return whenTooLong;
    }
    HANDLE find = FindFirstFileW(path.text, &s_found);
    path.text[length] = 0;
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool any = false;
    do {
        any = counts(s_found);
    } while (!any && FindNextFileW(find, &s_found));
    FindClose(find);
    return any;
}

bool IsNotDotEntry(const WIN32_FIND_DATAW& found)
{
    return !IsDotName(found.cFileName);
}

bool IsFileNotLink(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool HoldsAnything(PathBuffer& path)
{
    return HoldsEntry(path, IsNotDotEntry, false);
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
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(path.text);
    } else if (HoldsAnything(path)) {
        RemoveDirectoryW(path.text);
    }
}

// True when a file that is no link stands in the folder `path`.
bool HoldsAFile(PathBuffer& path)
{
    return HoldsEntry(path, IsFileNotLink, true);
}

// For kCheckInUse: true when a file in use was found. For kRemove: true when
// everything that is not a link is gone, the folder `path` itself included
// unless a link keeps it.
bool WalkData(PathBuffer& path, DataWalk walk, unsigned depth)
{
    // Too deep or too long to walk: nothing found in use, but not removed.
    unsigned length = path.length();
    if (depth > kMaxDataDepth || !AppendLevel(path, L"*")) {
        return false;
    }
    HANDLE find = FindFirstFileW(path.text, &s_found);
    path.text[length] = 0;
    bool result = walk == kRemove;
    // Files whose deletion the system reported but nobody has seen gone yet.
    bool unconfirmed = false;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotName(s_found.cFileName)) {
                continue;
            }
            DWORD attributes = s_found.dwFileAttributes;
            if (!AppendLevel(path, s_found.cFileName)) {
                // A name that does not fit cannot be reached: it stays.
                if (walk == kRemove) {
                    result = false;
                }
                continue;
            }
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                if (walk == kRemove) {
                    RemoveLink(path, attributes);
                }
            } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                bool inner = WalkData(path, walk, depth + 1);
                // Like the product's own folders, a folder that stays (it
                // holds a link, say) is no file left.
                if (walk == kCheckInUse ? inner : !inner) {
                    result = walk == kCheckInUse;
                }
            } else if (walk == kCheckInUse) {
                result = IsFileInUse(path.text);
            } else if (AskToDeleteOwnedFile(path.text)) {
                unconfirmed = true;
            } else {
                result = false;
            }
            path.text[length] = 0;
            if (walk == kCheckInUse && result) {
                break;
            }
        } while (FindNextFileW(find, &s_found));
        FindClose(find);
    }
    // A folder that could be removed held nothing more; one that stays is
    // looked through once for a file that the system reported deleted but
    // that is still there.
    if (walk == kRemove && !RemoveDirectoryW(path.text) && unconfirmed && HoldsAFile(path)) {
        result = false;
    }
    return result;
}

bool IsLinkFreeFolder(PathBuffer& path)
{
    return ReachesWithoutLink(path) && IsRealFolder(GetFileAttributesW(path.text));
}

}  // namespace

void BeginOwnedRemoval(const wchar_t* folder)
{
    s_folder = folder;
    s_folderLength = TextLength(folder);
    s_linkFree.assign(L"");
    s_removedTop.assign(L"");
}

bool ReachesWithoutLink(PathBuffer& path)
{
    // Levels end at each '\' after the one that follows the install folder;
    // `last` is the one before the path's last component.
    unsigned length = path.length();
    if (s_folder == nullptr || length <= s_folderLength) {
        return false;
    }
    unsigned last = 0;
    for (unsigned i = s_folderLength + 1; i < length; ++i) {
        if (path.text[i] == L'\\') {
            last = i;
        }
    }
    if (last == 0) {
        return true;  // directly in the install folder
    }
    // The deepest level this path shares whole with the folder last found
    // good is good too.
    unsigned known = 0;
    for (unsigned i = 0; i <= last; ++i) {
        wchar_t unit = path.text[i];
        wchar_t good = s_linkFree.text[i];
        if (i > s_folderLength && unit == L'\\' && (good == L'\\' || good == 0)) {
            known = i;
        }
        if (unit != good) {
            break;
        }
    }
    for (unsigned i = known == 0 ? s_folderLength + 1 : known + 1; i <= last; ++i) {
        if (path.text[i] != L'\\') {
            continue;
        }
        if (!IsRealFolderAt(path, i)) {
            s_linkFree.assign(path.text);
            s_linkFree.text[known] = 0;
            return false;
        }
        known = i;
    }
    s_linkFree.assign(path.text);
    s_linkFree.text[last] = 0;
    return true;
}

bool ReachOwnedPath(PathBuffer& path, const wchar_t* folder, const wchar_t* name)
{
    return ComposeOwnedPath(path, folder, name) && ReachesWithoutLink(path);
}

bool AskToDeleteOwnedFile(const wchar_t* path)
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
    if (!AskToDeleteOwnedFile(path)) {
        return false;
    }
    return NoFileAt(path);
}

// RemoveDirectoryW only ever removes an empty folder, so a folder that holds
// anything the installer did not write survives with all of it, and so do
// the folders above it.
void RemoveEmptiedFolders(PathBuffer& path)
{
    while (CutToParentInside(path, s_folderLength)) {
        if (!RemoveDirectoryW(path.text)) {
            break;
        }
    }
}

bool RemoveFoldersAndConfirmGone(PathBuffer& path)
{
    unsigned length = path.length();
    int parentEnd = -1;
    for (unsigned i = s_folderLength + 1; i < length; ++i) {
        if (path.text[i] == L'\\') {
            parentEnd = static_cast<int>(i);
        }
    }
    // A file in a folder that the climb of an earlier file removed is gone.
    unsigned removedLength = s_removedTop.length();
    if (parentEnd >= 0 && removedLength > 0 && static_cast<unsigned>(parentEnd) >= removedLength &&
        path.text[removedLength] == L'\\' && TextStartsWith(path.text, s_removedTop.text)) {
        return true;
    }
    bool folderRemoved = false;
    int top = -1;
    while (CutToParentInside(path, s_folderLength)) {
        if (!RemoveDirectoryW(path.text)) {
            break;
        }
        folderRemoved = true;
        top = static_cast<int>(path.length());
    }
    // Put the path back together: every cut left a terminator where a
    // separator was.
    for (unsigned i = 0; i < length; ++i) {
        if (path.text[i] == 0) {
            path.text[i] = L'\\';
        }
    }
    path.text[length] = 0;
    if (top >= 0) {
        s_removedTop.assign(path.text);
        s_removedTop.text[top] = 0;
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

bool DataFolderInUse(PathBuffer& path)
{
    return IsLinkFreeFolder(path) && WalkData(path, kCheckInUse, 0);
}

bool RemoveDataFolder(PathBuffer& path)
{
    return !IsLinkFreeFolder(path) || WalkData(path, kRemove, 0);
}
