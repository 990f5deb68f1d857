// Whether the installed game runs, asked before anything is changed: by the
// uninstall, since the game would otherwise lose most of its files and keep
// running broken, and by a reinstall or an upgrade, which would fail on its
// programs half way.
#pragma once

// True when a program file this program's archive carries (each .exe and
// .dll) is in use in `installDir`, or a file of the data folder a program of
// ours keeps beside itself ("<program>.WebView2").
bool ProductInUse(const wchar_t* installDir);
