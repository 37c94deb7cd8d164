#include "library_statusManager/provider/vopa_interface_provider.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/vopa_pool_api.h"
#include "platform/vopa_clock.h"

#include <QTimer>

namespace {
using Json = nlohmann::ordered_json;
}

VOPA_INTERFACE_PROVIDER& VOPA_INTERFACE_PROVIDER::instance() {
    // Lives for the whole process; never destroyed.
    static VOPA_INTERFACE_PROVIDER* const single = [] {
        auto* p = new VOPA_INTERFACE_PROVIDER();
        p->initialize();
        return p;
    }();
    return *single;
}

VOPA_INTERFACE_PROVIDER& VOPA_INTERFACE_PROVIDER::factory() {
    VOPA_INTERFACE_PROVIDER& p = instance();
    p.initialize();
    return p;
}

// The pools reach the central state through their own interface; its names clash with the fields,
// so a small adapter stands between.
class VOPA_INTERFACE_PROVIDER::PoolHost final : public VopaPoolCentralState {
public:
    explicit PoolHost(VOPA_INTERFACE_PROVIDER& c) : m_c(c) {}
    const User& userinfo() const override { return *m_c.currentUser; }
    ChatMessageList& chatMessageList() override { return m_c.chatMessages; }
    QList<VopaChatDataPtr>& publicChatList() override { return m_c.publicChatData; }
    QList<VopaChatDataPtr>& personalChatList() override { return m_c.personalChatData; }
    QList<VopaChatDataPtr>& publicRoomChatDataForBox() override { return m_c.publicRoomChatDataForBox; }
    RoomMainStructure& roomStructure() override { return m_c.roomStructure; }
    QList<GroupMain>& userGroups() override { return m_c.userGroups; }
    UserList& userPool() override { return m_c.userPool; }
    void setProcessingLabel(const QString& message) override { m_c.setProcessingLabel(std::optional<QString>(message)); }
    QCoro::Task<void> recordToUserPool(User user) override {
        co_await m_c.recordToUserPool(std::make_shared<User>(std::move(user)));
    }
    QCoro::Task<QList<nlohmann::ordered_json>> setChatLastRead(QString roomcode, QString msgcode) override {
        co_return co_await m_c.setChatLastRead(roomcode, msgcode);
    }
    GroupBadgeInfo shownBadgeCounts() const override {
        return {BADGE_INTERFACE_INSTANCE.publicCount, BADGE_INTERFACE_INSTANCE.personalCount};
    }
    void updateBadgeCountFunction(const GroupBadgeInfo& info, bool notiFlag) override {
        BADGE_INTERFACE_INSTANCE.updateBadgeCountFunction(info, notiFlag);
    }
    void notifyBadgeListeners() override { BADGE_INTERFACE_INSTANCE.notifyListeners(); }
    void addChatDataInPublic(const VopaChatDataPtr& chatData, bool notify) override {
        m_c.addChatDataInPublic(chatData, notify);
    }
    void addChatDataInPersonal(const VopaChatDataPtr& chatData, bool notify) override {
        m_c.addChatDataInPersonal(chatData, notify);
    }
    QList<VopaChatDataPtr> getAllChatData() override { return m_c.getAllChatData(); }
    RoomMainPtr getMostRecentlyUpdatedRoom(const QString& groupcode) override {
        return m_c.getMostRecentlyUpdatedRoom(groupcode);
    }
    int getUnreadCountFromGroupCode(const QString& groupcode, const QString& roomtype) override {
        std::optional<VOPAROOMTYPE> type;
        if (roomtype == QLatin1String("1"))
            type = VOPAROOMTYPE::public_;
        else if (roomtype == QLatin1String("2"))
            type = VOPAROOMTYPE::personal;
        return m_c.getUnreadCountFromGroupCode(groupcode, type);
    }
    void notifyListeners() override { m_c.notifyListeners(); }

private:
    VOPA_INTERFACE_PROVIDER& m_c;
};

VOPA_INTERFACE_PROVIDER::VOPA_INTERFACE_PROVIDER() : m_poolHost(std::make_unique<PoolHost>(*this)) {
    _internal();
    VopaUserDirectory::install(this);
    VopaDatabaseHelper::setCentralState(this);
    VopaPoolCentralState::install(m_poolHost.get());
    VopaPoolHttpHost::installDefault();
}

VOPA_INTERFACE_PROVIDER::~VOPA_INTERFACE_PROVIDER() = default;

User VOPA_INTERFACE_PROVIDER::placeholderUser() {
    Json j = Json::object();
    j["usercode"] = "0";
    for (const char* key : {"email", "username", "userdesc", "usertype", "userdept", "subject", "usergrade",
                            "userclass", "usernumber", "userinserttime", "usermodifytime"})
        j[key] = "";
    j["userrelations"] = Json::array();
    return User::fromJson(j).value_or(User::placeholder());
}

GroupMain VOPA_INTERFACE_PROVIDER::defaultGroup() {
    Json j = Json::object();
    j["isadmin"] = false;
    j["grouptype"] = "default";
    j["groupcode"] = "0";
    j["groupname"] = "";
    j["groupdesc"] = "";
    j["groupimage"] = "";
    j["groupadmin"] = "";
    j["groupmembers"] = Json::array();
    j["enable_teethTalk"] = false;
    j["enable_faceTalk"] = false;
    j["available_time_start"] = nullptr;
    j["available_time_end"] = nullptr;
    if (std::optional<GroupMain> g = GroupMain::fromJson(j))
        return *g;
    GroupMain g;
    g.groupCode = QStringLiteral("0");
    return g;
}

void VOPA_INTERFACE_PROVIDER::_internal() {
    deviceInfoReader = &VopaDeviceInfoReader::instance();
    preferences.reset();
    isInitialLoading = true;
    _isOnCommercial = false;
    _isGame = false;
    serverStatus.reset();
    databaseHelper = &VopaDatabaseHelper::instance();
    packageInfo = VopaPackageInfo{};
    appInfoText.clear();
    buildNumber = 352;
    versionPrefix = QStringLiteral("orvane ");
    calluuid.clear();
    deviceUuid.reset();
    _deviceData = Json::object();
    isLoginState = false;
    publicRoomChatDataForBox.clear();
    allChatData.clear();
    publicChatData.clear();
    personalChatData.clear();
    userGroups.clear();
    roomWorkList.clear();
    roomStructure.clear();
    userPool.clear();
    chatMessages.clear();
    homeKey.detach();
    groupListKey.detach();
    groupHomeKey.detach();
    chatListKey.detach();
    chatInterfaceKey.detach();
    currentGroup = defaultGroup();
    accountUser = placeholderUser();
    currentUser = std::make_shared<User>(placeholderUser());
    unknownUser = std::make_shared<User>(placeholderUser());
    unknownUser->userName = getLocalizedLabel(QStringLiteral("unknown_user"));
    linkPreviewCache.clear();
    timetableDataBuffer.clear();
    mealDataBuffer.clear();
    updateState = 0;
    auto_navigation_flag = false;
    processingLabel = getLocalizedLabel(QStringLiteral("login"));
    isSubWindow = false;
    isLoginProcess = false;
    isDatabaseReset = false;
    storedUserRows.clear();
}

void VOPA_INTERFACE_PROVIDER::resetToInitialState() {
    _internal();
    initialize();
}

QDateTime VOPA_INTERFACE_PROVIDER::_todayObject() {
    static const QDateTime today = VopaClock::instance().now();
    return today;
}

QString VOPA_INTERFACE_PROVIDER::_todayCode() {
    static const QString code = VopaClock::instance().now().date().toString(QStringLiteral("yyyyMMdd"));
    return code;
}

void VOPA_INTERFACE_PROVIDER::initialize() {
    // The desktop store opens at once; the wrapper reads through the same handle.
    preferences = VopaPreferenceStore::open();
    setVopaPreferenceStore(preferences);
}

void VOPA_INTERFACE_PROVIDER::loadFromPrefs() {
    isLoginState = preferences && preferences->contains(QStringLiteral("isLoginState"))
                       ? preferences->value(QStringLiteral("isLoginState")).toBool()
                       : false;
    zorvDebugPrint(QStringLiteral("loadFromPrefs() end"));
}

void VOPA_INTERFACE_PROVIDER::_saveToPrefs(bool value) {
    if (preferences)
        preferences->setValue(QStringLiteral("isLoginState"), value);
}

void VOPA_INTERFACE_PROVIDER::setIsLoginState(bool value) {
    isLoginState = value;
    notifyListeners();
    _saveToPrefs(value);
}

bool VOPA_INTERFACE_PROVIDER::isGame() {
    const bool stored = getVopaPreferBool(QStringLiteral("GAME_FLAG"), "0", "0");
    if (stored != _isGame)
        _isGame = stored;
    return _isGame;
}

void VOPA_INTERFACE_PROVIDER::setIsGame(bool value) {
    setVopaPreferBool(QStringLiteral("GAME_FLAG"), "0", "0", value);
    _isGame = value;
}

bool VOPA_INTERFACE_PROVIDER::isOnCommercial() {
    const bool stored = getVopaPreferBool(QStringLiteral("ADVERTISEMENT_FLAG"), "0", "0");
    if (stored != _isOnCommercial)
        _isOnCommercial = stored;
    return _isOnCommercial;
}

void VOPA_INTERFACE_PROVIDER::setIsOnCommercial(bool value) {
    setVopaPreferBool(QStringLiteral("ADVERTISEMENT_FLAG"), "0", "0", value);
    _isOnCommercial = value;
    notifyListeners();
}

void VOPA_INTERFACE_PROVIDER::setKbdfocused(bool) {
    // Listeners may rebuild screens: notify from the next turn of the event loop, never while a
    // layout is being built.
    QTimer::singleShot(0, this, [this] { notifyListeners(); });
}

void VOPA_INTERFACE_PROVIDER::setUpdateState(int value) {
    updateState = value;
    notifyListeners();
}

void VOPA_INTERFACE_PROVIDER::set_auto_navigation_flag(bool value) {
    if (value == auto_navigation_flag)
        return;
    auto_navigation_flag = value;
    notifyListeners();
}

void VOPA_INTERFACE_PROVIDER::setCurrentGroupInfo(const GroupMain& group) {
    currentGroup = group;
    if (currentGroup.groupCode == QLatin1String("0"))
        return;
    auto copy = std::make_shared<GroupMain>(currentGroup);
    // Fire and forget: the members land in the pool; the copy keeps the fetch's own record alive.
    [](VOPA_INTERFACE_PROVIDER* self, std::shared_ptr<GroupMain> g) -> QCoro::Task<void> {
        QPointer<VOPA_INTERFACE_PROVIDER> guard(self);
        const UserList members = co_await self->getGroupMemberList(g);
        if (guard && guard->currentGroup.groupCode == g->groupCode)
            guard->currentGroup.groupMembers = members;
    }(this, copy);
}

QString VOPA_INTERFACE_PROVIDER::processingLabelForTag(const QString& tag) {
    if (tag == QLatin1String("START"))
        return getLocalizedLabel(QStringLiteral("login")) + QStringLiteral("···");
    if (tag == QLatin1String("LOGIN"))
        return getLocalizedLabel(QStringLiteral("waiting_message"));
    if (tag == QLatin1String("LOGIN_OK"))
        return QStringLiteral("사용자 정보가 확인되었습니다.");
    if (tag == QLatin1String("FETCHING_SART"))
        return QStringLiteral("채팅 데이터를 가져오고 있습니다.");
    if (tag == QLatin1String("CHAT_SETUP"))
        return QStringLiteral("데이터 설정 중.");
    if (tag == QLatin1String("FETCHING_END"))
        return QStringLiteral("마무리 중입니다.");
    if (tag == QLatin1String("DONE"))
        return getLocalizedLabel(QStringLiteral("complete"));
    if (tag == QLatin1String("END"))
        return getLocalizedLabel(QStringLiteral("login"));
    return QStringLiteral("작업 중");
}

void VOPA_INTERFACE_PROVIDER::setProcessingLabel(const std::optional<QString>& message, bool notifyFlag,
                                                 const QString& tag) {
    if (!notifyFlag)
        return;
    processingLabel = message ? *message : processingLabelForTag(tag);
    notifyListeners();
}

// ---- services for other parts ----

const User& VOPA_INTERFACE_PROVIDER::signedInUser() const {
    return *currentUser;
}

UserPtr VOPA_INTERFACE_PROVIDER::pickUserFromPool(const QString& groupcode, const QString& usercode,
                                                  bool withRetired) const {
    return PickUserFromPool(groupcode, usercode, withRetired);
}

const GroupMain* VOPA_INTERFACE_PROVIDER::userGroup(const QString& groupcode) const {
    for (const GroupMain& g : userGroups)
        if (g.groupCode == groupcode)
            return &g;
    return nullptr;
}

void VOPA_INTERFACE_PROVIDER::setDatabaseResetting() {
    isLoginProcess = true;
    isDatabaseReset = true;
}
