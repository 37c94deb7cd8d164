/*
 * Turns the JSON of a chat room into a RoomMain record and back, applies updates to a held record,
 * and puts users in order. The readers in the unnamed namespace feed two paths: fromJson builds a
 * new record, while setFromMap edits a copy and puts it in place only after the whole map has been
 * read without a failure. The member records are derived data, looked up in the user directory
 * from the member codes under the room's group code, so both codes must be set before the lookup.
 * The comparison functions at the end order those members and other user lists.
 */
#include "models/model_room.h"

#include "lib_data/file_url.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"

#include <QSet>

using namespace model_json;

namespace {

// The codes travel together because the thumbnail address chooses between them, while each
// full-size image uses its own.
struct ImageCodes {
    bool roomImageGiven = false;
    QString roomCode;     // the room image's code; empty for none
    QString overrideCode; // empty for none
};

// A room image needs a file extension; a bare name stands for the room's own image.
ImageCodes imageCodes(const Json& json, const QString& roomCode) {
    // Absent and null differ here. With room code "77", a missing roomimage or a bare name gives
    // "77", an explicit null leaves the code empty (no image), and a name of two or more pieces is
    // kept whole.
    ImageCodes codes;
    if (const Json* image = find(json, "roomimage")) {
        codes.roomImageGiven = true;
        if (!image->is_null()) {
            const QString name = textOf(*image).trimmed();
            codes.roomCode = piecesWithoutFirstEmpty(name).size() < 2 ? roomCode : name;
        }
    } else {
        codes.roomCode = roomCode;
    }
    if (const Json* image = find(json, "overrideroomimage")) {
        // Only the first piece becomes the code; a text without pieces leaves it empty, which
        // means no override.
        const QStringList pieces = piecesWithoutFirstEmpty(textOf(*image));
        if (!pieces.isEmpty())
            codes.overrideCode = pieces.first();
    }
    return codes;
}

// The empty code is caught first so that "no image" stays an empty address rather than an address
// built around nothing.
QString roomImageAddress(const QString& code) { return code.isEmpty() ? QString() : file_url::imageUrl(u"room", code); }

QString roomThumbAddress(const ImageCodes& codes) {
    return file_url::imageUrl(u"roomthumb", codes.overrideCode.isEmpty() ? codes.roomCode : codes.overrideCode);
}

// A present date member must be a text; one that does not parse takes the fall-back.
bool readDate(const Json& json, std::string_view key, RecordTime& out, const RecordTime& unparsable,
              const RecordTime& missing) {
    // A JSON null counts as present and is no text, so it returns false; only a missing key takes
    // the `missing` value.
    const Json* v = find(json, key);
    if (!v) {
        out = missing;
        return true;
    }
    if (!v->is_string())
        return false;
    out = RecordTime::parse(textOf(*v)).value_or(unparsable);
    return true;
}

bool readDates(const Json& json, RoomMain& room) {
    // One reading of the clock serves as the fall-back for both dates, so a record that carries
    // neither gets equal insert and modify dates.
    const RecordTime now = RecordTime::now();
    if (!readDate(json, "insertdate", room.insertDate, now, now))
        return false;
    // The insert date must be read first, because it is the fall-back here. The modify date below
    // takes it only for a text that does not parse; when the key is missing it takes the current
    // time.
    if (!readDate(json, "joiningdate", room.joiningDate, room.insertDate, room.insertDate))
        return false;
    return readDate(json, "modifydate", room.modifyDate, room.insertDate, now);
}

// The notice maps a room keeps, each with exactly these members.
std::optional<QList<Json>> readNotifications(const Json& value) {
    QList<Json> out;
    // The pointer lets a list that arrives as JSON text and one that arrives as an array share the
    // loop below. `decoded` is declared out here because it must outlive that loop.
    const Json* list = &value;
    Json decoded;
    if (value.is_string()) {
        std::optional<Json> parsed = decode(value.get_ref<const std::string&>());
        if (!parsed)
            return std::nullopt;
        decoded = std::move(*parsed);
        list = &decoded;
    }
    if (!list->is_array())
        return std::nullopt;
    for (const Json& item : *list) {
        if (!item.is_object())
            return std::nullopt;
        // Members outside the three key lists are dropped. The lists run in this sequence because
        // ordered JSON keeps insertion order, which puts the override members between the codes
        // and the dates.
        Json notice = Json::object();
        for (const char* key : {"articlecode", "roomcode", "msgcode", "usercode", "override"})
            notice[key] = toUtf8(codeOf(item, key, QStringLiteral("null")));
        for (const char* key : {"override_images", "override_files", "override_links"}) {
            // These three keep whatever JSON kind they came with, and a missing one becomes a JSON
            // null, unlike the codes, whose fall-back is the text "null".
            const Json* v = find(item, key);
            notice[key] = v ? *v : Json(nullptr);
        }
        for (const char* key : {"state", "insertdate", "modifydate"})
            notice[key] = toUtf8(codeOf(item, key, QStringLiteral("null")));
        out.append(std::move(notice));
    }
    return out;
}

// The server's last-read list; any unreadable item empties it (and is logged) instead of failing the room.
QList<Json> readLastReadInfo(const Json& value) {
    // The caller has already made sure that the value is a list with at least one item. An item
    // may be a map or a text holding one, and both end up as maps.
    QList<Json> out;
    for (const Json& item : value) {
        if (item.is_object()) {
            zorvDebugPrint(QStringLiteral("===========lastreadinfo 1"));
            out.append(item);
            continue;
        }
        QString error;
        if (item.is_string()) {
            zorvDebugPrint(QStringLiteral("===========lastreadinfo 3"));
            std::optional<Json> parsed = decode(item.get_ref<const std::string&>());
            if (parsed && parsed->is_object()) {
                out.append(std::move(*parsed));
                continue;
            }
            error = QStringLiteral("lastreadinfo text is not a JSON map");
        } else {
            zorvDebugPrint(QStringLiteral("===========lastreadinfo 4"));
            error = QStringLiteral("Unexpected type in lastreadinfo list: ") + QString::fromLatin1(item.type_name());
        }
        zorvDebugPrint(QStringLiteral("ERROR: RoomMain.fromJson() json[lastreadinfo]:") + textOf(value) +
                       QLatin1Char(' ') + error);
        // Items already gathered are thrown away too: two good maps followed by the number 5 give
        // an empty list, not a list of two.
        return {};
    }
    return out;
}

bool readMapList(const Json& value, QList<Json>& out) {
    // Null means an empty list. After a false return `out` may hold the items read so far, so a
    // caller must discard it, as setFromMap does with its copy.
    out.clear();
    if (value.is_null())
        return true;
    if (!value.is_array())
        return false;
    for (const Json& item : value) {
        if (!item.is_object())
            return false;
        out.append(item);
    }
    return true;
}

// The pair of a one-to-one room.
bool readPrivateInformation(const Json& value, Json& out) {
    // A map always gives exactly the seven members below, with the text "null" as the fall-back;
    // null gives an empty map.
    out = Json::object();
    if (value.is_null())
        return true;
    if (!value.is_object())
        return false;
    for (const char* key : {"roomcode", "usercode1", "usercode2", "urcode1", "urcode2", "urdelyn1", "urdelyn2"})
        out[key] = toUtf8(codeOf(value, key, QStringLiteral("null")));
    return true;
}

// The order differs from the numeric order of the types: "2" comes first, then "1", "3" and any
// other text.
int typePriority(const QString& usertype) {
    if (usertype == QLatin1String("2"))
        return 1;
    if (usertype == QLatin1String("1"))
        return 2;
    if (usertype == QLatin1String("3"))
        return 3;
    return 4;
}

// Users without a grade, class or number sort after those with one.
qlonglong numberOf(const QString& text) {
    // "12" gives 12, while an empty text or "3a" gives 9999. Two users without a number therefore
    // tie and are separated by the next field.
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok ? n : 9999;
}

Json jsonList(const QList<Json>& list) {
    Json out = Json::array();
    for (const Json& item : list)
        out.push_back(item);
    return out;
}

} // namespace

std::optional<RoomMain> RoomMain::fromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    // The order of the steps matters: the group code is needed for the member lookup, the room
    // code for the image codes, and the private type decides whether private_information is read.
    RoomMain r;
    const QString null = QStringLiteral("null");
    r.groupCode = codeOf(json, "groupcode", null);
    r.roomCode = codeOf(json, "roomcode", null);
    r.roomType = codeOf(json, "roomtype", null);
    r.roomName = codeOf(json, "roomname", null);

    if (const Json* codes = find(json, "membercodes"); !absentOrNull(codes)) {
        if (!codes->is_array())
            return std::nullopt;
        const VopaUserDirectory& directory = VopaUserDirectory::instance();
        // Each code gets its entry here in the given order, without the filtering of placeholders
        // and repeated users that memberSetupCompletion does.
        r.memberCodes = textList(*codes);
        r.members.reserve(r.memberCodes.size());
        for (const QString& code : std::as_const(r.memberCodes))
            r.members.append(directory.pickUserFromPool(r.groupCode, code));
    }

    // An empty text counts as no notices. Passed on to readNotifications it would have to decode
    // as JSON, and a failure there rejects the whole room.
    if (const Json* notices = find(json, "notifications");
        !absentOrNull(notices) && !(notices->is_string() && notices->get_ref<const std::string&>().empty())) {
        std::optional<QList<Json>> read = readNotifications(*notices);
        if (!read)
            return std::nullopt;
        r.notifications = std::move(*read);
    }

    // Any other kind of value, or an empty list, leaves the record's empty default and does not
    // fail the room.
    if (const Json* info = find(json, "lastreadinfo"); info && info->is_array() && !info->empty())
        r.lastReadInfo = readLastReadInfo(*info);

    const ImageCodes codes = imageCodes(json, r.roomCode);
    r.roomImageUrl = roomImageAddress(codes.roomCode);
    r.overrideRoomImageUrl = roomImageAddress(codes.overrideCode);
    r.roomThumbUrl = roomThumbAddress(codes);

    r.overrideRoomName = codeOf(json, "overrideroomname", QString());
    // A given displayroomname wins, then the override name, then the room name. The room name is
    // read from the JSON again because r.roomName has the text "null" as its fall-back, which must
    // not reach the screen.
    if (const Json* display = find(json, "displayroomname"))
        r.displayRoomName = textOf(*display);
    else
        r.displayRoomName = r.overrideRoomName.isEmpty() ? codeOf(json, "roomname", QString()) : r.overrideRoomName;

    r.privateType = codeOf(json, "private", QStringLiteral("0"));
    // For other private types the member is ignored altogether, so even a value of the wrong kind
    // does not reject the room.
    if (const Json* info = find(json, "private_information"); info && r.privateType == QLatin1String("3"))
        if (!readPrivateInformation(*info, r.privateInformation))
            return std::nullopt;

    if (const Json* deleted = find(json, "del_yn"))
        r.isDeleted = textOf(*deleted).toUpper() == QLatin1String("Y");

    if (!readDates(json, r))
        return std::nullopt;

    r.lastRead = codeOf(json, "lastread", QStringLiteral("0"));
    // A missing key leaves "0", but an explicit null is kept as the text "null"; the private type
    // below follows the same rule. That step comes after the comparison with "3", which it cannot
    // affect.
    if (const Json* v = find(json, "lastread"); v && v->is_null())
        r.lastRead = null;
    if (const Json* v = find(json, "private"); v && v->is_null())
        r.privateType = null;
    if (!readText(json, "notification", r.notification) || !readFlag(json, "favorite", r.favorite, false) ||
        !readFlag(json, "pined", r.pined, false) || !readFlag(json, "mute", r.mute, false))
        return std::nullopt;
    return r;
}

Json RoomMain::toJson() const {
    Json j = Json::object();
    j["groupcode"] = toUtf8(groupCode);
    j["roomcode"] = toUtf8(roomCode);
    j["roomname"] = toUtf8(roomName);
    j["overrideroomname"] = toUtf8(overrideRoomName);
    j["displayroomname"] = toUtf8(displayRoomName);
    j["roomtype"] = toUtf8(roomType);
    j["private"] = toUtf8(privateType);
    j["private_information"] = privateInformation;
    // The record holds whole addresses, so the code is cut out of each again before it is written.
    j["roomimage"] = toUtf8(file_url::codeAfterLastCodeItem(roomImageUrl));
    j["overrideroomimage"] = toUtf8(file_url::codeAfterLastCodeItem(overrideRoomImageUrl));
    j["roomimagethumb"] = toUtf8(file_url::codeAfterLastCodeItem(roomThumbUrl));
    j["lastread"] = toUtf8(lastRead);
    j["notification"] = toUtf8(notification);
    j["notifications"] = jsonList(notifications);
    j["lastreadinfo"] = jsonList(lastReadInfo);
    j["favorite"] = favorite;
    j["pined"] = pined;
    j["mute"] = mute;
    j["membercodes"] = textListJson(memberCodes);
    // Counts the codes and not the member records, which can be fewer after memberSetupCompletion
    // has dropped some.
    j["usercnt"] = memberCodes.size();
    j["insertdate"] = toUtf8(insertDate.toUtcText());
    j["joiningdate"] = toUtf8(joiningDate.toUtcText());
    j["modifydate"] = toUtf8(modifyDate.toUtcText());
    j["del_yn"] = isDeleted ? "Y" : "N";
    return j;
}

bool RoomMain::setFromMap(const Json& map) {
    if (!map.is_object())
        return false;
    // All changes go to this copy. Every early return below leaves the held record untouched, even
    // when earlier keys of the same map were already applied to the copy.
    RoomMain next = *this;
    // Worked out once before the loop, because the thumbnail depends on both image members,
    // wherever they stand in the map. The held room code is used; a roomcode in the map is ignored
    // like any unknown key.
    const ImageCodes codes = imageCodes(map, roomCode);
    if (!readDates(map, next))
        return false;

    struct TextMember {
        const char* key;
        QString RoomMain::*field;
    };
    // Each row ties a JSON key to the field it sets, so one loop handles them all. A null for one
    // of these keys, or for a flag below, keeps the held value.
    static const TextMember texts[] = {
        {"roomname", &RoomMain::roomName},   {"overrideroomname", &RoomMain::overrideRoomName},
        {"displayroomname", &RoomMain::displayRoomName}, {"roomtype", &RoomMain::roomType},
        {"private", &RoomMain::privateType}, {"groupcode", &RoomMain::groupCode},
        {"lastread", &RoomMain::lastRead},   {"notification", &RoomMain::notification},
    };
    struct FlagMember {
        const char* key;
        bool RoomMain::*field;
    };
    static const FlagMember flags[] = {
        {"favorite", &RoomMain::favorite}, {"pined", &RoomMain::pined}, {"mute", &RoomMain::mute}};

    bool membersChanged = false;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        if (key == "lastreadinfo") {
            // Stricter than fromJson: an item that is not a map rejects the update instead of
            // emptying the list.
            if (!readMapList(value, next.lastReadInfo))
                return false;
        } else if (key == "notifications") {
            // The maps are stored whole here, while fromJson reduces each notice to a fixed set of
            // members and also accepts the list as JSON text.
            if (!readMapList(value, next.notifications))
                return false;
        } else if (key == "private_information") {
            if (!value.is_null() && !value.is_object())
                return false;
            next.privateInformation = value.is_null() ? Json::object() : value;
        } else if (key == "roomimage") {
            next.roomImageUrl = roomImageAddress(codes.roomCode);
        } else if (key == "overrideroomimage") {
            next.overrideRoomImageUrl = roomImageAddress(codes.overrideCode);
        } else if (key == "roomimagethumb") {
            // The value sent under this key is not used; the key only asks for the address to be
            // built again from the two image codes.
            next.roomThumbUrl = roomThumbAddress(codes);
        } else if (key == "membercodes") {
            if (!value.is_null() && !value.is_array())
                return false;
            next.memberCodes = textList(value);
            membersChanged = true;
        } else if (key == "del_yn") {
            next.isDeleted = !value.is_null() && textOf(value).toUpper() == QLatin1String("Y");
        } else {
            bool known = false;
            for (const TextMember& t : texts) {
                if (key == t.key) {
                    known = true;
                    if (value.is_null())
                        break;
                    if (!value.is_string())
                        return false;
                    next.*(t.field) = textOf(value);
                    break;
                }
            }
            if (known)
                continue;
            for (const FlagMember& f : flags) {
                if (key == f.key) {
                    if (value.is_null())
                        break;
                    if (!value.is_boolean())
                        return false;
                    next.*(f.field) = value.get<bool>();
                    break;
                }
            }
        }
    }
    // The lookup waits until the loop is over because it uses the group code: a groupcode that
    // follows membercodes in the map would otherwise come too late.
    if (membersChanged)
        next.memberSetupCompletion();
    *this = std::move(next);
    return true;
}

UserList RoomMain::memberSetupCompletion() {
    members.clear();
    const VopaUserDirectory& directory = VopaUserDirectory::instance();
    // Holds the codes of the users found, not the codes asked for, so two codes that lead to the
    // same user still give one member. `memberCodes` itself is not shortened.
    QSet<QString> seen;
    for (const QString& code : std::as_const(memberCodes)) {
        UserPtr user = directory.pickUserFromPool(groupCode, code);
        if (!user || user->userCode == QLatin1String("0") || seen.contains(user->userCode))
            continue;
        // Must come before the append, since the move leaves `user` empty.
        seen.insert(user->userCode);
        members.append(std::move(user));
    }
    return members;
}

UserList RoomMain::setMemberByUserList(const UserList& users) {
    if (privateType == QLatin1String("3")) {
        // The other participant is whichever slot the signed-in user does not hold.
        const QString me = VopaUserDirectory::instance().signedInUser().userCode;
        // Starts from the second slot and changes to the first when the second is the signed-in
        // user. With slots "5" and "9", user "9" gets the codes 9, 5 and user "5" gets 5, 9. The
        // `users` argument plays no part in this branch.
        QString other = codeOf(privateInformation, "usercode2", QString());
        if (other == me)
            other = codeOf(privateInformation, "usercode1", QString());
        memberCodes = {me, other};
    } else {
        memberCodes.clear();
        for (const UserPtr& user : users)
            if (user && !memberCodes.contains(user->userCode))
                memberCodes.append(user->userCode);
    }
    return memberSetupCompletion();
}

void RoomMain::memberSort() {
    // The rebuild also leaves out empty pointers, which the sort below relies on when it
    // dereferences each entry.
    memberSetupCompletion();
    members = sortListByUser([](const UserPtr& u) -> const User& { return *u; }, members);
}

bool RoomMain::advanceLastRead(const QString& msgcode) {
    bool ok = false;
    const qint64 next = msgcode.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    bool heldOk = false;
    // Codes are compared as numbers because text order would put "9" after "10". An equal code
    // moves nothing, and a held mark that is no number gives way to any number.
    const qint64 held = lastRead.trimmed().toLongLong(&heldOk);
    if (heldOk && next <= held)
        return false;
    // Stores the number written afresh, so " 0012 " becomes "12".
    lastRead = QString::number(next);
    return true;
}

bool rosterLess(const User& a, const User& b) {
    if (const int pa = typePriority(a.userType), pb = typePriority(b.userType); pa != pb)
        return pa < pb;
    // Compared as numbers, so grade "2" comes before "10". The first field that differs decides,
    // and later ones are not looked at.
    for (auto field : {&User::usergrade, &User::userclass, &User::usernumber}) {
        const qlonglong na = numberOf(a.*field), nb = numberOf(b.*field);
        if (na != nb)
            return na < nb;
    }
    for (auto field : {&User::userdept, &User::userduty, &User::subject, &User::userName}) {
        if (const int c = QString::compare(a.*field, b.*field, Qt::CaseSensitive); c != 0)
            return c < 0;
    }
    // A full tie must give false in both directions, as sorting requires; the stable sorts that
    // use this function then keep the incoming order.
    return false;
}

bool defaultOrderLess(const User& a, const User& b) {
    if (const int c = QString::compare(a.groupCode, b.groupCode, Qt::CaseSensitive); c != 0)
        return c < 0;
    // Within a group, user "9" comes before "10"; a code that is no number counts as 9999.
    return numberOf(a.userCode) < numberOf(b.userCode);
}

UserList sortUsersByType(const UserList& users, UserSortType type) {
    // Copies the list of pointers, not the users, so both lists refer to the same records. No
    // entry may be empty, because the comparison dereferences each one.
    UserList sorted = users;
    const auto less = type == UserSortType::name ? &rosterLess : &defaultOrderLess;
    std::stable_sort(sorted.begin(), sorted.end(), [less](const UserPtr& a, const UserPtr& b) { return less(*a, *b); });
    return sorted;
}
