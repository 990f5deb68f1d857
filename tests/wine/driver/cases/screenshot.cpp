// States of the installer for scripts/screenshot (`--state NAME` runs
// shot.NAME). Not tests: each brings the program into a state, hands the
// windows to show to ShotReady, and leaves when the picture is taken. To add a
// state, add a TW_TOOL(shot, name) here.
#include "common.h"

using namespace tw;

// The setup window as it first appears.
TW_TOOL(shot, window)
{
    SetupWindow w = StartSetup(SetupExe());
    ShotReady({w.main});
}

// The message that reports a finished install, over the window that shows the
// completion status. The game is not started afterwards.
TW_TOOL(shot, success)
{
    SetupWindow w = StartSetup(SetupExe());
    Click(w.launch);
    MessageBoxInfo box = ClickInstallForBox(w, 60000);
    TW_REQUIRE_EQ(box.text, std::wstring(kDoneBoxText));
    Settle(w.process);
    ShotReady({w.main, box.window});
}
