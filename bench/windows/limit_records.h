// What an installer of this kind must write besides the files, for the
// limits built with LIMIT_RECORDS: the per-user entry in the installed
// programs list (the installer's eight values, under a key of the bench's
// own) and one shortcut in the start menu's Programs folder, saved through
// the shell's link object as the installer saves its own; the delete limit
// deletes the shortcut's file and the key. On the demo payload these cost
// several times what its 30 KiB of files do, so the limit without them says
// little there.
//
// These two time themselves: loading the shell's and COM's libraries is most
// of their start under Wine (about 190 ms, against 35 ms for an empty
// program), and its spread from run to run is larger than all their work on
// the demo payload. So each takes the clock once its libraries are loaded
// and its apartment entered (the installer enters one before its window
// shows), reads it again when its work is done, and ends with the time
// between in microseconds as its exit code. A failure ends with a code from
// 2 to 7, which no run's time can be.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

namespace limit {

const wchar_t kRecordsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarnLimit";
const wchar_t kRecordsLinkName[] = L"\\TarnLimit.lnk";

LARGE_INTEGER g_clockStart;

inline void StartClock()
{
    QueryPerformanceCounter(&g_clockStart);
}

inline UINT ElapsedMicroseconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    double us = 1e6 * static_cast<double>(now.QuadPart - g_clockStart.QuadPart) /
                static_cast<double>(frequency.QuadPart);
    return us < 8.0 ? 8u : static_cast<UINT>(static_cast<int>(us));
}

// Ends the process with run's failure code, or with the microseconds it took.
inline void RunTimed(int (*run)())
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    StartClock();
    int result = run();
    UINT elapsed = ElapsedMicroseconds();
    CoUninitialize();
    ExitProcess(result != 0 ? static_cast<UINT>(result) : elapsed);
}

wchar_t g_linkPath[1200];
wchar_t g_mainExe[1200];

inline void SetText(HKEY key, const wchar_t* name, const wchar_t* text)
{
    DWORD units = 0;
    while (text[units]) {
        ++units;
    }
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   (units + 1) * sizeof(wchar_t));
}

inline void SetNumber(HKEY key, const wchar_t* name, DWORD value)
{
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

inline bool LinkPath()
{
    if (SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, g_linkPath) != S_OK) {
        return false;
    }
    unsigned at = 0;
    while (g_linkPath[at]) {
        ++at;
    }
    for (const wchar_t* p = kRecordsLinkName; *p && at < 1199; ++p) {
        g_linkPath[at++] = *p;
    }
    g_linkPath[at] = 0;
    return true;
}

// The install folder is g_path's first `rootLength` units (with its '\').
inline bool WriteRecords(unsigned rootLength)
{
    unsigned at = 0;
    for (; at < rootLength; ++at) {
        g_mainExe[at] = g_path[at];
    }
    for (const wchar_t* p = L"Tarnwhistle.exe"; *p; ++p) {
        g_mainExe[at++] = *p;
    }
    g_mainExe[at] = 0;
    g_path[rootLength - 1] = 0;

    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecordsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    SetText(key, L"DisplayName", L"TarnLimit");
    SetText(key, L"DisplayVersion", L"2.2.0");
    SetText(key, L"Publisher", L"Bench");
    SetText(key, L"InstallLocation", g_path);
    SetText(key, L"DisplayIcon", g_mainExe);
    SetText(key, L"UninstallString", g_mainExe);
    SetNumber(key, L"NoModify", 1);
    SetNumber(key, L"NoRepair", 1);
    RegCloseKey(key);

    IShellLinkW* link = nullptr;
    if (!LinkPath() ||
        FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return false;
    }
    link->SetPath(g_mainExe);
    link->SetWorkingDirectory(g_path);
    link->SetIconLocation(g_mainExe, 0);
    link->SetDescription(L"TarnLimit");
    IPersistFile* file = nullptr;
    bool saved = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                 SUCCEEDED(file->Save(g_linkPath, TRUE));
    if (file) {
        file->Release();
    }
    link->Release();
    return saved;
}

inline bool DeleteRecords()
{
    return LinkPath() && DeleteFileW(g_linkPath) &&
           RegDeleteKeyW(HKEY_CURRENT_USER, kRecordsKey) == ERROR_SUCCESS;
}

}  // namespace limit
