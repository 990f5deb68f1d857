// States of the installer for scripts/screenshot (`--state NAME` runs
// shot.NAME). Not tests: each brings the program into a state, hands the
// windows to show to ShotReady, and leaves when the picture is taken. To add a
// state, add a TW_TOOL(shot, name) here.
#include "driver.h"

using namespace tw;

// The setup window as it first appears.
TW_TOOL(shot, window)
{
    Process setup = Launch(Quote(SetupExe()));
    HWND window = WaitTopWindow(setup, L"TarnwhistleSetup");
    TW_REQUIRE(window != nullptr);
    Settle(setup);
    ShotReady({window});
}

// The message that reports a finished install, over the window that shows the
// completion status. The game is not started afterwards.
TW_TOOL(shot, success)
{
    Process setup = Launch(Quote(SetupExe()));
    HWND window = WaitTopWindow(setup, L"TarnwhistleSetup");
    TW_REQUIRE(window != nullptr);
    Settle(setup);
    Click(ChildById(window, 104));
    Click(ChildById(window, 105));
    MessageBoxInfo box;
    TW_REQUIRE(WaitMessageBox(setup, &box, 60000));
    Settle(setup);
    ShotReady({window, box.window});
}
