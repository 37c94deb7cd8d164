/*
 * Builds the outgoing task and note records and hands them to the signal service. The build
 * functions only assemble a record and send nothing; the coroutine senders build one, await the
 * service's send and return the record. The two plain send functions collect the receivers from a
 * room or a group and start a detached send, so their callers do not wait. The sender is always
 * among the receivers of a "vts" record, whereas the "vsc" notes name no receivers.
 */
#include "library_communication/vopa_signal_tasks.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_group.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_clock.h"

using Json = nlohmann::ordered_json;

namespace {

std::string u8(const QString& text) { return text.toStdString(); }

Json textList(const QStringList& list) {
    // Starts as an array on purpose: a default Json is null, so an empty list would otherwise go
    // out as null instead of [].
    Json out = Json::array();
    for (const QString& s : list)
        out.push_back(u8(s));
    return out;
}

std::string nowText() { return u8(vopaSignalDateText(VopaClock::instance().now())); }

// The members every task record ends with, in wire order.
void appendTaskTail(VopaSignal& r, VOPA_SOCKETSERVICE_PROVIDER& service, const QString& taskcode, const Json& data) {
    // The JSON type keeps insertion order, so the order of these assignments is the order on the
    // wire. The tail has to be appended last.
    r["date"] = nowText();
    r["issubwindow"] = service.central().issubwindow();
    r["uuid"] = u8(service.deviceUuidForRecords());
    r["state"] = "online";
    // The library reads a braced list of pairs that begin with a text as an object, so this gives
    // {"taskcode": ..., "data": ...} and not nested arrays.
    r["task"] = Json{{"taskcode", u8(taskcode)}, {"data", data}};
}

// Sends without making the caller wait; the record's failures stay in the send queue's hands.
QCoro::Task<> sendDetached(QPointer<VOPA_SOCKETSERVICE_PROVIDER> service, User user, QStringList receivers, Json data,
                           QString taskcode, std::optional<QStringList> targets) {
    // All arguments are held by value because the coroutine outlives its caller. A QCoro task
    // starts running at once and goes on when the returned task is dropped, which is why the
    // callers may ignore it.
    if (!service)
        co_return;
    co_await sendTaskSignal(*service, std::move(user), std::move(receivers), std::move(data), std::move(taskcode),
                            std::move(targets));
}

} // namespace

VopaSignal buildTaskSignalRecord(VOPA_SOCKETSERVICE_PROVIDER& service, const User& user, QStringList receivers,
                                 const Json& data, const QString& taskcode,
                                 const std::optional<QStringList>& target_roomCodes) {
    // The list is this function's own copy, so the caller's stays unchanged. Sender u1 with
    // receivers [u2] gives [u2, u1], and an empty list gives [u1].
    if (!receivers.contains(user.userCode))
        receivers.append(user.userCode);
    VopaSignal r = VopaSignal::object();
    r["connectionCode"] = "vts";
    r["buildnumber"] = service.central().buildnumber();
    r["usercode"] = u8(user.userCode);
    r["groupcode"] = u8(user.groupCode);
    // Without a value the key is left out altogether; an empty list would instead be sent as [].
    if (target_roomCodes)
        r["target_roomcodes"] = textList(*target_roomCodes);
    r["recievers"] = textList(receivers);
    appendTaskTail(r, service, taskcode, data);
    return r;
}

// The record is built before the first suspension and returned once the send has finished. The
// service is held by reference and must outlive the awaited send.
QCoro::Task<VopaSignal> sendTaskSignal(VOPA_SOCKETSERVICE_PROVIDER& service, User user, QStringList receivers,
                                       Json data, QString taskcode, std::optional<QStringList> target_roomCodes) {
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> self(&service);
    VopaSignal record = buildTaskSignalRecord(service, user, receivers, data, taskcode, target_roomCodes);
    zorvDebugSOCKET(QStringLiteral("send_task_signal() code:") + taskcode + QStringLiteral(" recievers: ") +
                    vopa_debug_detail::text(record["recievers"]) + QStringLiteral(" reqdata:") + vopa_debug_detail::text(data) +
                    QStringLiteral(" isConnected:") + vopa_debug_detail::text(service.isConnected()));
    co_await service.sendSignal(record);
    co_return record;
}

void sendTaskSignal_UPDATE_ROOMINFO(VOPA_SOCKETSERVICE_PROVIDER& service, const RoomMain& room) {
    // A room without members has nobody to inform, so no record is built.
    if (room.memberCodes.isEmpty())
        return;
    const User& me = VopaUserDirectory::instance().signedInUser();
    const Json data = {{"groupcode", u8(me.groupCode)}, {"roomcode", u8(room.roomCode)}};
    // The room's member codes are copied: addressing the sender must not make the sender a member.
    sendDetached(&service, me, room.memberCodes, data, QStringLiteral("UPDATE_ROOMINFO"), QStringList{room.roomCode});
}

void sendTaskSignal_UPDATE_USERINFO(VOPA_SOCKETSERVICE_PROVIDER& service) {
    const VopaUserDirectory& directory = VopaUserDirectory::instance();
    const User& me = directory.signedInUser();
    // A signed-in user whose group is not held sends nothing.
    const GroupMain* group = directory.userGroup(me.groupCode);
    if (!group)
        return;
    QStringList receivers;
    static const QStringList staffAndStudents = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                                 QStringLiteral("3")};
    // Only the four listed types address the members of their group, each code once. For any other
    // type the list stays empty, and the record then goes to the sender alone.
    if (staffAndStudents.contains(me.userType))
        for (const UserPtr& member : group->groupMembers)
            if (member && !receivers.contains(member->userCode))
                receivers.append(member->userCode);
    const Json data = {{"groupcode", u8(me.groupCode)}, {"usertype", u8(me.userType)}, {"usercode", u8(me.userCode)}};
    sendDetached(&service, me, receivers, data, QStringLiteral("UPDATE_USERINFO"), std::nullopt);
}

QCoro::Task<VopaSignal> sendTaskSignal4Group(VOPA_SOCKETSERVICE_PROVIDER& service, QString groupcode) {
    // Copied rather than referenced, so the user's data cannot change under the suspended
    // coroutine.
    const User me = VopaUserDirectory::instance().signedInUser();
    const Json data = {{"method", "UPDATE"}, {"groupcode", u8(groupcode)}};
    // No receivers are given, so the record is addressed to the signed-in user only.
    co_return co_await sendTaskSignal(service, me, QStringList{}, data, QStringLiteral("UPDATE_GROUPINFO"));
}

VopaSignal buildArticleNote(VOPA_SOCKETSERVICE_PROVIDER& service, VopaChatData& chatData, const Json& data,
                            const QString& taskcode) {
    const RoomMainPtr room = chatData.getRoomInfo();
    VopaSignal r = VopaSignal::object();
    r["connectionCode"] = "vsc";
    r["buildnumber"] = service.central().buildnumber();
    r["usercode"] = u8(service.central().usercode());
    // The room's own codes are preferred. Without a room the group comes from the chat and the
    // room code is sent as an empty text.
    r["groupcode"] = u8(room ? room->groupCode : chatData.groupCode);
    r["roomcode"] = u8(room ? room->roomCode : QString());
    r["recievers"] = Json::array();
    appendTaskTail(r, service, taskcode, data);
    return r;
}

// The shared pointer keeps the chat alive for the whole coroutine. It must not be null, since it
// is dereferenced without a test.
QCoro::Task<VopaSignal> orvaneSignal_About_Article(VOPA_SOCKETSERVICE_PROVIDER& service,
                                                   std::shared_ptr<VopaChatData> chatData, Json data,
                                                   QString taskcode) {
    zorvDebugSOCKET(QStringLiteral("OrvaneSignal_About_Article() code:") + taskcode + QStringLiteral(" data:") +
                    vopa_debug_detail::text(data) + QStringLiteral(" isConnected:") +
                    vopa_debug_detail::text(service.isConnected()));
    VopaSignal note = buildArticleNote(service, *chatData, data, taskcode);
    co_await service.sendSignal(note);
    co_return note;
}

// Carries the user's name and an empty msgcode but, unlike the article note, no receivers, date or
// task block. It therefore sets its last members itself instead of using appendTaskTail.
VopaSignal buildSubWindowNote(VOPA_SOCKETSERVICE_PROVIDER& service, const QString& roomcode) {
    VopaSignalCentralState& central = service.central();
    VopaSignal r = VopaSignal::object();
    r["connectionCode"] = "vsc";
    r["buildnumber"] = central.buildnumber();
    r["usercode"] = u8(central.usercode());
    r["username"] = u8(central.username());
    r["groupcode"] = u8(central.usergroupcode());
    r["roomcode"] = u8(roomcode);
    r["msgcode"] = "";
    r["issubwindow"] = central.issubwindow();
    r["uuid"] = u8(service.deviceUuidForRecords());
    r["state"] = "online";
    return r;
}

// The note is complete before the send is awaited, so the returned record shows the central state
// as it was at the call.
QCoro::Task<VopaSignal> orvaneSignal_for_SubWindow(VOPA_SOCKETSERVICE_PROVIDER& service, QString roomcode) {
    VopaSignal note = buildSubWindowNote(service, roomcode);
    zorvDebugSOCKET(QStringLiteral("orvaneSignal_for_SubWindow() isSubWindow: ") +
                    vopa_debug_detail::text(service.central().issubwindow()) + QStringLiteral(".isSubWindow signal: ") +
                    vopa_debug_detail::text(note));
    co_await service.sendSignal(note);
    co_return note;
}
