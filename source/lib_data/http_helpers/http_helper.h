#pragma once

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/http_helpers/zorv_service_status.h"
#include "models/model_group.h"
#include "models/model_invitecode.h"
#include "models/model_registration.h"
#include "models/model_result.h"
#include "models/model_room.h"
#include "models/model_token.h"
#include "models/model_user.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// The client of the accounts, devices, server status, users, groups, invitations, rooms, last-read
// marks, school life and text extraction. Every operation returns its value or its failure value
// (an empty list, none, the empty text) and writes one debug line on failure; none throws.
// An operation copies what it needs before its first wait, so a temporary helper may be dropped
// while its call runs.
class HttpHelper {
public:
    HttpHelper();

    // Accounts, device, server status.
    QCoro::Task<QList<User>> loginUser(QString email, QString password) const;
    QCoro::Task<QList<Result>> regUser(QString email, QString password, QString usercode) const;
    QCoro::Task<QList<Result>> passReset(QString email, QString password) const;
    QCoro::Task<QList<Registration>> sendMail(QString receiver) const;
    QCoro::Task<QList<Registration>> sendMailCheck(QString receiver) const;
    QCoro::Task<QList<Result>> delUser(QString email, QString usercode) const;
    QCoro::Task<void> removeToken() const;
    QCoro::Task<QList<Token>> set_Request_DeviceInformation(QString usercode, QString uuid) const;
    QCoro::Task<ZorvServiceState> checkServer() const;

    // Users, groups, invitations, boxes.
    QCoro::Task<QList<GroupMain>> getGroup(QString usercode, std::optional<QDateTime> modifydate) const;
    QCoro::Task<QList<GroupMain>> searchGroup(QString keyword) const;
    QCoro::Task<QList<User>> getGroupUsers(QString groupcode, QString modifyDate = {}) const;
    QCoro::Task<QList<User>> getGroupTempUsers(QString groupcode) const;
    QCoro::Task<QList<User>> getUser(QString usercode) const;
    QCoro::Task<QList<User>> getUserByGroupCode(QString groupcode, QString usercode, bool withretired) const;
    QCoro::Task<std::optional<ojson>> updateUserInfomation(HttpFields fields) const;
    QCoro::Task<std::optional<ojson>> admin_updateUserInfomations(QString jsonText) const;
    // None when the write failed (status other than 200 or a reply without an integer code).
    QCoro::Task<std::optional<qint64>> reSetUsers(QString jsonText) const;
    QCoro::Task<std::optional<qint64>> record_Temporary_Users(QString jsonText) const;
    QCoro::Task<QList<ojson>> setUserBlock(QString method, QString groupcode, QString usercode, QString othercode) const;
    QCoro::Task<QList<ojson>> updateRelationUsers(QString groupcode, QString usercode, QString othercode) const;
    QCoro::Task<QList<InviteCode>> setInviteCode(QString jsonText) const;
    // None when the request failed or the reply is no list.
    QCoro::Task<std::optional<QList<InviteCode>>> setInviteCodeChecked(QString jsonText) const;
    QCoro::Task<QList<InviteCode>> setInviteCodeForRelationUser(QString jsonText) const;
    QCoro::Task<QList<InviteCode>> ckInviteCode(QString usercode, QString invitecode) const;
    QCoro::Task<QList<ojson>> getInvitationsForUser(QString groupcode, QString usercode) const;

    // Rooms and last-read marks.
    QCoro::Task<QList<RoomMain>> getRoom3(QString usercode, std::optional<QDateTime> modifydate, bool enable_update,
                                          QString groupcode, bool isLaunchTime, bool isLoginTime) const;
    QCoro::Task<QList<RoomMain>> getRoomByRoomCode(QString usercode, QString roomcode) const;
    QCoro::Task<QList<RoomMain>> getPrivateRoom(QString usercode, QString groupcode, QString otherusercode) const;
    QCoro::Task<QList<RoomMain>> getRoomGroup(QString groupcode) const;
    QCoro::Task<QList<RoomMain>> getRoomOurGroup(QString groupcode) const;
    QCoro::Task<QList<RoomMain>> getUpdatedPublicRooms(QString groupcode, std::optional<QDateTime> modifydate) const;
    // The new room's code, the empty text on failure. `interlocutors` is a list of user maps.
    QCoro::Task<QString> makeChatRoom(QString groupcode, QString roomname, ojson interlocutors, int privateKind,
                                      ojson private_information = ojson::object()) const;
    QCoro::Task<QString> makeMyPrivateChatRoom(User user) const;
    QCoro::Task<QList<ojson>> makeChatRoom2(QString groupcode, QString roomname, ojson interlocutors) const;
    QCoro::Task<std::optional<ojson>> updateRoomInformation(HttpFields fields) const;
    QCoro::Task<std::optional<QString>> updateUserRoomInformation(QString jsonText) const;
    QCoro::Task<QList<User>> getUserRoomAllGroup(QString groupcode) const;
    QCoro::Task<QStringList> getCodesOfRoomMembers(QString roomcode) const;
    // The same, telling a failed request (none) from a room without members (an empty list).
    QCoro::Task<std::optional<QStringList>> getCodesOfRoomMembersChecked(QString roomcode) const;
    QCoro::Task<QList<ojson>> setChatLastRead(QString usercode, QString roomcode, QString lastread) const;
    QCoro::Task<QList<ojson>> getChatLastReadByRoomCode(QString roomcode, QString usercode) const;

    // School life.
    QCoro::Task<QList<ojson>> getMealArticles(QString usercode, QString groupcode, QDateTime datetime) const;
    QCoro::Task<QList<ojson>> setMealArticle(QString groupcode, QString usercode, QString mealcode, QString articlecode,
                                             QString override_images) const;
    QCoro::Task<QList<ojson>> getTimetables(QString usercode, QString groupcode, QString schoolyear,
                                            QString datetime) const;
    QCoro::Task<QList<ojson>> getTeacherTimetables(QString usercode, QString groupcode, QString schoolyear) const;
    static ojson dynamicToMapData(const ojson& value);

    // Page and PDF text extraction.
    QCoro::Task<std::optional<QString>> webPageExtract(QString url, QString usercode) const;
    QCoro::Task<std::optional<QString>> pdfPageExtract(QString code, QString usercode) const;

    // The reply reader of the gzip endpoints, reporting to the debug log.
    static std::optional<ojson> _decodeGzipResponse(const HttpReply& reply);

    const HttpClientWithTimeout& client() const { return m_client; }
    const QString& apiBase() const { return m_apiBase; }

    // The paths, in the client's order.
    static const QStringList& paths();

private:
    HttpClientWithTimeout m_client;
    QString m_apiBase;
};
