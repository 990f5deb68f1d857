#include "ground/contained_name.h"

#include "ground/bounded_text.h"

namespace {

bool IsRefusedUnit(wchar_t unit)
{
    switch (unit) {
    case L':':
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

bool IsDotLevel(const wchar_t* begin, const wchar_t* end)
{
    for (const wchar_t* p = begin; p != end; ++p) {
        if (*p != L'.' && *p != L' ') {
            return false;
        }
    }
    return true;
}

}  // namespace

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
