#pragma once

// The whole of uninstall mode; the caller ends the process with code 0.
void RunUninstall();
