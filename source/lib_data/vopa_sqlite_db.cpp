/*
 * Opens the SQLite cache file, brings its tables to the current schema version and resets or
 * repairs them on request. A first use goes through ensureOpen() to openDB(), which takes over a
 * legacy file, replaces an unusable one and runs the create, upgrade or downgrade step in an
 * exclusive transaction. Those steps open transactions of their own, which nest by a depth counter
 * on the helper and end with the outermost one. They also call ensureOpen() again, which works
 * because the state is already Opening by then.
 */
#include "lib_data/vopa_sqlite_db.h"

#include "lib_data/vopa_sqlite_db_internal.h"
#include "lib_data/vopa_sqlite_schema.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <atomic>

namespace schema = vopa_sqlite_schema;

namespace vopa_sqlite_detail {
QString lastError(const QSqlQuery& query) { return query.lastError().text(); }
QString lastError(const QSqlDatabase& db) { return db.lastError().text(); }
} // namespace vopa_sqlite_detail

using vopa_sqlite_detail::lastError;

namespace {

VopaDatabaseCentralState* g_centralState = nullptr;

// Qt keeps connections by name, so two helpers must not share one. fetch_add() returns the old
// value: the first name ends in 0, the next in 1.
QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("vopa_local_db_%1").arg(counter.fetch_add(1));
}

// The deletion order of a reset, with the words of each failure line.
struct ResetStep {
    const char* table;
    const char* label;
};
// The user table is not listed because resetDatabase() clears it separately, and only when the
// sign-in is not to be kept.
constexpr ResetStep kResetDeletes[] = {
    {schema::kNavigation, "tableNavi"},        {schema::kBadge, "tableBadge"},
    {schema::kRoom, "tableRoom"},              {schema::kMessagePool, "tableMessage"},
    {schema::kBoxPool, "tableBox"},            {schema::kBoxResponsePool, "tableBox"},
    {schema::kUserPool, "tableUserPool"},      {schema::kSchedulePool, "tableVopaSchedule"},
};
constexpr const char* kDropOrder[] = {
    schema::kNavigation, schema::kBadge,        schema::kRoom,          schema::kMessagePool,
    schema::kBoxPool,    schema::kBoxResponsePool, schema::kUserPool, schema::kSchedulePool,
    schema::kEmotionPool,
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Transaction

VopaDatabaseHelper::Transaction::Transaction(VopaDatabaseHelper& helper, Mode mode) : m_helper(helper) {
    // SQLite refuses a BEGIN inside a transaction, so an inner object only counts: with the depth
    // at 1 it goes to 2, and m_outer is not set.
    if (helper.m_transactionDepth > 0) {
        ++helper.m_transactionDepth;
        m_ok = true;
        return;
    }
    QSqlQuery q(helper.m_db);
    const QString begin = mode == Mode::Exclusive ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE");
    // On failure the depth stays at 0 and m_ok is not set, which turns commit() and the destructor
    // into no-ops; callers read the reason from error().
    if (!q.exec(begin)) {
        m_error = lastError(q);
        helper.noteFailure(q);
        return;
    }
    ++helper.m_transactionDepth;
    m_outer = true;
    m_ok = true;
}

VopaDatabaseHelper::Transaction::~Transaction() {
    if (!m_ok || m_done)
        return;
    // Left without a commit. An inner object lowers the depth and nothing more: its changes stay
    // in the open transaction and the outermost object decides on them.
    --m_helper.m_transactionDepth;
    if (m_outer) {
        QSqlQuery q(m_helper.m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

bool VopaDatabaseHelper::Transaction::commit() {
    if (!m_ok || m_done)
        return false;
    // Set before the outcome is known, so the destructor does not lower the depth a second time,
    // even after a failed COMMIT.
    m_done = true;
    --m_helper.m_transactionDepth;
    // An inner commit reports success though nothing is final yet; a later rollback by the
    // outermost object still undoes the work.
    if (!m_outer)
        return true;
    QSqlQuery q(m_helper.m_db);
    if (q.exec(QStringLiteral("COMMIT")))
        return true;
    m_error = lastError(q);
    m_helper.noteFailure(q);
    // A COMMIT refused because the file is busy leaves the transaction open, and the next BEGIN
    // would then fail. The error text is taken first, from the query that failed.
    QSqlQuery rollback(m_helper.m_db);
    rollback.exec(QStringLiteral("ROLLBACK"));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Instance, paths and open

VopaDatabaseHelper& VopaDatabaseHelper::instance() {
    // Never destroyed: the handle stays open for the whole process.
    static VopaDatabaseHelper* helper = new VopaDatabaseHelper();
    return *helper;
}

// An empty path stands for the default place. Nothing is opened here: the file is touched on the
// first ensureOpen().
VopaDatabaseHelper::VopaDatabaseHelper(QString filePath, QString legacyFilePath)
    : m_filePath(filePath.isEmpty() ? QDir(getSafeStoragePath()).filePath(QLatin1String(schema::kFileName))
                                    : std::move(filePath)),
      m_legacyFilePath(legacyFilePath.isEmpty() ? QDir(legacyStoragePath()).filePath(QLatin1String(schema::kFileName))
                                                : std::move(legacyFilePath)),
      m_connectionName(nextConnectionName()) {}

VopaDatabaseHelper::~VopaDatabaseHelper() {
    finalizeStatements();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void VopaDatabaseHelper::setCentralState(VopaDatabaseCentralState* state) { g_centralState = state; }
VopaDatabaseCentralState* VopaDatabaseHelper::centralState() { return g_centralState; }

bool VopaDatabaseHelper::issubwindow() const { return g_centralState && g_centralState->issubwindow(); }

QString VopaDatabaseHelper::getSafeStoragePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString VopaDatabaseHelper::legacyStoragePath() { return QDir(getSafeStoragePath()).filePath(QStringLiteral("databases")); }

QSqlDatabase VopaDatabaseHelper::database() {
    ensureOpen();
    return m_db;
}

// Only Closed leads to an open attempt. Failed is not retried here, and Opening counts as usable
// so that the create and reset steps work from inside openDB().
bool VopaDatabaseHelper::ensureOpen() {
    if (m_state == State::Closed)
        openDB();
    return m_state == State::Open || m_state == State::Opening;
}

void VopaDatabaseHelper::moveLegacyFile() {
    // With equal paths the removal below would delete the live file itself.
    if (m_legacyFilePath == m_filePath || !QFileInfo::exists(m_legacyFilePath))
        return;
    // A file already in the new place wins, and the legacy one is then just removed.
    if (!QFileInfo::exists(m_filePath)) {
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        if (!QFile::copy(m_legacyFilePath, m_filePath)) {
            // Keep the only copy rather than lose the cache.
            zorvDebugLOCAL_DB(QStringLiteral("openDB(): moving the database failed: ") + m_legacyFilePath);
            return;
        }
    }
    QFile::remove(m_legacyFilePath);
    QFile::remove(m_legacyFilePath + QStringLiteral("-journal"));
}

namespace {
// Why the open file cannot serve as the cache (not a database, damaged or cut short), or none.
// Only those faults count: a file another window holds locked is fine and stays where it is.
std::optional<QString> unusableFileReason(const QSqlDatabase& db, const QString& path) {
    const auto damaged = [](const QSqlQuery& q) {
        return vopa_sqlite_detail::isDamageResult(q.lastError().nativeErrorCode().toInt());
    };
    QSqlQuery q(db);
    // Opening a SQLite file does not read it yet; this first query does, so a file that is no
    // database shows up here.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        return damaged(q) ? std::optional<QString>(lastError(q)) : std::nullopt;
    qint64 pages = 0;
    qint64 pageSize = 0;
    if (q.exec(QStringLiteral("PRAGMA page_count")) && q.next())
        pages = q.value(0).toLongLong();
    if (q.exec(QStringLiteral("PRAGMA page_size")) && q.next())
        pageSize = q.value(0).toLongLong();
    // Ten pages of 4096 bytes need 40960; a file of 36864 is then reported as cut short. A new,
    // empty file has 0 pages and passes.
    if (QFileInfo(path).size() < pages * pageSize)
        return QStringLiteral("the file is shorter than its %1 pages").arg(pages);
    return std::nullopt;
}

} // namespace

QString vopa_sqlite_detail::moveAside(const QString& path) {
    const QString stamp = VopaClock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    // The stamp counts whole seconds, so a second file moved within the same one ends in -2, the
    // next in -3.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QStringLiteral("-%1").arg(n);
    // An empty result tells the callers that the file is still in its old place, and they then set
    // the state to Failed.
    if (!QFile::rename(path, target))
        return {};
    // The side files go along: a journal left behind would be taken by SQLite as belonging to the
    // fresh file of that name.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            QFile::rename(path + QLatin1String(suffix), target + QLatin1String(suffix));
    return target;
}

void VopaDatabaseHelper::openDB() {
    // Has to come first: steps below call ensureOpen(), which would start a second open while the
    // state is still Closed.
    m_state = State::Opening;
    moveLegacyFile();
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_filePath);
    if (!m_db.open()) {
        zorvDebugLOCAL_DB(QStringLiteral("openDB() failed: ") + lastError(m_db));
        m_state = State::Failed;
        return;
    }
    // An empty list means nothing to restore, no value means the old rows could not be read;
    // restoreUserRows() returns at once for an empty list.
    std::optional<VopaDbRows> keptUsers = VopaDbRows{};
    if (const std::optional<QString> reason = unusableFileReason(m_db, m_filePath)) {
        // A file cut short may still give the stored sign-in.
        keptUsers = readableUserRows();
        m_signInLost = !keptUsers.has_value();
        // The connection is closed before the rename, and opening it again under the unchanged
        // file name makes a new file.
        finalizeStatements();
        m_db.close();
        const QString aside = vopa_sqlite_detail::moveAside(m_filePath);
        if (aside.isEmpty()) {
            zorvDebugLOCAL_DB(QStringLiteral("openDB(): ") + m_filePath + QStringLiteral(" is unusable (") + *reason +
                              QStringLiteral(") and cannot be moved aside"));
            m_state = State::Failed;
            return;
        }
        zorvDebugLOCAL_DB(QStringLiteral("openDB(): ") + m_filePath + QStringLiteral(" is unusable (") + *reason +
                          QStringLiteral("); moved aside to ") + aside + QStringLiteral(", a fresh database is made"));
        if (!m_db.open()) {
            zorvDebugLOCAL_DB(QStringLiteral("openDB() failed: ") + lastError(m_db));
            m_state = State::Failed;
            return;
        }
    }

    // The version step and the version stamp are one exclusive transaction, so a crash leaves
    // either the old file or the finished one.
    Transaction tx(*this, Transaction::Mode::Exclusive);
    // Another window may hold the lock. The file still counts as open, with the version step
    // skipped and the tables left as found.
    if (!tx.ok()) {
        zorvDebugLOCAL_DB(QStringLiteral("openDB(): ") + tx.error());
        m_state = State::Open;
        return;
    }
    // A file that was never stamped reads as 0, which is how a new one reaches onCreateDB(). The
    // block ends the query, as SQLite refuses to drop a table while a statement is still reading.
    int oldVersion = 0;
    {
        QSqlQuery q(m_db);
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            oldVersion = q.value(0).toInt();
    }
    if (oldVersion != schema::kVersion) {
        if (oldVersion == 0)
            onCreateDB(schema::kVersion);
        else if (oldVersion < schema::kVersion)
            _onUpgradeDB(oldVersion, schema::kVersion);
        else
            _onDowngradeDB(oldVersion, schema::kVersion);
        exec(QStringLiteral("PRAGMA user_version = %1").arg(schema::kVersion));
    }
    if (!tx.commit())
        zorvDebugLOCAL_DB(QStringLiteral("openDB(): ") + tx.error());
    m_state = State::Open;
    // The rows go back after the commit, into the user table made by the step above.
    if (keptUsers)
        restoreUserRows(*keptUsers);
}

bool VopaDatabaseHelper::exec(const QString& sql, QString* error) {
    QSqlQuery q(m_db);
    if (q.exec(sql))
        return true;
    // Each failure passes through the damage check, which may queue a rebuild; error is written
    // only on failure and may be null.
    noteFailure(q);
    if (error)
        *error = lastError(q);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Create, upgrade, downgrade

void VopaDatabaseHelper::createTableGuarded(const char* table, const QString& firstRow) {
    QString error;
    if (!exec(schema::table(QLatin1String(table))->createSql(), &error)) {
        zorvDebugLOCAL_DB(QLatin1String(table) + QStringLiteral(" CREATE TABLE ERROR: ") + error);
        return;
    }
    if (!firstRow.isEmpty() && !exec(firstRow, &error))
        zorvDebugLOCAL_DB(QLatin1String(table) + QStringLiteral(" CREATE TABLE ERROR: ") + error);
}

void VopaDatabaseHelper::onCreateDB(int /*version*/) {
    if (!ensureOpen())
        return;
    // Logged failures do not stop the run, so one table that cannot be made does not keep the
    // others from being tried. In openDB() and resetDatabase() this transaction is an inner one.
    Transaction tx(*this);
    createTableGuarded(schema::kNavigation, QStringLiteral("INSERT INTO vopa_navigation (id, roomcode) VALUES (0,'undefined')"));
    createTableGuarded(schema::kBadge, QStringLiteral("INSERT INTO vopa_badge (id, count) VALUES (0,0)"));
    for (const char* t : {schema::kRoom, schema::kUser, schema::kMessagePool, schema::kBoxPool, schema::kBoxResponsePool})
        createTableGuarded(t);
    {
        QString error;
        if (!exec(schema::table(QLatin1String(schema::kUserPool))->createSql(), &error) ||
            !exec(schema::triggerSql(), &error))
            zorvDebugLOCAL_DB(QLatin1String(schema::kUserPool) + QStringLiteral(" CREATE TABLE ERROR: ") + error);
    }
    createTableGuarded(schema::kSchedulePool);
    createTableGuarded(schema::kEmotionPool);
    if (!tx.commit())
        zorvDebugLOCAL_DB(QStringLiteral("onCreateDB(): ") + tx.error());
}

void VopaDatabaseHelper::_onUpgradeDB(int oldVersion, int newVersion) {
    zorvDebugLOCAL_DB(QStringLiteral("VopaDatabaseHelper._onUpgradeDB: ver: %1 oldVersion: %2").arg(newVersion).arg(oldVersion));
    // openDB() passes kVersion, so its upgrades drop the cache tables, create them anew and leave
    // the user table in place.
    if (newVersion == 251001 || newVersion == schema::kVersion) {
        if (g_centralState)
            g_centralState->setDatabaseResetting();
        // Runs inside the open's transaction: nothing else reaches the file before the reset is
        // complete, and a crash cannot leave the new version over the old tables.
        resetDatabase(true);
        return;
    }
    QString error;
    if (exec(schema::table(QLatin1String(schema::kBoxPool))->createSql(), &error))
        zorvDebugLOCAL_DB(QStringLiteral("vopa_boxpool 테이블 생성 성공"));
    else
        zorvDebugLOCAL_DB(QLatin1String(schema::kBoxPool) + QStringLiteral(" CREATE TABLE ERROR: ") + error);
    if (exec(schema::table(QLatin1String(schema::kBoxResponsePool))->createSql(), &error))
        zorvDebugLOCAL_DB(QStringLiteral("vopa_boxresponsepool 테이블 생성 성공"));
    else
        zorvDebugLOCAL_DB(QLatin1String(schema::kBoxResponsePool) + QStringLiteral(" CREATE TABLE ERROR: ") + error);
}

void VopaDatabaseHelper::_onDowngradeDB(int oldVersion, int newVersion) {
    zorvDebugLOCAL_DB(QStringLiteral("VopaDatabaseHelper._onDowngradeDB: %1 ver: %2 oldVersion: %3")
                          .arg(newVersion < oldVersion ? QStringLiteral("true") : QStringLiteral("false"))
                          .arg(newVersion)
                          .arg(oldVersion));
    // For another target version the tables stay as they are, and openDB() stamps the file all the
    // same.
    if (newVersion == 241001 || newVersion == 251001) {
        if (g_centralState)
            g_centralState->setDatabaseResetting();
        resetDatabase(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Reset

void VopaDatabaseHelper::resetDatabase(bool excludeLoginInfo) {
    if (!ensureOpen())
        return;
    finalizeStatements();
    Transaction tx(*this);
    if (!tx.ok()) {
        zorvDebugLOCAL_DB(QStringLiteral("resetDatabase(): ") + tx.error());
        return;
    }
    // Row deletion does nothing in a sub-window; there is nothing to report then.
    if (!issubwindow()) {
        // With excludeLoginInfo true the delete is not even called. A result of 0 is an empty
        // table; only -1 is logged.
        if (!excludeLoginInfo && deleteAllTableRecords(QLatin1String(schema::kUser)) < 0)
            zorvDebugLOCAL_DB(QStringLiteral("[error] tableLoginUser delete: vopa_user"));
        for (const ResetStep& step : kResetDeletes) {
            if (deleteAllTableRecords(QLatin1String(step.table)) < 0)
                zorvDebugLOCAL_DB(QStringLiteral("[error] %1 delete: %2").arg(QLatin1String(step.label), QLatin1String(step.table)));
        }
    }
    // The flag becomes keepUser. Deleting, dropping and creating share the transaction above, so a
    // crash part-way leaves the former tables.
    dropTables(excludeLoginInfo);
    onCreateDB(schema::kVersion);
    if (!tx.commit())
        zorvDebugLOCAL_DB(QStringLiteral("resetDatabase(): ") + tx.error());
}

void VopaDatabaseHelper::dropTables(bool keepUser) {
    if (!ensureOpen())
        return;
    zorvDebugLOCAL_DB(QStringLiteral("dropTables()"));
    finalizeStatements();
    Transaction tx(*this);
    QString error;
    if (!keepUser && !exec(QStringLiteral("DROP TABLE IF EXISTS vopa_user "), &error))
        zorvDebugLOCAL_DB(error);
    for (const char* t : kDropOrder) {
        if (!exec(QStringLiteral("DROP TABLE IF EXISTS %1 ").arg(QLatin1String(t)), &error))
            zorvDebugLOCAL_DB(error);
    }
    if (!tx.commit())
        zorvDebugLOCAL_DB(tx.error());
}

// Gives the number of deleted rows, 0 for an empty table, and -1 for a sub-window, a name the
// schema does not know or a failed statement.
int VopaDatabaseHelper::deleteAllTableRecords(const QString& tableName) {
    if (issubwindow())
        return -1;
    const schema::Table* table = schema::table(tableName);
    if (!table || !ensureOpen()) {
        zorvDebugLOCAL_DB(QStringLiteral("ERROR deleteAllTableRecords() [DELETE FROM %1] ---> failed: unknown table").arg(tableName));
        return -1;
    }
    if (!doesTableExist(tableName))
        onCreateDB(schema::kVersion);
    // A table name cannot be bound as a parameter, so it is taken from the schema entry and not
    // from the caller's text.
    const QString sql = QStringLiteral("DELETE FROM ") + QLatin1String(table->name);
    QSqlQuery q(m_db);
    if (!q.exec(sql)) {
        noteFailure(q);
        zorvDebugLOCAL_DB(QStringLiteral("ERROR deleteAllTableRecords() [") + sql + QStringLiteral("] ---> failed: ") + lastError(q));
        return -1;
    }
    const int count = q.numRowsAffected();
    zorvDebugLOCAL_DB(QStringLiteral("deleteAllTableRecords() [") + sql + QStringLiteral("] ---> %1 rows deleted").arg(count));
    return count;
}

bool VopaDatabaseHelper::doesTableExist(const QString& tableName) {
    if (issubwindow())
        return true;
    if (!ensureOpen())
        return false;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"));
    q.addBindValue(tableName);
    return q.exec() && q.next();
}

// ---------------------------------------------------------------------------------------------
// Start-up checks

bool VopaDatabaseHelper::checkTable(const char* tableName, bool withTrigger, bool withFirstRow, QString* error) {
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"));
    q.addBindValue(QLatin1String(tableName));
    if (!q.exec()) {
        *error = lastError(q);
        return false;
    }
    // An existing table ends the check: neither its trigger nor its first row is looked at then.
    if (q.next())
        return true;
    const schema::Table* table = schema::table(QLatin1String(tableName));
    if (!exec(table->createSql(false), error))
        return false;
    if (withTrigger) {
        zorvDebugLOCAL_DB(QStringLiteral("------ CREATE TABLE vopa_userpool"));
        if (!exec(schema::triggerSql(), error))
            return false;
        zorvDebugLOCAL_DB(QStringLiteral("------ CREATE TRIGGER vopa_userpool"));
    }
    if (withFirstRow) {
        // Any name but the navigation table gets the badge row, so withFirstRow fits only these
        // two tables.
        const QString firstRow = QLatin1String(tableName) == QLatin1String(schema::kNavigation)
                                     ? QStringLiteral("INSERT INTO vopa_navigation (id, roomcode) VALUES (0, 'undefined')")
                                     : QStringLiteral("INSERT INTO vopa_badge (id, count) VALUES (0, 0)");
        if (!exec(firstRow, error))
            return false;
    }
    return true;
}

// The flags spare repeated checks by name: once the badge table has passed, a call with its name
// returns at once, while CHECK_ALL ignores the flags. A name outside the three does nothing.
void VopaDatabaseHelper::initNewTables(const QString& name) {
    const bool all = name == QLatin1String("CHECK_ALL");
    const bool navigation = all || (name == QLatin1String(schema::kNavigation) && !m_navigationChecked);
    const bool badge = all || (name == QLatin1String(schema::kBadge) && !m_badgeChecked);
    const bool userPool = all || (name == QLatin1String(schema::kUserPool) && !m_userPoolChecked);
    if (!navigation && !badge && !userPool)
        return;
    if (!ensureOpen()) {
        qWarning().noquote() << "initNewtables(): database is not open";
        return;
    }

    if (navigation && !issubwindow()) {
        Transaction tx(*this);
        QString error = tx.error();
        // The chain commits only after a passed check. A failed check leaves the transaction to
        // its destructor, which rolls back; the flag is then false and the next call tries again.
        m_navigationChecked = tx.ok() && checkTable(schema::kNavigation, false, true, &error) && tx.commit();
        if (!m_navigationChecked)
            qWarning().noquote() << "CREATE TABLE ERROR: " + (error.isEmpty() ? tx.error() : error);
    }
    if (badge && !issubwindow()) {
        Transaction tx(*this);
        if (!tx.ok()) {
            m_badgeChecked = false;
            zorvDebugLOCAL_DB(QStringLiteral("initializeBadgeTable(): ") + tx.error());
        } else {
            // Shares the badge transaction, so any change it makes is undone if the badge check
            // fails; its own failure is only logged.
            addNewColumn();
            QString error;
            m_badgeChecked = checkTable(schema::kBadge, false, true, &error) && tx.commit();
            if (!m_badgeChecked)
                zorvDebugLOCAL_DB(QStringLiteral("CREATE TABLE ERROR: ") + (error.isEmpty() ? tx.error() : error));
        }
    }
    // Unlike the two checks above, this one also runs in a sub-window.
    if (userPool) {
        Transaction tx(*this);
        if (!tx.ok()) {
            m_userPoolChecked = false;
            zorvDebugLOCAL_DB(QStringLiteral("initializeUserPoolTable(): ") + tx.error());
        } else {
            QString error;
            m_userPoolChecked = checkTable(schema::kUserPool, true, false, &error) && tx.commit();
            if (!m_userPoolChecked)
                zorvDebugLOCAL_DB(QStringLiteral("CREATE TABLE ERROR: ") + (error.isEmpty() ? tx.error() : error));
        }
    }
}

void VopaDatabaseHelper::addNewColumn() {
    if (issubwindow() || !ensureOpen())
        return;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(vopa_room)"))) {
        zorvDebugLOCAL_DB(QStringLiteral("addRoomStateColumn(): ") + lastError(q));
        return;
    }
    while (q.next()) {
        // Column 1 of table_info holds the column name; a match means there is nothing to add.
        if (q.value(1).toString() == QLatin1String("state"))
            return;
    }
    QString error;
    if (!exec(QStringLiteral("ALTER TABLE vopa_room ADD COLUMN state TEXT NOT NULL"), &error))
        zorvDebugLOCAL_DB(error);
}
