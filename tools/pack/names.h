// tarnpack: file names as the packer reads, folds and shows them, for the
// files that check and report them.
#pragma once

#include <cstdint>
#include <string>

namespace tarnpack {

// Whether a product name (ground/product.h) reads as `narrow`: texts that state
// a name in words assert with it that they still name it rightly.
inline constexpr bool SameName(const wchar_t* wide, const char* narrow)
{
    return static_cast<unsigned>(*wide) == static_cast<unsigned char>(*narrow) &&
           (*wide == 0 || SameName(wide + 1, narrow + 1));
}

// The product's ASCII names as the packer compares them, and with their
// letters folded as the installer folds them (ground/letter_case.h).
std::string Narrow(const wchar_t* text);
std::string AsciiFolded(std::string text);

// A name folded as Windows compares it (FoldNameByte, ground/payload_archive.h),
// the installer's own folding for the names of an earlier version.
std::string FoldedKey(const std::string& latin1);

// Folders in which a version-control system keeps a repository's history and
// settings (remote addresses, sometimes credentials); a game does not ship
// them. `.git` is also a file in a linked work tree or a submodule.
bool IsVersionControlName(const std::string& component);

// A size as a message gives it: bytes below 10 KiB, then MiB, from 1 GiB on
// GiB.
std::string ShownSize(std::uint64_t bytes);

// `text` quoted for a shell, as a remedy shows a path to paste.
std::string Quoted(const std::string& text);

}  // namespace tarnpack
