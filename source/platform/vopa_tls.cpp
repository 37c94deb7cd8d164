/*
 * Builds TLS settings from the system's authorities plus those of an optional PEM file, and either
 * hands them out from a cache or makes them the process default. Both entry points share the file
 * reader and the builder, but install() reads the file anew and leaves the cache alone.
 */
#include "platform/vopa_tls.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSslCertificate>

namespace VopaTls {

namespace {
// An empty path, an unreadable file and a file without certificates all give an empty list, so the
// callers carry on with the system's authorities alone.
QList<QSslCertificate> extraCertificates(const QString& caFile) {
    if (caFile.isEmpty())
        return {};
    QFile file(caFile);
    if (!file.open(QIODevice::ReadOnly)) {
        zorvDebugPrint(QStringLiteral("tls: cannot read CA file %1").arg(caFile));
        return {};
    }
    const auto certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certs.isEmpty())
        zorvDebugPrint(QStringLiteral("tls: no certificate in CA file %1").arg(caFile));
    return certs;
}


QSslConfiguration withExtra(const QList<QSslCertificate>& extra) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return conf;
}
} // namespace

QSslConfiguration configuration(const QString& caFile) {
    // Reading the system store parses every certificate in it; a call's websocket and TURN request
    // would pay that on the UI thread each time.
    static QMutex lock;
    static QHash<QString, QSslConfiguration> made;
    // Held while building too, so threads asking for the same file at once build it only once. An
    // entry stays until the process ends; later changes to the file do not reach it.
    const QMutexLocker hold(&lock);
    const auto found = made.constFind(caFile);
    if (found != made.cend())
        return *found;
    const QSslConfiguration conf = withExtra(extraCertificates(caFile));
    made.insert(caFile, conf);
    return conf;
}

int install(const QString& caFile) {
    const auto extra = extraCertificates(caFile);
    QSslConfiguration::setDefaultConfiguration(withExtra(extra));
    return int(extra.size());
}

} // namespace VopaTls
