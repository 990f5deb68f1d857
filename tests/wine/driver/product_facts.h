// What the cases expect of the product, written down here once as the tests
// state it: texts the user reads, names the system keeps, the IDs its windows
// are worked through. Deliberately not taken from the product's own headers:
// a text changed there by mistake must fail a case, not move the expectation.
#pragma once

namespace tw {

// ---- names -------------------------------------------------------------------------

constexpr wchar_t kProductName[] = L"塔恩维斯尔";
constexpr wchar_t kShortcutName[] = L"塔恩维斯尔.lnk";
constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kEntryKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwhistle";

// ---- the setup window --------------------------------------------------------------

constexpr wchar_t kSetupClass[] = L"TarnwhistleSetup";
// The window's title, and the caption of every box the install shows.
constexpr wchar_t kCaption[] = L"塔恩维斯尔 安装程序";

constexpr int kEdit = 101;
constexpr int kBrowse = 102;
constexpr int kDesktopCheck = 103;
constexpr int kLaunchCheck = 104;
constexpr int kInstall = 105;
constexpr int kCancel = 106;
constexpr int kStatus = 107;

constexpr wchar_t kNoteXp[] = L"检测到 Windows XP 或更早系统，将使用浏览器模式。";
constexpr wchar_t kNoteWin7[] = L"检测到 Windows 7 或更新系统，将使用 WebView2 窗口。";

constexpr wchar_t kStatusWorking[] = L"正在安装…";
constexpr wchar_t kStatusFailed[] = L"安装失败";
constexpr wchar_t kStatusDone[] = L"安装完成";

constexpr wchar_t kDoneBoxText[] = L"塔恩维斯尔 安装完成！";
constexpr wchar_t kEmptyBoxText[] = L"请填写安装位置。";
constexpr wchar_t kNoFolderBoxText[] = L"无法创建安装目录，请检查安装位置。";
constexpr wchar_t kExtractBoxText[] = L"释放程序失败，请检查磁盘空间或权限。";
// The files in place, a shortcut or the entry not written.
constexpr wchar_t kLinksBoxText[] = L"快捷方式或卸载信息无法写入，请重新安装以完成安装。";
constexpr wchar_t kReplaceQuestionText[] = L"所选文件夹中已有同名文件，继续安装将覆盖这些文件。是否继续？";
// Over an installation whose game runs (caption kCaption, warning icon).
constexpr wchar_t kGameRunningBoxText[] = L"塔恩维斯尔 正在运行，请先退出游戏，然后重新安装。";

// ---- uninstall mode ----------------------------------------------------------------

constexpr wchar_t kConfirmCaption[] = L"卸载 塔恩维斯尔";
constexpr wchar_t kConfirmText[] = L"确定要卸载 塔恩维斯尔 吗？";
// After Yes, while a program file of the game is in use (caption as above).
constexpr wchar_t kRunningBoxText[] = L"塔恩维斯尔 正在运行，请先退出游戏，然后重新卸载。";
// After Yes, when files of the game could not all be deleted, or the uninstall
// could not be brought to its end (caption as above).
constexpr wchar_t kFilesLeftBoxText[] = L"部分文件无法删除，请关闭正在使用这些文件的程序，然后重新卸载。";
// What the running uninstaller renames its own file to, for the removal
// process to delete.
constexpr wchar_t kRetiredUninstallerName[] = L"Uninstall.exe.delete";

// ---- the demo product --------------------------------------------------------------

// Its window shows the product's name (201), the folder its program lies in
// (202) and the folder it was started in (203).
constexpr wchar_t kDemoClass[] = L"TarnwhistleDemo";
constexpr int kDemoName = 201;
constexpr int kDemoProgramFolder = 202;
constexpr int kDemoWorkingFolder = 203;

}  // namespace tw
