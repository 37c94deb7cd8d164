/*
 * Builds the HTTP requests of the API clients, reads their replies, masks secrets for log lines,
 * and parses and prints date marks. A request starts from ordered text fields or ready JSON text,
 * is encoded as a form, JSON or gzipped JSON, and gets its address from the current settings. A
 * reply is inflated when its first bytes say gzip and then parsed; failures come back as an empty
 * optional with an error text. Date marks are parsed into a QDateTime plus spare microseconds,
 * shifted or converted, and printed again, so the microseconds survive the trip.
 */
#include "lib_data/http_helpers/utils/http_helper_utils.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <zlib.h>

#include <cstdio>

namespace vopa_http {

QUrl apiUrl(const QString& path, const QUrlQuery& query) {
    const VopaSettings& settings = VopaSettings::instance();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(settings.apiHost);
    url.setPort(settings.apiPort);
    // QUrl treats an address with a host and a relative path as invalid, so the leading slash is
    // added when it is missing.
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

namespace {
QByteArray queryComponent(const QString& text) {
    // Letters, digits and "-._~" stay; a blank becomes "+"; everything else is %XX of its UTF-8.
    QByteArray out = QUrl::toPercentEncoding(text, QByteArray(" "));
    // Blanks were left alone by the encoding above while a real "+" became "%2B", so the two
    // cannot be confused: "a b+c" becomes "a+b%2Bc".
    out.replace(' ', '+');
    return out;
}
} // namespace

QByteArray formEncode(const HttpFields& fields) {
    QByteArray out;
    for (const auto& [key, value] : fields) {
        // Each field writes at least its "=", so an empty buffer can only mean the first field. A
        // repeated key is sent as often as it occurs.
        if (!out.isEmpty())
            out += '&';
        out += queryComponent(key) + '=' + queryComponent(value);
    }
    return out;
}

// A finished gzip stream is never empty, so an empty result means that compression failed.
QByteArray gzipCompress(const QByteArray& data) {
    z_stream zs{};
    // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer instead of the
    // zlib ones.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    // The bound is asked for after deflateInit2, so it takes the chosen settings into account. It
    // leaves room for the whole output, which lets the single deflate call with Z_FINISH reach
    // Z_STREAM_END.
    out.resize(int(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto written = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return {};
    out.resize(written);
    return out;
}

// Inflates chunk by chunk because the final size is not known beforehand. Only Z_STREAM_END counts
// as success, so a cut or damaged stream gives none and never a partial text.
std::optional<QByteArray> gzipDecompress(const QByteArray& data, QString* error) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) {
        if (error)
            *error = QStringLiteral("inflateInit failed");
        return std::nullopt;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_OK || rc == Z_STREAM_END) {
            const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
            // The check comes before the append, so the output never grows past the limit; a reply
            // of exactly 64 MiB still passes.
            if (out.size() + produced > kMaxInflatedBytes) {
                inflateEnd(&zs);
                if (error)
                    *error = QStringLiteral("FormatException: the reply inflates past %1 MiB").arg(kMaxInflatedBytes >> 20);
                return std::nullopt;
            }
            out.append(chunk, produced);
        }
        // A full chunk may mean that more output is waiting even though the input is used up, so
        // the loop ends here only when the chunk had room left.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
            rc = Z_DATA_ERROR; // input ended inside the member
    }
    // zlib leaves msg null when the input merely stops early, which is what the fallback text
    // covers.
    const QString message = zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("truncated gzip data");
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        if (error)
            *error = QStringLiteral("FormatException: ") + message;
        return std::nullopt;
    }
    return out;
}

// Starts from an object so that no fields give {} and not null. All values become JSON strings,
// and a repeated key keeps its first position but takes the last value.
ojson fieldsToJson(const HttpFields& fields) {
    ojson out = ojson::object();
    for (const auto& [key, value] : fields)
        out[toStd(key)] = toStd(value);
    return out;
}

HttpSendRequest formRequest(const QString& path, const HttpFields& fields) {
    HttpSendRequest send;
    send.method = "POST";
    send.request.setUrl(apiUrl(path));
    send.request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    send.body = formEncode(fields);
    return send;
}

HttpSendRequest jsonRequest(const QString& path, const QByteArray& jsonText) {
    HttpSendRequest send;
    send.method = "POST";
    send.request.setUrl(apiUrl(path));
    send.request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    send.body = jsonText;
    return send;
}

HttpSendRequest gzipJsonRequest(const QString& path, const HttpFields& fields) {
    HttpSendRequest send;
    send.method = "POST";
    send.request.setUrl(apiUrl(path));
    // This header must stay in step with the compressed body set below; the server needs it to
    // know that the JSON is gzipped.
    send.request.setRawHeader("Content-Encoding", "gzip");
    send.request.setRawHeader("Content-Type", "application/json");
    // Asking ourselves keeps the network layer from inflating the reply: the reader decides by
    // the reply's first bytes.
    send.request.setRawHeader("Accept-Encoding", "gzip");
    send.body = gzipCompress(QByteArray::fromStdString(jsonText(fieldsToJson(fields)).toStdString()));
    return send;
}

HttpSendRequest getRequest(const QString& path, const QUrlQuery& query) {
    HttpSendRequest send;
    send.method = "GET";
    send.request.setUrl(apiUrl(path, query));
    return send;
}

// Only a discarded value is a failure. A JSON null that was decoded comes back as a filled
// optional, so callers must still check the type.
std::optional<ojson> parseJson(const QByteArray& bytes, QString* error) {
    ojson value = vopaParseOutsideJson(std::string_view(bytes.constData(), size_t(bytes.size())), "reply");
    if (value.is_discarded()) {
        if (error)
            *error = QStringLiteral("FormatException: invalid JSON");
        return std::nullopt;
    }
    return value;
}

std::optional<ojson> decodeJsonBody(const HttpReply& reply, QString* error) {
    return parseJson(reply.jsonBytes(), error);
}

namespace {
std::optional<ojson> readMaybeGzip(const HttpReply& reply, QString* error) {
    const QByteArray& bytes = reply.bodyBytes;
    // The size is tested before the bytes are read, so an empty or one-byte body goes straight to
    // the JSON parser. The casts are needed where char is signed: there 0x8B reads as -117 and
    // would never match.
    if (bytes.size() >= 2 && quint8(bytes[0]) == 0x1F && quint8(bytes[1]) == 0x8B) {
        const std::optional<QByteArray> plain = gzipDecompress(bytes, error);
        if (!plain)
            return std::nullopt;
        return parseJson(*plain, error);
    }
    return parseJson(bytes, error);
}
} // namespace

std::optional<ojson> decodeGzipResponseLogged(const HttpReply& reply) {
    QString error;
    std::optional<ojson> value = readMaybeGzip(reply, &error);
    if (!value)
        zorvDebugPrint(QStringLiteral("❌ 응답 디코딩 실패: ") + error);
    return value;
}

// The number 5 and the string "5" give the same text, so codes compare equal whichever way they
// were sent. JSON null and the string "null" are alike too.
QString valueText(const ojson& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QStringLiteral("null");
    // Must come before the integer test, which is also true for unsigned values:
    // 18446744073709551615 read as signed would print as -1.
    if (value.is_number_unsigned())
        return QString::number(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return QString::number(value.get<std::int64_t>());
    return jsonText(value);
}

QString jsonText(const ojson& value) {
    // The replace handler turns invalid UTF-8 into the replacement character, where the default
    // handler would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

std::string toStd(const QString& text) { return text.toStdString(); }

// The whole name has to match, in any letter case: "AuthKey" is secret. A new secret field must be
// listed here to be masked in both the field and the JSON log texts.
bool isSecretField(const QString& key) {
    static const QStringList secrets = {QStringLiteral("pass"),       QStringLiteral("password"),
                                        QStringLiteral("authkey"),    QStringLiteral("invitecode"),
                                        QStringLiteral("invitationcode")};
    return secrets.contains(key, Qt::CaseInsensitive);
}

namespace {
const QString kMask = QStringLiteral("****");

// Works in place and goes down through objects, arrays and strings holding JSON. A secret member
// is replaced whole, whatever its type; null and the empty string stay, so the log still shows
// that no value was given.
void maskJson(ojson& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretField(QString::fromStdString(it.key())) && !it.value().is_null() &&
                !(it.value().is_string() && it.value().get<std::string>().empty()))
                it.value() = kMask.toStdString();
            else
                maskJson(it.value());
        }
    } else if (value.is_array()) {
        for (ojson& item : value)
            maskJson(item);
    } else if (value.is_string()) {
        // Members that carry JSON text (the user-change maps) are masked inside as well.
        const std::string& s = value.get_ref<const std::string&>();
        // The first character is a cheap filter that spares ordinary strings a parse.
        if (!s.empty() && (s.front() == '{' || s.front() == '[')) {
            ojson inner = vopaParseOutsideJson(s, "masked member");
            if (!inner.is_discarded() && (inner.is_object() || inner.is_array())) {
                const std::string before = inner.dump();
                maskJson(inner);
                // The string is rewritten only when something inside was masked, so other embedded
                // JSON keeps its spacing. The assignment ends the life of the string that s refers
                // to, so s must not be used after it.
                if (inner.dump() != before)
                    value = inner.dump(-1, ' ', false, ojson::error_handler_t::replace);
            }
        }
    }
}
} // namespace

QString fieldsText(const HttpFields& fields) {
    QStringList parts;
    // A secret is masked by its field name; other values are searched as JSON, since a field may
    // carry a whole map as text. The fields id=7 and pass=x print as {id: 7, pass: ****}.
    for (const auto& [key, value] : fields)
        parts << key + QStringLiteral(": ") + (isSecretField(key) && !value.isEmpty() ? kMask : maskSecrets(value));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The depth test has to come first because maskJson calls itself once for each level of nesting.
// Text that is no JSON object or array is returned as it came.
QString maskSecrets(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const std::string_view view(bytes.constData(), size_t(bytes.size()));
    // Too deep to look through for secrets: not shown at all.
    if (!vopaJsonDepthWithin(view))
        return QStringLiteral("(JSON nested too deep to show)");
    ojson value = ojson::parse(view.begin(), view.end(), nullptr, false);
    if (value.is_discarded() || !(value.is_object() || value.is_array()))
        return text;
    // Comparing the compact forms before and after shows whether anything was masked. {"id": 1,
    // "pass": "x"} changes and returns as {"id":1,"pass":"****"}, without its blanks.
    const std::string before = value.dump();
    maskJson(value);
    if (value.dump() == before)
        return text; // keep the server's own spacing when nothing was secret
    return jsonText(value);
}

// Only the reply is masked here; the request text is printed as given, so the caller must pass it
// already masked, as fieldsText and maskSecrets return it. Joining with "+" leaves any "%1" in the
// bodies untouched.
QString errorLine(const QString& operation, int status, const QString& requestBody, const QString& responseBody) {
    return QStringLiteral("ERROR: HttpHelp.") + operation + QStringLiteral("() [") + QString::number(status) +
           QStringLiteral("] requestBody: ") + requestBody + QStringLiteral(" response.body: ") +
           maskSecrets(responseBody);
}

QString errorLineWithoutRequest(const QString& operation, int status, const QString& responseBody) {
    return QStringLiteral("ERROR: HttpHelp.") + operation + QStringLiteral("() [") + QString::number(status) +
           QStringLiteral("] response.body: ") + maskSecrets(responseBody);
}

void logError(const QString& operation, const HttpReply& reply, const QString& requestBody) {
    zorvDebugPrint(errorLine(operation, reply.statusCode, requestBody, reply.body));
}

// The text is written by length, not as a format, so percent signs are harmless. The flush makes
// the line appear at once even when stdout is buffered.
void consolePrint(const QString& text) {
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

namespace {
// The form the records themselves carry, "yyyy-MM-dd HH:mm:ss.zzzZ", read without the pattern: a
// chat room reads one per row it shows. Anything else, or a field out of range, gives none here.
std::optional<DateMark> recordDateMark(const QString& input) {
    // The exact length also guards the fixed positions read below, the last of which is 23.
    if (input.size() != 24)
        return std::nullopt;
    const QChar* c = input.constData();
    // Gives -1 at the first character that is not an ASCII digit: "07" gives 7, "0a" gives -1.
    // Real fields cannot be negative, so one sign test per field is enough.
    const auto number = [c](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t u = c[i].unicode();
            if (u < u'0' || u > u'9')
                return -1;
            v = v * 10 + (u - u'0');
        }
        return v;
    };
    if (c[4] != u'-' || c[7] != u'-' || c[10] != u' ' || c[13] != u':' || c[16] != u':' || c[19] != u'.' ||
        c[23] != u'Z')
        return std::nullopt;
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2), ms = number(20, 3);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || ms < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    DateMark mark;
    mark.value = QDateTime(date, time, Qt::UTC);
    if (!mark.value.isValid())
        return std::nullopt;
    // Three fraction digits fill the milliseconds exactly, so micros stays 0.
    return mark;
}
} // namespace

// Tries the fixed record form first and falls back to the pattern, which is built once and kept.
// The fallback also ignores blanks around the text, and a date such as 2024-02-30 fails in both.
std::optional<DateMark> parseDateMark(const QString& input) {
    if (std::optional<DateMark> mark = recordDateMark(input))
        return mark;
    // The ISO 8601 forms the server and the records print: date, optional time with fraction,
    // optional "Z" or offset.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[Tt ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(?:([zZ])|([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = re.match(input.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // The fraction is cut or padded to six digits to read it as microseconds: ".5" becomes 500000,
    // so 500 ms and 0 micros; ".1234567" becomes 123456, so 123 ms and 456 micros.
    QString fraction = m.captured(7).left(6);
    while (fraction.size() < 6)
        fraction += QLatin1Char('0');
    const int micro = fraction.toInt();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, micro / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    DateMark mark;
    mark.micros = micro % 1000;
    if (!m.captured(8).isEmpty()) {
        mark.value = QDateTime(date, time, Qt::UTC);
    } else if (!m.captured(9).isEmpty()) {
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        // The offset is subtracted to reach UTC: 12:00 at +09:00 is 32400 s ahead and becomes
        // 03:00 UTC. The offset itself is not kept, and missing offset minutes count as 0.
        const int offset = sign * (m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60);
        mark.value = QDateTime(date, time, Qt::UTC).addSecs(-offset);
    } else {
        // Text without a zone is taken as the machine's local time, so its instant depends on
        // where the program runs.
        mark.value = QDateTime(date, time, Qt::LocalTime);
    }
    if (!mark.value.isValid())
        return std::nullopt;
    return mark;
}

QString printDateMark(const DateMark& mark) {
    QString out = mark.value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Padding to three digits keeps the places right: .123 with 45 micros prints as .123045. "Z"
    // marks only UTC values, so parseDateMark reads the printed text back as the same kind of
    // time.
    if (mark.micros != 0)
        out += QStringLiteral("%1").arg(mark.micros, 3, 10, QLatin1Char('0'));
    if (mark.value.timeSpec() == Qt::UTC)
        out += QLatin1Char('Z');
    return out;
}

QString printDateTime(const QDateTime& value) { return printDateMark(DateMark{value, 0}); }

QString plusNineHours(const QString& text) {
    if (text.isEmpty())
        return {};
    std::optional<DateMark> mark = parseDateMark(text);
    if (!mark)
        return {};
    // The clock time moves but the zone does not: "2024-01-01 20:00:00.000Z" becomes "2024-01-02
    // 05:00:00.000Z". The result is therefore a later instant, not the same one in another zone.
    // Unparsable text gives the empty text.
    mark->value = mark->value.addSecs(32400);
    return printDateMark(*mark);
}

QString unconvertedDate(const std::optional<QDateTime>& value) {
    if (!value || !value->isValid())
        return {};
    return printDateTime(*value);
}

} // namespace vopa_http

// Uses the same reader as decodeGzipResponseLogged and differs in writing the failure to the
// console. That reader sits in an unnamed namespace, so this function has to stay in the same
// source file.
std::optional<ojson> decodeGzipResponse(const HttpReply& reply) {
    QString error;
    std::optional<ojson> value = vopa_http::readMaybeGzip(reply, &error);
    if (!value)
        vopa_http::consolePrint(QStringLiteral("❌ 응답 디코딩 실패: ") + error);
    return value;
}

QString syncServerTimeZone(const QString& text) {
    if (text.isEmpty())
        return {};
    std::optional<vopa_http::DateMark> mark = vopa_http::parseDateMark(text);
    if (!mark)
        return {};
    // The instant stays the same and the result is local, so it prints without "Z": 03:00 UTC
    // becomes 12:00 on a machine at UTC+9. Text without a zone was already read as local and keeps
    // its clock time.
    mark->value = mark->value.toLocalTime();
    return vopa_http::printDateMark(*mark);
}
