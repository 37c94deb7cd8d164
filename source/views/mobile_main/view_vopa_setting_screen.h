#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

class VOPA_SOCKETSERVICE_PROVIDER;
class VOPA_INTERFACE_PROVIDER;

// The presence record of a screen that comes to the front, naming it by `marker` in `groupcode`.
nlohmann::ordered_json vopaScreenPresenceRecord(const QString& marker);

// The entries of the settings list, in their fixed order.
enum class Setting { group, account, terms, terms2, opensource, userinfo, dev_debug };

// "Setting.account".
QString toString(Setting entry);

struct SettingScreenPlatform {
    VOPA_SOCKETSERVICE_PROVIDER* service = nullptr; // null: the process's signal service
    bool desktop = true;                            // pages fade in; phones show them at once
};

// The entry lists, fixed when the screen starts: one position per entry shown.
class SettingScreenState {
public:
    explicit SettingScreenState(QString origin);

    QString origin() const { return m_origin; }
    const QStringList& titles() const { return m_titles; }
    const QList<Setting>& entries() const { return m_entries; }
    const QStringList& descriptions() const { return m_descriptions; }
    const QStringList& icons() const { return m_icons; }

private:
    void add(Setting entry);

    QString m_origin;
    QStringList m_titles;
    QList<Setting> m_entries;
    QStringList m_descriptions;
    QStringList m_icons;
};

// The settings list; which entries it offers depends on the screen that opened it (`origin`).
class SettingScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingScreen(QString origin, SettingScreenPlatform platform = {}, QWidget* parent = nullptr);

    const SettingScreenState& state() const { return m_state; }
    // Opens the entry at `index` of the lists, as a tap on its row does.
    QCoro::Task<void> openEntry(int index);

signals:
    // The presence record went out (after the first frame).
    void presenceSent();
    // A page of an entry was pushed above this screen.
    void pagePushed(QWidget* page);

private:
    QCoro::Task<void> sendPresence();
    void pushPage(QWidget* page);

    SettingScreenState m_state;
    VOPA_SOCKETSERVICE_PROVIDER* m_service = nullptr;
    bool m_desktop = true;
};
