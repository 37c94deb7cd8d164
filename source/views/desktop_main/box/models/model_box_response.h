#pragma once

#include "models/model_record_time.h"
#include "views/desktop_main/box/models/model_box_main.h"

#include <QCoroTask>

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// One receiver's answer to a box message: the values filled in, the sketches drawn over its pages and
// the answer's state.
struct BoxUserResponse : std::enable_shared_from_this<BoxUserResponse> {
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
    // The private copy that getCopiedParent made, which parentBox then names.
    BoxMainPtr copiedParentBox;

    const QString& userCode() const { return usercode; }
    const QString& groupCode() const { return groupcode; }
    const QString& boxCode() const { return boxcode; }

    // None, with one debug line, when the status is not a text, a date is missing or does not parse, or
    // the "response" or "sketch" text is malformed.
    static std::optional<BoxUserResponse> fromJson(const nlohmann::ordered_json& json);
    // The same, taking the entry and sketch lists over instead of copying them.
    static std::optional<BoxUserResponse> fromJson(nlohmann::ordered_json&& json);
    nlohmann::ordered_json toJson() const;

    // A new empty response with those codes, made now.
    static BoxUserResponse reset(const QString& rescode, const QString& groupcode, const QString& sendercode,
                                 const QString& usercode, const QString& boxcode);
    // Takes the other response's answer, the very lists; its own codes and parent stay.
    void setData(const BoxUserResponse& other);
    // {"usercode", "sketch_information": the page image} for each user who sketched that page.
    QList<nlohmann::ordered_json> getSketchData(int pageNumber) const;

    // The box of this response's code in the own-box pool, kept as parentBox; the box found last time
    // when the pool has none.
    BoxMainPtr getParent();
    // A deep copy of that pooled box with its responses from the pool, kept as parentBox; none (and
    // parentBox unchanged) when the pool has no such box.
    BoxMainPtr getCopiedParent();

    // Field updates on the server, each followed by its "BOXMESSAGE" record to the parent's people when
    // the server took the change; the response's own fields stay. Complete with whether it was taken.
    // The response must be held by a shared pointer; otherwise nothing is sent and the result is false.
    QCoro::Task<bool> updateStatusCode(QString status);
    QCoro::Task<bool> updateSketch(QList<nlohmann::ordered_json> sketch);
};
