#pragma once

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "models/model_record_time.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// The client of the box endpoints. Reads store what they fetch in the local box tables before they
// return it; nothing here touches the in-memory pools. Every failure, a 200 reply of the wrong shape
// included, writes one "ERROR: HttpHelp.<operation>() [status] ..." line and gives the failure result:
// an empty list for a read, none for a write.
class HttpBoxHelper {
public:
    HttpBoxHelper() = default;

    static const QStringList& paths();

    // The box by code ("getboxbycode"); each box gets its responses from the pool.
    QCoro::Task<QList<BoxMainPtr>> getBoxByCode(QString boxcode, QString groupcode, QString usercode) const;
    // The same, telling a failed request (none) from an answer without the box (an empty list).
    QCoro::Task<std::optional<QList<BoxMainPtr>>> fetchBoxByCode(QString boxcode, QString groupcode,
                                                                 QString usercode) const;
    // Boxes changed after `since` (everything without it).
    QCoro::Task<QList<BoxMainPtr>> getBox(QString groupcode, QString usercode, std::optional<RecordTime> since) const;
    // Nothing is asked for group or user "0" or "".
    QCoro::Task<QList<BoxMainPtr>> getPublicBoxOfGroup(QString groupcode, QString usercode,
                                                       std::optional<RecordTime> since) const;
    QCoro::Task<QList<BoxUserResponsePtr>> getReceivedBoxes(QString groupcode, QString usercode,
                                                            std::optional<RecordTime> since) const;
    // "sendercode" is the signed-in user, whoever owns the box.
    QCoro::Task<QList<BoxUserResponsePtr>> getBoxResponses(QString boxcode, QString groupcode, QString usercode,
                                                           std::optional<RecordTime> since) const;

    // One field of several records; the decoded answer.
    QCoro::Task<std::optional<ojson>> updateBox(QList<BoxMainPtr> boxes, QString key, QString value) const;
    QCoro::Task<std::optional<ojson>> updateUserBoxResponses(QList<BoxUserResponsePtr> responses, QString key,
                                                             QString value) const;
    // The first map of the answer ({"tempcode", "code"}); none for "[]" or a failure.
    QCoro::Task<std::optional<ojson>> saveBox(BoxMainPtr box) const;
    // Without form data the box travels as "BOXMESSAGE".
    QCoro::Task<std::optional<ojson>> setBoxMessage(BoxMainPtr box,
                                                    std::optional<QList<ojson>> boxFormData = std::nullopt) const;
    // Nothing is sent for a response without a code.
    QCoro::Task<std::optional<ojson>> saveBoxResponse(BoxUserResponsePtr response) const;

private:
    HttpClientWithTimeout m_client;
};
