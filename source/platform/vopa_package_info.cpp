/*
 * Reports the application's name with the version and build number compiled in here, through a
 * replaceable reader, and parses build-number texts strictly. The reader is created when instance
 * finds the slot empty, which is the case at first use and after nullptr was installed.
 */
#include "platform/vopa_package_info.h"

#include <QCoreApplication>

namespace {

// The version and build number of this build of the desktop client.
constexpr auto kVersion = "1.0.0";
constexpr auto kBuildNumber = "352";

std::unique_ptr<VopaPackageInfoReader>& slot() {
    static std::unique_ptr<VopaPackageInfoReader> reader;
    return reader;
}

} // namespace

QString VopaPackageInfo::toString() const {
    // One arg call with all the values fills the places in a single pass, so a "%2" inside the
    // application name is not replaced in turn.
    return QStringLiteral("PackageInfo(appName: %1, buildNumber: %2, packageName: %3, version: %4, "
                          "buildSignature: %5, installerStore: %6)")
        .arg(appName, buildNumber, packageName, version, buildSignature, installerStore);
}

QCoro::Task<std::optional<VopaPackageInfo>> VopaPackageInfoReader::read() {
    VopaPackageInfo info;
    const QString name = QCoreApplication::applicationName();
    info.appName = name.isEmpty() ? QStringLiteral("vopa") : name;
    info.packageName = info.appName;
    info.version = QString::fromLatin1(kVersion);
    info.buildNumber = QString::fromLatin1(kBuildNumber);
    // Overwrites the "Unknown" default, which stands for a platform that has not been asked yet.
    info.buildSignature = QString();
    info.installerStore = QString();
    co_return info;
}

VopaPackageInfoReader& VopaPackageInfoReader::instance() {
    if (!slot())
        slot() = std::make_unique<VopaPackageInfoReader>();
    return *slot();
}

void VopaPackageInfoReader::install(std::unique_ptr<VopaPackageInfoReader> reader) {
    slot() = std::move(reader);
}

int vopaParseBuildNumber(const QString& text, int fallback) {
    // Only plain decimal digits (an optional sign aside) count; "1.2" or "410a" keep the fallback.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return fallback;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // isDigit also accepts digits of other scripts, hence the ASCII limit; a sign counts only
        // in first place.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+')))
            return fallback;
    }
    bool ok = false;
    const int n = t.toInt(&ok, 10);
    // Catches what the loop lets through: a lone "-" or a number too large for int, such as
    // "3000000000".
    return ok ? n : fallback;
}
