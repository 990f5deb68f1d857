// Every name that identifies the product, in one place; the texts a person
// reads are in ground/texts.h. The resource
// script reads the texts of the version block from here as well: those are
// macros of narrow UTF-8 literals, which it reads under code page 65001 (the
// resource compiler misreads wide literals of UTF-8 source), and which the
// program widens; the rest is for the C++ compiler alone.
#pragma once

#define TARNWHISTLE_DISPLAY_NAME "塔恩维斯尔"
#define TARNWHISTLE_PUBLISHER "Pel Vantrax"
// The setup window's title (ground/texts.h), and the file's description.
#define TARNWHISTLE_SETUP_CAPTION "塔恩维斯尔 安装程序"
// The setup program's file name as the build writes it.
#define TARNWHISTLE_SETUP_FILE_NAME "TarnwhistleSetup.exe"
// The release version is the build's to set (TARNWHISTLE_VERSION, dotted
// numbers); it is built in like every other name here.
#ifndef TARNWHISTLE_VERSION
#define TARNWHISTLE_VERSION "2.2.0"
#endif

#ifndef RC_INVOKED
#define TARNWHISTLE_WIDE_(text) L##text
#define TARNWHISTLE_WIDE(text) TARNWHISTLE_WIDE_(text)

inline constexpr wchar_t kProductId[] = L"Tarnwhistle";
inline constexpr wchar_t kDisplayName[] = TARNWHISTLE_WIDE(TARNWHISTLE_DISPLAY_NAME);
inline constexpr wchar_t kDisplayVersion[] = TARNWHISTLE_WIDE(TARNWHISTLE_VERSION);
inline constexpr wchar_t kPublisher[] = TARNWHISTLE_WIDE(TARNWHISTLE_PUBLISHER);
inline constexpr wchar_t kMainExeName[] = L"Tarnwhistle.exe";
inline constexpr wchar_t kUninstallerName[] = L"Uninstall.exe";
// The names an install gives the uninstaller for a moment beside it: the
// new copy before it takes the name, the earlier one moved aside; when one
// is taken by something not ours, the next of 2 to kUninstallerSideNames
// is added ("Uninstall.exe.new2"). The packer refuses every one of them,
// and the retired uninstaller's name below.
inline constexpr wchar_t kUninstallerNewSuffix[] = L".new";
inline constexpr wchar_t kUninstallerOldSuffix[] = L".old";
inline constexpr unsigned kUninstallerSideNames = 9;
// Added to the new copy's name while it is written: a draft the system
// deletes when it is closed, however the process ends, until the whole copy
// has taken the name (install/uninstaller_copy.cpp).
inline constexpr wchar_t kUninstallerDraftSuffix[] = L"~";
// The names an install gives a file of the archive's for a moment beside it
// when its name is taken (a reinstall, an upgrade, the player's file after
// the replace question): the new file is written whole under the first, and
// the one it replaces keeps the second until the run has committed. The
// packer refuses a file whose name ends in either (ground/side_suffix.h).
inline constexpr wchar_t kStagedSuffix[] = L".twnew";
inline constexpr wchar_t kKeptSuffix[] = L".twold";
// The name the running uninstaller gives its own file for the delayed removal
// to delete. No install writes it, so an install made into the same folder
// before the removal has run keeps its new uninstaller. When it is taken by
// something not ours, the next of 2 to kUninstallerSideNames is added
// ("Uninstall.exe.delete2"), as for the side names.
inline constexpr wchar_t kUninstallerRetiredSuffix[] = L".delete";
inline constexpr wchar_t kRetiredUninstallerName[] = L"Uninstall.exe.delete";
inline constexpr wchar_t kShortcutName[] = L"塔恩维斯尔.lnk";
inline constexpr wchar_t kUninstallKeyPath[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwhistle";
inline constexpr wchar_t kDefaultSubdir[] = L"Programs\\Tarnwhistle";
inline constexpr wchar_t kFallbackInstallDir[] = L"C:\\Tarnwhistle";
inline constexpr wchar_t kWindowClassName[] = L"TarnwhistleSetup";
inline constexpr wchar_t kUninstallFlag[] = L"--uninstall";
#endif
