#include "uninstall/install_folder.h"

#include "core/product.h"

namespace {

inline constexpr unsigned kOwnPathCapacity = 1024;

bool IsSeparator(wchar_t unit)
{
    return unit == L'\\' || unit == L'/';
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix)
{
    for (; *prefix != 0; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

// A double quote cannot reach the removal command inside its quotes, and a
// control unit (a line break above all) would end the interpreter's line;
// neither belongs in a real Windows file name.
bool HasUnquotableUnit(const wchar_t* text)
{
    for (; *text != 0; ++text) {
        if (*text == L'"' || *text < 0x20) {
            return true;
        }
    }
    return false;
}

// "\\server" and "\\server\share" are no folder of their own: removing
// "everything ours" there would mean the whole share.
bool IsShareRoot(const wchar_t* text)
{
    if (!(IsSeparator(text[0]) && IsSeparator(text[1]))) {
        return false;
    }
    unsigned separators = 0;
    for (const wchar_t* p = text + 2; *p != 0; ++p) {
        if (IsSeparator(*p)) {
            ++separators;
        }
    }
    return separators < 2;
}

// The long-path forms "\\?\C:\..." and "\\?\UNC\server\share\..." carry the
// same folder behind a prefix; the drive and share tests look behind it.
const wchar_t* WithoutLongPathPrefix(const wchar_t* text, wchar_t* uncForm, unsigned capacity)
{
    if (StartsWith(text, L"\\\\?\\UNC\\")) {
        TextAssign(uncForm, capacity, L"\\\\");
        TextAppend(uncForm, capacity, text + 8);
        return uncForm;
    }
    if (StartsWith(text, L"\\\\?\\") || StartsWith(text, L"\\\\.\\")) {
        return text + 4;
    }
    return text;
}

bool Refuse(FolderText& folder, const wchar_t** ownName)
{
    folder.assign(L"");
    *ownName = nullptr;
    return false;
}

}  // namespace

bool DeriveInstallFolder(const wchar_t* ownPath, unsigned reportedLength, FolderText& folder,
                         const wchar_t** ownName)
{
    // A return value of the buffer's size means the path was cut: the cut
    // can end inside a folder above the real one.
    if (ownPath == nullptr || reportedLength == 0 || reportedLength >= kOwnPathCapacity ||
        TextLength(ownPath) != reportedLength) {
        return Refuse(folder, ownName);
    }
    folder.assign(ownPath);
    int cut = folder.cutAtLastBackslash();
    if (cut < 0) {
        return Refuse(folder, ownName);
    }
    const wchar_t* name = ownPath + cut + 1;
    // A copy of the setup program started with the flag from elsewhere (a
    // downloads folder, say) is not the installed uninstaller: its folder is
    // not an installation.
    if (!equalsIgnoringAsciiCase(name, kUninstallerName)) {
        return Refuse(folder, ownName);
    }
    // "C:\x\\Uninstall.exe" names the same file as "C:\x\Uninstall.exe".
    unsigned length = folder.length();
    while (length > 0 && IsSeparator(folder.text[length - 1])) {
        folder.text[--length] = 0;
    }
    static wchar_t s_uncForm[kOwnPathCapacity];
    const wchar_t* plain = WithoutLongPathPrefix(folder.text, s_uncForm, kOwnPathCapacity);
    // Three units or fewer are a drive ("C:"), a drive-relative stub or
    // nothing at all; none of them is a program's own folder.
    if (TextLength(plain) <= 3 || IsShareRoot(plain) || HasUnquotableUnit(folder.text)) {
        return Refuse(folder, ownName);
    }
    *ownName = name;
    return true;
}
