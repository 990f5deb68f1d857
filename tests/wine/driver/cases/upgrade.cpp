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
