#include "setup/system_note.h"

const wchar_t* SystemNoteForMajorVersion(unsigned majorVersion)
{
    // The product's WebView2 window needs Vista's major version 6 or later.
    return majorVersion < 6 ? L"检测到 Windows XP 或更早系统，将使用浏览器模式。"
                            : L"检测到 Windows 7 或更新系统，将使用 WebView2 窗口。";
}
