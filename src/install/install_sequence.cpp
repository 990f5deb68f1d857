#include "install/install_sequence.h"

#include "core/bounded_text.h"
#include "core/product.h"
#include "install/directory_tree.h"
#include "install/earlier_version.h"
#include "install/extract.h"
#include "install/install_paths.h"
#include "install/shortcut.h"
#include "install/uninstall_entry.h"
#include "setup/setup_window.h"

#include <shellapi.h>
#include <shlobj.h>

static const wchar_t kMessageEmptyDir[] = L"请填写安装位置。";
static const wchar_t kMessageCannotCreateDir[] = L"无法创建安装目录，请检查安装位置。";
static const wchar_t kMessageExtractFailed[] = L"释放程序失败，请检查磁盘空间或权限。";
static const wchar_t kMessageDone[] = L"塔恩维斯尔 安装完成！";
static const wchar_t kStatusWorking[] = L"正在安装…";
static const wchar_t kStatusFailed[] = L"安装失败";
static const wchar_t kStatusDone[] = L"安装完成";

static wchar_t g_shellFolder[1024];
static PathBuffer g_shortcutPath;

static void ShowBox(HWND mainWindow, const wchar_t* text, UINT icon)
{
    MessageBoxW(mainWindow, text, kSetupCaption, MB_OK | icon);
}

static bool IsChecked(HWND box)
{
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The uninstaller is this very program: the copy in the install folder is
// started with the flag by the installed-programs list.
static void CopySelfAsUninstaller()
{
    wchar_t own[1024];
    const DWORD length = GetModuleFileNameW(nullptr, own, 1024);
    // A path that did not fit is no path: cut short, it could name some other
    // file, which would then be copied as the uninstaller.
    if (length == 0 || length >= 1024) {
        return;
    }
    // Started from the install folder without the flag, the program would
    // copy onto itself, which the system refuses for a running image anyway.
    if (equalsIgnoringAsciiCase(own, g_installPaths.uninstallerPath.text)) {
        return;
    }
    CopyFileW(own, g_installPaths.uninstallerPath.text, FALSE);
}

static void WriteShortcutInFolder(int csidl)
{
    g_shellFolder[0] = 0;
    // Only S_OK with a text counts: S_FALSE and the like name no folder.
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, g_shellFolder) != S_OK
        || g_shellFolder[0] == 0) {
        return;
    }
    g_shortcutPath.join(g_shellFolder, kShortcutName);
    WriteShortcut(g_shortcutPath.text);
}

static void EndInFailure(HWND mainWindow, const wchar_t* message)
{
    // Install stays disabled and the status keeps saying "installing" until
    // the user has read why it failed.
    ShowBox(mainWindow, message, MB_ICONERROR);
    EnableWindow(g_setup.installButton, TRUE);
    SetWindowTextW(g_setup.statusText, kStatusFailed);
}

void InstallProduct(HWND mainWindow)
{
    InstallPaths& paths = g_installPaths;
    paths.installDir.text[0] = 0;
    GetWindowTextW(g_setup.installDirEdit, paths.installDir.text, 1024);
    // Blanks count as a folder name: what the user typed is used as typed.
    if (paths.installDir.text[0] == 0) {
        ShowBox(mainWindow, kMessageEmptyDir, MB_ICONWARNING);
        return;
    }

    EnableWindow(g_setup.installButton, FALSE);
    SetWindowTextW(g_setup.statusText, kStatusWorking);
    // The message loop waits until the install is over; paint the status now.
    UpdateWindow(mainWindow);

    ComposeInstallPaths(paths);
    if (!EnsureDirectoryTree(paths.installDir.text)) {
        EndInFailure(mainWindow, kMessageCannotCreateDir);
        return;
    }
    if (!ExtractPayload(paths.installDir.text)) {
        EndInFailure(mainWindow, kMessageExtractFailed);
        return;
    }
    RemoveEarlierVersionFiles(paths.installDir.text);

    // From here on nothing fails the install: what cannot be done is skipped.
    CopySelfAsUninstaller();
    if (IsChecked(g_setup.desktopShortcutCheck)) {
        WriteShortcutInFolder(CSIDL_DESKTOPDIRECTORY);
    }
    WriteShortcutInFolder(CSIDL_PROGRAMS);
    WriteUninstallEntry();

    SetWindowTextW(g_setup.statusText, kStatusDone);
    UpdateWindow(mainWindow);
    ShowBox(mainWindow, kMessageDone, MB_ICONINFORMATION);

    if (IsChecked(g_setup.launchAfterCheck)) {
        ShellExecuteW(nullptr, L"open", paths.mainExePath.text, nullptr, paths.installDir.text,
                      SW_SHOWNORMAL);
    }
    DestroyWindow(mainWindow);
}
