#pragma once

#include "models/model_record_time.h"
#include "views/desktop_main/box/models/model_box_main.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// One receiver's answer to a box message: the values filled in, the sketches drawn over its pages and
// the answer's state.
struct BoxUserResponse {
    QString rescode;
    QString groupcode;
    QString sendercode;
    QString boxcode;
    QString usercode;
    // One entry per item: {"pageindex", "index", "parentindex", "name", "value"}.
    BoxJsonListPtr response = makeBoxJsonList();
    // One entry per sketching user: {"usercode", "content_data": [page images]}.
    BoxJsonListPtr sketch = makeBoxJsonList();
    QString status;
    RecordTime insertdate;
    RecordTime moditydate;
    QString del_yn = QStringLiteral("N");
    // The parent box as last found in the own-box pool, which owns it.
    std::weak_ptr<BoxMain> parentBox;

    const QString& userCode() const { return usercode; }
    const QString& groupCode() const { return groupcode; }
    const QString& boxCode() const { return boxcode; }

    // None, with one debug line, when the status is not a text, a date is missing or does not parse, or
    // the "response" or "sketch" text is malformed.
    static std::optional<BoxUserResponse> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    // A new empty response with those codes, made now.
    static BoxUserResponse reset(const QString& rescode, const QString& groupcode, const QString& sendercode,
                                 const QString& usercode, const QString& boxcode);
    // Takes the other response's answer, the very lists; its own codes and parent stay.
    void setData(const BoxUserResponse& other);
    // {"usercode", "sketch_information": the page image} for each user who sketched that page.
    QList<nlohmann::ordered_json> getSketchData(int pageNumber) const;
};
