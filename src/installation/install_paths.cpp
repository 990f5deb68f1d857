#include "installation/install_paths.h"

#include "ground/product.h"

void ComposeInstallPaths(InstallPaths& paths)
{
    paths.mainExePath.join(paths.installDir.text, kMainExeName);
    paths.uninstallerPath.join(paths.installDir.text, kUninstallerName);
}
