#pragma once

// Registers the current run's install (g_installPaths) in the current user's
// list of installed programs. Silent: the install counts as done either way.
void WriteUninstallEntry();
