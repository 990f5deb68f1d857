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
//   bench_driver ping <installer> <folder> <interval ms>
//       the same, while a second thread asks the window for an answer
//       (SendMessageTimeoutW with WM_NULL) every interval from Install pressed
//       to the result box; also prints pings, ping_max_ms and ping_p99_ms (the
//       longest and the 99th percentile of the waits for an answer)
//   bench_driver uninstall <uninstaller> <folder>
//       start the uninstaller with --uninstall, wait for its confirmation box,
//       answer Yes, wait for the end, then for the folder to be gone (a
//       minute at most), then for the removal's own processes (cmd.exe,
//       ping.exe) to end; prints box_ms (start to box shown), end_ms (Yes to the
//       uninstaller's end), gone_ms (Yes to the folder gone, -1 when it
//       stays), after_ms (Yes to the removal's processes ended) and exit
//
// The end of an install is told by the driver without looking: a WinEvent
// hook (out of context, for the installer's process) is called when the
// result box is created, so the driver sleeps in its message loop meanwhile
// and sends the Wine server nothing while the program it times does its
// file work. The same server serves both; a driver that looked every
// millisecond made about a thousand requests per second of the install.
// Where a look is still needed (a window to appear, with nothing being timed
// meanwhile but the start), polling sleeps 1 ms between looks: a coarser step
// would be visible against the demo payload's install, which takes a few tens
// of milliseconds. Each look is kept to a few server calls: one that lists all
// windows (EnumWindows) made the driver's traffic larger than the installer's.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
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

// The first dialog-class window the installer creates after the Install
// press: its result box. Set by the hook's callback, which runs on the
// driver's thread inside its message loop.
struct BoxWatch {
    double createdAt;
    bool created;
};
BoxWatch g_boxWatch;

void CALLBACK OnWindowCreated(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD)
{
    wchar_t className[16] = {};
    if (g_boxWatch.created || object != OBJID_WINDOW ||
        !GetClassNameW(window, className, 16) || wcscmp(className, L"#32770") != 0) {
        return;
    }
    g_boxWatch.createdAt = NowMs();
    g_boxWatch.created = true;
}

// Waits until the hook has seen the box created, pumping the driver's own
// messages (the hook's calls arrive as such); false when the process ends
// first or the time runs out.
bool WaitForBoxCreated(HANDLE process, double deadline)
{
    while (!g_boxWatch.created) {
        double left = deadline - NowMs();
        if (left <= 0) {
            return false;
        }
        DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(left) + 1,
                                               QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        if (woke == WAIT_OBJECT_0 && !g_boxWatch.created) {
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

// The second program of the answering measurement: one WM_NULL at a time,
// each waited for in full (a minute at most), the next one an interval after
// the previous one was sent or at once when the wait was longer.
struct Pinger {
    HWND window;
    DWORD intervalMs;
    volatile LONG stop;
    unsigned count;
    double waits[200000];
};
Pinger g_pinger;

DWORD WINAPI PingLoop(void*)
{
    while (!g_pinger.stop && g_pinger.count < 200000) {
        double sent = NowMs();
        DWORD_PTR result = 0;
        SendMessageTimeoutW(g_pinger.window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
        double waited = NowMs() - sent;
        g_pinger.waits[g_pinger.count++] = waited;
        if (waited < g_pinger.intervalMs) {
            Sleep(static_cast<DWORD>(g_pinger.intervalMs - waited));
        }
    }
    return 0;
}

int DriveSetup(const wchar_t* installer, const wchar_t* folder, DWORD pingMs)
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
    HANDLE pinger = nullptr;
    if (pingMs) {
        g_pinger.window = main;
        g_pinger.intervalMs = pingMs;
        pinger = CreateThread(nullptr, 0, PingLoop, nullptr, 0, nullptr);
    }
    g_boxWatch = BoxWatch{};
    // Not with WINEVENT_SKIPOWNPROCESS: with a process given, Wine then calls
    // the hook for nothing at all.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr,
                                         OnWindowCreated, pi.dwProcessId, 0,
                                         WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        return Fail("no-hook", &pi);
    }
    double pressed = NowMs();
    PostMessageW(GetDlgItem(main, 105), BM_CLICK, 0, 0);
    bool created = WaitForBoxCreated(pi.hProcess, deadline);
    UnhookWinEvent(hook);
    double boxed = g_boxWatch.createdAt;
    // The box is read and answered once it is shown; that wait is not timed.
    HWND box = created ? WaitForWindow(pi.hProcess, pi.dwProcessId, L"#32770", deadline) : nullptr;
    char pings[128] = "";
    if (pinger) {
        // The box's own message loop answers the last ping.
        g_pinger.stop = 1;
        WaitForSingleObject(pinger, 70000);
        CloseHandle(pinger);
        unsigned n = g_pinger.count;
        std::sort(g_pinger.waits, g_pinger.waits + n);
        std::snprintf(pings, sizeof pings, " pings=%u ping_max_ms=%.2f ping_p99_ms=%.2f", n,
                      n ? g_pinger.waits[n - 1] : 0.0,
                      n ? g_pinger.waits[std::min(n - 1, (99 * n + 99) / 100 - 1)] : 0.0);
    }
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
    std::printf("window_ms=%.2f press_ms=%.2f total_ms=%.2f ok=%d exit=%lu%s\n", shown - start,
                boxed - pressed, end - start, ok, static_cast<unsigned long>(code), pings);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

// Waits for every process of the given file name that runs now (the folder
// removal the uninstaller started: it tries a second time two seconds after
// the first), so that none is left to act on the next round's folder. One
// still there after the wait is ended. Ending the removal early instead saves
// the two seconds but is not safe: under Wine a ping.exe whose cmd.exe was
// ended under it can keep running for minutes.
void WaitForProcessesNamed(const wchar_t* name, DWORD waitMs)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) != 0) {
            continue;
        }
        if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
            if (WaitForSingleObject(process, waitMs) != WAIT_OBJECT_0) {
                TerminateProcess(process, 1);
                WaitForSingleObject(process, 5000);
            }
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
}

int DriveUninstall(const wchar_t* uninstaller, const wchar_t* folder)
{
    wchar_t command[2048];
    swprintf(command, 2048, L"\"%ls\" --uninstall", uninstaller);
    PROCESS_INFORMATION pi = {};
    double start = NowMs();
    if (!Start(command, &pi)) {
        return Fail("start", nullptr);
    }
    HWND box = WaitForWindow(pi.hProcess, pi.dwProcessId, L"#32770", start + kTimeoutMs);
    double shown = NowMs();
    if (!box) {
        return Fail("no-box", &pi);
    }
    double yes = NowMs();
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDYES)));
    if (WaitForSingleObject(pi.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
        return Fail("no-exit", &pi);
    }
    double end = NowMs();
    // The removal starts about two seconds after the uninstaller has ended;
    // a look every 2 ms is one server call each and small beside it.
    double gone = -1;
    double deadline = end + 60000;
    while (NowMs() < deadline) {
        if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
            gone = NowMs() - yes;
            break;
        }
        Sleep(2);
    }
    WaitForProcessesNamed(L"cmd.exe", 30000);
    WaitForProcessesNamed(L"ping.exe", 30000);
    double after = NowMs();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("box_ms=%.2f end_ms=%.2f gone_ms=%.2f after_ms=%.2f exit=%lu\n", shown - start,
                end - yes, gone, after - yes, static_cast<unsigned long>(code));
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
        return DriveSetup(argv[2], argv[3], 0);
    }
    if (argc == 5 && wcscmp(argv[1], L"ping") == 0) {
        return DriveSetup(argv[2], argv[3], static_cast<DWORD>(_wtoi(argv[4])));
    }
    if (argc == 4 && wcscmp(argv[1], L"uninstall") == 0) {
        return DriveUninstall(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: bench_driver run <command line> | show <installer> [hold ms] |"
                         " setup <installer> <folder> | ping <installer> <folder> <interval ms> |"
                         " uninstall <uninstaller> <folder>\n");
    return 2;
}
