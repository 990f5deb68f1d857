#include "uninstall/uninstall.h"

#include <windows.h>

#include "ground/bounded_text.h"
#include "ground/product.h"
#include "ground/texts.h"
#include "installation/earlier_version.h"
#include "installation/folder_identity.h"
#include "installation/folder_rules.h"
#include "installation/install_paths.h"
#include "installation/installation_folder.h"
#include "installation/owned_removal.h"
#include "installation/product_in_use.h"
#include "installation/removal_command.h"
#include "installation/shortcut_location.h"
#include "installation/side_files.h"
#include "installation/stopped_run.h"
#include "system/own_path.h"
#include "system/payload_resource.h"
#include "system/program.h"
#include "uninstall/removal_folder.h"

namespace {

PathText s_ownPath;
PathText s_installFolder;
PathText s_tempFolder;
PathText s_systemFolder;
PathBuffer s_path;
PathBuffer s_interpreter;
RemovalCommand s_commandLine;

// True when no shortcut of ours is left there.
bool DeleteShortcutIn(ShellFolder folder)
{
    if (!ComposeShortcutPath(folder, s_path)) {
        return true;
    }
    DeleteFileW(s_path.text);
    return GetFileAttributesW(s_path.text) == INVALID_FILE_ATTRIBUTES;
}

// True when no entry is left.
bool DeleteEntry()
{
    const LONG deleted = RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKeyPath);
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

// ---- whose entry ------------------------------------------------------------------

// Room for the longest folder the installer takes and its terminator, with
// one unit to spare for a value stored without one.
wchar_t s_location[kPathCapacity + 1];

enum EntryOwner {
    kEntryOfThisFolder,
    // No entry, or one without "InstallLocation": it speaks of no other
    // installation.
    kNoEntry,
    // One naming another folder, or one that cannot be read.
    kEntryOfAnotherFolder
};

// "InstallLocation" holds the folder as the user typed it, so the letters
// prove nothing: "C:/Games//Tarn/", an 8.3 short name or "ärger" for the
// folder "Ärger" all name this folder. It is this folder's when the system
// opens both as one folder; a value that is no full path (one edited in the
// registry, say) would be resolved against the working folder and names
// none.
EntryOwner ReadEntryOwner()
{
    HKEY key = nullptr;
    LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKeyPath, 0, KEY_QUERY_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND) {
        return kNoEntry;
    }
    if (opened != ERROR_SUCCESS) {
        return kEntryOfAnotherFolder;
    }
    DWORD type = REG_NONE;
    DWORD size = sizeof s_location - sizeof s_location[0];
    LONG read = RegQueryValueExW(key, L"InstallLocation", nullptr, &type,
                                 reinterpret_cast<BYTE*>(s_location), &size);
    RegCloseKey(key);
    if (read == ERROR_FILE_NOT_FOUND) {
        return kNoEntry;
    }
    if (read != ERROR_SUCCESS || type != REG_SZ) {
        return kEntryOfAnotherFolder;
    }
    // A stored string need not carry its terminator.
    s_location[size / sizeof s_location[0]] = 0;
    if (!IsUsableInstallFolder(s_location) || !NameSameFolder(s_location, s_installFolder.text)) {
        return kEntryOfAnotherFolder;
    }
    return kEntryOfThisFolder;
}

// ---- which files are ours ------------------------------------------------------------

const wchar_t* s_ownName;

// The running uninstaller's own file is left to the delayed removal.
bool IsOwnFile(const wchar_t* name)
{
    return equalsIgnoringAsciiCase(name, s_ownName);
}

// The install folder the removal walks, and what it learns on the way.
OwnedFolder s_removal;

bool ReachEntry(const ArchiveEntry& entry)
{
    return ReachOwnedPath(s_removal, s_path, entry.name);
}

// ---- removal ---------------------------------------------------------------------------

// Set when a file of ours could not be deleted and is still there.
bool s_filesLeft;

// The main program is left for last: it is what marks the folder as an
// installation, so while it stays, the uninstall can be run again.
bool DeleteEntryFile(void*, const ArchiveEntry& entry)
{
    if (IsOwnFile(entry.name)) {
        return true;
    }
    if (ReachDataFolder(s_removal, s_path, entry.name) && !RemoveDataFolder(s_removal, s_path)) {
        s_filesLeft = true;
    }
    if (equalsIgnoringAsciiCase(entry.name, kMainExeName)) {
        return true;
    }
    if (ReachEntry(entry) && !DeleteOwnedFileUnconfirmed(s_path.text)) {
        s_filesLeft = true;
    }
    return true;
}

// Climbing from every entry's folder, after all the files are gone, reaches
// each folder again right after its last sub-folder went away. On the way
// each file counts as deleted only once it is seen gone.
bool RemoveEntryFolders(void*, const ArchiveEntry& entry)
{
    if (IsOwnFile(entry.name) || equalsIgnoringAsciiCase(entry.name, kMainExeName)) {
        return true;
    }
    if (ReachEntry(entry) && !RemoveFoldersAndConfirmGone(s_removal, s_path)) {
        s_filesLeft = true;
    }
    return true;
}

// An install stopped part way can leave its new uninstaller beside this one
// (".new"), or an earlier one moved aside (".old"). A whole one carries the
// archive its version wrote from: the files under names this archive does
// not carry that still hold that archive's bytes are that version's, and go
// with it (the rest are this archive's, or the player's). True when every
// leftover of ours is gone.
PathBuffer s_sidePath;

bool RemoveInstallLeftovers()
{
    const bool newGone = RemoveLeftoverVersions(s_installFolder.text, kSideNew, s_sidePath, nullptr);
    return RemoveLeftoverVersions(s_installFolder.text, kSideOld, s_sidePath, nullptr) && newGone;
}

// The installer's own file list is the archive it carried, which this copy
// carries too: those names, and nothing else, are deleted, the main program
// aside (RemoveMainProgram). True when every one of them is gone.
bool RemoveOwnedFiles()
{
    // A stopped install's side files first: its files put back, or its
    // version's taken away, so that nothing of it is left (installation/stopped_run.h).
    s_filesLeft = !RecoverStoppedRun(s_installFolder.text, nullptr, nullptr);
    BeginOwnedRemoval(s_removal, s_installFolder.text);
    if (WalkPayload(g_module, DeleteEntryFile, nullptr) != kArchiveComplete) {
        s_filesLeft = true;
    }
    WalkPayload(g_module, RemoveEntryFolders, nullptr);
    if (!RemoveInstallLeftovers()) {
        s_filesLeft = true;
    }
    return !s_filesLeft;
}

// Last of all: while it stays, the shortcuts have a program to start.
bool RemoveMainProgram()
{
    s_path.join(s_installFolder.text, kMainExeName);
    return DeleteOwnedFile(s_path.text);
}

// The entry as the installer wrote it, for an uninstall that has to stop
// after deleting it: the installed-programs list can then run it again.
InstallPaths s_entryPaths;

void PutEntryBack()
{
    s_entryPaths.installDir.assign(s_location);
    ComposeInstallPaths(s_entryPaths);
    WriteUninstallEntry(s_entryPaths);
}

// ---- the delayed removal ------------------------------------------------------------------

// The name this uninstaller retires itself to (RetireOwnFile), claimed like
// the side names: the first of "Uninstall.exe.delete" to
// "Uninstall.exe.delete9" under which nothing stands once a leftover of ours
// there (an earlier removal's that did not get to it) is deleted. A file of
// another program's, or a folder, under such a name is never touched.
PathBuffer s_retiredPath;

// A second name of the running uninstaller's own file beside it: an
// upgrade stopped between giving the earlier uninstaller a hard link and
// replacing it leaves "Uninstall.exe.old" as the same file as
// "Uninstall.exe". Neither name can be deleted while the file runs; the
// removal deletes both. Null when there is none.
PathBuffer s_secondName;

const wchar_t* NameInFolder(const PathBuffer& path)
{
    return path.text + TextLastBackslash(path.text) + 1;
}

const wchar_t* FindSecondName()
{
    for (unsigned k = 0; k < 2; ++k) {
        const SideKind kind = k == 0 ? kSideNew : kSideOld;
        for (unsigned i = 0; i < kUninstallerSideNames; ++i) {
            ComposeSideName(s_secondName, s_installFolder.text, kind, i);
            if (GetFileAttributesW(s_secondName.text) != INVALID_FILE_ATTRIBUTES &&
                NameSameFile(s_secondName.text, s_ownPath.text)) {
                return NameInFolder(s_secondName);
            }
        }
    }
    return nullptr;
}

// The uninstaller cannot delete its own file while it runs; a hidden
// interpreter waits until it has ended, then deletes it and removes the
// folder if nothing else is left in it. The line is composed before anything
// is changed (only a leftover of ours under a retired name may go): an
// uninstall that could not end with it must not begin.
bool ComposeDelayedRemoval()
{
    UINT systemLength = GetSystemDirectoryW(s_systemFolder.text, kPathCapacity);
    if (systemLength == 0 || systemLength >= kPathCapacity) {
        return false;
    }
    // Named by its full path, never searched for: the search would begin in
    // this program's own folder, which may be any folder at all.
    s_interpreter.join(s_systemFolder.text, L"cmd.exe");
    RemoveCopyLeftovers(s_installFolder.text, nullptr, kSideRetired);
    if (!ClaimSideName(s_retiredPath, s_installFolder.text, kSideRetired, nullptr)) {
        return false;
    }
    return ComposeRemovalCommand(s_commandLine, s_systemFolder.text, s_installFolder.text,
                                 NameInFolder(s_retiredPath), FindSecondName());
}

// The removal's process, held until this uninstall is through.
HANDLE s_removalProcess;

bool StartDelayedRemoval()
{
    // The temporary folder as the working folder keeps the interpreter out of
    // the folder it is to remove; a folder that is some process's working
    // folder cannot be removed.
    DWORD tempLength = GetTempPathW(kPathCapacity, s_tempFolder.text);
    const wchar_t* workingDir =
        (tempLength >= 1 && tempLength < kPathCapacity) ? s_tempFolder.text : nullptr;

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (!CreateProcessW(s_interpreter.text, s_commandLine.text, nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, workingDir, &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    s_removalProcess = info.hProcess;
    return true;
}

// An uninstall that stops before its file has its retired name leaves
// nothing for the removal to do.
void StopDelayedRemoval()
{
    TerminateProcess(s_removalProcess, 0);
    CloseHandle(s_removalProcess);
}

// The removal deletes the uninstaller under a name of its own, never
// "Uninstall.exe": an install made into this folder before the removal runs
// writes a new "Uninstall.exe", which must stay. A running program's file
// can be renamed, though not deleted, on Windows as under Wine. The name was
// found free; whatever has come to stand there since is not ours and is not
// replaced. The removal is already waiting when the name changes: should
// this process end right here, it still goes.
bool RetireOwnFile()
{
    return MoveFileExW(s_ownPath.text, s_retiredPath.text, 0) != 0;
}

void ShowFilesLeftBox()
{
    MessageBoxW(nullptr, kUninstallMessageFilesLeft, kUninstallCaption, MB_ICONWARNING | MB_OK);
}

}  // namespace

void RunUninstall()
{
    if (MessageBoxW(nullptr, kUninstallQuestion, kUninstallCaption,
                    MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON1) != IDYES) {
        return;
    }

    // Whether the path came whole is the folder rules' to judge.
    unsigned ownLength = 0;
    ReadOwnPath(s_ownPath, &ownLength);
    if (!DeriveInstallFolder(s_ownPath.text, ownLength, s_installFolder, &s_ownName)) {
        return;
    }
    // A folder that holds the product's main program beside this very
    // uninstaller is an installation; so is the folder the entry names, with
    // its uninstaller, when the main program has gone (a virus scanner took
    // it, an earlier uninstall was stopped after deleting it). A copy
    // anywhere else (the setup program started with the flag from a downloads
    // folder, say) has nothing of its own to remove, and the entry and
    // shortcuts are another installation's.
    EntryOwner owner = ReadEntryOwner();
    if (owner != kEntryOfThisFolder && !IsInstallationFolder(s_installFolder.text)) {
        return;
    }

    if (ProductInUse(s_installFolder.text)) {
        MessageBoxW(nullptr, kUninstallMessageGameRunning, kUninstallCaption,
                    MB_ICONWARNING | MB_OK);
        return;
    }
    // Whatever stops the uninstall here leaves the entry, the main program
    // and this uninstaller in place, so that the installed-programs list can
    // run it again and finish; the user is told. A shortcut that stays keeps
    // the program it starts, and the entry to run this again.
    const bool ownsEntry = owner != kEntryOfAnotherFolder;
    if (!ComposeDelayedRemoval() || !RemoveOwnedFiles()) {
        ShowFilesLeftBox();
        return;
    }
    if (ownsEntry) {
        const bool desktopGone = DeleteShortcutIn(kShellDesktop);
        if (!DeleteShortcutIn(kShellPrograms) || !desktopGone) {
            ShowFilesLeftBox();
            return;
        }
    }
    if (!StartDelayedRemoval()) {
        ShowFilesLeftBox();
        return;
    }
    // In this order a stop at any step (a crash, a power cut) leaves no entry
    // that starts an uninstaller no longer there, and no shortcut to a
    // program no longer there: the entry before this file's new name, the
    // main program last. What such a stop leaves, the installer run again
    // into the folder takes over.
    if (ownsEntry && !DeleteEntry()) {
        StopDelayedRemoval();
        ShowFilesLeftBox();
        return;
    }
    if (!RetireOwnFile()) {
        if (owner == kEntryOfThisFolder) {
            PutEntryBack();
        }
        StopDelayedRemoval();
        ShowFilesLeftBox();
        return;
    }
    CloseHandle(s_removalProcess);
    if (!RemoveMainProgram()) {
        ShowFilesLeftBox();
    }
}
