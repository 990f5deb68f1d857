// From the folder the user typed to the paths an install writes.
#include "installation/install_paths.h"

#include <gtest/gtest.h>

#include "case_names.h"

#include <string>

namespace {

InstallPaths g_paths;  // static like the program's own

struct FolderCase {
    const char* what;
    std::wstring installDir;
    std::wstring mainExe;
    std::wstring uninstaller;
};

class InstallPathsTest : public testing::TestWithParam<FolderCase> {};

TEST_P(InstallPathsTest, GivesPathsInTheFolderAsTyped)
{
    const FolderCase& c = GetParam();
    g_paths.installDir.assign(c.installDir.c_str());
    ComposeInstallPaths(g_paths);

    EXPECT_EQ(std::wstring(g_paths.installDir.text), c.installDir) << c.what;
    EXPECT_EQ(std::wstring(g_paths.mainExePath.text), c.mainExe) << c.what;
    EXPECT_EQ(std::wstring(g_paths.uninstallerPath.text), c.uninstaller) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallPathsTest,
    testing::Values(
        FolderCase{"fallback folder", L"C:\\Tarnwhistle", L"C:\\Tarnwhistle\\Tarnwhistle.exe",
                   L"C:\\Tarnwhistle\\Uninstall.exe"},
        FolderCase{"spaces and Chinese are kept", L"C:\\游戏 目录\\Tarn whistle",
                   L"C:\\游戏 目录\\Tarn whistle\\Tarnwhistle.exe", L"C:\\游戏 目录\\Tarn whistle\\Uninstall.exe"},
        FolderCase{"typed trailing backslash kept in the folder, not doubled in paths",
                   L"D:\\Games\\", L"D:\\Games\\Tarnwhistle.exe", L"D:\\Games\\Uninstall.exe"},
        FolderCase{"trailing slash counts as the separator", L"D:/Games/",
                   L"D:/Games/Tarnwhistle.exe", L"D:/Games/Uninstall.exe"},
        FolderCase{"drive root", L"E:\\", L"E:\\Tarnwhistle.exe", L"E:\\Uninstall.exe"},
        FolderCase{"blanks are a folder name, used as typed", L"   ", L"   \\Tarnwhistle.exe",
                   L"   \\Uninstall.exe"},
        FolderCase{"shell-special characters are not escaped or expanded",
                   L"C:\\a&b %PATH% ^!(x);,=", L"C:\\a&b %PATH% ^!(x);,=\\Tarnwhistle.exe",
                   L"C:\\a&b %PATH% ^!(x);,=\\Uninstall.exe"},
        FolderCase{"relative folder", L"Tarnwhistle", L"Tarnwhistle\\Tarnwhistle.exe",
                   L"Tarnwhistle\\Uninstall.exe"}),
    case_names::Short());

TEST(InstallPathsLimits, LongestFieldTextGivesWholePaths)
{
    // The field gives at most 1023 units; every derived path still fits whole.
    const std::wstring folder = L"C:\\" + std::wstring(1020, L'x');
    g_paths.installDir.assign(folder.c_str());
    EXPECT_EQ(g_paths.installDir.length(), 1023u);
    ComposeInstallPaths(g_paths);

    EXPECT_EQ(std::wstring(g_paths.mainExePath.text), folder + L"\\Tarnwhistle.exe");
    EXPECT_EQ(std::wstring(g_paths.uninstallerPath.text), folder + L"\\Uninstall.exe");
}

}  // namespace
