#pragma once

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "models/model_chat_message.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

// The client of the messages and the room notices. Like HttpHelper: failure values instead of
// errors, and nothing of the helper object is touched after an operation's first wait.
class HttpChatHelper {
public:
    HttpChatHelper();

    QCoro::Task<QList<ChatMessage>> getChat(QString chatcode, QString usercode, bool enable_update, bool isLaunchTime,
                                            bool isLoginTime, bool storeflag) const;
    // The stored message rows as the server returned them; an empty list on any failure.
    QCoro::Task<QList<ojson>> setChatOnly(QString tempcode, QString boxcode, QString message, QString usercode,
                                          QString roomcode, QString privateKind, QString linkdatas,
                                          QString attachedimages, QString attachedfiles, QString content_type,
                                          QString parentcode) const;
    QCoro::Task<QList<ojson>> getArticles(QString roomcode, QString modifydate) const;
    QCoro::Task<QList<ojson>> setChatArticle(QString method, QString roomcode, QString usercode, QString msgcode,
                                             QString articlecode, QString override, QString state) const;

    const HttpClientWithTimeout& client() const { return m_client; }
    const QString& apiBase() const { return m_apiBase; }
    static const QStringList& paths();

private:
    HttpClientWithTimeout m_client;
    QString m_apiBase;
};
