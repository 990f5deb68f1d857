// An install over an installation of ours from another version: the files of
// the earlier version that the new one does not carry go, the player's own
// files stay byte for byte, and an uninstall afterwards leaves no folder. The
// other versions are the product's own sources built with other payloads
// (tests/wine/upgrade): "more" (the demo product with more files and its
// readme as README.TXT) and "fewer" (without levels.dat and html\pages).
#include "common.h"

#include <algorithm>

using namespace tw;

namespace {

std::wstring BuildDir()
{
    std::wstring setup = SetupExe();
    return setup.substr(0, setup.find_last_of(L"\\/"));
}

// The installer of a version: "more", "fewer", or "this" (the one under test).
std::wstring SetupOf(const std::wstring& version)
{
    if (version == L"this") return SetupExe();
    return BuildDir() + L"\\upgrade\\setup_" + version + L".exe";
}

std::wstring PayloadOf(const std::wstring& version)
{
    if (version == L"this") return PayloadDir();
    return BuildDir() + L"\\upgrade\\payload_" + version;
}

void InstallVersion(const std::wstring& version, const std::wstring& folder)
{
    Context context(L"version " + version);
    InstallThroughWindow(folder, false, SetupOf(version));
}

std::wstring Lower(std::wstring text)
{
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Names as Windows compares them, sorted.
std::vector<std::wstring> Folded(std::vector<std::wstring> names)
{
    for (std::wstring& name : names) name = Lower(name);
    std::sort(names.begin(), names.end());
    return names;
}

// The folder holds exactly the version's files, byte for byte, its
// uninstaller, and `extra` (the player's files and folders).
void ExpectOnlyVersion(const std::wstring& folder, const std::wstring& version,
                       std::vector<std::wstring> extra = {})
{
    Context context(L"the files of version " + version);
    const std::wstring payload = PayloadOf(version);
    std::vector<std::wstring> expected = ListTree(payload);
    for (const std::wstring& name : expected) {
        if (name.back() == L'\\') continue;
        Context file(name);
        TW_CHECK(SameFileBytes(JoinPath(payload, name), JoinPath(folder, name)));
    }
    expected.push_back(L"Uninstall.exe");
    expected.insert(expected.end(), extra.begin(), extra.end());
    std::vector<std::wstring> found = Folded(ListTree(folder));
    if (!TW_CHECK(found == Folded(expected))) {
        Log(L"in the folder:" + NameList(found));
        Log(L"expected:" + NameList(Folded(expected)));
    }
    TW_CHECK(SameFileBytes(SetupOf(version), JoinPath(folder, L"Uninstall.exe")));
}

// The stored uninstall command, answered Yes; returns once the folder's
// uninstaller is gone (the delayed removal has run).
void UninstallAndWait(const std::wstring& folder)
{
    RegValue command = ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"UninstallString");
    TW_REQUIRE(command.exists);
    Process uninstaller = Launch(command.AsString());
    MessageBoxInfo box;
    TW_REQUIRE(WaitMessageBox(uninstaller, &box));
    TW_REQUIRE_EQ(box.text, std::wstring(kConfirmText));
    AnswerMessageBox(box, IDYES);
    TW_CHECK_EQ(ExpectExit(uninstaller), 0ul);
    const std::wstring own = JoinPath(folder, L"Uninstall.exe");
    WaitUntil([&] { return !FileExists(own); });
    TW_CHECK(!FileExists(own));
    WaitUntil([] { return ProcessesNamed(L"cmd.exe").empty(); });
}

}  // namespace

// Version "more", then this one into the same folder, with the player's
// files inside it (in the folders only the earlier version had, too) and
// beside it. Only this version's files remain, with the player's; the readme
// that only changed its letter case is this version's readme, not deleted.
// After an uninstall only the player's files remain.
TW_CASE(upgrade, earlier_files_go)
{
    const std::wstring folder = L"C:\\Games\\Up";
    InstallVersion(L"more", folder);
    TW_REQUIRE(FileExists(JoinPath(folder, L"html\\gone\\deeper\\page.html")));
    Decoys decoys;
    decoys.Add(JoinPath(folder, L"saves\\slot1.dat"));
    decoys.Add(JoinPath(folder, L"html\\gone\\mine.html"));
    decoys.Add(JoinPath(folder, L"notes.txt"));
    decoys.Add(L"C:\\Games\\Up.txt");
    decoys.Add(L"C:\\Games\\Up2\\old.txt");
    decoys.Add(L"C:\\Games\\Up2\\Uninstall.exe");
    const std::vector<std::wstring> playerFiles = {L"saves\\",       L"saves\\slot1.dat", L"html\\gone\\",
                                                   L"html\\gone\\mine.html", L"notes.txt"};

    InstallVersion(L"this", folder);
    ExpectOnlyVersion(folder, L"this", playerFiles);
    decoys.ExpectIntact();

    UninstallAndWait(folder);
    std::vector<std::wstring> left = Folded(ListTree(folder));
    std::vector<std::wstring> expected = {L"html\\"};
    expected.insert(expected.end(), playerFiles.begin(), playerFiles.end());
    if (!TW_CHECK(left == Folded(expected))) Log(L"left:" + NameList(left));
    decoys.ExpectIntact();
}

// Without files of the player's: upgrade, then uninstall, and no folder of
// ours remains.
TW_CASE(upgrade, then_uninstall_leaves_no_folder)
{
    const std::wstring folder = L"C:\\Games\\Up Clean";
    Decoys decoys;
    decoys.Add(L"C:\\Games\\Up Clean.txt");
    InstallVersion(L"more", folder);
    InstallVersion(L"this", folder);
    ExpectOnlyVersion(folder, L"this");
    UninstallAndWait(folder);
    WaitUntil([&] { return !DirExists(folder); });
    if (!TW_CHECK(!DirExists(folder))) Log(L"left:" + NameList(ListTree(folder)));
    decoys.ExpectIntact();
}

// A downgrade works the same way: this version, then "fewer".
TW_CASE(upgrade, downgrade_drops_files_too)
{
    const std::wstring folder = L"C:\\Games\\Down";
    InstallVersion(L"this", folder);
    Decoys decoys;
    decoys.Add(JoinPath(folder, L"html\\mine.html"));
    InstallVersion(L"fewer", folder);
    ExpectOnlyVersion(folder, L"fewer", {L"html\\mine.html"});
    decoys.ExpectIntact();
    TW_CHECK(!DirExists(JoinPath(folder, L"html\\pages")));
}

// A step of the shell cases: installs a version ("more", "fewer", "this")
// into a folder.
TW_TOOL(upgrade, install)
{
    TW_REQUIRE(Args().size() == 2);
    InstallVersion(Args()[0], Args()[1]);
}

// ---- what a run over an earlier version may touch, and when ---------------------

namespace {

// Writes the first `size` bytes of `from` as `to`.
void WriteStartOf(const std::wstring& from, const std::wstring& to, size_t size)
{
    std::vector<uint8_t> bytes;
    TW_REQUIRE(ReadFileBytes(from, &bytes));
    TW_REQUIRE(size <= bytes.size());
    HANDLE file = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    TW_REQUIRE_EQ(static_cast<size_t>(written), size);
}

void AnswerAndWaitGone(const MessageBoxInfo& box, int buttonId)
{
    AnswerMessageBox(box, buttonId);
    TW_REQUIRE(WaitUntil([&] { return !(IsWindow(box.window) && IsVisible(box.window)); }));
}

struct Run {
    bool asked = false;       // the question before files are replaced came
    std::wstring box;         // the box the run ended with ("" after No)
};

// Installs `version` into `folder` through the window; the question before
// files are replaced, when it comes, is answered with `answer`. The box the
// run ends with is answered, and the program is left to end (or closed).
Run InstallAnswering(const std::wstring& version, const std::wstring& folder, int answer = IDYES)
{
    Context context(L"version " + version + L" into " + folder);
    Run run;
    SetupWindow w = StartSetup(SetupOf(version));
    SetText(w.edit, folder);
    SetChecked(w, w.desktop, false);
    SetChecked(w, w.launch, false);
    MessageBoxInfo box = ClickInstallForBox(w);
    if (box.text == kReplaceQuestionText) {
        run.asked = true;
        AnswerAndWaitGone(box, answer);
        if (answer == IDNO) {
            Settle(w.process);
            TW_CHECK(IsEnabled(w.install));
            Click(ChildById(w.main, kCancel));
            TW_CHECK_EQ(ExpectExit(w.process), 0u);
            return run;
        }
        TW_REQUIRE(WaitMessageBox(w.process, &box));
    }
    run.box = box.text;
    AnswerAndWaitGone(box, IDOK);
    if (run.box == kDoneBoxText) {
        TW_CHECK_EQ(ExpectExit(w.process), 0u);
    } else {
        Settle(w.process);
        Click(ChildById(w.main, kCancel));
        TW_CHECK_EQ(ExpectExit(w.process), 0u);
    }
    return run;
}

}  // namespace

// Leftovers under the names a run uses beside the uninstaller, as a stopped
// run (or someone else) leaves them. Ours (a copy of this installer or of
// the earlier uninstaller cut short, an empty one, a whole installer of
// another version) are removed;
// anything else (a folder, the player's file) is never written over and
// never stops the upgrade, which takes the next free name.
TW_CASE(upgrade, leftover_side_files)
{
    const std::wstring setup = SetupExe();
    struct Leftover {
        const wchar_t* name;
        enum { folder, playerFile, cutCopy, emptyFile, otherVersion, cutEarlier } kind;
        bool stays;
    };
    struct Row {
        const wchar_t* folder;
        std::vector<Leftover> leftovers;
    };
    const std::vector<Row> rows = {
        {L"C:\\Games\\Side Cut", {{L"Uninstall.exe.new", Leftover::cutCopy, false}}},
        {L"C:\\Games\\Side Mixed",
         {{L"Uninstall.exe.new", Leftover::folder, true},
          {L"Uninstall.exe.new2", Leftover::playerFile, true},
          {L"Uninstall.exe.new3", Leftover::cutCopy, false},
          {L"Uninstall.exe.new4", Leftover::otherVersion, false},
          {L"Uninstall.exe.new5", Leftover::emptyFile, false},
          {L"Uninstall.exe.old", Leftover::playerFile, true},
          {L"Uninstall.exe.old2", Leftover::otherVersion, false}}},
        // A copy of the earlier uninstaller stopped part way (a volume
        // without hard links gets one as its second name).
        {L"C:\\Games\\Side Cut Earlier",
         {{L"Uninstall.exe.old", Leftover::cutEarlier, false}, {L"Uninstall.exe.old3", Leftover::cutEarlier, false}}},
    };
    for (const Row& row : rows) {
        Context context(row.folder);
        InstallVersion(L"more", row.folder);
        Decoys decoys;
        std::vector<std::wstring> staying;
        for (const Leftover& l : row.leftovers) {
            const std::wstring path = JoinPath(row.folder, l.name);
            switch (l.kind) {
            case Leftover::folder: decoys.Add(JoinPath(path, L"inside.txt")); break;
            case Leftover::playerFile: decoys.Add(path); break;
            case Leftover::cutCopy: WriteStartOf(setup, path, 40000); break;
            case Leftover::emptyFile: WriteStartOf(setup, path, 0); break;
            case Leftover::otherVersion: TW_REQUIRE(CopyFileW(SetupOf(L"more").c_str(), path.c_str(), FALSE)); break;
            case Leftover::cutEarlier: WriteStartOf(SetupOf(L"more"), path, 40000); break;
            }
            if (l.stays) {
                staying.push_back(l.name);
                if (l.kind == Leftover::folder) {
                    staying.back() += L"\\";
                    staying.push_back(std::wstring(l.name) + L"\\inside.txt");
                }
            }
        }
        Run run = InstallAnswering(L"this", row.folder);
        TW_CHECK(!run.asked);
        TW_CHECK_EQ(run.box, std::wstring(kDoneBoxText));
        ExpectOnlyVersion(row.folder, L"this", staying);
        decoys.ExpectIntact();
    }
}

// An earlier uninstaller cut short (a copy that was stopped, a damaged
// disk): its resources point past the file's end. The run neither crashes
// nor takes what is left for a list: nothing proves the files there the
// earlier version's, so the player is asked, and after Yes the install
// completes without deleting anything of the earlier version's. A cut
// behind the archive (into the relocations) leaves the list whole, and the
// upgrade goes as always.
TW_CASE(upgrade, cut_earlier_uninstaller)
{
    std::vector<uint8_t> whole;
    TW_REQUIRE(ReadFileBytes(SetupOf(L"more"), &whole));
    struct Row {
        size_t cut;
        bool listLeft;
    };
    const Row rows[] = {{64, false},    {20000, false}, {40000, false},
                        {60000, false}, {79000, false}, {whole.size() - 1, true}};
    for (const Row& r : rows) {
        Context row(Format(L"cut at %u of %u bytes", unsigned(r.cut), unsigned(whole.size())));
        const std::wstring folder = L"C:\\Games\\Cut";
        RemoveTree(folder);
        InstallVersion(L"more", folder);
        const std::wstring uninstaller = JoinPath(folder, L"Uninstall.exe");
        WriteStartOf(SetupOf(L"more"), uninstaller, r.cut);
        Run run = InstallAnswering(L"this", folder);
        TW_CHECK_EQ(run.asked, !r.listLeft);
        TW_CHECK_EQ(run.box, std::wstring(kDoneBoxText));
        TW_CHECK(SameFileBytes(SetupExe(), uninstaller));
        TW_CHECK_EQ(FileExists(JoinPath(folder, L"old.txt")), !r.listLeft);
        TW_CHECK_EQ(FileExists(JoinPath(folder, L"html\\gone\\deeper\\page.html")), !r.listLeft);
        TW_CHECK(!FileExists(JoinPath(folder, L"Uninstall.exe.old")));
        TW_CHECK(!FileExists(JoinPath(folder, L"Uninstall.exe.new")));
    }
}

// The player's files in an upgrade. After version "swap" (no levels.dat; a
// config.ini and an old.txt of its own) the player made levels.dat, a name
// only this version has, and edited config.ini, which this version drops.
// The earlier archive proves neither of them the earlier version's: the
// player is asked before levels.dat is replaced; after No nothing has
// changed; after Yes levels.dat is this version's, config.ini keeps the
// player's bytes, and old.txt, unchanged since, goes.
TW_CASE(upgrade, player_files_kept)
{
    const std::wstring folder = L"C:\\Games\\Swap";
    InstallVersion(L"swap", folder);
    TW_REQUIRE(FileExists(JoinPath(folder, L"config.ini")));
    TW_REQUIRE(!FileExists(JoinPath(folder, L"levels.dat")));
    Decoys decoys;
    decoys.Add(JoinPath(folder, L"levels.dat"));
    decoys.Add(JoinPath(folder, L"config.ini"));
    const std::wstring before = TreeSnapshot(folder);

    Run no = InstallAnswering(L"this", folder, IDNO);
    TW_CHECK(no.asked);
    TW_CHECK_EQ(TreeSnapshot(folder), before);
    decoys.ExpectIntact();

    Run yes = InstallAnswering(L"this", folder, IDYES);
    TW_CHECK(yes.asked);
    TW_CHECK_EQ(yes.box, std::wstring(kDoneBoxText));
    ExpectOnlyVersion(folder, L"this", {L"config.ini"});
    Decoys edited;
    edited.paths = {JoinPath(folder, L"config.ini")};
    edited.ExpectIntact();
    TW_CHECK(!FileExists(JoinPath(folder, L"old.txt")));
}

// A read-only earlier uninstaller is ours all the same: the upgrade puts
// the new one in its place and cleans up as always.
TW_CASE(upgrade, read_only_earlier_uninstaller)
{
    const std::wstring folder = L"C:\\Games\\Read Only";
    InstallVersion(L"more", folder);
    const std::wstring uninstaller = JoinPath(folder, L"Uninstall.exe");
    TW_REQUIRE(SetFileAttributesW(uninstaller.c_str(), FILE_ATTRIBUTE_READONLY));
    Run run = InstallAnswering(L"this", folder);
    TW_CHECK(!run.asked);
    TW_CHECK_EQ(run.box, std::wstring(kDoneBoxText));
    ExpectOnlyVersion(folder, L"this");
}

// The earlier uninstaller open at its question box while the upgrade runs:
// a running program's file can be renamed, not replaced, so the earlier one
// is moved aside and the upgrade completes. It stays beside the new one
// while it runs; once it has ended, the next run removes it as ours.
TW_CASE(upgrade, earlier_uninstaller_open)
{
    const std::wstring folder = L"C:\\Games\\Open";
    InstallVersion(L"more", folder);
    Process earlier = Launch(Quote(JoinPath(folder, L"Uninstall.exe")) + L" --uninstall");
    MessageBoxInfo question;
    TW_REQUIRE(WaitMessageBox(earlier, &question));
    TW_REQUIRE_EQ(question.text, std::wstring(kConfirmText));

    Run run = InstallAnswering(L"this", folder);
    TW_CHECK(!run.asked);
    TW_CHECK_EQ(run.box, std::wstring(kDoneBoxText));
    // The running one keeps its name aside (its second name too, where the
    // one-step replace was tried first and its link could not be deleted).
    std::vector<std::wstring> extra;
    for (const wchar_t* name : {L"Uninstall.exe.old", L"Uninstall.exe.old2"}) {
        if (FileExists(JoinPath(folder, name))) extra.push_back(name);
    }
    TW_CHECK(!extra.empty());
    ExpectOnlyVersion(folder, L"this", extra);

    AnswerMessageBox(question, IDNO);
    TW_CHECK_EQ(ExpectExit(earlier), 0u);
    InstallVersion(L"this", folder);
    ExpectOnlyVersion(folder, L"this");
}

// Upgrades stopped (a crash, a power cut) where they leave the most behind,
// made by hand from version "more": between moving the earlier uninstaller
// aside and renaming the new one into place (no Uninstall.exe, the earlier
// one as Uninstall.exe.old, the new one whole as Uninstall.exe.new), and
// during the clean-up (the new uninstaller in place, the earlier one still
// aside, its dropped files still there). Run again, this version completes
// without asking (in the first, no installation any more, the whole copy
// proves its names the stopped run's), the earlier version's dropped files
// go after all, and nothing of the side files is left.
TW_CASE(upgrade, stopped_runs_recover)
{
    struct Row {
        const wchar_t* folder;
        bool uninstallerInPlace;
        bool asked;
    };
    const Row rows[] = {{L"C:\\Games\\Stopped Swap", false, false},
                        {L"C:\\Games\\Stopped Clean-up", true, false}};
    for (const Row& r : rows) {
        Context row(r.folder);
        InstallVersion(L"more", r.folder);
        const std::wstring uninstaller = JoinPath(r.folder, L"Uninstall.exe");
        TW_REQUIRE(MoveFileW(uninstaller.c_str(), JoinPath(r.folder, L"Uninstall.exe.old").c_str()));
        const std::wstring copy = r.uninstallerInPlace ? uninstaller : JoinPath(r.folder, L"Uninstall.exe.new");
        TW_REQUIRE(CopyFileW(SetupExe().c_str(), copy.c_str(), TRUE));
        Run run = InstallAnswering(L"this", r.folder);
        TW_CHECK_EQ(run.asked, r.asked);
        TW_CHECK_EQ(run.box, std::wstring(kDoneBoxText));
        ExpectOnlyVersion(r.folder, L"this");
    }
}

// A version whose folder became a file of the same name, and back, with the
// earlier version's uninstaller still aside: an upgrade stopped during its
// clean-up. Where the earlier version had a file, this one has a folder (or
// the other way round), which holds nothing of the earlier file's: it is no
// file left to delete, and the earlier uninstaller goes. The same install
// again completes with nothing of the earlier one kept, and so does the
// uninstall from the same state: no folder is left.
TW_CASE(upgrade, folder_becomes_file_and_back)
{
    const std::wstring folder = L"C:\\Games\\Filed";
    const std::vector<std::vector<std::wstring>> orders = {{L"this", L"filed"}, {L"filed", L"this"}};
    for (const std::vector<std::wstring>& order : orders) {
        const std::wstring& earlier = order[0];
        const std::wstring& later = order[1];
        Context context(earlier + L" then " + later);
        const std::wstring aside = JoinPath(folder, L"Uninstall.exe.old");
        InstallVersion(later, folder);
        TW_REQUIRE(CopyFileW(SetupOf(earlier).c_str(), aside.c_str(), FALSE));
        Run run = InstallAnswering(later, folder);
        TW_CHECK(!run.asked);
        TW_CHECK_EQ(run.box, std::wstring(kDoneBoxText));
        ExpectOnlyVersion(folder, later);

        TW_REQUIRE(CopyFileW(SetupOf(earlier).c_str(), aside.c_str(), FALSE));
        UninstallAndWait(folder);
        WaitUntil([&] { return !DirExists(folder); });
        if (!TW_CHECK(!DirExists(folder))) Log(L"left:" + NameList(ListTree(folder)));
        RemoveTree(folder);
    }
}

// The Windows halves of cases/upgrade/swap_fails.sh and disk_full.sh: an
// install of VERSION into FOLDER that must fail with the extraction box and
// leave the folder as version EARLIER left it, byte for byte, its entry and
// its shortcut as they were; and a check that FOLDER holds exactly VERSION.
TW_TOOL(upgrade, expect_failure)
{
    TW_REQUIRE(Args().size() == 3);
    const std::wstring entryBefore = DumpRegTree(HKEY_CURRENT_USER, kEntryKey);
    std::vector<uint8_t> linkBefore;
    TW_REQUIRE(ReadFileBytes(StartMenuShortcut(), &linkBefore));
    Run run = InstallAnswering(Args()[0], Args()[1]);
    TW_CHECK(!run.asked);
    TW_CHECK_EQ(run.box, std::wstring(kExtractBoxText));
    ExpectOnlyVersion(Args()[1], Args()[2]);
    TW_CHECK(RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    TW_CHECK_EQ(ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"InstallLocation").AsString(), Args()[1]);
    TW_CHECK_EQ(DumpRegTree(HKEY_CURRENT_USER, kEntryKey), entryBefore);
    std::vector<uint8_t> linkAfter;
    TW_CHECK(ReadFileBytes(StartMenuShortcut(), &linkAfter) && linkAfter == linkBefore);
}

TW_TOOL(upgrade, expect_only)
{
    TW_REQUIRE(Args().size() == 2);
    ExpectOnlyVersion(Args()[1], Args()[0]);
}

// An upgrade stopped after the new uninstaller was copied whole beside the
// earlier one, half way through the new version's files (or before it began
// them): the earlier version's uninstall, run from its entry, takes away the
// stopped run's copy and the files its archive proves it wrote, and leaves
// nothing of ours. A file under one of the stopped version's names that no
// longer holds its bytes (the player's own, under that name) stays.
TW_CASE(upgrade, stopped_upgrade_then_uninstall)
{
    struct Row {
        const wchar_t* folder;
        const wchar_t* copyName;
        bool filesWritten;
    };
    const Row rows[] = {{L"C:\\Games\\Stopped Files", L"Uninstall.exe.new", true},
                        {L"C:\\Games\\Stopped Copy", L"Uninstall.exe.new", false},
                        {L"C:\\Games\\Stopped Again", L"Uninstall.exe.new2", true}};
    for (const Row& r : rows) {
        Context row(r.folder);
        InstallVersion(L"fewer", r.folder);
        TW_REQUIRE(CopyFileW(SetupOf(L"more").c_str(), JoinPath(r.folder, r.copyName).c_str(), TRUE));
        if (r.filesWritten) {
            const std::wstring payload = PayloadOf(L"more");
            for (const std::wstring& name : ListTree(payload)) {
                if (name.back() == L'\\') {
                    MakeDirs(JoinPath(r.folder, name.substr(0, name.size() - 1)));
                } else {
                    TW_REQUIRE(CopyFileW(JoinPath(payload, name).c_str(), JoinPath(r.folder, name).c_str(), FALSE));
                }
            }
        }
        Decoys decoys;
        decoys.Add(JoinPath(r.folder, L"saves\\slot1.dat"));
        decoys.Add(JoinPath(r.folder, L"old.txt"));
        decoys.Add(JoinPath(r.folder, L"..\\beside.txt"));
        UninstallAndWait(r.folder);
        decoys.ExpectIntact();
        const std::vector<std::wstring> left = Folded(ListTree(r.folder));
        if (!TW_CHECK((left == std::vector<std::wstring>{L"old.txt", L"saves\\", L"saves\\slot1.dat"}))) {
            Log(L"in the folder:" + NameList(left));
        }
        TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
    }
}

// ---- a run over an installation that fails part way, or is stopped ---------------------

namespace {

// All of an installation a failed run must leave as it was: every file and
// folder in it, byte for byte (the uninstaller's and the player's with
// them), the entry's values, both shortcuts' files.
struct Installed {
    std::vector<std::wstring> names;
    std::vector<std::vector<uint8_t>> bytes;
    std::wstring entry;
    std::vector<uint8_t> desktopLink, startMenuLink;
};

Installed ReadInstalled(const std::wstring& folder)
{
    Installed state;
    state.names = ListTree(folder);
    for (const std::wstring& name : state.names) {
        state.bytes.emplace_back();
        if (name.back() != L'\\') ReadFileBytes(JoinPath(folder, name), &state.bytes.back());
    }
    state.entry = DumpRegTree(HKEY_CURRENT_USER, kEntryKey);
    ReadFileBytes(DesktopShortcut(), &state.desktopLink);
    ReadFileBytes(StartMenuShortcut(), &state.startMenuLink);
    return state;
}

void ExpectInstalledAsBefore(const Installed& before, const std::wstring& folder)
{
    const Installed after = ReadInstalled(folder);
    if (!TW_CHECK(after.names == before.names)) {
        Log(L"before:" + NameList(before.names));
        Log(L"after:" + NameList(after.names));
    } else {
        for (size_t i = 0; i < before.names.size(); ++i) {
            Context file(before.names[i]);
            TW_CHECK(after.bytes[i] == before.bytes[i]);
        }
    }
    TW_CHECK_EQ(after.entry, before.entry);
    TW_CHECK(!before.desktopLink.empty() && after.desktopLink == before.desktopLink);
    TW_CHECK(!before.startMenuLink.empty() && after.startMenuLink == before.startMenuLink);
}

// The last file in this version's archive order (the main program first,
// then by name) that the installation in `folder` has too: a run held there
// has put every other file aside first.
std::wstring LastSharedFile(const std::wstring& folder)
{
    std::wstring last;
    for (const std::wstring& name : ListTree(PayloadOf(L"this"))) {
        if (name.back() != L'\\' && FileExists(JoinPath(folder, name))) last = name;
    }
    return last;
}

const std::vector<std::wstring> kPlayerFiles = {L"saves\\", L"saves\\slot1.dat", L"html\\mine.txt"};

void AddPlayerFiles(Decoys& decoys, const std::wstring& folder)
{
    decoys.Add(JoinPath(folder, L"saves\\slot1.dat"));
    decoys.Add(JoinPath(folder, L"html\\mine.txt"));
}

}  // namespace

// A reinstall and an upgrade that fail part way, at a file another program
// holds open (the last of the archive's files that the installation has):
// the failure box, and the earlier installation exactly as it was, every
// file byte for byte, its uninstaller, its entry and both shortcuts; nothing
// of the run's side files. Once the file is let go, the same run succeeds.
TW_CASE(upgrade, held_file_leaves_earlier_whole)
{
    for (const wchar_t* earlier : {L"this", L"more"}) {
        Context row(std::wstring(L"over version ") + earlier);
        const std::wstring folder = std::wstring(L"C:\\Games\\Held ") + earlier;
        InstallThroughWindow(folder, true, SetupOf(earlier));
        Decoys decoys;
        AddPlayerFiles(decoys, folder);
        const Installed before = ReadInstalled(folder);
        const std::wstring heldName = LastSharedFile(folder);
        TW_REQUIRE(!heldName.empty());
        HANDLE held = CreateFileW(JoinPath(folder, heldName).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        TW_REQUIRE(held != INVALID_HANDLE_VALUE);
        Run run = InstallAnswering(L"this", folder);
        CloseHandle(held);
        TW_CHECK(!run.asked);
        TW_CHECK_EQ(run.box, std::wstring(kExtractBoxText));
        ExpectInstalledAsBefore(before, folder);

        Run again = InstallAnswering(L"this", folder);
        TW_CHECK(!again.asked);
        TW_CHECK_EQ(again.box, std::wstring(kDoneBoxText));
        ExpectOnlyVersion(folder, L"this", kPlayerFiles);
        decoys.ExpectIntact();
    }
}

namespace {

std::wstring Suffixed(const std::wstring& path, const wchar_t* suffix)
{
    return path + suffix;
}

// This version's file `from` written under `staged`, then renamed over
// `target`: as the commit replaces a file, so that a second name of the
// file there keeps its bytes.
void ReplaceThroughStaged(const std::wstring& from, const std::wstring& target)
{
    const std::wstring staged = Suffixed(target, L".twnew");
    TW_REQUIRE(CopyFileW(from.c_str(), staged.c_str(), TRUE));
    TW_REQUIRE(MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
}

// The folder as a run of this version over the installation in it is left
// when it is stopped in the middle of its commit (made by hand, every kind
// of name at once): its uninstaller copy whole beside the earlier one; of
// the names the earlier version has, some replaced with the earlier file
// kept under ".twold" (a hard link, or moved there), one with its hard link
// made but not yet replaced, one moved aside with nothing under its name
// yet, the rest waiting under ".twnew", some of them cut; the names only
// this version has written in place, some cut.
void StopMidCommit(const std::wstring& folder)
{
    TW_REQUIRE(CopyFileW(SetupExe().c_str(), JoinPath(folder, L"Uninstall.exe.new").c_str(), TRUE));
    const std::wstring payload = PayloadOf(L"this");
    std::vector<std::wstring> shared;
    unsigned fresh = 0;
    for (const std::wstring& name : ListTree(payload)) {
        const std::wstring from = JoinPath(payload, name);
        const std::wstring target = JoinPath(folder, name);
        if (name.back() == L'\\') {
            MakeDirs(target.substr(0, target.size() - 1));
        } else if (FileExists(target)) {
            shared.push_back(name);
        } else if (fresh++ % 2 == 0) {
            TW_REQUIRE(CopyFileW(from.c_str(), target.c_str(), TRUE));
        } else {
            std::vector<uint8_t> bytes;
            TW_REQUIRE(ReadFileBytes(from, &bytes));
            WriteStartOf(from, target, bytes.size() / 2);
        }
    }
    TW_REQUIRE(shared.size() >= 6);
    TW_REQUIRE(fresh >= 2 || fresh == 0);
    for (size_t i = 0; i < shared.size(); ++i) {
        const std::wstring from = JoinPath(payload, shared[i]);
        const std::wstring target = JoinPath(folder, shared[i]);
        const std::wstring kept = Suffixed(target, L".twold");
        const std::wstring staged = Suffixed(target, L".twnew");
        Context file(shared[i]);
        if (i == shared.size() - 1) {
            TW_REQUIRE(MoveFileW(target.c_str(), kept.c_str()));
            TW_REQUIRE(CopyFileW(from.c_str(), staged.c_str(), TRUE));
            continue;
        }
        switch (i % 4) {
        case 0:
            TW_REQUIRE(CreateHardLinkW(kept.c_str(), target.c_str(), nullptr));
            ReplaceThroughStaged(from, target);
            break;
        case 1:
            TW_REQUIRE(MoveFileW(target.c_str(), kept.c_str()));
            ReplaceThroughStaged(from, target);
            break;
        case 2:
            TW_REQUIRE(CreateHardLinkW(kept.c_str(), target.c_str(), nullptr));
            TW_REQUIRE(CopyFileW(from.c_str(), staged.c_str(), TRUE));
            break;
        default: {
            std::vector<uint8_t> bytes;
            TW_REQUIRE(ReadFileBytes(from, &bytes));
            WriteStartOf(from, staged, bytes.size() / 2);
            break;
        }
        }
    }
}

enum class WayOut { sameInstaller, uninstall, earlierInstaller };

// An installation of `earlier` with the player's files, a run of this
// version stopped in the middle of its commit, then one way out of it.
void StoppedMidCommitThen(const std::wstring& earlier, WayOut way, const std::wstring& folder)
{
    InstallThroughWindow(folder, true, SetupOf(earlier));
    Decoys decoys;
    AddPlayerFiles(decoys, folder);
    decoys.Add(folder + L"\\..\\beside.txt");
    StopMidCommit(folder);
    switch (way) {
    case WayOut::sameInstaller: {
        Run run = InstallAnswering(L"this", folder);
        TW_CHECK(!run.asked);
        TW_CHECK_EQ(run.box, std::wstring(kDoneBoxText));
        ExpectOnlyVersion(folder, L"this", kPlayerFiles);
        break;
    }
    case WayOut::earlierInstaller: {
        Run run = InstallAnswering(earlier, folder);
        TW_CHECK(!run.asked);
        TW_CHECK_EQ(run.box, std::wstring(kDoneBoxText));
        ExpectOnlyVersion(folder, earlier, kPlayerFiles);
        break;
    }
    case WayOut::uninstall: {
        UninstallAndWait(folder);
        const std::vector<std::wstring> left = Folded(ListTree(folder));
        std::vector<std::wstring> expected = {L"html\\"};
        expected.insert(expected.end(), kPlayerFiles.begin(), kPlayerFiles.end());
        if (!TW_CHECK(left == Folded(expected))) Log(L"left:" + NameList(left));
        TW_CHECK(!RegKeyExists(HKEY_CURRENT_USER, kEntryKey));
        TW_CHECK(!FileExists(DesktopShortcut()));
        TW_CHECK(!FileExists(StartMenuShortcut()));
        break;
    }
    }
    decoys.ExpectIntact();
}

}  // namespace

// A reinstall stopped in the middle of its commit (see StopMidCommit), then
// each way out: the same installer again gives the whole installation
// without asking; the uninstall alone leaves only the player's files, no
// entry, no shortcuts.
TW_CASE(upgrade, reinstall_stopped_mid_commit)
{
    StoppedMidCommitThen(L"this", WayOut::sameInstaller, L"C:\\Games\\Mid Reinstall Again");
    StoppedMidCommitThen(L"this", WayOut::uninstall, L"C:\\Games\\Mid Reinstall Removed");
}

// An upgrade from "fewer" (which lacks levels.dat and html\pages) stopped in
// the middle of its commit, then each way out: the same installer again
// gives this version whole; the uninstall alone leaves only the player's
// files (the cut files under names only this version has go too); the
// earlier version's installer again gives the earlier installation whole,
// with nothing of the stopped run's left. None of them asks the replace
// question: the stopped run's whole copy proves its names ours.
TW_CASE(upgrade, upgrade_stopped_mid_commit)
{
    StoppedMidCommitThen(L"fewer", WayOut::sameInstaller, L"C:\\Games\\Mid Upgrade Again");
    StoppedMidCommitThen(L"fewer", WayOut::uninstall, L"C:\\Games\\Mid Upgrade Removed");
    StoppedMidCommitThen(L"fewer", WayOut::earlierInstaller, L"C:\\Games\\Mid Upgrade Back");
}
