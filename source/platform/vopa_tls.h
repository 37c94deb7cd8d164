#pragma once

#include <QSslConfiguration>
#include <QString>

// One TLS configuration for every HTTPS and websocket connection: the system's authorities plus the
// certificates of the configured CA file. Peer verification stays on.
namespace VopaTls {

QSslConfiguration configuration(const QString& caFile);

// Makes configuration(caFile) the process default, so every QNetworkAccessManager, QSslSocket and
// QWebSocket uses it. Returns the number of extra certificates that were added.
int install(const QString& caFile);

} // namespace VopaTls
