/*
 * Runs the application-wide clear against a local HTTPS test server. Three images go into the
 * default VopaFileCache and one into a ForeverCacheManager with its own folder; then
 * clearAppCacheAll is awaited, and entry counts, files on disk, a reopened index and the server's
 * request log are compared. Both tests share the default instance, so an entry left by the first
 * is still there when the second starts.
 */
#include "support/vopa_test.h"

#include "lib_data/forever_cache_manager.h"
#include "lib_data/vopa_file_cache.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

// Clearing the application cache empties the default file cache, on disk too, and nothing else.
class TestClearAppCache : public QObject {
    Q_OBJECT

    vts::TestServer server;
    QTemporaryDir other;

    QString url(const QString& code) const {
        return QStringLiteral("https://127.0.0.1:%1/getimage?type=user&code=%2").arg(server.apiPort()).arg(code);
    }

private slots:
    void initTestCase() {
        // url() reads the port of the running server, and the CA file has to be installed before
        // the first https request.
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        for (int i = 0; i < 3; ++i)
            server.store().table("files").push_back(
                {{"code", "clear" + std::to_string(i)}, {"content_type", "image/png"}, {"base64", "aW1n"}});
    }

    void emptiesTheDefaultCache() {
        VopaFileCache& cache = VopaFileCache::defaultInstance();
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            const auto file = QCoro::waitFor(cache.getSingleFile(url(QStringLiteral("clear%1").arg(i))));
            QVERIFY(file);
            paths << file->path;
        }
        // Holds only if the default cache was empty at the start: three different codes give three
        // entries.
        QCOMPARE(cache.entryCount(), 3);

        // Another cache keeps its entries.
        VopaCacheConfig c = ForeverCacheManager::defaultConfig();
        c.baseFolder = other.path();
        ForeverCacheManager longLived(c);
        QVERIFY(QCoro::waitFor(longLived.getSingleFile(url(QStringLiteral("clear0")))));

        QCoro::waitFor(clearAppCacheAll());

        QCOMPARE(cache.entryCount(), 0);
        for (const QString& p : std::as_const(paths))
            QVERIFY2(!QFile::exists(p), qPrintable(p));
        QCOMPARE(longLived.entryCount(), 1);

        // The emptied index is what a restart reads.
        VopaCacheConfig d = cache.config();
        VopaFileCache reopened(d);
        QCOMPARE(reopened.entryCount(), 0);

        // A request after clearing downloads again.
        const int before = int(server.api().requestsTo(QStringLiteral("/getimage")).size());
        QVERIFY(QCoro::waitFor(cache.getSingleFile(url(QStringLiteral("clear1")))));
        QCOMPARE(int(server.api().requestsTo(QStringLiteral("/getimage")).size()), before + 1);
    }

    void emptyCacheIsFine() {
        // The first call removes the clear1 entry downloaded at the end of the test above; the
        // second finds nothing to remove.
        QCoro::waitFor(clearAppCacheAll());
        QCoro::waitFor(clearAppCacheAll());
        QCOMPARE(VopaFileCache::defaultInstance().entryCount(), 0);
    }
};

VOPA_TEST_MAIN(TestClearAppCache)
#include "tst_clear_app_cache.moc"
