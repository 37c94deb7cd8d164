/*
 * Turns the JSON record of a notification into a route to a chat room and hands that route to the
 * installed driver. moveToCIF() is the entry: it awaits routeFor(), which switches the central
 * store to the right group and finds the room, then starts the driver without waiting for it to
 * finish. The auto navigation flag is raised in routeFor() and lowered by moveToCIF() or by the
 * coroutine it starts. Separately, saveFMCToken() sends the device's identifier and refills
 * tokenList from the reply.
 */
#include "library_statusManager/provider/notificationsProvider.h"

#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_token.h"

#include <QPointer>

namespace {

using Json = nlohmann::ordered_json;

// Borrowed, not owned: installDriver() only stores the pointer, and it is null until a driver is
// installed.
VopaNotificationDriver* g_driver = nullptr;

// A member read as text: a missing member reads "null", a number its digits.
QString memberText(const Json& record, const char* key) {
    auto it = record.find(key);
    // A missing member and an explicit null both give the text "null", so an empty result means
    // the record held an empty string.
    if (it == record.end() || it->is_null())
        return QString::fromUtf8("null");
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump(-1, ' ', false));
}

std::optional<GroupMain> userGroup(const QString& groupcode) {
    const QList<GroupMain> found = VOPA_INTERFACE_INSTANCE.getUserGroup(groupcode);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// The group home opens on the personal rooms for a routed personal room, unless the user's group
// has no public room (then its first tab already is the personal rooms).
int groupHomeTabFor(const RoomMain& room) {
    if (room.roomType == QLatin1String("1"))
        return 0;
    // Reached only for rooms whose type is not "1". One public chat in the user's own group is
    // enough to choose tab 1.
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString own = central.currentUser ? central.currentUser->groupCode : QString();
    for (const VopaChatDataPtr& c : central.publicChatData)
        if (c && c->groupCode == own)
            return 1;
    return 0;
}

} // namespace

NotificationsProvider& NotificationsProvider::instance() {
    static NotificationsProvider* provider = new NotificationsProvider;
    return *provider;
}

void NotificationsProvider::installDriver(VopaNotificationDriver* driver) { g_driver = driver; }

VopaNotificationDriver* NotificationsProvider::driver() { return g_driver; }

QCoro::Task<std::optional<VopaNotificationRoute>> NotificationsProvider::routeFor(QString record, bool isPrivateRoom) {
    // With exceptions switched off, malformed text gives a discarded value, which is not an object
    // and is caught by the next test.
    const Json decoded = Json::parse(record.toStdString(), nullptr, false);
    if (!decoded.is_object()) {
        zorvDebugPrint(QString::fromUtf8("moveToCIF(): the record does not decode"));
        co_return std::nullopt;
    }
    const QString groupCode = memberText(decoded, "groupCode");
    const QString roomCode = memberText(decoded, "roomCode");
    const QString msgType = memberText(decoded, "msgType");
    QString msgCode = memberText(decoded, "msgCode");
    if (msgCode.isEmpty() && decoded.contains("msgcode"))
        msgCode = memberText(decoded, "msgcode");
    // Tested before the central store is touched, so other message types change neither the flag
    // nor the current group.
    if (msgType != QLatin1String("instant"))
        co_return std::nullopt;

    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // From here on an empty result leaves the flag raised, and the caller has to lower it.
    central.set_auto_navigation_flag(true);
    const std::optional<GroupMain> group = userGroup(groupCode);
    if (!group) {
        zorvDebugPrint(QString::fromUtf8("moveToCIF() 그룹을 찾을 수 없음.. 확인요! ") +
                       QString::fromStdString(decoded.dump(-1, ' ', false)));
        co_return std::nullopt;
    }
    // Also starts the member fetch of the group.
    central.setCurrentGroupInfo(*group);

    const VopaChatDataPtr chat = central.getChatDataByRoomCode(roomCode);
    if (!chat || !chat->getRoomInfo()) {
        zorvDebugPrint(QString::fromUtf8("moveToCIF(): no live room ") + roomCode);
        co_return std::nullopt;
    }
    const RoomMainPtr room = chat->getRoomInfo();
    // A room with group "0" or private type "1" keeps the group named in the record. For others
    // the room's own group takes over if it is found, and the login user is updated to match.
    if (room->groupCode != QLatin1String("0") && room->privateType != QLatin1String("1"))
        if (const std::optional<GroupMain> roomGroup = userGroup(room->groupCode)) {
            central.setCurrentGroupInfo(*roomGroup);
            QPointer<NotificationsProvider> self(this);
            // Copies held by the coroutine, so the arguments stay alive and unchanged if the
            // central store changes during the wait.
            const GroupMain current = central.currentGroup;
            const UserPtr user = central.currentUser;
            co_await central.updateLoginUserInfo(current, user);
            if (!self)
                co_return std::nullopt;
        }
    // Read again, because the update above may have put another user in place.
    const UserPtr user = central.currentUser;
    zorvDebugPrint(QString::fromUtf8("자동 네비게이션 중 그룹 인포메이션 할당: ") + (user ? user->groupCode : QString()) +
                   QLatin1Char(' ') + central.currentGroup.groupName);
    zorvDebugPrint(QString::fromUtf8("자동 네비게이션 중 사용자 정보 할당:") + (user ? user->groupCode : QString()) +
                   QLatin1Char(' ') + (user ? user->userName : QString()) + QLatin1Char(' ') +
                   (user ? user->userCode : QString()));

    VopaNotificationRoute route;
    // Read back from the central store, so it is the room's group if that replaced the record's.
    route.group = central.currentGroup;
    route.chatData = chat;
    route.groupHomeTabIndex = groupHomeTabFor(*room);
    route.msgCode = msgCode;
    route.isPrivateRoom = isPrivateRoom;
    co_return route;
}

QCoro::Task<void> NotificationsProvider::moveToCIF(QString record, QString desc, bool isPrivateRoom) {
    try {
        zorvDebugPrint(QString::fromUtf8("--------------------------------- moveToCIF( desc: ") + desc +
                       QString::fromUtf8(") : ") + record);
        VOPA_INTERFACE_INSTANCE.databaseHelper->setNaviCode(QString::fromUtf8("undefined"));
        QPointer<NotificationsProvider> self(this);
        const std::optional<VopaNotificationRoute> route = co_await routeFor(record, isPrivateRoom);
        if (!self)
            co_return;
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        // No route and no driver are handled alike, as neither leaves anyone to open the room.
        if (!route || !g_driver) {
            // A routing that leads nowhere must not leave the room lists silent.
            central.set_auto_navigation_flag(false);
            co_return;
        }
        // Runs until the opened chat room is closed; the router returns once it is under way.
        [](VopaNotificationRoute r) -> QCoro::Task<void> {
            // The lambda captures nothing: its temporary object is gone once this coroutine first
            // suspends, while the parameter r lives on in the coroutine. It needs its own try,
            // because the outer one does not see an exception thrown after that point.
            try {
                if (VopaNotificationDriver* d = NotificationsProvider::driver())
                    co_await d->navigate_MainDrive(std::move(r));
            } catch (const std::exception& e) {
                zorvDebugPrint(QString::fromUtf8("navigate_MainDrive(): ") + QString::fromUtf8(e.what()));
            }
            // Placed after the try, so it runs when the driver finishes, throws a standard
            // exception or has been removed.
            VOPA_INTERFACE_INSTANCE.set_auto_navigation_flag(false);
        }(*route);
    } catch (const std::exception& e) {
        zorvDebugPrint(QString::fromUtf8("moveToCIF(): ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> saveFMCToken(QString usercode, std::optional<QString> uuid) {
    try {
        // Emptied before anything can fail, so a failed request leaves no tokens of an earlier
        // user behind.
        tokenList.clear();
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        // A uuid passed in is used as it is; otherwise the platform information is initialised
        // first and the central store's value is taken.
        if (!uuid) {
            co_await central.initPlatformInfomation();
            // Still without one, the function ends with tokenList empty and sends no request.
            uuid = central.deviceUuid;
            if (!uuid)
                co_return;
        }
        const HttpHelper http;
        const QList<Token> tokens = co_await http.set_Request_DeviceInformation(usercode, *uuid);
        tokenList.append(tokens);
    } catch (const std::exception& e) {
        zorvDebugPrint(QString::fromUtf8("saveFMCToken(): ") + QString::fromUtf8(e.what()));
    }
}

// Storage for the static member; the list starts out empty.
QStringList NotificationsService::CALL_ACCEPTED_CALLS;
