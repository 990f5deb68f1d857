// install_alone: the install run by a program that is no window. It links the
// product's ground, system, installation and install folders and nothing of
// the window, and hands InstallProduct a report of its own that stops the run
// at a chosen point, as Cancel would:
//
//   install_alone <folder> look <n>    the n-th look at the report says stop
//   install_alone <folder> count <n>   the first look after n bytes were
//                                      counted says stop
//
// It prints each status the run shows ("status working", "status done",
// "status failed", "status other"), the progress total and what was counted,
// and ends with the outcome as its exit code (0 unchanged, 1 failed,
// 2 stopped, 3 done; 9 bad usage). Only stops are asked for: every other end
// shows a box, which no one here would answer.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "ground/texts.h"
#include "install/install_sequence.h"
#include "system/program.h"

HINSTANCE g_module;

static bool s_byCount;
static ULONGLONG s_stopAt;
static ULONGLONG s_looks;
static ULONGLONG s_total;
static ULONGLONG s_counted;
static bool s_stoppable = true;
static bool s_stopped;

static bool KeepAnswering()
{
    ++s_looks;
    if (s_stoppable && (s_byCount ? s_counted >= s_stopAt : s_looks >= s_stopAt)) {
        s_stopped = true;
    }
    return !(s_stoppable && s_stopped);
}

static bool StopRequested()
{
    return s_stopped;
}

static void EndStoppable()
{
    s_stoppable = false;
}

static void ShowStatus(const wchar_t* text)
{
    const char* name = lstrcmpW(text, kStatusWorking) == 0 ? "working"
                       : lstrcmpW(text, kStatusDone) == 0  ? "done"
                       : lstrcmpW(text, kStatusFailed) == 0 ? "failed"
                                                            : "other";
    printf("status %s\n", name);
}

static void BeginProgress(const wchar_t*, ULONGLONG total)
{
    s_total = total;
}

static void CountProgress(DWORD bytes)
{
    s_counted += bytes;
}

int wmain(int argc, wchar_t** argv)
{
    g_module = GetModuleHandleW(nullptr);
    if (argc != 4 || (lstrcmpW(argv[2], L"look") != 0 && lstrcmpW(argv[2], L"count") != 0)) {
        return 9;
    }
    s_byCount = lstrcmpW(argv[2], L"count") == 0;
    s_stopAt = static_cast<ULONGLONG>(_wtoi64(argv[3]));

    InstallChoices choices;
    choices.installDir = argv[1];
    choices.desktopShortcut = true;
    choices.launchAfter = false;
    InstallReport report;
    report.boxOwner = nullptr;
    report.showStatus = ShowStatus;
    report.beginProgress = BeginProgress;
    report.countProgress = CountProgress;
    report.keepAnswering = KeepAnswering;
    report.stopRequested = StopRequested;
    report.endStoppable = EndStoppable;
    const InstallOutcome outcome = InstallProduct(choices, report);
    printf("total %llu counted %llu looks %llu\n", s_total, s_counted, s_looks);
    fflush(stdout);
    return static_cast<int>(outcome);
}
