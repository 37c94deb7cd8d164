/*
 * Coroutines that pass meal and timetable requests on to HttpHelper and hand back the JSON records
 * it gives. Parameters are taken by value, so the coroutine owns its texts while suspended and the
 * caller's may go. The temporary HttpHelper lives until the awaited call has finished.
 */
#include "models/model_group_school.h"

#include "lib_data/http_helpers/http_helper.h"
#include "models/model_record_time.h"

QCoro::Task<QList<nlohmann::ordered_json>> getMealArticles(QString usercode, QString groupcode, QString datetime) {
    // The day of the text; a text that is no date asks for no particular day.
    const std::optional<RecordTime> day = RecordTime::parse(datetime);
    // A text that does not parse is sent on as a null QDateTime instead of ending the request.
    co_return co_await HttpHelper().getMealArticles(usercode, groupcode, day ? day->toLocalTime() : QDateTime());
}

QCoro::Task<QList<nlohmann::ordered_json>> setMealArticle(QString groupcode, QString usercode, QString mealcode,
                                                          QString articlecode, QString override_images) {
    co_return co_await HttpHelper().setMealArticle(groupcode, usercode, mealcode, articlecode, override_images);
}

// Unlike in getMealArticles, datetime is passed on as text, without parsing.
QCoro::Task<QList<nlohmann::ordered_json>> getTimetables(QString usercode, QString groupcode, QString schoolyear,
                                                         QString datetime) {
    co_return co_await HttpHelper().getTimetables(usercode, groupcode, schoolyear, datetime);
}

QCoro::Task<QList<nlohmann::ordered_json>> getTeacherTimetables(QString usercode, QString groupcode, QString schoolyear) {
    co_return co_await HttpHelper().getTeacherTimetables(usercode, groupcode, schoolyear);
}
