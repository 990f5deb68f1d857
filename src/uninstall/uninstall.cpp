#include "uninstall/uninstall.h"

#include <windows.h>
#include <shlobj.h>

#include "core/bounded_text.h"
#include "core/payload_resource.h"
#include "core/product.h"
#include "core/program.h"
#include "uninstall/install_folder.h"
#include "uninstall/owned_files.h"
#include "uninstall/removal_command.h"

namespace {

inline constexpr unsigned kFolderCapacity = 1024;

wchar_t s_ownPath[kFolderCapacity];
FolderText s_installFolder;
BoundedText<kFolderCapacity> s_shellFolder;
BoundedText<kFolderCapacity> s_tempFolder;
BoundedText<kFolderCapacity> s_systemFolder;
PathBuffer s_path;
PathBuffer s_interpreter;
RemovalCommand s_commandLine;

void DeleteShortcutIn(int csidl)
{
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, s_shellFolder.text) != S_OK ||
        s_shellFolder.text[0] == 0) {
        return;
    }
    s_path.join(s_shellFolder.text, kShortcutName);
    DeleteFileW(s_path.text);
}

bool IsFile(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Set when a file of ours could not be deleted and is still there.
bool s_filesLeft;

void DeleteOwnedFile(const wchar_t* path)
{
    if (DeleteFileW(path)) {
        return;
    }
    DWORD attributes = GetFileAttributesW(path);
    // Gone already, or a folder now stands under the name: nothing of ours.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;
    }
    // The system refuses to delete a read-only file; the installer wrote it
    // without the attribute, so it was set later, and the file goes like the
    // rest. Without this, every later uninstall would stop at it too.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL) && DeleteFileW(path)) {
        return;
    }
    s_filesLeft = true;
}

// The main program is left for last: it is what marks the folder as an
// installation, so while it stays, the uninstall can be run again.
bool DeleteEntryFile(void*, const ArchiveEntry& entry)
{
    if (equalsIgnoringAsciiCase(entry.name, kMainExeName)) {
        return true;
    }
    if (ComposeOwnedPath(s_path, s_installFolder.text, entry.name)) {
        DeleteOwnedFile(s_path.text);
    }
    return true;
}

// RemoveDirectoryW only ever removes an empty folder, so a folder that holds
// anything the installer did not write survives with all of it, and so do
// the folders above it. Climbing from every entry's folder, after all the
// files are gone, reaches each folder again right after its last sub-folder
// went away.
bool RemoveEntryFolders(void*, const ArchiveEntry& entry)
{
    if (!ComposeOwnedPath(s_path, s_installFolder.text, entry.name)) {
        return true;
    }
    unsigned folderLength = s_installFolder.length();
    while (CutToParentInside(s_path, folderLength)) {
        if (!RemoveDirectoryW(s_path.text)) {
            break;
        }
    }
    return true;
}

// The installer's own file list is the archive it carried, which this copy
// carries too: those names, and nothing else, are deleted. True when every
// one of them is gone. A walk that stops early (an unreadable or damaged
// archive) or a file that cannot be deleted (one the running game holds)
// leaves the main program in place, so the folder still counts as an
// installation for a second try.
bool RemoveOwnedFiles()
{
    s_filesLeft = false;
    if (WalkPayload(g_module, DeleteEntryFile, nullptr) != kArchiveComplete) {
        s_filesLeft = true;
    }
    if (!s_filesLeft) {
        s_path.join(s_installFolder.text, kMainExeName);
        DeleteOwnedFile(s_path.text);
    }
    WalkPayload(g_module, RemoveEntryFolders, nullptr);
    return !s_filesLeft;
}

// The uninstaller cannot delete its own file while it runs; a hidden
// interpreter waits until it has ended, then deletes it and removes the
// folder if nothing else is left in it.
void StartDelayedRemoval(const wchar_t* ownName)
{
    UINT systemLength = GetSystemDirectoryW(s_systemFolder.text, kFolderCapacity);
    if (systemLength == 0 || systemLength >= kFolderCapacity) {
        return;
    }
    // Named by its full path, never searched for: the search would begin in
    // this program's own folder, which may be any folder at all.
    s_interpreter.join(s_systemFolder.text, L"cmd.exe");
    if (!ComposeRemovalCommand(s_commandLine, s_systemFolder.text, s_installFolder.text, ownName)) {
        return;
    }
    // The temporary folder as the working folder keeps the interpreter out of
    // the folder it is to remove; a folder that is some process's working
    // folder cannot be removed.
    DWORD tempLength = GetTempPathW(kFolderCapacity, s_tempFolder.text);
    const wchar_t* workingDir =
        (tempLength >= 1 && tempLength < kFolderCapacity) ? s_tempFolder.text : nullptr;

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (CreateProcessW(s_interpreter.text, s_commandLine.text, nullptr, nullptr, FALSE,
                       CREATE_NO_WINDOW, nullptr, workingDir, &startup, &info)) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
}

}  // namespace

void RunUninstall()
{
    if (MessageBoxW(nullptr, L"确定要卸载 塔恩维斯尔 吗？", L"卸载 塔恩维斯尔",
                    MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON1) != IDYES) {
        return;
    }

    DWORD ownLength = GetModuleFileNameW(nullptr, s_ownPath, kFolderCapacity);
    // Windows XP leaves a cut result unterminated.
    s_ownPath[kFolderCapacity - 1] = 0;
    const wchar_t* ownName = nullptr;
    bool installed = DeriveInstallFolder(s_ownPath, ownLength, s_installFolder, &ownName);

    DeleteShortcutIn(CSIDL_DESKTOPDIRECTORY);
    DeleteShortcutIn(CSIDL_PROGRAMS);

    // Only a folder that holds the product's main program is an installation:
    // an uninstaller copied anywhere else clears nothing there.
    if (installed) {
        s_path.join(s_installFolder.text, kMainExeName);
        installed = IsFile(s_path.text);
    }
    if (installed && !RemoveOwnedFiles()) {
        // Some file of ours is in use, most likely by the game itself. The
        // entry and the uninstaller stay with the main program, so that the
        // installed-programs list can run the uninstall again once the game
        // has ended, and finish it.
        return;
    }
    RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKeyPath);
    if (installed) {
        StartDelayedRemoval(ownName);
    }
}
