#include "install/install_sequence.h"

#include "core/bounded_text.h"
#include "core/installation.h"
#include "core/own_path.h"
#include "core/product.h"
#include "core/shortcut_location.h"
#include "install/directory_tree.h"
#include "install/earlier_version.h"
#include "install/extract.h"
#include "install/folder_rules.h"
#include "install/install_paths.h"
#include "install/install_size.h"
#include "install/product_in_use.h"
#include "install/side_files.h"
#include "install/shortcut.h"
#include "install/uninstall_entry.h"
#include "setup/busy_window.h"
#include "setup/setup_window.h"
#include "uninstall/owned_removal.h"
#include "uninstall/removal_command.h"

#include <shellapi.h>

static const wchar_t kMessageEmptyDir[] = L"请填写安装位置。";
static const wchar_t kMessageCannotCreateDir[] = L"无法创建安装目录，请检查安装位置。";
static const wchar_t kMessageExtractFailed[] = L"释放程序失败，请检查磁盘空间或权限。";
static const wchar_t kMessageDone[] = L"塔恩维斯尔 安装完成！";
static const wchar_t kQuestionReplace[] =
    L"所选文件夹中已有同名文件，继续安装将覆盖这些文件。是否继续？";
static const wchar_t kMessageGameRunning[] = L"塔恩维斯尔 正在运行，请先退出游戏，然后重新安装。";
static const wchar_t kStatusWorking[] = L"正在安装…";
static const wchar_t kStatusFailed[] = L"安装失败";
static const wchar_t kStatusDone[] = L"安装完成";

// The run's paths, composed once from the folder field: static, like every
// buffer of the program, and handed to the steps that write them down.
static InstallPaths g_installPaths;
static PathBuffer g_shortcutPath;
static PathText g_ownPath;
static PathBuffer g_copyPath;
// The earlier uninstaller once moved aside, until the clean-up has read it.
static PathBuffer g_earlierPath;
static PathText g_systemFolder;
static RemovalCommand g_removalCommand;
// What the status line showed before the click (the system note, or the
// last outcome), for a run that ends before it has changed anything.
static BoundedText<256> g_statusBefore;

static void ShowBox(HWND mainWindow, const wchar_t* text, UINT icon)
{
    MessageBoxW(mainWindow, text, kSetupCaption, MB_OK | icon);
}

static bool IsChecked(HWND box)
{
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

static HANDLE OpenForIdentity(const wchar_t* path)
{
    // No access asked for: only the file's identity is read, which works for
    // a running program's own file too.
    return CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// True when both paths name one file: the same volume and file index.
static bool IsSameFile(const wchar_t* a, const wchar_t* b)
{
    HANDLE first = OpenForIdentity(a);
    if (first == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool same = false;
    HANDLE second = OpenForIdentity(b);
    if (second != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION one;
        BY_HANDLE_FILE_INFORMATION other;
        same = GetFileInformationByHandle(first, &one) && GetFileInformationByHandle(second, &other) &&
               one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
               one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
        CloseHandle(second);
    }
    CloseHandle(first);
    return same;
}

// The program's own file is copied through this buffer, a piece at a time,
// so that the window is looked after in between: Wine's CopyFileExW never
// calls its progress routine, and an installer near the 1 GiB bound takes
// seconds to copy.
// Small enough to stay in the processor's cache between the read into it and
// the write out of it: through a 1 MiB buffer, an install whose program is
// 414 MiB took about a quarter longer under Wine (1,639 against 1,292 ms).
static unsigned char s_copyBuffer[64u << 10];

// Copies `from` to a new file `to` (or over it, with `replace`). False when
// the copy failed or came out of another length than the source; *made tells
// whether `to` was created or replaced by this call, that is whether what is
// there now is the call's own.
static bool CopyInPieces(const wchar_t* from, const wchar_t* to, bool replace, bool* made)
{
    *made = false;
    HANDLE in = CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(in, &sizeHigh);
    HANDLE out = INVALID_HANDLE_VALUE;
    // The program is at most a few GiB short of 4: its size fits 32 bits.
    if (size != INVALID_FILE_SIZE && sizeHigh == 0) {
        out = CreateFileW(to, GENERIC_WRITE, 0, nullptr, replace ? CREATE_ALWAYS : CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return false;
    }
    *made = true;
    DWORD copied = 0;
    bool ok = true;
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(in, s_copyBuffer, sizeof(s_copyBuffer), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        DWORD written = 0;
        while (ok && written < got) {
            DWORD done = 0;
            ok = WriteFile(out, s_copyBuffer + written, got - written, &done, nullptr) && done != 0;
            written += done;
        }
        copied += written;
        CountProgress(written);
        KeepWindowAnswering();
    }
    CloseHandle(out);
    CloseHandle(in);
    return ok && copied == size;
}

// The uninstaller is this very program: the copy in the install folder is
// started with the flag by the installed-programs list. It is copied whole
// under a side name first (install/side_files.h), before any file of the
// archive is written, and takes its own name only in PutUninstallerInPlace,
// the last step that can fail. False when the copy failed or came out
// shorter or longer than the program; nothing of it is left then.
static bool CopySelfAsUninstaller()
{
    g_copyPath.assign(L"");
    // A path that did not fit is no path: cut short, it could name some other
    // file, which would then be copied as the uninstaller.
    if (!ReadOwnPath(g_ownPath)) {
        return true;
    }
    const wchar_t* own = g_ownPath.text;
    // Started from the install folder without the flag, the program would
    // copy onto itself, which the system refuses for a running image anyway.
    const wchar_t* uninstaller = g_installPaths.uninstallerPath.text;
    if (equalsIgnoringAsciiCase(own, uninstaller)) {
        return true;
    }
    // The same file written another way ('/' for '\\', a short name): the
    // system refuses to replace a running image, and there is nothing to do.
    if (IsSameFile(own, uninstaller)) {
        return true;
    }
    const wchar_t* folder = g_installPaths.installDir.text;
    RemoveCopyLeftovers(folder, KeepWindowAnswering);
    if (!ClaimSideName(g_copyPath, folder, kSideNew, KeepWindowAnswering)) {
        return false;
    }
    bool made = false;
    if (CopyInPieces(own, g_copyPath.text, false, &made)) {
        return true;
    }
    // Only a file of this run's is deleted: a name found taken is someone
    // else's.
    if (made) {
        DeleteFileW(g_copyPath.text);
    }
    g_copyPath.assign(L"");
    return false;
}

static void DiscardUninstallerCopy()
{
    if (g_copyPath.text[0] != 0) {
        DeleteFileW(g_copyPath.text);
        g_copyPath.assign(L"");
    }
}

// MoveFileExW renames in one step on one volume, and exists on Windows XP.
// Over an installation of ours the earlier uninstaller is moved aside, not
// replaced: its archive is the list the clean-up reads afterwards, and a
// running program's file may be renamed where it could not be replaced (the
// earlier uninstaller open at its question box, say). A file standing there
// that is not ours is replaced only because the player said so. False, with
// the earlier uninstaller back under its name and the copy gone, when the
// copy cannot take the name.
static bool PutUninstallerInPlace(bool overInstallation)
{
    g_earlierPath.assign(L"");
    if (g_copyPath.text[0] == 0) {
        return true;
    }
    const wchar_t* uninstaller = g_installPaths.uninstallerPath.text;
    const bool taken = GetFileAttributesW(uninstaller) != INVALID_FILE_ATTRIBUTES;
    bool placed = false;
    if (!taken || !overInstallation) {
        placed = MoveFileExW(g_copyPath.text, uninstaller, taken ? MOVEFILE_REPLACE_EXISTING : 0);
    } else if (ClaimSideName(g_earlierPath, g_installPaths.installDir.text, kSideOld, KeepWindowAnswering) &&
               MoveFileExW(uninstaller, g_earlierPath.text, 0)) {
        placed = MoveFileExW(g_copyPath.text, uninstaller, 0);
        if (!placed) {
            MoveFileExW(g_earlierPath.text, uninstaller, 0);
        }
    }
    if (!placed) {
        g_earlierPath.assign(L"");
        DiscardUninstallerCopy();
        return false;
    }
    g_copyPath.assign(L"");
    return true;
}

static void WriteShortcutInFolder(ShellFolder folder)
{
    if (ComposeShortcutPath(folder, g_shortcutPath)) {
        WriteShortcut(g_shortcutPath.text, g_installPaths);
    }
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
    const wchar_t* folder = g_installPaths.installDir.text;
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (overInstallation) {
        // Only what the earlier version wrote is the installer's own.
        if (!NewNameTaken(folder, g_installPaths.uninstallerPath.text, KeepWindowAnswering)) {
            return true;
        }
    } else if (!PayloadFileExists(folder, KeepWindowAnswering)) {
        // Another program's uninstaller would be replaced as well (and
        // deleted by our uninstall later).
        const DWORD attributes = GetFileAttributesW(g_installPaths.uninstallerPath.text);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return true;
        }
    }
    return MessageBoxW(mainWindow, kQuestionReplace, kSetupCaption,
                       MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

// Whether an uninstall of the folder could ever run: the installed-programs
// list starts the uninstaller with CreateProcessW, which refuses a program
// whose path passes MAX_PATH - 1 units, and the uninstaller removes the
// folder through a command line of fixed room (uninstall/removal_command.h).
// Before that the uninstaller renames itself to its retired name, the
// longest the program gives a file of its own there, which the system's
// calls and the interpreter's del take only within MAX_PATH - 1 units too.
static PathBuffer g_retiredPath;

static bool CanBeUninstalled()
{
    g_retiredPath.join(g_installPaths.installDir.text, kRetiredUninstallerName);
    if (g_retiredPath.length() >= MAX_PATH) {
        return false;
    }
    const UINT length = GetSystemDirectoryW(g_systemFolder.text, kPathCapacity);
    if (length == 0 || length >= kPathCapacity) {
        // The uninstaller finds no interpreter either, and leaves the folder.
        return true;
    }
    // The uninstaller renames itself before the removal deletes it: the
    // command names it under that name.
    return ComposeRemovalCommand(g_removalCommand, g_systemFolder.text, g_installPaths.installDir.text,
                                 kRetiredUninstallerName);
}

// Once everything of this version is in place: the files the earlier
// version wrote and this one does not carry go, listed by the earlier
// uninstaller (moved aside, or still in place when no copy was made: the
// installed uninstaller run as the setup program). An earlier uninstaller
// that a stopped run moved aside and never cleaned up after is another such
// list, and goes the same way.
static void CleanUpEarlierVersions(bool overInstallation)
{
    const wchar_t* folder = g_installPaths.installDir.text;
    if (overInstallation) {
        const bool movedAside = g_earlierPath.text[0] != 0;
        RemoveEarlierVersionFiles(folder, movedAside ? g_earlierPath.text : g_installPaths.uninstallerPath.text,
                                  KeepWindowAnswering);
        if (movedAside) {
            DeleteOwnedFile(g_earlierPath.text);
        }
    }
    unsigned next = 0;
    while (NextLeftover(g_earlierPath, folder, kSideOld, &next, KeepWindowAnswering)) {
        RemoveEarlierVersionFiles(folder, g_earlierPath.text, KeepWindowAnswering);
        DeleteOwnedFile(g_earlierPath.text);
    }
}

// Puts the window back as it was before the click: nothing was written.
static void EndUnchanged(const wchar_t* status)
{
    EnableWindow(g_setup.installButton, TRUE);
    SetWindowTextW(g_setup.statusText, status);
    EndBusy();
}

// Takes away what a failed run created, before its failure is shown.
static void UndoRun(unsigned folderLevels)
{
    DiscardUninstallerCopy();
    UndoExtraction(g_installPaths.installDir.text, KeepWindowAnswering);
    RemoveNewLevels(g_installPaths.installDir.text, folderLevels);
}

void InstallProduct(HWND mainWindow)
{
    InstallPaths& paths = g_installPaths;
    paths.installDir.text[0] = 0;
    GetWindowTextW(g_setup.installDirEdit, paths.installDir.text, paths.installDir.kCapacity);
    // Blanks count as a folder name: what the user typed is used as typed.
    if (paths.installDir.text[0] == 0) {
        ShowBox(mainWindow, kMessageEmptyDir, MB_ICONWARNING);
        return;
    }

    g_statusBefore.text[0] = 0;
    GetWindowTextW(g_setup.statusText, g_statusBefore.text, g_statusBefore.kCapacity);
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
        EndInFailure(mainWindow, kMessageCannotCreateDir);
        return;
    }
    // Asked before anything is written: after the extraction every folder
    // holds the main program, and the question could not be told apart.
    const bool overInstallation = IsInstallationFolder(paths.installDir.text);
    // The running game holds its programs: the run would fail on them half
    // way, and the player would be told to look at the disk.
    if (overInstallation && ProductInUse(paths.installDir.text)) {
        ShowBox(mainWindow, kMessageGameRunning, MB_ICONWARNING);
        EndUnchanged(g_statusBefore.text);
        return;
    }
    if (!MayWriteInto(mainWindow, overInstallation)) {
        // Nothing was written: the window is as before, ready for another
        // folder, with no outcome to report.
        EndUnchanged(g_statusBefore.text);
        return;
    }
    // The archive's files and the uninstaller copy: what InstallBytes counts.
    BeginProgress(kStatusWorking, InstallBytes());
    // In this order nothing that cannot be undone happens before the last
    // step that can fail: the new uninstaller whole beside the old one, then
    // the files, then the uninstaller in place; only then the earlier
    // version's dropped files go.
    unsigned folderLevels = 0;
    if (!EnsureDirectoryTree(paths.installDir.text, 0, &folderLevels)) {
        RemoveNewLevels(paths.installDir.text, folderLevels);
        EndInFailure(mainWindow, kMessageCannotCreateDir);
        return;
    }
    if (!CopySelfAsUninstaller() || !ExtractPayload(paths.installDir.text, KeepWindowAnswering, CountProgress) ||
        !PutUninstallerInPlace(overInstallation)) {
        UndoRun(folderLevels);
        EndInFailure(mainWindow, kMessageExtractFailed);
        return;
    }
    CleanUpEarlierVersions(overInstallation);

    // From here on nothing fails the install: what cannot be done is skipped.
    if (IsChecked(g_setup.desktopShortcutCheck)) {
        WriteShortcutInFolder(kShellDesktop);
    }
    WriteShortcutInFolder(kShellPrograms);
    WriteUninstallEntry(paths);

    SetWindowTextW(g_setup.statusText, kStatusDone);
    UpdateWindow(mainWindow);
    ShowBox(mainWindow, kMessageDone, MB_ICONINFORMATION);
    EndBusy();

    if (IsChecked(g_setup.launchAfterCheck)) {
        ShellExecuteW(nullptr, L"open", paths.mainExePath.text, nullptr, paths.installDir.text,
                      SW_SHOWNORMAL);
    }
    DestroyWindow(mainWindow);
}
