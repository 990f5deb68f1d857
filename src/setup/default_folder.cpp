#include "setup/default_folder.h"

#include "ground/product.h"

void ComposeDefaultInstallDir(PathBuffer& out, const wchar_t* localAppData)
{
    if (localAppData != nullptr && localAppData[0] != 0) {
        out.join(localAppData, kDefaultSubdir);
    } else {
        out.assign(kFallbackInstallDir);
    }
}
