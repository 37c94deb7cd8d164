/*
 * Lets the group editor change a stored group. The handler takes the code from the end of the
 * path, finds the row and passes the body to applyGroupUpdate, which renames plain keys to the
 * stored columns and merges the nested property maps. The changed row is the reply.
 */
#include "testserver/routes/route_util.h"
#include "testserver/routes/routes.h"

namespace vts {

using namespace routes;

namespace {

// Merges the members of `from` into the stored map `into` (made a map when it is none).
void mergeMap(ojson& into, const ojson& from) {
    // Anything but a map is ignored, so a malformed part cannot wipe the stored properties.
    if (!from.is_object())
        return;
    if (!into.is_object())
        into = ojson::object();
    // Only the keys sent are replaced: {"a":1,"b":2} merged with {"b":3} gives {"a":1,"b":3}.
    for (auto it = from.begin(); it != from.end(); ++it)
        into[it.key()] = it.value();
}

// The editor's record {group_type, group_name, ..., properties}: each key present changes the group.
void applyGroupUpdate(ojson& group, const ojson& body) {
    // Pairs of the editor's key and the stored column; a body key outside this table and
    // "properties" has no effect.
    static const std::pair<const char*, const char*> plain[] = {
        {"group_type", "grouptype"},   {"group_name", "groupname"},     {"group_desc", "groupdesc"},
        {"group_image", "groupimage"}, {"homepage", "homepage"},        {"nice_sc", "groupnoticeurl"},
        {"nice_oe", "groupnewsletterurl"},
    };
    for (const auto& [key, column] : plain)
        if (body.contains(key))
            group[column] = body[key];
    const auto props = body.find("properties");
    if (props != body.end() && props->is_object()) {
        const ojson& p = *props;
        // The type is tested before the inner keys are read, so a value of another kind is passed
        // over.
        if (p.contains("communication_method") && p["communication_method"].is_object()) {
            const ojson& calls = p["communication_method"];
            if (calls.contains("voice_call"))
                group["enable_teethtalk"] = calls["voice_call"];
            if (calls.contains("video_call"))
                group["enable_facetalk"] = calls["video_call"];
        }
        if (p.contains("announcement"))
            mergeMap(group["announcement_properties"], p["announcement"]);
        if (p.contains("permission"))
            mergeMap(group["permission_properties"], p["permission"]);
    }
    group["modifydate"] = s(nowMark());
}

} // namespace

// The group editor's update: POST /api/group/update/<groupcode> with a JSON body of changed keys.
void registerGroupRoutes(TestServer& server) {
    HttpServer& api = server.api();
    TestStore& store = server.store();
    api.routePrefix("POST", QStringLiteral("/api/group/update/"), [&store](const HttpRequest& r) {
        prepare(store);
        // What follows the prefix is the group code, so the prefix here must match the registered
        // one.
        const QString code = r.path.mid(QStringLiteral("/api/group/update/").size());
        if (!r.json.is_object())
            return HttpResponse::json({{"success", false}, {"message", "body is not a JSON map"}}, 400);
        for (ojson& g : store.table("groups")) {
            if (text(g, "groupcode") != code)
                continue;
            applyGroupUpdate(g, r.json);
            return HttpResponse::json(g);
        }
        return HttpResponse::json({{"success", false}, {"message", "no such group"}}, 404);
    });
}

} // namespace vts
