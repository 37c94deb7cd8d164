#pragma once

#include "models/model_record_time.h"
#include "models/model_room.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

struct BoxUserResponse;
using BoxUserResponsePtr = std::shared_ptr<BoxUserResponse>;
struct BoxMain;
// Boxes are shared: the pools, the store and the responses that answer a box hold the same record.
using BoxMainPtr = std::shared_ptr<BoxMain>;

// The approval state of a box: who has signed, who signs next and where the signed-in user stands.
struct ApprovalInfo {
    QStringList approval;
    QStringList forward;
    std::int64_t approval_count = 0;
    std::int64_t approval_order = 0;
    QString approval_status;
    std::optional<QString> approval_order_usercode;
    // Positions in the box's responseList; -1 for none.
    std::int64_t requset_user_response = -1;
    std::int64_t this_user_response = -1;
    QString this_user_response_status;
    bool isapprovaltarget = false;
    bool isforwardtarget = false;

    // Every key is required, each of its kind.
    static std::optional<ApprovalInfo> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

// The kind of a desktop box list page.
enum class BoxPageType { boxDocument, boxMessage };
// "BoxPageType.boxDocument", "BoxPageType.boxMessage".
QString boxPageTypeText(BoxPageType type);

// The document file of a box.
struct BoxCanvasObject {
    QString content_type;
    std::optional<QString> hashcode;
    std::optional<QString> filename;
    // The PDF thumbnail's address, for a ".pdf" file with a hash code; never written.
    std::optional<QString> thumbnailUrl;
    std::optional<QString> extension;
    std::optional<QString> identifier;
    std::optional<std::int64_t> filesize;
    QStringList tags;

    static std::optional<BoxCanvasObject> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};
using BoxCanvasObjectPtr = std::shared_ptr<BoxCanvasObject>;

// Who a box is sent to: user and room codes, each once in first-seen order, and the users and rooms
// they name as far as this client knows them.
struct BoxReciversObject {
    QString groupcode;
    QString boxcode;
    UserList users;
    QList<RoomMainPtr> rooms;
    QStringList userlist;
    QStringList roomlist;

    // The box code is the caller's, not the map's. Lists that are not lists are left empty.
    static BoxReciversObject fromJson(const QString& boxcode, const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;

    // The receivers found in the group's user pool (also kept in `users`).
    UserList getTargetUserList();
    // The chat data of the receiver rooms known locally.
    QList<VopaChatDataPtr> getTargetChatDataList() const;
};
using BoxReciversObjectPtr = std::shared_ptr<BoxReciversObject>;

// One box: a PDF document with input items, its owner, kind, title and state, its receivers and, for an
// approval box, the approvers. Lists and the canvas and receivers objects are shared by setData.
struct BoxMain : std::enable_shared_from_this<BoxMain> {
    QString boxcode;
    QString groupcode;
    QString usercode;
    QString type;
    QString title;
    QStringList tags;
    QString desc;
    // The item maps, in item order.
    BoxJsonListPtr contents = makeBoxJsonList();
    // Carried unchanged.
    BoxJsonListPtr options = makeBoxJsonList();
    BoxCanvasObjectPtr canvas;
    std::optional<QString> status;
    RecordTime insertdate;
    RecordTime moditydate;
    QString del_yn = QStringLiteral("N");
    BoxReciversObjectPtr receivers = std::make_shared<BoxReciversObject>();
    // Taken from the received-response pool; never written.
    QList<BoxUserResponsePtr> responseList;
    bool hasApproval = false;
    QStringList approvalSequence;
    QStringList forwardSequence;
    // The last computed approval state's map; written, never read.
    std::optional<nlohmann::ordered_json> approvalInfo;

    const QString& userCode() const { return usercode; }
    const QString& groupCode() const { return groupcode; }

    // None, with one debug line, when a required value has the wrong kind, a date does not parse or the
    // "properties", "tags", "options" or "canvas" text is malformed. A malformed "contents" gives no items.
    static std::optional<BoxMain> fromJson(const nlohmann::ordered_json& json);
    // The same, taking the item list over instead of copying it.
    static std::optional<BoxMain> fromJson(nlohmann::ordered_json&& json);
    nlohmann::ordered_json toJson() const;

    // A new empty private document of the group.
    static BoxMain reset(const QString& groupcode, const QString& usercode);
    // Takes the other record's fields, the very objects; the codes, responses and approval state stay.
    void setData(const BoxMain& other);
    // A private copy ("…_사본") under a temporary code, handed to saveBoxDocument; not awaited.
    void duplicate() const;
    // The same copy, completing once its save has answered: whether the server took it.
    QCoro::Task<bool> duplicateSaved() const;
    // One map for the debug log.
    QList<nlohmann::ordered_json> summery() const;

    // Status queries over responseList.
    // "DONE" or "WORKING".
    QString getStatus() const;
    // The first response of that user's; "UNREAD" without one.
    QString getStatusByUser(const QString& usercode) const;
    // Newest first.
    QList<BoxUserResponsePtr> getResponsesByUserCode(const QString& usercode) const;
    BoxUserResponsePtr getResponseByresCode(const QString& rescode) const;
    // None for a box without approval (the first call on a box with an approval item sets hasApproval
    // and still gives none); the state is also kept in approvalInfo.
    std::optional<ApprovalInfo> getApprovalInfo();

    // The box's responses from the received-response pool, kept in responseList. With useOnlyPool the
    // work is done when the call returns; otherwise the server is asked first (everything with
    // replaceAll, else what changed since the newest pooled response of the box). A box not held by a
    // shared pointer must outlive the call.
    QCoro::Task<QList<BoxUserResponsePtr>> getResponses(bool replaceAll = false, bool useOnlyPool = true);
    // The pool-only part of getResponses, at once.
    QList<BoxUserResponsePtr> responsesFromPool();

    // Field updates on the server, each followed by its "BOXMESSAGE" record. They change the field here
    // and send the record only when the server took the change; the pools are synchronised either way.
    // Each completes with whether the server took it; callers may leave it running. The box must be
    // held by a shared pointer (as pooled boxes are); otherwise nothing is sent and the result is false.
    QCoro::Task<bool> updateType(QString type);
    QCoro::Task<bool> updateDel_yn();
    QCoro::Task<bool> updateStatusCode(QString status);
    QCoro::Task<bool> updateApprovalProperties(QString properties);
};

// Server writes of boxes; tests put their own in front of the real one.
class BoxSaving {
public:
    virtual ~BoxSaving() = default;
    // The server's answer {"tempcode", "code"}, or none.
    virtual QCoro::Task<std::optional<nlohmann::ordered_json>> saveBoxDocument(BoxMainPtr box);

    static BoxSaving& instance();
    // Takes ownership; nullptr restores the default.
    static void install(std::unique_ptr<BoxSaving> saving);
};

// ---- the box module: saving, sending, field updates and the pool synchronisation ----

// Saves a box ("savebox"), then tells its receivers and owner ("STATUS"). The answer, or none.
QCoro::Task<std::optional<nlohmann::ordered_json>> saveBoxDocument(BoxMainPtr box);
// Sends a box to its receivers ("setboxmessage"), then "NEW_BOXMESSAGE" with the server's code.
QCoro::Task<std::optional<nlohmann::ordered_json>> sendBoxMessage(
    BoxMainPtr box, std::optional<QList<nlohmann::ordered_json>> boxFormData = std::nullopt);
// Stores a filled-in response, then "STATUS" with the response's new code to the parent's people.
QCoro::Task<std::optional<nlohmann::ordered_json>> saveBoxResponse(BoxUserResponsePtr response);
// Creates an empty response of `usercode` to the box (the next approver's), asked by the signed-in user.
QCoro::Task<std::optional<nlohmann::ordered_json>> addBoxResponse(QString groupcode, QString boxcode,
                                                                  QString usercode);
// One field of several boxes on the server, then the pools of the signed-in user's group.
QCoro::Task<std::optional<nlohmann::ordered_json>> updateBox(QList<BoxMainPtr> boxes, QString key, QString value);
QCoro::Task<std::optional<nlohmann::ordered_json>> updateUserBoxResponses(QList<BoxUserResponsePtr> responses,
                                                                          QString key, QString value);

// Brings both box pools up to date: from the local tables when a pool is empty, then what changed on the
// server since the newest pooled record. With group "" or "0" the public boxes of every group of the
// user are fetched while none is pooled. Gives the boxes fetched in this run, own boxes first.
QCoro::Task<QList<BoxMainPtr>> updateBoxPool(QString groupcode, QString usercode, QString description = {},
                                             bool isLoginTime = false);
// After a box notice of the signed-in user's own box: its responses changed since the newest pooled
// one are fetched and merged, and the store notifies, so that the sender's cards and lists follow
// the answers (a synchronisation fetches only boxes that changed themselves). Nothing for other boxes.
QCoro::Task<void> followOwnBoxResponses(QString boxcode);
// Fills each empty pool from its local table; a row that does not read is skipped with a debug line.
void initBoxPoolFromLocalDB();
// One upsert of the records' rows each; an empty list writes nothing.
void recordBox(const QList<BoxMainPtr>& boxes);
void recordBoxResponse(const QList<BoxUserResponsePtr>& responses);

// The box pools as the message synchronisation uses them, installed at start-up.
void installBoxPoolSteps();
