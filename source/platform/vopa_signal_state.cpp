/*
 * Holds two replaceable reader functions and calls them on every query, so answers are current
 * rather than cached.
 */
#include "platform/vopa_signal_state.h"

namespace VopaSignalState {

namespace {
std::function<QString()>& monitorReader() {
    static std::function<QString()> r;
    return r;
}
std::function<bool()>& wifiReader() {
    static std::function<bool()> r;
    return r;
}
} // namespace

// An empty function counts as no reader, so setting one brings the start value back.
QString monitorState() { return monitorReader() ? monitorReader()() : QStringLiteral("MONITOR_ON"); }
void setMonitorStateReader(std::function<QString()> reader) { monitorReader() = std::move(reader); }

bool isWifi() { return wifiReader() ? wifiReader()() : false; }
void setWifiReader(std::function<bool()> reader) { wifiReader() = std::move(reader); }

} // namespace VopaSignalState
