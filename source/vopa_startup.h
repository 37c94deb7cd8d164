#pragma once

#include "vopa_entry.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

// The start-up steps of a window that come before its first frame, run against the central state,
// the stores and the signal service that installVopaCentralServices() put in place.

// Asks the package information and, when it arrives, keeps it in the central state with the build
// number it stands for (352 while it does not parse) and prints "VERSION: ...".
QCoro::Task<void> vopaInitPackageInfo();

// Main window: starts the package information without waiting, runs the start-up load, makes the
// launch record the signal service's base client-state record and sends it. Gives the record.
QCoro::Task<nlohmann::ordered_json> vopaStartMainWindowState();

// Sub-window: runs the start-up load as a sub-window (no record writes from here on). Gives the
// window's argument map when it names the user signed in on this device, an empty map otherwise.
QCoro::Task<nlohmann::ordered_json> vopaStartSubWindowState(nlohmann::ordered_json args3);
