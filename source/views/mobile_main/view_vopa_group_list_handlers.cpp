/*
 * Ties the group list screen's state object to the events around it: connectivity, socket service
 * words, badge changes, links and shared files, app lifecycle and phone calls. initState makes the
 * connections, afterFirstFrame starts the work that waits for a shown screen, and dispose undoes
 * both. Chat words, a resume and a returning network all run messageUpdate first and bring the
 * badge up to date after it; these handlers act only while marker() names the group list. The
 * coroutines hold a QPointer to their own object and test it after a co_await before they touch
 * members again, because the screen can be destroyed while they are suspended.
 */
#include "views/mobile_main/view_vopa_group_list.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_phone_handoff.h"
#include "library_communication/vopa_send_files.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_phone_calls.h"
#include "platform/vopa_timing.h"
#include "simplelogin_service/vopa_account_rules.h"
#include "views/SocialLogin/simplelogin_approve_screen.h"
#include "views/mobile_main/view_vopa_underMaintenance.h"

#include <QTimer>

namespace {

using Json = nlohmann::ordered_json;

// Serves both as the marker value that means this screen is in front and as the groupcode of the
// presence record.
const QString kGroupList = QStringLiteral("grouplist");

// Looks at the first entry only, and an empty list counts as offline: [none, wifi] gives false,
// [wifi, none] gives true.
bool hasNetwork(const QList<VopaConnectivityKind>& kinds) {
    return !kinds.isEmpty() && kinds.first() != VopaConnectivityKind::none;
}

} // namespace

void VopaGroupListViewState::initState() {
    // A second call would add every connection again, and each event would then be handled twice.
    if (m_started)
        return;
    m_started = true;
    m_connections << connect(m_connectivity, &VopaConnectivity::changed, this,
                             [this](const QList<VopaConnectivityKind>& kinds) {
                                 // Repeated equal reports are dropped.
                                 if (m_lastConnectivity && *m_lastConnectivity == kinds)
                                     return;
                                 // Stored before the handler runs. The optional is empty until the
                                 // first report, so that report is never taken for a repeat.
                                 m_lastConnectivity = kinds;
                                 updateConnectionStatus(kinds);
                             });
    m_connections << connect(m_service, &VOPA_SOCKETSERVICE_PROVIDER::changed, this,
                             &VopaGroupListViewState::onDataReceived);
    m_connections << connect(&BADGE_INTERFACE_INSTANCE, &Badgeprovider::changed, this,
                             &VopaGroupListViewState::refresh);
    central().setCurrentGroupInfo(vopaEmptyGroupRecord());
    // initState is no coroutine and cannot await, so the task is detached and given a label and a
    // log function.
    vopaSignalDetach(sendInitialSignalToServer(), "grouplist presence", zorvDebugPrint);
    const bool delivers = m_incoming->available();
    // Links and shares are connected only off the desktop and only where the platform object says
    // it can deliver them.
    if (!m_desktop && delivers) {
        m_connections << connect(m_incoming, &VopaIncomingContent::linkArrived, this, [this](const QUrl& link) {
            vopaSignalDetach(handleIncomingLink(link), "grouplist link", zorvDebugPrint);
        });
        m_connections << connect(m_incoming, &VopaIncomingContent::linkError, this, [](const QString& error) {
            zorvDebugPrint(QStringLiteral("Deep link error: ") + error);
        });
        m_connections << connect(m_incoming, &VopaIncomingContent::mediaArrived, this,
                                 [this](const QList<VopaSharedFile>& files) {
                                     vopaSignalDetach(handleIncomingSharedMedia(files, false), "grouplist share",
                                                      zorvDebugPrint);
                                 });
        m_connections << connect(m_incoming, &VopaIncomingContent::mediaError, this, [](const QString& error) {
            zorvDebugPrint(QStringLiteral("getIntentDataStream error: ") + error);
        });
        // The signals cover links that arrive from now on; the one that launched the app is
        // fetched here, after connecting. Should it also come as a signal, both pass the repeat
        // check in handleIncomingLink.
        if (const std::optional<QUrl> launch = m_incoming->initialLink())
            vopaSignalDetach(handleIncomingLink(*launch), "grouplist launch link", zorvDebugPrint);
        const QList<VopaSharedFile> launchShare = m_incoming->initialMedia();
        // The flag true marks the launch share, which the handler must reset at its source once it
        // has been dealt with.
        if (!launchShare.isEmpty())
            vopaSignalDetach(handleIncomingSharedMedia(launchShare, true), "grouplist launch share", zorvDebugPrint);
    }
    m_connections << connect(m_lifecycle, &VopaAppLifecycle::lifecycleStateChanged, this,
                             &VopaGroupListViewState::didChangeAppLifecycleState);
}

// Called from the screen's destructor while this object still exists, so the sources have to be
// cut off explicitly rather than by QObject's own cleanup. The flag makes further calls harmless
// and also keeps listenerEvent from subscribing again afterwards.
void VopaGroupListViewState::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_callEvents) {
        // The subscription is cancelled before its handle is dropped.
        m_callEvents->cancel();
        m_callEvents.reset();
    }
    stopTimer();
}

// Reports this client as online on the group list. It first refreshes the signed-in user, then
// builds the record, leaves it with the service and sends it.
QCoro::Task<void> VopaGroupListViewState::sendInitialSignalToServer() {
    QPointer<VopaGroupListViewState> self(this);
    VOPA_INTERFACE_PROVIDER& c = central();
    // Nothing is sent when an automatic navigation is under way and myCode() is "0", or when
    // another screen holds the marker.
    if ((c.auto_navigation_flag && myCode() == QLatin1String("0")) || marker() != kGroupList) {
        zorvDebugPrint(QStringLiteral("PASSED sendInitialSignalToServer"));
        co_return;
    }
    c.setCurrentGroupInfo(vopaEmptyGroupRecord());
    // A user whose groupCode is "0" is not refreshed; the record is still sent for them.
    if (c.currentUser && c.currentUser->groupCode != QLatin1String("0")) {
        co_await c.updateLoginUserInfo(c.currentGroup, c.currentUser);
        if (!self)
            co_return;
        redraw();
    }
    // Read only after the await above, since the refresh is given currentUser and may change it.
    const UserPtr user = c.currentUser;
    Json record = Json::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = c.buildNumber;
    record["appinfo"] = c.appInfoText.toStdString();
    // Without a user the record carries usercode "0" and an empty name, so the fields are present
    // either way.
    record["usercode"] = (user ? user->userCode : QStringLiteral("0")).toStdString();
    record["username"] = (user ? user->userName : QString()).toStdString();
    record["groupcode"] = kGroupList.toStdString();
    record["roomcode"] = "";
    record["msgcode"] = "";
    record["recievers"] = Json::array();
    record["date"] = vopaSignalDateText(VopaClock::instance().now()).toStdString();
    record["description"] = "";
    // A missing device id is sent as JSON null, not as an empty string.
    record["uuid"] = c.deviceUuid ? Json(c.deviceUuid->toStdString()) : Json(nullptr);
    record["state"] = "online";
    // Set before the send, so the service already holds this record while sendSignal is suspended.
    m_service->setClientStateRecord(record);
    co_await m_service->sendSignal(record);
    if (!self)
        co_return;
    zorvServiceCheck(m_screen);
}

void VopaGroupListViewState::afterFirstFrame() {
    if (m_firstFrameDone)
        return;
    // Set before the task starts, so a second call cannot run the first-frame work twice.
    m_firstFrameDone = true;
    vopaSignalDetach(runFirstFrame(), "grouplist first frame", zorvDebugPrint);
}

// Runs in a fixed order: call listener, notification left from the background, messages, marker
// and badge, and last the network check, whose dialog can keep the coroutine waiting.
QCoro::Task<void> VopaGroupListViewState::runFirstFrame() {
    QPointer<VopaGroupListViewState> self(this);
    if (m_screen)
        currentScreenContext = m_screen;
    hideKeyboard();
    if (!m_desktop)
        listenerEvent();

    VOPA_INTERFACE_PROVIDER& c = central();
    const QString naviCodes = c.databaseHelper ? c.databaseHelper->getNaviCode() : QString();
    zorvDebugPrint(QStringLiteral("groupList() naviCodes:") + naviCodes);
    // Both an empty string and the word "undefined" mean that no notification is waiting.
    if (!naviCodes.isEmpty() && naviCodes != QLatin1String("undefined")) {
        // With exceptions switched off, bad input gives a discarded value instead of a throw,
        // which the next test catches together with JSON that is not an object.
        const Json code = Json::parse(naviCodes.toStdString(), nullptr, false);
        if (code.is_discarded() || !code.is_object()) {
            zorvDebugPrint(QStringLiteral("백그라운드 수신 네비게이션코드로 알림데이터 파징: ") +
                           QStringLiteral("not a JSON map: ") + naviCodes);
        } else if (code.value("type", Json()).is_string() && code["type"].get<std::string>() == "instant") {
            // Overwritten before the navigation starts, so the same notification is not opened
            // again at the next start.
            c.databaseHelper->setNaviCode(QStringLiteral("undefined"));
            const Json data = code.value("data", Json());
            // A string is passed on as it is, anything else as compact JSON text: data {"a":1}
            // becomes the text {"a":1}, and a missing data entry becomes "null".
            const QString text = data.is_string() ? QString::fromStdString(data.get<std::string>())
                                                  : QString::fromStdString(data.dump(-1, ' ', false));
            vopaSignalDetach(VOPA_NOTIFICATION_INSTANCE.moveToCIF(text, QStringLiteral("groupList.initState")),
                             "grouplist pending notification", zorvDebugPrint);
        }
    }

    co_await messageUpdate();
    if (!self)
        co_return;
    if (mounted()) {
        // From here on the handlers that compare the marker respond. It is set only if the screen
        // is still mounted after the message update, so a closed screen does not claim it.
        setMarker(kGroupList);
        co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(QStringLiteral("VopaGroupListView.initState()"));
        if (!self)
            co_return;
    }
    co_await chectNetworkState();
}

void VopaGroupListViewState::listenerEvent() {
    zorvDebugPrint(QStringLiteral("ZorvForin groupList.LISTENER_EVENT()"));
    // Keeps to one subscription at a time and allows none after dispose.
    if (m_callEvents || m_disposed)
        return;
    if (!m_handoff)
        m_handoff = new VopaPhoneHandoff(*m_service, this);
    // The callback holds a guarded pointer because the handoff is a child of this object and may
    // be gone when a late call event comes in.
    QPointer<VopaPhoneHandoff> handoff = m_handoff;
    try {
        m_callEvents = m_phoneCalls->subscribeEvents([handoff](std::optional<VopaCallEvent> event) {
            if (handoff)
                vopaSignalDetach(handoff->onCallEvent(std::move(event)), "groupList.LISTENER_EVENT", zorvDebugPrint);
        });
    } catch (const std::exception& e) {
        // After a failed subscription m_callEvents stays empty, so a later call of listenerEvent
        // can try again.
        zorvDebugPrint(QStringLiteral("groupList.LISTENER_EVENT() subscribe error: ") + QString::fromUtf8(e.what()));
    }
}

// The service leaves its news as words in two trigger fields. Each word is copied, acted on and
// then cleared, so the next change notice does not handle it twice. When another screen holds the
// marker the method returns before clearing, and the words stay in place.
void VopaGroupListViewState::onDataReceived() {
    if (marker() != kGroupList)
        return;
    VOPA_SOCKETSERVICE_PROVIDER& s = *m_service;
    const QString chatWord = s.shouldExecFunction_ChatInterface_Trigger;
    if (!chatWord.isEmpty()) {
        static const QStringList chatWords = {QStringLiteral("NEW_CHAT_ROOM"), QStringLiteral("NEW_MESSAGE"),
                                              QStringLiteral("NEW_MY_MESSAGE"), QStringLiteral("NEW_MESSAGE_ALREDYREAD")};
        if (chatWords.contains(chatWord))
            vopaSignalDetach(afterChatWord(chatWord), "grouplist chat word", zorvDebugPrint);
        // "INCOMMING" carries no room for this screen to mark as read; only the log line below.
        zorvDebugPrint(chatWord + QStringLiteral(": IN GROUP_LIST"));
        s.shouldExecFunction_ChatInterface_Trigger.clear();
    }
    const QString taskWord = s.shouldExecFunction_Task_Trigger;
    if (!taskWord.isEmpty()) {
        // The signal service has already applied the change to the central group list.
        if (taskWord == QLatin1String("TASK_UPDATE_GROUPINFO") || taskWord == QLatin1String("TASK_CREATE_GROUPINFO") ||
            taskWord == QLatin1String("TASK_REMOVE_GROUPINFO"))
            refresh();
        zorvDebugPrint(taskWord + QStringLiteral(": IN GROUP_LIST"));
        s.shouldExecFunction_Task_Trigger.clear();
    }
}

// Takes the word by value: the caller clears the trigger field while this coroutine may still be
// suspended, and a reference would then read an empty or dead string.
QCoro::Task<void> VopaGroupListViewState::afterChatWord(QString word) {
    QPointer<VopaGroupListViewState> self(this);
    const QList<ChatMessagePtr> value = co_await messageUpdate();
    if (!self)
        co_return;
    // The list may be empty, so first() is called only after that test.
    zorvDebugPrint(QStringLiteral("messageUpdate: value: ") + (value.isEmpty() ? QString() : value.first()->code));
    refresh();
    co_await central().setAppBadgeCount(QStringLiteral("grouplist / _onDataReceived() ") + word +
                                        QStringLiteral(": IN GROUP_LIST"));
}

void VopaGroupListViewState::didChangeAppLifecycleState(VopaAppLifecycleState state) {
    // The other states are the signal service's business.
    if (state != VopaAppLifecycleState::resumed || marker() != kGroupList)
        return;
    vopaSignalDetach(onResumed(), "grouplist resumed", zorvDebugPrint);
}

QCoro::Task<void> VopaGroupListViewState::onResumed() {
    QPointer<VopaGroupListViewState> self(this);
    // Without a network a resume does nothing; the update on reconnecting comes from
    // updateConnectionStatus.
    if (!hasNetwork(m_connectivity->current()))
        co_return;
    // The task starts running at the call, so the redraw happens while the update is in progress,
    // and only then is its end awaited.
    auto update = messageUpdate();
    redraw();
    co_await std::move(update);
    if (!self)
        co_return;
    co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(QStringLiteral("VopaGroupListView.didChangeAppLifecycleState()"));
    if (self)
        redraw();
}

void VopaGroupListViewState::updateConnectionStatus(const QList<VopaConnectivityKind>& results) {
    if (marker() != kGroupList || results.isEmpty())
        return;
    // Only the first entry decides: [none, wifi] starts no update.
    const VopaConnectivityKind first = results.first();
    // Only Wi-Fi and mobile data count as a return to the network.
    if (first != VopaConnectivityKind::wifi && first != VopaConnectivityKind::mobile)
        return;
    vopaSignalDetach(afterConnectivity(), "grouplist connectivity", zorvDebugPrint);
}

QCoro::Task<void> VopaGroupListViewState::afterConnectivity() {
    QPointer<VopaGroupListViewState> self(this);
    co_await messageUpdate();
    if (!self)
        co_return;
    co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(QStringLiteral("VopaGroupListView.updateConnectionStatus()"), true);
    if (self)
        redraw();
}

QCoro::Task<void> VopaGroupListViewState::chectNetworkState() {
    QPointer<VopaGroupListViewState> self(this);
    // The flag allows one network dialog at a time, as this check can be entered again while the
    // dialog is being awaited.
    if (!mounted() || m_networkDialogOpen)
        co_return;
    if (hasNetwork(m_connectivity->current()))
        co_return;
    if (++m_networkFailures <= 0)
        co_return;
    m_networkFailures = 0;
    // Must be set before the await, or a second check could open another dialog in the meantime.
    m_networkDialogOpen = true;
    co_await vopaSendDialog(getLocalizedLabel(QStringLiteral("네트워크 연결 오류!")),
                            getLocalizedLabel(QStringLiteral("연결된 네트워크를 찾을 수 없어 데이터를 불러올 수 없습니다. "
                                                             "인터넷 연결 상태를 확인해주세요.")),
                            getLocalizedLabel(QStringLiteral("ok")));
    if (self)
        m_networkDialogOpen = false;
}

// Opens the sign-in approval page for a matching link. The link is taken by value because it is
// used across suspensions.
QCoro::Task<void> VopaGroupListViewState::handleIncomingLink(QUrl uri) {
    QPointer<VopaGroupListViewState> self(this);
    const QString text = uri.toString();
    const QDateTime now = VopaClock::instance().now();
    // The same link arriving again within the guard time is dropped; otherwise its text and time
    // are remembered for the next comparison.
    if (vopaRepeatedWithinGuard(text, m_lastLink, m_lastLinkAt, now))
        co_return;
    m_lastLink = text;
    m_lastLinkAt = now;
    m_linkHandling = true;
    // Empty parts are skipped, so the path "/abc/" yields the single segment "abc", which is then
    // taken as the request id.
    const QStringList segments = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // All conditions must hold, including a signed-in account: userCode "0" stands for nobody
    // being signed in.
    const bool loginLink = uri.scheme() == QLatin1String("vopaity") && uri.host() == QLatin1String("login") &&
                           !segments.isEmpty() && central().accountUser.userCode != QLatin1String("0");
    if (loginLink) {
        const QString requestId = segments.first();
        // The id is checked for its form before a page is created for it.
        if (!vopa_account_rules::isSauthRequestId(requestId)) {
            zorvDebugPrint(QStringLiteral("handleIncomingLink() not a sign-in request id: ") + text);
        } else if (QPointer<VopaNavigator> nav = navigatorKey) {
            QPointer<QWidget> page = new LoginApprovePage(requestId);
            nav->push(page);
            // Waits until the page is closed, so m_linkHandling stays set all that time and shares
            // arriving meanwhile are turned away.
            co_await VopaNavigator::waitClosed(page);
        }
    }
    // Cleared on every path: a link that opens nothing must not hold back later shares.
    if (self)
        m_linkHandling = false;
}

// Path and type are written as strings in any case; the optional fields become JSON null when
// empty, so a reader can tell "not given" by type.
Json VopaGroupListViewState::sharedFileMap(const VopaSharedFile& file) {
    Json m = Json::object();
    m["path"] = file.path.toStdString();
    m["thumbnail"] = file.thumbnail.isEmpty() ? Json(nullptr) : Json(file.thumbnail.toStdString());
    m["duration"] = file.duration ? Json(*file.duration) : Json(nullptr);
    m["type"] = file.type.toStdString();
    m["mimeType"] = file.mimeType.isEmpty() ? Json(nullptr) : Json(file.mimeType.toStdString());
    m["message"] = file.message.isEmpty() ? Json(nullptr) : Json(file.message.toStdString());
    return m;
}

QCoro::Task<void> VopaGroupListViewState::handleIncomingSharedMedia(QList<VopaSharedFile> files, bool initial) {
    QPointer<VopaGroupListViewState> self(this);
    // Waiting before the flags are read gives a link that arrives together with the share time to
    // set m_linkHandling.
    co_await sleep(VopaTiming::ms("grouplist.shareWait", 500));
    if (!self)
        co_return;
    QStringList paths;
    for (const VopaSharedFile& f : std::as_const(files))
        paths << f.path;
    // The joined paths identify a share, so "/a.jpg,/b.jpg" and the same files in reverse order
    // count as different shares.
    const QString key = paths.join(QLatin1Char(','));
    const QDateTime now = VopaClock::instance().now();
    if (vopaRepeatedWithinGuard(key, m_lastShareKey, m_lastShareAt, now))
        co_return;
    m_lastShareKey = key;
    m_lastShareAt = now;
    // A share is dropped, not queued, while a link or another share is being handled.
    if (m_linkHandling || m_shareHandling)
        co_return;
    m_shareHandling = true;
    try {
        m_sharedFiles = files;
        QList<Json> maps;
        for (const VopaSharedFile& f : std::as_const(files))
            maps << sharedFileMap(f);
        redraw();
        // With no files or no signed-in user there is nothing to send, but m_sharedFiles is filled
        // all the same.
        if (!maps.isEmpty() && central().currentUser) {
            co_await api_chatDrive::shareTofriend(m_screen.data(), *central().currentUser, maps, std::nullopt);
            if (!self)
                co_return;
        }
        // Reached only when sharing did not throw, so a launch share that failed is not reset.
        if (initial)
            m_incoming->resetInitialMedia();
    } catch (const std::exception& e) {
        // Catching here lets control reach the line that clears m_shareHandling; otherwise one
        // failure would block later shares.
        zorvDebugPrint(QStringLiteral("공유 처리 중 오류: ") + QString::fromUtf8(e.what()));
    }
    if (self)
        m_shareHandling = false;
}
