/*
 * Fetches and sends chat messages and room articles. getChat() returns typed messages and can pass
 * them to the host for recording, while the other calls return JSON values, the article calls with
 * a fixed set of keys. setChatOnly() runs its own shorter exchange and reads the reply itself; the
 * rest go through the shared call helpers. A skipped request, a failure and an answer with no
 * items all give an empty list.
 */
#include "lib_data/http_helpers/http_chat_helper.h"

#include "lib_data/http_helpers/http_helper_host.h"
#include "lib_data/http_helpers/utils/http_call.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"

using namespace vopa_http;

// Host and port are joined once as "host:port", so a later change in the settings does not reach
// an existing helper.
HttpChatHelper::HttpChatHelper()
    : m_apiBase(VopaSettings::instance().apiHost + QLatin1Char(':') + QString::number(VopaSettings::instance().apiPort)) {}

const QStringList& HttpChatHelper::paths() {
    static const QStringList list = {"getchat2Gzip", "setchatonly", "setchatarticle", "getarticles"};
    return list;
}

QCoro::Task<QList<ChatMessage>> HttpChatHelper::getChat(QString chatcode, QString usercode, bool enable_update,
                                                        bool isLaunchTime, bool isLoginTime, bool storeflag) const {
    if (usercode == QLatin1String("0"))
        co_return QList<ChatMessage>{};
    CallSpec s{QString::fromUtf8("getChat")};
    s.console = true;
    HttpSendRequest req = gzipCall(QString::fromUtf8("getchat2Gzip"), {{"chatcode", chatcode}, {"usercode", usercode}}, s);
    QList<ChatMessage> messages = co_await callRecords<ChatMessage>(m_client, std::move(req), s);
    // Recording needs storeflag, launch or login time, and at least one message. The list that
    // recordMessege() returns then replaces the fetched one, so the caller may get something other
    // than what the server sent.
    if (storeflag && (isLoginTime || isLaunchTime) && !messages.isEmpty())
        messages = co_await HttpHelperHost::instance().recordMessege(std::move(messages), QString::fromUtf8("getChat()"),
                                                                     enable_update, isLoginTime);
    co_return messages;
}

QCoro::Task<QList<ojson>> HttpChatHelper::setChatOnly(QString tempcode, QString boxcode, QString message,
                                                      QString usercode, QString roomcode, QString privateKind,
                                                      QString linkdatas, QString attachedimages, QString attachedfiles,
                                                      QString content_type, QString parentcode) const {
    if (usercode == QLatin1String("0"))
        co_return QList<ojson>{};
    // Five seconds for the whole request, inside the client's own limit.
    const int limitMs = VopaTiming::ms("http.setChatOnly", 5000);
    // The new client takes the smaller limit: with 5000 here and 3000 in m_client it is made with
    // 3000, while sendAndReadWithin() still gets 5000 for the whole exchange.
    const HttpClientWithTimeout client(std::min(limitMs, m_client.timeLimitMs()));
    const HttpFields fields = {{"tempcode", tempcode},         {"boxcode", boxcode},   {"parentcode", parentcode},
                               {"message", message},           {"usercode", usercode}, {"roomcode", roomcode},
                               {"private", privateKind},       {"linkdatas", linkdatas},
                               {"attachedimages", attachedimages}, {"content_type", content_type},
                               {"attachedfiles", attachedfiles}};
    const HttpReply reply = co_await client.sendAndReadWithin(formRequest(QString::fromUtf8("setchatonly"), fields), limitMs);
    // The synthetic flag matters: a 408 sent by the server itself is not treated as a local
    // time-out and goes on to the decoding below.
    if (reply.synthetic && reply.statusCode == 408) {
        zorvDebugPrint(QString::fromUtf8("Timeout Error: TimeoutException"));
        co_return QList<ojson>{};
    }
    if (reply.synthetic && reply.statusCode == 503) {
        zorvDebugPrint(QString::fromUtf8("Client Error: ClientException"));
        co_return QList<ojson>{};
    }
    // Whatever the status: a body that is a JSON list is the server's record of the message.
    const std::optional<ojson> json = decodeJsonBody(reply);
    // The synthetic 500 reply also ends here, because its body {"error": "unknown_error"} is a
    // map. The elements of a list are returned without a check of their own type.
    if (!json || !json->is_array())
        co_return QList<ojson>{};
    co_return QList<ojson>(json->begin(), json->end());
}

QCoro::Task<QList<ojson>> HttpChatHelper::getArticles(QString roomcode, QString modifydate) const {
    CallSpec s{QString::fromUtf8("getArticles")};
    HttpSendRequest req = formCall(QString::fromUtf8("getarticles"),
                                   {{"sendercode", HttpHelperHost::instance().signedInUserCode()},
                                    {"roomcode", roomcode},
                                    {"modifydate", plusNineHours(modifydate)}},
                                   s);
    const std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    QList<ojson> out;
    // The answer must name the room that was asked for; one for another room is dropped whole.
    if (!json || !json->is_object() || memberText(*json, "roomcode") != roomcode)
        co_return out;
    const ojson* articles = member(*json, "articles");
    if (!articles || !articles->is_array())
        co_return out;
    for (const ojson& article : *articles) {
        // One element that is not a map discards the whole result: if the second of three is bad,
        // the first is lost too and the caller gets an empty list.
        if (!article.is_object()) {
            logShapeError(s, QString::fromUtf8("an article is not a map"));
            co_return QList<ojson>{};
        }
        ojson notice = ojson::object();
        // These codes are stored as text. The fields in the next loop keep their JSON type, and a
        // missing one becomes null, so each notice has the same keys.
        for (const char* key : {"articlecode", "roomcode", "usercode", "msgcode"})
            notice[key] = toStd(memberText(article, key));
        for (const char* key : {"override", "override_images", "override_files", "override_links", "state",
                                "insertdate", "modifydate"}) {
            const ojson* v = member(article, key);
            notice[key] = v ? *v : ojson();
        }
        out.append(std::move(notice));
    }
    co_return out;
}

QCoro::Task<QList<ojson>> HttpChatHelper::setChatArticle(QString method, QString roomcode, QString usercode,
                                                         QString msgcode, QString articlecode, QString override,
                                                         QString state) const {
    if (usercode == QLatin1String("0"))
        co_return QList<ojson>{};
    CallSpec s{QString::fromUtf8("setChatArticle")};
    HttpSendRequest req = formCall(QString::fromUtf8("setchatarticle"),
                                   {{"method", method},
                                    {"articlecode", articlecode},
                                    {"roomcode", roomcode},
                                    {"usercode", usercode},
                                    {"msgcode", msgcode},
                                    {"override", override},
                                    {"state", state}},
                                   s);
    const QList<ojson> items = co_await callMaps(m_client, std::move(req), s);
    QList<ojson> out;
    // The request has already been sent by now; a method other than "insert" or "modify" merely
    // gives no rows back.
    if (method != QLatin1String("insert") && method != QLatin1String("modify"))
        co_return out;
    for (const ojson& item : items) {
        const ojson* code = member(item, "articlecode");
        // Only the string "0" drops an item; a number 0 or a missing articlecode still produces a
        // row.
        if (code && code->is_string() && code->get<std::string>() == "0")
            continue;
        ojson row = ojson::object();
        for (const char* key : {"message", "articlecode", "roomcode", "usercode", "msgcode", "override", "state",
                                "modifydate"}) {
            const ojson* v = member(item, key);
            row[key] = v ? *v : ojson();
        }
        out.append(std::move(row));
    }
    co_return out;
}
