#include "installation/entry_location.h"

#include "ground/bounded_text.h"
#include "ground/letter_case.h"

namespace {

unsigned Folded(wchar_t unit)
{
    return unit == L'/' ? L'\\' : FoldAsciiLetter(unit);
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
