// The counting wrappers behind fault_seam.h, compiled without its renaming.
// Settings come from the environment, read at the first call:
//   TW_FAULT      "count" (only record), "fail:N" (the N-th call fails with
//                 the system's own error for it and does nothing), "end:N"
//                 (the process ends at the N-th call before it is made, as
//                 a crash or a power cut would end it), "hold:N[,M...]"
//                 (each listed call waits, before it is made, until the one
//                 who set this lets it go: it resets the event
//                 "TwFaultRelease.PID", sets "TwFaultHeld.PID" and waits for
//                 the first, both manual-reset, PID this process's id in
//                 decimal; up to eight numbers); unset: calls pass.
//   TW_FAULT_LOG  a file each call is appended to as one UTF-16 line
//                 "N<TAB>call<TAB>what it acts on[<TAB>fail|end]".
// No C run-time, no heap: the same rules as the program it is built into.
#include "fault_seam.h"

namespace {

enum class Kind { Off, Count, Fail, End, Hold };

struct Settings {
    bool read = false;
    Kind kind = Kind::Off;
    unsigned at = 0;
    unsigned holds[8] = {};
    unsigned holdCount = 0;
    unsigned calls = 0;
    HANDLE log = INVALID_HANDLE_VALUE;
};
Settings s_settings;

wchar_t s_value[64];
wchar_t s_logPath[1024];
wchar_t s_line[1400];

bool StartsWith(const wchar_t* text, const wchar_t* prefix)
{
    while (*prefix != 0) {
        if (*text++ != *prefix++) return false;
    }
    return true;
}

unsigned ParseNumber(const wchar_t* text)
{
    unsigned value = 0;
    while (*text >= L'0' && *text <= L'9') value = value * 10 + static_cast<unsigned>(*text++ - L'0');
    return value;
}

void ReadSettings()
{
    s_settings.read = true;
    DWORD length = GetEnvironmentVariableW(L"TW_FAULT", s_value, 64);
    if (length == 0 || length >= 64) return;
    if (StartsWith(s_value, L"count")) {
        s_settings.kind = Kind::Count;
    } else if (StartsWith(s_value, L"fail:")) {
        s_settings.kind = Kind::Fail;
        s_settings.at = ParseNumber(s_value + 5);
    } else if (StartsWith(s_value, L"end:")) {
        s_settings.kind = Kind::End;
        s_settings.at = ParseNumber(s_value + 4);
    } else if (StartsWith(s_value, L"hold:")) {
        s_settings.kind = Kind::Hold;
        const wchar_t* next = s_value + 5;
        while (s_settings.holdCount < 8 && *next >= L'0' && *next <= L'9') {
            s_settings.holds[s_settings.holdCount++] = ParseNumber(next);
            while (*next >= L'0' && *next <= L'9') ++next;
            if (*next == L',') ++next;
        }
    }
    length = GetEnvironmentVariableW(L"TW_FAULT_LOG", s_logPath, 1024);
    if (length != 0 && length < 1024) {
        s_settings.log = CreateFileW(s_logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
}

unsigned s_lineLength;

void Put(const wchar_t* text)
{
    if (text == nullptr) text = L"";
    while (*text != 0 && s_lineLength + 3 < sizeof s_line / sizeof s_line[0]) {
        wchar_t unit = *text++;
        s_line[s_lineLength++] = (unit == L'\t' || unit == L'\r' || unit == L'\n') ? L' ' : unit;
    }
}

void PutNumber(unsigned value)
{
    wchar_t digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && s_lineLength + 3 < sizeof s_line / sizeof s_line[0]) s_line[s_lineLength++] = digits[--count];
}

void Record(unsigned number, const wchar_t* call, const wchar_t* what, const wchar_t* outcome)
{
    if (s_settings.log == INVALID_HANDLE_VALUE) return;
    s_lineLength = 0;
    PutNumber(number);
    s_line[s_lineLength++] = L'\t';
    Put(call);
    s_line[s_lineLength++] = L'\t';
    Put(what);
    if (outcome != nullptr) {
        s_line[s_lineLength++] = L'\t';
        Put(outcome);
    }
    s_line[s_lineLength++] = L'\r';
    s_line[s_lineLength++] = L'\n';
    DWORD done = 0;
    WriteFile(s_settings.log, s_line, s_lineLength * sizeof(wchar_t), &done, nullptr);
}

wchar_t s_eventName[48];

HANDLE HoldEvent(const wchar_t* name)
{
    unsigned length = 0;
    for (const wchar_t* c = name; *c != 0; ++c) s_eventName[length++] = *c;
    wchar_t digits[12];
    int count = 0;
    DWORD id = GetCurrentProcessId();
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + id % 10);
        id /= 10;
    } while (id != 0);
    while (count > 0) s_eventName[length++] = digits[--count];
    s_eventName[length] = 0;
    return CreateEventW(nullptr, TRUE, FALSE, s_eventName);
}

// The one who set hold:N is told the call is reached and answers when it may
// go on: the named events work the same on Windows and under Wine, and an
// event set before the other side opens it stays set. The release of an
// earlier hold is taken back first; the other side takes back "held" before
// it releases, so that each hold is told once.
void Hold()
{
    HANDLE held = HoldEvent(L"TwFaultHeld.");
    HANDLE release = HoldEvent(L"TwFaultRelease.");
    if (held == nullptr || release == nullptr) return;
    ResetEvent(release);
    SetEvent(held);
    WaitForSingleObject(release, INFINITE);
    CloseHandle(held);
    CloseHandle(release);
}

bool HeldAt(unsigned number)
{
    for (unsigned i = 0; i < s_settings.holdCount; ++i) {
        if (s_settings.holds[i] == number) return true;
    }
    return false;
}

// Counts one call; true when it is to fail. Ends the process when it is the
// call to end at.
bool Fails(const wchar_t* call, const wchar_t* what)
{
    if (!s_settings.read) ReadSettings();
    if (s_settings.kind == Kind::Off) return false;
    unsigned number = ++s_settings.calls;
    bool chosen = number == s_settings.at;
    if (chosen && s_settings.kind == Kind::End) {
        Record(number, call, what, L"end");
        TerminateProcess(GetCurrentProcess(), 0xDEAD);
    }
    if (s_settings.kind == Kind::Hold && HeldAt(number)) {
        Record(number, call, what, L"hold");
        Hold();
        return false;
    }
    Record(number, call, what, (chosen && s_settings.kind == Kind::Fail) ? L"fail" : nullptr);
    return chosen && s_settings.kind == Kind::Fail;
}

bool FailsWith(const wchar_t* call, const wchar_t* what, DWORD error)
{
    if (!Fails(call, what)) return false;
    SetLastError(error);
    return true;
}

const wchar_t* KeyName(const wchar_t* subKey) { return subKey != nullptr ? subKey : L"(key)"; }

// The shortcut's file is written by the shell link's IPersistFile::Save, a
// method rather than a function: its slot in the object's table is pointed at
// a wrapper the first time a shell link is made.
typedef HRESULT(STDMETHODCALLTYPE* SaveMethod)(IPersistFile*, LPCOLESTR, BOOL);
SaveMethod s_realSave = nullptr;
constexpr int kSaveSlot = 6;  // IUnknown (3), GetClassID, IsDirty, Load, then Save

HRESULT STDMETHODCALLTYPE SaveThroughSeam(IPersistFile* self, LPCOLESTR name, BOOL remember)
{
    if (FailsWith(L"IPersistFile::Save", name, ERROR_ACCESS_DENIED)) {
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    return s_realSave(self, name, remember);
}

bool SameId(const IID& a, const IID& b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(&b);
    for (unsigned i = 0; i < sizeof(IID); ++i) {
        if (x[i] != y[i]) return false;
    }
    return true;
}

void RouteSave(IUnknown* object)
{
    IPersistFile* file = nullptr;
    if (FAILED(object->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) || file == nullptr) {
        return;
    }
    void** table = *reinterpret_cast<void***>(file);
    if (table[kSaveSlot] != reinterpret_cast<void*>(&SaveThroughSeam)) {
        DWORD old = 0;
        if (VirtualProtect(&table[kSaveSlot], sizeof(void*), PAGE_READWRITE, &old)) {
            s_realSave = reinterpret_cast<SaveMethod>(table[kSaveSlot]);
            table[kSaveSlot] = reinterpret_cast<void*>(&SaveThroughSeam);
            VirtualProtect(&table[kSaveSlot], sizeof(void*), old, &old);
        }
    }
    file->Release();
}

}  // namespace

HANDLE FaultCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                        DWORD disposition, DWORD flags, HANDLE templateFile)
{
    // A file opened only to be read or looked at is refused as a held one
    // is; one to be written, as a protected one is.
    bool writes = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE)) != 0 ||
                  disposition != OPEN_EXISTING;
    if (FailsWith(L"CreateFileW", name, writes ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION)) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, templateFile);
}

BOOL FaultWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (FailsWith(L"WriteFile", L"", ERROR_DISK_FULL)) {
        if (written != nullptr) *written = 0;
        return FALSE;
    }
    return WriteFile(file, data, size, written, overlapped);
}

BOOL FaultDeleteFileW(LPCWSTR name)
{
    if (FailsWith(L"DeleteFileW", name, ERROR_SHARING_VIOLATION)) return FALSE;
    return DeleteFileW(name);
}

BOOL FaultMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (FailsWith(L"MoveFileExW", to, ERROR_SHARING_VIOLATION)) return FALSE;
    return MoveFileExW(from, to, flags);
}

BOOL FaultMoveFileW(LPCWSTR from, LPCWSTR to)
{
    if (FailsWith(L"MoveFileW", to, ERROR_SHARING_VIOLATION)) return FALSE;
    return MoveFileW(from, to);
}

BOOL FaultCreateHardLinkW(LPCWSTR link, LPCWSTR existing, LPSECURITY_ATTRIBUTES security)
{
    if (FailsWith(L"CreateHardLinkW", link, ERROR_ACCESS_DENIED)) return FALSE;
    return CreateHardLinkW(link, existing, security);
}

BOOL FaultReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                       LPVOID reserved)
{
    if (FailsWith(L"ReplaceFileW", replaced, ERROR_UNABLE_TO_MOVE_REPLACEMENT)) return FALSE;
    return ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

BOOL FaultFlushFileBuffers(HANDLE file)
{
    if (FailsWith(L"FlushFileBuffers", L"", ERROR_DISK_FULL)) return FALSE;
    return FlushFileBuffers(file);
}

BOOL FaultSetEndOfFile(HANDLE file)
{
    if (FailsWith(L"SetEndOfFile", L"", ERROR_DISK_FULL)) return FALSE;
    return SetEndOfFile(file);
}

BOOL FaultCopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists)
{
    if (FailsWith(L"CopyFileW", to, ERROR_DISK_FULL)) return FALSE;
    return CopyFileW(from, to, failIfExists);
}

BOOL FaultSetFileAttributesW(LPCWSTR name, DWORD attributes)
{
    if (FailsWith(L"SetFileAttributesW", name, ERROR_ACCESS_DENIED)) return FALSE;
    return SetFileAttributesW(name, attributes);
}

BOOL FaultCreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security)
{
    if (FailsWith(L"CreateDirectoryW", name, ERROR_ACCESS_DENIED)) return FALSE;
    return CreateDirectoryW(name, security);
}

BOOL FaultRemoveDirectoryW(LPCWSTR name)
{
    if (FailsWith(L"RemoveDirectoryW", name, ERROR_SHARING_VIOLATION)) return FALSE;
    return RemoveDirectoryW(name);
}

LONG FaultRegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                          REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    if (Fails(L"RegCreateKeyExW", KeyName(subKey))) return ERROR_ACCESS_DENIED;
    return RegCreateKeyExW(key, subKey, reserved, keyClass, options, access, security, result, disposition);
}

LONG FaultRegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    if (Fails(L"RegSetValueExW", KeyName(name))) return ERROR_ACCESS_DENIED;
    return RegSetValueExW(key, name, reserved, type, data, size);
}

LONG FaultRegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    if (Fails(L"RegDeleteKeyW", KeyName(subKey))) return ERROR_ACCESS_DENIED;
    return RegDeleteKeyW(key, subKey);
}

LONG FaultRegDeleteValueW(HKEY key, LPCWSTR name)
{
    if (Fails(L"RegDeleteValueW", KeyName(name))) return ERROR_ACCESS_DENIED;
    return RegDeleteValueW(key, name);
}

HRESULT FaultCoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                              LPVOID* object)
{
    if (FailsWith(L"CoCreateInstance", L"", ERROR_ACCESS_DENIED)) {
        if (object != nullptr) *object = nullptr;
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    HRESULT result = CoCreateInstance(classId, outer, context, interfaceId, object);
    if (SUCCEEDED(result) && object != nullptr && *object != nullptr && SameId(classId, CLSID_ShellLink)) {
        RouteSave(static_cast<IUnknown*>(*object));
    }
    return result;
}

BOOL FaultCreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                         LPSECURITY_ATTRIBUTES threadSecurity, BOOL inherit, DWORD flags, LPVOID environment,
                         LPCWSTR workDir, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info)
{
    if (FailsWith(L"CreateProcessW", application != nullptr ? application : commandLine, ERROR_ACCESS_DENIED)) {
        return FALSE;
    }
    return CreateProcessW(application, commandLine, processSecurity, threadSecurity, inherit, flags, environment,
                          workDir, startup, info);
}

HINSTANCE FaultShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR workDir,
                             INT show)
{
    if (FailsWith(L"ShellExecuteW", file, ERROR_ACCESS_DENIED)) {
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_ACCESSDENIED));
    }
    return ShellExecuteW(window, verb, file, parameters, workDir, show);
}

// A box is a point to end at (the player sees nothing more); a box that
// fails to show is not a fault the program could tell anyone of, so the
// sweep only ends there.
int FaultMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    if (Fails(L"MessageBoxW", text)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return MessageBoxW(owner, text, caption, type);
}
