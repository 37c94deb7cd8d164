#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <nlohmann/json.hpp>

// The group module's school-life requests for the school-life page: thin calls of the API client,
// each through its own client object, giving its list of maps unchanged.
QCoro::Task<QList<nlohmann::ordered_json>> getMealArticles(QString usercode, QString groupcode, QString datetime);
QCoro::Task<QList<nlohmann::ordered_json>> setMealArticle(QString groupcode, QString usercode, QString mealcode,
                                                          QString articlecode, QString override_images);
QCoro::Task<QList<nlohmann::ordered_json>> getTimetables(QString usercode, QString groupcode, QString schoolyear,
                                                         QString datetime);
QCoro::Task<QList<nlohmann::ordered_json>> getTeacherTimetables(QString usercode, QString groupcode, QString schoolyear);
