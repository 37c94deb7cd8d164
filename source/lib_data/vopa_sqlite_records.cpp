// Record operations of the local cache: single-row writers, batch writers, queries and the
// navigation and badge rows.
#include "lib_data/vopa_sqlite_db.h"

#include "lib_data/vopa_sqlite_db_internal.h"
#include "lib_data/vopa_sqlite_schema.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <optional>

namespace schema = vopa_sqlite_schema;
using vopa_sqlite_detail::lastError;

namespace {

QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// A row value as a bound parameter; nullopt for a kind a column cannot hold (object, array).
std::optional<QVariant> toParameter(const VopaDbRow& value) {
    // The JSON kind decides the bound type. An empty optional means the value is refused, while an
    // optional holding an invalid QVariant is a legal value that binds as SQL NULL, so callers
    // have to test the optional itself.
    switch (value.type()) {
    case VopaDbRow::value_t::string:
        return QVariant(QString::fromStdString(value.get_ref<const std::string&>()));
    case VopaDbRow::value_t::number_integer:
        return QVariant(qlonglong(value.get<std::int64_t>()));
    case VopaDbRow::value_t::number_unsigned: {
        const auto v = value.get<std::uint64_t>();
        // SQLite integers are signed 64-bit. 9223372036854775807 still fits; one more would turn
        // negative in the cast below, so the value is refused instead.
        if (v > std::uint64_t(std::numeric_limits<qlonglong>::max()))
            return std::nullopt;
        return QVariant(qlonglong(v));
    }
    case VopaDbRow::value_t::number_float:
        return QVariant(value.get<double>());
    case VopaDbRow::value_t::boolean:
        // Booleans go in as the integers 1 and 0, as bindValue() stores them for the batch
        // writers, so both write paths leave the same data.
        return QVariant(value.get<bool>() ? 1 : 0);
    case VopaDbRow::value_t::null:
        return QVariant();
    default:
        return std::nullopt;
    }
}

// Names a row in log lines only. It accepts malformed rows, because it is also called for those
// writeRows() has just rejected: "?" for a row that is not an object, "null" for one without the
// key column.
QString rowKeyText(const VopaDbRow& row, const QString& keyColumn) {
    if (!row.is_object())
        return QStringLiteral("?");
    const auto it = row.find(keyColumn.toStdString());
    if (it == row.end())
        return QStringLiteral("null");
    return it->is_string() ? QString::fromStdString(it->get_ref<const std::string&>()) : vopa_debug_detail::text(*it);
}

QString placeholders(qsizetype count) {
    QString out;
    // A count of 3 gives "?, ?, ?", which is 7 characters; three per item is enough room for the
    // whole text.
    out.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        out += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return out;
}

// Checks a row map against the table: every column known, values of storable kinds.
bool rowParameters(const schema::Table& table, const VopaDbRow& values, QStringList* columns, QVariantList* params,
                   QString* error) {
    // An empty map is refused because it would leave the column list of the INSERT, or the SET
    // list of the UPDATE, empty and the SQL invalid.
    if (!values.is_object() || values.empty()) {
        *error = QStringLiteral("row is not a column map");
        return false;
    }
    for (const auto& [name, value] : values.items()) {
        const QString column = QString::fromStdString(name);
        // Column names cannot be bound as parameters and end up in the SQL text itself. Looking
        // each one up and using the schema's spelling keeps names that come from the row out of
        // the statement.
        const schema::Column* known = table.column(column);
        if (!known) {
            *error = QStringLiteral("no such column: ") + column;
            return false;
        }
        const auto parameter = toParameter(value);
        if (!parameter) {
            *error = QStringLiteral("value of column %1 is not a text or number").arg(column);
            return false;
        }
        *columns << QLatin1String(known->name);
        *params << *parameter;
    }
    // Both lists now have one entry per column in the same order. The callers rely on that: they
    // build the SQL from columns and bind params by position. After a false return the lists may
    // be partly filled and must not be used.
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Single rows

int VopaDatabaseHelper::insert(const QString& tableName, const QString& key, const VopaDbRow& values) {
    // Writes one row, updating it when the table's write key already has that value and inserting
    // it otherwise. The result differs by path: the number of rows changed after an update, the
    // new row id after an insert, and -1 on failure. For kMessagePool it reports 1 without
    // touching the database, even in a sub-window, since that test comes first.
    if (tableName == QLatin1String(schema::kMessagePool)) {
        zorvDebugLOCAL_DB(QStringLiteral("PASSED: insert vopa_messagepool debug_route:login screen after longed in (1)"));
        return 1;
    }
    if (issubwindow())
        return -1;
    const schema::Table* table = schema::table(tableName);
    QStringList columns;
    QVariantList params;
    QString error;
    if (!table) {
        zorvDebugLOCAL_DB(QStringLiteral("Error in insert transaction: no such table: ") + tableName);
        return -1;
    }
    // The row is checked before the file is opened, so a bad row costs neither an open nor a
    // transaction.
    if (!rowParameters(*table, values, &columns, &params, &error)) {
        zorvDebugLOCAL_DB(QStringLiteral("Error in insert transaction: ") + error);
        return -1;
    }
    if (!ensureOpen()) {
        zorvDebugLOCAL_DB(QStringLiteral("Error in insert transaction: database is not open"));
        return -1;
    }
    // The lookup and the write that depends on it share one transaction, so no other connection
    // can add or remove the row in between.
    Transaction tx(*this);
    if (!tx.ok()) {
        zorvDebugLOCAL_DB(QStringLiteral("Error in insert transaction: ") + tx.error());
        return -1;
    }
    const QLatin1String tableSql(table->name);
    bool exists = false;
    // The index is -1 when the table has no write key or the row does not carry it. Both cases
    // skip the lookup and go straight to the INSERT.
    const int keyIndex = table->writeKey ? int(columns.indexOf(QLatin1String(table->writeKey))) : -1;
    if (keyIndex >= 0) {
        QSqlQuery find(m_db);
        find.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(tableSql, QLatin1String(table->writeKey)));
        // The lookup uses the key value inside the row, while the UPDATE below matches on the key
        // argument. The two have to agree for the row found here to be the one updated.
        find.addBindValue(params.at(keyIndex));
        if (!find.exec()) {
            noteFailure(find);
            zorvDebugLOCAL_DB(QStringLiteral("Error in insert transaction: ") + lastError(find));
            return -1;
        }
        exists = find.next();
    }
    QSqlQuery q(m_db);
    int result = -1;
    if (exists) {
        QStringList sets;
        for (const QString& c : columns)
            sets << c + QStringLiteral(" = ?");
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                      .arg(tableSql, sets.join(QStringLiteral(", ")), QLatin1String(table->writeKey)));
        // Placeholders are positional: the SET values come first in column order, and the key for
        // the WHERE clause must be bound last.
        for (const QVariant& p : params)
            q.addBindValue(p);
        q.addBindValue(key);
        if (q.exec())
            result = q.numRowsAffected();
    } else {
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(tableSql, columns.join(QStringLiteral(", ")), placeholders(columns.size())));
        for (const QVariant& p : params)
            q.addBindValue(p);
        if (q.exec())
            result = q.lastInsertId().toInt();
    }
    // result starts at -1 and is replaced only when exec() succeeds, so this one test covers both
    // branches. An update that matched no row gives 0, which counts as success and is committed.
    if (result < 0) {
        noteFailure(q);
        zorvDebugLOCAL_DB(QStringLiteral("Error in insert transaction: ") + lastError(q));
        return -1;
    }
    if (!tx.commit()) {
        zorvDebugLOCAL_DB(QStringLiteral("Error in insert transaction: ") + tx.error());
        return -1;
    }
    // A stored user ends the lost sign-in notice. This comes after the commit, so a write that
    // failed leaves the notice standing. The string_view makes the comparison one of characters,
    // not of pointers.
    if (table->name == std::string_view(schema::kUser))
        m_signInLost = false;
    return result;
}

// Updates the user row whose usercode equals the one in values and adds no row when there is none.
// It returns the number of rows changed, so 0 means no such user and -1 means failure or a
// sub-window.
int VopaDatabaseHelper::updateUser(const VopaDbRow& values) {
    if (issubwindow())
        return -1;
    // The result is dereferenced without a test, so the schema has to keep an entry for kUser.
    const schema::Table& table = *schema::table(QLatin1String(schema::kUser));
    QStringList columns;
    QVariantList params;
    QString error;
    if (!rowParameters(table, values, &columns, &params, &error)) {
        zorvDebugLOCAL_DB(QStringLiteral("Database updateUser failed: ") + error);
        return -1;
    }
    if (!ensureOpen()) {
        zorvDebugLOCAL_DB(QStringLiteral("Database updateUser failed: database is not open"));
        return -1;
    }
    Transaction tx(*this);
    if (!tx.ok()) {
        zorvDebugLOCAL_DB(QStringLiteral("Database updateUser failed: ") + tx.error());
        return -1;
    }
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral(" = ?");
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE vopa_user SET %1 WHERE usercode = ?").arg(sets.join(QStringLiteral(", "))));
    for (const QVariant& p : params)
        q.addBindValue(p);
    const auto usercode = values.find("usercode");
    // The usercode is also among the SET columns, where it rewrites its own value. When values has
    // no usercode, NULL is bound, and since "usercode = NULL" is true for no row in SQL, nothing
    // is changed and the call returns 0.
    q.addBindValue(usercode == values.end() ? QVariant() : toParameter(*usercode).value_or(QVariant()));
    if (!q.exec()) {
        noteFailure(q);
        zorvDebugLOCAL_DB(QStringLiteral("Database updateUser failed: ") + lastError(q));
        return -1;
    }
    const int changed = q.numRowsAffected();
    if (!tx.commit()) {
        zorvDebugLOCAL_DB(QStringLiteral("Database updateUser failed: ") + tx.error());
        return -1;
    }
    return changed;
}

void VopaDatabaseHelper::deleteRecord(const QString& tableName, const QString& roomcode) {
    if (issubwindow())
        return;
    const schema::Table* table = schema::table(tableName);
    // Only tables with a roomcode column are accepted; for others the DELETE below would not even
    // prepare.
    if (!table || !table->hasColumn(QStringLiteral("roomcode"))) {
        zorvDebugLOCAL_DB(QStringLiteral("deleteRecord 실패: no room rows in table ") + tableName);
        return;
    }
    if (!ensureOpen()) {
        zorvDebugLOCAL_DB(QStringLiteral("deleteRecord 실패: database is not open"));
        return;
    }
    Transaction tx(*this);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE roomcode = ?").arg(QLatin1String(table->name)));
    q.addBindValue(roomcode);
    // The order of the tests matters: the DELETE runs only once the transaction has begun, and the
    // commit is tried only after the DELETE succeeded.
    if (!tx.ok() || !q.exec() || !tx.commit()) {
        noteFailure(q);
        // The transaction has an error text when its begin or commit failed; when that is empty,
        // the query itself was at fault and its text is logged.
        zorvDebugLOCAL_DB(QStringLiteral("deleteRecord 실패: ") +
                          (!tx.error().isEmpty() ? tx.error() : lastError(q)));
    }
}

// ---------------------------------------------------------------------------------------------
// Batches


sqlite3* VopaDatabaseHelper::nativeHandle() {
    // Asking for the handle opens the database when needed, so callers need no open of their own
    // first. nullptr stands for both a failed open and a driver without a usable handle.
    if (!ensureOpen() || !m_db.driver())
        return nullptr;
    const QVariant handle = m_db.driver()->handle();
    // The driver hands its handle over as an untyped QVariant. The type name is compared before
    // the cast, because reading another driver's handle as a sqlite3* would be undefined
    // behaviour.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // constData() points at the pointer stored inside the QVariant, hence the extra level of
    // indirection.
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Returns a prepared statement for this exact SQL text, preparing it on first use. The cache owns
// it, so callers must not finalize it, and they must not hold it across another call of this
// method, which may empty the cache.
sqlite3_stmt* VopaDatabaseHelper::cachedStatement(const std::string& sql, QString* error) {
    const QByteArray key = QByteArray::fromStdString(sql);
    // Failed preparations are not stored, so a null value here can only mean that the text is not
    // cached.
    if (sqlite3_stmt* cached = m_statements.value(key))
        return cached;
    sqlite3* handle = nativeHandle();
    if (!handle) {
        *error = QStringLiteral("database is not open");
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(handle));
        // Error text and code belong to the connection's latest call, so both are read before
        // anything else runs on the handle.
        noteResult(sqlite3_extended_errcode(handle));
        sqlite3_finalize(statement);
        return nullptr;
    }
    // Batches repeat few shapes (full statements, the remainder, single rows).
    if (m_statements.size() > 16)
        finalizeStatements();
    // The cache is emptied before this insert, so the new statement survives. With the test at
    // more than 16 it holds at most 17 statements: the 18th distinct text finds 17, clears them
    // and starts again at one.
    m_statements.insert(key, statement);
    return statement;
}

// Must run before the connection is closed, since SQLite does not fully close a connection that
// still has unfinalized statements. Every pointer that cachedStatement() has handed out is invalid
// afterwards.
void VopaDatabaseHelper::finalizeStatements() {
    for (sqlite3_stmt* statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
}

namespace {

bool bindValue(sqlite3_stmt* statement, int index, const VopaDbRow& value) {
    switch (value.type()) {
    case VopaDbRow::value_t::string: {
        // The rows outlive the statement's run.
        const std::string& text = value.get_ref<const std::string&>();
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. A cached
        // statement still holds these pointers after its run, which does no harm because the next
        // run binds every parameter again before stepping.
        return sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC) == SQLITE_OK;
    }
    case VopaDbRow::value_t::number_integer:
        return sqlite3_bind_int64(statement, index, value.get<std::int64_t>()) == SQLITE_OK;
    case VopaDbRow::value_t::number_unsigned:
        // The cast cannot wrap: writeRows() has already dropped rows with larger values through
        // storable().
        return sqlite3_bind_int64(statement, index, sqlite3_int64(value.get<std::uint64_t>())) == SQLITE_OK;
    case VopaDbRow::value_t::number_float:
        return sqlite3_bind_double(statement, index, value.get<double>()) == SQLITE_OK;
    case VopaDbRow::value_t::boolean:
        return sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0) == SQLITE_OK;
    case VopaDbRow::value_t::null:
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    default:
        return false;
    }
}

// The counterpart of toParameter() for the batch path, accepting the same kinds and range.
// Unsigned numbers are tested first because is_number() is true for them as well and would let
// values beyond the signed range through.
bool storable(const VopaDbRow& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return value.is_string() || value.is_number() || value.is_boolean() || value.is_null();
}

// Binds and runs one statement over rows[first, first + count); the error text on failure.
bool runStatement(sqlite3* handle, sqlite3_stmt* statement, const std::vector<const VopaDbRow*>& rows, size_t first,
                  size_t count, QString* error) {
    // SQLite numbers parameters from 1. They run on through the rows: with three columns, the
    // first row takes 1 to 3 and the second 4 to 6, matching the tuples in the SQL.
    int index = 1;
    for (size_t r = first; r < first + count; ++r)
        for (const auto& [name, value] : rows[r]->items())
            bindValue(statement, index++, value);
    const int rc = sqlite3_step(statement);
    // Reset at once, after a failure too: SQLite refuses new bindings on a statement that is still
    // in the middle of a run, and this one will be used again from the cache.
    sqlite3_reset(statement);
    if (rc == SQLITE_DONE)
        return true;
    *error = QString::fromUtf8(sqlite3_errmsg(handle));
    return false;
}

} // namespace

// Builds one multi-row INSERT from the first row's columns, filters the rows to that shape, and
// writes them in groups, falling back to single rows where a group fails. The caller must pass at
// least one row, since rows.front() is read, and must hold the transaction. The result counts the
// rows written and may be lower than rows.size().
size_t VopaDatabaseHelper::writeRows(const QString& tableName, const QString& keyColumn, std::span<const VopaDbRow> rows,
                                   bool upsert,
                                   const std::function<void(int rowCount, const QString& error)>& logStatementFailure) {
    const schema::Table* table = schema::table(tableName);
    if (!table) {
        logStatementFailure(int(rows.size()), QStringLiteral("no such table: ") + tableName);
        return 0;
    }
    // The key column becomes the conflict target of an upsert and so has to exist. For a plain
    // insert it serves only to name rows in the log, so an unknown name is tolerated there.
    if (upsert && !table->hasColumn(keyColumn)) {
        logStatementFailure(int(rows.size()), QStringLiteral("no such column: ") + keyColumn);
        return 0;
    }
    sqlite3* handle = nativeHandle();
    if (!handle) {
        logStatementFailure(int(rows.size()), QStringLiteral("database is not open"));
        return 0;
    }

    // The column list comes from the first row; the names written are the schema's own.
    const VopaDbRow& first = rows.front();
    // columns holds the schema's names for the SQL text; columnKeys holds the names as the first
    // row spells them, against which the later rows are compared.
    std::vector<const char*> columns;
    std::vector<std::string> columnKeys;
    if (first.is_object()) {
        for (const auto& [name, value] : first.items()) {
            const schema::Column* known = table->column(QString::fromStdString(name));
            if (!known) {
                // An unknown column in the first row refuses the whole batch, because that row
                // fixes the column list for all the others.
                logStatementFailure(int(rows.size()), QStringLiteral("no such column: ") + QString::fromStdString(name));
                return 0;
            }
            columns.push_back(known->name);
            columnKeys.push_back(name);
        }
    }
    if (columns.empty()) {
        logStatementFailure(int(rows.size()), QStringLiteral("the first row has no columns"));
        return 0;
    }
    const size_t width = columns.size();

    // For columns a and b of table t the pieces become "INSERT INTO t (a, b) VALUES " and "(?,
    // ?)"; the tuple is then repeated once per row.
    std::string head = std::string("INSERT INTO ") + table->name + " (";
    std::string tuple = "(";
    std::string conflict;
    for (size_t i = 0; i < width; ++i) {
        head += (i ? ", " : "") + std::string(columns[i]);
        tuple += i ? ", ?" : "?";
    }
    head += ") VALUES ";
    tuple += ")";
    if (upsert) {
        // ON CONFLICT needs a unique or primary key constraint on this column; without one SQLite
        // rejects the statement when it is prepared.
        conflict = std::string(" ON CONFLICT(") + table->column(keyColumn)->name + ") DO UPDATE SET ";
        // "excluded" is SQLite's name for the row that could not be inserted, so the new values
        // replace the stored ones. Columns that the batch does not carry keep what they had.
        for (size_t i = 0; i < width; ++i)
            conflict += (i ? ", " : "") + std::string(columns[i]) + " = excluded." + columns[i];
    }
    auto statementFor = [&](size_t rowCount) {
        std::string sql = head;
        sql.reserve(head.size() + rowCount * (tuple.size() + 2) + conflict.size());
        for (size_t i = 0; i < rowCount; ++i) {
            if (i)
                sql += ", ";
            sql += tuple;
        }
        return sql + conflict;
    };

    // Only rows of the first row's shape, with values a column can hold, reach a statement.
    std::vector<const VopaDbRow*> kept;
    // Pointers are kept instead of copies, as the rows can be large. The caller's rows must
    // therefore stay in place until this method returns.
    kept.reserve(rows.size());
    for (const VopaDbRow& row : rows) {
        bool good = row.is_object() && row.size() == width;
        if (good) {
            size_t i = 0;
            for (const auto& [name, value] : row.items()) {
                // Names are compared in order because values are bound by position. After a first
                // row of {id, name}, a row of {name, id} is skipped, since its values would land
                // in each other's columns.
                if (name != columnKeys[i++] || !storable(value)) {
                    good = false;
                    break;
                }
            }
        }
        if (good)
            kept.push_back(&row);
        else
            zorvDebugLOCAL_DB(QStringLiteral("skipped row %1 of %2: its columns differ from the first row or hold a "
                                             "value that is not a text or number")
                                  .arg(rowKeyText(row, keyColumn), tableName));
    }

    // With 12 columns, 999 / 12 gives 83 rows per statement and 996 parameters. A chunk of 1000
    // rows then takes 12 full statements and one of 4 rows, so just two SQL texts are prepared.
    // The lower bound of 1 keeps the loop moving for rows wider than the limit, where the division
    // gives 0.
    const size_t perStatement = std::max<size_t>(1, size_t(kMaxStatementParameters) / width);
    const size_t total = kept.size();
    size_t written = 0;
    for (size_t start = 0; start < total; start += perStatement) {
        const size_t count = std::min(perStatement, total - start);
        QString error;
        sqlite3_stmt* statement = cachedStatement(statementFor(count), &error);
        if (statement && runStatement(handle, statement, kept, start, count, &error)) {
            written += count;
            continue;
        }
        // When preparing failed, cachedStatement() has already passed its code on, so only a
        // failed run is noted here.
        if (statement)
            noteResult(sqlite3_extended_errcode(handle));
        logStatementFailure(int(rows.size()), error);
        // A statement of one row has just failed with that very row, so running it again alone
        // would gain nothing.
        if (count == 1) {
            zorvDebugLOCAL_DB(QStringLiteral("skipped row %1 of %2: %3").arg(rowKeyText(*kept[start], keyColumn), tableName, error));
            continue;
        }
        // One row that cannot be stored (a temporary code in an integer key, a null in a NOT NULL
        // column) must not cost the others: write this statement's rows one by one.
        sqlite3_stmt* single = cachedStatement(statementFor(1), &error);
        if (!single) {
            zorvDebugLOCAL_DB(QStringLiteral("skipped %1 rows of %2: %3").arg(count).arg(tableName, error));
            continue;
        }
        // When a constraint fails, SQLite undoes what that statement did and leaves the
        // transaction open. None of the group's rows is in the table at this point, so writing
        // them again one at a time cannot double any of them.
        for (size_t r = start; r < start + count; ++r) {
            if (runStatement(handle, single, kept, r, 1, &error))
                ++written;
            else
                zorvDebugLOCAL_DB(QStringLiteral("skipped row %1 of %2: %3").arg(rowKeyText(*kept[r], keyColumn), tableName, error));
        }
    }
    return written;
}

void VopaDatabaseHelper::insertBatchInChunks(const QString& table, const QString& keyColumn, const VopaDbRows& rows,
                                             const QString& /*label*/, bool updateCase, const VopaBatchOptions& options) {
    if (issubwindow() || rows.empty())
        return;
    if (!ensureOpen()) {
        zorvDebugLOCAL_DB(QStringLiteral("Database is not open."));
        return;
    }
    // The whole batch is one transaction: a crash keeps all of it or none.
    Transaction tx(*this);
    if (!tx.ok()) {
        zorvDebugLOCAL_DB(QStringLiteral("insertBatchInChunks: ") + tx.error());
        return;
    }
    const size_t total = rows.size();
    size_t written = 0;
    // 2500 rows are handed on as 1000, 1000 and 500, and the progress label then shows 40, 80 and
    // 100 percent.
    for (size_t start = 0; start < total; start += kChunkRows) {
        const size_t count = std::min<size_t>(kChunkRows, total - start);
        zorvDebugLOCAL_DB(QStringLiteral("@1 insertBatchRawSQL()"));
        // The span passes part of the vector without copying it. The Transaction opened inside
        // this call joins the one above, so no chunk is committed on its own.
        written += insertBatchRawSQL(table, keyColumn, std::span<const VopaDbRow>(rows).subspan(start, count), options.enableUpdate,
                          updateCase);
        if (options.isLoginTime && centralState()) {
            // The percentage counts rows handed over, not rows stored, so it reaches 100 even when
            // some were skipped. It is also shown before the commit below.
            const auto percent = std::lround(double(start + count) * 100.0 / double(total));
            centralState()->setProcessingLabel(options.message + QStringLiteral(" (%1%)").arg(percent));
        }
    }
    if (!tx.commit()) {
        zorvDebugLOCAL_DB(QStringLiteral("insertBatchInChunks: ") + tx.error());
        return;
    }
    zorvDebugLOCAL_DB(QStringLiteral("insertBatchInChunks: ALL_DONE %1 records").arg(written));
}

// Writes one span of rows and returns how many were stored. Called on its own it commits its own
// work; inside insertBatchInChunks() the count stays provisional until the outer transaction
// commits.
size_t VopaDatabaseHelper::insertBatchRawSQL(const QString& table, const QString& keyColumn, std::span<const VopaDbRow> rows,
                                           bool enableUpdate, bool updateCase) {
    if (issubwindow() || rows.empty())
        return 0;
    auto logFailure = [&](int rowCount, const QString& error) {
        zorvDebugLOCAL_DB(QStringLiteral("ERROR: insertBatchRawSQL() enableUpdate: %1 updateCase:%2 table: %3 uniqueColumn: "
                                         "%4 rows.length: %5\n message:%6")
                              .arg(boolText(enableUpdate), boolText(updateCase), table, keyColumn)
                              .arg(rowCount)
                              .arg(error));
    };
    if (!ensureOpen()) {
        logFailure(int(rows.size()), QStringLiteral("database is not open"));
        return 0;
    }
    Transaction tx(*this);
    if (!tx.ok()) {
        logFailure(int(rows.size()), tx.error());
        return 0;
    }
    // Either flag turns the insert into an upsert. With both false, a row that breaks a unique
    // constraint is skipped and logged, and the stored row stays as it was.
    const size_t written = writeRows(table, keyColumn, rows, enableUpdate || updateCase, logFailure);
    if (!tx.commit()) {
        logFailure(int(rows.size()), tx.error());
        // A failed commit has rolled the rows back, so the count from writeRows() no longer holds
        // and 0 is returned.
        return 0;
    }
    return written;
}

void VopaDatabaseHelper::upsertBatchRawSQL(const QString& /*label*/, const VopaDbRows& rows, const QString& table,
                                           const QString& keyColumn) {
    if (issubwindow() || rows.empty())
        return;
    if (!ensureOpen()) {
        zorvDebugLOCAL_DB(QStringLiteral("VopaDatabaseHelper.upsertBatchRawSQL() DB is Not Open!"));
        return;
    }
    auto logFailure = [&](int rowCount, const QString& error) {
        zorvDebugLOCAL_DB(QStringLiteral("ERROR: upsertBatchRawSQL() isUpdate: true table: %1 uniqueColumn: %2 rows.length: "
                                         "%3\n message: %4")
                              .arg(table, keyColumn)
                              .arg(rowCount)
                              .arg(error));
    };
    Transaction tx(*this);
    if (!tx.ok()) {
        logFailure(int(rows.size()), tx.error());
        return;
    }
    // Existing rows are updated whatever the caller, as there is no flag for it. The rows go down
    // in one call without progress reports; writeRows() still splits them to stay within the
    // parameter limit. Its count is dropped, so skipped rows show up only in the log.
    writeRows(table, keyColumn, rows, true, logFailure);
    if (!tx.commit())
        logFailure(int(rows.size()), tx.error());
}

// ---------------------------------------------------------------------------------------------
// Queries

int VopaDbRowView::index(std::string_view column) const {
    // The comparison is exact, including case, unlike SQLite's own treatment of column names.
    for (size_t c = 0; c < m_names->size(); ++c)
        if ((*m_names)[c] == column)
            return int(c);
    return -1;
}

std::optional<std::string_view> VopaDbRowView::text(std::string_view column) const {
    const int c = index(column);
    if (c < 0)
        return std::nullopt;
    const int type = sqlite3_column_type(m_statement, c);
    // The type is tested before the text is fetched, because sqlite3_column_text() converts a
    // number to text in place. Numbers thus give nullopt, while blobs are read as text, as
    // valueAt() does.
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, c));
    // The length is asked for after the text, so that it describes the UTF-8 form just produced.
    // The view points into SQLite's own memory and is overtaken by the next step.
    return std::string_view(data ? data : "", data ? size_t(sqlite3_column_bytes(m_statement, c)) : 0);
}

nlohmann::ordered_json VopaDbRowView::valueAt(int c) const {
    switch (sqlite3_column_type(m_statement, c)) {
    case SQLITE_INTEGER:
        return std::int64_t(sqlite3_column_int64(m_statement, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, c);
    case SQLITE_NULL:
        return nullptr;
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, c));
        // Copies the bytes, so unlike the view from text() this value outlives the row. The
        // explicit length keeps text with embedded zero bytes whole.
        return std::string(text ? text : "", text ? size_t(sqlite3_column_bytes(m_statement, c)) : 0);
    }
    }
}

nlohmann::ordered_json VopaDbRowView::value(std::string_view column) const {
    const int c = index(column);
    // An absent column and a stored NULL both come back as JSON null, so a misspelt name cannot be
    // told from an empty value here.
    return c < 0 ? nlohmann::ordered_json(nullptr) : valueAt(c);
}

VopaDbRow VopaDbRowView::toRow() const {
    VopaDbRow row = VopaDbRow::object();
    auto& object = row.get_ref<VopaDbRow::object_t&>();
    // An ordered_json object is a vector of pairs underneath, so the room for all columns can be
    // reserved once instead of growing with each one.
    object.reserve(m_names->size());
    for (size_t c = 0; c < m_names->size(); ++c)
        object.emplace((*m_names)[c], valueAt(int(c)));
    return row;
}

bool VopaDatabaseHelper::forEachRow(const QString& tableName, const QString& order,
                                    const std::function<void(const VopaDbRowView&)>& visit) {
    const schema::Table* table = schema::table(tableName);
    if (!table) {
        zorvDebugLOCAL_DB(QStringLiteral("ERROR queryAllRows() failed: no such table: ") + tableName);
        return false;
    }
    const auto clause = schema::orderClause(*table, order);
    // The order text becomes part of the SQL, so only what orderClause() recognises gets through.
    // No value means unsupported and fails the call; an empty clause means no ORDER BY.
    if (!clause) {
        zorvDebugLOCAL_DB(QStringLiteral("ERROR queryAllRows() failed: unsupported order: ") + order);
        return false;
    }
    if (!ensureOpen()) {
        zorvDebugLOCAL_DB(QStringLiteral("ERROR queryAllRows() failed: database is not open"));
        return false;
    }
    sqlite3* handle = nativeHandle();
    if (!handle) {
        zorvDebugLOCAL_DB(QStringLiteral("ERROR queryAllRows() failed: database is not open"));
        return false;
    }
    std::string sql = std::string("SELECT * FROM ") + table->name;
    if (!clause->isEmpty())
        sql += " ORDER BY " + clause->toStdString();
    // This statement stays outside m_statements. A visitor that writes a batch can make the cache
    // drop its statements, and this one must survive while it is being stepped.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        // The rebuild this may lead to is only queued, so the handle is still valid for the error
        // text on the next line.
        noteResult(sqlite3_extended_errcode(handle));
        zorvDebugLOCAL_DB(QStringLiteral("ERROR queryAllRows() failed: ") + QString::fromUtf8(sqlite3_errmsg(handle)));
        sqlite3_finalize(raw);
        return false;
    }
    // Finalized on every way out, a visitor that throws included.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    const int columnCount = sqlite3_column_count(raw);
    std::vector<std::string> names;
    names.reserve(size_t(columnCount));
    // The names are copied into strings because SQLite owns the originals and may release them
    // when the statement is prepared anew.
    for (int c = 0; c < columnCount; ++c)
        names.emplace_back(sqlite3_column_name(raw, c));
    // One view serves the whole read. It holds no row of its own and reads whichever row the
    // statement stands on, so each step changes what it shows.
    const VopaDbRowView view(raw, names);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        visit(view);
    // The loop also ends on an error, for instance halfway through a damaged file. Rows visited by
    // then cannot be taken back, so the caller has to discard them on false if it needs a complete
    // read.
    if (rc != SQLITE_DONE) {
        noteResult(rc);
        zorvDebugLOCAL_DB(QStringLiteral("ERROR queryAllRows() failed: ") + QString::fromUtf8(sqlite3_errmsg(handle)));
        return false;
    }
    return true;
}

// Collects the rows of forEachRow() and throws away a partial result, so the caller gets the whole
// table or nothing. An empty table and a failed read look the same here; only the log tells them
// apart.
VopaDbRows VopaDatabaseHelper::queryAllRows(const QString& tableName, const QString& order) {
    VopaDbRows rows;
    if (!forEachRow(tableName, order, [&rows](const VopaDbRowView& row) { rows.push_back(row.toRow()); }))
        rows.clear();
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Navigation request and badge count

void VopaDatabaseHelper::setNaviCode(const QString& text) {
    if (issubwindow())
        return;
    setNaviCodeForBackground(text);
}

// Does the same write as setNaviCode() but without the sub-window test, so a call from a
// sub-window is carried out.
void VopaDatabaseHelper::setNaviCodeForBackground(const QString& text) {
    // The write below is an UPDATE and changes nothing when the row with id 0 is missing, so the
    // table is seen to first.
    initNewTables(QLatin1String(schema::kNavigation));
    if (!ensureOpen())
        return;
    Transaction tx(*this);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE vopa_navigation SET roomcode = ? WHERE id = 0"));
    q.addBindValue(text);
    if (!tx.ok() || !q.exec() || !tx.commit()) {
        noteFailure(q);
        zorvDebugLOCAL_DB(QStringLiteral("setNaviCode() failed: ") + (!tx.error().isEmpty() ? tx.error() : lastError(q)));
        return;
    }
    qInfo().noquote() << "setNaviCode() recored()";
}

QString VopaDatabaseHelper::getNaviCode() {
    if (issubwindow())
        return {};
    initNewTables(QLatin1String(schema::kNavigation));
    if (!ensureOpen())
        return {};
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT roomcode FROM vopa_navigation WHERE id = ?"));
    q.addBindValue(0);
    if (!q.exec()) {
        noteFailure(q);
        zorvDebugLOCAL_DB(QStringLiteral("getNaviCode() failed: ") + lastError(q));
        return {};
    }
    // A missing row and a NULL code both give an empty string, as do a failed query and a
    // sub-window.
    if (!q.next() || q.isNull(0))
        return {};
    return q.value(0).toString();
}

void VopaDatabaseHelper::setBadgeCount(int count) {
    if (issubwindow() || !ensureOpen())
        return;
    Transaction tx(*this);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE vopa_badge SET count = ? WHERE id = 0"));
    // The count is bound as text, and getBadgeCount() parses it back from text.
    q.addBindValue(QString::number(count));
    if (!tx.ok() || !q.exec() || !tx.commit()) {
        noteFailure(q);
        zorvDebugLOCAL_DB(QStringLiteral("setBadgeCount() failed: ") + (!tx.error().isEmpty() ? tx.error() : lastError(q)));
    }
}

// Has no sub-window test, so the count can be read there although setBadgeCount() does nothing in
// one. -1 means it could not be read: no open database, a failed query, no row or a NULL.
int VopaDatabaseHelper::getBadgeCount() {
    if (!ensureOpen())
        return -1;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT count FROM vopa_badge WHERE id = 0"))) {
        noteFailure(q);
        zorvDebugLOCAL_DB(QStringLiteral("getBadgeCount() failed: ") + lastError(q));
        return -1;
    }
    if (!q.next() || q.isNull(0))
        return -1;
    bool ok = false;
    const int count = q.value(0).toString().toInt(&ok);
    // Text that is not a number and negative counts both become 0: "7" gives 7, while "-5" and
    // "abc" give 0.
    return ok && count > 0 ? count : 0;
}

void VopaDatabaseHelper::printDatabaseInfo() {
    if (!ensureOpen())
        return;
    QString rule;
    for (int i = 0; i < 35; ++i)
        rule += QStringLiteral("- ");
    zorvDebugLOCAL_DB(rule);
    {
        QSqlQuery q(m_db);
        const int version = q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : 0;
        zorvDebugLOCAL_DB(QStringLiteral("📌 Database Version: %1").arg(version));
    }
    QSqlQuery names(m_db);
    // The names are read once from front to back, so the query need not keep earlier rows in
    // memory.
    names.setForwardOnly(true);
    if (names.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%';"))) {
        while (names.next()) {
            const QString name = names.value(0).toString();
            // Each table gets its own query object, because reusing the outer one would end the
            // walk over the names. A count that fails is printed as 0.
            QSqlQuery count(m_db);
            // The name comes from the file's catalogue, so it is quoted as an identifier.
            const qlonglong rows = count.exec(QStringLiteral("SELECT COUNT(*) FROM ") + vopa_sqlite_schema::quotedIdentifier(name)) &&
                                           count.next()
                                       ? count.value(0).toLongLong()
                                       : 0;
            zorvDebugLOCAL_DB(QStringLiteral("📂 Table: %1 — 총 %2개 레코드").arg(name).arg(rows));
        }
    }
    zorvDebugLOCAL_DB(rule);
}
