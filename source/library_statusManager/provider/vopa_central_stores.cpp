#include "library_statusManager/provider/vopa_central_stores.h"

#include "library_statusManager/provider/emotionProvider.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

namespace {

std::unique_ptr<VopaCentralStores>& slot() {
    static std::unique_ptr<VopaCentralStores> stores;
    return stores;
}

void notBuilt(const char* what) {
    zorvDebugPrint(QStringLiteral("%1: that store is not part of this build yet; nothing loaded")
                       .arg(QLatin1String(what)));
}

} // namespace

QCoro::Task<QList<GroupMain>> VopaCentralStores::getGroup(QString) {
    notBuilt("getGroup");
    co_return {};
}
QCoro::Task<UserList> VopaCentralStores::getGroupUsersSince(QString, QString) {
    notBuilt("getGroupMemberList");
    co_return {};
}
QCoro::Task<UserList> VopaCentralStores::getUserListByGroupCode(QString, QString, bool, bool) {
    notBuilt("getUserListByGroupCode");
    co_return {};
}
QCoro::Task<UserList> VopaCentralStores::getGroupUserList2(QString) {
    notBuilt("getGroupUserList2");
    co_return {};
}
QCoro::Task<UserList> VopaCentralStores::getGroupUserListTemp2(QString) {
    notBuilt("getGroupUserListTemp2");
    co_return {};
}
QCoro::Task<UserList> VopaCentralStores::getUserListRoomAllGroupByRoomType(QString) {
    notBuilt("getUserListRoomAllGroupByRoomType");
    co_return {};
}
void VopaCentralStores::setUserList(const UserList&) {}

QCoro::Task<void> VopaCentralStores::getRoomStructure(QString, bool, QString, bool, bool) {
    notBuilt("getRoomStructure");
    co_return;
}
QCoro::Task<QList<RoomMainPtr>> VopaCentralStores::getRoomByRoomCode(QString, QString) {
    notBuilt("getRoomByRoomCode");
    co_return {};
}
QCoro::Task<QList<RoomMainPtr>> VopaCentralStores::getPrivateRoom(QString, QString, QString) {
    notBuilt("getPrivateRoom");
    co_return {};
}
QCoro::Task<QList<RoomMainPtr>> VopaCentralStores::getRoomInfomationForGroup(QString) {
    notBuilt("getRoomInfomationForGroup");
    co_return {};
}
QCoro::Task<QList<ChatMessagePtr>> VopaCentralStores::updateChatMessagePool(QString, VopaMessagePoolOptions) {
    notBuilt("updateChatMessagePool");
    co_return {};
}
QCoro::Task<void> VopaCentralStores::updateBoxPool(QString, QString, QString, bool) {
    notBuilt("updateBoxPool");
    co_return;
}
QCoro::Task<void> VopaCentralStores::followOwnBoxResponses(QString) {
    notBuilt("followOwnBoxResponses");
    co_return;
}
QCoro::Task<void> VopaCentralStores::initSchedulePoolFromLocalDB() {
    notBuilt("initSchedulePoolFromLocalDB");
    co_return;
}
QCoro::Task<void> VopaCentralStores::getChatSchedules2(QString) {
    notBuilt("getChatSchedules2");
    co_return;
}
QCoro::Task<void> VopaCentralStores::initEmotionPoolFromLocalDB() {
    co_await EMOTION_INTERFACE_INSTANCE.initEmotionPoolFromLocalDB();
}
QCoro::Task<void> VopaCentralStores::saveFMCToken(QString, std::optional<QString>) {
    notBuilt("saveFMCToken");
    co_return;
}
QCoro::Task<QList<nlohmann::ordered_json>> VopaCentralStores::getChatLastReadByRoomCode(QString, QString) {
    notBuilt("getChatLastReadByRoomCode");
    co_return {};
}
QCoro::Task<QList<nlohmann::ordered_json>> VopaCentralStores::setChatLastRead(QString, QString, QString) {
    notBuilt("setChatLastRead");
    co_return {};
}

VopaCentralStores& VopaCentralStores::instance() {
    if (!slot())
        slot() = std::make_unique<VopaCentralStores>();
    return *slot();
}

void VopaCentralStores::install(std::unique_ptr<VopaCentralStores> stores) {
    slot() = std::move(stores);
}
