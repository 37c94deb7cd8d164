/*
 * Registers the endpoints that keep boxes and the responses to them as rows of two store tables. A
 * response row refers to its box by "boxcode". Handlers call prepareBoxes before anything else,
 * because later steps hold pointers to rows while marks are being issued. A write finds or appends
 * a row, copies the request's fields onto it and stamps "moditydate" with nextMark; the gzip reads
 * then choose rows by group, user or box and by that stamp. The handlers capture the store by
 * reference, so it must live as long as the routes do.
 */
#include "testserver/routes/route_util.h"
#include "testserver/routes/routes.h"

namespace vts {

using namespace routes;

namespace {

// Boxes and responses are kept as the service sends them: lists and maps as JSON values, "properties" as
// its JSON text, dates as UTC marks under "insertdate" and "moditydate".
const char* const kBoxes = "boxes";
const char* const kResponses = "responses";

// Every member a handler may add is made up front: the store's members live in one vector, so adding one
// while a handler holds a row would move the row.
void prepareBoxes(TestStore& store) {
    prepare(store);
    // Made only when missing: resetting it on a later request would forget the last mark, and two
    // changes could then share one.
    if (!store.data().contains("_box_mark"))
        store.data()["_box_mark"] = "";
}

// True for an empty code or one such as "temporary_12". savebox and setboxresponse then skip the
// lookup and add a row, and the answer pairs the sent code with the issued one.
bool isTemporary(const QString& code) { return code.isEmpty() || code.startsWith(QLatin1String("temporary_")); }

// A modification mark later than every one given before, even within one millisecond, so a client asking
// from its newest mark never misses a change.
std::string nextMark(TestStore& store) {
    QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime last = mark(QString::fromStdString(store.data().value("_box_mark", std::string())));
    // With the last mark at 10:00:00.500 and the clock still at .500, or set back, the new mark
    // becomes .501. A later clock is taken as it is.
    if (last.isValid() && now <= last)
        now = last.addMSecs(1);
    // The milliseconds must be written out, since two marks may differ by just one of them.
    const std::string out = s(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z'));
    // Kept before returning, so the next call compares itself with this mark.
    store.data()["_box_mark"] = out;
    return out;
}

// A JSON text sent in a form field; `fallback` when it is empty or not JSON.
ojson decoded(const QString& value, const ojson& fallback) {
    if (value.isEmpty())
        return fallback;
    ojson v = parse(value);
    // A discarded value is the JSON library's sign of failed parsing. It must not end up in a row,
    // so the fallback takes its place.
    return v.is_discarded() ? fallback : v;
}

// Returns the first row whose `key` member equals the code, or null. The pointer leads into the
// table's own array, so it holds only until a row is added to that table.
ojson* findBy(ojson& table, const char* key, const QString& code) {
    for (ojson& row : table)
        if (text(row, key) == code)
            return &row;
    return nullptr;
}

bool inGroup(const ojson& row, const QString& groupcode) {
    return groupcode.isEmpty() || groupcode == QLatin1String("0") || text(row, "groupcode") == groupcode;
}

// Copies, in table order, the rows that pass `keep` and have changed since the client's mark. The
// key is named for changedSince because rows here carry their stamp under this spelling.
ojson since(const ojson& table, const QString& modifydate, const std::function<bool(const ojson&)>& keep) {
    ojson out = ojson::array();
    for (const ojson& row : table)
        if (keep(row) && changedSince(row, modifydate, "moditydate"))
            out.push_back(row);
    return out;
}

// Gives a list with one map. A box first sent as "temporary_5" gets that back as "tempcode" beside
// its new "code"; for a box already stored both are equal.
ojson answer(const QString& tempcode, const QString& code) {
    return ojson::array({{{"tempcode", s(tempcode)}, {"code", s(code)}}});
}

// The box fields a write carries, onto a stored row.
void takeBoxFields(ojson& row, const HttpRequest& r) {
    // These fields are overwritten on each call, so one sent empty clears the old value. The code,
    // the dates, "properties" and "receivers" are left to the caller.
    row["groupcode"] = s(r.formValue("groupcode"));
    row["usercode"] = s(r.formValue("usercode"));
    row["type"] = s(r.formValue("type"));
    row["title"] = s(r.formValue("title"));
    row["tags"] = decoded(r.formValue("tags"), ojson::array());
    row["desc"] = s(r.formValue("desc"));
    row["contents"] = decoded(r.formValue("contents"), ojson::array());
    row["options"] = decoded(r.formValue("options"), ojson::array());
    // A missing canvas becomes null, whereas the list fields around it fall back to an empty list.
    row["canvas"] = decoded(r.formValue("canvas"), nullptr);
    // An empty status is stored as null and not as empty text, while an empty "del_yn" below
    // counts as "N".
    row["status"] = r.formValue("status").isEmpty() ? ojson() : ojson(s(r.formValue("status")));
    row["del_yn"] = r.formValue("del_yn").isEmpty() ? "N" : s(r.formValue("del_yn"));
}

// Builds the row but does not store it; the callers append it. One mark serves both dates, so they
// are equal until the first change, and rows built one after another get rising marks.
ojson newResponse(TestStore& store, const QString& group, const QString& sender, const QString& box,
                  const QString& user, const ojson& entries, const char* status) {
    const std::string now = nextMark(store);
    return ojson{{"rescode", s(store.nextCode("response"))},
                 {"groupcode", s(group)},
                 {"sendercode", s(sender)},
                 {"boxcode", s(box)},
                 {"usercode", s(user)},
                 {"response", entries},
                 {"sketch", ojson::array()},
                 {"status", status},
                 {"insertdate", now},
                 {"moditydate", now},
                 {"del_yn", "N"}};
}

// One field of each listed record ({"res": {...}}); the record's other keys name it.
ojson updateField(TestStore& store, const HttpRequest& r, const char* table, const char* key,
                  std::initializer_list<const char*> naming) {
    // Gets one "ok" entry for each record that was applied. A record that is malformed or names an
    // unknown row is passed over without an entry, and a body that is no list gives an empty
    // answer.
    ojson out = ojson::array();
    if (!r.json.is_array())
        return out;
    for (const ojson& item : r.json) {
        // On a value that is not a map, find gives end(), so stray numbers or texts in the list
        // are skipped by the same test.
        const auto res = item.find("res");
        if (res == item.end() || !res->is_object())
            continue;
        ojson* row = findBy(store.table(table), key, text(*res, key));
        if (!row)
            continue;
        // The keys in `naming` point out the row and are not written. For {"res": {"boxcode": "7",
        // "title": "A"}} only "title" of box 7 changes.
        for (auto it = res->begin(); it != res->end(); ++it) {
            if (std::find_if(naming.begin(), naming.end(), [&](const char* n) { return it.key() == n; }) != naming.end())
                continue;
            // Any value that is not a text gives an empty string here, so "sketch" and "response"
            // fall back to an empty list; other keys below store the value as sent.
            const QString value = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
            // Lists travel as their JSON text and are kept as lists; "properties" stays a text.
            if (it.key() == "sketch" || it.key() == "response")
                (*row)[it.key()] = decoded(value, ojson::array());
            else
                (*row)[it.key()] = *it;
        }
        (*row)["moditydate"] = nextMark(store);
        out.push_back({{key, text(*row, key).toStdString()}, {"result", "ok"}});
    }
    return out;
}

} // namespace

// The box endpoints:
// - reads filter by group (any group for "" or "0") and by "moditydate" after the asked local time;
//   "getboxGzip" gives the user's own boxes, "getpublicboxGzip" the group's public ones,
//   "getreceivedboxesGzip" the responses addressed to the user, "getboxresponsesGzip" a box's responses;
// - "savebox" gives a temporary (or unknown) code a new code and refuses an existing code of another owner;
// - "setboxmessage" stores a sent box with one "UNREAD" response per receiver and the owner's own from
//   "formboxresponse";
// - "updatebox" and "updateuserboxresponses" change one field and bump "moditydate".
void registerBoxRoutes(TestServer& server) {
    HttpServer& api = server.api();
    TestStore& store = server.store();
    using F = BodyForm;

    api.expect("/getboxbycode", F::Form, {"groupcode", "usercode", "boxcode"});
    api.route("POST", QStringLiteral("/getboxbycode"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        ojson out = ojson::array();
        // There is no date filter: this looks up one code, and no match gives an empty list.
        for (const ojson& box : store.table(kBoxes))
            if (text(box, "boxcode") == r.formValue("boxcode") && inGroup(box, r.formValue("groupcode")))
                out.push_back(box);
        return HttpResponse::json(out);
    });

    api.expect("/getboxGzip", F::GzipJson, {"groupcode", "usercode", "modifydate"});
    api.route("POST", QStringLiteral("/getboxGzip"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        const QString group = r.field("groupcode");
        const QString user = r.field("usercode");
        return gzipJson(since(store.table(kBoxes), r.field("modifydate"), [&](const ojson& box) {
            return text(box, "usercode") == user && inGroup(box, group);
        }));
    });

    api.expect("/getpublicboxGzip", F::GzipJson, {"groupcode", "usercode", "modifydate"});
    api.route("POST", QStringLiteral("/getpublicboxGzip"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        const QString group = r.field("groupcode");
        // The group is compared directly and not through inGroup, so "0" does not stand for any
        // group here. The type needs to contain "PUBLIC" somewhere, not to equal it.
        return gzipJson(since(store.table(kBoxes), r.field("modifydate"), [&](const ojson& box) {
            return text(box, "groupcode") == group && text(box, "type").contains(QLatin1String("PUBLIC"));
        }));
    });

    api.expect("/getreceivedboxesGzip", F::GzipJson, {"groupcode", "usercode", "modifydate"});
    api.route("POST", QStringLiteral("/getreceivedboxesGzip"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        const QString group = r.field("groupcode");
        const QString user = r.field("usercode");
        // In a response row "usercode" is the one who answers; the box's owner stands in
        // "sendercode".
        return gzipJson(since(store.table(kResponses), r.field("modifydate"), [&](const ojson& res) {
            return text(res, "usercode") == user && inGroup(res, group);
        }));
    });

    api.expect("/getboxresponsesGzip", F::GzipJson, {"sendercode", "boxcode", "groupcode", "usercode", "modifydate"});
    api.route("POST", QStringLiteral("/getboxresponsesGzip"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        const QString box = r.field("boxcode");
        const QString group = r.field("groupcode");
        return gzipJson(since(store.table(kResponses), r.field("modifydate"), [&](const ojson& res) {
            return text(res, "boxcode") == box && inGroup(res, group);
        }));
    });

    api.expect("/savebox", F::Form,
               {"boxcode", "groupcode", "usercode", "type", "title", "tags", "desc", "contents", "options", "canvas",
                "status", "insertdate", "moditydate", "del_yn"});
    api.route("POST", QStringLiteral("/savebox"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        const QString sent = r.formValue("boxcode");
        // Null covers both a temporary code and one the table does not know; either way a new row
        // follows.
        ojson* row = isTemporary(sent) ? nullptr : findBy(store.table(kBoxes), "boxcode", sent);
        // Checked before the row is touched, so a refused save changes nothing.
        if (row && text(*row, "usercode") != r.formValue("usercode"))
            return HttpResponse::json(ojson{{"error", "the box belongs to another user"}}, 403);
        if (!row) {
            // The client's own "insertdate" is kept here, unlike in /setboxmessage. "properties"
            // starts empty because this request does not carry it.
            store.table(kBoxes).push_back(ojson{{"boxcode", s(store.nextCode("box"))},
                                                {"insertdate", s(r.formValue("insertdate"))},
                                                {"properties", ""}});
            // The pointer is taken after the append, which may move the rows.
            row = &store.table(kBoxes).back();
        }
        takeBoxFields(*row, r);
        (*row)["moditydate"] = nextMark(store);
        return HttpResponse::json(answer(sent, text(*row, "boxcode")));
    });

    api.expect("/setboxmessage", F::Form,
               {"boxcode", "groupcode", "usercode", "type", "title", "tags", "desc", "properties", "contents", "options",
                "canvas", "status", "del_yn", "receivers", "formboxresponse"});
    api.route("POST", QStringLiteral("/setboxmessage"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        // Sending makes a new box even when the request names a known code; the sent code is only
        // echoed in the answer.
        const QString code = store.nextCode("box");
        // One mark serves both dates of the box. The responses created below take later marks of
        // their own.
        const std::string now = nextMark(store);
        ojson box{{"boxcode", s(code)}, {"insertdate", now}, {"properties", s(r.formValue("properties"))}};
        takeBoxFields(box, r);
        box["moditydate"] = now;
        box["receivers"] = decoded(r.formValue("receivers"), ojson::array());
        // The table gets a copy, and the loop below goes on reading the receivers from the local
        // `box`.
        store.table(kBoxes).push_back(box);
        const QString owner = r.formValue("usercode");
        const QString group = r.formValue("groupcode");
        for (const ojson& receiver : box["receivers"]) {
            // A receiver that is not a text becomes empty and is skipped by the next test.
            const QString user = receiver.is_string() ? QString::fromStdString(receiver.get<std::string>()) : QString();
            // The owner gets no "UNREAD" row even when listed as a receiver. A user listed twice
            // gets two rows.
            if (!user.isEmpty() && user != owner)
                store.table(kResponses).push_back(newResponse(store, group, owner, code, user, ojson::array(), "UNREAD"));
        }
        // The null fallback tells a missing answer from an empty one: "[]" still stores a "DONE"
        // row, while nothing or unreadable text stores none.
        const ojson own = decoded(r.formValue("formboxresponse"), nullptr);
        if (own.is_array())
            store.table(kResponses).push_back(newResponse(store, group, owner, code, owner, own, "DONE"));
        return HttpResponse::json(answer(r.formValue("boxcode"), code));
    });

    api.expect("/setboxresponse", F::Form, {"rescode", "boxcode", "groupcode", "usercode", "response", "status", "del_yn"});
    api.route("POST", QStringLiteral("/setboxresponse"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        const QString sent = r.formValue("rescode");
        ojson* row = isTemporary(sent) ? nullptr : findBy(store.table(kResponses), "rescode", sent);
        if (!row) {
            // A new response needs its box, because the sender is read from the box's owner and
            // not from the request.
            const ojson* box = findBy(store.table(kBoxes), "boxcode", r.formValue("boxcode"));
            if (!box)
                return HttpResponse::json(ojson{{"error", "no such box"}}, 404);
            // The empty list and status are placeholders that the shared lines below overwrite,
            // for a new row as for a found one.
            store.table(kResponses).push_back(newResponse(store, r.formValue("groupcode"), text(*box, "usercode"),
                                                          r.formValue("boxcode"), r.formValue("usercode"),
                                                          ojson::array(), ""));
            row = &store.table(kResponses).back();
        }
        (*row)["response"] = decoded(r.formValue("response"), ojson::array());
        (*row)["status"] = s(r.formValue("status"));
        (*row)["del_yn"] = r.formValue("del_yn").isEmpty() ? "N" : s(r.formValue("del_yn"));
        (*row)["moditydate"] = nextMark(store);
        return HttpResponse::json(answer(sent, text(*row, "rescode")));
    });

    api.expect("/updatebox", F::Json);
    api.route("POST", QStringLiteral("/updatebox"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        // The listed keys cannot be changed this way, so a box keeps its code, group and owner.
        return HttpResponse::json(updateField(store, r, kBoxes, "boxcode", {"editor", "boxcode", "groupcode", "usercode"}));
    });

    api.expect("/updateuserboxresponses", F::Json);
    api.route("POST", QStringLiteral("/updateuserboxresponses"), [&store](const HttpRequest& r) {
        prepareBoxes(store);
        // Here the box and the sender are protected as well, so a response stays tied to the box
        // it answers.
        return HttpResponse::json(updateField(store, r, kResponses, "rescode",
                                              {"editor", "rescode", "boxcode", "sendercode", "groupcode", "usercode"}));
    });
}

} // namespace vts
