#pragma once

#include <QHash>
#include <QString>

// The one settings object: an INI file in the configuration directory, then the environment, which wins.
// Read once at start; tests call reload() after changing the environment.
struct VopaSettings {
    QString apiHost;
    int apiPort = 22319;
    int signalPort = 22317;
    int callPort = 22312;
    QString caFile;
    QString aiUrl;
    QString aiKey;
    QString stunUrl;
    QString turnUser;
    QString kakaoKey;
    QString naverId;
    QString naverSecret;
    QString googleId;
    QString webBase;
    QString supportEmail;
    // Home URL (scheme and host) of each school site of the board page, by site key ("JBEDU",
    // "GOESW3", ...); rows left unset use boardSiteDefault. No built-in value.
    QHash<QString, QString> boardSites;
    QString boardSiteDefault;
    // Hosts of the web calendar and the web map; without one its web entry is not offered.
    QString calendarWebHost;
    QString mapWebHost;
    // The service's two home-page addresses named on the invite-code card and its invitation text.
    QString homeUrl;
    QString homeUrl2;
    // The site key's URL, else the default; empty when neither is set.
    QString boardSite(const QString& key) const;

    bool hasServiceHost() const { return !apiHost.isEmpty(); }

    // Path of the INI file: <configuration directory>/vopa/vopa.ini
    static QString iniPath();
    static VopaSettings load();

    static const VopaSettings& instance();
    static void reload();
    // For tests: replace the process-wide settings.
    static void setInstance(const VopaSettings& settings);
};
