#pragma once

#include "lib_data/vopa_sqlite_db.h"

#include <QSqlQuery>

// One transaction of the helper. The outermost one begins and commits; one opened while another
// is running joins it, so a batch inside the open (or a reset inside an upgrade) stays atomic.
class VopaDatabaseHelper::Transaction {
public:
    enum class Mode { Immediate, Exclusive };
    explicit Transaction(VopaDatabaseHelper& helper, Mode mode = Mode::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
    // Ends the transaction; false (and error()) when the commit failed and the work was rolled back.
    bool commit();

private:
    VopaDatabaseHelper& m_helper;
    bool m_ok = false;
    bool m_outer = false;
    bool m_done = false;
    QString m_error;
};

namespace vopa_sqlite_detail {
QString lastError(const QSqlQuery& query);
QString lastError(const QSqlDatabase& db);
// SQLITE_CORRUPT or SQLITE_NOTADB, extended codes included.
bool isDamageResult(int code);
// Keeps an unusable file under a dated name beside it, so nothing is lost and a fresh file can
// take its place. Empty when the file could not be moved.
QString moveAside(const QString& path);
} // namespace vopa_sqlite_detail
