/*
 * Changes to group members are applied to the objects in memory first and sent as requests
 * afterwards. A menu context gathers the chosen users, their rows and the sheet, the menu entries
 * are picked from it, and the chosen command works on that same context. The commands edit the
 * shared user, room and row objects, tell the grid models, and build JSON entries which coroutines
 * send while m_pendingRequests counts the open requests. A membership or user-field request
 * without a reply ends in failed(). A removed member leaves the room's own member list only after
 * the reply has come.
 */
#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "models/model_room_calls.h"
#include "models/model_user_lists.h"
#include "models/vopa_chat_data.h"

#include <algorithm>

// The member commands of the grid menu and the room cell, and the membership, invite-code and
// user-field operations they share with the room tree.
namespace {
using Json = nlohmann::ordered_json;

// toStdString gives UTF-8, the encoding nlohmann::json expects in its strings.
std::string s(const QString& t) { return t.toStdString(); }

// A missing key and a value that is not a string both give an empty text, so callers cannot tell
// the two apart and need no type check of their own.
QString text(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QString jsonText(const QList<Json>& entries) {
    return QString::fromStdString(Json(entries).dump(-1, ' ', false));
}

// The entry takes userroomour as it stands at the call, so callers must change the user's room
// list first. `del` is "N" for joining and "Y" for leaving, and an empty groupcode falls back to
// the group of the signed-in user.
Json membershipEntry(const User& me, const QString& roomcode, const User& user, const char* del,
                     const QString& groupcode = QString()) {
    Json entry = Json::object();
    entry["editor"] = s(me.userCode);
    entry["roomcode"] = s(roomcode);
    entry["userroomour"] = s(user.userroomour);
    entry["groupcode"] = s(groupcode.isEmpty() ? me.groupCode : groupcode);
    entry["usercode"] = s(user.userCode);
    entry["del_yn"] = del;
    entry["message"] = s(user.message);
    return entry;
}

// One user-information entry: the map travels as JSON text under "userinfo".
Json userInformationEntry(const Json& info) { return Json{{"userinfo", info.dump(-1, ' ', false)}}; }

// Candidates of one cell: the common text of the chosen rows, none once a student or a second text shows.
QStringList candidates(const UserList& users, const AdminGridRows& rows, const QString& cell) {
    // The list gets one element per user, not one per distinct text: three users in "Sales" give
    // three times "Sales". A blank cell counts as a text as well, so two users without a
    // department give two empty strings and not an empty list.
    QStringList list;
    for (const UserPtr& u : users) {
        if (u->userType == QLatin1String("2"))
            return {};
        // Stays empty when the user has no row among those given, and is then compared like a
        // blank cell.
        QString value;
        for (const AdminGridRowPtr& r : rows)
            if (r->cell(QStringLiteral("usercode")) == u->userCode) {
                value = r->cell(cell);
                break;
            }
        // All texts collected so far are equal, so contains() is simply a comparison with that one
        // text.
        if (!list.isEmpty() && !list.contains(value))
            return {};
        list.append(value);
    }
    return list;
}

// Splitting keeps empty parts: "A,B" gives A and B, but an empty text gives a list with one empty
// string, not an empty list.
QStringList roomList(const QString& userroomour) { return userroomour.split(u','); }

// Null for null data, and otherwise whatever getRoomInfo() returns, so callers test the room
// before reading its code.
RoomMainPtr chatRoom(const VopaChatDataPtr& data) { return data ? data->getRoomInfo() : nullptr; }

// The first chat data of the room in the list.
VopaChatDataPtr firstOfRoom(const QList<VopaChatDataPtr>& list, const QString& roomcode) {
    for (const VopaChatDataPtr& d : list)
        if (const RoomMainPtr r = chatRoom(d); r && r->roomCode == roomcode)
            return d;
    return nullptr;
}

} // namespace

// Returns the pointer held in groupUsers, or null for an unknown code. Commands resolve users
// through it so that their edits reach the shared object.
UserPtr LayoutAdminManagerViewState::groupUser(const QString& usercode) const {
    for (const UserPtr& u : groupUsers)
        if (u->userCode == usercode)
            return u;
    return nullptr;
}

// memberRows and the sheets' gridRows hold the same row objects, so a cell changed through this
// result changes in each sheet that lists the member. Null when the member has no row.
AdminGridRowPtr LayoutAdminManagerViewState::memberRowOf(const QString& usercode) const {
    for (const AdminGridRowPtr& r : memberRows)
        if (r->usercode() == usercode)
            return r;
    return nullptr;
}

// Hands the sheet's current row list to its grid model. An index outside either list, or a model
// that is gone, is passed over, so callers may loop over all sheets.
void LayoutAdminManagerViewState::refreshGrid(int index) {
    if (index >= 0 && index < gridStateManagers.size() && index < gridRows.size() && gridStateManagers.at(index))
        gridStateManagers.at(index)->setRows(gridRows.at(index));
}

// Commands have already changed the objects in memory when a request fails, which is why the
// refresh follows the message. It runs even when no snack callback is set, but nothing happens
// once the page is unmounted.
void LayoutAdminManagerViewState::failed(const QString& message) {
    if (!mounted)
        return;
    if (showSnack)
        showSnack(message);
    REFRESH_ALL();
}

// Matches the given users to those in groupUsers by code and drops null or unknown ones. A user
// without a row is still kept, so `users` and `rows` may differ in length and must not be paired
// by index.
LayoutAdminManagerViewState::GridMenuContext LayoutAdminManagerViewState::gridMenuContext(QPoint position,
                                                                                          const UserList& users,
                                                                                          const AdminGridRows& rows,
                                                                                          int index) const {
    GridMenuContext c;
    c.sheetIndex = index;
    // An index out of range leaves the context with a default sheet.
    if (index >= 0 && index < openSheets.size())
        c.sheet = openSheets.at(index);
    c.position = position;
    for (const UserPtr& given : users) {
        const UserPtr u = given ? groupUser(given->userCode) : nullptr;
        if (!u)
            continue;
        c.namesText += given->userName + QStringLiteral(", ");
        c.users.append(u);
        for (const AdminGridRowPtr& r : rows)
            if (r->usercode() == u->userCode) {
                c.rows.append(r);
                break;
            }
    }
    // Cuts the last separator: "Kim, Lee, " becomes "Kim, Lee". With no users the text is empty
    // and stays so.
    c.namesText.chop(2);
    // Stays null for sheets of another kind and for a room that ourRoom() no longer finds. The
    // menu entry and the command for leaving a room both depend on it.
    c.sheetRoom = c.sheet.kind == AdminSheetKind::room ? ourRoom(c.sheet.roomcode) : nullptr;
    c.deptCandidates = candidates(c.users, c.rows, QStringLiteral("userdept"));
    c.subjectCandidates = candidates(c.users, c.rows, QStringLiteral("subject"));
    return c;
}

QList<LayoutAdminManagerViewState::GridMenuEntry>
LayoutAdminManagerViewState::buildPopupMenuForGridView(const GridMenuContext& c) const {
    QList<GridMenuEntry> entries;
    // An empty result means there is no menu to show: either no chosen user is known, or the sheet
    // lists new invite codes rather than members.
    if (c.users.isEmpty() || c.sheet.kind == AdminSheetKind::newInviteCodes)
        return entries;
    entries.append({GridCommand::addRoom, QStringLiteral("방 추가"), QStringLiteral(":/icons/add.svg")});
    // A sheet whose room is gone has nothing to leave.
    if (c.sheetRoom)
        entries.append({GridCommand::removeRoom, QStringLiteral("방 빼기"), QStringLiteral(":/icons/minus.svg")});
    entries.append({GridCommand::issueCodes, QStringLiteral("초대코드 생성"), QStringLiteral(":/icons/push_pin.svg")});
    // Tests for candidates, not for text: rows whose cells are all blank still give a list of
    // empty strings, so a first value can be typed in.
    if (!c.deptCandidates.isEmpty())
        entries.append({GridCommand::deptInput, QStringLiteral("부서 직접입력"), QStringLiteral(":/icons/edit.svg")});
    if (!c.subjectCandidates.isEmpty())
        entries.append({GridCommand::subjectInput, QStringLiteral("과목 직접입력"), QStringLiteral(":/icons/edit.svg")});
    entries.append({GridCommand::deleteUsers, QStringLiteral("사용자 지우기"), QStringLiteral(":/icons/delete.svg")});
    return entries;
}

// Only a room sheet leaves out a room, namely its own. From other sheets all of ourRooms are
// offered, even those the chosen users are in.
QList<RoomMainPtr> LayoutAdminManagerViewState::roomsToAdd(const GridMenuContext& c) const {
    QList<RoomMainPtr> out;
    for (const RoomMainPtr& r : ourRooms)
        if (!(c.sheet.kind == AdminSheetKind::room && r->roomCode == c.sheet.roomcode))
            out.append(r);
    return out;
}

// On a room sheet the rooms the user holds and the current one are left out: with "A,B" held, A as
// the current room and A, B, C in ourRooms, only C remains. On any other kind of sheet the whole
// list is offered. Missing or mistyped arguments count as empty.
QList<RoomMainPtr> LayoutAdminManagerViewState::tinyRoomCandidates(const Json& arguments) const {
    const auto info = arguments.find("userinfo");
    QStringList held = roomList(info != arguments.end() && info->is_object() ? text(*info, "userroomour") : QString());
    // Drops the empty string that splitting an empty room list leaves behind.
    held.removeOne(QString());
    const auto tab = arguments.find("tabid");
    const int index = tab != arguments.end() && tab->is_number_integer() ? tab->get<int>() : -1;
    const bool allMembers = sheetKind(index) != AdminSheetKind::room;
    const auto here = arguments.find("thisroom");
    const QString thisroom = here != arguments.end() && here->is_object() ? text(*here, "roomcode") : QString();
    QList<RoomMainPtr> out;
    for (const RoomMainPtr& r : ourRooms)
        if (allMembers || (r->roomCode != thisroom && !held.contains(r->roomCode)))
            out.append(r);
    return out;
}

// Updates room, users, rows and grids at once, then sends one request for all new members. Null
// users and those already in memberCodes are skipped and get no entry. The returned entries are
// the ones sent, not a sign that the request succeeded.
QList<Json> LayoutAdminManagerViewState::addMembersToRoom(const RoomMainPtr& room, const UserList& users,
                                                         const QString& logText, const QString& groupcode) {
    QList<Json> entries;
    if (!room)
        return entries;
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    for (const UserPtr& user : users) {
        if (!user || room->memberCodes.contains(user->userCode))
            continue;
        // Appending here, before the next turn of the loop, also makes a user given twice count
        // once, because the check above then finds the code.
        room->memberCodes.append(user->userCode);
        room->memberSetupCompletion();
        QStringList rooms = roomList(user->userroomour);
        // The user's own list may name the room already although memberCodes did not. List and
        // rows then stay as they are, but the entry is still sent.
        if (!rooms.contains(room->roomCode)) {
            rooms.append(room->roomCode);
            user->userroomour = genStringListToCommaSequence(rooms);
            if (const AdminGridRowPtr row = memberRowOf(user->userCode)) {
                if (row->cell(QStringLiteral("room")) != user->userroomour)
                    row->setCell(QStringLiteral("room"), user->userroomour);
                // Must follow the change of userroomour, so that the row is given the user with
                // the new room list.
                row->setUser(*user);
                // Open sheets of this room gain the member's row unless they have it. Both sizes
                // bound the loop because sheets and row lists are separate lists.
                for (int i = 0; i < openSheets.size() && i < gridRows.size(); ++i)
                    if (openSheets.at(i).kind == AdminSheetKind::room && openSheets.at(i).roomcode == room->roomCode &&
                        !gridRows.at(i).contains(row)) {
                        gridRows[i].append(row);
                        refreshGrid(i);
                    }
                // as_const keeps the loop from detaching the implicitly shared list. The pointers
                // are null for models that have been destroyed.
                for (const QPointer<AdminGridModel>& m : std::as_const(gridStateManagers))
                    if (m)
                        m->rowChanged(row.get());
            }
        }
        entries.append(membershipEntry(me, room->roomCode, *user, "N", groupcode));
    }
    // Counts up after memberCodes has changed, as it also does on deletion and once a removal is
    // answered.
    ++m_roomGeneration;
    update_BottomStatusBar();
    sendMembershipEntries(entries, room, true, logText);
    return entries;
}

// Takes the room out of each user's list and cells at once: "A,B" without A becomes "B". The
// room's memberCodes is left alone here, and sendMembershipEntries clears it after the reply.
// Without a sheetIndex no sheet loses rows, only the cells change.
QList<Json> LayoutAdminManagerViewState::removeMembersFromRoom(const RoomMainPtr& room, const UserList& users,
                                                              std::optional<int> sheetIndex) {
    QList<Json> entries;
    if (!room)
        return entries;
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    for (const UserPtr& user : users) {
        if (!user)
            continue;
        QStringList rooms = roomList(user->userroomour);
        rooms.removeOne(room->roomCode);
        user->userroomour = genStringListToCommaSequence(rooms);
        if (const AdminGridRowPtr row = memberRowOf(user->userCode)) {
            row->setCell(QStringLiteral("room"), user->userroomour);
            row->setUser(*user);
            // The sheet of all members keeps the row, since leaving a room does not end membership
            // in the group. Its room cell still shows the shorter list.
            if (sheetIndex && *sheetIndex < gridRows.size() && sheetKind(*sheetIndex) != AdminSheetKind::allMembers)
                gridRows[*sheetIndex].removeAll(row);
            for (const QPointer<AdminGridModel>& m : std::as_const(gridStateManagers))
                if (m)
                    m->rowChanged(row.get());
        }
        entries.append(membershipEntry(me, room->roomCode, *user, "Y"));
    }
    if (sheetIndex)
        refreshGrid(*sheetIndex);
    update_BottomStatusBar();
    sendMembershipEntries(entries, room, false, QString());
    return entries;
}

// Starts the request and returns without waiting. The lambda captures nothing and takes everything
// as by-value parameters: those are copied into the coroutine frame, whereas captures would die
// with the temporary lambda at the first suspension.
void LayoutAdminManagerViewState::sendMembershipEntries(QList<Json> entries, RoomMainPtr room, bool adding,
                                                        QString logText) {
    ++m_pendingRequests;
    [](QPointer<LayoutAdminManagerViewState> self, QList<Json> entries, RoomMainPtr room, bool adding,
       QString logText) -> QCoro::Task<void> {
        const std::optional<QString> reply = co_await updateUserRoomInformation(jsonText(entries), room);
        // The state object may be destroyed during the wait. The QPointer is then null, and no
        // member may be touched before this check.
        if (!self)
            co_return;
        --self->m_pendingRequests;
        // Logs before the failure check, so a missing reply is recorded too, as "null".
        if (!logText.isEmpty())
            zorvDebugPrint(logText + reply.value_or(QStringLiteral("null")));
        if (!reply) {
            self->failed(adding ? QStringLiteral("방에 추가하지 못했습니다.") : QStringLiteral("방에서 내보내지 못했습니다."));
            co_return;
        }
        if (adding) {
            self->addMember(entries, room);
            co_return;
        }
        // The removed users got the room's signal too; only now do they leave its member list.
        for (const Json& e : entries)
            room->memberCodes.removeAll(text(e, "usercode"));
        room->memberSetupCompletion();
        ++self->m_roomGeneration;
        self->removeMember(entries);
        self->redraw();
    }(this, std::move(entries), std::move(room), adding, std::move(logText));
}

// Brings the application-wide chat lists in line after a confirmed join. If the signed-in user
// joined, the room itself is added to both lists. For anyone else only the member list of a room
// already there changes.
void LayoutAdminManagerViewState::addMember(const QList<Json>& entries, const RoomMainPtr& room) {
    if (!VOPA_INTERFACE || !room)
        return;
    QList<VopaChatDataPtr>& forBox = VOPA_INTERFACE->publicRoomChatDataForBox;
    QList<VopaChatDataPtr>& publicList = VOPA_INTERFACE->publicChatData;
    for (const Json& e : entries) {
        const QString usercode = text(e, "usercode");
        const QString roomcode = text(e, "roomcode");
        if (isMyCode(usercode)) {
            if (roomcode != room->roomCode)
                continue;
            // One object serves both lists, and each list takes it only if it has no data for this
            // room yet.
            auto data = std::make_shared<VopaChatData>(room->groupCode, std::nullopt, room, room->roomType);
            if (!firstOfRoom(forBox, roomcode))
                forBox.append(data);
            if (!firstOfRoom(publicList, roomcode))
                publicList.append(data);
            continue;
        }
        for (QList<VopaChatDataPtr>* list : {&forBox, &publicList})
            if (const VopaChatDataPtr d = firstOfRoom(*list, roomcode)) {
                const RoomMainPtr r = d->getRoomInfo();
                // Removing before appending keeps the code from appearing twice. Both lists can
                // hold the same room object, and the second pass would otherwise add it again.
                r->memberCodes.removeAll(usercode);
                r->memberCodes.append(usercode);
                r->memberSetupCompletion();
            }
    }
}

// Counterpart of addMember: when the signed-in user left, all data of the room goes from both
// lists, while for others just their code leaves the room's member list.
void LayoutAdminManagerViewState::removeMember(const QList<Json>& entries) {
    if (!VOPA_INTERFACE)
        return;
    QList<VopaChatDataPtr>& forBox = VOPA_INTERFACE->publicRoomChatDataForBox;
    QList<VopaChatDataPtr>& publicList = VOPA_INTERFACE->publicChatData;
    for (const Json& e : entries) {
        const QString usercode = text(e, "usercode");
        const QString roomcode = text(e, "roomcode");
        for (QList<VopaChatDataPtr>* list : {&forBox, &publicList}) {
            if (isMyCode(usercode)) {
                list->removeIf([&](const VopaChatDataPtr& d) {
                    const RoomMainPtr r = chatRoom(d);
                    return r && r->roomCode == roomcode;
                });
            } else if (const VopaChatDataPtr d = firstOfRoom(*list, roomcode)) {
                const RoomMainPtr r = d->getRoomInfo();
                r->memberCodes.removeAll(usercode);
                r->memberSetupCompletion();
            }
        }
    }
}

// The parameters are taken by value because the coroutine outlives the caller's arguments. On
// success the result is stored and its sheet opened. A request without a result returns nullopt
// and leaves the earlier result and sheet untouched, so telling the user is up to the caller.
QCoro::Task<std::optional<QList<InviteCode>>> LayoutAdminManagerViewState::issueInviteCodes(UserList users,
                                                                                             QString groupcode,
                                                                                             QString invitercode) {
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    const GroupMain& group = VOPA_INTERFACE_INSTANCE.currentGroup;
    // The list is built afresh for each call, so codes from an earlier request are not sent again.
    inviteCodeListGen.clear();
    for (const UserPtr& u : users) {
        InviteCode c;
        c.resultcode = QStringLiteral("");
        // Temporary users are recognised by their message text alone.
        c.istempuser = u->message == kTemporaryUserMessage ? QStringLiteral("1") : QStringLiteral("0");
        c.invitercode = invitercode;
        c.usercode = u->userCode;
        c.groupcode = groupcode.isEmpty() ? me.groupCode : groupcode;
        c.groupname = group.groupName;
        c.groupdesc = group.groupDesc;
        c.invitationcode = QStringLiteral("");
        c.invitationname = u->userName;
        c.usergrade = u->usergrade;
        c.userclass = u->userclass;
        c.usernumber = u->usernumber;
        c.userdept = u->userdept;
        c.userduty = u->userduty;
        c.subject = u->subject;
        c.userType = u->userType;
        c.userroom = u->userroomour;
        inviteCodeListGen.append(c);
    }
    Json list = Json::array();
    for (const InviteCode& c : std::as_const(inviteCodeListGen))
        list.push_back(c.toJson());
    QPointer<LayoutAdminManagerViewState> self(this);
    ++m_pendingRequests;
    std::optional<QList<InviteCode>> issued = co_await setInviteCodeList2Checked(QString::fromStdString(list.dump(-1, ' ', false)));
    // The result is still returned when the object is gone, so a caller that belongs to it has to
    // make its own check after awaiting.
    if (!self)
        co_return issued;
    --m_pendingRequests;
    if (!issued)
        co_return issued;
    inviteCodeListResult = *issued;
    openInviteCodesSheet();
    co_return issued;
}

// Sets one field on all given users and rows and sends it as one request. `key` serves both as
// JSON field and as cell key. Anything other than "userdept" is treated as the subject, so only
// "userdept" and "subject" fit.
void LayoutAdminManagerViewState::setUsersFieldValue(const QString& key, const QString& value, const UserList& users,
                                                     const AdminGridRows& rows) {
    // References, so that the appends below reach the member lists themselves.
    QStringList& options = key == QLatin1String("userdept") ? deptNames : subjectNames;
    QStringList& set = key == QLatin1String("userdept") ? deptNameSet : subjectNameSet;
    // A new value is added once and the options are sorted again, while the set below keeps its
    // order of arrival.
    if (!options.contains(value)) {
        options.append(value);
        std::sort(options.begin(), options.end());
    }
    if (!set.contains(value))
        set.append(value);
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    QList<Json> entries;
    for (const UserPtr& u : users) {
        Json info = Json::object();
        info["editor"] = s(me.userCode);
        info["groupcode"] = s(me.groupCode);
        info["usercode"] = s(u->userCode);
        info[s(key)] = s(value);
        info["message"] = s(u->message);
        entries.append(userInformationEntry(info));
        if (key == QLatin1String("userdept"))
            u->userdept = value;
        else
            u->subject = value;
    }
    sendUserInformationEntries(entries, QStringLiteral("변경 사항을 저장하지 못했습니다."));
    for (const AdminGridRowPtr& r : rows) {
        if (r->cell(key) != value)
            r->setCell(key, value);
        // Runs after the users were changed above, so the row is given a user that already has the
        // new value.
        if (const UserPtr u = groupUser(r->usercode()))
            r->setUser(*u);
        for (const QPointer<AdminGridModel>& m : std::as_const(gridStateManagers))
            if (m)
                m->rowChanged(r.get());
    }
    // The select columns offer the new value from now on.
    for (int i = 0; i < gridColumns.size(); ++i)
        for (AdminGridColumn& col : gridColumns[i])
            if (col.key == key && col.kind == AdminGridColumn::Kind::select)
                col.options = options;
    redraw();
}

// Works like sendMembershipEntries, but a reply needs no further step because users and rows were
// changed before sending. Only a missing reply leads to a message and a refresh.
void LayoutAdminManagerViewState::sendUserInformationEntries(QList<Json> entries, QString failureText) {
    ++m_pendingRequests;
    [](QPointer<LayoutAdminManagerViewState> self, QList<Json> entries, QString failureText) -> QCoro::Task<void> {
        const std::optional<Json> reply = co_await admin_updateUserInfomations(jsonText(entries));
        if (!self)
            co_return;
        --self->m_pendingRequests;
        if (!reply)
            self->failed(failureText);
    }(this, std::move(entries), std::move(failureText));
}

// The message appears without waiting for the reply. If the request fails, failed() shows its own
// message later.
void LayoutAdminManagerViewState::addChosenToRoom(const GridMenuContext& c, const QString& roomcode) {
    const RoomMainPtr room = ourRoom(roomcode);
    if (!room)
        return;
    addMembersToRoom(room, c.users);
    setGridRowsCheckState();
    update_BottomStatusBar();
    if (showSnack)
        showSnack(c.namesText + QStringLiteral(" ") + QString::number(c.users.size()) + QStringLiteral("명을\n \"") +
                  room->roomName + QStringLiteral("\"방에 추가했습니다."));
}

void LayoutAdminManagerViewState::removeChosenFromRoom(const GridMenuContext& c) {
    if (!c.sheetRoom)
        return;
    if (showSnack)
        showSnack(c.namesText + QStringLiteral(" ") + QString::number(c.users.size()) + QStringLiteral("명을\n \"") +
                  c.sheetRoom->roomName + QStringLiteral("\"방에서 내보냈습니다.."));
    // The sheet's index may have moved since the menu opened.
    std::optional<int> at;
    // Looks the sheet up by its id, which stays with it when positions shift. If it has been
    // closed, `at` stays empty and the removal goes on without touching a sheet's rows.
    for (int i = 0; i < openSheets.size(); ++i)
        if (openSheets.at(i).id == c.sheet.id)
            at = i;
    removeMembersFromRoom(c.sheetRoom, c.users, at);
}

// Takes the context by value because names and users are still needed after the wait, when the
// menu that supplied them may be gone.
QCoro::Task<void> LayoutAdminManagerViewState::issueChosenInviteCodes(GridMenuContext c) {
    QPointer<LayoutAdminManagerViewState> self(this);
    const std::optional<QList<InviteCode>> issued = co_await issueInviteCodes(c.users);
    // `self` has to be tested first: the other two are members and must not be read once the
    // object is destroyed.
    if (!self || !mounted || !showSnack)
        co_return;
    if (!issued) {
        showSnack(QStringLiteral("초대코드를 발행하지 못했습니다."));
        co_return;
    }
    showSnack(c.namesText + QStringLiteral(" ") + QString::number(c.users.size()) +
              QStringLiteral("명의 초대코드가 발행 되었습니다. 초대코드 시트를 확인하세요"));
}

// Leaves out the signed-in user, so nobody deletes their own account from the menu. The result may
// be empty.
UserList LayoutAdminManagerViewState::deletableUsers(const GridMenuContext& c) const {
    UserList out;
    for (const UserPtr& u : c.users)
        if (!isMyCode(u->userCode))
            out.append(u);
    return out;
}

// Takes the users out of rooms, rows and groupUsers without waiting for the reply. The message
// counts only those really deleted: three chosen users including oneself give two names and the
// number 2.
void LayoutAdminManagerViewState::deleteChosenUsers(const GridMenuContext& c) {
    const UserList users = deletableUsers(c);
    if (users.isEmpty())
        return;
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    QList<Json> entries;
    QStringList names;
    for (const UserPtr& u : users) {
        names << u->userName;
        // removeOne reports whether the code was there, so only rooms that lost a member are set
        // up again.
        for (const RoomMainPtr& r : std::as_const(ourRooms))
            if (r->memberCodes.removeOne(u->userCode))
                r->memberSetupCompletion();
        const AdminGridRowPtr row = memberRowOf(u->userCode);
        if (row) {
            // The row must leave memberRows as well as each sheet's list, or memberRowOf would
            // still find the deleted member.
            memberRows.removeAll(row);
            for (AdminGridRows& list : gridRows)
                list.removeAll(row);
        }
        Json info = Json::object();
        info["editor"] = s(me.userCode);
        info["groupcode"] = s(me.groupCode);
        info["usercode"] = s(u->userCode);
        info["message"] = s(u->message);
        info["del_yn"] = "Y";
        entries.append(userInformationEntry(info));
    }
    sendUserInformationEntries(entries, QStringLiteral("사용자를 지우지 못했습니다."));
    for (const UserPtr& u : users)
        groupUsers.removeOne(u);
    ++m_roomGeneration;
    // The user may have had a row in several sheets, so each grid is given its shortened list.
    for (int i = 0; i < gridRows.size(); ++i)
        refreshGrid(i);
    update_BottomStatusBar();
    if (showSnack)
        showSnack(names.join(QStringLiteral(", ")) + QStringLiteral(" ") + QString::number(users.size()) +
                  QStringLiteral("명을 삭제했습니다."));
}

// The user in the arguments is only a JSON map, so its code is looked up in groupUsers to edit the
// shared object. An unknown room or user, or a missing "userinfo", ends the call without a
// request.
void LayoutAdminManagerViewState::addOneToRoom(const Json& arguments, const QString& roomcode) {
    const RoomMainPtr room = ourRoom(roomcode);
    const auto info = arguments.find("userinfo");
    const UserPtr user = room && info != arguments.end() && info->is_object() ? groupUser(text(*info, "usercode")) : nullptr;
    if (!user)
        return;
    addMembersToRoom(room, {user}, QStringLiteral("방 추가(타이니 위젯) "));
}
