// The start-up load of the central state: device identity, preferences, the stored user, then the
// user's groups, pool, rooms, boxes and messages, ending with one chat data entry per room.
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"
#include "simplelogin_service/simplelogin_process_module.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <exception>

namespace {
using Json = nlohmann::ordered_json;

std::optional<User> userFromRow(const VopaDbRow& row) {
    auto it = row.find("data");
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    Json data = Json::parse(it->get<std::string>(), nullptr, false);
    if (data.is_discarded())
        return std::nullopt;
    return User::fromJson(data);
}

// Fire and forget: a background task's failure is logged, never raised.
QCoro::Task<void> detached(QCoro::Task<void> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        zorvDebugPrint(what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        zorvDebugPrint(what + QStringLiteral(" failed"));
    }
}

} // namespace

namespace {
QCoro::Task<void> reloadAfterRebuild(VOPA_INTERFACE_PROVIDER* central) {
    co_await central->loadAppInitData(QStringLiteral("database rebuilt"));
}

QCoro::Task<void> signOutAfterRebuild(VOPA_INTERFACE_PROVIDER* central) {
    central->setIsLoginState(false);
    co_await simplelogin_process_module::flushLocalData(simplelogin_process_module::FlushKind::SignOut);
    VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
}
} // namespace

// The fresh file holds nothing yet: a kept sign-in loads everything from the server again into it
// (the start-up load reads an empty cache and asks for all); a lost one signs out, and the welcome
// screen says why.
void VOPA_INTERFACE_PROVIDER::databaseRebuilt(bool signInKept) {
    if (isSubWindow || !isLoginState)
        return;
    if (signInKept) {
        if (!isInitialLoading)
            detached(reloadAfterRebuild(this), QStringLiteral("reload after the database rebuild"));
        return;
    }
    detached(signOutAfterRebuild(this), QStringLiteral("sign-out after the database rebuild"));
}

QCoro::Task<UserPtr> VOPA_INTERFACE_PROVIDER::loadAppInitData(QString description, bool isSubWindowFlag) {
    QPointer<VOPA_INTERFACE_PROVIDER> self(this);
    // 1. Before the first database access: a sub-window writes no records.
    isSubWindow = isSubWindowFlag;
    QElapsedTimer watch;
    watch.start();
    zorvDebugPrint(QStringLiteral("loadAppInitData(): ") + description);

    // 2.
    try {
        co_await initPlatformInfomation();
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("ERROR loadAppInitData: initPlatformInfomation() ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return UserPtr{};
    // 3. 4. 5.
    isInitialLoading = true;
    try {
        loadFromPrefs();
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("ERROR loadAppInitData: loadFromPrefs() ") + QString::fromUtf8(e.what()));
    }
    publicChatData.clear();
    personalChatData.clear();

    // 6.
    try {
        databaseHelper->initNewTables(QStringLiteral("CHECK_ALL"));
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("ERROR loadAppInitData: dbhelper.initNewTables() ") + QString::fromUtf8(e.what()));
    }
    QTimer::singleShot(0, this, [this] { databaseHelper->printDatabaseInfo(); });

    // 7.
    storedUserRows = databaseHelper->queryAllRows(QStringLiteral("vopa_user"), QStringLiteral("usercode ASC"));

    // 8. 9.
    std::optional<User> stored = storedUserRows.empty() ? std::nullopt : userFromRow(storedUserRows.front());
    if (!storedUserRows.empty() && !stored)
        zorvDebugPrint(QStringLiteral("ERROR loadAppInitData: the stored user record does not read; signed out"));
    if (!stored) {
        isInitialLoading = false;
        notifyListeners();
    } else {
        accountUser = *stored;
        currentUser = std::make_shared<User>(*stored);
        userPool.append(currentUser);
        isLoginState = true;

        // 10. 11.
        co_await updateLoginUserInfo(currentGroup, currentUser);
        if (!self)
            co_return UserPtr{};
        VopaCentralStores& stores = VopaCentralStores::instance();
        stores.setUserList({currentUser});

        const QString usercode = currentUser->userCode;
        // 12. From here on the mode decides.
        const bool signIn = isLoginProcess;
        setProcessingLabel(QStringLiteral("그룹 정보 및 친구 목록 확인 중."), signIn);

        // 13.
        detached(stores.initSchedulePoolFromLocalDB(), QStringLiteral("initSchedulePoolFromLocalDB"));
        detached(stores.getChatSchedules2(usercode), QStringLiteral("getChatSchedules2"));
        detached(stores.initEmotionPoolFromLocalDB(), QStringLiteral("initEmotionPoolFromLocalDB"));

        // 14.
        const QList<GroupMain> groups = co_await stores.getGroup(usercode);
        if (!self)
            co_return UserPtr{};
        co_await set_UserGroups_And_Update_UserPool(groups, false, true);
        if (!self)
            co_return UserPtr{};

        // 15.
        roomStructure.clear();
        co_await stores.getRoomStructure(usercode, !signIn, QStringLiteral("all"), true, signIn);
        if (!self)
            co_return UserPtr{};

        // 16. 17.
        zorvDebugPrint(QStringLiteral("-- 초기셋업 실행!!!! isLoginProcess: ") + (isLoginProcess ? QStringLiteral("true") : QStringLiteral("false")));
        chatMessages.clear();
        setProcessingLabel(QStringLiteral("박스 메시지 확인 및 설정 중···"), signIn);
        co_await stores.updateBoxPool(QString(), usercode, QString(), signIn);
        if (!self)
            co_return UserPtr{};

        // 18.
        VopaMessagePoolOptions options;
        options.storeflag = true;
        options.isLaunchTime = true;
        options.isLoginTime = signIn;
        options.description = signIn ? QStringLiteral("LoginTime") : QStringLiteral("app launch");
        options.gap = signIn ? 0 : 50;
        options.enable_update = !signIn;
        co_await stores.updateChatMessagePool(usercode, options);
        if (!self)
            co_return UserPtr{};

        // 19. 20.
        co_await loadAppInitData_sub(storedUserRows, description);
        if (!self)
            co_return UserPtr{};
        if (signIn) {
            isInitialLoading = false;
            notifyListeners();
        }
    }

    // 21. 22.
    zorvDebugPrint(QStringLiteral("loadAppInitData() done! 실행  시간: ") + QString::number(watch.elapsed()) +
                   QStringLiteral("ms"));
    isLoginProcess = false;
    co_return UserPtr(currentUser); // a copy: co_return moves from what it is given
}

QCoro::Task<UserPtr> VOPA_INTERFACE_PROVIDER::loadAppInitData_sub(VopaDbRows rows, QString description) {
    QElapsedTimer watch;
    watch.start();
    zorvDebugPrint(QStringLiteral("loadAppInitData_sub(): 앱 초기화 ") + description + QStringLiteral("실행."));
    const bool signIn = isLoginProcess;

    if (!rows.empty()) {
        QSet<QString> groupCodes;
        for (const GroupMain& g : userGroups)
            groupCodes.insert(g.groupCode);

        // Each room takes its messages from the one message list, grouped once by room code.
        QHash<QString, QList<ChatMessagePtr>> byRoom;
        QSet<const ChatMessage*> seen;
        for (const ChatMessagePtr& m : chatMessages) {
            if (!m || seen.contains(m.get()))
                continue;
            seen.insert(m.get());
            byRoom[m->roomcode].append(m);
        }

        // 3. Public rooms.
        const QList<RoomMainPtr> publicRooms = roomStructure.publicRooms;
        int count = 0;
        for (const RoomMainPtr& room : publicRooms) {
            if (!room || room->isDeleted || room->roomType == QLatin1String("2"))
                continue;
            ++count;
            setProcessingLabel(QStringLiteral("우리의 방 설정 중(%1/%2)").arg(count).arg(publicRooms.size()), signIn);
            if (!groupCodes.contains(room->groupCode))
                continue;
            auto chat = std::make_shared<VopaChatData>(room->groupCode, byRoom.value(room->roomCode), room,
                                                       room->roomType);
            addChatDataInPublic(chat, false);
        }

        // 4. 5. Personal rooms.
        setProcessingLabel(QStringLiteral("채팅방 목록 설정 마무리 중···"), signIn);
        const QList<RoomMainPtr> personalRooms = roomStructure.personalRooms;
        zorvDebugPrint(QStringLiteral("localdb 나만의 방 정보 취합 실행 ") + QString::number(personalRooms.size()));
        count = 0;
        for (const RoomMainPtr& room : personalRooms) {
            if (!room || room->isDeleted || room->roomType == QLatin1String("1"))
                continue;
            ++count;
            setProcessingLabel(QStringLiteral("나만의 방 설정 중(%1/%2)").arg(count).arg(personalRooms.size()), signIn);
            if (!groupCodes.contains(room->groupCode) && room->privateType != QLatin1String("1"))
                continue;
            auto chat = std::make_shared<VopaChatData>(room->groupCode, byRoom.value(room->roomCode), room,
                                                       room->roomType);
            addChatDataInPersonal(chat, false);
        }

        // 6.
        if (!roomStructure.publicRooms.isEmpty() && !roomStructure.personalRooms.isEmpty()) {
            isInitialLoading = false;
            notifyListeners();
        }

        // 7.
        detached(VopaCentralStores::instance().saveFMCToken(currentUser->userCode, deviceUuid),
                 QStringLiteral("saveFMCToken"));
    }

    // 8. 9. 10.
    setProcessingLabel(QStringLiteral("모두 완료했습니다."), signIn);
    zorvDebugPrint(QStringLiteral("loadAppInitData_sub() done! 실행  시간: ") + QString::number(watch.elapsed()) +
                   QStringLiteral("ms"));
    VOPA_LOGIN_INTERFACE.setIsLoginState2(currentUser->userCode != QLatin1String("0"));
    isInitialLoading = false;
    if (!signIn)
        notifyListeners();
    co_return UserPtr(currentUser); // a copy: co_return moves from what it is given
}

QCoro::Task<void> VOPA_INTERFACE_PROVIDER::initPlatformInfomation() {
    QPointer<VOPA_INTERFACE_PROVIDER> self(this);
    std::optional<Json> info = co_await deviceInfoReader->windowsInfo();
    if (!self)
        co_return;
    Json map;
    if (info) {
        _readWindowsDeviceInfo(*info);
        map = *info;
    } else {
        map = Json::object();
        map["Error:"] = "Failed to get platform version.";
    }
    _deviceData = map;
    zorvDebugPrint(QStringLiteral("_deviceData: ") + QString::fromStdString(map.dump(-1, ' ', false, Json::error_handler_t::replace)));
    if (!deviceUuid) {
        auto it = _deviceData.find("systemGUID");
        if (it != _deviceData.end() && it->is_string())
            deviceUuid = model_json::textOf(*it);
    }
}

void VOPA_INTERFACE_PROVIDER::_readWindowsDeviceInfo(const nlohmann::ordered_json& info) {
    auto it = info.find("deviceId");
    if (it != info.end() && it->is_string() && !it->get<std::string>().empty())
        deviceUuid = model_json::textOf(*it);
}

QCoro::Task<void> VOPA_INTERFACE_PROVIDER::updateLoginUserInfo(GroupMain group, UserPtr user, bool updatefromtesu) {
    QPointer<VOPA_INTERFACE_PROVIDER> self(this);
    if (!user || user->userCode == QLatin1String("0") || group.groupCode == QLatin1String("add_group"))
        co_return;
    UserPtr entry = PickUserFromPool(group.groupCode, user->userCode);
    if (entry->userCode == QLatin1String("0") || updatefromtesu) {
        const UserList fetched = co_await VopaCentralStores::instance().getUserListByGroupCode(
            group.groupCode, user->userCode, true, false);
        if (!self)
            co_return;
        if (!fetched.isEmpty() && fetched.first()) {
            const UserPtr& first = fetched.first();
            if (first->groupCode == QLatin1String("0")) {
                const std::string firstText = first->toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
                if (firstText != user->toJson().dump(-1, ' ', false, Json::error_handler_t::replace)) {
                    Json row = Json::object();
                    row["usercode"] = user->userCode.toStdString();
                    row["data"] = firstText;
                    databaseHelper->updateUser(row);
                }
            }
            currentUser = first;
            if (currentUser->groupCode.isEmpty())
                currentUser->groupCode = group.groupCode;
            for (UserPtr& p : userPool)
                if (p && p->groupCode == currentUser->groupCode && p->userCode == currentUser->userCode) {
                    p = currentUser;
                    break;
                }
            const QList<GroupMain> found = getUserGroup(currentUser->groupCode);
            if (!found.isEmpty())
                currentGroup = found.first();
            VopaCentralStores::instance().setUserList({currentUser});
        }
        co_return;
    }
    currentUser = entry;
    if (currentUser->groupCode.isEmpty())
        currentUser->groupCode = group.groupCode;
    const QList<GroupMain> found = getUserGroup(currentUser->groupCode);
    if (!found.isEmpty())
        currentGroup = found.first();
}

QList<GroupMain> VOPA_INTERFACE_PROVIDER::getUserGroup(const QString& groupcode) const {
    for (const GroupMain& g : userGroups)
        if (g.groupCode == groupcode)
            return {g};
    return {};
}

bool VOPA_INTERFACE_PROVIDER::acceptSubWindowArguments(const nlohmann::ordered_json& args3) {
    // A sub-window trusts its argument only as far as this device's own sign-in goes: the user it
    // names must be the one stored in the local user table.
    if (!args3.is_object())
        return false;
    auto gi = args3.find("groupinfo");
    auto ui = args3.find("userinfo");
    if (gi == args3.end() || ui == args3.end() || !gi->is_object() || !ui->is_object())
        return false;
    std::optional<GroupMain> group = GroupMain::fromJson(*gi);
    std::optional<User> user = User::fromJson(*ui);
    if (!group || !user)
        return false;
    const VopaDbRows rows = databaseHelper->queryAllRows(QStringLiteral("vopa_user"), QStringLiteral("usercode ASC"));
    std::optional<User> stored = rows.empty() ? std::nullopt : userFromRow(rows.front());
    if (!stored || stored->userCode == QLatin1String("0") || stored->userCode != user->userCode) {
        zorvDebugPrint(QStringLiteral("sub window: the user of the window argument is not the signed-in user; "
                                      "argument refused"));
        return false;
    }
    setCurrentGroupInfo(*group);
    UserPtr entry = PickUserFromPool(group->groupCode, user->userCode);
    currentUser = entry->userCode == QLatin1String("0") ? std::make_shared<User>(*user) : entry;
    return true;
}
