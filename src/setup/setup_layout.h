// The setup window's fixed layout: its controls, their texts (from
// ground/texts.h) and positions, and the heading's size. Plain data and
// arithmetic, no system header, so the host's unit tests read the same table.
#pragma once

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

// Style bits from the system headers, restated so that this header needs
// none; setup_controls.cpp checks them against the real ones.
enum : unsigned long {
    kTabStop = 0x00010000UL,       // WS_TABSTOP
    kEditAutoHScroll = 0x0080UL,   // ES_AUTOHSCROLL
    kDefPushButton = 0x0001UL,     // BS_DEFPUSHBUTTON
    kAutoCheckBox = 0x0003UL,      // BS_AUTOCHECKBOX
};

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

// Bold heading at three halves of the body font's height, truncated toward zero.
int HeadingFontHeight(int bodyHeight);
