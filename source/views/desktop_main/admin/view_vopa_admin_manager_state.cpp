/*
 * Holds the data behind the administration page: it loads members and rooms, builds one shared row
 * object per member, and gives each open sheet a filtered list of those rows. A reload runs
 * through infomation_update into reloadOnce; a grid registers through onGridLoaded, and
 * _onSearchChanged then fills it. Edits go to the server through onCellChanged and closeRoomChip,
 * and a refused one ends in REFRESH_ALL. openSheets, sheetColors, gridColumns, gridRows and
 * gridStateManagers are matched by tab index, so they must be changed together. Code after a
 * co_await checks a QPointer first, because the page may be gone by then.
 */
#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_our_room_members.h"
#include "models/model_room_calls.h"
#include "models/model_user_lists.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_window_channel.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_search.h"

#include <QCoroSignal>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace {
using Json = nlohmann::ordered_json;

std::string s(const QString& t) { return t.toStdString(); }

// Missing and null both give an empty text; a value that is not a string comes back as its JSON
// text, so the number 3 gives "3".
QString jsonText(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

void addOnce(QStringList& set, const QString& name) {
    if (!set.contains(name))
        set.append(name);
}

QStringList sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

// A random colour at 10% over the white of a plain row.
QColor updateTint() {
    const QColor c = VopaColors::geRandomColor();
    // Moves a channel nine tenths of the way to white: 0 becomes 255 - 25 = 230, and 255 stays
    // 255.
    auto mix = [](int channel) { return 255 + (channel - 255) / 10; };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

} // namespace

const QColor LayoutAdminManagerViewState::kSelectedTab = QColor(0xFF, 0xFF, 0xFF);
const QColor LayoutAdminManagerViewState::kOtherTab = QColor(0xEF, 0xEF, 0xEF);

namespace {
// The user types the page shows as words; any other word goes back as "4", any other code shows "기타".
const std::array<std::pair<const char*, const char*>, 3> kTypeWords{
    {{"1", "교직원"}, {"2", "학생"}, {"3", "일반"}}};
} // namespace

QString adminTypeCodeOfWord(const QString& word) {
    for (const auto& [code, name] : kTypeWords)
        if (word == QString::fromUtf8(name))
            return QString::fromLatin1(code);
    return QStringLiteral("4");
}

QString adminTypeWordOfCode(const QString& code) {
    for (const auto& [c, name] : kTypeWords)
        if (code == QLatin1String(c))
            return QString::fromUtf8(name);
    return QStringLiteral("기타");
}

Json adminCellUpdateRecord(const User& editor, const Json& userinfo, const QString& key, const QString& oldValue,
                           const QString& newValue, const QDateTime& now) {
    // The grid shows the type as a word while the record carries a code, so "학생" goes out as "2".
    const QString value = key == QLatin1String("usertype") ? adminTypeCodeOfWord(newValue) : newValue;
    Json record = Json::object();
    record["editor"] = s(editor.userCode);
    record["groupcode"] = s(editor.groupCode);
    record["usercode"] = s(jsonText(userinfo, "usercode"));
    record["message"] = s(jsonText(userinfo, "message"));
    // Both values travel under the column key: an edit of "userdept" sends "old_userdept" and
    // "userdept".
    record[s(QStringLiteral("old_") + key)] = s(oldValue);
    record[s(key)] = s(value);
    // Qt keeps milliseconds only, so the microsecond digits never appear.
    record["usermodifytime"] = s(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    return record;
}

AdminGridRowPtr adminMemberRow(User& user, QHash<QString, QString>* dates) {
    // Many members share their dates; each distinct one is formatted once per build.
    const auto date = [dates](const QString& at) {
        // Without a cache each date is formatted on its own.
        if (!dates)
            return getDateTimeFormatStringKRForAdmin(at);
        auto it = dates->constFind(at);
        if (it == dates->constEnd())
            it = dates->insert(at, getDateTimeFormatStringKRForAdmin(at));
        return *it;
    };
    // Cleared in the caller's record, not just in the cell, so that the copy taken by setUser
    // below agrees with the list the user came from.
    if (user.usernumber == QLatin1String("null"))
        user.usernumber.clear();
    auto row = std::make_shared<AdminGridRow>();
    row->key = user.userCode + user.userName;
    row->cells = {{QStringLiteral("usercode"), user.userCode},
                  {QStringLiteral("username"), user.userName},
                  {QStringLiteral("usertype"), adminTypeWordOfCode(user.userType)},
                  {QStringLiteral("userdept"), user.userdept},
                  {QStringLiteral("userduty"), user.userduty},
                  {QStringLiteral("subject"), user.subject},
                  {QStringLiteral("usergrade"), user.usergrade},
                  {QStringLiteral("userclass"), user.userclass},
                  {QStringLiteral("usernumber"), user.usernumber},
                  {QStringLiteral("room"), user.userroomour},
                  {QStringLiteral("insertdate"), date(user.userinserttime)},
                  {QStringLiteral("modifydate"), date(user.usermodifytime)}};
    // Takes a copy of the user, sets the temporary flag and raises the revision, which filling
    // `cells` directly did not do.
    row->setUser(user);
    return row;
}

// An invite row has no user and no "room" cell; openGridContextMenu and _onSearchChanged both test
// for that.
AdminGridRowPtr adminInviteRow(const InviteCode& code) {
    auto row = std::make_shared<AdminGridRow>();
    row->key = code.usercode + code.invitationname;
    row->cells = {{QStringLiteral("usercode"), code.usercode},
                  {QStringLiteral("username"), code.invitationname},
                  {QStringLiteral("subject"), code.subject},
                  {QStringLiteral("usergrade"), code.usergrade},
                  {QStringLiteral("userclass"), code.userclass},
                  {QStringLiteral("usernumber"),
                   code.usernumber == QLatin1String("null") ? QString() : code.usernumber},
                  {QStringLiteral("code"), code.invitationcode},
                  {QStringLiteral("insertdate"), getDateTimeFormatStringKRForAdmin(code.insertdate)}};
    // This map is what userinfo() gives for a row without a user.
    row->inviteinfo = code.toJson();
    return row;
}

LayoutAdminManagerViewState::LayoutAdminManagerViewState(QObject* parent)
    : QObject(parent), searchController(new VopaTextController(this)), nameController(new VopaTextController(this)),
      typeController(new VopaTextController(this)), deptController(new VopaTextController(this)),
      dutyController(new VopaTextController(this)), subjectController(new VopaTextController(this)),
      gradeController(new VopaTextController(this)), classController(new VopaTextController(this)),
      numberController(new VopaTextController(this)) {
    // Offered even when no member has the type; reloadOnce adds the types it finds to this set.
    userTypeNameSet = {QStringLiteral("교직원"), QStringLiteral("학생"), QStringLiteral("일반")};
    staffSheetHeaders = {QStringLiteral("부서"),      QStringLiteral("이름"),        QStringLiteral("담당업무"),
                         QStringLiteral("담임반"),    QStringLiteral("과목"),        QStringLiteral("전년도 부서"),
                         QStringLiteral("전년도 담당업무")};
    studentSheetHeaders = {QStringLiteral("학년"), QStringLiteral("반"),      QStringLiteral("번호"),
                           QStringLiteral("이름"), QStringLiteral("작년 반"), QStringLiteral("작년 번호")};
}

LayoutAdminManagerViewState::~LayoutAdminManagerViewState() { dispose(); }

void LayoutAdminManagerViewState::start(VopaWindowChannel* channel) {
    VOPA_INTERFACE = &VOPA_INTERFACE_INSTANCE;
    socketService = &VOPA_SOCKETSERVICE_INSTANCE();
    // `self` is a parameter, not a capture: parameters are moved into the coroutine's frame, while
    // the captures of this temporary lambda would be gone after the first suspension.
    [](QPointer<LayoutAdminManagerViewState> self) -> QCoro::Task<void> {
        co_await self->infomation_update();
        if (!self)
            co_return;
        self->treeController.expandNode(vopa_tree::TreeNodeKey::value(QStringLiteral("tree_main")));
        // Opened only after the first load, so that the sheet's columns and rows are built from
        // filled lists.
        self->openAllContentsSheet();
    }(this);
    if (channel) {
        m_channel = channel;
        // Kept so that handBackHandler can put it back when the page closes.
        m_previousHandler = channel->handler();
        QPointer<LayoutAdminManagerViewState> self(this);
        // The handler is stored in the channel, which may outlive this object; the QPointer turns
        // a late call into no answer.
        channel->setHandler([self](const QString& call, qint64 from) -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            return self->_handleMethodCallback(call, from);
        });
    }
    treeTabTitles << getLocalizedLabel(QStringLiteral("public_chatlist"));
    treeTabController = std::make_shared<AdminTabController>();
    treeTabController->length = 1;
    // This controller has no listener; _initializeTabController puts one that has in its place
    // when a sheet is opened.
    sheetTabController = std::make_shared<AdminTabController>();
    sheetTabController->length = int(openSheets.size());
}

void LayoutAdminManagerViewState::afterFirstFrame(QWidget* context) {
    if (socketService)
        [](VOPA_SOCKETSERVICE_PROVIDER* service) -> QCoro::Task<void> {
            co_await orvaneSignal_for_SubWindow(*service, QStringLiteral("admin_manager_view"));
        }(socketService);
    if (context)
        currentScreenContext = context;
}

void LayoutAdminManagerViewState::dispose() {
    // The destructor calls this as well, so an earlier dispose must make the second one do
    // nothing.
    if (!mounted)
        return;
    mounted = false;
    handBackHandler();
}

void LayoutAdminManagerViewState::handBackHandler() {
    // Giving the frame's handler back keeps the other windows' calls answered once the page is gone.
    if (m_channel) {
        m_channel->setHandler(m_previousHandler);
        // Forgetting the channel keeps a second call from overwriting a handler that someone else
        // has set since.
        m_channel = nullptr;
    }
    m_previousHandler = nullptr;
}

// Whatever the call says, it only causes a redraw; the empty result leaves it unanswered.
std::optional<QString> LayoutAdminManagerViewState::_handleMethodCallback(const QString& call, qint64 fromWindowId) {
    zorvDebugPrint(QStringLiteral("_handleMethodCallback() / call: ") + call + QStringLiteral(" fromWindowId:") +
                   QString::number(fromWindowId));
    redraw();
    return std::nullopt;
}

void LayoutAdminManagerViewState::redraw() {
    if (mounted)
        emit changed();
}

// Merges overlapping requests. If B and C ask while A is loading, they only set m_reloadAgain and
// wait; A then runs reloadOnce once more, and reloadsIdle releases both. Each caller therefore
// resumes after a load that began no earlier than its request.
QCoro::Task<void> LayoutAdminManagerViewState::infomation_update() {
    QPointer<LayoutAdminManagerViewState> self(this);
    if (m_reloading) {
        // One run follows the running one, however many were asked for meanwhile.
        m_reloadAgain = true;
        co_await qCoro(this, &LayoutAdminManagerViewState::reloadsIdle);
        co_return;
    }
    m_reloading = true;
    do {
        // Cleared before the load, so a request that arrives during it is still seen by the loop
        // condition.
        m_reloadAgain = false;
        co_await reloadOnce();
        if (!self)
            co_return;
    } while (m_reloadAgain);
    // Must come before the signal: a waiter that asks for another reload as it resumes would
    // otherwise queue behind a run that has already ended.
    m_reloading = false;
    emit reloadsIdle();
}

QCoro::Task<void> LayoutAdminManagerViewState::reloadOnce() {
    QPointer<LayoutAdminManagerViewState> self(this);
    ++m_reloadRuns;
    const QString g = VOPA_INTERFACE_INSTANCE.signedInUser().groupCode;
    // 1. 2.
    deptNames.clear();
    userTypeNames.clear();
    subjectNames.clear();
    // Emptied because setGridContextFunctionSetup only appends missing entries; old columns and
    // rows would otherwise stay in place.
    gridColumns.clear();
    memberRows.clear();
    gridRows.clear();
    ourRooms.clear();
    groupUsers.clear();

    // 3. 4.
    UserList users = co_await getGroupUserList2(g);
    if (!self)
        co_return;
    const UserList temps = co_await getGroupUserListTemp2(g);
    if (!self)
        co_return;
    QSet<QString> codes;
    for (const UserPtr& u : users)
        codes.insert(u->userCode);
    // Adds the temporary users whose code is not listed yet. Each added code joins the set, so a
    // code repeated among the temporary users is taken once, and the set later given to
    // assignOurRoomMembers includes them.
    for (const UserPtr& t : temps)
        if (t && !codes.contains(t->userCode)) {
            codes.insert(t->userCode);
            users.append(t);
        }

    // 5. 6.
    const QList<RoomMain> rooms = co_await admin_getRoomInfomationForGroup(g);
    if (!self)
        co_return;
    const UserList memberships = co_await getUserListRoomAllGroupByRoomType(g);
    if (!self)
        co_return;

    // 7. 8.
    QList<RoomMainPtr> our;
    our.reserve(rooms.size());
    for (const RoomMain& r : rooms)
        our.append(std::make_shared<RoomMain>(r));
    // Stable, so rooms with the same name keep the order in which they were received.
    std::stable_sort(our.begin(), our.end(),
                     [](const RoomMainPtr& a, const RoomMainPtr& b) { return a->roomName < b->roomName; });
    assignOurRoomMembers(our, memberships, codes, temps);
    // Sorting needs the members that assignOurRoomMembers has just filled in.
    for (const RoomMainPtr& room : std::as_const(our))
        room->memberSort();

    // 9. 10. A student's department and subject are not offered.
    for (const UserPtr& u : std::as_const(users)) {
        const bool student = u->userType == QLatin1String("2");
        // The name sets are not emptied by a reload, so a name once collected stays among the
        // choices.
        if (!student)
            addOnce(deptNameSet, u->userdept);
        addOnce(userTypeNameSet, getUserTypeCodeName(*u));
        if (!student)
            addOnce(subjectNameSet, u->subject);
    }
    deptNames = sorted(deptNameSet);
    userTypeNames = sorted(userTypeNameSet);
    subjectNames = sorted(subjectNameSet);

    // 11. 12. 13.
    ourRooms = our;
    // Must be set before the next line, since setGridRows builds the row objects from groupUsers.
    groupUsers = sortUsersByType(users);
    memberRows = setGridRows(0, true);
    // Room names are part of the cached search text, but a renamed room does not raise a row's
    // revision; the new generation makes refreshSearchCache rebuild the text.
    ++m_roomGeneration;
    // Comes last, when rooms, users and rows belong to the same load.
    redraw();
}

// Empties the tabs at once and reloads in a coroutine of its own that nobody awaits. Awaiting
// REFRESH_ALL therefore does not mean that the reload has finished or that the tabs are back.
QCoro::Task<void> LayoutAdminManagerViewState::REFRESH_ALL() {
    // Copied first, because resetAllContent empties both.
    const QList<TapInfo> kept = openSheets;
    const int keptIndex = currentSheetIndex;
    resetAllContent();
    [](QPointer<LayoutAdminManagerViewState> self, QList<TapInfo> kept, int keptIndex) -> QCoro::Task<void> {
        co_await self->infomation_update();
        // With no sheets before, there are none to reopen, and the clamp below would get an upper
        // bound of -1.
        if (!self || kept.isEmpty())
            co_return;
        self->openSheets.clear();
        self->sheetColors.clear();
        for (TapInfo sheet : kept) {
            self->bottomStatusText.clear();
            // A reopened sheet gets a fresh id, just like a newly opened one.
            sheet.id = self->m_nextSheetId++;
            self->openSheets.append(sheet);
            // Runs after the append, because the new controller takes its length from openSheets.
            self->_initializeTabController();
            for (QColor& c : self->sheetColors)
                c = kOtherTab;
            self->sheetColors.append(kSelectedTab);
        }
        if (self->sheetTabController && self->mounted) {
            const int at = std::clamp(keptIndex, 0, int(self->openSheets.size()) - 1);
            self->sheetTabController->animateTo(at);
            self->currentSheetIndex = at;
            self->setGridRowsCheckState();
            self->paintTabs(at);
            self->update_BottomStatusBar();
        }
    }(this, kept, keptIndex);
    co_return;
}

// Leaves gridColumns and gridRows alone; the reload that REFRESH_ALL starts next empties them in
// reloadOnce.
void LayoutAdminManagerViewState::resetAllContent() {
    openSheets.clear();
    sheetColors.clear();
    gridStateManagers.clear();
    currentSheetIndex = 0;
    _initializeTabController();
}

// Keeps at most one sheet of all members: an open one is selected instead of adding another.
void LayoutAdminManagerViewState::openAllContentsSheet() {
    zorvDebugPrint(QStringLiteral("openAllContentsSheet()"));
    if (!mounted)
        return;
    for (int i = 0; i < openSheets.size(); ++i)
        if (openSheets.at(i).kind == AdminSheetKind::allMembers) {
            selectSheet(i);
            redraw();
            return;
        }
    bottomStatusText.clear();
    TapInfo sheet{sheetTitles.allMembers, QString(), AdminSheetKind::allMembers, {}, m_nextSheetId++};
    openSheets.append(sheet);
    _initializeTabController();
    for (QColor& c : sheetColors)
        c = kOtherTab;
    sheetColors.append(kSelectedTab);
    // Matches the index _initializeTabController chose by default, the last sheet.
    currentSheetIndex = int(openSheets.size()) - 1;
    redraw();
}

void LayoutAdminManagerViewState::openRoomSheet(const RoomMainPtr& room) {
    if (!room || !mounted)
        return;
    // Found by code: two rooms of one name are two sheets.
    for (int i = 0; i < openSheets.size(); ++i)
        if (openSheets.at(i).kind == AdminSheetKind::room && openSheets.at(i).roomcode == room->roomCode) {
            selectSheet(i);
            redraw();
            return;
        }
    bottomStatusText.clear();
    openSheets.append(TapInfo{room->roomName, room->roomCode, AdminSheetKind::room, {}, m_nextSheetId++});
    _initializeTabController();
    for (QColor& c : sheetColors)
        c = kOtherTab;
    sheetColors.append(kSelectedTab);
    currentSheetIndex = int(openSheets.size()) - 1;
    redraw();
}

// Does not look for an open sheet of its kind, so each call adds one, which carries its list of
// codes with it.
void LayoutAdminManagerViewState::openInviteCodesSheet() {
    if (!mounted)
        return;
    openSheets.append(
        TapInfo{sheetTitles.newInviteCodes, QString(), AdminSheetKind::newInviteCodes, inviteCodeListResult, m_nextSheetId++});
    _initializeTabController();
    for (QColor& c : sheetColors)
        c = kOtherTab;
    sheetColors.append(kSelectedTab);
    currentSheetIndex = int(openSheets.size()) - 1;
    redraw();
}

// Replaces the controller, since its length is set when it is made. A negative index means the
// last sheet and one too large is lowered: with three sheets, -1 and 5 both give 2, and 0 stays 0.
// No sheets gives 0.
void LayoutAdminManagerViewState::_initializeTabController(int currentIdx) {
    const int n = int(openSheets.size());
    auto ctrl = std::make_shared<AdminTabController>();
    ctrl->length = n;
    ctrl->index = n > 0 ? (currentIdx < 0 ? n - 1 : std::min(currentIdx, n - 1)) : 0;
    // The listener is stored in the controller itself; a shared pointer in it would form a cycle
    // and keep the controller alive for good.
    std::weak_ptr<AdminTabController> weak = ctrl;
    QPointer<LayoutAdminManagerViewState> self(this);
    ctrl->listener = [self, weak] {
        const auto c = weak.lock();
        if (!self || !c)
            return;
        self->currentSheetIndex = c->index;
        self->paintTabs(c->index);
        self->redraw();
    };
    sheetTabController = ctrl;
}

void LayoutAdminManagerViewState::paintTabs(int selected) {
    for (int i = 0; i < sheetColors.size(); ++i)
        sheetColors[i] = i == selected ? kSelectedTab : kOtherTab;
}

// An index outside the sheets changes nothing, nor does a call before start has made the
// controller.
void LayoutAdminManagerViewState::selectSheet(int index) {
    if (!sheetTabController || index < 0 || index >= openSheets.size())
        return;
    sheetTabController->animateTo(index);
    currentSheetIndex = index;
    // Member rows are shared between sheets, so a mark left from one sheet would appear and be
    // counted in the next. The status text is worked out after this for the same reason.
    setGridRowsCheckState();
    paintTabs(index);
    update_BottomStatusBar();
}

void LayoutAdminManagerViewState::onTabTapped(int index) {
    zorvDebugPrint(QStringLiteral("onTap_value:") + QString::number(index));
    if (!mounted || index < 0 || index >= openSheets.size())
        return;
    setGridRowsCheckState();
    // Sets the index directly, where selectSheet goes through animateTo.
    if (sheetTabController)
        sheetTabController->index = index;
    currentSheetIndex = index;
    paintTabs(index);
    update_BottomStatusBar();
}

// Takes the same index out of each per-tab list, so the sheets behind the closed one keep their
// own columns, rows and grid, then goes to the first sheet.
void LayoutAdminManagerViewState::deleteTab(int index) {
    if (openSheets.isEmpty() || index < 0 || index >= openSheets.size()) {
        redraw();
        return;
    }
    // Columns, rows and grids are added only when a sheet is set up or loaded, so these lists can
    // be shorter than openSheets.
    if (index < gridColumns.size())
        gridColumns.removeAt(index);
    if (index < gridRows.size())
        gridRows.removeAt(index);
    openSheets.removeAt(index);
    sheetColors.removeAt(index);
    if (index < gridStateManagers.size())
        gridStateManagers.removeAt(index);
    currentSheetIndex = 0;
    _initializeTabController(0);
    paintTabs(0);
    // A search is applied to the sheet in front only, so the first sheet may still show the result
    // of an older text.
    _onSearchChanged(0);
    update_BottomStatusBar();
}

AdminSheetKind LayoutAdminManagerViewState::sheetKind(int index) const {
    // An index outside the sheets counts as allMembers, so this result alone does not prove that
    // the sheet exists.
    return index >= 0 && index < openSheets.size() ? openSheets.at(index).kind : AdminSheetKind::allMembers;
}

RoomMainPtr LayoutAdminManagerViewState::ourRoom(const QString& roomcode) const {
    for (const RoomMainPtr& r : ourRooms)
        if (r->roomCode == roomcode)
            return r;
    return nullptr;
}

RoomMainPtr LayoutAdminManagerViewState::sheetRoom(int index) const {
    if (sheetKind(index) != AdminSheetKind::room)
        return nullptr;
    // The kind `room` also proves that the index is in range, because sheetKind gives allMembers
    // for any other index.
    return ourRoom(openSheets.at(index).roomcode);
}

// Must run for a sheet before its grid can show rows: _onSearchChanged hands rows over only when
// gridRows has an entry for the index.
void LayoutAdminManagerViewState::setGridContextFunctionSetup(int index) {
    if (index < 0 || index >= openSheets.size())
        return;
    // Fills the gap up to the index: with one entry and index 3, it adds those for 1, 2 and 3.
    // Existing entries are kept, so new choices show only after the list was emptied.
    while (gridColumns.size() <= index)
        gridColumns.append(setGridColumns(int(gridColumns.size())));
    while (gridRows.size() <= index)
        gridRows.append(setGridRows(int(gridRows.size())));
    selectedUsers.clear();
}

AdminGridColumns LayoutAdminManagerViewState::setGridColumns(int index) {
    zorvDebugPrint(QStringLiteral("setGridColumns"));
    // Building columns also clears the check marks of the member rows.
    setGridRowsCheckState();
    using C = AdminGridColumn;
    using R = AdminGridColumn::Renderer;
    if (sheetKind(index) == AdminSheetKind::newInviteCodes) {
        // The three flags of each column are editable, hasMenu and sortable, in that order. Only
        // the name can be edited here.
        return {
            C{QStringLiteral("username"), QStringLiteral("이름"), C::Kind::text, {}, true, true, true, R::grid},
            C{QStringLiteral("subject"), QStringLiteral("과목"), C::Kind::text, {}, false, false, true, R::grid},
            C{QStringLiteral("usergrade"), QStringLiteral("학년"), C::Kind::text, {}, false, false, true, R::gridZeroEmpty},
            C{QStringLiteral("userclass"), QStringLiteral("반"), C::Kind::text, {}, false, false, true, R::gridZeroEmpty},
            C{QStringLiteral("usernumber"), QStringLiteral("번호"), C::Kind::text, {}, false, false, true, R::gridZeroEmpty},
            C{QStringLiteral("code"), QStringLiteral("코드"), C::Kind::text, {}, false, false, true, R::grid},
            C{QStringLiteral("insertdate"), getLocalizedLabel(QStringLiteral("creation_date")), C::Kind::text, {}, false,
              false, true, R::grid},
        };
    }
    // The select columns take the names collected up to this call. The room column is not edited
    // as text; it changes through its pop-up and chips.
    return {
        C{QStringLiteral("username"), QStringLiteral("이름"), C::Kind::text, {}, true, true, true, R::name},
        C{QStringLiteral("usertype"), QStringLiteral("유형"), C::Kind::select, userTypeNames, true, true, true, R::text},
        C{QStringLiteral("userdept"), QStringLiteral("부서"), C::Kind::select, deptNames, true, true, true, R::text},
        C{QStringLiteral("userduty"), QStringLiteral("업무"), C::Kind::text, {}, true, true, true, R::text},
        C{QStringLiteral("subject"), QStringLiteral("과목"), C::Kind::select, subjectNames, true, true, true, R::text},
        C{QStringLiteral("usergrade"), QStringLiteral("학년"), C::Kind::text, {}, true, true, true, R::zeroEmpty},
        C{QStringLiteral("userclass"), QStringLiteral("반"), C::Kind::text, {}, true, true, true, R::zeroEmpty},
        C{QStringLiteral("usernumber"), QStringLiteral("번호"), C::Kind::text, {}, true, true, true, R::zeroEmpty},
        C{QStringLiteral("room"), QStringLiteral("우리의 방 - 검색어:'우리의_방', '우리의방', '채팅방'"), C::Kind::text, {},
          false, false, false, R::roomChips},
        C{QStringLiteral("insertdate"), QStringLiteral("등록일"), C::Kind::text, {}, false, true, true, R::text},
        C{QStringLiteral("modifydate"), QStringLiteral("수정일"), C::Kind::text, {}, false, true, true, R::text},
    };
}

// With isInit it makes new row objects from groupUsers and ignores the index. Otherwise it returns
// a sheet's full list, before any search; for member and room sheets it reuses the objects in
// memberRows, which is what makes a mark or an edit show in each of them.
AdminGridRows LayoutAdminManagerViewState::setGridRows(int index, bool isInit) {
    AdminGridRows out;
    if (isInit) {
        out.reserve(groupUsers.size());
        // Shared by the rows of this one build, so a repeated date is formatted once.
        QHash<QString, QString> dates;
        for (const UserPtr& u : std::as_const(groupUsers))
            if (u && u->resultcode != QLatin1String("1"))
                if (AdminGridRowPtr row = adminMemberRow(*u, &dates))
                    out.append(row);
        return out;
    }
    if (index < 0 || index >= openSheets.size())
        return out;
    const TapInfo& sheet = openSheets.at(index);
    if (sheet.kind == AdminSheetKind::newInviteCodes) {
        // Invite rows belong to one sheet and are built again on each call, so a mark on an
        // earlier object is not carried over.
        for (const InviteCode& code : sheet.inviteCodes)
            out.append(adminInviteRow(code));
        return out;
    }
    // The code index is kept while the member rows are the same list (every keystroke asks for it).
    if (m_rowsIndexed.constData() != memberRows.constData() || m_rowsIndexed.size() != memberRows.size()) {
        m_rowByCode.clear();
        m_rowByCode.reserve(memberRows.size());
        for (const AdminGridRowPtr& r : std::as_const(memberRows)) {
            const QString code = r->cell(QStringLiteral("usercode"));
            // When two rows have the same code, the first one stays in the index.
            if (!m_rowByCode.contains(code))
                m_rowByCode.insert(code, r);
        }
        // The copy shares its buffer with memberRows, so the pointers compared above stay equal
        // until that list is changed or replaced. It also keeps the old buffer alive, so a new
        // list cannot turn up at the same address and be taken for the old one.
        m_rowsIndexed = memberRows;
    }
    const QHash<QString, AdminGridRowPtr>& byCode = m_rowByCode;
    if (sheet.kind == AdminSheetKind::allMembers) {
        out.reserve(groupUsers.size());
        // Follows the order of groupUsers, sorted by type; a user who got no row is passed over.
        for (const UserPtr& u : std::as_const(groupUsers))
            if (const AdminGridRowPtr r = byCode.value(u->userCode))
                out.append(r);
        return out;
    }
    // A room that is gone after a reload shows no rows.
    if (const RoomMainPtr room = ourRoom(sheet.roomcode))
        for (const UserPtr& m : std::as_const(room->members))
            if (const AdminGridRowPtr r = byCode.value(m->userCode))
                out.append(r);
    return out;
}

void LayoutAdminManagerViewState::setGridRowsCheckState() {
    if (!mounted)
        return;
    // Clearing memberRows is enough for all member and room sheets, since they show these same
    // objects.
    for (const AdminGridRowPtr& r : std::as_const(memberRows))
        r->checked = false;
    for (const QPointer<AdminGridModel>& m : std::as_const(gridStateManagers))
        if (m)
            m->notifyListeners();
}

void LayoutAdminManagerViewState::update_BottomStatusBar() {
    // Rows of a sheet that was closed do not count (the reload empties them later).
    if (currentSheetIndex >= 0 && currentSheetIndex < openSheets.size() && currentSheetIndex < gridRows.size() &&
        !gridRows.at(currentSheetIndex).isEmpty()) {
        // These are the rows that passed the search, so both numbers follow it: two marks among 30
        // shown rows give "2 / 30".
        const AdminGridRows& rows = gridRows.at(currentSheetIndex);
        const auto checked = std::count_if(rows.cbegin(), rows.cend(), [](const AdminGridRowPtr& r) { return r->checked; });
        bottomStatusText = QString::number(checked) + QStringLiteral(" / ") + QString::number(rows.size());
    } else {
        bottomStatusText.clear();
    }
    redraw();
}

// Registers the grid of a tab; repeating it for an index replaces the grid noted there.
void LayoutAdminManagerViewState::onGridLoaded(int index, AdminGridModel* manager) {
    zorvDebugPrint(QStringLiteral("onLoaded"));
    if (index < 0 || !manager)
        return;
    // Grids can load in any order, so the places of those not loaded yet are filled with null,
    // which the loops over this list skip.
    while (gridStateManagers.size() <= index)
        gridStateManagers.append(nullptr);
    gridStateManagers[index] = manager;
    // This is also how the grid gets its first rows, already filtered by the text in the search
    // field.
    _onSearchChanged(index);
}

// The count is taken from the rows themselves; `checked` is only logged.
void LayoutAdminManagerViewState::onRowChecked(bool checked) {
    zorvDebugPrint(QStringLiteral("setGridContextFunctionSetup() : onRowChecked ") +
                   (checked ? QStringLiteral("true") : QStringLiteral("false")));
    if (mounted)
        update_BottomStatusBar();
}

void LayoutAdminManagerViewState::openGridContextMenu(int index, QPoint globalPosition) {
    // Cleared before the early returns, so an earlier selection does not linger when no menu
    // opens.
    selectedUsers.clear();
    if (index < 0 || index >= gridRows.size())
        return;
    AdminGridRows checked;
    // gridRows holds what passed the search, so a checked row that is filtered out is not handed
    // to the menu.
    for (const AdminGridRowPtr& r : std::as_const(gridRows.at(index)))
        if (r->checked) {
            checked.append(r);
            // Copies, so that a change the menu makes to these users does not touch the rows' own
            // records.
            if (r->user)
                selectedUsers.append(std::make_shared<User>(*r->user));
        }
    if (checked.isEmpty() || sheetKind(index) == AdminSheetKind::newInviteCodes)
        return;
    if (gridContextMenu)
        gridContextMenu(globalPosition, selectedUsers, checked, index);
}

// Looks the user up in groupUsers by code and passes that record on. Nothing opens for a row whose
// code is not there, such as one from before a reload that dropped the user.
void LayoutAdminManagerViewState::openAddRoomPopup(int index, const AdminGridRowPtr& row, QPoint globalPosition) {
    zorvDebugPrint(QStringLiteral("방 추가 :  타이니 방추가 영역에서의 더블탭다운. onDoubleTapDown()"));
    if (!row)
        return;
    const QString code = row->usercode();
    UserPtr user;
    for (const UserPtr& u : std::as_const(groupUsers))
        if (u->userCode == code) {
            user = u;
            break;
        }
    if (!user)
        return;
    Json map = Json::object();
    map["tabid"] = index;
    map["userinfo"] = user->toJson();
    const RoomMainPtr room = sheetRoom(index);
    // Null on a sheet that is not a room's, and also when the room is gone after a reload.
    map["thisroom"] = room ? room->toJson() : Json();
    if (addRoomPopup)
        addRoomPopup(globalPosition, map);
}

// The grid has already taken the new value when this runs; the server is told afterwards. The row
// and texts are passed by value, so the coroutine keeps them alive across its awaits even if a
// reload replaces the row lists.
QCoro::Task<void> LayoutAdminManagerViewState::onCellChanged(int index, AdminGridRowPtr row, QString key,
                                                             QString oldValue, QString newValue) {
    QPointer<LayoutAdminManagerViewState> self(this);
    if (!row)
        co_return;
    zorvDebugPrint(QStringLiteral("setGridContextFunctionSetup() : onChanged event: ") + key + QStringLiteral(" ") +
                   oldValue + QStringLiteral(" -> ") + newValue + QStringLiteral(" updated:") +
                   (row->updated ? QStringLiteral("true") : QStringLiteral("false")));
    // The cell already holds the new text, but the row's user record is still the old one; the
    // code and message are read from it.
    const Json record = adminCellUpdateRecord(VOPA_INTERFACE_INSTANCE.signedInUser(), row->userinfo(), key, oldValue,
                                              newValue, VopaClock::instance().now());
    const QString usercode = QString::fromStdString(record["usercode"].get<std::string>());
    HttpFields fields;
    fields.append({QString::fromLatin1("userinfo"), QString::fromStdString(record.dump(-1, ' ', false))});
    const std::optional<Json> answer = co_await updateUserInformation(fields);
    if (!self)
        co_return;
    Q_UNUSED(index);
    if (!answer) {
        // The server kept the old value: say so and show the server's state again.
        if (showSnack)
            showSnack(QStringLiteral("변경 사항을 저장하지 못했습니다."));
        co_await REFRESH_ALL();
        co_return;
    }
    for (const UserPtr& u : std::as_const(groupUsers))
        if (u->userCode == usercode) {
            // The row holds a copy of the user, so both have to change. Otherwise menus and
            // searches would go on using the old record; setUser also makes the cached search text
            // expire.
            u->setFromMap(record);
            row->setUser(*u);
            break;
        }
    if (mounted) {
        row->updated = true;
        row->updateTint = updateTint();
        // The same row can be shown by several sheets; a grid that does not show it ignores the
        // call.
        for (const QPointer<AdminGridModel>& m : std::as_const(gridStateManagers))
            if (m)
                m->rowChanged(row.get());
        update_BottomStatusBar();
    }
}

// Takes the member out of the room in the local data at once and returns the entry for the server
// together with the room. When the row, member or room cannot be found, it returns nothing and has
// changed nothing.
std::optional<std::pair<Json, RoomMainPtr>> LayoutAdminManagerViewState::takeOutOfRoom(int index, const AdminGridRowPtr& row,
                                                                                      const QString& roomcode) {
    if (!row)
        return std::nullopt;
    const QString usercode = row->usercode();
    UserPtr member;
    for (const UserPtr& u : std::as_const(groupUsers))
        if (u->userCode == usercode) {
            member = u;
            break;
        }
    const RoomMainPtr room = ourRoom(roomcode);
    if (!member || !room)
        return std::nullopt;
    // 1.
    room->members.removeIf([&](const UserPtr& u) { return u && u->userCode == usercode; });
    // 2.
    QStringList codes = row->cell(QStringLiteral("room")).split(u',', Qt::SkipEmptyParts);
    // From "12,15,20", taking out 15 leaves 12 and 20; a code listed twice goes completely.
    codes.removeAll(roomcode);
    member->userroomour = genStringListToCommaSequence(codes);
    // The cell and the row's copy of the user both hold the room list, so both are written. Each
    // write raises the revision, which drops the room's name from the cached search text.
    for (const AdminGridRowPtr& r : std::as_const(memberRows))
        if (r->usercode() == usercode) {
            r->setCell(QStringLiteral("room"), member->userroomour);
            r->setUser(*member);
            break;
        }
    // 3.
    auto dropFrom = [&](int at) {
        if (at < 0 || at >= gridRows.size())
            return;
        // The grid has its own list of rows, so cutting gridRows is not enough; the new list must
        // be given to the grid as well.
        gridRows[at].removeIf([&](const AdminGridRowPtr& r) { return r->usercode() == usercode; });
        if (at < gridStateManagers.size() && gridStateManagers.at(at))
            gridStateManagers.at(at)->setRows(gridRows.at(at));
    };
    const RoomMainPtr thisRoom = sheetRoom(index);
    // On the room's own sheet the row leaves that sheet. On another room's sheet the row stays
    // there, and it leaves the open sheet of the room it was taken out of.
    if (thisRoom && thisRoom->roomCode == roomcode) {
        dropFrom(index);
    } else if (sheetKind(index) == AdminSheetKind::room) {
        for (int i = 0; i < openSheets.size(); ++i)
            if (openSheets.at(i).kind == AdminSheetKind::room && openSheets.at(i).roomcode == roomcode)
                dropFrom(i);
    }
    for (const QPointer<AdminGridModel>& m : std::as_const(gridStateManagers))
        if (m)
            m->rowChanged(row.get());
    // 4.
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    Json entry = Json::object();
    entry["editor"] = s(me.userCode);
    entry["roomcode"] = s(roomcode);
    // The room list as it stands after the removal, so this must be filled in after step 2.
    entry["userroomour"] = s(member->userroomour);
    entry["groupcode"] = s(me.groupCode);
    entry["usercode"] = s(usercode);
    entry["del_yn"] = "Y";
    entry["message"] = s(member->message);
    // 5.
    update_BottomStatusBar();
    if (showSnack)
        showSnack(member->userName + QStringLiteral(" 을\n \"") + room->roomName + QStringLiteral("\" 방에서 내보냈습니다.."));
    return std::make_pair(entry, room);
}

// Changes the page first and asks the server second, so the chip disappears without waiting. If
// the server gives no reply, REFRESH_ALL loads its state again, which undoes the local change.
QCoro::Task<void> LayoutAdminManagerViewState::closeRoomChip(int index, AdminGridRowPtr row, QString roomcode) {
    QPointer<LayoutAdminManagerViewState> self(this);
    const std::optional<std::pair<Json, RoomMainPtr>> taken = takeOutOfRoom(index, row, roomcode);
    if (!taken)
        co_return;
    const Json entry = taken->first;
    // The request body is a list even for one member, so the single entry is wrapped in an array.
    const QString body = QString::fromStdString(Json::array({entry}).dump(-1, ' ', false));
    const std::optional<QString> reply = co_await updateUserRoomInformation(body, taken->second);
    if (!self)
        co_return;
    if (!reply) {
        if (showSnack)
            showSnack(QString::fromUtf8("방에서 내보내지 못했습니다."));
        co_await REFRESH_ALL();
        co_return;
    }
    removeMember({entry});
}

void LayoutAdminManagerViewState::refreshSearchCache(AdminGridRow& row) {
    // Both must match: the revision covers changes of this row, the generation a new list of
    // rooms.
    if (row.searchRevision == row.revision && row.searchGeneration == m_roomGeneration)
        return;
    QStringList names;
    // A code without a matching room adds no name, so such a room cannot be found by name.
    for (const QString& code : row.cell(QStringLiteral("room")).split(u',', Qt::SkipEmptyParts))
        if (const RoomMainPtr r = ourRoom(code))
            names << r->roomName;
    const QString n = names.join(u' ');
    QString text;
    if (row.user)
        text = VOPA_INTERFACE_INSTANCE.genSearchingTable(VOPA_INTERFACE_INSTANCE.currentGroup, *row.user);
    row.searchTextLower = (text + n).toLower();
    row.roomNamesLower = n.toLower().trimmed();
    // Noted last, together with the generation, to mark the texts above as current.
    row.searchRevision = row.revision;
    row.searchGeneration = m_roomGeneration;
}

// Works out again which rows of one sheet pass the search field's text and hands them to its grid.
// It does nothing until the grid has registered through onGridLoaded.
void LayoutAdminManagerViewState::_onSearchChanged(int index) {
    if (index < 0 || index >= gridStateManagers.size() || !gridStateManagers.at(index))
        return;
    AdminGridModel* manager = gridStateManagers.at(index);
    // The text is taken apart once here, not once per row.
    const AdminSearchQuery query(adminSearchTerms(searchController->text()));
    // Starts from the sheet's full list, not from the rows now shown, so shortening the query
    // brings rows back.
    const AdminGridRows all = setGridRows(index);
    AdminGridRows passing;
    if (query.isEmpty()) {
        passing = all;
    } else {
        passing.reserve(all.size());
        const auto log = [](const QString& alt) { zorvDebugPrint(QStringLiteral("negation: ") + alt); };
        for (const AdminGridRowPtr& r : all) {
            // Invite rows have no such cell, so with a query in the field their sheet keeps the
            // rows it already shows.
            if (!r->hasCell(QStringLiteral("room"))) {
                zorvDebugPrint(QStringLiteral("Error _onSearchChanged() ") +
                               QStringLiteral("the row has no room cell: ") + r->key);
                return;
            }
            // Must come before the subject is made, because the subject takes its texts from this
            // cache.
            refreshSearchCache(*r);
            const AdminSearchSubject subject{r->searchTextLower, r->roomNamesLower,
                                             [&r](const QString& key) -> std::optional<QString> {
                                                 const auto it = r->cells.constFind(key);
                                                 if (it == r->cells.constEnd())
                                                     return std::nullopt;
                                                 return *it;
                                             }};
            if (query.passes(subject, log))
                passing.append(r);
        }
    }
    bool reset = false;
    if (!gridRows.isEmpty() && index < gridRows.size()) {
        // gridRows and the grid must hold the same rows: the status text and the context menu read
        // the one, the user sees the other.
        gridRows[index] = passing;
        manager->setRows(passing);
        reset = true;
    }
    update_BottomStatusBar();
    // A reset has repainted every shown row already.
    if (!reset)
        manager->notifyListeners();
    else
        emit manager->headerDataChanged(Qt::Horizontal, 0, std::max(0, int(manager->columns().size()) - 1));
}

// Searches with the text as typed and only then puts the rewritten form into the controller:
// "a\nb" is searched first and stored as "a,b" afterwards. The result is what the field should
// show, or nothing when the typed text can stay.
std::optional<QString> LayoutAdminManagerViewState::onSearchFieldChanged(const QString& text) {
    searchController->setText(text);
    const std::optional<QString> rewritten = adminSearchRewrittenField(text);
    if (currentSheetIndex >= 0 && mounted)
        _onSearchChanged(currentSheetIndex);
    if (rewritten)
        searchController->setText(*rewritten);
    return rewritten;
}
