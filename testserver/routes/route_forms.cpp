/*
 * Declares, path by path, the form in which a request arrives and the names of the fields that
 * belong to it, on the HttpServer that the TestServer hands out. It only describes requests: no
 * handler is attached here. Handlers such as those of the school routes look their values up under
 * the same field names, so a name changed on one side has to change on the other too. The schedule
 * paths are absent because registerScheduleRoutes declares them next to their handlers.
 */
#include "testserver/routes/routes.h"
#include "testserver/test_server.h"

namespace vts {

// The body form and the fields that each path of the service's API takes. Routes added later declare
// theirs beside their route with the same one-line `expect`.
void registerRouteForms(TestServer& server) {
    HttpServer& api = server.api();
    using F = BodyForm;

    // Frame, accounts and device registration.
    api.expect("/status", F::None);
    // The declaration belongs to the path, so paths with equal lists still need an entry each:
    // /loginuser and /passreset both take email and pass.
    api.expect("/loginuser", F::Form, {"email", "pass"});
    api.expect("/reguser", F::Form, {"email", "pass", "usercode"});
    api.expect("/passreset", F::Form, {"email", "pass"});
    api.expect("/sendmail", F::Form, {"receiver"});
    api.expect("/sendmailck", F::Form, {"receiver"});
    api.expect("/deluser", F::Form, {"email", "usercode"});
    api.expect("/set_deviceinformation", F::Form,
               {"sendercode", "usercode", "uuid", "ver", "platform", "token", "apn_token", "voip_token"});

    // Users, groups, invitations, roles.
    api.expect("/getgroupGzip", F::GzipJson, {"usercode", "modifydate"});
    // GzipJson describes the request body; the compressed reply is built separately, by a handler
    // that answers through gzipJson from route_util.h.
    api.expect("/getgroupuserGzip", F::GzipJson, {"groupcode", "usercode", "modifydate"});
    api.expect("/getgroupusertempGzip", F::GzipJson, {"groupcode", "usercode"});
    api.expect("/searchgroup", F::Form, {"keyword"});
    api.expect("/getuser", F::Form, {"usercode"});
    api.expect("/getuserbygroupcode", F::Form, {"sendercode", "groupcode", "usercode", "withretired"});
    api.expect("/updateuserinformation", F::Form, {"userinfo"});
    // Without a list the entry gives the form alone and names no fields; the two invite code
    // setters and the multipart uploads are declared the same way.
    api.expect("/updateuserinformations", F::Json);
    api.expect("/resetusers", F::Json);
    api.expect("/recordtemporaryusers", F::Json);
    api.expect("/setuserblock", F::Form, {"method", "groupcode", "usercode", "othercode"});
    api.expect("/updaterelationusers", F::Form, {"method", "groupcode", "usercode", "othercode"});
    api.expect("/setinvitecode", F::Json);
    api.expect("/setinvitecodeforrelationuser", F::Json);
    api.expect("/ckinvitecode", F::Form, {"usercode", "invitecode"});
    api.expect("/getinvitationsforuser", F::Form, {"groupcode", "usercode"});
    // Assign and revoke share their first four fields and differ in the last one, grant_by against
    // revoke_by.
    api.expect("/api/role/assign", F::Json, {"target_type", "target_code", "user_code", "role", "grant_by"});
    api.expect("/api/role/revoke", F::Json, {"target_type", "target_code", "user_code", "role", "revoke_by"});
    // The values of a Query path travel in the URL instead of a body, as they do for /getimage and
    // /getfile.
    api.expect("/api/role/list", F::Query, {"target_type", "target_code"});

    // Rooms, messages, last-read marks, notices.
    api.expect("/getroom3Gzip", F::GzipJson, {"usercode", "groupcode", "modifydate"});
    api.expect("/getchat2Gzip", F::GzipJson, {"chatcode", "usercode"});
    api.expect("/getroombyroomcode", F::Form, {"usercode", "roomcode"});
    api.expect("/getprivateroom", F::Form, {"groupcode", "usercode", "otherusercode"});
    api.expect("/getroomgroup", F::Form, {"groupcode"});
    api.expect("/getroomourgroup", F::Form, {"groupcode"});
    api.expect("/getupdatedpublicrooms", F::Form, {"groupcode", "modifydate"});
    api.expect("/getuserroomallgroup", F::Form, {"groupcode", "roomtype"});
    api.expect("/getcodelistofroommember", F::Form, {"roomcode", "usercode"});
    api.expect("/makechatroom", F::Form,
               {"groupcode", "roomname", "roomtype", "private", "private_information", "interlocutors", "feedbacktype"});
    // Not the same list as that of /makechatroom: private_information is absent, and the other six
    // names are equal but in a different order.
    api.expect("/makechatroom2", F::Form, {"groupcode", "roomname", "roomtype", "private", "feedbacktype", "interlocutors"});
    api.expect("/updateroominfo", F::Form, {"roominfo"});
    api.expect("/updateuserroominformation", F::Json);
    api.expect("/setchatlastread", F::Form, {"usercode", "roomcode", "lastread"});
    api.expect("/getlastreadsfromroomcode", F::Form, {"roomcode", "usercode"});
    api.expect("/setchatonly", F::Form,
               {"tempcode", "boxcode", "parentcode", "message", "usercode", "roomcode", "private", "linkdatas",
                "attachedimages", "content_type", "attachedfiles"});
    api.expect("/getarticles", F::Form, {"sendercode", "roomcode", "modifydate"});
    api.expect("/setchatarticle", F::Form, {"method", "articlecode", "roomcode", "usercode", "msgcode", "override", "state"});

    // School life and text extraction.
    api.expect("/get_meal_articles_v2", F::Form, {"sendercode", "usercode", "groupcode", "datetime", "modifydate"});
    // The handler finds the article by groupcode together with articlecode or mealcode, checks
    // editor against the group's meal admins and takes only "modify" as the method.
    api.expect("/set_meal_article", F::Form,
               {"method", "editor", "usercode", "articlecode", "groupcode", "mealcode", "description", "override_menu",
                "override_org", "override_cal", "override_nut", "override_images", "override_files", "override_links",
                "tag", "state"});
    api.expect("/get_timetables", F::Form, {"sendercode", "usercode", "groupcode", "schoolyear", "datetime", "modifydate"});
    api.expect("/get_teachertimetables", F::Form,
               {"sendercode", "method", "usercode", "groupcode", "schoolyear", "sem", "datetime", "modifydate"});
    // Both extraction handlers search stored texts, this one by url and the next by code; usercode
    // plays no part in the search.
    api.expect("/webextract", F::Json, {"usercode", "url"});
    api.expect("/pdfextract", F::Json, {"usercode", "code"});

    // Reactions.
    api.expect("/getemotion", F::Form, {"usercode", "parenttype", "parentcode", "origincode", "modifydate"});
    // Stored reactions carry names from this list: withMealHearts matches them by parenttype,
    // parentcode and emotioncode and leaves out those whose del_yn is "Y".
    api.expect("/setemotion", F::Form,
               {"method", "usercode", "parenttype", "parentcode", "origincode", "emotioninfo", "emotioncode", "del_yn"});

    // Files.
    api.expect("/upload_content", F::Multipart);
    api.expect("/upload_multiple_content", F::Multipart);
    api.expect("/getimage", F::Query, {"type", "code"});
    api.expect("/getfile", F::Query, {"type", "code"});

    // QR and social sign-in.
    api.expect("/api/sauth/request", F::Json, {"desktop_info"});
    // The request_id ties the sign-in calls together: /result and /status take it from the query,
    // /cancel and /approve from JSON.
    api.expect("/api/sauth/result", F::Query, {"request_id"});
    api.expect("/api/sauth/status", F::Query, {"request_id"});
    api.expect("/api/sauth/cancel", F::Json, {"request_id"});
    api.expect("/api/sauth/approve", F::Json, {"request_id", "usercode", "provider"});
    api.expect("/api/oauth/google", F::Json, {"idToken"});
    // The token's field name depends on the provider: accessToken here, idToken for the other two.
    api.expect("/api/oauth/naver", F::Json, {"accessToken"});
    api.expect("/api/oauth/kakao", F::Json, {"idToken"});
}

} // namespace vts
