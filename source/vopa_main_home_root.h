#pragma once

#include "platform/vopa_system_tray.h"

#include <QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedWidget;
class VopaAccountNavigator;
class VopaNavigator;
class Vopa_Home;

// The downloads directory, set by the desktop root after its first frame.
inline QString downloadsDirectory;

// What the tray asks of the open chat room besides the central state's hooks.
class VopaChatRoomTrayHooks {
public:
    virtual ~VopaChatRoomTrayHooks() = default;
    // Sends the room's presence signal with this description (and room code override).
    virtual void sendOrvaneSignal(const QString& description, const std::optional<QString>& roomcodeOverride) = 0;
    // The room behaves as when the application is in the background.
    virtual void setBackgroundFlag(bool background) = 0;
};

// Whether the root shows the home (true) or the welcome screen.
bool vopaRootShowsHome(bool isLoginState2, bool isLoginProcess, bool useNowNoAccount);
// The tray's picture and tooltip for a total unread count.
QString vopaTrayIcon(int unreadCount);
QString vopaTrayToolTip(int unreadCount);

// The desktop root: the welcome screen or the home as the signed-in flag says, and the tray icon.
// While it lives, the account screens move between pages on its page stack.
class ZorvForDesktop : public QWidget {
    Q_OBJECT
public:
    // `tray` null: the desktop's tray (the recording fake where there is none).
    explicit ZorvForDesktop(std::unique_ptr<VopaSystemTray> tray = nullptr, QWidget* parent = nullptr);
    ~ZorvForDesktop() override;

    VopaSystemTray* tray() const { return m_tray.get(); }
    VopaNavigator* navigator() const { return m_navigator; }
    // The page the switch shows: a Vopa_Home or the welcome screen.
    QWidget* shownRootPage() const;
    bool showsHome() const;
    bool useNowNoAccount() const { return m_useNowNoAccount; }

    // Reads the preference again and switches (the root's build).
    void rebuild();
    QCoro::Task<void> updateSystemTray();
    QCoro::Task<void> initSystemTray();

private:
    void switchRoot();
    void onTrayEvent(const QString& eventName);
    void trayOpen();
    void trayFold();
    void trayClose();

    std::unique_ptr<VopaSystemTray> m_tray;
    VopaNavigator* m_navigator = nullptr;
    std::unique_ptr<VopaAccountNavigator> m_accounts;
    // The routing may replace the whole stack, switch included; the next switch puts it back.
    QPointer<QStackedWidget> m_switch;
    QPointer<QWidget> m_shown;
    bool m_useNowNoAccount = false;
};
