#include "setup/setup_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HeadingFontHeight, ThreeHalvesTruncatedTowardZero)
{
    const struct {
        int body, heading;
    } cases[] = {{-12, -18}, {-13, -19}, {-11, -16}, {-1, -1}, {0, 0}, {12, 18}, {13, 19}};
    for (auto c : cases) {
        EXPECT_EQ(HeadingFontHeight(c.body), c.heading) << c.body;
    }
}

TEST(SystemNote, ByMajorVersion)
{
    const std::wstring xp = L"检测到 Windows XP 或更早系统，将使用浏览器模式。";
    const std::wstring modern = L"检测到 Windows 7 或更新系统，将使用 WebView2 窗口。";
    EXPECT_EQ(SystemNoteForMajorVersion(4), xp);
    EXPECT_EQ(SystemNoteForMajorVersion(5), xp);
    EXPECT_EQ(SystemNoteForMajorVersion(6), modern);  // Vista too
    EXPECT_EQ(SystemNoteForMajorVersion(10), modern);
    EXPECT_EQ(SystemNoteForMajorVersion(255), modern);
}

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
