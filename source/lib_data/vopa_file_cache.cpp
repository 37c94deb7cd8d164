#include "lib_data/vopa_file_cache.h"

#include "library_communication/sub_communication_module/vopa_socket_wait.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_web_fetch.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_timing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLockFile>
#include <QMutexLocker>
#include <QNetworkRequest>
#include <QPromise>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <QCoroFuture>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

using ojson = nlohmann::ordered_json;

QString extensionOf(const QString& url) {
    // Our own file names; the extension only helps viewers that go by it.
    const QString name = QUrl(url).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    QString ext = name.mid(dot).toLower();
    for (const QChar c : ext.mid(1))
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return {};
    return ext.size() <= 10 ? ext : QString();
}

// A file no entry names and untouched this long is no download in progress in any process: the
// idle limit of a download is far shorter.
constexpr qint64 kLeftoverAgeSeconds = 3600;

// The index's lock file, shared by every process on the cache. A lock left by a crashed process is
// taken over after a few seconds.
class IndexLock {
public:
    explicit IndexLock(const QString& indexPath) : m_lock(indexPath + QStringLiteral(".lock")) {
        m_lock.setStaleLockTime(10000);
        m_held = m_lock.tryLock(5000);
    }
    bool held() const { return m_held; }

private:
    QLockFile m_lock;
    bool m_held = false;
};

// The one thread that writes received files and rewrites indexes, in the order asked.
QThreadPool& diskThread() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(); // lives as long as the process
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Where the disk thread's results are handed over: an object of the thread that asked. Never
// deleted, so a job still running at exit has somewhere to post.
QObject* diskResultHome() {
    static thread_local QObject* home = new QObject();
    return home;
}

template <typename F>
auto onDiskThread(F work) -> QFuture<decltype(work())> {
    using R = decltype(work());
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    // The result is finished on the thread that asked, so the future's lock is never shared with
    // the disk thread: finishing a future wakes its watcher while still holding that lock, and the
    // disk thread, kept off the processor in between on a busy machine, held the GUI thread up.
    diskThread().start([promise, work = std::move(work), home = diskResultHome()]() mutable {
        QMetaObject::invokeMethod(
            home,
            [promise, result = work()]() mutable {
                promise->addResult(std::move(result));
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    return future;
}

} // namespace

// A download's file, touched only on the disk thread once made.
struct VopaReceivedFile {
    explicit VopaReceivedFile(const QString& path) : file(path) {}
    QFile file;
    bool failed = false;
    QString error;

    void fail() {
        if (failed)
            return;
        failed = true;
        error = file.errorString();
    }
    void discard() {
        file.close();
        file.remove();
    }
};

namespace {

// A received file is opened and written on the disk thread and let go of there too (see
// DownloadOutcome).
void letGoOnDiskThread(std::shared_ptr<VopaReceivedFile> received) {
    diskThread().start([received = std::move(received)] {});
}

// The body of a reply on its way to the disk thread: the download thread only hands the blocks
// over, a batch at a time, so the disk thread is woken once per batch rather than per block.
class ReceivedFileSink {
public:
    explicit ReceivedFileSink(std::shared_ptr<VopaReceivedFile> received) : m_received(std::move(received)) {
        diskThread().start([r = m_received] {
            if (!r->file.open(QIODevice::WriteOnly))
                r->fail();
        });
    }
    bool take(QByteArray block) {
        m_pendingBytes += block.size();
        m_pending.append(std::move(block));
        if (m_pendingBytes >= kBatchBytes)
            flush();
        return true;
    }
    // Hands over what is held; the disk thread writes it before any job started after this.
    void flush() {
        if (m_pending.isEmpty())
            return;
        diskThread().start([r = m_received, blocks = std::move(m_pending)] {
            for (const QByteArray& block : blocks)
                if (!r->failed && r->file.write(block) != block.size())
                    r->fail();
        });
        m_pending.clear();
        m_pendingBytes = 0;
    }

private:
    static constexpr qsizetype kBatchBytes = 256 * 1024;
    std::shared_ptr<VopaReceivedFile> m_received;
    QByteArrayList m_pending;
    qsizetype m_pendingBytes = 0;
};

// Downloads run on a thread of their own: a reply's chunks, its timers and its progress are
// handled there, so files arriving by the megabyte never hold up the GUI thread.
QThread& downloadThread() {
    static QThread* thread = [] {
        auto* t = new QThread(); // lives as long as the process
        t->setObjectName(QStringLiteral("vopa downloads"));
        t->start();
        return t;
    }();
    return *thread;
}

// An object of the download thread that outlives every cache.
QObject* downloadThreadHome() {
    static QObject* home = [] {
        auto* o = new QObject(); // lives as long as the process
        o->moveToThread(&downloadThread());
        return o;
    }();
    return home;
}

// A download's outcome, let go of on the download thread, which made it: memory freed by another
// thread takes its maker's allocator lock, which the busy download thread often held, and the GUI
// thread waited for it milliseconds at a time. Let go of once the caller's waits are over, when
// the future's watcher is gone too.
struct DownloadOutcome {
    QFuture<VopaFetchResult> future;
    VopaFetchResult reply;
    ~DownloadOutcome() {
        QMetaObject::invokeMethod(
            downloadThreadHome(), [future = std::move(future), reply = std::move(reply)] {}, Qt::QueuedConnection);
    }
};

// One download's outcome on its way back. Should the download thread drop the job (its network
// access went away first), the caller still hears of it, as a failure.
struct DownloadCall {
    QPromise<VopaFetchResult> promise;
    bool done = false;

    DownloadCall() { promise.start(); }
    ~DownloadCall() {
        if (done)
            return;
        VopaFetchResult dropped;
        dropped.errorText = QStringLiteral("download dropped");
        settle(std::move(dropped));
    }
    void settle(VopaFetchResult result) {
        done = true;
        promise.addResult(std::move(result));
        promise.finish();
    }
};

// The object on the caller's thread that a download's progress is posted to, while it is there.
struct ProgressRelay {
    QMutex mutex;
    QObject* target = new QObject();
};

// Runs on the download thread, where `nam` lives.
QCoro::Task<void> runDownload(QNetworkAccessManager* nam, QNetworkRequest request,
                              std::shared_ptr<VopaReceivedFile> received,
                              std::function<void(qint64, qint64)> onProgress, std::shared_ptr<DownloadCall> call) {
    auto sink = std::make_shared<ReceivedFileSink>(received);
    VopaFetchOptions options;
    options.sink = [sink](QByteArray block) { return sink->take(std::move(block)); };
    options.onDownloadProgress = std::move(onProgress);
    VopaFetchResult reply = co_await vopaAwaitReply(nam->get(request), options);
    // The last blocks go to the disk thread before the caller can ask it to keep the file.
    sink->flush();
    call->settle(std::move(reply));
}

} // namespace

namespace {

// What the disk thread needs of a cache: copies, so a job never reaches into the object.
struct IndexFiles {
    QString folder;
    QString indexPath;
    VopaCacheConfig config;
};

// Hand-out times this process knows and the index file does not have yet.
void keepNewerTouched(QHash<QString, VopaCachedFile>& current, const QHash<QString, VopaCachedFile>& mine) {
    for (auto it = current.begin(); it != current.end(); ++it) {
        const auto m = mine.constFind(it.key());
        if (m != mine.constEnd() && m->path == it->path && m->touched > it->touched)
            it->touched = m->touched;
    }
}

QHash<QString, VopaCachedFile> readIndexAt(const IndexFiles& f) {
    QHash<QString, VopaCachedFile> entries;
    QFile file(f.indexPath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QByteArray text = file.readAll();
    const ojson doc = ojson::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array()) {
        if (!text.isEmpty())
            zorvDebugDIO(f.indexPath, QStringLiteral("cache index unreadable, starting empty:"));
        return entries;
    }
    for (const ojson& e : doc["entries"]) {
        if (!e.is_object() || !e.contains("url") || !e["url"].is_string() || !e.contains("file") || !e["file"].is_string())
            continue;
        const QString name = QString::fromStdString(e["file"].get<std::string>());
        // Only plain names inside our folder.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.startsWith(QLatin1Char('.')))
            continue;
        VopaCachedFile entry;
        entry.url = QString::fromStdString(e["url"].get<std::string>());
        entry.path = QDir(f.folder).filePath(name);
        const auto number = [&e](const char* key) {
            const auto it = e.find(key);
            return it != e.end() && it->is_number_integer() ? it->get<qint64>() : qint64(0);
        };
        entry.validTill = QDateTime::fromMSecsSinceEpoch(number("validTill"), Qt::UTC);
        entry.touched = QDateTime::fromMSecsSinceEpoch(number("touched"), Qt::UTC);
        entry.length = number("length");
        const QFileInfo info(entry.path);
        if (!info.isFile() || info.size() != entry.length)
            continue;
        entries.insert(entry.url, entry);
    }
    return entries;
}

bool writeIndexAt(const IndexFiles& f, const QHash<QString, VopaCachedFile>& map) {
    QList<VopaCachedFile> entries = map.values();
    std::sort(entries.begin(), entries.end(), [](const VopaCachedFile& a, const VopaCachedFile& b) { return a.url < b.url; });
    ojson list = ojson::array();
    for (const VopaCachedFile& e : std::as_const(entries)) {
        ojson row = ojson::object();
        row["url"] = e.url.toStdString();
        row["file"] = QFileInfo(e.path).fileName().toStdString();
        row["validTill"] = e.validTill.toMSecsSinceEpoch();
        row["touched"] = e.touched.toMSecsSinceEpoch();
        row["length"] = e.length;
        list.push_back(std::move(row));
    }
    ojson doc = ojson::object();
    doc["key"] = f.config.cacheKey.toStdString();
    doc["entries"] = std::move(list);
    const std::string text = doc.dump(-1, ' ', false, ojson::error_handler_t::replace);
    // Written beside and renamed into place, so readers never see half an index; no sync to disk:
    // an index lost to a power cut costs only fetches again.
    const QString part = f.indexPath + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128) +
                         QStringLiteral(".part");
    QFile file(part);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.flush();
    const QString error = file.errorString();
    file.close();
    std::error_code moved;
    if (written)
        std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(f.indexPath).toStdString(), moved);
    if (!written || moved) {
        QFile::remove(part);
        zorvDebugDIO(written ? QString::fromStdString(moved.message()) : error, QStringLiteral("cache index not written:"));
        return false;
    }
    return true;
}

QByteArray indexStampAt(const IndexFiles& f) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(f.indexPath).constData(), &st) != 0)
        return {};
    // A rewrite is a new file put in place: a new inode, and a new change time to the nanosecond.
    return QByteArray::number(qulonglong(st.st_ino)) + ':' + QByteArray::number(qlonglong(st.st_size)) + ':' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) +
           ':' + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
#else
    const QFileInfo info(f.indexPath);
    if (!info.exists())
        return {};
    return QByteArray::number(info.size()) + ':' +
           QByteArray::number(info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()) + ':' +
           QByteArray::number(info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch());
#endif
}

QStringList enforceLimitOn(const IndexFiles& f, QHash<QString, VopaCachedFile>& map) {
    QStringList removed;
    if (map.size() <= f.config.maxNrOfCacheObjects)
        return removed;
    QList<VopaCachedFile> entries = map.values();
    std::sort(entries.begin(), entries.end(),
              [](const VopaCachedFile& a, const VopaCachedFile& b) { return a.touched < b.touched; });
    const qsizetype extra = map.size() - f.config.maxNrOfCacheObjects;
    for (qsizetype i = 0; i < extra; ++i) {
        QFile::remove(entries[i].path);
        map.remove(entries[i].url);
        removed.append(entries[i].url);
    }
    return removed;
}

} // namespace

QHash<QString, VopaCachedFile> VopaFileCache::readIndexFile() const { return readIndexAt({m_folder, m_indexPath, m_config}); }

bool VopaFileCache::writeIndexFile(const QHash<QString, VopaCachedFile>& entries) const {
    return writeIndexAt({m_folder, m_indexPath, m_config}, entries);
}

QByteArray VopaFileCache::indexStamp() const { return indexStampAt({m_folder, m_indexPath, m_config}); }

void VopaFileCache::enforceLimit(QHash<QString, VopaCachedFile>& entries) const {
    enforceLimitOn({m_folder, m_indexPath, m_config}, entries);
}

VopaFileCache::VopaFileCache(VopaCacheConfig config, QObject* parent) : QObject(parent), m_config(std::move(config)) {
    const QString base = m_config.baseFolder.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                             : m_config.baseFolder;
    m_nam = new QNetworkAccessManager();
    m_nam->moveToThread(&downloadThread());
    m_folder = QDir(base).filePath(m_config.cacheKey);
    m_indexPath = QDir(base).filePath(m_config.cacheKey + QStringLiteral(".json"));
    QDir().mkpath(m_folder);
    loadIndex();
}

VopaFileCache::~VopaFileCache() {
    // On its own thread: its replies end there and report a failure to any download still waiting.
    m_nam->deleteLater();
}

VopaFileCache& VopaFileCache::defaultInstance() {
    static VopaFileCache* cache = [] {
        VopaCacheConfig c;
        c.cacheKey = QStringLiteral("vopaFileCache");
        return new VopaFileCache(c); // lives as long as the process
    }();
    return *cache;
}




void VopaFileCache::refreshEntries() {
    // Reading the index means a look at every file it names: skipped while the file is the one
    // this process last read or wrote, and while the disk thread is writing this process's changes
    // (which bring the file's entries back with them).
    if (m_indexWrites > 0)
        return;
    const QByteArray stamp = indexStamp();
    if (!stamp.isEmpty() && stamp == m_entriesStamp)
        return;
    QHash<QString, VopaCachedFile> current = readIndexFile();
    keepNewerTouched(current, m_entries);
    m_entries = std::move(current);
    m_entriesStamp = stamp;
}

void VopaFileCache::changeIndex(const std::function<void(QHash<QString, VopaCachedFile>&)>& change) {
    const QMutexLocker one(&m_indexGuard->mutex);
    m_adoptedGeneration = ++m_indexGuard->generation;
    IndexLock lock(m_indexPath);
    if (!lock.held()) {
        // Better an index change lost than another process's index overwritten.
        zorvDebugDIO(m_indexPath, QStringLiteral("cache index busy, change kept in memory only:"));
        change(m_entries);
        return;
    }
    if (m_indexWrites > 0) {
        // The disk thread's changes are in the file and not yet here.
        QHash<QString, VopaCachedFile> current = readIndexFile();
        keepNewerTouched(current, m_entries);
        m_entries = std::move(current);
    } else {
        refreshEntries();
    }
    // Files the disk thread has kept and not yet named in the index go in with this write.
    for (const VopaCachedFile& added : std::as_const(m_indexGuard->unindexed))
        m_entries.insert(added.url, added);
    m_indexGuard->unindexed.clear();
    change(m_entries);
    m_entriesStamp = writeIndexFile(m_entries) ? indexStamp() : QByteArray();
    m_indexGuard->written = m_entries;
    m_indexGuard->writtenStamp = m_entriesStamp;
}

void VopaFileCache::loadIndex() {
    IndexLock lock(m_indexPath);
    m_entriesStamp = indexStamp();
    m_entries = readIndexFile();
    if (!lock.held())
        return;
    m_indexGuard->written = m_entries;
    m_indexGuard->writtenStamp = m_entriesStamp;
    // Whatever the index does not name is a download cut off by a killed process, or one that
    // another process is receiving right now: only files untouched for a while go.
    QSet<QString> known;
    for (const VopaCachedFile& e : std::as_const(m_entries))
        known.insert(QFileInfo(e.path).fileName());
    const QDateTime before = QDateTime::currentDateTime().addSecs(-kLeftoverAgeSeconds);
    const QFileInfoList present = QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : present)
        if (!known.contains(info.fileName()) && info.lastModified() < before)
            QFile::remove(info.absoluteFilePath());
}


std::optional<VopaCachedFile> VopaFileCache::getFileFromCache(const QString& url) {
    auto it = m_entries.find(url);
    if (it == m_entries.end()) {
        // Another window may have fetched it since.
        refreshEntries();
        it = m_entries.find(url);
        if (it == m_entries.end())
            return std::nullopt;
    }
    if (!QFileInfo(it->path).isFile()) {
        changeIndex([&url](QHash<QString, VopaCachedFile>& entries) { entries.remove(url); });
        return std::nullopt;
    }
    it->touched = VopaClock::instance().nowUtc();
    return *it;
}

QCoro::Task<std::optional<VopaCachedFile>> VopaFileCache::downloadFile(QString url,
                                                                       std::function<void(qint64, qint64)> onProgress) {
    QPointer<VopaFileCache> self(this);
    // Named outside the condition: the frame must keep it across the waits.
    const std::shared_ptr<InFlight> running = m_inFlight.value(url);
    if (running) {
        // The same address is on its way already (a row built twice, a picture and its reply
        // preview): its result serves this request too.
        while (!running->done) {
            VopaSocketWait wait(this, -1);
            wait.wakeOn(running.get(), &InFlight::ended);
            co_await wait.until();
            if (!self)
                co_return std::nullopt;
        }
        const std::optional<VopaCachedFile> joined = running->result;
        co_return joined;
    }
    const auto mine = std::make_shared<InFlight>();
    m_inFlight.insert(url, mine);
    std::optional<VopaCachedFile> result;
    const SharedFetch other = sharedFetches().value(url);
    // A caller watching progress gets a download of its own: a joined one reports none.
    if (const std::shared_ptr<InFlight> theirs = other.flight.lock(); theirs && other.cache && !onProgress) {
        const QPointer<VopaFileCache> owner = other.cache;
        while (!theirs->done && owner) {
            VopaSocketWait wait(this, -1);
            wait.wakeOn(theirs.get(), &InFlight::ended);
            wait.wakeOn(owner.data(), &QObject::destroyed);
            co_await wait.until();
            if (!self)
                co_return std::nullopt;
        }
        if (theirs->done && theirs->result)
            result = co_await adoptFile(url, theirs->result->path);
        if (!self)
            co_return std::nullopt;
    } else {
        sharedFetches().insert(url, {this, mine});
    }
    if (!result)
        result = co_await fetchInto(url, std::move(onProgress));
    if (!self)
        co_return std::nullopt;
    mine->result = result;
    mine->done = true;
    if (m_inFlight.value(url) == mine)
        m_inFlight.remove(url);
    if (sharedFetches().value(url).flight.lock() == mine)
        sharedFetches().remove(url);
    emit mine->ended();
    emit downloadEnded();
    co_return result;
}

QCoro::Task<std::optional<VopaCachedFile>> VopaFileCache::fetchInto(QString url,
                                                                    std::function<void(qint64, qint64)> onProgress) {
    QPointer<VopaFileCache> self(this);
    for (bool woken = false; m_running >= std::max(1, m_config.maxConcurrentDownloads);) {
        // Not a signal awaiter of the coroutine library: with several downloads waiting, one
        // emission resumed a waiter whose awaiter was freed while its slot still ran. In turn, on a
        // timer of its own: waking every waiter on each freed slot cost the GUI thread the whole
        // queue per download. One woken and overtaken keeps its place at the front.
        QTimer turn;
        turn.setSingleShot(true);
        VopaSocketWait wait(this, -1);
        wait.wakeOn(&turn, &QTimer::timeout);
        if (woken)
            m_slotWaiters.push_front(&turn);
        else
            m_slotWaiters.push_back(&turn);
        co_await wait.until();
        if (!self)
            co_return std::nullopt;
        woken = true;
    }
    ++m_running;
    m_peakRunning = std::max(m_peakRunning, m_running);
    auto release = [self] {
        if (!self)
            return;
        --self->m_running;
        if (!self->m_slotWaiters.empty()) {
            self->m_slotWaiters.front()->start(0);
            self->m_slotWaiters.pop_front();
        }
        emit self->slotFreed();
    };

    const QUrl address(url);
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        zorvDebugDIO(url, QStringLiteral("cache: not a web address:"));
        release();
        co_return std::nullopt;
    }
    const QString path = newFilePath(url);
    // Unknown to the index until it is complete; not synced to disk (see writeIndexFile). The disk
    // thread writes it: a write can wait long for a busy disk, and the GUI thread must not.
    auto received = std::make_shared<VopaReceivedFile>(path);
    QNetworkRequest request(address);
    request.setTransferTimeout(VopaTiming::ms("transfer.download.idle", 600000));
    // Progress comes back to this thread through an object of its own, let go once the reply is.
    // The callback itself is only ever copied and called here.
    std::shared_ptr<ProgressRelay> relay = onProgress ? std::make_shared<ProgressRelay>() : nullptr;
    std::function<void(qint64, qint64)> progress;
    if (relay)
        progress = [relay, report = std::make_shared<std::function<void(qint64, qint64)>>(std::move(onProgress))](
                       qint64 done, qint64 total) {
            const QMutexLocker one(&relay->mutex);
            if (relay->target)
                QMetaObject::invokeMethod(
                    relay->target, [report, done, total] { (*report)(done, total); }, Qt::QueuedConnection);
        };
    auto call = std::make_shared<DownloadCall>();
    QFuture<VopaFetchResult> fetched = call->promise.future();
    QMetaObject::invokeMethod(
        m_nam,
        [nam = m_nam, request, received, progress = std::move(progress), call]() mutable {
            runDownload(nam, std::move(request), std::move(received), std::move(progress), std::move(call));
        },
        Qt::QueuedConnection);
    call.reset();
    VopaFetchResult got = co_await fetched;
    const DownloadOutcome outcome{std::move(fetched), std::move(got)};
    const VopaFetchResult& reply = outcome.reply;
    if (relay) {
        const QMutexLocker one(&relay->mutex);
        relay->target->deleteLater();
        relay->target = nullptr;
    }
    if (!self) {
        diskThread().start([received] { received->discard(); });
        co_return std::nullopt;
    }
    release();
    if (!reply.ok2xx()) {
        zorvDebugDIO(reply.failureKind() + QStringLiteral(" ") + QString::number(reply.status) + QStringLiteral(" ") +
                         reply.errorText,
                     QStringLiteral("cache: download failed:"));
        QFuture<bool> discarded = onDiskThread([received] {
            received->discard();
            return true;
        });
        co_await discarded;
        letGoOnDiskThread(std::move(received));
        co_return std::nullopt;
    }
    std::optional<VopaCachedFile> kept = co_await keepReceived(received, freshEntry(url, path));
    letGoOnDiskThread(std::move(received));
    co_return kept;
}

QHash<QString, VopaFileCache::SharedFetch>& VopaFileCache::sharedFetches() {
    static QHash<QString, SharedFetch> fetches;
    return fetches;
}

QString VopaFileCache::newFilePath(const QString& url) const {
    return QDir(m_folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + extensionOf(url));
}

VopaCachedFile VopaFileCache::freshEntry(const QString& url, const QString& path) const {
    VopaCachedFile entry;
    entry.url = url;
    entry.path = path;
    // Kept in UTC: the index is written after every change, and a local time asks the zone rules
    // for its epoch each time.
    const QDateTime now = VopaClock::instance().nowUtc();
    entry.touched = now;
    entry.validTill = now.addSecs(m_config.stalePeriodSeconds);
    return entry;
}

QCoro::Task<std::optional<VopaCachedFile>> VopaFileCache::adoptFile(QString url, QString source) {
    QPointer<VopaFileCache> self(this);
    const QString path = newFilePath(url);
    auto received = std::make_shared<VopaReceivedFile>(path);
    // Linked where the disk allows (each cache still removes only its own name), else copied.
    // Left open as a download's file is, for keepReceived to close.
    QFuture<bool> placed = onDiskThread([received, source] {
        const QString target = received->file.fileName();
        std::error_code linked;
        std::filesystem::create_hard_link(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(),
                                          linked);
        if ((linked && !QFile::copy(source, target)) || !received->file.open(QIODevice::Append)) {
            received->discard();
            return false;
        }
        return true;
    });
    const bool ok = co_await placed;
    if (!self || !ok)
        co_return std::nullopt;
    std::optional<VopaCachedFile> kept = co_await keepReceived(received, freshEntry(url, path));
    letGoOnDiskThread(std::move(received));
    co_return kept;
}

namespace {

struct KeptFile {
    bool ok = false;
    QString error;
    bool locked = false;
    VopaCachedFile entry;
    // The whole index when another process changed it since this one wrote it; else only the
    // entries the limit removed.
    bool whole = false;
    QHash<QString, VopaCachedFile> entries;
    QStringList removed;
    // The entries this write put into the index, kept here since the writes before it.
    QList<VopaCachedFile> added;
    QByteArray stamp;
    quint64 generation = 0;
};

// The most kept files waiting for one index rewrite.
constexpr qsizetype kIndexBatch = 64;

} // namespace

QCoro::Task<std::optional<VopaCachedFile>> VopaFileCache::keepReceived(std::shared_ptr<VopaReceivedFile> received,
                                                                       VopaCachedFile entry) {
    QPointer<VopaFileCache> self(this);
    const IndexFiles files{m_folder, m_indexPath, m_config};
    const QHash<QString, VopaCachedFile> mine = m_entries;
    const std::shared_ptr<IndexGuard> guard = m_indexGuard;
    ++m_indexWrites;
    ++guard->queuedKeeps;
    QFuture<KeptFile> future = onDiskThread([received, entry, files, mine, guard] {
        KeptFile k;
        const bool more = --guard->queuedKeeps > 0;
        if (!received->failed && (!received->file.flush() || received->file.error() != QFileDevice::NoError))
            received->fail();
        const QMutexLocker one(&guard->mutex);
        if (received->failed) {
            k.error = received->error;
            received->discard();
        } else {
            received->file.close();
            k.ok = true;
            k.entry = entry;
            k.entry.length = QFileInfo(entry.path).size();
            guard->unindexed.append(k.entry);
        }
        k.locked = true;
        // Files kept one after another go into the index together: each rewrite takes the lock file,
        // which syncs to disk. Until then an entry is this process's only; a crash leaves its file
        // unnamed, swept as a leftover later.
        if (guard->unindexed.isEmpty() || (more && guard->unindexed.size() < kIndexBatch)) {
            k.stamp = guard->writtenStamp;
            k.generation = ++guard->generation;
            return k;
        }
        IndexLock lock(files.indexPath);
        k.locked = lock.held();
        // Better an index change lost than another process's index overwritten: without the lock
        // the change stays in memory.
        QHash<QString, VopaCachedFile> entries;
        if (!k.locked) {
            entries = mine;
            k.whole = true;
        } else {
            const QByteArray before = indexStampAt(files);
            k.whole = before.isEmpty() || before != guard->writtenStamp;
            entries = k.whole ? readIndexAt(files) : guard->written;
        }
        keepNewerTouched(entries, mine);
        for (const VopaCachedFile& added : std::as_const(guard->unindexed)) {
            if (auto old = entries.find(added.url); old != entries.end() && old->path != added.path)
                QFile::remove(old->path);
            entries.insert(added.url, added);
        }
        k.added = std::move(guard->unindexed);
        guard->unindexed.clear();
        k.removed = enforceLimitOn(files, entries);
        if (k.locked && writeIndexAt(files, entries)) {
            k.stamp = indexStampAt(files);
            guard->written = entries;
            guard->writtenStamp = k.stamp;
        }
        k.generation = ++guard->generation;
        if (k.whole)
            k.entries = std::move(entries);
        return k;
    });
    KeptFile kept = co_await future;
    if (!self)
        co_return std::nullopt;
    --m_indexWrites;
    if (!kept.locked)
        zorvDebugDIO(m_indexPath, QStringLiteral("cache index busy, change kept in memory only:"));
    // A change made here since (under the same mutex) read this one from the file already.
    if (kept.generation > m_adoptedGeneration) {
        if (kept.whole) {
            keepNewerTouched(kept.entries, m_entries);
            m_entries = std::move(kept.entries);
        } else {
            for (const VopaCachedFile& added : std::as_const(kept.added))
                m_entries.insert(added.url, added);
            for (const QString& url : std::as_const(kept.removed))
                m_entries.remove(url);
        }
        if (kept.ok && !kept.removed.contains(kept.entry.url))
            m_entries.insert(kept.entry.url, kept.entry);
        m_entriesStamp = kept.stamp;
        m_adoptedGeneration = kept.generation;
    }
    if (!kept.ok) {
        zorvDebugDIO(kept.error, QStringLiteral("cache: cannot keep the file:"));
        co_return std::nullopt;
    }
    co_return kept.entry;
}

QCoro::Task<std::optional<VopaCachedFile>> VopaFileCache::getSingleFile(QString url) {
    if (std::optional<VopaCachedFile> cached = getFileFromCache(url);
        cached && cached->validTill > VopaClock::instance().now())
        co_return cached;
    co_return co_await downloadFile(url);
}

VopaFileStream* VopaFileCache::getFileStream(const QString& url, QObject* owner) {
    auto* stream = new VopaFileStream(owner);
    QPointer<VopaFileStream> guard(stream);
    QPointer<VopaFileCache> self(this);
    // Start on the next turn, so the caller can connect first.
    QTimer::singleShot(0, this, [self, guard, url] {
        if (self && guard)
            self->runStream(guard, url);
    });
    return stream;
}

QCoro::Task<void> VopaFileCache::runStream(QPointer<VopaFileStream> stream, QString url) {
    QPointer<VopaFileCache> self(this);
    const std::optional<VopaCachedFile> cached = getFileFromCache(url);
    if (cached) {
        emit stream->file(*cached, true);
        if (!stream)
            co_return;
        if (cached->validTill > VopaClock::instance().now()) {
            emit stream->finished();
            co_return;
        }
    }
    // A named callback: temporaries inside a co_await expression are not safe with every compiler.
    std::function<void(qint64, qint64)> onProgress = [stream](qint64 done, qint64 total) {
        if (stream)
            emit stream->progress(done, total > 0 ? total : -1);
    };
    const std::optional<VopaCachedFile> fresh = co_await downloadFile(url, onProgress);
    if (!self || !stream)
        co_return;
    if (fresh)
        emit stream->file(*fresh, false);
    else if (!cached)
        emit stream->failed(QStringLiteral("HttpExceptionWithStatus: download of ") + url + QStringLiteral(" failed"));
    if (stream)
        emit stream->finished();
}

void VopaFileCache::emptyCache() {
    changeIndex([](QHash<QString, VopaCachedFile>& entries) {
        for (const VopaCachedFile& e : std::as_const(entries))
            QFile::remove(e.path);
        entries.clear();
    });
}

void VopaFileCache::removeFile(const QString& url) {
    changeIndex([&url](QHash<QString, VopaCachedFile>& entries) {
        const auto it = entries.find(url);
        if (it == entries.end())
            return;
        QFile::remove(it->path);
        entries.erase(it);
    });
}
