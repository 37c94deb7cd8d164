#include "models/vopa_pool_host.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/room_main_structure.h"
#include "models/vopa_pool_api.h"
#include "models/vopa_chat_data.h"

namespace {

// Stands for "nobody signed in" until the central state installs itself.
class SignedOutState final : public VopaPoolCentralState {
public:
    SignedOutState() : m_user(User::placeholder()) {}
    const User& userinfo() const override { return m_user; }
    ChatMessageList& chatMessageList() override { return m_messages; }
    QList<VopaChatDataPtr>& publicChatList() override { return m_public; }
    QList<VopaChatDataPtr>& personalChatList() override { return m_personal; }
    RoomMainStructure& roomStructure() override { return m_structure; }
    QList<GroupMain>& userGroups() override { return m_groups; }
    UserList& userPool() override { return m_pool; }
    void setProcessingLabel(const QString&) override {}
    QCoro::Task<void> recordToUserPool(User) override { co_return; }
    QCoro::Task<QList<nlohmann::ordered_json>> setChatLastRead(QString, QString) override { co_return {}; }
    GroupBadgeInfo shownBadgeCounts() const override { return m_badge; }
    void updateBadgeCountFunction(const GroupBadgeInfo& info, bool) override { m_badge = info; }
    void notifyBadgeListeners() override {}

private:
    User m_user;
    ChatMessageList m_messages;
    QList<VopaChatDataPtr> m_public;
    QList<VopaChatDataPtr> m_personal;
    RoomMainStructure m_structure;
    QList<GroupMain> m_groups;
    UserList m_pool;
    GroupBadgeInfo m_badge;
};

VopaPoolCentralState* g_state = nullptr;
VopaPoolEndpoints* g_endpoints = nullptr;
VopaBoxPoolSteps* g_boxSteps = nullptr;

void addOrReplace(QList<VopaChatDataPtr>& list, const VopaChatDataPtr& chatData) {
    const QString code = chatData->getRoomInfo()->roomCode;
    for (VopaChatDataPtr& held : list)
        if (held && held->getRoomInfo()->roomCode == code) {
            held = chatData;
            return;
        }
    list.append(chatData);
}

} // namespace

VopaPoolCentralState& VopaPoolCentralState::instance() {
    static SignedOutState signedOut;
    return g_state ? *g_state : signedOut;
}
void VopaPoolCentralState::install(VopaPoolCentralState* state) { g_state = state; }

void VopaPoolCentralState::addChatDataInPublic(const VopaChatDataPtr& chatData, bool notify) {
    if (!chatData || chatData->roomType != QLatin1String("1"))
        return;
    roomStructure().add(chatData->getRoomInfo());
    addOrReplace(publicChatList(), chatData);
    if (notify)
        notifyListeners();
}

void VopaPoolCentralState::addChatDataInPersonal(const VopaChatDataPtr& chatData, bool notify) {
    if (!chatData || chatData->roomType != QLatin1String("2"))
        return;
    roomStructure().add(chatData->getRoomInfo());
    addOrReplace(personalChatList(), chatData);
    if (notify)
        notifyListeners();
}

QList<VopaChatDataPtr>& VopaPoolCentralState::publicRoomChatDataForBox() {
    static QList<VopaChatDataPtr> held;
    return held;
}

QList<VopaChatDataPtr> VopaPoolCentralState::getAllChatData() {
    auto deleted = [](const VopaChatDataPtr& c) { return !c || c->getRoomInfo()->isDeleted; };
    publicChatList().removeIf(deleted);
    personalChatList().removeIf(deleted);
    return publicChatList() + personalChatList();
}

RoomMainPtr VopaPoolCentralState::getMostRecentlyUpdatedRoom(const QString& groupcode) {
    const RoomMainStructure& s = roomStructure();
    RoomMainPtr newest;
    for (const auto* list : {&s.personalRooms, &s.publicRooms})
        for (const RoomMainPtr& room : *list) {
            if (!room || (groupcode != QLatin1String("all") && room->groupCode != groupcode))
                continue;
            if (!newest || newest->modifyDate < room->modifyDate)
                newest = room;
        }
    return newest;
}

int VopaPoolCentralState::getUnreadCountFromGroupCode(const QString& groupcode, const QString& roomtype) {
    if (groupcode == QLatin1String("add_group") || groupcode == QLatin1String("0"))
        return 0;
    int total = 0;
    for (const auto* list : {&publicChatList(), &personalChatList()})
        for (const VopaChatDataPtr& c : *list) {
            if (!c || c->groupCode != groupcode || (!roomtype.isEmpty() && c->roomType != roomtype))
                continue;
            const int n = c->getUnReadCount();
            if (n > 0)
                total += n;
        }
    return total;
}

VopaPoolEndpoints& VopaPoolEndpoints::instance() {
    // The API clients; tests put their own in front.
    static VopaApiPoolEndpoints api;
    return g_endpoints ? *g_endpoints : api;
}
void VopaPoolEndpoints::install(VopaPoolEndpoints* endpoints) { g_endpoints = endpoints; }

VopaBoxPoolSteps* VopaBoxPoolSteps::instance() { return g_boxSteps; }
void VopaBoxPoolSteps::install(VopaBoxPoolSteps* steps) { g_boxSteps = steps; }
