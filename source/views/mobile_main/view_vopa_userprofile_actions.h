#pragma once

#include "library_communication/vopa_communication_service_infomation.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"
#include "views/mobile_main/view_vopa_userprofile.h"
#include "vopa_main_home_navigation.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>

// Who offers the conversation and call actions: they differ only in a few parameters.
enum class ProfileActionCaller { profileView, relationRow };

// Where the actions lead. The defaults push on the main navigator, close nothing and route through
// the notification router; tests record instead.
struct ProfileNavigation {
    // Pushes the chat room screen at once, without a transition.
    std::function<void(VopaChatInterfaceArgs args)> pushChat;
    std::function<void()> closeProfile;
    std::function<QCoro::Task<void>(QString payload, bool isPrivateRoom)> moveToCIF;
    static ProfileNavigation defaults();
};

// The room-opening payload, in its member order.
nlohmann::ordered_json profileRoomPayload(const QString& groupcode, const QString& roomcode);

// The conversation and call actions on a user (`onTapConversation`, `setupPrivateConversation`,
// `onTapTeethTalk`, `onTapFaceTalk`, `showPhoneScreenOverlay`).
class VopaProfileActions : public QObject {
    Q_OBJECT
public:
    // `overlayHost`: the widget whose window receives the call screen. `service` null: the process's.
    VopaProfileActions(ProfileActionCaller caller, ProfileItemWidgetType type, QWidget* overlayHost,
                       ProfileNavigation navigation, VOPA_SOCKETSERVICE_PROVIDER* service = nullptr,
                       QObject* parent = nullptr);

    QCoro::Task<void> onTapConversation(User user);
    QCoro::Task<void> setupPrivateConversation(User user);
    QCoro::Task<void> onTapTeethTalk(User user);
    QCoro::Task<void> onTapFaceTalk(User user);
    // Lays the call screen in the role "request" and completes when it has closed.
    QCoro::Task<void> showPhoneScreenOverlay(User user, QString calltype);

    // The group code of the room request, a prepared room and the payload.
    QString conversationGroupCode(const User& other) const;
    QString lastCallUuid() const { return m_lastCallUuid; }

private:
    QCoro::Task<void> openMyRoom();
    QCoro::Task<void> startCall(User user, QString calltype);
    QCoro::Task<void> requestPermissions(QString calltype);
    // The message-pool synchronisation and the last-read mark before a prepared room opens.
    QCoro::Task<bool> prepareOpening(VopaChatDataPtr chat);
    VOPA_SOCKETSERVICE_PROVIDER& service() const;

    ProfileActionCaller m_caller;
    ProfileItemWidgetType m_type;
    QPointer<QWidget> m_overlayHost;
    ProfileNavigation m_nav;
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> m_service;
    QString m_lastCallUuid;
};

// The wait for the call screen's close: finishes once, whatever runs the close action later.
class VopaCallCloseWait : public QObject {
    Q_OBJECT
public:
    bool done() const { return m_done; }
    void finish() {
        if (m_done)
            return;
        m_done = true;
        emit finished();
    }
signals:
    void finished();

private:
    bool m_done = false;
};

// The call screen's stand-in while the host has none: the peer's name over the window, with a close
// button that runs `onClose`.
QWidget* vopaPlainCallRequestOverlay(QWidget* window, const QString& calltype, const User& peer,
                                     std::function<void()> onClose);
