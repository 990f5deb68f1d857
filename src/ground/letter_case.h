// Letter case as the program and the packer fold it, in one place. Windows
// compares file names without regard to case, through its upcase table. Pure
// logic, no system header: the packer builds it for the host.
#pragma once

// A to Z as a to z: the folding of paths and of names compared with the
// product's own ASCII names ("Uninstall.exe", ".exe").
inline constexpr unsigned FoldAsciiLetter(unsigned unit)
{
    return (unit >= 'A' && unit <= 'Z') ? unit + ('a' - 'A') : unit;
}

// The archive's names are ISO 8859-1, whose capitals Windows also pairs with
// small letters: U+00C0 to U+00DE with U+00E0 to U+00FE, except U+00D7 (the
// multiplication sign). U+00FF pairs with U+0178, which has no single-byte
// form, so it cannot meet its pair in an archive.
inline constexpr unsigned FoldLatin1Letter(unsigned unit)
{
    return (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) ? unit + 0x20 : FoldAsciiLetter(unit);
}
