// The Wine test driver: runs the installer as a separate process and works it
// from outside, the way a person at the screen would, through the system's own
// interfaces only; then looks at what it left on disk and in the registry.
//
// A case is a function declared with TW_CASE(area, name). Checks record a
// failure and go on; requirements record one and end the case. Every process a
// case starts is ended when the case ends, passed or not.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace tw {

// ---- cases and checks ------------------------------------------------------------

using CaseFunction = void (*)();
int RegisterCase(const char* area, const char* name, CaseFunction function);

#define TW_CASE(area, name)                                                              \
    static void TwCase_##area##_##name();                                               \
    static const int TwCaseRegistration_##area##_##name =                               \
        ::tw::RegisterCase(#area, #name, &TwCase_##area##_##name);                      \
    static void TwCase_##area##_##name()

// A helper that is not a test: listed and run like a case, but not registered
// with CTest (scripts/screenshot's states are such helpers).
#define TW_TOOL(area, name)                                                              \
    static void TwTool_##area##_##name();                                               \
    static const int TwToolRegistration_##area##_##name =                               \
        ::tw::RegisterCase(#area, #name, &TwTool_##area##_##name);                      \
    static void TwTool_##area##_##name()

// Thrown by a failed requirement; caught by the runner, which ends the case.
struct CaseAbort {};

void Fail(const char* file, int line, const std::wstring& message);
std::wstring Describe(const std::wstring& value);
std::wstring Describe(const wchar_t* value);
std::wstring Describe(const std::string& value);
std::wstring Describe(const char* value);
std::wstring Describe(bool value);
std::wstring Describe(long long value);
std::wstring Describe(unsigned long long value);
inline std::wstring Describe(int value) { return Describe(static_cast<long long>(value)); }
inline std::wstring Describe(long value) { return Describe(static_cast<long long>(value)); }
inline std::wstring Describe(unsigned value) { return Describe(static_cast<unsigned long long>(value)); }
inline std::wstring Describe(unsigned long value) { return Describe(static_cast<unsigned long long>(value)); }
std::wstring Hex(unsigned long long value);

template <typename A, typename B>
bool CheckEqual(const char* file, int line, const char* what, const A& actual, const B& expected,
                bool hex)
{
    if (actual == expected) {
        return true;
    }
    std::wstring got;
    std::wstring want;
    if constexpr (std::is_integral<A>::value && std::is_integral<B>::value) {
        got = hex ? Hex(static_cast<unsigned long long>(actual)) : Describe(actual);
        want = hex ? Hex(static_cast<unsigned long long>(expected)) : Describe(expected);
    } else {
        (void)hex;
        got = Describe(actual);
        want = Describe(expected);
    }
    Fail(file, line, Describe(what) + L": got " + got + L", expected " + want);
    return false;
}

#define TW_CHECK(condition)                                                              \
    ((condition) ? true : (::tw::Fail(__FILE__, __LINE__, ::tw::Describe(#condition)), false))
#define TW_REQUIRE(condition)                                                            \
    do {                                                                                 \
        if (!TW_CHECK(condition)) throw ::tw::CaseAbort{};                               \
    } while (0)
#define TW_CHECK_EQ(actual, expected)                                                    \
    ::tw::CheckEqual(__FILE__, __LINE__, #actual, (actual), (expected), false)
#define TW_CHECK_HEX(actual, expected)                                                   \
    ::tw::CheckEqual(__FILE__, __LINE__, #actual, (actual), (expected), true)
#define TW_REQUIRE_EQ(actual, expected)                                                  \
    do {                                                                                 \
        if (!TW_CHECK_EQ(actual, expected)) throw ::tw::CaseAbort{};                     \
    } while (0)
#define TW_FAIL(message) ::tw::Fail(__FILE__, __LINE__, (message))
#define TW_ABORT(message)                                                                \
    do {                                                                                 \
        ::tw::Fail(__FILE__, __LINE__, (message));                                       \
        throw ::tw::CaseAbort{};                                                         \
    } while (0)

// While alive, every failure report carries this text: the row of a table.
class Context {
public:
    explicit Context(const std::wstring& text);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

void Log(const std::wstring& text);   // one line on standard output, UTF-8
std::wstring Format(const wchar_t* format, ...);
std::wstring Widen(const char* text);
// The text split at '\n', without the line ends.
std::vector<std::wstring> SplitLines(const std::wstring& text);

// Arguments given after the case name: `twtests.exe area.name ARGS...`.
const std::vector<std::wstring>& Args();
// An environment variable, or "" when it is not set.
std::wstring Env(const wchar_t* name);

// ---- timing ---------------------------------------------------------------------

// Waits are polls every 20 ms up to a limit; a limit reached is a failure of the
// case, never a hang. Generous, because a loaded machine is slow, not wrong.
constexpr DWORD kWaitMs = 15000;
constexpr DWORD kPollMs = 20;
// Looks at `condition` every kPollMs until it holds or the limit has passed
// (once more at the limit); true when it held. For the waits no helper below
// covers.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD limitMs = kWaitMs)
{
    for (DWORD waited = 0;; waited += kPollMs) {
        if (condition()) {
            return true;
        }
        if (waited >= limitMs) {
            return false;
        }
        ::Sleep(kPollMs);
    }
}

// tw::Sleep is the system's Sleep itself, so `Sleep` works with or without
// `using namespace tw`.
using ::Sleep;

// ---- processes ------------------------------------------------------------------

struct Process {
    HANDLE handle = nullptr;
    DWORD pid = 0;
    DWORD tid = 0;
};

// The installer under test (TW_SETUP_WIN) and where it lives.
std::wstring SetupExe();
std::wstring Quote(const std::wstring& text);
// Starts a program with exactly this command line (CreateProcessW with no
// application name); the handle is kept. An empty workDir keeps the driver's.
Process Launch(const std::wstring& commandLine, const std::wstring& workDir = L"");
bool IsRunning(const Process& process);
// True when the process ended within the limit; *exitCode gets the whole code.
bool WaitExit(const Process& process, DWORD timeoutMs, DWORD* exitCode);
// Waits for the end and returns the exit code; on time-out fails the case
// (requirement) after ending the process.
DWORD ExpectExit(const Process& process, DWORD timeoutMs = kWaitMs);
void Kill(const Process& process);
// Waits until the process has handled every message already in its queue and
// waits for input again (WaitForInputIdle), then a little longer for any
// message that handling posted.
void Settle(const Process& process);
// Processes of this prefix whose program file has this name (any letter case),
// of any parent or of the one given.
std::vector<DWORD> ProcessesNamed(const std::wstring& exeName);
std::vector<DWORD> ChildProcesses(DWORD parent, const std::wstring& exeName);
// Ends every process of that name, including those the case did not start
// itself (the product, started by the installer).
void EndProcessesNamed(const std::wstring& exeName);

// ---- windows --------------------------------------------------------------------

// Top-level windows of a process, of a class ("" for any), visible or not.
std::vector<HWND> TopWindows(DWORD pid, const std::wstring& className = L"");
// Waits for a visible top-level window of the class; null when the limit passed
// or the process ended first.
HWND WaitTopWindow(const Process& process, const std::wstring& className,
                   DWORD timeoutMs = kWaitMs);

std::wstring ClassName(HWND window);
std::wstring WindowText(HWND window);   // WM_GETTEXT, across processes
DWORD Style(HWND window);
DWORD ExStyle(HWND window);
int ControlId(HWND window);
bool IsEnabled(HWND window);
bool IsVisible(HWND window);
RECT RectInParent(HWND window);         // in the parent's client coordinates
SIZE ClientSize(HWND window);
int CheckState(HWND button);            // BM_GETCHECK
HWND FocusOf(HWND topWindow);           // the focus of the window's thread
HWND ActiveOf(HWND topWindow);

struct ControlInfo {
    HWND window = nullptr;
    std::wstring className;
    std::wstring text;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect = {};
    bool enabled = false;
    bool visible = false;
};
ControlInfo DescribeControl(HWND control);
// Direct children in Z order, which for controls is their creation order.
std::vector<ControlInfo> Children(HWND parent);
HWND ChildById(HWND parent, int id);   // direct child; null when absent

// Input. Everything is posted, so it goes through the target's own message
// loop, as real input does.
void Click(HWND button);                        // BM_CLICK
void PostCommand(HWND window, int id, HWND control = nullptr);
// A key press (WM_KEYDOWN then WM_KEYUP) posted to the focused control of the
// window's thread, or to the window when nothing has the focus.
void PressKey(HWND topWindow, UINT virtualKey);
// Puts text into another process's edit control (WM_SETTEXT is marshalled).
void SetText(HWND window, const std::wstring& text);

// ---- message boxes and dialogs ---------------------------------------------------

struct MessageBoxInfo {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;              // the static with ID 65535
    std::vector<int> buttons;       // IDs of the push buttons, in Z order
    int defaultButton = 0;          // DM_GETDEFID, 0 when none
    bool hasIcon = false;           // an icon static is shown
    HWND owner = nullptr;
};
// A visible "#32770" window of the process that has a message text; false when
// the limit passed or the process ended first.
bool WaitMessageBox(const Process& process, MessageBoxInfo* box, DWORD timeoutMs = kWaitMs);
MessageBoxInfo DescribeMessageBox(HWND box);
// Answers by button ID (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7): Wine labels the
// buttons in its own language, so only the IDs are stable.
void AnswerMessageBox(const MessageBoxInfo& box, int buttonId);

// The folder picker: a "#32770" window holding the shell's tree view (14145).
HWND WaitFolderPicker(const Process& process, DWORD timeoutMs = kWaitMs);
// Selects a folder in the picker (BFFM_SETSELECTIONW with the path written into
// the target's memory) and waits until the tree shows it selected; fails the
// case when it never does.
void SelectInFolderPicker(const Process& process, HWND picker, const std::wstring& folder);

// ---- registry -------------------------------------------------------------------

struct RegValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;      // exactly the bytes stored
    std::wstring AsString() const;  // up to the first terminator
    DWORD AsDword() const;
};
RegValue ReadRegValue(HKEY root, const std::wstring& key, const std::wstring& name);
bool RegKeyExists(HKEY root, const std::wstring& key);
std::vector<std::wstring> RegValueNames(HKEY root, const std::wstring& key);
std::vector<std::wstring> RegSubkeys(HKEY root, const std::wstring& key);
void WriteRegString(HKEY root, const std::wstring& key, const std::wstring& name,
                    const std::wstring& value);
void DeleteRegTree(HKEY root, const std::wstring& key);
// Every sub-key and value under the key, as text, for before/after comparisons.
std::wstring DumpRegTree(HKEY root, const std::wstring& key);
// HKCU\Software\Wine\AppDefaults\<exeName>\Version: the Windows version Wine
// reports to programs of that file name ("winxp", "win7", "win10" ...).
void SetWineVersionFor(const std::wstring& exeName, const std::wstring& version);

// ---- shortcuts ------------------------------------------------------------------

struct ShortcutInfo {
    bool loaded = false;
    std::wstring path;
    std::wstring workingDir;
    std::wstring arguments;
    std::wstring description;
    std::wstring iconPath;
    int iconIndex = 0;
    int showCommand = 0;
};
// Reads a .lnk file back through IShellLinkW and IPersistFile.
ShortcutInfo ReadShortcut(const std::wstring& linkPath);

// ---- files and folders ----------------------------------------------------------

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
bool FileExists(const std::wstring& path);
bool DirExists(const std::wstring& path);
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>* bytes);
bool SameFileBytes(const std::wstring& a, const std::wstring& b);
void MakeDirs(const std::wstring& path);
void RemoveTree(const std::wstring& path);
// Every file and folder under root, relative, sorted; folders end in '\'.
std::vector<std::wstring> ListTree(const std::wstring& root);
// The same with each file's size and last-write time, one line each.
std::wstring TreeSnapshot(const std::wstring& root);
// SHGetFolderPathW(CSIDL...), "" when the shell has no such folder.
std::wstring ShellFolder(int csidl);
// Copies the installer into a folder (created as needed) and returns the copy's
// path, for running it from somewhere else.
std::wstring CopySetupTo(const std::wstring& folder,
                         const std::wstring& fileName = L"TarnwhistleSetup.exe");

// What a setup-mode run must leave unchanged: the whole of drive C: and the
// current user's uninstall entries.
std::wstring StateSnapshot();
void CheckStateUnchanged(const std::wstring& before, const std::wstring& after);

// ---- screenshots ----------------------------------------------------------------

// For scripts/screenshot: prints "SHOT left top right bottom", the screen
// rectangle that holds all these windows, then waits until the file named by
// TW_SHOT_DONE exists (the picture is taken), at most a minute.
void ShotReady(const std::vector<HWND>& windows);

}  // namespace tw
