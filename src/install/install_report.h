// What the install is handed by the window that starts it: the player's
// choices as plain values, and the few ways a run shows itself there, which
// the window provides. The install knows nothing else of the window.
#pragma once

#include <windows.h>

#include "installation/busy_handler.h"

// What the player chose, read from the window's controls at the click.
struct InstallChoices {
    // The folder field exactly as typed (not trimmed, not normalised), not
    // empty.
    const wchar_t* installDir;
    bool desktopShortcut;
    bool launchAfter;
};

struct InstallReport {
    // The window the run's boxes belong to.
    HWND boxOwner;
    // The status line reads `text` from now on, painted at once.
    void (*showStatus)(const wchar_t* text);
    // From here to the run's end the status line reads `working` followed by
    // the share of `total` bytes that `countProgress` has counted.
    void (*beginProgress)(const wchar_t* working, ULONGLONG total);
    ProgressHandler countProgress;
    // Between pieces of work: the window answers; false once a stop is kept.
    BusyHandler keepAnswering;
    // Whether the player asked the run to stop (Cancel, or a close request,
    // one made while a box was open included) while it still could.
    bool (*stopRequested)();
    // From here on the run goes to its end: a later stop is dropped.
    void (*endStoppable)();
};

// How a run ended, which the window follows.
enum InstallOutcome {
    // Nothing written and nothing failed: the window as before the click.
    kInstallUnchanged,
    // A box said why; the window takes another click.
    kInstallFailed,
    // Stopped, and everything undone: the window closes as Cancel closes it.
    kInstallStopped,
    // Installed: the window closes.
    kInstallDone,
};
