/*
 * Sends box and box-response requests and turns the JSON answers into records. Each call pairs a
 * form or JSON request with a Call that names the operation, and perform() gives back decoded JSON
 * or none. Reads pass the list through readAll() and hand the records to recordBox() or
 * recordBoxResponse() before returning them. The form writes reduce the answer to its first map
 * with firstMap(), while the two bulk updates return it whole.
 */
#include "lib_data/http_helpers/http_box_helper.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"

#include <QSet>

using namespace vopa_http;
using model_json::toUtf8;

namespace {

// Gives "0" when nobody is signed in, the same value getPublicBoxOfGroup() takes to mean no user.
QString signedInCode() {
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    return me ? me->userCode : QStringLiteral("0");
}

QString dumped(const ojson& value) { return QString::fromStdString(model_json::dump(value)); }

// Without a time the field is sent as empty text, not left out. With one, the UTC text goes
// through syncServerTimeZone(), so callers pass the record time unshifted.
QString modifydate(const std::optional<RecordTime>& since) {
    return since ? syncServerTimeZone(since->toUtcText()) : QString();
}

// The form and JSON bodies with the headers the box endpoints name.
HttpSendRequest formPost(const QString& path, const HttpFields& fields) {
    HttpSendRequest send = formRequest(path, fields);
    send.request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    return send;
}

HttpSendRequest jsonPost(const QString& path, const QString& text) {
    HttpSendRequest send = jsonRequest(path, text.toUtf8());
    send.request.setRawHeader("Content-Type", "application/json");
    return send;
}

// Filled by position, so the member order matters: {operation, text, true} is a gzip read that
// must answer with a list, and {operation, text, false, false} accepts JSON of any shape.
// requestText only feeds the error line.
struct Call {
    QString operation;
    QString requestText;
    bool gzipReply = false;
    bool needList = true;
};

// The decoded answer of a 200 reply of the expected shape; otherwise none, after the one error line.
QCoro::Task<std::optional<ojson>> perform(HttpClientWithTimeout client, HttpSendRequest request, Call call) {
    // The parameters are taken by value because the coroutine suspends here and its frame must own
    // them until the reply comes. Time-outs and network failures arrive as synthetic 408, 503 or
    // 500 replies, so the status check covers them.
    const HttpReply reply = co_await client.sendAndRead(std::move(request));
    if (reply.statusCode == 200) {
        QString error;
        std::optional<ojson> json = call.gzipReply ? decodeGzipResponse(reply) : decodeJsonBody(reply, &error);
        // A 200 body that does not decode, or is a map where a list is needed, falls through to
        // the error line. With needList set, callers can therefore iterate over the result without
        // testing its type.
        if (json && (!call.needList || json->is_array()))
            co_return json;
    }
    zorvDebugPrint(errorLine(call.operation, reply.statusCode, call.requestText, reply.body));
    co_return std::nullopt;
}

// Each element through the record's reader; one that does not read is skipped with a line.
template <typename Record>
QList<std::shared_ptr<Record>> readAll(const ojson& list, const QString& operation) {
    // One bad element costs only itself: if the second of three does not read, the first and third
    // are returned in order. A result can thus be empty although the request succeeded. The
    // pointers in it are never null.
    QList<std::shared_ptr<Record>> out;
    out.reserve(qsizetype(list.size()));
    size_t index = 0;
    for (const ojson& item : list) {
        if (std::optional<Record> record = Record::fromJson(item))
            out.append(std::make_shared<Record>(std::move(*record)));
        else
            zorvDebugPrint(QStringLiteral("ERROR: HttpHelp.") + operation + QStringLiteral("() [200] skipped reply item ") +
                           QString::number(index) + QStringLiteral(" that is not a record"));
        // Counts skipped elements too, so the logged number is the zero-based position in the
        // server's list.
        ++index;
    }
    return out;
}

// The first map of a write's answer; none (silently) for an empty list.
std::optional<ojson> firstMap(const std::optional<ojson>& answer, const Call& call) {
    // front() is undefined on an empty array, so the size is tested first. A missing answer was
    // already logged by perform(), and a second line here would report one failure twice.
    if (!answer || answer->empty())
        return std::nullopt;
    // perform() has checked the list but not its elements: [5] ends here with an error line, while
    // [{"code": "7"}] gives its map. Later elements are ignored.
    if (!answer->front().is_object()) {
        zorvDebugPrint(errorLine(call.operation, 200, call.requestText, dumped(*answer)));
        return std::nullopt;
    }
    return answer->front();
}

// The common path of getBox() and getPublicBoxOfGroup(). A failed request returns before
// recordBox(), and to the caller it looks the same as an answer with no boxes.
QCoro::Task<QList<BoxMainPtr>> readBoxes(HttpClientWithTimeout client, QString operation, QString path,
                                         HttpFields fields, bool everyBoxResponses) {
    Call call{operation, fieldsText(fields), true};
    const std::optional<ojson> answer = co_await perform(client, gzipJsonRequest(path, fields), call);
    if (!answer)
        co_return QList<BoxMainPtr>{};
    QList<BoxMainPtr> boxes = readAll<BoxMain>(*answer, operation);
    // With everyBoxResponses false, only boxes of type "BOXMESSAGE" take responses from the pool.
    // This comes before recordBox(), so the boxes are handed over with those responses in place.
    for (const BoxMainPtr& box : std::as_const(boxes))
        if (everyBoxResponses || box->type == QLatin1String("BOXMESSAGE"))
            box->responsesFromPool();
    recordBox(boxes);
    co_return boxes;
}

} // namespace

const QStringList& HttpBoxHelper::paths() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. The methods below repeat these names as literals, so a renamed endpoint must be
    // changed in both places.
    static const QStringList list = {QStringLiteral("savebox"),
                                     QStringLiteral("updatebox"),
                                     QStringLiteral("setboxmessage"),
                                     QStringLiteral("setboxresponse"),
                                     QStringLiteral("updateuserboxresponses"),
                                     QStringLiteral("getboxbycode"),
                                     QStringLiteral("getboxGzip"),
                                     QStringLiteral("getpublicboxGzip"),
                                     QStringLiteral("getreceivedboxesGzip"),
                                     QStringLiteral("getboxresponsesGzip")};
    return list;
}

// None means that perform() failed and logged it; an empty list means the server answered without
// a readable box. Unlike readBoxes(), this takes responses from the pool for each box, whatever
// its type.
QCoro::Task<std::optional<QList<BoxMainPtr>>> HttpBoxHelper::fetchBoxByCode(QString boxcode, QString groupcode,
                                                                            QString usercode) const {
    const HttpFields fields{{QStringLiteral("groupcode"), groupcode},
                            {QStringLiteral("usercode"), usercode},
                            {QStringLiteral("boxcode"), boxcode}};
    Call call{QStringLiteral("getBoxByCode"), fieldsText(fields)};
    const std::optional<ojson> answer =
        co_await perform(m_client, formPost(QStringLiteral("getboxbycode"), fields), call);
    if (!answer)
        co_return std::nullopt;
    QList<BoxMainPtr> boxes = readAll<BoxMain>(*answer, call.operation);
    for (const BoxMainPtr& box : std::as_const(boxes))
        box->responsesFromPool();
    recordBox(boxes);
    co_return boxes;
}

QCoro::Task<QList<BoxMainPtr>> HttpBoxHelper::getBoxByCode(QString boxcode, QString groupcode, QString usercode) const {
    // Folds both outcomes into an empty list, so a caller that must tell a failure from an unknown
    // code needs fetchBoxByCode().
    co_return (co_await fetchBoxByCode(boxcode, groupcode, usercode)).value_or(QList<BoxMainPtr>{});
}

QCoro::Task<QList<BoxMainPtr>> HttpBoxHelper::getBox(QString groupcode, QString usercode,
                                                     std::optional<RecordTime> since) const {
    HttpFields fields{{QStringLiteral("groupcode"), groupcode},
                      {QStringLiteral("usercode"), usercode},
                      {QStringLiteral("modifydate"), modifydate(since)}};
    co_return co_await readBoxes(m_client, QStringLiteral("getBox"), QStringLiteral("getboxGzip"), std::move(fields),
                                 false);
}

QCoro::Task<QList<BoxMainPtr>> HttpBoxHelper::getPublicBoxOfGroup(QString groupcode, QString usercode,
                                                                  std::optional<RecordTime> since) const {
    // Either code being empty or "0" ends the call before a request is built, and nothing is
    // logged. getBox() has no such guard and sends what it is given.
    auto none = [](const QString& code) { return code.isEmpty() || code == QLatin1String("0"); };
    if (none(groupcode) || none(usercode))
        co_return QList<BoxMainPtr>{};
    HttpFields fields{{QStringLiteral("groupcode"), groupcode},
                      {QStringLiteral("usercode"), usercode},
                      {QStringLiteral("modifydate"), modifydate(since)}};
    co_return co_await readBoxes(m_client, QStringLiteral("getPublicBoxOfGroup"), QStringLiteral("getpublicboxGzip"),
                                 std::move(fields), false);
}

QCoro::Task<QList<BoxUserResponsePtr>> HttpBoxHelper::getReceivedBoxes(QString groupcode, QString usercode,
                                                                       std::optional<RecordTime> since) const {
    const HttpFields fields{{QStringLiteral("groupcode"), groupcode},
                            {QStringLiteral("usercode"), usercode},
                            {QStringLiteral("modifydate"), modifydate(since)}};
    Call call{QStringLiteral("getReceivedBoxes"), fieldsText(fields), true};
    const std::optional<ojson> answer =
        co_await perform(m_client, gzipJsonRequest(QStringLiteral("getreceivedboxesGzip"), fields), call);
    if (!answer)
        co_return QList<BoxUserResponsePtr>{};
    QList<BoxUserResponsePtr> responses = readAll<BoxUserResponse>(*answer, call.operation);
    recordBoxResponse(responses);
    co_return responses;
}

QCoro::Task<QList<BoxUserResponsePtr>> HttpBoxHelper::getBoxResponses(QString boxcode, QString groupcode,
                                                                      QString usercode,
                                                                      std::optional<RecordTime> since) const {
    // The signed-in code is read at the moment of the call and is independent of usercode, which
    // the caller chooses.
    const HttpFields fields{{QStringLiteral("sendercode"), signedInCode()},
                            {QStringLiteral("boxcode"), boxcode},
                            {QStringLiteral("groupcode"), groupcode},
                            {QStringLiteral("usercode"), usercode},
                            {QStringLiteral("modifydate"), modifydate(since)}};
    Call call{QStringLiteral("getBoxResponses"), fieldsText(fields), true};
    const std::optional<ojson> answer =
        co_await perform(m_client, gzipJsonRequest(QStringLiteral("getboxresponsesGzip"), fields), call);
    if (!answer)
        co_return QList<BoxUserResponsePtr>{};
    QList<BoxUserResponsePtr> responses = readAll<BoxUserResponse>(*answer, call.operation);
    // An empty list is returned without a call to recordBoxResponse(), whereas getReceivedBoxes()
    // passes even an empty list on.
    if (!responses.isEmpty())
        recordBoxResponse(responses);
    co_return responses;
}

// Sets one field on many boxes in a single request: key "title" and value "A" for two boxes give
// two {"res": {...}} maps that differ only in their codes. No box may be null, and an empty list
// is still sent, as "[]". The box objects themselves are not changed here.
QCoro::Task<std::optional<ojson>> HttpBoxHelper::updateBox(QList<BoxMainPtr> boxes, QString key, QString value) const {
    const std::string editor = toUtf8(signedInCode());
    ojson body = ojson::array();
    for (const BoxMainPtr& box : std::as_const(boxes)) {
        ojson res = ojson::object();
        res["editor"] = editor;
        res["boxcode"] = toUtf8(box->boxcode);
        res["groupcode"] = toUtf8(box->groupcode);
        res["usercode"] = toUtf8(box->usercode);
        // Written last, so a key equal to one of the names above replaces that entry instead of
        // adding a field. The value travels as a JSON string, so 5 goes out as "5".
        res[toUtf8(key)] = toUtf8(value);
        body.push_back(ojson{{"res", std::move(res)}});
    }
    const QString text = dumped(body);
    // The last false turns the list check off, so the caller must test the type of the answer
    // before indexing into it.
    Call call{QStringLiteral("updateBox"), text, false, false};
    co_return co_await perform(m_client, jsonPost(QStringLiteral("updatebox"), text), std::move(call));
}

// Works like updateBox(), with rescode and sendercode added to the codes in each map.
QCoro::Task<std::optional<ojson>> HttpBoxHelper::updateUserBoxResponses(QList<BoxUserResponsePtr> responses,
                                                                        QString key, QString value) const {
    const std::string editor = toUtf8(signedInCode());
    ojson body = ojson::array();
    for (const BoxUserResponsePtr& r : std::as_const(responses)) {
        ojson res = ojson::object();
        res["editor"] = editor;
        res["rescode"] = toUtf8(r->rescode);
        res["boxcode"] = toUtf8(r->boxcode);
        res["sendercode"] = toUtf8(r->sendercode);
        res["groupcode"] = toUtf8(r->groupcode);
        res["usercode"] = toUtf8(r->usercode);
        res[toUtf8(key)] = toUtf8(value);
        body.push_back(ojson{{"res", std::move(res)}});
    }
    const QString text = dumped(body);
    Call call{QStringLiteral("updateUserBoxResponses"), text, false, false};
    std::optional<ojson> answer =
        co_await perform(m_client, jsonPost(QStringLiteral("updateuserboxresponses"), text), std::move(call));
    if (answer)
        zorvDebugPrint(QStringLiteral(" apiUpdateUserBoxResponses ") + dumped(*answer));
    co_return answer;
}

QCoro::Task<std::optional<ojson>> HttpBoxHelper::saveBox(BoxMainPtr box) const {
    // The const operator[] of the JSON type needs the key to exist, so toJson() must write "tags",
    // "contents" and "options" for each box. "canvas" is looked up only when the box has one and
    // is otherwise sent as empty text.
    const ojson m = box->toJson();
    const HttpFields fields{{QStringLiteral("boxcode"), box->boxcode},
                            {QStringLiteral("groupcode"), box->groupcode},
                            {QStringLiteral("usercode"), box->usercode},
                            {QStringLiteral("type"), box->type},
                            {QStringLiteral("title"), box->title},
                            {QStringLiteral("tags"), dumped(m["tags"])},
                            {QStringLiteral("desc"), box->desc},
                            {QStringLiteral("contents"), dumped(m["contents"])},
                            {QStringLiteral("options"), dumped(m["options"])},
                            {QStringLiteral("canvas"), box->canvas ? dumped(m["canvas"]) : QString()},
                            {QStringLiteral("status"), box->status.value_or(QString())},
                            {QStringLiteral("insertdate"), box->insertdate.toUtcText()},
                            {QStringLiteral("moditydate"), box->moditydate.toUtcText()},
                            {QStringLiteral("del_yn"), box->del_yn}};
    const Call call{QStringLiteral("saveBox"), fieldsText(fields)};
    // call goes to perform() as a copy because firstMap() needs it again after the await. Its list
    // check must stay on, since firstMap() takes the front element.
    co_return firstMap(co_await perform(m_client, formPost(QStringLiteral("savebox"), fields), call), call);
}

QCoro::Task<std::optional<ojson>> HttpBoxHelper::setBoxMessage(BoxMainPtr box,
                                                               std::optional<QList<ojson>> boxFormData) const {
    const ojson m = box->toJson();
    QStringList receivers;
    if (box->receivers) {
        // The set drops repeated codes while the list keeps the order of first appearance: users
        // 7, 9, 7 give 7, 9. Null users are passed over.
        QSet<QString> seen;
        for (const UserPtr& user : std::as_const(box->receivers->users))
            if (user && !seen.contains(user->userCode)) {
                seen.insert(user->userCode);
                receivers.append(user->userCode);
            }
    }
    // Absent form data and an empty list differ: the first sends empty text and forces the type to
    // "BOXMESSAGE", the second sends "[]" and keeps the box's own type.
    QString formData;
    if (boxFormData) {
        ojson list = ojson::array();
        for (const ojson& entry : *boxFormData)
            list.push_back(entry);
        formData = dumped(list);
    }
    // find() is used because the key may be absent from the const map. The string is taken out as
    // it is, since dumped() would add quotes and escapes; a value of another type is sent as empty
    // text.
    const auto properties = m.find("properties");
    const HttpFields fields{
        {QStringLiteral("boxcode"), box->boxcode},
        {QStringLiteral("groupcode"), box->groupcode},
        {QStringLiteral("usercode"), box->usercode},
        {QStringLiteral("type"), boxFormData ? box->type : QStringLiteral("BOXMESSAGE")},
        {QStringLiteral("title"), box->title},
        {QStringLiteral("tags"), dumped(m["tags"])},
        {QStringLiteral("desc"), box->desc},
        {QStringLiteral("properties"),
         properties != m.end() && properties->is_string() ? QString::fromStdString(properties->get<std::string>()) : QString()},
        {QStringLiteral("contents"), dumped(m["contents"])},
        {QStringLiteral("options"), dumped(m["options"])},
        {QStringLiteral("canvas"), box->canvas ? dumped(m["canvas"]) : QString()},
        {QStringLiteral("status"), box->status.value_or(QString())},
        {QStringLiteral("del_yn"), box->del_yn},
        {QStringLiteral("receivers"), dumped(model_json::textListJson(receivers))},
        {QStringLiteral("formboxresponse"), formData}};
    const Call call{QStringLiteral("setBoxMessage"), fieldsText(fields)};
    co_return firstMap(co_await perform(m_client, formPost(QStringLiteral("setboxmessage"), fields), call), call);
}

QCoro::Task<std::optional<ojson>> HttpBoxHelper::saveBoxResponse(BoxUserResponsePtr response) const {
    // Only an empty code is refused here; the pointer itself must not be null.
    if (response->rescode.isEmpty()) {
        zorvDebugPrint(QStringLiteral("ERROR: 박스 응답의 코드가 존재하지 않습니다. responseCode: ") + response->rescode);
        co_return std::nullopt;
    }
    // Absent response content goes out as "[]", so that field is JSON text either way.
    const HttpFields fields{{QStringLiteral("rescode"), response->rescode},
                            {QStringLiteral("boxcode"), response->boxcode},
                            {QStringLiteral("groupcode"), response->groupcode},
                            {QStringLiteral("usercode"), response->usercode},
                            {QStringLiteral("response"), dumped(response->response ? *response->response : ojson::array())},
                            {QStringLiteral("status"), response->status},
                            {QStringLiteral("del_yn"), response->del_yn}};
    const Call call{QStringLiteral("saveBoxResponse"), fieldsText(fields)};
    co_return firstMap(co_await perform(m_client, formPost(QStringLiteral("setboxresponse"), fields), call), call);
}
