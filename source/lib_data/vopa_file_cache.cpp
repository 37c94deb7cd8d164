#include "lib_data/vopa_file_cache.h"

#include "library_communication/sub_communication_module/vopa_socket_wait.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_web_fetch.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_timing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>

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

} // namespace

VopaFileCache::VopaFileCache(VopaCacheConfig config, QObject* parent) : QObject(parent), m_config(std::move(config)) {
    const QString base = m_config.baseFolder.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                             : m_config.baseFolder;
    m_folder = QDir(base).filePath(m_config.cacheKey);
    m_indexPath = QDir(base).filePath(m_config.cacheKey + QStringLiteral(".json"));
    QDir().mkpath(m_folder);
    loadIndex();
}

VopaFileCache::~VopaFileCache() = default;

VopaFileCache& VopaFileCache::defaultInstance() {
    static VopaFileCache* cache = [] {
        VopaCacheConfig c;
        c.cacheKey = QStringLiteral("vopaFileCache");
        return new VopaFileCache(c); // lives as long as the process
    }();
    return *cache;
}

QHash<QString, VopaCachedFile> VopaFileCache::readIndexFile() const {
    QHash<QString, VopaCachedFile> entries;
    QFile file(m_indexPath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QByteArray text = file.readAll();
    const ojson doc = ojson::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array()) {
        if (!text.isEmpty())
            zorvDebugDIO(m_indexPath, QStringLiteral("cache index unreadable, starting empty:"));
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
        entry.path = QDir(m_folder).filePath(name);
        const auto number = [&e](const char* key) {
            const auto it = e.find(key);
            return it != e.end() && it->is_number_integer() ? it->get<qint64>() : qint64(0);
        };
        entry.validTill = QDateTime::fromMSecsSinceEpoch(number("validTill"));
        entry.touched = QDateTime::fromMSecsSinceEpoch(number("touched"));
        entry.length = number("length");
        const QFileInfo info(entry.path);
        if (!info.isFile() || info.size() != entry.length)
            continue;
        entries.insert(entry.url, entry);
    }
    return entries;
}

bool VopaFileCache::writeIndexFile(const QHash<QString, VopaCachedFile>& map) const {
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
    doc["key"] = m_config.cacheKey.toStdString();
    doc["entries"] = std::move(list);
    const std::string text = doc.dump(-1, ' ', false, ojson::error_handler_t::replace);
    QSaveFile file(m_indexPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        zorvDebugDIO(file.errorString(), QStringLiteral("cache index not written:"));
        return false;
    }
    return true;
}

QByteArray VopaFileCache::indexStamp() const {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(m_indexPath).constData(), &st) != 0)
        return {};
    // A rewrite is a new file put in place: a new inode, and a new change time to the nanosecond.
    return QByteArray::number(qulonglong(st.st_ino)) + ':' + QByteArray::number(qlonglong(st.st_size)) + ':' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) +
           ':' + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
#else
    const QFileInfo info(m_indexPath);
    if (!info.exists())
        return {};
    return QByteArray::number(info.size()) + ':' +
           QByteArray::number(info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()) + ':' +
           QByteArray::number(info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch());
#endif
}

void VopaFileCache::refreshEntries() {
    // Reading the index means a look at every file it names: skipped while the file is the one
    // this process last read or wrote.
    const QByteArray stamp = indexStamp();
    if (!stamp.isEmpty() && stamp == m_entriesStamp)
        return;
    QHash<QString, VopaCachedFile> current = readIndexFile();
    for (auto it = current.begin(); it != current.end(); ++it) {
        const auto mine = m_entries.constFind(it.key());
        if (mine != m_entries.constEnd() && mine->path == it->path && mine->touched > it->touched)
            it->touched = mine->touched;
    }
    m_entries = std::move(current);
    m_entriesStamp = stamp;
}

void VopaFileCache::changeIndex(const std::function<void(QHash<QString, VopaCachedFile>&)>& change) {
    IndexLock lock(m_indexPath);
    if (!lock.held()) {
        // Better an index change lost than another process's index overwritten.
        zorvDebugDIO(m_indexPath, QStringLiteral("cache index busy, change kept in memory only:"));
        change(m_entries);
        return;
    }
    refreshEntries();
    change(m_entries);
    m_entriesStamp = writeIndexFile(m_entries) ? indexStamp() : QByteArray();
}

void VopaFileCache::loadIndex() {
    IndexLock lock(m_indexPath);
    m_entriesStamp = indexStamp();
    m_entries = readIndexFile();
    if (!lock.held())
        return;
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

void VopaFileCache::enforceLimit(QHash<QString, VopaCachedFile>& map) const {
    if (map.size() <= m_config.maxNrOfCacheObjects)
        return;
    QList<VopaCachedFile> entries = map.values();
    std::sort(entries.begin(), entries.end(),
              [](const VopaCachedFile& a, const VopaCachedFile& b) { return a.touched < b.touched; });
    const qsizetype extra = map.size() - m_config.maxNrOfCacheObjects;
    for (qsizetype i = 0; i < extra; ++i) {
        QFile::remove(entries[i].path);
        map.remove(entries[i].url);
    }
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
    it->touched = VopaClock::instance().now();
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
            wait.wakeOn(this, &VopaFileCache::downloadEnded);
            co_await wait.until();
            if (!self)
                co_return std::nullopt;
        }
        const std::optional<VopaCachedFile> joined = running->result;
        co_return joined;
    }
    const auto mine = std::make_shared<InFlight>();
    m_inFlight.insert(url, mine);
    std::optional<VopaCachedFile> result = co_await fetchInto(url, std::move(onProgress));
    if (!self)
        co_return std::nullopt;
    mine->result = result;
    mine->done = true;
    if (m_inFlight.value(url) == mine)
        m_inFlight.remove(url);
    emit downloadEnded();
    co_return result;
}

QCoro::Task<std::optional<VopaCachedFile>> VopaFileCache::fetchInto(QString url,
                                                                    std::function<void(qint64, qint64)> onProgress) {
    QPointer<VopaFileCache> self(this);
    while (m_running >= std::max(1, m_config.maxConcurrentDownloads)) {
        // Not a signal awaiter of the coroutine library: with several downloads waiting, one
        // emission resumed a waiter whose awaiter was freed while its slot still ran.
        VopaSocketWait wait(this, -1);
        wait.wakeOn(this, &VopaFileCache::slotFreed);
        co_await wait.until();
        if (!self)
            co_return std::nullopt;
    }
    ++m_running;
    m_peakRunning = std::max(m_peakRunning, m_running);
    auto release = [self] {
        if (!self)
            return;
        --self->m_running;
        emit self->slotFreed();
    };

    const QUrl address(url);
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        zorvDebugDIO(url, QStringLiteral("cache: not a web address:"));
        release();
        co_return std::nullopt;
    }
    const QString path = QDir(m_folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + extensionOf(url));
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly)) {
        zorvDebugDIO(target.errorString(), QStringLiteral("cache: cannot write:"));
        release();
        co_return std::nullopt;
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(VopaTiming::ms("transfer.download.idle", 600000));
    VopaFetchOptions options;
    options.sink = &target;
    options.onDownloadProgress = onProgress;
    const VopaFetchResult reply = co_await vopaAwaitReply(m_nam.get(request), options);
    if (!self) {
        target.cancelWriting();
        co_return std::nullopt;
    }
    if (!reply.ok2xx()) {
        target.cancelWriting();
        zorvDebugDIO(reply.failureKind() + QStringLiteral(" ") + QString::number(reply.status) + QStringLiteral(" ") +
                         reply.errorText,
                     QStringLiteral("cache: download failed:"));
        release();
        co_return std::nullopt;
    }
    if (!target.commit()) {
        zorvDebugDIO(target.errorString(), QStringLiteral("cache: cannot keep the file:"));
        release();
        co_return std::nullopt;
    }
    VopaCachedFile entry;
    entry.url = url;
    entry.path = path;
    const QDateTime now = VopaClock::instance().now();
    entry.touched = now;
    entry.validTill = now.addSecs(m_config.stalePeriodSeconds);
    entry.length = QFileInfo(path).size();
    changeIndex([this, &entry](QHash<QString, VopaCachedFile>& entries) {
        if (auto old = entries.find(entry.url); old != entries.end() && old->path != entry.path)
            QFile::remove(old->path);
        entries.insert(entry.url, entry);
        enforceLimit(entries);
    });
    release();
    co_return entry;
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
