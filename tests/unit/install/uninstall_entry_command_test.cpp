// The command the installed-programs list runs to uninstall, from the
// uninstaller's path (install_paths_test.cpp has the path from the folder).
#include "install/uninstall_entry_command.h"

#include <gtest/gtest.h>

#include "case_names.h"

#include <string>

namespace {

UninstallCommand g_command;  // static like the program's own

struct PathCase {
    const char* what;
    std::wstring uninstaller;
    std::wstring command;
};

class UninstallCommandTest : public testing::TestWithParam<PathCase> {};

TEST_P(UninstallCommandTest, QuotesThePathWholeBeforeTheFlag)
{
    const PathCase& c = GetParam();
    ComposeUninstallCommand(g_command, c.uninstaller.c_str());
    EXPECT_EQ(std::wstring(g_command.text), c.command) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UninstallCommandTest,
    testing::Values(
        PathCase{"plain path", L"C:\\Tarnwhistle\\Uninstall.exe",
                 L"\"C:\\Tarnwhistle\\Uninstall.exe\" --uninstall"},
        PathCase{"spaces and Chinese stay inside one pair of quotes",
                 L"C:\\游戏 目录\\Tarn whistle\\Uninstall.exe",
                 L"\"C:\\游戏 目录\\Tarn whistle\\Uninstall.exe\" --uninstall"},
        PathCase{"slashes kept", L"D:/Games/Uninstall.exe", L"\"D:/Games/Uninstall.exe\" --uninstall"},
        PathCase{"drive root", L"E:\\Uninstall.exe", L"\"E:\\Uninstall.exe\" --uninstall"},
        PathCase{"blanks", L"   \\Uninstall.exe", L"\"   \\Uninstall.exe\" --uninstall"},
        PathCase{"shell-special characters are not escaped or expanded",
                 L"C:\\a&b %PATH% ^!(x);,=\\Uninstall.exe",
                 L"\"C:\\a&b %PATH% ^!(x);,=\\Uninstall.exe\" --uninstall"},
        PathCase{"relative path", L"Tarnwhistle\\Uninstall.exe",
                 L"\"Tarnwhistle\\Uninstall.exe\" --uninstall"},
        PathCase{"longest path a 1023-unit folder gives",
                 L"C:\\" + std::wstring(1020, L'x') + L"\\Uninstall.exe",
                 L"\"C:\\" + std::wstring(1020, L'x') + L"\\Uninstall.exe\" --uninstall"}),
    case_names::Short());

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
