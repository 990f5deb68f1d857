#include "ground/bounded_text.h"

#include <gtest/gtest.h>

#include "case_names.h"

#include <string>

namespace {

std::wstring Repeat(wchar_t unit, unsigned count)
{
    return std::wstring(count, unit);
}

PathBuffer g_path;  // static like the program's own buffers

struct JoinCase {
    const char* what;
    std::wstring folder;
    std::wstring name;
    std::wstring expected;
};

class JoinTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinTest, GivesExpectedPath)
{
    const JoinCase& c = GetParam();
    g_path.join(c.folder.c_str(), c.name.c_str());
    EXPECT_EQ(std::wstring(g_path.text), c.expected) << c.what;
    EXPECT_LE(g_path.length(), 1199u);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, JoinTest,
    testing::Values(
        JoinCase{"plain folder gets one backslash", L"C:\\Games", L"a.exe", L"C:\\Games\\a.exe"},
        JoinCase{"trailing backslash kept, no second one", L"C:\\Games\\", L"a.exe",
                 L"C:\\Games\\a.exe"},
        JoinCase{"trailing slash counts as a separator", L"C:/Games/", L"a.exe",
                 L"C:/Games/a.exe"},
        JoinCase{"drive root", L"C:\\", L"a.exe", L"C:\\a.exe"},
        JoinCase{"empty folder gives the bare name", L"", L"a.exe", L"a.exe"},
        JoinCase{"1197-unit folder keeps the separator and one unit of the name",
                 Repeat(L'x', 1197), L"ab", Repeat(L'x', 1197) + L"\\a"},
        JoinCase{"1198-unit folder keeps the separator only", Repeat(L'x', 1198), L"ab",
                 Repeat(L'x', 1198) + L"\\"},
        JoinCase{"1199-unit folder stays unchanged", Repeat(L'x', 1199), L"ab",
                 Repeat(L'x', 1199)},
        JoinCase{"over-long folder is cut to 1199 units", Repeat(L'x', 1500), L"ab",
                 Repeat(L'x', 1199)},
        JoinCase{"1198-unit folder ending in a separator takes one unit of the name",
                 Repeat(L'x', 1197) + L"\\", L"ab", Repeat(L'x', 1197) + L"\\a"},
        JoinCase{"Chinese names are units like any other", L"C:\\游戏", L"塔恩维斯尔.lnk",
                 L"C:\\游戏\\塔恩维斯尔.lnk"}),
    case_names::Short());

TEST(BoundedText, AppendOnFullTextLeavesItUnchangedAndTerminated)
{
    BoundedText<4> text;
    for (wchar_t& unit : text.text) unit = L'#';
    text.assign(L"abcdef");
    EXPECT_EQ(std::wstring(text.text), L"abc");
    text.append(L"z");
    EXPECT_EQ(std::wstring(text.text), L"abc");
    EXPECT_EQ(text.text[3], 0);
    text.appendSeparator();
    EXPECT_EQ(std::wstring(text.text), L"abc");
}

TEST(BoundedText, AppendSeparatorNeedsTextAndRoom)
{
    BoundedText<4> text;
    text.assign(L"");
    text.appendSeparator();
    EXPECT_EQ(std::wstring(text.text), L"");
    text.assign(L"ab");
    text.appendSeparator();
    EXPECT_EQ(std::wstring(text.text), L"ab\\");
    text.appendSeparator();
    EXPECT_EQ(std::wstring(text.text), L"ab\\");
}

TEST(BoundedText, AssignNullLeavesEmptyText)
{
    BoundedText<8> text;
    text.assign(L"abc");
    text.assign(nullptr);
    EXPECT_EQ(text.length(), 0u);
}

TEST(BoundedText, CutAtLastBackslash)
{
    PathBuffer& path = g_path;
    path.assign(L"C:\\Games\\Tarnwhistle\\Uninstall.exe");
    EXPECT_EQ(path.cutAtLastBackslash(), 20);
    EXPECT_EQ(std::wstring(path.text), L"C:\\Games\\Tarnwhistle");

    path.assign(L"C:\\Uninstall.exe");
    EXPECT_EQ(path.cutAtLastBackslash(), 2);
    EXPECT_EQ(std::wstring(path.text), L"C:");

    path.assign(L"C:/Games/Uninstall.exe");
    EXPECT_EQ(path.cutAtLastBackslash(), -1);
    EXPECT_EQ(std::wstring(path.text), L"C:/Games/Uninstall.exe");

    path.assign(L"");
    EXPECT_EQ(path.cutAtLastBackslash(), -1);
}

struct CaseCompare {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
};

TEST(EqualsIgnoringAsciiCase, FoldsOnlyAToZ)
{
    const CaseCompare cases[] = {
        {L"C:\\Games\\Uninstall.exe", L"c:\\GAMES\\uninstall.EXE", true},
        {L"", L"", true},
        {L"abc", L"abcd", false},
        {L"abcd", L"abc", false},
        {L"C:\\Spiele\\Ä", L"C:\\Spiele\\ä", false},    // accented Latin letter
        {L"C:\\Игры", L"C:\\игры", false},              // Cyrillic
        {L"C:\\Games\\x", L"C:/Games/x", false},        // separators are not folded
        {L"[\\]^_`", L"[\\]^_`", true},                 // between 'Z' and 'a': not letters
        {L"@", L"`", false},
        {L"塔恩维斯尔", L"塔恩维斯尔", true},
    };
    for (const CaseCompare& c : cases) {
        EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << "'" << testing::PrintToString(std::wstring(c.a)) << "' vs '" << testing::PrintToString(std::wstring(c.b)) << "'";
    }
}

}  // namespace
