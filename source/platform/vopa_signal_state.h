#pragma once

#include <QString>

#include <functional>

// What the widget kit reads of the signal service (monitor state, Wi-Fi flag). The signal service
// installs its readers when it is created; before that the service's start values answer.
namespace VopaSignalState {

// "MONITOR_ON" until a reader is installed.
QString monitorState();
void setMonitorStateReader(std::function<QString()> reader);

// false until a reader is installed.
bool isWifi();
void setWifiReader(std::function<bool()> reader);

} // namespace VopaSignalState
