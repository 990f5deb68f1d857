// A library that only leaves a mark: loaded into a process, it writes a file
// named after itself into the folder given by TW_PLANT_MARK_DIR. Copied under
// the name of a library that the installer loads on demand, it shows whether
// the installer's folder is searched.
#include <windows.h>

static void LeaveMark(HINSTANCE self)
{
    wchar_t folder[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"TW_PLANT_MARK_DIR", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH - 1) {
        return;
    }
    wchar_t own[MAX_PATH];
    DWORD ownLength = GetModuleFileNameW(self, own, MAX_PATH);
    if (ownLength == 0 || ownLength >= MAX_PATH) {
        return;
    }
    const wchar_t* name = own;
    for (const wchar_t* p = own; *p != 0; ++p) {
        if (*p == L'\\') {
            name = p + 1;
        }
    }
    wchar_t mark[2 * MAX_PATH + 16];
    lstrcpyW(mark, folder);
    lstrcatW(mark, L"\\");
    lstrcatW(mark, name);
    lstrcatW(mark, L".loaded");
    HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, own, ownLength * sizeof(wchar_t), &written, nullptr);
        CloseHandle(file);
    }
}

// Returning FALSE makes the loader give up on this file; a program that looks
// the library up again then gets the real one, so the mark is all that stays.
extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        LeaveMark(self);
    }
    return FALSE;
}
