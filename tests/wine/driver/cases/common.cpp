#include "common.h"

#include <shlobj.h>

namespace tw {

std::wstring BuiltPayloadDir()
{
    std::wstring setup = SetupExe();
    size_t cut = setup.find_last_of(L"\\/");
    TW_REQUIRE(cut != std::wstring::npos);
    return setup.substr(0, cut) + L"\\demo\\payload";
}

std::wstring PayloadDir()
{
    std::wstring dir = Env(L"TW_PAYLOAD_WIN");
    if (!dir.empty()) return dir;
    return BuiltPayloadDir();
}

std::wstring SeamSetupExe()
{
    std::wstring setup = SetupExe();
    size_t cut = setup.find_last_of(L"\\/");
    TW_REQUIRE(cut != std::wstring::npos);
    return setup.substr(0, cut) + L"\\faults\\TarnwhistleSetup.exe";
}

SeamHold OpenSeamHold(DWORD pid)
{
    SeamHold hold;
    const std::wstring id = std::to_wstring(pid);
    hold.held = CreateEventW(nullptr, TRUE, FALSE, (L"TwFaultHeld." + id).c_str());
    hold.release = CreateEventW(nullptr, TRUE, FALSE, (L"TwFaultRelease." + id).c_str());
    TW_REQUIRE(hold.held != nullptr && hold.release != nullptr);
    return hold;
}

bool WaitHeld(const SeamHold& hold, const Process& process, DWORD limitMs)
{
    HANDLE both[2] = {hold.held, process.handle};
    return WaitForMultipleObjects(2, both, FALSE, limitMs) == WAIT_OBJECT_0;
}

void Release(const SeamHold& hold)
{
    ResetEvent(hold.held);
    SetEvent(hold.release);
}

void LetGo(SeamHold& hold)
{
    if (hold.held != nullptr) Release(hold);
    if (hold.held != nullptr) CloseHandle(hold.held);
    if (hold.release != nullptr) CloseHandle(hold.release);
    hold = SeamHold();
}

std::wstring KeptWindowText(HWND window)
{
    // The text a static control shows is the one the system keeps for it
    // (DefWindowProc's); InternalGetWindowText reads it without a message.
    wchar_t text[512] = {};
    InternalGetWindowText(window, text, 512);
    return text;
}

std::wstring DesktopShortcut() { return JoinPath(ShellFolder(CSIDL_DESKTOPDIRECTORY), kShortcutName); }
std::wstring StartMenuShortcut() { return JoinPath(ShellFolder(CSIDL_PROGRAMS), kShortcutName); }

std::wstring DefaultFolder()
{
    std::wstring local = ShellFolder(CSIDL_LOCAL_APPDATA);
    if (local.empty()) {
        TW_ABORT(L"the prefix has no local application-data folder");
    }
    return JoinPath(local, L"Programs\\Tarnwhistle");
}

std::wstring WithSeparator(const std::wstring& folder)
{
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') return folder + L"\\";
    return folder;
}

std::wstring NameList(const std::vector<std::wstring>& names)
{
    std::wstring list;
    for (const std::wstring& name : names) list += L" " + name;
    return list;
}

int WorkingPercent(const std::wstring& status)
{
    const std::wstring working = kStatusWorking;
    if (status == working) return -1;
    if (status.compare(0, working.size() + 1, working + L" ") != 0) return kNotWorking;
    const std::wstring rest = status.substr(working.size() + 1);
    // One to three digits, no leading zero but for 0 itself, then '%'.
    if (rest.size() < 2 || rest.size() > 4 || rest.back() != L'%') return kNotWorking;
    const std::wstring digits = rest.substr(0, rest.size() - 1);
    if (digits.size() > 1 && digits[0] == L'0') return kNotWorking;
    int percent = 0;
    for (wchar_t unit : digits) {
        if (unit < L'0' || unit > L'9') return kNotWorking;
        percent = percent * 10 + (unit - L'0');
    }
    return percent;
}

SetupWindow StartSetup(const std::wstring& exe, const std::wstring& workDir)
{
    SetupWindow w;
    w.process = Launch(Quote(exe), workDir);
    w.main = WaitTopWindow(w.process, kSetupClass);
    TW_REQUIRE(w.main != nullptr);
    Settle(w.process);
    w.edit = ChildById(w.main, kEdit);
    w.desktop = ChildById(w.main, kDesktopCheck);
    w.launch = ChildById(w.main, kLaunchCheck);
    w.install = ChildById(w.main, kInstall);
    w.status = ChildById(w.main, kStatus);
    TW_REQUIRE(w.edit && w.desktop && w.launch && w.install && w.status);
    return w;
}

void SetChecked(const Process& setup, HWND box, bool checked)
{
    if ((CheckState(box) == BST_CHECKED) != checked) {
        Click(box);
        Settle(setup);
    }
    TW_REQUIRE_EQ(CheckState(box), checked ? BST_CHECKED : BST_UNCHECKED);
}

MessageBoxInfo ClickInstallForBox(const SetupWindow& w, DWORD timeoutMs)
{
    Click(w.install);
    MessageBoxInfo box;
    if (!WaitMessageBox(w.process, &box, timeoutMs)) {
        TW_ABORT(L"no message box after clicking Install");
    }
    return box;
}

std::wstring InstallThroughWindow(const std::wstring& folder, bool desktopShortcut,
                                  const std::wstring& exe, bool yesIfAsked)
{
    Context context(L"installing into " + (folder.empty() ? std::wstring(L"the default folder") : folder));
    SetupWindow w = StartSetup(exe.empty() ? SetupExe() : exe);
    if (!folder.empty()) {
        SetText(w.edit, folder);
    }
    std::wstring installDir = WindowText(w.edit);
    SetChecked(w, w.desktop, desktopShortcut);
    SetChecked(w, w.launch, false);
    MessageBoxInfo box = ClickInstallForBox(w);
    if (yesIfAsked && box.text == kReplaceQuestionText) {
        AnswerMessageBox(box, IDYES);
        box = WaitMessageBoxWithText(w.process, kDoneBoxText);
    }
    TW_REQUIRE_EQ(box.text, std::wstring(kDoneBoxText));
    AnswerMessageBox(box, IDOK);
    TW_REQUIRE_EQ(ExpectExit(w.process), 0ul);
    TW_REQUIRE(FileExists(JoinPath(installDir, L"Tarnwhistle.exe")));
    TW_REQUIRE(FileExists(JoinPath(installDir, L"Uninstall.exe")));
    return installDir;
}

Process LaunchGame(const std::wstring& installDir)
{
    return Launch(Quote(JoinPath(installDir, L"Tarnwhistle.exe")), installDir);
}

MessageBoxInfo WaitMessageBoxWithText(const Process& process, const std::wstring& text)
{
    MessageBoxInfo box;
    for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
        if (WaitMessageBox(process, &box, kWaitMs - waited) && box.text == text) return box;
        tw::Sleep(kPollMs);
    }
    TW_ABORT(L"no message box saying " + text);
}

namespace {

std::string DecoyBytes(const std::wstring& path)
{
    std::string bytes = "decoy, not the product's: ";
    for (wchar_t unit : path) {
        bytes += static_cast<char>(unit & 0x7F);
        bytes += static_cast<char>(unit >> 7);
    }
    return bytes;
}

}  // namespace

void PutTextFile(const std::wstring& path, const std::wstring& text, DWORD disposition)
{
    size_t cut = path.find_last_of(L'\\');
    if (cut != std::wstring::npos) MakeDirs(path.substr(0, cut));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, text.c_str(), static_cast<DWORD>(text.size() * 2), &written, nullptr);
    CloseHandle(file);
}

void Decoys::Add(const std::wstring& path)
{
    size_t cut = path.find_last_of(L'\\');
    if (cut != std::wstring::npos) MakeDirs(path.substr(0, cut));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    std::string bytes = DecoyBytes(path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    TW_REQUIRE_EQ(written, static_cast<DWORD>(bytes.size()));
    paths.push_back(path);
}

void Decoys::ExpectIntact() const
{
    for (const std::wstring& path : paths) {
        Context row(L"decoy " + path);
        std::vector<uint8_t> bytes;
        std::string want = DecoyBytes(path);
        if (!TW_CHECK(ReadFileBytes(path, &bytes))) continue;
        TW_CHECK(std::string(bytes.begin(), bytes.end()) == want);
    }
}

}  // namespace tw
