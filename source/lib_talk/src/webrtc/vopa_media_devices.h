#pragma once

#include "lib_talk/src/webrtc/vopa_media_stream.h"
#include "platform/vopa_media_capture.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

// The capture side of the engine, in the shape of the media-devices API: a constraints map in, a
// local stream (or the reason there is none) out.
namespace VopaMediaDevices {

struct Result {
    VopaMediaStreamPtr stream;
    QString error;
};

// `capture` null: the installed capture (VopaMediaCapture::instance()).
QList<VopaMediaDeviceInfo> enumerateDevices(VopaMediaCapture* capture = nullptr);
// {"audio": false or a map, "video": false or {"mandatory": {minWidth, minHeight, minFrameRate}, ...}}
Result getUserMedia(const nlohmann::ordered_json& constraints, VopaMediaCapture* capture = nullptr);
// The same request with the screen as the video source.
Result getDisplayMedia(const nlohmann::ordered_json& constraints, VopaMediaCapture* capture = nullptr);

} // namespace VopaMediaDevices
