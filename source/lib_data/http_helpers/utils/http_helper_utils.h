#pragma once

#include "lib_data/http_helpers/httpClientWithTimeout.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <optional>

// The shared pieces of every API client: addresses, the four body forms, gzip, the reply reader,
// date marks and the error line.

using ojson = nlohmann::ordered_json;

// A form or gzip-JSON body: text fields in the order sent.
using HttpFields = QList<QPair<QString, QString>>;

// Reads a reply that may be gzip-compressed: decided by the first two bytes (0x1F 0x8B), never by
// Content-Encoding. None when decompression or JSON decoding fails (reported on the console).
std::optional<ojson> decodeGzipResponse(const HttpReply& reply);

// The local form of a modification mark: ISO 8601 text to the machine's local time, printed
// yyyy-MM-dd HH:mm:ss.mmm[uuu]; the empty text or an unparsable one gives the empty text.
QString syncServerTimeZone(const QString& text);

namespace vopa_http {

// https://<apiHost>:<apiPort>/<path>; a path beginning with "/" is used unchanged.
QUrl apiUrl(const QString& path, const QUrlQuery& query = {});

// Form-URL-encoding: UTF-8, each key and value a query component (space as "+"), joined by "&".
QByteArray formEncode(const HttpFields& fields);
QByteArray gzipCompress(const QByteArray& data);
// Inflation stops with an error past this size: a small reply must not fill memory.
inline constexpr qsizetype kMaxInflatedBytes = qsizetype(64) * 1024 * 1024;
std::optional<QByteArray> gzipDecompress(const QByteArray& data, QString* error = nullptr);
// The JSON object of a flat text map, members in order.
ojson fieldsToJson(const HttpFields& fields);

HttpSendRequest formRequest(const QString& path, const HttpFields& fields);
HttpSendRequest jsonRequest(const QString& path, const QByteArray& jsonText);
HttpSendRequest gzipJsonRequest(const QString& path, const HttpFields& fields);
HttpSendRequest getRequest(const QString& path, const QUrlQuery& query = {});

// Strict JSON decoding, no exceptions: none on any failure.
std::optional<ojson> parseJson(const QByteArray& bytes, QString* error = nullptr);
std::optional<ojson> decodeJsonBody(const HttpReply& reply, QString* error = nullptr);
// The gzip reader with its failure written to the debug log (HttpHelper's own reader).
std::optional<ojson> decodeGzipResponseLogged(const HttpReply& reply);

// The text of any JSON value, as the server's codes are compared: strings as they are, numbers in
// decimal, null as "null", anything else as compact JSON.
QString valueText(const ojson& value);
QString jsonText(const ojson& value); // compact, UTF-8 kept
std::string toStd(const QString& text);

// Field names whose values never reach a log line.
bool isSecretField(const QString& key);
// The map's ordinary text form {key: value, key: value}, secret values masked.
QString fieldsText(const HttpFields& fields);
// A JSON text with every secret member masked at any depth; other text unchanged.
QString maskSecrets(const QString& text);

// "ERROR: HttpHelp.<operation>() [<status>] requestBody: <body> response.body: <reply>"
QString errorLine(const QString& operation, int status, const QString& requestBody, const QString& responseBody);
// The account form, without the request body.
QString errorLineWithoutRequest(const QString& operation, int status, const QString& responseBody);
void logError(const QString& operation, const HttpReply& reply, const QString& requestBody);
void consolePrint(const QString& text);

// Date marks. A parsed ISO 8601 date-time with the microseconds QDateTime cannot hold.
struct DateMark {
    QDateTime value; // UTC or local, as the text said
    int micros = 0;  // 0..999 beyond the milliseconds
};
std::optional<DateMark> parseDateMark(const QString& text);
QString printDateMark(const DateMark& mark); // yyyy-MM-dd HH:mm:ss.mmm[uuu][Z]
QString printDateTime(const QDateTime& value);
// Plus nine hours: the empty text stays empty; otherwise +32400 s, "Z" kept when UTC.
QString plusNineHours(const QString& text);
// The value printed without conversion; none gives the empty text.
QString unconvertedDate(const std::optional<QDateTime>& value);

} // namespace vopa_http
