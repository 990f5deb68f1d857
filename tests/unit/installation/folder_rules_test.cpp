// Which typed install folders the installer uses; an accepted folder must
// also be one the uninstaller would clear.
#include "installation/folder_rules.h"
#include "uninstall/removal_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TypedFolder {
    const wchar_t* typed;
    bool accepted;
};

const TypedFolder kTypedFolders[] = {
    // Full paths.
    {L"C:\\Games\\Tarnwhistle", true},
    {L"c:\\games\\x", true},
    {L"Z:\\x", true},
    {L"C:\\Games\\Tarnwhistle\\", true},
    {L"C:/Games/Tarnwhistle", true},
    {L"C:\\Games/Mixed\\x/", true},
    {L"C:\\Games\\\\Doubled", true},
    {L"C:\\游戏 目录\\Tarn whistle", true},
    {L"C:\\ leading blank\\x", true},
    {L"C:\\.hidden-ish\\x", true},
    {L"C:\\a&b %PATH% ^!(x);,=\\Tarn whistle", true},
    {L"C:\\v1.2\\x", true},
    {L"\\\\server\\share\\x", true},
    {L"\\\\server\\share\\x\\", true},
    {L"//server/share/x", true},
    {L"\\\\192.168.1.1\\share\\games\\x", true},
    {L"\\\\server\\share\\\\x", true},
    // Relative to the current folder, or to the current drive's.
    {L"Games\\Rel", false},
    {L"Tarnwhistle", false},
    {L"   ", false},
    {L" C:\\x", false},
    {L".\\x", false},
    {L"..\\x", false},
    {L"C:Games\\X", false},
    {L"C:", false},
    {L"\\Games\\X", false},
    {L"/Games/X", false},
    {L"1:\\x", false},
    {L"CC:\\x", false},
    // Roots.
    {L"E:\\", false},
    {L"E:/", false},
    {L"E:", false},
    {L"E:\\\\", false},
    {L"E:\\/\\", false},
    {L"\\\\server\\share", false},
    {L"\\\\server\\share\\", false},
    {L"\\\\server\\share\\\\", false},
    {L"\\\\server", false},
    {L"\\\\server\\", false},
    {L"\\\\", false},
    {L"\\\\\\share\\x", false},
    {L"\\\\server\\\\x", false},
    // A level ending in a blank or a dot, at any level.
    {L"C:\\Games\\Space ", false},
    {L"C:\\Games\\Space \\x", false},
    {L"C:\\Games \\x", false},
    {L"C:\\Games\\Dot.", false},
    {L"C:\\Games.\\x", false},
    {L"C:\\Games\\x.\\", false},
    {L"C:\\Games\\.", false},
    {L"C:\\Games\\..", false},
    {L"C:\\Games\\..\\x", false},
    {L"C:\\Games\\.\\x", false},
    {L"C:\\ ", false},
    {L"C:\\Games\\x \\", false},
    {L"\\\\server.\\share\\x", false},
    {L"\\\\server\\share \\x", false},
    {L"\\\\server\\share\\x.", false},
    // Units no Windows name holds, which the uninstaller refuses too.
    {L"C:\\Ga\"mes\\x", false},
    {L"C:\\Games\\x\ty", false},
    {L"C:\\Games\\x\n", false},
    // The long-path and device forms.
    {L"\\\\?\\C:\\Games\\x", false},
    {L"\\\\?\\UNC\\server\\share\\x", false},
    {L"\\\\.\\C:\\Games\\x", false},
    {L"//?/C:/Games/x", false},
    {L"", false},
};

TEST(InstallFolderRules, TypedFolders)
{
    for (const TypedFolder& row : kTypedFolders) {
        SCOPED_TRACE(testing::Message() << "typed: [" << std::string(row.typed, row.typed + wcslen(row.typed)) << "]");
        EXPECT_EQ(IsUsableInstallFolder(row.typed), row.accepted);
    }
    EXPECT_FALSE(IsUsableInstallFolder(nullptr));
}

// What the installer accepts the installed uninstaller must be able to clear:
// otherwise the files would be left for good (a drive root once was).
TEST(InstallFolderRules, AcceptedFoldersCanBeUninstalled)
{
    static PathText folder;
    for (const TypedFolder& row : kTypedFolders) {
        if (!row.accepted) continue;
        SCOPED_TRACE(testing::Message() << "typed: [" << std::string(row.typed, row.typed + wcslen(row.typed)) << "]");
        std::wstring own = row.typed;
        if (own.back() != L'\\' && own.back() != L'/') own += L'\\';
        own += L"Uninstall.exe";
        // The system hands a started program its own path with '\' only.
        for (wchar_t& unit : own) if (unit == L'/') unit = L'\\';
        const wchar_t* name = nullptr;
        EXPECT_TRUE(DeriveInstallFolder(own.c_str(), static_cast<unsigned>(own.size()), folder, &name));
    }
}

TEST(InstallFolderRules, LongestFieldText)
{
    // 1023 units, as the field is read: still one folder.
    std::wstring folder = L"C:\\";
    while (folder.size() < 1023) folder += folder.size() % 100 == 0 ? L'\\' : L'a';
    folder.back() = L'z';
    EXPECT_TRUE(IsUsableInstallFolder(folder.c_str()));
}

}  // namespace
