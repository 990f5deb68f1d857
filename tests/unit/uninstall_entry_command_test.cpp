// From the folder the user typed to the paths an install writes and the
// command the installed-programs list will run.
#include "install/install_paths.h"
#include "install/uninstall_entry_command.h"

#include <gtest/gtest.h>

#include "case_names.h"

#include <string>

namespace {

InstallPaths g_paths;           // static like the program's own
UninstallCommand g_command;

struct FolderCase {
    const char* what;
    std::wstring installDir;
    std::wstring mainExe;
    std::wstring uninstaller;
    std::wstring command;
};

class InstallPathsAndCommandTest : public testing::TestWithParam<FolderCase> {};

TEST_P(InstallPathsAndCommandTest, GivesPathsAndQuotedCommand)
{
    const FolderCase& c = GetParam();
    g_paths.installDir.assign(c.installDir.c_str());
    ComposeInstallPaths(g_paths);
    ComposeUninstallCommand(g_command, g_paths.uninstallerPath.text);

    EXPECT_EQ(std::wstring(g_paths.installDir.text), c.installDir) << c.what;
    EXPECT_EQ(std::wstring(g_paths.mainExePath.text), c.mainExe) << c.what;
    EXPECT_EQ(std::wstring(g_paths.uninstallerPath.text), c.uninstaller) << c.what;
    EXPECT_EQ(std::wstring(g_command.text), c.command) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallPathsAndCommandTest,
    testing::Values(
        FolderCase{"fallback folder", L"C:\\Tarnwhistle", L"C:\\Tarnwhistle\\Tarnwhistle.exe",
                   L"C:\\Tarnwhistle\\Uninstall.exe",
                   L"\"C:\\Tarnwhistle\\Uninstall.exe\" --uninstall"},
        FolderCase{"spaces and Chinese stay inside one pair of quotes",
                   L"C:\\游戏 目录\\Tarn whistle", L"C:\\游戏 目录\\Tarn whistle\\Tarnwhistle.exe",
                   L"C:\\游戏 目录\\Tarn whistle\\Uninstall.exe",
                   L"\"C:\\游戏 目录\\Tarn whistle\\Uninstall.exe\" --uninstall"},
        FolderCase{"typed trailing backslash kept in the folder, not doubled in paths",
                   L"D:\\Games\\", L"D:\\Games\\Tarnwhistle.exe", L"D:\\Games\\Uninstall.exe",
                   L"\"D:\\Games\\Uninstall.exe\" --uninstall"},
        FolderCase{"trailing slash counts as the separator", L"D:/Games/",
                   L"D:/Games/Tarnwhistle.exe", L"D:/Games/Uninstall.exe",
                   L"\"D:/Games/Uninstall.exe\" --uninstall"},
        FolderCase{"drive root", L"E:\\", L"E:\\Tarnwhistle.exe", L"E:\\Uninstall.exe",
                   L"\"E:\\Uninstall.exe\" --uninstall"},
        FolderCase{"blanks are a folder name, used as typed", L"   ", L"   \\Tarnwhistle.exe",
                   L"   \\Uninstall.exe", L"\"   \\Uninstall.exe\" --uninstall"},
        FolderCase{"shell-special characters are not escaped or expanded",
                   L"C:\\a&b %PATH% ^!(x);,=", L"C:\\a&b %PATH% ^!(x);,=\\Tarnwhistle.exe",
                   L"C:\\a&b %PATH% ^!(x);,=\\Uninstall.exe",
                   L"\"C:\\a&b %PATH% ^!(x);,=\\Uninstall.exe\" --uninstall"},
        FolderCase{"relative folder", L"Tarnwhistle", L"Tarnwhistle\\Tarnwhistle.exe",
                   L"Tarnwhistle\\Uninstall.exe",
                   L"\"Tarnwhistle\\Uninstall.exe\" --uninstall"}),
    case_names::Short());

TEST(InstallPathsAndCommandLimits, LongestFieldTextGivesWholePathsAndCommand)
{
    // The field gives at most 1023 units; every derived text still fits whole.
    const std::wstring folder = L"C:\\" + std::wstring(1020, L'x');
    g_paths.installDir.assign(folder.c_str());
    EXPECT_EQ(g_paths.installDir.length(), 1023u);
    ComposeInstallPaths(g_paths);
    ComposeUninstallCommand(g_command, g_paths.uninstallerPath.text);

    EXPECT_EQ(std::wstring(g_paths.mainExePath.text), folder + L"\\Tarnwhistle.exe");
    EXPECT_EQ(std::wstring(g_paths.uninstallerPath.text), folder + L"\\Uninstall.exe");
    EXPECT_EQ(std::wstring(g_command.text), L"\"" + folder + L"\\Uninstall.exe\" --uninstall");
}

struct CommandLimitCase {
    const char* what;
    unsigned pathUnits;
    std::wstring expectedTail;
    unsigned expectedLength;
};

class UninstallCommandLimitTest : public testing::TestWithParam<CommandLimitCase> {};

TEST_P(UninstallCommandLimitTest, CutsOnlyPastTheCapacity)
{
    const CommandLimitCase& c = GetParam();
    const std::wstring path(c.pathUnits, L'p');
    ComposeUninstallCommand(g_command, path.c_str());
    const std::wstring text(g_command.text);
    EXPECT_EQ(text.size(), c.expectedLength) << c.what;
    EXPECT_EQ(text.front(), L'"') << c.what;
    ASSERT_GE(text.size(), c.expectedTail.size()) << c.what;
    EXPECT_EQ(text.substr(text.size() - c.expectedTail.size()), c.expectedTail) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Capacity, UninstallCommandLimitTest,
    testing::Values(
        CommandLimitCase{"longest path buffer fits whole", 1199, L"p\" --uninstall", 1213},
        CommandLimitCase{"flag cut at the 1399th unit", 1390, L"p\" --unin", 1399},
        CommandLimitCase{"path alone fills the text", 1500, L"pppp", 1399},
        CommandLimitCase{"empty path still quoted", 0, L"\"\" --uninstall", 14}),
    case_names::Short());

}  // namespace
