#pragma once

#include "lib_data/http_helpers/httpClientWithTimeout.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The QR sign-in requests ("/api/sauth/*") and the social token exchange ("/api/oauth/*") on the
// API host. JSON bodies. Each call has a time limit of its own; a failure comes back as the
// synthetic reply of the time-limited client (status 408, 503, 500).
class SimpleLoginSauthClient {
public:
    SimpleLoginSauthClient();

    QCoro::Task<HttpReply> request(nlohmann::ordered_json desktopInfo) const;
    // Refuses (status 0, nothing sent) an id with characters that a request id never holds.
    QCoro::Task<HttpReply> result(QString requestId) const;
    QCoro::Task<HttpReply> cancel(QString requestId) const;
    QCoro::Task<HttpReply> status(QString requestId) const;
    QCoro::Task<HttpReply> approve(QString requestId, QString usercode, QString provider) const;
    // "google", "naver" or "kakao"; the token goes in the body only, never in a log line.
    QCoro::Task<HttpReply> oauth(QString service, QString tokenKey, QString token) const;

    QUrl url(const QString& path, const QString& requestId = {}) const;

    // The reply body as a JSON object, none when it is not one.
    static std::optional<nlohmann::ordered_json> object(const HttpReply& reply);

    // "windows " + the operating system's version text.
    static QString getDeviceInfo();
    // USERNAME, else USER, else "unknown".
    static QString desktopUserName();

private:
    QCoro::Task<HttpReply> postJson(QString path, nlohmann::ordered_json body) const;
    HttpClientWithTimeout m_client;
};
