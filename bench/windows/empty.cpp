// The cheapest Win32 program: what starting and ending a process costs under
// Wine, subtracted from the write limit's time.
#include <windows.h>

extern "C" void __stdcall BenchEntry()
{
    ExitProcess(0);
}
