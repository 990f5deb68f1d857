#include "install/uninstall_entry_command.h"

#include "ground/product.h"

void ComposeUninstallCommand(UninstallCommand& out, const wchar_t* uninstallerPath)
{
    out.assign(L"\"");
    out.append(uninstallerPath);
    out.append(L"\" ");
    out.append(kUninstallFlag);
}
