#include "setup/setup_controls.h"

#include "ground/bounded_text.h"
#include "setup/default_folder.h"
#include "setup/setup_layout.h"
#include "setup/setup_window.h"
#include "setup/system_note.h"
#include "system/program.h"
#include "system/shell_folder.h"

#include <windows.h>

// Created once and kept to the end of the process.
static HFONT s_bodyFont;
static HFONT s_headingFont;

static PathBuffer s_defaultInstallDir;

// The layout table restates these so that it needs no system header.
static_assert(kTabStop == WS_TABSTOP, "WS_TABSTOP");
static_assert(kEditAutoHScroll == ES_AUTOHSCROLL, "ES_AUTOHSCROLL");
static_assert(kDefPushButton == BS_DEFPUSHBUTTON, "BS_DEFPUSHBUTTON");
static_assert(kAutoCheckBox == BS_AUTOCHECKBOX, "BS_AUTOCHECKBOX");

// The structure as Windows XP knows it: up to and including lfMessageFont,
// without the padded-border member that Vista added.
static_assert(sizeof(NONCLIENTMETRICSW) == 500, "build for Windows XP's NONCLIENTMETRICSW");

static void CreateSetupFonts()
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        s_bodyFont = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    if (s_bodyFont == nullptr) {
        s_bodyFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }

    LOGFONTW heading = {};
    if (s_bodyFont != nullptr && GetObjectW(s_bodyFont, sizeof(heading), &heading) == sizeof(heading)) {
        heading.lfWeight = FW_BOLD;
        heading.lfHeight = HeadingFontHeight(heading.lfHeight);
        s_headingFont = CreateFontIndirectW(&heading);
    }
    if (s_headingFont == nullptr) {
        s_headingFont = s_bodyFont;
    }
}

static HWND CreateSetupControl(HWND mainWindow, int index)
{
    const ControlLayout& layout = kSetupControls[index];
    HWND control = CreateWindowExW(0, layout.className, layout.text,
                                   WS_CHILD | WS_VISIBLE | layout.extraStyle, layout.x, layout.y,
                                   layout.width, layout.height, mainWindow,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(layout.id)),
                                   g_module, nullptr);
    HFONT font = layout.font == kHeadingFont ? s_headingFont : s_bodyFont;
    if (control != nullptr && font != nullptr) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    return control;
}

static HWND CreateCheckedBox(HWND mainWindow, int index)
{
    HWND box = CreateSetupControl(mainWindow, index);
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    return box;
}

static PathText s_localAppData;

static const wchar_t* DefaultInstallDir()
{
    bool named = GetShellFolder(kShellLocalAppData, s_localAppData);
    ComposeDefaultInstallDir(s_defaultInstallDir, named ? s_localAppData.text : nullptr);
    return s_defaultInstallDir.text;
}

void CreateSetupControls(HWND mainWindow)
{
    CreateSetupFonts();

    CreateSetupControl(mainWindow, kHeadingIndex);
    CreateSetupControl(mainWindow, kIntroIndex);
    CreateSetupControl(mainWindow, kLocationLabelIndex);
    g_setup.installDirEdit = CreateSetupControl(mainWindow, kInstallDirIndex);
    SetWindowTextW(g_setup.installDirEdit, DefaultInstallDir());

    CreateSetupControl(mainWindow, kBrowseIndex);
    g_setup.desktopShortcutCheck = CreateCheckedBox(mainWindow, kDesktopShortcutIndex);
    g_setup.launchAfterCheck = CreateCheckedBox(mainWindow, kLaunchAfterIndex);

    g_setup.statusText = CreateSetupControl(mainWindow, kStatusIndex);
    // The low byte of GetVersion is the major version number.
    SetWindowTextW(g_setup.statusText, SystemNoteForMajorVersion(LOBYTE(LOWORD(GetVersion()))));

    g_setup.installButton = CreateSetupControl(mainWindow, kInstallIndex);
    g_setup.cancelButton = CreateSetupControl(mainWindow, kCancelIndex);
}
