#include "installation/owned_files.h"

#include "ground/contained_name.h"

namespace {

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
