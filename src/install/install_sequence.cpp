#include "install/install_sequence.h"

#include "ground/bounded_text.h"
#include "ground/product.h"
#include "ground/texts.h"
#include "install/directory_tree.h"
#include "install/extract.h"
#include "install/install_size.h"
#include "install/replace_question.h"
#include "install/shortcut.h"
#include "install/uninstall_entry.h"
#include "install/uninstaller_copy.h"
#include "installation/folder_rules.h"
#include "installation/install_paths.h"
#include "installation/installation_folder.h"
#include "installation/product_in_use.h"
#include "installation/removal_command.h"
#include "installation/shortcut_location.h"
#include "installation/side_files.h"
#include "installation/stopped_run.h"

#include <shellapi.h>

// The run's paths, composed once from the folder field: static, like every
// buffer of the program, and handed to the steps that write them down.
static InstallPaths s_installPaths;
static UninstallerCopy s_uninstallerCopy;
static PathBuffer s_shortcutPath;
static PathText s_systemFolder;
static RemovalCommand s_removalCommand;

static void ShowBox(HWND owner, const wchar_t* text, UINT icon)
{
    MessageBoxW(owner, text, kSetupCaption, MB_OK | icon);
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

// Install stays disabled and the status keeps saying "installing" until the
// user has read why it failed.
static InstallOutcome EndInFailure(const InstallReport& report, const wchar_t* message)
{
    ShowBox(report.boxOwner, message, MB_ICONERROR);
    report.showStatus(kStatusFailed);
    return kInstallFailed;
}

// Whether an uninstall of the folder could ever run: the installed-programs
// list starts the uninstaller with CreateProcessW, which refuses a program
// whose path passes MAX_PATH - 1 units, and the uninstaller removes the
// folder through a command line of fixed room (installation/removal_command.h).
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

// A run stopped by Cancel or a close request, undone by now, ends as Cancel
// always ends: the window closes, and the program ends with 0. Else the
// failure is told.
static InstallOutcome EndStoppedOrFailed(const InstallReport& report, const wchar_t* message)
{
    if (report.stopRequested()) {
        return kInstallStopped;
    }
    return EndInFailure(report, message);
}

// Puts everything back as it was before the run, from any point before its
// commit (the copy taking the uninstaller's name), before its failure is
// shown: every file replaced back under its name, what the run created
// deleted. The copy goes last: while it is there, a stop during the undo
// leaves the next run the proof that this one had not committed. The undo
// itself is never stopped.
static void UndoRun(unsigned folderLevels, const InstallReport& report)
{
    report.endStoppable();
    UndoExtraction(s_installPaths.installDir.text, report.keepAnswering);
    DiscardUninstallerCopy(s_uninstallerCopy);
    RemoveNewLevels(s_installPaths.installDir.text, folderLevels);
}

InstallOutcome InstallProduct(const InstallChoices& choices, const InstallReport& report)
{
    InstallPaths& paths = s_installPaths;
    TextAssign(paths.installDir.text, paths.installDir.kCapacity, choices.installDir);
    // Painted now: from here on the window is only looked after between
    // pieces of work.
    report.showStatus(kStatusWorking);

    ComposeInstallPaths(paths);
    // A folder typed relative to somewhere, a drive or share root, one the
    // system would make under another name, or one whose uninstall could
    // never run is refused before anything is made, like a folder that
    // cannot be created.
    if (!IsUsableInstallFolder(paths.installDir.text) || !CanBeUninstalled()) {
        return EndInFailure(report, kInstallMessageCannotCreateDir);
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
        ShowBox(report.boxOwner, kInstallMessageGameRunning, MB_ICONWARNING);
        return kInstallUnchanged;
    }
    // The archive's files and the uninstaller copy: what InstallBytes counts.
    // A volume without room for them all is refused before anything is made,
    // rather than part way. What a run over an installation frees by
    // replacing files is not subtracted: one comparison, which errs on the
    // side of refusing.
    const ULONGLONG installBytes = InstallBytes();
    if (!VolumeHasRoom(paths.installDir.text, installBytes)) {
        return EndInFailure(report, kInstallMessageExtractFailed);
    }
    const bool mayWrite = MayReplaceFiles(paths, overInstallation, report);
    // Cancel during the look, or a close request while the question was
    // open: nothing was written.
    if (report.stopRequested()) {
        return kInstallStopped;
    }
    if (!mayWrite) {
        // Nothing was written: the window is as before, ready for another
        // folder, with no outcome to report.
        return kInstallUnchanged;
    }
    report.beginProgress(kStatusWorking, installBytes);
    // What a stopped run left is undone (or completed) before this one adds
    // its own side files beside it.
    if (!RecoverStoppedRun(paths.installDir.text, paths.uninstallerPath.text, report.keepAnswering)) {
        return EndStoppedOrFailed(report, kInstallMessageExtractFailed);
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
        return EndInFailure(report, kInstallMessageCannotCreateDir);
    }
    if (!CopyUninstaller(s_uninstallerCopy, paths, report.keepAnswering, report.countProgress) ||
        !ExtractPayload(paths.installDir.text, report.keepAnswering, report.countProgress) ||
        !CommitExtraction(paths.installDir.text, report.keepAnswering) ||
        !PutUninstallerInPlace(s_uninstallerCopy, paths, overInstallation, report.keepAnswering)) {
        UndoRun(folderLevels, report);
        return EndStoppedOrFailed(report, kInstallMessageExtractFailed);
    }
    // The uninstaller is in place: from here on the run goes to its end, and
    // Cancel or a close request is dropped as before a run.
    report.endStoppable();
    DropReplacedFiles(paths.installDir.text, report.keepAnswering);
    CleanUpEarlierVersions(s_uninstallerCopy, paths, overInstallation, report.keepAnswering);

    // The files are a whole installation by now and stay: a shortcut or the
    // entry that could not be written is told (the entry is still tried, so
    // that the installation can be removed), and the same install run again
    // completes it.
    bool linked = true;
    if (choices.desktopShortcut) {
        linked = WriteShortcutInFolder(kShellDesktop);
    }
    linked = WriteShortcutInFolder(kShellPrograms) && linked;
    if (!WriteUninstallEntry(paths) || !linked) {
        return EndInFailure(report, kInstallMessageLinksFailed);
    }

    report.showStatus(kStatusDone);
    ShowBox(report.boxOwner, kInstallMessageDone, MB_ICONINFORMATION);
    if (choices.launchAfter) {
        ShellExecuteW(nullptr, L"open", paths.mainExePath.text, nullptr, paths.installDir.text,
                      SW_SHOWNORMAL);
    }
    return kInstallDone;
}
