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
struct BoxMain {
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
    // One map for the debug log.
    QList<nlohmann::ordered_json> summery() const;
};

// Server writes of boxes. The box pools install the implementation; until then saving answers with
// nothing and says so in the debug log.
class BoxSaving {
public:
    virtual ~BoxSaving() = default;
    // The server's answer {"tempcode", "code"}, or none.
    virtual QCoro::Task<std::optional<nlohmann::ordered_json>> saveBoxDocument(BoxMainPtr box);

    static BoxSaving& instance();
    // Takes ownership; nullptr restores the default.
    static void install(std::unique_ptr<BoxSaving> saving);
};

QCoro::Task<std::optional<nlohmann::ordered_json>> saveBoxDocument(BoxMainPtr box);
