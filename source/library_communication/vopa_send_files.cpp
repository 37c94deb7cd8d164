/*
 * Turns picked files and shared items into messages for the send pipeline. shareTofriendChoice()
 * gets people and rooms from the share screen, finds a room for each person through
 * complete_makeChat() and hands each room to share_completion(). That function sends a forwarded
 * message or walks through the items, and passes files on to apipickFiles_or_shareStart(), which
 * checks the limits and sends them kind by kind. A room with code "0" must be created before its
 * first message, and share_completion() tracks whether that is still to be done.
 */
#include "library_communication/vopa_send_files.h"

#include "library_communication/vopa_room_creation.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_send_pipeline.h"
#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "platform/vopa_timing.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <chrono>

namespace api_chatDrive {

namespace {

// Gives an empty string for a non-object, a missing key or a value that is no string, so callers
// need no checks of their own. contains() must come first: operator[] on a const map requires the
// key to exist.
QString textOf(const ojson& map, const char* key) {
    if (!map.is_object() || !map.contains(key))
        return {};
    const ojson& v = map[key];
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// "a.tar.gz" gives "gz", "README" gives "README", and a name ending in a dot gives an empty
// string.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

VopaShareScreenHost*& hostSlot() {
    static VopaShareScreenHost* host = nullptr;
    return host;
}

// Between two targets of one share.
QCoro::Task<void> pauseBetweenTargets() {
    const std::chrono::milliseconds wait(VopaTiming::ms("share.nextTarget", 50));
    co_await QCoro::sleepFor(wait);
}

} // namespace

void VopaShareScreenHost::install(VopaShareScreenHost* host) { hostSlot() = host; }
VopaShareScreenHost* VopaShareScreenHost::instance() { return hostSlot(); }

// "Photo.JPG" is lowered to "jpg" and found under IMAGE; "README" becomes "readme", matches no
// list and ends as UNDEFINED.
QString fileKindOf(const QString& name) {
    static const QList<QPair<QString, QStringList>> table = {
        {QString::fromUtf8("IMAGE"),
         {"jpg", "jpeg", "png", "tga", "gif", "tiff", "sgi", "psd", "ai", "svg", "heic", "webp"}},
        {QString::fromUtf8("DOCUMENT"),
         {"txt", "rtf", "md", "pdf", "hwp", "hwpx", "doc", "word", "xlsx", "xls", "ppt", "pptx", "numbers", "pages",
          "html", "dart", "js", "cpp", "py", "kt", "swift", "m", "h", "hh", "csv", "json"}},
        {QString::fromUtf8("ARCHIVE"), {"zip", "arj"}},
        {QString::fromUtf8("VIDEO"), {"avi", "mp4", "mov", "3gp"}},
        {QString::fromUtf8("SOUND"), {"wav", "mp3", "mpa", "m4a", "acc"}},
        {QString::fromUtf8("EXECUTEABLE"), {"exe", "app"}},
    };
    const QString ext = extensionOf(name).toLower();
    for (const auto& [kind, exts] : table)
        if (exts.contains(ext))
            return kind;
    return QString::fromUtf8("UNDEFINED");
}

// Must name each kind fileKindOf() can return, "UNDEFINED" included: the sending loop runs over
// this list, and files of a kind absent from it would be dropped silently.
const QStringList& fileKindOrder() {
    static const QStringList order = {"IMAGE", "VIDEO", "SOUND", "DOCUMENT", "ARCHIVE", "EXECUTEABLE", "UNDEFINED"};
    return order;
}

QCoro::Task<int> apipickFiles_or_shareStart(QPointer<QObject> context, VopaChatDataPtr room,
                                            QList<VopaPickedFile> files) {
    zorvDebugCHATMSG(QString::fromUtf8("pickFiles_or_shareStart()"));
    qint64 total = 0;
    for (const VopaPickedFile& f : std::as_const(files))
        total += f.size;
    zorvDebugCHATMSG(QString::fromUtf8("fullsize : ") + QString::number(total));
    // Both limits are inclusive, and exceeding one refuses the whole batch: 30 files pass, 31 do
    // not. When both are exceeded, the text about the size is shown.
    if (files.size() > kMaxFilesPerSend || total > kMaxBytesPerSend) {
        const QString text = total > kMaxBytesPerSend ? kTooLargeText : kTooManyText;
        if (VopaSendDialogs* dialogs = VopaSendDialogs::instance())
            dialogs->setClipboardText(text);
        // Waits until the dialog is closed, so a share of several items pauses here before going
        // on.
        co_await vopaSendDialog(QString(), text, getLocalizedLabel(QString::fromUtf8("ok")));
        co_return 0;
    }
    int started = 0;
    for (const QString& kind : fileKindOrder()) {
        QList<VopaPickedFile> ofKind;
        // Files keep their picked order within a kind: b.txt, a.png, c.jpg are sent as a.png,
        // c.jpg, b.txt.
        for (const VopaPickedFile& f : std::as_const(files))
            if (fileKindOf(f.name) == kind)
                ofKind.append(f);
        if (ofKind.isEmpty())
            continue;
        const VopaContentInfo info = co_await gen_ContentInfomation(room, ofKind, kind);
        if (!info.files.isEmpty())
            started += _sendATTACHED_CONTENTS(context, room, info.files, kind, info.infos);
    }
    co_return started;
}

// Builds two parallel lists: infos[i] describes files[i], so both must be appended to together.
// The room is not used.
QCoro::Task<VopaContentInfo> gen_ContentInfomation(VopaChatDataPtr, QList<VopaPickedFile> files, QString kind) {
    VopaContentInfo out;
    for (const VopaPickedFile& f : std::as_const(files)) {
        std::optional<QSizeF> size;
        if (kind == QLatin1String("IMAGE"))
            size = getImageFileSize(f.path);
        ojson info = ojson::object();
        info["content_type"] = kind.toStdString();
        info["tag"] = "chat";
        info["filename"] = f.name.toStdString();
        info["extension"] = extensionOf(f.name).toStdString();
        // The key is present even without an identifier, then with a JSON null, whereas
        // "imagesize" is left out when no size is known.
        info["identifier"] = f.identifier ? ojson(f.identifier->toStdString()) : ojson(nullptr);
        info["filesize"] = f.size;
        if (size)
            info["imagesize"] = ojson::array({double(size->width()), double(size->height())});
        zorvDebugCHATMSG(QString::fromStdString(info.dump(-1, ' ', false, ojson::error_handler_t::replace)),
                         QString::fromUtf8("gen_ContentInfomation()"));
        out.files.append(f.path);
        out.infos.append(std::move(info));
    }
    co_return out;
}

QCoro::Task<void> checkFilePermission() {
    zorvDebugCHATMSG(QString::fromUtf8("checkFilePermission() status: ") + QString::fromUtf8("granted"));
    co_return;
}

QString decodeSharedPath(const QString& path) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(path.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    // "a%20b.txt" becomes "a b.txt", while "%FF" is not valid UTF-8 and comes back unchanged.
    // hasError() has to be read after the result is stored in a QString, since decode() converts
    // only at that point.
    return decoder.hasError() ? path : decoded;
}

QCoro::Task<void> share_completion(QPointer<QObject> context, VopaChatDataPtr room, User sender,
                                   std::optional<ChatMessage> chatMessage, std::optional<QList<ojson>> items) {
    if (!room || !(isMyCode(sender.userCode) || sender.userCode == QLatin1String("1")) || (!items && !chatMessage))
        co_return;
    // The room is created before the first message that goes into it, and only once, so every item
    // of the share lands in the same new room; after a failed creation the next item tries again.
    bool isNew = room->getRoomInfo()->roomCode == QLatin1String("0");
    // Hands out the creation flag once: the first call returns true for a new room and clears it,
    // later calls return false. Callers set isNew back to true when the creation or send fails.
    const auto ensureRoom = [&]() -> bool {
        const bool create = isNew;
        isNew = false;
        return create;
    };

    // A message to forward takes precedence; items given along with it are not sent.
    if (chatMessage) {
        zorvDebugCHATMSG(QString::fromUtf8("share_completion() ----------- ") + room->getRoomInfo()->roomCode +
                         QString::fromUtf8(" chatMessage : ") +
                         QString::fromStdString(chatMessage->toJson().dump(-1, ' ', false, ojson::error_handler_t::replace)));
        SendOptions options;
        options.chatMessage = chatMessage;
        options.isNew = ensureRoom();
        co_await apiZorvSendMessage(context, sender, room, options);
        co_return;
    }

    const QList<ojson> list = *items;
    int counter = 1;
    for (const ojson& item : list) {
        const QString type = textOf(item, "type");
        if (type == QLatin1String("text") || type == QLatin1String("url")) {
            QString text = textOf(item, "message");
            const QString path = textOf(item, "path");
            // The path goes on a line of its own below the message, unless it is empty or merely
            // repeats it.
            if (!path.isEmpty() && path != text)
                text = text + QLatin1Char('\n') + path;
            SendOptions options;
            options.message = text;
            // Blank text does not use up the creation flag, so the next item with content still
            // creates the room.
            if (!text.trimmed().isEmpty())
                options.isNew = ensureRoom();
            if (!co_await apiZorvSendMessage(context, sender, room, options) && options.isNew)
                isNew = true;
        } else {
            co_await checkFilePermission();
            const QString raw = textOf(item, "path");
            const QString decoded = decodeSharedPath(raw);
            QList<VopaPickedFile> files;
            const QFileInfo fi(decoded);
            // Directories and missing files are logged and leave the list empty; the item's
            // message can still be sent below.
            if (!decoded.isEmpty() && fi.exists() && fi.isFile()) {
                VopaPickedFile f;
                f.path = decoded;
                f.name = decoded.mid(decoded.lastIndexOf(QLatin1Char('/')) + 1);
                f.size = fi.size();
                files.append(f);
            } else {
                zorvDebugCHATMSG(QString::fromUtf8("파일이 존재하지 않습니다: ") + raw);
            }
            // The order of the tests matters: an item without a usable file must not use up the
            // flag, and the server is asked only if the flag was set. File messages carry no isNew
            // option, so the room is made here first. If that fails, the files are dropped and the
            // flag returns for the next item.
            if (!files.isEmpty() && ensureRoom() && !co_await apiCreateNewRoom(room)) {
                files.clear();
                isNew = true;
            }
            co_await apipickFiles_or_shareStart(context, room, files);
            const QString message = textOf(item, "message");
            // A file item's message is sent only when the item is the last one, after its files.
            // counter starts at 1, so with three items it equals list.size() on the third.
            if (item.contains("message") && counter == list.size()) {
                SendOptions options;
                options.message = message;
                if (!message.trimmed().isEmpty())
                    options.isNew = ensureRoom();
                if (!co_await apiZorvSendMessage(context, sender, room, options) && options.isNew)
                    isNew = true;
            }
        }
        ++counter;
    }
}

QCoro::Task<bool> shareTofriend(QPointer<QObject> context, User sender, std::optional<QList<ojson>> items,
                                std::optional<ChatMessage> chatMessage) {
    const std::optional<bool> answer =
        co_await shareTofriendChoice(std::move(context), std::move(sender), std::move(items), std::move(chatMessage));
    // A screen closed without a choice becomes false here; callers who need to tell it apart use
    // shareTofriendChoice().
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<bool>> shareTofriendChoice(QPointer<QObject> context, User sender,
                                                     std::optional<QList<ojson>> items,
                                                     std::optional<ChatMessage> chatMessage) {
    if (!items && !chatMessage)
        co_return false;
    VopaShareScreenHost* host = VopaShareScreenHost::instance();
    if (!host) {
        zorvDebugCHATMSG(QString::fromUtf8("shareTofriend() no share screen"));
        co_return std::nullopt;
    }
    const bool hasMessage = chatMessage.has_value();
    const std::optional<VopaShareChoice> choice = co_await host->pushShareScreen(hasMessage, chatMessage);
    if (!choice)
        co_return std::nullopt;
    // The external choice ends the call before any person or room is looked at.
    if (choice->exturn)
        co_return *choice->exturn;
    for (UserPtr user : choice->users) {
        if (!user)
            continue;
        // Code "0" stands for the sender here. The replacement makes complete_makeChat() see the
        // sender as the first choice and take the personal room.
        if (user->userCode == QLatin1String("0"))
            user = std::make_shared<User>(sender);
        // Each person gets a list of their own, so choosing three people gives three separate
        // rooms and not one group room.
        UserList chosen;
        chosen.append(user);
        const VopaChatDataPtr room = co_await complete_makeChat(chosen, sender);
        if (room) {
            zorvDebugCHATMSG(QString::fromUtf8("complete_makeChat() result : driver is ") + room->getRoomInfo()->roomCode);
            co_await share_completion(context, room, sender, chatMessage, items);
        }
        co_await pauseBetweenTargets();
    }
    // Chosen rooms need no lookup, and share_completion() returns at once for a null one.
    for (const VopaChatDataPtr& room : choice->chatdrivers) {
        co_await share_completion(context, room, sender, chatMessage, items);
        co_await pauseBetweenTargets();
    }
    co_return false;
}

} // namespace api_chatDrive
