/*
 * Field lookup on parsed requests, the check of a request against its path's declared body form,
 * reply builders, and the gzip and form codecs. bodyFormMismatch reads both the raw bytes and the
 * parsed members of a request (form, json, query and the two body flags), so parsing has to be
 * finished before it is called. It returns text instead of failing, and an empty string means the
 * request fits. No state is kept between calls.
 */
#include "testserver/http_types.h"

#include <zlib.h>

#include <algorithm>

namespace vts {

// With a repeated key the first one sent wins. An absent key and an empty value both give an empty
// string, so use hasField where the difference matters.
QString HttpRequest::formValue(const QString& key) const {
    for (const auto& kv : form)
        if (kv.first == key)
            return kv.second;
    return {};
}

// A key found in an earlier source ends the search even when its value is empty, so an empty form
// field hides a query item of the same name.
QString HttpRequest::field(const QString& key) const {
    for (const auto& kv : form)
        if (kv.first == key)
            return kv.second;
    if (json.is_object()) {
        const auto it = json.find(key.toStdString());
        // A JSON string comes back bare; other values come back as JSON text, so 5 gives "5", null
        // gives "null" and an object gives its whole dump.
        if (it != json.end())
            return it->is_string() ? QString::fromStdString(it->get<std::string>())
                                   : QString::fromStdString(it->dump());
    }
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

namespace {

const char* formName(BodyForm form) {
    switch (form) {
    case BodyForm::Any: return "any body";
    case BodyForm::None: return "GET without a body";
    case BodyForm::Query: return "GET with a query";
    case BodyForm::Form: return "a form body (application/x-www-form-urlencoded)";
    case BodyForm::Json: return "a JSON body (application/json)";
    case BodyForm::GzipJson: return "a gzip JSON body (Content-Encoding gzip, application/json)";
    case BodyForm::Multipart: return "a multipart body (multipart/form-data)";
    }
    return "";
}

// Tests presence in the one place the form allows, so a query item cannot stand in for a missing
// form field. The default branch goes through field() instead, where an empty value reads as
// absent.
bool hasField(const HttpRequest& r, BodyForm form, const QString& key) {
    switch (form) {
    case BodyForm::Form:
        return std::any_of(r.form.begin(), r.form.end(), [&](const auto& kv) { return kv.first == key; });
    case BodyForm::Json:
    case BodyForm::GzipJson:
        return r.json.is_object() && r.json.contains(key.toStdString());
    case BodyForm::Query:
        return r.query.hasQueryItem(key);
    default:
        return !r.field(key).isEmpty();
    }
}

} // namespace

// The first mismatch found is the one reported: method, then a body on a GET, then headers and
// body kind, and the required fields last.
QString bodyFormMismatch(const HttpRequest& r, const RouteForm& expected) {
    const BodyForm form = expected.form;
    if (form == BodyForm::Any)
        return {};
    const QByteArray type = r.header("content-type").toLower();
    const bool gzipMarked = r.header("content-encoding").toLower().contains("gzip");
    // Every gzip stream starts with the bytes 1f 8b. Looking at them finds a compressed body even
    // when no header announces it; the size test keeps the indexing in range.
    const bool gzipBytes = r.rawBody.size() >= 2 && uchar(r.rawBody[0]) == 0x1f && uchar(r.rawBody[1]) == 0x8b;
    const QString want = QString::fromLatin1(formName(form));
    auto got = [&](const QString& what) { return QStringLiteral("expected %1, got %2").arg(want, what); };
    const bool get = form == BodyForm::None || form == BodyForm::Query;
    if (get && r.method != "GET")
        return got(QString::fromLatin1(r.method));
    if (!get && r.method != "POST")
        return got(QString::fromLatin1(r.method));
    if (get && !r.rawBody.isEmpty())
        return got(QStringLiteral("a body of %1 bytes").arg(r.rawBody.size()));
    const QString typeText = type.isEmpty() ? QStringLiteral("no Content-Type") : QString::fromLatin1(type);
    switch (form) {
    case BodyForm::Form:
        // A prefix test, so parameters such as "; charset=utf-8" may follow. The type was
        // lower-cased above, which makes the match case-insensitive.
        if (!type.startsWith("application/x-www-form-urlencoded"))
            return got(typeText);
        if (gzipMarked || gzipBytes)
            return got(QStringLiteral("a compressed body"));
        break;
    case BodyForm::Json:
        if (!type.startsWith("application/json"))
            return got(typeText);
        if (gzipMarked || gzipBytes)
            return got(QStringLiteral("a compressed body"));
        if (!r.jsonBody)
            return got(QStringLiteral("a body that is not JSON"));
        break;
    case BodyForm::GzipJson:
        if (!gzipMarked)
            return got(QStringLiteral("no Content-Encoding gzip"));
        if (!gzipBytes || !r.gzipBody)
            return got(QStringLiteral("a body that is not gzip data"));
        if (!type.startsWith("application/json"))
            return got(typeText);
        // Stricter than the Json case, which lets an array or a number through as long as no
        // fields are required.
        if (!r.jsonBody || !r.json.is_object())
            return got(QStringLiteral("gzip data that is not a JSON object"));
        break;
    case BodyForm::Multipart:
        if (!type.startsWith("multipart/form-data"))
            return got(typeText);
        break;
    default:
        break;
    }
    for (const QString& key : expected.required)
        if (!hasField(r, form, key))
            return QStringLiteral("missing required field \"%1\"").arg(key);
    return {};
}

HttpResponse HttpResponse::json(const ojson& value, int status) {
    HttpResponse r;
    r.status = status;
    // Indent -1 writes the JSON on one line. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw.
    r.body = QByteArray::fromStdString(value.dump(-1, ' ', false, ojson::error_handler_t::replace));
    return r;
}

HttpResponse HttpResponse::text(const QByteArray& body, int status, const QByteArray& type) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    return r;
}

QByteArray gzipCompress(const QByteArray& data) {
    z_stream zs{};
    // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of
    // the zlib ones.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    // The buffer is sized for the worst case up front, so a single deflate call with Z_FINISH can
    // write the whole stream; it is then cut to total_out.
    out.resize(int(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray gzipDecompress(const QByteArray& data, bool* ok) {
    // Cleared first, so each early return below already reports failure.
    if (ok)
        *ok = false;
    z_stream zs{};
    // Adding 32 lets zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        return {};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        // Z_OK means there may be more, so the loop goes round with an empty buffer. Input that is
        // cut short or empty ends in Z_BUF_ERROR, which leaves the loop as a failure. Reading
        // stops at the end of the first stream.
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        // avail_out is the room left: with 16000 of 16384 bytes unused, 384 are appended.
        out.append(buf, int(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    // Output unpacked before the error is dropped, so a caller never gets half a body.
    if (rc != Z_STREAM_END)
        return {};
    if (ok)
        *ok = true;
    return out;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QList<QPair<QString, QString>> parseFormBody(const QByteArray& body) {
    QList<QPair<QString, QString>> out;
    // "a=1&&b=x+y%21&c" gives a="1", b="x y!" and c="": empty pairs are skipped, and a key without
    // '=' gets an empty value.
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Has to come before percent decoding; otherwise a "%2B" would turn into '+' and then into
        // a space.
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(v))});
    }
    return out;
}

} // namespace vts
