#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// The application's package information as the platform reports it. Every member reads "Unknown"
// until the platform has been asked.
struct VopaPackageInfo {
    QString appName = QStringLiteral("Unknown");
    QString packageName = QStringLiteral("Unknown");
    QString version = QStringLiteral("Unknown");
    QString buildNumber = QStringLiteral("Unknown");
    QString buildSignature = QStringLiteral("Unknown");
    QString installerStore = QStringLiteral("Unknown");

    QString toString() const;
};

// Reads the package information of the running program. The desktop build has no package
// manager to ask, so it reports the version and build number compiled into the program.
class VopaPackageInfoReader {
public:
    virtual ~VopaPackageInfoReader() = default;
    // std::nullopt when the platform cannot tell.
    virtual QCoro::Task<std::optional<VopaPackageInfo>> read();

    static VopaPackageInfoReader& instance();
    // Tests install a reader of their own; nullptr restores the desktop reader.
    static void install(std::unique_ptr<VopaPackageInfoReader> reader);
};

// The build number a package build-number text stands for: the text as a decimal integer, or
// `fallback` when it is not one ("1.2", letters, empty).
int vopaParseBuildNumber(const QString& text, int fallback = 352);
