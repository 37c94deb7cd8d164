#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The file cache component: downloaded files kept by their address, with an index of entries, an
// age after which an entry counts as stale, a maximum number of entries and a limit of downloads
// running at once. The index is rewritten atomically (files kept in a row share one rewrite), and a
// file becomes an entry only once it has been received completely with a 2xx status, so a killed
// process leaves either the old index or the new one and never a half-written file behind an entry.
// Several processes (the main window and its sub-windows) share one cache: every change re-reads
// the index under a lock file and writes it back, so no process drops or deletes another's entries.
struct VopaCacheConfig {
    QString cacheKey;
    qint64 stalePeriodSeconds = 30LL * 24 * 3600;
    int maxNrOfCacheObjects = 200;
    int maxConcurrentDownloads = 10;
    QString baseFolder; // empty: the application's cache location
};

struct VopaCachedFile {
    QString url;
    QString path;          // the file inside the cache folder
    QDateTime validTill;   // stale after this moment
    QDateTime touched;     // last time it was handed out
    qint64 length = 0;
};

// One request's events: progress while downloading, then one or two file reports (a stored copy,
// then a fresh one when the stored copy was stale), or a failure; always `finished` last.
class VopaFileStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void progress(qint64 downloaded, qint64 total); // total -1 when unknown
    void file(const VopaCachedFile& file, bool fromCache);
    void failed(const QString& error);
    void finished();
};

struct VopaReceivedFile;

// A download running now. The requests that joined it wait for its own end: woken by the end of
// every download, a few hundred joined rows cost the GUI thread that many wake-ups per file.
class VopaFileFlight : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<VopaCachedFile> result;
signals:
    void ended();
};

class VopaFileCache : public QObject {
    Q_OBJECT
public:
    explicit VopaFileCache(VopaCacheConfig config, QObject* parent = nullptr);
    ~VopaFileCache() override;

    const VopaCacheConfig& config() const { return m_config; }
    QString folder() const { return m_folder; }
    QString indexPath() const { return m_indexPath; }
    int entryCount() const { return int(m_entries.size()); }
    int runningDownloads() const { return m_running; }
    int peakDownloads() const { return m_peakRunning; }

    // The stored entry of the address, stale or not; none when there is none or its file is gone.
    std::optional<VopaCachedFile> getFileFromCache(const QString& url);
    // Downloads the address into the cache (replacing an older entry); none on any failure.
    QCoro::Task<std::optional<VopaCachedFile>> downloadFile(QString url,
                                                            std::function<void(qint64, qint64)> onProgress = {});
    // The stored entry when it is fresh, otherwise a download.
    QCoro::Task<std::optional<VopaCachedFile>> getSingleFile(QString url);
    // Events for the address, starting on the next turn of the event loop. Owned by the caller
    // (a child of `owner` when given); deleting it stops the events.
    VopaFileStream* getFileStream(const QString& url, QObject* owner = nullptr);
    // Removes every entry and its file.
    void emptyCache();
    // Drops the entry of an address.
    void removeFile(const QString& url);

    // The cache the download operations use.
    static VopaFileCache& defaultInstance();

signals:
    void slotFreed();
    void downloadEnded();

private:
    void loadIndex();
    // The entries the index file names whose files are in place.
    QHash<QString, VopaCachedFile> readIndexFile() const;
    bool writeIndexFile(const QHash<QString, VopaCachedFile>& entries) const;
    // Closes a received file and makes it an entry, off the GUI thread: the file's last bytes, the
    // lock and the index rewrite wait for the disk, which a busy machine makes slow.
    QCoro::Task<std::optional<VopaCachedFile>> keepReceived(std::shared_ptr<VopaReceivedFile> received,
                                                           VopaCachedFile entry);
    // The entries as the index file holds them now, with the hand-out times this process knows.
    void refreshEntries();
    // Applies a change to the current index under the lock and writes it back.
    void changeIndex(const std::function<void(QHash<QString, VopaCachedFile>&)>& change);
    void enforceLimit(QHash<QString, VopaCachedFile>& entries) const;
    QCoro::Task<void> runStream(QPointer<VopaFileStream> stream, QString url);
    QCoro::Task<std::optional<VopaCachedFile>> fetchInto(QString url, std::function<void(qint64, qint64)> onProgress);
    // Makes the file another cache has just received for the address this cache's own entry.
    QCoro::Task<std::optional<VopaCachedFile>> adoptFile(QString url, QString source);
    QString newFilePath(const QString& url) const;
    VopaCachedFile freshEntry(const QString& url, const QString& path) const;
    // What identifies one version of the index file: it is replaced as a whole on every write.
    QByteArray indexStamp() const;

    VopaCacheConfig m_config;
    QString m_folder;
    QString m_indexPath;
    QHash<QString, VopaCachedFile> m_entries;
    // The index file version m_entries was read from or written as; unchanged means nothing to re-read.
    QByteArray m_entriesStamp;
    // Index changes of this process still being written by the disk thread: until they are in,
    // the index file is no newer than m_entries.
    int m_indexWrites = 0;
    // One index change at a time between the GUI thread and the disk thread (the lock file is per
    // process).
    struct IndexGuard {
        QMutex mutex;
        quint64 generation = 0; // counts index changes, under the mutex
        // The index as this process last wrote it, and that file's stamp: unchanged on disk, it
        // need not be read again.
        QHash<QString, VopaCachedFile> written;
        QByteArray writtenStamp;
        // Kept files not yet in the index file, and the keeps queued on the disk thread: a keep
        // with more behind it leaves the rewrite to them.
        QList<VopaCachedFile> unindexed;
        std::atomic<int> queuedKeeps{0};
    };
    std::shared_ptr<IndexGuard> m_indexGuard = std::make_shared<IndexGuard>();
    quint64 m_adoptedGeneration = 0;
    // Downloads running now, by address: a second request for one joins it instead of fetching again.
    using InFlight = VopaFileFlight;
    QHash<QString, std::shared_ptr<InFlight>> m_inFlight;
    // Downloads running now in every cache of the process (GUI thread only), by address: another
    // cache asking for the same address takes the received file instead of fetching it again.
    struct SharedFetch {
        QPointer<VopaFileCache> cache;
        std::weak_ptr<InFlight> flight;
    };
    static QHash<QString, SharedFetch>& sharedFetches();
    // Downloads waiting for a slot, the longest waiting first: a freed slot wakes one of them.
    std::deque<QTimer*> m_slotWaiters;
    // Lives on the download thread: used only there.
    QNetworkAccessManager* m_nam = nullptr;
    int m_running = 0;
    int m_peakRunning = 0;
};
