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

bool DeleteEntryFile(void*, const ArchiveEntry& entry)
{
    if (ComposeOwnedPath(s_path, s_installFolder.text, entry.name)) {
        DeleteFileW(s_path.text);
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
// carries too: those names, and nothing else, are deleted. A walk that stops
// early (an unreadable or damaged archive) leaves the rest in place, and any
// file left keeps its folder, so nothing is lost that is not ours.
void RemoveOwnedFiles()
{
    WalkPayload(g_module, DeleteEntryFile, nullptr);
    WalkPayload(g_module, RemoveEntryFolders, nullptr);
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
    RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKeyPath);

    // Only a folder that holds the product's main program is an installation:
    // an uninstaller copied anywhere else clears nothing there.
    if (!installed) {
        return;
    }
    s_path.join(s_installFolder.text, kMainExeName);
    if (!IsFile(s_path.text)) {
        return;
    }
    RemoveOwnedFiles();
    StartDelayedRemoval(ownName);
}
