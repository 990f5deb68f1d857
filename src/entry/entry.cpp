#include "entry/entry.h"

#include "entry/dll_search.h"
#include "entry/mode.h"
#include "setup/setup_window.h"
#include "system/program.h"
#include "uninstall/uninstall.h"

#include <objbase.h>

HINSTANCE g_module;

int ProgramMain(HINSTANCE instance)
{
    RestrictLibrarySearch();
    g_module = instance;
    if (IsUninstallCommandLine(GetCommandLineW())) {
        RunUninstall();
        return 0;
    }
    // The folder picker and the shell link object both need a single-threaded
    // apartment on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (RunSetupWindow(instance) != 0) {
        return 1;
    }
    CoUninitialize();
    return 0;
}

// The process starts here: there is no C run-time to call a main function.
extern "C" void __stdcall ProgramEntry()
{
    ExitProcess(static_cast<UINT>(ProgramMain(GetModuleHandleW(nullptr))));
}
