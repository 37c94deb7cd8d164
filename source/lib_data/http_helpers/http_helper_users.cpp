/*
 * Reads and writes groups, users and invite codes through the server's form, gzip and JSON calls.
 * A method names its operation in a CallSpec, builds the request with it and hands both to a
 * shared reader that yields records or raw JSON; the two roster writes send their request
 * themselves. What a failure looks like differs by method: the groups already held, an empty list
 * or nullopt. The user code "0" gets special treatment in several places, and the signed-in code
 * is read from HttpHelperHost at the time of the call.
 */
#include "lib_data/http_helpers/http_helper.h"

#include "lib_data/http_helpers/http_helper_host.h"
#include "lib_data/http_helpers/utils/http_call.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

using namespace vopa_http;

namespace {
// Turns a literal operation name into the CallSpec that the request builder, the reply reader and
// the shape log share.
CallSpec spec(const char* operation) { return CallSpec{QString::fromLatin1(operation)}; }

// The integer `code` of the first item of a roster write's reply.
QCoro::Task<std::optional<qint64>> rosterWrite(HttpClientWithTimeout client, QString path, QString jsonText,
                                              QString operation, QString failure) {
    // The parameters are taken by value because reSetUsers and record_Temporary_Users return this
    // task without awaiting it; the coroutine must own what it uses after the suspension.
    const HttpReply reply = co_await client.sendAndRead(jsonRequest(path, jsonText.toUtf8()));
    // A status other than 200 prints the caller's own failure text and leaves the body unread.
    if (reply.statusCode != 200) {
        zorvDebugPrint(failure);
        co_return std::nullopt;
    }
    const std::optional<ojson> json = decodeJsonBody(reply);
    // A reply of [{\"code\":3}] yields 3; an empty list or a bare {\"code\":3} yields no code. The
    // pointer leads into json, which therefore has to outlive the return below.
    const ojson* code = json && json->is_array() && !json->empty() ? member(json->front(), "code") : nullptr;
    // A code sent as the text "3" or as 3.5 is refused, not converted.
    if (!code || !code->is_number_integer()) {
        logShapeError(CallSpec{operation}, QString::fromUtf8("the reply has no integer code"));
        co_return std::nullopt;
    }
    co_return code->get<qint64>();
}

// A one-item list holding the decoded reply, whatever its shape.
QCoro::Task<QList<ojson>> decodedAsOneItem(HttpClientWithTimeout client, HttpSendRequest request, CallSpec spec) {
    // Owns its client, request and spec for the same reason as rosterWrite: the callers hand the
    // task on, and their locals are gone when it resumes.
    const std::optional<ojson> json = co_await callJson(client, std::move(request), spec);
    if (!json)
        co_return QList<ojson>{};
    // The reply is wrapped, not spread: a reply of [a, b] gives a list of length 1 whose item is
    // that array. An empty list thus means that no JSON was obtained.
    co_return QList<ojson>{*json};
}
} // namespace

// Brings the groups of a user up to date. Without a modifydate the field is still sent, but empty.
// Both failure paths return the groups held by HttpHelperHost, so a caller cannot see from the
// result that the refresh failed.
QCoro::Task<QList<GroupMain>> HttpHelper::getGroup(QString usercode, std::optional<QDateTime> modifydate) const {
    if (usercode == QLatin1String("0"))
        co_return QList<GroupMain>{};
    CallSpec s = spec("getGroup");
    const QString mark = modifydate ? syncServerTimeZone(printDateTime(*modifydate)) : QString();
    HttpSendRequest req = gzipCall(QString::fromUtf8("getgroupGzip"), {{"usercode", usercode}, {"modifydate", mark}}, s);
    const std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    // A failed refresh leaves the held groups in place.
    if (!json)
        co_return HttpHelperHost::instance().userGroups();
    // Decides whether the reply replaces the held groups: only a list does, and anything else is
    // logged and treated like a failed call. The held groups are looked up after the await, so
    // they are those of that moment, not of the call's start.
    std::optional<QList<GroupMain>> groups = readRecords<GroupMain>(*json, &s);
    if (!groups) {
        logShapeError(s, QString::fromUtf8("the reply is not a list"));
        co_return HttpHelperHost::instance().userGroups();
    }
    co_return *groups;
}

QCoro::Task<QList<GroupMain>> HttpHelper::searchGroup(QString keyword) const {
    CallSpec s = spec("searchGroup");
    HttpSendRequest req = formCall(QString::fromUtf8("searchgroup"), {{"keyword", keyword}}, s);
    co_return co_await callRecords<GroupMain>(m_client, std::move(req), s);
}

// Asks on behalf of the signed-in user, and with the code "0" there is no request at all.
QCoro::Task<QList<User>> HttpHelper::getGroupUsers(QString groupcode, QString modifyDate) const {
    const QString me = HttpHelperHost::instance().signedInUserCode();
    if (me == QLatin1String("0"))
        co_return QList<User>{};
    CallSpec s = spec("getGroupUsers");
    HttpSendRequest req = gzipCall(
        QString::fromUtf8("getgroupuserGzip"),
        {{"groupcode", groupcode}, {"usercode", me}, {"modifydate", syncServerTimeZone(modifyDate)}}, s);
    QList<User> users = co_await callRecords<User>(m_client, std::move(req), s);
    // Records with the user code "0" are taken out here, so callers of this method do not meet
    // them; getGroupTempUsers does no such filtering.
    users.removeIf([](const User& u) { return u.userCode == QLatin1String("0"); });
    co_return users;
}

QCoro::Task<QList<User>> HttpHelper::getGroupTempUsers(QString groupcode) const {
    CallSpec s = spec("getGroupTempUsers");
    HttpSendRequest req = gzipCall(QString::fromUtf8("getgroupusertempGzip"),
                                   {{"groupcode", groupcode}, {"usercode", HttpHelperHost::instance().signedInUserCode()}},
                                   s);
    co_return co_await callRecords<User>(m_client, std::move(req), s);
}

// Works without a signed-in code too: when it is "0", the sendercode field is left out and not
// sent as "0".
QCoro::Task<QList<User>> HttpHelper::getUser(QString usercode) const {
    CallSpec s = spec("getUser");
    const QString me = HttpHelperHost::instance().signedInUserCode();
    HttpFields fields;
    if (me != QLatin1String("0"))
        fields.append({"sendercode", me});
    fields.append({"usercode", usercode});
    HttpSendRequest req = formCall(QString::fromUtf8("getuser"), fields, s);
    co_return co_await callRecords<User>(m_client, std::move(req), s);
}

// With the groupcode "0" the lookup falls back to getUser, and withretired then has no effect
// because that request has no field for it.
QCoro::Task<QList<User>> HttpHelper::getUserByGroupCode(QString groupcode, QString usercode, bool withretired) const {
    if (groupcode == QLatin1String("0"))
        co_return co_await getUser(usercode);
    CallSpec s = spec("getUserByGroupCode");
    HttpSendRequest req = formCall(QString::fromUtf8("getuserbygroupcode"),
                                   {{"sendercode", HttpHelperHost::instance().signedInUserCode()},
                                    {"groupcode", groupcode},
                                    {"usercode", usercode},
                                    {"withretired", withretired ? "true" : "false"}},
                                   s);
    co_return co_await callRecords<User>(m_client, std::move(req), s);
}

// The caller chooses the form fields; nothing is added or checked here. The result is nullopt when
// no JSON came back.
QCoro::Task<std::optional<ojson>> HttpHelper::updateUserInfomation(HttpFields fields) const {
    CallSpec s = spec("updateUserInfomation");
    HttpSendRequest req = formCall(QString::fromUtf8("updateuserinformation"), fields, s);
    std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    // Masking applies to the printed text alone; the caller receives the reply unmasked and should
    // mask it again before logging it.
    if (json)
        zorvDebugPrint(maskSecrets(jsonText(*json)), QString::fromUtf8(" apiUpdateUserInfomation "));
    co_return json;
}

QCoro::Task<std::optional<ojson>> HttpHelper::admin_updateUserInfomations(QString jsonText) const {
    CallSpec s = spec("admin_updateUserInfomations");
    HttpSendRequest req = jsonCall(QString::fromUtf8("updateuserinformations"), jsonText, s);
    std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    // The namespace is spelled out because the parameter jsonText hides the function of that name;
    // without it the line would not compile.
    if (json)
        zorvDebugPrint(maskSecrets(vopa_http::jsonText(*json)), QString::fromUtf8("admin_updateUserInfomations.result"));
    co_return json;
}

// Not a coroutine itself: it passes on the task of rosterWrite, whose result is the integer code
// of the reply, or nullopt when the status, the JSON or the code is not as expected.
QCoro::Task<std::optional<qint64>> HttpHelper::reSetUsers(QString jsonText) const {
    return rosterWrite(m_client, QString::fromUtf8("resetusers"), std::move(jsonText), QString::fromUtf8("reSetUsers"),
                       QString::fromUtf8("Faild to reSetUsers..."));
}

QCoro::Task<std::optional<qint64>> HttpHelper::record_Temporary_Users(QString jsonText) const {
    return rosterWrite(m_client, QString::fromUtf8("recordtemporaryusers"), std::move(jsonText),
                       QString::fromUtf8("record_Temporary_Users"), QString::fromUtf8("Faild to record_Temporary_Users..."));
}

// The method field comes from the caller, while updateRelationUsers below sends the fixed value
// "remove". Both return the whole reply as one item.
QCoro::Task<QList<ojson>> HttpHelper::setUserBlock(QString method, QString groupcode, QString usercode,
                                                   QString othercode) const {
    CallSpec s = spec("setUserBlock");
    HttpSendRequest req = formCall(
        QString::fromUtf8("setuserblock"),
        {{"method", method}, {"groupcode", groupcode}, {"usercode", usercode}, {"othercode", othercode}}, s);
    return decodedAsOneItem(m_client, std::move(req), s);
}

QCoro::Task<QList<ojson>> HttpHelper::updateRelationUsers(QString groupcode, QString usercode, QString othercode) const {
    CallSpec s = spec("updateRelationUsers");
    HttpSendRequest req = formCall(
        QString::fromUtf8("updaterelationusers"),
        {{"method", "remove"}, {"groupcode", groupcode}, {"usercode", usercode}, {"othercode", othercode}}, s);
    return decodedAsOneItem(m_client, std::move(req), s);
}

// The plain list has no room for a failure; a caller that must tell a failed call from an empty
// answer needs setInviteCodeChecked.
QCoro::Task<QList<InviteCode>> HttpHelper::setInviteCode(QString jsonText) const {
    CallSpec s = spec("setInviteCode");
    HttpSendRequest req = jsonCall(QString::fromUtf8("setinvitecode"), jsonText, s);
    return callRecords<InviteCode>(m_client, std::move(req), s);
}

// Sends the same request as setInviteCode under the same operation name, so log entries of the two
// look alike. Here nullopt stands for a failed call or a reply that is not a list.
QCoro::Task<std::optional<QList<InviteCode>>> HttpHelper::setInviteCodeChecked(QString jsonText) const {
    CallSpec s = spec("setInviteCode");
    HttpSendRequest req = jsonCall(QString::fromUtf8("setinvitecode"), jsonText, s);
    const std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    if (!json)
        co_return std::nullopt;
    std::optional<QList<InviteCode>> records = readRecords<InviteCode>(*json, &s);
    if (!records)
        logShapeError(s, QStringLiteral("the reply is not a list"));
    co_return records;
}

QCoro::Task<QList<InviteCode>> HttpHelper::setInviteCodeForRelationUser(QString jsonText) const {
    CallSpec s = spec("setInviteCodeForRelationUser");
    HttpSendRequest req = jsonCall(QString::fromUtf8("setinvitecodeforrelationuser"), jsonText, s);
    return callRecords<InviteCode>(m_client, std::move(req), s);
}

QCoro::Task<QList<InviteCode>> HttpHelper::ckInviteCode(QString usercode, QString invitecode) const {
    CallSpec s = spec("ckInviteCode");
    HttpSendRequest req = formCall(QString::fromUtf8("ckinvitecode"), {{"usercode", usercode}, {"invitecode", invitecode}}, s);
    return callRecords<InviteCode>(m_client, std::move(req), s);
}

// Returns the invitations as raw JSON. A failed call and a reply of the wrong kind both give an
// empty list, but only the latter is logged here.
QCoro::Task<QList<ojson>> HttpHelper::getInvitationsForUser(QString groupcode, QString usercode) const {
    CallSpec s = spec("getInvitationsForUser");
    HttpSendRequest req =
        formCall(QString::fromUtf8("getinvitationsforuser"), {{"groupcode", groupcode}, {"usercode", usercode}}, s);
    const std::optional<ojson> json = co_await callJson(m_client, std::move(req), s);
    if (!json)
        co_return QList<ojson>{};
    if (!json->is_array()) {
        logShapeError(s, QString::fromUtf8("the reply is not a list"));
        co_return QList<ojson>{};
    }
    // Spreads the array into one entry per element, in reply order. The elements are not checked,
    // so a caller must be ready for one that is not a map.
    co_return QList<ojson>(json->begin(), json->end());
}

