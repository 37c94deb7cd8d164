/*
 * Answers a test server's chat-room calls from JSON tables in one shared TestStore. Most handlers
 * read form fields, look the room up with findRoom, test the caller's membership where the call
 * needs it, change or copy table rows and reply with JSON. Who is in a room is held in two places,
 * the room's own member list and the "removedmemberships" table, and the membership route updates
 * both together. Names and read marks that belong to one user live in side tables and are laid
 * over a copy of the room by roomForUser. A room must exist and have the sender as member before
 * messages or notices can be added.
 */
#include "testserver/routes/route_util.h"
#include "testserver/routes/routes.h"

#include <QSet>

namespace vts {

using namespace routes;

namespace {

// Fixture link previews name this server's own pages as "{{host}}", whose port is chosen at start.
void fillServerHost(ojson& value, const std::string& host) {
    // Values that are not strings stay untouched, so numbers, nulls and nested objects in a
    // preview pass through unchanged.
    if (!value.is_string())
        return;
    std::string t = value.get<std::string>();
    // The search resumes behind the inserted host, so inserted text is never scanned again and the
    // loop ends even if the host itself held the placeholder. The 8 is the length of "{{host}}".
    // With "x{{host}}y" and host "h:80" the match is at 1, the text becomes "xh:80y" and the next
    // search starts at 1 + 4 = 5.
    for (size_t at = t.find("{{host}}"); at != std::string::npos; at = t.find("{{host}}", at + host.size()))
        t.replace(at, 8, host);
    value = t;
}

// Returns the message with the placeholder filled in its text and in the top-level strings of each
// link preview. The work is done on a copy, so the stored message keeps the placeholder and can be
// served again under another host. A message without previews is returned as it is, its text
// included.
ojson withServerHost(const ojson& msg, const std::string& host) {
    auto it = msg.find("linkdatas");
    if (it == msg.end() || !it->is_array() || it->empty())
        return msg;
    ojson copy = msg;
    if (copy.contains("message"))
        fillServerHost(copy["message"], host);
    for (ojson& preview : copy["linkdatas"])
        if (preview.is_object())
            for (auto& item : preview.items())
                fillServerHost(item.value(), host);
    return copy;
}

// Gives a pointer into the store's own table, so writes through it change the stored room, and
// adding rooms while holding it can leave it dangling. The result is null for an unknown code,
// which callers must test first. Deleted rooms are found too, because `del_yn` is not looked at.
ojson* findRoom(TestStore& store, const QString& roomcode) {
    for (ojson& room : store.table("rooms"))
        if (text(room, "roomcode") == roomcode)
            return &room;
    return nullptr;
}

// Flattens a list of user objects into the plain code list that a room stores: [{"usercode":"5"},
// 7, {"usercode":"8"}] becomes ["5","8"]. Input that is not an array gives an empty array, which
// makechatroom relies on to refuse a room without members.
ojson memberCodes(const ojson& interlocutors) {
    ojson codes = ojson::array();
    if (interlocutors.is_array())
        for (const ojson& m : interlocutors)
            if (m.is_object())
                codes.push_back(s(text(m, "usercode")));
    return codes;
}

// The group's administrator (the account's group record says so) may take any member out of its
// our-rooms; chats stay their members' own.
bool administersGroupOf(TestStore& store, const ojson& room, const QString& editor) {
    // Rooms of another type have no administrator here, so for them the answer is no, whoever
    // asks.
    if (text(room, "roomtype") != QLatin1String("1"))
        return false;
    const QString group = text(room, "groupcode");
    bool admin = false;
    // The flag counts as set when it is the text "1" or the JSON value true. The `contains` test
    // must come before the indexing, since reading a missing key of a const JSON object is
    // undefined. If several records carry the same group code, the last one decides.
    for (const ojson& g : store.table("groups"))
        if (text(g, "groupcode") == group)
            admin = text(g, "isgroupadmin") == QLatin1String("1") || (g.contains("isgroupadmin") && g["isgroupadmin"] == true);
    if (!admin)
        return false;
    // The group's flag alone is not enough: the editor must also be listed as a user of that same
    // group.
    for (const ojson& u : store.table("users"))
        if (text(u, "groupcode") == group && text(u, "usercode") == editor)
            return true;
    return false;
}

// Rebuilds the member list without the code, so repeated entries of it go as well. Afterwards the
// list is an array even if the room had none before, which lets the membership route append to it
// straight away.
void removeMember(ojson& room, const QString& usercode) {
    const char* key = membersKey(room);
    ojson next = ojson::array();
    if (room[key].is_array())
        for (const ojson& m : room[key])
            if (!(m.is_string() && QString::fromStdString(m.get<std::string>()) == usercode))
                next.push_back(m);
    room[key] = next;
}

// The room as one user sees it: `lastread` is that user's own mark and `overrideroomname` that
// user's own name for the room, when the user has them.
ojson roomForUser(TestStore& store, const ojson& room, const QString& usercode) {
    // The personal values are written into a copy. Writing them into the stored room would show
    // one user's mark and room name to everybody else. Without a record for this user, the room's
    // own fields stay as they are.
    ojson out = room;
    for (const ojson& mark : store.table("lastreads"))
        if (text(mark, "roomcode") == text(room, "roomcode") && text(mark, "usercode") == usercode)
            out["lastread"] = mark["lastread"];
    for (const ojson& own : store.table("memberroomnames"))
        if (text(own, "roomcode") == text(room, "roomcode") && text(own, "usercode") == usercode)
            out["overrideroomname"] = own["overrideroomname"];
    return out;
}

// A member's own name for a personal room; the room's name stays what the others see.
void keepMemberRoomName(TestStore& store, const QString& roomcode, const QString& usercode, const ojson& name) {
    ojson& names = store.table("memberroomnames");
    // One record is kept per room and user: a second renaming overwrites the first, and a new
    // record is added only when the loop finds none. roomForUser reads these records back.
    for (ojson& own : names)
        if (text(own, "roomcode") == roomcode && text(own, "usercode") == usercode) {
            own["overrideroomname"] = name;
            return;
        }
    names.push_back({{"roomcode", s(roomcode)}, {"usercode", s(usercode)}, {"overrideroomname", name}});
}

} // namespace

// Rooms, memberships, last-read marks, messages and room notices.
void registerRoomRoutes(TestServer& server) {
    // The handlers run after this function has returned. Capturing `store` by reference is still
    // valid then, because it is itself a reference to the server's store, but that store must
    // outlive the handlers. Helper lambdas declared below are locals and so must be captured by
    // value.
    HttpServer& api = server.api();
    TestStore& store = server.store();

    api.route("POST", QStringLiteral("/getroom3Gzip"), [&store](const HttpRequest& r) {
        prepare(store);
        const QString group = r.field("groupcode");
        ojson out = ojson::array();
        for (const ojson& room : store.table("rooms")) {
            // Both tests must pass: the user belongs to the room, and the room has changed since
            // the mark that the client sent.
            if (!isMember(room, r.field("usercode")) || !changedSince(room, r.field("modifydate")))
                continue;
            // The group filter applies to rooms of type "1" alone, and an empty group, "0" or
            // "all" turns it off. With group "7", a type "1" room of group "9" is skipped while a
            // type "2" room of group "9" is still listed.
            if (!group.isEmpty() && group != QLatin1String("0") && group != QLatin1String("all") &&
                text(room, "roomtype") == QLatin1String("1") && text(room, "groupcode") != group)
                continue;
            out.push_back(roomForUser(store, room, r.field("usercode")));
        }
        return gzipJson(out);
    });

    api.route("POST", QStringLiteral("/getroombyroomcode"), [&store](const HttpRequest& r) {
        prepare(store);
        const ojson* room = findRoom(store, r.formValue("roomcode"));
        // The reply is an array in both cases, with one room or with none, so an unknown code is
        // not reported as an error.
        return HttpResponse::json(room ? ojson::array({roomForUser(store, *room, r.formValue("usercode"))})
                                       : ojson::array());
    });

    api.route("POST", QStringLiteral("/getprivateroom"), [&store](const HttpRequest& r) {
        prepare(store);
        // Without another user: the user's own room, where the user is the only member.
        if (r.formValue("otherusercode").isEmpty()) {
            // The user's own room must have exactly one member and that member must be the asker.
            // `value` supplies an empty array when the member field is missing, so such a room has
            // size 0 and is passed over.
            for (const ojson& room : store.table("rooms"))
                if (text(room, "roomtype") == QLatin1String("2") && text(room, "private") == QLatin1String("1") &&
                    room.value(membersKey(room), ojson::array()).size() == 1 && isMember(room, r.formValue("usercode")))
                    return HttpResponse::json(ojson::array({room}));
            // "Nothing found" is told by an entry whose room code is "0", not by an empty array.
            return HttpResponse::json(ojson::array({{{"roomcode", "0"}, {"groupcode", "0"}}}));
        }
        const QString asker = r.formValue("usercode");
        const QString other = r.formValue("otherusercode");
        const QString group = r.formValue("groupcode");
        // A 1:1 room names its two participants in its slots, the asker in either one; a participant
        // who left it is flagged in that slot.
        for (const ojson& room : store.table("rooms")) {
            // The default object is used only when the field is missing. A stored null or text
            // comes back as it is, which is why `is_object` is tested before the slots are read.
            const ojson info = room.value("private_information", ojson::object());
            if (text(room, "roomtype") != QLatin1String("2") || text(room, "private") != QLatin1String("3") ||
                !info.is_object() || (!group.isEmpty() && text(room, "groupcode") != group))
                continue;
            const QString one = text(info, "usercode1");
            const QString two = text(info, "usercode2");
            // The match goes by the named slots and not by the member list, so the room is still
            // found after one of the two has left. Slots "5" and "8" match asker "5" with other
            // "8" and also asker "8" with other "5".
            if (!((one == asker && two == other) || (one == other && two == asker)))
                continue;
            // The flags are worked out anew for each answer and put into copies, so the stored
            // room is not changed by a lookup.
            ojson answer = room;
            ojson flags = info;
            for (const auto& [slot, code] : {std::pair{"urdelyn1", one}, std::pair{"urdelyn2", two}}) {
                // Any one of three signs marks a participant as gone: the stored flag is already
                // "Y", the member list lacks the code, or there is a removal record for this room
                // and user.
                bool left = text(info, slot) == QLatin1String("Y") || !isMember(room, code);
                for (const ojson& m : store.table("removedmemberships"))
                    left = left || (text(m, "roomcode") == text(room, "roomcode") && text(m, "usercode") == code);
                flags[slot] = left ? "Y" : "N";
            }
            answer["private_information"] = flags;
            return HttpResponse::json(ojson::array({answer}));
        }
        // Fallback for rooms that name no matching slots: a type "2" room with exactly these two
        // members. The size test keeps out larger chats that happen to contain both. Neither the
        // group nor `private` is compared here, and the room is returned without fresh flags.
        for (const ojson& room : store.table("rooms"))
            if (text(room, "roomtype") == QLatin1String("2") && room.value(membersKey(room), ojson::array()).size() == 2 &&
                isMember(room, asker) && isMember(room, other))
                return HttpResponse::json(ojson::array({room}));
        return HttpResponse::json(ojson::array({{{"roomcode", "0"}, {"groupcode", s(group)}}}));
    });

    // A deleted room is listed no more.
    const auto groupRooms = [&store](const QString& group, bool publicOnly) {
        // With `publicOnly` set, only rooms of type "1" whose `private` is "0" remain. Otherwise
        // the group's rooms of all types are returned. Two routes below share this filter and
        // differ in that switch.
        ojson out = ojson::array();
        for (const ojson& room : store.table("rooms"))
            if (text(room, "groupcode") == group && text(room, "del_yn") != QLatin1String("Y") &&
                (!publicOnly || (text(room, "roomtype") == QLatin1String("1") && text(room, "private") == QLatin1String("0"))))
                out.push_back(room);
        return out;
    };
    api.route("POST", QStringLiteral("/getroomgroup"), [groupRooms](const HttpRequest& r) {
        return HttpResponse::json(groupRooms(r.formValue("groupcode"), false));
    });
    api.route("POST", QStringLiteral("/getroomourgroup"), [groupRooms](const HttpRequest& r) {
        return HttpResponse::json(groupRooms(r.formValue("groupcode"), true));
    });
    api.route("POST", QStringLiteral("/getupdatedpublicrooms"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson out = ojson::array();
        // Unlike the group lists above, `del_yn` is not tested. Deleting a room also renews its
        // `modifydate`, so a deleted room can appear here with `del_yn` "Y".
        for (const ojson& room : store.table("rooms"))
            if (text(room, "groupcode") == r.formValue("groupcode") && text(room, "roomtype") == QLatin1String("1") &&
                changedSince(room, r.formValue("modifydate")))
                out.push_back(room);
        return HttpResponse::json(out);
    });

    // One entry per public room and member, the room's code in `resultcode`.
    api.route("POST", QStringLiteral("/getuserroomallgroup"), [&store](const HttpRequest& r) {
        prepare(store);
        const QString group = r.formValue("groupcode");
        ojson out = ojson::array();
        for (const ojson& room : store.table("rooms")) {
            // Deleted rooms add no entries, neither for present members nor for removed ones.
            if (text(room, "groupcode") != group || text(room, "roomtype") != r.formValue("roomtype") ||
                text(room, "del_yn") == QLatin1String("Y"))
                continue;
            for (const ojson& m : room.value(membersKey(room), ojson::array())) {
                // A member code may be stored as text or as a number. `dump` turns the number 5
                // into "5", while calling it on a string would add quotes and spoil the
                // comparison.
                const QString code = m.is_string() ? QString::fromStdString(m.get<std::string>()) : QString::fromStdString(m.dump());
                for (const ojson& u : store.table("users"))
                    if (text(u, "groupcode") == group && text(u, "usercode") == code) {
                        // The entry is a copy of the user's record with the room's code added, so
                        // a user in three matching rooms appears three times. A member without a
                        // user record in this group gives no entry.
                        ojson entry = u;
                        entry["resultcode"] = room["roomcode"];
                        out.push_back(entry);
                    }
            }
            // People who left are listed as well, marked with `del_yn` "Y" in their entry. They no
            // longer stand in the member list, so they have to come from the removal records.
            for (const ojson& m : store.table("removedmemberships")) {
                if (text(m, "roomcode") != text(room, "roomcode"))
                    continue;
                for (const ojson& u : store.table("users"))
                    if (text(u, "groupcode") == group && text(u, "usercode") == text(m, "usercode")) {
                        ojson entry = u;
                        entry["resultcode"] = room["roomcode"];
                        entry["del_yn"] = "Y";
                        out.push_back(entry);
                    }
            }
        }
        return HttpResponse::json(out);
    });

    api.route("POST", QStringLiteral("/getcodelistofroommember"), [&store](const HttpRequest& r) {
        prepare(store);
        const ojson* room = findRoom(store, r.formValue("roomcode"));
        // An unknown room is answered with an empty array before membership is tested. This order
        // also keeps the null pointer from being dereferenced below.
        if (!room)
            return HttpResponse::json(ojson::array());
        // Only a member learns who else is in the room.
        if (!isMember(*room, r.formValue("usercode")))
            return HttpResponse::json({{"result", "fail"}, {"error", "not a member"}}, 403);
        return HttpResponse::json(ojson::array({{{"roomcode", s(r.formValue("roomcode"))}, {"membercodes", (*room)[membersKey(*room)]}}}));
    });

    // A personal room: its code is the reply, as a number.
    api.route("POST", QStringLiteral("/makechatroom"), [&store](const HttpRequest& r) {
        prepare(store);
        const ojson members = memberCodes(parse(r.formValue("interlocutors")));
        // Refused before a code is requested and before anything is stored, so a failed call
        // leaves no empty room behind.
        if (members.empty())
            return HttpResponse::json({{"error", "no members"}}, 400);
        const QString code = store.nextCode("room");
        store.table("rooms").push_back({{"roomcode", s(code)},
                                        {"groupcode", s(r.formValue("groupcode"))},
                                        {"roomname", s(r.formValue("roomname"))},
                                        {"roomtype", s(r.formValue("roomtype"))},
                                        {"private", s(r.formValue("private"))},
                                        {"private_information", parse(r.formValue("private_information"))},
                                        {"roomimage", "default"},
                                        {"membercodes", members},
                                        {"state", "Y"},
                                        {"del_yn", "N"},
                                        {"modifydate", s(nowMark())}});
        // `toLongLong` yields 0 for text that is not a number, and "0" is the code other replies
        // use for "no room". The codes given out for rooms must therefore be numeric.
        return HttpResponse::json(ojson(code.toLongLong()));
    });

    api.route("POST", QStringLiteral("/makechatroom2"), [&store](const HttpRequest& r) {
        prepare(store);
        const QString code = store.nextCode("room");
        // No `private_information` is stored here, so getprivateroom finds a two-member room made
        // by this route through its member list and not through slots. The room is built first
        // because the same object is both stored and returned.
        ojson room = {{"roomcode", s(code)},
                      {"groupcode", s(r.formValue("groupcode"))},
                      {"roomname", s(r.formValue("roomname"))},
                      {"roomtype", s(r.formValue("roomtype"))},
                      {"private", s(r.formValue("private"))},
                      {"roomimage", "default"},
                      {"membercodes", memberCodes(parse(r.formValue("interlocutors")))},
                      {"state", "Y"},
                      {"del_yn", "N"},
                      {"modifydate", s(nowMark())}};
        store.table("rooms").push_back(room);
        return HttpResponse::json(ojson::array({room}));
    });

    api.route("POST", QStringLiteral("/updateroominfo"), [&store](const HttpRequest& r) {
        prepare(store);
        const ojson info = parse(r.formValue("roominfo"));
        // Input that is not an object counts as an unknown room and gets the same 404.
        ojson* room = info.is_object() ? findRoom(store, text(info, "roomcode")) : nullptr;
        if (!room)
            return HttpResponse::json({{"result", "fail"}, {"message", "no such room"}}, 404);
        // The administration page's maps carry one change each (roomname, roomimage or del_yn); the
        // room settings' map a name, a picture or both. Only the group's administrator deletes.
        const bool deleting = text(info, "del_yn").toUpper() == QLatin1String("Y");
        // Tested before the first write, so a refused deletion does not apply a new name or
        // picture sent in the same map. The flag is compared in upper case, so "y" deletes too.
        if (deleting && !administersGroupOf(store, *room, text(info, "editor")))
            return HttpResponse::json({{"result", "fail"}, {"message", "not the group's administrator"}}, 403);
        // Only the keys that were sent are written. A missing key means "leave as it is", not
        // "clear".
        for (const char* key : {"roomname", "roomimage"})
            if (info.contains(key))
                (*room)[key] = info[key];
        // The room is marked and not erased. Its record stays in the table, and the lists that
        // must not show it test `del_yn`.
        if (deleting)
            (*room)["del_yn"] = "Y";
        (*room)["modifydate"] = s(nowMark());
        return HttpResponse::json({{"result", "ok"}, {"roomcode", (*room)["roomcode"]}});
    });

    // Membership rows add or remove a member; preference rows are kept per user and room.
    api.route("POST", QStringLiteral("/updateuserroominformation"), [&store](const HttpRequest& r) {
        prepare(store);
        if (!r.json.is_array())
            return HttpResponse::json({{"result", "fail"}}, 400);
        // A leave row is taken only for the editor's own membership, from a member of the room, or from
        // the administrator of the room's group.
        for (const ojson& row : r.json) {
            if (text(row, "del_yn") != QLatin1String("Y"))
                continue;
            const ojson* room = findRoom(store, text(row, "roomcode"));
            const QString editor = text(row, "editor");
            // True when users take themselves out of a room they are in. Editor "5" with user code
            // "8" is not such a case and needs the group's administrator, which a type "2" room
            // never has, so there it ends in the 403 below.
            const bool own = room && !editor.isEmpty() && editor == text(row, "usercode") && isMember(*room, editor);
            if (!room || editor.isEmpty() || !(own || administersGroupOf(store, *room, editor)))
                return HttpResponse::json({{"result", "fail"}, {"message", "not your membership"}}, 403);
        }
        // An invitation (a row adding someone else) comes only from a member of the room or from the
        // administrator of the room's group.
        for (const ojson& row : r.json) {
            // Membership is judged as it was before the request. In a room holding only A, a batch
            // "A adds B, B adds C" is refused as a whole, because B is not yet a member during
            // this pass, unless B administers the group. A row for an unknown room passes here and
            // is skipped when the rows are applied.
            const ojson* room = findRoom(store, text(row, "roomcode"));
            if (room && text(row, "del_yn") == QLatin1String("N") && row.contains("editor") &&
                text(row, "editor") != text(row, "usercode") && !isMember(*room, text(row, "editor")) &&
                !administersGroupOf(store, *room, text(row, "editor")))
                return HttpResponse::json({{"result", "fail"}, {"error", "not a member"}}, 403);
        }
        for (const ojson& row : r.json) {
            ojson* room = findRoom(store, text(row, "roomcode"));
            if (!room)
                continue;
            // This key is tested first, so a row that carries `del_yn` is handled as a membership
            // row even if it also holds a preference or a name.
            if (row.contains("del_yn")) {
                // The user is taken out first in both directions, so that adding someone who is
                // already in cannot duplicate the entry. From ["5","8","9"], "N" for "8" gives
                // ["5","9","8"] and "Y" gives ["5","9"].
                removeMember(*room, text(row, "usercode"));
                // The server keeps a removed membership as a record marked deleted.
                ojson& removed = store.table("removedmemberships");
                // Older records of this room and user are dropped before a new one may be added.
                // Each pair thus has at most one removal record after this step, and none once the
                // user is back in the room.
                ojson kept = ojson::array();
                for (const ojson& m : removed)
                    if (!(text(m, "roomcode") == text(row, "roomcode") && text(m, "usercode") == text(row, "usercode")))
                        kept.push_back(m);
                if (text(row, "del_yn") == QLatin1String("N"))
                    (*room)[membersKey(*room)].push_back(s(text(row, "usercode")));
                else
                    kept.push_back({{"roomcode", s(text(row, "roomcode"))}, {"usercode", s(text(row, "usercode"))}});
                removed = kept;
                if (text(row, "del_yn") == QLatin1String("Y")) {
                    // A leave takes the room out of the user's own list, whatever the row says.
                    for (ojson& u : store.table("users"))
                        if (text(u, "usercode") == text(row, "usercode")) {
                            // The list is split and compared by whole codes, so leaving room "1"
                            // does not damage "12". From "12,7,30", leaving "7" gives "12,30", and
                            // empty parts are dropped on the way.
                            QStringList codes = text(u, "userroomour").split(QLatin1Char(','), Qt::SkipEmptyParts);
                            codes.removeAll(text(row, "roomcode"));
                            u["userroomour"] = s(codes.join(QLatin1Char(',')));
                        }
                } else if (row.contains("userroomour")) {
                    // On joining, the client's own list is stored as sent. If the row has no such
                    // list, the user's record is not touched.
                    for (ojson& u : store.table("users"))
                        if (text(u, "usercode") == text(row, "usercode"))
                            u["userroomour"] = row["userroomour"];
                }
            } else if (row.contains("preference")) {
                ojson& prefs = store.table("preferences");
                bool replaced = false;
                // The stored row is replaced as a whole, so settings missing from the new row are
                // gone and not merged with the old ones.
                for (ojson& kept : prefs)
                    if (text(kept, "usercode") == text(row, "usercode") && text(kept, "roomcode") == text(row, "roomcode")) {
                        kept = row;
                        replaced = true;
                    }
                if (!replaced)
                    prefs.push_back(row);
            } else {
                // A picture belongs to the room and changes for everyone, even in a type "2" room,
                // where a name does not.
                if (row.contains("roomimage"))
                    (*room)["roomimage"] = row["roomimage"];
                if (row.contains("roomname")) {
                    // In a type "2" room the name goes to the per-user table, and roomForUser
                    // returns it to that user as `overrideroomname`. In other rooms it replaces
                    // the name that all members see.
                    if (text(*room, "roomtype") == QLatin1String("2"))
                        keepMemberRoomName(store, text(row, "roomcode"), text(row, "usercode"), row["roomname"]);
                    else
                        (*room)["roomname"] = row["roomname"];
                }
            }
            (*room)["modifydate"] = s(nowMark());
        }
        // The count is the number of rows received, including those skipped because their room is
        // unknown.
        return HttpResponse::json({{"result", "ok"}, {"count", r.json.size()}});
    });

    // The user code "all" selects the marks of every user in the room; any other value selects
    // that user's alone. The reply after setting a mark and the read route both use this helper.
    const auto lastReads = [&store](const QString& roomcode, const QString& usercode) {
        ojson out = ojson::array();
        for (const ojson& mark : store.table("lastreads"))
            if (text(mark, "roomcode") == roomcode && (usercode == QLatin1String("all") || text(mark, "usercode") == usercode))
            {
                ojson entry = {{"usercode", mark.value("usercode", ojson())}};
                if (mark.contains("lastread"))
                    entry["lastread"] = mark["lastread"];
                out.push_back(entry);
            }
        return out;
    };
    api.route("POST", QStringLiteral("/setchatlastread"), [&store, lastReads](const HttpRequest& r) {
        prepare(store);
        // Only a member marks a room, and only with a message the server has recorded.
        const ojson* room = findRoom(store, r.formValue("roomcode"));
        // A code containing this text is refused before membership is looked at, so this error is
        // given even for an unknown room.
        if (r.formValue("lastread").contains(QLatin1String("temporary_code")))
            return HttpResponse::json({{"error", "temporary code"}}, 403);
        if (!room || !isMember(*room, r.formValue("usercode")))
            return HttpResponse::json({{"error", "not a member"}}, 403);
        ojson& marks = store.table("lastreads");
        bool found = false;
        // The comma joins both assignments into the single statement under the `if`. Splitting it
        // without braces would set `found` for every mark, and a user's first mark in a room would
        // then never be added.
        for (ojson& mark : marks)
            if (text(mark, "roomcode") == r.formValue("roomcode") && text(mark, "usercode") == r.formValue("usercode"))
                mark["lastread"] = s(r.formValue("lastread")), found = true;
        if (!found)
            marks.push_back({{"roomcode", s(r.formValue("roomcode"))},
                             {"usercode", s(r.formValue("usercode"))},
                             {"lastread", s(r.formValue("lastread"))}});
        // The marks are collected after the write, so the reply already contains the one just set,
        // next to those of the other members.
        return HttpResponse::json(ojson::array(
            {{{"roomcode", s(r.formValue("roomcode"))}, {"members", lastReads(r.formValue("roomcode"), "all")}}}));
    });
    api.route("POST", QStringLiteral("/getlastreadsfromroomcode"), [lastReads](const HttpRequest& r) {
        return HttpResponse::json(lastReads(r.formValue("roomcode"), r.formValue("usercode")));
    });

    // Messages newer than the asked code in the rooms of the user.
    api.route("POST", QStringLiteral("/getchat2Gzip"), [&store](const HttpRequest& r) {
        prepare(store);
        // An empty or non-numeric code becomes 0, which asks for all messages with a positive
        // code. Codes are compared as numbers, since as text "10" would sort before "9".
        const qlonglong after = r.field("chatcode").toLongLong();
        const QString user = r.field("usercode");
        // Membership once per room, not once per message.
        QSet<QString> rooms;
        for (const ojson& room : store.table("rooms"))
            if (isMember(room, user))
                rooms.insert(text(room, "roomcode"));
        ojson out = ojson::array();
        // The host is taken from the request's own header, so links in the messages lead back to
        // the address this client used.
        const std::string host = r.header("host").toStdString();
        for (const ojson& msg : store.table("messages"))
            if (text(msg, "code").toLongLong() > after && rooms.contains(text(msg, "roomcode")))
                out.push_back(withServerHost(msg, host));
        return gzipJson(out);
    });

    // A message is stored as getchat2Gzip returns it. A repeated temporary code of the same user and
    // room (a resend after a lost reply) answers the stored message instead of a second one. Items of
    // the store's "setchatonly_before" list go ahead of the message's own in the reply.
    api.route("POST", QStringLiteral("/setchatonly"), [&store](const HttpRequest& r) {
        prepare(store);
        const ojson* room = findRoom(store, r.formValue("roomcode"));
        const QString sender = r.formValue("usercode");
        if (!room || !isMember(*room, sender))
            return HttpResponse::json({{"error", "not a member"}}, 403);
        // Both a new message and a repeated one are answered through this helper. The list is read
        // anew on each call and ignored if it is not an array.
        const auto reply = [&store](const ojson& msg) {
            ojson out = ojson::array();
            const ojson before = store.data().value("setchatonly_before", ojson::array());
            if (before.is_array())
                for (const ojson& item : before)
                    out.push_back(item);
            out.push_back(msg);
            return HttpResponse::json(out);
        };
        const QString tempcode = r.formValue("tempcode");
        // This search must come before the new message is built, or a resend would be stored under
        // a second code. An empty temporary code never matches, so messages sent without one are
        // stored each time.
        for (const ojson& msg : store.table("messages"))
            if (!tempcode.isEmpty() && text(msg, "tempcode") == tempcode && text(msg, "usercode") == sender &&
                text(msg, "roomcode") == r.formValue("roomcode"))
                return reply(msg);
        QString username;
        for (const ojson& u : store.table("users"))
            if (text(u, "usercode") == sender)
                username = text(u, "username");
        const QString contentType = r.formValue("content_type");
        // Each uploaded file as {content_type, filename, content_data}.
        const auto entries = [&contentType](const QString& uploads) {
            // The message's content type is given to each file in the list. Input that is not an
            // array gives an empty list, and entries that are not objects are skipped.
            ojson out = ojson::array();
            const ojson list = parse(uploads);
            if (list.is_array())
                for (const ojson& u : list) {
                    if (!u.is_object())
                        continue;
                    const QString name = text(u, "filename");
                    ojson data = u.value("content_data", ojson());
                    // File data sent as an object is kept. Otherwise a small record is made from
                    // the name, with the part after the last dot as extension: "a.tar.gz" gives
                    // "gz", and a name without a dot gives the whole name.
                    if (!data.is_object())
                        data = {{"filename", s(name)}, {"extension", s(name.section(QLatin1Char('.'), -1))}};
                    out.push_back({{"content_type", s(contentType)}, {"filename", s(name)}, {"content_data", data}});
                }
            return out;
        };
        // Missing or malformed previews become an empty array, the form withServerHost expects
        // when it decides whether there is anything to fill.
        ojson links = parse(r.formValue("linkdatas"));
        if (!links.is_array())
            links = ojson::array();
        // The message starts as unread for all members except its sender. With members "5", "8"
        // and "9" and sender "8", the list is ["5","9"].
        ojson unreads = ojson::array();
        for (const ojson& code : room->value(membersKey(*room), ojson::array()))
            if (code.is_string() && QString::fromStdString(code.get<std::string>()) != sender)
                unreads.push_back(code);
        // An empty box code is stored as null with type "0", any other as text with type "1". The
        // two fields must keep agreeing.
        const QString boxcode = r.formValue("boxcode");
        ojson msg = {{"parent", s(r.formValue("parentcode"))},
                     {"code", s(store.nextCode("message"))},
                     {"boxcode", boxcode.isEmpty() ? ojson(nullptr) : ojson(s(boxcode))},
                     {"isblocked", false},
                     {"roomcode", s(r.formValue("roomcode"))},
                     {"usercode", s(sender)},
                     {"message", s(r.formValue("message"))},
                     {"utctime", s(nowMark())},
                     {"username", s(username)},
                     {"userimage", "default"},
                     {"linkdatas", links},
                     {"attachedimages", entries(r.formValue("attachedimages"))},
                     {"cachedfile", nullptr},
                     {"attachedfiles", entries(r.formValue("attachedfiles"))},
                     {"isnoti", false},
                     {"unreads", unreads},
                     {"type", boxcode.isEmpty() ? "0" : "1"},
                     {"schedule", ojson::array()},
                     {"tempcode", s(tempcode)},
                     {"groupcode", (*room)["groupcode"]},
                     {"content_type", s(contentType)}};
        store.table("messages").push_back(msg);
        return reply(msg);
    });

    api.route("POST", QStringLiteral("/getarticles"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson articles = ojson::array();
        // The notice's state is not tested, so one marked "D" is still returned if it has changed,
        // which lets a client learn of the deletion.
        for (const ojson& a : store.table("articles"))
            if (text(a, "roomcode") == r.formValue("roomcode") && changedSinceKoreaMark(a, r.formValue("modifydate")))
                articles.push_back(a);
        return HttpResponse::json({{"roomcode", s(r.formValue("roomcode"))}, {"articles", articles}});
    });

    api.route("POST", QStringLiteral("/setchatarticle"), [&store](const HttpRequest& r) {
        prepare(store);
        const QString method = r.formValue("method");
        const QString usercode = r.formValue("usercode");
        // Only the room's members change its notices.
        const ojson* room = findRoom(store, r.formValue("roomcode"));
        if (!room || !isMember(*room, usercode))
            return HttpResponse::json({{"message", "not a member of the room"}}, 403);
        ojson& articles = store.table("articles");
        ojson* article = nullptr;
        // Any method other than "insert" is treated as a change to an existing notice.
        if (method == QLatin1String("insert")) {
            articles.push_back({{"articlecode", s(store.nextCode("article"))},
                                {"roomcode", s(r.formValue("roomcode"))},
                                {"usercode", s(r.formValue("usercode"))},
                                {"msgcode", s(r.formValue("msgcode"))},
                                {"override", s(r.formValue("override"))},
                                {"override_images", ""},
                                {"override_files", ""},
                                {"override_links", ""},
                                {"state", s(r.formValue("state"))},
                                {"insertdate", s(nowMark())},
                                {"modifydate", s(nowMark())}});
            // The pointer refers to the element inside the array, so nothing may be added to the
            // table between here and the building of the reply.
            article = &articles.back();
        } else {
            for (ojson& a : articles)
                if (text(a, "articlecode") == r.formValue("articlecode"))
                    article = &a;
            // An unknown notice is reported in the usual array form with the code "0" and without
            // passing an error status, unlike the two 403 refusals.
            if (!article)
                return HttpResponse::json(ojson::array({{{"message", "no such article"}, {"articlecode", "0"}}}));
            // A notice is deleted by its maker alone.
            if (r.formValue("state") == QLatin1String("D") && text(*article, "usercode") != usercode)
                return HttpResponse::json({{"message", "only the maker deletes a notice"}}, 403);
            (*article)["override"] = s(r.formValue("override"));
            (*article)["state"] = s(r.formValue("state"));
            (*article)["modifydate"] = s(nowMark());
        }
        ojson row = {{"message", method == QLatin1String("insert") ? "inserted" : "modified"}};
        // The reply is read back from the stored notice, so it shows the new code after an insert
        // and the renewed `modifydate` after a change.
        for (const char* key : {"articlecode", "roomcode", "usercode", "msgcode", "override", "state", "modifydate"})
            row[key] = (*article)[key];
        return HttpResponse::json(ojson::array({row}));
    });
}

} // namespace vts
