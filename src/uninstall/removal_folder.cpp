#include "uninstall/removal_folder.h"

#include "ground/product.h"
#include "installation/folder_rules.h"
#include "installation/removal_command.h"

namespace {

// "\\server" and "\\server\share" are no folder of their own: removing
// "everything ours" there would mean the whole share.
bool IsShareRoot(const wchar_t* text)
{
    if (!(IsPathSeparator(text[0]) && IsPathSeparator(text[1]))) {
        return false;
    }
    unsigned separators = 0;
    for (const wchar_t* p = text + 2; *p != 0; ++p) {
        if (IsPathSeparator(*p)) {
            ++separators;
        }
    }
    return separators < 2;
}

// The long-path forms "\\?\C:\..." and "\\?\UNC\server\share\..." carry the
// same folder behind a prefix; the drive and share tests look behind it.
const wchar_t* WithoutLongPathPrefix(const wchar_t* text, wchar_t* uncForm, unsigned capacity)
{
    if (TextStartsWith(text, L"\\\\?\\UNC\\")) {
        TextAssign(uncForm, capacity, L"\\\\");
        TextAppend(uncForm, capacity, text + 8);
        return uncForm;
    }
    if (TextStartsWith(text, L"\\\\?\\") || TextStartsWith(text, L"\\\\.\\")) {
        return text + 4;
    }
    return text;
}

bool Refuse(PathText& folder, const wchar_t** ownName)
{
    folder.assign(L"");
    *ownName = nullptr;
    return false;
}

}  // namespace

bool DeriveInstallFolder(const wchar_t* ownPath, unsigned reportedLength, PathText& folder,
                         const wchar_t** ownName)
{
    // A return value of the buffer's size means the path was cut: the cut
    // can end inside a folder above the real one.
    if (ownPath == nullptr || reportedLength == 0 || reportedLength >= kPathCapacity ||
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
    while (length > 0 && IsPathSeparator(folder.text[length - 1])) {
        folder.text[--length] = 0;
    }
    static wchar_t s_uncForm[kPathCapacity];
    const wchar_t* plain = WithoutLongPathPrefix(folder.text, s_uncForm, kPathCapacity);
    // Three units or fewer are a drive ("C:"), a drive-relative stub or
    // nothing at all; none of them is a program's own folder. A folder the
    // removal command cannot quote could not be removed at the end, and
    // neither a double quote nor a control unit belongs in a Windows name.
    // The folder must also be one the installer would have taken: a full
    // path. Wine reports a program started from "\\srv\share\x" as
    // "UNC\srv\share\x\...", a relative path, which every later call would
    // resolve against the working folder: another folder altogether.
    if (TextLength(plain) <= 3 || IsShareRoot(plain) || !IsQuotableInRemovalCommand(folder.text) ||
        !IsUsableInstallFolder(plain)) {
        return Refuse(folder, ownName);
    }
    *ownName = name;
    return true;
}
