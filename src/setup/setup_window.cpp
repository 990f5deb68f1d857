#include "setup/setup_window.h"

#include "ground/product.h"
#include "ground/resource.h"
#include "ground/texts.h"
#include "setup/busy_window.h"
#include "setup/folder_picker.h"
#include "setup/install_click.h"
#include "setup/setup_controls.h"
#include "setup/setup_layout.h"

#include <commctrl.h>

SetupWindowHandles g_setup;

// The manifest asks for version 6 of the common controls, which draws the
// buttons, check boxes and edit field in the system's visual style. Windows
// Vista and later load it for the first control of such a class; Windows XP
// makes the window with its own unstyled classes unless version 6 has
// registered them before. It is loaded by its bare name: the manifest's
// activation context sends that name to the side-by-side copy before any
// folder is searched (a full path into the system folder would load version 5
// there, which draws nothing new, and XP has no flag of LoadLibraryExW that
// keeps to the system folder), and on XP SP2 and later a manifest makes the
// system ignore a planted .local redirection. InitCommonControlsEx is looked
// up rather than imported: the library stays out of the import list checked
// against Windows XP, and a system without it still shows the window.
static void RegisterStyledControls()
{
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    if (controls == nullptr) {
        return;
    }
    typedef BOOL(WINAPI * InitCommonControlsExProc)(const INITCOMMONCONTROLSEX*);
    // FARPROC is declared as taking no arguments; going through a plain
    // function pointer type first tells the compiler the change is deliberate.
    InitCommonControlsExProc initCommonControlsEx = reinterpret_cast<InitCommonControlsExProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(controls, "InitCommonControlsEx")));
    if (initCommonControlsEx != nullptr) {
        INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_STANDARD_CLASSES};
        initCommonControlsEx(&classes);
    }
    // Never freed: the registered classes live in it.
}

static void RegisterSetupClass(HINSTANCE module)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = SetupWndProc;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconW(module, MAKEINTRESOURCEW(IDI_APP));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassExW(&windowClass);
}

int RunSetupWindow(HINSTANCE module)
{
    RegisterStyledControls();
    RegisterSetupClass(module);

    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRect(&frame, style, FALSE);

    HWND window = CreateWindowExW(0, kWindowClassName, kSetupCaption, style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, module, nullptr);
    if (window == nullptr) {
        return 1;
    }
    g_setup.mainWindow = window;
    // SW_SHOW rather than the start-up show command: a shortcut or launcher
    // asking for a minimised or hidden start must not hide the installer.
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(g_setup.mainWindow, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

static LRESULT HandleCommand(HWND window, WPARAM wParam)
{
    // During a run the window answers but does not act: a second Install or
    // Browse that reaches it (posted by another program, or queued before
    // the run began) is dropped, not kept for later. Cancel stops the run
    // while it can still be undone.
    if (IsBusy()) {
        if (LOWORD(wParam) == IDC_CANCEL) {
            RequestStop();
        }
        return 0;
    }
    // Only the low word counts: any notification from these buttons is a click,
    // and the IDOK/IDCANCEL that dialog keys make of Enter and Escape are ignored.
    switch (LOWORD(wParam)) {
    case IDC_CANCEL:
        PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case IDC_INSTALL:
        InstallClicked(window);
        break;
    case IDC_BROWSE:
        BrowseForInstallDir(window);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CALLBACK SetupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Stored before CreateWindowExW returns: the controls made now need it.
        g_setup.mainWindow = window;
        CreateSetupControls(window);
        return 0;
    case WM_COMMAND:
        return HandleCommand(window, wParam);
    case WM_CLOSE:
        // Closing half way would leave a half-written install: a close
        // request during a run stops it, and the window closes once the
        // run is undone (setup/install_click.cpp). After a failed run
        // the window can be closed as always.
        if (IsBusy()) {
            RequestStop();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
        if (IsBusy() && (wParam & 0xFFF0) == SC_CLOSE) {
            RequestStop();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
