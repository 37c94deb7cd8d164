#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// The HTTP client of the school web sites. It sends exactly the caller's headers, in the caller's
// order (adding only Host when the caller gave none, Content-Length for a body and Connection:
// close), keeps no cookies of its own, and hands back status, headers, Set-Cookie lines and the body
// with its content encoding (gzip, deflate, br) removed. A failure without a reply is a result too.

using VopaHeaderList = QList<QPair<QByteArray, QByteArray>>;
using VopaFormFields = QList<QPair<QString, QString>>;

struct VopaSiteRequest {
    QByteArray method = "GET";
    QUrl url;
    VopaHeaderList headers;          // in the order sent
    std::optional<VopaFormFields> form; // form-encoded body, fields in order (POST)
    QByteArray body;                 // a raw body when there is no form
    int timeoutMs = -1;              // -1: the timing table's "site.request"
    qint64 maxBytes = 16 * 1024 * 1024; // cap on the body, before and after decoding
};

struct VopaSiteReply {
    bool replied = false;  // a status line arrived
    int status = 0;
    QByteArray reason;
    VopaHeaderList headers; // as received, in order
    QList<QByteArray> setCookies;
    QByteArray body;        // decoded of its content encoding
    QByteArray rawBody;     // as it came (after de-chunking)
    bool timedOut = false;
    bool truncated = false;
    QString error;          // empty when the exchange went through
    QUrl url;

    bool ok() const { return replied && error.isEmpty() && status == 200; }
    QByteArray header(const QByteArray& name) const;
    QByteArray contentType() const { return header("Content-Type"); }
    // The charset the reply (or failing that, its page) names, else the window locale's guess.
    QString charset(const std::optional<QLocale>& windowLocale) const;
    QString charset() const;
    // The body as text, decoded by charset().
    QString text() const;
    QString text(const std::optional<QLocale>& windowLocale) const;
    // The same text as UTF-8, for the HTML parser (UTF-8 bodies are not copied through a QString).
    QByteArray htmlBytes() const;
};

QCoro::Task<VopaSiteReply> vopaSiteFetch(VopaSiteRequest request);

// The board readers' calls: headers and form fields from the site configuration's maps (objects of
// texts, in their member order).
VopaHeaderList vopaHeadersFrom(const nlohmann::ordered_json& map);
VopaFormFields vopaFieldsFrom(const nlohmann::ordered_json& map);
QCoro::Task<VopaSiteReply> vopaSiteGet(QString url, VopaHeaderList headers = {});
QCoro::Task<VopaSiteReply> vopaSitePost(QString url, VopaHeaderList headers, VopaFormFields form);

// Form encoding of the fields in order (UTF-8, blanks as '+').
QByteArray vopaFormEncode(const VopaFormFields& form);
// Content decoding: "gzip", "deflate" (zlib or raw) and "br"; identity passes. None on bad data or
// on output beyond maxBytes (then *truncated is set).
std::optional<QByteArray> vopaDecodeContent(const QByteArray& coding, const QByteArray& data, qint64 maxBytes,
                                            bool* truncated = nullptr);
