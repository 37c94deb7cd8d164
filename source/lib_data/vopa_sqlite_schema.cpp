/*
 * Holds the column lists of the local SQLite cache as compile-time arrays and builds the SQL texts
 * that need its table and column names. The table list points into those arrays, and createSql,
 * the column lookup and the ORDER BY check read the same entries, so a column added to an array
 * joins the CREATE TABLE text and becomes sortable at once. Lookups by name return pointers into
 * static data, or nullptr for an unknown name. Nothing here opens a database.
 */
#include "lib_data/vopa_sqlite_schema.h"

#include <array>

namespace vopa_sqlite_schema {
namespace {

constexpr std::array kNavigationColumns{
    Column{"id", "INTEGER PRIMARY KEY", true},
    Column{"roomcode", "TEXT NOT NULL", false},
};
constexpr std::array kBadgeColumns{
    Column{"id", "INTEGER PRIMARY KEY", true},
    Column{"count", "INTEGER NOT NULL", false},
};
constexpr std::array kRoomColumns{
    Column{"roomcode", "INTEGER PRIMARY KEY", true}, Column{"type", "TEXT NOT NULL", false},
    Column{"lastread", "TEXT NOT NULL", false},      Column{"data", "TEXT NOT NULL", false},
    Column{"state", "TEXT NOT NULL", false},
};
constexpr std::array kUserColumns{
    Column{"usercode", "TEXT NOT NULL", false},
    Column{"data", "TEXT NOT NULL", false},
};
constexpr std::array kMessageColumns{
    Column{"msgcode", "INTEGER PRIMARY KEY", true},
    Column{"roomcode", "TEXT NOT NULL", false},
    Column{"type", "TEXT NOT NULL", false},
    Column{"data", "TEXT NOT NULL", false},
};
constexpr std::array kBoxColumns{
    Column{"boxcode", "INTEGER PRIMARY KEY", true}, Column{"groupcode", "TEXT NOT NULL", false},
    Column{"usercode", "TEXT NOT NULL", false},     Column{"type", "TEXT NOT NULL", false},
    Column{"data", "TEXT NOT NULL", false},
};
constexpr std::array kBoxResponseColumns{
    Column{"responsecode", "INTEGER PRIMARY KEY", true}, Column{"boxcode", "INTEGER NOT NULL", false},
    Column{"groupcode", "TEXT NOT NULL", false},         Column{"usercode", "TEXT NOT NULL", false},
    Column{"data", "TEXT NOT NULL", false},
};
constexpr std::array kUserPoolColumns{
    Column{"usercode", "TEXT NOT NULL", false},
    Column{"data", "TEXT NOT NULL", false},
    Column{"insertDate", "DATETIME DEFAULT CURRENT_TIMESTAMP", false},
    Column{"modifyDate", "DATETIME DEFAULT CURRENT_TIMESTAMP", false},
};
constexpr std::array kScheduleColumns{
    Column{"code", "INTEGER PRIMARY KEY", true},
    Column{"data", "TEXT NOT NULL", false},
    Column{"modifydate", "DATETIME DEFAULT CURRENT_TIMESTAMP", false},
};
constexpr std::array kEmotionColumns{
    Column{"code", "INTEGER PRIMARY KEY", true},
    Column{"data", "TEXT NOT NULL", false},
    Column{"modifydate", "DATETIME DEFAULT CURRENT_TIMESTAMP", false},
};

// Each Table views its columns through a span, so the arrays must have static storage. Where the
// last value names usercode, that column is plain TEXT without a UNIQUE constraint, so SQLite
// itself does not refuse a second row with the same usercode.
const std::array kTables{
    Table{kNavigation, kNavigationColumns, nullptr},
    Table{kBadge, kBadgeColumns, nullptr},
    Table{kRoom, kRoomColumns, "roomcode"},
    Table{kUser, kUserColumns, "usercode"},
    Table{kMessagePool, kMessageColumns, nullptr},
    Table{kBoxPool, kBoxColumns, "boxcode"},
    Table{kBoxResponsePool, kBoxResponseColumns, "responsecode"},
    Table{kUserPool, kUserPoolColumns, "usercode"},
    Table{kSchedulePool, kScheduleColumns, nullptr},
    Table{kEmotionPool, kEmotionColumns, nullptr},
};

} // namespace

// Columns are joined in array order, for example CREATE TABLE IF NOT EXISTS vopa_badge (id INTEGER
// PRIMARY KEY, count INTEGER NOT NULL).
QString Table::createSql(bool ifNotExists) const {
    QStringList parts;
    for (const Column& c : columns)
        parts << QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.declaration);
    return QStringLiteral("CREATE TABLE %1%2 (%3)")
        .arg(ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(), QLatin1String(name),
             parts.join(QStringLiteral(", ")));
}

bool Table::hasColumn(const QString& name) const { return column(name) != nullptr; }

// The match is exact and case-sensitive, although SQLite ignores case in names: insertDate is
// found in vopa_userpool, insertdate is not.
const Column* Table::column(const QString& wanted) const {
    for (const Column& c : columns)
        if (wanted == QLatin1String(c.name))
            return &c;
    return nullptr;
}

std::span<const Table> tables() { return kTables; }

const Table* table(const QString& name) {
    for (const Table& t : kTables)
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

// The text has no IF NOT EXISTS, so running it where the trigger already exists fails. The inner
// UPDATE does not fire the trigger again unless recursive_triggers is switched on.
QString triggerSql() {
    return QStringLiteral("CREATE TRIGGER update_modifyDate AFTER UPDATE ON vopa_userpool FOR EACH ROW "
                          "BEGIN UPDATE vopa_userpool SET modifyDate = CURRENT_TIMESTAMP "
                          "WHERE userCode = OLD.userCode; END");
}

std::optional<QString> orderClause(const Table& table, const QString& order) {
    const QString trimmed = order.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Runs of spaces collapse: "code   desc" gives two words and ends as "code DESC", while "code
    // desc, data" gives three and is refused.
    const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() > 2)
        return std::nullopt;
    const Column* column = table.column(words.first());
    if (!column)
        return std::nullopt;
    QString direction = QStringLiteral("ASC");
    if (words.size() == 2) {
        direction = words.at(1).toUpper();
        if (direction != QLatin1String("ASC") && direction != QLatin1String("DESC"))
            return std::nullopt;
    }
    // The name is taken from the schema entry and the direction can only be ASC or DESC here, so
    // no other text from the caller reaches the SQL.
    return QLatin1String(column->name) + QLatin1Char(' ') + direction;
}

QString quotedIdentifier(const QString& name) {
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

} // namespace vopa_sqlite_schema
