#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The member search of the administration page: free words, column words ("유형:학생"), AND
// (blank, tab), OR (comma, new line) and NOT ("-값").

// The column key of a column word (its first "-" removed, lower-cased); "undefined" for none.
QString getKeyByCellName(const QString& word);

// The terms of a query; every term must hold.
QStringList adminSearchTerms(const QString& query);

// The text the search field shows instead of the query, when it holds a new line or a tab.
std::optional<QString> adminSearchRewrittenField(const QString& query);

// What the row test reads of one row.
struct AdminSearchSubject {
    // The user's search text followed by the names of the row's our-rooms, lower-cased.
    QString searchTextLower;
    // The room names alone, lower-cased and trimmed.
    QString roomNamesLower;
    // The cell of a column key; none when the row has no such cell.
    std::function<std::optional<QString>(const QString& key)> cell;
};

// One alternative of a term, taken apart once per query rather than once per row.
struct AdminSearchAlternative {
    QString text;   // as typed, for the negation log
    bool column = false;
    bool negated = false;
    QString key;    // column alternatives
    QString needle; // lower-cased and trimmed
};

struct AdminSearchTerm {
    QString whole; // used when the term has no alternative
    QList<AdminSearchAlternative> alternatives;
};

// A query's terms taken apart once, to test many rows.
class AdminSearchQuery {
public:
    explicit AdminSearchQuery(const QStringList& terms);
    ~AdminSearchQuery();
    bool isEmpty() const { return m_terms.isEmpty(); }
    bool passes(const AdminSearchSubject& row, const std::function<void(const QString&)>& negationLog = {}) const;

private:
    QList<AdminSearchTerm> m_terms;
};

// True when the row satisfies every term. `negationLog` receives each negated alternative tested.
bool adminSearchRowPasses(const QStringList& terms, const AdminSearchSubject& row,
                          const std::function<void(const QString&)>& negationLog = {});
