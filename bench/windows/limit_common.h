// What the write limit and the delete limit share: the command line's folder,
// the archive read in place from the program's own resource 10 (the same
// archive under the same type and number as the installer's) with the
// installer's own walk (ground/payload_archive.h), and a walk over the folders
// its entries need that meets each folder exactly once.
//
// The archive lists entries in the byte order of their names (the main
// program first), so every entry below a folder follows the previous one of
// that folder: comparing an entry's folder with the previous entry's says
// which folders are new, and a folder is entered once, never again.
#pragma once

#include <windows.h>

#include "ground/payload_archive.h"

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
inline unsigned SetEntryPath(const wchar_t* name)
{
    unsigned at = g_rootLength;
    unsigned folder = g_rootLength - 1;
    for (; *name != 0 && at < kPathCapacity - 1; ++name) {
        if (*name == L'\\') {
            folder = at;
        }
        g_path[at++] = *name;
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

template <typename Entry>
bool HandEntry(void* context, const ArchiveEntry& entry)
{
    return (*static_cast<Entry*>(context))(entry);
}

// Calls entry(archiveEntry) for every entry of the program's own archive; 0
// when all went through, 3 for a missing or malformed archive, 4 when the
// handler refused one.
template <typename Entry>
int WalkOwnArchive(Entry entry)
{
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(10));
    HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
    const unsigned char* p = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(self, found) : 0;
    if (!p) {
        return 3;
    }
    switch (WalkArchive(p, size, HandEntry<Entry>, &entry)) {
    case kArchiveComplete:
        return 0;
    case kArchiveCallerFailed:
        return 4;
    default:
        return 3;
    }
}

}  // namespace limit
