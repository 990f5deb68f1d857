// Faults a released installer meets on users' machines, worked through the
// window: a disk that fills up while the archive is written, the game running
// while the user installs again, and install folders at and
// just over the length the field is read with. Each case says what the user
// sees and what is left on disk.
#include "common.h"

#include <algorithm>

using namespace tw;

namespace {

// The payload's files (no folders), in sorted order.
std::vector<std::wstring> PayloadFiles()
{
    std::vector<std::wstring> files;
    for (const std::wstring& name : ListTree(PayloadDir())) {
        if (!name.empty() && name.back() != L'\\') files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The setup window with the game's launch switched off.
SetupWindow StartSetup()
{
    SetupWindow s = tw::StartSetup(SetupExe());
    SetChecked(s, s.launch, false);
    return s;
}

// Types the folder, clicks Install, answers the box; returns its text.
std::wstring InstallInto(const SetupWindow& s, const std::wstring& folder)
{
    SetText(s.edit, folder);
    Settle(s.process);
    MessageBoxInfo box = ClickInstallForBox(s);
    AnswerMessageBox(box, IDOK);
    return box.text;
}

// After a failure box: the window is back, Install can be clicked again.
void ExpectWindowUsable(const SetupWindow& s)
{
    Settle(s.process);
    TW_REQUIRE(IsRunning(s.process));
    TW_CHECK(IsVisible(s.main));
    TW_CHECK((Style(s.main) & WS_DISABLED) == 0);
    TW_CHECK(IsEnabled(s.install));
    TW_CHECK_EQ(WindowText(s.status), std::wstring(kStatusFailed));
}

void ExpectDone(const SetupWindow& s, const std::wstring& boxText)
{
    TW_CHECK_EQ(boxText, std::wstring(kDoneBoxText));
    TW_CHECK_EQ(ExpectExit(s.process), 0u);
}

void CheckFilesMatchPayload(const std::wstring& dir)
{
    for (const std::wstring& name : PayloadFiles()) {
        Context row(name);
        TW_CHECK(SameFileBytes(JoinPath(PayloadDir(), name), JoinPath(dir, name)));
    }
}

// A folder on drive C: of exactly `units` UTF-16 units, in components that
// Linux accepts (at most 255 bytes each).
std::wstring FolderOfLength(size_t units)
{
    std::wstring folder = L"C:\\Long";
    wchar_t letter = L'a';
    while (folder.size() + 1 < units) {
        size_t part = std::min<size_t>(200, units - folder.size() - 1);
        folder += L'\\';
        folder += std::wstring(part, letter++);
    }
    TW_REQUIRE_EQ(folder.size(), units);
    return folder;
}

// Installs into the folder, then starts the game from there.
Process InstallAndStartGame(const std::wstring& dir)
{
    InstallThroughWindow(dir, true);
    Process game = LaunchGame(dir);
    TW_REQUIRE(IsRunning(game));
    Settle(game);
    return game;
}

}  // namespace

// The Windows half of cases/release/disk_full.sh, which mounts a small file
// system as drive T: and puts the player's own files on it. Argument: the
// install folder on it, which does not exist yet.
// The user sees the extraction failure box; after OK the window is back with
// Install enabled, and a second install into a folder on C: succeeds.
// Left on T:: exactly what was there before (the player's files, with their
// sizes and times), nothing of the failed run, not even the install folder.
// No shortcut and no uninstall entry are made by the failed run.
TW_CASE(release, disk_full)
{
    TW_REQUIRE_EQ(Args().size(), 1u);
    const std::wstring full = Args()[0];
    const std::wstring drive = full.substr(0, 3);
    TW_REQUIRE(!DirExists(full));
    const std::wstring before = TreeSnapshot(drive);
    SetupWindow s = StartSetup();
    TW_CHECK_EQ(InstallInto(s, full), std::wstring(kExtractBoxText));
    ExpectWindowUsable(s);
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK(!FileExists(DesktopShortcut()));
    TW_CHECK(!FileExists(StartMenuShortcut()));
    TW_CHECK(!DirExists(full));
    CheckStateUnchanged(before, TreeSnapshot(drive));

    const std::wstring good = L"C:\\Games\\Tarnwhistle";
    ExpectDone(s, InstallInto(s, good));
    CheckFilesMatchPayload(good);
    TW_CHECK_EQ(ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"InstallLocation").AsString(), good);
}

// The game runs from its install folder while the user installs again into
// that folder. The user is told the game runs (not that the disk failed),
// before anything is written; after OK the window is back as before the
// click, its status line included. Nothing changes: every file, the
// uninstaller, both shortcuts and the uninstall entry stay exactly as the
// first install left them. Once the game has ended, Install succeeds in the
// same window.
TW_CASE(release, reinstall_while_game_runs)
{
    const std::wstring dir = L"C:\\Games\\Tarnwhistle";
    Process game = InstallAndStartGame(dir);
    const std::wstring before = StateSnapshot();

    SetupWindow s = StartSetup();
    const std::wstring statusBefore = WindowText(s.status);
    SetText(s.edit, dir);
    Settle(s.process);
    MessageBoxInfo box = ClickInstallForBox(s);
    TW_CHECK_EQ(box.text, std::wstring(kGameRunningBoxText));
    TW_CHECK_EQ(box.caption, std::wstring(kCaption));
    TW_CHECK((box.buttons == std::vector<int>{IDOK}));
    TW_CHECK(box.hasIcon);
    AnswerMessageBox(box, IDOK);
    Settle(s.process);
    TW_REQUIRE(IsRunning(s.process));
    TW_CHECK(IsEnabled(s.install));
    TW_CHECK_EQ(WindowText(s.status), statusBefore);
    TW_CHECK(IsRunning(game));
    CheckStateUnchanged(before, StateSnapshot());

    Kill(game);
    ExpectDone(s, InstallInto(s, dir));
    CheckFilesMatchPayload(dir);
}

namespace {

// The longest parent folder, with its separator, that a payload file lies in
// below the install folder ("html\\pages\\" for the demo product: 11 units).
size_t DeepestSubfolderUnits()
{
    size_t deepest = 0;
    for (const std::wstring& name : PayloadFiles()) {
        size_t cut = name.find_last_of(L'\\');
        if (cut != std::wstring::npos) deepest = std::max(deepest, cut + 1);
    }
    return deepest;
}

}  // namespace

// The installed-programs list starts the uninstaller with CreateProcessW,
// which refuses a program whose path passes 259 units (under Wine too, which
// otherwise has no 260-unit limit for files and folders). The longest folder
// the installer takes is therefore the one whose "\Uninstall.exe" path is 259
// units: 245 units. It installs completely (every file, the uninstaller, both
// shortcuts and the entry), and its uninstall runs. (Windows without
// long-path support refuses folders past 248 units: there the deeper files'
// folders fail, with the extraction box.)
TW_CASE(release, longest_complete_folder)
{
    TW_CHECK(DeepestSubfolderUnits() > 0);
    // "\\Uninstall.exe.delete9", the last of the names the uninstaller may
    // give itself for the removal, is the longest of ours in the folder.
    const std::wstring dir = FolderOfLength(259 - 22);
    Log(Format(L"longest folder that installs completely: %u units", unsigned(dir.size())));
    SetupWindow s = StartSetup();
    ExpectDone(s, InstallInto(s, dir));
    CheckFilesMatchPayload(dir);
    TW_CHECK(SameFileBytes(SetupExe(), JoinPath(dir, L"Uninstall.exe")));
    TW_CHECK_EQ(ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"InstallLocation").AsString(), dir);
    TW_CHECK(FileExists(StartMenuShortcut()));

    RegValue command = ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"UninstallString");
    TW_REQUIRE(command.exists);
    Process uninstaller = Launch(command.AsString());
    MessageBoxInfo box;
    TW_REQUIRE(WaitMessageBox(uninstaller, &box));
    TW_REQUIRE_EQ(box.text, std::wstring(kConfirmText));
    AnswerMessageBox(box, IDYES);
    TW_CHECK_EQ(ExpectExit(uninstaller), 0ul);
    TW_CHECK(WaitUntil([&] { return !DirExists(dir); }));
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
}

// A folder one unit longer, and far longer ones, are refused as a folder that
// cannot be made, before anything is written: an uninstall could never start.
TW_CASE(release, folder_too_long_to_uninstall)
{
    for (size_t units : {size_t(259 - 21), size_t(300), size_t(1012)}) {
        Context row(Format(L"%u units", unsigned(units)));
        const std::wstring dir = FolderOfLength(units);
        const std::wstring before = StateSnapshot();
        SetupWindow s = StartSetup();
        TW_CHECK_EQ(InstallInto(s, dir), std::wstring(kNoFolderBoxText));
        ExpectWindowUsable(s);
        TW_CHECK(!DirExists(L"C:\\Long"));
        CheckStateUnchanged(before, StateSnapshot());
        Click(ChildById(s.main, kCancel));
        TW_CHECK_EQ(ExpectExit(s.process), 0u);
    }
}

// A folder of exactly 1023 units, the most the field is read with, and one
// typed a unit longer, whose last unit is dropped without a word, so that both
// name the same folder. Its uninstaller could never be started, so the user
// sees the folder-creation box and gets the window back. Left on disk:
// nothing (not even C:\Long); no uninstaller, no shortcut, no uninstall
// entry.
TW_CASE(release, folder_of_1023_and_1024_units)
{
    const std::wstring used = FolderOfLength(1023);
    struct Row { const wchar_t* what; std::wstring typed; };
    const Row rows[] = {{L"1023 units", used}, {L"1024 units", used + L"z"}};
    for (const Row& r : rows) {
        Context row(r.what);
        RemoveTree(L"C:\\Long");
        const std::wstring before = StateSnapshot();
        SetupWindow s = StartSetup();
        SetText(s.edit, r.typed);
        Settle(s.process);
        TW_CHECK_EQ(WindowText(s.edit), r.typed);   // the field itself holds all of it
        TW_CHECK_EQ(InstallInto(s, r.typed), std::wstring(kNoFolderBoxText));
        ExpectWindowUsable(s);
        TW_CHECK(!DirExists(L"C:\\Long"));
        TW_CHECK(!FileExists(StartMenuShortcut()));
        TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
        CheckStateUnchanged(before, StateSnapshot());
        Click(ChildById(s.main, kCancel));
        TW_CHECK_EQ(ExpectExit(s.process), 0u);
    }
}

// ---- for the release scripts ------------------------------------------------------

// The release scripts' hands on the installer (tests/release: the planted
// library, the signed build). They look at the lines printed, one each:
//   release.drive <installer> <working folder> browse
//       opens the folder picker, cancels it, then cancels the setup window
//   release.drive <installer> <working folder> install <folder> [<folder>...]
//       types each folder in turn, clears "start afterwards", clicks Install
//       and answers the box; goes on to the next folder only while the window
//       stays (a failed install), then cancels the window if it is still
//       there. Prints "box: <text>" and "state: done" or
//       "state: failed, install enabled=1" per attempt.
//   release.drive <installer> <working folder> uninstall yes|no
//       answers the uninstall question. Prints "box: <text>".
// Then "exit: <the installer's exit code>". The installer is started in the
// working folder given, so that the driver itself can run from elsewhere.
TW_TOOL(release, drive)
{
    const std::vector<std::wstring>& args = Args();
    TW_REQUIRE(args.size() >= 3);
    const std::wstring& exe = args[0];
    const std::wstring& workDir = args[1];
    const std::wstring& scenario = args[2];
    Process installer;
    if (scenario == L"uninstall") {
        TW_REQUIRE(args.size() == 4);
        installer = Launch(Quote(exe) + L" --uninstall", workDir);
        MessageBoxInfo box;
        TW_REQUIRE(WaitMessageBox(installer, &box));
        Log(L"box: " + box.text);
        AnswerMessageBox(box, args[3] == L"yes" ? IDYES : IDNO);
    } else {
        SetupWindow s = StartSetup(exe, workDir);
        installer = s.process;
        bool windowStays = true;
        if (scenario == L"browse") {
            Click(ChildById(s.main, kBrowse));
            HWND picker = WaitFolderPicker(s.process);
            TW_REQUIRE(picker != nullptr);
            PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
            TW_REQUIRE(WaitUntil([&] { return !IsWindow(picker); }));
        } else {
            TW_REQUIRE(scenario == L"install" && args.size() >= 4);
            for (size_t i = 3; i < args.size() && windowStays; ++i) {
                SetText(s.edit, args[i]);
                SetChecked(s, s.launch, false);
                MessageBoxInfo box = ClickInstallForBox(s);
                Log(L"box: " + box.text);
                AnswerMessageBox(box, IDOK);
                bool failed = false;
                TW_REQUIRE(WaitUntil([&] {
                    if (!IsRunning(s.process) || !IsWindow(s.main)) return true;
                    failed = IsEnabled(s.install) && IsEnabled(s.main) &&
                             WindowText(s.status) == kStatusFailed;
                    return failed;
                }));
                windowStays = failed;
                Log(failed ? L"state: failed, install enabled=1" : L"state: done");
            }
        }
        if (windowStays) {
            Click(ChildById(s.main, kCancel));
        }
    }
    DWORD code = 1;
    TW_REQUIRE(WaitExit(installer, kWaitMs, &code));
    Log(Format(L"exit: %lu", code));
}
