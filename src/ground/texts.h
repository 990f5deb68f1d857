// Every text the program shows a person, in one table, each named for where it
// appears: kSetup… in the setup window, kFolderPicker… in the Browse… picker,
// kStatus… on the window's status line, kInstall… in the boxes an install
// shows (captioned kSetupCaption), kUninstall… in uninstall mode's boxes.
// The product's names, which the registry and the file system keep as well,
// stay in ground/product.h. Each text here is written whole, the product's
// name inside it too, so that a search for what the player sees finds it.
// No system header: the host's unit tests read the same table.
#pragma once

#include "ground/product.h"

// ---- the setup window, top to bottom -----------------------------------------------

// The title bar, and the caption of every box setup shows. Its words are the
// version resource's FileDescription too, which is why they are a macro of
// ground/product.h.
inline constexpr wchar_t kSetupCaption[] = TARNWHISTLE_WIDE(TARNWHISTLE_SETUP_CAPTION);
inline constexpr wchar_t kSetupHeading[] = L"安装 塔恩维斯尔";
inline constexpr wchar_t kSetupIntro[] = L"选择安装位置后点击安装，无需管理员权限。";
inline constexpr wchar_t kSetupLocationLabel[] = L"安装位置：";
inline constexpr wchar_t kSetupBrowseButton[] = L"浏览…";
inline constexpr wchar_t kSetupDesktopShortcutCheck[] = L"创建桌面快捷方式";
inline constexpr wchar_t kSetupLaunchAfterCheck[] = L"安装完成后启动 塔恩维斯尔";
// "Install" with a space between its two characters.
inline constexpr wchar_t kSetupInstallButton[] = L"安 装";
inline constexpr wchar_t kSetupCancelButton[] = L"取消";

// ---- the folder picker (Browse…) ---------------------------------------------------

inline constexpr wchar_t kFolderPickerTitle[] = L"选择安装位置";

// ---- the status line ---------------------------------------------------------------

// The note it shows first, about the display mode the product will use.
inline constexpr wchar_t kStatusNoteBrowser[] = L"检测到 Windows XP 或更早系统，将使用浏览器模式。";
inline constexpr wchar_t kStatusNoteWebView2[] = L"检测到 Windows 7 或更新系统，将使用 WebView2 窗口。";
// During an install (followed by the share done, setup/progress_status.h),
// and after it.
inline constexpr wchar_t kStatusWorking[] = L"正在安装…";
inline constexpr wchar_t kStatusFailed[] = L"安装失败";
inline constexpr wchar_t kStatusDone[] = L"安装完成";

// ---- the boxes an install shows ----------------------------------------------------

inline constexpr wchar_t kInstallMessageEmptyDir[] = L"请填写安装位置。";
inline constexpr wchar_t kInstallMessageCannotCreateDir[] = L"无法创建安装目录，请检查安装位置。";
inline constexpr wchar_t kInstallMessageExtractFailed[] = L"释放程序失败，请检查磁盘空间或权限。";
// The files are all in place, but a shortcut or the installed-programs entry
// could not be written: nothing to do with the disk, and the same install
// run again completes it.
inline constexpr wchar_t kInstallMessageLinksFailed[] =
    L"快捷方式或卸载信息无法写入，请重新安装以完成安装。";
inline constexpr wchar_t kInstallQuestionReplace[] =
    L"所选文件夹中已有同名文件，继续安装将覆盖这些文件。是否继续？";
inline constexpr wchar_t kInstallMessageGameRunning[] =
    L"塔恩维斯尔 正在运行，请先退出游戏，然后重新安装。";
inline constexpr wchar_t kInstallMessageDone[] = L"塔恩维斯尔 安装完成！";

// ---- uninstall mode's boxes --------------------------------------------------------

inline constexpr wchar_t kUninstallCaption[] = L"卸载 塔恩维斯尔";
inline constexpr wchar_t kUninstallQuestion[] = L"确定要卸载 塔恩维斯尔 吗？";
inline constexpr wchar_t kUninstallMessageGameRunning[] =
    L"塔恩维斯尔 正在运行，请先退出游戏，然后重新卸载。";
inline constexpr wchar_t kUninstallMessageFilesLeft[] =
    L"部分文件无法删除，请关闭正在使用这些文件的程序，然后重新卸载。";
