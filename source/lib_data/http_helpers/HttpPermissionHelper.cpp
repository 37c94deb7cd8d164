/*
 * Grants, revokes and lists the roles of a group through the server's role API. Granting and
 * revoking share roleChange(), which posts a JSON body and reduces the reply to a bool, while
 * fetchGroupRoles() sends a query and keeps the entries of the reply's list. Both ways need HTTP
 * status 200 and then a body that succeeded() accepts; a failed request is logged with its secrets
 * masked.
 */
#include "lib_data/http_helpers/HttpPermissionHelper.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"

using namespace vopa_http;

namespace {
// Strict on purpose of the type: a missing "success", the number 1 or the text "true" all count as
// failure, as does a body that was not JSON.
bool succeeded(const std::optional<ojson>& json) {
    if (!json || !json->is_object())
        return false;
    const auto it = json->find("success");
    return it != json->end() && it->is_boolean() && it->get<bool>();
}

// The client and the texts are taken by value, so they live in the coroutine's frame and the
// helper may go away during the wait.
QCoro::Task<bool> roleChange(HttpClientWithTimeout client, QString path, QString byKey, QString by, QString groupcode,
                             QString role, QString usercode, QString operation) {
    ojson body = ojson::object();
    body["target_type"] = "group";
    body["target_code"] = toStd(groupcode);
    body["user_code"] = toStd(usercode);
    body["role"] = toStd(role);
    // The one field whose name differs between the two calls: "grant_by" or "revoke_by".
    body[toStd(byKey)] = toStd(by);
    const HttpReply reply = co_await client.sendAndRead(jsonRequest(path, jsonText(body).toUtf8()));
    if (reply.statusCode != 200) {
        zorvDebugPrint(operation + QString::fromUtf8("() 실패: ") + maskSecrets(reply.body));
        co_return false;
    }
    co_return succeeded(decodeJsonBody(reply));
}
} // namespace

// Host and port without a scheme, read once here, so a later change of the settings does not reach
// this object's apiBase().
HttpPermissionHelper::HttpPermissionHelper()
    : m_apiBase(VopaSettings::instance().apiHost + QLatin1Char(':') + QString::number(VopaSettings::instance().apiPort)) {}

const QStringList& HttpPermissionHelper::paths() {
    static const QStringList list = {"/api/role/assign", "/api/role/revoke", "/api/role/list"};
    return list;
}

QCoro::Task<bool> HttpPermissionHelper::assignGroupRole(QString grantBy, QString groupcode, QString role,
                                                        QString usercode) const {
    return roleChange(m_client, QString::fromUtf8("/api/role/assign"), QString::fromUtf8("grant_by"), grantBy, groupcode,
                      role, usercode, QString::fromUtf8("assignGroupRole"));
}

QCoro::Task<bool> HttpPermissionHelper::revokeGroupRole(QString revokeBy, QString groupcode, QString role,
                                                        QString usercode) const {
    return roleChange(m_client, QString::fromUtf8("/api/role/revoke"), QString::fromUtf8("revoke_by"), revokeBy, groupcode,
                      role, usercode, QString::fromUtf8("revokeGroupRole"));
}

QCoro::Task<QList<ojson>> HttpPermissionHelper::fetchGroupRoles(QString groupcode) const {
    const QUrlQuery query({{QString::fromUtf8("target_type"), QString::fromUtf8("group")},
                           {QString::fromUtf8("target_code"), groupcode}});
    const HttpReply reply = co_await m_client.sendAndRead(getRequest(QString::fromUtf8("/api/role/list"), query));
    if (reply.statusCode != 200) {
        zorvDebugPrint(QString::fromUtf8("fetchGroupRoles() 실패: ") + maskSecrets(reply.body));
        co_return QList<ojson>{};
    }
    const std::optional<ojson> json = decodeJsonBody(reply);
    if (!succeeded(json))
        co_return QList<ojson>{};
    const auto data = json->find("data");
    if (data == json->end() || !data->is_array())
        co_return QList<ojson>{};
    QList<ojson> out;
    // Elements that are not objects are dropped. An empty result can therefore also mean a group
    // without roles, not only a failure.
    for (const ojson& entry : *data)
        if (entry.is_object())
            out.append(entry);
    co_return out;
}
