/*
 * Carries out what the administration page's room tree asks for, as methods of the page state.
 * Member commands first trade the tree's record for the page's own through pageUserOf, then hand
 * over to the shared membership and invite-code methods. Renaming, picturing and deleting a room
 * build an information map, send it through sendRoomInformation and change the page's rooms only
 * after a reply; creating reloads everything instead. The coroutines hold a QPointer to the state
 * and test it before touching members after a wait, since the page may be destroyed meanwhile.
 */
#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"

#include "lib_data/file_url.h"
#include "lib_data/transfer_helper.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_room_calls.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "views/desktop_main/admin/view_vopa_admin_room_tree_model.h"

#include <QFileInfo>

// The room tree's commands: expansion, the member nodes' menus, invite codes for a whole room, and
// creating, renaming, picturing and deleting a room.
namespace {
using Json = nlohmann::ordered_json;

// A missing key and a value that is not a string both give an empty QString, so a caller needs one
// isEmpty() test for either case.
QString text(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// Has to equal the key under which the tree registers its root node, or collapseTree would leave
// the root closed.
const vopa_tree::TreeNodeKey kRootKey = vopa_tree::TreeNodeKey::value(QStringLiteral("tree_main"));

} // namespace

// Messages that arrive after a wait go through here, because the page may have been disposed while
// the state object still lives.
void LayoutAdminManagerViewState::said(const QString& text) {
    if (mounted && showSnack)
        showSnack(text);
}

// collapseAll closes the root too, so the root is opened again afterwards; in the other order the
// rooms would end up hidden under a closed root. The generation is raised before the redraw, so a
// view that compares it while redrawing already sees the new count.
void LayoutAdminManagerViewState::collapseTree() {
    treeController.collapseAll();
    treeController.expandNode(kRootKey);
    ++m_treeGeneration;
    redraw();
}

void LayoutAdminManagerViewState::expandTree() {
    treeController.expandAll();
    ++m_treeGeneration;
    redraw();
}

// Looks the member up by user code among the page's users. The result is null only for a null
// member. Edits made to the fallback copy reach neither the pool nor the page's user list.
UserPtr LayoutAdminManagerViewState::pageUserOf(const UserPtr& member) const {
    if (!member)
        return nullptr;
    if (const UserPtr u = groupUser(member->userCode))
        return u;
    return std::make_shared<User>(*member);
}

// Rooms are compared by code, not by pointer, so the node's room is left out even when a reload
// has replaced its record. With rooms A, B, C and a node in B the result is A, C; a null node room
// leaves nothing out.
QList<RoomMainPtr> LayoutAdminManagerViewState::memberNodeRooms(const RoomMainPtr& nodeRoom) const {
    QList<RoomMainPtr> out;
    for (const RoomMainPtr& r : ourRooms)
        if (!nodeRoom || r->roomCode != nodeRoom->roomCode)
            out.append(r);
    return out;
}

// True means that the member was put into the room on the page and the entry was handed over for
// sending, not that the server has accepted it; a later refusal is reported by the sending side.
// When the room or the member is missing, nothing is changed.
bool LayoutAdminManagerViewState::addMemberNodeToRoom(const UserPtr& member, const QString& roomcode) {
    const RoomMainPtr target = ourRoom(roomcode);
    const UserPtr user = pageUserOf(member);
    if (!target || !user)
        return false;
    addMembersToRoom(target, {user}, QString(), VOPA_INTERFACE_INSTANCE.currentGroup.groupCode);
    setGridRowsCheckState();
    // One member, whether or not the room already held it.
    if (showSnack)
        showSnack(user->userName + QStringLiteral(" 1명을\n \"") + target->roomName + QStringLiteral("\"방에 추가했습니다."));
    return true;
}

// A tree node belongs to no sheet, hence the nullopt in place of a sheet index.
void LayoutAdminManagerViewState::removeMemberNodeFromRoom(const RoomMainPtr& room, const UserPtr& member) {
    const UserPtr user = pageUserOf(member);
    if (!room || !user)
        return;
    removeMembersFromRoom(room, {user}, std::nullopt);
}

// Uses the defaults of issueInviteCodes: the signed-in user's group and no inviter. An empty
// optional means that the request failed, and only then is a message shown.
QCoro::Task<void> LayoutAdminManagerViewState::issueMemberNodeInviteCode(UserPtr member) {
    QPointer<LayoutAdminManagerViewState> self(this);
    const UserPtr user = pageUserOf(member);
    if (!user)
        co_return;
    const UserList users{user};
    const std::optional<QList<InviteCode>> issued = co_await issueInviteCodes(users);
    if (self && !issued)
        self->said(QStringLiteral("초대코드를 발행하지 못했습니다."));
}

// A null room or one without members ends here without a request or a message. The codes of all
// members are asked for in one call.
QCoro::Task<void> LayoutAdminManagerViewState::issueRoomInviteCodes(RoomMainPtr room, bool fromLongPress) {
    QPointer<LayoutAdminManagerViewState> self(this);
    if (!room || room->members.isEmpty())
        co_return;
    UserList users;
    for (const UserPtr& m : std::as_const(room->members))
        if (const UserPtr u = pageUserOf(m))
            users.append(u);
    // The null QString is deliberate: it is sent as a null inviter, which differs from sending the
    // signed-in user's code.
    const QString inviter = fromLongPress ? VOPA_INTERFACE_INSTANCE.signedInUser().userCode : QString();
    const std::optional<QList<InviteCode>> issued =
        co_await issueInviteCodes(users, VOPA_INTERFACE_INSTANCE.currentGroup.groupCode, inviter);
    if (self && !issued)
        self->said(QStringLiteral("초대코드를 발행하지 못했습니다."));
}

// The shared way out for room changes: the map travels as JSON text in the single form field
// "roominfo". A null room is allowed and means that no members are told. The reply is returned
// even when the state has gone, so callers must test their own pointer before using it.
QCoro::Task<std::optional<Json>> LayoutAdminManagerViewState::sendRoomInformation(Json info, RoomMainPtr room) {
    QPointer<LayoutAdminManagerViewState> self(this);
    HttpFields fields;
    fields.append({QStringLiteral("roominfo"), QString::fromStdString(info.dump(-1, ' ', false))});
    ++m_pendingRequests;
    std::optional<Json> reply = co_await updateRoomInformation(std::move(fields), std::move(room));
    if (self)
        --self->m_pendingRequests;
    co_return reply;
}

// Reloads whether or not the room was made, so the page ends up showing the server's rooms in both
// cases. The result is taken from the local list after the reload, which needs no access to the
// state any more.
QCoro::Task<bool> LayoutAdminManagerViewState::createOurRoom(QString name) {
    QPointer<LayoutAdminManagerViewState> self(this);
    zorvDebugPrint(QStringLiteral("showOurRoomMakeAndEditDialog() : create ") + name);
    ++m_pendingRequests;
    const QString group = VOPA_INTERFACE_INSTANCE.signedInUser().groupCode;
    const Json noMembers = Json::array();
    const QList<Json> made = co_await makeChatRoom2(group, name, noMembers);
    if (!self)
        co_return false;
    --m_pendingRequests;
    if (made.isEmpty())
        said(QStringLiteral("방을 만들지 못했습니다."));
    co_await REFRESH_ALL();
    co_return !made.isEmpty();
}

// The same info map serves twice: it is sent to the server and, after the reply, applied to the
// page's record.
QCoro::Task<bool> LayoutAdminManagerViewState::renameOurRoom(QString roomcode, QString name) {
    QPointer<LayoutAdminManagerViewState> self(this);
    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    const Json info = adminRoomRenameInfo(me.userCode, me.groupCode, roomcode, name, VopaClock::instance().now());
    // No room record: a new name sends no signal.
    const RoomMainPtr noRoom;
    const std::optional<Json> reply = co_await sendRoomInformation(info, noRoom);
    if (!self)
        co_return false;
    if (!reply) {
        said(QStringLiteral("방 이름을 바꾸지 못했습니다."));
        co_return false;
    }
    // Looked up again: a reload may have replaced the rooms meanwhile.
    const RoomMainPtr room = ourRoom(roomcode);
    // The server has taken the name, so this still counts as success; there is just no local
    // record left to update.
    if (!room)
        co_return true;
    // The typed name is set after the map, so it stands whatever setFromMap does with the name.
    room->setFromMap(info);
    room->roomName = name;
    // Sheets are matched by kind and room code, not by title, so a fixed sheet or another room
    // with the same title keeps its own.
    for (TapInfo& sheet : openSheets)
        if (sheet.kind == AdminSheetKind::room && sheet.roomcode == roomcode)
            sheet.title = name;
    ++m_roomGeneration;
    redraw();
    co_return true;
}

// Runs in three waits: the file dialog, the upload, then the room change that names the stored
// file. A cancelled dialog, a refused extension or an upload without a file name ends it with
// false before the room information is sent.
QCoro::Task<bool> LayoutAdminManagerViewState::setRoomImageoData(GroupMain group, RoomMainPtr room, User user) {
    QPointer<LayoutAdminManagerViewState> self(this);
    if (!room)
        co_return false;
    const QStringList filters{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    const std::optional<QString> path =
        co_await VopaFileHost::instance().askOpenPath(QStringLiteral("방 이미지 변경"), filters);
    if (!self || !path)
        co_return false;
    const QFileInfo file(*path);
    const Json attachment = adminRoomPictureAttachment(*path, file.size(), VopaClock::instance().now());
    // Tested again although the dialog filters by extension, and before the upload, so a refused
    // file never leaves the machine.
    if (!adminRoomPictureExtensionAllowed(*path))
        co_return false;
    ++m_pendingRequests;
    // The page shows the upload's overlay.
    QObject* page = parent() ? parent() : this;
    const QStringList paths{*path};
    const QList<Json> maps{attachment};
    const Json uploaded = co_await uploadFiles(page, paths, QStringLiteral("room"), maps, QStringLiteral("IMAGE"));
    if (!self)
        co_return false;
    --m_pendingRequests;
    // Takes the stored name from the first element of the reply, which must be a non-empty array
    // holding an object. For [{"filename":"a.png"}] it gives "a.png"; other shapes give an empty
    // name and stop the change.
    const QString stored = uploaded.is_array() && !uploaded.empty() && uploaded.front().is_object()
                               ? text(uploaded.front(), "filename")
                               : QString();
    if (stored.isEmpty())
        co_return false;
    const Json info = adminRoomImageInfo(user.userCode, group.groupCode, room->roomCode, stored, VopaClock::instance().now());
    const std::optional<Json> reply = co_await sendRoomInformation(info, room);
    if (!self)
        co_return false;
    if (!reply) {
        said(QStringLiteral("방 이미지를 바꾸지 못했습니다."));
        co_return false;
    }
    // Both addresses come from the same stored name and differ only in the kind, "room" for the
    // picture and "roomthumb" for the thumbnail.
    room->roomImageUrl = file_url::imageUrl(u"room", stored);
    room->roomThumbUrl = file_url::imageUrl(u"roomthumb", stored);
    ++m_roomGeneration;
    redraw();
    co_return true;
}

bool LayoutAdminManagerViewState::roomDeleteNeedsAlert(const RoomMainPtr& room) const {
    return room && !room->members.isEmpty();
}

// Repeats the members test of the menus, so a room that still has members is refused here whoever
// calls.
QCoro::Task<bool> LayoutAdminManagerViewState::deleteOurRoom(RoomMainPtr room) {
    QPointer<LayoutAdminManagerViewState> self(this);
    if (!room || roomDeleteNeedsAlert(room))
        co_return false;
    const QString roomcode = room->roomCode;
    const Json info = adminRoomDeleteInfo(VOPA_INTERFACE_INSTANCE.signedInUser().userCode,
                                          VOPA_INTERFACE_INSTANCE.currentGroup.groupCode, roomcode,
                                          VopaClock::instance().now());
    const std::optional<Json> reply = co_await sendRoomInformation(info, room);
    if (!self)
        co_return false;
    if (!reply) {
        said(QStringLiteral("방을 삭제하지 못했습니다."));
        co_return false;
    }
    // Searched by code after the wait, as a reload may have replaced or reordered the list; an
    // index or pointer from before could name another room. Finding none is fine.
    for (int i = 0; i < ourRooms.size(); ++i)
        if (ourRooms.at(i)->roomCode == roomcode) {
            ourRooms.removeAt(i);
            break;
        }
    ++m_roomGeneration;
    redraw();
    co_return true;
}
