/*
 * Sends real requests to a local school site server and checks both directions. On the way out,
 * the server's record shows which headers and form fields arrived and in what order. On the way
 * back, a body is first decompressed and then read as text using a charset from the reply or,
 * failing that, from the locale. Time-outs, refused connections and oversized bodies come back as
 * fields of the reply. Tests find their requests by index, which works because init() empties the
 * record before each one.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/site/site_server.h"
#include "testserver/test_server.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

namespace {

// Waits in a local event loop until the coroutine finishes, so the tests can be written as
// straight-line code.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

// The two locales stand for the language of the window, which decides the charset when a reply
// names none.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kKorean(QLocale::Korean, QLocale::SouthKorea);

} // namespace

// One server serves all the tests: it is started in initTestCase and stopped in cleanupTestCase.
class TestLibVopaSiteClient : public QObject {
    Q_OBJECT
    vts::SchoolSiteServer sites;

private slots:
    // The test server's CA file is installed before the first https request is made. If this
    // function fails, Qt Test runs none of the tests.
    void initTestCase() {
        VopaTls::install(vts::TestServer::caFile());
        QVERIFY2(sites.start(), qPrintable(sites.lastError()));
    }
    // Runs before each test function and each data row, so request indices start at 0 and a
    // stalled path does not carry over.
    void init() {
        sites.clearRequests();
        sites.clearStalls();
    }

    void postSendsHeadersAndFieldsInOrder() {
        // The jne-like browser set: many headers, names as given, order kept.
        const VopaHeaderList headers = {{"X-Requested-With", "XMLHttpRequest"},
                                        {"Referer", sites.httpsBase().toUtf8() + "/list?mi=1"},
                                        {"User-Agent", "Mozilla/5.0"},
                                        {"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"},
                                        {"Sec-Ch-Ua", "\"Chromium\";v=\"120\""},
                                        {"Host", "school.example"},
                                        {"Upgrade-Insecure-Requests", "1"}};
        // The fields cover an empty value, a Korean name and a value with a space and an
        // ampersand. All of them have to survive encoding and come back in the same order.
        const VopaFormFields form = {{"currPage", "2"}, {"sysId", "school_hs"}, {"customId", ""},
                                     {"검색어", "봄 소풍&안내"}, {"bbsId", "110212"}};
        const VopaSiteReply reply = run(vopaSitePost(sites.httpsBase() + "/probe/utf8", headers, form));
        QVERIFY2(reply.ok(), qPrintable(reply.error));
        QCOMPARE(sites.requests().size(), 1);
        const vts::SiteRequest& got = sites.requests().first();
        QCOMPARE(got.method, QByteArray("POST"));
        QList<QByteArray> expected;
        for (const auto& h : headers)
            expected << h.first;
        // The client adds just these two, after the caller's own headers. Comparing the whole list
        // also catches any header added unasked.
        expected << "Content-Length" << "Connection";
        QCOMPARE(got.headerNames(), expected);
        QCOMPARE(got.header("Host"), QByteArray("school.example")); // the caller's, not ours
        QCOMPARE(got.form, form);
        QVERIFY(!got.hasHeader("Cookie"));
        // Compression is not offered on the caller's behalf, so a reply is compressed only if the
        // caller asked for it.
        QVERIFY(!got.hasHeader("Accept-Encoding"));
    }

    void cookieOnlyWhenSetAndSetCookieLines() {
        const VopaSiteReply first = run(vopaSiteGet(sites.httpsBase() + "/probe/session"));
        QVERIFY(first.ok());
        // Each Set-Cookie line is kept whole, attributes included, and in the order sent. Joining
        // them into one value would make them hard to separate again.
        QCOMPARE(first.setCookies, (QList<QByteArray>{"JSESSIONID=3F2A9C41B7; Path=/; HttpOnly", "WAF=77ab12cd; Path=/"}));
        // No jar: the next request carries no cookie unless the caller sets one.
        run(vopaSiteGet(sites.httpsBase() + "/probe/utf8"));
        QVERIFY(!sites.requests().at(1).hasHeader("Cookie"));
        run(vopaSiteGet(sites.httpsBase() + "/probe/utf8", {{"Cookie", "JSESSIONID=3F2A9C41B7; WAF=77ab12cd"}}));
        QCOMPARE(sites.requests().at(2).header("Cookie"), QByteArray("JSESSIONID=3F2A9C41B7; WAF=77ab12cd"));
        // A header value with a line break would smuggle a header of its own: it is not sent.
        run(vopaSiteGet(sites.httpsBase() + "/probe/utf8", {{"Referer", "x\r\nCookie: stolen=1"}, {"Accept", "*/*"}}));
        QVERIFY(!sites.requests().at(3).hasHeader("Cookie"));
        QVERIFY(!sites.requests().at(3).hasHeader("Referer"));
        // Only the header with the line break is dropped; the request still goes out with the
        // others.
        QCOMPARE(sites.requests().at(3).header("Accept"), QByteArray("*/*"));
    }

    void contentEncodings_data() {
        QTest::addColumn<QByteArray>("offer");
        QTest::addColumn<QByteArray>("used");
        QTest::addColumn<QString>("path");
        QTest::newRow("gzip") << QByteArray("gzip") << QByteArray("gzip") << "/probe/utf8";
        QTest::newRow("deflate") << QByteArray("deflate") << QByteArray("deflate") << "/probe/utf8";
        QTest::newRow("br") << QByteArray("br") << QByteArray("br") << "/probe/utf8";
        // Several encodings are offered here and the server uses the first, so the reply's own
        // header decides how to decode, not the offer.
        QTest::newRow("browser offer takes the first") << QByteArray("gzip, deflate, br") << QByteArray("gzip")
                                                       << "/probe/utf8";
        QTest::newRow("br chunked") << QByteArray("br") << QByteArray("br") << "/probe/utf8-chunked";
        QTest::newRow("none") << QByteArray() << QByteArray() << "/probe/utf8-chunked";
    }
    void contentEncodings() {
        QFETCH(QByteArray, offer);
        QFETCH(QByteArray, used);
        QFETCH(QString, path);
        VopaHeaderList headers;
        // An empty offer means the header is left out altogether, not sent with an empty value.
        if (!offer.isEmpty())
            headers.append({"Accept-Encoding", offer});
        const VopaSiteReply reply = run(vopaSiteGet(sites.httpsBase() + path, headers));
        QVERIFY2(reply.ok(), qPrintable(reply.error));
        QCOMPARE(reply.header("Content-Encoding"), used);
        // rawBody holds the bytes as received and body the decompressed ones, so they must differ
        // once an encoding was used.
        if (!used.isEmpty())
            QVERIFY(reply.rawBody != reply.body);
        const QString text = reply.text(kEnglish);
        QVERIFY2(text.contains(QStringLiteral("학부모 상담 주간")), qPrintable(text));
        // The end of the page shows that the last chunk and the tail of the compressed stream were
        // read too.
        QVERIFY(text.endsWith(QStringLiteral("</html>")));
    }

    void koreanCodePage_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("charset");
        // The English locale is deliberate: a charset named in the reply wins over the window's
        // language.
        QTest::newRow("named in the header") << "/probe/cp949" << kEnglish << "euc-kr";
        // With no charset named, the Korean locale is what selects euc-kr. The next test reads the
        // same page with the English one.
        QTest::newRow("no charset, Korean window") << "/probe/cp949-bare" << kKorean << "euc-kr";
    }
    void koreanCodePage() {
        QFETCH(QString, path);
        QFETCH(QLocale, locale);
        QFETCH(QString, charset);
        const VopaSiteReply reply = run(vopaSiteGet(sites.httpsBase() + path, {{"Accept-Encoding", "gzip"}}));
        QVERIFY(reply.ok());
        // "공지" is B0 F8 C1 F6 in the Korean code page.
        QVERIFY(reply.body.contains(QByteArray::fromHex("b0f8c1f6")));
        // The body above still holds code page bytes after decompression. Conversion happens only
        // in text(), which uses the charset reported here.
        QCOMPARE(reply.charset(locale), charset);
        QVERIFY(reply.text(locale).contains(QStringLiteral("공지 사항을 알려드립니다.")));
    }

    void koreanCodePageWithoutCharsetInAnotherLocale() {
        // Nothing names the code page and the window is not Korean: the bytes are not UTF-8, so
        // they read with replacement characters rather than as something else.
        const VopaSiteReply reply = run(vopaSiteGet(sites.httpsBase() + "/probe/cp949-bare"));
        // The fallback outside a Korean window is UTF-8.
        QCOMPARE(reply.charset(kEnglish), QStringLiteral("utf-8"));
        QVERIFY(reply.text(kEnglish).contains(QChar(QChar::ReplacementCharacter)));
    }

    void plainHttpListenerAndNotFound() {
        const VopaSiteReply missing = run(vopaSiteGet(sites.httpBase() + "/board.list?mcode=9999"));
        // A 404 is still an answer: replied is true and error stays empty. Only ok() also looks at
        // the status, so callers can tell a missing page from an unreachable site.
        QVERIFY(missing.replied);
        QVERIFY(missing.error.isEmpty());
        QCOMPARE(missing.status, 404);
        QVERIFY(!missing.ok());
        QCOMPARE(sites.requests().first().listener, QByteArray("http"));
        QCOMPARE(sites.requests().first().target, QByteArray("/board.list?mcode=9999"));
        QCOMPARE(sites.requests().first().query.queryItemValue("mcode"), QStringLiteral("9999"));
        // When the caller gives no Host, the client fills it in, with the port because it is not
        // the default one.
        QCOMPARE(sites.requests().first().header("Host"), QStringLiteral("127.0.0.1:%1").arg(sites.httpPort()).toUtf8());
    }

    void failuresWithoutAReplyAreResults() {
        // A shortened time-out on a site that never answers.
        VopaTiming::setOverride(QStringLiteral("site.request"), 1500);
        sites.stall(QStringLiteral("/probe/utf8"));
        QElapsedTimer clock;
        clock.start();
        const VopaSiteReply slow = run(vopaSiteGet(sites.httpsBase() + "/probe/utf8"));
        // Cleared before the checks, because a failing QVERIFY returns at once and would leave the
        // short time-out in place for later tests.
        VopaTiming::clearOverrides();
        QVERIFY(slow.timedOut);
        QVERIFY(!slow.replied);
        QVERIFY(!slow.ok());
        // Far above the 1.5 seconds set, so a slow machine passes, but low enough to notice if the
        // override had no effect.
        QVERIFY(clock.elapsed() < 10000);
        // A refused connection.
        QTcpServer closed;
        // The system picks a free port. Closing the listener then leaves a port number that
        // nothing answers on.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const VopaSiteReply refused = run(vopaSiteGet(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        QVERIFY(!refused.replied);
        QVERIFY(!refused.error.isEmpty());
        // Not a web address at all.
        QVERIFY(!run(vopaSiteGet(QStringLiteral("file:///etc/passwd"))).error.isEmpty());
        // A body beyond the cap.
        VopaSiteRequest big;
        big.url = QUrl(sites.httpsBase() + "/probe/utf8");
        big.maxBytes = 100;
        const VopaSiteReply capped = run(vopaSiteFetch(big));
        // The page is longer than 100 bytes. A body cut at the cap is marked as truncated and does
        // not count as a success.
        QVERIFY(capped.truncated);
        QVERIFY(!capped.ok());
    }

    void decoderRejectsBadData() {
        bool truncated = false;
        QVERIFY(!vopaDecodeContent("gzip", "not gzip at all", 1000, &truncated));
        QVERIFY(!vopaDecodeContent("br", "\xff\xff\xff", 1000, &truncated));
        // An encoding name the decoder does not know is an error; the data is not passed through
        // undecoded.
        QVERIFY(!vopaDecodeContent("zstd", "x", 1000, &truncated));
        // A hundred thousand equal bytes compress to very few, so the cap of 1000 below has to
        // apply to the decoded size, not to the input.
        const QByteArray big(100000, 'a');
        QVERIFY(!vopaDecodeContent("br", vts::SchoolSiteServer::encodeBody("br", big), 1000, &truncated));
        // This flag tells output that went over the cap from data that is corrupt, since both give
        // no result.
        QVERIFY(truncated);
        // A cap of -1 means no limit, so the same body comes back in full.
        QCOMPARE(*vopaDecodeContent("deflate", vts::SchoolSiteServer::encodeBody("deflate", big), -1), big);
        // A space becomes a plus sign, other special characters become percent-encoded UTF-8 bytes
        // (three for the syllable), and an empty value keeps its equals sign.
        QCOMPARE(vopaFormEncode({{"a b", "가&="}, {"c", ""}}), QByteArray("a+b=%EA%B0%80%26%3D&c="));
    }

    void cleanupTestCase() { sites.stop(); }
};

VOPA_TEST_MAIN(TestLibVopaSiteClient)
#include "tst_lib_vopa_site_client.moc"
