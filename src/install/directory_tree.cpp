#include "install/directory_tree.h"

#include <windows.h>

#include "core/bounded_text.h"

// Longer paths are worked on in their shortened form: CreateDirectoryW then
// reports what it reports for the cut path.
static BoundedText<1024> s_work;

static bool IsSeparator(wchar_t unit)
{
    return unit == L'\\' || unit == L'/';
}

// A separator at `i` ends a level unless it is the first unit, follows a
// drive's colon ("C:" on its own is never created) or follows another
// separator (a doubled separator names the level before it once more).
static bool EndsLevel(const wchar_t* text, unsigned i)
{
    return i >= 1 && IsSeparator(text[i]) && text[i - 1] != L':' && !IsSeparator(text[i - 1]);
}

bool EnsureDirectoryTree(const wchar_t* path, unsigned fromUnit, unsigned* newLevels)
{
    unsigned created = 0;
    if (newLevels != nullptr) {
        *newLevels = 0;
    }
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    s_work.assign(path);
    wchar_t* text = s_work.text;
    // Each level is tried in turn and its result ignored: levels that exist
    // already, the server and share of a network path all fail harmlessly,
    // and only the whole path's outcome matters.
    unsigned i = 1;
    for (; text[i] != 0; ++i) {
        if (i < fromUnit || !EndsLevel(text, i)) {
            continue;
        }
        const wchar_t unit = text[i];
        text[i] = 0;
        if (CreateDirectoryW(text, nullptr)) {
            ++created;
        }
        text[i] = unit;
    }
    bool made = true;
    if (i >= fromUnit) {
        if (CreateDirectoryW(text, nullptr)) {
            ++created;
        } else {
            made = GetLastError() == ERROR_ALREADY_EXISTS;
        }
    }
    if (newLevels != nullptr) {
        *newLevels = created;
    }
    return made;
}

unsigned RemoveNewLevels(const wchar_t* path, unsigned count, bool* allGone)
{
    if (allGone != nullptr) {
        *allGone = count == 0;
    }
    if (path == nullptr || path[0] == 0 || count == 0) {
        return 0;
    }
    s_work.assign(path);
    wchar_t* text = s_work.text;
    unsigned length = s_work.length();
    // A trailing separator names the same folder as the level before it.
    while (length > 1 && IsSeparator(text[length - 1]) && text[length - 2] != L':') {
        text[--length] = 0;
    }
    unsigned removed = 0;
    unsigned end = length;
    for (unsigned level = 0; level < count; ++level) {
        if (RemoveDirectoryW(text)) {
            ++removed;
        } else {
            // A level that is gone already was taken by an earlier call.
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
                return removed;
            }
        }
        // Back to the level above: the last separator before `end` that ends one.
        unsigned j = end;
        do {
            --j;
        } while (j > 0 && !EndsLevel(text, j));
        if (j == 0) {
            break;
        }
        text[j] = 0;
        end = j;
    }
    if (allGone != nullptr) {
        *allGone = true;
    }
    return removed;
}
