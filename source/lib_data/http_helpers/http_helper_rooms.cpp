/*
 * Reads, creates and updates rooms and their last-read marks. An operation makes a CallSpec and a
 * request, passes the same spec on to the call that sends it, and returns records, JSON maps or a
 * plain value. getRoom3 goes further and hands the fetched rooms to the host's writer before
 * returning them. Methods that only forward a request return the inner task directly instead of
 * awaiting it, so their own locals are gone while that task runs.
 */
#include "lib_data/http_helpers/http_helper.h"

#include "lib_data/http_helpers/http_helper_host.h"
#include "lib_data/http_helpers/utils/http_call.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

using namespace vopa_http;

namespace {
CallSpec spec(const char* operation) { return CallSpec{QString::fromLatin1(operation)}; }

// The client, path and fields are taken by value and live in the coroutine frame. With references,
// a task returned by getRoomGroup and its siblings would read dead objects once the helper or the
// caller's arguments are gone.
QCoro::Task<QList<RoomMain>> roomsFrom(HttpClientWithTimeout client, QString path, HttpFields fields,
                                       QString operation) {
    CallSpec s{operation};
    HttpSendRequest req = formCall(path, fields, s);
    co_return co_await callRecords<RoomMain>(client, std::move(req), s);
}
} // namespace

QCoro::Task<QList<RoomMain>> HttpHelper::getRoom3(QString usercode, std::optional<QDateTime> modifydate,
                                                  bool enable_update, QString groupcode, bool isLaunchTime,
                                                  bool isLoginTime) const {
    if (usercode == QLatin1String("0"))
        co_return QList<RoomMain>{};
    CallSpec s = spec("getRoom3");
    // Without a date the mark is the empty text; a date is printed first and then put through
    // syncServerTimeZone, which works on text.
    const QString mark = modifydate ? syncServerTimeZone(printDateTime(*modifydate)) : QString();
    HttpSendRequest req = gzipCall(QString::fromUtf8("getroom3Gzip"),
                                   {{"usercode", usercode}, {"groupcode", groupcode}, {"modifydate", mark}}, s);
    QList<RoomMain> rooms = co_await callRecords<RoomMain>(m_client, std::move(req), s);
    // An empty list means either no changed rooms or a failed call, and in both cases the writer
    // is not called.
    if (rooms.isEmpty())
        co_return rooms;
    const QString description = QString::fromUtf8("getRoom3()recordRoomInformations: ") + QString::number(rooms.size()) +
                                QString::fromUtf8("개의 업데이트된 방 저장");
    // Awaited, so the writer has finished when the caller gets the rooms. The list is passed by
    // value and stays whole for the return.
    co_await HttpHelperHost::instance().recordRoomInfo(rooms, description, enable_update, isLaunchTime, isLoginTime);
    co_return rooms;
}

// Not a coroutine itself: it returns the task of roomsFrom, which already owns copies of the
// client and the fields.
QCoro::Task<QList<RoomMain>> HttpHelper::getRoomByRoomCode(QString usercode, QString roomcode) const {
    return roomsFrom(m_client, QString::fromUtf8("getroombyroomcode"), {{"usercode", usercode}, {"roomcode", roomcode}},
                     QString::fromUtf8("getRoomByRoomCode"));
}

QCoro::Task<QList<RoomMain>> HttpHelper::getPrivateRoom(QString usercode, QString groupcode, QString otherusercode) const {
    return roomsFrom(m_client, QString::fromUtf8("getprivateroom"),
                     {{"groupcode", groupcode}, {"usercode", usercode}, {"otherusercode", otherusercode}},
                     QString::fromUtf8("getPrivateRoom"));
}

QCoro::Task<QList<RoomMain>> HttpHelper::getRoomGroup(QString groupcode) const {
    return roomsFrom(m_client, QString::fromUtf8("getroomgroup"), {{"groupcode", groupcode}}, QString::fromUtf8("getRoomGroup"));
}

QCoro::Task<QList<RoomMain>> HttpHelper::getRoomOurGroup(QString groupcode) const {
    return roomsFrom(m_client, QString::fromUtf8("getroomourgroup"), {{"groupcode", groupcode}},
                     QString::fromUtf8("getRoomOurGroup"));
}

QCoro::Task<QList<RoomMain>> HttpHelper::getUpdatedPublicRooms(QString groupcode,
                                                               std::optional<QDateTime> modifydate) const {
    // The date goes through unconvertedDate here, not through syncServerTimeZone as in getRoom3,
    // so the two steps should not be swapped.
    const HttpFields fields = {{"groupcode", groupcode}, {"modifydate", unconvertedDate(modifydate)}};
    QList<RoomMain> rooms = co_await roomsFrom(m_client, QString::fromUtf8("getupdatedpublicrooms"), fields,
                                               QString::fromUtf8("getUpdatedPublicRooms"));
    // Rooms with code "0" are dropped from the result: codes 12, 0 and 15 come back as 12 and 15.
    rooms.removeIf([](const RoomMain& r) { return r.roomCode == QLatin1String("0"); });
    co_return rooms;
}

QCoro::Task<QString> HttpHelper::makeChatRoom(QString groupcode, QString roomname, ojson interlocutors, int privateKind,
                                              ojson private_information) const {
    CallSpec s = spec("makeChatRoom");
    // The room name is never sent: a personal room is named by its members.
    Q_UNUSED(roomname);
    HttpSendRequest req = formCall(QString::fromUtf8("makechatroom"),
                                   {{"groupcode", groupcode},
                                    {"roomname", ""},
                                    {"roomtype", "2"},
                                    {"private", QString::number(privateKind)},
                                    {"private_information", jsonText(private_information)},
                                    {"interlocutors", jsonText(interlocutors)},
                                    {"feedbacktype", "0"}},
                                   s);
    const std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    if (!json)
        co_return QString();
    // The room code may come as a JSON integer or a text, such as 481 or "481". A fraction, a
    // null, a list or a map is logged and gives the empty text, the same value as a failed call.
    if (!json->is_number_integer() && !json->is_string()) {
        logShapeError(s, QString::fromUtf8("the reply is not a room code"));
        co_return QString();
    }
    co_return valueText(*json);
}

// Makes a room of one: the user is the sole member, the group is "0" and the private kind is 1.
// The task of makeChatRoom is returned as it is, so its empty text on failure is passed on.
QCoro::Task<QString> HttpHelper::makeMyPrivateChatRoom(User user) const {
    ojson member = ojson::object();
    member["usercode"] = toStd(user.userCode);
    member["username"] = toStd(user.userName);
    return makeChatRoom(QString::fromUtf8("0"), QString(), ojson::array({member}), 1);
}

// Unlike makeChatRoom, this sends the room name, uses room type "1" and hands back the reply's
// maps instead of a bare code.
QCoro::Task<QList<ojson>> HttpHelper::makeChatRoom2(QString groupcode, QString roomname, ojson interlocutors) const {
    CallSpec s = spec("makeChatRoom2");
    HttpSendRequest req = formCall(QString::fromUtf8("makechatroom2"),
                                   {{"groupcode", groupcode},
                                    {"roomname", roomname},
                                    {"roomtype", "1"},
                                    {"private", "0"},
                                    {"feedbacktype", "0"},
                                    {"interlocutors", jsonText(interlocutors)}},
                                   s);
    return callMaps(m_client, std::move(req), s);
}

QCoro::Task<std::optional<ojson>> HttpHelper::updateRoomInformation(HttpFields fields) const {
    CallSpec s = spec("updateRoomInformation");
    HttpSendRequest req = formCall(QString::fromUtf8("updateroominfo"), fields, s);
    return callJson(m_client, std::move(req), s);
}

QCoro::Task<std::optional<QString>> HttpHelper::updateUserRoomInformation(QString jsonText) const {
    CallSpec s = spec("updateUserRoomInformation");
    // Inside this method jsonText is the parameter, which hides the function of that name; the
    // caller's text is sent as it stands.
    HttpSendRequest req = jsonCall(QString::fromUtf8("updateuserroominformation"), jsonText, s);
    const HttpReply reply = co_await m_client.sendAndRead(std::move(req));
    // Status 200 alone decides: the body is not decoded and comes back as raw text, even when
    // empty. The synthetic 408 and 503 replies also end in this branch.
    if (reply.statusCode != 200) {
        zorvDebugPrint(errorLine(s.operation, reply.statusCode, s.requestText, reply.body));
        co_return std::nullopt;
    }
    co_return reply.body;
}

QCoro::Task<QList<User>> HttpHelper::getUserRoomAllGroup(QString groupcode) const {
    CallSpec s = spec("getUserRoomAllGroup");
    HttpSendRequest req = formCall(QString::fromUtf8("getuserroomallgroup"), {{"groupcode", groupcode}, {"roomtype", "1"}}, s);
    return callRecords<User>(m_client, std::move(req), s);
}

QCoro::Task<QStringList> HttpHelper::getCodesOfRoomMembers(QString roomcode) const {
    // None becomes an empty list, so a failed request looks like a room without members here; the
    // checked form is the one to call where that difference matters.
    const std::optional<QStringList> codes = co_await getCodesOfRoomMembersChecked(std::move(roomcode));
    co_return codes.value_or(QStringList{});
}

QCoro::Task<std::optional<QStringList>> HttpHelper::getCodesOfRoomMembersChecked(QString roomcode) const {
    CallSpec s = spec("getCodesOfRoomMembers");
    HttpSendRequest req = formCall(QString::fromUtf8("getcodelistofroommember"),
                                   {{"roomcode", roomcode}, {"usercode", HttpHelperHost::instance().signedInUserCode()}}, s);
    const std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    if (!json)
        co_return std::nullopt;
    if (!json->is_array()) {
        logShapeError(s, QString::fromUtf8("the reply is not a list"));
        co_return std::nullopt;
    }
    QStringList codes;
    // Only the first item of the reply is read. An empty reply list, or a first item without
    // membercodes or with null there, means no members; [{"membercodes":5}] is a shape error and
    // gives none.
    if (json->empty() || !json->front().is_object())
        co_return codes;
    const ojson* list = member(json->front(), "membercodes");
    if (!list || list->is_null())
        co_return codes;
    if (!list->is_array()) {
        logShapeError(s, QString::fromUtf8("membercodes is not a list"));
        co_return std::nullopt;
    }
    for (const ojson& code : *list)
        codes << valueText(code);
    co_return codes;
}

// lastread is sent as the caller wrote it, without the syncServerTimeZone step that getRoom3
// applies to its date.
QCoro::Task<QList<ojson>> HttpHelper::setChatLastRead(QString usercode, QString roomcode, QString lastread) const {
    CallSpec s = spec("setChatLastRead");
    HttpSendRequest req = formCall(QString::fromUtf8("setchatlastread"),
                                   {{"usercode", usercode}, {"roomcode", roomcode}, {"lastread", lastread}}, s);
    return callMaps(m_client, std::move(req), s);
}

QCoro::Task<QList<ojson>> HttpHelper::getChatLastReadByRoomCode(QString roomcode, QString usercode) const {
    CallSpec s = spec("getChatLastReadByRoomCode");
    HttpSendRequest req =
        formCall(QString::fromUtf8("getlastreadsfromroomcode"), {{"roomcode", roomcode}, {"usercode", usercode}}, s);
    return callMaps(m_client, std::move(req), s);
}
