/*
 * Holds the state behind a list of group cards: which cards there are and in what order, opening a
 * page from the list, and bringing the list back afterwards. The "groupcode" field of the socket
 * service's client state record serves as a marker of the screen in front, and rebuilding,
 * refreshing and message fetching depend on it. Opening a page stops the refresh timer, pushes the
 * page and waits for its closing; comeback_From_CLV() then restores the marker, clears the current
 * group, reports presence and fetches messages. The long steps are coroutines that check after an
 * await whether this object still lives.
 */
#include "views/mobile_main/view_vopa_group_list.h"
#include "views/mobile_main/view_vopa_search.h"
#include "views/mobile_main/view_vopa_setting_screen.h"
#include "views/mobile_main/view_vopa_userprofile.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "lib_data/file_url.h"
#include "platform/vopa_haptics.h"
#include "platform/vopa_phone_calls.h"
#include "platform/vopa_timing.h"
#include "schedule_service/scheduleListScreens.h"
#include "vopa_group_home.h"
#include "vopa_main_home.h"

#include <QCoroSignal>

#include <algorithm>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// Doubles as the marker value for the list in front and as the group code sent in the presence
// record, so both must stay equal.
const QString kGroupList = QStringLiteral("grouplist");

bool buildIsDesktop() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return false;
#else
    return true;
#endif
}

} // namespace

// ---- rules

qint64 vopaGroupCardKey(const QString& groupcode, const QList<VopaChatDataPtr>& chats) {
    // Message codes are compared as numbers, so "1000" beats "999". Last codes of "120", "abc" and
    // "305" give 305: text that is no number, or too large for 64 bits, is skipped, as are null
    // chats and deleted rooms.
    qint64 key = 0;
    for (const VopaChatDataPtr& chat : chats) {
        if (!chat || chat->groupCode != groupcode)
            continue;
        const RoomMainPtr room = chat->getRoomInfo();
        if (!room || room->isDeleted)
            continue;
        const ChatMessagePtr last = chat->getRecentMesage();
        bool ok = false;
        const qint64 code = last ? last->code.toLongLong(&ok) : 0;
        if (ok)
            key = std::max(key, code);
    }
    return key;
}

QList<GroupMain> vopaOrderGroupCards(const QList<GroupMain>& groups, const QList<VopaChatDataPtr>& chats) {
    QList<std::pair<qint64, GroupMain>> keyed;
    keyed.reserve(groups.size());
    // Keys are worked out once per group up front, because each one scans all the chats and the
    // sort would otherwise repeat that for every comparison.
    for (const GroupMain& g : groups)
        keyed.append({vopaGroupCardKey(g.groupCode, chats), g});
    // Equal keys keep their incoming order: groups A, B, C with keys 0, 305, 0 come out as B, A,
    // C.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<GroupMain> out;
    out.reserve(keyed.size());
    for (auto& [key, g] : keyed)
        if (g.groupCode != QLatin1String("0"))
            out.append(std::move(g));
    return out;
}

double vopaGroupCardNominalWidth(double w) {
    // At least two columns, and one more for each full 200 px from 600 up. A width of 400 gives c
    // = 2, d = 8 and e = (400 - 42) / 2 = 179; a width of 800 gives c = 4 and e = (800 - 57) / 4 =
    // 185.75.
    const int c = std::max(2, int(std::floor(w / 200.0)));
    const double d = w - 10.0 * (c - 1) - 32.0 - 175.0 * c;
    double e = (w - (c < 3 ? 42.0 : 5.0 * c + 37.0)) / c;
    // Reached just by two-column screens narrower than 392. At 360, d is -32, so the 159 from the
    // line above shrinks by 16 to 143.
    if (d < 0)
        e += d / c;
    return e;
}

int vopaGroupHomeInitialTab(bool roomGiven, int publicRoomCount, const QString& roomType) {
    // A given room of type "2" in a group with three public rooms opens tab 1; type "1", no room,
    // or no public rooms opens tab 0.
    return roomGiven && publicRoomCount >= 1 && roomType != QLatin1String("1") ? 1 : 0;
}

GroupMain vopaEmptyGroupRecord() {
    Json j = Json::object();
    j["groupcode"] = "0";
    j["groupname"] = "";
    j["groupdesc"] = "";
    j["groupimage"] = "";
    j["groupadmin"] = "";
    // Goes through the JSON parser like a received record; should parsing fail, a
    // default-constructed group stands in.
    return GroupMain::fromJson(j).value_or(GroupMain{});
}

GroupMain vopaAddGroupCard() {
    GroupMain g;
    // This code is what moveToGroupTask() tests to open the search, and what the card widget tests
    // to pick its picture.
    g.groupCode = QStringLiteral("add_group");
    g.groupName = getLocalizedLabel(QStringLiteral("add_vopa_and_invite_code"));
    g.groupDesc = getLocalizedLabel(QStringLiteral("vopa_copy"));
    g.groupImage = file_url::imageUrl(u"user", u"default");
    g.groupTypeText = QStringLiteral("defalut");
    g.isGroupAdmin = false;
    g.isMealAdmin = false;
    return g;
}

bool vopaRepeatedWithinGuard(const QString& key, const QString& lastKey, const std::optional<QDateTime>& lastAt,
                             const QDateTime& now) {
    // Integer division drops the fraction: 1999 ms counts as 1 second and is a repeat, 2000 ms
    // counts as 2 and is not. Without an earlier time nothing is a repeat.
    return lastAt && key == lastKey && lastAt->msecsTo(now) / 1000 < 2;
}

// ---- state

VopaGroupListViewState::VopaGroupListViewState(Platform platform, QObject* parent)
    : QObject(parent), m_service(platform.service ? platform.service : &VOPA_SOCKETSERVICE_INSTANCE()),
      m_lifecycle(platform.lifecycle ? platform.lifecycle : &VopaAppLifecycle::instance()),
      m_connectivity(platform.connectivity ? platform.connectivity : &VopaConnectivity::instance()),
      m_incoming(platform.incoming ? platform.incoming : &VopaIncomingContent::instance()),
      m_phoneCalls(platform.phoneCalls ? platform.phoneCalls : &VopaPhoneCalls::instance()),
      m_desktop(platform.desktop.value_or(buildIsDesktop())), m_addGroup(vopaAddGroupCard()) {
    setObjectName(QStringLiteral("VopaGroupListViewState"));
    // Makes this object reachable as the current group list through the central state; the
    // destructor undoes it.
    central().groupListKey.attach(this, this);
}

VopaGroupListViewState::~VopaGroupListViewState() {
    dispose();
    // A newer list may have attached itself in the meantime, and its registration must survive
    // this one's end.
    if (central().groupListKey.owner() == this)
        central().groupListKey.detach();
}

// "0" stands for nobody signed in; messageUpdate() tests for it.
QString VopaGroupListViewState::myCode() const {
    const UserPtr& u = central().currentUser;
    return u ? u->userCode : QStringLiteral("0");
}

// Reading can also write: a missing, non-text, empty or "0" group code is replaced in the shared
// record by the list's marker, so later readers of the record see the same value.
QString VopaGroupListViewState::marker() {
    VopaSignal& base = m_service->clientStateRecord();
    const auto it = base.find("groupcode");
    const QString value = it != base.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    if (value.isEmpty() || value == QLatin1String("0")) {
        base["groupcode"] = kGroupList.toStdString();
        return kGroupList;
    }
    return value;
}

void VopaGroupListViewState::setMarker(const QString& value) {
    m_service->clientStateRecord()["groupcode"] = value.toStdString();
}

void VopaGroupListViewState::setScreen(QWidget* screen) { m_screen = screen; }

// Unlike refresh(), this ignores the marker, so it redraws even when another screen is marked as
// being in front.
void VopaGroupListViewState::redraw() {
    if (mounted())
        emit changed();
}

bool VopaGroupListViewState::showsMainScreen() const {
    // m_groups is empty just until the first card build, as the add-group card is appended each
    // time. A user without groups therefore still gets the main screen.
    return !m_groups.isEmpty() && !central().isLoginProcess;
}

bool VopaGroupListViewState::build(QSize screenSize) {
    m_screenSize = screenSize;
    m_landscape = screenSize.width() > screenSize.height();
    // Reads the record directly rather than through marker(), so a build that is turned down
    // leaves the record unchanged.
    const VopaSignal& base = m_service->clientStateRecord();
    const auto it = base.find("groupcode");
    const QString raw = it != base.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    const bool inFront = raw.isEmpty() || raw == QLatin1String("0") || raw == kGroupList;
    // Needs the list in front and the initial load finished, unless a forced rebuild is set, which
    // overrides both. When turned down, the earlier cards stay.
    if (!((inFront && !central().isInitialLoading) || m_forcedRebuild))
        return false;
    const bool rebuilt = update_GroupWidgetList();
    setMarker(kGroupList);
    zorvDebugPrint(QStringLiteral("VopaGroupListView.build() isLoginState: %1 marker: %2")
                       .arg(central().isLoginState ? QStringLiteral("true") : QStringLiteral("false"), kGroupList));
    return rebuilt;
}

bool VopaGroupListViewState::update_GroupWidgetList() {
    VOPA_INTERFACE_PROVIDER& c = central();
    // During the initial load the central groups may still be incomplete, so cards wait for its
    // end unless a rebuild is forced.
    if (c.isInitialLoading && !m_forcedRebuild)
        return false;
    const QString mark = marker();
    const VopaSignal& base = m_service->clientStateRecord();
    const auto room = base.find("roomcode");
    const QString roomcode =
        room != base.end() && room->is_string() ? QString::fromStdString(room->get<std::string>()) : QString();
    // Inside a group's room list the cards are still kept up to date.
    if (mark != kGroupList && !roomcode.contains(QLatin1String("chatlist")) && c.isLoginState)
        return false;
    // m_buildCounter advances here, so it counts signed-in builds alone, while m_cardListBuilds
    // below counts each completed build.
    if (c.isLoginState)
        zorvDebugPrint(QStringLiteral("update_GroupWidgetList() #%1").arg(m_buildCounter++));
    // Sorts copies: the central group list keeps its own order, and the add-group card goes into
    // m_groups alone, always last.
    m_groups = vopaOrderGroupCards(c.userGroups, c.getAllChatData());
    m_groups.append(m_addGroup);
    ++m_cardListBuilds;
    return true;
}

void VopaGroupListViewState::refresh() {
    if (marker() == kGroupList && mounted())
        emit changed();
}

QCoro::Task<QList<ChatMessagePtr>> VopaGroupListViewState::messageUpdate() {
    QPointer<VopaGroupListViewState> self(this);
    if (marker() != kGroupList)
        co_return QList<ChatMessagePtr>{};
    // Without a screen the fetch still runs for a signed-in user; it is skipped when there is
    // neither a screen nor a user.
    if (!mounted() && myCode() == QLatin1String("0"))
        co_return QList<ChatMessagePtr>{};
    QList<ChatMessagePtr> out = co_await central().messageUpdate(QStringLiteral("grouplist.messageUpdate()"));
    // The messages are dropped if the list was destroyed during the fetch, so callers get an empty
    // list.
    co_return self ? out : QList<ChatMessagePtr>{};
}

void VopaGroupListViewState::refreshList() {
    vopaSignalDetach(refreshListTask(), "grouplist refreshList", zorvDebugPrint);
}

QCoro::Task<void> VopaGroupListViewState::refreshListTask() {
    QPointer<VopaGroupListViewState> self(this);
    // Runs alongside the group fetch instead of before it, so the two may finish in either order.
    vopaSignalDetach(comeback_From_CLV(), "grouplist refreshList comeback", zorvDebugPrint);
    const QList<GroupMain> fetched = co_await VopaCentralStores::instance().getGroup(myCode());
    if (!self)
        co_return;
    VOPA_INTERFACE_PROVIDER& c = central();
    // Merges by group code: a known group is updated in place and an unknown one appended. Groups
    // absent from the reply are kept, so this does not remove any.
    for (const GroupMain& g : fetched) {
        auto held = std::find_if(c.userGroups.begin(), c.userGroups.end(),
                                 [&](const GroupMain& h) { return h.groupCode == g.groupCode; });
        if (held != c.userGroups.end())
            held->setGroupData(g);
        else
            c.userGroups.append(g);
    }
    // An empty reply leaves the central groups and the user pool as they are.
    if (!fetched.isEmpty()) {
        co_await c.set_UserGroups_And_Update_UserPool(c.userGroups, true);
        if (!self)
            co_return;
    }
    if (!m_desktop)
        VopaHaptics::instance().impact(VopaHaptics::Impact::heavy);
    refresh();
}

QCoro::Task<void> VopaGroupListViewState::moveToGroup(const GroupMain& group, VopaChatDataPtr chatDriver) {
    // Shared by this wait and the opening task, so it outlives whichever ends first.
    auto settle = std::make_shared<VopaGroupListSettle>();
    vopaSignalDetach(moveToGroupTask(group, std::move(chatDriver), settle), "grouplist moveToGroup", zorvDebugPrint);
    // The task starts at once and may already have settled, for instance when the list is busy.
    // Waiting for a signal that has already been sent would never end.
    if (!settle->isDone())
        co_await qCoro(settle.get(), &VopaGroupListSettle::finished);
}

void VopaGroupListViewState::openGroup(const GroupMain& group) {
    vopaSignalDetach(moveToGroupTask(group), "grouplist moveToGroup", zorvDebugPrint);
}

// The group and chat are taken by value because the coroutine outlives its caller's arguments. An
// opening goes through when the list is not busy and the group is in the central list or is the
// add-group card; otherwise it ends quietly and just settles the waiter.
QCoro::Task<void> VopaGroupListViewState::moveToGroupTask(GroupMain group, VopaChatDataPtr chatDriver,
                                                          std::shared_ptr<VopaGroupListSettle> settle) {
    // Every way out of this task, the owner's destruction included, settles the waiting router.
    struct SettleOnExit {
        std::shared_ptr<VopaGroupListSettle> s;
        void operator()() const {
            if (s)
                s->finish();
        }
        // Settling twice does no harm: finish() ignores calls after the first, so the explicit
        // settled() below and this destructor can both run.
        ~SettleOnExit() { (*this)(); }
    } settled{std::move(settle)};
    QPointer<VopaGroupListViewState> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    try {
        VOPA_INTERFACE_PROVIDER& c = central();
        const auto found = std::find_if(c.userGroups.cbegin(), c.userGroups.cend(),
                                        [&](const GroupMain& g) { return g.groupCode == group.groupCode; });
        if (found == c.userGroups.cend()) {
            if (group.groupCode == QLatin1String("add_group")) {
                VopaHaptics::instance().impact(VopaHaptics::Impact::selection);
                stopTimer();
                co_await openSearch(settled.s);
            }
        } else {
            // A copy, because the central list may change or reallocate while the awaits below are
            // suspended.
            const GroupMain entry = *found;
            // Comes before updateLoginUserInfo(), which is handed the current group set here.
            c.setCurrentGroupInfo(entry);
            co_await c.updateLoginUserInfo(c.currentGroup, c.currentUser);
            if (!self)
                co_return;
            VopaHaptics::instance().impact(VopaHaptics::Impact::selection);
            stopTimer();
            // Counts the public rooms in the group of the signed-in user's updated record. The tab
            // rule needs the count just when a room was given, so the scan is skipped otherwise.
            int count = 0;
            if (chatDriver) {
                const QString userGroup = c.currentUser ? c.currentUser->groupCode : QString();
                for (const VopaChatDataPtr& chat : std::as_const(c.publicChatData))
                    if (chat && chat->groupCode == userGroup)
                        ++count;
            }
            const int tab = vopaGroupHomeInitialTab(chatDriver != nullptr, count, chatDriver ? chatDriver->roomType : QString());
            QPointer<QWidget> home = new Vopa_GroupHome(entry, tab, true, m_service);
            pushPage(home);
            // Releases a waiting router now that the page is pushed; the rest of the task lasts
            // until that page closes.
            settled();
            co_await VopaNavigator::waitClosed(home);
            if (!self)
                co_return;
            vopaSignalDetach(comeback_From_CLV(), "grouplist comeback after group home", zorvDebugPrint);
            startTimer();
        }
    } catch (const std::exception& e) {
        zorvDebugPrint(QString::fromUtf8(e.what()), QStringLiteral("moveToGroup() failed:"));
    }
    if (self)
        m_busy = false;
}

// Takes over the page: the screen's own navigator is preferred, then the global one, and with
// neither the page is deleted. Callers hold it in a QPointer, which turns null in that case.
void VopaGroupListViewState::pushPage(QWidget* page) {
    VopaNavigator* nav = m_screen ? VopaNavigator::of(m_screen) : nullptr;
    if (!nav)
        nav = navigatorKey;
    if (nav)
        nav->push(page);
    else
        delete page;
}

QCoro::Task<void> VopaGroupListViewState::openSearch(std::shared_ptr<VopaGroupListSettle> settle) {
    QPointer<VopaGroupListViewState> self(this);
    QPointer<QWidget> page = new SearchVopaScreen(m_service);
    pushPage(page);
    // Settles after the push, not after the closing, so a router does not wait for the user to
    // leave the search.
    if (settle)
        settle->finish();
    co_await VopaNavigator::waitClosed(page);
    if (!self)
        co_return;
    vopaSignalDetach(comeback_From_CLV(), "grouplist comeback after search", zorvDebugPrint);
    startTimer();
    refresh();
}

QCoro::Task<void> VopaGroupListViewState::openSetting() {
    QPointer<VopaGroupListViewState> self(this);
    SettingScreenPlatform sp;
    sp.service = m_service;
    QPointer<QWidget> page = new SettingScreen(QStringLiteral("group_list"), sp);
    pushPage(page);
    co_await VopaNavigator::waitClosed(page);
    if (!self)
        co_return;
    vopaSignalDetach(comeback_From_CLV(), "grouplist comeback after settings", zorvDebugPrint);
    startTimer();
}

QCoro::Task<void> VopaGroupListViewState::comeback_From_CLV() {
    QPointer<VopaGroupListViewState> self(this);
    VOPA_INTERFACE_PROVIDER& c = central();
    // Set first, because messageUpdate() and refresh() further down do nothing while another
    // marker is in place.
    setMarker(kGroupList);
    m_busy = false;
    c.set_auto_navigation_flag(false);
    if (m_screen)
        currentScreenContext = m_screen;
    vopaSignalDetach(BADGE_INTERFACE_INSTANCE.updateBddgeCount(QStringLiteral("comeback_From_CLV()")),
                     "grouplist comeback badge", zorvDebugPrint);
    // With the list in front there is no current group; the record with code "0" takes its place
    // before the user's details are updated for it.
    c.setCurrentGroupInfo(vopaEmptyGroupRecord());
    co_await c.updateLoginUserInfo(c.currentGroup, c.currentUser);
    if (!self)
        co_return;
    const UserPtr user = c.currentUser;
    Json record = Json::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = c.buildNumber;
    record["description"] = "";
    record["uuid"] = c.deviceUuid ? Json(c.deviceUuid->toStdString()) : Json(nullptr);
    record["usercode"] = (user ? user->userCode : QStringLiteral("0")).toStdString();
    record["username"] = (user ? user->userName : QString()).toStdString();
    record["groupcode"] = kGroupList.toStdString();
    record["roomcode"] = "";
    record["msgcode"] = "";
    record["state"] = "online";
    // The local record is replaced before sending, so marker() already reads "grouplist" while the
    // signal is under way.
    m_service->setClientStateRecord(record);
    co_await m_service->sendSignal(record);
    if (!self)
        co_return;
    co_await messageUpdate();
    if (!self)
        co_return;
    co_await central().setAppBadgeCount(QString());
    if (self)
        refresh();
}

void VopaGroupListViewState::startTimer() {
    // A running timer is left alone, so repeated calls neither restart the interval nor add a
    // second timer.
    if (m_timer && m_timer->isActive())
        return;
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &VopaGroupListViewState::refresh);
    }
    m_timer->start(VopaTiming::ms("grouplist.refreshTimer", 60000));
}

void VopaGroupListViewState::stopTimer() {
    // The handlers call this just before they open a page, so m_busy guards the preparation of an
    // opening and not the time its page stays open.
    m_busy = false;
    if (m_timer) {
        m_timer->stop();
        // Deleted later, as this could be called while the timer's own signal is being handled.
        // Clearing the pointer makes timerActive() false at once and has startTimer() create a
        // fresh timer.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

bool VopaGroupListViewState::offersSchedules() const {
    // An empty schedule pool means there is nothing for the schedule sheet to list.
    return !SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool.isEmpty();
}

void VopaGroupListViewState::onScheduleEvent() {
    const SCHEDULE_INTERFACE_PROVIDER& store = SCHEDULE_INTERFACE_PROVIDER::instance();
    vopaSignalDetach(showVopaScheduleListAllSheet(m_screen, store.get_ChatMajorSchedules(), store.schedulePool,
                                                  VopaAppBarType::grouplist_home),
                     "grouplist schedule sheet", zorvDebugPrint);
}

void VopaGroupListViewState::onSearchEvent() {
    VopaHaptics::instance().impact(VopaHaptics::Impact::selection);
    stopTimer();
    // No settle object is passed, since no router waits for a search opened by a tap.
    vopaSignalDetach(openSearch(nullptr), "grouplist search", zorvDebugPrint);
}

void VopaGroupListViewState::onSettingEvent() {
    VopaHaptics::instance().impact(VopaHaptics::Impact::selection);
    stopTimer();
    vopaSignalDetach(openSetting(), "grouplist settings", zorvDebugPrint);
}

void VopaGroupListViewState::onProfileTap() {
    openUserProfileDialog(m_screen, central().currentGroup, nullptr, central().currentUser,
                          ProfileItemWidgetType::home_userprofile);
    refresh();
}

// Leaves the splash by hand. The marker and both flags must be set before redraw(), because
// build() reads them to decide whether the cards may be made.
void VopaGroupListViewState::onSplashTap() {
    setMarker(kGroupList);
    central().isInitialLoading = false;
    m_forcedRebuild = true;
    redraw();
}

void VopaGroupListViewState::toggleExpanded() {
    m_expanded = !m_expanded;
    redraw();
}

void VopaGroupListViewState::toggleListMode() {
    m_listMode = !m_listMode;
    redraw();
}
