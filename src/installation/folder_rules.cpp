#include "installation/folder_rules.h"

#include "ground/bounded_text.h"

namespace {

bool IsDriveLetter(wchar_t unit)
{
    return (unit >= L'A' && unit <= L'Z') || (unit >= L'a' && unit <= L'z');
}

// The levels from `at` to `end` (or to the terminator when `end` is null):
// each run of units between separators.
// False when one of them ends in a blank or a dot, or a unit no Windows name
// can hold appears; *levels counts the non-empty ones.
bool LevelsAreUsable(const wchar_t* at, const wchar_t* end, unsigned* levels)
{
    *levels = 0;
    wchar_t last = 0;
    for (;; ++at) {
        const wchar_t unit = at == end ? 0 : *at;
        if (unit == 0 || IsPathSeparator(unit)) {
            if (last == L' ' || last == L'.') {
                return false;
            }
            if (last != 0) {
                ++*levels;
            }
            if (unit == 0) {
                return true;
            }
            last = 0;
            continue;
        }
        if (unit < 0x20 || unit == L'"') {
            return false;
        }
        last = unit;
    }
}

// One level of a network path ("server" or "share"), starting at `at`: its
// end, or null when it is empty or runs to the end of the text without a
// separator after it.
const wchar_t* NetworkLevelEnd(const wchar_t* at)
{
    const wchar_t* p = at;
    while (*p != 0 && !IsPathSeparator(*p)) {
        ++p;
    }
    return p == at || *p == 0 ? nullptr : p;
}

}  // namespace

bool IsUsableInstallFolder(const wchar_t* folder)
{
    if (folder == nullptr) {
        return false;
    }
    const wchar_t* rest = nullptr;
    if (IsDriveLetter(folder[0]) && folder[1] == L':' && IsPathSeparator(folder[2])) {
        rest = folder + 3;
    } else if (IsPathSeparator(folder[0]) && IsPathSeparator(folder[1])) {
        // "\\?\" and "\\.\" are no server: they switch off the system's own
        // path handling or name a device.
        const wchar_t* server = folder + 2;
        if ((server[0] == L'?' || server[0] == L'.') && IsPathSeparator(server[1])) {
            return false;
        }
        const wchar_t* serverEnd = NetworkLevelEnd(server);
        if (serverEnd == nullptr) {
            return false;
        }
        const wchar_t* shareEnd = NetworkLevelEnd(serverEnd + 1);
        if (shareEnd == nullptr) {
            return false;
        }
        // The server and the share follow the rules of the levels below.
        unsigned networkLevels = 0;
        if (!LevelsAreUsable(server, shareEnd, &networkLevels)) {
            return false;
        }
        rest = shareEnd + 1;
    } else {
        return false;
    }
    unsigned levels = 0;
    return LevelsAreUsable(rest, nullptr, &levels) && levels > 0;
}
