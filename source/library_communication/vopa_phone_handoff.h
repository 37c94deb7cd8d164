#pragma once

#include "library_communication/vopa_communication_service_infomation.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"
#include "models/vopa_pool_host.h"
#include "platform/vopa_phone_calls.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// The call screen over the application and the screens a call leads to; the call screen installs
// it at start-up. Without it nothing is shown and the hand-off says so in the log.
//
// To place a call from code: `VopaCallScreenHost::placeCall("facetalk" or "teethtalk", peer)`; it
// returns false, and starts nothing, while a call is under way. The profile's call buttons go
// through `showRequestScreen` themselves, after their own permission requests.
class VopaCallScreenHost {
public:
    virtual ~VopaCallScreenHost() = default;
    // Lays the call screen in the role "accept" over the whole application. `onClose` may be called
    // more than once; only the first call counts.
    virtual void showAcceptScreen(QString calltype, QString calluuid, std::optional<QString> sessionId, User caller,
                                  std::function<void()> onClose) = 0;
    // Removes the call screen shown in either role.
    virtual void removeCallScreen() = 0;
    // Opens the chat room of a conversation the server does not list yet, at once, without a transition.
    virtual void openNewPrivateRoom(VopaChatDataPtr chat) = 0;
    // Hands the notification router a route (its JSON text), which opens that room.
    virtual void routeNotification(QString route, QString description) = 0;
    // Refreshes the group home when it is shown.
    virtual void refreshGroupHome() = 0;

    // The role "request": a call this user places (a profile's call buttons). `onClose` as for "accept".
    struct CallRequest {
        QString calltype;
        QString calluuid;
        QString sessionId;
        User peer;
        std::function<void()> onClose;
    };
    // Lays the call screen over the whole application and gives its overlay entry, which the caller
    // keeps in the signal service's call overlay slot and removes when the screen closes. A host
    // without a call screen of its own gives none: the caller then lays the default overlay.
    virtual QPointer<QObject> showRequestScreen(CallRequest request) {
        (void)request;
        return {};
    }

    // Not owned; nullptr uninstalls.
    static void install(VopaCallScreenHost* host);
    static VopaCallScreenHost* instance();

    // An outgoing call over the process's signal service (VopaPhoneHandoff::placeCall).
    static bool placeCall(QString calltype, User peer);
};

// The phone's incoming-call hand-off: a call accepted on the system's incoming-call screen finds its
// caller, asks for the media permissions, shows the call screen and then opens the private
// conversation with the caller. Only phones deliver such calls (VopaPhoneCalls).
class VopaPhoneHandoff : public QObject {
    Q_OBJECT
public:
    explicit VopaPhoneHandoff(VOPA_SOCKETSERVICE_PROVIDER& service, QObject* parent = nullptr);

    // The handler of the phone's incoming-call screen's events: an accepted call is handed off (not
    // awaited), a declined or unanswered one is answered with a "reject" call-control record to the
    // caller; every other kind is only logged.
    QCoro::Task<void> onCallEvent(std::optional<VopaCallEvent> event);
    // The log text of an event kind (empty for an unknown kind).
    static QString callEventLogText(VopaCallEventKind kind);
    // The accept payload: the 15 members of the push data in their order, as texts (an absent one
    // as "null"); none when a member is not a text.
    static std::optional<nlohmann::ordered_json> acceptPayload(const nlohmann::ordered_json& extra);

    // True when the call screen was shown.
    QCoro::Task<bool> catchTheCall(nlohmann::ordered_json payload, QString description = {});
    QCoro::Task<void> requestPermission(QString msgType);
    bool showPhoneScreenOverlay(User user, nlohmann::ordered_json payload);
    QCoro::Task<void> setupPrivateConversation(User user);

    // Places a call from this side: the call screen in the role "request" ("facetalk" or
    // "teethtalk"); closing it opens the private conversation with the peer. False when a call is
    // already under way or no call screen is installed.
    bool placeCall(QString calltype, User peer);

    // The caller of the current hand-off (one entry after a hand-off).
    UserList callerUsers;
    bool phoneOverlayShown() const { return m_overlayShown; }

    // The "reject" record for a declined push payload.
    static VopaSignal declineRecord(const nlohmann::ordered_json& payload);

private:
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> m_service;
    bool m_overlayShown = false;
};
