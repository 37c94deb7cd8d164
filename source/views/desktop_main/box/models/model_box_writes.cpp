// Every change this client makes to a box or a response on the server, each followed by the
// "BOXMESSAGE" task record that tells the other clients concerned to synchronise their pools.
#include "views/desktop_main/box/models/model_box_main.h"

#include "lib_data/http_helpers/http_box_helper.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "models/model_json.h"
#include "views/desktop_main/box/models/box_json.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QPointer>

using namespace box_json;
using model_json::toUtf8;

namespace {

const QString kUndefined = QStringLiteral("UNDEFINED");

// May be null when nobody is signed in: sendBoxTask and updateBox test for it, addBoxResponse
// falls back to the code "0".
UserPtr signedIn() { return VOPA_INTERFACE_INSTANCE.currentUser; }

// Codes in the order given, each once, without the approval placeholder. A new list: the box's own
// receivers stay as they are.
class Receivers {
public:
    Receivers& add(const QString& code) {
        // A repeated code keeps its first place: adding A, UNDEFINED, an empty text, B and A again
        // leaves A, B.
        if (!code.isEmpty() && code != kUndefined && !m_codes.contains(code))
            m_codes.append(code);
        return *this;
    }
    Receivers& add(const QStringList& codes) {
        for (const QString& c : codes)
            add(c);
        return *this;
    }
    // The box's receivers, then its owner.
    Receivers& ofBox(const BoxMain& box) {
        if (box.receivers)
            add(box.receivers->userlist);
        // The owner goes last, unless the user list already names them; then the earlier place
        // stands.
        return add(box.usercode);
    }
    QStringList codes() const { return m_codes; }

private:
    QStringList m_codes;
};

// An absent text becomes a JSON null, so the key stays in the record and differs from an empty
// text.
Json optText(const std::optional<QString>& text) { return text ? Json(toUtf8(*text)) : Json(); }

// Starts a record with its method word; callers append their own entries after it. The 4 matches
// the largest record built here: method, boxcode, responscode and status.
Json method(const char* word) {
    Json data = newMap(4);
    append(data, "method", word);
    return data;
}

// Turns the answer's code into plain text. A text is taken without the quotes dump() would add,
// and the number 12 becomes "12". A missing code, a null code or an answer that is no map all give
// the text "null".
QString codeText(const Json& answer) {
    const auto it = answer.find("code");
    if (it == answer.end())
        return QStringLiteral("null");
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// Started, not awaited: the record goes to the signal service's queue.
QCoro::Task<void> sendBoxTask(QStringList receivers, Json data) {
    // The parameters are held by value because callers do not await this coroutine, which may
    // still be running after their own locals are gone.
    const UserPtr me = signedIn();
    if (!me)
        co_return;
    try {
        QPointer<VOPA_SOCKETSERVICE_PROVIDER> service(&VOPA_SOCKETSERVICE_INSTANCE());
        co_await sendTaskSignal(*service, *me, std::move(receivers), std::move(data), QStringLiteral("BOXMESSAGE"));
    } catch (...) {
        // Nothing is passed on to the caller: the change is already on the server, so a lost
        // record costs only this debug line.
        zorvDebugPrint(QStringLiteral("BOXMESSAGE task record not sent"));
    }
}

// The parent of a response: the one it holds, or the pooled box of its code.
BoxMainPtr parentOf(BoxUserResponse& response) {
    // lock() gives an owning pointer, so the parent stays alive while the caller uses it. When
    // neither source has the box the result is null, and callers then send no record.
    if (BoxMainPtr held = response.parentBox.lock())
        return held;
    return response.getParent();
}

// The common path of the BoxMain field updates: ask the server, then change the box in memory,
// then queue the record for the other clients. word must outlive the awaits inside; callers pass
// string literals.
QCoro::Task<bool> updateBoxField(BoxMainPtr box, QString key, QString value, const char* word, Json extra) {
    QList<BoxMainPtr> one{box};
    const std::optional<Json> answer = co_await updateBox(std::move(one), key, value);
    // This test comes before any assignment below, so a refused change never reaches the box's
    // field.
    if (!answer) {
        zorvDebugPrint(QStringLiteral("BoxMain.update ") + key + QStringLiteral(" of box ") + box->boxcode +
                       QStringLiteral(" was not taken by the server; nothing changed"));
        co_return false;
    }
    // Collected after the await, so the list reflects the box as it stands once updateBox has
    // refreshed the pool.
    Receivers to;
    to.ofBox(*box);
    // Three keys are copied into the box in memory. "properties" assigns no field here; it widens
    // the receivers to the approval and forward sequences, whose members may not be among the
    // box's receivers. Any other key would still be sent but change nothing here.
    if (key == QLatin1String("type"))
        box->type = value;
    else if (key == QLatin1String("del_yn"))
        box->del_yn = value;
    else if (key == QLatin1String("status"))
        box->status = value;
    else if (key == QLatin1String("properties"))
        to.add(box->approvalSequence).add(box->forwardSequence);
    Json data = method(word);
    // The extra entries follow the method word: updateDel_yn() ends up with method "DEL_YN", then
    // del_yn "Y".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        append(data, it.key().c_str(), *it);
    // Not awaited, so the true below means that the server took the change, not that the record
    // went out.
    sendBoxTask(to.codes(), std::move(data));
    co_return true;
}

// The response counterpart of updateBoxField. It assigns nothing to the response itself, and the
// receivers come from the parent box, because they are kept there and not on the response.
QCoro::Task<bool> updateResponseField(BoxUserResponsePtr response, QString key, QString value, const char* word,
                                      Json extra) {
    QList<BoxUserResponsePtr> one{response};
    const std::optional<Json> answer = co_await updateUserBoxResponses(std::move(one), key, value);
    if (!answer) {
        zorvDebugPrint(QStringLiteral("BoxUserResponse.update ") + key + QStringLiteral(" of response ") +
                       response->rescode + QStringLiteral(" was not taken by the server"));
        co_return false;
    }
    const BoxMainPtr parent = parentOf(*response);
    // Still true: the server has taken the change, and without a parent there is nobody to address
    // a record to.
    if (!parent)
        co_return true;
    zorvDebugPrint(QStringLiteral("====>>> parentBox!.receivers ") +
                   QString::fromStdString(model_json::dump(parent->receivers ? parent->receivers->toJson() : Json())));
    Json data = method(word);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        append(data, it.key().c_str(), *it);
    sendBoxTask(Receivers().ofBox(*parent).codes(), std::move(data));
    co_return true;
}

// Returns false so that a caller can log and co_return in one statement.
bool refuseUnshared(const char* what) {
    zorvDebugPrint(QStringLiteral("%1: the record is not held by the pools; not updated").arg(QLatin1String(what)));
    return false;
}

} // namespace

// ---- saving and sending ----

QCoro::Task<std::optional<Json>> BoxSaving::saveBoxDocument(BoxMainPtr box) {
    if (!box)
        co_return std::nullopt;
    // The temporary helper lives until the whole co_await expression ends, so it outlasts the
    // request.
    const std::optional<Json> answer = co_await HttpBoxHelper().saveBox(box);
    if (!answer)
        co_return std::nullopt;
    Json data = method("STATUS");
    append(data, "boxcode", toUtf8(box->boxcode));
    append(data, "status", optText(box->status));
    sendBoxTask(Receivers().ofBox(*box).codes(), std::move(data));
    co_return answer;
}

QCoro::Task<std::optional<Json>> sendBoxMessage(BoxMainPtr box, std::optional<QList<Json>> boxFormData) {
    // A null box is refused before any request; an empty result therefore means either no box or
    // no answer.
    if (!box)
        co_return std::nullopt;
    const std::optional<Json> answer = co_await HttpBoxHelper().setBoxMessage(box, std::move(boxFormData));
    if (!answer)
        co_return std::nullopt;
    Json data = method("NEW_BOXMESSAGE");
    // The code comes from the answer and not from the box, so the other clients get the one the
    // server returned.
    append(data, "boxcode", toUtf8(codeText(*answer)));
    append(data, "status", optText(box->status));
    sendBoxTask(Receivers().ofBox(*box).codes(), std::move(data));
    co_return answer;
}

QCoro::Task<std::optional<Json>> saveBoxResponse(BoxUserResponsePtr response) {
    if (!response)
        co_return std::nullopt;
    const std::optional<Json> answer = co_await HttpBoxHelper().saveBoxResponse(response);
    if (!answer)
        co_return std::nullopt;
    const BoxMainPtr parent = parentOf(*response);
    // The response is saved at this point, so the answer is returned even though no record can be
    // addressed.
    if (!parent)
        co_return answer;
    Json data = method("STATUS");
    append(data, "boxcode", toUtf8(parent->boxcode));
    append(data, "responscode", toUtf8(codeText(*answer)));
    append(data, "status", optText(parent->status));
    sendBoxTask(Receivers().ofBox(*parent).codes(), std::move(data));
    co_return answer;
}

QCoro::Task<std::optional<Json>> addBoxResponse(QString groupcode, QString boxcode, QString usercode) {
    const UserPtr me = signedIn();
    // With nobody signed in the response is still submitted, under the code "0"; sendBoxTask sends
    // no record while that lasts.
    const QString myCode = me ? me->userCode : QStringLiteral("0");
    // The response needs a code before the server has given it one, so it gets a temporary text
    // with a random number. The record below carries the answer's code instead.
    auto response = std::make_shared<BoxUserResponse>(
        BoxUserResponse::reset(QStringLiteral("temporary_boxcode_") + QString::number(generateRandomCode()), groupcode,
                               myCode, usercode, boxcode));
    const std::optional<Json> answer = co_await HttpBoxHelper().saveBoxResponse(response);
    if (!answer)
        co_return std::nullopt;
    const BoxMainPtr parent = response->getParent();
    if (!parent)
        co_return answer;
    Receivers to;
    // With receivers A and B, owner C, usercode B and the signed-in user D, the list becomes A, B,
    // C, D.
    to.ofBox(*parent).add(usercode).add(myCode);
    // The sequences count only for a box with approval; Receivers drops their placeholder entries
    // and anyone already listed.
    if (parent->hasApproval)
        to.add(parent->approvalSequence).add(parent->forwardSequence);
    Json data = method("STATUS");
    append(data, "boxcode", toUtf8(parent->boxcode));
    append(data, "responscode", toUtf8(codeText(*answer)));
    append(data, "status", optText(parent->status));
    sendBoxTask(to.codes(), std::move(data));
    co_return answer;
}

QCoro::Task<std::optional<Json>> updateBox(QList<BoxMainPtr> boxes, QString key, QString value) {
    const std::optional<Json> answer = co_await HttpBoxHelper().updateBox(boxes, key, value);
    // The pool refresh runs whether or not the server answered, and is awaited, so callers
    // continue with a refreshed pool. Nobody signed in means no refresh.
    const UserPtr me = signedIn();
    if (me)
        co_await updateBoxPool(me->groupCode, me->userCode);
    co_return answer;
}

// Only forwards the request; unlike updateBox it asks for no pool refresh afterwards.
QCoro::Task<std::optional<Json>> updateUserBoxResponses(QList<BoxUserResponsePtr> responses, QString key,
                                                        QString value) {
    co_return co_await HttpBoxHelper().updateUserBoxResponses(std::move(responses), key, value);
}

// ---- field updates ----

QCoro::Task<bool> BoxMain::updateType(QString newType) {
    // The owning pointer keeps the box alive across the awaits that follow. It is null when no
    // shared pointer owns the object, for example a box on the stack, and the update is then
    // refused. The other field updates begin the same way.
    const BoxMainPtr self = weak_from_this().lock();
    if (!self)
        co_return refuseUnshared("BoxMain.updateType()");
    Json extra = newMap(1);
    append(extra, "type", toUtf8(newType));
    co_return co_await updateBoxField(self, QStringLiteral("type"), newType, "TYPE", std::move(extra));
}

// Sets the flag to "Y" only; the value sent to the server and the one in the record must stay the
// same.
QCoro::Task<bool> BoxMain::updateDel_yn() {
    const BoxMainPtr self = weak_from_this().lock();
    if (!self)
        co_return refuseUnshared("BoxMain.updateDel_yn()");
    Json extra = newMap(1);
    append(extra, "del_yn", "Y");
    co_return co_await updateBoxField(self, QStringLiteral("del_yn"), QStringLiteral("Y"), "DEL_YN", std::move(extra));
}

QCoro::Task<bool> BoxMain::updateStatusCode(QString newStatus) {
    const BoxMainPtr self = weak_from_this().lock();
    if (!self)
        co_return refuseUnshared("BoxMain.updateStatusCode()");
    Json extra = newMap(1);
    append(extra, "status", toUtf8(newStatus));
    co_return co_await updateBoxField(self, QStringLiteral("status"), newStatus, "STATUS", std::move(extra));
}

QCoro::Task<bool> BoxMain::updateApprovalProperties(QString properties) {
    const BoxMainPtr self = weak_from_this().lock();
    if (!self)
        co_return refuseUnshared("BoxMain.updateApprovalProperties()");
    // The server gets the plain text, the record a quoted JSON text: {"a":1} travels as
    // "{\"a\":1}". Characters outside ASCII are not escaped.
    Json extra = newMap(1);
    // Encoded once more: the receivers decode the record, then this text, then the map inside it.
    append(extra, "options", Json(toUtf8(properties)).dump(-1, ' ', false));
    co_return co_await updateBoxField(self, QStringLiteral("properties"), properties, "PROPERTIES", std::move(extra));
}

QCoro::Task<bool> BoxUserResponse::updateStatusCode(QString newStatus) {
    const BoxUserResponsePtr self = weak_from_this().lock();
    if (!self)
        co_return refuseUnshared("BoxUserResponse.updateStatusCode()");
    Json extra = newMap(1);
    append(extra, "status", toUtf8(newStatus));
    co_return co_await updateResponseField(self, QStringLiteral("status"), newStatus, "STATUS", std::move(extra));
}

QCoro::Task<bool> BoxUserResponse::updateSketch(QList<Json> newSketch) {
    const BoxUserResponsePtr self = weak_from_this().lock();
    if (!self)
        co_return refuseUnshared("BoxUserResponse.updateSketch()");
    // Created as an array so that an empty sketch is sent as [] and not as null.
    Json list = Json::array();
    // Entries can be moved out because newSketch is held by value and the non-const loop detaches
    // it from a list the caller still shares.
    for (Json& entry : newSketch)
        list.push_back(std::move(entry));
    // The same text goes to the server and into the record, where the sketch is a string and not a
    // nested list.
    const std::string text = model_json::dump(list);
    Json extra = newMap(1);
    append(extra, "sketch", text);
    co_return co_await updateResponseField(self, QStringLiteral("sketch"), QString::fromStdString(text), "UPDATE",
                                           std::move(extra));
}
