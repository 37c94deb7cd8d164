#pragma once

#include <QString>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// File types and the image probe of the transfer helper.

// Media type of a path or name: the system's extension table first, then our own table for what it
// does not know; "application/octet-stream" at worst (never empty).
QString getMimeType(const QString& path);

// True for exactly "jpg", "png", "tga" and "gif".
bool isImage(const QString& extension);

// Which media type the Korean word-processor documents get: 1 "application/vnd.hancom.hwp",
// 2 "application/haansofthwp", anything else "application/x-hwp".
inline constexpr int kHwpMimeMode = 0;

struct VopaImageProbe {
    int width = 100;
    int height = 100;
    int r = 0, g = 0, b = 0, a = 0;

    // {width, height, edge: {r, g, b, a}}
    nlohmann::ordered_json toJson() const;
    bool operator==(const VopaImageProbe&) const = default;
};

// Size and mean border colour of decoded image bytes; the 100 x 100 transparent-black fallback
// when the bytes are no image.
VopaImageProbe probeImageBytes(const QByteArray& bytes);

// Fetches the image and probes it. A non-200 reply or undecodable bytes give the fallback; none
// when the image could not be fetched at all (no connection, time limit) or the address is not an
// http(s) address.
QCoro::Task<std::optional<VopaImageProbe>> getImageSizeAndEdgeColor(QString url);
