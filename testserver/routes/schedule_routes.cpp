/*
 * Stores chat schedules and hands them back to the people allowed to see them. The two reading
 * paths go through visibleSince, which filters the table by room, membership or authorship, and
 * change mark; the two writing paths check the sender, then stamp each row with a mark from
 * nextMark. A client thus polls with its newest mark and gets what changed since. Deleting only
 * sets a flag and a new mark, so the deletion reaches clients as one more change.
 */
#include "testserver/routes/route_util.h"
#include "testserver/routes/routes.h"

namespace vts {

using namespace routes;

namespace {

// Schedules are kept in the client's JSON form; the server owns "id" and "updated_at" (UTC, "Z").
const char* const kTable = "schedules";

// Gives an empty text when the body is no JSON object or the key is absent or null, so callers
// test for emptiness alone.
QString bodyText(const HttpRequest& r, const char* key) {
    if (!r.json.is_object())
        return {};
    return text(r.json, key);
}

// The pointer leads into the store's own table. Take what is needed from it before a call that may
// add a member to the store, since that can move the rows.
const ojson* findRoom(TestStore& store, const QString& roomcode) {
    for (const ojson& room : store.table("rooms"))
        if (text(room, "roomcode") == roomcode)
            return &room;
    return nullptr;
}

// An unknown room counts as not readable.
bool mayReadRoom(TestStore& store, const QString& roomcode, const QString& usercode) {
    const ojson* room = findRoom(store, roomcode);
    return room && isMember(*room, usercode);
}

// A fresh modification mark, later than every one given before even within one millisecond, so a
// client asking from its newest mark never misses a change.
QString nextMark(TestStore& store) {
    // With a last mark of 12:00:00.500 and a clock at .500 or earlier, the new mark is .501; a
    // clock set back therefore does not produce an older mark.
    QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime last = mark(QString::fromStdString(store.data().value("_schedule_mark", std::string())));
    if (last.isValid() && now <= last)
        now = last.addMSecs(1);
    const QString out = now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char('Z');
    // The first call adds this member to the store, which can move its tables; callers must not
    // hold a row across nextMark.
    store.data()["_schedule_mark"] = s(out);
    return out;
}

// A schedule the server takes: a map with a start date-time text.
bool validSchedule(const ojson& item) {
    // Only the first 19 characters are parsed, so "2024-05-01T09:00:00.000" is read as
    // "2024-05-01T09:00:00" and whatever follows the seconds is ignored.
    return item.is_object() && item.contains("start") && item["start"].is_string() &&
           QDateTime::fromString(text(item, "start").left(19), Qt::ISODate).isValid();
}

// The rows the user may see that changed after `since` (the client's local time, no zone).
ojson visibleSince(TestStore& store, const QString& usercode, const QString& since, const QString& origin) {
    // Rows flagged is_deleted are not filtered out, because a client learns of a deletion only by
    // receiving the row again. An empty `origin` means all rooms, an empty `since` all marks.
    ojson out = ojson::array();
    for (const ojson& row : store.table(kTable)) {
        const QString room = text(row, "origin_code");
        if (!origin.isEmpty() && room != origin)
            continue;
        // Rows use the key paren_type, as written by /setschedule, while requests say parent_type.
        if (text(row, "paren_type") != QLatin1String("CHAT"))
            continue;
        // Authorship alone is enough, so authors still get their own schedules from a room they
        // are no longer a member of.
        if (!mayReadRoom(store, room, usercode) && text(row, "usercode") != usercode)
            continue;
        // The comparison is between instants: `since` is read as local time and updated_at, which
        // ends in "Z", as UTC.
        if (changedSince(row, since, "updated_at"))
            out.push_back(row);
    }
    return out;
}

// Refusals carry an empty schedules array, so a reply has the same two keys whatever the outcome.
ojson result(const char* word, ojson schedules = ojson::array()) {
    return ojson{{"result", word}, {"schedules", std::move(schedules)}};
}

} // namespace

void registerScheduleRoutes(TestServer& server) {
    HttpServer& api = server.api();
    TestStore& store = server.store();
    api.expect("/getchatschedule2Gzip", BodyForm::GzipJson, {"sendercode", "usercode"});
    api.expect("/getschedule", BodyForm::Json, {"sendercode", "parent_type"});
    api.expect("/setschedule", BodyForm::Json, {"sendercode", "method", "usercode", "parent_type", "schedules"});
    api.expect("/updateschedule", BodyForm::Json, {"sendercode", "id", "schedule"});

    api.route("POST", QStringLiteral("/getchatschedule2Gzip"), [&store](const HttpRequest& r) {
        const QString sender = bodyText(r, "sendercode");
        const QString user = bodyText(r, "usercode");
        // A user asks for their own schedules only.
        if (!r.gzipBody || !r.json.is_object() || sender.isEmpty() || sender != user)
            return gzipJson(ojson::array());
        // The empty origin spans every room. A refused request above gets an empty array, the same
        // reply as when nothing has changed.
        return gzipJson(visibleSince(store, user, bodyText(r, "since"), QString()));
    });

    api.route("POST", QStringLiteral("/getschedule"), [&store](const HttpRequest& r) {
        if (!r.json.is_object() || bodyText(r, "parent_type") != QLatin1String("CHAT"))
            return HttpResponse::text({}, 204);
        const QString origin = r.json.contains("origin_code") ? bodyText(r, "origin_code") : QString();
        const ojson found = visibleSince(store, bodyText(r, "sendercode"), bodyText(r, "since"), origin);
        // Nothing found is answered with status 204 and no body, not with an empty array.
        if (found.empty())
            return HttpResponse::text({}, 204);
        return HttpResponse::json(found);
    });

    api.route("POST", QStringLiteral("/setschedule"), [&store](const HttpRequest& r) {
        if (!r.json.is_object() || bodyText(r, "method") != QLatin1String("insert"))
            return HttpResponse::json(result("invalid"));
        const QString sender = bodyText(r, "sendercode");
        const QString user = bodyText(r, "usercode");
        if (sender.isEmpty() || sender == QLatin1String("0") || sender != user)
            return HttpResponse::json(result("denied"));
        const QString origin = text(r.json, "origin_code");
        const ojson* room = findRoom(store, origin);
        if (!room || !isMember(*room, sender))
            return HttpResponse::json(result("denied"));
        // Copied out now, because nextCode and nextMark below may move the tables and leave `room`
        // dangling.
        const std::string group = s(text(*room, "groupcode"));
        const ojson schedules = r.json.value("schedules", ojson());
        if (!schedules.is_array() || schedules.empty())
            return HttpResponse::json(result("invalid"));
        // All items are checked before the first is stored: if the second of three has no start,
        // none of them is added.
        for (const ojson& item : schedules)
            if (!validSchedule(item))
                return HttpResponse::json(result("invalid"));
        ojson made = ojson::array();
        for (const ojson& item : schedules) {
            const long long id = store.nextCode("schedule").toLongLong();
            // Each item gets a mark of its own; two made in the same millisecond end in .500 and
            // .501, for example.
            const QString updated = nextMark(store);
            ojson row = ojson::object();
            row["id"] = id;
            row["usercode"] = s(user);
            row["paren_type"] = "CHAT";
            row["parent_code"] = r.json.value("parent_code", ojson());
            row["groupcode"] = group;
            // Kept as a number; text() turns 100001 back into "100001" when visibleSince compares
            // it with a room code.
            row["origin_code"] = origin.toLongLong();
            // A key the client left out is stored as null, whereas textrange below is left off the
            // row entirely.
            for (const char* key : {"title", "start", "end", "allday"})
                row[key] = item.value(key, ojson());
            row["updated_at"] = s(updated);
            for (const char* key : {"location", "description"})
                row[key] = item.value(key, ojson());
            if (item.contains("textrange"))
                row["textrange"] = item["textrange"];
            row["is_deleted"] = false;
            // The table is looked up anew for each item, after the calls that may have moved it.
            store.table(kTable).push_back(row);
            made.push_back(std::move(row));
        }
        return HttpResponse::json(result("ok", std::move(made)));
    });

    api.route("POST", QStringLiteral("/updateschedule"), [&store](const HttpRequest& r) {
        // The contains test has to come first: indexing a const JSON object needs a key that
        // exists. A valid start is required even when the call only deletes.
        if (!r.json.is_object() || !r.json.contains("schedule") || !validSchedule(r.json["schedule"]))
            return HttpResponse::json(result("invalid"));
        const QString sender = bodyText(r, "sendercode");
        const QString id = text(r.json, "id");
        // Taken before the loop, since nextMark may move the rows that `row` refers to. The mark
        // advances even if the call ends in "denied" or "not found".
        const QString updated = nextMark(store);
        for (ojson& row : store.table(kTable)) {
            if (text(row, "id") != id)
                continue;
            // Only the schedule's author changes it.
            if (sender.isEmpty() || text(row, "usercode") != sender)
                return HttpResponse::json(result("denied"));
            const ojson& changed = r.json["schedule"];
            // Only keys that were sent are overwritten; the others keep their stored values.
            for (const char* key : {"title", "start", "end", "allday", "location", "description", "textrange"})
                if (changed.contains(key))
                    row[key] = changed[key];
            // JSON true and 1 are values of different types and do not compare equal, hence two
            // tests. Leaving is_deleted out stores false, which brings a deleted schedule back.
            const ojson deleted = changed.value("is_deleted", ojson(false));
            row["is_deleted"] = deleted == true || deleted == 1;
            row["updated_at"] = s(updated);
            return HttpResponse::json(result("ok", ojson::array({row})));
        }
        return HttpResponse::json(result("not found"));
    });
}

} // namespace vts
