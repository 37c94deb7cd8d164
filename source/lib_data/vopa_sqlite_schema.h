#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// The fixed schema of the local cache. Every table and column name that reaches an SQL text comes
// from here, never from a caller's data.
namespace vopa_sqlite_schema {

inline constexpr int kVersion = 261002;
inline constexpr const char* kFileName = "orvane.db";

struct Column {
    const char* name;
    const char* declaration; // type and constraints as written in CREATE TABLE
    bool integerKey;         // INTEGER PRIMARY KEY: a value that is not an integer cannot be stored
};

struct Table {
    const char* name;
    std::span<const Column> columns;
    const char* writeKey; // the key column the single-row writer looks rows up by; nullptr for none

    QString createSql(bool ifNotExists = true) const;
    bool hasColumn(const QString& column) const;
    const Column* column(const QString& name) const;
};

// In creation order.
std::span<const Table> tables();
const Table* table(const QString& name);

inline constexpr const char* kNavigation = "vopa_navigation";
inline constexpr const char* kBadge = "vopa_badge";
inline constexpr const char* kRoom = "vopa_room";
inline constexpr const char* kUser = "vopa_user";
inline constexpr const char* kMessagePool = "vopa_messagepool";
inline constexpr const char* kBoxPool = "vopa_boxpool";
inline constexpr const char* kBoxResponsePool = "vopa_boxresponsepool";
inline constexpr const char* kUserPool = "vopa_userpool";
inline constexpr const char* kSchedulePool = "vopa_schedulepool";
inline constexpr const char* kEmotionPool = "vopa_emotionpool";

QString triggerSql();

// An ORDER BY clause is accepted only as "<column of the table> ASC|DESC" (or empty: no order);
// returns the normalised clause, or nullopt when the text is anything else.
std::optional<QString> orderClause(const Table& table, const QString& order);

// "name" with inner double quotes doubled, for names read from the file's own catalogue.
QString quotedIdentifier(const QString& name);

} // namespace vopa_sqlite_schema
