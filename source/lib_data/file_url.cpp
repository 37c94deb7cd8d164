#include "lib_data/file_url.h"

#include "platform/vopa_settings.h"

#include <QUrl>
#include <QUrlQuery>

#include <initializer_list>
#include <utility>

namespace file_url {
namespace {

// Records build thousands of addresses while a message list is read; the base only changes with the
// settings, so it is made once per host and port.
struct BaseCache {
    QString host;
    int port = -1;
    QString base;
};

// Never a null text: QUrlQuery writes an empty value as "code=", a null one as a bare "code".
QString encoded(QStringView value) {
    const QByteArray bytes = QUrl::toPercentEncoding(value.toString());
    return bytes.isEmpty() ? QStringLiteral("") : QString::fromLatin1(bytes);
}

QString build(const char* path, std::initializer_list<std::pair<const char*, QStringView>> items) {
    QUrlQuery query;
    for (const auto& [key, value] : items)
        query.addQueryItem(QString::fromLatin1(key), encoded(value));
    QString out = apiBase();
    out += QLatin1String(path);
    out += QLatin1Char('?');
    out += query.toString(QUrl::FullyEncoded);
    return out;
}

QString decodedTail(QStringView url, QStringView marker) {
    const qsizetype at = url.lastIndexOf(marker);
    const QStringView tail = at < 0 ? url : url.mid(at + marker.size());
    if (!tail.contains(QLatin1Char('%')))
        return tail.toString();
    return QUrl::fromPercentEncoding(tail.toUtf8());
}

} // namespace

QString apiBase() {
    // One per thread: message lists are also read on the thread pool.
    thread_local BaseCache cache;
    const VopaSettings& settings = VopaSettings::instance();
    if (cache.port != settings.apiPort || cache.host != settings.apiHost) {
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        url.setHost(settings.apiHost);
        url.setPort(settings.apiPort);
        cache.host = settings.apiHost;
        cache.port = settings.apiPort;
        cache.base = url.toString(QUrl::FullyEncoded);
    }
    return cache.base;
}

QString imageUrl(QStringView type, QStringView code) {
    return build("/getimage", {{"type", type}, {"code", code}});
}

QString viewerImageUrl(QStringView usercode, QStringView type, QStringView code) {
    return build("/getimage", {{"usercode", usercode}, {"type", type}, {"code", code}});
}

QString attachmentUrl(QStringView kind, QStringView code) {
    return build("/getfile", {{"type", u"attachment"}, {"content_type", kind}, {"code", code}});
}

QString codeAfterLastEquals(QStringView url) { return decodedTail(url, u"="); }

QString codeAfterLastCodeItem(QStringView url) { return decodedTail(url, u"&code="); }

} // namespace file_url
