/*
 * Keeps one in-memory pool of schedules in step with the local table and the server. A sync loads
 * the table into the pool, takes the newest known modification time and asks the server for what
 * changed since. The answer passes through readAll and mergeAndStore, which merges it into the
 * pool by id and writes the merged records back; new and changed schedules end in the same two
 * steps. The queries read only the pool and leave out deleted schedules, which stay pooled as
 * marks. After each server await the store's own existence is checked before its members are used.
 */
#include "library_statusManager/provider/vopaScheduleProvider.h"

#include "lib_data/http_helpers/http_schedule_helper.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"
#include "platform/vopa_clock.h"
#include "simplelogin_service/simplelogin_process_module.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

const QString kTable = QStringLiteral("vopa_schedulepool");
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Gates the queries and the newest modification time alike. Records of other parent types are
// still pooled and written, but no query here returns them.
bool isChat(const VopaSchedule& s) { return s.parentType == QLatin1String("CHAT"); }

QString timeText(const std::optional<VopaScheduleTime>& t) { return t ? t->toIso() : QStringLiteral("null"); }

QString listText(const QList<VopaSchedulePtr>& list) {
    Json out = Json::array();
    for (const VopaSchedulePtr& s : list)
        out.push_back(s->toJson());
    return model_json::fromUtf8(model_json::dump(out));
}

// Oldest first; records without a modification time before all others.
bool olderThan(const VopaSchedulePtr& a, const VopaSchedulePtr& b) {
    // A missing time sorts first and two missing times count as equal, which keeps the ordering
    // valid for a sort; the dereference below is reached only with both times set.
    if (!a->updatedAt || !b->updatedAt)
        return !a->updatedAt && b->updatedAt;
    return *a->updatedAt < *b->updatedAt;
}

QList<VopaSchedulePtr> byStart(QList<VopaSchedulePtr> list) {
    // Stable, so schedules with the same start keep their pool order. The parameter is a list of
    // its own, so sorting it does not reorder the pool.
    std::stable_sort(list.begin(), list.end(),
                     [](const VopaSchedulePtr& a, const VopaSchedulePtr& b) { return a->start < b->start; });
    return list;
}

} // namespace

SCHEDULE_INTERFACE_PROVIDER& SCHEDULE_INTERFACE_PROVIDER::instance() {
    // Made on first use and never deleted, so the raw pointer captured by the reset callback stays
    // valid. Registering inside the initializer makes it happen once.
    static SCHEDULE_INTERFACE_PROVIDER* store = [] {
        auto* made = new SCHEDULE_INTERFACE_PROVIDER();
        // Every reset empties the pool with the central lists.
        simplelogin_process_module::registerPoolReset(simplelogin_process_module::PoolReset::schedulePool, made,
                                                      [made] { made->clearPool(); });
        return made;
    }();
    return *store;
}

SCHEDULE_INTERFACE_PROVIDER::SCHEDULE_INTERFACE_PROVIDER(VopaDatabaseHelper* db, QObject* parent)
    : QObject(parent), m_db(db) {}

VopaDatabaseHelper* SCHEDULE_INTERFACE_PROVIDER::db() const {
    // Resolved at each use, so a helper that the central state receives after this store was made
    // is still found.
    return m_db ? m_db : VOPA_INTERFACE_INSTANCE.databaseHelper;
}

void SCHEDULE_INTERFACE_PROVIDER::clearPool() {
    // Both lists must go together: an empty localSchedules is what lets
    // initSchedulePoolFromLocalDB read again. The table's rows are not touched.
    schedulePool.clear();
    localSchedules.clear();
    emit changed();
}

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::initSchedulePoolFromLocalDB() {
    // A filled list means the table was read. After an empty table, or one without a readable row,
    // it stays empty and the next sync tries again.
    if (!localSchedules.isEmpty())
        co_return;
    VopaDatabaseHelper* helper = db();
    if (!helper) {
        zorvDebugSCHEDULE(QStringLiteral("initSchedulePoolFromLocalDB() ERROR: no database helper"));
        co_return;
    }
    const VopaDbRows rows = helper->queryAllRows(kTable, QStringLiteral("code ASC"));
    if (rows.empty())
        co_return;
    QList<VopaSchedulePtr> read;
    for (const VopaDbRow& row : rows) {
        const auto it = row.find("data");
        if (it == row.end() || it->is_null())
            continue;
        // Preset for data that does not decode; when decoding works, fromJsonShared can put its
        // own reason here.
        QString error = QStringLiteral("the row is not JSON");
        const std::optional<Json> json = it->is_string() ? model_json::decode(it->get<std::string>()) : std::nullopt;
        VopaSchedulePtr s = json ? VopaSchedule::fromJsonShared(*json, &error) : nullptr;
        if (!s) {
            // One unreadable row never costs the others.
            zorvDebugSCHEDULE(QStringLiteral("initSchedulePoolFromLocalDB() ERROR: row ") +
                              model_json::textOf(row.value("code", Json())) + QStringLiteral(" skipped: ") + error);
            continue;
        }
        read.append(std::move(s));
    }
    // The rows arrive ordered by code, and the stable sort keeps that order among equal or missing
    // times.
    std::stable_sort(read.begin(), read.end(), olderThan);

    // What the pool already holds stays (screens hold those objects): a row of a held id is merged
    // into it when it is newer, other rows join the pool ahead of the records merged before.
    QHash<qint64, VopaSchedulePtr> held;
    // A record without an id cannot be matched to a row, so it is not indexed; the loop that
    // rebuilds the pool still carries it over.
    for (const VopaSchedulePtr& s : std::as_const(schedulePool))
        if (s->id)
            held.insert(*s->id, s);
    QList<VopaSchedulePtr> local;
    for (const VopaSchedulePtr& s : std::as_const(read)) {
        const VopaSchedulePtr pooled = s->id ? held.take(*s->id) : nullptr;
        // The held record wins unless the row is strictly newer. Held at 10:00, a row of 09:00, of
        // 10:00 or without a time changes nothing, while a row of 11:00 goes on to setData. A held
        // record without a time takes the row.
        if (pooled && pooled->updatedAt && (!s->updatedAt || !(*pooled->updatedAt < *s->updatedAt))) {
            local.append(pooled);
        } else if (pooled) {
            pooled->setData(*s);
            local.append(pooled);
        } else {
            local.append(s);
        }
    }
    // With A (id 1) and B (no id) in the pool and rows for ids 1 and 2, `local` holds A and the
    // new record 2 in the order of their rows, and the pool becomes those two followed by B.
    QList<VopaSchedulePtr> pool = local;
    for (const VopaSchedulePtr& s : std::as_const(schedulePool))
        if (!pool.contains(s))
            pool.append(s);
    localSchedules = local;
    schedulePool = pool;
}

QList<VopaSchedulePtr> SCHEDULE_INTERFACE_PROVIDER::readAll(const QList<Json>& maps, const QString& operation) const {
    QList<VopaSchedulePtr> out;
    for (const Json& map : maps) {
        QString error;
        VopaSchedulePtr s = VopaSchedule::fromJsonShared(map, &error);
        if (!s) {
            // One bad record is left out; the others still arrive.
            zorvDebugSCHEDULE(operation + QStringLiteral("() ERROR: a schedule was skipped: ") + error + QLatin1Char(' ') +
                              model_json::fromUtf8(model_json::dump(map)));
            continue;
        }
        out.append(std::move(s));
    }
    return out;
}

QList<VopaSchedulePtr> SCHEDULE_INTERFACE_PROVIDER::mergeAndStore(const QList<VopaSchedulePtr>& records) {
    // The pool's objects are written, not `records`, so each row holds the state after the merge.
    // An empty list still emits changed() but writes nothing.
    const QList<VopaSchedulePtr> pooled = updateOrAdd(records);
    recordVopaSchedule(pooled);
    return pooled;
}

QCoro::Task<QList<VopaSchedulePtr>> SCHEDULE_INTERFACE_PROVIDER::getChatSchedules2(QString usercode) {
    // The request can outlast this object. The guard turns null on destruction, and the merge
    // after the await must not run then.
    QPointer<SCHEDULE_INTERFACE_PROVIDER> self(this);
    // Has to finish before the time is taken: with a pool still empty, the request would carry no
    // modification time although the table knows one.
    co_await initSchedulePoolFromLocalDB();
    const std::optional<VopaScheduleTime> latest = _findLatestUpdatedAt();
    zorvDebugSCHEDULE(QStringLiteral("getChatSchedules2() 확인된 최근 스케쥴 업데이트 시간: ") + timeText(latest));
    const HttpScheduleHelper helper;
    const std::optional<QList<Json>> maps = co_await helper.getChatSchedules2(latest, usercode);
    if (!self)
        co_return {};
    // No value is a failed read and leaves the pool alone; an empty list is a proper answer and
    // still goes through the merge.
    if (!maps) {
        zorvDebugSCHEDULE(QStringLiteral("getChatSchedules2() ERROR: the server's schedules could not be read"));
        co_return {};
    }
    const QList<VopaSchedulePtr> fetched = readAll(*maps, QStringLiteral("getChatSchedules2"));
    zorvDebugSCHEDULE(QStringLiteral("getChatSchedules2() 가져온 스케쥴: ") + listText(fetched));
    co_return mergeAndStore(fetched);
}

QCoro::Task<QList<VopaSchedulePtr>> SCHEDULE_INTERFACE_PROVIDER::getSchedules(std::optional<qint64> roomcode) {
    QPointer<SCHEDULE_INTERFACE_PROVIDER> self(this);
    co_await initSchedulePoolFromLocalDB();
    // The time is the room's own. If room 7 was last changed at 09:00 and room 8 at 12:00, asking
    // for room 7 from 12:00 would miss its change of 10:00.
    const std::optional<VopaScheduleTime> latest = _findLatestUpdatedAt(roomcode);
    zorvDebugSCHEDULE(QStringLiteral("확인된 최근 스케쥴 업데이트 시간: ") + timeText(latest));
    const HttpScheduleHelper helper;
    const std::optional<QList<Json>> maps = co_await helper.getSchedules(roomcode, latest);
    if (!self)
        co_return {};
    if (!maps) {
        zorvDebugSCHEDULE(QStringLiteral("getSchedules() ERROR: the server's schedules could not be read"));
        co_return {};
    }
    const QList<VopaSchedulePtr> fetched = readAll(*maps, QStringLiteral("getSchedules"));
    zorvDebugSCHEDULE(QStringLiteral("가져온 스케쥴: ") + listText(fetched));
    co_return mergeAndStore(fetched);
}

QCoro::Task<QList<VopaSchedulePtr>> SCHEDULE_INTERFACE_PROVIDER::setSchedules(std::optional<qint64> originCode,
                                                                            std::optional<qint64> parentCode,
                                                                            QList<VopaSchedulePtr> schedules,
                                                                            QString usercode) {
    QPointer<SCHEDULE_INTERFACE_PROVIDER> self(this);
    const HttpScheduleHelper helper;
    // Nothing is merged ahead of the answer, so a refused or failed request leaves no trace in the
    // pool or the table.
    const std::optional<QList<Json>> maps = co_await helper.setSchedules(originCode, parentCode, schedules, usercode);
    if (!self || !maps)
        co_return {};
    co_return mergeAndStore(readAll(*maps, QStringLiteral("setSchedules")));
}

QCoro::Task<QList<VopaSchedulePtr>> SCHEDULE_INTERFACE_PROVIDER::updateSchedule(qint64 id, VopaSchedulePtr schedule) {
    QPointer<SCHEDULE_INTERFACE_PROVIDER> self(this);
    const HttpScheduleHelper helper;
    const std::optional<QList<Json>> maps = co_await helper.updateSchedule(id, schedule);
    if (!self || !maps)
        co_return {};
    co_return mergeAndStore(readAll(*maps, QStringLiteral("updateSchedule")));
}

// Compares no modification times, unlike the table load: an incoming record overwrites the held
// one. Null entries are dropped, so the result can be shorter than the input.
QList<VopaSchedulePtr> SCHEDULE_INTERFACE_PROVIDER::updateOrAdd(const QList<VopaSchedulePtr>& list) {
    QList<VopaSchedulePtr> out;
    for (const VopaSchedulePtr& incoming : list) {
        if (!incoming)
            continue;
        // Searches the pool as it grows, so a second incoming record with the same id merges into
        // the first and the result names that object twice. A record without an id is appended
        // each time.
        auto it = incoming->id ? std::find_if(schedulePool.begin(), schedulePool.end(),
                                              [&](const VopaSchedulePtr& s) { return s->id == incoming->id; })
                               : schedulePool.end();
        if (it == schedulePool.end()) {
            schedulePool.append(incoming);
            out.append(incoming);
            continue;
        }
        (*it)->setData(*incoming);
        zorvDebugSCHEDULE(QStringLiteral("스케쥴 변경된 상태 체크: ") +
                          model_json::fromUtf8(model_json::dump((*it)->toJson())));
        out.append(*it);
    }
    // Emitted once per batch, when the pool holds all its records. In mergeAndStore this comes
    // before the table is written, so directly connected listeners should read the pool, not the
    // table.
    emit changed();
    return out;
}

void SCHEDULE_INTERFACE_PROVIDER::recordVopaSchedule(const QList<VopaSchedulePtr>& list) {
    VopaDbRows rows;
    for (const VopaSchedulePtr& s : list) {
        // The id is the row's key; a schedule without one would get a made-up key from SQLite.
        if (!s->id)
            continue;
        VopaDbRow row = VopaDbRow::object();
        row["code"] = *s->id;
        // This is the text initSchedulePoolFromLocalDB decodes again. The upsert is keyed on
        // `code`, so a later write for the same id takes the place of the earlier row.
        row["data"] = model_json::dump(s->toJson());
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return;
    if (VopaDatabaseHelper* helper = db())
        helper->upsertBatchRawSQL(QStringLiteral("recordVopaSchedule.upsertBatchRawSQL(null)"), rows, kTable,
                                  QStringLiteral("code"));
}

std::optional<VopaScheduleTime> SCHEDULE_INTERFACE_PROVIDER::_findLatestUpdatedAt(std::optional<qint64> originCode) const {
    std::optional<VopaScheduleTime> latest;
    // Deleted schedules count too. If the newest change is a deletion at 12:00 and it were left
    // out, the next sync would ask from an older time and fetch that deletion again.
    for (const VopaSchedulePtr& s : schedulePool)
        if (isChat(*s) && (!originCode || s->originCode == originCode) && s->updatedAt &&
            (!latest || *latest < *s->updatedAt))
            latest = s->updatedAt;
    return latest;
}

QList<VopaSchedulePtr> SCHEDULE_INTERFACE_PROVIDER::get_ChatSchedules(const QString& roomcode,
                                                                      const QString& msgcode) const {
    const std::optional<qint64> room = VopaSchedule::codeNumber(roomcode);
    const std::optional<qint64> message = VopaSchedule::codeNumber(msgcode);
    QList<VopaSchedulePtr> out;
    // A room code that gives no number compares equal only to schedules that have no origin code
    // themselves; it does not widen the search to all rooms.
    for (const VopaSchedulePtr& s : schedulePool)
        if (!s->isDeleted && isChat(*s) && s->originCode == room && s->parentCode == message)
            out.append(s);
    return out;
}

QList<VopaSchedulePtr> SCHEDULE_INTERFACE_PROVIDER::get_Room_ChatSchedules(const QString& roomcode) const {
    const std::optional<qint64> room = VopaSchedule::codeNumber(roomcode);
    QList<VopaSchedulePtr> out;
    for (const VopaSchedulePtr& s : schedulePool)
        if (!s->isDeleted && isChat(*s) && s->originCode == room)
            out.append(s);
    return out;
}

QList<VopaSchedulePtr> SCHEDULE_INTERFACE_PROVIDER::majorSchedules(bool oneRoom, std::optional<qint64> room,
                                                                   int windowDays, bool withEndedToday) const {
    const QDateTime today(VopaClock::instance().now().toLocalTime().date(), QTime(0, 0));
    // With today May 1 and a window of 5, the limit below is May 7 at midnight, so starts from May
    // 2 to May 6 fall inside.
    const qint64 t = today.toMSecsSinceEpoch();
    // The day after the window's last day.
    const qint64 limit = t + qint64(windowDays) * kDayMs + kDayMs;
    // Cuts a time down to its local midnight, so the window counts calendar days: a start at 23:30
    // on its last day still belongs to it.
    const auto dayMs = [](const QDateTime& v) { return QDateTime(v.toLocalTime().date(), QTime(0, 0)).toMSecsSinceEpoch(); };
    QList<VopaSchedulePtr> out;
    for (const VopaSchedulePtr& s : schedulePool) {
        if (s->isDeleted || !isChat(*s) || (oneRoom && s->originCode != room))
            continue;
        const qint64 startDay = dayMs(s->start.value);
        // `startDay > t` keeps today out of the upcoming test, leaving it to the tests before. An
        // ongoing schedule needs an end day before the limit; one without an end does not qualify
        // through that test.
        const bool major = s->_checkIsTodaySchedule() || (withEndedToday && s->_checkIsTodayTerminatedSchedule()) ||
                           (s->_checkIsUpcomingSchedule() && startDay > t && startDay < limit) ||
                           (s->_isOngoingOnToday() && s->end && dayMs(s->end->value) < limit);
        if (major)
            out.append(s);
    }
    return byStart(out);
}

QList<VopaSchedulePtr> SCHEDULE_INTERFACE_PROVIDER::get_ChatMajorSchedules() const {
    // Passing true adds what _checkIsTodayTerminatedSchedule accepts; the room list below passes
    // false and so skips that test.
    return majorSchedules(false, std::nullopt, 5, true);
}

QList<VopaSchedulePtr> SCHEDULE_INTERFACE_PROVIDER::get_Room_ChatMajorSchedules(const QString& roomcode) const {
    return majorSchedules(true, VopaSchedule::codeNumber(roomcode), 2, false);
}
