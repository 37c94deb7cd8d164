/*
 * Registers the endpoints for groups, their members, temporary users, rosters, invitations and
 * roles, all working on tables of one shared store. Changes to a person go through
 * applyUserChange, which picks the registered or the temporary list. An invitation is issued by
 * one endpoint and redeemed by another, which marks it used and, for relation codes, links both
 * people. The order inside handlers matters: issuing a code may add a counter and move the tables,
 * so codes are taken before a table reference is held.
 */
#include "testserver/routes/route_util.h"
#include "testserver/routes/routes.h"

#include <QMap>

namespace vts {

using namespace routes;

namespace {

// A user is known by group and code together, since the same person has one row per group. The
// pointer leads into the "users" table and holds until that table changes.
ojson* findUser(TestStore& store, const QString& groupcode, const QString& usercode) {
    for (ojson& u : store.table("users"))
        if (text(u, "groupcode") == groupcode && text(u, "usercode") == usercode)
            return &u;
    return nullptr;
}

// A deletion (del_yn "Y") takes the user out of the group: a temporary user (told by its message)
// leaves the temporary list, a registered user its group's member list.
bool deleteUser(TestStore& store, const ojson& change) {
    // The message text is the only thing that tells the two lists apart; a change without it is
    // taken as one for a registered user.
    const bool temporary = text(change, "message") == QLatin1String("temporary_user_information");
    ojson& list = store.table(temporary ? "tempusers" : "users");
    // The remaining rows are gathered in a new list and assigned after the loop, because erasing
    // from the list while walking it would upset the iteration.
    ojson kept = ojson::array();
    bool removed = false;
    for (const ojson& u : list) {
        if (text(u, "groupcode") == text(change, "groupcode") && text(u, "usercode") == text(change, "usercode")) {
            removed = true;
            continue;
        }
        kept.push_back(u);
    }
    list = kept;
    return removed;
}

// A user-change map {editor, groupcode, usercode, <fields>, message}: the fields are applied.
void applyUserChange(TestStore& store, const ojson& change) {
    // Deletion comes first and ends the call, so the other fields of such a change are not
    // applied.
    if (text(change, "del_yn") == QLatin1String("Y")) {
        deleteUser(store, change);
        return;
    }
    // The registered list is searched first. When the change is marked as temporary, a match in
    // the temporary list replaces this result.
    ojson* user = findUser(store, text(change, "groupcode"), text(change, "usercode"));
    // A temporary user's change (the client marks it with its message) goes to the temporary list.
    if (!user || text(change, "message") == QLatin1String("temporary_user_information"))
        for (ojson& t : store.table("tempusers"))
            if (text(t, "groupcode") == text(change, "groupcode") && text(t, "usercode") == text(change, "usercode")) {
                user = &t;
                break;
            }
    // A change for someone in neither list is dropped; nothing is created.
    if (!user)
        return;
    for (auto it = change.begin(); it != change.end(); ++it) {
        const std::string& key = it.key();
        // These keys name the editor, the row and the kind of change, and are not data of the
        // user. Keys starting with "old_" are left out too, so "old_username" is skipped while
        // "username" is stored.
        if (key == "editor" || key == "groupcode" || key == "usercode" || key == "message" || key.rfind("old_", 0) == 0)
            continue;
        (*user)[key] = it.value();
    }
    // The server's own stamps, whatever the client sent: the member sync asks by usermodifytime.
    (*user)["modifydate"] = s(nowMark());
    (*user)["usermodifytime"] = s(nowMark());
}

ojson issueInvites(TestStore& store, const ojson& list) {
    ojson out = ojson::array();
    if (!list.is_array())
        return out;
    // Each invitation is taken by value, as the request's list is constant and the record gets
    // extra members.
    for (ojson invite : list) {
        if (!invite.is_object())
            continue;
        // The prefix sets these codes apart from the plain numbers of relation codes: counter
        // value 12 gives "IV12".
        invite["invitationcode"] = s(QStringLiteral("IV%1").arg(store.nextCode("invite")));
        invite["resultcode"] = "0";
        invite["insertdate"] = s(nowMark());
        // The same finished record is stored and returned, so the client sees exactly what can
        // later be redeemed.
        store.table("invitecodes").push_back(invite);
        out.push_back(invite);
    }
    return out;
}

// Neither used ("Y") nor cancelled ("N").
bool isOpenInvite(const ojson& invite) {
    const QString used = text(invite, "use_yn");
    return used != QLatin1String("Y") && used != QLatin1String("N");
}

// Eight digits, unlike every code the store holds.
QString freshRelationCode(TestStore& store) {
    for (;;) {
        // Adding the base gives eight digits: counter value 7 becomes 10000007. This holds while
        // the counter stays below 90000000.
        const QString code = QString::number(10000000LL + store.nextCode("relationinvite").toLongLong());
        bool taken = false;
        // A clash, for example with a code loaded from a fixture, leads to another turn of the
        // outer loop. That turn takes the next counter value, so the search moves on.
        for (const ojson& invite : store.table("invitecodes"))
            taken = taken || text(invite, "invitationcode") == code;
        if (!taken)
            return code;
    }
}

// Adds `other` to the relation list of `who` in the group (once).
void linkUsers(TestStore& store, const QString& group, const QString& who, const QString& other) {
    // Writes one direction only; /ckinvitecode calls it twice with the users swapped. A user
    // without a registered row in the group is left out silently.
    ojson* user = findUser(store, group, who);
    if (!user)
        return;
    ojson& list = (*user)["relationusercodes"];
    // operator[] adds a null member when the user has no list yet, so both that and a value of
    // another kind become an empty list here.
    if (!list.is_array())
        list = ojson::array();
    // Returning at a known code also leaves the time stamps alone, so a repeated link does not
    // show up as a change.
    for (const ojson& c : list)
        if (c == s(other))
            return;
    list.push_back(s(other));
    (*user)["modifydate"] = s(nowMark());
    (*user)["usermodifytime"] = s(nowMark());
}

} // namespace

// Groups, members, user changes, rosters, blocks, guardian links, invitations, boxes and roles.
void registerPeopleRoutes(TestServer& server) {
    HttpServer& api = server.api();
    TestStore& store = server.store();

    api.route("POST", QStringLiteral("/getgroupGzip"), [&store](const HttpRequest& r) {
        prepare(store);
        const QString usercode = r.field("usercode");
        ojson out = ojson::array();
        for (const ojson& g : store.table("groups")) {
            // A group is listed only when the user has a registered row in it; a row among the
            // temporary users does not count.
            if (!findUser(store, text(g, "groupcode"), usercode) || !changedSince(g, r.field("modifydate")))
                continue;
            out.push_back(g);
        }
        return gzipJson(out);
    });

    api.route("POST", QStringLiteral("/searchgroup"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson out = ojson::array();
        // Case is ignored. An empty keyword is contained in any name, so it lists all groups.
        for (const ojson& g : store.table("groups"))
            if (text(g, "groupname").contains(r.formValue("keyword"), Qt::CaseInsensitive))
                out.push_back(g);
        return HttpResponse::json(out);
    });

    api.route("POST", QStringLiteral("/getgroupuserGzip"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson out = ojson::array();
        // Compares "usermodifytime", the stamp that applyUserChange and linkUsers renew, so their
        // changes reach a client that asks from its last time.
        for (const ojson& u : store.table("users"))
            if (text(u, "groupcode") == r.field("groupcode") &&
                changedSince(u, r.field("modifydate"), "usermodifytime"))
                out.push_back(u);
        return gzipJson(out);
    });

    api.route("POST", QStringLiteral("/getgroupusertempGzip"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson out = ojson::array();
        // The temporary list is sent whole for the group; a modification time in the request plays
        // no part.
        for (const ojson& u : store.table("tempusers"))
            if (text(u, "groupcode") == r.field("groupcode"))
                out.push_back(u);
        return gzipJson(out);
    });

    api.route("POST", QStringLiteral("/getuser"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson out = ojson::array();
        // The group is not asked for, so a user who belongs to three groups gives three rows.
        for (const ojson& u : store.table("users"))
            if (text(u, "usercode") == r.formValue("usercode"))
                out.push_back(u);
        return HttpResponse::json(out);
    });

    api.route("POST", QStringLiteral("/getuserbygroupcode"), [&store](const HttpRequest& r) {
        prepare(store);
        // Just the exact text "true" brings in rows marked "Y" in "del_yn"; any other value hides
        // them.
        const bool withRetired = r.formValue("withretired") == QLatin1String("true");
        ojson out = ojson::array();
        for (const ojson& u : store.table("users"))
            if (text(u, "groupcode") == r.formValue("groupcode") && text(u, "usercode") == r.formValue("usercode") &&
                (withRetired || text(u, "del_yn") != QLatin1String("Y")))
                out.push_back(u);
        return HttpResponse::json(out);
    });

    api.route("POST", QStringLiteral("/updateuserinformation"), [&store](const HttpRequest& r) {
        prepare(store);
        // The form field holds a JSON map as text. Text that does not parse is no map and is
        // answered with 400 before anything changes.
        const ojson change = parse(r.formValue("userinfo"));
        if (!change.is_object())
            return HttpResponse::json({{"result", "fail"}, {"message", "userinfo is not a JSON map"}}, 400);
        applyUserChange(store, change);
        return HttpResponse::json({{"result", "ok"}, {"usercode", s(text(change, "usercode"))}});
    });

    api.route("POST", QStringLiteral("/updateuserinformations"), [&store](const HttpRequest& r) {
        prepare(store);
        if (!r.json.is_array())
            return HttpResponse::json({{"result", "fail"}}, 400);
        int count = 0;
        for (const ojson& row : r.json) {
            // Each row of the body wraps its own change as JSON text under "userinfo", so it is
            // parsed a second time here.
            const ojson change = parse(text(row, "userinfo"));
            // Counts the maps handed on, so three rows with one unreadable text give 2. The
            // unreadable one does not stop the others.
            if (change.is_object())
                applyUserChange(store, change), ++count;
        }
        return HttpResponse::json({{"result", "ok"}, {"count", count}});
    });

    // A yearly roster: every record is checked first, then it replaces the group's temporary users,
    // each distinct room name becomes one our-room with its people, and the old our-rooms become
    // personal rooms. The reply counts the users recorded.
    api.route("POST", QStringLiteral("/resetusers"), [&store](const HttpRequest& r) {
        prepare(store);
        if (!r.json.is_array() || r.json.empty())
            return HttpResponse::json({{"error", "empty roster"}}, 400);
        // The first record sets the group for the whole roster; a record naming another group
        // fails the check below.
        const QString groupcode = text(r.json.front(), "groupcode");
        for (const ojson& u : r.json) {
            // The order of the tests matters: contains must come before operator[], which on a
            // constant map may not be asked for a missing key.
            const bool ok = u.is_object() && !groupcode.isEmpty() && text(u, "groupcode") == groupcode &&
                            !text(u, "username").isEmpty() &&
                            (text(u, "usertype") == QLatin1String("1") || text(u, "usertype") == QLatin1String("2")) &&
                            u.contains("userroomour") && u["userroomour"].is_string();
            // One bad record refuses the whole roster. As nothing has been written up to here, the
            // old users and rooms stay as they were, and the reply shows the record at fault.
            if (!ok)
                return HttpResponse::json({{"error", "bad record"}, {"record", u}}, 400);
        }
        // This must run before the new rooms are added, since they also carry type "1" and would
        // be turned into personal rooms at once.
        for (ojson& room : store.table("rooms"))
            if (text(room, "groupcode") == groupcode && text(room, "roomtype") == QLatin1String("1"))
                room["roomtype"] = "2", room["modifydate"] = s(nowMark());
        // Starts with the temporary users of other groups, which the roster must not touch; the
        // new people are appended further down.
        ojson kept = ojson::array();
        for (const ojson& u : store.table("tempusers"))
            if (text(u, "groupcode") != groupcode)
                kept.push_back(u);
        // Codes are taken before the tables are touched: a new counter may move them.
        QList<QString> userCodes;
        // One code per record in roster order, so index i means the same person in the roster, in
        // `userCodes` and in `namesOfUser`.
        for (size_t i = 0; i < r.json.size(); ++i)
            userCodes << store.nextCode("tempuser");
        QMap<QString, QStringList> roomMembers; // name -> user codes
        // The map sorts by name, so this list keeps the order in which names first appear, and
        // rooms are numbered and stored in that order.
        QStringList roomOrder;
        QList<QStringList> namesOfUser;
        for (size_t i = 0; i < r.json.size(); ++i) {
            QStringList names;
            // Names are trimmed, and empty or repeated ones dropped: "A, B,,A" gives "A" and "B".
            // Without the repeat test a person would be entered twice in one room.
            for (const QString& part : text(r.json[i], "userroomour").split(u','))
                if (!part.trimmed().isEmpty() && !names.contains(part.trimmed()))
                    names << part.trimmed();
            for (const QString& name : names) {
                if (!roomMembers.contains(name))
                    roomOrder << name;
                // The first use of a name creates its member list, and people with the same name
                // in their record meet in it.
                roomMembers[name] << userCodes.at(qsizetype(i));
            }
            namesOfUser << names;
        }
        // Room codes are also issued ahead of time, because the reference to the rooms table below
        // must not be held across nextCode.
        QMap<QString, QString> roomCodeOf;
        for (const QString& name : roomOrder)
            roomCodeOf.insert(name, store.nextCode("room"));
        ojson& rooms = store.table("rooms");
        for (const QString& name : roomOrder) {
            ojson members = ojson::array();
            for (const QString& c : roomMembers.value(name))
                members.push_back(s(c));
            // "usercnt" is taken from the list just built, so it agrees with "membercodes" from
            // the start.
            rooms.push_back({{"groupcode", s(groupcode)},
                             {"roomcode", s(roomCodeOf.value(name))},
                             {"roomname", s(name)},
                             {"roomtype", "1"},
                             {"private", "0"},
                             {"roomimage", "default"},
                             {"membercodes", members},
                             {"usercnt", members.size()},
                             {"state", "Y"},
                             {"del_yn", "N"},
                             {"insertdate", s(nowMark())},
                             {"modifydate", s(nowMark())}});
        }
        for (size_t i = 0; i < r.json.size(); ++i) {
            // Works on a copy, so the other members of the record, such as the name and type, are
            // stored as sent.
            ojson u = r.json[i];
            QStringList codes;
            for (const QString& name : namesOfUser.at(qsizetype(i)))
                codes << roomCodeOf.value(name);
            u["usercode"] = s(userCodes.at(qsizetype(i)));
            // The room names are replaced by their codes: with "A" as 31 and "B" as 32, the text
            // "A,B" becomes "31,32". A person without rooms gets an empty text.
            u["userroomour"] = s(codes.join(u','));
            u["userinserttime"] = s(nowMark());
            u["usermodifytime"] = s(nowMark());
            kept.push_back(u);
        }
        // The whole table is replaced in one step, which removes the group's former temporary
        // users and keeps those of other groups.
        store.table("tempusers") = kept;
        return HttpResponse::json(ojson::array({{{"code", r.json.size()}}}));
    });

    api.route("POST", QStringLiteral("/recordtemporaryusers"), [&store](const HttpRequest& r) {
        prepare(store);
        if (!r.json.is_array())
            return HttpResponse::json({{"error", "not a list"}}, 400);
        // Each new user gets its own code and the server's times.
        for (ojson u : r.json) {
            // Entries that are not maps are passed over, since members can be set only on a map.
            if (!u.is_object())
                continue;
            u["usercode"] = s(QStringLiteral("%1").arg(store.nextCode("tempuser")));
            u["userinserttime"] = s(nowMark());
            u["usermodifytime"] = s(nowMark());
            // Appends to the list and replaces nobody, unlike /resetusers, so sending the same
            // person again adds another row with a new code.
            store.table("tempusers").push_back(u);
        }
        return HttpResponse::json(ojson::array({{{"code", r.json.size()}}}));
    });

    api.route("POST", QStringLiteral("/setuserblock"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson* user = findUser(store, r.formValue("groupcode"), r.formValue("usercode"));
        if (!user)
            return HttpResponse::json({{"result", "fail"}, {"message", "no such user"}});
        ojson& blocked = (*user)["blockedusercodes"];
        // Covers a user who has blocked nobody yet: operator[] has just added a null member.
        if (!blocked.is_array())
            blocked = ojson::array();
        const std::string other = s(r.formValue("othercode"));
        // The list is rebuilt without the other user, and "insert" then puts the code at the end.
        // Blocking twice therefore leaves one entry, and any other method works as unblocking.
        ojson next = ojson::array();
        for (const ojson& c : blocked)
            if (c != other)
                next.push_back(c);
        if (r.formValue("method") == QLatin1String("insert"))
            next.push_back(other);
        blocked = next;
        return HttpResponse::json({{"result", "ok"}, {"method", s(r.formValue("method"))}, {"blockedusercodes", next}});
    });

    api.route("POST", QStringLiteral("/updaterelationusers"), [&store](const HttpRequest& r) {
        prepare(store);
        const QString group = r.formValue("groupcode");
        // Takes `other` out of the list of `who`, one direction at a time. A missing user or list
        // means there is nothing to remove.
        const auto unlink = [&store, &group](const QString& who, const QString& other) {
            ojson* user = findUser(store, group, who);
            if (!user || !(*user)["relationusercodes"].is_array())
                return;
            ojson next = ojson::array();
            for (const ojson& c : (*user)["relationusercodes"])
                if (c != s(other))
                    next.push_back(c);
            (*user)["relationusercodes"] = next;
        };
        // Only "remove" has an effect here; links are made by /ckinvitecode. Both directions are
        // taken out, as they were entered.
        if (r.formValue("method") == QLatin1String("remove")) {
            unlink(r.formValue("usercode"), r.formValue("othercode"));
            unlink(r.formValue("othercode"), r.formValue("usercode"));
        }
        return HttpResponse::json({{"result", "ok"}});
    });

    api.route("POST", QStringLiteral("/setinvitecode"), [&store](const HttpRequest& r) {
        prepare(store);
        return HttpResponse::json(issueInvites(store, r.json));
    });
    // Relation codes: a record without use_yn issues an 8-digit code; use_yn "N" cancels the open code
    // of the same issuer, group and invitation name (the record carries no code).
    api.route("POST", QStringLiteral("/setinvitecodeforrelationuser"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson out = ojson::array();
        if (!r.json.is_array())
            return HttpResponse::json(out);
        // Records are handled in order and copied, because the reply returns each one with its
        // result added. One list may mix new codes and cancellations.
        for (ojson record : r.json) {
            if (!record.is_object())
                continue;
            if (text(record, "use_yn") == QLatin1String("N")) {
                bool cancelled = false;
                // The loop does not stop at the first match, so all open codes with the same
                // issuer, group and name are cancelled together.
                for (ojson& invite : store.table("invitecodes"))
                    if (isOpenInvite(invite) && text(invite, "invitercode") == text(record, "invitercode") &&
                        text(invite, "groupcode") == text(record, "groupcode") &&
                        text(invite, "invitationname") == text(record, "invitationname")) {
                        invite["use_yn"] = "N";
                        cancelled = true;
                    }
                // "0" means at least one open code was cancelled and "1" that none matched. The
                // record itself is not stored.
                record["resultcode"] = cancelled ? "0" : "1";
                out.push_back(record);
                continue;
            }
            // The code is drawn before the table is fetched for the append, since drawing it may
            // move the tables.
            record["invitationcode"] = s(freshRelationCode(store));
            record["resultcode"] = "0";
            record["insertdate"] = s(nowMark());
            // Set to null whatever the record carried, so a new code counts as neither used nor
            // cancelled.
            record["use_yn"] = nullptr;
            store.table("invitecodes").push_back(record);
            out.push_back(record);
        }
        return HttpResponse::json(out);
    });

    // "0": a member's code (used once); "1": unknown or no longer open; "2": someone else's relation
    // code, the relation registered both ways; "3": the entering user's own relation code.
    api.route("POST", QStringLiteral("/ckinvitecode"), [&store](const HttpRequest& r) {
        prepare(store);
        const QString entering = r.formValue("usercode");
        for (ojson& invite : store.table("invitecodes")) {
            if (text(invite, "invitationcode") != r.formValue("invitecode"))
                continue;
            // A used or cancelled code leaves the loop and ends at the same "1" as an unknown one.
            if (!isOpenInvite(invite))
                break;
            // The reply is a copy, so the group's name and description are not written into the
            // stored invitation. For that reason "use_yn" has to be set on both below.
            ojson out = invite;
            for (const ojson& g : store.table("groups"))
                if (text(g, "groupcode") == text(invite, "groupcode")) {
                    out["groupname"] = g.value("groupname", "");
                    out["groupdesc"] = g.value("groupdesc", "");
                }
            // "2" in "istempuser" marks a relation code; other invitations go on to the member
            // branch at the end.
            if (text(invite, "istempuser") == QLatin1String("2")) {
                const QString issuer = text(invite, "invitercode");
                // A relation needs two known people, so without an entering user the answer is "1"
                // and the code stays open.
                if (entering.isEmpty())
                    break;
                // Issuers who enter their own code do not use it up; the other person can still
                // redeem it.
                if (issuer == entering) {
                    out["resultcode"] = "3";
                    return HttpResponse::json(ojson::array({out}));
                }
                const QString group = text(invite, "groupcode");
                // Both directions are entered before the code is closed, so each of the two finds
                // the other in the relation list.
                linkUsers(store, group, issuer, entering);
                linkUsers(store, group, entering, issuer);
                invite["use_yn"] = "Y";
                out["use_yn"] = "Y";
                out["resultcode"] = "2";
                return HttpResponse::json(ojson::array({out}));
            }
            invite["use_yn"] = "Y";
            out["use_yn"] = "Y";
            out["resultcode"] = "0";
            return HttpResponse::json(ojson::array({out}));
        }
        // Reached by an unknown code, a closed one, and a relation code entered without a user.
        return HttpResponse::json(ojson::array({{{"resultcode", "1"}}}));
    });

    // The open invitations the user issued, with their insertdate.
    api.route("POST", QStringLiteral("/getinvitationsforuser"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson out = ojson::array();
        // Used and cancelled codes drop out here, so an entry disappears from the issuer's list
        // once someone redeems it.
        for (const ojson& invite : store.table("invitecodes"))
            if (isOpenInvite(invite) && text(invite, "groupcode") == r.formValue("groupcode") &&
                text(invite, "invitercode") == r.formValue("usercode"))
                out.push_back(invite);
        return HttpResponse::json(out);
    });

    // Group roles, JSON in and out.
    api.route("POST", QStringLiteral("/api/role/assign"), [&store](const HttpRequest& r) {
        prepare(store);
        if (!r.json.is_object() || r.field("target_type") != QLatin1String("group"))
            return HttpResponse::json({{"success", false}, {"message", "bad request"}}, 400);
        // The stored keys are in capitals while the request's are in lower case. No check for an
        // equal row is made, so assigning twice stores two.
        store.table("roles").push_back({{"TARGET_TYPE", "group"},
                                        {"TARGET_CODE", s(r.field("target_code"))},
                                        {"ROLE", s(r.field("role"))},
                                        {"USER_CODE", s(r.field("user_code"))},
                                        {"GRANT_BY", s(r.field("grant_by"))}});
        return HttpResponse::json({{"success", true}});
    });
    api.route("POST", QStringLiteral("/api/role/revoke"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson& roles = store.table("roles");
        ojson kept = ojson::array();
        bool removed = false;
        // Drops all rows with this target, role and user, so a role assigned twice is gone after
        // one call.
        for (const ojson& role : roles) {
            if (text(role, "TARGET_CODE") == r.field("target_code") && text(role, "ROLE") == r.field("role") &&
                text(role, "USER_CODE") == r.field("user_code"))
                removed = true;
            else
                kept.push_back(role);
        }
        roles = kept;
        // False tells the client that no such assignment was found; the table is then as before.
        return HttpResponse::json({{"success", removed}});
    });
    api.route("GET", QStringLiteral("/api/role/list"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson data = ojson::array();
        // Being a GET, this reads its filters from the query string and not from a body. Both the
        // type and the code must match.
        for (const ojson& role : store.table("roles"))
            if (text(role, "TARGET_TYPE") == r.query.queryItemValue("target_type") &&
                text(role, "TARGET_CODE") == r.query.queryItemValue("target_code"))
                data.push_back(role);
        return HttpResponse::json({{"success", true}, {"data", data}});
    });
}

} // namespace vts
