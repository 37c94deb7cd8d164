#pragma once

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "models/model_group.h"
#include "models/model_room.h"
#include "models/room_main_structure.h"
#include "models/vopa_chat_data.h"
#include "models/model_user.h"
#include "platform/vopa_device_info.h"
#include "platform/vopa_package_info.h"

#include <QCoroTask>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// What the central state asks of the open chat room screen.
class VopaChatInterfaceState {
public:
    virtual ~VopaChatInterfaceState() = default;
    virtual QString openRoomCode() const = 0;
    virtual void refresh() = 0;
    virtual void update_recent_chatmessages(int gap) = 0;
    // The reaction and schedule tasks of the room, sent to its members; not awaited.
    virtual void sendEmotionUpdateTask() = 0;
    virtual void sendScheduleUpdateTask() = 0;
    // Scrolls the list to the message (nothing when it is not shown or among the four newest rows).
    virtual void onScrollToWidget(const QString& msgCode, bool animate = true, double alignedPosition = 0.01,
                                  int durationMs = 100) = 0;
    // The room settings page sets the chosen background preset, then applies it.
    virtual void setBackgroundColorIndex(int index) { (void)index; }
    virtual void updateBgColor(bool init = false) { (void)init; }
    virtual int backgroundColorIndex() const { return -1; }
    // Records the message as the room notice ("Y" registers, "N" disables, "D" deletes).
    virtual void setNoticeMessage(const QString& method, const QString& roomcode, const QString& usercode,
                                  const QString& msgcode, const QString& override_ = {},
                                  const QString& state = QStringLiteral("Y")) {
        (void)method, (void)roomcode, (void)usercode, (void)msgcode, (void)override_, (void)state;
    }
    // The room's screen, over which bubbles open their menus, sheets and pages; none when hidden.
    virtual QWidget* navigatorContext() const { return nullptr; }
    // The list row that shows the message now; none when it is not built.
    virtual QWidget* rowOfMessage(const QString& msgCode) const {
        (void)msgCode;
        return nullptr;
    }
};

// The key through which code outside the screens reaches one screen's state: the screen registers
// itself when it starts; the key forgets it when the screen's object is destroyed.
template <typename State> class VopaGlobalKey {
public:
    void attach(QObject* owner, State* state) {
        m_owner = owner;
        m_state = state;
    }
    void detach() {
        m_owner = nullptr;
        m_state = nullptr;
    }
    // The screen's state, or nullptr when no such screen is open.
    State* currentState() const { return m_owner ? m_state : nullptr; }
    QObject* owner() const { return m_owner.data(); }

private:
    QPointer<QObject> m_owner;
    State* m_state = nullptr;
};

// The one application-state object of a window's run of the program. Screens subscribe to
// `changed()`; code outside the screens reaches it through VOPA_INTERFACE_INSTANCE.
class VOPA_INTERFACE_PROVIDER : public QObject,
                                public VopaUserDirectory,
                                public VopaDatabaseCentralState {
    Q_OBJECT
public:
    // The global: the single instance, made (and initialised) on the first read.
    static VOPA_INTERFACE_PROVIDER& instance();
    // The factory of the provider tree: initialises the single instance again and returns it.
    static VOPA_INTERFACE_PROVIDER& factory();

    // ---- fields (initial values as set by the constructor) ----
    VopaDeviceInfoReader* deviceInfoReader = nullptr;
    std::shared_ptr<VopaPreferenceStore> preferences;
    bool isInitialLoading = true;
    std::optional<nlohmann::ordered_json> serverStatus;
    VopaDatabaseHelper* databaseHelper = nullptr;
    VopaPackageInfo packageInfo;
    QString appInfoText;
    int buildNumber = 352;
    QString versionPrefix = QStringLiteral("orvane ");
    // The id of the call whose screen is open; "" when none.
    QString calluuid;
    std::optional<QString> deviceUuid;
    nlohmann::ordered_json _deviceData = nlohmann::ordered_json::object();
    bool isLoginState = false;
    QList<VopaChatDataPtr> publicRoomChatDataForBox;
    QList<VopaChatDataPtr> allChatData;
    QList<VopaChatDataPtr> publicChatData;
    QList<VopaChatDataPtr> personalChatData;
    QList<GroupMain> userGroups;
    QList<RoomMainPtr> roomWorkList;
    RoomMainStructure roomStructure;
    UserList userPool;
    QList<ChatMessagePtr> chatMessages;
    VopaGlobalKey<QObject> homeKey;
    VopaGlobalKey<QObject> groupListKey;
    VopaGlobalKey<QObject> groupHomeKey;
    VopaGlobalKey<QObject> chatListKey;
    VopaGlobalKey<VopaChatInterfaceState> chatInterfaceKey;
    GroupMain currentGroup;
    User accountUser;
    UserPtr currentUser;
    UserPtr unknownUser;
    QList<nlohmann::ordered_json> linkPreviewCache;
    QList<nlohmann::ordered_json> timetableDataBuffer;
    // One entry per group; `data` is the very list the school-life screen holds, not a copy.
    struct MealDataEntry {
        QString groupcode;
        std::shared_ptr<QList<nlohmann::ordered_json>> data;
    };
    QList<MealDataEntry> mealDataBuffer;
    int updateState = 0;
    bool auto_navigation_flag = false;
    QString processingLabel;
    bool isSubWindow = false;
    bool isLoginProcess = false;
    bool isDatabaseReset = false;
    VopaDbRows storedUserRows;

    // Computed once, at their first read, and never refreshed.
    static QDateTime _todayObject();
    static QString _todayCode();

    // ---- life cycle ----
    // Fetches the preferences store again.
    void initialize();
    void loadFromPrefs();
    void _saveToPrefs(bool value);
    // Puts every field back to its initial value (a fresh run of the object, for tests).
    void resetToInitialState();

    // ---- properties ----
    void setIsLoginState(bool value);
    bool isGame();
    void setIsGame(bool value);
    bool isOnCommercial();
    void setIsOnCommercial(bool value);
    void setKbdfocused(bool focused);
    void setUpdateState(int value);
    void set_auto_navigation_flag(bool value);
    // Stores a copy of the group (its member list shared) and starts loading its members unless its
    // code is "0". Does not notify.
    void setCurrentGroupInfo(const GroupMain& group);

    // The progress text; with notifyFlag false nothing happens at all.
    void setProcessingLabel(const std::optional<QString>& message = std::nullopt, bool notifyFlag = true,
                            const QString& tag = {});
    static QString processingLabelForTag(const QString& tag);

    void notifyListeners() { emit changed(); }

    // ---- start-up load ----
    QCoro::Task<UserPtr> loadAppInitData(QString description, bool isSubWindowFlag = false);
    QCoro::Task<UserPtr> loadAppInitData_sub(VopaDbRows rows, QString description);
    QCoro::Task<void> initPlatformInfomation();
    void _readWindowsDeviceInfo(const nlohmann::ordered_json& info);
    QCoro::Task<void> updateLoginUserInfo(GroupMain group, UserPtr user, bool updatefromtesu = false);
    QList<GroupMain> getUserGroup(const QString& groupcode) const;
    // The sub-window's hand-over: takes the group and user of the window's argument only when the
    // user is the one signed in on this device (the row of the local user table).
    bool acceptSubWindowArguments(const nlohmann::ordered_json& args3);

    // ---- user groups and pool ----
    QCoro::Task<void> set_UserGroups_And_Update_UserPool(QList<GroupMain> groups, bool forceRemove = false,
                                                         bool initUserPool = false);
    QString readUserPoolFromDB(const QList<GroupMain>& groups);
    QCoro::Task<void> recordToUserPool(UserPtr user);
    static User supportAccount(const QString& groupcode);
    // Who and where the client is while nobody is signed in: user code "0", group code "0" of the
    // type "default".
    static User placeholderUser();
    static GroupMain defaultGroup();
    QString genSearchingTable(const GroupMain& group, User& user);
    QCoro::Task<UserList> checkAndSetupUserPool(QString groupcode, QString usercode);
    QCoro::Task<UserList> runTime_TargetUserInformationUpdate(QString groupcode, QString usercode);
    UserPtr PickUserFromPool(const QString& groupcode, const QString& usercode, bool withretired = false) const;
    UserPtr PickTeacherFromPool_By_GradeAnClassNumber(const QString& groupcode, const QString& grade,
                                                      const QString& classNumber) const;
    UserList getMyInfomationFromUserPool() const;
    // The group's members after a fetch of the users changed since the newest one the pool holds.
    // `group` is updated in place; it must outlive the call (the callers hold it in a shared pointer).
    QCoro::Task<UserList> getGroupMemberList(std::shared_ptr<GroupMain> group);

    // ---- chat data, read marks and unread counts ----
    QList<VopaChatDataPtr> getAllChatData();
    VopaChatDataPtr getChatDataByRoomCode(const QString& roomcode);
    QList<VopaChatDataPtr> getChatDataByGroupCode(const QString& groupcode, bool update = true);
    QList<VopaChatDataPtr> getChatDataByGroupInfo(const GroupMain& group);
    QList<VopaChatDataPtr> getPublicRoomChatDataForBox(const QString& groupcode) const;
    void addChatDataInPublic(const VopaChatDataPtr& chatData, bool notify);
    void addChatDataInPersonal(const VopaChatDataPtr& chatData, bool notify);
    void addChatDriverToUserChatData(const VopaChatDataPtr& chatData);
    QCoro::Task<QList<nlohmann::ordered_json>> setChatLastRead(QString roomcode, QString msgcode);
    QCoro::Task<QList<nlohmann::ordered_json>> update_ChatData_LastRead_ByRoomCode(
        QString roomcode, bool isAllRead = false, bool useNotify = false, QString userCode = QStringLiteral("all"));
    int getUnreadCountFromGroupCode(const QString& groupcode, std::optional<VOPAROOMTYPE> roomtype = std::nullopt,
                                    bool update = true);
    int getUnReadFullCount(const QString& ignoreRoomCode = {}) const;
    QCoro::Task<int> setAppBadgeCount(QString description);
    QCoro::Task<QList<ChatMessagePtr>> messageUpdate(QString description);
    RoomMainPtr getMostRecentlyUpdatedRoom(const QString& groupcode);
    void refreshCurrentCIF(const std::optional<QString>& roomCode = std::nullopt);
    void setMealDataBuffer(const QString& groupcode, std::shared_ptr<QList<nlohmann::ordered_json>> data);
    // The group's entry of the meal data buffer; null when there is none.
    std::shared_ptr<QList<nlohmann::ordered_json>> mealDataOf(const QString& groupcode) const;
    // The group's timetable rows of the buffer; none when the group has no entry.
    std::optional<QList<nlohmann::ordered_json>> timetableDataOf(const QString& groupcode) const;
    // Keeps one entry per group: a fetch replaces the group's rows.
    void setTimetableData(const QString& groupcode, const QList<nlohmann::ordered_json>& rows);
    // Opens the one-to-one chat of the signed-in user with `user` in that user's group.
    QCoro::Task<void> goto_PrivateConversation_ChatInterface(QPointer<QObject> context, User user);
    // The screens' way of opening a chat room on a new private room record; installed by the shell.
    using PrivateRoomOpener = std::function<QCoro::Task<void>(QPointer<QObject> context, VopaChatDataPtr chat)>;
    static void setPrivateRoomOpener(PrivateRoomOpener opener);
    // Empties the chat lists, the box list and the badges (sign-out).
    void clearChatDataForSignOut();

    // ---- services for other parts (VopaUserDirectory, VopaDatabaseCentralState) ----
    const User& signedInUser() const override;
    UserPtr pickUserFromPool(const QString& groupcode, const QString& usercode,
                             bool withRetired = false) const override;
    const GroupMain* userGroup(const QString& groupcode) const override;
    bool issubwindow() const override { return isSubWindow; }
    void setDatabaseResetting() override;
    void databaseRebuilt(bool signInKept) override;
    void setProcessingLabel(const QString& message) override { setProcessingLabel(std::optional<QString>(message)); }

signals:
    void changed();

private:
    VOPA_INTERFACE_PROVIDER();
    ~VOPA_INTERFACE_PROVIDER() override;
    void _internal();
    void mergeMembers(GroupMain& group, const UserList& members, bool initUserPool);
    class PoolHost;
    std::unique_ptr<PoolHost> m_poolHost;

    bool _isGame = false;
    bool _isOnCommercial = false;
};

// The one central state, created on first use.
#define VOPA_INTERFACE_INSTANCE (VOPA_INTERFACE_PROVIDER::instance())
