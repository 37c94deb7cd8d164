#include "platform/vopa_settings.h"

#include <QSettings>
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

QString pick(const QSettings& ini, const SettingName& name, const QString& fallback) {
    QString value = fallback;
    if (ini.contains(QLatin1String(name.iniKey)))
        value = ini.value(QLatin1String(name.iniKey)).toString();
    if (qEnvironmentVariableIsSet(name.envName))
        value = qEnvironmentVariable(name.envName);
    return value;
}

int pickPort(const QSettings& ini, const SettingName& name, int fallback) {
    bool ok = false;
    const int port = pick(ini, name, QString::number(fallback)).trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : fallback;
}

} // namespace

QString VopaSettings::iniPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vopa/vopa.ini");
}

VopaSettings VopaSettings::load() {
    const QSettings ini(iniPath(), QSettings::IniFormat);
    VopaSettings s;
    s.apiHost = pick(ini, {"api_host", "VOPA_API_HOST"}, {}).trimmed();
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
    s.supportEmail = pick(ini, {"support_email", "VOPA_SUPPORT_EMAIL"}, {});
    s.previewReferer = pick(ini, {"preview_referer", "VOPA_PREVIEW_REFERER"}, {});
    s.previewCrawlerAgent = pick(ini, {"preview_crawler_agent", "VOPA_PREVIEW_CRAWLER_AGENT"}, {});
    return s;
}

const VopaSettings& VopaSettings::instance() {
    auto& s = storage();
    if (!s)
        s = load();
    return *s;
}

void VopaSettings::reload() { storage() = load(); }

void VopaSettings::setInstance(const VopaSettings& settings) { storage() = settings; }
