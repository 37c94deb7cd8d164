/*
 * Builds the pop-up menu of a chat message and runs the chosen entry: schedule, reply, copy,
 * notice or share. Opening the menu turns a list of entries into items whose taps close the menu
 * and start a detached coroutine with the entry's key. That coroutine is given the bubble which
 * shows the message at that moment, not necessarily the one the menu was opened on. Copy and share
 * work from a small target gathered up front, so they need not read the bubble's state after
 * waiting for a download or an answer. Bubbles reach this code through hooks, which the install
 * function at the end fills in.
 */
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_menu.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_send_files.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_emotion.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_schedule.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clipboard.h"
#include "platform/vopa_file_host.h"
#include "schedule_service/scheduleListScreens.h"

#include <QDateTime>
#include <QImage>
#include <QMenu>

#include <algorithm>
#include <vector>

namespace {

// May be null, so callers test the result. It is fetched anew where needed rather than carried
// across a wait, during which the room could change.
VopaChatInterfaceState* openRoom() { return VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState(); }

// A missing key and a value that isn't a string both give an empty string; numbers are not
// converted. A JSON value that is not an object is fine too, as find then returns end().
QString textOfJson(const nlohmann::ordered_json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The name in the attachment's own map wins; the plain field is used when the map is absent, is
// not an object or holds no usable name.
QString attachmentName(const ChatAttachment& a) {
    if (a.infomation && a.infomation->is_object()) {
        const QString name = textOfJson(*a.infomation, "filename");
        if (!name.isEmpty())
            return name;
    }
    return a.filename;
}

} // namespace

// ---- the entries

QList<VopaMessageMenuEntry> vopaMessageMenuEntries(ChatMessage& message, bool isMine) {
    // This changes the message itself: null and deleted schedules are dropped for good, so the
    // isEmpty() test below counts only live ones.
    message.vopaSchedule.erase(std::remove_if(message.vopaSchedule.begin(), message.vopaSchedule.end(),
                                              [](const VopaSchedulePtr& s) { return !s || s->isDeleted; }),
                               message.vopaSchedule.end());
    QList<VopaMessageMenuEntry> entries;
    // Three states: an unset flag counts as yes, and only an explicit false hides the schedule
    // entry.
    const bool flagAllows = !message.hasSchedule.has_value() || *message.hasSchedule;
    if (isMine && flagAllows && !message.isProcessing)
        entries.append({QStringLiteral("schedule"),
                        message.vopaSchedule.isEmpty() ? QStringLiteral("일정확인") : QStringLiteral("일정등록"),
                        QStringLiteral(":/icons/calendar_outline.svg")});
    entries.append({QStringLiteral("reply"), QStringLiteral("답장하기"), QStringLiteral(":/icons/reply_arrow.svg")});
    entries.append({QStringLiteral("copy"), QStringLiteral("복사하기"), QStringLiteral(":/icons/content_copy.svg")});
    entries.append(
        {QStringLiteral("notification"), QStringLiteral("공지하기"), QStringLiteral(":/icons/bookmark_outline.svg")});
    // The trailing true marks the last entry, which gets no divider below it. An entry added after
    // this one would have to take the mark over.
    entries.append({QStringLiteral("share"), getLocalizedLabel(QStringLiteral("share")),
                    QStringLiteral(":/icons/upload_outline.svg"), true});
    return entries;
}

ZorvPopupMenuItem buildPopupMenuItem(const QString& icon, bool isLast, const QString& label, const QString& key,
                                     std::function<void(QString key)> onChosen) {
    ZorvPopupMenuItem item;
    item.title = label;
    item.icon = icon;
    item.dividerBelow = !isLast;
    // The key is captured by value because the tap comes long after this function has returned.
    // The menu is closed before the action starts, so anything the action opens does not compete
    // with it.
    item.onTap = [key, onChosen = std::move(onChosen)] {
        vopaContextMenu().close();
        if (onChosen)
            onChosen(key);
    };
    return item;
}

namespace {
// The room makes its rows anew on every redraw, and one may come while the menu is open (a reaction
// fetched, a message received, the focus moved): the bubble the menu was opened on is then gone, and
// the message's bubble is the one its row shows now.
QPointer<VopaChatBubble> bubbleOfMessage(QPointer<VopaChatBubble> opened, const QString& code) {
    // The original bubble is used while it lives; the lookup by message code is only the fallback.
    // Null comes back when there is no room, no row or no bubble in the row, and the action then
    // ends at its first test.
    if (opened)
        return opened;
    VopaChatInterfaceState* room = openRoom();
    QWidget* row = room ? room->rowOfMessage(code) : nullptr;
    if (!row)
        return nullptr;
    // findChild searches descendants only, so a row that is itself the bubble has to be tested
    // first.
    if (auto* b = qobject_cast<VopaChatBubble*>(row))
        return b;
    return row->findChild<VopaChatBubble*>();
}
} // namespace

void showPopupMenuInChatInterface(VopaChatBubble& bubble, QPoint globalPosition) {
    const ChatMessagePtr message = bubble.state().inputs().message;
    if (!message)
        return;
    VopaChatInterfaceState* room = openRoom();
    QWidget* row = room ? room->rowOfMessage(message->code) : nullptr;
    // The menu is tied to the message's row when that is visible, otherwise to the bubble. The
    // guarded pointer matters because rows can be destroyed while the menu is up.
    QPointer<QWidget> anchor = row && row->isVisible() ? row : static_cast<QWidget*>(&bubble);

    QList<ZorvPopupMenuItem> items;
    ZorvPopupMenuItem reactions;
    reactions.dividerBelow = true;
    QPointer<VopaChatBubble> target(&bubble);
    // The builder is called later, by the menu, so it holds a guarded pointer instead of the
    // reference and yields no widget once the bubble is gone.
    reactions.widget = [target](QWidget* parent) -> QWidget* {
        return target ? buildPopupEmotionItem(*target, parent) : nullptr;
    };
    items.append(reactions);
    // The message code is copied into each tap handler, because it is what finds the replacement
    // bubble after a redraw.
    for (const VopaMessageMenuEntry& e : vopaMessageMenuEntries(*message, bubble.state().inputs().isMine))
        items.append(buildPopupMenuItem(e.icon, e.isLast, e.label, e.value, [target, code = message->code](QString key) {
            vopaSignalDetach(runMessageMenuAction(bubbleOfMessage(target, code), std::move(key)), "message menu",
                             zorvDebugCIF);
        }));
    vopaSignalDetach(vopaContextMenu().show(anchor, globalPosition, items), "showPopupMenuInChatInterface",
                     zorvDebugCIF);
}

// Must be called while the bubble is alive; the result can then outlive it. Only the first
// attached image counts, and an empty imageUrl means the message has none. The context is the
// room's navigator widget, or the bubble itself without one.
VopaMessageActionTarget vopaMessageActionTarget(VopaChatBubble& bubble) {
    VopaMessageActionTarget t;
    t.message = bubble.state().inputs().message;
    t.imageUrl = t.message && !t.message->attachedimages.isEmpty() ? t.message->attachedimages.first().file : QString();
    t.phone = bubble.state().isPhone();
    VopaChatInterfaceState* room = openRoom();
    t.context = room && room->navigatorContext() ? room->navigatorContext() : static_cast<QWidget*>(&bubble);
    return t;
}

// Both parameters are taken by value so that they live in the coroutine's frame; a reference could
// dangle after the first suspension. An unknown key does nothing.
QCoro::Task<void> runMessageMenuAction(QPointer<VopaChatBubble> bubble, QString key) {
    if (!bubble)
        co_return;
    const ChatMessagePtr message = bubble->state().inputs().message;
    if (!message)
        co_return;
    if (key == QLatin1String("schedule")) {
        // The order of the tests matters: schedules already found are shown even if processing is
        // still on, and extraction starts only when there are none and no run is under way.
        const QList<VopaSchedulePtr> schedules = message->getSchedulesFromPool();
        if (!schedules.isEmpty()) {
            VopaChatInterfaceState* room = openRoom();
            if (room)
                co_await openVopaScheduleListScreen(room->navigatorContext(), message, schedules);
        } else if (message->isProcessing) {
            // The menu leaves the schedule entry out while processing is on, so a tap gets here
            // when processing began after the menu was built.
            const QString wait = QStringLiteral("일정 정보를 찾고있습니다. 잠시만 기다려주세요.");
            if (bubble->state().isPhone()) {
                toastInfo(wait, VopaToastGravity::top);
            } else {
                VopaChatInterfaceState* room = openRoom();
                QWidget* context = room && room->navigatorContext() ? room->navigatorContext() : bubble.data();
                vopaScheduleTopSnack(wait, context->window());
            }
        } else {
            co_await bubble->do_extract_schedule_from_chatgpt();
        }
    } else if (key == QLatin1String("reply")) {
        if (bubble->state().inputs().onReply)
            bubble->state().inputs().onReply();
    } else if (key == QLatin1String("copy")) {
        co_await copyToClipboard(vopaMessageActionTarget(*bubble));
    } else if (key == QLatin1String("notification")) {
        // The reference is read and passed on without a suspension in between, so the bubble can't
        // vanish under it. Missing fields go out as empty strings.
        const nlohmann::ordered_json& n = bubble->state().notificationInfomation();
        if (VopaChatInterfaceState* room = openRoom())
            room->setNoticeMessage(textOfJson(n, "method"), textOfJson(n, "roomcode"), textOfJson(n, "usercode"),
                                   textOfJson(n, "msgcode"), textOfJson(n, "override"), textOfJson(n, "state"));
    } else if (key == QLatin1String("share")) {
        co_await shareChatMessage(vopaMessageActionTarget(*bubble));
    }
}

// ---- copy

QCoro::Task<void> copyToClipboard(VopaMessageActionTarget target) {
    if (!target.message)
        co_return;
    // Without a picture the text is copied and the function ends here, so the snack further down
    // belongs to picture copies alone.
    if (target.imageUrl.isEmpty()) {
        VopaClipboard::instance().setText(target.message->message);
        co_return;
    }
    const QString url = target.imageUrl;
    const std::optional<VopaCachedFile> file = co_await getCachedFileFromUrl(url);
    if (!file)
        co_return;
    // On a phone the decoded picture goes to the clipboard; elsewhere the cached file itself does.
    // If either is refused, no snack claims success.
    if (target.phone) {
        if (!VopaClipboard::instance().setImage(QImage(file->path)))
            co_return;
    } else if (!VopaClipboard::instance().setFiles({file->path})) {
        co_return;
    }
    VopaChatInterfaceState* room = openRoom();
    QWidget* screen = room ? room->navigatorContext() : nullptr;
    if (!screen || !screen->window())
        co_return;
    // The middle of the room, as distances from the window's left and bottom edges.
    const QSizeF size(120, 56);
    const QPoint centre = screen->mapTo(screen->window(), screen->rect().center());
    // Qt counts y from the top, hence the subtraction from the window height; half the snack's
    // size then centres it. With a window 800 high and the room's centre at (400, 300), the offset
    // is (340, 472).
    const QPointF offset(centre.x() - size.width() / 2, screen->window()->height() - centre.y() - size.height() / 2);
    vopaSignalDetach(showVopaCommonTextSnack(screen, QStringLiteral("복사하기"), size, offset), "copy snack",
                     zorvDebugCIF);
}

// ---- share

QString vopaSharedPictureName(const QString& senderName, const QString& timeText) {
    // A separator in the sender's name would cut the name down to what follows it.
    QString sender = senderName;
    sender.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // For sender "a/b" and time "T" this gives "Vopa_a_b_[T].png"; with no sender it is
    // "Vopa_[T].png", without a doubled underscore.
    const QString name = sender.isEmpty() ? QStringLiteral("Vopa_[") + timeText + QStringLiteral("].png")
                                          : QStringLiteral("Vopa_") + sender + QStringLiteral("_[") + timeText +
                                                QStringLiteral("].png");
    return vopa_safe_name::component(normalizeNFD2NFC(name), QStringLiteral("Vopa.png"));
}

// Returns the first list that isn't empty, in the order written, and never mixes kinds: two
// documents and one video give just the two documents. Images are not looked at here.
QList<ChatAttachment> vopaSharedAttachments(const ChatMessage& m) {
    for (const QList<ChatAttachment>* list :
         {&m.attachedarchives, &m.attacheddocuments, &m.attachedsounds, &m.attachedvideos, &m.attachedotherfiles})
        if (!list->isEmpty())
            return *list;
    return {};
}

void shareMessage(const QString& text) {
    QString error;
    if (!VopaFileHost::instance().shareText(text, &error))
        zorvDebugPrint(QStringLiteral("공유 실패 : ") + error);
}

namespace {

// Saves one file through the cache into the documents folder, then hands it to the share sheet.
QCoro::Task<void> saveAndShare(QPointer<QWidget> context, QString url, QString name) {
    // The reply is read only after ok() has held. A failed download is logged and ends this file
    // alone, so other files shared alongside it still go through.
    const ZorvDownloadResult saved = co_await downloadAndSaveFile_with_Caching(context.data(), url, name);
    if (!saved.ok()) {
        zorvDebugPrint(QStringLiteral("공유 실패 : ") + saved.error);
        co_return;
    }
    const QString path = saved.reply->requestPath;
    VopaFileHost::instance().shareFile(path, getMimeType(path), name);
}

} // namespace

// Asks first where to share, then handles one kind of content by priority: picture, files, links,
// text. A message with both a picture and files therefore shares the picture only.
QCoro::Task<void> shareChatMessage(VopaMessageActionTarget target) {
    if (!target.message)
        co_return;
    const ChatMessagePtr m = target.message;
    User sender = VOPA_INTERFACE_INSTANCE.signedInUser();
    std::optional<QList<nlohmann::ordered_json>> none;
    std::optional<ChatMessage> shared = *m;
    QPointer<QObject> where = target.context.data();
    const std::optional<bool> answer =
        co_await api_chatDrive::shareTofriendChoice(where, std::move(sender), std::move(none), std::move(shared));
    // No value means no choice was made, which is different from a false answer, so nothing
    // further happens.
    if (!answer)
        co_return;
    const bool external = *answer;
    if (!target.imageUrl.isEmpty()) {
        if (!external)
            co_return;
        const QString time = getLocalTimeFormatString(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        co_await saveAndShare(target.context, target.imageUrl, vopaSharedPictureName(m->username, time));
        co_return;
    }
    const QList<ChatAttachment> files = vopaSharedAttachments(*m);
    if (!files.isEmpty()) {
        if (!external)
            co_return;
        // Every download starts at once; the action ends when the last has been handed over.
        std::vector<QCoro::Task<void>> running;
        // A QCoro task begins running when it is called, so this loop starts the downloads and the
        // next one merely collects them. Awaiting inside this loop would make them run one after
        // another.
        for (const ChatAttachment& a : files)
            running.push_back(saveAndShare(target.context, a.file, vopa_safe_name::component(attachmentName(a))));
        for (QCoro::Task<void>& t : running)
            co_await std::move(t);
        co_return;
    }
    if (!m->linkdatas.isEmpty()) {
        if (!external)
            co_return;
        QString urls;
        // Each address ends with a newline, so links "a" and "b" become two lines. A link without
        // a text "url" adds an empty line.
        for (const nlohmann::ordered_json& link : m->linkdatas)
            urls += textOfJson(link, "url") + QLatin1Char('\n');
        shareMessage(urls);
        co_return;
    }
    shareMessage(m->message);
}

// ---- installing

void installVopaBubbleMenu() {
    VopaChatBubbleHooks& hooks = vopaChatBubbleHooks();
    hooks.emotionWidget = emotionWidget;
    hooks.showPopupMenuInChatInterface = showPopupMenuInChatInterface;
    // The target is built before the coroutine starts and passed by value, so the detached share
    // does not hold the bubble reference after the hook returns.
    hooks.shareMessage = [](VopaChatBubble& bubble) {
        vopaSignalDetach(shareChatMessage(vopaMessageActionTarget(bubble)), "share button", zorvDebugCIF);
    };
}
