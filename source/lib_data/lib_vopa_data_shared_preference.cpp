#include "lib_data/lib_vopa_data_shared_preference.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

std::shared_ptr<VopaPreferenceStore>& storeHandle() {
    static std::shared_ptr<VopaPreferenceStore> handle;
    return handle;
}

const QString kRoomBgColorName = QStringLiteral("ROOM_BG_COLOR_SELECTION");

// INI files keep every value as text after a restart; read both the in-session and the reloaded form.
std::optional<bool> asBool(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<int> asInt(const QVariant& v) {
    if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace

QString VopaPreferenceStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/vopa_preferences.ini");
}

std::shared_ptr<VopaPreferenceStore> VopaPreferenceStore::open() {
    const QString file = defaultPath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    return std::make_shared<VopaPreferenceStore>(file);
}

VopaPreferenceStore::VopaPreferenceStore(const QString& iniPath) : m_settings(iniPath, QSettings::IniFormat) {}

QString VopaPreferenceStore::path() const { return m_settings.fileName(); }
bool VopaPreferenceStore::contains(const QString& key) const { return m_settings.contains(key); }
QVariant VopaPreferenceStore::value(const QString& key) const { return m_settings.value(key); }
void VopaPreferenceStore::setValue(const QString& key, const QVariant& value) { m_settings.setValue(key, value); }
void VopaPreferenceStore::remove(const QString& key) { m_settings.remove(key); }
QStringList VopaPreferenceStore::keys() const { return m_settings.allKeys(); }
void VopaPreferenceStore::clear() { m_settings.clear(); }

void VopaPreferenceStore::sync() {
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        zorvDebugPrint(m_settings.fileName(), QStringLiteral("VopaPreferenceStore.sync() failed"));
}

void setVopaPreferenceStore(std::shared_ptr<VopaPreferenceStore> store) { storeHandle() = std::move(store); }

VopaPreferenceStore* vopaPreferenceStore() { return storeHandle().get(); }

QString setPreferenceCode(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b) {
    return name + QLatin1Char('_') + a.text() + QLatin1Char('_') + b.text();
}

bool getVopaPreferBool(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b) {
    return getVopaPlainBool(setPreferenceCode(name, a, b), false);
}

void setVopaPreferBool(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b, bool value) {
    setVopaPlainBool(setPreferenceCode(name, a, b), value);
}

QString getVopaPreferString(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b) {
    return getVopaPlainString(setPreferenceCode(name, a, b), QStringLiteral(""));
}

void setVopaPreferString(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b,
                         const QString& value) {
    setVopaPlainString(setPreferenceCode(name, a, b), value);
}

int getVopaPreferInt(const VopaPreferPart& a, const VopaPreferPart& b) {
    return getVopaPlainInt(setPreferenceCode(kRoomBgColorName, a, b), -1);
}

void setVopaPreferInt(const VopaPreferPart& a, const VopaPreferPart& b, int value) {
    setVopaPlainInt(setPreferenceCode(kRoomBgColorName, a, b), value);
}

void removeVopaPreferRecord(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b) {
    removeVopaPlainKey(setPreferenceCode(name, a, b));
}

void removeVopaPreferByPrefix(const QStringList& texts) {
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        VopaPreferenceStore* store = vopaPreferenceStore();
        if (!store)
            continue;
        QStringList matching;
        for (const QString& key : store->keys())
            if (key.contains(text))
                matching.append(key);
        for (const QString& key : matching)
            store->remove(key);
    }
}

void clearSharedPreferences(const QString& version) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    if (!store)
        return;
    store->clear();
    store->setValue(QStringLiteral("vopa_version"), version);
}

bool getVopaPlainBool(const QString& key, bool fallback) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    if (!store)
        return fallback;
    return asBool(store->value(key)).value_or(fallback);
}

void setVopaPlainBool(const QString& key, bool value) {
    if (VopaPreferenceStore* store = vopaPreferenceStore())
        store->setValue(key, value);
}

QString getVopaPlainString(const QString& key, const QString& fallback) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    if (!store)
        return fallback;
    const QVariant v = store->value(key);
    if (!v.isValid() || v.isNull())
        return fallback;
    return v.toString();
}

void setVopaPlainString(const QString& key, const QString& value) {
    if (VopaPreferenceStore* store = vopaPreferenceStore())
        store->setValue(key, value);
}

int getVopaPlainInt(const QString& key, int fallback) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    if (!store)
        return fallback;
    return asInt(store->value(key)).value_or(fallback);
}

void setVopaPlainInt(const QString& key, int value) {
    if (VopaPreferenceStore* store = vopaPreferenceStore())
        store->setValue(key, value);
}

bool hasVopaPlainKey(const QString& key) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    return store && store->contains(key);
}

void removeVopaPlainKey(const QString& key) {
    if (VopaPreferenceStore* store = vopaPreferenceStore())
        store->remove(key);
}
