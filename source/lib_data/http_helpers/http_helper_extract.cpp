/*
 * Asks the server for the text of a web page or a PDF. Both operations post a small JSON map made
 * by extractBody, sort out the synthetic replies first, then decode the body and look for the text
 * under result. An empty text from the server is returned as a text, so none is left for failures
 * and missing results.
 */
#include "lib_data/http_helpers/http_helper.h"

#include "lib_data/http_helpers/utils/http_call.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_timing.h"

using namespace vopa_http;

// Neither operation reads the status: a reply holding the expected `result` gives the text,
// anything else (the synthetic error replies among them) gives none.

namespace {
// codeKey names the field that tells the two requests apart: key code, code A1 and user 7 give a
// map with usercode 7 and code A1.
QString extractBody(const char* codeKey, const QString& code, const QString& usercode) {
    ojson body = ojson::object();
    body["usercode"] = toStd(usercode);
    body[codeKey] = toStd(code);
    return jsonText(body);
}

// The synthetic replies name the failure the way the log lines do.
QString failureLine(const char* operation, const HttpReply& reply) {
    const QString prefix = QString::fromLatin1(operation);
    if (reply.statusCode == 408)
        return prefix + QString::fromUtf8(": Timeout Error: TimeoutException");
    if (reply.statusCode == 503)
        return prefix + QString::fromUtf8(": Client Error: ClientException");
    return prefix + QString::fromUtf8(": Unknown Error: ") + reply.body;
}
} // namespace

QCoro::Task<std::optional<QString>> HttpHelper::webPageExtract(QString url, QString usercode) const {
    // Thirty seconds around the whole request, headers and body.
    const int limitMs = VopaTiming::ms("http.webExtract", 30000);
    // When limitMs is 30000, a client limit of 20000 stays 20000 and one of 60000 is cut to 30000.
    const HttpClientWithTimeout client(std::min(limitMs, m_client.timeLimitMs()));
    const HttpReply reply = co_await client.sendAndReadWithin(
        jsonRequest(QString::fromUtf8("webextract"), extractBody("url", url, usercode).toUtf8()), limitMs);
    if (reply.synthetic) {
        zorvDebugPrint(failureLine("webPageExtract", reply));
        co_return std::nullopt;
    }
    const std::optional<ojson> json = decodeJsonBody(reply);
    if (!json) {
        consolePrint(QString::fromUtf8("JSON decode error: FormatException"));
        co_return std::nullopt;
    }
    const ojson* result = member(*json, "result");
    // A reply without result gives none with no log line; a result that is not a text is logged
    // first.
    if (!result)
        co_return std::nullopt;
    if (!result->is_string()) {
        consolePrint(QString::fromUtf8("JSON decode error: result is not a text"));
        co_return std::nullopt;
    }
    co_return QString::fromStdString(result->get<std::string>());
}

QCoro::Task<std::optional<QString>> HttpHelper::pdfPageExtract(QString code, QString usercode) const {
    // No limit around the whole exchange is passed here; the request runs under m_client's own
    // limit.
    const HttpReply reply = co_await m_client.sendAndRead(
        jsonRequest(QString::fromUtf8("pdfextract"), extractBody("code", code, usercode).toUtf8()));
    if (reply.synthetic) {
        zorvDebugPrint(failureLine("pdfPageExtract", reply));
        co_return std::nullopt;
    }
    const std::optional<ojson> json = decodeJsonBody(reply);
    if (!json) {
        zorvDebugPrint(QString::fromUtf8("pdfPageExtract: Unknown Error: FormatException"));
        co_return std::nullopt;
    }
    const ojson* outer = member(*json, "result");
    // The text sits one level deeper than for web pages, as in {"result":{"result":"some text"}}.
    // A miss at either level gives none without a log line.
    const ojson* inner = outer ? member(*outer, "result") : nullptr;
    if (!inner)
        co_return std::nullopt;
    if (!inner->is_string()) {
        zorvDebugPrint(QString::fromUtf8("pdfPageExtract: Unknown Error: result is not a text"));
        co_return std::nullopt;
    }
    co_return QString::fromStdString(inner->get<std::string>());
}
