#include "entry/mode.h"

#include <gtest/gtest.h>

namespace {

struct ModeCase {
    const wchar_t* commandLine;
    bool uninstall;
};

TEST(IsUninstallCommandLine, PlainSubstringTest)
{
    const ModeCase cases[] = {
        {nullptr, false},
        {L"", false},
        {L"TarnwhistleSetup.exe", false},
        {L"\"C:\\Games\\Tarnwhistle\\Uninstall.exe\"", false},
        {L"\"C:\\Games\\Tarnwhistle\\Uninstall.exe\" --uninstall", true},
        {L"Uninstall.exe --uninstall", true},
        {L"--uninstall", true},
        {L"x ---uninstall", true},
        {L"x ----uninstall", true},
        {L"x --uninstallation", true},
        {L"\"C:\\a--uninstall\\TarnwhistleSetup.exe\"", true},
        {L"x \"--uninstall\"", true},
        {L"x --Uninstall", false},
        {L"x -uninstall", false},
        {L"x --uninstal", false},
        {L"x --un install", false},
        {L"x /uninstall", false},
        {L"x -–uninstall", false},  // an en dash is not a hyphen
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(IsUninstallCommandLine(c.commandLine), c.uninstall)
            << testing::PrintToString(c.commandLine ? std::wstring(c.commandLine) : L"(null)");
    }
}

TEST(IsUninstallCommandLine, StopsAtTheTerminator)
{
    // The flag lies beyond the terminator: it must not be found.
    const wchar_t line[] = L"setup.exe --uninst\0all";
    EXPECT_FALSE(IsUninstallCommandLine(line));
}

}  // namespace
