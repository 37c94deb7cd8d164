/*
 * Converts box records between JSON maps and their in-memory form, copies them and hands saves to
 * a replaceable saver. Reading yields a complete record or none: the plain members are checked one
 * by one, while the receivers and the approval sequence come from the nested "properties" text,
 * and receiver codes are looked up in the client's user pool and chat data on the way. Duplicating
 * writes a box to a map and reads it back, so writer and reader must agree on member names and
 * forms. Saves go through one process-wide slot, with a default saver behind it when the slot is
 * empty.
 */
#include "views/desktop_main/box/models/model_box_main.h"

#include "lib_data/file_url.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "models/model_json.h"
#include "models/model_json_parse.h"
#include "views/desktop_main/box/models/box_json.h"

#include <QSet>

using namespace box_json;
using model_json::absentOrNull;
using model_json::codeOf;
using model_json::find;
using model_json::fromUtf8;
using model_json::textOf;
using model_json::toUtf8;

namespace {

const QString kNull = QStringLiteral("null");

// A missing text becomes JSON null, so the member still appears in the written map.
Json optText(const std::optional<QString>& text) { return text ? Json(toUtf8(*text)) : Json(); }

// The codes of a list in first-seen order, each once.
QStringList distinctCodes(const Json& list) {
    QStringList out;
    QSet<QString> seen;
    for (const Json& item : list) {
        QString code = textOf(item);
        if (!seen.contains(code)) {
            // The set takes its copy before the code is moved into the list; in the other order it
            // would record a moved-from string and miss later repeats.
            seen.insert(code);
            out.append(std::move(code));
        }
    }
    return out;
}

// The same for lists already held in a record, whose public code lists may have gained repeats
// since they were read.
QStringList distinctCodes(const QStringList& codes) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& code : codes)
        if (!seen.contains(code)) {
            seen.insert(code);
            out.append(code);
        }
    return out;
}

// Lets a reader log the reason and return none in one expression.
std::optional<BoxMain> failed(const QString& what) {
    zorvDebugPrint(QStringLiteral("BoxMain.fromJson() error: ") + what);
    return std::nullopt;
}

// Reads "approvalsequence": the flag and the two code lists, null elements left out.
bool readApprovalSequence(const Json& seq, BoxMain& box) {
    if (!seq.is_object())
        return false;
    const Json* flag = find(seq, "hasapproval");
    // Absent or null means no approval, but any other non-boolean, such as 1 or "true", fails the
    // whole sequence.
    if (absentOrNull(flag))
        box.hasApproval = false;
    else if (flag->is_boolean())
        box.hasApproval = flag->get<bool>();
    else
        return false;
    // Unlike the flag, a missing or wrongly typed code list is no failure; it just gives an empty
    // list.
    auto codes = [&](const char* key) {
        QStringList out;
        if (const Json* list = find(seq, key); list && list->is_array())
            for (const Json& item : *list)
                if (!item.is_null())
                    out.append(textOf(item));
        return out;
    };
    box.approvalSequence = codes("approvalseq");
    box.forwardSequence = codes("forwardseq");
    return true;
}

// On false the box may already hold some of the properties, so the caller has to drop it. Absent,
// null or empty properties count as success and leave the box as it was.
bool readProperties(const Json& json, BoxMain& box, QString& error) {
    const Json* props = find(json, "properties");
    if (absentOrNull(props) || (props->is_string() && props->get_ref<const std::string&>().empty()))
        return true;
    std::optional<Json> decoded;
    if (props->is_string())
        decoded = model_json::parseRecordText(props->get_ref<const std::string&>());
    // Only a text is decoded, so properties given directly as a map end here too.
    if (!decoded || !decoded->is_object()) {
        error = QStringLiteral("properties is not a JSON text of a map");
        return false;
    }
    // Read from the outer map because box.boxcode is not filled yet when BoxMain::fromJson calls
    // this.
    const QString boxcode = codeOf(json, "boxcode", kNull);
    for (auto it = decoded->begin(); it != decoded->end(); ++it) {
        // A null member keeps what the box already has, such as the receivers the caller prepared.
        if (it->is_null())
            continue;
        // Keys match in any letter case; if two spellings of one key occur, the later one in the
        // map wins.
        const QString key = fromUtf8(it.key()).toUpper();
        if (key == QLatin1String("RECEIVERS")) {
            if (!it->is_object()) {
                error = QStringLiteral("properties receivers is not a map");
                return false;
            }
            // Replaces the prepared receivers as a whole, so the group code now comes from this
            // map, or is "0" when it has none, and not from the box.
            box.receivers = std::make_shared<BoxReciversObject>(BoxReciversObject::fromJson(boxcode, *it));
        } else if (key == QLatin1String("APPROVALSEQUENCE")) {
            if (!readApprovalSequence(*it, box)) {
                error = QStringLiteral("properties approvalsequence is malformed");
                return false;
            }
        }
    }
    return true;
}

// "Local" in the form the debug log shows date-times.
QString localText(const RecordTime& t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The by-value pointer lives in the coroutine and keeps the copy alive after duplicate() has
// returned. Nobody awaits this task, so an exception has to be logged here or it would go
// unnoticed.
QCoro::Task<void> saveDuplicate(BoxMainPtr copy) {
    try {
        co_await saveBoxDocument(copy);
    } catch (...) {
        zorvDebugPrint(QStringLiteral("BoxMain.duplicate() save failed"));
    }
}

// A function-local static is built on first use, so the slot is ready however early a saver is
// installed; the reference lets install() replace its content.
std::unique_ptr<BoxSaving>& savingSlot() {
    static std::unique_ptr<BoxSaving> saving;
    return saving;
}

} // namespace

// Every value other than boxDocument gets the message text, so a new enumerator needs its own case
// here.
QString boxPageTypeText(BoxPageType type) {
    return type == BoxPageType::boxDocument ? QStringLiteral("BoxPageType.boxDocument")
                                            : QStringLiteral("BoxPageType.boxMessage");
}

// ---- canvas ----

std::optional<BoxCanvasObject> BoxCanvasObject::fromJson(const Json& json) {
    BoxCanvasObject c;
    if (!json.is_object())
        return std::nullopt;
    const Json* type = find(json, "content_type");
    // The content type is the one member a canvas cannot do without.
    if (!type || !type->is_string())
        return std::nullopt;
    c.content_type = fromUtf8(type->get_ref<const std::string&>());
    if (!model_json::readOptText(json, "hashcode", c.hashcode) ||
        !model_json::readOptText(json, "filename", c.filename) ||
        !model_json::readOptText(json, "extension", c.extension) ||
        !model_json::readOptText(json, "identifier", c.identifier))
        return std::nullopt;
    if (const Json* size = find(json, "filesize"); !absentOrNull(size)) {
        c.filesize = integerOf(*size);
        // A size of 12.5 or "100" fails the canvas, while an absent or null size just stays unset.
        if (!c.filesize)
            return std::nullopt;
    }
    if (const Json* tags = find(json, "tags"); !absentOrNull(tags)) {
        if (!tags->is_array())
            return std::nullopt;
        for (const Json& tag : *tags) {
            // One tag that is not a text fails the whole canvas.
            if (!tag.is_string())
                return std::nullopt;
            c.tags.append(fromUtf8(tag.get_ref<const std::string&>()));
        }
    }
    // Built from the configured host and port with the code encoded, so a stored hash code cannot
    // change the address beyond its own query item.
    const Json* extension = find(json, "extension");
    const QString extensionText = extension ? textOf(*extension) : kNull;
    // ".pdf" and ".Pdf" match, "pdf" without the dot does not, and a missing extension compares as
    // "NULL". The hash code must have been read before this point.
    if (extensionText.toUpper() == QLatin1String(".PDF") && c.hashcode)
        c.thumbnailUrl = file_url::imageUrl(u"pdf_thumb", *c.hashcode);
    return c;
}

Json BoxCanvasObject::toJson() const {
    // The count only reserves room. append() does not look for an existing key, so each key may be
    // added just once.
    Json m = newMap(7);
    append(m, "content_type", toUtf8(content_type));
    append(m, "hashcode", optText(hashcode));
    append(m, "filename", optText(filename));
    append(m, "extension", optText(extension));
    append(m, "identifier", optText(identifier));
    append(m, "filesize", filesize ? Json(*filesize) : Json());
    append(m, "tags", model_json::textListJson(tags));
    return m;
}

// ---- receivers ----

BoxReciversObject BoxReciversObject::fromJson(const QString& boxcode, const Json& json) {
    BoxReciversObject r;
    const Json* group = find(json, "groupcode");
    // Must be set before the user list is read, since the pool lookup below uses it.
    r.groupcode = group ? textOf(*group) : QStringLiteral("0");
    r.boxcode = boxcode;
    if (const Json* users = find(json, "userlist"); users && users->is_array()) {
        r.userlist = distinctCodes(*users);
        const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        // A code without a known user stays in userlist and is written back; only the resolved
        // users list goes without it.
        for (const QString& code : std::as_const(r.userlist)) {
            UserPtr user = central.PickUserFromPool(r.groupcode, code);
            // A pool answer with user code "0" counts as not found.
            if (user && user->userCode != QLatin1String("0"))
                r.users.append(std::move(user));
        }
    }
    if (const Json* rooms = find(json, "roomlist"); rooms && rooms->is_array()) {
        r.roomlist = distinctCodes(*rooms);
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        for (const QString& code : std::as_const(r.roomlist))
            if (VopaChatDataPtr chat = central.getChatDataByRoomCode(code))
                r.rooms.append(chat->getRoomInfo());
    }
    return r;
}

// Only the codes are written; users and rooms are looked up again on reading.
Json BoxReciversObject::toJson() const {
    Json m = newMap(4);
    append(m, "groupcode", toUtf8(groupcode));
    append(m, "boxcode", toUtf8(boxcode));
    append(m, "userlist", model_json::textListJson(userlist));
    append(m, "roomlist", model_json::textListJson(roomlist));
    return m;
}

UserList BoxReciversObject::getTargetUserList() {
    UserList found;
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // Looks the codes up afresh, so users who entered the pool after the record was read are found
    // now.
    for (const QString& code : distinctCodes(userlist)) {
        UserPtr user = central.PickUserFromPool(groupcode, code);
        if (user && user->userCode != QLatin1String("0"))
            found.append(std::move(user));
    }
    // Replaced rather than extended, so a user who can no longer be found drops out of the record
    // as well.
    users = found;
    return found;
}

// Gives the chat data itself and leaves the rooms kept in the record untouched.
QList<VopaChatDataPtr> BoxReciversObject::getTargetChatDataList() const {
    QList<VopaChatDataPtr> found;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    for (const QString& code : distinctCodes(roomlist))
        if (VopaChatDataPtr chat = central.getChatDataByRoomCode(code))
            found.append(std::move(chat));
    return found;
}

// ---- box ----

std::optional<BoxMain> BoxMain::fromJson(const Json& json) {
    if (!json.is_object())
        return failed(QStringLiteral("not a map"));
    BoxMain box;

    if (const Json* tags = find(json, "tags"); !absentOrNull(tags)) {
        // Tags may come as a list or as its JSON text: ["a","b"] and "[\"a\",\"b\"]" read alike.
        const std::optional<Json> list = listOrListText(*tags);
        if (!list)
            return failed(QStringLiteral("tags"));
        box.tags = model_json::textList(*list);
    }
    // A broken item list costs the items, not the box.
    if (const Json* contents = find(json, "contents"); !absentOrNull(contents)) {
        std::optional<Json> list = listOrListText(*contents);
        if (list && allMaps(*list))
            box.contents = makeBoxJsonList(std::move(*list));
    }
    if (const Json* options = find(json, "options"); !absentOrNull(options)) {
        std::optional<Json> list = listOrListText(*options);
        // Stricter than the contents above: one option that is not a map refuses the whole box.
        if (!list || !allMaps(*list))
            return failed(QStringLiteral("options"));
        box.options = makeBoxJsonList(std::move(*list));
    }
    if (const Json* canvas = find(json, "canvas"); !absentOrNull(canvas)) {
        std::optional<Json> decoded;
        if (canvas->is_string())
            decoded = model_json::parseRecordText(canvas->get_ref<const std::string&>());
        // A canvas text that does not decode is passed on as the text itself, which the canvas
        // reader refuses because it is not a map.
        std::optional<BoxCanvasObject> c = BoxCanvasObject::fromJson(decoded ? *decoded : *canvas);
        if (!c)
            return failed(QStringLiteral("canvas"));
        box.canvas = std::make_shared<BoxCanvasObject>(std::move(*c));
    }

    // Defaults for a box whose properties name no receivers. They must be set before
    // readProperties, which swaps in a new receivers object when it finds one; set afterwards,
    // they would overwrite the codes of that object.
    box.receivers->groupcode = codeOf(json, "groupcode", kNull);
    box.receivers->boxcode = codeOf(json, "boxcode", kNull);
    QString error;
    if (!readProperties(json, box, error))
        return failed(error);

    box.boxcode = codeOf(json, "boxcode", kNull);
    box.groupcode = codeOf(json, "groupcode", kNull);
    box.usercode = codeOf(json, "usercode", kNull);
    box.desc = codeOf(json, "desc", kNull);
    box.del_yn = codeOf(json, "del_yn", kNull);

    const Json* type = find(json, "type");
    const Json* title = find(json, "title");
    // Both must be texts; a null or missing one refuses the box, so no box is read without them.
    if (!type || !type->is_string() || !title || !title->is_string())
        return failed(QStringLiteral("type or title is not a text"));
    box.type = fromUtf8(type->get_ref<const std::string&>());
    box.title = fromUtf8(title->get_ref<const std::string&>());
    if (!model_json::readOptText(json, "status", box.status))
        return failed(QStringLiteral("status is not a text"));
    // Both dates are required, and either one failing refuses the box.
    if (!readRecordDate(json, "insertdate", box.insertdate) || !readRecordDate(json, "moditydate", box.moditydate))
        return failed(QStringLiteral("insertdate or moditydate is not a date"));
    return box;
}

std::optional<BoxMain> BoxMain::fromJson(Json&& json) {
    Json contents;
    // Only a list made wholly of maps is taken out here; a list given as JSON text, or one with
    // other elements, is left for the copying reader to judge.
    if (json.is_object())
        if (const auto it = json.find("contents"); it != json.end() && it->is_array() && allMaps(*it)) {
            // The member is set to null after the move, so the reader below sees no contents and
            // skips them. The caller's map has lost its items even when the reading fails later.
            contents = std::move(*it);
            *it = nullptr;
        }
    std::optional<BoxMain> box = fromJson(static_cast<const Json&>(json));
    // contents is still null when nothing was taken out, and the list made by the reader then
    // stays.
    if (box && contents.is_array())
        box->contents = makeBoxJsonList(std::move(contents));
    return box;
}

Json BoxMain::toJson() const {
    Json m = newMap(20);
    append(m, "boxcode", toUtf8(boxcode));
    append(m, "groupcode", toUtf8(groupcode));
    append(m, "usercode", toUtf8(usercode));
    append(m, "type", toUtf8(type));
    append(m, "title", toUtf8(title));
    append(m, "tags", model_json::textListJson(tags));
    append(m, "desc", toUtf8(desc));
    // A null list pointer is written as an empty list, as are missing options below.
    append(m, "contents", contents ? *contents : Json::array());
    append(m, "options", options ? *options : Json::array());
    append(m, "canvas", canvas ? canvas->toJson() : Json());
    append(m, "status", optText(status));
    append(m, "insertdate", toUtf8(insertdate.toUtcText()));
    append(m, "moditydate", toUtf8(moditydate.toUtcText()));
    append(m, "del_yn", toUtf8(del_yn));

    const Json approvalseq = model_json::textListJson(approvalSequence);
    const Json forwardseq = model_json::textListJson(forwardSequence);
    Json sequence = newMap(3);
    append(sequence, "hasapproval", hasApproval);
    append(sequence, "approvalseq", approvalseq);
    append(sequence, "forwardseq", forwardseq);
    Json properties = newMap(2);
    // Without a receivers object, one with the box's own codes and empty lists is written, so the
    // member is still a map, as readProperties demands.
    append(properties, "receivers", receivers ? receivers->toJson() : BoxReciversObject{groupcode, boxcode}.toJson());
    append(properties, "approvalsequence", std::move(sequence));
    // Written as text, not as a map, because that is the only form readProperties decodes.
    append(m, "properties", model_json::dump(properties));

    // The same approval values again at the top level; fromJson takes them from the properties
    // text alone, so a change must reach both places.
    append(m, "hasapproval", hasApproval);
    append(m, "approvalseq", approvalseq);
    append(m, "forwardseq", forwardseq);
    append(m, "approval_info", approvalInfo ? *approvalInfo : Json());
    return m;
}

BoxMain BoxMain::reset(const QString& groupcode, const QString& usercode) {
    BoxMain box;
    box.boxcode = QStringLiteral("0");
    box.groupcode = groupcode;
    box.usercode = usercode;
    box.type = QStringLiteral("PRIVATE");
    box.insertdate = RecordTime::now();
    // Copied instead of asking the clock twice, so a new box has equal dates.
    box.moditydate = box.insertdate;
    box.receivers = std::make_shared<BoxReciversObject>();
    box.receivers->groupcode = groupcode;
    box.receivers->boxcode = QStringLiteral("0");
    return box;
}

void BoxMain::setData(const BoxMain& other) {
    type = other.type;
    title = other.title;
    tags = other.tags;
    desc = other.desc;
    // From here the two records share the list, so a change made inside it through one shows in
    // the other; the same goes for options, canvas and receivers.
    contents = other.contents;
    options = other.options;
    canvas = other.canvas;
    status = other.status;
    insertdate = other.insertdate;
    moditydate = other.moditydate;
    del_yn = other.del_yn;
    // The shared receivers keep the other record's box code, although this record's own code
    // stays.
    receivers = other.receivers;
    hasApproval = other.hasApproval;
    approvalSequence = other.approvalSequence;
    forwardSequence = other.forwardSequence;
}

namespace {
BoxMainPtr duplicateOf(const BoxMain& box) {
    // Going through a map gives the copy its own lists, canvas and receivers, so editing it cannot
    // touch the source box. Responses are not in the map and are not copied.
    Json map = box.toJson();
    // The new code reaches the receivers too: the properties text still carries the old one, but
    // reading takes the box code from this outer member.
    map["boxcode"] = "temporary_boxcode_" + std::to_string(generateRandomCode());
    map["type"] = "PRIVATE";
    map["title"] = toUtf8(box.title + QStringLiteral("_사본"));
    std::optional<BoxMain> copy = BoxMain::fromJson(map);
    if (!copy) {
        zorvDebugPrint(QStringLiteral("BoxMain.duplicate() the copy did not read back"));
        return nullptr;
    }
    return std::make_shared<BoxMain>(std::move(*copy));
}
} // namespace

void BoxMain::duplicate() const {
    // A QCoro task starts at once and is not cancelled when its Task object is dropped.
    if (BoxMainPtr copy = duplicateOf(*this))
        saveDuplicate(std::move(copy)); // not awaited: the save runs on
}

QCoro::Task<bool> BoxMain::duplicateSaved() const {
    // The copy is made before the first suspension and the box is not used afterwards, so it need
    // not outlive the save.
    BoxMainPtr copy = duplicateOf(*this);
    if (!copy)
        co_return false;
    try {
        // Any answer counts as saved, whatever it contains; only none gives false.
        co_return (co_await saveBoxDocument(copy)).has_value();
    } catch (...) {
        zorvDebugPrint(QStringLiteral("BoxMain.duplicate() save failed"));
        co_return false;
    }
}

QList<Json> BoxMain::summery() const {
    // Meant for reading by eye: lists appear as lengths, dates in local time, and some keys differ
    // from toJson(), so fromJson() cannot take this map back.
    Json m = newMap(20);
    append(m, "class", "BoxMain");
    append(m, "boxcode", toUtf8(boxcode));
    append(m, "groupcode", toUtf8(groupcode));
    append(m, "usercode", toUtf8(usercode));
    append(m, "type", toUtf8(type));
    append(m, "title", toUtf8(title));
    append(m, "tags", model_json::textListJson(tags));
    append(m, "description", toUtf8(desc));
    append(m, "contents.length", contents ? contents->size() : 0);
    append(m, "options.length", options ? options->size() : 0);
    append(m, "canvas", canvas ? canvas->toJson() : Json());
    append(m, "status", optText(status));
    append(m, "insertdate", toUtf8(localText(insertdate)));
    append(m, "modifydate", toUtf8(localText(moditydate)));
    append(m, "del_yn", toUtf8(del_yn));
    append(m, "receivers", receivers ? receivers->toJson() : Json());
    append(m, "hasapproval", hasApproval);
    append(m, "approvalseq", model_json::textListJson(approvalSequence));
    append(m, "forwardseq", model_json::textListJson(forwardSequence));
    return {m};
}

// ---- saving ----

BoxSaving& BoxSaving::instance() {
    static BoxSaving fallback;
    // The reference points at the saver now in the slot and must not be kept across an install().
    return savingSlot() ? *savingSlot() : fallback;
}

// The saver installed before is destroyed here; with nullptr the slot is empty and instance()
// falls back to the default.
void BoxSaving::install(std::unique_ptr<BoxSaving> saving) { savingSlot() = std::move(saving); }

// The saver is picked when the call starts, so a later install() does not redirect a save already
// under way.
QCoro::Task<std::optional<Json>> saveBoxDocument(BoxMainPtr box) {
    co_return co_await BoxSaving::instance().saveBoxDocument(std::move(box));
}
