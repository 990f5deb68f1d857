// The demo product's window, which the install cases read to see where the
// product was started: started from one folder with another as its working
// folder, it must tell the two apart.
#include "driver.h"

using namespace tw;

namespace {

// The demo program as the build assembled it, next to the installer.
std::wstring DemoExe()
{
    std::wstring setup = SetupExe();
    return setup.substr(0, setup.find_last_of(L'\\')) + L"\\demo\\payload\\Tarnwhistle.exe";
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
    HWND window = WaitTopWindow(demo, L"TarnwhistleDemo");
    TW_REQUIRE(window != nullptr);
    TW_CHECK_EQ(WindowText(window), std::wstring(L"塔恩维斯尔"));
    TW_CHECK_EQ(WindowText(ChildById(window, 201)), std::wstring(L"塔恩维斯尔"));
    TW_CHECK_EQ(WindowText(ChildById(window, 202)), programDir);
    TW_CHECK_EQ(WindowText(ChildById(window, 203)), workDir);

    PostMessageW(window, WM_CLOSE, 0, 0);
    TW_CHECK_EQ(ExpectExit(demo), 0u);
}
