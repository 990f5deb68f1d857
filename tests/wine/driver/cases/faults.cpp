// The fault sweep: the installer's seam build (build/windows/faults) is run
// through one scenario again and again in this one prefix, each time failing
// or ending it at its n-th operation, and what it left is checked:
//   twtests.exe faults.sweep SCENARIO [--sample] [--known FILE] [--only N]
// SCENARIO is fresh, browse, foreign, reinstall, upgrade or uninstall. --sample tries
// only the first and the last operation of each kind of call, which still
// reaches every kind of step. FILE lists broken invariants that are known
// (one "scenario kind call invariant" per line, * for any): they are printed
// but do not fail the run. tests/faults/sweep runs every scenario.
#include "common.h"

#include <shlobj.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tw {
namespace {

// ---- where things are -----------------------------------------------------------------

std::wstring BuildFolder()
{
    std::wstring setup = SetupExe();
    size_t cut = setup.find_last_of(L"\\/");
    TW_REQUIRE(cut != std::wstring::npos);
    return setup.substr(0, cut);
}
std::wstring SeamSetup() { return BuildFolder() + L"\\faults\\TarnwhistleSetup.exe"; }
std::wstring EarlierSetup() { return BuildFolder() + L"\\upgrade\\setup_more.exe"; }
std::wstring LogPath() { return JoinPath(Env(L"TW_SCRATCH_WIN"), L"faults.log"); }

std::wstring Lower(std::wstring text)
{
    if (!text.empty()) CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}
std::wstring NoTrailingSeparator(std::wstring path)
{
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}
bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return Lower(NoTrailingSeparator(a)) == Lower(NoTrailingSeparator(b));
}

// ---- the seam's settings and record ----------------------------------------------------

struct Operation {
    unsigned number = 0;
    std::wstring call;
    std::wstring what;
    std::wstring outcome;  // "fail" or "end" at the chosen one
};

void SetFault(const std::wstring& setting)
{
    DeleteFileW(LogPath().c_str());
    SetEnvironmentVariableW(L"TW_FAULT", setting.empty() ? nullptr : setting.c_str());
    SetEnvironmentVariableW(L"TW_FAULT_LOG", setting.empty() ? nullptr : LogPath().c_str());
}

std::vector<Operation> ReadRecord()
{
    std::vector<Operation> out;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(LogPath(), &bytes)) return out;
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    for (const std::wstring& line : SplitLines(text)) {
        std::vector<std::wstring> fields;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find(L'\t', start);
            fields.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
            if (tab == std::wstring::npos) break;
            start = tab + 1;
        }
        if (fields.size() < 3) continue;
        Operation op;
        op.number = static_cast<unsigned>(wcstoul(fields[0].c_str(), nullptr, 10));
        op.call = fields[1];
        op.what = fields[2];
        if (fields.size() > 3) op.outcome = fields[3];
        out.push_back(op);
    }
    return out;
}

// ---- one run of a program, its boxes answered ---------------------------------------------

struct Run {
    bool window = false;
    std::vector<std::wstring> boxes;
    bool exited = false;
    DWORD code = 0;
    std::wstring folder;
    bool leftOpen = false;  // the window waited after its run and was closed
    DWORD startError = 0;   // the program could not be started
    std::wstring lastStatus;  // of a window that would not end
};

bool IsShown(const std::vector<std::wstring>& boxes, const wchar_t* text)
{
    return std::find(boxes.begin(), boxes.end(), std::wstring(text)) != boxes.end();
}

// Answers every box (Yes where there is one: the replace question, the
// uninstall's confirmation) until the process ends. A setup window that is
// back to waiting after its run (a failed install keeps it open for another
// try) is closed with Cancel, as the player would close it.
void AnswerUntilExit(const Process& process, Run* run, HWND main = nullptr)
{
    DWORD start = GetTickCount();
    int idle = 0;
    while (GetTickCount() - start < 30000) {
        MessageBoxInfo box;
        if (WaitMessageBox(process, &box, 250)) {
            idle = 0;
            run->boxes.push_back(box.text);
            bool yes = std::find(box.buttons.begin(), box.buttons.end(), IDYES) != box.buttons.end();
            AnswerMessageBox(box, yes ? IDYES : IDOK);
            WaitUntil([&] { return !IsWindow(box.window) || !IsWindowVisible(box.window); }, 5000);
            continue;
        }
        if (!IsRunning(process)) break;
        // Not while the status says the run works (its share done after the
        // text, too): Cancel would stop it.
        if (main != nullptr && IsWindow(main) && WorkingPercent(WindowText(ChildById(main, kStatus))) == kNotWorking) {
            if (++idle == 3) {
                run->leftOpen = true;
                Click(ChildById(main, kCancel));
            }
        } else {
            idle = 0;
        }
    }
    run->exited = WaitExit(process, 2000, &run->code);
    if (!run->exited) {
        if (main != nullptr && IsWindow(main)) run->lastStatus = WindowText(ChildById(main, kStatus));
        Kill(process);
    }
}

// Launch, but a program that cannot be started (a cut uninstaller, say) is
// a finding, not the end of the sweep.
bool TryLaunch(const std::wstring& commandLine, Process* process, DWORD* error)
{
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        *error = GetLastError();
        return false;
    }
    CloseHandle(info.hThread);
    process->handle = info.hProcess;
    process->pid = info.dwProcessId;
    process->tid = info.dwThreadId;
    return true;
}

void SetBox(const Process& process, HWND box, bool checked)
{
    if ((CheckState(box) == BST_CHECKED) != checked) {
        Click(box);
        Settle(process);
    }
}

// The setup window worked as a player works it: the folder typed (the
// offered one kept when empty), both shortcuts, no start afterwards, Install.
Run RunSetup(const std::wstring& exe, const std::wstring& folder)
{
    Run run;
    Process process;
    DWORD error = 0;
    if (!TryLaunch(Quote(exe), &process, &error)) {
        run.startError = error;
        return run;
    }
    HWND main = WaitTopWindow(process, kSetupClass, kWaitMs);
    if (main != nullptr) {
        run.window = true;
        Settle(process);
        HWND edit = ChildById(main, kEdit);
        if (!folder.empty()) SetText(edit, folder);
        run.folder = WindowText(edit);
        SetBox(process, ChildById(main, kDesktopCheck), true);
        SetBox(process, ChildById(main, kLaunchCheck), false);
        Click(ChildById(main, kInstall));
        Settle(process);
    }
    AnswerUntilExit(process, &run, main);
    CloseHandle(process.handle);
    return run;
}

bool RemovalRunning() { return !ProcessesNamed(L"cmd.exe").empty() || !ProcessesNamed(L"ping.exe").empty(); }

// The uninstall command as the entry runs it, Yes to its question; then the
// delayed removal it may have started is waited for.
Run RunUninstaller(const std::wstring& installDir)
{
    Run run;
    run.folder = installDir;
    Process process;
    DWORD error = 0;
    if (!TryLaunch(Quote(JoinPath(installDir, L"Uninstall.exe")) + L" --uninstall", &process, &error)) {
        run.startError = error;
        run.exited = true;
        return run;
    }
    run.window = true;
    AnswerUntilExit(process, &run);
    CloseHandle(process.handle);
    WaitUntil([] { return !RemovalRunning(); }, 20000);
    return run;
}

// ---- what a scenario puts around the folder ---------------------------------------------

struct Decoy {
    std::wstring path;
    bool agreed = false;  // same-named: the player may agree to have it replaced, when asked
};

std::string DecoyBytes(const std::wstring& path)
{
    std::string bytes = "the player's own file, not the product's: ";
    for (wchar_t unit : path) {
        bytes += static_cast<char>(unit & 0x7F);
        bytes += static_cast<char>(0x80 | (unit >> 7));
    }
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    size_t cut = path.find_last_of(L'\\');
    if (cut != std::wstring::npos) MakeDirs(path.substr(0, cut));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    TW_REQUIRE_EQ(written, static_cast<DWORD>(bytes.size()));
}

bool DecoyIntact(const Decoy& decoy)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(decoy.path, &bytes)) return false;
    return std::string(bytes.begin(), bytes.end()) == DecoyBytes(decoy.path);
}

// A data folder as a game's WebView2 host leaves it beside its program.
void WriteWebViewData(const std::wstring& installDir)
{
    const std::wstring data = JoinPath(installDir, L"Tarnwhistle.exe.WebView2");
    for (const wchar_t* name : {L"EBWebView\\Local State", L"EBWebView\\Default\\Cookies",
                                L"EBWebView\\Default\\Cache\\Cache_Data\\index",
                                L"EBWebView\\Crashpad\\settings.dat"}) {
        WriteBytes(JoinPath(data, name), "webview data");
    }
    MakeDirs(JoinPath(data, L"EBWebView\\Default\\Empty"));
}

struct Scenario {
    const wchar_t* name;
    bool uninstall;  // the run under test is the uninstall, not an install
};
const Scenario kScenarios[] = {
    {L"fresh", false},   {L"browse", false},    {L"foreign", false},
    {L"reinstall", false}, {L"upgrade", false}, {L"uninstall", true},
};

const wchar_t kOtherEntry[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherGame";

std::wstring InstallDirOf(const std::wstring& scenario)
{
    if (scenario == L"fresh") return DefaultFolder();
    if (scenario == L"browse") return L"C:\\Games\\Mine";
    if (scenario == L"foreign") return L"C:\\Games\\Other Tool";
    if (scenario == L"reinstall") return L"C:\\Games\\Tarn";
    if (scenario == L"upgrade") return L"C:\\Games\\Up";
    return L"C:\\Games\\Un";
}

// Everything a run may leave is taken away, as far as a test can: programs,
// the folders, our shortcuts and entry.
void ResetState(const std::wstring& installDir)
{
    SetFault(L"");
    EndProcessesNamed(L"Uninstall.exe");
    EndProcessesNamed(L"TarnwhistleSetup.exe");
    EndProcessesNamed(L"setup_more.exe");
    EndProcessesNamed(L"Tarnwhistle.exe");
    WaitUntil([] { return !RemovalRunning(); }, 20000);
    RemoveTree(L"C:\\Games");
    RemoveTree(installDir);
    RemoveTree(JoinPath(ShellFolder(CSIDL_LOCAL_APPDATA), L"Programs"));
    DeleteFileW(DesktopShortcut().c_str());
    DeleteFileW(StartMenuShortcut().c_str());
    DeleteRegTree(HKEY_CURRENT_USER, kEntryKey);
    DeleteRegTree(HKEY_CURRENT_USER, kOtherEntry);
}

// Sets the scenario up (a complete installation to work on, where it needs
// one) and writes the player's files beside, inside and behind its folders.
std::vector<Decoy> SetUp(const std::wstring& scenario, const std::wstring& installDir)
{
    ResetState(installDir);
    std::vector<Decoy> decoys;
    auto add = [&](const std::wstring& path, bool agreed = false) { decoys.push_back({path, agreed}); };
    const std::wstring parent = installDir.substr(0, installDir.find_last_of(L'\\'));
    add(JoinPath(parent, L"Other Game\\save.dat"));
    add(JoinPath(parent, L"notes.txt"));
    add(JoinPath(ShellFolder(CSIDL_DESKTOPDIRECTORY), L"my notes.txt"));
    add(JoinPath(ShellFolder(CSIDL_PROGRAMS), L"Other Game\\Other Game.lnk"));
    WriteRegString(HKEY_CURRENT_USER, kOtherEntry, L"DisplayName", L"Other Game");

    if (scenario == L"browse") {
        add(JoinPath(installDir, L"readme.txt"), true);
        add(JoinPath(installDir, L"html\\index.html"), true);
        add(JoinPath(installDir, L"save1.sav"));
        add(JoinPath(installDir, L"html\\mine.css"));
    } else if (scenario == L"foreign") {
        // Another program's folder: its uninstaller has our uninstaller's
        // name, and nothing else there has a name of the product's.
        add(JoinPath(installDir, L"Uninstall.exe"), true);
        add(JoinPath(installDir, L"tool.dat"));
    } else if (scenario == L"reinstall" || scenario == L"uninstall") {
        SetFault(L"");
        Run first = RunSetup(scenario == L"uninstall" ? SeamSetup() : SetupExe(), installDir);
        TW_REQUIRE(IsShown(first.boxes, kDoneBoxText));
        add(JoinPath(installDir, L"saves\\slot1.sav"));
        add(JoinPath(installDir, L"html\\mine.txt"));
        if (scenario == L"uninstall") WriteWebViewData(installDir);
    } else if (scenario == L"upgrade") {
        Run first = RunSetup(EarlierSetup(), installDir);
        TW_REQUIRE(IsShown(first.boxes, kDoneBoxText));
        // The earlier version's saves folder holds the player's save; its
        // old.txt, a file the later version drops, the player has edited.
        add(JoinPath(installDir, L"saves\\slot1.sav"));
        add(JoinPath(installDir, L"old.txt"));
        add(JoinPath(installDir, L"html\\mine.txt"));
    }
    for (const Decoy& decoy : decoys) WriteBytes(decoy.path, DecoyBytes(decoy.path));
    return decoys;
}

// ---- what is checked ----------------------------------------------------------------------

bool Under(const std::wstring& path, const std::wstring& folder)
{
    std::wstring p = Lower(path), f = Lower(NoTrailingSeparator(folder)) + L"\\";
    return p.compare(0, f.size(), f) == 0 || p + L"\\" == f;
}

// The disk (drive C:, names, sizes and times) and the uninstall entries,
// without the install folder, our shortcuts and our entry.
std::wstring Outside(const std::wstring& installDir)
{
    std::wstring text;
    for (const std::wstring& line : SplitLines(TreeSnapshot(L"C:\\"))) {
        size_t details = line.rfind(L" size ");
        std::wstring full = L"C:\\" + line.substr(0, details);
        if (Under(full, installDir)) continue;
        if (Under(full, DesktopShortcut()) || Under(full, StartMenuShortcut())) continue;
        // Wine's and the system's own bookkeeping.
        if (Under(full, L"C:\\windows")) continue;
        std::wstring lower = Lower(line);
        if (lower.find(L"\\temp\\") != std::wstring::npos) continue;
        text += line + L"\n";
    }
    for (const std::wstring& key : RegSubkeys(HKEY_CURRENT_USER, kUninstallRoot)) {
        if (Lower(key) == L"tarnwhistle") continue;
        text += DumpRegTree(HKEY_CURRENT_USER, std::wstring(kUninstallRoot) + L"\\" + key);
    }
    return text;
}

std::wstring OutsideDifference(const std::wstring& before, const std::wstring& after)
{
    std::vector<std::wstring> a = SplitLines(before), b = SplitLines(after), gone, added;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
    std::wstring text;
    for (const std::wstring& line : gone) text += L" -" + line;
    for (const std::wstring& line : added) text += L" +" + line;
    return text;
}

// What of the complete installation is missing or wrong; empty when it is whole.
std::wstring Incomplete(const std::wstring& installDir, const std::wstring& installer)
{
    std::wstring missing;
    const std::wstring payload = BuiltPayloadDir();
    for (const std::wstring& name : ListTree(payload)) {
        if (!name.empty() && name.back() == L'\\') continue;
        if (!SameFileBytes(JoinPath(payload, name), JoinPath(installDir, name))) missing += L" " + name;
    }
    if (!SameFileBytes(installer, JoinPath(installDir, L"Uninstall.exe"))) missing += L" Uninstall.exe";
    const std::wstring mainExe = JoinPath(installDir, L"Tarnwhistle.exe");
    for (const std::wstring& link : {DesktopShortcut(), StartMenuShortcut()}) {
        if (!FileExists(link) || !SamePath(ReadShortcut(link).path, mainExe)) missing += L" shortcut:" + link;
    }
    RegValue location = ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"InstallLocation");
    RegValue command = ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"UninstallString");
    if (!location.exists || !SamePath(location.AsString(), installDir)) missing += L" entry:InstallLocation";
    if (!command.exists ||
        Lower(command.AsString()).find(Lower(JoinPath(installDir, L"Uninstall.exe"))) == std::wstring::npos) {
        missing += L" entry:UninstallString";
    }
    return missing;
}

// An entry or a shortcut of ours that points at a program no longer there.
std::wstring Dangling(const std::wstring& installDir)
{
    std::wstring text;
    if (RegKeyExists(HKEY_CURRENT_USER, kEntryKey) && !FileExists(JoinPath(installDir, L"Uninstall.exe"))) {
        text += L" entry without Uninstall.exe";
    }
    for (const std::wstring& link : {DesktopShortcut(), StartMenuShortcut()}) {
        if (FileExists(link) && !FileExists(ReadShortcut(link).path)) text += L" shortcut without its program";
    }
    return text;
}

// What of ours is still there: anything in the folder but the player's files
// (and the folders holding them), the entry, the shortcuts.
std::wstring Leftovers(const std::wstring& installDir, const std::vector<Decoy>& decoys)
{
    std::set<std::wstring> allowed;
    for (const Decoy& decoy : decoys) {
        if (decoy.agreed || !Under(decoy.path, installDir)) continue;
        std::wstring rest = decoy.path.substr(NoTrailingSeparator(installDir).size() + 1);
        allowed.insert(Lower(rest));
        for (size_t cut = rest.find(L'\\'); cut != std::wstring::npos; cut = rest.find(L'\\', cut + 1)) {
            allowed.insert(Lower(rest.substr(0, cut + 1)));
        }
    }
    std::wstring text;
    for (const std::wstring& name : ListTree(installDir)) {
        if (!allowed.count(Lower(name))) text += L" " + name;
    }
    if (allowed.empty() && DirExists(installDir)) text += L" the folder";
    if (RegKeyExists(HKEY_CURRENT_USER, kEntryKey)) text += L" the entry";
    for (const std::wstring& link : {DesktopShortcut(), StartMenuShortcut()}) {
        if (FileExists(link)) text += L" " + link;
    }
    return text;
}

// The install folder's files and their bytes, the player's agreed ones left
// out (they may hold either content).
std::map<std::wstring, std::vector<uint8_t>> FolderContents(const std::wstring& installDir,
                                                            const std::vector<Decoy>& decoys)
{
    std::map<std::wstring, std::vector<uint8_t>> out;
    if (!DirExists(installDir)) return out;
    out[L"(the folder)"];
    for (const std::wstring& name : ListTree(installDir)) {
        const std::wstring path = JoinPath(installDir, name);
        bool agreed = false;
        for (const Decoy& decoy : decoys) agreed = agreed || (decoy.agreed && SamePath(decoy.path, path));
        if (agreed) continue;
        std::vector<uint8_t>& bytes = out[name];
        if (name.back() != L'\\') ReadFileBytes(path, &bytes);
    }
    return out;
}

std::wstring ContentsDifference(const std::map<std::wstring, std::vector<uint8_t>>& before,
                                const std::map<std::wstring, std::vector<uint8_t>>& after)
{
    std::wstring text;
    for (const auto& b : before) {
        auto a = after.find(b.first);
        if (a == after.end()) text += L" -" + b.first;
        else if (a->second != b.second) text += L" ~" + b.first;
    }
    for (const auto& a : after) {
        if (!before.count(a.first)) text += L" +" + a.first;
    }
    return text;
}

struct Broken {
    std::wstring invariant;
    std::wstring detail;
};

bool IsErrorBox(const std::wstring& text)
{
    return text != kDoneBoxText && text != kReplaceQuestionText && text != kConfirmText;
}

// ---- one point ----------------------------------------------------------------------------

struct Point {
    std::wstring kind;  // "none" (the run as it is), "fail" or "end"
    unsigned number = 0;
    Operation op;       // the counted operation at that number
};

std::vector<Broken> TryPoint(const std::wstring& scenario, bool uninstallScenario, const Point& point,
                             std::vector<Operation>* record)
{
    std::vector<Broken> broken;
    auto breaks = [&](const wchar_t* invariant, const std::wstring& detail) {
        broken.push_back({invariant, detail});
    };
    const std::wstring installDir = InstallDirOf(scenario);
    std::vector<Decoy> decoys = SetUp(scenario, installDir);
    const std::wstring before = Outside(installDir);
    const auto contentsBefore = FolderContents(installDir, decoys);

    SetFault(point.kind == L"none" ? L"count" : point.kind + L":" + std::to_wstring(point.number));
    Run run = uninstallScenario ? RunUninstaller(installDir) : RunSetup(SeamSetup(), scenario == L"fresh" ? L"" : installDir);
    *record = ReadRecord();
    SetFault(L"");
    WaitUntil([] { return !RemovalRunning(); }, 20000);

    // Where the chosen operation was reached, and whether the boxes came after it.
    bool reached = false;
    std::wstring reachedCall;
    for (const Operation& op : *record) {
        if (!op.outcome.empty()) {
            reached = true;
            reachedCall = op.call;
        }
    }
    if (point.kind != L"none" && !reached) breaks(L"not-reached", L"the run made fewer operations than counted");
    bool failed = point.kind == L"fail" && reached;

    const bool ended = point.kind == L"end" && reached;
    if (run.startError != 0) breaks(L"crashed", Format(L"cannot be started (%lu)", run.startError));
    if (!run.exited) breaks(L"hung", L"the program did not end; status: " + run.lastStatus);
    if (run.exited && !ended && run.code != 0 && run.code != 1) {
        breaks(L"crashed", Format(L"exit code 0x%lX", run.code));
    }
    const bool asked = IsShown(run.boxes, kReplaceQuestionText);
    for (const Decoy& decoy : decoys) {
        if (!(decoy.agreed && asked) && !DecoyIntact(decoy)) breaks(L"player-files", decoy.path);
    }
    std::wstring outside = OutsideDifference(before, Outside(installDir));
    if (!outside.empty()) breaks(L"outside", outside);
    std::wstring dangling = Dangling(installDir);
    if (!dangling.empty()) breaks(L"dangling", dangling);

    bool errorBox = std::any_of(run.boxes.begin(), run.boxes.end(), IsErrorBox);
    if (!uninstallScenario) {
        bool done = IsShown(run.boxes, kDoneBoxText);
        std::wstring incomplete = Incomplete(installDir, SeamSetup());
        if (done && !incomplete.empty()) breaks(L"success-box", L"said done, missing:" + incomplete);
        if (point.kind == L"none" && !done) breaks(L"success-box", L"no done box without a fault");
        // A failure the run got over (a folder level that is there already)
        // may end in the done box, as long as that box is true.
        if (failed && !done && !errorBox) breaks(L"failure-told", L"no box after a failed operation");
        // A run that said it failed takes back what it did: the folder as it
        // was, an earlier installation whole. A shortcut or the entry comes
        // once the files are a whole installation and the earlier version's
        // are gone: a failure there is told and leaves the installation as
        // it is, for the same install to complete (checked as cleanable).
        const bool afterFiles = reachedCall == L"CoCreateInstance" || reachedCall == L"IPersistFile::Save" ||
                                reachedCall == L"RegCreateKeyExW" || reachedCall == L"RegSetValueExW";
        if (failed && !done && errorBox && !afterFiles) {
            std::wstring changed = ContentsDifference(contentsBefore, FolderContents(installDir, decoys));
            if (!changed.empty()) breaks(L"undone", L"the folder after the failure box:" + changed);
        }
    } else {
        std::wstring left = Leftovers(installDir, decoys);
        if (!ended && !errorBox && !left.empty()) {
            breaks(point.kind == L"none" ? L"success-box" : L"failure-told",
                   L"ended without a word, left:" + left);
        }
    }

    // Cleanable: the same installer again (no fault now) into the same
    // folder, then its uninstall. The same program, not the shipped one: a
    // cut copy of itself is what it must know for its own.
    Run again = RunSetup(SeamSetup(), installDir);
    if (!IsShown(again.boxes, kDoneBoxText) || !again.exited || again.code != 0) {
        std::wstring said;
        for (const std::wstring& text : again.boxes) said += L" [" + text + L"]";
        breaks(L"cleanable", L"the installer run again did not succeed:" + said);
    } else {
        std::wstring incomplete = Incomplete(installDir, SeamSetup());
        if (!incomplete.empty()) breaks(L"cleanable", L"the installer run again left missing:" + incomplete);
    }
    if (FileExists(JoinPath(installDir, L"Uninstall.exe"))) {
        Run removal = RunUninstaller(installDir);
        if (removal.startError != 0) {
            breaks(L"cleanable", Format(L"Uninstall.exe cannot be started (%lu)", removal.startError));
        }
    }
    std::wstring left = Leftovers(installDir, decoys);
    if (!left.empty()) breaks(L"cleanable", L"after its uninstall still there:" + left);
    const bool askedAgain = asked || IsShown(again.boxes, kReplaceQuestionText);
    for (const Decoy& decoy : decoys) {
        if (!(decoy.agreed && askedAgain) && !DecoyIntact(decoy)) {
            breaks(L"player-files", L"after the clean-up: " + decoy.path);
        }
    }
    return broken;
}

// ---- known failures ------------------------------------------------------------------------

struct Known {
    std::wstring scenario, kind, call, invariant;
    mutable bool seen = false;
};

std::vector<Known> ReadKnown(const std::wstring& path)
{
    std::vector<Known> out;
    std::vector<uint8_t> bytes;
    TW_REQUIRE(ReadFileBytes(path, &bytes));
    std::wstring text = Widen(std::string(bytes.begin(), bytes.end()).c_str());
    for (std::wstring line : SplitLines(text)) {
        size_t hash = line.find(L'#');
        if (hash != std::wstring::npos) line.erase(hash);
        std::vector<std::wstring> words;
        size_t start = line.find_first_not_of(L" \t");
        while (start != std::wstring::npos) {
            size_t end = line.find_first_of(L" \t", start);
            words.push_back(line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
            start = end == std::wstring::npos ? end : line.find_first_not_of(L" \t", end);
        }
        if (words.empty()) continue;
        TW_REQUIRE_EQ(words.size(), 4u);
        out.push_back({words[0], words[1], words[2], words[3], false});
    }
    return out;
}

bool Matches(const std::wstring& pattern, const std::wstring& value) { return pattern == L"*" || pattern == value; }

bool IsKnown(const std::vector<Known>& known, const std::wstring& scenario, const Point& point,
             const std::wstring& invariant)
{
    for (const Known& k : known) {
        if (Matches(k.scenario, scenario) && Matches(k.kind, point.kind) && Matches(k.call, point.op.call) &&
            Matches(k.invariant, invariant)) {
            k.seen = true;
            return true;
        }
    }
    return false;
}

}  // namespace

TW_TOOL(faults, sweep)
{
    const std::vector<std::wstring>& args = Args();
    TW_REQUIRE(!args.empty());
    const std::wstring scenario = args[0];
    bool sample = false;
    unsigned only = 0;
    std::vector<Known> known;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == L"--sample") {
            sample = true;
        } else if (args[i] == L"--known" && i + 1 < args.size()) {
            known = ReadKnown(args[++i]);
        } else if (args[i] == L"--only" && i + 1 < args.size()) {
            only = static_cast<unsigned>(wcstoul(args[++i].c_str(), nullptr, 10));
        } else {
            TW_ABORT(L"unknown argument " + args[i]);
        }
    }
    const Scenario* chosen = nullptr;
    for (const Scenario& s : kScenarios) {
        if (scenario == s.name) chosen = &s;
    }
    if (chosen == nullptr) TW_ABORT(L"no such scenario: " + scenario);

    unsigned passed = 0, failedPoints = 0, knownPoints = 0;
    std::map<std::wstring, unsigned> brokenCounts;
    auto report = [&](const Point& point, const std::vector<Broken>& broken) {
        bool unknown = false;
        for (const Broken& b : broken) {
            bool isKnown = IsKnown(known, scenario, point, b.invariant);
            unknown = unknown || !isKnown;
            ++brokenCounts[b.invariant + (isKnown ? L" (known)" : L"")];
            Log(Format(L"  %ls %u %ls %ls: %ls%ls —%ls", point.kind.c_str(), point.number, point.op.call.c_str(),
                       point.op.what.c_str(), b.invariant.c_str(), isKnown ? L" [known]" : L"", b.detail.c_str()));
        }
        if (broken.empty()) {
            ++passed;
        } else {
            ++failedPoints;
            if (!unknown) ++knownPoints;
        }
        return unknown;
    };

    // The run as it is: the operations it makes, and its own invariants.
    std::vector<Operation> ops;
    Point baseline;
    baseline.kind = L"none";
    bool unknownBroken = report(baseline, TryPoint(scenario, chosen->uninstall, baseline, &ops));
    TW_REQUIRE(!ops.empty());
    std::map<std::wstring, unsigned> callCounts;
    for (const Operation& op : ops) ++callCounts[op.call];
    std::wstring calls;
    for (const auto& c : callCounts) calls += Format(L" %ls %u", c.first.c_str(), c.second);
    Log(Format(L"scenario %ls: %u operations:%ls", scenario.c_str(), static_cast<unsigned>(ops.size()),
               calls.c_str()));

    std::set<unsigned> numbers;
    if (sample) {
        std::map<std::wstring, std::pair<unsigned, unsigned>> firstLast;
        for (const Operation& op : ops) {
            auto found = firstLast.find(op.call);
            if (found == firstLast.end()) firstLast[op.call] = {op.number, op.number};
            else found->second.second = op.number;
        }
        for (const auto& f : firstLast) {
            numbers.insert(f.second.first);
            numbers.insert(f.second.second);
        }
    } else {
        for (const Operation& op : ops) numbers.insert(op.number);
    }
    if (only != 0) numbers = {only};

    std::map<std::wstring, unsigned> tried;
    DWORD start = GetTickCount();
    for (const wchar_t* kind : {L"fail", L"end"}) {
        for (unsigned number : numbers) {
            if (number == 0 || number > ops.size()) continue;
            Point point;
            point.kind = kind;
            point.number = number;
            point.op = ops[number - 1];
            // A box that cannot be shown is nothing the program could tell anyone.
            if (point.kind == L"fail" && point.op.call == L"MessageBoxW") continue;
            ++tried[kind];
            std::vector<Operation> record;
            std::vector<Broken> broken = TryPoint(scenario, chosen->uninstall, point, &record);
            for (const Operation& op : record) {
                if (!op.outcome.empty() && op.call != point.op.call) {
                    broken.push_back({L"not-repeatable", L"the " + std::to_wstring(number) +
                                                             L"th operation was " + op.call + L" this time"});
                }
            }
            if (report(point, broken)) unknownBroken = true;
        }
    }
    ResetState(InstallDirOf(scenario));

    std::wstring brokenText;
    for (const auto& b : brokenCounts) brokenText += Format(L" %ls %u;", b.first.c_str(), b.second);
    Log(Format(L"scenario %ls: %u operations; tried fail %u, end %u (%lu s); broken:%ls", scenario.c_str(),
               static_cast<unsigned>(ops.size()), tried[L"fail"], tried[L"end"],
               static_cast<unsigned long>((GetTickCount() - start) / 1000),
               brokenText.empty() ? L" none" : brokenText.c_str()));
    for (const Known& k : known) {
        if (!k.seen && k.scenario == scenario) {
            Log(Format(L"known but not broken this time (mended? then take it out of the list): %ls %ls %ls %ls",
                       k.scenario.c_str(), k.kind.c_str(), k.call.c_str(), k.invariant.c_str()));
        }
    }
    if (knownPoints != 0) Log(Format(L"%u of the failed points broke only known invariants", knownPoints));
    Log(Format(L"%u passed, %u failed", passed, failedPoints));
    if (unknownBroken) TW_FAIL(L"invariants broken (see above)");
}

}  // namespace tw
