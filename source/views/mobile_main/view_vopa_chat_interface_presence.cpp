/*
 * Reports this user's presence and room actions through the signal service, and reacts to changes
 * of the app's lifecycle and of the network. Coming back, whether by a resume or by a new
 * connection, ends in one shared routine that fetches recent messages, stores the read mark,
 * refreshes the badge and announces the entry. Most sends are detached, so their coroutines carry
 * a QPointer to the state. The service's heartbeat interval is moved between 3 and 10 along the
 * way.
 */
#include "views/mobile_main/view_vopa_chat_interface.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "models/model_chat_message_pool.h"
#include "models/model_room_notices.h"
#include "platform/vopa_clock.h"

namespace {

using Json = nlohmann::ordered_json;

QString connectivityWord(VopaConnectivityKind kind) {
    switch (kind) {
    case VopaConnectivityKind::none:
        return QStringLiteral("none");
    case VopaConnectivityKind::mobile:
        return QStringLiteral("mobile");
    case VopaConnectivityKind::wifi:
        return QStringLiteral("wifi");
    case VopaConnectivityKind::ethernet:
        return QStringLiteral("ethernet");
    case VopaConnectivityKind::bluetooth:
        return QStringLiteral("bluetooth");
    case VopaConnectivityKind::vpn:
        return QStringLiteral("vpn");
    case VopaConnectivityKind::other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the enumeration. The switch has no default on purpose of
    // checking: a compiler can then warn when a new kind is left out.
    return QStringLiteral("other");
}

// Text for the log: Wi-Fi and VPN together give "[wifi, vpn]", an empty list gives "[]".
QString connectivityText(const QList<VopaConnectivityKind>& kinds) {
    QStringList words;
    for (VopaConnectivityKind k : kinds)
        words << connectivityWord(k);
    return QLatin1Char('[') + words.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The first entry alone decides: an empty list or a leading none means no network, while a list
// that starts with vpn counts as one.
bool hasNetwork(const QList<VopaConnectivityKind>& kinds) {
    return !kinds.isEmpty() && kinds.first() != VopaConnectivityKind::none;
}

} // namespace

// A missing override is passed on as an empty string, which the task reads as "use the plain room
// code".
void VopaChatRoomState::sendOrvaneSignal(const QString& description, const std::optional<QString>& roomcodeOverride) {
    vopaSignalDetach(sendOrvaneSignalTask(description, roomcodeOverride.value_or(QString())), "CIF sendOrvaneSignal",
                     zorvDebugCIF);
}

// The strings are taken by value because the coroutine can outlive the caller's arguments. An
// override becomes a prefix of the room code: "inactive" with room "123" gives "inactive_123", an
// empty override gives "123".
QCoro::Task<bool> VopaChatRoomState::sendOrvaneSignalTask(QString description, QString override_roomcode) {
    QPointer<VopaChatRoomState> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString roomcode =
        override_roomcode.isEmpty() ? room()->roomCode : override_roomcode + QLatin1Char('_') + room()->roomCode;
    Json record = Json::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = central.buildNumber;
    record["groupcode"] = mCURRENT_USER->groupCode.toStdString();
    record["roomcode"] = roomcode.toStdString();
    record["usercode"] = myCode().toStdString();
    record["username"] = mCURRENT_USERNAME.toStdString();
    record["msgcode"] = nullptr;
    record["date"] = vopaSignalDateText(VopaClock::instance().now()).toStdString();
    record["description"] = description.toStdString();
    // The key is present even without a device id; it then holds a JSON null.
    record["uuid"] = central.deviceUuid ? Json(central.deviceUuid->toStdString()) : Json(nullptr);
    record["state"] = "online";
    VOPA_SOCKETSERVICE_PROVIDER* service = ORVANE_INTEFACE;
    // Both hand-overs come before the wait, while this object is known to exist. The service
    // therefore holds the new record even if the send fails.
    service->setClientStateRecord(record);
    emit presenceHandedOver(record);
    const bool sent = co_await service->sendSignal(record);
    // A state that went away during the send reports false, whatever the service answered.
    co_return self ? sent : false;
}

// Shared base of the room's task signals. The task code travels twice, as "method" inside the data
// and as the signal's own code, so the two cannot differ.
void VopaChatRoomState::sendRoomTask(const QString& taskcode, const User& sender, const QStringList& receivers,
                                     const QString& usercode) {
    const RoomMainPtr r = room();
    Json data = Json::object();
    data["method"] = taskcode.toStdString();
    data["groupcode"] = m_chatData->groupCode.toStdString();
    data["roomcode"] = r->roomCode.toStdString();
    data["usercode"] = usercode.toStdString();
    // The task gets its own copy of the receivers: the room's member list never gains the sender.
    vopaSignalDetach(sendTaskSignal(*ORVANE_INTEFACE, sender, receivers, data, taskcode, QStringList{r->roomCode}),
                     "CIF task signal", zorvDebugCIF);
}

// Addressed to the user's own code alone, unlike the emotion and schedule tasks, which go to the
// room's members.
void VopaChatRoomState::sendUserEnteringTask() {
    sendRoomTask(QStringLiteral("USER_ENTERING"), *mCURRENT_USER, QStringList{myCode()}, myCode());
}

// Returns before the server has answered; the outcome shows only through the redraws made by the
// task.
void VopaChatRoomState::setNoticeMessage(const QString& method, const QString& roomcode, const QString&,
                                         const QString& msgcode, const QString& override_, const QString& state) {
    vopaSignalDetach(setNoticeMessageTask(method, roomcode, msgcode, override_, state), "CIF setNoticeMessage",
                     zorvDebugCIF);
}

void VopaChatRoomState::sendEmotionUpdateTask() {
    sendRoomTask(QStringLiteral("EMOTION"), *mCURRENT_USER, room()->memberCodes, myCode());
}

// The central provider's user is preferred as sender, with the state's own user as the fallback
// when that pointer is null.
void VopaChatRoomState::sendScheduleUpdateTask() {
    const UserPtr& signedIn = VOPA_INTERFACE_INSTANCE.currentUser;
    sendRoomTask(QStringLiteral("SCHEDULE"), signedIn ? *signedIn : *mCURRENT_USER, room()->memberCodes, myCode());
}

void VopaChatRoomState::didChangeAppLifecycleState(VopaAppLifecycleState state) {
    switch (state) {
    case VopaAppLifecycleState::inactive:
        _isInBackground = true;
        // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
        // frame, while the closure is a temporary that is gone once this statement ends.
        vopaSignalDetach(
            [](QPointer<VopaChatRoomState> s) -> QCoro::Task<void> {
                co_await s->sendOrvaneSignalTask(QStringLiteral("CIF.inactive"), QStringLiteral("inactive"));
                if (s)
                    s->ORVANE_INTEFACE->setHeartbeatInterval(10);
            }(QPointer<VopaChatRoomState>(this)),
            "CIF inactive", zorvDebugCIF);
        break;
    // These states only raise the flag; the presence signal belongs to inactive.
    case VopaAppLifecycleState::hidden:
    case VopaAppLifecycleState::paused:
    case VopaAppLifecycleState::detached:
        _isInBackground = true;
        break;
    case VopaAppLifecycleState::resumed:
        _isInBackground = false;
        vopaSignalDetach(onResumed(), "CIF resumed", zorvDebugCIF);
        break;
    }
}

// Without a network nothing is done here. Otherwise the presence signal and the catch-up run side
// by side, and afterReturn() gets false so that the presence is not sent a second time.
QCoro::Task<void> VopaChatRoomState::onResumed() {
    if (!hasNetwork(_connectivity->current()))
        co_return;
    vopaSignalDetach(
        [](QPointer<VopaChatRoomState> s) -> QCoro::Task<void> {
            co_await s->sendOrvaneSignalTask(QStringLiteral("CIF_RESUME"));
            if (s)
                s->ORVANE_INTEFACE->setHeartbeatInterval(3);
        }(QPointer<VopaChatRoomState>(this)),
        "CIF_RESUME presence", zorvDebugCIF);
    co_await afterReturn(QStringLiteral("CIF_RESUME"), false, QString());
}

QCoro::Task<void> VopaChatRoomState::afterReturn(QString description, bool sendPresence, QString presenceDescription) {
    QPointer<VopaChatRoomState> self(this);
    const bool result = co_await update_recent_chatmessages_task();
    if (!self)
        co_return;
    // The pool is ordered newest first, so its first entry becomes the read mark. A temporary code
    // is not stored as a mark.
    if (!_MESSAGEPOOL.isEmpty() && !isTemporaryCode(_MESSAGEPOOL.first()->code))
        vopaSignalDetach(getAndSetChatLastRead(room(), _MESSAGEPOOL.first()->code), "CIF return read mark",
                         zorvDebugCIF);
    vopaSignalDetach(BADGE_INTERFACE_INSTANCE.updateBddgeCount(description, false, m_chatData->groupCode,
                                                               room()->roomCode, true),
                     "CIF return badge", zorvDebugCIF);
    sendUserEnteringTask();
    // The presence goes out only if the caller asked for it and the message update returned false.
    if (sendPresence && !result)
        sendOrvaneSignal(presenceDescription, std::nullopt);
}

// Only the first kind is looked at, so a list of vpn and wifi changes nothing. An empty list is
// logged and then ignored.
void VopaChatRoomState::handleConnectivityChange(const QList<VopaConnectivityKind>& results) {
    zorvDebugCIF(QStringLiteral("CIF.updateConnectionStatus() ") + connectivityText(results));
    if (results.isEmpty())
        return;
    switch (results.first()) {
    case VopaConnectivityKind::none:
        ORVANE_INTEFACE->setHeartbeatInterval(10);
        break;
    case VopaConnectivityKind::wifi:
    case VopaConnectivityKind::mobile: {
        ORVANE_INTEFACE->setHeartbeatInterval(3);
        _isInBackground = false;
        const QString word = connectivityWord(results.first());
        vopaSignalDetach(BOX_INTERFACE->updateBoxPool(QString(), myCode(),
                                                      QStringLiteral("chat_interface.handleConnectivityChange() ") + word),
                         "CIF connectivity box refresh", zorvDebugCIF);
        // The word ends up in the presence description: a Wi-Fi return is announced as "CIF_wifi".
        vopaSignalDetach(afterReturn(QStringLiteral("CIF_RESUME"), true, QStringLiteral("CIF_") + word),
                         "CIF connectivity return", zorvDebugCIF);
        break;
    }
    case VopaConnectivityKind::ethernet:
    case VopaConnectivityKind::bluetooth:
    case VopaConnectivityKind::vpn:
    case VopaConnectivityKind::other:
        // Kept as the system does it: only Wi-Fi and mobile count as a return.
        break;
    }
}

QCoro::Task<void> VopaChatRoomState::chectNetworkState() {
    QPointer<VopaChatRoomState> self(this);
    if (!mounted() || _isNetworkDialogShown)
        co_return;
    if (hasNetwork(_connectivity->current()))
        co_return;
    // Raised before the wait: the check can be called again while the dialog is open, and would
    // otherwise stack a second one on top. It is lowered after the dialog closes, if the state
    // still exists.
    _isNetworkDialogShown = true;
    co_await vopaSendDialog(getLocalizedLabel(QString::fromUtf8("네트워크 연결 오류!")),
                            getLocalizedLabel(QString::fromUtf8("연결된 네트워크를 찾을 수 없어 데이터를 불러올 수 "
                                                                "없습니다. 인터넷 연결 상태를 확인해주세요.")),
                            getLocalizedLabel(QStringLiteral("ok")));
    if (self)
        self->_isNetworkDialogShown = false;
}
