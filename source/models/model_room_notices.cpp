/*
 * Keeps a room's notices and last-read marks in step with the server. updateArticles is the main
 * path: it takes the newest change date from the held notices, asks for notices from that date on,
 * merges the reply into the room and drops those marked deleted. When no usable date is held, it
 * asks for the full list instead. getLatestModifyDate sorts the list it is given, and
 * updateArticles relies on that order. The shared room is changed in place, so its other holders
 * see the result.
 */
#include "models/model_room_notices.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

using ojson = nlohmann::ordered_json;

QString member(const ojson& map, const char* key) {
    // Missing and null both give the empty text, so callers can compare members without checking
    // for them first.
    const ojson* v = model_json::find(map, key);
    return model_json::absentOrNull(v) ? QString() : model_json::textOf(*v);
}

// A date text names its zone with "Z" or an offset after its time ("+09:00", "-0500", "+09").
bool hasZone(const QString& text) {
    static const QRegularExpression zone(QStringLiteral("(?:[Zz]|[+-]\\d{2}(?::?\\d{2})?)$"));
    const QString t = text.trimmed();
    // The offset must follow a time, so a bare date such as "2026-12-01" has none.
    return t.contains(QLatin1Char(':')) && zone.match(t).hasMatch();
}

// The since-mark of the held date as it was read: UTC with "Z" for a date read with a zone, the
// local time without one otherwise.
QString sinceMark(const RecordTime& time, bool withZone) {
    if (withZone)
        return time.toUtcText();
    // QDateTime keeps only milliseconds, so the finer digits are taken from this text. The date up
    // to the milliseconds fills 23 characters: in "2026-12-01 03:04:05.123456Z" the three from
    // index 23 are "456", while a text of 24 characters has none.
    QString utc = time.toUtcText();
    const QDateTime local = time.toLocalTime();
    // The local rendering keeps the microseconds of the UTC one.
    const QString micros = utc.size() > 24 ? utc.mid(23, 3) : QString();
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + micros;
}

} // namespace

QCoro::Task<QList<ojson>> getAndSetChatLastRead(RoomMainPtr room, QString msgcode) {
    const QList<ojson> info = co_await VopaPoolCentralState::instance().setChatLastRead(room->roomCode, msgcode);
    // The reply replaces the whole list, even when it is empty.
    room->lastReadInfo = info;
    if (!info.isEmpty()) {
        const ojson* members = model_json::find(info.first(), "members");
        if (members && members->is_array() && !members->empty()) {
            const QString me = VopaPoolCentralState::instance().userinfo().userCode;
            for (const ojson& m : *members)
                if (member(m, "usercode") == me) {
                    // Goes through advanceLastRead so that a late reply cannot turn the mark back:
                    // with "120" held, a reply of "118" changes nothing.
                    room->advanceLastRead(member(m, "lastread"));
                    break;
                }
        }
    }
    co_return info;
}

std::optional<RecordTime> getLatestModifyDate(QList<ojson>& list) {
    // Sorts the caller's own list, newest first. Dates are compared as text, which matches time
    // order when they share one format; a notice without a date sorts last.
    std::stable_sort(list.begin(), list.end(),
                     [](const ojson& a, const ojson& b) { return member(a, "modifydate") > member(b, "modifydate"); });
    if (list.isEmpty())
        return std::nullopt;
    // Gives none when the first text does not parse, which sends updateArticles to the full
    // request.
    return RecordTime::parse(member(list.first(), "modifydate"));
}

QCoro::Task<QList<ojson>> getRoomArticles(QString roomcode, QString modifydate) {
    QList<ojson> reply = co_await VopaPoolEndpoints::instance().getArticles(roomcode, modifydate);
    qint64 bytes = 0;
    for (const ojson& n : std::as_const(reply))
        bytes += qint64(n.dump(-1, ' ', false, ojson::error_handler_t::replace).size());
    // Three notices need two brackets and two commas, that is 3 + 1 = 4 characters.
    bytes += reply.isEmpty() ? 2 : reply.size() + 1; // the brackets and commas of the list text
    zorvDebugPrint(QStringLiteral("getRoomArticles() 📦 JSON 수신 용량: ") + QString::number(double(bytes) / 1024.0) +
                   QStringLiteral(" kb"));
    co_return reply;
}

QCoro::Task<QList<ojson>> updateArticles(RoomMainPtr room) {
    if (room->notifications.isEmpty()) {
        QList<ojson> reply = co_await getRoomArticles(room->roomCode);
        // With nothing held there is nothing to merge, so the reply becomes the list as it stands.
        room->notifications = reply;
        co_return reply;
    }
    QList<ojson> reply;
    if (const std::optional<RecordTime> latest = getLatestModifyDate(room->notifications)) {
        // getLatestModifyDate sorted the list: the first notice holds the date.
        const bool withZone = hasZone(member(room->notifications.first(), "modifydate"));
        reply = co_await getRoomArticles(room->roomCode, sinceMark(*latest, withZone));
    } else {
        reply = co_await getRoomArticles(room->roomCode);
        // A full reply shows which notices still exist, so held ones that it lacks or marks "D"
        // can go. The other branch must not do this, because a partial reply says nothing about
        // the notices it leaves out.
        QHash<QString, QString> states;
        for (const ojson& n : std::as_const(reply))
            states.insert(member(n, "articlecode"), member(n, "state"));
        room->notifications.removeIf([&](const ojson& held) {
            const auto it = states.constFind(member(held, "articlecode"));
            return it == states.constEnd() || *it == QLatin1String("D");
        });
    }
    static const char* const kTaken[] = {"roomcode",       "usercode",       "msgcode", "override",
                                         "override_images", "override_files", "override_links", "state",
                                         "insertdate",     "modifydate"};
    // Runs backwards because new notices are put at the front: a reply of A, B over a held C
    // prepends B, then A, and gives A, B, C.
    for (qsizetype i = reply.size() - 1; i >= 0; --i) {
        const ojson& n = reply.at(i);
        const QString code = member(n, "articlecode");
        auto held = std::find_if(room->notifications.begin(), room->notifications.end(),
                                 [&](const ojson& h) { return member(h, "articlecode") == code; });
        if (held == room->notifications.end()) {
            room->notifications.prepend(n);
            continue;
        }
        // Only these members are overwritten, and only when the reply has them; the held notice
        // keeps its place and its other members.
        for (const char* key : kTaken)
            if (const auto v = n.find(key); v != n.end())
                (*held)[key] = *v;
    }
    // Must follow the merge, since a held notice may have received its "D" state only just now.
    room->notifications.removeIf([](const ojson& n) { return member(n, "state") == QLatin1String("D"); });
    // A copy: GCC 12 moves from a member named in co_return.
    QList<ojson> merged = room->notifications;
    co_return merged;
}
