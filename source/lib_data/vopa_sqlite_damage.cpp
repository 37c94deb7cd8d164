// A damaged cache file: noticed where a statement or the start-up check reports it, moved aside,
// and replaced by a fresh file that the next load fills from the server again.
#include "lib_data/vopa_sqlite_db.h"

#include "lib_data/vopa_sqlite_db_internal.h"
#include "lib_data/vopa_sqlite_schema.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace schema = vopa_sqlite_schema;
using vopa_sqlite_detail::lastError;

// SQLite keeps the primary code in the low byte of an extended one: SQLITE_CORRUPT_VTAB is 267,
// and 267 & 0xff is 11, which is SQLITE_CORRUPT. Comparing the whole value would miss such
// variants.
bool vopa_sqlite_detail::isDamageResult(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Turns a damage result into one queued rebuild. Results met during a rebuild or while one is
// already queued are dropped, so a run of failing statements leads to a single rebuild.
void VopaDatabaseHelper::noteResult(int code) {
    if (!vopa_sqlite_detail::isDamageResult(code) || m_rebuilding || m_rebuildQueued)
        return;
    zorvDebugLOCAL_DB(QStringLiteral("the database file is damaged (SQLite result %1): it is rebuilt").arg(code));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Set only once an application object exists to run the call; set earlier, the return above
    // would leave it true and block later reports.
    m_rebuildQueued = true;
    // After the call that met the damage has returned: it may sit inside a transaction.
    const std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        app,
        [this, alive] {
            // The helper may be destroyed before the event loop gets here, so the token is tested
            // before any member is touched.
            if (alive.expired())
                return;
            m_rebuildQueued = false;
            rebuildDamagedFile(QStringLiteral("a statement found the file damaged"));
        },
        Qt::QueuedConnection);
}

void VopaDatabaseHelper::noteFailure(const QSqlQuery& query) {
    bool ok = false;
    // The driver gives the code as text; one that is not a number leaves ok false and is not
    // judged.
    const int code = query.lastError().nativeErrorCode().toInt(&ok);
    if (ok)
        noteResult(code);
}

void VopaDatabaseHelper::noteConnectionFailure() {
    if (m_state != State::Open && m_state != State::Opening)
        return;
    if (sqlite3* handle = nativeHandle())
        noteResult(sqlite3_extended_errcode(handle));
}

// A returned text makes checkIntegrity() rebuild the file. An empty result covers a check that
// passed, a file that could not be opened and a check that could not run.
std::optional<QString> VopaDatabaseHelper::quickCheck() {
    if (!ensureOpen())
        return std::nullopt;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        bool ok = false;
        const int code = q.lastError().nativeErrorCode().toInt(&ok);
        if (ok && vopa_sqlite_detail::isDamageResult(code))
            return lastError(q);
        // Busy or locked by another window: no verdict.
        zorvDebugLOCAL_DB(QStringLiteral("quick_check not run: ") + lastError(q));
        return std::nullopt;
    }
    if (!q.next())
        return QStringLiteral("quick_check gave no answer");
    const QString first = q.value(0).toString();
    if (first == QLatin1String("ok"))
        return std::nullopt;
    return first;
}

void VopaDatabaseHelper::checkIntegrity() {
    if (issubwindow())
        return;
    if (const std::optional<QString> fault = quickCheck()) {
        zorvDebugLOCAL_DB(QStringLiteral("quick_check: ") + *fault);
        rebuildDamagedFile(*fault);
    }
}

std::optional<VopaDbRows> VopaDatabaseHelper::readableUserRows() {
    VopaDbRows rows;
    sqlite3* handle = nativeHandle();
    if (!handle)
        return std::nullopt;
    // rebuildDamagedFile() calls this with the flag already set and openDB() may call it with the
    // flag clear, so the old value is put back and not simply false.
    const bool wasRebuilding = m_rebuilding;
    m_rebuilding = true; // a failure here is expected, not news
    sqlite3_stmt* raw = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + schema::kUser;
    // Stays false when the statement cannot be prepared, so an unreadable table gives no value,
    // while a readable table without rows gives an empty list.
    bool whole = false;
    if (sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &raw, nullptr) == SQLITE_OK) {
        const int columns = sqlite3_column_count(raw);
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            VopaDbRow row = VopaDbRow::object();
            for (int c = 0; c < columns; ++c) {
                const char* name = sqlite3_column_name(raw, c);
                switch (sqlite3_column_type(raw, c)) {
                case SQLITE_INTEGER:
                    row[name] = sqlite3_column_int64(raw, c);
                    break;
                case SQLITE_FLOAT:
                    row[name] = sqlite3_column_double(raw, c);
                    break;
                case SQLITE_NULL:
                    row[name] = nullptr;
                    break;
                default: {
                    // Text is fetched before its byte count, so the count belongs to the UTF-8
                    // form; passing it keeps zero bytes inside the value. Blobs take this path
                    // too.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                    row[name] = std::string(text ? text : "", size_t(sqlite3_column_bytes(raw, c)));
                }
                }
            }
            rows.push_back(std::move(row));
        }
        // A row read before the damage may be cut off: only a whole read counts.
        whole = rc == SQLITE_DONE;
    }
    sqlite3_finalize(raw);
    m_rebuilding = wasRebuilding;
    if (!whole)
        return std::nullopt;
    return rows;
}

void VopaDatabaseHelper::restoreUserRows(const VopaDbRows& rows) {
    if (rows.empty())
        return;
    // Into a fresh, empty table: plain inserts (the table has no key to meet on).
    const size_t written = insertBatchRawSQL(QLatin1String(schema::kUser), QStringLiteral("usercode"), rows, false, false);
    zorvDebugLOCAL_DB(QStringLiteral("the stored sign-in is kept in the fresh file (%1 of %2 rows)").arg(written).arg(rows.size()));
}

// Saves the user rows, moves the file aside and opens a new one, in that order, since the rows can
// be read only while the old connection is open. The flag m_rebuilding stays set until the rows
// are back, so failures on the way do not queue another rebuild.
VopaDatabaseHelper::Rebuild VopaDatabaseHelper::rebuildDamagedFile(const QString& reason) {
    Rebuild result;
    if (issubwindow() || m_rebuilding) {
        zorvDebugLOCAL_DB(QStringLiteral("damaged database left to the main window: ") + reason);
        return result;
    }
    if (!ensureOpen())
        return result;
    m_rebuilding = true;
    const std::optional<VopaDbRows> users = readableUserRows();
    finalizeStatements();
    m_db.close();
    // Qt wants no handle left on a connection that is removed, and openDB() adds the same name
    // again.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    result.asidePath = vopa_sqlite_detail::moveAside(m_filePath);
    if (result.asidePath.isEmpty()) {
        zorvDebugLOCAL_DB(QStringLiteral("the damaged database ") + m_filePath + QStringLiteral(" (") + reason +
                          QStringLiteral(") cannot be moved aside"));
        m_state = State::Failed;
        m_rebuilding = false;
        return result;
    }
    zorvDebugLOCAL_DB(QStringLiteral("the damaged database (") + reason + QStringLiteral(") is moved aside to ") +
                      result.asidePath + QStringLiteral("; a fresh one is made"));
    m_state = State::Closed;
    // These flags vouch for tables of the old file; the new one has to be checked afresh.
    m_navigationChecked = m_badgeChecked = m_userPoolChecked = false;
    openDB();
    if (users)
        restoreUserRows(*users);
    m_rebuilding = false;
    result.done = m_state == State::Open;
    result.signInKept = users && !users->empty();
    // A file that no longer reads may have held a sign-in; one that read held none or kept it.
    m_signInLost = !users.has_value();
    if (centralState())
        centralState()->databaseRebuilt(result.signInKept);
    return result;
}
