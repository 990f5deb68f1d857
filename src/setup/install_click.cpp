#include "setup/install_click.h"

#include "ground/bounded_text.h"
#include "ground/texts.h"
#include "install/install_sequence.h"
#include "setup/busy_window.h"
#include "setup/setup_window.h"

static PathText s_folderField;
// What the status line showed before the click (the system note, or the
// last outcome), for a run that ends before it has changed anything.
static BoundedText<256> s_statusBefore;

static bool IsChecked(HWND box)
{
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

static void ShowStatus(const wchar_t* text)
{
    SetWindowTextW(g_setup.statusText, text);
    UpdateWindow(g_setup.mainWindow);
}

void InstallClicked(HWND mainWindow)
{
    s_folderField.text[0] = 0;
    GetWindowTextW(g_setup.installDirEdit, s_folderField.text, s_folderField.kCapacity);
    // Blanks count as a folder name: what the user typed is used as typed.
    if (s_folderField.text[0] == 0) {
        MessageBoxW(mainWindow, kInstallMessageEmptyDir, kSetupCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    InstallChoices choices;
    choices.installDir = s_folderField.text;
    choices.desktopShortcut = IsChecked(g_setup.desktopShortcutCheck);
    choices.launchAfter = IsChecked(g_setup.launchAfterCheck);
    InstallReport report;
    report.boxOwner = mainWindow;
    report.showStatus = ShowStatus;
    report.beginProgress = BeginProgress;
    report.countProgress = CountProgress;
    report.keepAnswering = KeepWindowAnswering;
    report.stopRequested = StopRequested;
    report.endStoppable = EndStoppable;

    s_statusBefore.text[0] = 0;
    GetWindowTextW(g_setup.statusText, s_statusBefore.text, s_statusBefore.kCapacity);
    BeginBusy();
    EnableWindow(g_setup.installButton, FALSE);
    switch (InstallProduct(choices, report)) {
    case kInstallUnchanged:
        // Ready for another folder, with no outcome to report.
        EnableWindow(g_setup.installButton, TRUE);
        SetWindowTextW(g_setup.statusText, s_statusBefore.text);
        EndBusy();
        break;
    case kInstallFailed:
        // Install stayed disabled until the player had read why.
        EnableWindow(g_setup.installButton, TRUE);
        EndBusy();
        break;
    case kInstallStopped:
    case kInstallDone:
        EndBusy();
        DestroyWindow(mainWindow);
        break;
    }
}
