// Times programs from inside Wine, where the clock and the process handles are
// the ones the programs themselves see.
//
//   bench_driver run <command line>
//       start the command, wait for it to end; prints wall_ms and exit
//   bench_driver show <installer> [hold ms]
//       start the installer, wait for its window, leave it open for the hold
//       (default 0, for sampling its memory), close it, wait for the end;
//       prints window_ms (start to window shown) and total_ms
//   bench_driver setup <installer> <folder>
//       start the installer, wait for its window, type the folder, clear the
//       desktop-shortcut and launch boxes, click Install, wait for the result
//       box, press OK, wait for the end; prints window_ms (start to window
//       shown), press_ms (Install pressed to result box), total_ms (start to
//       end), ok (1 when the box says the install completed) and exit
//
// Polling sleeps 1 ms between looks: a coarser step would be visible against
// the demo payload's install, which takes a few tens of milliseconds. Each look
// is kept to a few calls into the Wine server, which also serves every file
// call of the program being timed: a look that lists all windows (EnumWindows)
// made the driver's own server traffic larger than the installer's.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

const DWORD kTimeoutMs = 600000;
const wchar_t kSuccessText[] = L"塔恩维斯尔 安装完成！";

LARGE_INTEGER g_frequency;

double NowMs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(g_frequency.QuadPart);
}

// The rest of the driver's own command line after its first `skip` words.
const wchar_t* ArgumentsAfter(int skip)
{
    const wchar_t* p = GetCommandLineW();
    for (int word = 0; word < skip; ++word) {
        while (*p == L' ' || *p == L'\t') {
            ++p;
        }
        bool quoted = false;
        while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
            if (*p == L'"') {
                quoted = !quoted;
            }
            ++p;
        }
    }
    while (*p == L' ' || *p == L'\t') {
        ++p;
    }
    return p;
}

bool Start(const wchar_t* commandLine, PROCESS_INFORMATION* pi)
{
    static wchar_t line[4096];
    wcsncpy(line, commandLine, 4095);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    return CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi) != 0;
}

// A visible top-level window of the class owned by the process, or null.
HWND FindOwnWindow(DWORD pid, const wchar_t* className)
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, className, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == pid && IsWindowVisible(window)) {
            return window;
        }
    }
    return nullptr;
}

// Waits for such a window; null when the process ends first or the time runs
// out.
HWND WaitForWindow(HANDLE process, DWORD pid, const wchar_t* className, double deadline)
{
    for (;;) {
        if (HWND found = FindOwnWindow(pid, className)) {
            return found;
        }
        if (WaitForSingleObject(process, 1) == WAIT_OBJECT_0 || NowMs() > deadline) {
            return nullptr;
        }
    }
}

// A modal message box disables its owner: one cheap look per step while the
// install runs, and the search for the box only once it is there.
bool WaitForDisabled(HANDLE process, HWND window, double deadline)
{
    while (IsWindowEnabled(window)) {
        if (WaitForSingleObject(process, 1) == WAIT_OBJECT_0 || NowMs() > deadline) {
            return false;
        }
    }
    return true;
}

int Fail(const char* what, PROCESS_INFORMATION* pi)
{
    std::printf("error=%s\n", what);
    if (pi && pi->hProcess) {
        TerminateProcess(pi->hProcess, 99);
        WaitForSingleObject(pi->hProcess, 5000);
    }
    return 1;
}

int RunCommand()
{
    const wchar_t* command = ArgumentsAfter(2);
    PROCESS_INFORMATION pi = {};
    double start = NowMs();
    if (!Start(command, &pi)) {
        return Fail("start", nullptr);
    }
    if (WaitForSingleObject(pi.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
        return Fail("timeout", &pi);
    }
    double end = NowMs();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("wall_ms=%.2f exit=%lu\n", end - start, static_cast<unsigned long>(code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

// Starts the installer and waits for its window; the times are those of the
// start and of the window's appearance. Null (after reporting) when either fails.
HWND StartSetup(const wchar_t* installer, PROCESS_INFORMATION* pi, double* start, double* shown)
{
    wchar_t command[2048];
    swprintf(command, 2048, L"\"%ls\"", installer);
    *start = NowMs();
    if (!Start(command, pi)) {
        Fail("start", nullptr);
        return nullptr;
    }
    HWND main = WaitForWindow(pi->hProcess, pi->dwProcessId, L"TarnwhistleSetup", *start + kTimeoutMs);
    *shown = NowMs();
    if (!main) {
        Fail("no-window", pi);
    }
    return main;
}

int ShowAndClose(const wchar_t* installer, DWORD holdMs)
{
    PROCESS_INFORMATION pi = {};
    double start = 0, shown = 0;
    HWND main = StartSetup(installer, &pi, &start, &shown);
    if (!main) {
        return 1;
    }
    if (holdMs) {
        WaitForSingleObject(pi.hProcess, holdMs);
    }
    PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
        return Fail("no-exit", &pi);
    }
    double end = NowMs();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("window_ms=%.2f total_ms=%.2f exit=%lu\n", shown - start, end - start,
                static_cast<unsigned long>(code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

int DriveSetup(const wchar_t* installer, const wchar_t* folder)
{
    PROCESS_INFORMATION pi = {};
    double start = 0, shown = 0;
    HWND main = StartSetup(installer, &pi, &start, &shown);
    if (!main) {
        return 1;
    }
    double deadline = start + kTimeoutMs;
    SendMessageW(GetDlgItem(main, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder));
    SendMessageW(GetDlgItem(main, 103), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(GetDlgItem(main, 104), BM_SETCHECK, BST_UNCHECKED, 0);
    // Posted: the click runs the whole install inside the window procedure and
    // a sent message would not return before the result box is closed.
    double pressed = NowMs();
    PostMessageW(GetDlgItem(main, 105), BM_CLICK, 0, 0);
    HWND box = WaitForDisabled(pi.hProcess, main, deadline)
                   ? WaitForWindow(pi.hProcess, pi.dwProcessId, L"#32770", deadline)
                   : nullptr;
    double boxed = NowMs();
    if (!box) {
        return Fail("no-box", &pi);
    }
    wchar_t text[256] = {};
    SendMessageW(GetDlgItem(box, 65535), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    int ok = wcscmp(text, kSuccessText) == 0;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    if (!ok) {
        // A failed install leaves the window open.
        WaitForSingleObject(pi.hProcess, 500);
        return Fail("install-failed", &pi);
    }
    if (WaitForSingleObject(pi.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
        return Fail("no-exit", &pi);
    }
    double end = NowMs();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("window_ms=%.2f press_ms=%.2f total_ms=%.2f ok=%d exit=%lu\n", shown - start,
                boxed - pressed, end - start, ok, static_cast<unsigned long>(code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    QueryPerformanceFrequency(&g_frequency);
    if (argc >= 3 && wcscmp(argv[1], L"run") == 0) {
        return RunCommand();
    }
    if ((argc == 3 || argc == 4) && wcscmp(argv[1], L"show") == 0) {
        return ShowAndClose(argv[2], argc == 4 ? static_cast<DWORD>(_wtoi(argv[3])) : 0);
    }
    if (argc == 4 && wcscmp(argv[1], L"setup") == 0) {
        return DriveSetup(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: bench_driver run <command line> | show <installer> [hold ms] |"
                         " setup <installer> <folder>\n");
    return 2;
}
