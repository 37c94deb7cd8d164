#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <functional>

namespace vts {

using ojson = nlohmann::ordered_json;

// One request as the server understood it. `body` is the decoded body (gunzipped when the request
// said Content-Encoding: gzip); `json` and `form` are filled when the body is of that kind.
struct HttpRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray rawBody;
    QByteArray body;
    bool gzipBody = false;
    bool jsonBody = false;
    ojson json;
    QList<QPair<QString, QString>> form; // in the order sent
    QByteArray peer;                     // which listener: "api" or "call"

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QString formValue(const QString& key) const;
    // Field from the form, the JSON body or the query, in that order; empty when absent.
    QString field(const QString& key) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool gzip = false;           // gzip the body and say so in Content-Encoding
    bool gzipNoHeader = false;   // gzip the body without telling (the service does this on *Gzip paths)

    static HttpResponse json(const ojson& value, int status = 200);
    static HttpResponse text(const QByteArray& body, int status = 200, const QByteArray& type = "text/plain");
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// The body form a path takes, as the service's API gives it. A request in another form, or without a
// required field, is answered 400 with the reason instead of reaching the route.
enum class BodyForm {
    Any,       // not declared: anything reaches the route
    None,      // GET without a body
    Query,     // GET with its fields in the query
    Form,      // POST, application/x-www-form-urlencoded
    Json,      // POST, application/json, not compressed
    GzipJson,  // POST, one gzip member of a JSON object, Content-Encoding gzip, application/json
    Multipart, // POST, multipart/form-data
};

struct RouteForm {
    BodyForm form = BodyForm::Any;
    QStringList required; // present in the form, the JSON object or the query (empty values count)
};

// Why a request does not match its declared form; empty when it does.
QString bodyFormMismatch(const HttpRequest& request, const RouteForm& form);

// A one-shot (or n-shot) fault for the next requests to a path ("*" for any path).
struct HttpFault {
    int delayMs = 0;             // wait before answering
    int status = 0;              // answer this status with `body` instead of the route
    QByteArray body;
    bool closeConnection = false; // close the connection without answering
    bool abortConnection = false; // reset the connection without answering
    bool stall = false;           // never answer (the connection stays open)
    int bodyDelayMs = 0;          // send the headers, then wait this long before the body
    int trickleMs = 0;            // send the headers, then one byte of the body every trickleMs; it never ends
    qint64 floodBytes = 0;        // send the headers, then this many filler bytes as fast as the peer takes them
    bool floodUndeclared = false; // the flood without Content-Length: its end is the connection's
};

QByteArray gzipCompress(const QByteArray& data);
// Inflates gzip or zlib data; returns an empty array and sets ok=false on bad input.
QByteArray gzipDecompress(const QByteArray& data, bool* ok = nullptr);
QByteArray reasonPhrase(int status);
// A form-encoded body as fields in the order sent.
QList<QPair<QString, QString>> parseFormBody(const QByteArray& body);

} // namespace vts
