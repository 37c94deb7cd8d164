/*
 * Runs the time-limited HTTP client and the helpers that build requests, decode replies, convert
 * dates and mask secrets. The server, its certificate and its routes are set up once, and before
 * each test the port setting, recorded requests, faults, time limits and log are put back. A
 * network test sets its limits and faults first, then builds a request, runs the coroutine to its
 * end and compares the reply, what the server recorded and the debug log. That order matters
 * because a request takes its address when it is built and a client takes its time limit when it
 * is made.
 */
#include "support/vopa_test.h"

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QTcpServer>
#include <QTimer>

#include <ctime>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of live heap bytes (its runtime has it; the header is not installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace vopa_http;

// The time-limited client and the shared request/reply pieces, against the loopback server.
class HttpClientWithTimeoutTest : public QObject {
    Q_OBJECT

    vts::TestServer server;

    // Replaces the whole settings instance, so fields other than host and port go back to their
    // defaults. A request built earlier keeps its old address and has to be built again after this
    // call.
    void useApiPort(int port) {
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = port;
        VopaSettings::setInstance(s);
    }
    // Matches the start of a log line, not text inside it, and adds the "[DEBUG] " mark itself, so
    // callers pass the text that follows the mark.
    static bool logHas(const QString& start) {
        for (const QString& line : debug_reports)
            if (line.startsWith(QStringLiteral("[DEBUG] ") + start))
                return true;
        return false;
    }
    // Listening on port 0 lets the system pick a free port. Once the probe is closed nothing
    // listens there, so a connection to it is refused at once instead of running into a time
    // limit.
    static quint16 closedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }
    // Blocks until the call ends, with no outer bound of its own. A test in which the call might
    // hang uses replyWithin() instead.
    HttpReply postTo(const QString& path, const QByteArray& body = "{}") {
        return QCoro::waitFor(HttpClientWithTimeout().sendAndRead(jsonRequest(path, body)));
    }
    // The call's reply, or none when it has not ended in `waitMs`: a call that hangs fails the
    // test instead of holding it.
    static std::optional<HttpReply> replyWithin(HttpSendRequest request, int waitMs) {
        // The coroutine can outlive this function when the wait runs out. It shares ownership of
        // the result slot, so a late reply still writes to live memory. The lambda takes its
        // values as parameters, which are kept in the coroutine frame; captures would be gone with
        // the temporary lambda at the end of the statement.
        auto out = std::make_shared<std::optional<HttpReply>>();
        [](HttpSendRequest r, std::shared_ptr<std::optional<HttpReply>> into) -> QCoro::Task<void> {
            *into = co_await HttpClientWithTimeout().sendAndRead(std::move(r));
        }(std::move(request), out);
        // The outcome of the wait is not looked at here: a slot still empty afterwards tells the
        // caller that time ran out.
        vopa_test::waitUntil([&] { return out->has_value(); }, waitMs);
        return *out;
    }
    // Bytes the process holds: the allocator's own count under the address sanitizer (its
    // quarantine keeps freed blocks resident), the resident set otherwise.
    static qint64 heldBytes() {
#if defined(__SANITIZE_ADDRESS__)
        return qint64(__sanitizer_get_current_allocated_bytes());
#else
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        // The kernel gives this figure in kB: a line "VmRSS:   51200 kB" loses its label, is
        // trimmed and split to "51200", and returns 51200 * 1024 = 52428800 bytes.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        return 0;
#endif
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        DEBUGFLAG = true;
        // Seoul is nine hours ahead of UTC all year, so the expected local times in dateMarks()
        // hold on a machine in another zone. tzset() makes the C library read the changed
        // variable.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        // Answers with the parsed JSON of the request, compressed or plain, and with an empty
        // object for other bodies such as a form.
        server.api().route("POST", QStringLiteral("/echo"), [](const vts::HttpRequest& r) {
            return vts::HttpResponse::json(r.gzipBody || r.jsonBody ? r.json : vts::ojson::object());
        });
        server.api().route("POST", QStringLiteral("/gzipquiet"), [](const vts::HttpRequest&) {
            vts::HttpResponse out = vts::HttpResponse::json(vts::ojson::array({{{"usercode", "2001"}}}));
            out.gzipNoHeader = true;
            return out;
        });
        server.api().route("POST", QStringLiteral("/gzipmarked"), [](const vts::HttpRequest&) {
            vts::HttpResponse out = vts::HttpResponse::json(vts::ojson::array({{{"usercode", "2002"}}}));
            out.gzip = true;
            return out;
        });
        // The byte 0xE9 is é in Latin-1 and is not valid UTF-8 on its own, so a reply decoded with
        // the wrong charset shows up in bodyTextFollowsTheCharset().
        server.api().route("POST", QStringLiteral("/latin"), [](const vts::HttpRequest&) {
            return vts::HttpResponse::text(QByteArray("caf\xe9"), 200, "text/plain");
        });
    }
    // Qt Test calls this before each test function and again before each data row, so a fault, a
    // short limit or a log line left by one row cannot decide the next.
    void init() {
        useApiPort(server.apiPort());
        server.api().clearRequests();
        server.api().clearFaults();
        VopaTiming::clearOverrides();
        debug_reports.clear();
    }

    // Each row is a call that gets no usable answer. The client then makes up a reply itself,
    // whose status tells the kind of failure: 408 for time, 503 for the connection, 500 for the
    // rest.
    void syntheticReplies_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("logStart");
        QTest::newRow("no headers in time") << "delay" << 408 << R"({"error": "timeout"})" << "서버 응답 없음 (Timeout): ";
        QTest::newRow("closed port") << "closed" << 503 << R"({"error": "network_error"})" << "네트워크 오류: ";
        QTest::newRow("connection reset") << "reset" << 503 << R"({"error": "network_error"})" << "네트워크 오류: ";
        QTest::newRow("other failure") << "scheme" << 500 << R"({"error": "unknown_error"})" << "기타 오류: ";
    }
    void syntheticReplies() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, logStart);
        // Only the delay row needs a short limit; the others must not race TLS handshakes under load.
        VopaTiming::setOverride(QStringLiteral("http.replyHeaders"), kind == "delay" ? 300 : 20000);
        // Built while the settings still name the live server. The closed-port row has to build it
        // a second time, after the port has changed.
        HttpSendRequest req = jsonRequest(QStringLiteral("echo"), "{}");
        if (kind == "delay")
            server.api().injectFault(QStringLiteral("/echo"), {.delayMs = 3000});
        if (kind == "closed")
            useApiPort(closedPort()), req = jsonRequest(QStringLiteral("echo"), "{}");
        if (kind == "reset")
            server.api().injectFault(QStringLiteral("/echo"), {.abortConnection = true}, 10);
        // The network layer has no handler for this scheme, so the call fails without a connection
        // and belongs to neither the time-out nor the network group.
        if (kind == "scheme")
            req.request.setUrl(QUrl(QStringLiteral("vopa-unknown://127.0.0.1/echo")));

        QElapsedTimer t;
        t.start();
        const HttpReply reply = QCoro::waitFor(HttpClientWithTimeout().sendAndRead(req));
        QCOMPARE(reply.statusCode, status);
        QCOMPARE(reply.body, body);
        QCOMPARE(reply.bodyBytes, body.toUtf8());
        QVERIFY(reply.synthetic);
        // The content type is the single header of a made-up reply; nothing the server may have
        // sent is mixed in.
        QCOMPARE(reply.headers.size(), 1);
        QCOMPARE(reply.header("content-type"), QByteArray("application/json"));
        QCOMPARE(reply.request.url(), req.request.url());
        QVERIFY2(logHas(logStart), qPrintable(debug_reports.join('\n')));
        // With a limit of 300 ms and a server delay of 3000 ms, an end before 2500 ms can come
        // from the limit alone, with ample room for a slow machine.
        if (kind == "delay") {
            QVERIFY(t.elapsed() < 2500); // the limit, not the server's delay
            QVERIFY(logHas(logStart + req.request.url().toString() + " POST {Content-Type: application/json"));
        }
    }

    // One deadline over headers and body: a body that trickles or comes late ends the call with
    // the time-out reply at the limit; a file body is watched by its own transfer limit instead.
    void oneDeadlineOverTheWholeExchange_data() {
        QTest::addColumn<int>("trickleMs");
        QTest::addColumn<int>("bodyDelayMs");
        QTest::addColumn<bool>("fileBody");
        QTest::addColumn<int>("status");
        QTest::newRow("body of one byte at a time") << 100 << 0 << false << 408;
        QTest::newRow("body after the limit") << 0 << 20000 << false << 408;
        QTest::newRow("body within the limit") << 0 << 200 << false << 200;
        QTest::newRow("file body after the limit") << 0 << 2500 << true << 200;
    }
    void oneDeadlineOverTheWholeExchange() {
        QFETCH(int, trickleMs);
        QFETCH(int, bodyDelayMs);
        QFETCH(bool, fileBody);
        QFETCH(int, status);
        // 1500 ms lies between the body delays of the table: 200 ms passes, 20000 ms is cut off,
        // and 2500 ms passes just because the request is marked as a file body.
        VopaTiming::setOverride(QStringLiteral("http.replyHeaders"), 1500);
        server.api().injectFault(QStringLiteral("/echo"), {.bodyDelayMs = bodyDelayMs, .trickleMs = trickleMs});
        HttpSendRequest req = jsonRequest(QStringLiteral("echo"), R"({"a":1})");
        req.fileBody = fileBody;
        // The wait of 15 s is shorter than the 20 s body delay. If the limit did not work, the
        // second row would end here without a reply instead of passing late.
        const std::optional<HttpReply> reply = replyWithin(req, 15000);
        QVERIFY2(reply, "the call never ended");
        QCOMPARE(reply->statusCode, status);
        // A 408 must be the client's own reply and a 200 the server's, so the flag follows from
        // the status.
        QCOMPARE(reply->synthetic, status != 200);
        if (status == 408) {
            QCOMPARE(reply->body, QStringLiteral(R"({"error": "timeout"})"));
            QVERIFY2(logHas(QStringLiteral("서버 응답 없음 (Timeout): ") + req.request.url().toString()), qPrintable(debug_reports.join('\n')));
        } else {
            QCOMPARE(reply->body, QStringLiteral(R"({"a":1})"));
        }
    }

    // A reply body past the cap ends the call with the failure reply, whether its length is declared
    // or not, and the process holds a bounded amount meanwhile: the body kept up to the cap and what
    // the network thread has read ahead of it. One under the cap passes whole.
    void repliesStopAtTheCap_data() {
        // The cast to qint64 comes before the shift because 3 << 30 is 3221225472, more than a
        // 32-bit int can hold. The small row is 3145728 bytes.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("undeclared");
        QTest::addColumn<int>("status");
        QTest::newRow("3 GiB, length declared") << (qint64(3) << 30) << false << 500;
        QTest::newRow("3 GiB, length undeclared") << (qint64(3) << 30) << true << 500;
        QTest::newRow("3 MiB, length undeclared") << (qint64(3) << 20) << true << 200;
    }
    void repliesStopAtTheCap() {
        QFETCH(qint64, bytes);
        QFETCH(bool, undeclared);
        QFETCH(int, status);
        // Far under what keeping the whole body takes; the read-ahead of the network thread, which
        // its read buffer does not bound on this Qt, takes most of what lies above the cap.
        constexpr qint64 kGrowthBound = qint64(320) * 1000 * 1000;
        // Longer than the 60 s that replyWithin() waits below, so the time limit cannot end the
        // call and be taken for the size cap.
        VopaTiming::setOverride(QStringLiteral("http.replyHeaders"), 120000);
        server.api().injectFault(QStringLiteral("/echo"), {.floodBytes = bytes, .floodUndeclared = undeclared});
        // The measure is growth over this value, so what the process held before the call does not
        // count.
        const qint64 before = heldBytes();
        qint64 peak = 0;
        bool cut = false;
        QTimer sampler;
        // The timer fires while replyWithin() runs the event loop. Its lambda refers to the locals
        // above; the timer is declared after them and is therefore destroyed before them.
        connect(&sampler, &QTimer::timeout, this, [&] {
            peak = std::max(peak, heldBytes() - before);
            // Past the bound the flood is broken off, so a client that keeps everything fails here
            // instead of taking the machine's memory.
            if (peak > kGrowthBound && !cut) {
                cut = true;
                server.api().cutFlood();
            }
        });
        sampler.start(5);
        const std::optional<HttpReply> reply = replyWithin(jsonRequest(QStringLiteral("echo"), "{}"), 60000);
        sampler.stop();
        // One more sample after the end, since growth since the last tick would otherwise be
        // missed.
        peak = std::max(peak, heldBytes() - before);
        QVERIFY2(reply, "the call never ended");
        qInfo("peak growth %lld MB", peak / 1000000);
        QVERIFY2(peak < kGrowthBound, qPrintable(QStringLiteral("grew by %1 MB").arg(peak / 1000000)));
        QVERIFY(!cut);
        QCOMPARE(reply->statusCode, status);
        if (status == 500) {
            QVERIFY(reply->synthetic);
            QCOMPARE(reply->body, QStringLiteral(R"({"error": "unknown_error"})"));
            // Going over the cap counts as an other failure, with the same status, body and log
            // text as the unknown scheme in syntheticReplies(), and not as a network error.
            QVERIFY(logHas(QStringLiteral("기타 오류: ")));
            // The client stopped taking the body near the cap, far from its end.
            QVERIFY2(server.api().floodSent() < kMaxApiReplyBytes + (qint64(64) << 20), qPrintable(QString::number(server.api().floodSent())));
        } else {
            QCOMPARE(reply->bodyBytes.size(), bytes);
            // The flood consists of spaces. A count of spaces equal to the length shows that no
            // byte was lost or replaced on the way.
            QCOMPARE(reply->bodyBytes.count(' '), bytes);
        }
    }

    // The first client keeps its 250 ms although the setting changes to 60000 after it was made; a
    // new client sees the new value. With the overrides gone the limit is 30000 ms.
    void limitIsTakenWhenTheClientIsMade() {
        VopaTiming::setOverride(QStringLiteral("http.replyHeaders"), 250);
        const HttpClientWithTimeout client;
        VopaTiming::setOverride(QStringLiteral("http.replyHeaders"), 60000);
        QCOMPARE(client.timeLimitMs(), 250);
        QCOMPARE(HttpClientWithTimeout().timeLimitMs(), 60000);
        VopaTiming::clearOverrides();
        QCOMPARE(HttpClientWithTimeout().timeLimitMs(), 30000);
    }

    // The server can send the same 503 that the client makes up for a network failure. The
    // synthetic flag is what tells them apart, and the server's own body has to come through
    // untouched.
    void realErrorStatusPassesUnchanged() {
        server.api().injectFault(QStringLiteral("/echo"), {.status = 503, .body = R"({"message":"점검 중"})"});
        const HttpReply reply = postTo(QStringLiteral("echo"));
        QCOMPARE(reply.statusCode, 503);
        QVERIFY(!reply.synthetic);
        QCOMPARE(reply.body, QStringLiteral(R"({"message":"점검 중"})"));
        QCOMPARE(postTo(QStringLiteral("nosuchpath")).statusCode, 404);
    }

    // The plain text reply names no charset and is read as Latin-1, so 0xE9 becomes é. The JSON
    // reply is read as UTF-8, which keeps the Korean letter whole.
    void bodyTextFollowsTheCharset() {
        const HttpReply latin = postTo(QStringLiteral("latin"));
        QCOMPARE(latin.body, QStringLiteral("café"));
        const HttpReply utf8 = postTo(QStringLiteral("echo"), R"({"a":"김"})");
        QCOMPARE(utf8.body, QStringLiteral(R"({"a":"김"})"));
    }

    // Spaces become "+", so a real plus sign has to become %2B. Letters outside ASCII are escaped
    // byte by byte in UTF-8: 김 gives %EA%B9%80. The marks ~._- stay as they are, and an empty
    // value keeps its name and "=".
    void formBodyEncoding() {
        const HttpFields fields = {{"usercode", "2001"}, {"message", "김 선생 a&b=c+d/é~._-"}, {"empty", ""}};
        QCOMPARE(formEncode(fields), QByteArray("usercode=2001&message=%EA%B9%80+%EC%84%A0%EC%83%9D+a%26b%3Dc%2Bd%2F%C3%A9~._-&empty="));
        QCoro::waitFor(HttpClientWithTimeout().sendAndRead(formRequest(QStringLiteral("echo"), fields)));
        const vts::HttpRequest& got = server.api().requests().last();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QStringLiteral("/echo"));
        QCOMPARE(got.header("content-type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        QCOMPARE(got.form.size(), 3);
        // The server's decoded value equals the original text, so the encoding holds in both
        // directions and not just against the expected string above.
        QCOMPARE(got.form[1].second, fields[1].second);
    }

    void gzipJsonBody() {
        const HttpFields fields = {{"chatcode", "0"}, {"usercode", "2001"}, {"note", "안녕"}};
        QCoro::waitFor(HttpClientWithTimeout().sendAndRead(gzipJsonRequest(QStringLiteral("echo"), fields)));
        const vts::HttpRequest& got = server.api().requests().last();
        QVERIFY(got.gzipBody);
        QCOMPARE(got.header("content-encoding"), QByteArray("gzip"));
        QCOMPARE(got.header("content-type"), QByteArray("application/json"));
        // Setting this header ourselves stops Qt from inflating the reply, so replies to such
        // requests arrive still compressed and are left to decodeGzipResponse().
        QCOMPARE(got.header("accept-encoding"), QByteArray("gzip"));
        // The members keep the order of the fields, and the values stay strings: "0" does not turn
        // into a number.
        QCOMPARE(QByteArray::fromStdString(got.json.dump()), QByteArray(R"({"chatcode":"0","usercode":"2001","note":"안녕"})"));
    }

    // The body goes out byte for byte as given. Unlike the compressed request, this one names its
    // charset in the content type.
    void jsonBodyHeader() {
        postTo(QStringLiteral("echo"), R"({"usercode":"2001"})");
        const vts::HttpRequest& got = server.api().requests().last();
        QCOMPARE(got.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(got.body, QByteArray(R"({"usercode":"2001"})"));
    }

    // The two routes answer with different user codes while the request carries 2001 in both rows,
    // so 2002 can only come from the decoded reply.
    void gzipRepliesReadByTheirFirstBytes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("usercode");
        QTest::newRow("compressed without the header") << "gzipquiet" << "2001";
        QTest::newRow("compressed and marked") << "gzipmarked" << "2002";
    }
    void gzipRepliesReadByTheirFirstBytes() {
        QFETCH(QString, path);
        QFETCH(QString, usercode);
        const HttpReply reply =
            QCoro::waitFor(HttpClientWithTimeout().sendAndRead(gzipJsonRequest(path, {{"usercode", "2001"}})));
        QCOMPARE(reply.statusCode, 200);
        // 0x1F is the first byte of gzip data. Finding it here shows that the body was still
        // compressed when it reached decodeGzipResponse(), also for the marked reply.
        QCOMPARE(quint8(reply.bodyBytes.at(0)), quint8(0x1F));
        const std::optional<ojson> value = decodeGzipResponse(reply);
        QVERIFY(value && value->is_array());
        QCOMPARE(valueText((*value)[0]["usercode"]), usercode);
    }

    void alreadyInflatedReplyReadAsText() {
        // Without our own Accept-Encoding the network layer inflates a marked reply itself.
        const HttpReply reply = postTo(QStringLiteral("gzipmarked"));
        QCOMPARE(reply.bodyBytes.left(1), QByteArray("["));
        // The body now starts with "[" and not with the gzip bytes, so it has to be parsed
        // directly; inflating it a second time would fail.
        QVERIFY(decodeGzipResponse(reply).has_value());
    }

    // Gzip data starts with 0x1F 0x8B, and both bytes have to match. A body that is too short, cut
    // off or not JSON after inflating gives no value. The truncated row keeps 12 bytes, the ten of
    // the basic gzip header and two of the data.
    void gzipReaderEdges_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("one byte 0x1F") << QByteArray("\x1f") << false;
        QTest::newRow("0x1F 0x8C is text") << QByteArray("\x1f\x8c") << false;
        QTest::newRow("plain JSON") << QByteArray(R"({"a":1})") << true;
        QTest::newRow("gzip JSON") << vopa_http::gzipCompress(R"({"a":1})") << true;
        QTest::newRow("broken gzip") << QByteArray("\x1f\x8b\x08\x00garbage") << false;
        QTest::newRow("truncated gzip") << vopa_http::gzipCompress(R"({"a":1})").left(12) << false;
        QTest::newRow("gzip of non-JSON") << vopa_http::gzipCompress("not json") << false;
    }
    void gzipReaderEdges() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        // Made by hand without headers, so the decoder has nothing but the bytes to go by.
        HttpReply reply;
        reply.statusCode = 200;
        reply.bodyBytes = bytes;
        QCOMPARE(decodeGzipResponse(reply).has_value(), ok);
        // Cleared between the two decoders so that a failure line found below belongs to the
        // logged one. That line must appear on failure and be absent on success.
        debug_reports.clear();
        QCOMPARE(decodeGzipResponseLogged(reply).has_value(), ok);
        QCOMPARE(logHas(QStringLiteral("❌ 응답 디코딩 실패: ")), !ok);
    }

    // The "local" form shifts a time marked Z to the local zone and drops the mark, while a time
    // without a mark stays as it is. The "plus9" form adds nine hours in both cases and keeps the
    // mark: 20:00Z on 31 March becomes 05:00Z on 1 April. The microseconds row needs care because
    // QDateTime holds milliseconds and would lose the last three digits.
    void dateMarks_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local: empty") << "local" << "" << "";
        QTest::newRow("local: no date") << "local" << "yesterday" << "";
        QTest::newRow("local: UTC to UTC+9") << "local" << "2024-03-01 00:00:00.000Z" << "2024-03-01 09:00:00.000";
        QTest::newRow("local: T form") << "local" << "2024-03-01T00:00:00Z" << "2024-03-01 09:00:00.000";
        QTest::newRow("local: local stays") << "local" << "2024-03-01 00:00:00.000" << "2024-03-01 00:00:00.000";
        QTest::newRow("local: microseconds") << "local" << "2024-03-01 00:00:00.123456Z" << "2024-03-01 09:00:00.123456";
        QTest::newRow("+9: empty") << "plus9" << "" << "";
        QTest::newRow("+9: local") << "plus9" << "2024-03-01 00:00:00.000" << "2024-03-01 09:00:00.000";
        QTest::newRow("+9: UTC keeps Z") << "plus9" << "2024-03-31 20:00:00.000Z" << "2024-04-01 05:00:00.000Z";
    }
    void dateMarks() {
        QFETCH(QString, form);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // A form other than "local" goes to plusNineHours(), so a misspelt name in the table would
        // run that function.
        QCOMPARE(form == "local" ? syncServerTimeZone(input) : plusNineHours(input), expected);
    }

    // The clock time is written as it stands, with Z for UTC and nothing for local time. The 7 ms
    // are padded to "007", and a missing date gives an empty string.
    void unconvertedDates() {
        QCOMPARE(unconvertedDate(std::nullopt), QString());
        QCOMPARE(unconvertedDate(QDateTime(QDate(2024, 3, 1), QTime(8, 5, 1, 7), Qt::UTC)),
                 QStringLiteral("2024-03-01 08:05:01.007Z"));
        QCOMPARE(unconvertedDate(QDateTime(QDate(2024, 3, 1), QTime(8, 5, 1, 7), Qt::LocalTime)),
                 QStringLiteral("2024-03-01 08:05:01.007"));
    }

    // Masking goes by the member name and puts the same four stars for a value of whatever length.
    // Other members stay readable in the log.
    void secretsMasked() {
        const QString form = fieldsText({{"email", "a@b.c"}, {"pass", "hunter2"}, {"invitecode", "X1Y2"}});
        QCOMPARE(form, QStringLiteral("{email: a@b.c, pass: ****, invitecode: ****}"));
        // A member that carries JSON text is masked inside as well.
        ojson list = ojson::array({{{"invitationcode", "ABCD"}, {"usercode", "1"}, {"userinfo", R"({"password":"pw-secret"})"}}});
        const QString masked = maskSecrets(jsonText(list));
        QVERIFY(!masked.contains("ABCD"));
        QVERIFY(!masked.contains("pw-secret"));
        QVERIFY(masked.contains(R"("usercode":"1")"));
        // Text with nothing to mask comes back character for character, including the space after
        // the colon, which writing the JSON anew could drop.
        QCOMPARE(maskSecrets(QStringLiteral(R"({"error": "timeout"})")), QStringLiteral(R"({"error": "timeout"})"));
        QCOMPARE(maskSecrets(QStringLiteral("not json authkey=1")), QStringLiteral("not json authkey=1"));
        // The request text arrives already masked by fieldsText(), while the reply body is handed
        // over raw and errorLine() masks the authkey itself.
        QCOMPARE(errorLine(QStringLiteral("ckInviteCode"), 500, fieldsText({{"usercode", "2001"}, {"invitecode", "SECRET"}}),
                           QStringLiteral(R"([{"authkey":"123456"}])")),
                 QStringLiteral(R"(ERROR: HttpHelp.ckInviteCode() [500] requestBody: {usercode: 2001, invitecode: ****} response.body: [{"authkey":"****"}])"));
    }

    // The address is read from the settings at the call. A path with or without a leading slash
    // gives exactly one slash after the port.
    void addressFromSettings() {
        useApiPort(22319);
        QCOMPARE(apiUrl(QStringLiteral("getuser")).toString(), QStringLiteral("https://127.0.0.1:22319/getuser"));
        QCOMPARE(apiUrl(QStringLiteral("/api/role/list"), QUrlQuery({{"target_type", "group"}, {"target_code", "1001"}})).toString(),
                 QStringLiteral("https://127.0.0.1:22319/api/role/list?target_type=group&target_code=1001"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc file has to be included
// after it; without it the program does not link.
VOPA_TEST_MAIN(HttpClientWithTimeoutTest)
#include "tst_http_client_with_timeout.moc"
