/*
 * Converts chat messages between their JSON form and ChatMessage, and collects the schedules that
 * belong to a message. fromJson fills the plain members first, because the attachments copy the
 * message's code, sender and time, then sorts the attachments into one list per kind while
 * gathering search words. toJson goes the other way: images go to `attachedimages`, and the six
 * other lists are joined into `attachedfiles`. getSchedulesFromPool stands apart and rebuilds the
 * schedule list from the preferences and the schedule store whenever it is called.
 */
#include "models/model_chat_message.h"

#include "lib_data/file_url.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"
#include "models/model_user.h"

#include <QSet>

using namespace model_json;

namespace {

const QString kImage = QStringLiteral("IMAGE");

// Ties a kind word to the ChatMessage list that takes such attachments and to the search words
// added for them. The member pointer lets fromJson place a file with one loop; a kind without a
// row here ends in `attachedotherfiles`.
struct KindWords {
    const char* kind;
    QList<ChatAttachment> ChatMessage::*list;
    const char* words;
};

const KindWords kFileKinds[] = {
    {"VIDEO", &ChatMessage::attachedvideos, " 동영상파일 "},
    {"SOUND", &ChatMessage::attachedsounds, " 음악 음원 사운드파일 "},
    {"DOCUMENT", &ChatMessage::attacheddocuments, " 문서파일 "},
    {"ARCHIVE", &ChatMessage::attachedarchives, " 압축파일 "},
    {"EXECUTEABLE", &ChatMessage::attachedexecutables, " 실행파일 "},
};

// A history holds many messages against few rooms, senders, names and sender images: equal texts
// read on one thread share one copy instead of one allocation per message. The set is bounded, so
// a reply of all-different values cannot grow it without end.
QString sharedText(QString text) {
    // One set per thread, so no lock is needed when messages are parsed on several threads at
    // once.
    thread_local QSet<QString> held;
    if (text.isEmpty())
        return text;
    if (const auto it = held.constFind(text); it != held.cend())
        return *it;
    // Clearing gives up only the set's own references: texts already handed out stay valid through
    // QString's implicit sharing, and later equal texts simply start a new shared copy.
    if (held.size() >= 4096)
        held.clear();
    held.insert(text);
    return text;
}

// A list member that may also arrive as the JSON text of the list. False when the text is not JSON;
// `out` stays empty when there is nothing to read.
bool readListOrText(const Json& json, std::string_view key, Json& out) {
    // The result starts as JSON null, over which a range loop runs zero times, so callers can loop
    // without testing for a missing list.
    out = Json();
    const Json* v = find(json, key);
    if (absentOrNull(v))
        return true;
    if (v->is_string()) {
        const std::string& text = v->get_ref<const std::string&>();
        if (text.empty())
            return true;
        std::optional<Json> decoded = decode(text);
        if (!decoded)
            return false;
        // Text that is valid JSON but no list, such as "{}", counts as nothing to read and not as
        // a failure; only undecodable text fails the message.
        if (decoded->is_array())
            out = std::move(*decoded);
        return true;
    }
    if (v->is_array())
        out = *v;
    return true;
}

// The kind word of an entry: "IMAGE" when it names none; a kind of another type fails.
bool readKind(const Json& entry, QString& out) { return readText(entry, "content_type", out, kImage); }

QString contentDataFileName(const Json* contentData) {
    if (!contentData || !contentData->is_object())
        return {};
    const Json* name = find(*contentData, "filename");
    return absentOrNull(name) ? QString() : textOf(*name);
}

// Builds one attachment and its addresses. `m` must already have its code, usercode, username and
// utctime, since they are copied here. `kind` picks the sort of address, so fromJson can pass
// "IMAGE" for an entry and put its own kind word in afterwards.
ChatAttachment makeAttachment(const Json& entry, const QString& kind, int position, const ChatMessage& m,
                              const QString& viewerCode) {
    ChatAttachment a;
    a.content_type = kind;
    const Json* data = find(entry, "content_data");
    // An entry without `content_data` gets a JSON null here, not an empty optional. imageToJson
    // relies on the difference: it writes an image for the null and skips the empty optional.
    a.infomation = data ? *data : Json(nullptr);
    a.msgcode = m.code;
    a.usercode = m.usercode;
    a.userinfomation = m.username;
    a.fileindex = position;
    a.filename = codeOf(entry, "filename", QString());
    a.utctime = m.utctime;
    if (kind == kImage) {
        a.file = file_url::viewerImageUrl(viewerCode, u"chat", a.filename);
        a.thumb_w128 = file_url::viewerImageUrl(viewerCode, u"chat_thumb_w128", a.filename);
        a.thumb_w256 = file_url::viewerImageUrl(viewerCode, u"chat_thumb_w256", a.filename);
    } else {
        a.file = file_url::attachmentUrl(kind, a.filename);
    }
    return a;
}

// info[key] when it is there and not null, else the fallback.
Json memberOr(const Json& info, std::string_view key, Json fallback) {
    const Json* v = find(info, key);
    return absentOrNull(v) ? std::move(fallback) : *v;
}

Json textOrNull(const QString& s) { return s.isEmpty() ? Json(nullptr) : Json(toUtf8(s)); }

// Writes five fixed members. Each is taken from `info` when it has a value there and is otherwise
// derived from the kind and name or defaulted; further members of `info` are not carried over.
Json contentData(const Json& info, const QString& kind, const QString& name) {
    Json data = Json::object();
    data["content_type"] = memberOr(info, "content_type", Json(toUtf8(kind)));
    data["filename"] = memberOr(info, "filename", Json(toUtf8(name)));
    data["extension"] = memberOr(info, "extension", Json(toUtf8(afterLastDot(name))));
    data["identifier"] = memberOr(info, "identifier", Json(nullptr));
    data["filesize"] = memberOr(info, "filesize", Json(0));
    return data;
}

// A map the sender built before its upload has no `infomation` and is not written.
std::optional<Json> imageToJson(const ChatAttachment& a, QString& error) {
    if (!a.infomation)
        return std::nullopt;
    const QString kind = a.content_type.isEmpty() ? kImage : a.content_type;
    Json out = Json::object();
    out["content_type"] = toUtf8(kind);
    // With no details from the entry, they are made up from the attachment itself, with size 0 and
    // no identifier.
    if (a.infomation->is_null()) {
        out["filename"] = toUtf8(a.filename);
        Json data = Json::object();
        data["content_type"] = textOrNull(a.content_type);
        data["filename"] = toUtf8(a.filename);
        data["extension"] = toUtf8(afterLastDot(a.filename));
        data["identifier"] = nullptr;
        data["filesize"] = 0;
        out["content_data"] = std::move(data);
        return out;
    }
    if (!a.infomation->is_object()) {
        error = QStringLiteral("infomation is not a map: ") + textOf(*a.infomation);
        return std::nullopt;
    }
    // The name written comes from the download address and not from `filename`; an attachment
    // without an address is written with an empty name.
    const QString code = a.file.isEmpty() ? QString() : file_url::codeAfterLastEquals(a.file);
    out["filename"] = toUtf8(code);
    out["content_data"] = contentData(*a.infomation, a.content_type, code);
    return out;
}

// Stricter than imageToJson: an `infomation` that is missing or no map, JSON null included, is an
// error, and the file is left out of the written list.
std::optional<Json> fileToJson(const ChatAttachment& a, QString& error) {
    if (!a.infomation || !a.infomation->is_object()) {
        error = QStringLiteral("attachment without infomation: ") + a.filename;
        return std::nullopt;
    }
    Json out = Json::object();
    out["content_type"] = textOrNull(a.content_type);
    out["filename"] = toUtf8(a.filename);
    out["content_data"] = contentData(*a.infomation, a.content_type, a.filename);
    return out;
}

} // namespace

QString toString(AttachmentType type) {
    return type == AttachmentType::file ? QStringLiteral("AttachmentType.file") : QStringLiteral("AttachmentType.image");
}

QString toString(Articletype type) {
    return type == Articletype::message ? QStringLiteral("Articletype.message")
                                        : QStringLiteral("Articletype.notification");
}

std::optional<QString> ChatMessage::getMsgType(const Json& json) {
    const Json* v = find(json, "type");
    if (absentOrNull(v))
        return QStringLiteral("instant");
    if (!v->is_string() && !v->is_number())
        return std::nullopt;
    // Going through text lets the number 1 and the text "1" give the same type. Values other than
    // 1, 2 and 3 become "instant".
    const QString wire = textOf(*v);
    if (wire == QLatin1String("1"))
        return QStringLiteral("boxmessage");
    if (wire == QLatin1String("2"))
        return QStringLiteral("callmsg");
    if (wire == QLatin1String("3"))
        return QStringLiteral("emoticon");
    return QStringLiteral("instant");
}

// The reverse of getMsgType for the four type words: "callmsg" is written as "2" and read back as
// "callmsg". An unknown word is written as "0" and so comes back as "instant".
QString ChatMessage::wireType(const QString& typeWord) {
    if (typeWord == QLatin1String("boxmessage"))
        return QStringLiteral("1");
    if (typeWord == QLatin1String("callmsg"))
        return QStringLiteral("2");
    if (typeWord == QLatin1String("emoticon"))
        return QStringLiteral("3");
    return QStringLiteral("0");
}

// Reads the members in an order that matters: the code, sender, name and time have to be set
// before makeAttachment copies them. A failure at any step gives up the whole message, so a caller
// never gets a half-filled one.
std::optional<ChatMessage> ChatMessage::fromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    ChatMessage m;

    if (const Json* box = find(json, "boxcode"); !absentOrNull(box))
        m.boxcode = textOf(*box);
    std::optional<QString> type = getMsgType(json);
    if (!type)
        return std::nullopt;
    m.type = std::move(*type);

    m.parent = codeOf(json, "parent", QString());
    m.code = codeOf(json, "code", QStringLiteral("unknown"));
    m.roomcode = sharedText(codeOf(json, "roomcode", QString()));
    m.usercode = sharedText(codeOf(json, "usercode", QString()));
    if (!readFlag(json, "isblocked", m.isBlocked, false) || !readFlag(json, "isnoti", m.isNoti, false) ||
        !readText(json, "message", m.message) || !readText(json, "utctime", m.utctime))
        return std::nullopt;
    if (const Json* cached = find(json, "cachedfile"); !absentOrNull(cached))
        m.cachedFilePath = textOf(*cached);

    // The server sends the sender image as `userimage`; toJson writes the code as `image`, which is
    // read back as it stands so that a stored message keeps its sender image.
    if (const Json* senderImage = find(json, "userimage")) {
        // A null `userimage` leaves the image empty and does not fall back to `image`, which is
        // read only when `userimage` is absent. A text that yields no pieces gives the sender's
        // user code instead.
        if (!senderImage->is_null()) {
            const QStringList pieces = piecesWithoutFirstEmpty(textOf(*senderImage));
            m.image = pieces.isEmpty() ? m.usercode : sharedText(pieces.first());
        }
    } else {
        m.image = sharedText(codeOf(json, "image", QString()));
    }

    if (const Json* name = find(json, "username")) {
        // A null or empty name stays empty, except for the message with code "0", which gets a
        // fixed name for an unknown user. Any other value that is not text fails the message.
        if (name->is_null() || (name->is_string() && name->get_ref<const std::string&>().empty())) {
            if (m.code == QLatin1String("0"))
                m.username = QStringLiteral("알 수 없는 사용자");
        } else if (name->is_string()) {
            m.username = sharedText(textOf(*name));
        } else {
            return std::nullopt;
        }
    }

    Json links;
    if (!readListOrText(json, "linkdatas", links))
        return std::nullopt;
    for (const Json& element : links) {
        // One malformed link rejects the message; links are not skipped one by one.
        if (!element.is_object())
            return std::nullopt;
        Json link = Json::object();
        // A missing text is stored as the word "null", not as an empty text or a JSON null, so
        // readers of `linkdatas` find all five keys filled.
        for (const char* key : {"title", "description", "url", "homepage", "thumbimage"})
            link[key] = toUtf8(codeOf(element, key, QStringLiteral("null")));
        const Json* mimetype = find(element, "mimetype");
        if (absentOrNull(mimetype))
            link["mimetype"] = Json::array();
        else if (mimetype->is_array())
            link["mimetype"] = *mimetype;
        else
            return std::nullopt;
        link["image"] = memberOr(element, "image", Json(nullptr));
        m.linkdatas.append(std::move(link));
    }

    // Image addresses are made for the signed-in user, so they belong to whoever was signed in
    // when the message was parsed.
    const QString viewerCode = VopaUserDirectory::instance().signedInUser().userCode;
    QString searchWords;

    Json images;
    if (!readListOrText(json, "attachedimages", images))
        return std::nullopt;
    int position = 0;
    for (const Json& element : images) {
        QString kind;
        if (!element.is_object() || !readKind(element, kind))
            return std::nullopt;
        // The list decides: whatever its kind word, an entry of this list is shown as an image.
        ChatAttachment a = makeAttachment(element, kImage, position++, m, viewerCode);
        // makeAttachment was given "IMAGE" to get image addresses; the entry's own kind word is
        // put back here so that toJson writes it.
        a.content_type = kind;
        searchWords += QStringLiteral("첨부파일 IMAGE 이미지 사진 그림 ");
        searchWords += contentDataFileName(find(element, "content_data"));
        m.attachedimages.append(std::move(a));
    }

    Json files;
    if (!readListOrText(json, "attachedfiles", files))
        return std::nullopt;
    // Positions restart for this list, and images found in it join `attachedimages`, so
    // `fileindex` can repeat there. Two entries in `attachedimages` plus the files IMAGE and VIDEO
    // give the images 0, 1 and 0, and the video 1.
    position = 0;
    for (const Json& element : files) {
        QString kind;
        if (!element.is_object() || !readKind(element, kind))
            return std::nullopt;
        searchWords += QStringLiteral("첨부파일 ");
        searchWords += kind;
        searchWords += QLatin1Char(' ');
        searchWords += contentDataFileName(find(element, "content_data"));
        ChatAttachment a = makeAttachment(element, kind, position++, m, viewerCode);
        if (kind == kImage) {
            searchWords += QStringLiteral(" 이미지 사진 그림 ");
            m.attachedimages.append(std::move(a));
            continue;
        }
        bool placed = false;
        for (const KindWords& k : kFileKinds) {
            if (kind == QLatin1String(k.kind)) {
                searchWords += QString::fromUtf8(k.words);
                (m.*(k.list)).append(std::move(a));
                // The attachment has been moved from by now, so the loop must stop and the
                // fallback below must not run.
                placed = true;
                break;
            }
        }
        if (!placed) {
            searchWords += QStringLiteral(" 파일 ");
            m.attachedotherfiles.append(std::move(a));
        }
    }
    m.searching_table = std::move(searchWords);

    if (const Json* unreads = find(json, "unreads"); unreads && unreads->is_array()) {
        QSet<QString> seen;
        for (const Json& item : *unreads) {
            // Repeated codes are dropped and the first place is kept: a, b, a becomes a, b. An
            // `unreads` that is no list is ignored and does not fail the message.
            QString code = textOf(item);
            if (!seen.contains(code)) {
                seen.insert(code);
                m.unreads.append(std::move(code));
            }
        }
    }

    m.isMine = isMyCode(m.usercode);

    if (const Json* schedules = find(json, "schedule"); !absentOrNull(schedules)) {
        if (!schedules->is_array())
            return std::nullopt;
        for (const Json& item : *schedules) {
            QString error;
            VopaSchedulePtr schedule = VopaSchedule::fromJsonShared(item, &error);
            // One unreadable schedule fails the whole message, whereas getSchedulesFromPool skips
            // such an entry and keeps the rest.
            if (!schedule) {
                zorvDebugCHATMSG(QStringLiteral("ERROR ChatMessage fromJson() schedule: ") + error);
                return std::nullopt;
            }
            m.vopaSchedule.append(std::move(schedule));
        }
    }
    return m;
}

// Writes what fromJson needs to rebuild the message. `isMine` and `searching_table` are left out
// because reading works them out again, and an image that arrived among the files is written under
// `attachedimages`. A faulty attachment is logged and dropped, never failing the whole message.
Json ChatMessage::toJson() const {
    Json j = Json::object();
    j["parent"] = toUtf8(parent);
    j["code"] = toUtf8(code);
    j["boxcode"] = boxcode ? Json(toUtf8(*boxcode)) : Json(nullptr);
    j["isblocked"] = isBlocked;
    j["roomcode"] = toUtf8(roomcode);
    j["usercode"] = toUtf8(usercode);
    j["message"] = toUtf8(message);
    j["utctime"] = toUtf8(utctime);
    j["username"] = toUtf8(username);
    j["image"] = toUtf8(image);
    Json links = Json::array();
    for (const Json& link : linkdatas)
        links.push_back(link);
    j["linkdatas"] = std::move(links);

    Json images = Json::array();
    for (const ChatAttachment& a : attachedimages) {
        QString error;
        if (std::optional<Json> converted = imageToJson(a, error))
            images.push_back(std::move(*converted));
        else if (!error.isEmpty())
            zorvDebugCHATMSG(QStringLiteral("ERROR ChatMessage toJson() _attachedimages_converted_raw: ") + error);
    }
    j["attachedimages"] = std::move(images);
    j["cachedfile"] = cachedFilePath ? Json(toUtf8(*cachedFilePath)) : Json(nullptr);

    Json files = Json::array();
    // Files are written grouped by kind, so their order across kinds, and with it each `fileindex`
    // after reading back, can differ from what arrived.
    for (const QList<ChatAttachment>* list : {&attachedvideos, &attachedsounds, &attacheddocuments,
                                              &attachedarchives, &attachedexecutables, &attachedotherfiles}) {
        for (const ChatAttachment& a : *list) {
            QString error;
            if (std::optional<Json> converted = fileToJson(a, error))
                files.push_back(std::move(*converted));
            else
                zorvDebugCHATMSG(QStringLiteral("ERROR ChatMessage toJson() _attachedfiles_converted_raw: ") + error);
        }
    }
    j["attachedfiles"] = std::move(files);
    j["isnoti"] = isNoti;
    j["unreads"] = textListJson(unreads);
    j["type"] = toUtf8(wireType(type));
    Json schedules = Json::array();
    for (const VopaSchedulePtr& s : vopaSchedule)
        schedules.push_back(s->toJson());
    j["schedule"] = std::move(schedules);
    return j;
}

QList<VopaSchedulePtr> ChatMessage::getSchedulesFromPool() {
    // The list is rebuilt from nothing on each call, which also drops the schedules fromJson put
    // there; without this, repeated calls would add the same entries again.
    vopaSchedule.clear();
    const QString kept = getVopaPreferString(QStringLiteral("chat_TempVopaSchedule"), roomcode, code);
    if (!kept.isEmpty()) {
        const std::optional<Json> list = decode(toUtf8(kept));
        if (list && list->is_array()) {
            for (const Json& item : *list) {
                QString error;
                if (VopaSchedulePtr s = VopaSchedule::fromJsonShared(item, &error))
                    vopaSchedule.append(std::move(s));
                else
                    zorvDebugSCHEDULE(QStringLiteral("getSchedulesFromPool() ERROR: a kept schedule was skipped: ") + error);
            }
        } else {
            zorvDebugSCHEDULE(QStringLiteral("getSchedulesFromPool() ERROR: the kept schedules are not a JSON list"));
        }
    }
    vopaSchedule.append(SCHEDULE_INTERFACE_INSTANCE.get_ChatSchedules(roomcode, code));
    // The test comes before the deleted ones are removed, so `hasSchedule` becomes true even when
    // the returned list ends up empty. When nothing was found, the flag keeps its value. The
    // removal touches this list only, not the store's.
    if (!vopaSchedule.isEmpty()) {
        vopaSchedule.removeIf([](const VopaSchedulePtr& s) { return s->isDeleted; });
        hasSchedule = true;
    }
    return vopaSchedule;
}
