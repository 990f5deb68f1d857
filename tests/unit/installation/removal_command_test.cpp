// The hidden removal's command line, read back the way the command
// interpreter reads a line given with /s /c: percent expansion first (command
// line rules: an undefined reference stays as written), then quotes, carets,
// '&' separators and the parentheses of blocks, the arguments with their
// quotes removed.
// The model follows the interpreter's documented rules, not the composer, so a
// folder name that would reach `del` or `rd` changed fails here.
#include "installation/removal_command.h"

#include <gtest/gtest.h>

#include "case_names.h"

#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace {

RemovalCommand g_line;  // static like the program's own

const wchar_t kSystemDir[] = L"C:\\WINDOWS\\system32";

std::wstring Upper(std::wstring text)
{
    for (wchar_t& unit : text) {
        unit = static_cast<wchar_t>(std::towupper(unit));
    }
    return text;
}

// An environment in which a wrong expansion shows: the usual variables, and
// ones named like the words the test folders use.
const std::map<std::wstring, std::wstring>& Environment()
{
    static const std::map<std::wstring, std::wstring> environment = {
        {L"PATH", L"C:\\WINDOWS\\system32;C:\\WINDOWS"},
        {L"TEMP", L"C:\\Temp"},
        {L"CD", L"C:\\Temp"},
        {L"A", L"expanded-a"},
        {L"B", L"expanded-b"},
        {L"X", L"expanded-x"},
        {L"RANDOM", L"4711"},
        {L"=C:", L"C:\\Temp"},
    };
    return environment;
}

// Percent expansion on the command line. `rescanClosing` chooses what follows
// an undefined reference: scanning on after the closing '%' or from it (the
// closing '%' may then open the next reference). Either must leave our line
// alone, so both are tried.
std::wstring ExpandPercents(const std::wstring& text, bool rescanClosing)
{
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'%') {
            out += text[i++];
            continue;
        }
        size_t close = text.find(L'%', i + 1);
        if (close == std::wstring::npos) {
            out += text.substr(i);
            break;
        }
        std::wstring reference = text.substr(i + 1, close - i - 1);
        std::wstring name = reference.substr(0, reference.find(L':'));
        auto found = Environment().find(Upper(name));
        if (!name.empty() && found != Environment().end()) {
            out += found->second;  // modifiers are not modelled: any expansion is a fault
            i = close + 1;
        } else if (rescanClosing) {
            out += text.substr(i, close - i);
            i = close;
        } else {
            out += text.substr(i, close - i + 1);
            i = close + 1;
        }
    }
    return out;
}

// The line's words as the interpreter reads them: outside quotes, blanks,
// ',', ';' and '=' part arguments, '&', '(' and ')' are words of their own
// (command separators and blocks), and a caret takes the next unit
// literally; quotes are removed and join what they touch into one argument.
std::vector<std::wstring> Words(const std::wstring& text)
{
    std::vector<std::wstring> words;
    std::wstring current;
    bool quoted = false, inWord = false;
    auto end = [&] {
        if (inWord) words.push_back(current);
        current.clear();
        inWord = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (unit == L'"') {
            quoted = !quoted;
            inWord = true;
        } else if (quoted) {
            current += unit;
        } else if (unit == L'^' && i + 1 < text.size()) {
            current += text[++i];
            inWord = true;
        } else if (unit == L'&' || unit == L'(' || unit == L')') {
            end();
            words.push_back(std::wstring(1, unit));
        } else if (unit == L' ' || unit == L'\t' || unit == L',' || unit == L';' || unit == L'=') {
            end();
        } else {
            current += unit;
            inWord = true;
        }
    }
    end();
    EXPECT_FALSE(quoted) << "unbalanced quotes in the line";
    return words;
}

std::vector<std::wstring> Interpret(const std::wstring& line, bool rescanClosing)
{
    const std::wstring head = L"cmd.exe /d /e:on /v:off /s /c ";
    EXPECT_EQ(line.compare(0, head.size(), head), 0) << "switches";
    std::wstring rest = line.substr(head.size());
    // /s: the first and the last double quote go, nothing else changes.
    EXPECT_EQ(rest.front(), L'"');
    rest.erase(0, 1);
    size_t last = rest.rfind(L'"');
    EXPECT_NE(last, std::wstring::npos);
    rest.erase(last, 1);
    return Words(ExpandPercents(rest, rescanClosing));
}

// The words the line must come to: the loop's skeleton, the paths each one
// word, unchanged.
std::vector<std::wstring> ExpectedWords(const std::wstring& systemDir, const std::wstring& folder,
                                        const std::wstring& name, const std::wstring& alsoName)
{
    const std::wstring retired = folder + L"\\" + name;
    std::vector<std::wstring> w = {L"set", L"TWGONE=", L"&", L"set", L"TWSEEN=", L"&", L"for", L"/l", L"%i",
                                   L"in", L"(", L"1", L"1", L"60", L")", L"do", L"(",
                                   L"(", L"if", L"not", L"defined", L"TWGONE", systemDir + L"\\ping.exe",
                                   L"-n", L"2", L"127.0.0.1", L">nul", L")", L"&",
                                   L"(", L"if", L"not", L"defined", L"TWSEEN", L"if", L"%i", L"geq", L"10",
                                   L"set", L"TWGONE=1", L")", L"&",
                                   L"(", L"if", L"not", L"defined", L"TWGONE", L"if", L"exist", retired,
                                   L"set", L"TWSEEN=1", L")", L"&",
                                   L"(", L"if", L"not", L"defined", L"TWGONE", L"if", L"defined", L"TWSEEN",
                                   L"del", L"/f", L"/q", retired};
    if (!alsoName.empty()) w.push_back(folder + L"\\" + alsoName);
    for (const wchar_t* word : {L")", L"&", L"(", L"if", L"not", L"defined", L"TWGONE", L"if", L"defined",
                                L"TWSEEN", L"if", L"not", L"exist"}) {
        w.push_back(word);
    }
    w.push_back(retired);
    for (const wchar_t* word : {L"set", L"TWGONE=1", L")", L")", L"&", L"rd"}) w.push_back(word);
    w.push_back(folder);
    return w;
}

void ExpectRemoves(const std::wstring& folder, const std::wstring& systemDir = kSystemDir,
                   const std::wstring& alsoName = L"")
{
    ASSERT_TRUE(ComposeRemovalCommand(g_line, systemDir.c_str(), folder.c_str(), L"Uninstall.exe",
                                      alsoName.empty() ? nullptr : alsoName.c_str()));
    std::wstring line = g_line.text;
    // What makes percent signs safe: none is followed by anything but a
    // quote, but for the loop's own variable, at its two places.
    const size_t loopVariable = line.find(L"for /l %i ");
    const size_t graceTest = line.find(L"if %i geq ");
    ASSERT_NE(loopVariable, std::wstring::npos);
    ASSERT_NE(graceTest, std::wstring::npos);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == L'%' && i != loopVariable + 7 && i != graceTest + 3) {
            ASSERT_LT(i + 1, line.size());
            EXPECT_EQ(line[i + 1], L'"') << "at " << i;
        }
    }
    for (bool rescanClosing : {false, true}) {
        SCOPED_TRACE(rescanClosing ? "rescan from the closing %" : "scan on after it");
        EXPECT_EQ(Interpret(line, rescanClosing), ExpectedWords(systemDir, folder, L"Uninstall.exe", alsoName));
    }
}

TEST(RemovalCommand, PlainFolderGivesTheDocumentedLine)
{
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\Games\\Tarnwhistle", L"Uninstall.exe"));
    const std::wstring r = L"\"C:\\Games\\Tarnwhistle\\Uninstall.exe\"";
    EXPECT_EQ(std::wstring(g_line.text),
              L"cmd.exe /d /e:on /v:off /s /c \"set \"TWGONE=\" & set \"TWSEEN=\" & for /l %i in (1,1,60) do ("
              L"(if not defined TWGONE \"C:\\WINDOWS\\system32\\ping.exe\" -n 2 127.0.0.1 >nul)"
              L" & (if not defined TWSEEN if %i geq 10 set \"TWGONE=1\")"
              L" & (if not defined TWGONE if exist " + r + L" set \"TWSEEN=1\")"
              L" & (if not defined TWGONE if defined TWSEEN del /f /q " + r + L")"
              L" & (if not defined TWGONE if defined TWSEEN if not exist " + r + L" set \"TWGONE=1\"))"
              L" & rd \"C:\\Games\\Tarnwhistle\"\"");
}

TEST(RemovalCommand, SecondNameIsDeletedWithTheFirst)
{
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\Games", L"Uninstall.exe.delete",
                                      L"Uninstall.exe.old"));
    EXPECT_NE(std::wstring(g_line.text).find(
                  L"del /f /q \"C:\\Games\\Uninstall.exe.delete\" \"C:\\Games\\Uninstall.exe.old\")"),
              std::wstring::npos);
    ExpectRemoves(L"C:\\g\\a%PATH%b & (x)", kSystemDir, L"Uninstall.exe.old2");
    EXPECT_FALSE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\Games", L"Uninstall.exe", L"a\"b"));
    EXPECT_FALSE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\Games", L"Uninstall.exe", L""));
}

TEST(RemovalCommand, PercentIsKeptOutsideTheQuotes)
{
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\a%PATH%b", L"Uninstall.exe"));
    std::wstring line = g_line.text;
    EXPECT_NE(line.find(L"rd \"C:\\a\"%\"PATH\"%\"b\"\""), std::wstring::npos) << line;
}

class RemovalFolderTest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(RemovalFolderTest, ReachesDelAndRdUnchanged)
{
    ExpectRemoves(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    SpecialNames, RemovalFolderTest,
    testing::Values(L"C:\\Users\\me\\AppData\\Local\\Programs\\Tarnwhistle",
                    L"C:\\Program Files (x86)\\My  Games\\Tarn whistle ",
                    L"C:\\g\\%PATH%", L"C:\\g\\a%PATH%b", L"C:\\g\\%A%%B%", L"C:\\g\\%",
                    L"C:\\g\\%x", L"C:\\g\\x%", L"C:\\g\\%%", L"C:\\g\\%%A%%", L"C:\\g\\%%%",
                    L"C:\\g\\a%b%c%x", L"C:\\g\\%CD%", L"C:\\g\\%RANDOM%", L"C:\\g\\%=C:%",
                    L"C:\\g\\%PATH:~0,3%", L"C:\\g\\%PATH:a=b%", L"C:\\g\\%~dp0",
                    L"C:\\g\\%0 %1", L"C:\\g\\!PATH!", L"C:\\g\\x!A!y!", L"C:\\g\\^",
                    L"C:\\g\\a^^b^", L"C:\\g\\&", L"C:\\g\\a & del x", L"C:\\g\\(", L"C:\\g\\)",
                    L"C:\\g\\(x) & (y)", L"C:\\g\\;", L"C:\\g\\,", L"C:\\g\\=", L"C:\\g\\a;b,c=d",
                    L"C:\\g\\>nul", L"C:\\g\\a|b<c", L"C:\\游戏\\塔恩维斯尔 %TEMP% !TEMP!",
                    L"D:\\@echo", L"\\\\server\\share\\games\\%A%"),
    case_names::Short());

TEST(RemovalCommand, SpecialSystemFolderIsQuotedToo)
{
    ExpectRemoves(L"C:\\Games\\Tarnwhistle", L"C:\\Win %A% (&)");
}

// The line holds 2047 units and a terminator. The folder is written four
// times (five with a second name), each '%' of it as three units: each unit
// of the folder costs four units of the line, each '%' twelve.
std::wstring Folder(unsigned units, wchar_t fill)
{
    return L"C:\\" + std::wstring(units - 3, fill);
}

// The longest folder "C:\" then `fill` units that the composer still takes,
// found by trying each length in turn.
unsigned LongestAccepted(wchar_t fill)
{
    static RemovalCommand line;
    unsigned longest = 0;
    for (unsigned units = 4; units < RemovalCommand::kCapacity; ++units) {
        if (!ComposeRemovalCommand(line, kSystemDir, Folder(units, fill).c_str(), L"Uninstall.exe")) {
            break;
        }
        longest = units;
    }
    return longest;
}

TEST(RemovalCommand, EachFolderUnitCostsFourUnitsAndEachPercentTwelve)
{
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\ab", L"Uninstall.exe"));
    const unsigned base = g_line.length();
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\abc", L"Uninstall.exe"));
    EXPECT_EQ(g_line.length(), base + 4);
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\ab%", L"Uninstall.exe"));
    EXPECT_EQ(g_line.length(), base + 12);
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\ab", L"Uninstall.exe", L"x"));
    const unsigned withSecond = g_line.length();
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\abc", L"Uninstall.exe", L"x"));
    EXPECT_EQ(g_line.length(), withSecond + 5);
}

TEST(RemovalCommand, LongestFittingFolderIsComposedWhole)
{
    const unsigned longest = LongestAccepted(L'x');
    ASSERT_GT(longest, 4u);
    const std::wstring folder = Folder(longest, L'x');
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, folder.c_str(), L"Uninstall.exe"));
    // Refused only once the line is full: one unit more of folder, four more
    // of line, would not fit.
    EXPECT_LE(g_line.length(), 2047u);
    EXPECT_GT(g_line.length() + 4, 2047u);
    ExpectRemoves(folder);
}

struct TooLongCase {
    const char* what;
    std::wstring folder;
};

class RemovalTooLongTest : public testing::TestWithParam<TooLongCase> {};

TEST_P(RemovalTooLongTest, IsRefusedNotCut)
{
    g_line.assign(L"left over");
    EXPECT_FALSE(ComposeRemovalCommand(g_line, kSystemDir, GetParam().folder.c_str(), L"Uninstall.exe"));
    EXPECT_EQ(std::wstring(g_line.text), L"");
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, RemovalTooLongTest,
    testing::Values(
        TooLongCase{"one unit over", Folder(LongestAccepted(L'x') + 1, L'x')},
        TooLongCase{"percents make a short folder long", Folder(LongestAccepted(L'%') + 1, L'%')},
        // The longest folder an own path of 1023 units can give: 1009 units.
        TooLongCase{"longest own-path folder", L"C:\\" + std::wstring(1006, L'y')},
        TooLongCase{"longest own-path folder, all percents", L"C:\\" + std::wstring(1006, L'%')}),
    case_names::Short());

TEST(RemovalCommand, UnquotableInputsAreRefused)
{
    const wchar_t* folders[] = {L"", L"C:\\a\"b", L"C:\\a\nb", L"C:\\a\rb", L"C:\\a\tb"};
    for (const wchar_t* folder : folders) {
        EXPECT_FALSE(ComposeRemovalCommand(g_line, kSystemDir, folder, L"Uninstall.exe"));
        EXPECT_EQ(g_line.length(), 0u);
    }
    EXPECT_FALSE(ComposeRemovalCommand(g_line, L"", L"C:\\Games", L"Uninstall.exe"));
    EXPECT_FALSE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\Games", L""));
    EXPECT_FALSE(ComposeRemovalCommand(g_line, nullptr, L"C:\\Games", L"Uninstall.exe"));
}

TEST(RemovalCommand, DeletesTheRunningFileUnderItsOwnSpelling)
{
    ASSERT_TRUE(ComposeRemovalCommand(g_line, kSystemDir, L"C:\\Games", L"UNINSTALL.EXE"));
    EXPECT_NE(std::wstring(g_line.text).find(L"del /f /q \"C:\\Games\\UNINSTALL.EXE\""),
              std::wstring::npos);
}

}  // namespace
