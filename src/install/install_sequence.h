#pragma once

#include "install/install_report.h"

// What the Install button does: the whole run, top-down, with the boxes it
// shows on the way.
InstallOutcome InstallProduct(const InstallChoices& choices, const InstallReport& report);
