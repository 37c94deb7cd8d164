/*
 * Runs ForeverCacheManager against a local HTTPS server and checks three things after each step:
 * the entries in the index, the files in the cache folder and the number of requests the server
 * saw. The request count is what tells a cache hit from a new download. Most tests use a cache key
 * of their own under one temporary folder, so they do not see each other's entries. Restarts are
 * played by building a second manager on the same key, which must find its state on disk.
 */
#include "support/vopa_test.h"

#include "lib_data/forever_cache_manager.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

// The file cache: entries survive a restart of the cache object, only complete 2xx bodies become
// entries, and the limits hold.
class ForeverCache : public QObject {
    Q_OBJECT

    vts::TestServer server;
    // Shared by the caches these tests create and removed together with the test object.
    QTemporaryDir base;

    // Starts from the real defaults and changes only the key, the two limits and the base folder,
    // so the stale period stays the one used in production. Two configs with the same key and base
    // address the same cache on disk.
    VopaCacheConfig config(const QString& key, int maxEntries = 500, int concurrent = 10) const {
        VopaCacheConfig c = ForeverCacheManager::defaultConfig();
        c.cacheKey = key;
        c.maxNrOfCacheObjects = maxEntries;
        c.maxConcurrentDownloads = concurrent;
        c.baseFolder = base.path();
        return c;
    }
    QString url(const QString& code) const {
        return QStringLiteral("https://127.0.0.1:%1/getimage?type=user&code=%2").arg(server.apiPort()).arg(code);
    }
    // Hidden files are listed too, so a leftover with a leading dot would also break the file
    // counts.
    static QStringList filesIn(const VopaFileCache& cache) { return QDir(cache.folder()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        // The server's certificate comes from a test authority, which has to be installed before
        // any https address here can be fetched.
        VopaTls::install(vts::TestServer::caFile());
        // More images to serve than the fixture holds.
        for (int i = 0; i < 4; ++i)
            server.store().table("files").push_back(
                {{"code", "img" + std::to_string(i)}, {"content_type", "image/png"}, {"base64", "aW1n"}});
    }
    // Request counts in the tests are absolute numbers, so each test needs an empty record. A
    // fault or a short time limit left by one test would make later downloads fail.
    void init() {
        server.api().clearRequests();
        server.api().clearFaults();
        VopaTiming::clearOverrides();
    }

    void foreverSettings() {
        const VopaCacheConfig c = ForeverCacheManager::defaultConfig();
        QCOMPARE(c.cacheKey, QStringLiteral("foreverCache"));
        // 3650 days of 86400 seconds, ten years without leap days.
        QCOMPARE(c.stalePeriodSeconds, 315360000LL);
        QCOMPARE(c.maxNrOfCacheObjects, 500);
        QCOMPARE(c.maxConcurrentDownloads, 10);
        QVERIFY(ForeverCacheManager::instance().indexPath().endsWith(QStringLiteral("/foreverCache.json")));
    }

    void servedFromCacheAfterRestart() {
        {
            // The inner block destroys the first manager, so the next one can know the entry only
            // from the index on disk.
            ForeverCacheManager cache(config(QStringLiteral("restart")));
            const auto file = QCoro::waitFor(cache.getSingleFile(url(QStringLiteral("default"))));
            QVERIFY(file);
            QVERIFY(file->length > 0);
            QCOMPARE(file->length, QFileInfo(file->path).size());
        }
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getimage")).size(), 1);
        ForeverCacheManager again(config(QStringLiteral("restart")));
        QCOMPARE(again.entryCount(), 1);
        VopaFileStream* stream = again.getFileStream(url(QStringLiteral("default")), this);
        QSignalSpy files(stream, &VopaFileStream::file);
        QSignalSpy done(stream, &VopaFileStream::finished);
        QVERIFY(done.wait(5000));
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().at(1).toBool()); // from the cache
        // Still the single request of the first manager: the second one served the file without
        // asking the server.
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getimage")).size(), 1);
        delete stream;
    }

    void staleEntryIsReportedThenRefreshed() {
        ForeverCacheManager cache(config(QStringLiteral("stale")));
        QVERIFY(QCoro::waitFor(cache.downloadFile(url(QStringLiteral("default")))));
        // Eleven years ahead is past the ten-year stale period, so the entry just stored counts as
        // stale.
        auto clock = std::make_unique<VopaFakeClock>(QDateTime::currentDateTime().addYears(11));
        VopaClock::install(std::move(clock));
        VopaFileStream* stream = cache.getFileStream(url(QStringLiteral("default")), this);
        QSignalSpy files(stream, &VopaFileStream::file);
        QSignalSpy done(stream, &VopaFileStream::finished);
        QVERIFY(done.wait(5000));
        // Takes the fake clock out again, since it is installed for the whole process and would
        // make entries of later tests stale.
        VopaClock::install(nullptr);
        QCOMPARE(files.size(), 2); // the stored copy, then a fresh one
        // One request for the first download and one for the refresh.
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getimage")).size(), 2);
        QCOMPARE(filesIn(cache).size(), 1); // the old file went with its entry
        delete stream;
    }

    void errorStatusNeverBecomesAnEntry() {
        ForeverCacheManager cache(config(QStringLiteral("notfound")));
        // The server has no such image, so the call gives no file, and neither the index nor the
        // folder may keep a trace of the error body.
        QVERIFY(!QCoro::waitFor(cache.downloadFile(url(QStringLiteral("nothing-here")))));
        QCOMPARE(cache.entryCount(), 0);
        QVERIFY(filesIn(cache).isEmpty());
        VopaFileStream* stream = cache.getFileStream(url(QStringLiteral("nothing-here")), this);
        QSignalSpy failed(stream, &VopaFileStream::failed);
        QSignalSpy done(stream, &VopaFileStream::finished);
        QVERIFY(done.wait(5000));
        // Through a stream the error is reported once, and the stream still finishes, so a caller
        // waiting for the end is not left hanging.
        QCOMPARE(failed.size(), 1);
        delete stream;
    }

    void cutOffDownloadLeavesNothing() {
        ForeverCacheManager cache(config(QStringLiteral("cutoff")));
        // The stalled reply sends nothing, so the idle limit of 200 ms ends the download quickly.
        VopaTiming::setOverride(QStringLiteral("transfer.download.idle"), 200);
        vts::HttpFault stall;
        stall.stall = true;
        server.api().injectFault(QStringLiteral("/getimage"), stall);
        QVERIFY(!QCoro::waitFor(cache.downloadFile(url(QStringLiteral("default")))));
        QCOMPARE(cache.entryCount(), 0);
        QVERIFY(filesIn(cache).isEmpty());
    }

    void killedProcessLeftoversAreSwept() {
        QString folder;
        {
            ForeverCacheManager cache(config(QStringLiteral("killed")));
            QVERIFY(QCoro::waitFor(cache.downloadFile(url(QStringLiteral("default")))));
            folder = cache.folder();
        }
        // What a process killed mid-download leaves: a temporary file that no entry names.
        QFile leftover(QDir(folder).filePath(QStringLiteral("half.png.a1b2c3")));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write("half");
        // Flushed before the time is set, because data written afterwards would move the
        // modification time back to now.
        leftover.flush();
        // Untouched for hours: no process is still receiving it.
        QVERIFY(leftover.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
        leftover.close();
        // A file being received right now by another process stays.
        QFile receiving(QDir(folder).filePath(QStringLiteral("fresh.png.d4e5f6")));
        QVERIFY(receiving.open(QIODevice::WriteOnly));
        receiving.write("part");
        receiving.close();
        // Opening the cache does the sweep. Of three files two remain: the one the entry names and
        // the fresh one; the two-hour-old file goes.
        ForeverCacheManager again(config(QStringLiteral("killed")));
        QCOMPARE(again.entryCount(), 1);
        QCOMPARE(filesIn(again).size(), 2);
        QVERIFY(!leftover.exists());
        QVERIFY(receiving.exists());
        // The index is one JSON document written whole.
        QFile index(again.indexPath());
        QVERIFY(index.open(QIODevice::ReadOnly));
        // Parsing without exceptions gives a discarded value for broken text, which then fails the
        // is_object() check.
        const auto doc = nlohmann::ordered_json::parse(index.readAll().toStdString(), nullptr, false);
        QVERIFY(doc.is_object());
        QCOMPARE(int(doc["entries"].size()), 1);
    }

    // The child half of twoProcessesShareOneCache, run by it as a process of its own (a sub-window
    // beside the main window); skipped in an ordinary run.
    void cacheChildProcess() {
        const QString shared = qEnvironmentVariable("VOPA_CACHE_CHILD_BASE");
        if (shared.isEmpty())
            QSKIP("run by twoProcessesShareOneCache only");
        VopaCacheConfig c = config(QStringLiteral("shared"));
        c.baseFolder = shared;
        ForeverCacheManager cache(c);
        // The one entry is img0, stored by the parent process, so the child has read the index the
        // parent wrote.
        QCOMPARE(cache.entryCount(), 1);
        QVERIFY(QCoro::waitFor(cache.downloadFile(url(QStringLiteral("img1")))));
    }

    // Two processes on one cache keep each other's entries and files.
    void twoProcessesShareOneCache() {
        const VopaCacheConfig c = config(QStringLiteral("shared"));
        ForeverCacheManager mainWindow(c);
        QVERIFY(QCoro::waitFor(mainWindow.downloadFile(url(QStringLiteral("img0")))));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child creates a temporary folder of its own, so it has to be told the parent's
        // folder to reach the same cache.
        env.insert(QStringLiteral("VOPA_CACHE_CHILD_BASE"), c.baseFolder);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the function makes the child run only that test, with the usual set-up around it.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("cacheChildProcess")});
        QVERIFY(vopa_test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // A skipped test also ends with exit code 0, so the output has to show that the child's
        // test really ran.
        QVERIFY2(output.contains("PASS   : ForeverCache::cacheChildProcess()"), output.constData());

        // The main window changes the index after the sub-window did.
        QVERIFY(QCoro::waitFor(mainWindow.downloadFile(url(QStringLiteral("img2")))));
        // img0, the child's img1 and img2. A manager that wrote back only what it held in memory
        // would lose img1.
        QCOMPARE(mainWindow.entryCount(), 3);

        // The next start finds all three, each with its file.
        ForeverCacheManager again(c);
        QCOMPARE(again.entryCount(), 3);
        QCOMPARE(filesIn(again).size(), 3);
    }

    void brokenIndexStartsEmpty() {
        const VopaCacheConfig c = config(QStringLiteral("broken"));
        QDir().mkpath(c.baseFolder);
        QFile index(QDir(c.baseFolder).filePath(QStringLiteral("broken.json")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        // Three kinds of bad entry: a file path that leads out of the cache folder, a number and a
        // string. None may become an entry.
        index.write(R"({"entries":[{"url":"x","file":"../../etc/passwd","length":1}, 7, "y"]})");
        index.close();
        ForeverCacheManager cache(c);
        QCOMPARE(cache.entryCount(), 0);
    }

    void limitsHold() {
        // Room for two entries and one download at a time.
        ForeverCacheManager cache(config(QStringLiteral("limits"), 2, 1));
        std::vector<QCoro::Task<std::optional<VopaCachedFile>>> tasks;
        // All three are requested before the first wait, so they compete for the single download
        // slot.
        for (int i = 0; i < 3; ++i)
            tasks.push_back(cache.downloadFile(url(QStringLiteral("img%1").arg(i))));
        for (auto& t : tasks)
            QVERIFY(QCoro::waitFor(std::move(t)).has_value());
        QCOMPARE(cache.peakDownloads(), 1);
        // The third image pushes one entry out, and its file has to go with it, which the file
        // count confirms.
        QCOMPARE(cache.entryCount(), 2);
        QCOMPARE(filesIn(cache).size(), 2);
    }

    // Requests for an address already on its way join that download; once it ended, a new request
    // fetches again.
    void oneDownloadPerAddressAtATime() {
        ForeverCacheManager cache(config(QStringLiteral("join")));
        std::vector<QCoro::Task<std::optional<VopaCachedFile>>> tasks;
        // Four requests for two addresses. The last img0 comes after img1, so joining must go by
        // address and not just by the previous request.
        for (const char* code : {"img0", "img0", "img1", "img0"})
            tasks.push_back(cache.downloadFile(url(QString::fromLatin1(code))));
        QStringList paths;
        for (auto& t : tasks) {
            const std::optional<VopaCachedFile> file = QCoro::waitFor(std::move(t));
            QVERIFY(file);
            paths.append(file->path);
        }
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getimage")).size(), 2);
        QCOMPARE(paths[0], paths[1]);
        QCOMPARE(paths[0], paths[3]);
        QVERIFY(paths[0] != paths[2]);
        QCOMPARE(cache.entryCount(), 2);
        QCOMPARE(filesIn(cache).size(), 2);
        // The earlier download has ended, so this one fetches again and makes the third request.
        // Its file replaces the old one, which keeps the folder at two.
        QVERIFY(QCoro::waitFor(cache.downloadFile(url(QStringLiteral("img0")))));
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getimage")).size(), 3);
        QCOMPARE(filesIn(cache).size(), 2);
    }

    // Two caches asking for one address at once share its download; each keeps a file of its own,
    // which outlives the other cache's entry.
    void twoCachesShareOneDownload() {
        ForeverCacheManager first(config(QStringLiteral("shareA")));
        ForeverCacheManager second(config(QStringLiteral("shareB")));
        const QString address = url(QStringLiteral("img2"));
        auto a = first.downloadFile(address);
        auto b = second.downloadFile(address);
        const std::optional<VopaCachedFile> fa = QCoro::waitFor(std::move(a));
        const std::optional<VopaCachedFile> fb = QCoro::waitFor(std::move(b));
        QVERIFY(fa && fb);
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getimage")).size(), 1);
        // The slash ends the folder name, so a folder whose name merely begins the same way would
        // not match.
        QVERIFY(fb->path.startsWith(second.folder() + QLatin1Char('/')));
        QCOMPARE(fb->length, fa->length);
        QCOMPARE(second.getFileFromCache(address)->path, fb->path);
        // Emptying the first cache must leave the second one's copy readable, which shows the two
        // do not share a file.
        first.emptyCache();
        QFile kept(fb->path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("img"));
        // A new manager on the same key finds the entry, so the joined download was also written
        // to the second cache's index.
        ForeverCacheManager reopened(config(QStringLiteral("shareB")));
        QCOMPARE(reopened.getFileFromCache(address)->path, fb->path);
    }

    // The download runs elsewhere; its progress still reaches the caller on the caller's thread,
    // before the file does, the last report the whole file.
    void progressOnTheCallersThread() {
        ForeverCacheManager cache(config(QStringLiteral("progress")));
        QList<qint64> done;
        bool elsewhere = false;
        // Compares with the thread this test object belongs to, which is the caller's. The
        // captured locals stay valid because waitFor() returns only after the download has ended.
        std::function<void(qint64, qint64)> onProgress = [&](qint64 bytes, qint64) {
            elsewhere = elsewhere || QThread::currentThread() != thread();
            done.append(bytes);
        };
        const std::optional<VopaCachedFile> file =
            QCoro::waitFor(cache.downloadFile(url(QStringLiteral("default")), onProgress));
        QVERIFY(file);
        QVERIFY(!elsewhere);
        QVERIFY(!done.isEmpty());
        // The last report equals the file's full length, so a progress display can reach its end.
        QCOMPARE(done.last(), file->length);
    }

    void emptyingRemovesEverything() {
        ForeverCacheManager cache(config(QStringLiteral("empty")));
        QVERIFY(QCoro::waitFor(cache.downloadFile(url(QStringLiteral("img3")))));
        cache.emptyCache();
        QCOMPARE(cache.entryCount(), 0);
        QVERIFY(filesIn(cache).isEmpty());
        // A lookup after emptying gives nothing, so neither the index nor memory still offers the
        // removed file.
        QVERIFY(!cache.getFileFromCache(url(QStringLiteral("img3"))));
    }
};

VOPA_TEST_MAIN(ForeverCache)
#include "tst_forever_cache_manager.moc"
