// Which own paths give a folder that uninstall mode may clear.
#include "uninstall/removal_folder.h"

#include <gtest/gtest.h>

#include "case_names.h"

#include <string>

namespace {

PathText g_folder;  // static like the program's own

struct FolderCase {
    const char* what;
    std::wstring ownPath;
    int reportedLength;  // -1: the path's own length, as a whole result gives
    bool accepted;
    std::wstring folder;
};

class InstallFolderDecisionTest : public testing::TestWithParam<FolderCase> {};

TEST_P(InstallFolderDecisionTest, Decides)
{
    const FolderCase& c = GetParam();
    // What the uninstaller hands over: a 1024-unit buffer, terminated at its end.
    static wchar_t own[1024];
    std::wstring path = c.ownPath.substr(0, 1023);
    std::copy(path.begin(), path.end(), own);
    own[path.size()] = 0;
    unsigned reported = c.reportedLength < 0 ? static_cast<unsigned>(c.ownPath.size())
                                             : static_cast<unsigned>(c.reportedLength);
    g_folder.assign(L"stale");
    const wchar_t* name = reinterpret_cast<const wchar_t*>(1);

    bool accepted = DeriveInstallFolder(own, reported, g_folder, &name);

    EXPECT_EQ(accepted, c.accepted) << c.what;
    EXPECT_EQ(std::wstring(g_folder.text), c.folder) << c.what;
    if (c.accepted) {
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name, own + path.rfind(L'\\') + 1) << c.what;
    } else {
        EXPECT_EQ(name, nullptr) << c.what;
    }
}

std::wstring LongPath(unsigned units)
{
    // "C:\" and 'a's up to the uninstaller's name, `units` long in all.
    const std::wstring tail = L"\\Uninstall.exe";
    return L"C:\\" + std::wstring(units - 3 - tail.size(), L'a') + tail;
}

INSTANTIATE_TEST_SUITE_P(
    OwnPaths, InstallFolderDecisionTest,
    testing::Values(
        FolderCase{"normal folder", L"C:\\Users\\me\\AppData\\Local\\Programs\\Tarnwhistle\\Uninstall.exe",
                   -1, true, L"C:\\Users\\me\\AppData\\Local\\Programs\\Tarnwhistle"},
        FolderCase{"file name in another letter case", L"D:\\Games\\Tarn\\UNINSTALL.EXE", -1, true,
                   L"D:\\Games\\Tarn"},
        FolderCase{"special characters are no reason to refuse",
                   L"C:\\g\\a%PATH%b !x! ^&();,= 塔恩\\Uninstall.exe", -1, true,
                   L"C:\\g\\a%PATH%b !x! ^&();,= 塔恩"},
        FolderCase{"doubled separator before the name", L"C:\\Games\\\\Uninstall.exe", -1, true,
                   L"C:\\Games"},
        FolderCase{"shortest accepted: one level below a root", L"C:\\a\\Uninstall.exe", -1, true,
                   L"C:\\a"},
        FolderCase{"folder on a share", L"\\\\server\\share\\Tarn\\Uninstall.exe", -1, true,
                   L"\\\\server\\share\\Tarn"},
        FolderCase{"long-path form", L"\\\\?\\C:\\Games\\Uninstall.exe", -1, true,
                   L"\\\\?\\C:\\Games"},
        FolderCase{"1023 units, whole", LongPath(1023), -1, true,
                   LongPath(1023).substr(0, 1023 - 14)},

        FolderCase{"no path at all", L"", 0, false, L""},
        FolderCase{"call failed", L"C:\\Games\\Uninstall.exe", 0, false, L""},
        FolderCase{"cut to the buffer (XP and later report the size)", LongPath(1100), 1024, false,
                   L""},
        FolderCase{"reported length disagrees with the text", L"C:\\Games\\Uninstall.exe", 5, false,
                   L""},
        FolderCase{"drive root", L"C:\\Uninstall.exe", -1, false, L""},
        FolderCase{"drive root with doubled separator", L"C:\\\\Uninstall.exe", -1, false, L""},
        FolderCase{"three units", L"C:x\\Uninstall.exe", -1, false, L""},
        FolderCase{"long-path drive root", L"\\\\?\\C:\\Uninstall.exe", -1, false, L""},
        FolderCase{"share root", L"\\\\server\\share\\Uninstall.exe", -1, false, L""},
        FolderCase{"server alone", L"\\\\server\\Uninstall.exe", -1, false, L""},
        FolderCase{"long-path share root", L"\\\\?\\UNC\\server\\share\\Uninstall.exe", -1, false,
                   L""},
        FolderCase{"no backslash", L"Uninstall.exe", -1, false, L""},
        // Relative paths, which calls would resolve against the working
        // folder: Wine's form of a program started from a share, and others.
        FolderCase{"a share as Wine reports it", L"UNC\\srv\\share\\Tarn\\Uninstall.exe", -1, false, L""},
        FolderCase{"relative to the working folder", L"Games\\Tarn\\Uninstall.exe", -1, false, L""},
        FolderCase{"relative to the drive's root", L"\\Games\\Tarn\\Uninstall.exe", -1, false, L""},
        FolderCase{"relative to the drive's working folder", L"C:Games\\Tarn\\Uninstall.exe", -1, false, L""},
        FolderCase{"only forward slashes", L"C:/Games/Uninstall.exe", -1, false, L""},
        FolderCase{"the setup program started with the flag", L"C:\\Users\\me\\Downloads\\TarnwhistleSetup.exe",
                   -1, false, L""},
        FolderCase{"a name that only starts like the uninstaller", L"C:\\Games\\Uninstall.exe.bak", -1,
                   false, L""},
        FolderCase{"case folding is ASCII only", L"C:\\Games\\Uninstall.EXE\u0130", -1, false, L""}),
    case_names::Short());

}  // namespace
