// The setup window as the user meets it: which command lines open it, how it
// looks, where the keyboard goes, the folder picker, and leaving it.
#include "common.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>

using namespace tw;

namespace {

struct OpenWindow {
    Process process;
    HWND window = nullptr;
};

// Starts the installer and waits until its window is up and idle.
OpenWindow OpenSetup(const std::wstring& commandLine)
{
    OpenWindow open;
    open.process = Launch(commandLine);
    open.window = WaitTopWindow(open.process, kSetupClass);
    if (open.window == nullptr) {
        TW_ABORT(L"no setup window for " + Describe(commandLine));
    }
    Settle(open.process);
    return open;
}

OpenWindow OpenSetup() { return OpenSetup(Quote(SetupExe())); }

HWND Control(const OpenWindow& open, int id)
{
    HWND control = ChildById(open.window, id);
    if (control == nullptr) {
        TW_ABORT(Format(L"no control with ID %d", id));
    }
    return control;
}

void CancelAndExpectExit(const OpenWindow& open)
{
    Click(Control(open, kCancel));
    TW_CHECK_EQ(ExpectExit(open.process), 0ul);
}

// The setup window is still there and nothing else appeared: no message box,
// no picker, the process alive.
void CheckOnlyTheWindow(const OpenWindow& open)
{
    TW_CHECK(IsRunning(open.process));
    TW_CHECK(IsVisible(open.window));
    TW_CHECK(IsEnabled(open.window));
    TW_CHECK_EQ(TopWindows(open.process.pid, L"#32770").size(), static_cast<size_t>(0));
}

// Clicks Browse and waits for the folder picker.
HWND OpenPicker(const OpenWindow& open)
{
    Click(Control(open, kBrowse));
    HWND picker = WaitFolderPicker(open.process);
    TW_REQUIRE(picker != nullptr);
    return picker;
}

// Presses the picker's OK or Cancel; it goes, and the window is alone again.
void ClosePicker(const OpenWindow& open, HWND picker, int buttonId)
{
    PostCommand(picker, buttonId, GetDlgItem(picker, buttonId));
    Settle(open.process);
    TW_CHECK(!IsWindow(picker));
    CheckOnlyTheWindow(open);
}

// What a command line is expected to start.
enum class Mode { Setup, Uninstall };

// Runs a command line that must choose uninstall mode: the process either ends
// at once with 0 without a window, or asks for confirmation ("卸载 塔恩维斯尔"),
// which is declined; never the setup window.
void ExpectUninstallMode(const std::wstring& commandLine)
{
    Process process = Launch(commandLine);
    DWORD start = GetTickCount();
    for (;;) {
        DWORD code = 0;
        if (WaitExit(process, 0, &code)) {
            TW_CHECK_EQ(code, 0ul);
            return;
        }
        if (!TopWindows(process.pid, kSetupClass).empty()) {
            Kill(process);
            TW_FAIL(L"the setup window opened");
            return;
        }
        MessageBoxInfo box;
        if (WaitMessageBox(process, &box, 0)) {
            TW_CHECK_EQ(box.caption, std::wstring(kConfirmCaption));
            TW_CHECK(std::find(box.buttons.begin(), box.buttons.end(), IDNO) != box.buttons.end());
            AnswerMessageBox(box, IDNO);
            TW_CHECK_EQ(ExpectExit(process), 0ul);
            return;
        }
        if (GetTickCount() - start > kWaitMs) {
            Kill(process);
            TW_FAIL(L"neither ended nor asked within the time limit");
            return;
        }
        ::Sleep(kPollMs);
    }
}

}  // namespace

// Only the exact, case-sensitive "--uninstall" anywhere in the command line,
// program path included, selects uninstall mode.
TW_CASE(setup, mode_choice)
{
    const std::wstring plain = CopySetupTo(L"C:\\tw\\mode");
    const std::wstring inFolder = CopySetupTo(L"C:\\a--uninstall");
    const std::wstring inName = CopySetupTo(L"C:\\tw\\mode", L"setup--uninstall.exe");
    struct Row {
        const wchar_t* label;
        std::wstring commandLine;
        Mode mode;
    };
    const Row rows[] = {
        {L"the program path alone, quoted", Quote(plain), Mode::Setup},
        {L"the program path alone, unquoted", plain, Mode::Setup},
        {L"--uninstall", Quote(plain) + L" --uninstall", Mode::Uninstall},
        {L"--uninstall, unquoted path", plain + L" --uninstall", Mode::Uninstall},
        {L"flag in the program's folder", Quote(inFolder), Mode::Uninstall},
        {L"flag in the program's file name", Quote(inName), Mode::Uninstall},
        {L"---uninstall", Quote(plain) + L" ---uninstall", Mode::Uninstall},
        {L"--uninstallx", Quote(plain) + L" --uninstallx", Mode::Uninstall},
        {L"flag in quotes", Quote(plain) + L" \"--uninstall\"", Mode::Uninstall},
        {L"flag glued to a word", Quote(plain) + L" /x--uninstall", Mode::Uninstall},
        {L"flag after other words", Quote(plain) + L" /S --uninstall /Q", Mode::Uninstall},
        {L"--Uninstall", Quote(plain) + L" --Uninstall", Mode::Setup},
        {L"-uninstall", Quote(plain) + L" -uninstall", Mode::Setup},
        {L"--uninstal", Quote(plain) + L" --uninstal", Mode::Setup},
        {L"- -uninstall", Quote(plain) + L" - -uninstall", Mode::Setup},
        {L"/uninstall", Quote(plain) + L" /uninstall", Mode::Setup},
    };
    for (const Row& row : rows) {
        Context context(std::wstring(row.label) + L": " + row.commandLine);
        if (row.mode == Mode::Uninstall) {
            ExpectUninstallMode(row.commandLine);
            continue;
        }
        Process process = Launch(row.commandLine);
        HWND window = WaitTopWindow(process, kSetupClass);
        if (!TW_CHECK(window != nullptr)) {
            Kill(process);
            continue;
        }
        PostCommand(window, kCancel);
        TW_CHECK_EQ(ExpectExit(process), 0ul);
    }
}

// Cancel and the close box end the process with 0 and write nothing.
TW_CASE(setup, leaving_writes_nothing)
{
    struct Row {
        const wchar_t* label;
        void (*leave)(HWND window);
    };
    const Row rows[] = {
        {L"Cancel button", [](HWND window) { Click(ChildById(window, kCancel)); }},
        {L"WM_CLOSE", [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }},
        {L"close box (SC_CLOSE)",
         [](HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Row& row : rows) {
        Context context(row.label);
        const std::wstring before = StateSnapshot();
        OpenWindow open = OpenSetup();
        row.leave(open.window);
        TW_CHECK_EQ(ExpectExit(open.process), 0ul);
        TW_CHECK(TopWindows(open.process.pid).empty());
        CheckStateUnchanged(before, StateSnapshot());
    }
}

namespace {

// The two systems the window is drawn for: Windows XP, where the program
// itself has version 6 of the common controls register their classes before
// the window is made, and Windows 7, where the system loads them. Wine reports
// the version named in AppDefaults to the installer's file name.
struct SystemMode {
    const wchar_t* label;
    const wchar_t* version;   // AppDefaults value; null for Wine's default, Windows 7
    const wchar_t* note;
};
const SystemMode kSystemModes[] = {
    {L"Windows 7 (Wine's default)", nullptr, kNoteWin7},
    {L"Windows XP", L"winxp", kNoteXp},
};

const wchar_t kAppDefaultsKey[] = L"Software\\Wine\\AppDefaults\\TarnwhistleSetup.exe";

void EnterMode(const SystemMode& mode)
{
    DeleteRegTree(HKEY_CURRENT_USER, kAppDefaultsKey);
    if (mode.version != nullptr) {
        SetWineVersionFor(L"TarnwhistleSetup.exe", mode.version);
    }
}

// The file each loaded module of a process was loaded from, lower case.
std::vector<std::wstring> LoadedModules(DWORD pid)
{
    std::vector<std::wstring> paths;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return paths;
    }
    MODULEENTRY32W module = {};
    module.dwSize = sizeof(module);
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
        std::wstring path = module.szExePath;
        CharLowerBuffW(&path[0], static_cast<DWORD>(path.size()));
        paths.push_back(path);
    }
    CloseHandle(snapshot);
    return paths;
}

// The common controls the window's process has loaded are version 6, the
// side-by-side assembly the manifest names, not the system folder's own.
void CheckStyledControls(const OpenWindow& open)
{
    bool version6 = false;
    for (const std::wstring& path : LoadedModules(open.process.pid)) {
        if (path.size() < 13 || path.compare(path.size() - 13, 13, L"\\comctl32.dll") != 0) continue;
        Log(L"comctl32 loaded from " + path);
        if (path.find(L"\\winsxs\\") != std::wstring::npos &&
            path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.") != std::wstring::npos) {
            version6 = true;
        }
    }
    TW_CHECK(version6);
}

}  // namespace

// Class, title, frame style and the exact client size, on both systems.
TW_CASE(setup, window_frame)
{
    for (const SystemMode& mode : kSystemModes) {
        Context row(mode.label);
        EnterMode(mode);
        OpenWindow open = OpenSetup();
        CheckStyledControls(open);
        TW_CHECK_EQ(ClassName(open.window), std::wstring(kSetupClass));
        TW_CHECK_EQ(WindowText(open.window), std::wstring(kCaption));
        // The system adds WS_VISIBLE once shown and WS_CLIPSIBLINGS to every
        // top-level window; the rest is the window's own: caption, system menu,
        // minimise box, and no sizing border or maximise box.
        const DWORD style = Style(open.window);
        TW_CHECK_HEX(style, static_cast<DWORD>(0x00CA0000 | WS_VISIBLE | WS_CLIPSIBLINGS));
        TW_CHECK_HEX(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
                     static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
        TW_CHECK_HEX(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0ul);
        TW_CHECK_HEX(style & (WS_CHILD | WS_POPUP | WS_DISABLED), 0ul);
        // WS_EX_WINDOWEDGE is the system's, for any window with a caption.
        TW_CHECK_HEX(ExStyle(open.window) & ~static_cast<DWORD>(WS_EX_WINDOWEDGE), 0ul);
        const SIZE client = ClientSize(open.window);
        TW_CHECK_EQ(client.cx, 520l);
        TW_CHECK_EQ(client.cy, 274l);
        TW_CHECK(GetParent(open.window) == nullptr);
        TW_CHECK(GetWindow(open.window, GW_OWNER) == nullptr);
        CancelAndExpectExit(open);
    }
    DeleteRegTree(HKEY_CURRENT_USER, kAppDefaultsKey);
}

// Every control, in creation order: class, text, ID, style word, rectangle,
// on both systems.
TW_CASE(setup, controls)
{
    for (const SystemMode& mode : kSystemModes) {
        Context row(mode.label);
        EnterMode(mode);
        OpenWindow open = OpenSetup();
        struct Row {
            const wchar_t* className;
            std::wstring text;
            int id;
            DWORD style;
            RECT rect;   // left, top, right, bottom in the client area
        };
        auto box = [](int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; };
        const Row rows[] = {
            {L"Static", L"安装 塔恩维斯尔", 0, 0x50000000, box(24, 18, 460, 32)},
            {L"Static", L"选择安装位置后点击安装，无需管理员权限。", 0, 0x50000000, box(27, 56, 460, 20)},
            {L"Static", L"安装位置：", 0, 0x50000000, box(27, 94, 80, 20)},
            {L"Edit", DefaultFolder(), kEdit, 0x50010080, box(102, 90, 300, 24)},
            {L"Button", L"浏览…", kBrowse, 0x50010000, box(410, 90, 78, 24)},
            {L"Button", L"创建桌面快捷方式", kDesktopCheck, 0x50010003, box(102, 126, 220, 20)},
            {L"Button", L"安装完成后启动 塔恩维斯尔", kLaunchCheck, 0x50010003, box(102, 152, 260, 20)},
            {L"Static", mode.note, kStatus, 0x50000000, box(27, 198, 460, 20)},
            {L"Button", L"安 装", kInstall, 0x50010001, box(372, 228, 114, 30)},
            {L"Button", L"取消", kCancel, 0x50010000, box(282, 228, 78, 30)},
        };
        const std::vector<ControlInfo> children = Children(open.window);
        TW_CHECK_EQ(children.size(), sizeof(rows) / sizeof(rows[0]));
        for (size_t i = 0; i < children.size() && i < sizeof(rows) / sizeof(rows[0]); ++i) {
            const Row& want = rows[i];
            const ControlInfo& got = children[i];
            Context context(Format(L"control %u (ID %d)", static_cast<unsigned>(i + 1), want.id));
            TW_CHECK(lstrcmpiW(got.className.c_str(), want.className) == 0);
            TW_CHECK_EQ(got.text, want.text);
            TW_CHECK_EQ(got.id, want.id);
            TW_CHECK_HEX(got.style, want.style);
            TW_CHECK_HEX(got.exStyle, 0ul);
            TW_CHECK_EQ(got.rect.left, want.rect.left);
            TW_CHECK_EQ(got.rect.top, want.rect.top);
            TW_CHECK_EQ(got.rect.right, want.rect.right);
            TW_CHECK_EQ(got.rect.bottom, want.rect.bottom);
            TW_CHECK(got.enabled);
            TW_CHECK(got.visible);
        }
        TW_CHECK_EQ(CheckState(Control(open, kDesktopCheck)), static_cast<int>(BST_CHECKED));
        TW_CHECK_EQ(CheckState(Control(open, kLaunchCheck)), static_cast<int>(BST_CHECKED));
        CancelAndExpectExit(open);
    }
    DeleteRegTree(HKEY_CURRENT_USER, kAppDefaultsKey);
}

// The note follows the major version Wine reports to this program's file name.
TW_CASE(setup, system_note)
{
    struct Row {
        const wchar_t* version;   // AppDefaults value; null for Wine's default
        const wchar_t* note;
    };
    const Row rows[] = {
        {nullptr, kNoteWin7},     // Wine's default is Windows 7 (6.1)
        {L"winxp", kNoteXp},      // 5.1
        {L"win2003", kNoteXp},    // 5.2
        {L"win2k", kNoteXp},      // 5.0
        {L"nt40", kNoteXp},       // 4.0
        {L"vista", kNoteWin7},    // 6.0 counts as new
        {L"win7", kNoteWin7},
        {L"win10", kNoteWin7},    // 10.0
    };
    const std::wstring exe = CopySetupTo(L"C:\\tw\\note");
    for (const Row& row : rows) {
        Context context(row.version ? row.version : L"Wine's default version");
        DeleteRegTree(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\TarnwhistleSetup.exe");
        if (row.version != nullptr) {
            SetWineVersionFor(L"TarnwhistleSetup.exe", row.version);
        }
        OpenWindow open = OpenSetup(Quote(exe));
        TW_CHECK_EQ(WindowText(Control(open, kStatus)), std::wstring(row.note));
        CancelAndExpectExit(open);
    }
    DeleteRegTree(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\TarnwhistleSetup.exe");
}

// No control has the keyboard focus until the first Tab; then Tab walks the
// six tab stops in creation order and wraps, skipping the static texts.
TW_CASE(setup, focus_and_tab_order)
{
    OpenWindow open = OpenSetup();
    HWND focus = FocusOf(open.window);
    TW_CHECK(focus == nullptr || focus == open.window);
    const int order[] = {kEdit, kBrowse, kDesktopCheck, kLaunchCheck, kInstall, kCancel,
                         kEdit, kBrowse, kDesktopCheck, kLaunchCheck, kInstall, kCancel, kEdit};
    int step = 0;
    for (int expected : order) {
        Context context(Format(L"Tab number %d", ++step));
        PressKey(open.window, VK_TAB);
        Settle(open.process);
        HWND now = FocusOf(open.window);
        TW_CHECK_EQ(now ? ControlId(now) : -1, expected);
    }
    CheckOnlyTheWindow(open);
    CancelAndExpectExit(open);
}

// Enter and Escape become commands 1 and 2, which the window ignores: the
// window stays, nothing changes, nothing is written.
TW_CASE(setup, enter_and_escape_do_nothing)
{
    struct Row {
        const wchar_t* label;
        int tabs;   // Tab presses that put the focus where the key is pressed
        UINT key;
    };
    const Row rows[] = {
        {L"Enter, nothing focused", 0, VK_RETURN},
        {L"Enter in the folder field", 1, VK_RETURN},
        {L"Enter on the desktop check box", 3, VK_RETURN},
        {L"Enter on the launch check box", 4, VK_RETURN},
        {L"Escape, nothing focused", 0, VK_ESCAPE},
        {L"Escape in the folder field", 1, VK_ESCAPE},
        {L"Escape on Browse", 2, VK_ESCAPE},
        {L"Escape on the desktop check box", 3, VK_ESCAPE},
        {L"Escape on Install", 5, VK_ESCAPE},
        {L"Escape on Cancel", 6, VK_ESCAPE}
    };
    for (const Row& row : rows) {
        Context context(row.label);
        const std::wstring before = StateSnapshot();
        OpenWindow open = OpenSetup();
        for (int i = 0; i < row.tabs; ++i) {
            PressKey(open.window, VK_TAB);
        }
        Settle(open.process);
        const std::wstring folder = WindowText(Control(open, kEdit));
        HWND focus = FocusOf(open.window);
        PressKey(open.window, row.key);
        Settle(open.process);
        CheckOnlyTheWindow(open);
        TW_CHECK(FocusOf(open.window) == focus);
        TW_CHECK_EQ(WindowText(Control(open, kEdit)), folder);
        TW_CHECK_EQ(CheckState(Control(open, kDesktopCheck)), static_cast<int>(BST_CHECKED));
        TW_CHECK_EQ(CheckState(Control(open, kLaunchCheck)), static_cast<int>(BST_CHECKED));
        TW_CHECK(IsEnabled(Control(open, kInstall)));
        CheckStateUnchanged(before, StateSnapshot());
        CancelAndExpectExit(open);
    }
}

// Browse opens the shell's folder picker over the window; cancelling it
// leaves the folder field as it was.
TW_CASE(setup, browse_cancel)
{
    OpenWindow open = OpenSetup();
    // A folder of the user's own, to see that the field is left, not reset.
    const std::wstring typed = L"D:\\自选\\Tarnwhistle";
    SetText(Control(open, kEdit), typed);
    HWND picker = OpenPicker(open);
    TW_CHECK(GetWindow(picker, GW_OWNER) == open.window);
    TW_CHECK(!IsEnabled(open.window));
    bool titled = false;
    for (const ControlInfo& child : Children(picker)) {
        if (child.text == L"选择安装位置") titled = true;
    }
    TW_CHECK(titled);
    ClosePicker(open, picker, IDCANCEL);
    TW_CHECK_EQ(WindowText(Control(open, kEdit)), typed);
    CancelAndExpectExit(open);
}

// A folder chosen in the picker becomes the field's whole text, exactly, with
// no product folder added.
TW_CASE(setup, browse_choose)
{
    const std::wstring folders[] = {
        L"C:\\Games",
        L"C:\\游戏\\塔恩维斯尔",
        L"C:\\My Games\\with space",
        ShellFolder(CSIDL_DESKTOPDIRECTORY),
    };
    for (const std::wstring& folder : folders) {
        Context context(folder);
        MakeDirs(folder);
        TW_REQUIRE(DirExists(folder));
        OpenWindow open = OpenSetup();
        HWND picker = OpenPicker(open);
        SelectInFolderPicker(open.process, picker, folder);
        ClosePicker(open, picker, IDOK);
        TW_CHECK_EQ(WindowText(Control(open, kEdit)), folder);
        CancelAndExpectExit(open);
    }
}

namespace {

// The icon drawn at its own size over a background of one colour; the
// pixels as 0x00RRGGBB, rows from the top.
std::vector<uint32_t> DrawnOver(HICON icon, int size, uint32_t background)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    TW_REQUIRE(dc != nullptr && bitmap != nullptr && bits != nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    uint32_t* pixels = static_cast<uint32_t*>(bits);
    std::fill(pixels, pixels + size * size, background);
    TW_CHECK(DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
    GdiFlush();
    std::vector<uint32_t> out(pixels, pixels + size * size);
    for (uint32_t& pixel : out) pixel &= 0x00FFFFFF;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

}  // namespace

// The program's icon as the system reads it from the installer's file: for
// each size that the window, the taskbar and Explorer ask for, the system's
// choice from icon group 1 is the image of that size, an uncompressed DIB up
// to 48 pixels (the kind Windows XP reads) and PNG at 256, and drawn over two
// backgrounds its corners stay clear, its middle is covered, and its edges
// blend with what lies under them (the alpha channel, not just the mask).
TW_CASE(setup, icon_images)
{
    HMODULE module = LoadLibraryExW(SetupExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    TW_REQUIRE(module != nullptr);
    HRSRC groupFound = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    TW_REQUIRE(groupFound != nullptr);
    auto* group = static_cast<BYTE*>(LockResource(LoadResource(module, groupFound)));
    TW_REQUIRE(group != nullptr);
    std::vector<int> ids;
    for (int size : {16, 24, 32, 48, 256}) {
        Context row(Format(L"%d pixels", size));
        const int id = LookupIconIdFromDirectoryEx(group, TRUE, size, size, LR_DEFAULTCOLOR);
        TW_CHECK(id != 0);
        TW_CHECK(std::find(ids.begin(), ids.end(), id) == ids.end());
        ids.push_back(id);
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
        if (found == nullptr) {
            TW_FAIL(L"no icon image of that number");
            continue;
        }
        auto* data = static_cast<BYTE*>(LockResource(LoadResource(module, found)));
        const DWORD length = SizeofResource(module, found);
        TW_REQUIRE(data != nullptr && length > 40);
        const bool png = memcmp(data, "\x89PNG", 4) == 0;
        TW_CHECK_EQ(png, size == 256);
        if (!png) {
            const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(data);
            TW_CHECK_EQ(header->biSize, DWORD(sizeof(BITMAPINFOHEADER)));
            TW_CHECK_EQ(header->biWidth, LONG(size));
            TW_CHECK_EQ(header->biHeight, LONG(2 * size));
            TW_CHECK_EQ(header->biBitCount, WORD(32));
        }
        HICON icon = CreateIconFromResourceEx(data, length, TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
        if (icon == nullptr) {
            TW_FAIL(L"the system does not read the image");
            continue;
        }
        const std::vector<uint32_t> overRed = DrawnOver(icon, size, 0x00FF0000);
        const std::vector<uint32_t> overGreen = DrawnOver(icon, size, 0x0000FF00);
        DestroyIcon(icon);
        const int middle = (size / 2) * size + size / 2;
        TW_CHECK_HEX(overRed[0], 0x00FF0000u);
        TW_CHECK_HEX(overGreen[0], 0x0000FF00u);
        TW_CHECK_HEX(overRed[size * size - 1], 0x00FF0000u);
        TW_CHECK_EQ(overRed[middle], overGreen[middle]);
        unsigned blended = 0;
        for (size_t i = 0; i < overRed.size(); ++i) {
            if (overRed[i] != overGreen[i] && overRed[i] != 0x00FF0000u && overGreen[i] != 0x0000FF00u) {
                ++blended;
            }
        }
        Log(Format(L"%d px: image %d, %ls, %lu bytes, %u edge pixels blended", size, id,
                   png ? L"PNG" : L"DIB", length, blended));
        TW_CHECK(blended > 0u);
    }
    FreeLibrary(module);
}
