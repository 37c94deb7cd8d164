/*
 * Keeps preferences in a map in memory and copies each change to an INI file in the background.
 * Reads are answered from the map alone; a write changes the map first and then queues the same
 * change for a single writer thread, so a caller sees its own change at once while the disk
 * follows. The free functions look up the installed store under a plain or composed key, and give
 * a default or do nothing when there is none. The map has no lock, so calls on one store must not
 * overlap between threads; the mutex covers only the queue and its flags.
 */
#include "lib_data/lib_vopa_data_shared_preference.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>

namespace {

// A function-local static is built at first use, so the handle also works when other globals ask
// for it during start-up.
std::shared_ptr<VopaPreferenceStore>& storeHandle() {
    static std::shared_ptr<VopaPreferenceStore> handle;
    return handle;
}

const QString kRoomBgColorName = QStringLiteral("ROOM_BG_COLOR_SELECTION");

// INI files keep every value as text after a restart; read both the in-session and the reloaded form.
std::optional<bool> asBool(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    // Other content, such as the number 1 or the text "1", is not taken as a bool, so the caller's
    // fallback applies.
    return std::nullopt;
}

std::optional<int> asInt(const QVariant& v) {
    // A stored true would convert to 1, so a bool is refused here. The text "12" gives 12, while
    // "abc" leaves ok false and ends in the fallback.
    if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace

QString VopaPreferenceStore::defaultPath() {
    // AppDataLocation contains the organization and application names, so these must be set before
    // the first call for the path to stay the same.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/vopa_preferences.ini");
}

// Each call builds a new store; it serves the wrappers only after setVopaPreferenceStore installs
// it.
std::shared_ptr<VopaPreferenceStore> VopaPreferenceStore::open() {
    const QString file = defaultPath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    return std::make_shared<VopaPreferenceStore>(file);
}

namespace {

// The one thread that writes every store file, so the changes reach each file in the order made.
QThreadPool& preferenceWriterThread() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(); // lives as long as the process
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// QSettings' own key form: no leading, trailing or doubled slashes.
QString normalizedKey(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        // Skips a slash at the start or after another slash, so only one at the end is left to
        // chop. "/a//b/" becomes "a/b", and "///" becomes the empty key.
        if (c == QLatin1Char('/') && (out.isEmpty() || out.endsWith(QLatin1Char('/'))))
            continue;
        out.append(c);
    }
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// One step to replay on the file. The key is already normalized, and value carries data only for
// set.
struct PreferenceChange {
    enum class Kind { set, remove, clear };
    Kind kind;
    QString key;
    QVariant value;
};

// The changes not yet in the file; a writer job takes all that have come when it starts, so a
// burst of changes costs one rewrite of the file.
struct PreferenceWriter {
    QString path;
    QMutex mutex;
    QList<PreferenceChange> queue;
    bool scheduled = false;
    bool failed = false; // under the mutex; reported on the GUI thread

    // Appending and scheduling happen under one lock: while scheduled is true, the waiting job has
    // not yet taken the queue and will take this change too. The job holds its own reference to
    // self, so the writer outlives a store that goes first.
    static void push(const std::shared_ptr<PreferenceWriter>& self, PreferenceChange change) {
        const QMutexLocker lock(&self->mutex);
        self->queue.append(std::move(change));
        if (self->scheduled)
            return;
        self->scheduled = true;
        preferenceWriterThread().start([self] { self->write(); });
    }

    void write() {
        QList<PreferenceChange> changes;
        {
            // Taking the queue and resetting scheduled must stay together, or a change could be
            // queued with no job left to write it. The lock ends before the file is touched, so
            // push does not wait for the disk.
            const QMutexLocker lock(&mutex);
            changes.swap(queue);
            scheduled = false;
        }
        QSettings file(path, QSettings::IniFormat);
        for (const PreferenceChange& c : std::as_const(changes)) {
            switch (c.kind) {
            case PreferenceChange::Kind::set:
                file.setValue(c.key, c.value);
                break;
            case PreferenceChange::Kind::remove:
                // For an empty key QSettings removes all entries, which matches what the store
                // does to its map.
                file.remove(c.key);
                break;
            case PreferenceChange::Kind::clear:
                file.clear();
                break;
            }
        }
        // Forces the write now, because status() tells of a failed write only after it was tried.
        file.sync();
        if (file.status() != QSettings::NoError) {
            const QMutexLocker lock(&mutex);
            failed = true;
        }
    }

    void reportFailure() {
        bool was = false;
        {
            const QMutexLocker lock(&mutex);
            // Reads and resets the flag in one step, so a failure is reported once, and the
            // printing happens outside the lock.
            std::swap(was, failed);
        }
        if (was)
            zorvDebugPrint(path, QStringLiteral("VopaPreferenceStore.sync() failed"));
    }
};

} // namespace

// What the store holds in memory. The file is read once, here; the writer thread writes it.
struct VopaPreferenceStore::Memory {
    explicit Memory(const QString& iniPath) : writer(std::make_shared<PreferenceWriter>()) {
        // Changes of earlier stores on the file are in it before it is read.
        preferenceWriterThread().waitForDone();
        const QSettings file(iniPath, QSettings::IniFormat);
        // Set before any change can be pushed, so the writer thread reads path without the mutex.
        writer->path = file.fileName();
        for (const QString& key : file.allKeys())
            values.insert(key, file.value(key));
    }
    ~Memory() {
        // Nothing changed in this process is lost when the store goes (opened again, the end).
        preferenceWriterThread().waitForDone();
        writer->reportFailure();
    }

    // The sorted order matters: remove relies on the keys of a group standing next to each other.
    QMap<QString, QVariant> values;
    std::shared_ptr<PreferenceWriter> writer;
};

VopaPreferenceStore::VopaPreferenceStore(const QString& iniPath) : m_memory(std::make_unique<Memory>(iniPath)) {}

// Defined here because unique_ptr needs the complete Memory type to delete it, and the header only
// declares it.
VopaPreferenceStore::~VopaPreferenceStore() = default;

QString VopaPreferenceStore::path() const { return m_memory->writer->path; }
bool VopaPreferenceStore::contains(const QString& key) const {
    return m_memory->values.contains(normalizedKey(key));
}
QVariant VopaPreferenceStore::value(const QString& key) const {
    return m_memory->values.value(normalizedKey(key));
}

void VopaPreferenceStore::setValue(const QString& key, const QVariant& value) {
    const QString k = normalizedKey(key);
    // QSettings does not store an empty key, so the map must not hold one either.
    if (k.isEmpty())
        return;
    Memory& memory = *m_memory;
    memory.values.insert(k, value);
    PreferenceWriter::push(memory.writer, {PreferenceChange::Kind::set, k, value});
}

void VopaPreferenceStore::remove(const QString& key) {
    const QString k = normalizedKey(key);
    Memory& memory = *m_memory;
    // As QSettings: the key and every key under it as a group; the empty key, all.
    if (k.isEmpty()) {
        memory.values.clear();
    } else {
        memory.values.remove(k);
        // The slash keeps neighbours out: removing "a" also drops "a/b", but "ab" and "a-b" stay.
        const QString group = k + QLatin1Char('/');
        for (auto it = memory.values.lowerBound(group); it != memory.values.end() && it.key().startsWith(group);)
            it = memory.values.erase(it);
    }
    PreferenceWriter::push(memory.writer, {PreferenceChange::Kind::remove, k, {}});
}

QStringList VopaPreferenceStore::keys() const { return m_memory->values.keys(); }

void VopaPreferenceStore::clear() {
    Memory& memory = *m_memory;
    memory.values.clear();
    PreferenceWriter::push(memory.writer, {PreferenceChange::Kind::clear, {}, {}});
}

void VopaPreferenceStore::sync() {
    // The pool is shared, so this blocks until the queued jobs of all stores are done, not just
    // this one's.
    preferenceWriterThread().waitForDone();
    m_memory->writer->reportFailure();
}

// Replacing the handle drops its share in the old store; if that was the last one, the old store's
// destructor waits for pending writes. Raw pointers from vopaPreferenceStore() must not be kept
// across this call.
void setVopaPreferenceStore(std::shared_ptr<VopaPreferenceStore> store) { storeHandle() = std::move(store); }

VopaPreferenceStore* vopaPreferenceStore() { return storeHandle().get(); }

// The parts are joined by underscores: "X" with 3 and nullptr gives "X_3_null". Getter, setter and
// remover must be given the same parts to meet at one key.
QString setPreferenceCode(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b) {
    return name + QLatin1Char('_') + a.text() + QLatin1Char('_') + b.text();
}

bool getVopaPreferBool(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b) {
    return getVopaPlainBool(setPreferenceCode(name, a, b), false);
}

void setVopaPreferBool(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b, bool value) {
    setVopaPlainBool(setPreferenceCode(name, a, b), value);
}

QString getVopaPreferString(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b) {
    return getVopaPlainString(setPreferenceCode(name, a, b), QStringLiteral(""));
}

void setVopaPreferString(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b,
                         const QString& value) {
    setVopaPlainString(setPreferenceCode(name, a, b), value);
}

int getVopaPreferInt(const VopaPreferPart& a, const VopaPreferPart& b) {
    // -1 stands for no stored number, so a stored -1 looks the same to the caller.
    return getVopaPlainInt(setPreferenceCode(kRoomBgColorName, a, b), -1);
}

void setVopaPreferInt(const VopaPreferPart& a, const VopaPreferPart& b, int value) {
    setVopaPlainInt(setPreferenceCode(kRoomBgColorName, a, b), value);
}

void removeVopaPreferRecord(const QString& name, const VopaPreferPart& a, const VopaPreferPart& b) {
    removeVopaPlainKey(setPreferenceCode(name, a, b));
}

void removeVopaPreferByPrefix(const QStringList& texts) {
    for (const QString& text : texts) {
        // Every key contains the empty text, so without this check an empty entry would wipe the
        // store.
        if (text.isEmpty())
            continue;
        VopaPreferenceStore* store = vopaPreferenceStore();
        if (!store)
            continue;
        QStringList matching;
        for (const QString& key : store->keys())
            if (key.contains(text))
                matching.append(key);
        for (const QString& key : matching)
            store->remove(key);
    }
}

void clearSharedPreferences(const QString& version) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    if (!store)
        return;
    store->clear();
    // Must follow clear(): the writer replays changes in order, so the version is what remains in
    // the file as well.
    store->setValue(QStringLiteral("vopa_version"), version);
}

bool getVopaPlainBool(const QString& key, bool fallback) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    if (!store)
        return fallback;
    return asBool(store->value(key)).value_or(fallback);
}

void setVopaPlainBool(const QString& key, bool value) {
    if (VopaPreferenceStore* store = vopaPreferenceStore())
        store->setValue(key, value);
}

QString getVopaPlainString(const QString& key, const QString& fallback) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    if (!store)
        return fallback;
    const QVariant v = store->value(key);
    // Only a missing value gives the fallback; a stored empty text is returned as it is.
    if (!v.isValid() || v.isNull())
        return fallback;
    return v.toString();
}

void setVopaPlainString(const QString& key, const QString& value) {
    if (VopaPreferenceStore* store = vopaPreferenceStore())
        store->setValue(key, value);
}

int getVopaPlainInt(const QString& key, int fallback) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    if (!store)
        return fallback;
    return asInt(store->value(key)).value_or(fallback);
}

void setVopaPlainInt(const QString& key, int value) {
    if (VopaPreferenceStore* store = vopaPreferenceStore())
        store->setValue(key, value);
}

bool hasVopaPlainKey(const QString& key) {
    VopaPreferenceStore* store = vopaPreferenceStore();
    return store && store->contains(key);
}

void removeVopaPlainKey(const QString& key) {
    if (VopaPreferenceStore* store = vopaPreferenceStore())
        store->remove(key);
}
