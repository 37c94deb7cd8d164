/*
 * Builds POST requests together with the text their error lines will show, sends requests and
 * decodes the replies. The builders write into the caller's CallSpec, which callJson and callMaps
 * take by value, so a builder must have run before the spec is handed over. callJson checks the
 * status and then the body; callMaps adds the check for a list of maps. Lines written here go
 * through writeLine, which picks the console or the debug log by the spec.
 */
#include "lib_data/http_helpers/utils/http_call.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

namespace vopa_http {

HttpSendRequest formCall(const QString& path, const HttpFields& fields, CallSpec& spec) {
    spec.requestText = fieldsText(fields);
    return formRequest(path, fields);
}

HttpSendRequest gzipCall(const QString& path, const HttpFields& fields, CallSpec& spec) {
    spec.requestText = fieldsText(fields);
    spec.gzipReader = true;
    return gzipJsonRequest(path, fields);
}

// The masked text goes into the spec and the unmasked original into the body; swapping them would
// put secrets into the log.
HttpSendRequest jsonCall(const QString& path, const QString& jsonText, CallSpec& spec) {
    spec.requestText = maskSecrets(jsonText);
    return jsonRequest(path, jsonText.toUtf8());
}

namespace {
void writeLine(const CallSpec& spec, const QString& line) {
    if (spec.console)
        consolePrint(line);
    else
        zorvDebugPrint(line);
}
} // namespace

void logShapeError(const CallSpec& spec, const QString& what) {
    writeLine(spec, QString::fromUtf8("ERROR: HttpHelp.") + spec.operation + QString::fromUtf8("() [200] ") + what);
}

void logSkippedItem(const CallSpec& spec, size_t index, const ojson& item, const QString& why) {
    // The item's own code is enough to find it on the server; the item itself may be large.
    QString code = QString::fromUtf8("null");
    // The first key present wins, even when its value is null: {"roomcode": 5, "usercode": "7"} is
    // logged as code 5.
    for (const char* key : {"code", "meal_articlecode", "time_table_code", "roomcode", "usercode", "groupcode"})
        if (member(item, key)) {
            code = memberText(item, key);
            break;
        }
    // Code and reason are filled in by one arg call, so a "%3" inside the code is not taken for a
    // placeholder.
    logShapeError(spec, QString::fromUtf8("skipped reply item %1 (code %2): %3").arg(index).arg(code, why));
}

QCoro::Task<std::optional<ojson>> callJson(HttpClientWithTimeout client, HttpSendRequest request, CallSpec spec) {
    const HttpReply reply = co_await client.sendAndRead(std::move(request));
    if (reply.statusCode != 200) {
        writeLine(spec, spec.withRequest ? errorLine(spec.operation, reply.statusCode, spec.requestText, reply.body)
                                         : errorLineWithoutRequest(spec.operation, reply.statusCode, reply.body));
        co_return std::nullopt;
    }
    std::optional<ojson> json;
    if (spec.gzipReader) {
        json = decodeGzipResponseLogged(reply);
    } else {
        QString error;
        json = decodeJsonBody(reply, &error);
    }
    if (!json)
        logShapeError(spec, QString::fromUtf8("the reply is not JSON"));
    co_return json;
}

QCoro::Task<QList<ojson>> callMaps(HttpClientWithTimeout client, HttpSendRequest request, CallSpec spec) {
    // The spec is copied, not moved, because the shape errors below still need it.
    const std::optional<ojson> json = co_await callJson(client, std::move(request), spec);
    if (!json)
        co_return QList<ojson>{};
    if (!json->is_array()) {
        logShapeError(spec, QString::fromUtf8("the reply is not a list"));
        co_return QList<ojson>{};
    }
    QList<ojson> out;
    for (const ojson& item : *json) {
        if (!item.is_object()) {
            logShapeError(spec, QString::fromUtf8("skipped a reply item that is not a map"));
            continue;
        }
        out.append(item);
    }
    co_return out;
}

// The pointer leads into the object itself, so it holds only while that object lives unchanged.
const ojson* member(const ojson& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

QString memberText(const ojson& object, const char* key) {
    const ojson* value = member(object, key);
    return value ? valueText(*value) : QString::fromUtf8("null");
}

} // namespace vopa_http
