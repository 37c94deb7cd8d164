#pragma once

#include "models/model_record_time.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

// One reaction of a user to a chat message ("MSG") or to a meal article ("SCH_MEAL").
struct Emotion {
    // One expression map of `emotioninfo`, members in the order they came.
    using ExpressionMap = std::vector<std::pair<QString, QString>>;

    QString emotioncode;
    QString usercode;
    QString parenttype;
    QString parentcode;
    QString origincode;
    QList<ExpressionMap> emotioninfo;
    RecordTime insertdate;
    RecordTime modifydate;
    QString del_yn = QStringLiteral("N");

    // None when `emotioninfo` is no list of maps or `parenttype` holds another kind than text.
    static std::optional<Emotion> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    bool isDeleted() const { return del_yn != QLatin1String("N"); }
    void setValue(const Emotion& other) { *this = other; }

    // The `expression` texts of the maps, in order ("" for a map without one).
    QStringList expressions() const;
};

// The summary of one expression on one message.
struct EmotionGroup {
    QString expression;
    QStringList emotioncodes;
    QStringList usercodes;

    int count() const { return int(usercodes.size()); }
    nlohmann::ordered_json toJson() const;
};
