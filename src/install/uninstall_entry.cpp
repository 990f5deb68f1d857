#include "install/uninstall_entry.h"

#include "ground/product.h"
#include "install/install_size.h"
#include "install/uninstall_entry_command.h"
#include "installation/install_paths.h"

#include <windows.h>

static UninstallCommand s_uninstallCommand;

static bool SetStringValue(HKEY key, const wchar_t* name, const wchar_t* text)
{
    // The byte count includes the terminator: readers that trust the stored
    // size then get a terminated string.
    const DWORD bytes = (TextLength(text) + 1) * sizeof(wchar_t);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
}

static bool SetDwordValue(HKEY key, const wchar_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

bool WriteUninstallEntry(const InstallPaths& paths)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Under HKEY_CURRENT_USER: a per-user entry needs no administrator rights
    // and the program list shows it to this user only.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kUninstallKeyPath, 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
        return false;
    }
    ComposeUninstallCommand(s_uninstallCommand, paths.uninstallerPath.text);

    // Every value is written even after one fails: what stands is then as
    // complete as it can be, and the run says it is not.
    bool written = true;
    written &= SetStringValue(key, L"DisplayVersion", kDisplayVersion);
    written &= SetStringValue(key, L"Publisher", kPublisher);
    written &= SetStringValue(key, L"InstallLocation", paths.installDir.text);
    written &= SetStringValue(key, L"DisplayIcon", paths.mainExePath.text);
    written &= SetStringValue(key, L"UninstallString", s_uninstallCommand.text);
    // The product has no change or repair action to offer.
    written &= SetDwordValue(key, L"NoModify", 1);
    written &= SetDwordValue(key, L"NoRepair", 1);
    // The program list shows this as the product's size: kibibytes, what the
    // install wrote, rounded up.
    written &= SetDwordValue(key, L"EstimatedSize", static_cast<DWORD>((InstallBytes() + 1023) >> 10));
    // The program list shows a key only with its name: written last, and only
    // after the rest, so that a run stopped or failed part way through the
    // values never lists an entry without the command that uninstalls it.
    written = written && SetStringValue(key, L"DisplayName", kDisplayName);
    RegCloseKey(key);
    return written;
}
