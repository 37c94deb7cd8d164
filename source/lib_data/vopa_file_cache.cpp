#include "lib_data/vopa_file_cache.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_web_fetch.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_timing.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>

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

void VopaFileCache::loadIndex() {
    m_entries.clear();
    QFile file(m_indexPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        const ojson doc = ojson::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (doc.is_object() && doc.contains("entries") && doc["entries"].is_array()) {
            for (const ojson& e : doc["entries"]) {
                if (!e.is_object() || !e.contains("url") || !e["url"].is_string() || !e.contains("file") ||
                    !e["file"].is_string())
                    continue;
                const QString name = QString::fromStdString(e["file"].get<std::string>());
                // Only plain names inside our folder.
                if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
                    name.startsWith(QLatin1Char('.')))
                    continue;
                VopaCachedFile entry;
                entry.url = QString::fromStdString(e["url"].get<std::string>());
                entry.path = QDir(m_folder).filePath(name);
                entry.validTill = QDateTime::fromMSecsSinceEpoch(e.value("validTill", qint64(0)));
                entry.touched = QDateTime::fromMSecsSinceEpoch(e.value("touched", qint64(0)));
                entry.length = e.value("length", qint64(0));
                const QFileInfo info(entry.path);
                if (!info.isFile() || info.size() != entry.length)
                    continue;
                m_entries.insert(entry.url, entry);
            }
        } else if (!text.isEmpty()) {
            zorvDebugDIO(m_indexPath, QStringLiteral("cache index unreadable, starting empty:"));
        }
    }
    // Whatever the index does not name (a download cut off by a killed process) goes.
    QSet<QString> known;
    for (const VopaCachedFile& e : std::as_const(m_entries))
        known.insert(QFileInfo(e.path).fileName());
    const QStringList present = QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : present)
        if (!known.contains(name))
            QFile::remove(QDir(m_folder).filePath(name));
}

bool VopaFileCache::writeIndex() {
    QList<VopaCachedFile> entries = m_entries.values();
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

void VopaFileCache::enforceLimit() {
    if (m_entries.size() <= m_config.maxNrOfCacheObjects)
        return;
    QList<VopaCachedFile> entries = m_entries.values();
    std::sort(entries.begin(), entries.end(),
              [](const VopaCachedFile& a, const VopaCachedFile& b) { return a.touched < b.touched; });
    const qsizetype extra = m_entries.size() - m_config.maxNrOfCacheObjects;
    for (qsizetype i = 0; i < extra; ++i) {
        QFile::remove(entries[i].path);
        m_entries.remove(entries[i].url);
    }
}

std::optional<VopaCachedFile> VopaFileCache::getFileFromCache(const QString& url) {
    auto it = m_entries.find(url);
    if (it == m_entries.end())
        return std::nullopt;
    if (!QFileInfo(it->path).isFile()) {
        m_entries.erase(it);
        writeIndex();
        return std::nullopt;
    }
    it->touched = VopaClock::instance().now();
    return *it;
}

QCoro::Task<std::optional<VopaCachedFile>> VopaFileCache::downloadFile(QString url,
                                                                       std::function<void(qint64, qint64)> onProgress) {
    QPointer<VopaFileCache> self(this);
    while (m_running >= std::max(1, m_config.maxConcurrentDownloads)) {
        co_await qCoro(this, &VopaFileCache::slotFreed);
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
    if (auto old = m_entries.find(url); old != m_entries.end() && old->path != path)
        QFile::remove(old->path);
    m_entries.insert(url, entry);
    enforceLimit();
    writeIndex();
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
    for (const VopaCachedFile& e : std::as_const(m_entries))
        QFile::remove(e.path);
    m_entries.clear();
    writeIndex();
}

void VopaFileCache::removeFile(const QString& url) {
    auto it = m_entries.find(url);
    if (it == m_entries.end())
        return;
    QFile::remove(it->path);
    m_entries.erase(it);
    writeIndex();
}
