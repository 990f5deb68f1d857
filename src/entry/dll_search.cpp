#include "entry/dll_search.h"

#include <windows.h>

// Not in the XP-era headers this program is compiled against.
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

typedef BOOL(WINAPI* SetDefaultDllDirectoriesProc)(DWORD);
typedef BOOL(WINAPI* SetDllDirectoryProc)(LPCWSTR);

// FARPROC is declared as taking no arguments; going through a plain function
// pointer type first tells the compiler the change of type is deliberate.
template <typename Proc>
Proc FindKernelProc(HMODULE kernel, const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

}  // namespace

void RestrictLibrarySearch()
{
#ifndef TARNWHISTLE_KEEP_DEFAULT_DLL_SEARCH
    // Both functions are looked up at run time: a static import of either
    // would stop the program from starting on Windows XP, which has neither
    // SetDefaultDllDirectories nor, before Service Pack 1, SetDllDirectoryW.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return;
    }
    // Windows 8 and later, and Windows Vista and 7 with update KB2533623:
    // search only the system folder, leaving out the program's folder too.
    SetDefaultDllDirectoriesProc setDefaultDllDirectories =
        FindKernelProc<SetDefaultDllDirectoriesProc>(kernel, "SetDefaultDllDirectories");
    if (setDefaultDllDirectories != nullptr &&
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        return;
    }
    // Windows XP SP1 to an unpatched Windows 7: an empty text removes the
    // working folder from the search. The program's own folder stays first in
    // the order there; no call of these systems can take it out.
    SetDllDirectoryProc setDllDirectory = FindKernelProc<SetDllDirectoryProc>(kernel, "SetDllDirectoryW");
    if (setDllDirectory != nullptr) {
        setDllDirectory(L"");
    }
#endif
}
