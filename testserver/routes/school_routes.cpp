/*
 * Answers the meal, timetable and text extraction paths from tables of the store. Each handler
 * calls prepare first, then scans a table for rows that match the request's fields. Only
 * /set_meal_article writes: it checks the editor with isMealAdmin, finds or creates the article,
 * sets its photos and returns the resulting row. Reading meals passes each article through
 * withMealHearts, which merges the stored reactions into a copy, so the reply can differ from the
 * stored row.
 */
#include "testserver/routes/route_util.h"
#include "testserver/routes/routes.h"

namespace vts {

using namespace routes;

namespace {

// Meal photos are changed only by the group's meal admins.
bool isMealAdmin(TestStore& store, const QString& groupcode, const QString& editor) {
    // The first group with this code decides; an unknown group, or one without a proper
    // meal_admin_codes array, has no admins.
    for (const ojson& g : store.table("groups")) {
        if (text(g, "groupcode") != groupcode)
            continue;
        const ojson perms = g.value("permission_properties", ojson::object());
        if (!perms.is_object() || !perms.contains("meal_admin_codes") || !perms["meal_admin_codes"].is_array())
            return false;
        // Codes may be stored as strings or numbers and are compared as text, so both 123 and
        // "123" match the editor "123".
        for (const ojson& code : perms["meal_admin_codes"])
            if ((code.is_string() ? QString::fromStdString(code.get<std::string>()) : QString::fromStdString(code.dump())) ==
                editor)
                return true;
        return false;
    }
    return false;
}

// The article with the live hearts given through setemotion added to those it was seeded with.
ojson withMealHearts(TestStore& store, ojson article) {
    // The emotion field holds an array, or a plain "" when there are no hearts, so anything but an
    // array starts an empty list. The article is a copy, and the merge leaves the stored one as it
    // was.
    ojson hearts = article.value("emotion", ojson()).is_array() ? article["emotion"] : ojson::array();
    for (const ojson& e : store.table("emotions")) {
        if (text(e, "parenttype") != QLatin1String("SCH_MEAL") ||
            text(e, "parentcode") != text(article, "meal_articlecode"))
            continue;
        bool known = false;
        for (ojson& h : hearts)
            if (text(h, "emotioncode") == text(e, "emotioncode")) {
                // A stored reaction replaces the seeded one with the same emotioncode, whatever
                // its del_yn says.
                h = e;
                known = true;
            }
        if (!known)
            hearts.push_back(e);
    }
    // Withdrawn hearts are dropped only after the merge. If a seeded heart has a later row with
    // del_yn "Y", the row first replaces it and then falls out here; skipping such rows earlier
    // would leave the seeded heart in place.
    ojson live = ojson::array();
    for (const ojson& h : hearts)
        if (text(h, "del_yn") != QLatin1String("Y"))
            live.push_back(h);
    // No hearts left is written as "", the same value that a newly made article carries.
    article["emotion"] = live.empty() ? ojson("") : live;
    return article;
}

} // namespace

// School life (meals, timetables) and the page and PDF text extraction.
void registerSchoolRoutes(TestServer& server) {
    HttpServer& api = server.api();
    TestStore& store = server.store();

    // The meals of a day: the day (yyyyMMdd) is a part of the meal code.
    api.route("POST", QStringLiteral("/get_meal_articles_v2"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson items = ojson::array();
        // The day must equal a whole part between dots: "20240501" matches a code such as
        // "7.20240501.2", but "202405" does not.
        for (const ojson& a : store.table("meal_articles"))
            if (text(a, "groupcode") == r.formValue("groupcode") &&
                text(a, "mealcode").split(QLatin1Char('.')).contains(r.formValue("datetime")))
                items.push_back(withMealHearts(store, a));
        return HttpResponse::json({{"groupcode", s(r.formValue("groupcode"))}, {"meal_articles", items}});
    });

    api.route("POST", QStringLiteral("/set_meal_article"), [&store](const HttpRequest& r) {
        prepare(store);
        // The right to edit is checked before the method, so someone who is no admin gets 403
        // whatever the method is.
        if (!isMealAdmin(store, r.formValue("groupcode"), r.formValue("editor")))
            return HttpResponse::json(ojson{{"error", "editor is no meal admin"}}, 403);
        if (r.formValue("method") != QLatin1String("modify"))
            return HttpResponse::json(ojson::array({{{"message", "unknown method"}, {"articlecode", "0"}}}));
        // Either code is enough within the group, which lets a client that knows only the meal
        // code reach an existing article. The scan does not stop at a match, so the last of
        // several is used.
        ojson* article = nullptr;
        for (ojson& a : store.table("meal_articles"))
            if (text(a, "groupcode") == r.formValue("groupcode") &&
                (text(a, "meal_articlecode") == r.formValue("articlecode") || text(a, "mealcode") == r.formValue("mealcode")))
                article = &a;
        if (!article) {
            const QString mealArticleCode = store.nextCode("meal"); // may move the tables
            // The new row starts with the fields that the reply copies, apart from override_images
            // and modifydate, which are set below for new and existing articles alike.
            store.table("meal_articles").push_back({{"meal_articlecode", s(mealArticleCode)},
                                                    {"groupcode", s(r.formValue("groupcode"))},
                                                    {"usercode", s(r.formValue("usercode"))},
                                                    {"description", ""},
                                                    {"mealcode", s(r.formValue("mealcode"))},
                                                    {"override_menu", "{}"},
                                                    {"override_org", "null"},
                                                    {"override_cal", ""},
                                                    {"override_nut", "null"},
                                                    {"override_files", ""},
                                                    {"override_links", ""},
                                                    {"emotion", ""},
                                                    {"tags", ""},
                                                    {"state", "Y"},
                                                    {"insertdate", s(nowMark())}});
            // Taken after push_back, which may reallocate the rows. Nothing below adds to the
            // store, so the pointer stays valid until the reply is built.
            article = &store.table("meal_articles").back();
        }
        // The text "null" from the client means no photos and is stored as "". On an existing
        // article only the photos and modifydate change.
        const QString images = r.formValue("override_images");
        (*article)["override_images"] = images == QLatin1String("null") ? "" : s(images);
        (*article)["modifydate"] = s(nowMark());
        ojson row = {{"message", "modified"}, {"articlecode", (*article)["meal_articlecode"]}};
        // Indexing a non-const row adds a missing key as null, so a seeded article that lacks one
        // of these gains it in the store as well as in the reply.
        for (const char* key : {"usercode", "groupcode", "mealcode", "description", "override_menu", "override_org",
                                "override_cal", "override_nut", "override_images", "override_files", "override_links",
                                "tags", "state", "modifydate"})
            row[key] = (*article)[key];
        return HttpResponse::json(ojson::array({row}));
    });

    api.route("POST", QStringLiteral("/get_timetables"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson items = ojson::array();
        // The year is stored as school_year here but as schoolyear in teacher_timetables, while
        // both requests send schoolyear. The modifydate sent along does not narrow the result.
        for (const ojson& t : store.table("time_tables"))
            if (text(t, "groupcode") == r.formValue("groupcode") && text(t, "school_year") == r.formValue("schoolyear"))
                items.push_back(t);
        return HttpResponse::json({{"groupcode", s(r.formValue("groupcode"))}, {"time_tables", items}});
    });

    api.route("POST", QStringLiteral("/get_teachertimetables"), [&store](const HttpRequest& r) {
        prepare(store);
        ojson out = ojson::array();
        // Only groupcode and context are passed on. Both must exist in the row, because indexing a
        // const row does not create them.
        for (const ojson& t : store.table("teacher_timetables"))
            if (text(t, "groupcode") == r.formValue("groupcode") && text(t, "schoolyear") == r.formValue("schoolyear"))
                out.push_back({{"groupcode", t["groupcode"]}, {"context", t["context"]}});
        // A bare array, unlike /get_timetables, which wraps its rows in an object with the
        // groupcode.
        return HttpResponse::json(out);
    });

    // The readable text of a page the server read, and of an uploaded PDF.
    api.route("POST", QStringLiteral("/webextract"), [&store](const HttpRequest& r) {
        prepare(store);
        // No page is fetched: the text comes from the extracts table, which also serves
        // /pdfextract. Pages are found by url and documents by code, and the first match is
        // returned.
        for (const ojson& page : store.table("extracts"))
            if (text(page, "url") == r.field("url"))
                return HttpResponse::json({{"result", page["text"]}});
        return HttpResponse::json({{"error", "page not readable"}}, 404);
    });
    api.route("POST", QStringLiteral("/pdfextract"), [&store](const HttpRequest& r) {
        prepare(store);
        // The reply nests one result in another: the outer holds the code, the inner the text,
        // whereas /webextract puts the text directly in result.
        for (const ojson& doc : store.table("extracts"))
            if (text(doc, "code") == r.field("code"))
                return HttpResponse::json({{"result", {{"code", doc["code"]}, {"result", doc["text"]}}}});
        return HttpResponse::json({{"error", "no such file"}}, 404);
    });
}

} // namespace vts
