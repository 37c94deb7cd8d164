/*
 * Answers two questions: what media type a path has, and how large an image is and what colour its
 * border averages. The type lookup asks Qt's extension table first and falls back on a fixed table
 * that is built once. The image question runs in steps: the coroutine fetches the bytes under a
 * time and size limit, the probe decodes them and averages the border pixels, and the result can
 * be turned into JSON. Callers must tell an empty optional from the default probe, which stands
 * for a reply without a usable picture.
 */
#include "lib_data/transfer_helper_media.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_web_fetch.h"
#include "platform/vopa_timing.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// The branch is chosen at compile time; with kHwpMimeMode at 0 neither test holds and the last one
// supplies the type.
QString hwpType() {
    if constexpr (kHwpMimeMode == 1)
        return QStringLiteral("application/vnd.hancom.hwp");
    else if constexpr (kHwpMimeMode == 2)
        return QStringLiteral("application/haansofthwp");
    else
        return QStringLiteral("application/x-hwp");
}

// Filled by the lambda on the first call and kept for the life of the process, so the returned
// reference stays valid. Keys are lower case with their leading dot, and a lookup must use the
// same form.
const QHash<QString, QString>& ownTable() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto add = [&t](std::initializer_list<const char*> exts, const QString& type) {
            for (const char* e : exts)
                t.insert(QString::fromLatin1(e), type);
        };
        add({".pdf"}, QStringLiteral("application/pdf"));
        add({".jpg", ".jpeg"}, QStringLiteral("image/jpeg"));
        add({".png"}, QStringLiteral("image/png"));
        add({".mp4"}, QStringLiteral("video/mp4"));
        add({".mp3"}, QStringLiteral("audio/mpeg"));
        add({".txt"}, QStringLiteral("text/plain"));
        // The type is decided once here, so these three extensions change together when
        // kHwpMimeMode does.
        add({".hwp", ".hwt", ".hwpx"}, hwpType());
        add({".doc", ".dot"}, QStringLiteral("application/msword"));
        add({".docx"}, QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
        add({".dotx"}, QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.template"));
        add({".docm"}, QStringLiteral("application/vnd.ms-word.document.macroEnabled.12"));
        add({".dotm"}, QStringLiteral("application/vnd.ms-word.template.macroEnabled.12"));
        add({".xls", ".xlt", ".xla"}, QStringLiteral("application/vnd.ms-excel"));
        add({".xlsx"}, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        add({".xltx"}, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.template"));
        add({".xlsm"}, QStringLiteral("application/vnd.ms-excel.sheet.macroEnabled.12"));
        add({".xltm"}, QStringLiteral("application/vnd.ms-excel.template.macroEnabled.12"));
        add({".xlam"}, QStringLiteral("application/vnd.ms-excel.addin.macroEnabled.12"));
        add({".xlsb"}, QStringLiteral("application/vnd.ms-excel.sheet.binary.macroEnabled.12"));
        add({".ppt", ".pot", ".pps", ".ppa"}, QStringLiteral("application/vnd.ms-powerpoint"));
        add({".pptx"}, QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"));
        add({".potx"}, QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.template"));
        add({".ppsx"}, QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.slideshow"));
        add({".ppam"}, QStringLiteral("application/vnd.ms-powerpoint.addin.macroEnabled.12"));
        add({".pptm"}, QStringLiteral("application/vnd.ms-powerpoint.presentation.macroEnabled.12"));
        add({".potm"}, QStringLiteral("application/vnd.ms-powerpoint.template.macroEnabled.12"));
        add({".ppsm"}, QStringLiteral("application/vnd.ms-powerpoint.slideshow.macroEnabled.12"));
        add({".zip"}, QStringLiteral("application/zip"));
        add({".7z"}, QStringLiteral("application/x-7z-compressed"));
        add({".rar"}, QStringLiteral("application/vnd.rar"));
        add({".tar"}, QStringLiteral("application/x-tar"));
        return t;
    }();
    return table;
}

// Images bigger than this are not worth a preview.
constexpr qint64 kMaxProbeBytes = 20 * 1024 * 1024;

} // namespace

// Only the name is matched and the file is not opened, so it need not exist.
QString getMimeType(const QString& path) {
    static const QMimeDatabase db;
    const QMimeType byExtension = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // Qt answers an unknown extension with its default type, which is valid too; without the
    // isDefault test our own table would not be reached.
    if (byExtension.isValid() && !byExtension.isDefault())
        return byExtension.name();
    // The folders are cut off first, so a dot in one of them is not taken for an extension:
    // "/a.b/readme" leaves "readme", which has none.
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("application/octet-stream");
    // The dot stays and the case is folded to fit the table's keys: "Report.HWP" is looked up as
    // ".hwp".
    return ownTable().value(name.mid(dot).toLower(), QStringLiteral("application/octet-stream"));
}

// The comparison is case-sensitive and expects no dot, so "JPG", ".jpg" and "jpeg" all give false.
bool isImage(const QString& extension) {
    return extension == QLatin1String("jpg") || extension == QLatin1String("png") ||
           extension == QLatin1String("tga") || extension == QLatin1String("gif");
}

// An ordered_json keeps its keys in the order they are inserted, so the order of these assignments
// is the order of the output.
nlohmann::ordered_json VopaImageProbe::toJson() const {
    nlohmann::ordered_json edge = nlohmann::ordered_json::object();
    edge["r"] = r;
    edge["g"] = g;
    edge["b"] = b;
    edge["a"] = a;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["width"] = width;
    out["height"] = height;
    out["edge"] = std::move(edge);
    return out;
}

VopaImageProbe probeImageBytes(const QByteArray& bytes) {
    QBuffer buffer;
    // QBuffer accepts new data only while closed, so this comes before open().
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    // Brings palette, grey and other layouts to 8-bit channels with plain alpha; a picture without
    // alpha counts as opaque, 255.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    qint64 sum[4] = {0, 0, 0, 0};
    auto add = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        sum[0] += qRed(p);
        sum[1] += qGreen(p);
        sum[2] += qBlue(p);
        sum[3] += qAlpha(p);
    };
    // Top and bottom rows, then the left and right columns below. Each corner is added by both
    // loops, which the divisor allows for.
    for (int x = 0; x < w; ++x) {
        add(x, 0);
        add(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        add(0, y);
        add(w - 1, y);
    }
    // Counts samples, not distinct pixels: a 4 x 3 image gives 8 + 6 = 14 samples from 10 border
    // pixels, the four corners counting twice. A 1 x 1 image reads its pixel four times and
    // divides by 4.
    const qint64 count = 2LL * w + 2LL * h;
    VopaImageProbe probe;
    probe.width = w;
    probe.height = h;
    // Whole-number division drops the fraction: a sum of 1785 over 14 samples gives 127.
    probe.r = int(sum[0] / count);
    probe.g = int(sum[1] / count);
    probe.b = int(sum[2] / count);
    probe.a = int(sum[3] / count);
    return probe;
}

// The address is taken by value because the coroutine's frame must keep it across the wait.
QCoro::Task<std::optional<VopaImageProbe>> getImageSizeAndEdgeColor(QString url) {
    const QUrl address(url);
    // A page names the image; only web addresses are fetched, never local files.
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        co_return std::nullopt;
    // Lives in the frame, so it outlasts the reply it makes, which is awaited below.
    QNetworkAccessManager nam;
    QNetworkRequest request(address);
    VopaFetchOptions options;
    options.timeoutMs = VopaTiming::ms("transfer.imageProbe", 30000);
    options.maxBytes = kMaxProbeBytes;
    const VopaFetchResult reply = co_await vopaAwaitReply(nam.get(request), options);
    if (!reply.replied) {
        zorvDebugPrint(reply.errorText, QStringLiteral("getImageSizeAndEdgeColor failed:"));
        co_return std::nullopt;
    }
    // The server did answer, so the caller gets the default probe rather than none. An image cut
    // off at the size limit ends here as well and is not decoded in part.
    if (reply.status != 200 || reply.truncated)
        co_return VopaImageProbe{};
    co_return probeImageBytes(reply.body);
}
