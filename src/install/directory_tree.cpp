#include "install/directory_tree.h"

#include <windows.h>

#include "ground/bounded_text.h"

// Longer paths are worked on in their shortened form: CreateDirectoryW then
// reports what it reports for the cut path.
static PathText s_work;

// A separator at `i` ends a level unless it is the first unit, follows a
// drive's colon ("C:" on its own is never created) or follows another
// separator (a doubled separator names the level before it once more).
static bool EndsLevel(const wchar_t* text, unsigned i)
{
    return i >= 1 && IsPathSeparator(text[i]) && text[i - 1] != L':' && !IsPathSeparator(text[i - 1]);
}

bool EnsureDirectoryTree(const wchar_t* path, unsigned fromUnit, unsigned* newLevels)
{
    if (newLevels != nullptr) {
        *newLevels = 0;
    }
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    s_work.assign(path);
    wchar_t* text = s_work.text;
    // Levels tried so far, and how many had been tried when the first one
    // was made: every level from that one down is new or was not made.
    unsigned tried = 0;
    unsigned firstMade = 0;
    bool madeOne = false;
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
        if (CreateDirectoryW(text, nullptr) && !madeOne) {
            madeOne = true;
            firstMade = tried;
        }
        text[i] = unit;
        ++tried;
    }
    bool made = true;
    if (i >= fromUnit) {
        // A text that ends in a separator names the level before it again.
        const bool sameAsLast = IsPathSeparator(text[i - 1]) && tried > 0;
        if (!sameAsLast) {
            ++tried;
        }
        if (CreateDirectoryW(text, nullptr)) {
            if (!madeOne) {
                madeOne = true;
                firstMade = tried - 1;
            }
        } else {
            made = GetLastError() == ERROR_ALREADY_EXISTS;
        }
    }
    if (newLevels != nullptr && madeOne) {
        *newLevels = tried - firstMade;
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
    while (length > 1 && IsPathSeparator(text[length - 1]) && text[length - 2] != L':') {
        text[--length] = 0;
    }
    unsigned removed = 0;
    unsigned end = length;
    for (unsigned level = 0; level < count; ++level) {
        if (RemoveDirectoryW(text)) {
            ++removed;
        } else if (GetFileAttributesW(text) != INVALID_FILE_ATTRIBUTES) {
            // Something else is in it: it, and the levels above, stay.
            return removed;
        }
        // A level that is not there was not made, or was taken by an earlier
        // call: passed over.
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
