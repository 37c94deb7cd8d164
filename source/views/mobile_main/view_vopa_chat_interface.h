#pragma once

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/model_code_hash.h"
#include "models/model_group.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_app_lifecycle.h"
#include "platform/vopa_connectivity.h"
#include "views/mobile_main/view_vopa_article_interface.h"
#include "views/mobile_main/view_vopa_chat_interface_stores.h"
#include "vopa_main_home_navigation.h"
#include "vopa_main_home_root.h"

#include <QCoroTask>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Badgeprovider;

// What the open room talks to; null members take the process's own.
struct VopaChatRoomPlatform {
    VOPA_SOCKETSERVICE_PROVIDER* service = nullptr;
    VopaChatRoomBoxStore* boxStore = nullptr;
    VopaChatRoomScheduleStore* scheduleStore = nullptr;
    VopaAppLifecycle* lifecycle = nullptr;
    VopaConnectivity* connectivity = nullptr;
};

// The state of the open chat room: opening and first load, incoming events and the message merge,
// presence, tasks, lifecycle and connectivity. It holds no widgets; the screen draws it and redraws
// on `changed()`. While it lives it is the open room behind the central state's chat-room key.
class VopaChatRoomState : public QObject, public VopaChatInterfaceState, public VopaChatRoomTrayHooks {
    Q_OBJECT
public:
    using Platform = VopaChatRoomPlatform;

    explicit VopaChatRoomState(const VopaChatInterfaceArgs& args, Platform platform = {}, QObject* parent = nullptr);
    // The release step.
    ~VopaChatRoomState() override;

    // The opening; the first-frame step follows on the next turn of the event loop (or when the
    // screen given with `setScreen` is first shown).
    void start();
    // The screen the state belongs to; its first showing runs the first-frame step.
    void setScreen(QWidget* screen);
    // The list's scrolling (not owned); none: nothing scrolls.
    void setScroller(VopaChatListScroller* scroller) { m_scroller = scroller; }

    // ---- VopaChatInterfaceState
    QString openRoomCode() const override;
    void refresh() override;
    void update_recent_chatmessages(int gap) override;
    void sendEmotionUpdateTask() override;
    void sendScheduleUpdateTask() override;
    void onScrollToWidget(const QString& msgCode, bool animate = true, double alignedPosition = 0.01,
                          int durationMs = 100) override;

    void setBackgroundColorIndex(int index) override;
    void updateBgColor(bool init = false) override;
    int backgroundColorIndex() const override;
    void setNoticeMessage(const QString& method, const QString& roomcode, const QString& usercode,
                          const QString& msgcode, const QString& override_ = {},
                          const QString& state = QStringLiteral("Y")) override;
    QWidget* navigatorContext() const override;
    QWidget* rowOfMessage(const QString& msgCode) const override;
    QCoro::Task<bool> setNoticeMessageTask(QString method, QString roomcode, QString msgcode, QString override_,
                                           QString state);
    // ---- notices
    // Rebuilds the entries and the active notice of the banner; the room's notice records.
    QCoro::Task<QList<nlohmann::ordered_json>> updateChatRoomNotices(QString description);
    // The entries, shared with the notice list page, which refreshes them in place.
    const std::shared_ptr<VopaNoticeEntries>& noticeEntries() const { return _noticeEntries; }
    // The entry the banner shows; none: no banner.
    const std::optional<VopaNoticeEntry>& noticeBanner() const { return _noticeBanner; }
    // Grows with every banner built, so the screen knows to make a new one.
    int noticeBannerGeneration() const { return m_noticeBannerGeneration; }
    // The banner's "do_not_open_again".
    void onDoNotOpenAgain();
    // The screen that draws the room; the settings page reaches it through the chat-room key.
    void setScreenPart(VopaChatInterfaceState* screen) { m_screenPart = screen; }
    // Sorts the shown messages by code when the stored last-read mark is ahead of the newest one.
    void applyOrderingGuard();
    ChatMessageList& mutableMessagePool() { return _MESSAGEPOOL; }
    const UserPtr& currentUser() const { return mCURRENT_USER; }
    const GroupMain& currentGroup() const { return mCURRENT_GROUP; }
    const QString& currentUserDesc() const { return mCURRENT_USERDESC; }
    const QString& currentUserName() const { return mCURRENT_USERNAME; }
    const QString& currentGroupName() const { return mCURRENT_GROUPRNAME; }
    QString signedInCode() const { return myCode(); }
    VOPA_SOCKETSERVICE_PROVIDER* signalService() const { return ORVANE_INTEFACE; }
    bool isNewRoom() const { return m_isNew; }
    // The first send created the room (or found it could not): it is an ordinary room from then on.
    void setIsNew(bool isNew) { m_isNew = isNew; }
    bool isPrivateRoom() const { return m_isPrivate; }

    // ---- VopaChatRoomTrayHooks
    void sendOrvaneSignal(const QString& description, const std::optional<QString>& roomcodeOverride) override;
    void setBackgroundFlag(bool background) override { _isInBackground = background; }

    // ---- load (tests and the screen read these)
    QCoro::Task<void> chatMessagesInitSetup(int limit, bool initial);
    void COMPLETE_INITIALIZATION();
    void setGlobalMsgKey(const ChatMessagePtr& message);
    QCoro::Task<bool> update_recent_chatmessages_task(int gap = 0, bool isSendCase = false);
    QCoro::Task<bool> sendOrvaneSignalTask(QString description, QString override_roomcode = {});
    // The visible rows changed (the list's position listener).
    void onItemPositionsChanged(const QList<VopaItemPosition>& positions);
    bool _checkIfScrolledToBottom() const;

    // ---- lifecycle and connectivity
    void didChangeAppLifecycleState(VopaAppLifecycleState state);
    void handleConnectivityChange(const QList<VopaConnectivityKind>& results);
    QCoro::Task<void> chectNetworkState();

    const VopaChatDataPtr& chatData() const { return m_chatData; }
    const ChatMessageList& messagePool() const { return _MESSAGEPOOL; }
    // The row key of a message code ("msgCode:" and the code); empty when none was made for it.
    QString msgKey(const QString& msgCode) const {
        return m_entries.contains(msgCode) ? QStringLiteral("msgCode:") + msgCode : QString();
    }
    bool isAtBottom() const { return _isAtBottom; }
    bool isInBackground() const { return _isInBackground; }
    bool isInitialLoadPending() const { return _isInitialLoadPending; }
    bool isOpeningMergeRunning() const { return m_openingMergeRunning; }
    int initializationCount() const { return _initializationCount; }
    int roomMessageCount() const { return _roomMessageCount; }
    ChatMessagePtr lastReadScrollTarget() const { return _lastReadScrollTarget; }
    const QStringList& requestedUserCodes() const { return _requestedUserCodes; }
    QStringList presentMembers() const { return _presentMembers; }
    bool isNetworkDialogShown() const { return _isNetworkDialogShown; }
    QString initialMessageCode() const { return m_initialMessageCode; }
    bool isNoticeEnabled() const { return _isNoticeEnabled; }
    bool isNoticeVisible() const { return _isNoticeVisible; }
    QString noticeArticleCode() const { return _noticeArticleCode; }
    QString recentInput() const { return _recentInput; }
    // The sender shown for a message (the placeholder user when none was found).
    UserPtr senderOf(const QString& msgCode) const {
        const auto it = m_entries.find(msgCode);
        return it == m_entries.end() ? nullptr : it->second.sender;
    }
    void setSenderOf(const QString& msgCode, UserPtr sender) { m_entries[msgCode].sender = std::move(sender); }

    // ---- the room's attachment lists, one per kind, in the order added
    QList<nlohmann::ordered_json> _imageContents;
    QList<nlohmann::ordered_json> _videoContents;
    QList<nlohmann::ordered_json> _soundContents;
    QList<nlohmann::ordered_json> _documentContents;
    QList<nlohmann::ordered_json> _archiveContents;
    QList<nlohmann::ordered_json> _executableContents;
    QList<nlohmann::ordered_json> _undefinedContents;
    // The list of a kind word (the undefined files' list for any other word).
    QList<nlohmann::ordered_json>& contentsOf(const QString& kind);
    // The message's first image, video and document into the lists, once per message; without a
    // sender the room group's pool member.
    void _msgAttachmentSetup(const ChatMessagePtr& message, UserPtr sender = nullptr);
    nlohmann::ordered_json _createAttachmentData(const QString& kind, const ChatMessage& message,
                                                 const UserPtr& sender);
    // A send's entry in the list of `kind`: it takes the message's code and addresses once the
    // message has been answered.
    // `generation` is the lists' generation when the entry was appended: emptied lists drop it.
    void noteSentEntry(const QString& kind, qsizetype index, const ChatMessagePtr& message, int generation);
    int contentsGeneration() const { return m_contentsGeneration; }

signals:
    // The screen redraws.
    void changed();
    // The room's unsent text was read at the opening: it goes back into the input.
    void recentInputLoaded(const QString& text);
    // Every presence record, as handed to the signal service (which blanks its description).
    void presenceHandedOver(const VopaSignal& record);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The sender shown for the message once placed, and the load that placed it.
    struct MessageEntry {
        UserPtr sender;
        quint64 load = 0;
    };
    QCoro::Task<void> runFirstFrame();
    void perMessageStep(const ChatMessagePtr& m, int unreadBefore, const QString& lastRead, const UserPtr& sender);
    QCoro::Task<void> perMessageLookup(ChatMessagePtr m, UserPtr sender);
    // Places a message unless it is shown or placed already.
    void placeMessage(const ChatMessagePtr& m, const UserPtr& sender);
    // Places a message known to be neither shown nor placed, `at` its place in the pool.
    // `entry` its entry when the caller has it already.
    void placeNew(const ChatMessagePtr& m, qint64 order, qsizetype at, const UserPtr& sender,
                  MessageEntry* entry = nullptr);
    // While a load runs: the message's entry, or none when this load placed the message already.
    MessageEntry* takeForLoad(const ChatMessagePtr& m, bool* created);
    // Puts the messages the load placed into the pool.
    void mergeBatch();
    // Where a message of the order `order` goes in the pool (newest first) and whether it is shown
    // already.
    std::pair<qsizetype, bool> placeOf(const ChatMessage& message, qint64 order) const;
    QCoro::Task<void> completeInitialization();
    QCoro::Task<void> storeOpeningReadMark(QString code);
    QCoro::Task<void> openingMerge();
    void storeOpeningReadMarkIfLagging();
    QString laggingOpeningMark() const;
    qint64 noteReadMarkPosting(const QString& code);
    void readMarkReplied(qint64 posted);
    QCoro::Task<void> openingBoxRefresh();
    QCoro::Task<void> scrollToMessage(QString msgCode, bool animate, double alignedPosition, int durationMs);
    QCoro::Task<void> mergeFetched(ChatMessageList fetched, bool isSendCase);
    QCoro::Task<void> readStep(ChatMessagePtr newest, ChatMessageList fetched);
    QCoro::Task<void> delayedReadStep(ChatMessagePtr newest, ChatMessageList fetched, int delayMs);
    QCoro::Task<void> updateOtherRoomsLastRead(QStringList rooms);
    QCoro::Task<void> onResumed();
    QCoro::Task<void> afterReturn(QString description, bool sendPresence, QString presenceDescription);
    void _onDataReceived();
    void sendUserEnteringTask();
    void sendRoomTask(const QString& taskcode, const User& sender, const QStringList& receivers,
                      const QString& usercode);
    void redraw();
    bool mounted() const { return !m_released; }
    RoomMainPtr room() const;
    QString myCode() const;

    VopaChatDataPtr m_chatData;
    VOPAROOMTYPE m_roomType;
    QString m_initialMessageCode;
    bool m_isNew = false;
    bool m_isPrivate = false;

    VOPA_SOCKETSERVICE_PROVIDER* ORVANE_INTEFACE = nullptr;
    VopaChatRoomBoxStore* BOX_INTERFACE = nullptr;
    VopaChatRoomScheduleStore* m_scheduleStore = nullptr;
    VopaAppLifecycle* m_lifecycle = nullptr;
    VopaConnectivity* _connectivity = nullptr;
    QPointer<QWidget> m_screen;
    VopaChatListScroller* m_scroller = nullptr;
    VopaChatInterfaceState* m_screenPart = nullptr;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection _connectivitySubscription;
    std::optional<QList<VopaConnectivityKind>> m_lastConnectivity;

    UserPtr mCURRENT_USER;
    GroupMain mCURRENT_GROUP;
    QString mCURRENT_USERDESC;
    QString mCURRENT_USERNAME;
    QString mCURRENT_GROUPRNAME;

    ChatMessageList _MESSAGEPOOL;
    // The row keys: one entry per message code that has one; the key itself is the code's label,
    // made when asked for.
    VopaCodeMap<MessageEntry> m_entries;
    // While a load places its messages: those placed so far with their order, merged into the pool
    // at its end; the entries of this load carry its number.
    std::optional<std::vector<std::pair<qint64, ChatMessagePtr>>> m_batch;
    quint64 m_load = 0;
    bool _isAtBottom = true;
    bool m_scrolledAway = false;
    bool _isInBackground = false;
    bool _isInitialLoadPending = false;
    int _initializationCount = 0;
    int _roomMessageCount = 0;
    ChatMessagePtr _lastReadScrollTarget;
    QStringList _requestedUserCodes;
    QStringList _presentMembers;
    bool _isNetworkDialogShown = false;
    QString _noticeArticleCode;
    std::shared_ptr<VopaNoticeEntries> _noticeEntries = std::make_shared<VopaNoticeEntries>();
    std::optional<VopaNoticeEntry> _noticeBanner;
    int m_noticeBannerGeneration = 0;
    QString _recentInput;
    bool _isNoticeEnabled = true;
    bool _isNoticeVisible = false;
    // The furthest read mark posted while its reply is pending: the local mark moves only on the
    // reply, so without it a slow reply makes the opening completion post the same mark again.
    qint64 m_readMarkInFlight = 0;
    // The opening merge posts the newest mark itself; a completion that runs first leaves it to it.
    bool m_openingMergeRunning = false;
    bool m_openingMarkDeferred = false;

    struct SentEntry {
        std::weak_ptr<ChatMessage> message;
        QString kind;
        qsizetype index = 0;
    };
    QList<SentEntry> m_sentEntries;
    int m_contentsGeneration = 0;
    void refreshSentEntries(const ChatMessagePtr& message);
    void clearAttachmentContents();

    bool m_started = false;
    bool m_firstFrameDone = false;
    bool m_firstFrameScheduled = false;
    bool m_openingBoxRefreshDone = false;
    bool m_completionScheduled = false;
    bool m_released = false;
};

// Builds the chat room screen for the navigation, with the live state behind it.
QWidget* vopaMakeChatInterface(const VopaChatInterfaceArgs& args);
// Makes the navigation open rooms with it.
void installVopaChatInterface();
