#pragma once

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "schedule_service/model_vopa_schedule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// The client of the schedule endpoints. Replies are read gunzipped when they begin with the gzip
// magic bytes. "sendercode" is the signed-in user's code at the moment of each call; `since` goes
// out as local time without zone.
class HttpScheduleHelper {
public:
    HttpScheduleHelper();

    // The user's schedules changed after `since` ("getchatschedule2Gzip"). A failed request gives an
    // empty list; none when a 200 reply is not a list of maps. User "0" sends nothing.
    QCoro::Task<std::optional<QList<ojson>>> getChatSchedules2(std::optional<VopaScheduleTime> since,
                                                               QString usercode) const;
    // The room's schedules changed after `since` ("getschedule"); all rooms' without a room code.
    // 204 and failures give an empty list; none when a 200 reply is not a list of maps.
    QCoro::Task<std::optional<QList<ojson>>> getSchedules(std::optional<qint64> originCode,
                                                          std::optional<VopaScheduleTime> since) const;
    // New schedules of one message ("setschedule") and one changed schedule ("updateschedule"): the
    // schedules of an "ok" reply, an empty list for another result; none when the status is not 200
    // or the reply is not a map.
    QCoro::Task<std::optional<QList<ojson>>> setSchedules(std::optional<qint64> originCode,
                                                          std::optional<qint64> parentCode,
                                                          QList<VopaSchedulePtr> schedules, QString usercode) const;
    QCoro::Task<std::optional<QList<ojson>>> updateSchedule(qint64 id, VopaSchedulePtr schedule) const;

    static const QStringList& paths();

private:
    QCoro::Task<std::optional<QList<ojson>>> save(QString operation, QString path, ojson body) const;

    HttpClientWithTimeout m_client;
};
