#include "setup/setup_layout.h"

#include "ground/texts.h"

// Positions are exact, not a grid: the heading starts 3 pixels left of the
// other texts, and the location label's box runs 5 pixels into the edit field.
const ControlLayout kSetupControls[kControlCount] = {
    {L"STATIC", kSetupHeading, 0, 24, 18, 460, 32, 0, kHeadingFont},
    {L"STATIC", kSetupIntro, 0, 27, 56, 460, 20, 0, kBodyFont},
    {L"STATIC", kSetupLocationLabel, 0, 27, 94, 80, 20, 0, kBodyFont},
    {L"EDIT", L"", kTabStop | kEditAutoHScroll, 102, 90, 300, 24, IDC_INSTALL_DIR, kBodyFont},
    {L"BUTTON", kSetupBrowseButton, kTabStop, 410, 90, 78, 24, IDC_BROWSE, kBodyFont},
    {L"BUTTON", kSetupDesktopShortcutCheck, kTabStop | kAutoCheckBox, 102, 126, 220, 20,
     IDC_DESKTOP_SHORTCUT, kBodyFont},
    {L"BUTTON", kSetupLaunchAfterCheck, kTabStop | kAutoCheckBox, 102, 152, 260, 20,
     IDC_LAUNCH_AFTER, kBodyFont},
    {L"STATIC", L"", 0, 27, 198, 460, 20, IDC_STATUS, kBodyFont},
    {L"BUTTON", kSetupInstallButton, kTabStop | kDefPushButton, 372, 228, 114, 30, IDC_INSTALL, kBodyFont},
    {L"BUTTON", kSetupCancelButton, kTabStop, 282, 228, 78, 30, IDC_CANCEL, kBodyFont},
};

int HeadingFontHeight(int bodyHeight)
{
    return bodyHeight * 3 / 2;
}
