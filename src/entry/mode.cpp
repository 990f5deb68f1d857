#include "entry/mode.h"

#include "ground/product.h"

bool IsUninstallCommandLine(const wchar_t* commandLine)
{
    if (commandLine == nullptr) {
        return false;
    }
    // Restarting one unit after the start of a partial match (not after its
    // end) is what lets "---uninstall" match; the inner loop stops at the
    // line's terminator because no flag unit is 0.
    for (const wchar_t* start = commandLine; *start != 0; ++start) {
        unsigned i = 0;
        while (kUninstallFlag[i] != 0 && start[i] == kUninstallFlag[i]) {
            ++i;
        }
        if (kUninstallFlag[i] == 0) {
            return true;
        }
    }
    return false;
}
