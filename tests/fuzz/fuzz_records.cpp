// Feeds arbitrary bytes and arbitrary JSON to every record reader. A reader may refuse a value; it must
// never crash, hang, throw or trip a sanitizer, and what a record writes it must read back unchanged.
#include "lib_data/http_helpers/utils/http_call.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "models/model_chat_message.h"
#include "models/model_group.h"
#include "models/model_invitecode.h"
#include "models/model_registration.h"
#include "models/model_result.h"
#include "models/model_room.h"
#include "models/model_token.h"
#include "models/model_user.h"
#include "platform/vopa_settings.h"
#include "schedule_service/model_vopa_schedule.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

// Every key some reader looks at, so that a fuzzed value lands in each typed path.
const char* const kKeys[] = {
    "resultcode", "provider", "email", "haspassword", "message", "groupcode", "usercode", "username", "userdesc",
    "usergrade", "userclass", "usernumber", "userimage", "userimagethumb", "userimagebg", "usertype", "userdept",
    "userduty", "subject", "isnew", "userclassold", "usernumberold", "del_yn", "relationusercodes",
    "blockersusercodes", "blockedusercodes", "userroomour", "userinserttime", "usermodifytime", "searching_table",
    "parent", "isblocked", "code", "boxcode", "roomcode", "utctime", "image", "type", "linkdatas",
    "attachedimages", "cachedfile", "attachedfiles", "isnoti", "unreads", "schedule", "grouptype",
    "isgroupadmin", "ismealadmin", "groupname", "groupdesc", "groupimage", "groupmembers", "homepage",
    "groupnoticeurl", "groupnewsletterurl", "enable_teethtalk", "enable_teethTalk", "enable_facetalk",
    "enable_faceTalk", "available_time_start", "available_time_end", "announcement_properties",
    "permission_properties", "modifydate", "roomname", "displayroomname", "overrideroomname", "roomtype",
    "private", "private_information", "roomimage", "overrideroomimage", "roomimagethumb", "lastread",
    "notification", "notifications", "lastreadinfo", "favorite", "pined", "mute", "membercodes", "usercnt",
    "insertdate", "joiningdate", "istempuser", "invitercode", "groupadmin", "invitationcode", "invitationname",
    "userroom", "use_yn", "result", "mail", "authkey", "uuid", "ver", "token", "apn_token", "voip_token",
    "id", "paren_type", "parent_type", "parent_code", "origin_code", "title", "start", "end", "allday",
    "updated_at", "location", "description", "is_deleted", "textrange", "text",
    "px", "py", "width", "height", "fontscale", "pageindex", "index", "parentindex", "color", "visible", "focus",
    "isselected", "name", "value", "bnecessity", "isalterflag", "limitcount", "targetgroupid", "targetuserid",
    "targetusercodes", "forwardsusercodes", "listitems", "radioitems", "formatitems", "formatcode", "align",
    "title", "tags", "desc", "contents", "options", "canvas", "status", "moditydate", "properties", "hasapproval",
    "approvalseq", "forwardseq", "approval_info", "content_type", "hashcode", "filename", "extension",
    "identifier", "filesize", "userlist", "roomlist", "rescode", "sendercode", "response", "sketch",
};

[[noreturn]] void fail(const char* what, const Json& a, const Json& b) {
    std::fprintf(stderr, "%s\nfirst:  %s\nsecond: %s\n", what, a.dump(-1, ' ', false, Json::error_handler_t::replace).c_str(),
                 b.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    std::abort();
}

// A written record reads back, and from the second writing on nothing changes any more.
template <typename Record> void checkRoundTrip(const Record& record, const char* name) {
    const Json first = record.toJson();
    const std::optional<Record> again = Record::fromJson(first);
    if (!again)
        fail(name, first, Json());
    const Json second = again->toJson();
    const std::optional<Record> third = Record::fromJson(second);
    if (!third)
        fail(name, second, Json());
    // Compared as text: a real read from a binary form may be NaN, which is unequal to itself.
    const auto text = [](const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); };
    if (text(third->toJson()) != text(second))
        fail(name, second, third->toJson());
}

void feedBoxRecords(const Json& value) {
    if (auto item = MovableBoxData::fromJson(value)) {
        checkRoundTrip(*item, "MovableBoxData");
        (void)item->copyWith({.value = Json("")})->toJson();
        (void)item->deepCopy()->toJson();
    }
    if (auto box = BoxMain::fromJson(value)) {
        checkRoundTrip(*box, "BoxMain");
        for (const Json& map : *box->contents)
            if (auto item = MovableBoxData::fromJson(map))
                checkRoundTrip(*item, "MovableBoxData in a box");
        (void)box->summery();
        (void)box->receivers->getTargetUserList();
        (void)box->receivers->getTargetChatDataList();
    }
    if (auto canvas = BoxCanvasObject::fromJson(value))
        checkRoundTrip(*canvas, "BoxCanvasObject");
    (void)BoxReciversObject::fromJson(QStringLiteral("1"), value).toJson();
    if (auto response = BoxUserResponse::fromJson(value)) {
        checkRoundTrip(*response, "BoxUserResponse");
        for (int page : {0, 1, 2})
            (void)response->getSketchData(page);
    }
    if (value.is_string())
        (void)ColorUtils::colorFromString(QString::fromStdString(value.get<std::string>()));
}

void feed(const Json& value) {
    feedBoxRecords(value);
    if (auto u = User::fromJson(value)) {
        checkRoundTrip(*u, "User");
        User copy = *u;
        (void)copy.setFromMap(value);
        (void)copy.toJson();
    }
    if (auto m = ChatMessage::fromJson(value)) {
        // A schedule whose end lies before its start gains an hour at every reading, so a message's
        // schedules are checked for being readable, the rest of the message for staying the same.
        Json first = m->toJson();
        const std::optional<ChatMessage> again = ChatMessage::fromJson(first);
        if (!again)
            fail("ChatMessage", first, Json());
        Json second = again->toJson();
        first.erase("schedule");
        second.erase("schedule");
        if (first != second)
            fail("ChatMessage", first, second);
    }
    if (auto s = VopaSchedule::fromJson(value)) {
        (void)s->checkPastSchedule();
        (void)s->daysUntilStart();
        (void)s->daysUntilEnd();
        (void)s->durationPassedSinceCompletion();
        (void)s->toEvent();
        const Json first = s->toJson();
        const std::optional<VopaSchedule> again = VopaSchedule::fromJson(first);
        if (!again)
            fail("VopaSchedule", first, Json());
        // Only the end may move (by its added hour); everything else reads back as written.
        Json a = first;
        Json b = again->toJson();
        a.erase("end");
        b.erase("end");
        if (a != b)
            fail("VopaSchedule", a, b);
    }
    if (auto g = GroupMain::fromJson(value)) {
        checkRoundTrip(*g, "GroupMain");
        g->removeDuplicatedMembers();
    }
    if (auto r = RoomMain::fromJson(value)) {
        checkRoundTrip(*r, "RoomMain");
        RoomMain copy = *r;
        (void)copy.setFromMap(value);
        (void)copy.toJson();
        copy.memberSort();
    }
    if (auto c = InviteCode::fromJson(value))
        checkRoundTrip(*c, "InviteCode");
    (void)Registration::fromJson(value);
    (void)Result::fromJson(value);
    (void)Token::fromJson(value);
    (void)ChatMessage::getMsgType(value);
    User blank = User::placeholder();
    (void)blank.setFromMap(value);
    RoomMain room;
    (void)room.setFromMap(value);
}

// A pool reply as the server sends it (gzip of a JSON list) through the inflate with its bound and
// the list readers that skip bad items.
void feedReply(const std::vector<uint8_t>& bytes) {
    const QByteArray body(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    const std::optional<QByteArray> text = vopa_http::gzipDecompress(body);
    if (!text || text->size() > vopa_http::kMaxInflatedBytes)
        return;
    const std::optional<Json> list = vopa_http::parseJson(*text);
    if (!list)
        return;
    if (const auto messages = vopa_http::readRecords<ChatMessage>(*list))
        for (const ChatMessage& m : *messages)
            checkRoundTrip(m, "ChatMessage");
    (void)vopa_http::readRecords<RoomMain>(*list);
    (void)vopa_http::readRecords<GroupMain>(*list);
    (void)vopa_http::readRecords<User>(*list);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The receivers look users up in the central state, which keeps its files under these folders.
    const QString home = QDir::tempPath() + QStringLiteral("/vopa-fuzz-records");
    QDir().mkpath(home);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(var, home.toUtf8());
    VopaSettings settings;
    settings.apiHost = QStringLiteral("fuzz.example");
    VopaSettings::setInstance(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks how the rest becomes JSON: as text, or as a binary form that also yields
    // texts that are not UTF-8; or the rest is a gzip pool reply.
    const uint8_t mode = data[0];
    const std::vector<uint8_t> rest(data + 1, data + size);
    if (mode % 4 == 3) {
        feedReply(rest);
        return 0;
    }
    Json value;
    // The binary decoders can throw on an absurd length even when told not to; that is the input
    // generator refusing an input, not a reader failing.
    try {
        switch (mode % 4) {
        case 0:
            value = Json::parse(rest.begin(), rest.end(), nullptr, false);
            break;
        case 1:
            value = Json::from_msgpack(rest, true, false);
            break;
        default:
            value = Json::from_cbor(rest, true, false);
            break;
        }
    } catch (const Json::exception&) {
        return 0;
    }
    if (value.is_discarded())
        return 0;
    feed(value);
    // The same value under one key of a record, and the text form of that value there too.
    const char* key = kKeys[(size_t(mode / 3) + rest.size()) % std::size(kKeys)];
    Json wrapped = Json::object();
    wrapped[key] = value;
    feed(wrapped);
    wrapped[key] = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    feed(wrapped);
    return 0;
}
