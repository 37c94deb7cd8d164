#pragma once

#include <QString>

// The device label of the call signalling hello: "vopa <operating system>(<host name>)".
struct DeviceInfo {
    static QString label();
};
