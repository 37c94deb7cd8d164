#pragma once

#include "testserver/http_types.h"
#include "testserver/test_server.h"

#include <QDateTime>
#include <QString>

#include <string>

// Small helpers of the API routes: request fields, text of stored values, date marks.
namespace vts::routes {

inline std::string s(const QString& text) { return text.toStdString(); }

// The text of a stored value ("" when absent), numbers in decimal.
inline QString text(const ojson& row, const char* key) {
    if (!row.is_object())
        return {};
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// A modification mark: "yyyy-MM-dd HH:mm:ss.zzz" with an optional "Z"; without it, local time.
inline QDateTime mark(const QString& value) {
    QString t = value.trimmed();
    if (t.isEmpty())
        return {};
    const bool utc = t.endsWith(QLatin1Char('Z'));
    if (utc)
        t.chop(1);
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (t.size() > 23)
        t = t.left(23);
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return {};
    if (utc)
        dt.setTimeSpec(Qt::UTC);
    return dt;
}

// Whether a row changed after the asked mark (every row when no mark is given).
inline bool changedSince(const ojson& row, const QString& since, const char* key = "modifydate") {
    const QDateTime after = mark(since);
    if (!after.isValid())
        return true;
    const QDateTime changed = mark(text(row, key));
    return changed.isValid() && changed > after;
}

// Whether a row changed after a mark sent in Korea time (the UTC value plus nine hours).
inline bool changedSinceKoreaMark(const ojson& row, const QString& since, const char* key = "modifydate") {
    const QDateTime after = mark(since);
    if (!after.isValid())
        return true;
    const QDateTime changed = mark(text(row, key));
    return changed.isValid() && changed > after.addSecs(-9 * 3600);
}

inline QString nowMark() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
}

inline ojson parse(const QString& text) {
    return ojson::parse(text.toStdString(), nullptr, false);
}

inline HttpResponse gzipJson(const ojson& value) {
    HttpResponse out = HttpResponse::json(value);
    out.gzipNoHeader = true; // the service compresses its *Gzip replies without saying so
    return out;
}

// The member list of a room row ("membercodes"; older rows say "members").
inline const char* membersKey(const ojson& room) {
    return room.contains("membercodes") || !room.contains("members") ? "membercodes" : "members";
}

// Creates every table and the code counters up front: the store's members live in one vector, so
// adding a member later would move the rows that a handler is holding.
inline void prepare(TestStore& store) {
    for (const char* name : {"accounts", "groups", "users", "rooms", "messages", "tempusers", "invitecodes", "boxes",
                             "roles", "lastreads", "articles", "preferences", "devices", "mailcodes", "meal_articles",
                             "time_tables", "teacher_timetables", "extracts", "sauth_requests", "oauth_tokens",
                             "removedmemberships", "responses"})
        store.table(name);
    if (!store.data()["_counters"].is_object())
        store.data()["_counters"] = ojson::object();
    for (const char* name : {"room", "message", "article", "invite", "meal"})
        if (!store.data()["_counters"].contains(name))
            store.data()["_counters"][name] = 100000;
}

inline bool isMember(const ojson& room, const QString& usercode) {
    const auto it = room.find(membersKey(room));
    if (it == room.end() || !it->is_array())
        return false;
    for (const ojson& m : *it)
        if ((m.is_string() ? QString::fromStdString(m.get<std::string>()) : QString::fromStdString(m.dump())) == usercode)
            return true;
    return false;
}

} // namespace vts::routes
