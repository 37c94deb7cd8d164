/*
 * Finds or builds the chat room for a chosen set of people, and has the server make it when it is
 * still new. A room with code "0" does not exist on the server yet: complete_makeChat() can return
 * such a room, and apiCreateNewRoom() later gives it a real code and lists it. The private type
 * set in the first step ("1" for the sender alone, "3" for two people, "0" for more) picks the
 * server call in the second. getPrivateRoomCodesByUser() is a separate path that talks to the
 * server itself and gives back codes instead of chats.
 */
#include "library_communication/vopa_room_creation.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_room_title.h"
#include "models/model_record_time.h"
#include "models/model_room_calls.h"

#include <algorithm>

namespace api_chatDrive {

namespace {

using ojson = nlohmann::ordered_json;

// Gate of complete_makeChat(): the sender must be one of the user's own codes or the account "1".
// A refusal gives a null chat without a dialog.
bool maySend(const User& sender) {
    return isMyCode(sender.userCode) || sender.userCode == QLatin1String("1");
}

// Does not wait for the dialog to close, so the calling coroutine returns its null chat while the
// text is still on screen.
void showChoiceDialog(const QString& text) {
    vopaSendDialogNoWait(getLocalizedLabel(QStringLiteral("caution_wait_label")), text,
                         getLocalizedLabel(QStringLiteral("ok")));
}

// The pool's record of the user, so the room's members are the shared records; a copy when the pool
// does not hold it.
UserPtr shared(const User& user) {
    UserPtr entry = VOPA_INTERFACE_INSTANCE.PickUserFromPool(user.groupCode, user.userCode, true);
    // The entry must carry the very code that was asked for, and not "0", or a record of somebody
    // else would become a member of the room.
    if (entry && entry->userCode == user.userCode && entry->userCode != QLatin1String("0"))
        return entry;
    return std::make_shared<User>(user);
}

VopaTitleUser titleUser(const User& u) {
    VopaTitleUser t;
    t.usercode = u.userCode;
    t.naming = vopaUserNaming(u);
    t.userimagethumb = u.userimagethumb;
    t.userimage = u.userimage;
    return t;
}

// Clears the list first because one title run can call it twice: once up front and again from
// completeMembers, after the room has loaded its members.
void membersInto(const RoomMain& room, VopaTitleRoom& title) {
    title.members.clear();
    for (const UserPtr& u : room.members)
        if (u)
            title.members.append(titleUser(*u));
}

// Accepts ASCII digits only: "812" passes, "null" and "-1" do not. The empty check is needed
// because all_of() is true for an empty range.
bool isRoomCode(const QString& code) {
    return !code.isEmpty() && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

ojson memberMaps(const UserList& members) {
    ojson maps = ojson::array();
    for (const UserPtr& u : members)
        if (u)
            maps.push_back(u->toJson());
    return maps;
}

// The code "0" marks the room as not yet made on the server; share_completion() tests for it
// before the first message. The group code goes both into the room record and into the chat data.
VopaChatDataPtr newPersonalChat(const QString& groupCode, const QString& privateType) {
    auto room = std::make_shared<RoomMain>();
    room->roomCode = QStringLiteral("0");
    room->roomType = QStringLiteral("2");
    room->privateType = privateType;
    room->groupCode = groupCode;
    return std::make_shared<VopaChatData>(groupCode, ChatMessageList{}, room, QStringLiteral("2"));
}

} // namespace

// Copies the title fields into a VopaTitleRoom, lets getAndsetRoomTitle() decide on that copy
// through the callbacks in ctx, then writes names and images back to the room. The callbacks hold
// the room by reference, so ctx must not outlive this call.
VopaRoomTitle setRoomTitleFromMembers(RoomMain& room) {
    VopaTitleRoom title;
    title.roomType = room.roomType;
    title.privateType = room.privateType;
    if (room.privateInformation.is_object() && room.privateInformation.contains("usercode2")) {
        // The code may arrive as a JSON string or as a number. dump() turns the number 15 into
        // "15", but would put quotation marks around a string, hence the two cases.
        const ojson& v = room.privateInformation["usercode2"];
        title.privateUsercode2 = v.is_string() ? QString::fromStdString(v.get<std::string>())
                                               : QString::fromStdString(v.dump());
    }
    title.roomName = room.roomName;
    title.displayRoomName = room.displayRoomName;
    title.roomThumbUrl = room.roomThumbUrl;
    title.roomImageUrl = room.roomImageUrl;
    membersInto(room, title);

    auto& central = VOPA_INTERFACE_INSTANCE;
    VopaRoomTitleContext ctx;
    ctx.signedIn = titleUser(central.signedInUser());
    ctx.unknownUser = vopaUnknownTitleUser();
    const QString group = room.groupCode;
    ctx.pickUser = [group](const QString& code) {
        const UserPtr u = VOPA_INTERFACE_INSTANCE.PickUserFromPool(group, code, true);
        return u ? titleUser(*u) : VopaTitleUser{};
    };
    // Loads the members only when the room has none, so a list set by complete_makeChat() is kept
    // as it is.
    ctx.completeMembers = [&room](VopaTitleRoom& t) {
        if (room.members.isEmpty())
            room.memberSetupCompletion();
        membersInto(room, t);
    };
    // The title reads the members in roster order; the room keeps its own order (the sender first).
    ctx.sortMembers = [&room](VopaTitleRoom& t) {
        // Null entries have to go before the sort, because the accessor given to sortListByUser()
        // dereferences each pointer. Users with code "0" are left out of the title as well.
        UserList present;
        for (const UserPtr& u : std::as_const(room.members))
            if (u && u->userCode != QLatin1String("0"))
                present.append(u);
        t.members.clear();
        for (const UserPtr& u : sortListByUser([](const UserPtr& p) -> const User& { return *p; }, present))
            t.members.append(titleUser(*u));
    };
    const VopaRoomTitle decided = getAndsetRoomTitle(title, ctx);
    room.roomName = title.roomName;
    room.displayRoomName = title.displayRoomName;
    room.roomThumbUrl = title.roomThumbUrl;
    room.roomImageUrl = title.roomImageUrl;
    return decided;
}

// Runs through three cases: the sender chosen first gives the personal room, one other person
// gives a one-to-one room, and more people give a new group room. Only the first two ask the
// server for an existing room; a group room is built new each time.
QCoro::Task<VopaChatDataPtr> complete_makeChat(UserList chosen, User sender) {
    if (!maySend(sender))
        co_return VopaChatDataPtr();
    // Has to come before the empty check and the reads of chosen.first(), which dereference the
    // entry without testing it.
    chosen.removeAll(nullptr);
    if (chosen.isEmpty()) {
        showChoiceDialog(kRoomNobodyText);
        co_return VopaChatDataPtr();
    }
    auto& central = VOPA_INTERFACE_INSTANCE;
    HttpHelper http;

    if (chosen.first()->userCode == sender.userCode) {
        const QList<RoomMain> rooms = co_await http.getPrivateRoom(sender.userCode, QString(), QString());
        if (rooms.isEmpty()) {
            zorvDebugCHATMSG(QStringLiteral("complete_makeChat() no own room in the reply"));
            co_return VopaChatDataPtr();
        }
        VopaChatDataPtr chat;
        // Code "0" in the reply means there is no personal room yet, so a new one of private type
        // "1" is built with the sender as its sole member. Any other code must already be held by
        // the central state, or the result is null.
        if (rooms.first().roomCode == QLatin1String("0")) {
            chat = newPersonalChat(QStringLiteral("0"), QStringLiteral("1"));
            chat->getRoomInfo()->members = {shared(sender)};
            chat->getRoomInfo()->memberCodes = {sender.userCode};
        } else {
            chat = central.getChatDataByRoomCode(rooms.first().roomCode);
            if (!chat)
                co_return VopaChatDataPtr();
        }
        setRoomTitleFromMembers(*chat->getRoomInfo());
        co_return chat;
    }

    // The sender goes first and the chosen people follow, so with two members last() is the other
    // person.
    UserList members{shared(sender)};
    members += chosen;
    const QString me = central.signedInUser().userCode;
    QString reference;
    // The people must share one group, apart from the signed-in user, who is skipped. With groups
    // "5", "5", "7" the first sets the reference, the second matches, and the third shows the
    // dialog and ends the call.
    for (const UserPtr& u : std::as_const(chosen)) {
        if (u->userCode == me)
            continue;
        if (reference.isNull())
            reference = u->groupCode;
        else if (u->groupCode != reference) {
            showChoiceDialog(kRoomCrossGroupText);
            co_return VopaChatDataPtr();
        }
    }

    const GroupMain* found = central.userGroup(chosen.first()->groupCode);
    if (!found) {
        if (isMyCode(sender.userCode))
            showChoiceDialog(kRoomGroupMissingText);
        co_return VopaChatDataPtr();
    }
    // Copied because the pointer leads into the central state, which other code may change while
    // the co_await below is suspended.
    const GroupMain group = *found;
    if (isMyCode(sender.userCode)) {
        co_await central.updateLoginUserInfo(group, central.currentUser);
    }

    const QString groupCode = group.groupCode;
    VopaChatDataPtr chat = newPersonalChat(groupCode, QStringLiteral("0"));
    // Sender plus one person makes 2 and turns the private type into "3"; sender plus two makes 3
    // and leaves it at "0", without asking the server for a room.
    if (members.size() == 2) {
        chat->getRoomInfo()->privateType = QStringLiteral("3");
        const QString other = members.last()->userCode;
        const QList<RoomMain> rooms = co_await http.getPrivateRoom(sender.userCode, groupCode, other);
        if (rooms.isEmpty()) {
            zorvDebugCHATMSG(QStringLiteral("complete_makeChat() no room in the reply of getprivateroom"));
            co_return VopaChatDataPtr();
        }
        auto r = std::make_shared<RoomMain>(rooms.first());
        // The "no room yet" reply carries no room type (it reads as "null"), and the chat data only
        // takes typed rooms: without this the new room's own fields would be set on a record it
        // never holds.
        if (r->roomType != QLatin1String("1") && r->roomType != QLatin1String("2"))
            r->roomType = QStringLiteral("2");
        // value() throws on anything but an object, so is_object() is tested first. A missing key
        // yields null, which is not "Y", and the room counts as not deleted.
        const bool deleted = r->privateInformation.is_object() &&
                             r->privateInformation.value("urdelyn1", ojson()) == ojson("Y");
        if (r->roomCode != QLatin1String("0") && !deleted) {
            // The chat already held centrally is preferred over a second one for the same room, so
            // its messages and state stay in one place.
            if (VopaChatDataPtr held = central.getChatDataByRoomCode(r->roomCode)) {
                setRoomTitleFromMembers(*held->getRoomInfo());
                co_return held;
            }
            chat->setRoomInfo(r);
            co_return chat;
        }
        // Reached by a room without a code and by a deleted one. The deleted room keeps its server
        // code, so share_completion() will not create it again; only code "0" gets fresh group,
        // type and user codes. Setting them on r after this call works because the chat holds that
        // same record.
        chat->setRoomInfo(r);
        if (r->roomCode == QLatin1String("0")) {
            r->groupCode = groupCode;
            r->privateType = QStringLiteral("3");
            r->privateInformation = {{"usercode1", sender.userCode.toStdString()}, {"usercode2", other.toStdString()}};
        }
    }
    chat->setRoomMember(members);
    chat->messages.clear();
    setRoomTitleFromMembers(*chat->getRoomInfo());
    co_return chat;
}

// Chooses the server call by private type, checks the code in the reply, and only then stamps and
// lists the chat. Must run before a message is posted into a room with code "0".
QCoro::Task<bool> apiCreateNewRoom(VopaChatDataPtr chat) {
    if (!chat)
        co_return false;
    RoomMainPtr room = chat->getRoomInfo();
    HttpHelper http;
    // Copied, because room may be pointed at another record further down.
    const QString kind = room->privateType;
    // The server answers an empty code when it could not make the room.
    std::optional<QString> made;
    if (kind == QLatin1String("0") || kind == QLatin1String("3")) {
        room->memberSetupCompletion();
        const ojson maps = memberMaps(room->members);
        if (maps.empty()) {
            vopaSendDialogNoWait(QString(), kRoomFailureText, getLocalizedLabel(QStringLiteral("ok")));
        } else if (kind == QLatin1String("0")) {
            const QString group = chat->groupCode;
            made = co_await makeChatRoom(group, maps, 0);
        } else {
            const QString group = room->groupCode;
            const ojson info = room->privateInformation;
            made = co_await makeChatRoom(group, maps, 3, info);
            // The reply is checked here already, ahead of the common check below, because the code
            // is used at once to read the room back. A reply such as "null" becomes empty and
            // skips that read.
            if (!isRoomCode(*made))
                made = QString();
            if (!made->isEmpty() && !(info.is_object() && info.contains("roomcode"))) {
                room->roomCode = *made;
                const QString me = VOPA_INTERFACE_INSTANCE.signedInUser().userCode;
                const QList<RoomMain> rooms = co_await http.getRoomByRoomCode(me, *made);
                if (!rooms.isEmpty()) {
                    // The server's own record replaces the provisional one in the chat. room must
                    // follow it, or the code and dates set below would land on a record the chat
                    // has dropped.
                    auto fresh = std::make_shared<RoomMain>(rooms.first());
                    chat->setRoomInfo(fresh);
                    room = fresh;
                }
            }
        }
    } else if (kind == QLatin1String("1")) {
        const User me = VOPA_INTERFACE_INSTANCE.signedInUser();
        made = co_await makeMyPrivateChatRoom(me);
    }
    // A reply that is no decimal code names no room the server made.
    if (made && !isRoomCode(*made))
        made = QString();
    if (made && made->isEmpty()) {
        // Nothing to list and nothing to post into: the room stays new, so a later send tries again.
        zorvDebugCHATMSG(QStringLiteral("apiCreateNewRoom() the server made no room"));
        vopaSendDialogNoWait(QString(), kRoomFailureText, getLocalizedLabel(QStringLiteral("ok")));
        co_return false;
    }
    if (made)
        room->roomCode = *made;
    // One reading of the clock serves the three dates, so they are equal in a new room.
    const RecordTime now = RecordTime::now();
    room->insertDate = now;
    room->joiningDate = now;
    room->modifyDate = now;
    chat->show();
    VOPA_INTERFACE_INSTANCE.addChatDriverToUserChatData(chat);
    co_return true;
}

// Keeps just the codes of getPrivateRoomCodesByUser(), in the same order, so position n still
// belongs to user n.
QCoro::Task<QStringList> getPrivateRoomCodes(User support, QStringList usercodes) {
    QStringList out;
    const QList<VopaUserRoomCode> rooms = co_await getPrivateRoomCodesByUser(std::move(support), std::move(usercodes));
    for (const VopaUserRoomCode& pair : rooms)
        out << pair.roomcode;
    co_return out;
}

// Works through the users one after another and appends exactly one pair for each, also when the
// lookup fails, so the result lines up with usercodes.
QCoro::Task<QList<VopaUserRoomCode>> getPrivateRoomCodesByUser(User support, QStringList usercodes) {
    QList<VopaUserRoomCode> out;
    HttpHelper http;
    for (const QString& code : std::as_const(usercodes)) {
        const UserPtr user = VOPA_INTERFACE_INSTANCE.PickUserFromPool(support.groupCode, code);
        if (!user || user->userCode == QLatin1String("0")) {
            out.append({code, kUnknownUserRoom});
            continue;
        }
        // Copied before the requests suspend, so a change to the pool's record meanwhile does not
        // alter what is sent.
        const User person = *user;
        const QList<RoomMain> rooms = co_await http.getPrivateRoom(support.userCode, support.groupCode, code);
        if (rooms.isEmpty()) {
            out.append({code, QString()});
            continue;
        }
        const RoomMain& r = rooms.first();
        // A record with code "812" puts "roomcode": "812" ahead of the two user codes; code "0"
        // leaves the key out, which asks for a new room.
        ojson info = ojson::object();
        if (r.roomCode != QLatin1String("0"))
            info["roomcode"] = r.roomCode.toStdString();
        info["usercode1"] = support.userCode.toStdString();
        info["usercode2"] = code.toStdString();
        const ojson interlocutors = ojson::array({support.toJson(), person.toJson()});
        const QString group = support.groupCode;
        const QString made = co_await makeChatRoom(group, interlocutors, 3, info);
        out.append({code, made});
    }
    co_return out;
}

} // namespace api_chatDrive
