/*
 * Builds the HTTPS calls for the QR sign-in and the social token exchange on the API host named in
 * the settings. Posting calls pack their arguments into a JSON object and share one helper, while
 * the two lookups send the request id as a query item of a GET. The id is checked before it enters
 * a URL or a body. Replies go back to the caller unread, and object() is the step that turns a
 * body into JSON.
 */
#include "simplelogin_service/simplelogin_sauth_client.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "simplelogin_service/vopa_account_rules.h"

#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>

using Json = nlohmann::ordered_json;

SimpleLoginSauthClient::SimpleLoginSauthClient() : m_client(VopaTiming::ms("sauth.request", 10000)) {}

QUrl SimpleLoginSauthClient::url(const QString& path, const QString& requestId) const {
    const VopaSettings& s = VopaSettings::instance();
    QUrl u;
    u.setScheme(QStringLiteral("https"));
    u.setHost(s.apiHost);
    u.setPort(s.apiPort);
    u.setPath(path);
    // The default argument is a null string, so the posting calls get a URL without a query. An
    // empty but non-null id would still add "request_id=".
    if (!requestId.isNull()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("request_id"), requestId);
        u.setQuery(q);
    }
    return u;
}

// The arguments are taken by value because the coroutine can outlive the caller's temporaries
// while it waits.
QCoro::Task<HttpReply> SimpleLoginSauthClient::postJson(QString path, Json body) const {
    QNetworkRequest req(url(path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const QByteArray bytes = QByteArray::fromStdString(body.dump(-1, ' ', false));
    co_return co_await m_client.post(req, bytes);
}

QCoro::Task<HttpReply> SimpleLoginSauthClient::request(Json desktopInfo) const {
    Json body = Json::object();
    body["desktop_info"] = std::move(desktopInfo);
    co_return co_await postJson(QStringLiteral("/api/sauth/request"), std::move(body));
}

namespace {
HttpReply refusedId() {
    HttpReply r;
    r.statusCode = 0;
    // Marked synthetic like a transport failure, so a caller that tests this flag needs no extra
    // branch for a refused id.
    r.synthetic = true;
    r.body = QStringLiteral("invalid request id");
    return r;
}
} // namespace

QCoro::Task<HttpReply> SimpleLoginSauthClient::result(QString requestId) const {
    if (!vopa_account_rules::isSauthRequestId(requestId))
        co_return refusedId();
    co_return co_await m_client.get(QNetworkRequest(url(QStringLiteral("/api/sauth/result"), requestId)));
}

QCoro::Task<HttpReply> SimpleLoginSauthClient::status(QString requestId) const {
    if (!vopa_account_rules::isSauthRequestId(requestId))
        co_return refusedId();
    co_return co_await m_client.get(QNetworkRequest(url(QStringLiteral("/api/sauth/status"), requestId)));
}

QCoro::Task<HttpReply> SimpleLoginSauthClient::cancel(QString requestId) const {
    if (!vopa_account_rules::isSauthRequestId(requestId))
        co_return refusedId();
    Json body = Json::object();
    body["request_id"] = requestId.toStdString();
    co_return co_await postJson(QStringLiteral("/api/sauth/cancel"), std::move(body));
}

QCoro::Task<HttpReply> SimpleLoginSauthClient::approve(QString requestId, QString usercode, QString provider) const {
    if (!vopa_account_rules::isSauthRequestId(requestId))
        co_return refusedId();
    Json body = Json::object();
    body["request_id"] = requestId.toStdString();
    body["usercode"] = usercode.toStdString();
    body["provider"] = provider.toStdString();
    co_return co_await postJson(QStringLiteral("/api/sauth/approve"), std::move(body));
}

QCoro::Task<HttpReply> SimpleLoginSauthClient::oauth(QString service, QString tokenKey, QString token) const {
    Json body = Json::object();
    // The caller names the key: "idToken" with token "abc" sends {"idToken":"abc"}.
    body[tokenKey.toStdString()] = token.toStdString();
    co_return co_await postJson(QStringLiteral("/api/oauth/") + service, std::move(body));
}

std::optional<Json> SimpleLoginSauthClient::object(const HttpReply& reply) {
    Json j = vopaParseOutsideJson(reply.jsonBytes().toStdString(), "sign-in reply");
    // Valid JSON of another kind, such as an array or a bare number, is turned down too, so
    // callers can look up keys directly.
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    return j;
}

QString SimpleLoginSauthClient::getDeviceInfo() {
    return QStringLiteral("windows ") + QSysInfo::prettyProductName();
}

QString SimpleLoginSauthClient::desktopUserName() {
    // A variable that is set but empty is passed over like a missing one.
    for (const char* name : {"USERNAME", "USER"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("unknown");
}
