#pragma once

#include <nlohmann/json.hpp>

#include <QCoroTask>

#include <memory>
#include <optional>

// Reads the machine's device information in the form of the Windows device-information record:
// the 25 members "numberOfCores" ... "deviceId". On other systems the members that have no
// counterpart are empty. std::nullopt means the platform refused the request.
class VopaDeviceInfoReader {
public:
    virtual ~VopaDeviceInfoReader() = default;
    virtual QCoro::Task<std::optional<nlohmann::ordered_json>> windowsInfo();

    static VopaDeviceInfoReader& instance();
    // Tests install a reader of their own; nullptr restores the desktop reader.
    static void install(std::unique_ptr<VopaDeviceInfoReader> reader);
};
