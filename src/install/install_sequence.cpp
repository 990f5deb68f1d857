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
#include "install/shortcut.h"
#include "install/uninstall_entry.h"
#include "setup/busy_window.h"
#include "setup/setup_window.h"

#include <shellapi.h>

static const wchar_t kMessageEmptyDir[] = L"请填写安装位置。";
static const wchar_t kMessageCannotCreateDir[] = L"无法创建安装目录，请检查安装位置。";
static const wchar_t kMessageExtractFailed[] = L"释放程序失败，请检查磁盘空间或权限。";
static const wchar_t kMessageDone[] = L"塔恩维斯尔 安装完成！";
static const wchar_t kQuestionReplace[] =
    L"所选文件夹中已有同名文件，继续安装将覆盖这些文件。是否继续？";
static const wchar_t kStatusWorking[] = L"正在安装…";
static const wchar_t kStatusFailed[] = L"安装失败";
static const wchar_t kStatusDone[] = L"安装完成";

// The new uninstaller is copied under this name first when one is there
// already, and only then put in its place: a copy that fails half way leaves
// the earlier installation with its own uninstaller.
static const wchar_t kUninstallerCopyName[] = L"Uninstall.exe.new";

// The run's paths, composed once from the folder field: static, like every
// buffer of the program, and handed to the steps that write them down.
static InstallPaths g_installPaths;
static PathBuffer g_shortcutPath;
static PathText g_ownPath;
static PathBuffer g_copyPath;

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
// started with the flag by the installed-programs list. A new file is copied
// straight to its name; over one that is there already (an earlier
// installation's, or one the player said may be replaced) the copy goes
// beside it first and replaces it only in PutUninstallerInPlace, so that the
// earlier uninstaller can still be read, and still stays, until the new one
// is whole. False when the copy failed or came out shorter or longer than the
// program; nothing of it is left then, and an uninstaller that was there
// stays as it was.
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
    const bool replacing = GetFileAttributesW(uninstaller) != INVALID_FILE_ATTRIBUTES;
    const wchar_t* copy = uninstaller;
    if (replacing) {
        g_copyPath.join(g_installPaths.installDir.text, kUninstallerCopyName);
        copy = g_copyPath.text;
    }
    bool made = false;
    if (CopyInPieces(own, copy, replacing, &made)) {
        return true;
    }
    // Only a file of this run's is deleted: a name found taken is someone
    // else's.
    if (made) {
        DeleteFileW(copy);
    }
    g_copyPath.assign(L"");
    return false;
}

// MoveFileExW replaces a file in one step on the same volume, and exists on
// Windows XP. It fails while something holds the earlier uninstaller open.
static bool PutUninstallerInPlace()
{
    if (g_copyPath.text[0] == 0) {
        return true;
    }
    if (MoveFileExW(g_copyPath.text, g_installPaths.uninstallerPath.text,
                    MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    DeleteFileW(g_copyPath.text);
    return false;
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
// there yet, or holds an installation of ours (a reinstall or an upgrade),
// is the installer's own; in any other folder a file already standing under
// one of the archive's names is the player's, and is replaced only when the
// player says so.
static bool MayWriteInto(HWND mainWindow, bool overInstallation)
{
    const wchar_t* folder = g_installPaths.installDir.text;
    if (overInstallation || GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (!PayloadFileExists(folder, KeepWindowAnswering)) {
        return true;
    }
    return MessageBoxW(mainWindow, kQuestionReplace, kSetupCaption,
                       MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

// Takes away what a failed run created, before its failure is shown.
static void UndoRun(unsigned folderLevels)
{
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

    BeginBusy();
    EnableWindow(g_setup.installButton, FALSE);
    SetWindowTextW(g_setup.statusText, kStatusWorking);
    // Paint the status now: from here on the window is only looked after
    // between pieces of work.
    UpdateWindow(mainWindow);

    ComposeInstallPaths(paths);
    // A folder typed relative to somewhere, a drive or share root, or one the
    // system would make under another name is refused before anything is
    // made, like a folder that cannot be created.
    if (!IsUsableInstallFolder(paths.installDir.text)) {
        EndInFailure(mainWindow, kMessageCannotCreateDir);
        return;
    }
    // Asked before anything is written: after the extraction every folder
    // holds the main program, and the question could not be told apart.
    const bool overInstallation = IsInstallationFolder(paths.installDir.text);
    if (!MayWriteInto(mainWindow, overInstallation)) {
        // Nothing was written: the window is as before, ready for another
        // folder, with no outcome to report.
        EnableWindow(g_setup.installButton, TRUE);
        SetWindowTextW(g_setup.statusText, L"");
        EndBusy();
        return;
    }
    // The archive's files and the uninstaller copy: what InstallBytes counts.
    BeginProgress(kStatusWorking, InstallBytes());
    unsigned folderLevels = 0;
    if (!EnsureDirectoryTree(paths.installDir.text, 0, &folderLevels)) {
        RemoveNewLevels(paths.installDir.text, folderLevels);
        EndInFailure(mainWindow, kMessageCannotCreateDir);
        return;
    }
    if (!ExtractPayload(paths.installDir.text, KeepWindowAnswering, CountProgress)) {
        UndoRun(folderLevels);
        EndInFailure(mainWindow, kMessageExtractFailed);
        return;
    }

    if (!CopySelfAsUninstaller()) {
        UndoRun(folderLevels);
        EndInFailure(mainWindow, kMessageExtractFailed);
        return;
    }
    // The earlier version's list of files is the archive its uninstaller
    // carries, so they go while that uninstaller is still in place.
    if (overInstallation) {
        RemoveEarlierVersionFiles(paths.installDir.text);
    }
    if (!PutUninstallerInPlace()) {
        UndoRun(folderLevels);
        EndInFailure(mainWindow, kMessageExtractFailed);
        return;
    }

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
