#pragma once

#include "platform/vopa_system_tray.h"

#include <memory>

// The desktop tray (QSystemTrayIcon with a QMenu) where the platform has one; the recording fake
// under the offscreen platform and where no tray is available, so that the root works the same.
std::unique_ptr<VopaSystemTray> vopaCreateSystemTray(QObject* parent = nullptr);
