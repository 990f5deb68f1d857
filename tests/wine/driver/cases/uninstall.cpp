// Uninstall mode, started the way the installed-programs list starts it: the
// command stored in "UninstallString", run as it stands. After a real install
// through the window: the confirmation, what goes at once (shortcuts, the
// entry), what goes a little later (the folder, through the hidden removal
// process), and everything that must stay — files the installer did not
// write, other folders, folders whose names a wrong expansion would give.
#include "common.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <set>

using namespace tw;

namespace {

// The removal waits about a second before its first try; this is only the
// limit of the poll, never a time that must pass.
constexpr DWORD kRemovalLimitMs = 10000;

// ---- installing through the window ------------------------------------------------

// Installs into `folder` (the window's default when empty) without starting
// the product; returns the folder as installed.
std::wstring Install(const std::wstring& folder, bool desktopShortcut)
{
    return InstallThroughWindow(folder, desktopShortcut);
}

std::wstring StoredUninstallCommand()
{
    RegValue value = ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"UninstallString");
    TW_REQUIRE(value.exists);
    return value.AsString();
}

// ---- processes ---------------------------------------------------------------------

// The removal process, opened while it runs so that its end can be awaited.
// It is started before the uninstaller ends, and it waits until it has
// deleted the uninstaller's file, so it is still there when the uninstaller
// has ended.
struct Removal {
    HANDLE handle = nullptr;
    DWORD pid = 0;
};

Removal FindRemoval(const Process& uninstaller)
{
    Removal removal;
    std::vector<DWORD> pids = ChildProcesses(uninstaller.pid, L"cmd.exe");
    TW_CHECK_EQ(pids.size(), 1u);
    if (pids.size() == 1) {
        removal.pid = pids[0];
        removal.handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pids[0]);
        TW_CHECK(removal.handle != nullptr);
    }
    return removal;
}

// The removal shows nothing and ends by itself.
void ExpectRemovalEnds(Removal& removal)
{
    if (removal.handle == nullptr) return;
    for (HWND window : TopWindows(removal.pid)) {
        TW_CHECK(!IsVisible(window));
    }
    TW_CHECK(WaitForSingleObject(removal.handle, kWaitMs) == WAIT_OBJECT_0);
    CloseHandle(removal.handle);
    removal.handle = nullptr;
}

// ---- the confirmation ----------------------------------------------------------------

struct Uninstaller {
    Process process;
    Removal removal;
};

// Starts the command, checks the confirmation box and answers it; after the
// uninstaller has ended (code 0), finds the removal process it left, if any.
Uninstaller RunUninstall(const std::wstring& command, int answer, const std::wstring& workDir = L"")
{
    Context context(L"uninstall command " + command);
    Uninstaller run;
    run.process = Launch(command, workDir);
    MessageBoxInfo box;
    TW_REQUIRE(WaitMessageBox(run.process, &box));
    TW_CHECK_EQ(box.caption, std::wstring(kConfirmCaption));
    TW_CHECK_EQ(box.text, std::wstring(kConfirmText));
    TW_CHECK((box.buttons == std::vector<int>{IDYES, IDNO}));
    // Yes is the default: it carries the default-button style and the focus.
    // (Wine's box answers DM_GETDEFID with 1 whatever its buttons are.)
    HWND yes = ChildById(box.window, IDYES);
    HWND no = ChildById(box.window, IDNO);
    TW_REQUIRE(yes != nullptr && no != nullptr);
    TW_CHECK_HEX(Style(yes) & 0x0F, static_cast<DWORD>(BS_DEFPUSHBUTTON));
    TW_CHECK_HEX(Style(no) & 0x0F, static_cast<DWORD>(BS_PUSHBUTTON));
    TW_CHECK(FocusOf(box.window) == yes);
    TW_CHECK(box.hasIcon);
    TW_CHECK(box.owner == nullptr);
    // The box is the only window: the uninstaller makes none of its own.
    for (HWND window : TopWindows(run.process.pid)) {
        if (window != box.window && IsVisible(window)) {
            TW_FAIL(L"a window besides the confirmation: class " + ClassName(window));
        }
    }
    AnswerMessageBox(box, answer);
    // The removal process must be found before the uninstaller's process
    // object goes, or its parent could no longer be told.
    DWORD code = 0;
    TW_REQUIRE(WaitExit(run.process, kWaitMs, &code));
    TW_CHECK_EQ(code, 0ul);
    return run;
}

bool WaitGone(const std::wstring& path, DWORD limitMs = kRemovalLimitMs)
{
    return WaitUntil([&] { return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; },
                     limitMs);
}

// ---- what changed on the disk ------------------------------------------------------------

std::wstring Lower(std::wstring text)
{
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// A path under C:\ as TreeSnapshot writes it: relative, without "C:\".
std::wstring RelativeToC(const std::wstring& path)
{
    TW_REQUIRE(path.size() > 3 && (path[0] == L'C' || path[0] == L'c') && path[1] == L':');
    return path.substr(3);
}

// Between the two snapshots of C:\ only removals happened, and each removed
// line lies under one of `removable` (relative to C:\; a folder ends in '\').
void ExpectOnlyRemoved(const std::wstring& before, const std::wstring& after,
                       const std::vector<std::wstring>& removable)
{
    std::vector<std::wstring> a = SplitLines(before), b = SplitLines(after);
    std::set<std::wstring> had(a.begin(), a.end());
    std::set<std::wstring> has(b.begin(), b.end());
    for (const std::wstring& line : b) {
        if (!had.count(line)) TW_FAIL(L"appeared or changed on C: " + line);
    }
    for (const std::wstring& line : a) {
        if (has.count(line)) continue;
        bool allowed = false;
        for (const std::wstring& prefix : removable) {
            if (Lower(line).compare(0, prefix.size(), Lower(prefix)) == 0) allowed = true;
        }
        if (!allowed) TW_FAIL(L"removed from C: though not ours: " + line);
    }
}

std::wstring SnapshotC() { return TreeSnapshot(L"C:\\"); }

// What a completed uninstall leaves of an install folder that held only
// what the installer wrote: nothing, and nothing else changed.
void ExpectFolderRemoved(const std::wstring& installDir, const std::wstring& before,
                         std::vector<std::wstring> alsoRemovable = {})
{
    TW_CHECK(WaitGone(installDir));
    alsoRemovable.push_back(WithSeparator(RelativeToC(installDir)));
    alsoRemovable.push_back(RelativeToC(DesktopShortcut()));
    alsoRemovable.push_back(RelativeToC(StartMenuShortcut()));
    ExpectOnlyRemoved(before, SnapshotC(), alsoRemovable);
}


// Yes, then a warning (by default: that files could not be deleted),
// answered with OK; the uninstaller then ends (code 0) and has started no
// removal.
void RunUninstallToWarning(const std::wstring& command, const std::wstring& warning = kFilesLeftBoxText,
                           const std::wstring& workDir = L"")
{
    Context context(L"uninstall command " + command + L" to the warning " + warning);
    Process uninstaller = Launch(command, workDir);
    MessageBoxInfo question;
    TW_REQUIRE(WaitMessageBox(uninstaller, &question));
    TW_CHECK_EQ(question.text, std::wstring(kConfirmText));
    AnswerMessageBox(question, IDYES);
    MessageBoxInfo box = WaitMessageBoxWithText(uninstaller, warning);
    TW_CHECK_EQ(box.caption, std::wstring(kConfirmCaption));
    TW_CHECK((box.buttons == std::vector<int>{IDOK}));
    TW_CHECK(box.hasIcon);
    TW_CHECK(box.owner == nullptr);
    TW_CHECK(ChildProcesses(uninstaller.pid, L"cmd.exe").empty());
    AnswerMessageBox(box, IDOK);
    DWORD code = 0;
    TW_REQUIRE(WaitExit(uninstaller, kWaitMs, &code));
    TW_CHECK_EQ(code, 0ul);
}

void RunUninstallWhileInUse(const std::wstring& command)
{
    RunUninstallToWarning(command, kRunningBoxText);
}

// The same uninstall command, once nothing holds the files: the folder, the
// entry and the shortcuts go.
void ExpectUninstallFinishes(const std::wstring& command, const std::wstring& installDir)
{
    Context context(L"the uninstall again");
    TW_CHECK_EQ(StoredUninstallCommand(), command);
    const std::wstring before = SnapshotC();
    Uninstaller again = RunUninstall(command, IDYES);
    again.removal = FindRemoval(again.process);
    ExpectFolderRemoved(installDir, before);
    ExpectRemovalEnds(again.removal);
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK(!FileExists(StartMenuShortcut()) && !FileExists(DesktopShortcut()));
}

// A data folder as a WebView2 host writes it beside its program, in short.
void WriteDataTree(const std::wstring& folder)
{
    const std::vector<std::wstring> files = {
        L"EBWebView\\Local State",
        L"EBWebView\\Default\\Cookies",
        L"EBWebView\\Default\\Preferences",
        L"EBWebView\\Default\\Cache\\Cache_Data\\index",
        L"EBWebView\\Default\\Cache\\Cache_Data\\data_0",
        L"EBWebView\\Default\\Service Worker\\Database\\LOG",
        L"EBWebView\\Crashpad\\settings.dat",
    };
    for (const std::wstring& name : files) {
        PutTextFile(JoinPath(folder, name), name);
    }
    MakeDirs(JoinPath(folder, L"EBWebView\\Default\\Empty"));
}

// Every thread of the process suspended (or resumed): a removal process
// held this way does nothing until it is let go, whatever its wait.
void SetThreadsSuspended(DWORD pid, bool suspended)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    TW_REQUIRE(snapshot != INVALID_HANDLE_VALUE);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid) continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (thread == nullptr) continue;
        DWORD result = suspended ? SuspendThread(thread) : ResumeThread(thread);
        if (result != static_cast<DWORD>(-1)) ++threads;
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    TW_CHECK(threads > 0);
}

// The installation at `installDir` is whole and registered: the game, an
// uninstaller that is the installer's copy, the entry naming them, both
// shortcuts.
void ExpectInstalled(const std::wstring& installDir)
{
    TW_CHECK(FileExists(JoinPath(installDir, L"Tarnwhistle.exe")));
    TW_CHECK(SameFileBytes(JoinPath(installDir, L"Uninstall.exe"), SetupExe()));
    TW_CHECK_EQ(StoredUninstallCommand(), Quote(JoinPath(installDir, L"Uninstall.exe")) + L" --uninstall");
    TW_CHECK(FileExists(DesktopShortcut()) && FileExists(StartMenuShortcut()));
    for (const std::wstring& name : ListTree(PayloadDir())) {
        if (name.back() == L'\\') continue;
        Context file(name);
        TW_CHECK(SameFileBytes(JoinPath(installDir, name), JoinPath(PayloadDir(), name)));
    }
}

}  // namespace

// ---- No and Yes ------------------------------------------------------------------------

TW_CASE(uninstall, answer_no_changes_nothing)
{
    Install(L"", true);
    const std::wstring before = StateSnapshot();
    Uninstaller run = RunUninstall(StoredUninstallCommand(), IDNO);
    TW_CHECK(ChildProcesses(run.process.pid, L"cmd.exe").empty());
    CheckStateUnchanged(before, StateSnapshot());
    TW_CHECK(FileExists(DesktopShortcut()));
    TW_CHECK(FileExists(StartMenuShortcut()));
}

TW_CASE(uninstall, answer_yes_removes_everything_ours)
{
    const std::wstring installDir = Install(L"", true);
    TW_REQUIRE(FileExists(DesktopShortcut()) && FileExists(StartMenuShortcut()));
    const std::wstring before = SnapshotC();
    // Started with its own folder as the working folder, as a user in that
    // folder would: the removal must not be stopped by that.
    DWORD start = GetTickCount();
    Uninstaller run = RunUninstall(StoredUninstallCommand(), IDYES, installDir);
    run.removal = FindRemoval(run.process);
    // At once, before the removal has begun:
    TW_CHECK(!FileExists(DesktopShortcut()));
    TW_CHECK(!FileExists(StartMenuShortcut()));
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK(!FileExists(JoinPath(installDir, L"Tarnwhistle.exe")));
    // Its own file is left to the removal process, under the name only the
    // removal deletes.
    TW_CHECK(!FileExists(JoinPath(installDir, L"Uninstall.exe")));
    TW_CHECK(FileExists(JoinPath(installDir, kRetiredUninstallerName)) || !DirExists(installDir));
    ExpectFolderRemoved(installDir, before);
    Log(Format(L"folder gone %lu ms after the uninstaller started", GetTickCount() - start));
    ExpectRemovalEnds(run.removal);
    Log(Format(L"removal process ended %lu ms after the uninstaller started", GetTickCount() - start));
    // The folder above the install folder is not the product's to remove.
    TW_CHECK(DirExists(JoinPath(ShellFolder(CSIDL_LOCAL_APPDATA), L"Programs")));
}

TW_CASE(uninstall, desktop_shortcut_of_earlier_install_goes)
{
    const std::wstring first = Install(L"C:\\Games\\First", true);
    const std::wstring second = Install(L"C:\\Games\\Second", false);
    TW_REQUIRE(FileExists(DesktopShortcut()));
    const std::wstring firstTree = TreeSnapshot(first);
    const std::wstring before = SnapshotC();
    Uninstaller run = RunUninstall(StoredUninstallCommand(), IDYES);
    run.removal = FindRemoval(run.process);
    TW_CHECK(!FileExists(DesktopShortcut()));
    TW_CHECK(!FileExists(StartMenuShortcut()));
    ExpectFolderRemoved(second, before);
    ExpectRemovalEnds(run.removal);
    // The other install's folder is another installation: untouched.
    TW_CHECK_EQ(TreeSnapshot(first), firstTree);
}

// ---- folder names the command interpreter treats specially ------------------------------

// Each folder is installed (and its "UninstallString" read) one after the
// other, then all uninstallers run together. Next to each, decoys: folders
// named as a wrong reading of the name would name them, each holding only an
// "Uninstall.exe", so that a stray `del` and `rd` would take them away.
TW_CASE(uninstall, special_folder_names)
{
    // Variables a wrong expansion would use; the uninstaller and the removal
    // process inherit them.
    SetEnvironmentVariableW(L"TWDECOY", L"decoy");
    // Delayed expansion switched on for the user: '!' must stay literal anyway.
    HKEY key = nullptr;
    DWORD on = 1;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Command Processor", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, L"DelayedExpansion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
        RegCloseKey(key);
    }
    std::wstring path = Env(L"PATH");
    TW_REQUIRE(!path.empty());

    struct Row {
        std::wstring folder;               // under C:\tw, as typed into the window
        std::vector<std::wstring> decoys;  // under C:\tw
    };
    const std::vector<Row> rows = {
        {L"a%PATH%b", {L"ab"}},
        {L"p%TWDECOY%q", {L"pdecoyq", L"pq"}},
        {L"%%TWDECOY%%", {L"%decoy%", L"%"}},
        {L"%", {}},
        {L"%%", {}},
        {L"x%TWDECOY", {}},
        {L"e!TWDECOY!f", {L"edecoyf", L"ef"}},
        {L"c^d", {L"cd"}},
        {L"g & rd h", {L"g", L"h"}},
        {L"(i)", {L"i"}},
        {L"j;k", {L"j", L"k"}},
        {L"l,m", {L"l", L"m"}},
        {L"n=o", {L"n", L"o"}},
        {L"r s  t", {L"r", L"s", L"t"}},
        {L"塔恩 维斯尔", {L"塔恩"}},
        {L"trailing\\", {}},
    };
    const std::wstring base = L"C:\\tw";
    MakeDirs(base);
    for (const Row& row : rows) {
        for (const std::wstring& decoy : row.decoys) {
            std::wstring dir = JoinPath(base, decoy);
            MakeDirs(dir);
            TW_REQUIRE(CopyFileW(SetupExe().c_str(), JoinPath(dir, L"Uninstall.exe").c_str(), FALSE));
        }
    }
    std::vector<std::wstring> folders;
    std::vector<std::wstring> commands;
    for (const Row& row : rows) {
        // The decoy "%" is the folder of the row "%" too: its other
        // uninstaller is replaced only when the player says so.
        std::wstring folder = InstallThroughWindow(base + L"\\" + row.folder, false, L"", true);
        folders.push_back(folder);
        commands.push_back(StoredUninstallCommand());
    }
    const std::wstring before = SnapshotC();

    std::vector<Uninstaller> runs;
    for (const std::wstring& command : commands) {
        runs.push_back(RunUninstall(command, IDYES));
        runs.back().removal = FindRemoval(runs.back().process);
    }
    std::vector<std::wstring> removable;
    for (const std::wstring& folder : folders) {
        Context row(L"folder " + folder);
        TW_CHECK(WaitGone(folder));
        removable.push_back(WithSeparator(RelativeToC(folder)));
    }
    for (Uninstaller& run : runs) ExpectRemovalEnds(run.removal);
    removable.push_back(RelativeToC(DesktopShortcut()));
    removable.push_back(RelativeToC(StartMenuShortcut()));
    // Every decoy is still there, with its file: they are in the snapshot.
    ExpectOnlyRemoved(before, SnapshotC(), removable);
    TW_CHECK(DirExists(base));
}

// ---- what is not ours stays ---------------------------------------------------------------

TW_CASE(uninstall, user_files_keep_their_folders)
{
    const std::wstring installDir = Install(L"C:\\Games\\Tarnwhistle", false);
    std::vector<std::wstring> product = ListTree(installDir);
    // The user's own things, at the top, in a folder of their own, and inside
    // one of the product's folders.
    const std::vector<std::wstring> userFiles = {L"notes.txt", L"saves\\slot1.dat",
                                                 L"saves\\old\\slot0.dat", L"html\\mine.html"};
    for (const std::wstring& name : userFiles) {
        PutTextFile(JoinPath(installDir, name), name, CREATE_NEW);
    }
    MakeDirs(JoinPath(installDir, L"empty folder"));
    const std::wstring before = SnapshotC();

    Uninstaller run = RunUninstall(StoredUninstallCommand(), IDYES);
    run.removal = FindRemoval(run.process);
    TW_CHECK(WaitGone(JoinPath(installDir, L"Uninstall.exe")));
    ExpectRemovalEnds(run.removal);

    std::vector<std::wstring> left = ListTree(installDir);
    const std::vector<std::wstring> expected = {
        L"empty folder\\", L"html\\",       L"html\\mine.html",       L"notes.txt",
        L"saves\\",        L"saves\\old\\", L"saves\\old\\slot0.dat", L"saves\\slot1.dat"};
    TW_CHECK(left == expected);
    if (left != expected) Log(L"left in the install folder:" + NameList(left));
    for (const std::wstring& name : userFiles) {
        Context file(name);
        std::vector<uint8_t> bytes;
        TW_CHECK(ReadFileBytes(JoinPath(installDir, name), &bytes));
        TW_CHECK(bytes.size() == name.size() * 2 && std::equal(bytes.begin(), bytes.end(),
                                                               reinterpret_cast<const uint8_t*>(name.c_str())));
    }
    // The product's files and folders went, nothing else on C: did.
    std::vector<std::wstring> removable = {RelativeToC(DesktopShortcut()), RelativeToC(StartMenuShortcut())};
    for (const std::wstring& name : product) {
        if (name == L"html\\") continue;  // holds the user's page
        removable.push_back(RelativeToC(JoinPath(installDir, name)));
    }
    ExpectOnlyRemoved(before, SnapshotC(), removable);
}

// Something that holds the uninstaller's file when the removal first tries
// (a virus scanner looking at the program that just ended, say) only delays
// it: the removal tries once more. The driver opens the file, without delete
// sharing, as soon as it has the name the removal deletes (the removal waits
// about a second before its first try), and holds it until the removal's
// second wait has begun. Should the first try come before the file could be
// held (a machine too busy to let the driver look), the run is made again.
TW_CASE(uninstall, held_uninstaller_goes_at_second_try)
{
    for (int attempt = 1;; ++attempt) {
        Context context(Format(L"attempt %d", attempt));
        const std::wstring installDir = Install(L"C:\\Games\\Held", false);
        const std::wstring retired = JoinPath(installDir, kRetiredUninstallerName);
        Process uninstaller = Launch(StoredUninstallCommand());
        MessageBoxInfo box;
        TW_REQUIRE(WaitMessageBox(uninstaller, &box));
        TW_REQUIRE_EQ(box.text, std::wstring(kConfirmText));
        AnswerMessageBox(box, IDYES);
        HANDLE held = INVALID_HANDLE_VALUE;
        WaitUntil([&] {
            held = CreateFileW(retired.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
            return held != INVALID_HANDLE_VALUE || !DirExists(installDir);
        });
        DWORD code = 0;
        TW_REQUIRE(WaitExit(uninstaller, kWaitMs, &code));
        TW_CHECK_EQ(code, 0ul);
        Removal removal = FindRemoval(uninstaller);
        TW_REQUIRE(removal.handle != nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            TW_REQUIRE(attempt < 3);
            Log(L"the removal's first try came before the file could be held; once more");
            ExpectRemovalEnds(removal);
            continue;
        }
        std::set<DWORD> waits;
        WaitUntil([&] {
            for (DWORD pid : ChildProcesses(removal.pid, L"ping.exe")) waits.insert(pid);
            return waits.size() >= 2;
        });
        TW_CHECK_EQ(waits.size(), 2u);
        // The first try could not delete the file, so the folder is still there.
        TW_CHECK(FileExists(retired));
        CloseHandle(held);
        TW_CHECK(WaitGone(installDir));
        ExpectRemovalEnds(removal);
        break;
    }
}

// A game that is still running cannot lose its files. After Yes the user is
// told, and nothing has changed: every file, the shortcuts and the entry stay,
// and no removal starts. The same uninstall command finishes the job whole
// once the game has ended.
TW_CASE(uninstall, running_product_keeps_its_file)
{
    const std::wstring installDir = Install(L"C:\\Games\\Running", true);
    Process game = LaunchGame(installDir);
    TW_REQUIRE(WaitTopWindow(game, kDemoClass) != nullptr);
    const std::wstring command = StoredUninstallCommand();
    const std::wstring before = StateSnapshot();
    RunUninstallWhileInUse(command);
    CheckStateUnchanged(before, StateSnapshot());
    TW_CHECK(FileExists(StartMenuShortcut()) && FileExists(DesktopShortcut()));
    TW_CHECK(IsRunning(game));
    Kill(game);
    ExpectUninstallFinishes(command, installDir);
}

// A game's WebView2 host leaves "<program>.exe.WebView2" beside itself. While
// the game runs, a file in it is held open: that stops the uninstall like the
// program itself. Once it is closed, the folder goes with all that is in it,
// and the install folder with it.
TW_CASE(uninstall, webview2_file_in_use_stops_it)
{
    const std::wstring installDir = Install(L"C:\\Games\\Web View", false);
    const std::wstring data = JoinPath(installDir, L"Tarnwhistle.exe.WebView2");
    const std::wstring held = JoinPath(data, L"EBWebView\\Default\\Cookies");
    WriteDataTree(data);
    HANDLE file = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    const std::wstring command = StoredUninstallCommand();
    const std::wstring before = StateSnapshot();
    RunUninstallWhileInUse(command);
    CheckStateUnchanged(before, StateSnapshot());
    CloseHandle(file);
    ExpectUninstallFinishes(command, installDir);
}

// A file of ours that becomes busy after the check (here: a data file that
// the check does not look at, held open without delete sharing) cannot be
// deleted: the user is told, the main program, the uninstaller, the entry and
// the shortcuts stay with it, and no removal starts; the next run finishes.
TW_CASE(uninstall, file_busy_after_the_check_keeps_the_rest)
{
    const std::wstring installDir = Install(L"C:\\Games\\Busy", true);
    const std::wstring readme = JoinPath(installDir, L"readme.txt");
    HANDLE file = CreateFileW(readme.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    const std::wstring command = StoredUninstallCommand();
    RunUninstallToWarning(command);
    std::vector<std::wstring> left = ListTree(installDir);
    if (!TW_CHECK((left == std::vector<std::wstring>{L"Tarnwhistle.exe", L"Uninstall.exe", L"readme.txt"}))) {
        Log(L"left in the install folder:" + NameList(left));
    }
    TW_CHECK(RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK(FileExists(StartMenuShortcut()) && FileExists(DesktopShortcut()));
    CloseHandle(file);
    ExpectUninstallFinishes(command, installDir);
}

// What the game's WebView2 host writes, and what must stay around it: folders
// named like the data folder of a program that is not in the archive, or with
// something after the name, and a file of the player's beside it.
TW_CASE(uninstall, webview2_data_goes_with_the_game)
{
    const std::wstring installDir = Install(L"C:\\Games\\塔恩 Data", true);
    WriteDataTree(JoinPath(installDir, L"Tarnwhistle.exe.WebView2"));
    // Read-only, as some caches leave their files.
    const std::wstring readOnly = JoinPath(installDir, L"Tarnwhistle.exe.WebView2\\EBWebView\\Local State");
    TW_REQUIRE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring before = SnapshotC();
    Uninstaller run = RunUninstall(StoredUninstallCommand(), IDYES);
    run.removal = FindRemoval(run.process);
    ExpectFolderRemoved(installDir, before);
    ExpectRemovalEnds(run.removal);

    // Not ours: the player's file and data folders of programs the archive
    // does not carry stay whole, and with them the install folder.
    const std::wstring second = Install(L"C:\\Games\\Kept Data", false);
    Decoys decoys;
    decoys.Add(JoinPath(second, L"Other.exe.WebView2\\EBWebView\\Local State"));
    decoys.Add(JoinPath(second, L"Tarnwhistle.exe.WebView2.old\\EBWebView\\Local State"));
    decoys.Add(JoinPath(second, L"Tarnwhistle.WebView2\\x.txt"));
    decoys.Add(JoinPath(second, L"html\\pages\\notes.txt"));
    WriteDataTree(JoinPath(second, L"Tarnwhistle.exe.WebView2"));
    Uninstaller again = RunUninstall(StoredUninstallCommand(), IDYES);
    again.removal = FindRemoval(again.process);
    TW_CHECK(WaitGone(JoinPath(second, L"Uninstall.exe")));
    ExpectRemovalEnds(again.removal);
    decoys.ExpectIntact();
    std::vector<std::wstring> left = ListTree(second);
    std::vector<std::wstring> expected = {
        L"html\\", L"html\\pages\\", L"html\\pages\\notes.txt",
        L"Other.exe.WebView2\\", L"Other.exe.WebView2\\EBWebView\\", L"Other.exe.WebView2\\EBWebView\\Local State",
        L"Tarnwhistle.exe.WebView2.old\\", L"Tarnwhistle.exe.WebView2.old\\EBWebView\\",
        L"Tarnwhistle.exe.WebView2.old\\EBWebView\\Local State",
        L"Tarnwhistle.WebView2\\", L"Tarnwhistle.WebView2\\x.txt"};
    std::sort(expected.begin(), expected.end());
    std::sort(left.begin(), left.end());
    if (!TW_CHECK(left == expected)) Log(L"left in the install folder:" + NameList(left));
}

// ---- whose entry and shortcuts ---------------------------------------------------------

// Two installations side by side: the entry and both shortcuts belong to the
// second. The first one's uninstaller removes its own folder and nothing of
// the second: not its entry, not its shortcuts, not its files.
TW_CASE(uninstall, first_of_two_keeps_the_second_entry)
{
    const std::wstring first = Install(L"C:\\Games\\First", true);
    const std::wstring second = Install(L"C:\\Games\\Second", true);
    Decoys decoys;
    decoys.Add(L"C:\\Games\\First.txt");
    decoys.Add(L"C:\\Games\\Second\\saves\\slot1.dat");
    const std::wstring entry = DumpRegTree(HKEY_CURRENT_USER, kEntryKey);
    const std::wstring secondTree = TreeSnapshot(second);
    const std::wstring before = SnapshotC();
    Uninstaller run = RunUninstall(Quote(JoinPath(first, L"Uninstall.exe")) + L" --uninstall", IDYES);
    run.removal = FindRemoval(run.process);
    TW_CHECK(WaitGone(first));
    ExpectRemovalEnds(run.removal);
    ExpectOnlyRemoved(before, SnapshotC(), {WithSeparator(RelativeToC(first))});
    TW_CHECK_EQ(DumpRegTree(HKEY_CURRENT_USER, kEntryKey), entry);
    TW_CHECK(FileExists(DesktopShortcut()) && FileExists(StartMenuShortcut()));
    TW_CHECK_EQ(TreeSnapshot(second), secondTree);
    decoys.ExpectIntact();
}

// "InstallLocation" holds the folder as the user typed it: another letter
// case (beyond A to Z too), '/' for '\', trailing and doubled separators, an
// 8.3 short name still name this folder, and the entry and shortcuts go. The
// uninstaller is mostly started under the spelling the installer would have
// stored in the command. A value naming some other folder keeps them, and so does
// one that is no full path, even where the working folder would make it this
// one; a missing value, or no entry at all, speaks for no other installation.
TW_CASE(uninstall, entry_location_as_typed)
{
    struct Row {
        std::wstring folder;    // installed through the window
        std::wstring location;  // L"": no such value; L"-": no entry at all
        bool entryGoes;
        std::wstring launch;    // the folder as the command names it; L"": `folder`
        std::wstring workDir;
    };
    const std::wstring longFolder = L"C:\\Games\\A Folder With A Long Name D2";
    std::vector<Row> rows = {
        {L"C:\\Games\\T1", L"c:/games/t1/", true, L"", L""},
        {L"C:\\Games\\T2", L"C:\\GAMES\\t2\\", true, L"", L""},
        {L"C:\\Games\\T3", L"C:\\Games\\T3", true, L"", L""},
        {L"C:\\Games\\T4", L"", true, L"", L""},
        {L"C:\\Games\\T5", L"-", true, L"", L""},
        {L"C:\\Games\\T6", L"C:\\Games\\T6\\\\", true, L"", L""},
        {L"C:\\Games\\D1", L"C:\\Games\\\\D1", true, L"C:\\Games\\\\D1", L""},
        {L"C:\\Games\\D3", L"C:/Games//D3/", true, L"C:/Games//D3/", L""},
        {longFolder, L"(short)", true, L"(short)", L""},
        // Started from the folder as the disk spells it (from the file
        // manager, say).
        {L"C:\\Games\\\u00c4rger", L"C:\\Games\\\u00e4rger", true, L"", L""},
        {L"C:\\Games\\T6 Too", L"C:\\Games\\T6", false, L"", L""},
        {L"C:\\Games\\T8", L"C:\\Games", false, L"", L""},
        {L"C:\\Games\\T9", L"Games\\T9", false, L"", L"C:\\"},
    };
    // Every folder installed first; then for each, the entry as the row has
    // it, and the shortcuts back in place, before its uninstaller runs.
    for (const Row& row : rows) Install(row.folder, true);
    wchar_t shortName[MAX_PATH] = {};
    DWORD shortLength = GetShortPathNameW(longFolder.c_str(), shortName, MAX_PATH);
    TW_REQUIRE(shortLength > 0 && shortLength < MAX_PATH);
    TW_REQUIRE(Lower(shortName) != Lower(longFolder));
    for (Row& row : rows) {
        if (row.location == L"(short)") row.location = shortName;
        if (row.launch == L"(short)") row.launch = shortName;
    }
    std::vector<uint8_t> desktopLink, startLink;
    TW_REQUIRE(ReadFileBytes(DesktopShortcut(), &desktopLink) && ReadFileBytes(StartMenuShortcut(), &startLink));
    const std::wstring command = StoredUninstallCommand();
    std::vector<Uninstaller> runs;
    for (const Row& row : rows) {
        Context context(row.folder + L": " + (row.location.empty() ? std::wstring(L"no InstallLocation") : row.location));
        DeleteRegTree(HKEY_CURRENT_USER, kEntryKey);
        if (row.location != L"-") {
            WriteRegString(HKEY_CURRENT_USER, kEntryKey, L"UninstallString", command);
        }
        if (!row.location.empty() && row.location != L"-") {
            WriteRegString(HKEY_CURRENT_USER, kEntryKey, L"InstallLocation", row.location);
        }
        for (auto link : {std::make_pair(DesktopShortcut(), &desktopLink), std::make_pair(StartMenuShortcut(), &startLink)}) {
            HANDLE file = CreateFileW(link.first.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            TW_REQUIRE(file != INVALID_HANDLE_VALUE);
            DWORD written = 0;
            WriteFile(file, link.second->data(), static_cast<DWORD>(link.second->size()), &written, nullptr);
            CloseHandle(file);
        }
        const std::wstring entry = DumpRegTree(HKEY_CURRENT_USER, kEntryKey);
        // As the installer joins the folder and the name: one separator
        // between them, none added after one the folder ends in.
        const std::wstring launch = row.launch.empty() ? row.folder : row.launch;
        const bool endsInSeparator = launch.back() == L'\\' || launch.back() == L'/';
        const std::wstring uninstaller = endsInSeparator ? launch + L"Uninstall.exe" : launch + L"\\Uninstall.exe";
        runs.push_back(RunUninstall(Quote(uninstaller) + L" --uninstall", IDYES, row.workDir));
        runs.back().removal = FindRemoval(runs.back().process);
        if (row.entryGoes) {
            TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
            TW_CHECK(!FileExists(DesktopShortcut()) && !FileExists(StartMenuShortcut()));
        } else {
            TW_CHECK_EQ(DumpRegTree(HKEY_CURRENT_USER, kEntryKey), entry);
            TW_CHECK(FileExists(DesktopShortcut()) && FileExists(StartMenuShortcut()));
        }
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        Context context(rows[i].folder);
        TW_CHECK(WaitGone(rows[i].folder));
        ExpectRemovalEnds(runs[i].removal);
    }
}

// The setup program itself started in uninstall mode from a folder it was
// never installed to (with the flag, or with the flag inside its folder's
// name, which counts too), and copies named like the uninstaller in places
// that are no installation: after Yes nothing at all changes. The shortcuts
// and the entry belong to the real installation, which stays whole.
TW_CASE(uninstall, not_an_installation_keeps_every_file)
{
    Install(L"", true);
    const std::wstring downloads = L"C:\\users\\" + Env(L"TW_USER") + L"\\Downloads";
    struct Row {
        const wchar_t* what;
        std::wstring folder;
        std::wstring exeName;
        std::wstring arguments;
        bool withMainExe;
    };
    const std::vector<Row> rows = {
        {L"the setup program in a downloads folder", downloads, L"TarnwhistleSetup.exe", L" --uninstall", true},
        {L"the setup program in a folder named with the flag", downloads + L"\\tarnwhistle--uninstall-notes",
         L"TarnwhistleSetup.exe", L"", true},
        {L"an uninstaller with no product beside it", L"C:\\Stray", L"Uninstall.exe", L" --uninstall", false},
        {L"an uninstaller in a drive's root", L"C:\\", L"Uninstall.exe", L" --uninstall", true},
    };
    for (const Row& row : rows) {
        Context context(row.what);
        std::wstring exe = CopySetupTo(row.folder, row.exeName);
        // Files named like the product's, next to it.
        std::vector<std::wstring> names = {L"html\\index.html", L"readme.txt"};
        if (row.withMainExe) names.push_back(L"Tarnwhistle.exe");
        Decoys decoys;
        for (const std::wstring& name : names) decoys.Add(JoinPath(row.folder, name));
        const std::wstring before = StateSnapshot();
        Uninstaller run = RunUninstall(Quote(exe) + row.arguments, IDYES);
        TW_CHECK(ChildProcesses(run.process.pid, L"cmd.exe").empty());
        CheckStateUnchanged(before, StateSnapshot());
        decoys.ExpectIntact();
        TW_CHECK(FileExists(DesktopShortcut()) && FileExists(StartMenuShortcut()));
        TW_CHECK(RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    }
}

// ---- an uninstall that cannot end, or one that was stopped --------------------------------

// A folder whose removal command cannot be composed (each '%' is written as
// three units, four times over): the uninstall could not end with the
// removal, so it does not begin. Nothing changes and the user is told. The
// installation is made elsewhere and moved there, as an installer that
// refuses such a folder would never make it.
TW_CASE(uninstall, removal_command_too_long_changes_nothing)
{
    const std::wstring made = Install(L"C:\\Games\\Percent", true);
    const std::wstring installDir = L"C:\\Games\\" + std::wstring(200, L'%');
    TW_REQUIRE(MoveFileW(made.c_str(), installDir.c_str()));
    const std::wstring command = Quote(JoinPath(installDir, L"Uninstall.exe")) + L" --uninstall";
    WriteRegString(HKEY_CURRENT_USER, kEntryKey, L"InstallLocation", installDir);
    WriteRegString(HKEY_CURRENT_USER, kEntryKey, L"UninstallString", command);
    const std::wstring before = StateSnapshot();
    RunUninstallToWarning(command);
    CheckStateUnchanged(before, StateSnapshot());
    TW_CHECK(FileExists(DesktopShortcut()) && FileExists(StartMenuShortcut()));
}

// The uninstaller in the folder the entry names is an installation of its
// own, whether or not the game's program is still there: after a virus
// scanner took it, after an uninstall that was stopped halfway, with nothing
// but the uninstaller left, beside the file of an earlier removal that did
// not get to it. The same command removes the rest, the entry and the
// shortcuts; the player's file beside the folder stays.
TW_CASE(uninstall, main_program_gone_still_uninstalls)
{
    struct Row {
        const wchar_t* what;
        std::vector<std::wstring> gone;  // names of the payload taken away; {L"*"}: all of it
        bool retiredLeft;  // and an uninstaller under the removal's name, read-only, left over
    };
    const std::vector<Row> rows = {
        {L"the game's program quarantined", {L"Tarnwhistle.exe"}, false},
        {L"stopped halfway", {L"Tarnwhistle.exe", L"html\\index.html", L"readme.txt"}, false},
        {L"only the uninstaller left", {L"*"}, false},
        {L"an earlier removal's file left", {L"Tarnwhistle.exe"}, true},
    };
    for (const Row& row : rows) {
        Context context(row.what);
        const std::wstring installDir = Install(L"C:\\Games\\Gone", true);
        if (row.retiredLeft) {
            const std::wstring retired = JoinPath(installDir, kRetiredUninstallerName);
            TW_REQUIRE(CopyFileW(SetupExe().c_str(), retired.c_str(), TRUE));
            TW_REQUIRE(SetFileAttributesW(retired.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        Decoys decoys;
        decoys.Add(L"C:\\Games\\Gone.txt");
        std::vector<std::wstring> gone = row.gone;
        if (gone == std::vector<std::wstring>{L"*"}) {
            gone.clear();
            for (const std::wstring& name : ListTree(installDir)) {
                if (name != L"Uninstall.exe") gone.push_back(name);
            }
        }
        std::reverse(gone.begin(), gone.end());  // files before their folders
        for (const std::wstring& name : gone) {
            const std::wstring path = JoinPath(installDir, name);
            TW_REQUIRE(name.back() == L'\\' ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()));
        }
        const std::wstring before = SnapshotC();
        Uninstaller run = RunUninstall(StoredUninstallCommand(), IDYES);
        run.removal = FindRemoval(run.process);
        TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
        ExpectFolderRemoved(installDir, before);
        ExpectRemovalEnds(run.removal);
        decoys.ExpectIntact();
    }
}

// Under Wine a program started from "\\\\srv\\share\\Tarn" sees its own path as
// "UNC\\srv\\share\\Tarn\\Uninstall.exe", a relative path; with "C:\\" as the
// working folder that would be "C:\\UNC\\srv\\share\\Tarn", here a real
// installation. The uninstaller's folder is no full path, so nothing at all
// changes: not that installation, not the share. (Windows gives the full path
// "\\\\srv\\share\\Tarn\\Uninstall.exe"; Wine maps "\\\\srv\\share" to
// dosdevices\\unc\\srv\\share of the prefix.)
TW_CASE(uninstall, relative_own_folder_changes_nothing)
{
    const std::wstring decoyInstall = Install(L"C:\\UNC\\srv\\share\\Tarn", true);
    const std::wstring prefix = Env(L"TW_PREFIX");
    TW_REQUIRE(!prefix.empty() && prefix[0] == L'/');
    std::wstring share = L"Z:" + prefix + L"/dosdevices/unc/srv/share";
    std::replace(share.begin(), share.end(), L'/', L'\\');
    MakeDirs(JoinPath(share, L"Tarn"));
    CopySetupTo(JoinPath(share, L"Tarn"), L"Uninstall.exe");
    Decoys decoys;
    for (const wchar_t* name : {L"Tarnwhistle.exe", L"readme.txt", L"html\\index.html"}) {
        decoys.Add(JoinPath(JoinPath(share, L"Tarn"), name));
    }
    const std::wstring uncExe = L"\\\\srv\\share\\Tarn\\Uninstall.exe";
    TW_REQUIRE(FileExists(uncExe));
    const std::wstring before = StateSnapshot();
    const std::wstring shareBefore = TreeSnapshot(share);
    Uninstaller run = RunUninstall(Quote(uncExe) + L" --uninstall", IDYES, L"C:\\");
    TW_CHECK(ChildProcesses(run.process.pid, L"cmd.exe").empty());
    CheckStateUnchanged(before, StateSnapshot());
    TW_CHECK_EQ(TreeSnapshot(share), shareBefore);
    decoys.ExpectIntact();
    TW_CHECK(FileExists(JoinPath(decoyInstall, L"Tarnwhistle.exe")));
}

// An install made into the same folder right after an uninstall keeps its
// new uninstaller, however the install and the removal process fall in
// time: made while the removal still waits (it is held suspended until the
// install is done, so its tries come after it), or after the removal has
// ended. The new installation is whole and registered afterwards, and its
// own uninstall then removes it.
TW_CASE(uninstall, reinstall_right_after_keeps_the_new_uninstaller)
{
    for (bool whileRemovalWaits : {true, false}) {
        Context context(whileRemovalWaits ? L"installed while the removal waits" : L"installed after the removal");
        const std::wstring installDir = Install(L"C:\\Games\\Again", true);
        Uninstaller run = RunUninstall(StoredUninstallCommand(), IDYES);
        run.removal = FindRemoval(run.process);
        TW_REQUIRE(run.removal.handle != nullptr);
        if (whileRemovalWaits) {
            SetThreadsSuspended(run.removal.pid, true);
            if (!DirExists(installDir)) Log(L"the removal had run before it could be held");
        } else {
            ExpectRemovalEnds(run.removal);
            TW_CHECK(!DirExists(installDir));
        }
        Install(installDir, true);
        if (whileRemovalWaits) {
            SetThreadsSuspended(run.removal.pid, false);
            ExpectRemovalEnds(run.removal);
        }
        ExpectInstalled(installDir);
        TW_CHECK(!FileExists(JoinPath(installDir, kRetiredUninstallerName)));
        ExpectUninstallFinishes(StoredUninstallCommand(), installDir);
    }
}

// ---- what a stopped install leaves beside the uninstaller ------------------------------

namespace {

// Writes the first `size` bytes of `from` as `to`: a copy stopped part way.
void WriteStartOf(const std::wstring& from, const std::wstring& to, size_t size)
{
    std::vector<uint8_t> bytes;
    TW_REQUIRE(ReadFileBytes(from, &bytes));
    TW_REQUIRE(size <= bytes.size());
    HANDLE file = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (size > 0) WriteFile(file, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    TW_REQUIRE_EQ(static_cast<size_t>(written), size);
}

// What an install stopped beside the uninstaller can leave under a side name.
enum class Side {
    empty,       // created, never written
    cut,         // a start of the installer's bytes
    secondName,  // a hard link to Uninstall.exe: stopped between the link and the replace
};

}  // namespace

// A reinstall stopped at any point beside the uninstaller, then the uninstall
// the entry names: on its first try it removes the folder whole, the entry
// and the shortcuts, with no box but the question. A copy stopped before or
// during its writing carries no archive and is simply deleted; the earlier
// uninstaller's second name is the running uninstaller's own file, deleted
// with it once it has ended.
TW_CASE(uninstall, stopped_install_leftovers_go_at_first_try)
{
    struct Row {
        const wchar_t* what;
        std::vector<std::pair<const wchar_t*, Side>> leftovers;
    };
    const std::vector<Row> rows = {
        {L"an empty new copy", {{L"Uninstall.exe.new", Side::empty}}},
        {L"empty and cut copies under every kind of side name",
         {{L"Uninstall.exe.new", Side::cut},
          {L"Uninstall.exe.new2", Side::empty},
          {L"Uninstall.exe.new9", Side::cut},
          {L"Uninstall.exe.old", Side::empty},
          {L"Uninstall.exe.old3", Side::cut}}},
        {L"the earlier uninstaller's second name", {{L"Uninstall.exe.old", Side::secondName}}},
        {L"a second name beside an empty copy",
         {{L"Uninstall.exe.new", Side::empty}, {L"Uninstall.exe.old2", Side::secondName}}},
    };
    for (const Row& row : rows) {
        Context context(row.what);
        const std::wstring installDir = Install(L"C:\\Games\\Side Left", true);
        const std::wstring uninstaller = JoinPath(installDir, L"Uninstall.exe");
        for (const auto& leftover : row.leftovers) {
            const std::wstring path = JoinPath(installDir, leftover.first);
            switch (leftover.second) {
            case Side::empty: WriteStartOf(SetupExe(), path, 0); break;
            case Side::cut: WriteStartOf(SetupExe(), path, 40000); break;
            case Side::secondName:
                TW_REQUIRE(CreateHardLinkW(path.c_str(), uninstaller.c_str(), nullptr));
                break;
            }
        }
        Decoys decoys;
        decoys.Add(L"C:\\Games\\Side Left.txt");
        const std::wstring before = SnapshotC();
        Uninstaller run = RunUninstall(StoredUninstallCommand(), IDYES);
        run.removal = FindRemoval(run.process);
        TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
        ExpectFolderRemoved(installDir, before);
        if (DirExists(installDir)) Log(L"left:" + NameList(ListTree(installDir)));
        ExpectRemovalEnds(run.removal);
        decoys.ExpectIntact();
        RemoveTree(installDir);
    }
}

// Something that is not ours under the name the uninstaller retires itself
// to (another program's file, a folder): it is neither replaced nor deleted,
// and the uninstaller takes the next such name, which the removal deletes.
// One of ours there (an earlier removal's that did not get to it, or a copy
// cut short) goes. Every uninstall ends on its first try.
TW_CASE(uninstall, retired_name_taken)
{
    enum Kind { otherFile, folder, ourCut, ourWhole };
    struct Row {
        const wchar_t* what;
        std::vector<std::pair<const wchar_t*, Kind>> taken;
    };
    const std::vector<Row> rows = {
        {L"another program's file", {{L"Uninstall.exe.delete", otherFile}}},
        {L"a folder", {{L"Uninstall.exe.delete", folder}}},
        {L"a folder, then another program's file",
         {{L"Uninstall.exe.delete", folder}, {L"Uninstall.exe.delete2", otherFile}}},
        {L"ours, cut and whole", {{L"Uninstall.exe.delete", ourCut}, {L"Uninstall.exe.delete2", ourWhole}}},
    };
    for (const Row& row : rows) {
        Context context(row.what);
        const std::wstring installDir = Install(L"C:\\Games\\Retired", true);
        Decoys decoys;
        std::vector<std::wstring> staying;
        for (const auto& t : row.taken) {
            const std::wstring path = JoinPath(installDir, t.first);
            switch (t.second) {
            case otherFile:
                decoys.Add(path);
                staying.push_back(t.first);
                break;
            case folder:
                decoys.Add(JoinPath(path, L"inside.txt"));
                staying.push_back(std::wstring(t.first) + L"\\");
                staying.push_back(std::wstring(t.first) + L"\\inside.txt");
                break;
            case ourCut: WriteStartOf(SetupExe(), path, 40000); break;
            case ourWhole: TW_REQUIRE(CopyFileW(SetupExe().c_str(), path.c_str(), FALSE)); break;
            }
        }
        Uninstaller run = RunUninstall(StoredUninstallCommand(), IDYES);
        run.removal = FindRemoval(run.process);
        ExpectRemovalEnds(run.removal);
        TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
        TW_CHECK(!FileExists(DesktopShortcut()) && !FileExists(StartMenuShortcut()));
        decoys.ExpectIntact();
        if (staying.empty()) {
            if (!TW_CHECK(!DirExists(installDir))) Log(L"left:" + NameList(ListTree(installDir)));
        } else {
            std::sort(staying.begin(), staying.end());
            std::vector<std::wstring> left = ListTree(installDir);
            std::sort(left.begin(), left.end());
            if (!TW_CHECK(left == staying)) Log(L"left:" + NameList(left));
        }
        RemoveTree(installDir);
    }
}

// ---- steps of the shell cases ----------------------------------------------------------

// Runs the stored uninstall command, answers Yes, expects the warning that
// files could not be deleted and answers it.
TW_TOOL(uninstall, yes_files_left)
{
    RunUninstallToWarning(StoredUninstallCommand());
}

// Runs the stored uninstall command, answers Yes and waits until the
// uninstaller and, when it started one, its removal process have ended.
TW_TOOL(uninstall, yes)
{
    DWORD start = GetTickCount();
    Uninstaller run = RunUninstall(StoredUninstallCommand(), IDYES);
    Log(Format(L"uninstaller ended %lu ms after it was started", GetTickCount() - start));
    std::vector<DWORD> pids = ChildProcesses(run.process.pid, L"cmd.exe");
    if (!pids.empty()) {
        run.removal = FindRemoval(run.process);
        ExpectRemovalEnds(run.removal);
    }
}

// The uninstall that stopped with the warning left the installation to run
// again: the entry naming the folder's uninstaller, the uninstaller and the
// game's program in place, nothing under the name the removal deletes.
// Argument: the folder.
TW_TOOL(uninstall, expect_still_installed)
{
    TW_REQUIRE(Args().size() == 1);
    const std::wstring installDir = Args()[0];
    TW_CHECK_EQ(StoredUninstallCommand(), Quote(JoinPath(installDir, L"Uninstall.exe")) + L" --uninstall");
    TW_CHECK(SameFileBytes(JoinPath(installDir, L"Uninstall.exe"), SetupExe()));
    TW_CHECK(FileExists(JoinPath(installDir, L"Tarnwhistle.exe")));
    TW_CHECK(!FileExists(JoinPath(installDir, kRetiredUninstallerName)));
}

// The stored uninstall command, run once more, removes the folder, the entry
// and the shortcuts. Argument: the folder.
TW_TOOL(uninstall, finishes)
{
    TW_REQUIRE(Args().size() == 1);
    ExpectUninstallFinishes(StoredUninstallCommand(), Args()[0]);
}

// The uninstall held at the warning after it has renamed itself (the game's
// program cannot be deleted): the removal keeps waiting for it, past the tries
// a fixed wait would have made, and deletes the uninstaller once it has ended.
// Argument: the folder.
TW_TOOL(uninstall, removal_waits_for_the_uninstaller)
{
    TW_REQUIRE(Args().size() == 1);
    const std::wstring retired = JoinPath(Args()[0], kRetiredUninstallerName);
    Process uninstaller = Launch(StoredUninstallCommand());
    MessageBoxInfo question;
    TW_REQUIRE(WaitMessageBox(uninstaller, &question));
    TW_REQUIRE_EQ(question.text, std::wstring(kConfirmText));
    AnswerMessageBox(question, IDYES);
    MessageBoxInfo box = WaitMessageBoxWithText(uninstaller, kFilesLeftBoxText);
    TW_CHECK(FileExists(retired));
    Removal removal = FindRemoval(uninstaller);
    TW_REQUIRE(removal.handle != nullptr);
    std::set<DWORD> waits;
    WaitUntil([&] {
        for (DWORD pid : ChildProcesses(removal.pid, L"ping.exe")) waits.insert(pid);
        return waits.size() >= 3 || WaitForSingleObject(removal.handle, 0) == WAIT_OBJECT_0;
    });
    TW_CHECK(WaitForSingleObject(removal.handle, 0) == WAIT_TIMEOUT);
    TW_CHECK(FileExists(retired));
    AnswerMessageBox(box, IDOK);
    DWORD code = 0;
    TW_REQUIRE(WaitExit(uninstaller, kWaitMs, &code));
    TW_CHECK_EQ(code, 0ul);
    TW_CHECK(WaitGone(retired));
    ExpectRemovalEnds(removal);
}

// Writes a data folder as a WebView2 host does: argument the folder.
TW_TOOL(uninstall, write_data)
{
    TW_REQUIRE(Args().size() == 1);
    WriteDataTree(Args()[0]);
}

// ---- through Wine's own program list ---------------------------------------------------

// A step of the shell case uninstall.program_list: installs into the folder
// given.
TW_TOOL(uninstall, install_into)
{
    const std::vector<std::wstring>& args = Args();
    TW_REQUIRE(args.size() == 1);
    Install(args[0], true);
}

// `uninstaller --remove` runs the entry's "UninstallString" as the program
// list of Windows does; the confirmation is answered here. With the folder as
// argument the install has been made already (the shell case does it).
TW_CASE(uninstall, through_program_list)
{
    const std::vector<std::wstring>& args = Args();
    const std::wstring installDir = args.empty() ? Install(L"C:\\Games\\Tarn whistle", true) : args[0];
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    Process remover = Launch(Quote(JoinPath(system, L"uninstaller.exe")) + L" --remove Tarnwhistle");
    Process uninstaller;
    WaitUntil([&] {
        // In a 64-bit prefix Wine's 32-bit uninstaller.exe hands over to a
        // second copy of itself, so the uninstall command runs as a child of
        // that copy, a grandchild of the program started here.
        std::vector<DWORD> pids = ChildProcesses(remover.pid, L"Uninstall.exe");
        for (DWORD copy : ChildProcesses(remover.pid, L"uninstaller.exe")) {
            for (DWORD pid : ChildProcesses(copy, L"Uninstall.exe")) pids.push_back(pid);
        }
        if (pids.size() == 1) {
            uninstaller.pid = pids[0];
            uninstaller.handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pids[0]);
        }
        return uninstaller.handle != nullptr;
    });
    TW_REQUIRE(uninstaller.handle != nullptr);
    MessageBoxInfo box;
    TW_REQUIRE(WaitMessageBox(uninstaller, &box));
    TW_CHECK_EQ(box.caption, std::wstring(kConfirmCaption));
    TW_CHECK_EQ(box.text, std::wstring(kConfirmText));
    AnswerMessageBox(box, IDYES);
    DWORD code = 0;
    TW_REQUIRE(WaitExit(uninstaller, kWaitMs, &code));
    TW_CHECK_EQ(code, 0ul);
    CloseHandle(uninstaller.handle);
    TW_CHECK_EQ(ExpectExit(remover), 0ul);
    TW_CHECK(!FileExists(DesktopShortcut()));
    TW_CHECK(!FileExists(StartMenuShortcut()));
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK(WaitGone(installDir));
}
