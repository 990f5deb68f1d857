// Whether the installed game runs: a reinstall or an upgrade would fail on
// its programs half way, so it is asked before anything is written.
#pragma once

// True when a program file this installer's archive carries (each .exe and
// .dll) is in use in `installDir`, or a file of the data folder a program of
// ours keeps beside itself ("<program>.WebView2"): the same look the
// uninstaller takes before it deletes anything.
bool InstalledProductInUse(const wchar_t* installDir);
