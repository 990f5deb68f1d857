// The side names of an archive's file (kStagedSuffix, kKeptSuffix in
// ground/product.h): composed by the install, recognised by the recovery of a
// stopped run and refused by the packer. Pure logic: the packer builds it for
// the host.
#pragma once

#include "ground/bounded_text.h"
#include "ground/letter_case.h"
#include "ground/product.h"

// Both suffixes are this long.
inline constexpr unsigned kSideSuffixLength = 6;
static_assert(sizeof kStagedSuffix / sizeof kStagedSuffix[0] == kSideSuffixLength + 1 &&
                  sizeof kKeptSuffix / sizeof kKeptSuffix[0] == kSideSuffixLength + 1,
              "both side suffixes are kSideSuffixLength units");

// True when the `length` units at `name` end in `suffix`, A to Z folded as
// the system compares names (every unit of the suffixes is ASCII).
template <typename Unit>
inline bool EndsInSideSuffix(const Unit* name, unsigned length, const wchar_t* suffix)
{
    if (length < kSideSuffixLength) {
        return false;
    }
    const Unit* tail = name + (length - kSideSuffixLength);
    for (unsigned i = 0; i < kSideSuffixLength; ++i) {
        if (FoldAsciiLetter(static_cast<unsigned>(tail[i]) & 0xFFFFu) != FoldAsciiLetter(suffix[i])) {
            return false;
        }
    }
    return true;
}

// True when the name ends in one of the side suffixes: no file of the
// archive's may, or its side name would be another file's name.
template <typename Unit>
inline bool EndsInAnySideSuffix(const Unit* name, unsigned length)
{
    return EndsInSideSuffix(name, length, kStagedSuffix) || EndsInSideSuffix(name, length, kKeptSuffix);
}

// `side` becomes `path` followed by `suffix`. False when that does not fit
// whole: cut short, it would name some other file.
inline bool ComposeSuffixedPath(PathBuffer& side, const wchar_t* path, const wchar_t* suffix)
{
    side.assign(path);
    const unsigned length = side.length();
    side.append(suffix);
    return length == TextLength(path) && side.length() == length + kSideSuffixLength;
}
