#pragma once

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// The client of the reaction endpoints. A status other than 200 gives an empty list after the
// console line; a 200 reply that is not a list of maps whose `emotioninfo` is a JSON text gives none,
// which the caller treats as an error of the whole operation.
class HttpEmotionHelper {
public:
    HttpEmotionHelper();

    // The room's message reactions changed after `since` (ISO text, empty for none); `emotioninfo`
    // of each item is decoded in place.
    QCoro::Task<std::optional<QList<ojson>>> getEmotion(QString usercode, QString since, QString roomcode) const;
    QCoro::Task<std::optional<QList<ojson>>> setEmotion(QString usercode, QString parenttype, QString parentcode,
                                                        QString emotioninfo, QString del_yn, QString emotioncode,
                                                        QString method, QString origincode) const;

    const HttpClientWithTimeout& client() const { return m_client; }
    const QString& apiBase() const { return m_apiBase; }
    static const QStringList& paths();

private:
    QCoro::Task<std::optional<QList<ojson>>> call(QString operation, QString path, HttpFields fields) const;

    HttpClientWithTimeout m_client;
    QString m_apiBase;
};
