#include "uninstall/entry_location.h"

#include "core/bounded_text.h"

namespace {

wchar_t Folded(wchar_t unit)
{
    if (unit >= L'A' && unit <= L'Z') {
        return static_cast<wchar_t>(unit - L'A' + L'a');
    }
    return unit == L'/' ? L'\\' : unit;
}

unsigned LengthWithoutTrailingSeparator(const wchar_t* text)
{
    unsigned length = TextLength(text);
    if (length > 0 && IsPathSeparator(text[length - 1])) {
        --length;
    }
    return length;
}

}  // namespace

bool LocationNamesFolder(const wchar_t* location, const wchar_t* folder)
{
    if (location == nullptr || folder == nullptr) {
        return false;
    }
    unsigned length = LengthWithoutTrailingSeparator(location);
    if (length == 0 || length != LengthWithoutTrailingSeparator(folder)) {
        return false;
    }
    for (unsigned i = 0; i < length; ++i) {
        if (Folded(location[i]) != Folded(folder[i])) {
            return false;
        }
    }
    return true;
}
