// The demo product: a small window that names the product, the folder its
// program file lies in and the folder it was started in. It writes nothing.
//
// Control identifiers, for whoever drives it from outside:
//   201  the product's name
//   202  the folder that holds Tarnwhistle.exe (GetModuleFileNameW, cut at the last '\')
//   203  the current working folder at start-up (GetCurrentDirectoryW)
#include <windows.h>

namespace {

const wchar_t kClassName[] = L"TarnwhistleDemo";
const wchar_t kTitle[] = L"塔恩维斯尔";

enum { IDC_NAME = 201, IDC_PROGRAM_FOLDER = 202, IDC_WORKING_FOLDER = 203 };

wchar_t g_programFolder[MAX_PATH * 4];
wchar_t g_workingFolder[MAX_PATH * 4];

void ReadFolders()
{
    const DWORD capacity = sizeof g_programFolder / sizeof g_programFolder[0];
    DWORD length = GetModuleFileNameW(nullptr, g_programFolder, capacity);
    if (length == 0 || length >= capacity) {
        g_programFolder[0] = 0;
    } else {
        for (DWORD i = length; i-- > 0;) {
            if (g_programFolder[i] == L'\\') {
                g_programFolder[i] = 0;
                break;
            }
        }
    }
    length = GetCurrentDirectoryW(capacity, g_workingFolder);
    if (length == 0 || length >= capacity) {
        g_workingFolder[0] = 0;
    }
}

HWND AddStatic(HWND parent, const wchar_t* text, int id, int x, int y, int width, int height, HFONT font)
{
    HWND control = CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y,
                                   width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void CreateControls(HWND window)
{
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HFONT title = CreateFontW(-28, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei");
    AddStatic(window, kTitle, IDC_NAME, 20, 16, 440, 40, title ? title : font);
    AddStatic(window, L"程序位置：", 0, 20, 70, 440, 18, font);
    AddStatic(window, g_programFolder, IDC_PROGRAM_FOLDER, 20, 90, 440, 36, font);
    AddStatic(window, L"工作目录：", 0, 20, 134, 440, 18, font);
    AddStatic(window, g_workingFolder, IDC_WORKING_FOLDER, 20, 154, 440, 36, font);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        CreateControls(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show)
{
    ReadFolders();
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass)) {
        return 1;
    }
    HWND window = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 500, 240, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
