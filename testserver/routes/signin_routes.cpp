/*
 * Registers handlers that let one client open a sign-in request and another settle it, with the
 * state of the exchange held in the store's "sauth_requests" table. A row starts as WAITING, the
 * opener polls it by its id, and approve or cancel changes its status in place. Approval also
 * writes the user code into the row, which is how the polling side learns who signed in. The
 * social sign-in handlers share one factory and look tokens up in "oauth_tokens". Both ways of
 * signing in resolve the user through userRecord.
 */
#include "testserver/routes/route_util.h"
#include "testserver/routes/routes.h"

namespace vts {

using namespace routes;

namespace {

// The user record a sign-in hands out: the first membership of the user code.
std::optional<ojson> userRecord(TestStore& store, const QString& usercode) {
    // Matches in table order, so a user code with several rows yields the first. The row is
    // returned as a copy, which lets the social sign-in add fields to its reply without changing
    // the "users" table. prepare is not called here; the callers have run it before they get this
    // far.
    for (const ojson& u : store.table("users"))
        if (text(u, "usercode") == usercode)
            return u;
    return std::nullopt;
}

// The title fills both %1 places, the document title and the heading. Title and body go in
// unescaped, so the body can carry its own markup. The two-argument arg() replaces both markers in
// one pass, so a "%2" inside the title would stay as text.
QByteArray termsPage(const QString& title, const QString& body) {
    const QString html = QStringLiteral(
                             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>"
                             "<div id=\"hd\"><ul class=\"gnb\"><li>홈</li><li>고객센터</li></ul></div>"
                             "<div id=\"sub_div\"><h1>%1</h1><div id=\"ctt_con\">%2</div></div>"
                             "<div id=\"ft\">copyright</div></body></html>")
                             .arg(title, body);
    return html.toUtf8();
}

} // namespace

// QR sign-in requests between a desktop and a phone ("/api/sauth/*"), the social sign-in token
// exchange ("/api/oauth/*") and the terms pages of the web site. JSON bodies, JSON replies.
void registerSignInRoutes(TestServer& server) {
    HttpServer& api = server.api();
    TestStore& store = server.store();

    // Shared by the result, status, cancel and approve handlers, which each hold a copy of this
    // lambda. The pointer leads into the table itself, so writes through it change the stored
    // request. It must not be kept across an insertion into the table, which can move the rows.
    const auto findRequest = [&store](const QString& id) -> ojson* {
        prepare(store);
        for (ojson& r : store.table("sauth_requests"))
            if (text(r, "request_id") == id)
                return &r;
        return nullptr;
    };

    api.route("POST", QStringLiteral("/api/sauth/request"), [&store](const HttpRequest& r) {
        prepare(store);
        if (!r.json.is_object() || !r.json.contains("desktop_info") || !r.json["desktop_info"].is_object())
            return HttpResponse::json({{"error", "desktop_info missing"}}, 400);
        ojson& requests = store.table("sauth_requests");
        // The number is the row count plus one, padded to four digits: an empty table gives
        // "rq-0001-a7", nine rows give "rq-0010-a7". Ids stay distinct because the handlers here
        // change rows but do not remove them; deleting rows would let a number come up again.
        const QString id = QStringLiteral("rq-%1-a7").arg(requests.size() + 1, 4, 10, QLatin1Char('0'));
        // WAITING is the one status that approve accepts, so a new row has to start with it. The
        // row has no "user_id" yet.
        requests.push_back({{"request_id", s(id)}, {"desktop_info", r.json["desktop_info"]}, {"status", "WAITING"}});
        return HttpResponse::json({{"request_id", s(id)}, {"qr_url", s(QStringLiteral("vopaity://login/") + id)}});
    });

    api.route("GET", QStringLiteral("/api/sauth/result"), [findRequest](const HttpRequest& r) {
        const ojson* req = findRequest(r.query.queryItemValue(QStringLiteral("request_id"), QUrl::FullyDecoded));
        if (!req)
            return HttpResponse::json({{"error", "no such request"}}, 404);
        // The reply carries "user_id" just when the row has one, which approve adds. Before that a
        // poll gets the status alone, for example {"status": "WAITING"}.
        ojson out = {{"status", (*req)["status"]}};
        if (req->contains("user_id"))
            out["user_id"] = (*req)["user_id"];
        return HttpResponse::json(out);
    });

    api.route("GET", QStringLiteral("/api/sauth/status"), [findRequest](const HttpRequest& r) {
        const ojson* req = findRequest(r.query.queryItemValue(QStringLiteral("request_id"), QUrl::FullyDecoded));
        if (!req)
            return HttpResponse::json({{"error", "no such request"}}, 404);
        // Gives the approving side the stored description of the desktop, so it can show what is
        // about to be signed in. Nothing in the row changes.
        return HttpResponse::json({{"desktop_info", (*req)["desktop_info"]}, {"status", (*req)["status"]}});
    });

    api.route("POST", QStringLiteral("/api/sauth/cancel"), [findRequest](const HttpRequest& r) {
        // The current status is not consulted, so cancelling twice gives the same reply. A
        // cancelled request can no longer be approved.
        ojson* req = findRequest(text(r.json, "request_id"));
        if (!req)
            return HttpResponse::json({{"error", "no such request"}}, 404);
        (*req)["status"] = "CANCELLED";
        return HttpResponse::json({{"status", "CANCELLED"}});
    });

    // Only a pending request of a known user is approved; the desktop then fetches that user.
    api.route("POST", QStringLiteral("/api/sauth/approve"), [&store, findRequest](const HttpRequest& r) {
        // The checks run from request to user: 404 for an unknown id, 409 for a request already
        // settled, 403 for the user. A second approval of the same request therefore ends in 409.
        // These refusals are plain text, unlike the JSON errors of the neighbouring handlers.
        ojson* req = findRequest(text(r.json, "request_id"));
        if (!req)
            return HttpResponse::text("no such request", 404);
        if (text(*req, "status") != QLatin1String("WAITING"))
            return HttpResponse::text("request is not pending", 409);
        const QString usercode = text(r.json, "usercode");
        // The code has to match a row in "users"; an empty code and "0" are refused before that
        // lookup. The row is written after this point, so a refused approval leaves the request
        // WAITING.
        if (usercode.isEmpty() || usercode == QLatin1String("0") || !userRecord(store, usercode))
            return HttpResponse::text("unknown user", 403);
        (*req)["status"] = "APPROVED";
        (*req)["user_id"] = usercode.toLongLong();
        (*req)["provider"] = s(text(r.json, "provider"));
        return HttpResponse::json({{"status", "APPROVED"}});
    });

    // Builds the handler for one provider; the providers differ just in their name and in the body
    // field that holds the token. The two pointers are captured, not the characters, so the
    // arguments must outlive the handler, as string literals do.
    const auto oauth = [&store](const char* provider, const char* tokenKey) {
        return [&store, provider, tokenKey](const HttpRequest& r) {
            prepare(store);
            const QString token = text(r.json, tokenKey);
            for (const ojson& t : store.table("oauth_tokens")) {
                // The provider has to match as well, so a token listed for one provider is not
                // accepted at another's address. The empty check keeps a body without a token from
                // matching a row whose token is empty.
                if (text(t, "provider") != QLatin1String(provider) || token.isEmpty() || text(t, "token") != token)
                    continue;
                std::optional<ojson> user = userRecord(store, text(t, "usercode"));
                // A token whose user has no row ends the search and gets the same answer as an
                // unknown token.
                if (!user)
                    break;
                (*user)["provider"] = provider;
                (*user)["email"] = "";
                return HttpResponse::json({{"success", true}, {"userinfo", *user}});
            }
            // Sent without an error status of its own, so a client has to read "success" to tell
            // the outcomes apart.
            return HttpResponse::json({{"success", false}, {"message", "invalid token"}});
        };
    };
    api.route("POST", QStringLiteral("/api/oauth/google"), oauth("google", "idToken"));
    api.route("POST", QStringLiteral("/api/oauth/naver"), oauth("naver", "accessToken"));
    api.route("POST", QStringLiteral("/api/oauth/kakao"), oauth("kakao", "idToken"));

    // The page is chosen by "co_id" alone. The two terms pages share the layout from termsPage,
    // while "plain" lacks its "ctt_con" block and so shows how a reader copes without it.
    api.route("GET", QStringLiteral("/bbs/content.php"), [](const HttpRequest& r) {
        const QString id = r.query.queryItemValue(QStringLiteral("co_id"));
        if (id == QLatin1String("provision"))
            return HttpResponse::text(termsPage(QStringLiteral("서비스 이용약관"),
                                                QStringLiteral("<h2>제1조 (목적)</h2><p>이 약관은 <b>보파</b> 서비스의 "
                                                               "이용 조건을 정합니다.</p><p>제2조 (정의)</p>")),
                                      200, "text/html; charset=utf-8");
        if (id == QLatin1String("privacy"))
            return HttpResponse::text(termsPage(QStringLiteral("개인정보처리 방침"),
                                                QStringLiteral("<h2>개인정보의 처리 목적</h2><p>회원 가입 및 관리에 "
                                                               "필요한 최소한의 정보만 처리합니다.</p>")),
                                      200, "text/html; charset=utf-8");
        if (id == QLatin1String("plain"))
            return HttpResponse::text("<html><body><p>안내 페이지</p></body></html>", 200, "text/html; charset=utf-8");
        return HttpResponse::text("not found", 404, "text/html");
    });
}

} // namespace vts
