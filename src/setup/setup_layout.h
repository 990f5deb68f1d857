// The setup window's fixed layout and the texts chosen from the system: plain
// data and arithmetic, no system calls.
#pragma once

#include "core/bounded_text.h"

#define IDC_INSTALL_DIR 101
#define IDC_BROWSE 102
#define IDC_DESKTOP_SHORTCUT 103
#define IDC_LAUNCH_AFTER 104
#define IDC_INSTALL 105
#define IDC_CANCEL 106
#define IDC_STATUS 107

inline constexpr int kClientWidth = 520;
inline constexpr int kClientHeight = 274;

enum ControlFont { kBodyFont, kHeadingFont };

struct ControlLayout {
    const wchar_t* className;
    const wchar_t* text;
    unsigned long extraStyle;  // beyond WS_CHILD | WS_VISIBLE
    short x, y, width, height;
    unsigned short id;
    unsigned char font;
};

// In creation order, which is also the Tab order.
inline constexpr int kControlCount = 10;
extern const ControlLayout kSetupControls[kControlCount];

enum SetupControlIndex {
    kHeadingIndex, kIntroIndex, kLocationLabelIndex, kInstallDirIndex, kBrowseIndex,
    kDesktopShortcutIndex, kLaunchAfterIndex, kStatusIndex, kInstallIndex, kCancelIndex
};

inline constexpr wchar_t kBrowseTitle[] = L"选择安装位置";

// Bold heading at three halves of the body font's height, truncated toward zero.
int HeadingFontHeight(int bodyHeight);

// The one-line note about the display mode the product will use.
const wchar_t* SystemNoteForMajorVersion(unsigned majorVersion);

// The local application-data folder, or null when the shell could not give
// one, becomes the initial install folder.
void ComposeDefaultInstallDir(PathBuffer& out, const wchar_t* localAppData);
