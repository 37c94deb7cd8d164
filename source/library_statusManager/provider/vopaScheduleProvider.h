#pragma once

#include "schedule_service/model_vopa_schedule.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

class VopaDatabaseHelper;

// The one store of schedules: every schedule the client knows (deleted ones included, as marks), kept
// in vopa_schedulepool and brought up to date from the server by modification time. Every merge
// notifies through `changed()`; the screens list schedules through the queries.
class SCHEDULE_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static SCHEDULE_INTERFACE_PROVIDER& instance();

    // A store of its own (tests); the database null means the central state's helper.
    explicit SCHEDULE_INTERFACE_PROVIDER(VopaDatabaseHelper* db = nullptr, QObject* parent = nullptr);

    QList<VopaSchedulePtr> schedulePool;
    // The records last read from the table (the same objects the pool holds).
    QList<VopaSchedulePtr> localSchedules;

    // Reads the table while nothing was read from it yet; merges its rows into the pool by id.
    QCoro::Task<void> initSchedulePoolFromLocalDB();
    // The user's schedules changed since the newest known one; merged, written and returned.
    QCoro::Task<QList<VopaSchedulePtr>> getChatSchedules2(QString usercode);
    // The room's (all rooms' without a code) schedules changed since the room's newest one.
    QCoro::Task<QList<VopaSchedulePtr>> getSchedules(std::optional<qint64> roomcode);
    // New schedules of one message, and one changed (or deleted) schedule: the server's records,
    // merged and written; empty without a merge when the server did not take them.
    QCoro::Task<QList<VopaSchedulePtr>> setSchedules(std::optional<qint64> originCode, std::optional<qint64> parentCode,
                                                     QList<VopaSchedulePtr> schedules, QString usercode);
    QCoro::Task<QList<VopaSchedulePtr>> updateSchedule(qint64 id, VopaSchedulePtr schedule);

    // Merges by id (a held record takes the new fields in place), then notifies, also for none. The
    // result holds the pool's objects for the incoming ones.
    QList<VopaSchedulePtr> updateOrAdd(const QList<VopaSchedulePtr>& list);
    void recordVopaSchedule(const QList<VopaSchedulePtr>& list);
    std::optional<VopaScheduleTime> _findLatestUpdatedAt(std::optional<qint64> originCode = std::nullopt) const;

    QList<VopaSchedulePtr> get_ChatSchedules(const QString& roomcode, const QString& msgcode) const;
    QList<VopaSchedulePtr> get_Room_ChatSchedules(const QString& roomcode) const;
    // Today's and the next five days' schedules of all rooms, by start.
    QList<VopaSchedulePtr> get_ChatMajorSchedules() const;
    // Today's and the next two days' schedules of one room, by start.
    QList<VopaSchedulePtr> get_Room_ChatMajorSchedules(const QString& roomcode) const;

    // After a sign-in: the pool and the local list emptied, so the next sync reads the table again.
    void clearPool();

signals:
    void changed();

private:
    VopaDatabaseHelper* db() const;
    QList<VopaSchedulePtr> readAll(const QList<nlohmann::ordered_json>& maps, const QString& operation) const;
    QList<VopaSchedulePtr> mergeAndStore(const QList<VopaSchedulePtr>& records);
    // `oneRoom` limits the list to `room` (none matching the schedules without a room).
    QList<VopaSchedulePtr> majorSchedules(bool oneRoom, std::optional<qint64> room, int windowDays,
                                          bool withEndedToday) const;

    VopaDatabaseHelper* m_db = nullptr;
};

#define SCHEDULE_INTERFACE_INSTANCE (SCHEDULE_INTERFACE_PROVIDER::instance())
