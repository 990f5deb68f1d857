#include "driver.h"
#include "product_facts.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <objbase.h>
#include <commctrl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdarg>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cwchar>
#include <map>

namespace tw {

// ---- cases and checks ------------------------------------------------------------

struct CaseEntry {
    std::string fullName;
    CaseFunction function;
};

static std::vector<CaseEntry>& CaseTable()
{
    static std::vector<CaseEntry> table;
    return table;
}

int RegisterCase(const char* area, const char* name, CaseFunction function)
{
    CaseTable().push_back({std::string(area) + "." + name, function});
    return 0;
}

static int g_failures;
static std::vector<std::wstring> g_context;
static std::vector<std::wstring> g_args;
static std::vector<Process> g_launched;

Context::Context(const std::wstring& text) { g_context.push_back(text); }
Context::~Context() { g_context.pop_back(); }

std::wstring Widen(const char* text)
{
    if (text == nullptr || *text == 0) {
        return std::wstring();
    }
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], units);
    wide.resize(static_cast<size_t>(units - 1));
    return wide;
}

void Log(const std::wstring& text)
{
    std::wstring line = text + L"\n";
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                    nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], bytes,
                        nullptr, nullptr);
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    fflush(stdout);
}

std::wstring Format(const wchar_t* format, ...)
{
    wchar_t buffer[4096];
    va_list args;
    va_start(args, format);
    int written = _vsnwprintf(buffer, 4095, format, args);
    va_end(args);
    buffer[written < 0 ? 4095 : written] = 0;
    return buffer;
}

std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void Fail(const char* file, int line, const std::wstring& message)
{
    ++g_failures;
    const char* base = file;
    for (const char* p = file; *p; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    std::wstring text = Format(L"  FAIL %ls:%d: ", Widen(base).c_str(), line) + message;
    for (const std::wstring& context : g_context) {
        text += L"\n    in: " + context;
    }
    Log(text);
}

std::wstring Describe(const std::wstring& value)
{
    std::wstring text = L"\"";
    for (wchar_t c : value) {
        if (c < 0x20) {
            text += Format(L"\\x%02x", static_cast<unsigned>(c));
        } else {
            text += c;
        }
    }
    return text + L"\"";
}
std::wstring Describe(const wchar_t* value) { return value ? Describe(std::wstring(value)) : L"(null)"; }
std::wstring Describe(const std::string& value) { return Widen(value.c_str()); }
std::wstring Describe(const char* value) { return value ? Widen(value) : L"(null)"; }
std::wstring Describe(bool value) { return value ? L"true" : L"false"; }
std::wstring Describe(long long value) { return Format(L"%lld", value); }
std::wstring Describe(unsigned long long value) { return Format(L"%llu", value); }
std::wstring Hex(unsigned long long value) { return Format(L"0x%08llX", value); }

const std::vector<std::wstring>& Args() { return g_args; }

std::wstring Env(const wchar_t* name)
{
    wchar_t buffer[32768];
    DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    if (length == 0 || length >= 32768) {
        return std::wstring();
    }
    return std::wstring(buffer, length);
}

// ---- processes ------------------------------------------------------------------

std::wstring SetupExe()
{
    std::wstring path = Env(L"TW_SETUP_WIN");
    if (path.empty()) {
        TW_ABORT(L"TW_SETUP_WIN is not set (run cases through tests/wine/lib/run-case)");
    }
    return path;
}

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

Process Launch(const std::wstring& commandLine, const std::wstring& workDir)
{
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workDir.empty() ? nullptr : workDir.c_str(), &startup, &info)) {
        TW_ABORT(Format(L"CreateProcessW failed (%lu) for ", GetLastError()) + Describe(commandLine));
    }
    CloseHandle(info.hThread);
    Process process;
    process.handle = info.hProcess;
    process.pid = info.dwProcessId;
    process.tid = info.dwThreadId;
    g_launched.push_back(process);
    return process;
}

bool IsRunning(const Process& process)
{
    return process.handle != nullptr && WaitForSingleObject(process.handle, 0) == WAIT_TIMEOUT;
}

bool WaitExit(const Process& process, DWORD timeoutMs, DWORD* exitCode)
{
    if (WaitForSingleObject(process.handle, timeoutMs) != WAIT_OBJECT_0) {
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.handle, &code);
    if (exitCode != nullptr) {
        *exitCode = code;
    }
    return true;
}

DWORD ExpectExit(const Process& process, DWORD timeoutMs)
{
    DWORD code = 0;
    if (!WaitExit(process, timeoutMs, &code)) {
        Kill(process);
        TW_ABORT(Format(L"process %lu did not end within %lu ms", process.pid, timeoutMs));
    }
    return code;
}

void Kill(const Process& process)
{
    if (IsRunning(process)) {
        TerminateProcess(process.handle, 0xDEAD);
        WaitForSingleObject(process.handle, 5000);
    }
}

void Settle(const Process& process)
{
    // WaitForInputIdle returns once the target waits in its message loop with an
    // empty queue; a message the handling posted to itself may follow later, so
    // the check is repeated after a pause.
    for (int round = 0; round < 3; ++round) {
        WaitForInputIdle(process.handle, 2000);
        ::Sleep(kPollMs);
    }
}

// The processes of the snapshot with that program name and, when `parent` is
// given, that parent.
static std::vector<DWORD> FindProcesses(const std::wstring& exeName, const DWORD* parent)
{
    std::vector<DWORD> pids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return pids;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if ((parent == nullptr || entry.th32ParentProcessID == *parent) &&
            lstrcmpiW(entry.szExeFile, exeName.c_str()) == 0) {
            pids.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return pids;
}

std::vector<DWORD> ProcessesNamed(const std::wstring& exeName) { return FindProcesses(exeName, nullptr); }

std::vector<DWORD> ChildProcesses(DWORD parent, const std::wstring& exeName)
{
    return FindProcesses(exeName, &parent);
}

void EndProcessesNamed(const std::wstring& exeName)
{
    for (DWORD pid : ProcessesNamed(exeName)) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (process == nullptr) continue;
        TerminateProcess(process, 0xDEAD);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

static void EndLaunchedProcesses()
{
    for (const Process& process : g_launched) {
        Kill(process);
        CloseHandle(process.handle);
    }
    g_launched.clear();
}

// ---- windows --------------------------------------------------------------------

struct TopWindowSearch {
    DWORD pid;
    const std::wstring* className;
    std::vector<HWND>* found;
};

static BOOL CALLBACK CollectTopWindow(HWND window, LPARAM parameter)
{
    TopWindowSearch* search = reinterpret_cast<TopWindowSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid &&
        (search->className->empty() || ClassName(window) == *search->className)) {
        search->found->push_back(window);
    }
    return TRUE;
}

std::vector<HWND> TopWindows(DWORD pid, const std::wstring& className)
{
    std::vector<HWND> found;
    TopWindowSearch search = {pid, &className, &found};
    EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&search));
    return found;
}

// Polls the process's visible top-level windows of the class until one passes
// the test; null when the limit passed or the process ended first.
static HWND WaitTopWindowWhere(const Process& process, const std::wstring& className,
                               bool (*accept)(HWND window), DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        for (HWND window : TopWindows(process.pid, className)) {
            if (IsWindowVisible(window) && accept(window)) {
                return window;
            }
        }
        if (!IsRunning(process) || GetTickCount() - start > timeoutMs) {
            return nullptr;
        }
        ::Sleep(kPollMs);
    }
}

HWND WaitTopWindow(const Process& process, const std::wstring& className, DWORD timeoutMs)
{
    return WaitTopWindowWhere(process, className, [](HWND) { return true; }, timeoutMs);
}

std::wstring ClassName(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring WindowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
        return std::wstring();
    }
    std::vector<wchar_t> buffer(length + 2, 0);
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    return std::wstring(buffer.data(), std::min<size_t>(copied, buffer.size() - 1));
}

DWORD Style(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
DWORD ExStyle(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)); }
int ControlId(HWND window) { return GetDlgCtrlID(window); }
bool IsEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }
bool IsVisible(HWND window) { return IsWindowVisible(window) != FALSE; }

RECT RectInParent(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    HWND parent = GetParent(window);
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    if (parent != nullptr) {
        ScreenToClient(parent, &corners[0]);
        ScreenToClient(parent, &corners[1]);
    }
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

SIZE ClientSize(HWND window)
{
    RECT rect = {};
    GetClientRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

int CheckState(HWND button)
{
    DWORD_PTR state = 0;
    SendMessageTimeoutW(button, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
    return static_cast<int>(state);
}

static bool ThreadInfo(HWND topWindow, GUITHREADINFO* info)
{
    *info = GUITHREADINFO{};
    info->cbSize = sizeof(*info);
    DWORD thread = GetWindowThreadProcessId(topWindow, nullptr);
    return thread != 0 && GetGUIThreadInfo(thread, info);
}

HWND FocusOf(HWND topWindow)
{
    GUITHREADINFO info;
    return ThreadInfo(topWindow, &info) ? info.hwndFocus : nullptr;
}

HWND ActiveOf(HWND topWindow)
{
    GUITHREADINFO info;
    return ThreadInfo(topWindow, &info) ? info.hwndActive : nullptr;
}

ControlInfo DescribeControl(HWND control)
{
    ControlInfo info;
    info.window = control;
    info.className = ClassName(control);
    info.text = WindowText(control);
    info.id = ControlId(control);
    info.style = Style(control);
    info.exStyle = ExStyle(control);
    info.rect = RectInParent(control);
    info.enabled = IsEnabled(control);
    info.visible = IsVisible(control);
    return info;
}

std::vector<ControlInfo> Children(HWND parent)
{
    std::vector<ControlInfo> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(DescribeControl(child));
    }
    return children;
}

HWND ChildById(HWND parent, int id)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id) {
            return child;
        }
    }
    return nullptr;
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void PostCommand(HWND window, int id, HWND control)
{
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void PressKey(HWND topWindow, UINT virtualKey)
{
    HWND target = FocusOf(topWindow);
    if (target == nullptr) {
        target = topWindow;
    }
    UINT scan = MapVirtualKeyW(virtualKey, 0);
    PostMessageW(target, WM_KEYDOWN, virtualKey, static_cast<LPARAM>(1 | (scan << 16)));
    PostMessageW(target, WM_KEYUP, virtualKey,
                 static_cast<LPARAM>(1 | (scan << 16) | (1u << 30) | (1u << 31)));
}

void SetText(HWND window, const std::wstring& text)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, 5000, &result);
}

// ---- message boxes and dialogs ---------------------------------------------------

MessageBoxInfo DescribeMessageBox(HWND box)
{
    MessageBoxInfo info;
    info.window = box;
    info.caption = WindowText(box);
    info.owner = GetWindow(box, GW_OWNER);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        std::wstring className = ClassName(child);
        int id = GetDlgCtrlID(child);
        DWORD style = Style(child);
        if (id == 0xFFFF && lstrcmpiW(className.c_str(), L"Static") == 0) {
            info.text = WindowText(child);
        } else if (lstrcmpiW(className.c_str(), L"Static") == 0 &&
                   (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
            info.hasIcon = true;
        } else if (lstrcmpiW(className.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
            info.buttons.push_back(id);
        }
    }
    DWORD_PTR defId = 0;
    if (SendMessageTimeoutW(box, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 5000, &defId) &&
        HIWORD(defId) == DC_HASDEFID) {
        info.defaultButton = LOWORD(defId);
    }
    return info;
}

bool WaitMessageBox(const Process& process, MessageBoxInfo* box, DWORD timeoutMs)
{
    HWND window = WaitTopWindowWhere(
        process, L"#32770", [](HWND w) { return GetDlgItem(w, 0xFFFF) != nullptr; }, timeoutMs);
    if (window == nullptr) {
        return false;
    }
    *box = DescribeMessageBox(window);
    return true;
}

void AnswerMessageBox(const MessageBoxInfo& box, int buttonId)
{
    PostCommand(box.window, buttonId, GetDlgItem(box.window, buttonId));
}

HWND WaitFolderPicker(const Process& process, DWORD timeoutMs)
{
    return WaitTopWindowWhere(
        process, L"#32770", [](HWND w) { return GetDlgItem(w, 14145) != nullptr; }, timeoutMs);
}

// The text of the tree view's selected item, read through a buffer in the
// target's memory (tree-view messages carry pointers that are not marshalled).
static std::wstring SelectedTreeText(const Process& process, HWND tree)
{
    DWORD_PTR item = 0;
    if (!SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_ABORTIFHUNG, 5000, &item) ||
        item == 0) {
        return std::wstring();
    }
    const SIZE_T textUnits = 1024;
    const SIZE_T bytes = sizeof(TVITEMW) + textUnits * sizeof(wchar_t);
    uint8_t* remote = static_cast<uint8_t*>(
        VirtualAllocEx(process.handle, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote == nullptr) {
        return std::wstring();
    }
    TVITEMW request = {};
    request.mask = TVIF_TEXT;
    request.hItem = reinterpret_cast<HTREEITEM>(item);
    request.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
    request.cchTextMax = static_cast<int>(textUnits);
    SIZE_T done = 0;
    WriteProcessMemory(process.handle, remote, &request, sizeof(request), &done);
    DWORD_PTR ok = 0;
    std::wstring text;
    if (SendMessageTimeoutW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote),
                            SMTO_ABORTIFHUNG, 5000, &ok) && ok) {
        std::vector<wchar_t> buffer(textUnits, 0);
        ReadProcessMemory(process.handle, remote + sizeof(TVITEMW), buffer.data(),
                          (textUnits - 1) * sizeof(wchar_t), &done);
        text = buffer.data();
    }
    VirtualFreeEx(process.handle, remote, 0, MEM_RELEASE);
    return text;
}

void SelectInFolderPicker(const Process& process, HWND picker, const std::wstring& folder)
{
    HWND tree = GetDlgItem(picker, 14145);
    SHFILEINFOW info = {};
    SHGetFileInfoW(folder.c_str(), 0, &info, sizeof(info), SHGFI_DISPLAYNAME);
    const std::wstring shown = info.szDisplayName;
    SIZE_T bytes = (folder.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process.handle, nullptr, bytes, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    if (remote == nullptr) {
        TW_ABORT(Format(L"VirtualAllocEx failed (%lu)", GetLastError()));
    }
    SIZE_T written = 0;
    WriteProcessMemory(process.handle, remote, folder.c_str(), bytes, &written);
    // The picker fills its tree and selects its root after it is shown; a
    // selection made before that is overridden. So select, and select again
    // until the tree shows the folder as its selected item.
    bool selected = false;
    DWORD start = GetTickCount();
    while (!selected && GetTickCount() - start < kWaitMs) {
        Settle(process);
        DWORD_PTR result = 0;
        SendMessageTimeoutW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote),
                            SMTO_ABORTIFHUNG, 5000, &result);
        Settle(process);
        selected = !shown.empty() && SelectedTreeText(process, tree) == shown;
    }
    VirtualFreeEx(process.handle, remote, 0, MEM_RELEASE);
    if (!selected) {
        TW_ABORT(L"the folder picker did not select " + Describe(folder) + L" (shown as " +
                 Describe(shown) + L", selected " + Describe(SelectedTreeText(process, tree)) + L")");
    }
}

// ---- registry -------------------------------------------------------------------

std::wstring RegValue::AsString() const
{
    std::wstring text;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        text += c;
    }
    return text;
}

DWORD RegValue::AsDword() const
{
    DWORD value = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i) {
        value |= static_cast<DWORD>(data[i]) << (8 * i);
    }
    return value;
}

RegValue ReadRegValue(HKEY root, const std::wstring& key, const std::wstring& name)
{
    RegValue value;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
        return value;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(handle, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        if (RegQueryValueExW(handle, name.c_str(), nullptr, &type,
                             size ? value.data.data() : nullptr, &size) == ERROR_SUCCESS) {
            value.exists = true;
            value.type = type;
            value.data.resize(size);
        }
    }
    RegCloseKey(handle);
    return value;
}

bool RegKeyExists(HKEY root, const std::wstring& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

// The names of a key's values or of its sub-keys, sorted. Value names may be
// up to 16383 units long, key names up to 255.
static std::vector<std::wstring> RegNames(HKEY root, const std::wstring& key, bool values)
{
    std::vector<std::wstring> names;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD length = values ? 16384 : 256;
        LONG result = values ? RegEnumValueW(handle, index, name, &length, nullptr, nullptr,
                                             nullptr, nullptr)
                             : RegEnumKeyExW(handle, index, name, &length, nullptr, nullptr,
                                             nullptr, nullptr);
        if (result != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    RegCloseKey(handle);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> RegValueNames(HKEY root, const std::wstring& key)
{
    return RegNames(root, key, true);
}

std::vector<std::wstring> RegSubkeys(HKEY root, const std::wstring& key)
{
    return RegNames(root, key, false);
}

void WriteRegString(HKEY root, const std::wstring& key, const std::wstring& name,
                    const std::wstring& value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        TW_ABORT(L"cannot create registry key " + Describe(key));
    }
    RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

void DeleteRegTree(HKEY root, const std::wstring& key)
{
    for (const std::wstring& sub : RegSubkeys(root, key)) {
        DeleteRegTree(root, key + L"\\" + sub);
    }
    RegDeleteKeyW(root, key.c_str());
}

std::wstring DumpRegTree(HKEY root, const std::wstring& key)
{
    if (!RegKeyExists(root, key)) {
        return L"(no key " + key + L")\n";
    }
    std::wstring dump = L"[" + key + L"]\n";
    for (const std::wstring& name : RegValueNames(root, key)) {
        RegValue value = ReadRegValue(root, key, name);
        dump += Format(L"  %ls type %lu bytes %u:", name.c_str(), value.type,
                       static_cast<unsigned>(value.data.size()));
        for (uint8_t byte : value.data) dump += Format(L" %02x", byte);
        dump += L"\n";
    }
    for (const std::wstring& sub : RegSubkeys(root, key)) {
        dump += DumpRegTree(root, key + L"\\" + sub);
    }
    return dump;
}

void SetWineVersionFor(const std::wstring& exeName, const std::wstring& version)
{
    WriteRegString(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + exeName, L"Version",
                   version);
}

// ---- shortcuts ------------------------------------------------------------------

ShortcutInfo ReadShortcut(const std::wstring& linkPath)
{
    ShortcutInfo info;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return info;
    }
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ))) {
            info.loaded = true;
            wchar_t text[4096];
            text[0] = 0;
            // SLGP_RAWPATH: the path as stored, with no environment expansion.
            if (SUCCEEDED(link->GetPath(text, 4096, nullptr, SLGP_RAWPATH))) info.path = text;
            text[0] = 0;
            if (SUCCEEDED(link->GetWorkingDirectory(text, 4096))) info.workingDir = text;
            text[0] = 0;
            if (SUCCEEDED(link->GetArguments(text, 4096))) info.arguments = text;
            text[0] = 0;
            if (SUCCEEDED(link->GetDescription(text, 4096))) info.description = text;
            text[0] = 0;
            int index = 0;
            if (SUCCEEDED(link->GetIconLocation(text, 4096, &index))) {
                info.iconPath = text;
                info.iconIndex = index;
            }
            link->GetShowCmd(&info.showCommand);
        }
        file->Release();
    }
    link->Release();
    return info;
}

// ---- files and folders ----------------------------------------------------------

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty()) return name;
    if (folder.back() == L'\\') return folder + name;
    return folder + L"\\" + name;
}

bool FileExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                              FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    uint8_t chunk[65536];
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        if (!ReadFile(file, chunk, sizeof(chunk), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    CloseHandle(file);
    return ok;
}

bool SameFileBytes(const std::wstring& a, const std::wstring& b)
{
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    return ReadFileBytes(a, &first) && ReadFileBytes(b, &second) && first == second;
}

void MakeDirs(const std::wstring& path)
{
    if (path.empty() || DirExists(path)) return;
    size_t cut = path.find_last_of(L'\\');
    if (cut != std::wstring::npos && cut > 2) {
        MakeDirs(path.substr(0, cut));
    }
    CreateDirectoryW(path.c_str(), nullptr);
}

void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(JoinPath(path, L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = JoinPath(path, name);
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

static void WalkTree(const std::wstring& root, const std::wstring& relative, bool withDetails,
                     std::vector<std::wstring>* out)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(JoinPath(JoinPath(root, relative), L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::pair<std::wstring, WIN32_FIND_DATAW>> entries;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") entries.emplace_back(name, data);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : entries) {
        std::wstring path = relative.empty() ? entry.first : relative + L"\\" + entry.first;
        if (entry.second.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out->push_back(path + L"\\");
            WalkTree(root, path, withDetails, out);
        } else if (withDetails) {
            const WIN32_FIND_DATAW& d = entry.second;
            out->push_back(Format(L"%ls size %lu:%lu time %lu:%lu", path.c_str(), d.nFileSizeHigh,
                                  d.nFileSizeLow, d.ftLastWriteTime.dwHighDateTime,
                                  d.ftLastWriteTime.dwLowDateTime));
        } else {
            out->push_back(path);
        }
    }
}

std::vector<std::wstring> ListTree(const std::wstring& root)
{
    std::vector<std::wstring> out;
    WalkTree(root, L"", false, &out);
    return out;
}

std::wstring TreeSnapshot(const std::wstring& root)
{
    std::vector<std::wstring> lines;
    WalkTree(root, L"", true, &lines);
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L"\n";
    return text;
}

std::wstring ShellFolder(int csidl)
{
    wchar_t path[1024] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) {
        return std::wstring();
    }
    return path;
}

std::wstring CopySetupTo(const std::wstring& folder, const std::wstring& fileName)
{
    MakeDirs(folder);
    std::wstring target = JoinPath(folder, fileName);
    if (!CopyFileW(SetupExe().c_str(), target.c_str(), FALSE)) {
        TW_ABORT(Format(L"cannot copy the installer to %ls (%lu)", target.c_str(), GetLastError()));
    }
    return target;
}

std::wstring StateSnapshot()
{
    return L"== C:\\\n" + TreeSnapshot(L"C:\\") + L"== HKCU uninstall entries\n" +
           DumpRegTree(HKEY_CURRENT_USER, kUninstallRoot);
}

void CheckStateUnchanged(const std::wstring& before, const std::wstring& after)
{
    if (before == after) return;
    std::vector<std::wstring> a = SplitLines(before);
    std::vector<std::wstring> b = SplitLines(after);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::wstring> gone;
    std::vector<std::wstring> added;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
    std::wstring message = L"the disk or the uninstall entries changed:";
    for (const std::wstring& line : gone) message += L"\n      - " + line;
    for (const std::wstring& line : added) message += L"\n      + " + line;
    TW_FAIL(message);
}

// ---- screenshots ----------------------------------------------------------------

void ShotReady(const std::vector<HWND>& windows)
{
    RECT all = {};
    bool first = true;
    for (HWND window : windows) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        if (first) {
            all = rect;
            first = false;
        } else {
            UnionRect(&all, &all, &rect);
        }
    }
    // Painting follows the last message handled; give it a moment to reach the
    // screen. A picture, not a test: a fixed pause is acceptable here.
    ::Sleep(500);
    Log(Format(L"SHOT %ld %ld %ld %ld", all.left, all.top, all.right, all.bottom));
    const std::wstring done = Env(L"TW_SHOT_DONE");
    for (int i = 0; i < 3000 && !done.empty() && !FileExists(done); ++i) {
        ::Sleep(kPollMs);
    }
}

// ---- the runner -----------------------------------------------------------------

static bool RunCase(const CaseEntry& entry)
{
    g_failures = 0;
    g_context.clear();
    Log(Widen(("RUN  " + entry.fullName).c_str()));
    try {
        entry.function();
    } catch (const CaseAbort&) {
        // The failure is already reported.
    }
    EndLaunchedProcesses();
    bool passed = g_failures == 0;
    Log(Widen(((passed ? "PASS " : "FAIL ") + entry.fullName).c_str()));
    return passed;
}

}  // namespace tw

int wmain(int argc, wchar_t** argv)
{
    using namespace tw;
    // Lines end in "\n" alone, as on the Linux side that reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<CaseEntry> cases = CaseTable();
    std::sort(cases.begin(), cases.end(),
              [](const CaseEntry& a, const CaseEntry& b) { return a.fullName < b.fullName; });

    if (argc < 2 || std::wstring(argv[1]) == L"--help") {
        Log(L"usage: twtests.exe --list | --all | AREA.NAME [ARGS...]");
        return 2;
    }
    std::wstring first = argv[1];
    if (first == L"--list") {
        for (const CaseEntry& entry : cases) Log(Widen(entry.fullName.c_str()));
        return 0;
    }
    for (int i = 2; i < argc; ++i) g_args.push_back(argv[i]);
    int failed = 0;
    int ran = 0;
    for (const CaseEntry& entry : cases) {
        if (first == L"--all" || Widen(entry.fullName.c_str()) == first) {
            ++ran;
            if (!RunCase(entry)) ++failed;
        }
    }
    if (ran == 0) {
        Log(L"no such case: " + first + L" (see --list)");
        return 2;
    }
    if (first == L"--all") {
        Log(Format(L"%d passed, %d failed", ran - failed, failed));
    }
    CoUninitialize();
    return failed == 0 ? 0 : 1;
}
