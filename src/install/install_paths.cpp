#include "install/install_paths.h"

#include "core/product.h"

void ComposeInstallPaths(InstallPaths& paths)
{
    paths.mainExePath.join(paths.installDir.text, kMainExeName);
    paths.uninstallerPath.join(paths.installDir.text, kUninstallerName);
}
