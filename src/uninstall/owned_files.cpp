#include "uninstall/owned_files.h"

namespace {

bool IsRefusedUnit(wchar_t unit)
{
    switch (unit) {
    case L':':  // a drive, or an alternate data stream
    case L'*':
    case L'?':
    case L'"':
    case L'<':
    case L'>':
    case L'|':
        return true;
    default:
        return unit < 0x20;
    }
}

// Windows drops trailing dots and blanks from each level of a path, so ". ",
// "..." and ".. " all end up meaning "." or "..": a level made only of dots and
// blanks is refused, whatever its length.
bool IsDotLevel(const wchar_t* begin, const wchar_t* end)
{
    for (const wchar_t* p = begin; p != end; ++p) {
        if (*p != L'.' && *p != L' ') {
            return false;
        }
    }
    return true;
}

bool IsContainedName(const wchar_t* name)
{
    if (name == nullptr || name[0] == 0) {
        return false;
    }
    const wchar_t* level = name;
    for (const wchar_t* p = name;; ++p) {
        if (*p != 0 && IsRefusedUnit(*p)) {
            return false;
        }
        if (*p == 0 || IsPathSeparator(*p)) {
            // An empty level: a rooted name, a doubled or a trailing separator.
            if (p == level || IsDotLevel(level, p)) {
                return false;
            }
            if (*p == 0) {
                return true;
            }
            level = p + 1;
        }
    }
}

bool EndsWithIgnoringAsciiCase(const wchar_t* name, const wchar_t* ending)
{
    unsigned length = TextLength(name);
    unsigned endingLength = TextLength(ending);
    if (length <= endingLength || IsPathSeparator(name[length - endingLength - 1])) {
        return false;
    }
    return equalsIgnoringAsciiCase(name + length - endingLength, ending);
}

}  // namespace

bool ComposeOwnedPath(PathBuffer& path, const wchar_t* folder, const wchar_t* name)
{
    if (!IsContainedName(name) || folder == nullptr || folder[0] == 0) {
        return false;
    }
    path.join(folder, name);
    unsigned folderLength = TextLength(folder);
    unsigned separator = IsPathSeparator(folder[folderLength - 1]) ? 0 : 1;
    return path.length() == folderLength + separator + TextLength(name);
}

bool CutToParentInside(PathBuffer& path, unsigned folderLength)
{
    const int last = TextLastBackslash(path.text);
    // The separator right after the install folder sits at folderLength; a
    // cut there or before it would leave the install folder or its parents.
    if (last < 0 || static_cast<unsigned>(last) <= folderLength) {
        return false;
    }
    path.text[last] = 0;
    return true;
}

bool IsExeName(const wchar_t* name)
{
    return name != nullptr && EndsWithIgnoringAsciiCase(name, L".exe");
}

bool IsProgramFileName(const wchar_t* name)
{
    return name != nullptr &&
           (EndsWithIgnoringAsciiCase(name, L".exe") || EndsWithIgnoringAsciiCase(name, L".dll"));
}
