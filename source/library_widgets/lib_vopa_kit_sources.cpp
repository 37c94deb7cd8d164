#include "library_widgets/lib_vopa_kit_sources.h"

#include "lib_data/forever_cache_manager.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_signal_state.h"

#include <QCache>
#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <QCoroFuture>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

namespace {

QString decodedKey(const QString& path, QSize shown) {
    return path + QLatin1Char('@') + QString::number(shown.width()) + QLatin1Char('x') + QString::number(shown.height());
}

// Decoded pictures by file and size, bounded by their bytes (in KiB).
QCache<QString, QImage>& decodedCache() {
    static QCache<QString, QImage> cache(96 * 1024);
    return cache;
}

// Pictures decode on a pool of their own: Qt's painting and image scaling split large jobs over
// the global pool and wait for them on the GUI thread, which must never queue behind decodes.
// For the same reason the pool leaves two cores to the GUI and network threads (it keeps two
// threads on small machines), and its threads yield the processor to them (below).
QThreadPool& decodePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(); // lives as long as the process
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() - 2));
        return p;
    }();
    return *pool;
}

// Once per pool thread: decodes are background work. With all cores busy decoding, a GUI thread of
// the same weight waited its turn for milliseconds at a time, and frames came late.
void lowerDecodeThreadPriority() {
    static thread_local const bool lowered = [] {
#ifdef Q_OS_LINUX
        // Linux keeps a niceness per thread; Qt's thread priorities do not change it. Lowered from
        // the process's own, so a process started niced is never raised.
        const id_t self = id_t(gettid());
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, self);
        return errno == 0 && setpriority(PRIO_PROCESS, self, std::min(19, now + 10)) == 0;
#else
        QThread::currentThread()->setPriority(QThread::LowPriority);
        return true;
#endif
    }();
    Q_UNUSED(lowered);
}

// The latest request first: the rows on screen now are the ones asked for last.
int nextDecodePriority() {
    static int priority = 0;
    priority = priority == std::numeric_limits<int>::max() ? 0 : priority + 1;
    return priority;
}

// Where decoded pictures are handed over: an object of the GUI thread, which the decode cache
// belongs to. Never deleted, so a decode still running at exit has somewhere to post.
QObject* decodeHome() {
    static QObject* home = new QObject();
    return home;
}

struct Decoded {
    QImage image;
    QString error;
};

// Runs on a pool thread: touches no object of the GUI thread.
Decoded decodeFile(const QString& path, QSize shown) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize own = reader.size();
    const bool vector = reader.format() == "svg" || reader.format() == "svgz";
    if (shown.isValid() && own.isValid() && (vector || own.width() > shown.width() || own.height() > shown.height()))
        // Decoders that can (JPEG) scale while decoding: a huge picture never lands whole in memory.
        reader.setScaledSize(own.scaled(shown, Qt::KeepAspectRatio));
    Decoded d;
    d.image = reader.read();
    if (d.image.isNull())
        d.error = reader.errorString();
    return d;
}

} // namespace

QImage vopaDecodedImageFromCache(const QString& path, QSize shown) {
    if (const QImage* hit = decodedCache().object(decodedKey(path, shown)))
        return *hit;
    return QImage();
}

QCoro::Task<QImage> vopaDecodeImageFile(QString path, QSize shown) {
    const QString key = decodedKey(path, shown);
    if (const QImage* hit = decodedCache().object(key))
        co_return *hit;
    auto promise = std::make_shared<QPromise<Decoded>>();
    QFuture<Decoded> future = promise->future();
    promise->start();
    // The result is handed over on the GUI thread, so the future's lock is never shared with a
    // decode thread: finishing a future wakes its watcher while still holding that lock, and a
    // lowered thread that then waited for a processor held the GUI thread up on it.
    decodePool().start(
        [promise, path, shown, home = decodeHome()] {
            lowerDecodeThreadPriority();
            Decoded d = decodeFile(path, shown);
            QMetaObject::invokeMethod(
                home,
                [promise, d = std::move(d)]() mutable {
                    promise->addResult(std::move(d));
                    promise->finish();
                },
                Qt::QueuedConnection);
        },
        nextDecodePriority());
    const Decoded d = co_await future;
    if (d.image.isNull()) {
        zorvDebugPrint(d.error, QStringLiteral("loadImage() cannot decode ") + path);
        co_return QImage();
    }
    decodedCache().insert(key, new QImage(d.image), std::max<qsizetype>(1, d.image.sizeInBytes() / 1024));
    co_return d.image;
}

QCoro::Task<QImage> VopaForeverCacheImageSource::loadImage(QString url) { co_return co_await loadImageAt(url, QSize()); }

QCoro::Task<QImage> VopaForeverCacheImageSource::loadImageAt(QString url, QSize shown) {
    const std::optional<VopaCachedFile> file = co_await ForeverCacheManager::instance().getSingleFile(url);
    if (!file)
        co_return QImage();
    co_return co_await vopaDecodeImageFile(file->path, shown);
}

void installVopaKitDataSources() {
    static VopaForeverCacheImageSource images;
    VopaImageSource::install(&images);
    VopaSignalState::setMonitorStateReader([] { return VOPA_SOCKETSERVICE_INSTANCE().monitorState(); });
    VopaSignalState::setWifiReader([] { return VOPA_SOCKETSERVICE_INSTANCE().isWifi(); });
}
