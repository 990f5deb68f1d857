// Works the installer through its window for the release tests, the way a
// person at the screen would, and prints what the user would see, one line
// each, in UTF-8:
//   release_driver <installer> browse
//       opens the folder picker, cancels it, then cancels the setup window
//   release_driver <installer> install <folder> [<folder>...]
//       types each folder in turn, clears "start afterwards", clicks Install
//       and answers the message box; goes on to the next folder only while the
//       window stays (a failed install); then cancels the window if it is
//       still there. Prints "box: <text>" and "state: done" or
//       "state: failed, install enabled=<0|1>" per attempt.
//   release_driver <installer> uninstall yes|no
//       answers the uninstall question. Prints "box: <text>".
// Every run ends with "exit: <code of the installer>". The driver's own exit
// code is 0 when every expected window came, 2 when one did not: a generous
// time-out that only keeps a broken build from hanging the test.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "product_facts.h"

namespace {

const DWORD kStepTimeoutMs = 60000;
const int kBoxTextId = 65535;

PROCESS_INFORMATION g_process;

void PrintLine(const wchar_t* label, const wchar_t* text)
{
    char utf8[4096];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%ls: %s\n", label, length > 0 ? utf8 : "");
    std::fflush(stdout);
}

struct WindowSearch {
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM context)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64];
    if (owner == g_process.dwProcessId && IsWindowVisible(window) &&
        GetClassNameW(window, name, 64) != 0 && wcscmp(name, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindOwnWindow(const wchar_t* className)
{
    WindowSearch search = {className, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindow(const wchar_t* className)
{
    for (DWORD waited = 0; waited < kStepTimeoutMs; waited += 20) {
        HWND found = FindOwnWindow(className);
        if (found != nullptr) {
            return found;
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

int Fail(const char* step)
{
    std::printf("driver: %s\n", step);
    TerminateProcess(g_process.hProcess, 99);
    return 2;
}

// Answers the message box that the last click opened; prints its text.
bool AnswerBox(int button)
{
    HWND box = WaitForWindow(L"#32770");
    if (box == nullptr) {
        return false;
    }
    wchar_t text[1024] = L"";
    SendMessageW(GetDlgItem(box, kBoxTextId), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    PrintLine(L"box", text);
    Press(box, button);
    return WaitGone(box);
}

// After the box of an install: either the process ends (done) or the window
// comes back with Install enabled again (failed).
int InstallOnce(HWND window, const wchar_t* folder, bool& windowStays)
{
    SendMessageW(GetDlgItem(window, tw::kEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder));
    SendMessageW(GetDlgItem(window, tw::kLaunchCheck), BM_SETCHECK, BST_UNCHECKED, 0);
    Press(window, tw::kInstall);
    if (!AnswerBox(IDOK)) {
        return Fail("no message box after Install");
    }
    HWND install = GetDlgItem(window, tw::kInstall);
    for (DWORD waited = 0; waited < kStepTimeoutMs; waited += 20) {
        if (WaitForSingleObject(g_process.hProcess, 0) == WAIT_OBJECT_0 || !IsWindow(window)) {
            std::printf("state: done\n");
            windowStays = false;
            return 0;
        }
        wchar_t status[256] = L"";
        SendMessageW(GetDlgItem(window, tw::kStatus), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(status));
        if (IsWindowEnabled(install) && IsWindowEnabled(window) && wcscmp(status, L"\x5B89\x88C5\x5931\x8D25") == 0) {
            std::printf("state: failed, install enabled=1\n");
            windowStays = true;
            return 0;
        }
        Sleep(20);
    }
    return Fail("the window neither closed nor came back after the message box");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: release_driver <installer> browse|install <folder>...|uninstall yes|no\n");
        return 64;
    }
    const wchar_t* scenario = argv[2];
    bool uninstall = wcscmp(scenario, L"uninstall") == 0;
    if (!uninstall && wcscmp(scenario, L"browse") != 0 && wcscmp(scenario, L"install") != 0) {
        std::fprintf(stderr, "release_driver: unknown scenario %ls\n", scenario);
        return 64;
    }
    static wchar_t commandLine[2048];
    swprintf(commandLine, 2048, L"\"%ls\"%ls", argv[1], uninstall ? L" --uninstall" : L"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(argv[1], commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &g_process)) {
        std::printf("driver: cannot start the installer (%lu)\n", GetLastError());
        return 3;
    }
    if (uninstall) {
        if (!AnswerBox(argc > 3 && wcscmp(argv[3], L"yes") == 0 ? IDYES : IDNO)) {
            return Fail("no uninstall question");
        }
    } else {
        HWND window = WaitForWindow(tw::kSetupClass);
        if (window == nullptr) {
            return Fail("no setup window");
        }
        bool windowStays = true;
        if (wcscmp(scenario, L"browse") == 0) {
            Press(window, tw::kBrowse);
            HWND picker = WaitForWindow(L"#32770");
            if (picker == nullptr) {
                return Fail("no folder picker");
            }
            PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
            if (!WaitGone(picker)) {
                return Fail("folder picker stayed open");
            }
        } else {
            for (int i = 3; i < argc && windowStays; ++i) {
                int failed = InstallOnce(window, argv[i], windowStays);
                if (failed != 0) {
                    return failed;
                }
            }
        }
        if (windowStays) {
            Press(window, tw::kCancel);
        }
    }
    if (WaitForSingleObject(g_process.hProcess, kStepTimeoutMs) != WAIT_OBJECT_0) {
        return Fail("installer did not end");
    }
    DWORD code = 1;
    GetExitCodeProcess(g_process.hProcess, &code);
    std::printf("exit: %lu\n", code);
    CloseHandle(g_process.hThread);
    CloseHandle(g_process.hProcess);
    return 0;
}
