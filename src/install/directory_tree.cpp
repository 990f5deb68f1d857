#include "install/directory_tree.h"

#include <windows.h>

#include "core/bounded_text.h"

// Longer paths are worked on in their shortened form: CreateDirectoryW then
// reports what it reports for the cut path.
static BoundedText<1024> s_work;

bool EnsureDirectoryTree(const wchar_t* path)
{
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    s_work.assign(path);
    wchar_t* text = s_work.text;
    // Each level is tried in turn and its result ignored: levels that exist
    // already, a drive's "C:" and the server and share of a network path all
    // fail harmlessly, and only the whole path's outcome matters. Index 0 is
    // never a split point, so a leading separator is not taken as a level.
    for (unsigned i = 1; text[i] != 0; ++i) {
        wchar_t unit = text[i];
        if (unit != L'\\' && unit != L'/') {
            continue;
        }
        text[i] = 0;
        if (text[i - 1] != L':') {
            CreateDirectoryW(text, nullptr);
        }
        text[i] = unit;
    }
    if (CreateDirectoryW(text, nullptr)) {
        return true;
    }
    return GetLastError() == ERROR_ALREADY_EXISTS;
}
