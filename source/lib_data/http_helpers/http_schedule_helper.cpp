/*
 * Loads and saves chat schedules by posting JSON to the server. The two loading calls pass a 200
 * reply through scheduleMaps, and the two writing calls share save, which also checks the reply's
 * result member. The return type carries a distinction that callers depend on: nullopt means the
 * answer could not be used, while an empty list covers replies without schedules and some
 * refusals. Requests run on a client created for the call, with the time limit taken from
 * m_client.
 */
#include "lib_data/http_helpers/http_schedule_helper.h"

#include "lib_data/http_helpers/http_helper_host.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

using namespace vopa_http;

namespace {

// The parent_type sent both when loading and when inserting; the two have to agree for inserted
// schedules to be asked for again.
const QString kChat = QStringLiteral("CHAT");

// Read anew for each request body, so a change of the signed-in user takes effect with the next
// call.
std::string senderCode() { return toStd(HttpHelperHost::instance().signedInUserCode()); }

// Builds an uncompressed post. getChatSchedules2 does not use it because its body is gzipped and
// needs further headers.
HttpSendRequest jsonPost(const QString& path, const ojson& body) {
    HttpSendRequest send;
    send.method = "POST";
    send.request.setUrl(apiUrl(path));
    send.request.setRawHeader("Content-Type", "application/json");
    send.body = QByteArray::fromStdString(toStd(jsonText(body)));
    return send;
}

// A 200 reply's list of schedule maps; none when it is not one.
std::optional<QList<ojson>> scheduleMaps(const HttpReply& reply, const QString& operation) {
    const std::optional<ojson> json = decodeGzipResponse(reply);
    if (!json || !json->is_array()) {
        // At most the first 500 bytes of the body are logged, which keeps a large unexpected reply
        // from flooding the log.
        zorvDebugSCHEDULE(QStringLiteral("ERROR: VopaScheduleHttpHelper.") + operation +
                          QStringLiteral("() the reply is not a list of schedules: ") + reply.body.left(500));
        return std::nullopt;
    }
    QList<ojson> out;
    for (const ojson& item : *json) {
        // All or nothing: a reply of [{}, 3] gives nullopt and not a list of one, so a caller
        // never takes a partial list for the full one.
        if (!item.is_object()) {
            zorvDebugSCHEDULE(QStringLiteral("ERROR: VopaScheduleHttpHelper.") + operation +
                              QStringLiteral("() a reply item is not a map"));
            return std::nullopt;
        }
        out.append(item);
    }
    return out;
}

} // namespace

HttpScheduleHelper::HttpScheduleHelper() = default;

// The list is built on first use and lives until the program ends, so the reference stays valid.
// The methods below spell their paths out themselves; a path changed there has to be changed here
// too.
const QStringList& HttpScheduleHelper::paths() {
    static const QStringList list = {QStringLiteral("getchatschedule2Gzip"), QStringLiteral("getschedule"),
                                     QStringLiteral("setschedule"), QStringLiteral("updateschedule")};
    return list;
}

// Loads the schedules of one user through a gzipped request. The usercode "0" gives an empty list
// without a request, and since is left out of the body when not given.
QCoro::Task<std::optional<QList<ojson>>> HttpScheduleHelper::getChatSchedules2(std::optional<VopaScheduleTime> since,
                                                                               QString usercode) const {
    if (usercode == QLatin1String("0"))
        co_return QList<ojson>{};
    ojson body = ojson::object();
    body["sendercode"] = senderCode();
    body["usercode"] = toStd(usercode);
    if (since)
        body["since"] = toStd(syncServerTimeZone(since->toIso()));
    // Kept as text because the log below needs it after send has been moved away, and send itself
    // holds just the compressed form.
    const QString bodyText = jsonText(body);
    HttpSendRequest send;
    send.method = "POST";
    send.request.setUrl(apiUrl(QStringLiteral("getchatschedule2Gzip")));
    send.request.setRawHeader("Content-Encoding", "gzip");
    send.request.setRawHeader("Content-Type", "application/json");
    // Asked for by us, so the network layer leaves the reply as sent: it is read by its first bytes.
    send.request.setRawHeader("Accept-Encoding", "gzip");
    send.body = gzipCompress(bodyText.toUtf8());
    const HttpClientWithTimeout client(m_client.timeLimitMs());
    const HttpReply reply = co_await client.sendAndRead(std::move(send));
    // Another status gives an empty list, whereas a 200 reply that cannot be read gives nullopt
    // through scheduleMaps.
    if (reply.statusCode != 200) {
        zorvDebugSCHEDULE(QStringLiteral("ERROR: VopaScheduleHttpHelper.getChatSchedules2() [") +
                          QString::number(reply.statusCode) + QStringLiteral("] requestBody: ") + bodyText +
                          QStringLiteral(" response.body: ") + reply.body);
        co_return QList<ojson>{};
    }
    co_return scheduleMaps(reply, QStringLiteral("getChatSchedules2"));
}

// Both filters are optional and are left out of the body when not given, not sent as null.
QCoro::Task<std::optional<QList<ojson>>> HttpScheduleHelper::getSchedules(std::optional<qint64> originCode,
                                                                          std::optional<VopaScheduleTime> since) const {
    ojson body = ojson::object();
    body["sendercode"] = senderCode();
    body["parent_type"] = toStd(kChat);
    if (originCode)
        body["origin_code"] = *originCode;
    if (since)
        body["since"] = toStd(syncServerTimeZone(since->toIso()));
    HttpSendRequest send = jsonPost(QStringLiteral("getschedule"), body);
    // Logged before the send because the request is moved into the client on the next step.
    zorvDebugSCHEDULE(QStringLiteral("getSchedules() ") + send.request.url().toString() + QStringLiteral(" body: ") +
                      jsonText(body));
    const HttpClientWithTimeout client(m_client.timeLimitMs());
    const HttpReply reply = co_await client.sendAndRead(std::move(send));
    // Status 204 means no content, so there is no body to decode; it has to be caught before the
    // 200 test, which would log it as a failure.
    if (reply.statusCode == 204)
        co_return QList<ojson>{};
    if (reply.statusCode != 200) {
        zorvDebugSCHEDULE(QStringLiteral("Failed to securely fetch schedules. Status code: ") +
                          QString::number(reply.statusCode) + QLatin1Char(' ') + reply.body);
        co_return QList<ojson>{};
    }
    co_return scheduleMaps(reply, QStringLiteral("getSchedules"));
}

QCoro::Task<std::optional<QList<ojson>>> HttpScheduleHelper::setSchedules(std::optional<qint64> originCode,
                                                                          std::optional<qint64> parentCode,
                                                                          QList<VopaSchedulePtr> schedules,
                                                                          QString usercode) const {
    ojson list = ojson::array();
    // Null pointers are skipped, so the list sent may be shorter than schedules.
    for (const VopaSchedulePtr& s : schedules)
        if (s)
            list.push_back(s->toJson());
    ojson body = ojson::object();
    body["sendercode"] = senderCode();
    body["method"] = "insert";
    body["usercode"] = toStd(usercode);
    body["parent_type"] = toStd(kChat);
    // Without a value parent_code is sent as null, while origin_code just below is left out
    // entirely.
    body["parent_code"] = parentCode ? ojson(*parentCode) : ojson(nullptr);
    if (originCode)
        body["origin_code"] = *originCode;
    body["schedules"] = std::move(list);
    co_return co_await save(QStringLiteral("setSchedules"), QStringLiteral("setschedule"), std::move(body));
}

// Replaces the schedule stored under id with the one given; a null pointer is sent as a JSON null.
QCoro::Task<std::optional<QList<ojson>>> HttpScheduleHelper::updateSchedule(qint64 id, VopaSchedulePtr schedule) const {
    ojson body = ojson::object();
    body["sendercode"] = senderCode();
    body["id"] = id;
    body["schedule"] = schedule ? schedule->toJson() : ojson(nullptr);
    co_return co_await save(QStringLiteral("updateSchedule"), QStringLiteral("updateschedule"), std::move(body));
}

// Sends a write and sorts the reply into three outcomes. With
// {\"result\":\"ok\",\"schedules\":[a]} the result is the list [a]; with any other result value,
// or none, it is an empty list; a bad status, a reply that is not a map or an "ok" without a
// schedules list gives nullopt. The body is passed on as a copy, so it is still there for the log.
QCoro::Task<std::optional<QList<ojson>>> HttpScheduleHelper::save(QString operation, QString path, ojson body) const {
    const HttpClientWithTimeout client(m_client.timeLimitMs());
    const HttpReply reply = co_await client.sendAndRead(jsonPost(path, body));
    if (reply.statusCode != 200) {
        zorvDebugSCHEDULE(QStringLiteral("ERROR: VopaScheduleHttpHelper.") + operation + QStringLiteral("() [") +
                          QString::number(reply.statusCode) + QStringLiteral("] requestBody: ") + jsonText(body) +
                          QStringLiteral(" response.body: ") + reply.body);
        co_return std::nullopt;
    }
    const std::optional<ojson> json = decodeGzipResponse(reply);
    if (!json || !json->is_object()) {
        zorvDebugSCHEDULE(QStringLiteral("ERROR: VopaScheduleHttpHelper.") + operation +
                          QStringLiteral("() the reply is not a map: ") + reply.body.left(500));
        co_return std::nullopt;
    }
    const auto result = json->find("result");
    // The end test has to come first, since the iterator may not be dereferenced when result is
    // missing; the log line below guards against the same case.
    if (result == json->end() || !result->is_string() || result->get<std::string>() != "ok") {
        zorvDebugSCHEDULE(QStringLiteral("VopaScheduleHttpHelper.") + operation + QStringLiteral("() result: ") +
                          (result == json->end() ? QStringLiteral("none") : valueText(*result)));
        co_return QList<ojson>{};
    }
    const auto schedules = json->find("schedules");
    if (schedules == json->end() || !schedules->is_array()) {
        zorvDebugSCHEDULE(QStringLiteral("ERROR: VopaScheduleHttpHelper.") + operation +
                          QStringLiteral("() an \"ok\" reply without its schedules"));
        co_return std::nullopt;
    }
    QList<ojson> out;
    // The items are taken over without a check of their kind, unlike in scheduleMaps.
    for (const ojson& item : *schedules)
        out.append(item);
    co_return out;
}
