#include "setup/default_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DefaultInstallDir, LocalAppDataOrFallback)
{
    static PathBuffer path;
    ComposeDefaultInstallDir(path, L"C:\\users\\me\\AppData\\Local");
    EXPECT_EQ(std::wstring(path.text), L"C:\\users\\me\\AppData\\Local\\Programs\\Tarnwhistle");
    ComposeDefaultInstallDir(path, L"C:\\users\\me\\AppData\\Local\\");
    EXPECT_EQ(std::wstring(path.text), L"C:\\users\\me\\AppData\\Local\\Programs\\Tarnwhistle");
    ComposeDefaultInstallDir(path, L"");
    EXPECT_EQ(std::wstring(path.text), L"C:\\Tarnwhistle");
    ComposeDefaultInstallDir(path, nullptr);
    EXPECT_EQ(std::wstring(path.text), L"C:\\Tarnwhistle");
}

}  // namespace
