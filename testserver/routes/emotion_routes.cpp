/*
 * Serves reactions: one endpoint lists them by parent and modification time, the other inserts or
 * changes one. Both first ask mayReactInRoom when the parent is a message, taking "origincode" as
 * the room's code. Refusals are not errors here: the caller gets an empty list, and a successful
 * write gives a list holding the stored row.
 */
#include "testserver/routes/route_util.h"
#include "testserver/routes/routes.h"

namespace vts {

using namespace routes;

namespace {

// Reactions are kept as the server sends them: `emotioninfo` is the JSON text of the list.
ojson* findEmotion(TestStore& store, const QString& code) {
    // The pointer leads into the "emotions" table and holds only until a row is added there.
    for (ojson& e : store.table("emotions"))
        if (text(e, "emotioncode") == code)
            return &e;
    return nullptr;
}

// Message reactions are for the members of the message's room only.
bool mayReactInRoom(TestStore& store, const QString& roomcode, const QString& usercode) {
    // The first room with this code decides. An unknown room gives false, so nobody can react in
    // it.
    for (const ojson& room : store.table("rooms"))
        if (text(room, "roomcode") == roomcode)
            return isMember(room, usercode);
    return false;
}

// Accepts a list made up of maps alone; an empty list passes too. Text that does not parse is no
// array and fails the first test.
bool validInfo(const QString& info) {
    const ojson parsed = parse(info);
    if (!parsed.is_array())
        return false;
    for (const ojson& item : parsed)
        if (!item.is_object())
            return false;
    return true;
}

} // namespace

void registerEmotionRoutes(TestServer& server) {
    HttpServer& api = server.api();
    TestStore& store = server.store();

    api.route("POST", QStringLiteral("/getemotion"), [&store](const HttpRequest& r) {
        const QString parenttype = r.formValue("parenttype");
        const QString origin = r.formValue("origincode");
        const QString parent = r.formValue("parentcode");
        const QString since = r.formValue("modifydate");
        // Someone outside the room gets the same empty list as for a message without reactions.
        if (parenttype == QLatin1String("MSG") && !mayReactInRoom(store, origin, r.formValue("usercode")))
            return HttpResponse::json(ojson::array());
        ojson out = ojson::array();
        // An empty parent code widens the search to the whole origin, for example to all messages
        // of a room.
        for (const ojson& e : store.table("emotions"))
            if (text(e, "parenttype") == parenttype && text(e, "origincode") == origin &&
                (parent.isEmpty() || text(e, "parentcode") == parent) && changedSince(e, since))
                out.push_back(e);
        return HttpResponse::json(out);
    });

    api.route("POST", QStringLiteral("/setemotion"), [&store](const HttpRequest& r) {
        const QString method = r.formValue("method");
        const QString usercode = r.formValue("usercode");
        const QString parenttype = r.formValue("parenttype");
        const QString info = r.formValue("emotioninfo");
        const QString code = r.formValue("emotioncode");
        QString del = r.formValue("del_yn");
        if (del.isEmpty())
            del = QStringLiteral("N");
        // Checked before any lookup, so malformed info or a missing user ("" or "0") cannot reach
        // the table.
        if (!validInfo(info) || usercode.isEmpty() || usercode == QLatin1String("0"))
            return HttpResponse::json(ojson::array());
        if (parenttype == QLatin1String("MSG") && !mayReactInRoom(store, r.formValue("origincode"), usercode))
            return HttpResponse::json(ojson::array());
        // Null means no code was sent or no row has it. "modify" then gives up, while "insert"
        // adds a row.
        ojson* held = code.isEmpty() ? nullptr : findEmotion(store, code);
        // Only the user who reacted changes a reaction.
        if (held && text(*held, "usercode") != usercode)
            return HttpResponse::json(ojson::array());
        if (method == QLatin1String("modify")) {
            if (!held)
                return HttpResponse::json(ojson::array());
        } else if (method == QLatin1String("insert")) {
            // An insert whose code is already held falls through to the update below, so repeating
            // it does not make a second row.
            if (!held) {
                const QString now = nowMark();
                // The counter first: making it may move the tables.
                const QString newCode = store.nextCode("emotion");
                store.table("emotions").push_back({{"emotioncode", s(newCode)},
                                                   {"usercode", s(usercode)},
                                                   {"parenttype", s(parenttype)},
                                                   {"parentcode", s(r.formValue("parentcode"))},
                                                   {"origincode", s(r.formValue("origincode"))},
                                                   {"emotioninfo", s(info)},
                                                   {"insertdate", s(now)},
                                                   {"modifydate", s(now)},
                                                   {"del_yn", s(del)}});
                // A new row is answered here because `held` is still null and the lines below
                // write through it.
                return HttpResponse::json(ojson::array({store.table("emotions").back()}));
            }
        } else {
            return HttpResponse::json(ojson::array());
        }
        (*held)["emotioninfo"] = s(info);
        (*held)["del_yn"] = s(del);
        (*held)["modifydate"] = s(nowMark());
        // An update has changed only the info, the deletion flag and the time; type, parent and
        // origin stay as inserted.
        return HttpResponse::json(ojson::array({*held}));
    });
}

} // namespace vts
