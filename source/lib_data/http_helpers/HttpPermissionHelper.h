#pragma once

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

// The client of the group roles ("admin", "meal_admin").
class HttpPermissionHelper {
public:
    HttpPermissionHelper();

    // True when the server's reply says `success` true.
    QCoro::Task<bool> assignGroupRole(QString grantBy, QString groupcode, QString role, QString usercode) const;
    QCoro::Task<bool> revokeGroupRole(QString revokeBy, QString groupcode, QString role, QString usercode) const;
    // The role entries {ROLE, USER_CODE, ...} of a group; empty on any failure.
    QCoro::Task<QList<ojson>> fetchGroupRoles(QString groupcode) const;

    const HttpClientWithTimeout& client() const { return m_client; }
    const QString& apiBase() const { return m_apiBase; }
    static const QStringList& paths();

private:
    HttpClientWithTimeout m_client;
    QString m_apiBase;
};
