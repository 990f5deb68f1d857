#include "install/install_sequence.h"

#include "core/bounded_text.h"
#include "core/installation.h"
#include "core/product.h"
#include "core/shortcut_location.h"
#include "core/texts.h"
#include "install/directory_tree.h"
#include "install/earlier_version.h"
#include "install/extract.h"
#include "install/folder_rules.h"
#include "install/install_paths.h"
#include "install/install_size.h"
#include "install/product_in_use.h"
#include "install/shortcut.h"
#include "install/side_files.h"
#include "install/stopped_run.h"
#include "install/uninstall_entry.h"
#include "install/uninstaller_copy.h"
#include "setup/busy_window.h"
#include "setup/setup_window.h"
#include "uninstall/removal_command.h"

#include <shellapi.h>


// The run's paths, composed once from the folder field: static, like every
// buffer of the program, and handed to the steps that write them down.
static InstallPaths s_installPaths;
static UninstallerCopy s_uninstallerCopy;
static PathBuffer s_shortcutPath;
static PathText s_systemFolder;
static RemovalCommand s_removalCommand;
// What the status line showed before the click (the system note, or the
// last outcome), for a run that ends before it has changed anything.
static BoundedText<256> s_statusBefore;

static void ShowBox(HWND mainWindow, const wchar_t* text, UINT icon)
{
    MessageBoxW(mainWindow, text, kSetupCaption, MB_OK | icon);
}

static bool IsChecked(HWND box)
{
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// A shell folder the shell names for no one is skipped, as there is nowhere
// to put the shortcut; one that is named is made when missing. False when
// the shortcut could not be saved.
static bool WriteShortcutInFolder(ShellFolder folder)
{
    if (!ComposeShortcutPath(folder, s_shortcutPath, true)) {
        return true;
    }
    return WriteShortcut(s_shortcutPath.text, s_installPaths);
}

static void EndInFailure(HWND mainWindow, const wchar_t* message)
{
    // Install stays disabled and the status keeps saying "installing" until
    // the user has read why it failed.
    ShowBox(mainWindow, message, MB_ICONERROR);
    EnableWindow(g_setup.installButton, TRUE);
    SetWindowTextW(g_setup.statusText, kStatusFailed);
    EndBusy();
}

// Whether the run may write into the chosen folder. A folder that is not
// there yet is the installer's own. In one that holds an installation of
// ours (a reinstall or an upgrade), so are the files the earlier version
// wrote, as its archive proves; in any other folder a file already standing
// under one of the archive's names, or under the uninstaller's, is the
// player's (or another program's). Such files are replaced only when the
// player says so.
static bool MayWriteInto(HWND mainWindow, bool overInstallation)
{
    const wchar_t* folder = s_installPaths.installDir.text;
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (overInstallation) {
        // Only what the earlier version wrote is the installer's own.
        if (!NewNameTaken(folder, s_installPaths.uninstallerPath.text, KeepWindowAnswering)) {
            return true;
        }
    } else if (!ForeignPayloadFileExists(folder, KeepWindowAnswering)) {
        // Another program's uninstaller would be replaced as well (and
        // deleted by our uninstall later).
        const DWORD attributes = GetFileAttributesW(s_installPaths.uninstallerPath.text);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return true;
        }
    }
    // A look that Cancel stopped asks nothing: the caller ends the run.
    if (StopRequested()) {
        return true;
    }
    return MessageBoxW(mainWindow, kInstallQuestionReplace, kSetupCaption,
                       MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

// Whether an uninstall of the folder could ever run: the installed-programs
// list starts the uninstaller with CreateProcessW, which refuses a program
// whose path passes MAX_PATH - 1 units, and the uninstaller removes the
// folder through a command line of fixed room (uninstall/removal_command.h).
// Before that the uninstaller renames itself to a retired name, at longest
// "Uninstall.exe.delete9", the longest the program gives a file of its own
// there, which the system's calls and the interpreter's del take only within
// MAX_PATH - 1 units too; the command may also name a second name of its
// file that a stopped run left, at longest "Uninstall.exe.new9".
static PathBuffer s_retiredPath;
static PathBuffer s_secondPath;

static bool CanBeUninstalled()
{
    const wchar_t* folder = s_installPaths.installDir.text;
    ComposeSideName(s_retiredPath, folder, kSideRetired, kUninstallerSideNames - 1);
    ComposeSideName(s_secondPath, folder, kSideNew, kUninstallerSideNames - 1);
    if (s_retiredPath.length() >= MAX_PATH) {
        return false;
    }
    const UINT length = GetSystemDirectoryW(s_systemFolder.text, kPathCapacity);
    if (length == 0 || length >= kPathCapacity) {
        // The uninstaller finds no interpreter either, and leaves the folder.
        return true;
    }
    return ComposeRemovalCommand(s_removalCommand, s_systemFolder.text, folder,
                                 s_retiredPath.text + TextLastBackslash(s_retiredPath.text) + 1,
                                 s_secondPath.text + TextLastBackslash(s_secondPath.text) + 1);
}

// Puts the window back as it was before the click: nothing was written.
static void EndUnchanged(const wchar_t* status)
{
    EnableWindow(g_setup.installButton, TRUE);
    SetWindowTextW(g_setup.statusText, status);
    EndBusy();
}

// A run stopped by Cancel or a close request, undone by now, ends as Cancel
// always ends: the window closes, and the program ends with 0. False when
// the run was not stopped.
static bool EndIfStopped(HWND mainWindow)
{
    if (!StopRequested()) {
        return false;
    }
    EndBusy();
    DestroyWindow(mainWindow);
    return true;
}

// Puts everything back as it was before the run, from any point before its
// commit (the copy taking the uninstaller's name), before its failure is
// shown: every file replaced back under its name, what the run created
// deleted. The copy goes last: while it is there, a stop during the undo
// leaves the next run the proof that this one had not committed. The undo
// itself is never stopped.
static void UndoRun(unsigned folderLevels)
{
    EndStoppable();
    UndoExtraction(s_installPaths.installDir.text, KeepWindowAnswering);
    DiscardUninstallerCopy(s_uninstallerCopy);
    RemoveNewLevels(s_installPaths.installDir.text, folderLevels);
}

void InstallProduct(HWND mainWindow)
{
    InstallPaths& paths = s_installPaths;
    paths.installDir.text[0] = 0;
    GetWindowTextW(g_setup.installDirEdit, paths.installDir.text, paths.installDir.kCapacity);
    // Blanks count as a folder name: what the user typed is used as typed.
    if (paths.installDir.text[0] == 0) {
        ShowBox(mainWindow, kInstallMessageEmptyDir, MB_ICONWARNING);
        return;
    }

    s_statusBefore.text[0] = 0;
    GetWindowTextW(g_setup.statusText, s_statusBefore.text, s_statusBefore.kCapacity);
    BeginBusy();
    EnableWindow(g_setup.installButton, FALSE);
    SetWindowTextW(g_setup.statusText, kStatusWorking);
    // Paint the status now: from here on the window is only looked after
    // between pieces of work.
    UpdateWindow(mainWindow);

    ComposeInstallPaths(paths);
    // A folder typed relative to somewhere, a drive or share root, one the
    // system would make under another name, or one whose uninstall could
    // never run is refused before anything is made, like a folder that
    // cannot be created.
    if (!IsUsableInstallFolder(paths.installDir.text) || !CanBeUninstalled()) {
        EndInFailure(mainWindow, kInstallMessageCannotCreateDir);
        return;
    }
    // Asked before anything is written: after the extraction every folder
    // holds the main program, and the question could not be told apart.
    const bool overInstallation = IsInstallationFolder(paths.installDir.text);
    // The running game holds its programs: the run would fail on them half
    // way, and the player would be told to look at the disk. Asked wherever
    // the game's program stands, before any question about its files (an
    // installation whose uninstaller is gone is still the game).
    const DWORD mainExe = GetFileAttributesW(paths.mainExePath.text);
    const bool holdsGame = mainExe != INVALID_FILE_ATTRIBUTES && (mainExe & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if ((overInstallation || holdsGame) && ProductInUse(paths.installDir.text)) {
        ShowBox(mainWindow, kInstallMessageGameRunning, MB_ICONWARNING);
        EndUnchanged(s_statusBefore.text);
        return;
    }
    // The archive's files and the uninstaller copy: what InstallBytes counts.
    // A volume without room for them all is refused before anything is made,
    // rather than part way. What a run over an installation frees by
    // replacing files is not subtracted: one comparison, which errs on the
    // side of refusing.
    const ULONGLONG installBytes = InstallBytes();
    if (!VolumeHasRoom(paths.installDir.text, installBytes)) {
        EndInFailure(mainWindow, kInstallMessageExtractFailed);
        return;
    }
    const bool mayWrite = MayWriteInto(mainWindow, overInstallation);
    // Cancel during the look, or a close request while the question was
    // open: nothing was written.
    if (EndIfStopped(mainWindow)) {
        return;
    }
    if (!mayWrite) {
        // Nothing was written: the window is as before, ready for another
        // folder, with no outcome to report.
        EndUnchanged(s_statusBefore.text);
        return;
    }
    BeginProgress(kStatusWorking, installBytes);
    // What a stopped run left is undone (or completed) before this one adds
    // its own side files beside it.
    if (!RecoverStoppedRun(paths.installDir.text, paths.uninstallerPath.text, KeepWindowAnswering)) {
        if (!EndIfStopped(mainWindow)) {
            EndInFailure(mainWindow, kInstallMessageExtractFailed);
        }
        return;
    }
    // The run is a transaction, in the package manager's discipline: nothing
    // of the earlier version is lost before its commit. The new uninstaller
    // whole beside the old one, then every file whole (a taken name's beside
    // the file there), then one pass putting them in place, each file
    // replaced kept, then the uninstaller in place: that rename is the
    // commit. Only then do the files replaced and the earlier version's
    // dropped files go. Any failure before it puts everything back.
    unsigned folderLevels = 0;
    if (!EnsureDirectoryTree(paths.installDir.text, 0, &folderLevels)) {
        RemoveNewLevels(paths.installDir.text, folderLevels);
        EndInFailure(mainWindow, kInstallMessageCannotCreateDir);
        return;
    }
    if (!CopyUninstaller(s_uninstallerCopy, paths) ||
        !ExtractPayload(paths.installDir.text, KeepWindowAnswering, CountProgress) ||
        !CommitExtraction(paths.installDir.text, KeepWindowAnswering) ||
        !PutUninstallerInPlace(s_uninstallerCopy, paths, overInstallation)) {
        UndoRun(folderLevels);
        if (!EndIfStopped(mainWindow)) {
            EndInFailure(mainWindow, kInstallMessageExtractFailed);
        }
        return;
    }
    // The uninstaller is in place: from here on the run goes to its end, and
    // Cancel or a close request is dropped as before a run.
    EndStoppable();
    DropReplacedFiles(paths.installDir.text, KeepWindowAnswering);
    CleanUpEarlierVersions(s_uninstallerCopy, paths, overInstallation);

    // The files are a whole installation by now and stay: a shortcut or the
    // entry that could not be written is told (the entry is still tried, so
    // that the installation can be removed), and the same install run again
    // completes it.
    bool linked = true;
    if (IsChecked(g_setup.desktopShortcutCheck)) {
        linked = WriteShortcutInFolder(kShellDesktop);
    }
    linked = WriteShortcutInFolder(kShellPrograms) && linked;
    if (!WriteUninstallEntry(paths) || !linked) {
        EndInFailure(mainWindow, kInstallMessageLinksFailed);
        return;
    }

    SetWindowTextW(g_setup.statusText, kStatusDone);
    UpdateWindow(mainWindow);
    ShowBox(mainWindow, kInstallMessageDone, MB_ICONINFORMATION);
    EndBusy();

    if (IsChecked(g_setup.launchAfterCheck)) {
        ShellExecuteW(nullptr, L"open", paths.mainExePath.text, nullptr, paths.installDir.text,
                      SW_SHOWNORMAL);
    }
    DestroyWindow(mainWindow);
}
