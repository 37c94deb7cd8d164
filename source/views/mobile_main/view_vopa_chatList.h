#pragma once

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_room_title.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "models/model_group.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"
#include "models/vopa_pool_host.h"
#include "platform/vopa_app_lifecycle.h"
#include "platform/vopa_connectivity.h"
#include "vopa_main_home_navigation.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class VOPA_SOCKETSERVICE_PROVIDER;
class VopaGroupSeparater;

// ---- the list's rules, apart from the widgets ----

// "public_chatlist" or "personal_chatlist".
QString vopaChatListCode(VOPAROOMTYPE kind);
bool vopaIsChatListCode(const QString& roomcode);
// The rooms of a list before the search: the group's rooms, and in the personal list the user's own room.
QList<VopaChatDataPtr> vopaChatListCandidates(const QList<VopaChatDataPtr>& rooms, const QString& groupcode,
                                              VOPAROOMTYPE kind);
// Whether a room matches one lower-cased search word.
bool vopaChatRoomMatchesWord(VopaChatData& chat, const QString& word);
// The rooms that match every blank-separated word of the text, each room once.
QList<VopaChatDataPtr> vopaChatListSearch(const QList<VopaChatDataPtr>& candidates, const QString& text);
// Deleted rooms left out, pinned rooms first, each block by newest last message, rooms without messages last.
QList<VopaChatDataPtr> vopaChatListOrder(const QList<VopaChatDataPtr>& rooms);
VopaListCardType vopaChatListCardType(const RoomMain& room);
// The row's time label; empty for a room without messages.
QString vopaChatListRowTime(const VopaChatData& chat);
// The connectivity kind as the presence description names it.
QString vopaConnectivityName(const QList<VopaConnectivityKind>& kinds);
// The user's room list without the first code equal to `roomcode`.
QString vopaUserRoomOurWithout(const QString& userroomour, const QString& roomcode);
// The request bodies of a room preference and of leaving a room (a one-object list each).
nlohmann::ordered_json vopaRoomPreferenceBody(const QString& usercode, const VopaChatData& chat);
nlohmann::ordered_json vopaLeaveRoomBody(const User& user, const QString& roomcode, const QString& userroomour,
                                         const QString& groupcode);
// The signed-in user leaves the room: the room out of `userroomour`, the leave row sent, and when the
// server took it the room's local rows and entries removed. When it refused, `userroomour` is as it
// was and the user is told over `context`. True when the room was left.
QCoro::Task<bool> vopaLeaveRoom(QPointer<QWidget> context, RoomMainPtr room, QString groupcode);
// Removes a left room: its local rows, its personal entry and its places in the room structure.
void vopaRemoveLeftRoom(const QString& roomcode);
// The argument of the box sub-window.
nlohmann::ordered_json vopaBoxSubWindowArgs(const GroupMain& group, const User& user);

// ---- the list state ----

// What the list listens to; null members take the process's own.
struct VopaChatListPlatform {
    VOPA_SOCKETSERVICE_PROVIDER* service = nullptr;
    VopaAppLifecycle* lifecycle = nullptr;
    VopaConnectivity* connectivity = nullptr;
};

// Keeps one room list current: the shown rooms, the signal and timer reactions, the reconciliation
// with the server, the presence record and the row actions. The screen asks it to rebuild through
// `rebuildRequested`.
class VopaChatListViewState : public QObject, public VopaChatListRouting {
    Q_OBJECT
public:
    using Platform = VopaChatListPlatform;
    // Opens a box sub-window with its argument; gives the new window's id, none on failure.
    using SubWindowOpener = std::function<std::optional<qint64>(const nlohmann::ordered_json&)>;

    VopaChatListViewState(GroupMain group, VOPAROOMTYPE kind, bool startPresence, Platform platform = {},
                          QObject* parent = nullptr);
    ~VopaChatListViewState() override;

    // The screen the state draws into: dialogs, pushes and mounted checks go through it.
    void setContext(QWidget* context) { m_context = context; }
    // The start step (listeners, current group, presence, first fetch, timer, network check).
    void start();

    const GroupMain& group() const { return m_group; }
    VOPA_SOCKETSERVICE_PROVIDER* signalService() const { return &service(); }
    VOPAROOMTYPE kind() const { return m_kind; }
    QString listCode() const { return vopaChatListCode(m_kind); }
    bool startPresence() const { return m_startPresence; }
    const QList<VopaChatDataPtr>& shownRooms() const { return m_shownRooms; }
    const QList<VopaChatDataPtr>& orderedRooms() const { return m_orderedRooms; }
    // The list's rooms before the search, as last computed.
    const QList<VopaChatDataPtr>& candidateRooms() const { return m_candidates; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool rowsVisible = true;
    bool grid = false;
    bool searchBarOpen = false;
    bool navigationGuard = false;
    bool groupLeavingGuard = false;
    bool networkDialogShown = false;
    int openRowIndex = -1;
    int rebuildCount() const { return m_rebuilds; }
    bool timerActive() const { return m_timer && m_timer->isActive(); }
    QList<qint64> subWindowIds() const { return m_subWindowIds; }
    void setSubWindowOpener(SubWindowOpener opener) { m_openSubWindow = std::move(opener); }

    // Shown rooms from the central lists and the search text.
    void updateSearched_chatDrivers();
    // How many times the shown rooms were searched.
    int searchCount() const { return m_searches; }
    // Orders the rooms for the rows (only while signed in); gives the ordered rooms.
    QList<VopaChatDataPtr> chatList_widgetSetup(const QList<VopaChatDataPtr>& rooms);
    void handleSlideActionChanged(int index) { openRowIndex = index; }

    // Reactions.
    void _onDataReceived();
    QCoro::Task<void> refresh();
    QCoro::Task<QList<ChatMessagePtr>> messageUpdate();
    QCoro::Task<void> updateBadgeCountFunctionHandler();
    // The badge counts, then the refresh unless the badge change refreshed the list already.
    QCoro::Task<void> badgesThenRefresh();
    QCoro::Task<void> updateConnectionStatus(QList<VopaConnectivityKind> results);
    void chectNetworkState();
    void _handleTextChanged();
    void startTimer();
    void stopTimer();
    QCoro::Task<void> _refreshList();
    void comeback_From_CIF() override;
    // Starts the reconciliation and completes at once.
    void update_roominfomation_from_tesu();
    // The reconciliation itself: the group's room structure, then removals and additions of this kind.
    QCoro::Task<void> reconcileWithServer();
    QCoro::Task<void> _sendInitialSignalToServer(QString description = QStringLiteral("self"));
    QCoro::Task<void> onLifecycle(VopaAppLifecycleState state);

    // Row and bar actions.
    void onPin(VopaChatDataPtr chat);
    void onMute(VopaChatDataPtr chat);
    QCoro::Task<void> onLeave(VopaChatDataPtr chat);
    // The leave after the dialog was confirmed.
    QCoro::Task<bool> leaveRoom(VopaChatDataPtr chat);
    QCoro::Task<void> updataUserRoomPreference(VopaChatDataPtr chat);
    QCoro::Task<void> openRoom(VopaChatDataPtr chat);
    QCoro::Task<void> openMemberList(VopaChatDataPtr chat);
    QCoro::Task<void> onCloseEvent();
    void onSearchEvent();
    QCoro::Task<void> onSettingEvent();
    QCoro::Task<void> onBoxEvent();
    void onScheduleEvent();
    QCoro::Task<void> onMakeChatEvent();
    void openOwnProfile();

signals:
    void rebuildRequested();
    void reconciled();

private:
    VOPA_SOCKETSERVICE_PROVIDER& service() const;
    bool mounted() const { return !m_context.isNull(); }
    bool announced() const;
    void rebuild();
    void storeRootContext();
    QWidget* push(QWidget* page);
    QList<VopaChatDataPtr>& centralList() const;
    void completeReconciliation();
    // Pin and mute: flips the record's flag, stores it, tells the server and reorders.
    void flipPreference(VopaChatDataPtr chat, const QString& name, bool RoomMain::*flag);

    GroupMain m_group;
    VOPAROOMTYPE m_kind;
    bool m_startPresence;
    Platform m_platform;
    QPointer<QWidget> m_context;
    QList<QMetaObject::Connection> m_connections;
    QList<qint64> m_subWindowIds;
    QPointer<QTimer> m_timer;
    QList<VopaChatDataPtr> m_shownRooms;
    QList<VopaChatDataPtr> m_orderedRooms;
    QList<VopaChatDataPtr> m_candidates;
    QString m_searchText;
    QString m_lastEmptyQuery;
    int m_rebuilds = 0;
    int m_searches = 0;
    bool m_started = false;
    SubWindowOpener m_openSubWindow;
    QTimer m_comebackTimer;
};

// The room list screen: the bar, and under it the profile card, the advertisement slot, the
// search bar, the section header and the room rows.
class VopaChatListView : public QWidget {
    Q_OBJECT
public:
    VopaChatListView(GroupMain group, VOPAROOMTYPE kind, bool startPresence,
                     VopaChatListViewState::Platform platform = {}, QWidget* parent = nullptr);

    VopaChatListViewState& state() { return *m_state; }
    // The row wrappers made so far, in order: the rows down to a little past the bottom of the
    // view; more are made as the list scrolls or grows towards them.
    QList<QWidget*> rows() const { return m_rows; }
    QWidget* searchBar() const { return m_searchBar; }
    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSearchElemets();
    int searchFieldWidth() const;
    QList<QWidget*> Gen_VopaOurChatWidget_List(const QList<VopaChatDataPtr>& rooms, QWidget* parent);
    // The rows of the shown rooms as the state last searched them.
    void rebuildSearched();
    // The header and rows of the ordered rooms.
    void showOrdered(const QList<VopaChatDataPtr>& ordered);
    bool m_showing = false;
    // How far down the rows (from their top) must be made: the bottom of the view and a margin.
    int rowReach() const;
    // Makes the rows that scrolled or grew into reach.
    void extendRows();
    int madeRowsHeight() const;
    void rebuildHeader(int count);
    VopaGroupSeparater* makeSeparator(int count, QWidget* parent);
    void placeRows();

    // A row is kept while what it shows stays the same, so that a rebuild only makes the rows that
    // changed.
    struct CachedRow {
        QString signature;
        QPointer<QWidget> row;
        // The rebuild that last showed the row: the pool keeps the most recent ones.
        quint64 shown = 0;
        // The room record shown, to tell whether it is still one of the list's rooms.
        std::weak_ptr<VopaChatData> chat;
    };
    QWidget* makeRow(const VopaChatDataPtr& chat, const VopaRoomTitle& title, int index, QWidget* parent);

    VopaChatListViewState* m_state = nullptr;
    class QScrollArea* m_scroll = nullptr;
    QWidget* m_items = nullptr;
    QWidget* m_header = nullptr;
    QString m_headerKey;
    int m_headerCount = -1;
    VopaGroupSeparater* m_separator = nullptr;
    QWidget* m_rowsHolder = nullptr;
    QHash<QString, CachedRow> m_rowCache;
    // Kept rows that are not shown wait in a hidden child of the view, outside the list, so that
    // they cost the list no layout or paint walk. It stays in the view's window: moving a widget to
    // another window walks the whole focus chain. It holds a few screens of rows only: every widget
    // of the window, hidden or not, is still walked when the window renders or a widget leaves it.
    QWidget* m_rowPool = nullptr;
    quint64 m_rowPass = 0;
    QList<QWidget*> m_rows;
    QWidget* m_searchBar = nullptr;
    class QLineEdit* m_searchField = nullptr;
    class VopaSlidableGroup* m_slideGroup = nullptr;
    int m_pullDelta = 0;
};
