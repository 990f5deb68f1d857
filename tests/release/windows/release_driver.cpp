// Walks the installer through the steps that make the system load libraries on
// demand, so that a planted library gets its chance to be loaded:
//   plant_driver <installer> setup      opens the folder picker, cancels it,
//                                       then cancels the setup window
//   plant_driver <installer> uninstall  answers No to the uninstall question
// Exit code 0 when every step was seen and the installer ended on its own;
// anything else names the step that did not come (a generous time-out, only
// there so that a broken build ends the test instead of hanging it).
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

const DWORD kStepTimeoutMs = 60000;
const int kBrowseId = 102;
const int kCancelId = 106;
const int kNoId = 7;

struct WindowSearch {
    DWORD processId;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM context)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64];
    if (owner == search->processId && IsWindowVisible(window) &&
        GetClassNameW(window, name, 64) != 0 && wcscmp(name, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForWindow(DWORD processId, const wchar_t* className, HWND other)
{
    for (DWORD waited = 0; waited < kStepTimeoutMs; waited += 20) {
        WindowSearch search = {processId, className, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr && search.found != other) {
            return search.found;
        }
        Sleep(20);
    }
    return nullptr;
}

bool WaitGone(HWND window)
{
    for (DWORD waited = 0; waited < kStepTimeoutMs; waited += 20) {
        if (!IsWindow(window)) {
            return true;
        }
        Sleep(20);
    }
    return false;
}

void Press(HWND dialog, int id)
{
    PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

int Fail(PROCESS_INFORMATION& process, const char* step)
{
    std::fprintf(stderr, "plant_driver: %s\n", step);
    TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: plant_driver <installer> setup|uninstall\n");
        return 64;
    }
    bool uninstall = wcscmp(argv[2], L"uninstall") == 0;
    wchar_t commandLine[2048];
    swprintf(commandLine, 2048, L"\"%ls\"%ls", argv[1], uninstall ? L" --uninstall" : L"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(argv[1], commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "plant_driver: cannot start the installer (%lu)\n", GetLastError());
        return 3;
    }
    if (uninstall) {
        HWND box = WaitForWindow(process.dwProcessId, L"#32770", nullptr);
        if (box == nullptr) {
            return Fail(process, "no uninstall question");
        }
        Press(box, kNoId);
    } else {
        HWND window = WaitForWindow(process.dwProcessId, L"TarnwhistleSetup", nullptr);
        if (window == nullptr) {
            return Fail(process, "no setup window");
        }
        Press(window, kBrowseId);
        HWND picker = WaitForWindow(process.dwProcessId, L"#32770", nullptr);
        if (picker == nullptr) {
            return Fail(process, "no folder picker");
        }
        PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
        if (!WaitGone(picker)) {
            return Fail(process, "folder picker stayed open");
        }
        Press(window, kCancelId);
    }
    if (WaitForSingleObject(process.hProcess, kStepTimeoutMs) != WAIT_OBJECT_0) {
        return Fail(process, "installer did not end");
    }
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (code != 0) {
        std::fprintf(stderr, "plant_driver: installer ended with %lu\n", code);
        return 4;
    }
    return 0;
}
