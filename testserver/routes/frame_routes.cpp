#include "testserver/routes/routes.h"
#include "testserver/test_server.h"

namespace vts {

// GET /status: {message, data: the service notice}; the fixture's "status" member may carry a
// "statusCode" to answer (503 for maintenance).
void registerFrameRoutes(TestServer& server) {
    server.api().route("GET", QStringLiteral("/status"), [&server](const HttpRequest&) {
        const ojson& st = server.store().data()["status"];
        const int code = st.is_object() ? st.value("statusCode", 200) : 200;
        ojson body = ojson::object();
        body["message"] = st.is_object() ? st.value("message", std::string("ok")) : std::string("ok");
        body["data"] = st.is_object() && st.contains("data") ? st["data"] : ojson::object();
        return HttpResponse::json(body, code);
    });

    server.call().route("GET", QStringLiteral("/api/turn"), [&server](const HttpRequest&) {
        const ojson& turn = server.store().data()["turn"];
        return HttpResponse::json(turn.is_object() ? turn : ojson::object());
    });
}

} // namespace vts
