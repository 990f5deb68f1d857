#include "setup/busy_window.h"

#include "setup/progress_status.h"
#include "setup/setup_window.h"

static bool s_busy;
static DWORD s_lastLook;
// A quit message taken from the queue during a run, to be posted again at
// its end so that the message loop still ends.
static bool s_quitSeen;
static WPARAM s_quitCode;

// Looking costs a trip to the window system (under Wine, to its server); a
// run of many small files would pay it for each one. A twentieth of a second
// keeps painting smooth and answers far inside the five seconds after which
// Windows calls a window not responding.
static const DWORD kLookInterval = 50;

// The run's progress count, from BeginProgress to EndBusy; a total of 0 counts nothing.
static const wchar_t* s_working;
static ULONGLONG s_total;
static ULONGLONG s_done;
static unsigned s_shownPercent;
static DWORD s_shownAt;
static ProgressStatus s_progressStatus;

// Ten new texts a second read as steady movement; each costs the control a
// repaint.
static const DWORD kProgressInterval = 100;

void BeginBusy()
{
    s_busy = true;
    s_lastLook = GetTickCount();
}

void EndBusy()
{
    s_busy = false;
    s_total = 0;
    if (s_quitSeen) {
        s_quitSeen = false;
        PostQuitMessage(static_cast<int>(s_quitCode));
    }
}

bool IsBusy()
{
    return s_busy;
}

// Keys, mouse buttons and moves over the window and its frame, and a posted
// BM_CLICK, which is a click made by another program: a check box must not
// change while the run will still read it.
static bool IsInput(UINT message)
{
    return message == BM_CLICK || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= 0x020E) ||  // to WM_MOUSEHWHEEL
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
           (message >= WM_NCMOUSEHOVER && message <= WM_MOUSELEAVE) ||
           (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_KEYLAST) ||
           (message >= WM_IME_SETCONTEXT && message <= WM_IME_KEYUP);
}

void BeginProgress(const wchar_t* working, ULONGLONG total)
{
    s_working = working;
    s_total = total;
    s_done = 0;
    s_shownPercent = 0;
    s_shownAt = GetTickCount();
}

void CountProgress(DWORD bytes)
{
    s_done += bytes;
}

static void ShowProgress(DWORD now)
{
    if (s_total == 0 || now - s_shownAt < kProgressInterval) {
        return;
    }
    const unsigned percent = ProgressPercent(s_done, s_total);
    if (percent <= s_shownPercent) {
        return;
    }
    s_shownPercent = percent;
    s_shownAt = now;
    ComposeProgressStatus(s_progressStatus, s_working, percent);
    SetWindowTextW(g_setup.statusText, s_progressStatus.text);
}

bool KeepWindowAnswering()
{
    const DWORD now = GetTickCount();
    if (now - s_lastLook < kLookInterval) {
        return true;
    }
    s_lastLook = now;
    // Before the queue, so that the new text is painted in this same look.
    ShowProgress(now);
    // Messages sent by other threads are answered inside PeekMessageW itself.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            s_quitSeen = true;
            s_quitCode = message.wParam;
        } else if (!IsInput(message.message)) {
            DispatchMessageW(&message);
        }
    }
    return true;
}
