// The Install button, worked through the real window: what an install leaves
// on disk, in the shell's folders and in the registry, what the user is told,
// and how the window recovers from the two failures it reports.
#include "driver.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>

using namespace tw;

namespace {

const wchar_t kCaption[] = L"塔恩维斯尔 安装程序";
const wchar_t kDoneBoxText[] = L"塔恩维斯尔 安装完成！";
const wchar_t kEmptyBoxText[] = L"请填写安装位置。";
const wchar_t kNoFolderBoxText[] = L"无法创建安装目录，请检查安装位置。";
const wchar_t kExtractBoxText[] = L"释放程序失败，请检查磁盘空间或权限。";
const wchar_t kStatusWorking[] = L"正在安装…";
const wchar_t kStatusFailed[] = L"安装失败";
const wchar_t kStatusDone[] = L"安装完成";
const wchar_t kShortcutName[] = L"塔恩维斯尔.lnk";
const wchar_t kEntryKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwhistle";
const wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The folder the installer's archive was packed from: TW_PAYLOAD_WIN when the
// installer was built from a payload of one's own, otherwise the demo product
// that the build assembles next to the installer.
std::wstring PayloadDir()
{
    std::wstring dir = Env(L"TW_PAYLOAD_WIN");
    if (!dir.empty()) return dir;
    std::wstring setup = SetupExe();
    size_t cut = setup.find_last_of(L"\\/");
    TW_REQUIRE(cut != std::wstring::npos);
    return setup.substr(0, cut) + L"\\demo\\payload";
}

struct SetupWindow {
    Process process;
    HWND main = nullptr;
    HWND edit = nullptr;
    HWND desktop = nullptr;
    HWND launch = nullptr;
    HWND status = nullptr;
    HWND install = nullptr;
};

SetupWindow StartSetup(const std::wstring& exe, const std::wstring& workDir = L"")
{
    SetupWindow w;
    w.process = Launch(Quote(exe), workDir);
    w.main = WaitTopWindow(w.process, L"TarnwhistleSetup");
    TW_REQUIRE(w.main != nullptr);
    Settle(w.process);
    w.edit = ChildById(w.main, 101);
    w.desktop = ChildById(w.main, 103);
    w.launch = ChildById(w.main, 104);
    w.install = ChildById(w.main, 105);
    w.status = ChildById(w.main, 107);
    TW_REQUIRE(w.edit && w.desktop && w.launch && w.install && w.status);
    return w;
}

// Clicking a box check box through its own message loop, as a user would, so
// the control's own state handling runs.
void SetChecked(const SetupWindow& w, HWND box, bool checked)
{
    if ((CheckState(box) == BST_CHECKED) != checked) {
        Click(box);
        Settle(w.process);
    }
    TW_REQUIRE_EQ(CheckState(box), checked ? BST_CHECKED : BST_UNCHECKED);
}

struct Outcome {
    MessageBoxInfo box;
    std::wstring statusDuringBox;
    bool installEnabledDuringBox = true;
    bool othersEnabledDuringBox = false;  // field, check boxes: left as they were
    bool mainDisabledDuringBox = false;
    DWORD clickToBoxMs = 0;
};

// Clicks Install and waits for the box the run ends with; reads the window's
// state while the box is still open, then answers it.
Outcome ClickInstall(const SetupWindow& w)
{
    Outcome out;
    DWORD start = GetTickCount();
    Click(w.install);
    if (!WaitMessageBox(w.process, &out.box)) {
        TW_ABORT(L"no message box after clicking Install");
    }
    out.clickToBoxMs = GetTickCount() - start;
    out.statusDuringBox = WindowText(w.status);
    out.installEnabledDuringBox = IsEnabled(w.install);
    out.othersEnabledDuringBox = IsEnabled(w.edit) && IsEnabled(w.desktop) && IsEnabled(w.launch);
    out.mainDisabledDuringBox = (Style(w.main) & WS_DISABLED) != 0;
    TW_CHECK_EQ(out.box.caption, std::wstring(kCaption));
    TW_CHECK(out.box.owner == w.main);
    TW_CHECK((out.box.buttons == std::vector<int>{IDOK}));
    TW_CHECK(out.box.hasIcon);
    TW_CHECK(out.othersEnabledDuringBox);
    AnswerMessageBox(out.box, IDOK);
    return out;
}

// A failure box was shown: while it is open the run is still "working"; once
// it is answered the window offers another try.
void ExpectFailure(const SetupWindow& w, const Outcome& out, const wchar_t* boxText)
{
    TW_CHECK_EQ(out.box.text, std::wstring(boxText));
    TW_CHECK_EQ(out.statusDuringBox, std::wstring(kStatusWorking));
    TW_CHECK(!out.installEnabledDuringBox);
    Settle(w.process);
    TW_REQUIRE(IsRunning(w.process));
    TW_CHECK(IsVisible(w.main));
    TW_CHECK(IsEnabled(w.install));
    TW_CHECK_EQ(WindowText(w.status), std::wstring(kStatusFailed));
}

void ExpectSuccess(const SetupWindow& w, const Outcome& out)
{
    TW_CHECK_EQ(out.box.text, std::wstring(kDoneBoxText));
    TW_CHECK_EQ(out.statusDuringBox, std::wstring(kStatusDone));
    TW_CHECK(!out.installEnabledDuringBox);
    TW_CHECK(out.mainDisabledDuringBox);
    TW_CHECK_EQ(ExpectExit(w.process), 0ul);
}

// ---- what an install leaves ------------------------------------------------------

void CheckFilesMatchPayload(const std::wstring& installDir)
{
    Context context(L"install folder " + installDir);
    const std::wstring payload = PayloadDir();
    std::vector<std::wstring> expected = ListTree(payload);
    TW_REQUIRE(!expected.empty());
    expected.push_back(L"Uninstall.exe");
    std::sort(expected.begin(), expected.end());
    std::vector<std::wstring> actual = ListTree(installDir);
    std::sort(actual.begin(), actual.end());
    TW_CHECK(actual == expected);
    if (actual != expected) {
        std::wstring list;
        for (const std::wstring& name : actual) list += L" " + name;
        Log(L"installed:" + list);
    }
    for (const std::wstring& name : ListTree(payload)) {
        if (name.back() == L'\\') continue;
        Context file(name);
        TW_CHECK(SameFileBytes(JoinPath(payload, name), JoinPath(installDir, name)));
    }
    TW_CHECK(SameFileBytes(SetupExe(), JoinPath(installDir, L"Uninstall.exe")));
}

void CheckShortcut(const std::wstring& linkPath, const std::wstring& installDir)
{
    Context context(L"shortcut " + linkPath);
    ShortcutInfo link = ReadShortcut(linkPath);
    TW_REQUIRE(link.loaded);
    const std::wstring mainExe = JoinPath(installDir, L"Tarnwhistle.exe");
    TW_CHECK_EQ(link.path, mainExe);
    TW_CHECK_EQ(link.workingDir, installDir);
    TW_CHECK_EQ(link.iconPath, mainExe);
    TW_CHECK_EQ(link.iconIndex, 0);
    TW_CHECK_EQ(link.description, std::wstring(L"塔恩维斯尔"));
    TW_CHECK_EQ(link.arguments, std::wstring());
}

std::wstring DesktopShortcut() { return JoinPath(ShellFolder(CSIDL_DESKTOPDIRECTORY), kShortcutName); }
std::wstring StartMenuShortcut() { return JoinPath(ShellFolder(CSIDL_PROGRAMS), kShortcutName); }

std::vector<uint8_t> StringBytes(const std::wstring& text)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    return std::vector<uint8_t>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

void CheckUninstallEntry(const std::wstring& installDir, const std::wstring& separatedDir)
{
    struct Expected {
        const wchar_t* name;
        DWORD type;
        std::vector<uint8_t> data;
    };
    const DWORD one = 1;
    const std::vector<uint8_t> dwordOne(reinterpret_cast<const uint8_t*>(&one),
                                        reinterpret_cast<const uint8_t*>(&one) + 4);
    const std::vector<Expected> table = {
        {L"DisplayName", REG_SZ, StringBytes(L"塔恩维斯尔")},
        {L"DisplayVersion", REG_SZ, StringBytes(L"2.2.0")},
        {L"Publisher", REG_SZ, StringBytes(L"Pel Vantrax")},
        {L"InstallLocation", REG_SZ, StringBytes(installDir)},
        {L"DisplayIcon", REG_SZ, StringBytes(separatedDir + L"Tarnwhistle.exe")},
        {L"UninstallString", REG_SZ,
         StringBytes(L"\"" + separatedDir + L"Uninstall.exe\" --uninstall")},
        {L"NoModify", REG_DWORD, dwordOne},
        {L"NoRepair", REG_DWORD, dwordOne},
    };
    TW_REQUIRE(RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    for (const Expected& e : table) {
        Context row(e.name);
        RegValue value = ReadRegValue(HKEY_CURRENT_USER, kEntryKey, e.name);
        TW_REQUIRE(value.exists);
        TW_CHECK_EQ(value.type, e.type);
        TW_CHECK_EQ(value.data.size(), e.data.size());
        if (value.data != e.data) {
            TW_FAIL(L"data differs; as text: " + Describe(value.AsString()));
        }
    }
    std::vector<std::wstring> names = RegValueNames(HKEY_CURRENT_USER, kEntryKey);
    TW_CHECK_EQ(names.size(), table.size());
    TW_CHECK(RegSubkeys(HKEY_CURRENT_USER, kEntryKey).empty());
}

std::wstring WithSeparator(const std::wstring& dir)
{
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') return dir + L"\\";
    return dir;
}

// Processes of this prefix whose program file has this name.
std::vector<DWORD> ProcessesNamed(const std::wstring& exeName)
{
    std::vector<DWORD> pids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return pids;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, exeName.c_str()) == 0) pids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return pids;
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

// The demo product shows the folder its program lies in (202) and the folder
// it was started in (203).
void ExpectProductStartedIn(const std::wstring& installDir)
{
    std::vector<DWORD> pids;
    for (DWORD waited = 0; waited < kWaitMs && pids.empty(); waited += kPollMs) {
        pids = ProcessesNamed(L"Tarnwhistle.exe");
        if (pids.empty()) ::Sleep(kPollMs);
    }
    TW_REQUIRE_EQ(pids.size(), 1u);
    Process product;
    product.pid = pids[0];
    product.handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pids[0]);
    HWND window = WaitTopWindow(product, L"TarnwhistleDemo");
    CloseHandle(product.handle);
    if (window != nullptr) {
        TW_CHECK_EQ(WindowText(ChildById(window, 202)), installDir);
        TW_CHECK_EQ(WindowText(ChildById(window, 203)), installDir);
    } else {
        TW_FAIL(L"the product's window did not appear");
    }
    EndProcessesNamed(L"Tarnwhistle.exe");
}

bool NoProductRunning() { return ProcessesNamed(L"Tarnwhistle.exe").empty(); }

// A full run into `folder` with both options as given; checks everything the
// run must leave. An empty folder keeps the window's default.
std::wstring InstallAndCheck(const std::wstring& folder, bool desktop, bool launch)
{
    SetupWindow w = StartSetup(SetupExe());
    std::wstring installDir = folder.empty() ? WindowText(w.edit) : folder;
    if (!folder.empty()) SetText(w.edit, folder);
    SetChecked(w, w.desktop, desktop);
    SetChecked(w, w.launch, launch);

    Outcome out = ClickInstall(w);
    Log(Format(L"Install click to success box: %lu ms", out.clickToBoxMs));
    ExpectSuccess(w, out);

    CheckFilesMatchPayload(installDir);
    CheckShortcut(StartMenuShortcut(), installDir);
    if (desktop) {
        CheckShortcut(DesktopShortcut(), installDir);
    } else {
        TW_CHECK(!FileExists(DesktopShortcut()));
    }
    CheckUninstallEntry(installDir, WithSeparator(installDir));
    if (launch) {
        ExpectProductStartedIn(installDir);
    } else {
        TW_CHECK(NoProductRunning());
    }
    return installDir;
}

}  // namespace

// ---- full installs ----------------------------------------------------------------

TW_CASE(install, default_folder)
{
    SetupWindow probe = StartSetup(SetupExe());
    const std::wstring expected =
        JoinPath(ShellFolder(CSIDL_LOCAL_APPDATA), L"Programs\\Tarnwhistle");
    TW_REQUIRE_EQ(WindowText(probe.edit), expected);
    Kill(probe.process);
    InstallAndCheck(L"", true, true);
}

TW_CASE(install, folder_with_spaces_and_chinese)
{
    InstallAndCheck(L"C:\\游戏 目录\\Tarn whistle", true, false);
}

TW_CASE(install, folder_with_shell_special_characters)
{
    // Characters that the command interpreter treats specially reach every
    // file, shortcut and registry value literally.
    InstallAndCheck(L"C:\\a&b %PATH% ^!(x);,=\\Tarn whistle", true, false);
}

TW_CASE(install, typed_trailing_separator)
{
    // "InstallLocation" keeps what was typed; the derived paths get exactly one
    // separator before the file name.
    InstallAndCheck(L"C:\\Games\\Tarnwhistle\\", false, false);
}

TW_CASE(install, options_cleared)
{
    // An earlier install's desktop shortcut is left alone; none is written.
    const std::wstring stale = DesktopShortcut();
    MakeDirs(ShellFolder(CSIDL_DESKTOPDIRECTORY));
    HANDLE file = CreateFileW(stale.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "stale", 5, &written, nullptr);
    CloseHandle(file);

    SetupWindow w = StartSetup(SetupExe());
    const std::wstring dir = L"C:\\NoOptions";
    SetText(w.edit, dir);
    SetChecked(w, w.desktop, false);
    SetChecked(w, w.launch, false);
    ExpectSuccess(w, ClickInstall(w));

    std::vector<uint8_t> bytes;
    TW_CHECK((ReadFileBytes(stale, &bytes) && bytes == std::vector<uint8_t>{'s', 't', 'a', 'l', 'e'}));
    CheckShortcut(StartMenuShortcut(), dir);
    CheckUninstallEntry(dir, dir + L"\\");
    CheckFilesMatchPayload(dir);
    TW_CHECK(NoProductRunning());
}

TW_CASE(install, shortcut_problems_are_silent)
{
    // A desktop shortcut that cannot be saved (a file of that name held open
    // without sharing), and no start-menu folder at all: the install still
    // ends in success, with its files and its entry.
    const std::wstring desktopLink = DesktopShortcut();
    MakeDirs(ShellFolder(CSIDL_DESKTOPDIRECTORY));
    HANDLE held = CreateFileW(desktopLink.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    TW_REQUIRE(held != INVALID_HANDLE_VALUE);
    const std::wstring programs = ShellFolder(CSIDL_PROGRAMS);
    TW_REQUIRE(!programs.empty());
    RemoveTree(programs);
    TW_REQUIRE(!DirExists(programs));

    const std::wstring dir = L"C:\\Shortcut Problems";
    SetupWindow w = StartSetup(SetupExe());
    SetText(w.edit, dir);
    SetChecked(w, w.launch, false);
    ExpectSuccess(w, ClickInstall(w));
    CloseHandle(held);

    std::vector<uint8_t> bytes;
    TW_CHECK(ReadFileBytes(desktopLink, &bytes) && bytes.empty());
    TW_CHECK(!FileExists(StartMenuShortcut()));
    CheckFilesMatchPayload(dir);
    CheckUninstallEntry(dir, dir + L"\\");
}

// ---- the field ------------------------------------------------------------------

TW_CASE(install, empty_field_warns)
{
    SetupWindow w = StartSetup(SetupExe());
    const std::wstring statusBefore = WindowText(w.status);
    SetText(w.edit, L"");
    const std::wstring before = StateSnapshot();

    Outcome out = ClickInstall(w);
    TW_CHECK_EQ(out.box.text, std::wstring(kEmptyBoxText));
    TW_CHECK(out.installEnabledDuringBox);
    TW_CHECK_EQ(out.statusDuringBox, statusBefore);
    Settle(w.process);
    TW_REQUIRE(IsRunning(w.process));
    TW_CHECK(IsEnabled(w.install));
    TW_CHECK_EQ(WindowText(w.status), statusBefore);
    CheckStateUnchanged(before, StateSnapshot());
}

TW_CASE(install, blanks_count_as_filled)
{
    // No warning: the run goes on with the blanks as the folder, which the
    // file system then refuses as a name.
    const std::wstring work = L"C:\\blanks-work";
    MakeDirs(work);
    SetupWindow w = StartSetup(SetupExe(), work);
    SetText(w.edit, L"   ");
    Outcome out = ClickInstall(w);
    TW_CHECK(out.box.text != kEmptyBoxText);
    TW_CHECK(!out.installEnabledDuringBox);
    if (out.box.text == kDoneBoxText) {
        TW_CHECK_EQ(out.statusDuringBox, std::wstring(kStatusDone));
        TW_CHECK_EQ(ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"InstallLocation").AsString(),
                    std::wstring(L"   "));
    } else {
        ExpectFailure(w, out, kNoFolderBoxText);
    }
}

// ---- failures and the second try --------------------------------------------------

TW_CASE(install, folder_cannot_be_created)
{
    TW_REQUIRE(!DirExists(L"Q:\\"));
    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    SetText(w.edit, L"Q:\\x");
    ExpectFailure(w, ClickInstall(w), kNoFolderBoxText);
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK(!FileExists(StartMenuShortcut()));

    // A fresh run from the corrected field.
    const std::wstring dir = L"C:\\Second Try";
    SetText(w.edit, dir);
    ExpectSuccess(w, ClickInstall(w));
    CheckFilesMatchPayload(dir);
    CheckUninstallEntry(dir, dir + L"\\");
}

TW_CASE(install, archive_blocked_by_open_file)
{
    // The product's main program held open without sharing, as a running
    // copy of it would be: writing the archive out fails.
    const std::wstring dir = L"C:\\Held Open";
    MakeDirs(dir);
    const std::wstring held = JoinPath(dir, L"Tarnwhistle.exe");
    HANDLE file = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);

    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    SetText(w.edit, dir);
    ExpectFailure(w, ClickInstall(w), kExtractBoxText);
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK(!FileExists(JoinPath(dir, L"Uninstall.exe")));

    CloseHandle(file);
    ExpectSuccess(w, ClickInstall(w));
    CheckFilesMatchPayload(dir);
    CheckUninstallEntry(dir, dir + L"\\");
}

// The Windows half of cases/install/immutable_file.sh, which makes a file
// immutable from the Linux side (as root, Wine ignores the read-only
// attribute). Arguments: the install folder; a file to create once the first
// run has failed; a file to wait for before the second run.
TW_TOOL(install, immutable_file)
{
    TW_REQUIRE_EQ(Args().size(), 3u);
    const std::wstring dir = Args()[0];
    const std::wstring failedMark = Args()[1];
    const std::wstring clearedMark = Args()[2];

    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    SetText(w.edit, dir);
    ExpectFailure(w, ClickInstall(w), kExtractBoxText);
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));

    HANDLE mark = CreateFileW(failedMark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    TW_REQUIRE(mark != INVALID_HANDLE_VALUE);
    CloseHandle(mark);
    DWORD waited = 0;
    while (!FileExists(clearedMark) && waited < kWaitMs) {
        ::Sleep(kPollMs);
        waited += kPollMs;
    }
    TW_REQUIRE(FileExists(clearedMark));

    ExpectSuccess(w, ClickInstall(w));
    CheckFilesMatchPayload(dir);
    CheckUninstallEntry(dir, dir + L"\\");
}

// The Windows half of the shell cases that look at an install from outside:
// a plain install with both shortcuts and no launch, into the folder given.
void InstallForOutsideCheck()
{
    TW_REQUIRE_EQ(Args().size(), 1u);
    SetupWindow w = StartSetup(SetupExe());
    SetText(w.edit, Args()[0]);
    SetChecked(w, w.desktop, true);
    SetChecked(w, w.launch, false);
    ExpectSuccess(w, ClickInstall(w));
}

TW_TOOL(install, lnkinfo) { InstallForOutsideCheck(); }

// The Windows half of cases/install/own_folder_copy.sh: runs the uninstaller
// installed in the folder given first without the flag and installs with the
// folder typed as the second argument; the shell side reads Wine's trace of
// the run to see whether a copy was attempted.
TW_TOOL(install, own_folder_copy)
{
    TW_REQUIRE_EQ(Args().size(), 2u);
    const std::wstring uninstaller = JoinPath(Args()[0], L"Uninstall.exe");
    TW_REQUIRE(SameFileBytes(SetupExe(), uninstaller));
    SetupWindow w = StartSetup(uninstaller);
    SetText(w.edit, Args()[1]);
    SetChecked(w, w.launch, false);
    ExpectSuccess(w, ClickInstall(w));
    TW_CHECK(SameFileBytes(SetupExe(), uninstaller));
}
TW_TOOL(install, program_list) { InstallForOutsideCheck(); }

// The Windows half of cases/install/box_styles.sh: one window shows all four
// of the install's boxes in turn, the warning, both failures and the success;
// the shell side reads from Wine's relay trace which icon each asked for.
TW_TOOL(install, box_styles)
{
    const std::wstring dir = L"C:\\Box Styles";
    MakeDirs(dir);
    HANDLE held = CreateFileW(JoinPath(dir, L"Tarnwhistle.exe").c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    TW_REQUIRE(held != INVALID_HANDLE_VALUE);
    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    struct Step {
        const wchar_t* field;
        const wchar_t* boxText;
    };
    const Step steps[] = {{L"", kEmptyBoxText},
                          {L"Q:\\x", kNoFolderBoxText},
                          {dir.c_str(), kExtractBoxText}};
    for (const Step& step : steps) {
        Context row(step.boxText);
        SetText(w.edit, step.field);
        Outcome out = ClickInstall(w);
        TW_CHECK_EQ(out.box.text, std::wstring(step.boxText));
        Settle(w.process);
    }
    CloseHandle(held);
    ExpectSuccess(w, ClickInstall(w));
}

// ---- repeated installs ------------------------------------------------------------

TW_CASE(install, second_folder_replaces_entry)
{
    const std::wstring first = L"C:\\First";
    const std::wstring last = L"C:\\Second";
    for (const std::wstring& dir : {first, last}) {
        Context context(L"install into " + dir);
        SetupWindow w = StartSetup(SetupExe());
        SetText(w.edit, dir);
        SetChecked(w, w.launch, false);
        ExpectSuccess(w, ClickInstall(w));
    }
    std::vector<std::wstring> ours;
    for (const std::wstring& key : RegSubkeys(HKEY_CURRENT_USER, kUninstallRoot)) {
        if (key.find(L"Tarnwhistle") != std::wstring::npos) ours.push_back(key);
    }
    TW_CHECK(ours == std::vector<std::wstring>{L"Tarnwhistle"});
    CheckUninstallEntry(last, last + L"\\");
    CheckShortcut(StartMenuShortcut(), last);
    CheckShortcut(DesktopShortcut(), last);
    // The first folder is not removed; only the entry moves.
    CheckFilesMatchPayload(first);
}

TW_CASE(install, installed_uninstaller_into_its_own_folder)
{
    const std::wstring dir = L"C:\\Own Folder";
    {
        SetupWindow w = StartSetup(SetupExe());
        SetText(w.edit, dir);
        SetChecked(w, w.launch, false);
        ExpectSuccess(w, ClickInstall(w));
    }
    const std::wstring uninstaller = JoinPath(dir, L"Uninstall.exe");
    TW_REQUIRE(SameFileBytes(SetupExe(), uninstaller));
    // A time stamp of our own, so that any write to the file would show.
    HANDLE file = CreateFileW(uninstaller.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    FILETIME stamp = {0x12345600u, 0x01C00000u};
    TW_REQUIRE(SetFileTime(file, nullptr, nullptr, &stamp));
    CloseHandle(file);

    // A file of the earlier install changed since: the new run writes it again.
    const std::wstring page = JoinPath(dir, L"html\\index.html");
    TW_REQUIRE(FileExists(page));
    HANDLE changed = CreateFileW(page.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    TW_REQUIRE(changed != INVALID_HANDLE_VALUE);
    CloseHandle(changed);

    // Started without the flag, the uninstaller is the setup program again.
    // The field is typed with other letter cases: still the same path.
    SetupWindow w = StartSetup(uninstaller);
    SetText(w.edit, L"c:\\OWN FOLDER");
    SetChecked(w, w.launch, false);
    ExpectSuccess(w, ClickInstall(w));
    TW_CHECK(SameFileBytes(SetupExe(), uninstaller));
    WIN32_FILE_ATTRIBUTE_DATA after = {};
    TW_REQUIRE(GetFileAttributesExW(uninstaller.c_str(), GetFileExInfoStandard, &after));
    TW_CHECK_HEX(after.ftLastWriteTime.dwLowDateTime, stamp.dwLowDateTime);
    TW_CHECK_HEX(after.ftLastWriteTime.dwHighDateTime, stamp.dwHighDateTime);
    CheckUninstallEntry(L"c:\\OWN FOLDER", L"c:\\OWN FOLDER\\");
    CheckFilesMatchPayload(dir);
}

// For scripts/screenshot --state success: the window as it reports success,
// with the box in front of it. Both options as they start.
TW_TOOL(shot, success)
{
    SetupWindow w = StartSetup(SetupExe());
    Click(w.install);
    MessageBoxInfo box;
    TW_REQUIRE(WaitMessageBox(w.process, &box));
    TW_REQUIRE_EQ(box.text, std::wstring(kDoneBoxText));
    Settle(w.process);
    ShotReady({w.main, box.window});
    AnswerMessageBox(box, IDOK);
    ExpectExit(w.process);
    EndProcessesNamed(L"Tarnwhistle.exe");
}
