// The Install button, worked through the real window: what an install leaves
// on disk, in the shell's folders and in the registry, what the user is told,
// and how the window recovers from the two failures it reports.
#include "common.h"

#include <shlobj.h>

#include <algorithm>
#include <map>

using namespace tw;

namespace {

struct Outcome {
    MessageBoxInfo box;
    std::wstring statusDuringBox;
    bool installEnabledDuringBox = true;
    bool othersEnabledDuringBox = false;  // field, check boxes: left as they were
    bool mainDisabledDuringBox = false;
    DWORD clickToBoxMs = 0;
};

// The question asked before the player's files are replaced, in its one form.
void CheckReplaceQuestion(const SetupWindow& w, const MessageBoxInfo& box)
{
    TW_CHECK_EQ(box.text, std::wstring(kReplaceQuestionText));
    TW_CHECK_EQ(box.caption, std::wstring(kCaption));
    TW_CHECK(box.owner == w.main);
    TW_CHECK((box.buttons == std::vector<int>{IDYES, IDNO}));
    // No is the default: the button Enter presses, which has the focus.
    HWND no = ChildById(box.window, IDNO);
    Log(Format(L"question: default id %d, No style %lx, focus on No %d", box.defaultButton,
               Style(no), int(FocusOf(box.window) == no)));
    TW_CHECK(FocusOf(box.window) == no);
    TW_CHECK(box.hasIcon);
}

// Answers a box and waits until it is gone, so that the next box looked for
// is not this one still closing.
void AnswerAndWaitGone(const MessageBoxInfo& box, int buttonId)
{
    AnswerMessageBox(box, buttonId);
    TW_REQUIRE(WaitUntil([&] { return !(IsWindow(box.window) && IsVisible(box.window)); }));
}

enum class Question { none, answerYes };

// Clicks Install and waits for the box the run ends with; reads the window's
// state while the box is still open, then answers it. With answerYes the run
// must first ask whether the player's files may be replaced, which is
// answered Yes.
Outcome ClickInstall(const SetupWindow& w, Question question = Question::none)
{
    Outcome out;
    DWORD start = GetTickCount();
    out.box = ClickInstallForBox(w);
    if (question == Question::answerYes) {
        CheckReplaceQuestion(w, out.box);
        TW_REQUIRE_EQ(out.box.text, std::wstring(kReplaceQuestionText));
        AnswerAndWaitGone(out.box, IDYES);
        if (!WaitMessageBox(w.process, &out.box)) TW_ABORT(L"no box after the question");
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
    // A run long enough shows its share done after the working text.
    if (WorkingPercent(out.statusDuringBox) == kNotWorking) {
        TW_FAIL(L"status during the box: " + out.statusDuringBox);
    }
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

// `extra`: the player's own files and folders that the folder holds as well.
void CheckFilesMatchPayload(const std::wstring& installDir,
                            const std::vector<std::wstring>& extra = {})
{
    Context context(L"install folder " + installDir);
    const std::wstring payload = PayloadDir();
    std::vector<std::wstring> expected = ListTree(payload);
    TW_REQUIRE(!expected.empty());
    expected.push_back(L"Uninstall.exe");
    expected.insert(expected.end(), extra.begin(), extra.end());
    std::sort(expected.begin(), expected.end());
    std::vector<std::wstring> actual = ListTree(installDir);
    std::sort(actual.begin(), actual.end());
    TW_CHECK(actual == expected);
    if (actual != expected) Log(L"installed:" + NameList(actual));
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
    TW_CHECK_EQ(link.description, std::wstring(kProductName));
    TW_CHECK_EQ(link.arguments, std::wstring());
}

std::vector<uint8_t> StringBytes(const std::wstring& text)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    return std::vector<uint8_t>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

std::vector<uint8_t> DwordBytes(DWORD value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(bytes, bytes + sizeof(value));
}

// The size of the archive a program carries (RCDATA 10), read from its file.
uint64_t ArchiveBytesOf(const std::wstring& exe)
{
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    TW_REQUIRE(module != nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(10), RT_RCDATA);
    const uint64_t size = found != nullptr ? SizeofResource(module, found) : 0;
    FreeLibrary(module);
    TW_REQUIRE(size != 0);
    return size;
}

uint64_t FileBytesOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    TW_REQUIRE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void CheckUninstallEntry(const std::wstring& installDir, const std::wstring& separatedDir)
{
    struct Expected {
        const wchar_t* name;
        DWORD type;
        std::vector<uint8_t> data;
    };
    const std::vector<uint8_t> dwordOne = DwordBytes(1);
    // What the install wrote, in KiB rounded up: the archive and the uninstaller.
    const uint64_t written = ArchiveBytesOf(SetupExe()) + FileBytesOf(separatedDir + L"Uninstall.exe");
    Log(Format(L"archive and uninstaller: %llu bytes", static_cast<unsigned long long>(written)));
    const std::vector<Expected> table = {
        {L"DisplayName", REG_SZ, StringBytes(kProductName)},
        {L"DisplayVersion", REG_SZ, StringBytes(L"2.2.0")},
        {L"Publisher", REG_SZ, StringBytes(L"Pel Vantrax")},
        {L"InstallLocation", REG_SZ, StringBytes(installDir)},
        {L"DisplayIcon", REG_SZ, StringBytes(separatedDir + L"Tarnwhistle.exe")},
        {L"UninstallString", REG_SZ,
         StringBytes(L"\"" + separatedDir + L"Uninstall.exe\" --uninstall")},
        {L"NoModify", REG_DWORD, dwordOne},
        {L"NoRepair", REG_DWORD, dwordOne},
        {L"EstimatedSize", REG_DWORD, DwordBytes(DWORD((written + 1023) / 1024))},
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

// The demo product shows the folder its program lies in and the folder it
// was started in.
void ExpectProductStartedIn(const std::wstring& installDir)
{
    std::vector<DWORD> pids;
    WaitUntil([&] {
        pids = ProcessesNamed(L"Tarnwhistle.exe");
        return !pids.empty();
    });
    TW_REQUIRE_EQ(pids.size(), 1u);
    Process product;
    product.pid = pids[0];
    product.handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pids[0]);
    HWND window = WaitTopWindow(product, kDemoClass);
    CloseHandle(product.handle);
    if (window != nullptr) {
        TW_CHECK_EQ(WindowText(ChildById(window, kDemoProgramFolder)), installDir);
        TW_CHECK_EQ(WindowText(ChildById(window, kDemoWorkingFolder)), installDir);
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

// A run of `exe` into the folder typed, without starting the product, that
// must end in success.
void InstallWithoutLaunch(const std::wstring& exe, const std::wstring& folder)
{
    SetupWindow w = StartSetup(exe);
    SetText(w.edit, folder);
    SetChecked(w, w.launch, false);
    ExpectSuccess(w, ClickInstall(w));
}

}  // namespace

// ---- full installs ----------------------------------------------------------------

TW_CASE(install, default_folder)
{
    SetupWindow probe = StartSetup(SetupExe());
    TW_REQUIRE_EQ(WindowText(probe.edit), DefaultFolder());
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

// A desktop shortcut that cannot be saved (a file of that name held open
// without sharing) is told with its own box, which sends the player to run
// the install again rather than to the disk, not covered by the done box: the files, the uninstaller, the start menu's shortcut and the entry
// are in place all the same, and once the file is let go the same install
// run again completes. A start-menu folder someone removed is made again.
TW_CASE(install, shortcut_problems)
{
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
    ExpectFailure(w, ClickInstall(w), kLinksBoxText);
    CheckShortcut(StartMenuShortcut(), dir);
    CheckFilesMatchPayload(dir);
    CheckUninstallEntry(dir, dir + L"\\");

    CloseHandle(held);
    std::vector<uint8_t> bytes;
    TW_CHECK(ReadFileBytes(desktopLink, &bytes) && bytes.empty());
    ExpectSuccess(w, ClickInstall(w));
    CheckShortcut(desktopLink, dir);
    CheckShortcut(StartMenuShortcut(), dir);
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
    // A file of the product's held open without sharing by another program
    // (an editor, say): writing the archive out fails. (A program file of
    // the product's held so counts as the game running: see
    // game_running_without_uninstaller.)
    const std::wstring dir = L"C:\\Held Open";
    MakeDirs(dir);
    const std::wstring held = JoinPath(dir, L"readme.txt");
    HANDLE file = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);

    // The folder is not an installation (no uninstaller beside the program):
    // the player is asked first.
    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    SetText(w.edit, dir);
    ExpectFailure(w, ClickInstall(w, Question::answerYes), kExtractBoxText);
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK(!FileExists(JoinPath(dir, L"Uninstall.exe")));
    // The failed run took away what it had written; the held file stays.
    TW_CHECK((ListTree(dir) == std::vector<std::wstring>{L"readme.txt"}));

    CloseHandle(file);
    ExpectSuccess(w, ClickInstall(w, Question::answerYes));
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
    ExpectFailure(w, ClickInstall(w, Question::answerYes), kExtractBoxText);
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK((ListTree(dir) == std::vector<std::wstring>{L"Tarnwhistle.exe"}));

    HANDLE mark = CreateFileW(failedMark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    TW_REQUIRE(mark != INVALID_HANDLE_VALUE);
    CloseHandle(mark);
    TW_REQUIRE(WaitUntil([&] { return FileExists(clearedMark); }));

    ExpectSuccess(w, ClickInstall(w, Question::answerYes));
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

// The Windows half of cases/install/through_link.sh: an install over the
// installation in the folder given, where the shell side has made a folder
// level of ours a link to the player's folder. The run asks before it writes
// anything through the link; No leaves everything as it was, and the window
// ready.
TW_TOOL(install, asks_through_link)
{
    TW_REQUIRE_EQ(Args().size(), 1u);
    const std::wstring before = StateSnapshot();
    SetupWindow w = StartSetup(SetupExe());
    SetText(w.edit, Args()[0]);
    SetChecked(w, w.launch, false);
    Settle(w.process);
    MessageBoxInfo question = ClickInstallForBox(w);
    CheckReplaceQuestion(w, question);
    AnswerAndWaitGone(question, IDNO);
    Settle(w.process);
    TW_CHECK(IsEnabled(w.install));
    CheckStateUnchanged(before, StateSnapshot());
    Click(ChildById(w.main, kCancel));
    TW_CHECK_EQ(ExpectExit(w.process), 0u);
}

// The Windows half of cases/install/own_folder_copy.sh: runs the uninstaller
// installed in the folder given first without the flag (or, with a third
// argument "setup", the setup program) and installs with the folder typed as
// the second argument; the shell side reads Wine's trace of the run to see
// whether a copy was attempted.
TW_TOOL(install, own_folder_copy)
{
    TW_REQUIRE(Args().size() == 2u || Args().size() == 3u);
    const std::wstring uninstaller = JoinPath(Args()[0], L"Uninstall.exe");
    TW_REQUIRE(SameFileBytes(SetupExe(), uninstaller));
    InstallWithoutLaunch(Args().size() == 3u ? SetupExe() : uninstaller, Args()[1]);
    TW_CHECK(SameFileBytes(SetupExe(), uninstaller));
}
TW_TOOL(install, program_list) { InstallForOutsideCheck(); }

// The Windows half of cases/install/box_styles.sh: one window shows all five
// of the install's boxes in turn, the warning, the folder failure, the
// question before the player's file is replaced, the extraction failure and
// (after the question again) the success; the shell side reads from Wine's
// relay trace which icon and buttons each asked for.
TW_TOOL(install, box_styles)
{
    const std::wstring dir = L"C:\\Box Styles";
    MakeDirs(dir);
    HANDLE held = CreateFileW(JoinPath(dir, L"readme.txt").c_str(), GENERIC_WRITE, 0,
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
        Outcome out = ClickInstall(w, step.field == dir ? Question::answerYes : Question::none);
        TW_CHECK_EQ(out.box.text, std::wstring(step.boxText));
        Settle(w.process);
    }
    CloseHandle(held);
    ExpectSuccess(w, ClickInstall(w, Question::answerYes));
}

// The Windows half of cases/install/game_running_box.sh: an install, the
// game started, and a reinstall into its folder, which is refused with the
// box that says the game runs.
TW_TOOL(install, game_running_box)
{
    const std::wstring dir = L"C:\\Games\\Running";
    InstallWithoutLaunch(SetupExe(), dir);
    Process game = LaunchGame(dir);
    TW_REQUIRE(IsRunning(game));
    Settle(game);
    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    SetText(w.edit, dir);
    Settle(w.process);
    MessageBoxInfo box = ClickInstallForBox(w);
    TW_CHECK_EQ(box.text, std::wstring(kGameRunningBoxText));
    AnswerAndWaitGone(box, IDOK);
    Click(ChildById(w.main, kCancel));
    TW_CHECK_EQ(ExpectExit(w.process), 0u);
    Kill(game);
}

// An installation whose uninstaller is gone, while the game runs from it: the
// folder holds the game's program, so the box that says the game runs comes
// first, before the question about the files under the archive's names, and
// nothing changes. Once the game has ended, the question comes (no
// uninstaller proves the files ours); No leaves everything as it was.
TW_CASE(install, game_running_without_uninstaller)
{
    const std::wstring dir = L"C:\\Games\\No Uninstaller";
    InstallWithoutLaunch(SetupExe(), dir);
    TW_REQUIRE(DeleteFileW(JoinPath(dir, L"Uninstall.exe").c_str()));
    Process game = LaunchGame(dir);
    TW_REQUIRE(IsRunning(game));
    Settle(game);
    const std::wstring before = StateSnapshot();
    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    SetText(w.edit, dir);
    Settle(w.process);
    MessageBoxInfo box = ClickInstallForBox(w);
    TW_CHECK_EQ(box.text, std::wstring(kGameRunningBoxText));
    AnswerAndWaitGone(box, IDOK);
    Settle(w.process);
    TW_CHECK(TopWindows(w.process.pid, L"#32770").empty());
    TW_CHECK(IsEnabled(w.install));
    CheckStateUnchanged(before, StateSnapshot());

    Kill(game);
    box = ClickInstallForBox(w);
    CheckReplaceQuestion(w, box);
    AnswerAndWaitGone(box, IDNO);
    Settle(w.process);
    CheckStateUnchanged(before, StateSnapshot());
    Click(ChildById(w.main, kCancel));
    TW_CHECK_EQ(ExpectExit(w.process), 0u);
}

// ---- repeated installs ------------------------------------------------------------

TW_CASE(install, second_folder_replaces_entry)
{
    const std::wstring first = L"C:\\First";
    const std::wstring last = L"C:\\Second";
    for (const std::wstring& dir : {first, last}) {
        Context context(L"install into " + dir);
        InstallWithoutLaunch(SetupExe(), dir);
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
    InstallWithoutLaunch(SetupExe(), dir);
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
    InstallWithoutLaunch(uninstaller, L"c:\\OWN FOLDER");
    TW_CHECK(SameFileBytes(SetupExe(), uninstaller));
    WIN32_FILE_ATTRIBUTE_DATA after = {};
    TW_REQUIRE(GetFileAttributesExW(uninstaller.c_str(), GetFileExInfoStandard, &after));
    TW_CHECK_HEX(after.ftLastWriteTime.dwLowDateTime, stamp.dwLowDateTime);
    TW_CHECK_HEX(after.ftLastWriteTime.dwHighDateTime, stamp.dwHighDateTime);
    CheckUninstallEntry(L"c:\\OWN FOLDER", L"c:\\OWN FOLDER\\");
    CheckFilesMatchPayload(dir);
}

// ---- the folder as typed ------------------------------------------------------------

TW_CASE(install, folder_refused_as_typed)
{
    // Folders that depend on the current folder or drive, roots the
    // uninstaller would refuse, and names the system would change: the
    // folder box, nothing made anywhere, and the same window takes a good
    // folder afterwards.
    const std::wstring work = L"C:\\typed-work";
    MakeDirs(work);
    SetupWindow w = StartSetup(SetupExe(), work);
    SetChecked(w, w.launch, false);
    const wchar_t* rows[] = {
        L"Games\\Rel",        L"C:Games\\X",        L"\\Games\\X",
        L"C:\\",              L"C:",                L"C:\\Games\\Space ",
        L"C:\\Games\\Dot.\\x", L"C:\\Games\\..\\x",  L"\\\\server\\share",
        L"\\\\server\\share\\", L"\\\\?\\C:\\Games\\x",
        // Well formed, but its last level cannot be made: the two made
        // before it go again.
        L"C:\\NewTop\\Deeper\\bad*name",
    };
    for (const wchar_t* typed : rows) {
        Context row(std::wstring(L"typed [") + typed + L"]");
        const std::wstring before = StateSnapshot();
        SetText(w.edit, typed);
        ExpectFailure(w, ClickInstall(w), kNoFolderBoxText);
        CheckStateUnchanged(before, StateSnapshot());
    }
    TW_CHECK(!FileExists(StartMenuShortcut()));
    const std::wstring dir = L"C:\\Games\\Typed";
    SetText(w.edit, dir);
    ExpectSuccess(w, ClickInstall(w));
    CheckFilesMatchPayload(dir);
}

// ---- the player's files ---------------------------------------------------------------

namespace {

struct PlayerFile {
    std::wstring path;
    std::string content;
};

void WriteBytes(const std::wstring& path, const std::string& content)
{
    size_t cut = path.find_last_of(L'\\');
    if (cut != std::wstring::npos) MakeDirs(path.substr(0, cut));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
    CloseHandle(file);
}

bool HoldsBytes(const std::wstring& path, const std::string& content)
{
    std::vector<uint8_t> bytes;
    return ReadFileBytes(path, &bytes) && bytes == std::vector<uint8_t>(content.begin(), content.end());
}

}  // namespace

TW_CASE(install, asks_before_replacing_players_files)
{
    // The player's own folder, picked with Browse, holding files under three
    // of the archive's names and others of their own, with files beside it.
    const std::wstring dir = L"C:\\MyStuff";
    const std::vector<PlayerFile> same = {
        {dir + L"\\readme.txt", "my own readme\r\n"},
        {dir + L"\\settings.ini", "[mine]\r\nvolume=3\r\n"},
        {dir + L"\\html\\index.html", "<p>my page</p>"},
    };
    const std::vector<PlayerFile> others = {
        {dir + L"\\notes.txt", "notes"},
        {dir + L"\\html\\mine.css", "body{}"},
        {dir + L"\\saves\\slot1.dat", std::string(5000, '\x7f')},
        {L"C:\\MyStuff.txt", "beside"},
    };
    for (const PlayerFile& f : same) WriteBytes(f.path, f.content);
    for (const PlayerFile& f : others) WriteBytes(f.path, f.content);

    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    Click(ChildById(w.main, kBrowse));
    HWND picker = WaitFolderPicker(w.process);
    TW_REQUIRE(picker != nullptr);
    SelectInFolderPicker(w.process, picker, dir);
    PostCommand(picker, IDOK, GetDlgItem(picker, IDOK));
    Settle(w.process);
    TW_REQUIRE_EQ(WindowText(w.edit), dir);

    // No: nothing written, the window ready again, showing what it showed
    // before the click (the system note).
    const std::wstring before = StateSnapshot();
    const std::wstring statusBefore = WindowText(w.status);
    TW_CHECK(!statusBefore.empty());
    MessageBoxInfo question = ClickInstallForBox(w);
    CheckReplaceQuestion(w, question);
    TW_CHECK(!IsEnabled(w.install));
    AnswerAndWaitGone(question, IDNO);
    Settle(w.process);
    TW_REQUIRE(IsRunning(w.process));
    TW_CHECK(IsEnabled(w.install));
    TW_CHECK_EQ(WindowText(w.status), statusBefore);
    CheckStateUnchanged(before, StateSnapshot());
    for (const PlayerFile& f : same) TW_CHECK(HoldsBytes(f.path, f.content));
    for (const PlayerFile& f : others) TW_CHECK(HoldsBytes(f.path, f.content));
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));

    // Yes: the install replaces those three and leaves the rest alone.
    ExpectSuccess(w, ClickInstall(w, Question::answerYes));
    for (const PlayerFile& f : others) TW_CHECK(HoldsBytes(f.path, f.content));
    for (const std::wstring& name : ListTree(PayloadDir())) {
        if (name.back() == L'\\') continue;
        Context file(name);
        TW_CHECK(SameFileBytes(JoinPath(PayloadDir(), name), JoinPath(dir, name)));
    }
    CheckUninstallEntry(dir, dir + L"\\");

    // Now an installation of ours: a reinstall asks nothing.
    InstallWithoutLaunch(SetupExe(), dir);
    for (const PlayerFile& f : others) TW_CHECK(HoldsBytes(f.path, f.content));
}

TW_CASE(install, no_question_without_same_names)
{
    // A folder of the player's that shares no name with the archive, and one
    // where a folder (not a file) stands under an archive's folder name.
    const std::vector<PlayerFile> files = {
        {L"C:\\Shared\\notes.txt", "notes"},
        {L"C:\\Shared\\html\\mine.css", "body{}"},
    };
    for (const PlayerFile& f : files) WriteBytes(f.path, f.content);
    InstallWithoutLaunch(SetupExe(), L"C:\\Shared");
    for (const PlayerFile& f : files) TW_CHECK(HoldsBytes(f.path, f.content));
    CheckFilesMatchPayload(L"C:\\Shared", {L"html\\mine.css", L"notes.txt"});
}

// Another program's "Uninstall.exe", alone in a folder of the player's (and
// as a folder of that name, which is nothing to replace): the install would
// replace it, and our uninstall would later delete it, so the player is
// asked first. No leaves everything as it was; Yes installs over it.
TW_CASE(install, asks_before_replacing_other_uninstaller)
{
    const std::wstring dir = L"C:\\Other Program";
    const PlayerFile other = {dir + L"\\Uninstall.exe", "MZ another program's uninstaller"};
    WriteBytes(other.path, other.content);

    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    SetText(w.edit, dir);
    Settle(w.process);
    const std::wstring before = StateSnapshot();
    MessageBoxInfo question = ClickInstallForBox(w);
    CheckReplaceQuestion(w, question);
    AnswerAndWaitGone(question, IDNO);
    Settle(w.process);
    TW_CHECK(IsEnabled(w.install));
    CheckStateUnchanged(before, StateSnapshot());
    TW_CHECK(HoldsBytes(other.path, other.content));

    ExpectSuccess(w, ClickInstall(w, Question::answerYes));
    CheckFilesMatchPayload(dir);

    // A folder under the name is no file to replace: nothing to ask.
    const std::wstring folderDir = L"C:\\Other Folder";
    MakeDirs(folderDir + L"\\Uninstall.exe");
    SetupWindow second = StartSetup(SetupExe());
    SetChecked(second, second.launch, false);
    SetText(second.edit, folderDir);
    Settle(second.process);
    ExpectFailure(second, ClickInstall(second), kExtractBoxText);
    TW_CHECK(DirExists(folderDir + L"\\Uninstall.exe"));
    TW_CHECK((ListTree(folderDir) == std::vector<std::wstring>{L"Uninstall.exe\\"}));
    Click(ChildById(second.main, kCancel));
    TW_CHECK_EQ(ExpectExit(second.process), 0u);
}

// ---- the uninstaller copy ---------------------------------------------------------------

namespace {

// What an installation is made of as seen from outside, for before and after.
struct InstallationState {
    std::vector<std::wstring> files;
    std::vector<uint8_t> uninstaller;
    std::wstring entry;
    std::vector<uint8_t> startMenuLink;
};

InstallationState ReadInstallation(const std::wstring& dir)
{
    InstallationState state;
    state.files = ListTree(dir);
    ReadFileBytes(JoinPath(dir, L"Uninstall.exe"), &state.uninstaller);
    state.entry = DumpRegTree(HKEY_CURRENT_USER, kEntryKey);
    ReadFileBytes(StartMenuShortcut(), &state.startMenuLink);
    return state;
}

}  // namespace

// The Windows half of cases/install/copy_fails_over_installation.sh and the
// case of the same name: an installation of ours in the folder given, then a
// second install into it whose uninstaller copy cannot be put in place (the
// disk is full, or with "hold" the uninstaller is held open by another
// program). The user sees the extraction failure box and gets the window
// back; the installation keeps its own uninstaller, byte for byte, its entry
// and its shortcut, and nothing of the failed copy is left beside it.
void CopyFailsOverInstallation(const std::wstring& dir, bool hold)
{
    InstallWithoutLaunch(SetupExe(), dir);
    const std::wstring uninstaller = JoinPath(dir, L"Uninstall.exe");
    TW_REQUIRE(SameFileBytes(SetupExe(), uninstaller));
    const InstallationState before = ReadInstallation(dir);

    HANDLE held = INVALID_HANDLE_VALUE;
    if (hold) {
        held = CreateFileW(uninstaller.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        TW_REQUIRE(held != INVALID_HANDLE_VALUE);
    }
    SetupWindow w = StartSetup(SetupExe());
    SetChecked(w, w.launch, false);
    SetText(w.edit, dir);
    // A held uninstaller cannot be read: nothing proves the files under the
    // archive's names the earlier version's, and the player is asked.
    ExpectFailure(w, ClickInstall(w, hold ? Question::answerYes : Question::none), kExtractBoxText);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

    const InstallationState after = ReadInstallation(dir);
    TW_CHECK(after.files == before.files);
    if (after.files != before.files) Log(L"left:" + NameList(after.files));
    TW_CHECK(after.uninstaller == before.uninstaller);
    TW_CHECK_EQ(after.entry, before.entry);
    TW_CHECK(after.startMenuLink == before.startMenuLink);
    Click(ChildById(w.main, kCancel));
    TW_CHECK_EQ(ExpectExit(w.process), 0u);
}

TW_TOOL(install, copy_fails_over_installation)
{
    TW_REQUIRE(!Args().empty());
    CopyFailsOverInstallation(Args()[0], Args().size() > 1 && Args()[1] == L"hold");
}

TW_CASE(install, uninstaller_held_over_installation)
{
    CopyFailsOverInstallation(L"C:\\Held Uninstaller", true);
}

// ---- runs held at a known point ------------------------------------------------------

namespace {

struct SeamCall {
    unsigned number = 0;
    std::wstring call;
    std::wstring what;
};

std::wstring SeamLogPath() { return JoinPath(Env(L"TW_SCRATCH_WIN"), L"seam.log"); }

// What the next program started reads from TW_FAULT ("" for nothing).
void SetSeam(const std::wstring& setting)
{
    DeleteFileW(SeamLogPath().c_str());
    SetEnvironmentVariableW(L"TW_FAULT", setting.empty() ? nullptr : setting.c_str());
    SetEnvironmentVariableW(L"TW_FAULT_LOG", setting.empty() ? nullptr : SeamLogPath().c_str());
}

std::vector<SeamCall> ReadSeamLog()
{
    std::vector<SeamCall> calls;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(SeamLogPath(), &bytes)) return calls;
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    for (const std::wstring& line : SplitLines(text)) {
        const size_t first = line.find(L'\t');
        const size_t second = first == std::wstring::npos ? first : line.find(L'\t', first + 1);
        if (second == std::wstring::npos) continue;
        SeamCall c;
        c.number = unsigned(wcstoul(line.c_str(), nullptr, 10));
        c.call = line.substr(first + 1, second - first - 1);
        const size_t third = line.find(L'\t', second + 1);
        c.what = line.substr(second + 1, third == std::wstring::npos ? third : third - second - 1);
        calls.push_back(c);
    }
    return calls;
}

// The number of the first counted call of that kind whose path contains
// `part`; ends the case when there is none.
unsigned FirstCall(const std::vector<SeamCall>& calls, const std::wstring& call, const std::wstring& part)
{
    for (const SeamCall& c : calls) {
        if (c.call == call && c.what.find(part) != std::wstring::npos) return c.number;
    }
    TW_ABORT(L"no " + call + L" of " + part + L" counted");
    return 0;
}

// A run of `exe` held at its call `number` (TW_FAULT=hold:N): the window up,
// and, once the run was started, the run waiting inside that call.
struct HeldRun {
    SetupWindow w;
    SeamHold hold;
    DWORD heldAt = 0;

    HeldRun(const std::wstring& exe, unsigned number)
    {
        SetSeam(Format(L"hold:%u", number));
        w = StartSetup(exe);
        SetSeam(L"");
        hold = OpenSeamHold(w.process.pid);
        SetChecked(w, w.launch, false);
    }

    // Install into `dir`, no question expected, up to the hold.
    void Start(const std::wstring& dir)
    {
        SetText(w.edit, dir);
        Settle(w.process);
        Click(w.install);
        WaitHeld();
    }

    void WaitHeld()
    {
        TW_REQUIRE(::WaitHeld(hold, w.process, 60000));
        heldAt = GetTickCount();
    }

    // Lets the run go on. The program looks at its queue at most every 50 ms,
    // counted from its last look before the hold: held for longer than that,
    // its first look after the release takes what was posted meanwhile.
    void Release()
    {
        WaitUntil([&] { return GetTickCount() - heldAt >= 120; });
        ::Release(hold);
    }

    ~HeldRun() { LetGo(hold); }
};

}  // namespace

// ---- a long install -------------------------------------------------------------------

namespace {

struct ArchiveFile {
    std::string name;  // '/' between levels
    std::vector<uint8_t> data;
};

// The archive format the installer reads (little-endian): a count, then per
// entry the name's length (u16), the data's length (u32), name, data.
std::vector<uint8_t> PackArchive(const std::vector<ArchiveFile>& files)
{
    size_t total = 4;
    for (const ArchiveFile& f : files) total += 6 + f.name.size() + f.data.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
    };
    put(uint32_t(files.size()), 4);
    for (const ArchiveFile& f : files) {
        put(uint32_t(f.name.size()), 2);
        put(uint32_t(f.data.size()), 4);
        out.insert(out.end(), f.name.begin(), f.name.end());
        out.insert(out.end(), f.data.begin(), f.data.end());
    }
    return out;
}

// A copy of the installer under test that carries `archive` as its payload
// (resource RCDATA 10, language 1033, replaced through the system's own
// resource updater).
std::wstring SetupCarrying(const std::vector<uint8_t>& archive, const std::wstring& folder,
                           const std::wstring& from = L"")
{
    std::wstring exe;
    if (from.empty()) {
        exe = CopySetupTo(folder);
    } else {
        MakeDirs(folder);
        exe = JoinPath(folder, L"TarnwhistleSetup.exe");
        TW_REQUIRE(CopyFileW(from.c_str(), exe.c_str(), FALSE));
    }
    HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
    TW_REQUIRE(update != nullptr);
    TW_REQUIRE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(10),
                               MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               const_cast<uint8_t*>(archive.data()), DWORD(archive.size())));
    TW_REQUIRE(EndUpdateResourceW(update, FALSE));
    return exe;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = uint8_t(x >> 24);
    }
    return bytes;
}

// Another program asking the setup window over and over whether it answers,
// the way Windows decides whether a window has stopped responding.
struct Pinger {
    HWND window = nullptr;
    HWND status = nullptr;
    DWORD pid = 0;
    volatile LONG stop = 0;
    DWORD worstMs = 0;
    unsigned answered = 0;
    unsigned unanswered = 0;
    unsigned answeredWhileWorking = 0;
    unsigned answeredWhileCopying = 0;   // the uninstaller there, the run still going
    std::wstring uninstaller;
    unsigned hung = 0;
    // The share done, each time the status showed one, in the order read.
    std::vector<int> percents;
    // Status texts that begin as the working text but go on otherwise.
    std::vector<std::wstring> malformed;
    HANDLE thread = nullptr;
};

DWORD WINAPI PingLoop(void* context)
{
    Pinger& p = *static_cast<Pinger*>(context);
    while (!p.stop && IsWindow(p.window)) {
        DWORD_PTR result = 0;
        const DWORD start = GetTickCount();
        const bool ok = SendMessageTimeoutW(p.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
        const DWORD took = GetTickCount() - start;
        if (!IsWindow(p.window)) break;
        if (ok) {
            ++p.answered;
            if (took > p.worstMs) p.worstMs = took;
        } else {
            ++p.unanswered;
        }
        if (IsHungAppWindow(p.window)) ++p.hung;
        wchar_t text[64] = {};
        DWORD_PTR length = 0;
        if (SendMessageTimeoutW(p.status, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, 5000, &length)) {
            const std::wstring status(text);
            const int percent = WorkingPercent(status);
            if (percent >= 0) p.percents.push_back(percent);
            if (percent == kNotWorking && status.compare(0, wcslen(kStatusWorking), kStatusWorking) == 0) {
                p.malformed.push_back(status);
            }
            if (percent != kNotWorking && TopWindows(p.pid, L"#32770").empty()) {
                ++p.answeredWhileWorking;
                if (ok && !p.uninstaller.empty() && FileExists(p.uninstaller)) ++p.answeredWhileCopying;
            }
        }
        ::Sleep(5);
    }
    return 0;
}

void StartPinging(Pinger& p, const SetupWindow& w)
{
    p.window = w.main;
    p.status = w.status;
    p.pid = w.process.pid;
    p.thread = CreateThread(nullptr, 0, PingLoop, &p, 0, nullptr);
    TW_REQUIRE(p.thread != nullptr);
}

void StopPinging(Pinger& p, const wchar_t* what)
{
    InterlockedExchange(&p.stop, 1);
    WaitForSingleObject(p.thread, 15000);
    CloseHandle(p.thread);
    Log(Format(L"%ls: %u pings answered (%u while the status said working, no box; %u of them "
               L"with the uninstaller being copied), worst %lu ms, %u unanswered within 5 s, "
               L"%u times hung",
               what, p.answered, p.answeredWhileWorking, p.answeredWhileCopying, p.worstMs,
               p.unanswered, p.hung));
    std::wstring shares;
    for (size_t i = 0; i < p.percents.size(); ++i) {
        if (i == 0 || p.percents[i] != p.percents[i - 1]) shares += Format(L" %d", p.percents[i]);
    }
    Log(Format(L"%ls: status read %u times with a share done; the shares:", what,
               unsigned(p.percents.size())) + shares);
    Context context(what);
    TW_CHECK_EQ(p.unanswered, 0u);
    TW_CHECK_EQ(p.hung, 0u);
    TW_CHECK(p.answeredWhileWorking >= 1u);
    // The share only grows, and never past the whole.
    TW_CHECK(std::is_sorted(p.percents.begin(), p.percents.end()));
    TW_CHECK(p.percents.empty() || p.percents.back() <= 100);
    for (const std::wstring& status : p.malformed) TW_FAIL(L"status read: " + status);
}

// Everything a user or another program might do to the window while the run
// goes on but stop it (install.cancel_first_install): change a check box, ask
// for a second install, browse, type, press Escape.
void PostDisturbances(const SetupWindow& w)
{
    Click(w.desktop);
    PostCommand(w.main, kInstall, w.install);
    PostCommand(w.main, kBrowse, ChildById(w.main, kBrowse));
    PostMessageW(w.edit, WM_CHAR, L'x', 1);
    PostMessageW(w.main, WM_KEYDOWN, VK_ESCAPE, 1);
}


}  // namespace

// A payload large enough that the install takes a while (about 200 MiB in
// some 3,000 files and one large one), ending first in a failure at its last
// file, held open, which undoes the whole run, then in a success once the
// file is free. Throughout, another program's SendMessageTimeoutW is
// answered within Windows' five seconds and the window never counts as hung;
// what is clicked, posted or typed meanwhile (but Cancel and closing, which
// stop the run: install.cancel_first_install) does nothing, before or after.
// The installer is the seam build (tests/faults) carrying that payload, its
// first run counted once beforehand: each run is held at its 1000th
// operation, well past the few before its first file and well before the
// last of its 6,000 or more (two a file at least), and the disturbances are
// posted while it is held, so that the run takes them while it works however
// fast or slow the machine is.
// The status line, read by that program each time, follows the working text
// with the share written so far, which only grows and never passes 100; the
// texts the runs end with are the usual ones.
TW_CASE(install, answers_during_long_install)
{
    std::vector<ArchiveFile> files;
    for (const std::wstring& name : ListTree(PayloadDir())) {
        if (name.back() == L'\\') continue;
        ArchiveFile f;
        for (wchar_t unit : name) f.name += unit == L'\\' ? '/' : char(unit);
        TW_REQUIRE(ReadFileBytes(JoinPath(PayloadDir(), name), &f.data));
        files.push_back(f);
    }
    std::sort(files.begin(), files.end(), [](const ArchiveFile& a, const ArchiveFile& b) {
        return (a.name == "Tarnwhistle.exe") > (b.name == "Tarnwhistle.exe") ||
               ((a.name == "Tarnwhistle.exe") == (b.name == "Tarnwhistle.exe") && a.name < b.name);
    });
    const size_t big = files.size();
    files.push_back({"media/big.bin", Noise(150u << 20, 1)});
    for (unsigned i = 0; i < 3000; ++i) {
        char name[64];
        snprintf(name, sizeof(name), "filler/%02u/f%04u.bin", i / 100, i);
        files.push_back({name, Noise(16384, i + 2)});
    }
    files.push_back({"zz_last.bin", Noise(1024, 9)});
    const std::vector<uint8_t> archive = PackArchive(files);
    const std::wstring setup = SetupCarrying(archive, L"C:\\long-setup", SeamSetupExe());
    Log(Format(L"installer with %u files, %u MiB", unsigned(files.size()),
               unsigned(archive.size() >> 20)));

    // The last file is held open without sharing: the first run fails there.
    const std::wstring dir = L"C:\\Long Install";
    const std::wstring last = JoinPath(dir, L"zz_last.bin");
    WriteBytes(last, "held");
    HANDLE held = CreateFileW(last.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    TW_REQUIRE(held != INVALID_HANDLE_VALUE);

    // A first run counted (the same folder, the same held file: the same
    // operations), so that the second run can be held too.
    const std::wstring record = JoinPath(Env(L"TW_SCRATCH_WIN"), L"long-install.log");
    auto recordLines = [&] {
        std::vector<uint8_t> bytes;
        TW_REQUIRE(ReadFileBytes(record, &bytes));
        return SplitLines(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2));
    };
    auto startSeam = [&](const std::wstring& fault) {
        DeleteFileW(record.c_str());
        SetEnvironmentVariableW(L"TW_FAULT", fault.c_str());
        SetEnvironmentVariableW(L"TW_FAULT_LOG", record.c_str());
        SetupWindow started = StartSetup(setup);
        SetEnvironmentVariableW(L"TW_FAULT", nullptr);
        SetEnvironmentVariableW(L"TW_FAULT_LOG", nullptr);
        SetChecked(started, started.launch, false);
        SetText(started.edit, dir);
        Settle(started.process);
        return started;
    };
    size_t firstRun = 0;
    {
        SetupWindow counted = startSeam(L"count");
        MessageBoxInfo box = ClickInstallForBox(counted, 60000);
        TW_REQUIRE_EQ(box.text, std::wstring(kReplaceQuestionText));
        AnswerAndWaitGone(box, IDYES);
        TW_REQUIRE(WaitMessageBox(counted.process, &box, 120000));
        TW_REQUIRE_EQ(box.text, std::wstring(kExtractBoxText));
        firstRun = recordLines().size();
        Kill(counted.process);
        TW_REQUIRE((ListTree(dir) == std::vector<std::wstring>{L"zz_last.bin"}));
    }
    const unsigned holds[2] = {1000, unsigned(firstRun) + 1000};
    SetupWindow w = startSeam(Format(L"hold:%u,%u", holds[0], holds[1]));
    SeamHold hold = OpenSeamHold(w.process.pid);
    // Held in the middle of its work: the disturbances wait in its queue
    // and are taken while the run goes on.
    auto disturbWhileHeld = [&] {
        TW_REQUIRE(WaitHeld(hold, w.process, 120000));
        TW_CHECK(WorkingPercent(KeptWindowText(w.status)) != kNotWorking);
        TW_CHECK(TopWindows(w.process.pid, L"#32770").empty());
        PostDisturbances(w);
        Release(hold);
    };
    Pinger first;
    StartPinging(first, w);
    MessageBoxInfo box = ClickInstallForBox(w, 60000);
    TW_REQUIRE_EQ(box.text, std::wstring(kReplaceQuestionText));
    DWORD start = GetTickCount();
    AnswerAndWaitGone(box, IDYES);
    disturbWhileHeld();
    if (!WaitMessageBox(w.process, &box, 120000)) TW_ABORT(L"no box after the first run");
    Log(Format(L"first run, Yes to failure box: %lu ms", GetTickCount() - start));
    TW_CHECK_EQ(box.text, std::wstring(kExtractBoxText));
    AnswerAndWaitGone(box, IDOK);
    Settle(w.process);
    StopPinging(first, L"first run");
    TW_REQUIRE(IsRunning(w.process));
    TW_CHECK(IsVisible(w.main));
    TW_CHECK(TopWindows(w.process.pid, L"#32770").empty());   // no second box, no picker
    TW_CHECK_EQ(WindowText(w.edit), dir);
    TW_CHECK_EQ(CheckState(w.desktop), BST_CHECKED);
    TW_CHECK(IsEnabled(w.install));
    TW_CHECK_EQ(WindowText(w.status), std::wstring(kStatusFailed));
    TW_CHECK((ListTree(dir) == std::vector<std::wstring>{L"zz_last.bin"}));
    CloseHandle(held);
    Pinger second;
    second.uninstaller = JoinPath(dir, L"Uninstall.exe");
    StartPinging(second, w);
    box = ClickInstallForBox(w, 60000);
    TW_REQUIRE_EQ(box.text, std::wstring(kReplaceQuestionText));
    start = GetTickCount();
    AnswerAndWaitGone(box, IDYES);
    disturbWhileHeld();
    if (!WaitMessageBox(w.process, &box, 120000)) TW_ABORT(L"no box after the second run");
    Log(Format(L"second run, Yes to success box: %lu ms", GetTickCount() - start));
    TW_CHECK_EQ(box.text, std::wstring(kDoneBoxText));
    TW_CHECK_EQ(WindowText(w.status), std::wstring(kStatusDone));
    AnswerMessageBox(box, IDOK);
    TW_CHECK_EQ(ExpectExit(w.process, 60000), 0u);
    LetGo(hold);
    StopPinging(second, L"second run");
    // Each hold came before its run reached the last file, and so while it
    // worked: the first run's last file is the one it failed at, the second's
    // the last it wrote.
    {
        const std::vector<std::wstring> lines = recordLines();
        for (unsigned at : holds) {
            Context context(Format(L"held at operation %u", at));
            TW_REQUIRE(lines.size() >= at);
            TW_CHECK(lines[at - 1].find(L"\thold") != std::wstring::npos);
            size_t last = at;
            while (last < lines.size() && lines[last].find(L"zz_last.bin") == std::wstring::npos) ++last;
            TW_CHECK(last < lines.size() && (at > firstRun || last < firstRun));
            Log(Format(L"held at %ls; that run's last file at operation %u (the first run made %u)",
                       lines[at - 1].c_str(), unsigned(last + 1), unsigned(firstRun)));
        }
    }
    // Seconds of writing: the status line moved meanwhile.
    TW_CHECK(!second.percents.empty());
    TW_CHECK(SameFileBytes(setup, JoinPath(dir, L"Uninstall.exe")));
    TW_CHECK(FileExists(DesktopShortcut()));   // the box was left checked
    std::vector<uint8_t> bytes;
    TW_CHECK(ReadFileBytes(JoinPath(dir, L"media\\big.bin"), &bytes) && bytes == files[big].data);
    unsigned missing = 0;
    for (const ArchiveFile& f : files) {
        std::wstring name(f.name.begin(), f.name.end());
        for (wchar_t& unit : name) if (unit == L'/') unit = L'\\';
        if (!FileExists(JoinPath(dir, name))) ++missing;
    }
    TW_CHECK_EQ(missing, 0u);
    TW_CHECK(!FileExists(JoinPath(dir, L"Uninstall.exe.new")));
}

// For measuring by hand, not a test: installs the installer under test ARGS[1]
// times into the folder ARGS[0] (removed before each run), both options
// cleared, and prints the time from the Install click to the success box;
// with a third argument "ping", also how another program's pings fared.
TW_TOOL(install, time_install)
{
    TW_REQUIRE(Args().size() == 2u || Args().size() == 3u);
    const std::wstring dir = Args()[0];
    const int runs = _wtoi(Args()[1].c_str());
    const bool ping = Args().size() == 3u;
    for (int run = 0; run < runs; ++run) {
        RemoveTree(dir);
        SetupWindow w = StartSetup(SetupExe());
        SetText(w.edit, dir);
        SetChecked(w, w.desktop, false);
        SetChecked(w, w.launch, false);
        Settle(w.process);
        Pinger pinger;
        if (ping) StartPinging(pinger, w);
        const DWORD start = GetTickCount();
        MessageBoxInfo box = ClickInstallForBox(w, 300000);
        const DWORD took = GetTickCount() - start;
        if (ping) StopPinging(pinger, L"pings");
        TW_CHECK_EQ(box.text, std::wstring(kDoneBoxText));
        Log(Format(L"run %d: Install click to box %lu ms", run + 1, took));
        AnswerMessageBox(box, IDOK);
        TW_CHECK_EQ(ExpectExit(w.process, 60000), 0u);
    }
}

// ---- Cancel during a run --------------------------------------------------------------

namespace {

// A copy of the seam build carrying a payload of the demo product's files,
// one file of 24 MiB and 300 of 16 KiB.
std::wstring LargeSeamSetup(const std::wstring& folder)
{
    std::vector<ArchiveFile> files;
    for (const std::wstring& name : ListTree(PayloadDir())) {
        if (name.back() == L'\\') continue;
        ArchiveFile f;
        for (wchar_t unit : name) f.name += unit == L'\\' ? '/' : char(unit);
        TW_REQUIRE(ReadFileBytes(JoinPath(PayloadDir(), name), &f.data));
        files.push_back(f);
    }
    files.push_back({"media/big.bin", Noise(24u << 20, 1)});
    for (unsigned i = 0; i < 300; ++i) {
        char name[64];
        snprintf(name, sizeof(name), "filler/%02u/f%04u.bin", i / 100, i);
        files.push_back({name, Noise(16384, i + 2)});
    }
    return SetupCarrying(PackArchive(files), folder, SeamSetupExe());
}

// One install of `exe` into `dir` through the window, no question expected,
// ending in the done box: for an installation to work on, or a count.
void InstallOnce(const std::wstring& exe, const std::wstring& dir)
{
    SetupWindow w = StartSetup(exe);
    SetText(w.edit, dir);
    SetChecked(w, w.launch, false);
    MessageBoxInfo box = ClickInstallForBox(w, 60000);
    TW_REQUIRE_EQ(box.text, std::wstring(kDoneBoxText));
    AnswerMessageBox(box, IDOK);
    TW_REQUIRE_EQ(ExpectExit(w.process, 60000), 0u);
}

// The operations of that install, counted by a run of its own.
std::vector<SeamCall> CountInstall(const std::wstring& exe, const std::wstring& dir)
{
    SetSeam(L"count");
    InstallOnce(exe, dir);
    std::vector<SeamCall> calls = ReadSeamLog();
    SetSeam(L"");
    TW_REQUIRE(!calls.empty());
    return calls;
}

// Everything of ours a fresh install makes, taken away again.
void RemoveInstallation(const std::wstring& dir)
{
    RemoveTree(dir);
    DeleteFileW(DesktopShortcut().c_str());
    DeleteFileW(StartMenuShortcut().c_str());
    DeleteRegTree(HKEY_CURRENT_USER, kEntryKey);
}

struct StopWay {
    const wchar_t* what;
    void (*press)(const SetupWindow& w);
};

void PressCancelWithMouse(const SetupWindow& w)
{
    // As the mouse makes it: the button takes the press, then tells the
    // window of the click when it is let go over it.
    HWND cancel = ChildById(w.main, kCancel);
    PostMessageW(cancel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(cancel, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

void PressCancelFromOutside(const SetupWindow& w) { Click(ChildById(w.main, kCancel)); }

void PressCloseBox(const SetupWindow& w)
{
    // The frame's close box pressed and let go: the default handling tracks
    // the press and then sends SC_CLOSE.
    RECT frame = {};
    GetWindowRect(w.main, &frame);
    const LPARAM at = MAKELPARAM(frame.right - 10, frame.top + 10);
    PostMessageW(w.main, WM_NCLBUTTONDOWN, HTCLOSE, at);
    PostMessageW(w.main, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
}

void PressAltF4(const SetupWindow& w)
{
    // The keys as the system posts them to the focus: F4 down with Alt held
    // (bit 29), then up.
    HWND focus = FocusOf(w.main);
    if (focus == nullptr) focus = w.main;
    const LPARAM down = 1 | (0x3E << 16) | (1 << 29);
    PostMessageW(focus, WM_SYSKEYDOWN, VK_F4, down);
    PostMessageW(focus, WM_SYSKEYUP, VK_F4, down | (1u << 30) | (1u << 31));
}

// What the taskbar's "close window" and other programs send.
void SendCloseCommand(const SetupWindow& w) { PostMessageW(w.main, WM_SYSCOMMAND, SC_CLOSE, 0); }

const StopWay kStopWays[] = {
    {L"Cancel clicked", PressCancelWithMouse},
    {L"Cancel pressed by another program (BM_CLICK)", PressCancelFromOutside},
    {L"the close box", PressCloseBox},
    {L"Alt+F4", PressAltF4},
    {L"SC_CLOSE posted", SendCloseCommand},
};

// The run, released after `way`, ends as Cancel ends: no box, the window
// gone, exit code 0.
void ExpectCancelled(HeldRun& run, const StopWay& way)
{
    way.press(run.w);
    run.Release();
    TW_REQUIRE(WaitUntil([&] {
        return !IsRunning(run.w.process) || !TopWindows(run.w.process.pid, L"#32770").empty();
    }, 60000));
    if (IsRunning(run.w.process)) {
        MessageBoxInfo box;
        if (WaitMessageBox(run.w.process, &box, 1000)) TW_FAIL(L"a box after the stop: " + box.text);
    }
    TW_CHECK_EQ(ExpectExit(run.w.process, 60000), 0u);
    TW_CHECK(!IsWindow(run.w.main));
}

// Every file of the folder with its bytes, the entry and the shortcuts.
struct Whole {
    std::map<std::wstring, std::vector<uint8_t>> files;
    std::wstring entry;
    std::vector<uint8_t> desktop;
    std::vector<uint8_t> startMenu;
};

Whole ReadWhole(const std::wstring& dir)
{
    Whole whole;
    for (const std::wstring& name : ListTree(dir)) {
        std::vector<uint8_t>& bytes = whole.files[name];
        if (name.back() != L'\\') ReadFileBytes(JoinPath(dir, name), &bytes);
    }
    whole.entry = DumpRegTree(HKEY_CURRENT_USER, kEntryKey);
    ReadFileBytes(DesktopShortcut(), &whole.desktop);
    ReadFileBytes(StartMenuShortcut(), &whole.startMenu);
    return whole;
}

void CheckWhole(const Whole& before, const Whole& after)
{
    for (const auto& b : before.files) {
        auto a = after.files.find(b.first);
        if (a == after.files.end()) TW_FAIL(L"gone: " + b.first);
        else if (a->second != b.second) TW_FAIL(L"changed: " + b.first);
    }
    for (const auto& a : after.files) {
        if (!before.files.count(a.first)) TW_FAIL(L"added: " + a.first);
    }
    TW_CHECK_EQ(after.entry, before.entry);
    TW_CHECK(after.desktop == before.desktop);
    TW_CHECK(after.startMenu == before.startMenu);
}

}  // namespace

// The number of the `n`-th call of that kind after the call numbered `after`.
unsigned NthCallAfter(const std::vector<SeamCall>& calls, unsigned after, const std::wstring& call, unsigned n)
{
    for (const SeamCall& c : calls) {
        if (c.number > after && c.call == call && --n == 0) return c.number;
    }
    TW_ABORT(L"not that many " + call + L" counted");
    return 0;
}

// A first install of a large payload held half way through its files (at the
// creation of the 101st of 300 small files, the large one written), then
// each way out of the window pressed; and Cancel clicked at other points,
// from the uninstaller copy to the last file. Each time the run stops, takes
// away everything it made, shows no box, and the program ends with 0 as
// Cancel ends it: drive C: and the uninstall entries are as before the click.
TW_CASE(install, cancel_first_install)
{
    const std::wstring exe = LargeSeamSetup(L"C:\\cancel-setup");
    const std::wstring dir = L"C:\\Games\\Cancelled\\Tarnwhistle";
    const std::vector<SeamCall> calls = CountInstall(exe, dir);
    RemoveInstallation(L"C:\\Games");
    const unsigned big = FirstCall(calls, L"CreateFileW", L"\\big.bin");
    struct Row {
        std::wstring what;
        unsigned at;
        const StopWay& way;
    };
    std::vector<Row> rows;
    for (const StopWay& way : kStopWays) {
        rows.push_back({L"at the 101st small file", FirstCall(calls, L"CreateFileW", L"\\f0100.bin"), way});
    }
    rows.push_back({L"copying the uninstaller", FirstCall(calls, L"WriteFile", L""), kStopWays[0]});
    rows.push_back({L"at the game's program", FirstCall(calls, L"CreateFileW", L"\\Tarnwhistle.exe"),
                    kStopWays[0]});
    rows.push_back({L"in the large file's third piece", NthCallAfter(calls, big, L"WriteFile", 3), kStopWays[0]});
    rows.push_back({L"at the last file", FirstCall(calls, L"CreateFileW", L"\\f0299.bin"), kStopWays[0]});
    for (const Row& r : rows) {
        Context row(r.what + L", " + r.way.what);
        const std::wstring before = StateSnapshot();
        {
            HeldRun run(exe, r.at);
            run.Start(dir);
            if (r.at > big + 6) TW_CHECK(FileExists(JoinPath(dir, L"media\\big.bin")));
            ExpectCancelled(run, r.way);
        }
        TW_CHECK(!DirExists(L"C:\\Games"));
        CheckStateUnchanged(before, StateSnapshot());
    }
}

// The same over an installation of the same version, held in the uninstaller
// copy and in the files: every file of the installation byte for byte, its
// entry and its shortcuts as before, nothing beside them.
TW_CASE(install, cancel_reinstall)
{
    const std::wstring exe = LargeSeamSetup(L"C:\\cancel-setup");
    const std::wstring dir = L"C:\\Games\\Tarnwhistle";
    InstallOnce(exe, dir);
    const std::vector<SeamCall> calls = CountInstall(exe, dir);
    struct Row {
        const wchar_t* what;
        unsigned at;
        const StopWay& way;
    };
    const Row rows[] = {
        {L"copying the uninstaller", FirstCall(calls, L"WriteFile", L""), kStopWays[0]},
        {L"writing the files", FirstCall(calls, L"CreateFileW", L"\\f0100.bin"), kStopWays[2]},
    };
    for (const Row& r : rows) {
        Context row(std::wstring(r.what) + L", " + r.way.what);
        const Whole before = ReadWhole(dir);
        {
            HeldRun run(exe, r.at);
            run.Start(dir);
            ExpectCancelled(run, r.way);
        }
        CheckWhole(before, ReadWhole(dir));
    }
}

// Once the uninstaller is in place nothing can fail but the shortcuts and
// the entry, and nothing is undone: Cancel and a close request pressed then
// are dropped, and the run ends in the done box with the whole installation.
TW_CASE(install, cancel_after_last_step_dropped)
{
    const std::wstring exe = LargeSeamSetup(L"C:\\cancel-setup");
    const std::wstring dir = L"C:\\Games\\Late";
    const std::vector<SeamCall> calls = CountInstall(exe, dir);
    const unsigned placed = FirstCall(calls, L"MoveFileExW", L"\\Uninstall.exe");
    TW_REQUIRE(placed < calls.size());
    RemoveInstallation(L"C:\\Games");
    HeldRun run(exe, placed + 1);
    run.Start(dir);
    PressCancelWithMouse(run.w);
    PressAltF4(run.w);
    run.Release();
    MessageBoxInfo box;
    TW_REQUIRE(WaitMessageBox(run.w.process, &box, 60000));
    TW_CHECK_EQ(box.text, std::wstring(kDoneBoxText));
    AnswerMessageBox(box, IDOK);
    TW_CHECK_EQ(ExpectExit(run.w.process, 60000), 0u);
    TW_CHECK(SameFileBytes(exe, JoinPath(dir, L"Uninstall.exe")));
    TW_CHECK(FileExists(JoinPath(dir, L"filler\\02\\f0299.bin")));
    TW_CHECK(FileExists(StartMenuShortcut()));
    TW_CHECK(RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
}

// ---- room on the volume ------------------------------------------------------------------

// The Windows half of cases/install/space_before_writing.sh, which mounts a
// small file system as drive T:. Arguments: the install folder on it (not
// there yet, nor its parent), and "refused" when the volume has less room
// than the install writes (the archive and the uninstaller), or "fills" when
// it has that room in bytes but not in the file system's blocks, so that a
// write fails part way. Either way the extraction box, then the window as
// after any failure, and nothing of the run left; "refused" comes before any
// folder or file is made (the seam build counts no call but the box).
TW_TOOL(install, space_before_writing)
{
    TW_REQUIRE_EQ(Args().size(), 2u);
    const std::wstring dir = Args()[0];
    const bool refused = Args()[1] == L"refused";
    const std::wstring exe = SeamSetupExe();
    const uint64_t bytes = ArchiveBytesOf(exe) + FileBytesOf(exe);
    ULARGE_INTEGER available = {}, total = {}, free = {};
    TW_REQUIRE(GetDiskFreeSpaceExW(dir.substr(0, 3).c_str(), &available, &total, &free));
    Log(Format(L"the install writes %llu bytes; %llu available", static_cast<unsigned long long>(bytes),
               static_cast<unsigned long long>(available.QuadPart)));
    // The case's own premise.
    TW_REQUIRE(refused ? available.QuadPart < bytes : available.QuadPart >= bytes);

    SetSeam(L"count");
    SetupWindow w = StartSetup(exe);
    SetSeam(L"");
    SetText(w.edit, dir);
    SetChecked(w, w.launch, false);
    ExpectFailure(w, ClickInstall(w), kExtractBoxText);
    const std::vector<SeamCall> calls = ReadSeamLog();
    if (refused) {
        TW_CHECK_EQ(calls.size(), 1u);
        for (const SeamCall& c : calls) {
            if (c.call != L"MessageBoxW") TW_FAIL(L"before the box: " + c.call + L" " + c.what);
        }
    } else {
        TW_CHECK(std::any_of(calls.begin(), calls.end(), [](const SeamCall& c) { return c.call == L"WriteFile"; }));
    }
    TW_CHECK(!DirExists(dir));
    TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK(!FileExists(StartMenuShortcut()));
    Click(ChildById(w.main, kCancel));
    TW_CHECK_EQ(ExpectExit(w.process), 0u);
}

// An upgrade over the earlier version's installation (upgrade/setup_more.exe,
// which has files this version drops), stopped while its uninstaller is
// copied: the earlier installation byte for byte, its entry and shortcuts.
TW_CASE(install, cancel_upgrade)
{
    const std::wstring setup = SetupExe();
    const std::wstring earlier = setup.substr(0, setup.find_last_of(L"\\/")) + L"\\upgrade\\setup_more.exe";
    const std::wstring exe = SeamSetupExe();
    const std::wstring dir = L"C:\\Games\\Up";
    InstallOnce(earlier, dir);
    const unsigned at = FirstCall(CountInstall(exe, dir), L"WriteFile", L"");
    RemoveInstallation(dir);
    InstallOnce(earlier, dir);
    const Whole before = ReadWhole(dir);
    {
        HeldRun run(exe, at);
        run.Start(dir);
        ExpectCancelled(run, kStopWays[3]);
    }
    CheckWhole(before, ReadWhole(dir));
}
