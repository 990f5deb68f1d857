// What the write limit and the delete limit share: the command line's folder,
// the archive read in place from the program's own resource 10 (the same
// archive under the same type and number as the installer's), and a walk over
// the folders its entries need that meets each folder exactly once.
//
// The archive lists entries in the byte order of their names (the main
// program first), so every entry below a folder follows the previous one of
// that folder: comparing an entry's folder with the previous entry's says
// which folders are new, and a folder is entered once, never again.
#pragma once

#include <windows.h>

namespace limit {

const unsigned kPathCapacity = 1200;

// The target path of the entry in hand (root, '\', the entry's name).
wchar_t g_path[kPathCapacity];
unsigned g_rootLength;
// The folder of the previous entry, as the first g_folderLength units of
// g_folder (the root's length for an entry at the root).
wchar_t g_folder[kPathCapacity];
unsigned g_folderLength;

inline unsigned Append(unsigned at, const wchar_t* text)
{
    while (*text && at < kPathCapacity - 1) {
        g_path[at++] = *text++;
    }
    g_path[at] = 0;
    return at;
}

// The folder named on the command line, with a '\' after it, into g_path;
// false when there is none.
inline bool TakeRoot()
{
    const wchar_t* cmd = GetCommandLineW();
    if (*cmd == L'"') {
        for (++cmd; *cmd && *cmd != L'"'; ++cmd) {
        }
        if (*cmd) {
            ++cmd;
        }
    } else {
        while (*cmd && *cmd != L' ') {
            ++cmd;
        }
    }
    while (*cmd == L' ') {
        ++cmd;
    }
    if (!*cmd) {
        return false;
    }
    g_rootLength = Append(0, cmd);
    for (unsigned i = 0; i < g_rootLength; ++i) {
        g_folder[i] = g_path[i];
    }
    g_folderLength = g_rootLength;
    g_rootLength = Append(g_rootLength, L"\\");
    return true;
}

// The entry's name after the root in g_path; returns the length of its folder
// (the index of its last '\').
inline unsigned SetEntryPath(const unsigned char* name, unsigned nameLength)
{
    unsigned at = g_rootLength;
    unsigned folder = g_rootLength - 1;
    for (unsigned i = 0; i < nameLength && at < kPathCapacity - 1; ++i) {
        wchar_t unit = name[i] == '/' ? L'\\' : static_cast<wchar_t>(name[i]);
        if (unit == L'\\') {
            folder = at;
        }
        g_path[at++] = unit;
    }
    g_path[at] = 0;
    return folder;
}

// Calls enter(path) for every folder of the entry in g_path (whose folder is
// `length` units long) that the previous entry was not in, outermost first,
// and makes this entry's folder the previous one.
template <typename Enter>
void EnterFolders(unsigned length, Enter enter)
{
    // The longest common run of whole folder names.
    unsigned common = 0;
    unsigned i = 0;
    while (i < length && i < g_folderLength && g_path[i] == g_folder[i]) {
        ++i;
        if ((i == length || g_path[i] == L'\\') && (i == g_folderLength || g_folder[i] == L'\\')) {
            common = i;
        }
    }
    for (unsigned at = common + 1; at <= length; ++at) {
        if (at == length || g_path[at] == L'\\') {
            wchar_t kept = g_path[at];
            g_path[at] = 0;
            enter(g_path, at);
            g_path[at] = kept;
        }
    }
    for (unsigned j = common; j < length; ++j) {
        g_folder[j] = g_path[j];
    }
    g_folderLength = length;
}

inline unsigned Read16(const unsigned char* p) { return p[0] | p[1] << 8; }
inline DWORD Read32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}

// Calls entry(name, nameLength, data, dataLength) for every entry of the
// archive; 0 when all went through, 3 for a missing or malformed archive, 4
// when the handler refused one.
template <typename Entry>
int WalkArchive(Entry entry)
{
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(10));
    HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
    const unsigned char* p = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(self, found) : 0;
    if (!p || size < 4) {
        return 3;
    }
    DWORD count = Read32(p);
    DWORD at = 4;
    for (DWORD i = 0; i < count; ++i) {
        if (size - at < 6) {
            return 3;
        }
        unsigned nameLength = Read16(p + at);
        DWORD dataLength = Read32(p + at + 2);
        if (size - at - 6 < nameLength || size - at - 6 - nameLength < dataLength) {
            return 3;
        }
        if (!entry(p + at + 6, nameLength, p + at + 6 + nameLength, dataLength)) {
            return 4;
        }
        at += 6 + nameLength + dataLength;
    }
    return 0;
}

}  // namespace limit
