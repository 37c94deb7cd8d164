#include "library_widgets/lib_vopa_kit_sources.h"

#include "lib_data/forever_cache_manager.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_signal_state.h"

#include <QCache>
#include <QCoreApplication>
#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <QCoroFuture>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

namespace {

QString decodedKey(const QString& path, QSize shown) {
    return path + QLatin1Char('@') + QString::number(shown.width()) + QLatin1Char('x') + QString::number(shown.height());
}

// Decoded pictures by file and size, bounded by their bytes (in KiB).
QCache<QString, QImage>& decodedCache() {
    static QCache<QString, QImage> cache(96 * 1024);
    return cache;
}

// Once per decode thread: decodes are background work. With all cores busy decoding, a GUI thread of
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

// Pictures decode on threads of their own: Qt's painting and image scaling split large jobs over
// the global pool and wait for them on the GUI thread, which must never queue behind decodes. For
// the same reason they leave two cores to the GUI and network threads (two threads on small
// machines), and yield the processor to them (below). Lowered so, a decode thread can be kept off
// the processor for many milliseconds while it holds a lock, so the GUI thread only ever tries the
// queue's lock: when a decode thread has it, the requests wait for the next turn of the event loop.
class DecodeThreads {
public:
    // GUI thread only. The latest request runs first: the rows on screen now are the ones asked
    // for last.
    void start(std::function<void()> job) {
        m_waiting.push_back(std::move(job));
        handOver();
    }

private:
    void handOver() {
        if (m_waiting.empty())
            return;
        std::unique_lock<std::mutex> queue(m_mutex, std::try_to_lock);
        if (!queue.owns_lock()) {
            if (!m_retryQueued) {
                m_retryQueued = true;
                QTimer::singleShot(1, qApp, [this] {
                    m_retryQueued = false;
                    handOver();
                });
            }
            return;
        }
        const auto count = std::ptrdiff_t(m_waiting.size());
        for (std::function<void()>& job : m_waiting)
            m_jobs.push_back(std::move(job));
        queue.unlock();
        m_waiting.clear();
        // Made as they are first needed, then kept.
        for (std::ptrdiff_t i = 0; i < count && int(m_pool.size()) < m_maxThreads; ++i) {
            QThread* thread = QThread::create([this] { run(); });
            thread->setObjectName(QStringLiteral("vopa decodes"));
            thread->start();
            m_pool.push_back(thread);
        }
        m_ready.release(count);
    }

    void run() {
        lowerDecodeThreadPriority();
        for (;;) {
            m_ready.acquire();
            std::function<void()> job;
            {
                const std::lock_guard<std::mutex> queue(m_mutex);
                job = std::move(m_jobs.back());
                m_jobs.pop_back();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::vector<std::function<void()>> m_jobs; // under m_mutex, the latest last
    std::counting_semaphore<> m_ready{0};
    // GUI thread only.
    std::vector<std::function<void()>> m_waiting;
    bool m_retryQueued = false;
    std::vector<QThread*> m_pool; // live as long as the process
    const int m_maxThreads = std::max(2, QThread::idealThreadCount() - 2);
};

DecodeThreads& decodeThreads() {
    static DecodeThreads* threads = new DecodeThreads(); // lives as long as the process
    return *threads;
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
    decodeThreads().start([promise, path, shown, home = decodeHome()] {
        Decoded d = decodeFile(path, shown);
        QMetaObject::invokeMethod(
            home,
            [promise, d = std::move(d)]() mutable {
                promise->addResult(std::move(d));
                promise->finish();
            },
            Qt::QueuedConnection);
    });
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
