// What the case files share: where the payload lies, where the shortcuts go,
// and the setup window worked the way a user works it.
#pragma once

#include "driver.h"
#include "product_facts.h"

#include <string>
#include <vector>

namespace tw {

// The demo product that the build assembles next to the installer.
std::wstring BuiltPayloadDir();
// The folder the installer's archive was packed from: TW_PAYLOAD_WIN when the
// installer was built from a payload of one's own, otherwise the demo product.
std::wstring PayloadDir();

// The fault sweep's seam build of the installer (tests/faults), built beside
// the installer under test. Started with TW_FAULT=hold:N[,M...] in its
// environment, it waits at each listed operation until let go: a test holds
// a run at a known point instead of racing it.
std::wstring SeamSetupExe();
// The two events of the seam's hold for the process `pid`: `held` is set
// while that process waits at a listed operation; setting `release` lets it
// go on. Made by either side first, so no hold is missed.
struct SeamHold {
    HANDLE held = nullptr;
    HANDLE release = nullptr;
};
SeamHold OpenSeamHold(DWORD pid);
// Waits until the process is held (true) or has ended, or the time is out.
bool WaitHeld(const SeamHold& hold, const Process& process, DWORD limitMs);
// Lets a held process go on; its next hold is told afresh.
void Release(const SeamHold& hold);
// Releases it and closes the events.
void LetGo(SeamHold& hold);
// A window's text as the system keeps it (a static control's, a caption),
// read without a message to the window, which a held program cannot answer.
std::wstring KeptWindowText(HWND window);

std::wstring DesktopShortcut();
std::wstring StartMenuShortcut();
// The folder the window offers at first, under the local application data.
std::wstring DefaultFolder();
// The folder with exactly one separator at its end.
std::wstring WithSeparator(const std::wstring& folder);
// " a b c": names for a log line.
std::wstring NameList(const std::vector<std::wstring>& names);

// The status line while a run works: the working text alone gives -1; the
// working text, a space, a whole percent in digits and '%' ("正在安装… 37%")
// gives that percent; any other text gives kNotWorking.
constexpr int kNotWorking = -2;
int WorkingPercent(const std::wstring& status);

// The setup window, up and idle, with the controls the cases work.
struct SetupWindow {
    Process process;
    HWND main = nullptr;
    HWND edit = nullptr;
    HWND desktop = nullptr;
    HWND launch = nullptr;
    HWND status = nullptr;
    HWND install = nullptr;
};
SetupWindow StartSetup(const std::wstring& exe, const std::wstring& workDir = L"");

// Clicking a check box through its own message loop, as a user would, so the
// control's own state handling runs.
void SetChecked(const Process& setup, HWND box, bool checked);
inline void SetChecked(const SetupWindow& w, HWND box, bool checked) { SetChecked(w.process, box, checked); }

// Clicks Install and waits for the box the run ends with, which is left open;
// ends the case when none comes.
MessageBoxInfo ClickInstallForBox(const SetupWindow& w, DWORD timeoutMs = kWaitMs);

// A whole install as a user does it, for cases about what comes after: starts
// `exe` (the installer under test when empty), types `folder` (keeps the
// window's default when empty), sets the desktop shortcut box, clears "start
// afterwards", clicks Install and answers the done box. Ends the case unless
// the run succeeded, the program ended with 0 and the main program and the
// uninstaller are in place. Returns the folder as installed.
// With `yesIfAsked`, the question before files are replaced may come, and
// is answered Yes.
std::wstring InstallThroughWindow(const std::wstring& folder, bool desktopShortcut,
                                  const std::wstring& exe = L"", bool yesIfAsked = false);

// The installed game, started in its own folder as its shortcut starts it.
Process LaunchGame(const std::wstring& installDir);

// Waits for a message box of the process showing this text (an earlier box
// may still be closing); ends the case when none comes.
MessageBoxInfo WaitMessageBoxWithText(const Process& process, const std::wstring& text);

// Writes `text`'s UTF-16 units as the file's bytes, its folders made as
// needed; `disposition` as CreateFileW takes it (CREATE_NEW: the name must be
// free). Ends the case when the file cannot be made.
void PutTextFile(const std::wstring& path, const std::wstring& text, DWORD disposition = CREATE_ALWAYS);

// Files that are not the product's (the player's, another program's), each
// with contents of its own, written before a step and compared byte for
// byte after it.
struct Decoys {
    std::vector<std::wstring> paths;
    // Writes the file (its folders made as needed); its contents name it.
    void Add(const std::wstring& path);
    // Each file is still there with the same bytes.
    void ExpectIntact() const;
};

}  // namespace tw
