/*
 * Builds the process-wide settings by parsing the INI file into a key/value table and then
 * resolving each setting by name. For each one the environment beats the file, and the file beats
 * the built-in default. The result sits in one shared optional that is filled on first use, and
 * reload() or setInstance() overwrites it. Resolving happens only in load(), so later changes to
 * the file or environment stay unseen until a reload.
 */
#include "platform/vopa_settings.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <optional>

namespace {

struct SettingName {
    const char* iniKey;
    const char* envName;
};

std::optional<VopaSettings>& storage() {
    static std::optional<VopaSettings> settings;
    return settings;
}

using IniValues = QHash<QString, QString>;

// A value in double quotes (as other INI writers leave it) loses the quotes and its backslash escapes.
QString unquote(const QString& value) {
    // The size check keeps a lone quote character from counting as both opening and closing quote.
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return value;
    QString out;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        // A backslash is dropped and the next character kept as it is, so "a\"b" gives a"b and \n
        // gives a plain n. The bound stops the closing quote from being taken as escaped: "a\"
        // gives a\.
        if (value[i] == QLatin1Char('\\') && i + 2 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

// Keys of the top of the file or of [General]. Read by hand: QSettings splits a value at "," into a
// list (which then reads as empty text) and cuts it at ";", and keys and secrets hold both.
IniValues readIni(const QString& path) {
    IniValues values;
    QFile file(path);
    // A file that cannot be opened counts as empty, leaving the environment and the defaults.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    // Starts true so that keys above the first section header count.
    bool general = true;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) // a byte order mark left by some editors
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Another section switches reading off until a later [General] switches it on again.
            general = line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first "=" splits the line, so a=b=c gives key a and value b=c. A line without "=" or
        // with nothing before it is skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!general || eq <= 0)
            continue;
        // A repeated key keeps its last value.
        values.insert(line.left(eq).trimmed(), unquote(line.mid(eq + 1).trimmed()));
    }
    return values;
}

QString pick(const IniValues& ini, const SettingName& name, const QString& fallback) {
    QString value = fallback;
    const auto it = ini.find(QLatin1String(name.iniKey));
    if (it != ini.end())
        value = *it;
    // Tests for presence, not content: a variable set to empty text still overrides the file.
    if (qEnvironmentVariableIsSet(name.envName))
        value = qEnvironmentVariable(name.envName);
    return value;
}

int pickPort(const IniValues& ini, const SettingName& name, int fallback) {
    bool ok = false;
    // The fallback travels through pick() as text. A bad value yields the fallback itself, not the
    // next source: with 8080 in the file and 70000 in the environment, the result is the fallback.
    const int port = pick(ini, name, QString::number(fallback)).trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : fallback;
}

// The school sites of the board page, one setting each.
constexpr const char* kBoardSiteKeys[] = {"JBEDU", "GOESW3", "GOESW8", "GOEHS42", "GOEAS53", "ICEMS", "GOESH51", "JNE84"};

} // namespace

QString VopaSettings::boardSite(const QString& key) const {
    const QString own = boardSites.value(key);
    QString url = own.isEmpty() ? boardSiteDefault : own;
    // Drops every trailing slash, so a configured value ending in "//" comes back with none.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString VopaSettings::iniPath() {
    // The generic location does not depend on the application's name, so the subfolder is spelled
    // out.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vopa/vopa.ini");
}

VopaSettings VopaSettings::load() {
    const IniValues ini = readIni(iniPath());
    VopaSettings s;
    s.apiHost = pick(ini, {"api_host", "VOPA_API_HOST"}, {}).trimmed();
    // The member's initial value is passed as the fallback, which keeps the default ports in the
    // struct alone.
    s.apiPort = pickPort(ini, {"api_port", "VOPA_API_PORT"}, s.apiPort);
    s.signalPort = pickPort(ini, {"signal_port", "VOPA_SIGNAL_PORT"}, s.signalPort);
    s.callPort = pickPort(ini, {"call_port", "VOPA_CALL_PORT"}, s.callPort);
    s.caFile = pick(ini, {"ca_file", "VOPA_CA_FILE"}, {});
    s.aiUrl = pick(ini, {"ai_url", "VOPA_AI_URL"}, {});
    s.aiKey = pick(ini, {"ai_key", "VOPA_AI_KEY"}, {});
    s.stunUrl = pick(ini, {"stun_url", "VOPA_STUN_URL"}, {});
    s.turnUser = pick(ini, {"turn_user", "VOPA_TURN_USER"}, {});
    s.kakaoKey = pick(ini, {"kakao_key", "VOPA_KAKAO_KEY"}, {});
    s.naverId = pick(ini, {"naver_id", "VOPA_NAVER_ID"}, {});
    s.naverSecret = pick(ini, {"naver_secret", "VOPA_NAVER_SECRET"}, {});
    s.googleId = pick(ini, {"google_id", "VOPA_GOOGLE_ID"}, {});
    s.webBase = pick(ini, {"web_base", "VOPA_WEB_BASE"}, {});
    for (const char* key : kBoardSiteKeys) {
        // JBEDU reads board_site_jbedu from the file and VOPA_BOARD_SITE_JBEDU from the
        // environment. Both arrays need names because SettingName stores bare pointers into them,
        // which must stay valid during pick().
        const QByteArray ini_key = "board_site_" + QByteArray(key).toLower();
        const QByteArray env = "VOPA_BOARD_SITE_" + QByteArray(key);
        const QString value = pick(ini, {ini_key.constData(), env.constData()}, {}).trimmed();
        // Blank values stay out of the map, so boardSite() falls to the default for them.
        if (!value.isEmpty())
            s.boardSites.insert(QString::fromLatin1(key), value);
    }
    s.boardSiteDefault = pick(ini, {"board_site_default", "VOPA_BOARD_SITE_DEFAULT"}, {}).trimmed();
    s.supportEmail = pick(ini, {"support_email", "VOPA_SUPPORT_EMAIL"}, {});
    s.calendarWebHost = pick(ini, {"calendar_web_host", "VOPA_CALENDAR_WEB_HOST"}, {}).trimmed();
    s.mapWebHost = pick(ini, {"map_web_host", "VOPA_MAP_WEB_HOST"}, {}).trimmed();
    s.homeUrl = pick(ini, {"home_url", "VOPA_HOME_URL"}, {}).trimmed();
    s.homeUrl2 = pick(ini, {"home_url2", "VOPA_HOME_URL2"}, {}).trimmed();
    return s;
}

const VopaSettings& VopaSettings::instance() {
    auto& s = storage();
    if (!s)
        s = load();
    return *s;
}

// Assigns into the existing object when there is one, so references from instance() stay valid and
// show the new values.
void VopaSettings::reload() { storage() = load(); }

// Also fills the storage before first use, in which case instance() does not read the file.
void VopaSettings::setInstance(const VopaSettings& settings) { storage() = settings; }
