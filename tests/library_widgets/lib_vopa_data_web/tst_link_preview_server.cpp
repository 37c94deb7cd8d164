/*
 * Runs scrapeOGTags and setlinkData against a server on the loopback address, then checks the JSON
 * preview, the requests the server recorded and the lines in debug_reports. The server and its CA
 * file are set up once before any test, while the request list, the log and the locale are reset
 * before each one. Most tests block in QCoro::waitFor; the thread pool test starts its scrape in
 * the background so that it can look at it half done. A test that changes the installed CA has to
 * put it back itself, because init does not.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <memory>

// Link previews of the loopback server's web pages: texts, images, request header sets and the
// number of requests the retry rule costs.
class LinkPreviewServer : public QObject {
    Q_OBJECT

    vts::TestServer server;

    // The port is known only once the server runs. The path is inserted last, so a percent
    // sequence in it is not taken for a place marker.
    QString page(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(server.apiPort()).arg(path); }
    // A missing key reads as an empty string, so comparing with QString() does not tell a missing
    // key from an empty value. A value of another type, such as null, throws.
    static QString text(const nlohmann::ordered_json& map, const char* key) {
        return QString::fromStdString(map.value(key, std::string()));
    }
    // done is kept apart from preview because a scrape that fails also finishes, with preview left
    // empty.
    struct Outcome {
        bool done = false;
        std::optional<nlohmann::ordered_json> preview;
    };
    // The outcome is shared: a failed check returns before the preview is made.
    static QCoro::Task<void> scrapeInto(QString address, std::shared_ptr<Outcome> out) {
        // The preview is stored before done is set, so whoever sees done may read it. The address
        // is taken by value because the coroutine still needs it after the caller has gone on.
        out->preview = co_await scrapeOGTags(address);
        out->done = true;
    }
    static bool logHas(const QString& needle) {
        // as_const keeps the loop from detaching the shared list.
        for (const QString& line : std::as_const(debug_reports))
            if (line.contains(needle))
                return true;
        return false;
    }

private slots:
    void initTestCase() {
        // A failure here makes Qt Test skip the other tests, which could not reach a server
        // anyway.
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        DEBUGFLAG = true;
    }
    void init() {
        // The tests count requests and search the log, so leftovers of the test before would
        // distort both.
        server.api().clearRequests();
        debug_reports.clear();
        // The Korean page test switches the cached locale; this returns to US English before the
        // next one.
        setCachedWindowLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void openGraphPageNeedsOneRequest() {
        const auto preview = QCoro::waitFor(scrapeOGTags(page(QStringLiteral("/web/og.html"))));
        QVERIFY(preview);
        QCOMPARE(text(*preview, "title"), QStringLiteral("Open Graph title"));
        QCOMPARE(text(*preview, "description"), QStringLiteral("Open Graph description"));
        QCOMPARE(text(*preview, "url"), page(QStringLiteral("/web/og.html")));
        // The homepage is scheme and host without the port, unlike the page address above.
        QCOMPARE(text(*preview, "homepage"), QStringLiteral("https://127.0.0.1"));
        QCOMPARE(text(*preview, "thumbimage"), page(QStringLiteral("/web/red.png")));
        // The dump is compared as text, so the order of the fields counts too. The picture is a
        // single red pixel, which is also its edge colour.
        QCOMPARE((*preview)["image"].dump(), std::string(R"({"width":1,"height":1,"edge":{"r":255,"g":0,"b":0,"a":255}})"));
        // The content type is split at the slash, and the charset parameter stays with the second
        // half.
        QCOMPARE((*preview)["mimetype"].dump(), std::string(R"(["text","html; charset=utf-8"])"));
        QVERIFY(!preview->contains("extension"));
        std::vector<std::string> keys;
        // ordered_json iterates in insertion order, so this fixes the order of the keys as well as
        // the set.
        for (auto it = preview->begin(); it != preview->end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"title", "description", "mimetype", "url", "homepage", "thumbimage", "image"}));

        const auto requests = server.api().requestsTo(QStringLiteral("/web/og.html"));
        QCOMPARE(requests.size(), 1);
        // The user agent and the hint headers have to tell one story: version 124 and macOS appear
        // in both.
        QCOMPARE(requests.first().header("user-agent"),
                 QByteArray("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                            "Chrome/124.0.0.0 Safari/537.36"));
        QCOMPARE(requests.first().header("sec-ch-ua"),
                 QByteArray(R"("Chromium";v="124", "Google Chrome";v="124", "Not-A.Brand";v="99")"));
        QCOMPARE(requests.first().header("sec-ch-ua-platform"), QByteArray(R"("macOS")"));
        QCOMPARE(requests.first().header("upgrade-insecure-requests"), QByteArray("1"));
        QCOMPARE(server.api().requestsTo(QStringLiteral("/web/red.png")).size(), 1);
    }

    // A page without an image is fetched once, not once more per request header set.
    void pageWithoutImageIsFetchedOnce() {
        const auto preview = QCoro::waitFor(scrapeOGTags(page(QStringLiteral("/web/noimage.html"))));
        QVERIFY(preview);
        QCOMPARE(text(*preview, "title"), QStringLiteral("Only a title"));
        // The Korean default text is expected even though init has set a US English locale.
        QCOMPARE(text(*preview, "description"), QStringLiteral("여기를 눌러 링크를 확인하세요!"));
        QCOMPARE(text(*preview, "thumbimage"), QString());
        // The key is present with a null value. The preview is const here, and operator[] would
        // not add a missing key.
        QVERIFY((*preview)["image"].is_null());
        const auto requests = server.api().requestsTo(QStringLiteral("/web/noimage.html"));
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].header("user-agent").contains("Macintosh"));
    }

    // With every thread of the pool held, the deep page is fetched and then waits for a thread: its
    // parse is not done on this thread, which goes on handling events meanwhile.
    void deepPageParsedOffTheGuiThread() {
        QThreadPool* pool = QThreadPool::globalInstance();
        // One blocking job per thread is needed; with one fewer, a free thread could take the
        // parse and the test would show nothing.
        const int threads = pool->maxThreadCount();
        // Shared with the held threads, which may wake after this function has returned.
        auto started = std::make_shared<QSemaphore>();
        auto release = std::make_shared<QSemaphore>();
        for (int i = 0; i < threads; ++i)
            pool->start([started, release] {
                // The job first reports that it holds its thread and only then blocks, so the
                // count in started equals the number of threads held.
                started->release();
                release->acquire();
            });
        // A failed check returns early, and the held threads would then block for good and keep
        // the pool from shutting down. The destructor frees them on every way out.
        struct Release {
            QSemaphore& s;
            int n;
            ~Release() { s.release(n); }
        } guard{*release, threads};
        // All threads have to be held before the page is asked for.
        QVERIFY(started->tryAcquire(threads, 10000));

        auto outcome = std::make_shared<Outcome>();
        // The task runs up to its first suspension and hands back control, which lets this thread
        // watch it from outside.
        QCoro::Task<void> task = scrapeInto(page(QStringLiteral("/web/deep.html")), outcome);
        // The request has arrived, so from here on the scrape is past the point of asking for the
        // page.
        QTRY_COMPARE(server.api().requestsTo(QStringLiteral("/web/deep.html")).size(), 1);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(10);
        // A 10 ms timer could fire about 60 times in 600 ms. Asking for more than 5 leaves room
        // for a slow machine but still fails if this thread is blocked.
        QTest::qWait(600);
        QVERIFY(ticks > 5);
        QVERIFY2(!outcome->done, "the page was read while no pool thread was free");

        // The guard is disarmed first, otherwise its destructor would release the threads a second
        // time.
        guard.n = 0;
        release->release(threads);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        const std::optional<nlohmann::ordered_json>& preview = outcome->preview;
        QVERIFY(preview);
        QCOMPARE(text(*preview, "title"), QStringLiteral("깊은 페이지"));
        QCOMPARE(text(*preview, "description"), QStringLiteral("중첩된 상자"));
        // Waiting for a thread must not lead to a second request.
        QCOMPARE(server.api().requestsTo(QStringLiteral("/web/deep.html")).size(), 1);
    }

    // A response that is not a web page is described by its file name and extension, has no
    // picture and still costs one request.
    void pdfLinkIsAFilePreview() {
        const auto preview = QCoro::waitFor(scrapeOGTags(page(QStringLiteral("/web/report.pdf"))));
        QVERIFY(preview);
        QCOMPARE(text(*preview, "title"), QStringLiteral("report.pdf"));
        QCOMPARE(text(*preview, "extension"), QStringLiteral("pdf"));
        QCOMPARE((*preview)["mimetype"].dump(), std::string(R"(["application","pdf"])"));
        QCOMPARE(text(*preview, "thumbimage"), QString());
        QCOMPARE(server.api().requestsTo(QStringLiteral("/web/report.pdf")).size(), 1);
    }

    void eucKrPageOnAKoreanMachine() {
        // With a Korean locale the charset rule falls back to euc-kr where no charset is named.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        const auto preview = QCoro::waitFor(scrapeOGTags(page(QStringLiteral("/web/euckr.html"))));
        QVERIFY(preview);
        QCOMPARE(text(*preview, "title"), QStringLiteral("학교 소식 게시판"));
        QCOMPARE(text(*preview, "description"), QStringLiteral("가정통신문 안내"));
        // A relative image is resolved against scheme and host only.
        QCOMPARE(text(*preview, "thumbimage"), QStringLiteral("https://127.0.0.1/web/red.png"));
    }

    void metaCharsetPageIsUtf8() {
        const auto preview = QCoro::waitFor(scrapeOGTags(page(QStringLiteral("/web/metacharset.html"))));
        QVERIFY(preview);
        QCOMPARE(text(*preview, "title"), QStringLiteral("학부모 안내"));
        QCOMPARE(text(*preview, "thumbimage"), QStringLiteral("https://127.0.0.1/web/red.png"));
        // Finding the charset inside the page must not cost a second fetch.
        QCOMPARE(server.api().requestsTo(QStringLiteral("/web/metacharset.html")).size(), 1);
    }

    void addressWithoutSchemeFallsBackToHttp() {
        const QString bare = QStringLiteral("127.0.0.1:%1/web/gone.html").arg(server.apiPort());
        const auto preview = QCoro::waitFor(scrapeOGTags(bare));
        QVERIFY(preview);
        // The address given had no scheme, so the one in the preview shows which was settled on.
        QCOMPARE(text(*preview, "url"), QStringLiteral("http://") + bare);
        QCOMPARE(text(*preview, "title"), QStringLiteral("Moved away"));
        QCOMPARE(server.api().requestsTo(QStringLiteral("/web/gone.html")).size(), 1);
        // The preview was made although this line was logged, so the failure it reports does not
        // end the scrape.
        QVERIFY(logHas(QStringLiteral("Failed to fetch data over HTTP: ")));
    }

    void certificateErrorNeverFallsBack() {
        // The server's certificate does not chain to this other CA, so the handshake has to fail.
        VopaTls::install(vts::TestServer::otherCaFile());
        const QString bare = QStringLiteral("127.0.0.1:%1/web/og.html").arg(server.apiPort());
        const auto preview = QCoro::waitFor(scrapeOGTags(bare));
        // The right CA is put back before the checks, because a failed check returns at once and
        // the later tests would then fail in their handshakes.
        VopaTls::install(vts::TestServer::caFile());
        QVERIFY(!preview);
        QVERIFY(logHas(QStringLiteral("HandshakeException")));
        // Neither line of the plain HTTP path may appear, though the address has no scheme and the
        // test above shows such an address ending up on http.
        QVERIFY(!logHas(QStringLiteral("HTTP response: ")));
        QVERIFY(!logHas(QStringLiteral("Failed to fetch data over HTTP")));
    }

    void batchFailsAsAWhole() {
        const QList<nlohmann::ordered_json> both = QCoro::waitFor(
            setlinkData({page(QStringLiteral("/web/og.html")), page(QStringLiteral("/web/report.pdf"))}));
        QCOMPARE(both.size(), 2);
        // The first address is fine and the second names a port that does not answer. The good
        // preview is dropped too, so the caller gets either a full list or an empty one.
        const QList<nlohmann::ordered_json> none = QCoro::waitFor(
            setlinkData({page(QStringLiteral("/web/og.html")), QStringLiteral("https://127.0.0.1:1/x")}));
        QVERIFY(none.isEmpty());
        QVERIFY(logHas(QStringLiteral("Error fetching link data: ")));
    }
};

VOPA_TEST_MAIN(LinkPreviewServer)
#include "tst_link_preview_server.moc"
