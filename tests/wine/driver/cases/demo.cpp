// The demo product's window, which the install cases read to see where the
// product was started: started from one folder with another as its working
// folder, it must tell the two apart.
#include "common.h"

using namespace tw;

namespace {

// The demo program as the build assembled it, next to the installer.
std::wstring DemoExe()
{
    return JoinPath(BuiltPayloadDir(), L"Tarnwhistle.exe");
}

}  // namespace

TW_CASE(demo, shows_its_folder_and_working_folder)
{
    TW_REQUIRE(FileExists(DemoExe()));
    const std::wstring programDir = L"C:\\游戏\\塔恩维斯尔 demo";
    const std::wstring workDir = L"C:\\work dir";
    MakeDirs(programDir);
    MakeDirs(workDir);
    const std::wstring exe = JoinPath(programDir, L"Tarnwhistle.exe");
    TW_REQUIRE(CopyFileW(DemoExe().c_str(), exe.c_str(), FALSE) != 0);

    Process demo = Launch(Quote(exe), workDir);
    HWND window = WaitTopWindow(demo, kDemoClass);
    TW_REQUIRE(window != nullptr);
    TW_CHECK_EQ(WindowText(window), std::wstring(kProductName));
    TW_CHECK_EQ(WindowText(ChildById(window, kDemoName)), std::wstring(kProductName));
    TW_CHECK_EQ(WindowText(ChildById(window, kDemoProgramFolder)), programDir);
    TW_CHECK_EQ(WindowText(ChildById(window, kDemoWorkingFolder)), workDir);

    PostMessageW(window, WM_CLOSE, 0, 0);
    TW_CHECK_EQ(ExpectExit(demo), 0u);
}
