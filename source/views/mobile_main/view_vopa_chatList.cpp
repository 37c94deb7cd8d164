/*
 * Drives one chat-room list, public or personal, over the room data in the shared central store.
 * Rooms of the group are picked, narrowed by the search text and ordered with pinned ones first.
 * start() ties the state to socket, badge, connectivity and lifecycle signals, which lead to
 * message fetches, badge updates and rebuild requests. Fetching and refreshing do nothing unless
 * the client state record names a chat list as the current room, so the list has to be announced
 * first. Opening a room stops the periodic timer; closing it restarts the timer and, through
 * comeback_From_CIF(), reconciles the rooms with the server and announces the list again.
 */
#include "views/desktop_main/box/layout_box_all_list_view_mobile.h"
#include "views/mobile_main/view_vopa_chatList.h"
#include "views/mobile_main/view_vopa_chat_memberList.h"
#include "views/mobile_main/view_vopa_create_chat.h"
#include "views/mobile_main/view_vopa_setting_screen.h"
#include "views/mobile_main/view_vopa_userprofile.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_room_creation.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "schedule_service/scheduleListScreens.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_room_calls.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_window_channel.h"
#include "views/desktop_main/admin/layout_navigation_frame.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "vopa_main_home.h"

#include <QCoroTimer>

#include <QHash>
#include <QSet>

using Json = nlohmann::ordered_json;

namespace {

// Shown by vopaLeaveRoom() when the leave request brings no reply; it asks the user to try again
// in a moment.
const QString kLeaveRefusedText = QString::fromUtf8("채팅방에서 나가지 못했습니다. 잠시 후 다시 시도해주세요.");


// Parsed once per time text: every rebuild orders and labels the whole list by these times.
QDateTime roomTime(const VopaChatData& c) {
    // Keyed by the time text and not by the room, so rooms with equal times share one entry and a
    // new message looks up a new text. Nothing has to be invalidated when a room changes.
    static QHash<QString, QDateTime> parsed;
    const QString text = c.recentMessageTime();
    if (const auto it = parsed.constFind(text); it != parsed.cend())
        return *it;
    // A text that does not parse reads as now, which must not be kept.
    if (!vopaParseDateTime(text))
        return GetDateTimeFromString(text);
    // Bounds the table, since texts of past messages are not removed one by one. The check comes
    // before the insertion because the returned value is read through the iterator of the new
    // entry.
    if (parsed.size() > 8192)
        parsed.clear();
    return *parsed.insert(text, GetDateTimeFromString(text));
}

// True for a room kept under group "0" with private type "1". Such a room matches no chosen group
// by its code, so vopaChatListCandidates() lets it into the personal list separately. The entry
// itself must not be null; missing room info gives false.
bool isOwnRoom(const VopaChatDataPtr& c) {
    const RoomMainPtr r = c->roomInfo;
    return c->groupCode == QLatin1String("0") && r && r->privateType == QLatin1String("1");
}

// The member list rebuilt from the pool, unless it already holds the room's codes in order: the
// pool is searched linearly, and a long list would search it for every member on every rebuild.
void completeMembers(RoomMain& room) {
    // Equal sizes are checked first so that one index can read both lists. A null member, another
    // code or group, or a del_yn other than "N" ends the comparison and leads to the rebuild.
    if (room.members.size() == room.memberCodes.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < room.members.size(); ++i)
            same = room.members.at(i) && room.members.at(i)->userCode == room.memberCodes.at(i) &&
                   room.members.at(i)->groupCode == room.groupCode && room.members.at(i)->del_yn == QLatin1String("N");
        if (same)
            return;
    }
    room.memberSetupCompletion();
}

} // namespace

// ---- rules ----

QString vopaChatListCode(VOPAROOMTYPE kind) {
    return kind == VOPAROOMTYPE::public_ ? QString::fromUtf8("public_chatlist") : QString::fromUtf8("personal_chatlist");
}

// Accepts the code of either list, whichever one asks. The two texts must stay the same as those
// of vopaChatListCode(), because announced() recognises a list by them.
bool vopaIsChatListCode(const QString& roomcode) {
    return roomcode == QLatin1String("public_chatlist") || roomcode == QLatin1String("personal_chatlist");
}

// Keeps the incoming order and drops null entries and entries without room info, so callers may
// read roomInfo of the result directly. For group "7" the public list gets the rooms of "7"; the
// personal list gets those and also the own rooms kept under group "0".
QList<VopaChatDataPtr> vopaChatListCandidates(const QList<VopaChatDataPtr>& rooms, const QString& groupcode,
                                              VOPAROOMTYPE kind) {
    QList<VopaChatDataPtr> out;
    for (const VopaChatDataPtr& c : rooms) {
        if (!c || !c->roomInfo)
            continue;
        if (c->groupCode == groupcode || (kind == VOPAROOMTYPE::personal && isOwnRoom(c)))
            out << c;
    }
    return out;
}

namespace {

// What a room is searched by: its names and members' search texts, lower-cased, and its room name.
struct SearchKey {
    QString text;
    // Kept apart from the joined text because the CHO_HANGUL test in keyMatches() is given the
    // room name alone.
    QString name;
};

// A room's key with the texts it was made of: a keystroke makes keys again only for the rooms whose
// names or members changed since.
struct MadeSearchKey {
    QString displayRoomName;
    QString roomName;
    QString overrideRoomName;
    // Compared by pointer in madeFrom(), so a member replaced by another record counts as a change
    // even when the texts are equal.
    UserList members;
    // One text per member at the same index, empty for a null member. It reveals a search text
    // edited in place, which the pointer comparison alone would miss.
    QStringList searchTexts;
    SearchKey key;
};

// Tells whether a stored key still fits the room. The member counts are compared before the loop,
// which then reads both lists by one index; a null member fits only another null one.
bool madeFrom(const MadeSearchKey& made, const RoomMain& room) {
    if (made.displayRoomName != room.displayRoomName || made.roomName != room.roomName ||
        made.overrideRoomName != room.overrideRoomName || made.members.size() != room.members.size())
        return false;
    for (qsizetype i = 0; i < made.members.size(); ++i) {
        const UserPtr& u = room.members.at(i);
        if (made.members.at(i) != u || (u && made.searchTexts.at(i) != u->searching_table))
            return false;
    }
    return true;
}

// Needs a chat whose room info is not null; both callers check that first. Members are completed
// before the stored key is compared, otherwise a key could be accepted or made from an outdated
// member list. The key is returned by value, so a later clearing of the table does not touch it.
SearchKey searchKeyOf(VopaChatData& chat) {
    const RoomMainPtr room = chat.getRoomInfo();
    completeMembers(*room);
    // Keyed by the record; a record made again at a freed one's address only finds a key made of
    // the same texts.
    static QHash<const RoomMain*, MadeSearchKey> made;
    if (const auto it = made.constFind(room.get()); it != made.cend() && madeFrom(*it, *room))
        return it->key;
    MadeSearchKey entry{room->displayRoomName, room->roomName, room->overrideRoomName, room->members, {}, {}};
    QString text = room->displayRoomName + room->roomName + room->overrideRoomName;
    for (const UserPtr& u : std::as_const(room->members)) {
        entry.searchTexts << (u ? u->searching_table : QString());
        if (u)
            text += u->searching_table;
    }
    // Lower-cased here once, while the callers lower-case the typed word. Both sides are needed,
    // as the comparison in keyMatches() is case-sensitive.
    entry.key = {text.toLower(), room->roomName.toLower()};
    // Emptied before the insertion, never after it, because the returned key is read from the
    // entry just inserted.
    if (made.size() > 8192)
        made.clear();
    return made.insert(room.get(), std::move(entry))->key;
}

// Expects a word that is already lower-cased. The plain substring test runs first, and the
// CHO_HANGUL object is built only when that test fails.
bool keyMatches(const SearchKey& key, const QString& word) {
    return key.text.contains(word) || !CHO_HANGUL({key.name}).events2(word).isEmpty();
}

} // namespace

// Takes the whole text as one word: "kim dev" has to occur as it stands, blank included.
// vopaChatListSearch() splits at blanks instead.
bool vopaChatRoomMatchesWord(VopaChatData& chat, const QString& word) {
    if (!chat.getRoomInfo())
        return false;
    const QString w = word.toLower();
    return keyMatches(searchKeyOf(chat), w);
}

// Every word has to match, in whatever order: "kim dev" keeps the rooms that match "kim" and also
// "dev". An empty text returns the candidates untouched. Any other text, even one of blanks only,
// also drops null entries, repeated entries and entries without room info. The order of the
// candidates is kept.
QList<VopaChatDataPtr> vopaChatListSearch(const QList<VopaChatDataPtr>& candidates, const QString& text) {
    if (text.isEmpty())
        return candidates;
    // Each room's texts are read once per search, not once per word.
    QList<std::pair<VopaChatDataPtr, SearchKey>> result;
    QSet<const VopaChatData*> seen;
    for (const VopaChatDataPtr& c : candidates)
        if (c && c->getRoomInfo() && !seen.contains(c.get())) {
            seen.insert(c.get());
            result.append({c, searchKeyOf(*c)});
        }
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (word.isEmpty())
            continue; // two blanks in a row match everything
        const QString w = word.toLower();
        result.removeIf([&](const auto& entry) { return !keyMatches(entry.second, w); });
    }
    QList<VopaChatDataPtr> out;
    out.reserve(result.size());
    for (const auto& entry : std::as_const(result))
        out << entry.first;
    return out;
}

// Pinned rooms come first, and each block runs from newest to oldest. With A pinned at 09:00, B
// unpinned at 12:00 and C pinned at 10:00 the result is C, A, B. Deleted rooms are left out. The
// call also completes the members of the rooms it keeps, so it changes room records and is more
// than a sort.
QList<VopaChatDataPtr> vopaChatListOrder(const QList<VopaChatDataPtr>& rooms) {
    QList<VopaChatDataPtr> unpinned, pinned;
    for (const VopaChatDataPtr& c : rooms) {
        const RoomMainPtr r = c ? c->getRoomInfo() : nullptr;
        if (!r || r->isDeleted)
            continue;
        completeMembers(*r);
        (r->pined ? pinned : unpinned) << c;
    }
    // Keys read once: parsing a time text per comparison would dominate a long list.
    const auto sortBlock = [](QList<VopaChatDataPtr>& block) {
        QList<std::pair<qint64, VopaChatDataPtr>> keyed;
        keyed.reserve(block.size());
        // A room without messages gets the smallest possible key and so sinks to the end of its
        // own block; a pinned one still stands above the unpinned rooms. Asking roomTime() instead
        // would read its empty time as now and lift it to the top.
        for (const VopaChatDataPtr& c : std::as_const(block))
            keyed.append({c->messages.isEmpty() ? std::numeric_limits<qint64>::min()
                                                : roomTime(*c).toMSecsSinceEpoch(),
                          c});
        // A stable sort keeps rooms with equal keys, such as several empty ones, in their incoming
        // order, so they do not swap places. The comparison must stay strict, as the sort does not
        // allow an element to precede itself.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        block.clear();
        for (const auto& k : std::as_const(keyed))
            block << k.second;
    };
    sortBlock(pinned);
    sortBlock(unpinned);
    return pinned + unpinned;
}

// Up to two member codes give the single card, three or more the multi card. The codes are counted
// and not the resolved members, so a user missing from the pool does not change the kind of card.
VopaListCardType vopaChatListCardType(const RoomMain& room) {
    return room.memberCodes.size() < 3 ? VopaListCardType::chatitem : VopaListCardType::multichatitem;
}

// An empty time has to be caught here, because roomTime() reads a text that does not parse as now
// and the row would show the current time.
QString vopaChatListRowTime(const VopaChatData& chat) {
    if (chat.recentMessageTime().isEmpty())
        return {};
    return vopaChatListTimeFormat(roomTime(chat));
}

// Only the first kind counts: wifi followed by vpn gives "wifi". An empty list and a leading none
// both give "none". The result goes into the description of the presence record.
QString vopaConnectivityName(const QList<VopaConnectivityKind>& kinds) {
    if (kinds.isEmpty())
        return QString::fromUtf8("none");
    switch (kinds.first()) {
    case VopaConnectivityKind::wifi:
        return QString::fromUtf8("wifi");
    case VopaConnectivityKind::ethernet:
        return QString::fromUtf8("ethernet");
    case VopaConnectivityKind::mobile:
        return QString::fromUtf8("mobile");
    case VopaConnectivityKind::vpn:
        return QString::fromUtf8("vpn");
    case VopaConnectivityKind::bluetooth:
        return QString::fromUtf8("bluetooth");
    case VopaConnectivityKind::other:
        return QString::fromUtf8("other");
    case VopaConnectivityKind::none:
        break;
    }
    return QString::fromUtf8("none");
}

// Compares whole codes between commas: "12,15,18" without "15" becomes "12,18", while "1" removes
// nothing. Only the first occurrence goes, and a text without the code comes back unchanged.
QString vopaUserRoomOurWithout(const QString& userroomour, const QString& roomcode) {
    QStringList codes = userroomour.split(QLatin1Char(','));
    const qsizetype i = codes.indexOf(roomcode);
    if (i >= 0)
        codes.removeAt(i);
    return codes.join(QLatin1Char(','));
}

// Builds the one-row array that stores a user's flags for a room. It reads chat.roomInfo without a
// check, so the chat must have one. The user's code is sent twice, as the editor and as the user
// concerned.
Json vopaRoomPreferenceBody(const QString& usercode, const VopaChatData& chat) {
    const RoomMain& room = *chat.roomInfo;
    Json pref = Json::object();
    pref["mute"] = room.mute;
    pref["pined"] = room.pined;
    pref["favorite"] = room.favorite;
    Json row = Json::object();
    row["editor"] = usercode.toStdString();
    row["groupcode"] = chat.groupCode.toStdString();
    row["roomcode"] = room.roomCode.toStdString();
    row["usercode"] = usercode.toStdString();
    // The flags travel as a JSON text inside the row and not as a nested object, so the receiver
    // has to parse this member a second time.
    row["preference"] = pref.dump(-1, ' ', false);
    row["roomtype"] = room.roomType.toStdString();
    return Json::array({row});
}

// Goes through the same request as the preference row, but del_yn "Y" marks the membership as
// ended. The caller passes a userroomour from which the room is already removed, since nothing is
// taken out here.
Json vopaLeaveRoomBody(const User& user, const QString& roomcode, const QString& userroomour, const QString& groupcode) {
    Json row = Json::object();
    row["editor"] = user.userCode.toStdString();
    row["roomcode"] = roomcode.toStdString();
    row["userroomour"] = userroomour.toStdString();
    row["groupcode"] = groupcode.toStdString();
    row["usercode"] = user.userCode.toStdString();
    row["del_yn"] = "Y";
    row["message"] = "";
    return Json::array({row});
}

// The group and user sit under "args3". onBoxEvent() hands that member alone to an embedded
// MainFrame, and the whole object to a separate window.
Json vopaBoxSubWindowArgs(const GroupMain& group, const User& user) {
    Json args3 = Json::object();
    args3["groupinfo"] = group.toJson();
    args3["userinfo"] = user.toJson();
    Json args = Json::object();
    args["args1"] = "Sub window";
    args["args2"] = 100;
    args["args3"] = args3;
    args["business"] = "";
    return args;
}

// ---- state ----

VopaChatListViewState::VopaChatListViewState(GroupMain group, VOPAROOMTYPE kind, bool startPresence,
                                             Platform platform, QObject* parent)
    : QObject(parent), m_group(std::move(group)), m_kind(kind), m_startPresence(startPresence),
      m_platform(platform) {
    // Called by onBoxEvent(), which expects the id of the new window, or no value when the window
    // did not start.
    m_openSubWindow = [](const Json& args) { return vopaOpenSubWindow(args); };
    // Starting a running timer begins its wait anew, so several returns to the list in quick
    // succession end in one reconciliation and one announcement.
    m_comebackTimer.setSingleShot(true);
    connect(&m_comebackTimer, &QTimer::timeout, this, [this] {
        update_roominfomation_from_tesu();
        VopaSignal& record = service().clientStateRecord();
        // Written at once and not left to _sendInitialSignalToServer(), which returns without
        // setting the record while auto_navigation_flag is set. Without the list's code in the
        // record, the refresh() further down would do nothing.
        record["roomcode"] = listCode().toStdString();
        // The state is passed as a parameter and not captured. A coroutine copies its parameters
        // into its frame, whereas captures stay in the lambda object, which is gone after this
        // statement while the coroutine may still be waiting.
        [](QPointer<VopaChatListViewState> self) -> QCoro::Task<void> {
            co_await self->_sendInitialSignalToServer(QString::fromUtf8("self"));
            if (!self)
                co_return;
            co_await self->refresh();
            if (!self)
                co_return;
            co_await self->updateBadgeCountFunctionHandler();
        }(this);
    });
}

VopaChatListViewState::~VopaChatListViewState() {
    zorvDebugPrint((m_kind == VOPAROOMTYPE::public_ ? QString::fromUtf8("우리의 방 리스트") : QString::fromUtf8("나만의 방 리스트")) +
                   QString::fromUtf8(" dispose: About(dipose)"));
    // QObject would cut these connections only in its own destructor, when the members of this
    // class are already destroyed. Cutting them first keeps a late signal from reaching a
    // half-destroyed state.
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_comebackTimer.stop();
    stopTimer();
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // Detached only while the key still points here. Another list state may have attached itself
    // in the meantime, and its registration must survive this destructor.
    if (central.chatListKey.currentState() == this)
        central.chatListKey.detach();
}

VOPA_SOCKETSERVICE_PROVIDER& VopaChatListViewState::service() const {
    return m_platform.service ? *m_platform.service : VOPA_SOCKETSERVICE_INSTANCE();
}

// True while the shared record names either chat list, not necessarily this one. Two list states
// can therefore both count as announced, which is why _onDataReceived() has to take a trigger word
// away before working on it.
bool VopaChatListViewState::announced() const {
    const VopaSignal& r = const_cast<VopaChatListViewState*>(this)->service().clientStateRecord();
    return vopaIsChatListCode(vopaSignalString(r, "roomcode"));
}

// Leaves the previous screen context in place when this state's own widget is gone, so dialogs do
// not lose their anchor to a null pointer.
void VopaChatListViewState::storeRootContext() {
    if (m_context)
        currentScreenContext = m_context.data();
}

// Builds nothing itself; it emits a request and leaves the rows to whoever is connected. An
// unmounted state stays silent.
void VopaChatListViewState::rebuild() {
    if (mounted())
        emit rebuildRequested();
}

// Returns the store's own list by reference, so the removals in reconcileWithServer() change the
// shared data and not a copy.
QList<VopaChatDataPtr>& VopaChatListViewState::centralList() const {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    return m_kind == VOPAROOMTYPE::public_ ? central.publicChatData : central.personalChatData;
}

// Runs once: a second call would connect the signals again and handle each of them twice. The
// connections and the group come first, while the first fetch, the timer and the network check
// wait for the next turn of the event loop.
void VopaChatListViewState::start() {
    if (m_started)
        return;
    m_started = true;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    central.chatListKey.attach(this, this);
    m_connections << connect(&service(), &VOPA_SOCKETSERVICE_PROVIDER::changed, this, [this] { _onDataReceived(); });
    m_connections << connect(&BADGE_INTERFACE_INSTANCE, &Badgeprovider::changed, this, [this] { refresh(); });
    VopaConnectivity* connectivity = m_platform.connectivity ? m_platform.connectivity : &VopaConnectivity::instance();
    // Shared so that it lives as long as the connection's lambda. It starts without a value, which
    // lets the first report through even when that report is an empty list.
    auto last = std::make_shared<std::optional<QList<VopaConnectivityKind>>>();
    m_connections << connect(connectivity, &VopaConnectivity::changed, this,
                             [this, last](const QList<VopaConnectivityKind>& kinds) {
                                 if (*last && **last == kinds)
                                     return; // consecutive equal results are dropped
                                 *last = kinds;
                                 updateConnectionStatus(kinds);
                             });
    VopaAppLifecycle* lifecycle = m_platform.lifecycle ? m_platform.lifecycle : &VopaAppLifecycle::instance();
    m_connections << connect(lifecycle, &VopaAppLifecycle::lifecycleStateChanged, this,
                             [this](VopaAppLifecycleState s) { onLifecycle(s); });

    const QList<GroupMain> mine = central.getUserGroup(m_group.groupCode);
    if (!mine.isEmpty())
        central.setCurrentGroupInfo(mine.first());
    // The announcement waits for the login data, because the record it sends takes the user's code
    // and name from currentUser and compares the user's group with the list's.
    [](QPointer<VopaChatListViewState> self, GroupMain group) -> QCoro::Task<void> {
        VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
        co_await c.updateLoginUserInfo(group, c.currentUser);
        if (self && self->m_startPresence)
            co_await self->_sendInitialSignalToServer(QString::fromUtf8("chat_list init"));
    }(this, m_group);

    QPointer<VopaChatListViewState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->storeRootContext();
        self->update_roominfomation_from_tesu();
        // Not awaited: the chain runs up to its first suspension, then the keyboard, the timer and
        // the second chain below follow. Neither chain may count on the other having finished.
        [](QPointer<VopaChatListViewState> s) -> QCoro::Task<void> {
            co_await s->messageUpdate();
            if (s)
                co_await s->updateBadgeCountFunctionHandler();
        }(self);
        hideKeyboard();
        self->startTimer();
        [](QPointer<VopaChatListViewState> s) -> QCoro::Task<void> {
            co_await VOPA_INTERFACE_INSTANCE.setAppBadgeCount(QString::fromUtf8("chat_list fn init()"));
            if (!s)
                co_return;
            co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(QString::fromUtf8("VopaChatListView.initState()"));
            if (s)
                s->rebuild();
        }(self);
        self->chectNetworkState();
    });
}

// The text is stored even while the list is not announced, but the search is then skipped. The
// next updateSearched_chatDrivers() picks the stored text up.
void VopaChatListViewState::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    _handleTextChanged();
}

// Reads the candidates from the store again on each call, so rooms added or removed since the last
// search are taken into account. It only updates the shown rooms; asking for a rebuild is left to
// the caller.
void VopaChatListViewState::updateSearched_chatDrivers() {
    m_candidates = vopaChatListCandidates(centralList(), m_group.groupCode, m_kind);
    if (m_searchText.isEmpty())
        m_lastEmptyQuery = m_searchText;
    m_shownRooms = vopaChatListSearch(m_candidates, m_searchText);
    ++m_searches;
}

// Returns the last order untouched while nobody is logged in, so the rows do not change during
// that time.
QList<VopaChatDataPtr> VopaChatListViewState::chatList_widgetSetup(const QList<VopaChatDataPtr>& rooms) {
    if (!VOPA_INTERFACE_INSTANCE.isLoginState)
        return m_orderedRooms;
    QElapsedTimer timer;
    timer.start();
    m_orderedRooms = vopaChatListOrder(rooms);
    // badgesThenRefresh() compares this count to learn whether the list was ordered during its
    // wait, so it has to rise with every ordering and with nothing else.
    ++m_rebuilds;
    zorvDebugPrint(QString::fromUtf8("VopaChatListViewState.chatList_widgetSetup n: ") + QString::number(m_rebuilds) +
                   QLatin1Char(' '));
    zorvDebugPrint(QString::fromUtf8("chatList_widgetSetup() duration: ") + QString::number(timer.elapsed()) +
                   QString::fromUtf8("ms"));
    return m_orderedRooms;
}

// Reads two separate triggers from the service. A chat word starts an asynchronous chain that
// begins with a message fetch; a task word at most asks for a refresh. Words without a branch here
// are still taken and logged. While no list is announced, both triggers are left for others.
void VopaChatListViewState::_onDataReceived() {
    if (!announced())
        return;
    VOPA_SOCKETSERVICE_PROVIDER& s = service();
    const QString word = s.shouldExecFunction_ChatInterface_Trigger;
    if (!word.isEmpty()) {
        // The word is taken before anything is awaited, so the other list sees it no more.
        s.shouldExecFunction_ChatInterface_Trigger.clear();
        [](QPointer<VopaChatListViewState> self, QString w) -> QCoro::Task<void> {
            if (w == QLatin1String("NEW_CHAT_ROOM")) {
                co_await self->messageUpdate();
                if (!self)
                    co_return;
                // Of the chat words, this one alone brings a new room, so the shown rooms are
                // picked again. It has to follow the fetch and precede the refresh, or the rebuild
                // would work on the old selection.
                self->updateSearched_chatDrivers();
                co_await self->updateBadgeCountFunctionHandler();
                if (self)
                    co_await self->refresh();
            } else if (w == QLatin1String("NEW_MESSAGE")) {
                co_await self->messageUpdate();
                if (!self)
                    co_return;
                co_await VOPA_INTERFACE_INSTANCE.setAppBadgeCount(
                    QString::fromUtf8("chatlist / _onDataReceived() NEW_MESSAGE: IN CHATLIST"));
                if (!self)
                    co_return;
                co_await self->badgesThenRefresh();
            } else if (w == QLatin1String("NEW_MY_MESSAGE") || w == QLatin1String("NEW_MESSAGE_ALREDYREAD")) {
                co_await self->messageUpdate();
                if (!self)
                    co_return;
                co_await self->badgesThenRefresh();
            }
        }(this, word);
        zorvDebugPrint(word + QString::fromUtf8(": IN CHATLIST"));
    }
    const QString task = s.shouldExecFunction_Task_Trigger;
    if (!task.isEmpty()) {
        static const QStringList refreshing{QString::fromUtf8("TASK_UPDATE_GROUPINFO"), QString::fromUtf8("TASK_CREATE_GROUPINFO"),
                                            QString::fromUtf8("TASK_REMOVE_GROUPINFO"), QString::fromUtf8("TASK_NOTICE_REGSTRATION"),
                                            QString::fromUtf8("TASK_NOTICE_DISABLE"), QString::fromUtf8("TASK_NOTICE_DELETED"),
                                            QString::fromUtf8("TASK_UPDATE_USERINFO"), QString::fromUtf8("TASK_UPDATE_ROOMINFO")};
        s.shouldExecFunction_Task_Trigger.clear();
        if (refreshing.contains(task))
            refresh();
        zorvDebugPrint(task + QString::fromUtf8(": IN CHATLIST"));
    }
}

// Does nothing while another page is the announced one or the first load is still running, so
// callers may use it freely but cannot rely on a rebuild having happened.
QCoro::Task<void> VopaChatListViewState::refresh() {
    if (!announced() || VOPA_INTERFACE_INSTANCE.isInitialLoading)
        co_return;
    if (mounted()) {
        storeRootContext();
        rebuild();
    }
}

// Gives an empty list when no list is announced, or when the view is unmounted and no real user is
// logged in (code "0" counts as none). The store is told who asks, for example
// "public_chatlist.messageUpdate()". onLifecycle() uses the returned messages to decide whether
// the badges need work.
QCoro::Task<QList<ChatMessagePtr>> VopaChatListViewState::messageUpdate() {
    if (!announced())
        co_return QList<ChatMessagePtr>{};
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    if (!mounted() && (!central.currentUser || central.currentUser->userCode == QLatin1String("0")))
        co_return QList<ChatMessagePtr>{};
    const QString code = vopaSignalString(service().clientStateRecord(), "roomcode");
    co_return co_await central.messageUpdate(code + QString::fromUtf8(".messageUpdate()"));
}

QCoro::Task<void> VopaChatListViewState::badgesThenRefresh() {
    QPointer<VopaChatListViewState> self(this);
    // start() turns a changed badge count into refresh(), and the ordering that follows raises
    // m_rebuilds. With 12 here and 13 after the wait, the rows are already new; with 12 both times
    // the refresh is still owed.
    const int rebuilds = m_rebuilds;
    co_await updateBadgeCountFunctionHandler();
    // A changed count already refreshed the list as the update ended; nothing came between.
    if (self && m_rebuilds == rebuilds)
        co_await refresh();
}

QCoro::Task<void> VopaChatListViewState::updateBadgeCountFunctionHandler() {
    co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(QString::fromUtf8("updateBadgeCountFunctionHandler"));
}

// Acts only when the first kind is wifi or mobile; other reports end here.
QCoro::Task<void> VopaChatListViewState::updateConnectionStatus(QList<VopaConnectivityKind> results) {
    if (!announced() || results.isEmpty())
        co_return;
    const VopaConnectivityKind first = results.first();
    if (first != VopaConnectivityKind::wifi && first != VopaConnectivityKind::mobile)
        co_return;
    QPointer<VopaChatListViewState> self(this);
    co_await messageUpdate();
    if (!self)
        co_return;
    // From here on only the shared singletons are used and no member of this state, so self needs
    // no further test between these waits.
    co_await updateBadgeCountFunctionHandler();
    co_await VOPA_INTERFACE_INSTANCE.setAppBadgeCount(QString::fromUtf8("chat_list fn updateConnectionStatus()"));
    co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(QString::fromUtf8("VopaChatListView.updateConnectionStatus()"));
}

// Asks for the current connectivity itself, because the changed signal reports only later changes
// and would not tell that the list opened offline. networkDialogShown keeps a second dialog from
// opening over the first and is cleared when that one closes.
void VopaChatListViewState::chectNetworkState() {
    if (!mounted() || networkDialogShown)
        return;
    VopaConnectivity& connectivity = m_platform.connectivity ? *m_platform.connectivity : VopaConnectivity::instance();
    const QList<VopaConnectivityKind> kinds = connectivity.current();
    if (!kinds.isEmpty() && kinds.first() != VopaConnectivityKind::none)
        return;
    networkDialogShown = true;
    const QString title = getLocalizedLabel(QString::fromUtf8("네트워크 연결 오류!"));
    const QString text = getLocalizedLabel(
        QString::fromUtf8("연결된 네트워크를 찾을 수 없어 데이터를 불러올 수 없습니다. 인터넷 연결 상태를 확인해주세요."));
    const QString ok = getLocalizedLabel(QString::fromUtf8("ok"));
    [](QPointer<VopaChatListViewState> self, QString title, QString text, QString ok) -> QCoro::Task<void> {
        // The state is still alive at this point, as the coroutine runs straight from the call to
        // its first wait. Only after the alert does self have to be tested.
        QPointer<QWidget> root = currentScreenContext ? currentScreenContext : self->m_context;
        const QStringList actions{ok};
        co_await vopaShowAlert(root, title, text, actions);
        if (self)
            self->networkDialogShown = false;
    }(this, title, text, ok);
}

void VopaChatListViewState::_handleTextChanged() {
    if (announced())
        updateSearched_chatDrivers();
}

// Leaves a running timer alone, so repeated calls do not push the next refresh further away. After
// stopTimer() the same timer object is used again with a full interval.
void VopaChatListViewState::startTimer() {
    if (m_timer && m_timer->isActive())
        return;
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
    }
    m_timer->start(VopaTiming::ms("chatList.refresh", 60000));
}

void VopaChatListViewState::stopTimer() {
    if (m_timer)
        m_timer->stop();
}

QCoro::Task<void> VopaChatListViewState::_refreshList() {
    QPointer<VopaChatListViewState> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString usergroup = central.currentUser ? central.currentUser->groupCode : QString::fromUtf8("0");
    // The groups are renewed before the reconciliation, since that adds and removes only rooms
    // whose group is among the user's groups.
    co_await central.set_UserGroups_And_Update_UserPool(central.getUserGroup(usergroup));
    if (!self)
        co_return;
    update_roominfomation_from_tesu();
    [](QPointer<VopaChatListViewState> s) -> QCoro::Task<void> {
        co_await s->messageUpdate();
        if (!s)
            co_return;
        s->updateSearched_chatDrivers();
        co_await s->refresh();
        if (!s)
            co_return;
        co_await s->updateBadgeCountFunctionHandler();
        if (!s)
            co_return;
        co_await s->_sendInitialSignalToServer(QString::fromUtf8("self"));
        vopaHeavyImpactHaptic();
    }(self);
}

// Shared last step after a page opened from the list has closed. Both flags are cleared before the
// timer starts: navigationGuard so that rows react again, and the navigation flag because
// _sendInitialSignalToServer() sends nothing while it is set.
void VopaChatListViewState::comeback_From_CIF() {
    navigationGuard = false;
    VOPA_INTERFACE_INSTANCE.set_auto_navigation_flag(false);
    storeRootContext();
    m_comebackTimer.start(VopaTiming::ms("chatList.comeback", 500));
}

// Starts the reconciliation without waiting for it. Code that needs the finished result has to
// listen for reconciled().
void VopaChatListViewState::update_roominfomation_from_tesu() { reconcileWithServer(); }

// Brings the store's list in line with the room structure in two passes: rooms missing from the
// structure are removed, then rooms missing from the list are added. For user "0" no structure is
// fetched and the one already held is used.
QCoro::Task<void> VopaChatListViewState::reconcileWithServer() {
    QPointer<VopaChatListViewState> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString usercode = central.currentUser ? central.currentUser->userCode : QString::fromUtf8("0");
    const QString groupcode = m_group.groupCode;
    if (usercode != QLatin1String("0"))
        co_await VopaCentralStores::instance().getRoomStructure(usercode, true, groupcode, false, false);
    if (!self)
        co_return;
    // Both passes are limited to the groups the user belongs to. While the group list is still
    // empty, nothing is removed or added, so an unfinished load does not clear the list.
    QSet<QString> groups;
    for (const GroupMain& g : std::as_const(central.userGroups))
        groups.insert(g.groupCode);
    const bool isPublic = m_kind == VOPAROOMTYPE::public_;
    const QList<RoomMainPtr> structure = isPublic ? central.roomStructure.publicRooms : central.roomStructure.personalRooms;
    QSet<QString> held;
    for (const RoomMainPtr& r : structure)
        if (r)
            held.insert(r->roomCode);

    // Removal, one room after another; the entry is found again by its code after each delete.
    QList<VopaChatDataPtr> vanished;
    // Collected first and removed afterwards, because removing changes the very list being walked.
    // Only rooms of this view's group qualify, so own rooms under group "0" survive while another
    // group is shown.
    for (const VopaChatDataPtr& c : std::as_const(centralList()))
        if (c && c->groupCode == groupcode && c->roomInfo && !held.contains(c->roomInfo->roomCode) &&
            groups.contains(c->groupCode))
            vanished << c;
    for (const VopaChatDataPtr& c : std::as_const(vanished)) {
        const QString code = c->roomInfo->roomCode;
        c->removeChatData();
        if (!self)
            co_return;
        QList<VopaChatDataPtr>& list = centralList();
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i)->roomInfo && list.at(i)->roomInfo->roomCode == code) {
                list.removeAt(i);
                break;
            }
    }

    // Addition.
    for (const RoomMainPtr& room : structure) {
        if (!room || !groups.contains(room->groupCode))
            continue;
        const QList<VopaChatDataPtr>& list = centralList();
        // In the public list a room counts as present only under this view's group; in the
        // personal list the room code alone decides.
        const bool present = std::any_of(list.cbegin(), list.cend(), [&](const VopaChatDataPtr& c) {
            const RoomMainPtr r = c ? c->roomInfo : nullptr;
            return r && r->roomCode == room->roomCode && (!isPublic || c->groupCode == groupcode);
        });
        if (present)
            continue;
        // Messages already held for the room are handed to the new entry, so it starts with its
        // latest time and can be ordered by it. Without them it would sort as an empty room.
        ChatMessageList messages;
        for (const ChatMessagePtr& m : std::as_const(central.chatMessages))
            if (m && m->roomcode == room->roomCode)
                messages << m;
        auto chat = std::make_shared<VopaChatData>(room->groupCode, messages, room, room->roomType);
        room->memberSetupCompletion();
        // The room's own type picks the list: "1" public, "2" personal. A room of another type is
        // put in neither.
        if (room->roomType == QLatin1String("1"))
            central.addChatDataInPublic(chat, true);
        else if (room->roomType == QLatin1String("2"))
            central.addChatDataInPersonal(chat, true);
        // Repeated for every added room, so new rows can appear one by one. The call after the
        // loop is still needed for a run that added nothing but removed rooms.
        completeReconciliation();
    }
    completeReconciliation();
    emit reconciled();
}

void VopaChatListViewState::completeReconciliation() {
    m_shownRooms = vopaChatListCandidates(centralList(), m_group.groupCode, m_kind);
    // Reads roomInfo without a check, relying on vopaChatListCandidates() having dropped the
    // entries that have none.
    m_shownRooms.removeIf([](const VopaChatDataPtr& c) { return c->roomInfo->isDeleted; });
    rebuild();
}

QCoro::Task<void> VopaChatListViewState::_sendInitialSignalToServer(QString description) {
    QPointer<VopaChatListViewState> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    if (central.auto_navigation_flag)
        co_return;
    // If the login data belongs to another group, it is switched to the list's group first, so
    // that the user and the group in the record fit together. Group "0" is not switched to.
    if (central.currentUser && central.currentUser->groupCode != m_group.groupCode) {
        const QList<GroupMain> mine = central.getUserGroup(m_group.groupCode);
        if (!mine.isEmpty() && mine.first().groupCode != QLatin1String("0")) {
            central.setCurrentGroupInfo(mine.first());
            co_await central.updateLoginUserInfo(central.currentGroup, central.currentUser);
            if (!self)
                co_return;
        }
    }
    VopaConnectivity& connectivity = m_platform.connectivity ? *m_platform.connectivity : VopaConnectivity::instance();
    VOPA_SOCKETSERVICE_PROVIDER& s = service();
    const UserPtr user = central.currentUser;
    Json record = Json::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = central.buildNumber;
    record["appinfo"] = central.appInfoText.toStdString();
    record["usercode"] = (user ? user->userCode : QString::fromUtf8("0")).toStdString();
    record["username"] = (user ? user->userName : QString()).toStdString();
    record["groupcode"] = m_group.groupCode.toStdString();
    record["roomcode"] = listCode().toStdString();
    record["msgcode"] = "";
    record["recievers"] = Json::array();
    record["date"] = vopaSignalDateText(VopaClock::instance().now()).toStdString();
    // The caller's reason is extended with the network and the lifecycle state: "self" on wifi
    // gives a text starting with "self_[wifi, ".
    record["description"] = (description + QString::fromUtf8("_[") + vopaConnectivityName(connectivity.current()) +
                             QString::fromUtf8(", ") + s.strAppLifecycleState() + QString::fromUtf8("]"))
                                .toStdString();
    record["uuid"] = central.deviceUuid ? Json(central.deviceUuid->toStdString()) : Json("");
    record["state"] = "online";
    zorvDebugPrint(QString::fromUtf8("_sendInitialSignalToServer() ") + QString::fromStdString(record["description"].get<std::string>()));
    // Stored before sending, because sendClientStateRecord() takes no record and works from the
    // stored one. From this point announced() is true for the list.
    s.setClientStateRecord(record);
    co_await s.sendClientStateRecord();
}

// Reacts only to a return to the foreground, and only with a network. The list is rebuilt after
// the fetch even when nothing new came; the badges and the second rebuild follow only when there
// were messages.
QCoro::Task<void> VopaChatListViewState::onLifecycle(VopaAppLifecycleState state) {
    if (state != VopaAppLifecycleState::resumed)
        co_return;
    QPointer<VopaChatListViewState> self(this);
    VopaConnectivity& connectivity = m_platform.connectivity ? *m_platform.connectivity : VopaConnectivity::instance();
    const QList<VopaConnectivityKind> kinds = connectivity.current();
    if (kinds.isEmpty() || kinds.first() == VopaConnectivityKind::none)
        co_return;
    const QList<ChatMessagePtr> fresh = co_await messageUpdate();
    if (!self)
        co_return;
    rebuild();
    if (fresh.isEmpty())
        co_return;
    co_await updateBadgeCountFunctionHandler();
    co_await VOPA_INTERFACE_INSTANCE.setAppBadgeCount(
        QString::fromUtf8("VopaChatListView.didChangeAppLifecycleState() resumed"));
    if (self)
        rebuild();
}

// ---- row and bar actions ----

void VopaChatListViewState::flipPreference(VopaChatDataPtr chat, const QString& name, bool RoomMain::*flag) {
    // Flips the flag in memory, saves it locally, starts the server request and asks for a
    // rebuild. The request is not awaited, so the row changes at once. The flag comes as a member
    // pointer, which lets pinning and muting share these steps.
    const RoomMainPtr room = chat->getRoomInfo();
    (*room).*flag = !((*room).*flag);
    setVopaPreferBool(name, room->groupCode, room->roomCode, (*room).*flag);
    updataUserRoomPreference(chat);
    rebuild();
}

void VopaChatListViewState::onPin(VopaChatDataPtr chat) {
    flipPreference(std::move(chat), QString::fromUtf8("notification_pined"), &RoomMain::pined);
}

void VopaChatListViewState::onMute(VopaChatDataPtr chat) {
    flipPreference(std::move(chat), QString::fromUtf8("notification_mute"), &RoomMain::mute);
}

// Takes the chat by value, so the coroutine holds its own pointer across the wait even if the room
// leaves the list meanwhile.
QCoro::Task<void> VopaChatListViewState::updataUserRoomPreference(VopaChatDataPtr chat) {
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString me = central.currentUser ? central.currentUser->userCode : QString::fromUtf8("0");
    const QString body = QString::fromStdString(vopaRoomPreferenceBody(me, *chat).dump(-1, ' ', false));
    co_await updateUserRoomInformation(body, chat->getRoomInfo());
}

QCoro::Task<void> VopaChatListViewState::onLeave(VopaChatDataPtr chat) {
    QPointer<VopaChatListViewState> self(this);
    const QString title = getLocalizedLabel(QString::fromUtf8("caution_wait_label"));
    const QString text = QString::fromUtf8("채팅방에서 나가기를 선택하셨습니다. 채팅방에서 나갈까요?");
    // The order matters: the answer is compared with 1, the place of the leave button counted from
    // 0. Any other answer keeps the room.
    const QStringList actions{getLocalizedLabel(QString::fromUtf8("no")), QString::fromUtf8("나갈래요")};
    const int choice = co_await vopaShowAlert(m_context, title, text, actions);
    if (!self || choice != 1)
        co_return;
    co_await leaveRoom(chat);
}

// Returns true only after the server replied. The room is taken out of the local lists after that
// reply and not before, so a refused leave keeps it visible. The context is a guarded pointer
// because the page may close during the wait.
QCoro::Task<bool> vopaLeaveRoom(QPointer<QWidget> context, RoomMainPtr room, QString groupcode) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const UserPtr user = central.currentUser;
    if (!user || !room)
        co_return false;
    const QString code = room->roomCode;
    const QString before = user->userroomour;
    // Changed before the request, since the body carries the shortened list of rooms. The old text
    // is kept in `before` and put back when no reply comes.
    user->userroomour = vopaUserRoomOurWithout(before, code);
    const QString body =
        QString::fromStdString(vopaLeaveRoomBody(*user, code, user->userroomour, groupcode).dump(-1, ' ', false));
    const std::optional<QString> reply = co_await updateUserRoomInformation(body, room);
    if (!reply) {
        // The server kept the membership: so does the client, and it says so.
        user->userroomour = before;
        if (context) {
            const QStringList actions{getLocalizedLabel(QString::fromUtf8("ok"))};
            // Not awaited, so the caller gets its false at once and not when the alert is closed.
            vopaShowAlert(context, QString(), kLeaveRefusedText, actions);
        }
        co_return false;
    }
    vopaRemoveLeftRoom(code);
    co_return true;
}

void vopaRemoveLeftRoom(const QString& code) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    QList<VopaChatDataPtr>& personal = central.personalChatData;
    for (qsizetype i = 0; i < personal.size(); ++i) {
        if (!personal.at(i)->roomInfo || personal.at(i)->roomInfo->roomCode != code)
            continue;
        // A pointer of its own keeps the entry alive through its removal. The entry is then looked
        // up again by identity, because its index need not be the same after removeChatData().
        const VopaChatDataPtr entry = personal.at(i);
        entry->removeChatData();
        for (qsizetype j = 0; j < central.personalChatData.size(); ++j)
            if (central.personalChatData.at(j) == entry) {
                central.personalChatData.removeAt(j);
                break;
            }
        break;
    }
    // The structure has to lose the room as well. Otherwise a reconciliation against the held
    // structure would find the room missing from the list and add it back.
    for (QList<RoomMainPtr>* rooms : {&central.roomStructure.personalRooms, &central.roomStructure.publicRooms})
        for (qsizetype i = 0; i < rooms->size(); ++i)
            if (rooms->at(i) && rooms->at(i)->roomCode == code) {
                rooms->removeAt(i);
                break;
            }
    central.getAllChatData();
}

// Returns true once the room is left, even if this view closed during the wait; only the redraw
// depends on the view.
QCoro::Task<bool> VopaChatListViewState::leaveRoom(VopaChatDataPtr chat) {
    QPointer<VopaChatListViewState> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const UserPtr user = central.currentUser;
    const RoomMainPtr room = chat->getRoomInfo();
    if (!user || !room)
        co_return false;
    if (!co_await vopaLeaveRoom(m_context, room, user->groupCode))
        co_return false;
    if (self && self->mounted()) {
        self->updateSearched_chatDrivers();
        co_await self->refresh();
        // Asked for directly, because refresh() returns without a rebuild while no list is
        // announced or the first load is running.
        if (self)
            self->rebuild();
    }
    co_return true;
}

// Takes ownership of the page. It goes to the navigator around the context, or else to the global
// one; with neither, the page is deleted and null is returned, so callers must use the result and
// not their own pointer.
QWidget* VopaChatListViewState::push(QWidget* page) {
    VopaNavigator* nav = m_context ? VopaNavigator::of(m_context) : nullptr;
    if (!nav)
        nav = navigatorKey;
    if (!nav) {
        delete page;
        return nullptr;
    }
    nav->push(page);
    return page;
}

// The guard is set before anything else and stays set until comeback_From_CIF() clears it, so a
// second tap cannot open another room. The timer is stopped while the room is in front and
// restarted when it has closed.
QCoro::Task<void> VopaChatListViewState::openRoom(VopaChatDataPtr chat) {
    zorvDebugPrint(QString::fromUtf8("onCardPressed()~~~~~~"));
    if (navigationGuard)
        co_return;
    navigationGuard = true;
    QPointer<VopaChatListViewState> self(this);
    selectionHaptic();
    stopTimer();
    chat->getRoomInfo()->memberSetupCompletion();
    VopaChatInterfaceArgs args;
    args.chatData = chat;
    args.isPublic = m_kind == VOPAROOMTYPE::public_;
    QPointer<QWidget> page = push(vopaBuildChatInterface(args));
    co_await VopaNavigator::waitClosed(page);
    if (!self)
        co_return;
    startTimer();
    comeback_From_CIF();
}

QCoro::Task<void> VopaChatListViewState::openMemberList(VopaChatDataPtr chat) {
    if (navigationGuard)
        co_return;
    navigationGuard = true;
    QPointer<VopaChatListViewState> self(this);
    selectionHaptic();
    stopTimer();
    QPointer<QWidget> page =
        push(new VopaChatMemberList(getLocalizedLabel(QString::fromUtf8("chat_partner")), chat, false));
    co_await VopaNavigator::waitClosed(page);
    if (!self)
        co_return;
    startTimer();
    comeback_From_CIF();
}

QCoro::Task<void> VopaChatListViewState::onCloseEvent() {
    if (groupLeavingGuard)
        co_return;
    groupLeavingGuard = true;
    zorvDebugPrint(QString::fromUtf8("DEBUG_나가기 이벤트"));
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // A blank group with code "0" stands for having no group chosen. It replaces the current group
    // before the login data is updated, as that update is given the current group.
    const Json none = {{"groupcode", "0"}, {"groupname", ""}, {"groupdesc", ""}, {"groupimage", ""}, {"groupadmin", ""}};
    if (const std::optional<GroupMain> g = GroupMain::fromJson(none))
        central.setCurrentGroupInfo(*g);
    central.updateLoginUserInfo(central.currentGroup, central.currentUser);
    groupLeavingGuard = false;
    if (m_context)
        vopaCloseCurrentPage(m_context);
    co_return;
}

// Closing the bar drops the text and searches again at once, which brings back the full list. It
// calls the search directly because setSearchText() would skip it while the list is not announced.
void VopaChatListViewState::onSearchEvent() {
    searchBarOpen = !searchBarOpen;
    if (!searchBarOpen) {
        m_searchText.clear();
        updateSearched_chatDrivers();
    }
    rebuild();
}

QCoro::Task<void> VopaChatListViewState::onSettingEvent() {
    if (navigationGuard)
        co_return;
    navigationGuard = true;
    QPointer<VopaChatListViewState> self(this);
    selectionHaptic();
    stopTimer();
    QPointer<QWidget> page =
        push(new SettingScreen(QStringLiteral("chat_list"), SettingScreenPlatform{&service(), true}));
    // Released as soon as the page is up, whereas openRoom() holds the guard until its page has
    // closed.
    navigationGuard = false;
    co_await VopaNavigator::waitClosed(page);
    if (!self)
        co_return;
    startTimer();
    comeback_From_CIF();
}

namespace {

// The sub-windows this process opened, by window id, with the group each shows.
QHash<qint64, QString>& subWindowGroups() {
    // Lives for the whole process and not with a list state, so a list that is closed and opened
    // again still finds the window it started earlier.
    static QHash<qint64, QString> groups;
    return groups;
}

// The open sub-window of `groupcode` that this process started; a closed one is forgotten.
std::optional<qint64> openSubWindowOf(const QString& groupcode) {
    QHash<qint64, QString>& groups = subWindowGroups();
    if (groups.isEmpty())
        return std::nullopt;
    const QList<qint64> answering = VopaWindowChannel::openWindowIds();
    // Erasing hands back the next position, so the iterator is advanced by hand only when an entry
    // stays; doing both would skip one.
    for (auto it = groups.begin(); it != groups.end();) {
        if (!answering.contains(it.key()))
            it = groups.erase(it);
        else
            ++it;
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        if (it.value() == groupcode)
            return it.key();
    return std::nullopt;
}

} // namespace

// Picks one of four ways: a page on phones, an embedded frame under DEBUGFLAG, raising the group's
// open window, or starting a new one. The guard is held across the waits, so a second click cannot
// start another window before the first is recorded.
QCoro::Task<void> VopaChatListViewState::onBoxEvent() {
    if (navigationGuard)
        co_return;
    navigationGuard = true;
    QPointer<VopaChatListViewState> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const User user = central.currentUser ? *central.currentUser : VOPA_INTERFACE_PROVIDER::placeholderUser();
    const Json args = vopaBoxSubWindowArgs(central.currentGroup, user);
    if (vopaIsPhonePlatform()) {
        push(new LayoutBoxAllListViewMobile);
    } else if (DEBUGFLAG) {
        auto* admin = new ADMIN_CENTRAL_PROVIDER;
        auto* frame = new MainFrame(args["args3"], admin);
        // The frame is constructed with the provider, so the provider has to exist first. Making
        // it a child of the frame afterwards ties its lifetime to the page, also when push() finds
        // no navigator and deletes the frame.
        admin->setParent(frame);
        push(frame);
    } else if (const std::optional<qint64> open = openSubWindowOf(central.currentGroup.groupCode)) {
        // The group's window is open already: it comes to the front instead of a second one.
        co_await VopaWindowChannel::invoke(*open, QStringLiteral("raise"), 0);
        if (!self)
            co_return;
        zorvDebugPrint(QString::fromUtf8("onBoxEvent() raised sub-window ") + QString::number(*open));
    } else {
        co_await QCoro::sleepFor(std::chrono::milliseconds(VopaTiming::ms("chatList.boxWindow", 500)));
        if (!self)
            co_return;
        const std::optional<qint64> id = m_openSubWindow(args);
        if (!id) {
            zorvDebugPrint(QString::fromUtf8("onBoxEvent() the sub-window did not start"));
        } else {
            subWindowGroups().insert(*id, central.currentGroup.groupCode);
            m_subWindowIds = VopaWindowChannel::openWindowIds();
            // The new window may not be among the reported ids yet, so its id is added when
            // missing.
            if (!m_subWindowIds.contains(*id))
                m_subWindowIds << *id;
            QStringList ids;
            for (qint64 w : std::as_const(m_subWindowIds))
                ids << QString::number(w);
            zorvDebugPrint(QString::fromUtf8("onBoxEvent() sub-windows: ") + ids.join(QLatin1Char(',')));
        }
    }
    navigationGuard = false;
}

void VopaChatListViewState::onScheduleEvent() {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString usergroup = central.currentUser ? central.currentUser->groupCode : QString::fromUtf8("0");
    // Gathered as texts, because a schedule names its room by a number that is turned into text
    // for the lookup: origin code 42 belongs to room "42". Schedules without an origin code are
    // left out.
    QSet<QString> codes;
    for (const VopaChatDataPtr& c : central.getChatDataByGroupCode(usergroup))
        if (c && c->roomInfo)
            codes.insert(c->roomInfo->roomCode);
    // Only the schedules of this group's rooms, in both lists.
    const auto ofRooms = [&codes](const QList<VopaSchedulePtr>& list) {
        QList<VopaSchedulePtr> out;
        for (const VopaSchedulePtr& s : list)
            if (s && s->originCode && codes.contains(QString::number(*s->originCode)))
                out << s;
        return out;
    };
    const SCHEDULE_INTERFACE_PROVIDER& schedules = SCHEDULE_INTERFACE_INSTANCE;
    vopaSignalDetach(showVopaScheduleListAllSheet(m_context, ofRooms(schedules.get_ChatMajorSchedules()),
                                                  ofRooms(schedules.schedulePool), VopaAppBarType::chatList),
                     "chatList schedule sheet", zorvDebugPrint);
}

QCoro::Task<void> VopaChatListViewState::onMakeChatEvent() {
    if (navigationGuard || !m_context)
        co_return;
    navigationGuard = true;
    QPointer<VopaChatListViewState> self(this);
    // Shared between this coroutine and the picker's callback, so the result stays valid whichever
    // of them ends first. It is still null after the sheet closes if no chat was made.
    auto made = std::make_shared<VopaChatDataPtr>();
    auto* picker = new VopaCreateChatView(VOPA_INTERFACE_INSTANCE.currentGroup, VOPAROOMTYPE::personal,
                                          [made](VopaChatDataPtr chat) -> QCoro::Task<void> {
                                              *made = std::move(chat);
                                              co_return;
                                          });
    stopTimer();
    co_await showVopaBottomSheet(m_context, picker);
    if (!self)
        co_return;
    navigationGuard = false;
    // Without a chat no page was opened, so restarting the timer is enough and the steps of
    // comeback_From_CIF() are not needed.
    if (!*made) {
        startTimer();
        co_return;
    }
    // The new conversation: the chat room creates it on the server with its first message.
    navigationGuard = true;
    VopaChatInterfaceArgs args;
    args.chatData = *made;
    args.isNew = true;
    args.isPrivate = false;
    QPointer<QWidget> page = push(vopaBuildChatInterface(args));
    co_await VopaNavigator::waitClosed(page);
    if (!self)
        co_return;
    startTimer();
    comeback_From_CIF();
}

void VopaChatListViewState::openOwnProfile() {
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    openUserProfileDialog(m_context, central.currentGroup, nullptr, central.currentUser);
}
