/*
 * Fetches and writes message reactions through two form endpoints. getEmotion and setEmotion
 * differ in the fields they build and in setEmotion's check of its arguments; both then await
 * call, which sends the form, sorts the reply by status and shape, and decodes the text held in
 * each item's emotioninfo. An empty list can mean refused input, a status other than 200 or no
 * reactions at all, while none means a 200 reply of the wrong shape.
 */
#include "lib_data/http_helpers/http_emotion_helper.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"

using namespace vopa_http;

HttpEmotionHelper::HttpEmotionHelper()
    : m_apiBase(VopaSettings::instance().apiHost + QLatin1Char(':') + QString::number(VopaSettings::instance().apiPort)) {}

const QStringList& HttpEmotionHelper::paths() {
    static const QStringList list = {QStringLiteral("getemotion"), QStringLiteral("setemotion")};
    return list;
}

QCoro::Task<std::optional<QList<ojson>>> HttpEmotionHelper::getEmotion(QString usercode, QString since,
                                                                       QString roomcode) const {
    // The room goes out as origincode while parentcode stays empty, so the request names no single
    // message. An empty since is passed through syncServerTimeZone like a real date.
    const HttpFields fields = {{QStringLiteral("usercode"), usercode},
                               {QStringLiteral("parenttype"), QStringLiteral("MSG")},
                               {QStringLiteral("parentcode"), QString()},
                               {QStringLiteral("origincode"), roomcode},
                               {QStringLiteral("modifydate"), syncServerTimeZone(since)}};
    co_return co_await call(QStringLiteral("getEmotion"), QStringLiteral("getemotion"), fields);
}

QCoro::Task<std::optional<QList<ojson>>> HttpEmotionHelper::setEmotion(QString usercode, QString parenttype,
                                                                       QString parentcode, QString emotioninfo,
                                                                       QString del_yn, QString emotioncode,
                                                                       QString method, QString origincode) const {
    // Refused input gives an empty list, not none, so the caller does not take it for a failed
    // operation. User code "0" stands for nobody signed in; del_yn, emotioncode, method and
    // origincode are sent unchecked.
    if (usercode == QLatin1String("0") || parenttype.isEmpty() || parentcode.isEmpty() || emotioninfo.isEmpty())
        co_return QList<ojson>{};
    const HttpFields fields = {{QStringLiteral("method"), method},
                               {QStringLiteral("usercode"), usercode},
                               {QStringLiteral("parenttype"), parenttype},
                               {QStringLiteral("parentcode"), parentcode},
                               {QStringLiteral("origincode"), origincode},
                               {QStringLiteral("emotioninfo"), emotioninfo},
                               {QStringLiteral("emotioncode"), emotioncode},
                               {QStringLiteral("del_yn"), del_yn}};
    co_return co_await call(QStringLiteral("setEmotion"), QStringLiteral("setemotion"), fields);
}

QCoro::Task<std::optional<QList<ojson>>> HttpEmotionHelper::call(QString operation, QString path,
                                                                 HttpFields fields) const {
    // A fresh client per call, with this helper's limit: the helper may be gone before the reply.
    const HttpClientWithTimeout client(m_client.timeLimitMs());
    const HttpReply reply = co_await client.sendAndRead(formRequest(path, fields));
    if (reply.statusCode != 200) {
        consolePrint(errorLine(operation, reply.statusCode, fieldsText(fields), reply.body));
        co_return QList<ojson>{};
    }
    const auto fail = [&](const QString& what) {
        consolePrint(QStringLiteral("ERROR: HttpHelp.") + operation + QStringLiteral("() [200] ") + what);
        return std::optional<QList<ojson>>{};
    };
    const std::optional<ojson> json = decodeJsonBody(reply);
    if (!json || !json->is_array())
        co_return fail(QStringLiteral("the reply is not a JSON list"));
    QList<ojson> out;
    // Each item is copied out of the parsed reply, so its emotioninfo can be replaced and the item
    // moved without changing the list being walked.
    for (ojson item : *json) {
        if (!item.is_object())
            co_return fail(QStringLiteral("a reply item is not a map"));
        const auto it = item.find("emotioninfo");
        if (it == item.end() || !it->is_string())
            co_return fail(QStringLiteral("emotioninfo is not a text"));
        // An item whose emotioninfo is the text {"n":1} leaves with a map there in which n is 1.
        // One bad item drops the items already gathered, so the caller never gets half a list.
        std::optional<ojson> info = parseJson(QByteArray::fromStdString(it->get<std::string>()));
        if (!info)
            co_return fail(QStringLiteral("emotioninfo is not JSON"));
        *it = std::move(*info);
        out.append(std::move(item));
    }
    co_return out;
}
