/*
 * Carries the decisions behind the room settings page: it collects the edits and sends them,
 * handles leaving the room and opens attachments. A picked picture and a typed name wait in two
 * optional buffers until setRoomInfomation, called again in edit mode, uploads the picture and
 * sends one change map. The page redraws on changed, while applied, leaveFinished and
 * attachmentOpened report how an action ended. The page that owns this object can close while a
 * coroutine waits, so the coroutines test a QPointer to themselves before they touch members
 * again.
 */
#include "views/mobile_main/view_vopa_chat_interface_setting.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_files.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_chat_message_pool.h"
#include "models/model_room.h"
#include "models/model_room_calls.h"
#include "models/vopa_chat_data.h"
#include "views/mobile_main/view_vopa_chatList.h"
#include "views/mobile_main/view_vopa_setting_screen.h"
#include "views/mobile_main/view_vopa_video_player.h"
#include "views/mobile_main/widgets/view_vopa_room_image_item.h"
#include "views/mobile_main/widgets/view_vopa_room_media_strips.h"
#include "vopa_main_home_root.h"

#include <QFileInfo>

using ojson = nlohmann::ordered_json;

namespace {

QString textOf(const ojson& map, const char* key) { return vopaMapText(map, key); }

// Plain helpers: GCC copies string-literal keys badly into a coroutine frame.
void setText(ojson& map, const char* key, const QString& value) { map[std::string(key)] = value.toStdString(); }
bool hasKey(const ojson& map, const char* key) { return map.contains(std::string(key)); }

HttpFields roomInfoForm(const QString& text) { return HttpFields{{QStringLiteral("roominfo"), text}}; }
// Wraps the one change in an array, so {"a":1} becomes [{"a":1}]; the dump arguments put it on one
// line and keep non-ASCII text as UTF-8 instead of escapes.
QString listText(const ojson& change) { return QString::fromStdString(ojson::array({change}).dump(-1, ' ', false)); }

// The kinds that are saved and opened through the file cache wherever they are.
const QStringList& downloadKinds() {
    // DOCUMENT and VIDEO are not listed because openAttachmentData treats them apart. UNDEFINED
    // is, so an attachment without a content_type is still fetched.
    static const QStringList kinds{QStringLiteral("IMAGE"), QStringLiteral("SOUND"), QStringLiteral("ARCHIVE"),
                                   QStringLiteral("EXECUTEABLE"), QStringLiteral("UNDEFINED")};
    return kinds;
}

ojson infomationOf(const ojson& map) {
    const auto it = map.find("infomation");
    return it != map.end() && it->is_object() ? *it : ojson::object();
}

ChatMessagePtr findMessage(const QString& msgcode) {
    // An empty code is turned away first, or it would match the first message that has no code.
    if (msgcode.isEmpty())
        return nullptr;
    for (const ChatMessagePtr& m : std::as_const(VOPA_INTERFACE_INSTANCE.chatMessages))
        if (m && m->code == msgcode)
            return m;
    return nullptr;
}

// The check-icon snack or "실패.", 100 × 100 in the middle of the window.
void showAnswerSnack(QWidget* context, bool ok) {
    if (!ok) {
        vopaShowFailureSnack(context);
        return;
    }
    QWidget* target = context ? context->window() : currentScreenContext.data();
    const QPointF offset = target ? QPointF(target->width() / 2.0 - 50, target->height() / 2.0) : QPointF(24, 24);
    vopaSignalDetach(showVopaCommonSnack(target, QSizeF(100, 100), offset), "showVopaCommonSnack", zorvDebugPrint);
}

} // namespace

// Must not contain roomimage or roomname: setRoomInfomation adds them only for edits it can send,
// and later tests for those keys to see whether there is anything to send.
ojson vopaRoomChangeMap(const User& user, const RoomMain& room) {
    ojson map = ojson::object();
    map["editor"] = user.userCode.toStdString();
    map["groupcode"] = user.groupCode.toStdString();
    map["roomcode"] = room.roomCode.toStdString();
    map["roomtype"] = room.roomType.toStdString();
    map["usercode"] = user.userCode.toStdString();
    map["message"] = "modify roomInformation";
    return map;
}

ChatInterfaceSetting::ChatInterfaceSetting(VopaChatDataPtr chatData, QList<ojson> images, QList<ojson> videos,
                                           QList<ojson> documents, bool isPrivate, ChatInterfaceSettingPlatform platform,
                                           QWidget* page)
    : QObject(page), m_chatData(std::move(chatData)), m_images(std::move(images)), m_videos(std::move(videos)),
      m_documents(std::move(documents)), m_isPrivate(isPrivate), m_desktop(platform.desktop),
      m_service(platform.service ? platform.service : &VOPA_SOCKETSERVICE_INSTANCE()), m_page(page) {
    // The edit right is worked out once, from the members and the administrator flag at this
    // moment; a later change of either shows only on a newly opened page. Without a room nothing
    // is editable.
    const RoomMainPtr r = room();
    m_editable = r && vopaRoomSettingEditable(VOPA_INTERFACE_INSTANCE.currentGroup.isGroupAdmin, *r);
}

RoomMainPtr ChatInterfaceSetting::room() const { return m_chatData ? m_chatData->getRoomInfo() : nullptr; }

bool ChatInterfaceSetting::shown() const { return m_page && m_page->isVisible(); }

QString ChatInterfaceSetting::roomImage() const {
    const RoomMainPtr r = room();
    return r ? vopaRoomSettingImage(*r) : QString();
}

void ChatInterfaceSetting::updateImageBuffer(const VopaPickedFile& file) {
    if (!shown())
        return;
    if (!vopaIsPictureFile(file.path)) {
        zorvDebugPrint(QStringLiteral("updateImageBuffer: not a picture, refused: ") + file.path);
        return;
    }
    m_pickedImage = file.path;
    emit changed();
}

void ChatInterfaceSetting::updateRoomNameBuffer(const QString& text) {
    if (!shown())
        return;
    // An emptied field still counts as a change, since the optional then holds an empty string;
    // only an untouched field leaves it unset.
    m_nameBuffer = text;
    emit changed();
}

QCoro::Task<void> ChatInterfaceSetting::sendPresence() {
    QPointer<ChatInterfaceSetting> self(this);
    VOPA_SOCKETSERVICE_PROVIDER* service = m_service;
    const ojson record = vopaScreenPresenceRecord(QString::fromUtf8("cif_setting_screen"));
    service->setClientStateRecord(record);
    co_await service->sendSignal(record);
    if (self)
        emit presenceSent();
}

// The first call only switches the edit mode on; the next one applies the buffers. The room record
// is changed in place before the server answers, and ok gathers the results, so one failed step
// makes the whole apply count as failed.
QCoro::Task<void> ChatInterfaceSetting::setRoomInfomation() {
    QPointer<ChatInterfaceSetting> self(this);
    if (!m_editing) {
        m_editing = true;
        emit changed();
        co_return;
    }
    if (!m_pickedImage && !m_nameBuffer)
        co_return;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    const RoomMainPtr r = room();
    const UserPtr user = c.currentUser;
    if (!r || !user)
        co_return;
    ojson change = vopaRoomChangeMap(*user, *r);
    bool ok = true;
    if (m_pickedImage) {
        const QString fileName = co_await uploadFile(m_page.data(), *m_pickedImage, QString::fromUtf8("room"));
        if (!self)
            co_return;
        if (fileName.isEmpty()) {
            // No stored file: the room keeps its pictures and the server hears of no new one.
            zorvDebugPrint(QString::fromUtf8("setRoomInfomation: the room picture upload failed"));
            ok = false;
        } else {
            setText(change, "roomimage", fileName);
            // Both addresses come from the one stored file: "a1.png" gives the code a1, once with
            // type room and once with type roomthumb.
            r->overrideRoomImageUrl = vopaRoomPictureAddress(QString::fromUtf8("room"), fileName);
            r->roomThumbUrl = vopaRoomPictureAddress(QString::fromUtf8("roomthumb"), fileName);
        }
    }
    if (m_nameBuffer) {
        r->displayRoomName = *m_nameBuffer;
        r->overrideRoomName = *m_nameBuffer;
        setText(change, "roomname", *m_nameBuffer);
    }
    // Edit mode ends before the request goes out, so the page shows its ordinary view during the
    // wait; the failure paths below switch it on again.
    m_editing = false;
    if (shown())
        emit changed();
    // This holds when a picture was the sole edit and its upload failed. With a typed name as
    // well, the request still goes out with the name alone, but ok is already false, so the end
    // reports a failure and edit mode returns.
    if (!hasKey(change, "roomimage") && !hasKey(change, "roomname")) {
        // Nothing left to send: the edits stay for another try.
        m_editing = true;
        emit changed();
        showAnswerSnack(m_page, false);
        emit applied(false);
        co_return;
    }
    const QString text = QString::fromStdString(change.dump(-1, ' ', false));
    // The two room types use different calls and shapes: type "1" sends the bare object in the
    // form field roominfo, type "2" a list text holding one object. In both, a reply without a
    // value means failure.
    if (r->roomType == QLatin1String("1")) {
        const std::optional<ojson> reply = co_await updateRoomInformation(roomInfoForm(text), r);
        ok = ok && reply.has_value();
    } else if (r->roomType == QLatin1String("2")) {
        const QString list = listText(change);
        const std::optional<QString> reply = co_await updateUserRoomInformation(list, r);
        ok = ok && reply.has_value();
    } else {
        co_return;
    }
    if (!self)
        co_return;
    // The confirmation only for an answer; a failure keeps the edit mode with the edits for another try.
    if (!ok) {
        m_editing = true;
        emit changed();
    }
    showAnswerSnack(m_page, ok);
    emit applied(ok);
}

QCoro::Task<void> ChatInterfaceSetting::leaveChatRoom() {
    QPointer<ChatInterfaceSetting> self(this);
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    const RoomMainPtr r = room();
    const UserPtr user = c.currentUser;
    if (!r || !user)
        co_return;
    const QString title = getLocalizedLabel(QString::fromUtf8("caution_wait_label"));
    if (vopaRoomRunByGroup(*r)) {
        const QString text = QString::fromUtf8("우리의 방은 ") + c.currentGroup.groupName +
                             QString::fromUtf8("에서 운영하는 방으로써 바로 나갈 수 없어요. 방에서 나가려면 '보파' 운영 "
                                            "담당선생님에게 요청하세요.");
        const QStringList ok{getLocalizedLabel(QString::fromUtf8("ok"))};
        co_await vopaShowAlert(m_page, title, text, ok);
        if (self)
            emit leaveFinished(false);
        co_return;
    }
    const QStringList actions{getLocalizedLabel(QString::fromUtf8("no")), QString::fromUtf8("나갈래요")};
    const int choice = co_await vopaShowAlert(
        m_page, title, QString::fromUtf8("채팅방에서 나가기를 선택하셨습니다. 채팅방에서 나갈까요?"), actions);
    if (!self)
        co_return;
    // Index 1 is the second action, the one that leaves; any other result counts as staying.
    if (choice != 1) {
        emit leaveFinished(false);
        co_return;
    }
    const bool left = co_await vopaLeaveRoom(m_page, r, m_chatData->groupCode);
    if (!self)
        co_return;
    if (!left) {
        emit leaveFinished(false);
        co_return;
    }
    // The room beneath this page closes after it.
    QPointer<QWidget> page = m_page;
    // The page beneath is looked up before anything closes, while this page still has a place on
    // the stack. With the pages list, room, settings, indexOf gives 2 and below is the room at 1;
    // at 0 or -1 below stays null and no second page is closed.
    QWidget* pageOnStack = nullptr;
    QPointer<VopaNavigator> nav = page ? VopaNavigator::of(page, &pageOnStack) : nullptr;
    QPointer<QWidget> below;
    if (nav) {
        const QList<QWidget*> pages = nav->pages();
        const qsizetype at = pages.indexOf(pageOnStack);
        if (at > 0)
            below = pages.at(at - 1);
    }
    emit leaveFinished(true);
    if (page)
        vopaCloseCurrentPage(page);
    // This object is a child of the page just closed and may be deleted during the wait, so what
    // follows uses only the locals nav and below, both QPointers that turn null if their target
    // goes away.
    co_await sleep(100);
    if (nav && below)
        nav->closePage(below);
}

// The kind picks the way: on the desktop a DOCUMENT or VIDEO is opened from its saved copy, or
// downloaded to a file and recorded when there is none. The kinds in downloadKinds, and those two
// off the desktop, go through CachedDownloadProcessor. Another kind downloads nothing but still
// ends with attachmentOpened.
QCoro::Task<void> ChatInterfaceSetting::openAttachmentData(ojson map) {
    if (m_opening)
        co_return;
    QPointer<ChatInterfaceSetting> self(this);
    const ojson info = infomationOf(map);
    QString kind = textOf(info, "content_type");
    if (kind.isEmpty())
        kind = QString::fromUtf8("UNDEFINED");
    const QString msgcode = textOf(map, "msgcode");
    const QString url = textOf(map, "file");
    const QString name = textOf(info, "filename");
    ChatMessagePtr message;
    bool cached = false;
    std::optional<QString> localPath;
    if (m_desktop) {
        message = findMessage(msgcode);
        const QString saved = vopaRoomMessageSavedCopy(msgcode);
        cached = !saved.isEmpty();
        if (cached)
            localPath = saved;
        else if (const QString fresh = vopaDefaultSavePath(name); !fresh.isEmpty() && !name.isEmpty())
            localPath = fresh;
    }
    m_opening = true;
    emit changed();
    const bool saveKinds = kind == QLatin1String("DOCUMENT") || kind == QLatin1String("VIDEO");
    if (m_desktop && saveKinds && cached) {
        vopaOpenSavedCopy(*localPath, true, m_page);
    } else if (m_desktop && saveKinds) {
        const ZorvDownloadResult result =
            co_await downloadAndSaveFile_desktop_with_Caching(m_page.data(), localPath, url, name, true);
        if (!self)
            co_return;
        // A cancelled download is neither recorded nor shown as a failure. The recorded path is
        // taken from the reply, since localPath may be empty when the attachment has no file name.
        if (result.ok())
            co_await recordCachedAttachmentfile(message, result.reply->requestPath);
        else if (!result.cancelled) {
            zorvDebugPrint(QString::fromUtf8("openAttachmentData: ") + result.error);
            vopaShowFailureSnack(m_page);
        }
    } else if (saveKinds || downloadKinds().contains(kind)) {
        const ZorvDownloadResult result = co_await CachedDownloadProcessor(m_page.data(), map);
        if (!self)
            co_return;
        if (!m_desktop && kind == QLatin1String("VIDEO") && result.ok() && m_page) {
            if (VopaNavigator* nav = VopaNavigator::of(m_page))
                nav->push(new VideoPlayerScreen(map, true));
        }
    }
    if (!self)
        co_return;
    // The flag stays set until the download ended, so a second tap starts nothing.
    m_opening = false;
    emit changed();
    emit attachmentOpened();
}

QCoro::Task<void> ChatInterfaceSetting::recordCachedAttachmentfile(ChatMessagePtr message, QString path) {
    // The message is null when its code is not among the loaded messages; the downloaded file then
    // stays where it is and nothing is recorded for it.
    if (!message || path.isEmpty() || !QFileInfo(path).isFile())
        co_return;
    // The leading :: is needed: without it the name would resolve to this member, which would then
    // call itself without end.
    co_await ::recordCachedAttachmentfile(message, path);
    ChatMessageList rows{message};
    recordMessege(rows, QString::fromUtf8("recordCachedAttachmentfile()"), true, true);
}
