// Which paths an uninstall deletes for the archive's names, and how far it
// climbs when it removes the folders made for them.
#include "installation/owned_files.h"

#include <gtest/gtest.h>

#include "case_names.h"

#include <string>
#include <vector>

namespace {

PathBuffer g_path;  // static like the program's own

struct NameCase {
    const wchar_t* name;
    bool accepted;
};

class OwnedNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(OwnedNameTest, ComposesOnlyPathsInsideTheFolder)
{
    const NameCase& c = GetParam();
    bool accepted = ComposeOwnedPath(g_path, L"C:\\Games\\Tarn", c.name);
    EXPECT_EQ(accepted, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(std::wstring(g_path.text), std::wstring(L"C:\\Games\\Tarn\\") + c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OwnedNameTest,
    testing::Values(NameCase{L"Tarnwhistle.exe", true}, NameCase{L"html\\index.html", true},
                    NameCase{L"html\\js\\app.min.js", true}, NameCase{L".hidden", true},
                    NameCase{L"a..b", true}, NameCase{L"..a", true}, NameCase{L"\u00e9t\u00e9.txt", true},
                    NameCase{L"", false}, NameCase{L"..", false}, NameCase{L"..\\x", false},
                    NameCase{L"a\\..\\..\\x", false}, NameCase{L".", false}, NameCase{L"a\\.\\b", false},
                    NameCase{L"... ", false}, NameCase{L"a\\.. \\b", false}, NameCase{L"\\x", false},
                    NameCase{L"/x", false}, NameCase{L"a\\\\b", false}, NameCase{L"a\\", false},
                    NameCase{L"C:x", false}, NameCase{L"D:\\x", false}, NameCase{L"file:stream", false},
                    NameCase{L"a*b", false}, NameCase{L"a?b", false}, NameCase{L"a\"b", false},
                    NameCase{L"a<b", false}, NameCase{L"a>b", false}, NameCase{L"a|b", false},
                    NameCase{L"a\x01b", false}, NameCase{L"a\nb", false}),
    case_names::Short());

TEST(OwnedPath, FolderEndingInSeparatorGetsNoSecondOne)
{
    ASSERT_TRUE(ComposeOwnedPath(g_path, L"C:\\Games\\", L"a.txt"));
    EXPECT_EQ(std::wstring(g_path.text), L"C:\\Games\\a.txt");
}

TEST(OwnedPath, PathThatWouldBeCutIsRefused)
{
    // PathBuffer holds 1199 units: a path of exactly 1199 is whole, one more is not.
    std::wstring folder = L"C:\\" + std::wstring(1100, L'f');
    std::wstring fits(1199 - folder.size() - 1, L'n');
    EXPECT_TRUE(ComposeOwnedPath(g_path, folder.c_str(), fits.c_str()));
    EXPECT_EQ(g_path.length(), 1199u);
    std::wstring over = fits + L"n";
    EXPECT_FALSE(ComposeOwnedPath(g_path, folder.c_str(), over.c_str()));
    EXPECT_FALSE(ComposeOwnedPath(g_path, L"", L"a.txt"));
}

std::vector<std::wstring> Climb(const std::wstring& folder, const std::wstring& name)
{
    std::vector<std::wstring> visited;
    EXPECT_TRUE(ComposeOwnedPath(g_path, folder.c_str(), name.c_str()));
    while (CutToParentInside(g_path, static_cast<unsigned>(folder.size()))) {
        visited.push_back(g_path.text);
    }
    return visited;
}

TEST(OwnedFolders, ClimbStopsBelowTheInstallFolder)
{
    EXPECT_EQ(Climb(L"C:\\T", L"a.txt"), std::vector<std::wstring>{});
    EXPECT_EQ(Climb(L"C:\\T", L"html\\index.html"), std::vector<std::wstring>{L"C:\\T\\html"});
    EXPECT_EQ(Climb(L"C:\\T", L"html\\js\\lib\\x.js"),
              (std::vector<std::wstring>{L"C:\\T\\html\\js\\lib", L"C:\\T\\html\\js", L"C:\\T\\html"}));
    // The install folder's own separators are never cut at.
    EXPECT_EQ(Climb(L"C:\\a\\b\\c", L"d\\e"), std::vector<std::wstring>{L"C:\\a\\b\\c\\d"});
    EXPECT_EQ(Climb(L"C:\\a\\b\\", L"d\\e"), std::vector<std::wstring>{L"C:\\a\\b\\d"});
}

}  // namespace

namespace {

struct ProgramNameCase {
    const wchar_t* name;
    bool program;
    bool exe;
};

class ProgramNameTest : public testing::TestWithParam<ProgramNameCase> {};

TEST_P(ProgramNameTest, TellsProgramFilesByTheirEnding)
{
    const ProgramNameCase& c = GetParam();
    EXPECT_EQ(IsProgramFileName(c.name), c.program);
    EXPECT_EQ(IsExeName(c.name), c.exe);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProgramNameTest,
    testing::Values(ProgramNameCase{L"Tarnwhistle.exe", true, true},
                    ProgramNameCase{L"WebHost.EXE", true, true},
                    ProgramNameCase{L"bin\\Host.Exe", true, true},
                    ProgramNameCase{L"WebView2Loader.dll", true, false},
                    ProgramNameCase{L"runtimes\\x86\\native\\WebView2Loader.DLL", true, false},
                    ProgramNameCase{L"readme.txt", false, false},
                    ProgramNameCase{L"exe", false, false},
                    ProgramNameCase{L".exe", false, false},
                    ProgramNameCase{L"bin\\.dll", false, false},
                    ProgramNameCase{L"a.exe.config", false, false},
                    ProgramNameCase{L"a.exe\\b.txt", false, false},
                    ProgramNameCase{L"a.ex", false, false},
                    ProgramNameCase{L"setup.\u00e9xe", false, false}));

}  // namespace
