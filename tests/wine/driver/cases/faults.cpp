// The fault sweep: the installer's seam build (build/windows/faults) is run
// through one scenario again and again in this one prefix, each time failing
// or ending it at its n-th operation, and what it left is checked:
//   twtests.exe faults.sweep SCENARIO [--sample] [--known FILE] [--only N]
//                            [--ways-every K] [--nested N] [--nested-only]
//                            [--nested-end-only] [--part I/M]
// SCENARIO is fresh, browse, foreign, reinstall, upgrade, uninstall,
// cancel-fresh or cancel-upgrade. --sample tries only the first and the last
// operation of each kind of call, which still reaches every kind of step.
// After each stop every way out is tried from the same stopped state (the
// same installer again, the uninstall the entry names, after an upgrade the
// earlier installer again); --ways-every K tries the uninstall and the
// earlier installer only at every K-th point. --nested N stops the ways out
// themselves, from N stopped states spread over the run (default 1 with
// --sample, 3 without). --part I/M tries
// only the points whose place in the list is I modulo M. FILE lists broken
// invariants that are known (one "scenario kind call invariant" per line, *
// for any): they are printed but do not fail the run. tests/faults/sweep runs
// every scenario.
#include "common.h"

#include <shlobj.h>

#include <algorithm>
#include <functional>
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
std::wstring EarlierPayloadDir() { return BuildFolder() + L"\\upgrade\\payload_more"; }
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

// A command line (the uninstall's), Yes to its question; then the delayed
// removal it may have started is waited for.
Run RunCommand(const std::wstring& commandLine, const std::wstring& installDir)
{
    Run run;
    run.folder = installDir;
    Process process;
    DWORD error = 0;
    if (!TryLaunch(commandLine, &process, &error)) {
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

// The installed uninstaller, as the uninstall scenario starts it.
Run RunUninstaller(const std::wstring& installDir)
{
    return RunCommand(Quote(JoinPath(installDir, L"Uninstall.exe")) + L" --uninstall", installDir);
}

// The setup window worked as RunSetup works it, the seam holding the
// program at its n-th operation (TW_FAULT=hold:N): while it is held the
// window is sent the player's Cancel (a click of the button) or the close
// box (WM_CLOSE), then the program is let go. Boxes before the hold are
// answered Yes; what comes after it is recorded.
struct HeldRun {
    Run run;
    bool held = false;
    std::vector<std::wstring> boxesAfter;
    bool windowLeft = false;  // the setup window still there once the run ended
};

HeldRun RunSetupHeld(const std::wstring& exe, const std::wstring& folder, bool closeBox)
{
    HeldRun out;
    Run& run = out.run;
    Process process;
    DWORD error = 0;
    if (!TryLaunch(Quote(exe), &process, &error)) {
        run.startError = error;
        return out;
    }
    SeamHold hold = OpenSeamHold(process.pid);
    HWND main = WaitTopWindow(process, kSetupClass, kWaitMs);
    if (main != nullptr) {
        run.window = true;
        // Held before the Install click (the window's own start): let go.
        if (WaitForSingleObject(hold.held, 0) != WAIT_OBJECT_0) Settle(process);
        HWND edit = ChildById(main, kEdit);
        if (!folder.empty()) SetText(edit, folder);
        run.folder = WindowText(edit);
        SetBox(process, ChildById(main, kDesktopCheck), true);
        SetBox(process, ChildById(main, kLaunchCheck), false);
        Click(ChildById(main, kInstall));
        // Until the hold: boxes (the replace question) answered Yes.
        for (;;) {
            if (WaitHeld(hold, process, 100) || !IsRunning(process)) break;
            MessageBoxInfo box;
            if (WaitMessageBox(process, &box, 0)) {
                run.boxes.push_back(box.text);
                bool yes = std::find(box.buttons.begin(), box.buttons.end(), IDYES) != box.buttons.end();
                AnswerMessageBox(box, yes ? IDYES : IDOK);
                WaitUntil([&] { return !IsWindow(box.window) || !IsWindowVisible(box.window); }, 5000);
            }
        }
        out.held = WaitForSingleObject(hold.held, 0) == WAIT_OBJECT_0;
        const DWORD heldAt = GetTickCount();
        if (out.held && IsWindow(main)) {
            if (closeBox) PostMessageW(main, WM_CLOSE, 0, 0);
            else Click(ChildById(main, kCancel));
            // The program looks at its queue at most every 50 ms, counted
            // from its last look before the hold: held longer than that, its
            // first look after the release takes the click, however little
            // work is left.
            WaitUntil([&] { return GetTickCount() - heldAt >= 120; });
        }
        size_t before = run.boxes.size();
        Release(hold);
        AnswerUntilExit(process, &run, main);
        out.boxesAfter.assign(run.boxes.begin() + before, run.boxes.end());
        out.windowLeft = run.leftOpen;
    } else {
        Release(hold);
        AnswerUntilExit(process, &run);
    }
    LetGo(hold);
    CloseHandle(process.handle);
    return out;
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
    bool cancel;     // the run is held at each point and cancelled there, not failed or ended
};
const Scenario kScenarios[] = {
    {L"fresh", false, false},     {L"browse", false, false},        {L"foreign", false, false},
    {L"reinstall", false, false}, {L"upgrade", false, false},       {L"uninstall", true, false},
    {L"cancel-fresh", false, true}, {L"cancel-upgrade", false, true},
};

// A cancelled scenario is set up as the one it cancels.
std::wstring BaseOf(const std::wstring& scenario)
{
    return scenario.compare(0, 7, L"cancel-") == 0 ? scenario.substr(7) : scenario;
}

const wchar_t kOtherEntry[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherGame";

std::wstring InstallDirOf(const std::wstring& name)
{
    const std::wstring scenario = BaseOf(name);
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
std::vector<Decoy> SetUp(const std::wstring& name, const std::wstring& installDir)
{
    const std::wstring scenario = BaseOf(name);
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
std::wstring Incomplete(const std::wstring& installDir, const std::wstring& installer,
                        const std::wstring& payload = BuiltPayloadDir())
{
    std::wstring missing;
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

// ---- the stopped state, kept so that each way out starts from it ---------------------

// What a stopped run left where it works: the install folder (every file's
// bytes and attributes, the files that are one file under two names, as a
// hard link makes them, kept as one), the entry's values, our shortcuts.
struct KeptFile {
    std::wstring name;  // relative; a folder ends in '\'
    std::vector<uint8_t> bytes;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    int sameAs = -1;    // the earlier name of the same file
};
struct KeptValue {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};
struct StoppedState {
    bool folder = false;
    std::vector<KeptFile> files;
    bool entry = false;
    std::vector<KeptValue> values;
    bool shortcut[2] = {false, false};
    std::vector<uint8_t> shortcutBytes[2];
};

// An entry Windows lists among the programs: the key with a name to show.
bool Listed(const StoppedState& state)
{
    if (!state.entry) return false;
    for (const KeptValue& value : state.values) {
        if (value.name == L"DisplayName") return true;
    }
    return false;
}

std::wstring ShortcutPath(int which) { return which == 0 ? DesktopShortcut() : StartMenuShortcut(); }

StoppedState KeepState(const std::wstring& installDir)
{
    StoppedState state;
    state.folder = DirExists(installDir);
    if (state.folder) {
        std::map<std::wstring, int> identities;
        for (const std::wstring& name : ListTree(installDir)) {
            KeptFile file;
            file.name = name;
            const std::wstring path = JoinPath(installDir, name);
            file.attributes = GetFileAttributesW(path.c_str());
            if (name.back() != L'\\') {
                HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
                BY_HANDLE_FILE_INFORMATION info = {};
                if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) &&
                    info.nNumberOfLinks > 1) {
                    const std::wstring identity = Format(L"%lu:%lu:%lu", info.dwVolumeSerialNumber,
                                                         info.nFileIndexHigh, info.nFileIndexLow);
                    auto found = identities.find(identity);
                    if (found != identities.end()) file.sameAs = found->second;
                    else identities[identity] = static_cast<int>(state.files.size());
                }
                if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
                if (file.sameAs < 0) TW_REQUIRE(ReadFileBytes(path, &file.bytes));
            }
            state.files.push_back(file);
        }
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kEntryKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        state.entry = true;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD nameLength = 256, type = 0, size = 0;
            if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
            KeptValue value;
            value.name.assign(name, nameLength);
            value.type = type;
            value.data.resize(size);
            nameLength = 256;
            RegEnumValueW(key, index, name, &nameLength, nullptr, &type, value.data.data(), &size);
            value.data.resize(size);
            state.values.push_back(value);
        }
        RegCloseKey(key);
    }
    for (int which = 0; which < 2; ++which) {
        state.shortcut[which] = ReadFileBytes(ShortcutPath(which), &state.shortcutBytes[which]);
    }
    return state;
}

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// Everything a way out may have changed is put back as the stopped run left
// it (the player's files are part of the folder's).
void RestoreState(const std::wstring& installDir, const StoppedState& state)
{
    SetFault(L"");
    EndProcessesNamed(L"Uninstall.exe");
    EndProcessesNamed(L"TarnwhistleSetup.exe");
    EndProcessesNamed(L"setup_more.exe");
    WaitUntil([] { return !RemovalRunning(); }, 20000);
    RemoveTree(installDir);
    if (state.folder) MakeDirs(installDir);
    for (const KeptFile& file : state.files) {
        const std::wstring path = JoinPath(installDir, file.name);
        if (file.name.back() == L'\\') {
            MakeDirs(path);
        } else if (file.sameAs >= 0) {
            TW_REQUIRE(CreateHardLinkW(path.c_str(), JoinPath(installDir, state.files[file.sameAs].name).c_str(),
                                       nullptr));
        } else {
            WriteBytes(path, file.bytes);
        }
    }
    for (auto file = state.files.rbegin(); file != state.files.rend(); ++file) {
        SetFileAttributesW(JoinPath(installDir, file->name).c_str(), file->attributes);
    }
    DeleteRegTree(HKEY_CURRENT_USER, kEntryKey);
    if (state.entry) {
        HKEY key = nullptr;
        TW_REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, kEntryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                   nullptr) == ERROR_SUCCESS);
        for (const KeptValue& value : state.values) {
            RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                           static_cast<DWORD>(value.data.size()));
        }
        RegCloseKey(key);
    }
    for (int which = 0; which < 2; ++which) {
        DeleteFileW(ShortcutPath(which).c_str());
        if (state.shortcut[which]) WriteBytes(ShortcutPath(which), state.shortcutBytes[which]);
    }
}

// ---- one point ----------------------------------------------------------------------------

struct Point {
    std::wstring kind;  // "none" (the run as it is), "fail" or "end"
    unsigned number = 0;
    Operation op;       // the counted operation at that number
};


// What a way out is told: where, the player's files, and whether the
// replace question was answered Yes before (their same-named files may be
// the product's since).
struct WayOut {
    std::wstring installDir;
    std::vector<Decoy> decoys;
    bool asked = false;
    // Names of the installed version's files (lower case, relative): a
    // player's edited copy of one is that version's to remove.
    std::set<std::wstring> installedNames;
};

// (a) The same installer again (no fault now) into the same folder, then its
// uninstall. The same program, not the shipped one: a cut copy of itself is
// what it must know for its own.
void CheckRerun(const wchar_t* invariant, const std::wstring& installDir, const std::vector<Decoy>& decoys,
                bool asked, std::vector<Broken>* broken)
{
    auto breaks = [&](const std::wstring& detail) { broken->push_back({invariant, detail}); };
    Run again = RunSetup(SeamSetup(), installDir);
    if (!IsShown(again.boxes, kDoneBoxText) || !again.exited || again.code != 0) {
        std::wstring said;
        for (const std::wstring& text : again.boxes) said += L" [" + text + L"]";
        breaks(L"the installer run again did not succeed:" + said);
    } else {
        std::wstring incomplete = Incomplete(installDir, SeamSetup());
        if (!incomplete.empty()) breaks(L"the installer run again left missing:" + incomplete);
    }
    if (FileExists(JoinPath(installDir, L"Uninstall.exe"))) {
        Run removal = RunUninstaller(installDir);
        if (removal.startError != 0) breaks(Format(L"Uninstall.exe cannot be started (%lu)", removal.startError));
    }
    std::wstring left = Leftovers(installDir, decoys);
    if (!left.empty()) breaks(L"after its uninstall still there:" + left);
    const bool askedAgain = asked || IsShown(again.boxes, kReplaceQuestionText);
    for (const Decoy& decoy : decoys) {
        if (!(decoy.agreed && askedAgain) && !DecoyIntact(decoy)) {
            broken->push_back({L"player-files", std::wstring(L"after ") + invariant + L": " + decoy.path});
        }
    }
}

// (b) The uninstall the entry names, Yes to its question, as Windows' list of
// programs starts it: nothing of ours left, the player's files as they were,
// on its first try. Tried where the entry is listed (it has a name to show:
// a key a stopped run left without one is no entry the player sees).
void CheckUninstall(const wchar_t* invariant, const WayOut& way, bool asked, std::vector<Broken>* broken)
{
    const std::wstring& installDir = way.installDir;
    const std::vector<Decoy>& decoys = way.decoys;
    auto breaks = [&](const std::wstring& detail) { broken->push_back({invariant, detail}); };
    RegValue command = ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"UninstallString");
    if (!command.exists || command.AsString().empty()) {
        breaks(L"the entry is listed but names no uninstall command");
        return;
    }
    Run removal = RunCommand(command.AsString(), installDir);
    if (removal.startError != 0) {
        breaks(Format(L"the entry's command cannot be started (%lu)", removal.startError));
    } else if (!removal.exited) {
        breaks(L"the uninstall did not end");
    }
    for (const std::wstring& text : removal.boxes) {
        if (text != kConfirmText) breaks(L"said [" + text + L"]");
    }
    std::wstring left = Leftovers(installDir, decoys);
    if (!left.empty()) breaks(L"still there:" + left);
    for (const Decoy& decoy : decoys) {
        const bool installed = Under(decoy.path, installDir) &&
                               way.installedNames.count(
                                   Lower(decoy.path.substr(NoTrailingSeparator(installDir).size() + 1)));
        if (!(decoy.agreed && asked) && !installed && !DecoyIntact(decoy)) {
            broken->push_back({L"player-files", std::wstring(L"after ") + invariant + L": " + decoy.path});
        }
    }
}

// (c) After an upgrade's stop, the earlier version's installer again (Yes if
// asked): the earlier installation whole, every file of its archive byte for
// byte, its uninstaller, entry and shortcuts, and nothing in the folder but
// those and the player's files. The player's edited copy of a file of that
// version is that version's again, as any reinstall writes it.
void CheckEarlier(const std::wstring& installDir, const std::vector<Decoy>& decoys, bool asked,
                  std::vector<Broken>* broken)
{
    auto breaks = [&](const std::wstring& detail) { broken->push_back({L"earlier-after", detail}); };
    const std::wstring payload = EarlierPayloadDir();
    Run again = RunSetup(EarlierSetup(), installDir);
    if (!IsShown(again.boxes, kDoneBoxText) || !again.exited || again.code != 0) {
        std::wstring said;
        for (const std::wstring& text : again.boxes) said += L" [" + text + L"]";
        breaks(L"the earlier installer did not succeed:" + said);
        return;
    }
    std::wstring incomplete = Incomplete(installDir, EarlierSetup(), payload);
    if (!incomplete.empty()) breaks(L"the earlier installation is not whole:" + incomplete);
    std::set<std::wstring> allowed = {L"uninstall.exe"};
    std::set<std::wstring> earlierNames;
    for (const std::wstring& name : ListTree(payload)) {
        allowed.insert(Lower(name));
        earlierNames.insert(Lower(name));
    }
    for (const Decoy& decoy : decoys) {
        if (!Under(decoy.path, installDir)) continue;
        std::wstring rest = decoy.path.substr(NoTrailingSeparator(installDir).size() + 1);
        allowed.insert(Lower(rest));
        for (size_t cut = rest.find(L'\\'); cut != std::wstring::npos; cut = rest.find(L'\\', cut + 1)) {
            allowed.insert(Lower(rest.substr(0, cut + 1)));
        }
    }
    std::wstring extra;
    for (const std::wstring& name : ListTree(installDir)) {
        if (!allowed.count(Lower(name))) extra += L" " + name;
    }
    if (!extra.empty()) breaks(L"not of the earlier version:" + extra);
    const bool askedAgain = asked || IsShown(again.boxes, kReplaceQuestionText);
    for (const Decoy& decoy : decoys) {
        const bool earlierFile = Under(decoy.path, installDir) &&
                                 earlierNames.count(Lower(decoy.path.substr(NoTrailingSeparator(installDir).size() + 1)));
        if (earlierFile || (decoy.agreed && askedAgain)) continue;
        if (!DecoyIntact(decoy)) broken->push_back({L"player-files", L"after earlier-after: " + decoy.path});
    }
}

// ---- the ways out of one stopped state --------------------------------------------------

std::set<unsigned> FirstAndLast(const std::vector<Operation>& ops)
{
    std::map<std::wstring, std::pair<unsigned, unsigned>> firstLast;
    for (const Operation& op : ops) {
        auto found = firstLast.find(op.call);
        if (found == firstLast.end()) firstLast[op.call] = {op.number, op.number};
        else found->second.second = op.number;
    }
    std::set<unsigned> numbers;
    for (const auto& f : firstLast) {
        numbers.insert(f.second.first);
        numbers.insert(f.second.second);
    }
    return numbers;
}

// The ways out (b) and (c), each from the stopped state (a) started from.
void TryOtherWaysOut(const std::wstring& scenario, const WayOut& way, const StoppedState& stopped,
                     std::vector<Broken>* broken)
{
    if (Listed(stopped)) {
        RestoreState(way.installDir, stopped);
        CheckUninstall(L"uninstall-after", way, way.asked, broken);
    }
    if (BaseOf(scenario) == L"upgrade") {
        RestoreState(way.installDir, stopped);
        CheckEarlier(way.installDir, way.decoys, way.asked, broken);
    }
}

// ---- one point, and its ways out ---------------------------------------------------------

// What one point left: the broken invariants, the seam's record, and the
// stopped state with what its ways out are told.
struct PointResult {
    std::vector<Broken> broken;
    std::vector<Operation> record;
    WayOut way;
    StoppedState stopped;
};

// Sets the scenario up, runs it failed or ended at the point, checks what it
// left, then tries its ways out from that state: the same installer again
// always; with otherWays the uninstall the entry names and, after an
// upgrade, the earlier installer again, each from the same stopped state.
PointResult TryPoint(const std::wstring& scenario, bool uninstallScenario, const Point& point, bool otherWays)
{
    PointResult result;
    std::vector<Broken>& broken = result.broken;
    std::vector<Operation>* record = &result.record;
    auto breaks = [&](const wchar_t* invariant, const std::wstring& detail) {
        broken.push_back({invariant, detail});
    };
    const std::wstring installDir = InstallDirOf(scenario);
    std::vector<Decoy> decoys = SetUp(scenario, installDir);
    const std::wstring before = Outside(installDir);
    const auto contentsBefore = FolderContents(installDir, decoys);

    SetFault(point.kind == L"none" ? L"count" : point.kind + L":" + std::to_wstring(point.number));
    Run run = uninstallScenario ? RunUninstaller(installDir) : RunSetup(SeamSetup(), BaseOf(scenario) == L"fresh" ? L"" : installDir);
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

    result.way.installDir = installDir;
    result.way.decoys = decoys;
    result.way.asked = asked;
    if (BaseOf(scenario) == L"upgrade") {
        for (const std::wstring& name : ListTree(EarlierPayloadDir())) result.way.installedNames.insert(Lower(name));
    }
    result.stopped = KeepState(installDir);
    CheckRerun(L"cleanable", installDir, decoys, asked, &broken);
    if (otherWays) TryOtherWaysOut(scenario, result.way, result.stopped, &broken);
    return result;
}


// ---- a way out stopped itself ---------------------------------------------------------

// The way out once, no fault set here: "rerun" the same installer again,
// "uninstall" the command the entry names.
Run RunWayOut(const std::wstring& way, const std::wstring& installDir)
{
    if (way == L"rerun") return RunSetup(SeamSetup(), installDir);
    RegValue command = ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"UninstallString");
    return RunCommand(command.AsString(), installDir);
}

struct NestedPoint {
    std::wstring way;
    Point point;
    std::vector<Broken> broken;
};

// From a stopped state, each way out that can start (the uninstall where an
// entry is and its command is a seam build, so that its operations can be
// counted) is counted, then failed and ended at the first and the last
// operation of each kind of call it makes, each time followed by the same
// way out again, no fault: the installer's must leave a whole installation
// whose uninstall leaves nothing (rerun-stopped); the uninstall's, run again
// from its entry (or, where it took the entry away, the installer again
// and its uninstall), must leave nothing of ours (uninstall-stopped).
std::vector<NestedPoint> TryNested(const PointResult& from, bool endOnly)
{
    std::vector<NestedPoint> out;
    const WayOut& way = from.way;
    for (const wchar_t* name : {L"rerun", L"uninstall"}) {
        const std::wstring which = name;
        if (which == L"uninstall" && !Listed(from.stopped)) continue;
        RestoreState(way.installDir, from.stopped);
        SetFault(L"count");
        RunWayOut(which, way.installDir);
        const std::vector<Operation> ops = ReadRecord();
        SetFault(L"");
        if (ops.empty()) {
            Log(L"    (" + which + L" from there is not the seam build: not stopped)");
            continue;
        }
        for (const wchar_t* kind : {L"fail", L"end"}) {
            if (endOnly && std::wstring(kind) == L"fail") continue;
            for (unsigned number : FirstAndLast(ops)) {
                if (number == 0 || number > ops.size()) continue;
                NestedPoint nested;
                nested.way = which;
                nested.point.kind = kind;
                nested.point.number = number;
                nested.point.op = ops[number - 1];
                if (nested.point.kind == L"fail" && nested.point.op.call == L"MessageBoxW") continue;
                RestoreState(way.installDir, from.stopped);
                SetFault(nested.point.kind + L":" + std::to_wstring(number));
                Run stopped = RunWayOut(which, way.installDir);
                const std::vector<Operation> record = ReadRecord();
                SetFault(L"");
                WaitUntil([] { return !RemovalRunning(); }, 20000);
                bool reached = false;
                for (const Operation& op : record) {
                    if (op.outcome.empty()) continue;
                    reached = true;
                    if (op.call != nested.point.op.call) {
                        nested.broken.push_back({L"not-repeatable", L"that operation was " + op.call + L" this time"});
                    }
                }
                if (!reached) nested.broken.push_back({L"not-reached", L"the way out made fewer operations"});
                const bool asked = way.asked || IsShown(stopped.boxes, kReplaceQuestionText);
                if (which == L"rerun") {
                    CheckRerun(L"rerun-stopped", way.installDir, way.decoys, asked, &nested.broken);
                } else if (ReadRegValue(HKEY_CURRENT_USER, kEntryKey, L"DisplayName").exists) {
                    CheckUninstall(L"uninstall-stopped", way, asked, &nested.broken);
                } else {
                    CheckRerun(L"uninstall-stopped", way.installDir, way.decoys, asked, &nested.broken);
                }
                out.push_back(nested);
            }
        }
    }
    return out;
}

// ---- a cancelled run ----------------------------------------------------------------------

// Everything of a kept state as lines, for a comparison that names what changed.
std::vector<std::wstring> StateLines(const StoppedState& state)
{
    std::vector<std::wstring> lines;
    if (state.folder) lines.push_back(L"the folder");
    for (const KeptFile& file : state.files) {
        std::wstring line = file.name + Format(L"\tattributes 0x%lX", file.attributes);
        if (file.sameAs >= 0) line += L" the same file as " + state.files[file.sameAs].name;
        else if (file.name.back() != L'\\') line += Format(L" %u bytes %08lX", unsigned(file.bytes.size()),
                                                          static_cast<unsigned long>(std::hash<std::string>()(
                                                              std::string(file.bytes.begin(), file.bytes.end()))));
        lines.push_back(line);
    }
    if (state.entry) lines.push_back(L"the entry");
    for (const KeptValue& value : state.values) {
        lines.push_back(L"entry:" + value.name + Format(L"\ttype %lu %08lX", value.type,
                        static_cast<unsigned long>(std::hash<std::string>()(
                            std::string(value.data.begin(), value.data.end())))));
    }
    for (int which = 0; which < 2; ++which) {
        if (state.shortcut[which]) {
            lines.push_back(ShortcutPath(which) + Format(L"\t%u bytes %08lX", unsigned(state.shortcutBytes[which].size()),
                                                         static_cast<unsigned long>(std::hash<std::string>()(std::string(
                                                             state.shortcutBytes[which].begin(),
                                                             state.shortcutBytes[which].end())))));
        }
    }
    return lines;
}

// What changed, by name; the first few only, and how many in all.
std::wstring StateDifference(const StoppedState& before, const StoppedState& after)
{
    std::vector<std::wstring> a = StateLines(before), b = StateLines(after), gone, added;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
    std::set<std::wstring> names;
    for (const std::wstring& line : gone) names.insert(L"-" + line.substr(0, line.find(L'\t')));
    for (const std::wstring& line : added) names.insert(L"+" + line.substr(0, line.find(L'\t')));
    std::wstring text;
    unsigned shown = 0;
    for (const std::wstring& name : names) {
        if (++shown > 6) break;
        text += L" " + name;
    }
    if (names.size() > 6) text += Format(L" (%u changes in all)", unsigned(names.size()));
    return text;
}

// The scenario's install held at the point; Cancel clicked ("cancel") or
// the window's close box ("close") while it is held, then let go. The run
// stops at its next piece of work and takes back what it did: exit 0, the
// window gone by itself, no box, the disk, the entry and the shortcuts as
// before the click (cancelled). Held from the uninstaller's swap on (the
// commit and the steps after it), the run may instead complete: then the
// done box and a whole installation.
std::vector<Broken> TryCancel(const std::wstring& scenario, const Point& point, std::vector<Operation>* record)
{
    std::vector<Broken> broken;
    auto breaks = [&](const wchar_t* invariant, const std::wstring& detail) {
        broken.push_back({invariant, detail});
    };
    const std::wstring installDir = InstallDirOf(scenario);
    std::vector<Decoy> decoys = SetUp(scenario, installDir);
    const std::wstring outsideBefore = Outside(installDir);
    const StoppedState before = KeepState(installDir);

    SetFault(L"hold:" + std::to_wstring(point.number));
    HeldRun held = RunSetupHeld(SeamSetup(), BaseOf(scenario) == L"fresh" ? L"" : installDir, point.kind == L"close");
    *record = ReadRecord();
    SetFault(L"");
    WaitUntil([] { return !RemovalRunning(); }, 20000);
    const Run& run = held.run;
    if (!held.held) breaks(L"not-reached", L"the run was not held");
    if (run.startError != 0) breaks(L"crashed", Format(L"cannot be started (%lu)", run.startError));
    if (!run.exited) breaks(L"hung", L"the program did not end; status: " + run.lastStatus);
    if (run.exited && run.code != 0 && run.code != 1) breaks(L"crashed", Format(L"exit code 0x%lX", run.code));
    for (const Decoy& decoy : decoys) {
        if (!DecoyIntact(decoy)) breaks(L"player-files", decoy.path);
    }
    std::wstring outside = OutsideDifference(outsideBefore, Outside(installDir));
    if (!outside.empty()) breaks(L"outside", outside);

    // From the uninstaller's swap on (its second name, then its rename: the
    // commit, with no look at the window between them) the run goes to its
    // end, and a click then is dropped.
    // The looks at the earlier uninstaller right before (whether it can be
    // replaced, whether it is ours) belong to the swap.
    auto onUninstaller = [](const Operation& op) {
        std::wstring what = op.what;
        while (!what.empty() && unsigned(what.back()) <= L' ') what.pop_back();
        return what.size() >= 14 && _wcsicmp(what.c_str() + what.size() - 14, L"\\Uninstall.exe") == 0;
    };
    unsigned swapAt = 0;
    for (size_t i = 0; i < record->size(); ++i) {
        const Operation& op = (*record)[i];
        const bool secondName = op.call == L"CreateHardLinkW" && op.what.find(L"\\Uninstall.exe.old") != std::wstring::npos;
        if (secondName || (op.call == L"MoveFileExW" && onUninstaller(op))) {
            size_t first = i;
            while (first > 0 && (*record)[first - 1].call == L"CreateFileW" && onUninstaller((*record)[first - 1])) {
                --first;
            }
            swapAt = (*record)[first].number;
            break;
        }
    }
    const bool closing = (swapAt != 0 && point.number >= swapAt) || point.op.call == L"CoCreateInstance" ||
                         point.op.call == L"IPersistFile::Save" || point.op.call == L"RegCreateKeyExW" ||
                         point.op.call == L"RegSetValueExW";
    const bool completed = IsShown(held.boxesAfter, kDoneBoxText) && Incomplete(installDir, SeamSetup()).empty();
    if (!(closing && completed)) {
        std::wstring said;
        for (const std::wstring& text : held.boxesAfter) said += L" [" + text + L"]";
        std::wstring changed = StateDifference(before, KeepState(installDir));
        if (run.exited && run.code != 0) breaks(L"cancelled", Format(L"exit code %lu", run.code));
        if (held.windowLeft) breaks(L"cancelled", L"the window stayed open");
        if (!said.empty()) breaks(L"cancelled", L"said" + said);
        if (!changed.empty()) breaks(L"cancelled", L"changed:" + changed);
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
    unsigned only = 0, waysEvery = 1, part = 0, parts = 1;
    bool nestedOnly = false, nestedEndOnly = false;
    int nestedStates = -1;
    std::vector<Known> known;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == L"--sample") {
            sample = true;
        } else if (args[i] == L"--known" && i + 1 < args.size()) {
            known = ReadKnown(args[++i]);
        } else if (args[i] == L"--only" && i + 1 < args.size()) {
            only = static_cast<unsigned>(wcstoul(args[++i].c_str(), nullptr, 10));
        } else if (args[i] == L"--ways-every" && i + 1 < args.size()) {
            waysEvery = static_cast<unsigned>(wcstoul(args[++i].c_str(), nullptr, 10));
        } else if (args[i] == L"--nested" && i + 1 < args.size()) {
            nestedStates = static_cast<int>(wcstoul(args[++i].c_str(), nullptr, 10));
        } else if (args[i] == L"--nested-only") {
            nestedOnly = true;
        } else if (args[i] == L"--nested-end-only") {
            nestedEndOnly = true;
        } else if (args[i] == L"--part" && i + 1 < args.size()) {
            const std::wstring value = args[++i];
            size_t slash = value.find(L'/');
            TW_REQUIRE(slash != std::wstring::npos);
            part = static_cast<unsigned>(wcstoul(value.c_str(), nullptr, 10));
            parts = static_cast<unsigned>(wcstoul(value.c_str() + slash + 1, nullptr, 10));
            TW_REQUIRE(parts >= 1 && part < parts);
        } else {
            TW_ABORT(L"unknown argument " + args[i]);
        }
    }
    if (waysEvery == 0) waysEvery = 1;
    if (nestedStates < 0) nestedStates = sample ? 1 : 3;
    const Scenario* chosen = nullptr;
    for (const Scenario& s : kScenarios) {
        if (scenario == s.name) chosen = &s;
    }
    if (chosen == nullptr) TW_ABORT(L"no such scenario: " + scenario);

    unsigned passed = 0, failedPoints = 0, knownPoints = 0;
    std::map<std::wstring, unsigned> brokenCounts;
    auto report = [&](const std::wstring& where, const Point& point, const std::vector<Broken>& broken) {
        bool unknown = false;
        for (const Broken& b : broken) {
            bool isKnown = IsKnown(known, scenario, point, b.invariant);
            unknown = unknown || !isKnown;
            ++brokenCounts[b.invariant + (isKnown ? L" (known)" : L"")];
            Log(Format(L"  %ls%ls %u %ls %ls: %ls%ls —%ls", where.c_str(), point.kind.c_str(), point.number,
                       point.op.call.c_str(), point.op.what.c_str(), b.invariant.c_str(),
                       isKnown ? L" [known]" : L"", b.detail.c_str()));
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
    Point baseline;
    baseline.kind = L"none";
    PointResult first = TryPoint(scenario, chosen->uninstall, baseline, true);
    const std::vector<Operation> ops = first.record;
    bool unknownBroken = report(L"", baseline, first.broken);
    TW_REQUIRE(!ops.empty());
    std::map<std::wstring, unsigned> callCounts;
    for (const Operation& op : ops) ++callCounts[op.call];
    std::wstring calls;
    for (const auto& c : callCounts) calls += Format(L" %ls %u", c.first.c_str(), c.second);
    Log(Format(L"scenario %ls: %u operations:%ls", scenario.c_str(), static_cast<unsigned>(ops.size()),
               calls.c_str()));

    std::set<unsigned> numbers;
    if (sample) {
        numbers = FirstAndLast(ops);
    } else {
        for (const Operation& op : ops) numbers.insert(op.number);
    }
    if (only != 0) numbers = {only};
    // The stopped states the ways out are themselves stopped from: ended
    // points spread over the run.
    std::set<unsigned> nestedFrom;
    std::map<unsigned, unsigned> nestedPart;  // the part that tries it: the long ones spread over the parts
    {
        std::vector<unsigned> candidates;
        for (unsigned number : numbers) {
            if (number != 0 && number <= ops.size() && ops[number - 1].call != L"MessageBoxW") {
                candidates.push_back(number);
            }
        }
        for (unsigned i = 0; i < unsigned(nestedStates) && !candidates.empty() && !chosen->cancel; ++i) {
            const unsigned number = candidates[(i + 1) * candidates.size() / (nestedStates + 1)];
            if (nestedFrom.insert(number).second) nestedPart[number] = i % parts;
        }
    }

    std::map<std::wstring, unsigned> tried;
    DWORD start = GetTickCount();
    unsigned place = 0;
    const std::vector<const wchar_t*> kinds =
        chosen->cancel ? std::vector<const wchar_t*>{L"cancel", L"close"} : std::vector<const wchar_t*>{L"fail", L"end"};
    for (const wchar_t* kind : kinds) {
        for (unsigned number : numbers) {
            if (number == 0 || number > ops.size()) continue;
            Point point;
            point.kind = kind;
            point.number = number;
            point.op = ops[number - 1];
            // A box that cannot be shown is nothing the program could tell
            // anyone; a box is not a piece of work to cancel.
            if (point.kind != L"end" && point.op.call == L"MessageBoxW") continue;
            const bool nestedHere = point.kind == L"end" && nestedFrom.count(number) != 0;
            if ((nestedHere ? nestedPart[number] : place % parts) != part) {
                ++place;
                continue;
            }
            ++place;
            if (nestedOnly && !nestedHere) continue;
            ++tried[kind];
            std::vector<Operation> record;
            std::vector<Broken> broken;
            PointResult result;
            if (chosen->cancel) {
                broken = TryCancel(scenario, point, &record);
            } else {
                result = TryPoint(scenario, chosen->uninstall, point, tried[kind] % waysEvery == 1 % waysEvery);
                broken = result.broken;
                record = result.record;
            }
            for (const Operation& op : record) {
                if (!op.outcome.empty() && op.call != point.op.call) {
                    broken.push_back({L"not-repeatable", L"the " + std::to_wstring(number) +
                                                             L"th operation was " + op.call + L" this time"});
                }
            }
            if (report(L"", point, broken)) unknownBroken = true;
            if (nestedHere) {
                for (const NestedPoint& nested : TryNested(result, nestedEndOnly)) {
                    ++tried[L"nested"];
                    const std::wstring where = Format(L"end %u %ls, then %ls ", number, point.op.call.c_str(),
                                                      nested.way.c_str());
                    if (report(where, nested.point, nested.broken)) unknownBroken = true;
                }
            }
        }
    }
    ResetState(InstallDirOf(scenario));

    std::wstring brokenText;
    for (const auto& b : brokenCounts) brokenText += Format(L" %ls %u;", b.first.c_str(), b.second);
    Log(Format(L"scenario %ls: %u operations; tried %ls %u, %ls %u, ways out stopped %u (%lu s); broken:%ls",
               scenario.c_str(), static_cast<unsigned>(ops.size()), kinds[0], tried[kinds[0]], kinds[1],
               tried[kinds[1]], tried[L"nested"], static_cast<unsigned long>((GetTickCount() - start) / 1000),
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
