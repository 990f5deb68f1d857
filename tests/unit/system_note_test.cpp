#include "setup/system_note.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

}  // namespace
