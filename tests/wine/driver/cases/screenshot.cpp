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
