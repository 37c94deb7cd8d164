#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The platform's key-value preferences store: one INI file in the application-support directory,
// opened once. The central state holds it; the wrapper below reads and writes through it.
class VopaPreferenceStore {
public:
    // Opens (or creates) the store file in QStandardPaths::AppDataLocation.
    static std::shared_ptr<VopaPreferenceStore> open();
    static QString defaultPath();

    explicit VopaPreferenceStore(const QString& iniPath);
    ~VopaPreferenceStore();
    VopaPreferenceStore(const VopaPreferenceStore&) = delete;
    VopaPreferenceStore& operator=(const VopaPreferenceStore&) = delete;

    QString path() const;
    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    QStringList keys() const;
    void clear();
    // Writes the in-memory copy to disk now (it is written on its own later otherwise).
    void sync();

private:
    struct Memory;
    std::unique_ptr<Memory> m_memory;
};

// The handle the wrappers use. Until start-up installs one, getters give their defaults and
// setters, removers and clear do nothing.
void setVopaPreferenceStore(std::shared_ptr<VopaPreferenceStore> store);
VopaPreferenceStore* vopaPreferenceStore();

// One part of a composed key: its text form, "null" for none.
class VopaPreferPart {
public:
    VopaPreferPart(const QString& text) : m_text(text) {}
    VopaPreferPart(const char* text) : m_text(text ? QString::fromUtf8(text) : QStringLiteral("null")) {}
    VopaPreferPart(std::nullptr_t) : m_text(QStringLiteral("null")) {}
    VopaPreferPart(int v) : m_text(QString::number(v)) {}
    VopaPreferPart(qint64 v) : m_text(QString::number(v)) {}
    VopaPreferPart(const std::optional<QString>& v) : m_text(v ? *v : QStringLiteral("null")) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

QString setPreferenceCode(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b);

bool getVopaPreferBool(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b);
void setVopaPreferBool(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b, bool value);
QString getVopaPreferString(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b);
void setVopaPreferString(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b, const QString& value);
// The int pair serves only "ROOM_BG_COLOR_SELECTION" (group code, room code).
int getVopaPreferInt(const VopaPreferPart& a, const VopaPreferPart& b);
void setVopaPreferInt(const VopaPreferPart& a, const VopaPreferPart& b, int value);
void removeVopaPreferRecord(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b);
// Removes every key that contains one of the texts anywhere in it.
void removeVopaPreferByPrefix(const QStringList& texts);
// Empties the whole store, then keeps the version text under "vopa_version".
void clearSharedPreferences(const QString& version);

// Plain keys ("isLoginState", "appLifecycleState", "socketisConnected", ...) go through the same store.
bool getVopaPlainBool(const QString& key, bool fallback = false);
void setVopaPlainBool(const QString& key, bool value);
QString getVopaPlainString(const QString& key, const QString& fallback = QString());
void setVopaPlainString(const QString& key, const QString& value);
int getVopaPlainInt(const QString& key, int fallback = -1);
void setVopaPlainInt(const QString& key, int value);
bool hasVopaPlainKey(const QString& key);
void removeVopaPlainKey(const QString& key);
