#pragma once

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

// The common reply rule of the endpoints: status 200 is a success whose body is decoded; any other
// status, the synthetic ones included, writes the error line and is a failure.
namespace vopa_http {

struct CallSpec {
    QString operation;    // the operation's own name, for the error line
    QString requestText;  // the request body as the error line shows it (secrets masked)
    bool withRequest = true; // false for the account operations: no request body in the line
    bool gzipReader = false; // read the reply with the gzip reader
    bool console = false;    // write the error line to the console instead of the debug log
};

HttpSendRequest formCall(const QString& path, const HttpFields& fields, CallSpec& spec);
HttpSendRequest gzipCall(const QString& path, const HttpFields& fields, CallSpec& spec);
HttpSendRequest jsonCall(const QString& path, const QString& jsonText, CallSpec& spec);

// The decoded body of a 200 reply; none (with one log line) for any other status or a body that
// does not decode.
QCoro::Task<std::optional<ojson>> callJson(HttpClientWithTimeout client, HttpSendRequest request, CallSpec spec);

// One line for a 200 reply that is not of the shape the operation reads.
void logShapeError(const CallSpec& spec, const QString& what);
// One line for a reply item that was skipped because its reader rejected it.
void logSkippedItem(const CallSpec& spec, size_t index, const ojson& item, const QString& why = QStringLiteral("not a record"));

// Each item of a JSON list through the record's reader, in order; none when the value is no list.
// An item the reader rejects is skipped with one line (when a spec is given): one bad record never
// costs the others.
template <typename T> std::optional<QList<T>> readRecords(const ojson& list, const CallSpec* spec = nullptr) {
    if (!list.is_array())
        return std::nullopt;
    QList<T> out;
    out.reserve(qsizetype(list.size()));
    size_t index = 0;
    for (const ojson& item : list) {
        std::optional<T> record = T::fromJson(item);
        if (record)
            out.append(std::move(*record));
        else if (spec)
            logSkippedItem(*spec, index, item);
        ++index;
    }
    return out;
}

// callJson followed by readRecords: an empty list on any failure.
template <typename T>
QCoro::Task<QList<T>> callRecords(HttpClientWithTimeout client, HttpSendRequest request, CallSpec spec) {
    const std::optional<ojson> json = co_await callJson(client, std::move(request), spec);
    if (!json)
        co_return QList<T>{};
    std::optional<QList<T>> records = readRecords<T>(*json, &spec);
    if (!records) {
        logShapeError(spec, QStringLiteral("the reply is not a list"));
        co_return QList<T>{};
    }
    co_return *records;
}

// A list reply kept as its maps; an empty list on any failure or when the reply is no list of maps.
QCoro::Task<QList<ojson>> callMaps(HttpClientWithTimeout client, HttpSendRequest request, CallSpec spec);

// Members read without exceptions.
const ojson* member(const ojson& object, const char* key);
// The text of a member ("null" when absent, as the server's values are compared).
QString memberText(const ojson& object, const char* key);

} // namespace vopa_http
