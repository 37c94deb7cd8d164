/*
 * Turns files from the picker, clipboard, drops, gallery and camera into chat messages, and keeps
 * a room's attachments listed by kind. Files that already have a path mostly pass through
 * _attachment_setup, which checks the limits, groups them by kind and calls
 * _sendATTACHED_CONTENTS; pasted picture bytes and camera shots go through _sendIMAGEs. Both end
 * in startSend, which does not wait for the sending. A non-image file is listed before its message
 * has a code: noteSentEntry ties the entry to the message, and refreshSentEntries completes it
 * when _msgAttachmentSetup sees that message.
 */
#include "views/mobile_main/view_vopa_chat_interface_attachments.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clipboard.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_picker.h"
#include "platform/vopa_phone_media_picker.h"
#include "views/mobile_main/view_vopa_chat_interface.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"
#include "views/mobile_main/view_vopa_chat_interface_send.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

using ojson = nlohmann::ordered_json;

namespace {

std::string u8(const QString& s) { return s.toStdString(); }

QString lastComponent(const QString& path) { return QFileInfo(path).fileName(); }

// Takes the text after the last dot: "a.tar.gz" gives "gz" and "name." gives an empty text.
// Without a dot the whole name comes back, so "README" yields "README".
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

// The kinds must match VopaChatRoomState::contentsOf one for one, because refreshSentEntries uses
// the same kind string to pick both the message's files and the room's list. An unknown kind ends
// in the other files here and in _undefinedContents there. The result refers into `m`, so `m` has
// to outlive it.
const QList<ChatAttachment>& filesOfKind(const ChatMessage& m, const QString& kind) {
    if (kind == QLatin1String("IMAGE"))
        return m.attachedimages;
    if (kind == QLatin1String("VIDEO"))
        return m.attachedvideos;
    if (kind == QLatin1String("SOUND"))
        return m.attachedsounds;
    if (kind == QLatin1String("DOCUMENT"))
        return m.attacheddocuments;
    if (kind == QLatin1String("ARCHIVE"))
        return m.attachedarchives;
    if (kind == QLatin1String("EXECUTEABLE"))
        return m.attachedexecutables;
    return m.attachedotherfiles;
}

// Keeps _msgAttachmentSetup from listing a message twice. The is_object test comes first because
// value() throws on JSON that is not an object; an entry without a msgcode compares as null and
// does not match.
bool carriesCode(const QList<ojson>& list, const QString& code) {
    const std::string c = u8(code);
    return std::any_of(list.begin(), list.end(),
                       [&](const ojson& e) { return e.is_object() && e.value("msgcode", ojson()) == ojson(c); });
}

const QString kMissingFile = QString::fromUtf8("파일이 존재하지 않습니다: ");

} // namespace

QString vopaAttachmentTimeText(const QDateTime& local) {
    return local.toString(QString::fromUtf8("yyyy-MM-dd HH:mm:ss.zzz"));
}

// ---- the room lists (state)

QList<ojson>& VopaChatRoomState::contentsOf(const QString& kind) {
    if (kind == QLatin1String("IMAGE"))
        return _imageContents;
    if (kind == QLatin1String("VIDEO"))
        return _videoContents;
    if (kind == QLatin1String("SOUND"))
        return _soundContents;
    if (kind == QLatin1String("DOCUMENT"))
        return _documentContents;
    if (kind == QLatin1String("ARCHIVE"))
        return _archiveContents;
    if (kind == QLatin1String("EXECUTEABLE"))
        return _executableContents;
    // Takes unknown kinds as well, so a caller always gets a list it can append to.
    return _undefinedContents;
}

// Raising the generation matters as much as the clearing, because a send started earlier still
// holds an index into the old list. If it began at generation 4 and the lists are now at 5,
// noteSentEntry drops its report instead of tying it to an unrelated entry at the same index.
void VopaChatRoomState::clearAttachmentContents() {
    for (QList<ojson>* list : {&_imageContents, &_videoContents, &_soundContents, &_documentContents, &_archiveContents,
                               &_executableContents, &_undefinedContents})
        list->clear();
    m_sentEntries.clear();
    ++m_contentsGeneration;
}

// The note holds the message weakly: it does not keep a message alive, and refreshSentEntries
// discards it once the message is gone.
void VopaChatRoomState::noteSentEntry(const QString& kind, qsizetype index, const ChatMessagePtr& message,
                                      int generation) {
    if (generation == m_contentsGeneration)
        m_sentEntries.append(SentEntry{message, kind, index});
}

// Completes the entries noted for `m` in place, so their position in the list does not change.
// Notes for other messages stay and wait.
void VopaChatRoomState::refreshSentEntries(const ChatMessagePtr& m) {
    // The entry made at the send holds the local path and no code until the server has answered.
    for (qsizetype i = 0; i < m_sentEntries.size();) {
        const SentEntry e = m_sentEntries[i];
        const ChatMessagePtr owner = e.message.lock();
        if (!owner) {
            // `i` stays put after a removal, because the next note moves into this slot and would
            // otherwise be skipped.
            m_sentEntries.removeAt(i);
            continue;
        }
        QList<ojson>& list = contentsOf(e.kind);
        // The bounds test also protects list[e.index] below, which needs an existing element.
        if (owner != m || e.index >= list.size()) {
            ++i;
            continue;
        }
        const QList<ChatAttachment>& files = filesOfKind(*m, e.kind);
        if (!files.isEmpty()) {
            const ChatAttachment& a = files.first();
            ojson& entry = list[e.index];
            entry["msgcode"] = u8(m->code);
            entry["file"] = u8(a.file);
            // Thumbnails are written only where the keys already exist, so an entry made without
            // them does not gain them.
            if (entry.contains("thumb_w128")) {
                entry["thumb_w128"] = u8(a.thumb_w128);
                entry["thumb_w256"] = u8(a.thumb_w256);
            }
            if (!a.filename.isEmpty())
                entry["filename"] = u8(a.filename);
            // The file's own time is preferred and the message's time is the fallback. Either one
            // replaces the local send time that sendingMap wrote.
            entry["time"] = u8(a.utctime.isEmpty() ? m->utctime : a.utctime);
        }
        m_sentEntries.removeAt(i);
    }
}

// Lists the files of a message in the room. The refresh has to come first: it writes the message
// code into an entry made at the send, and that code is what carriesCode finds below. In the other
// order, a document sent from this room would be listed a second time.
void VopaChatRoomState::_msgAttachmentSetup(const ChatMessagePtr& m, UserPtr sender) {
    if (!m)
        return;
    refreshSentEntries(m);
    // Sounds, archives, executables and other files are not collected from messages here;
    // _sendATTACHED_CONTENTS lists those when they are sent from this room.
    static const QString kinds[] = {QStringLiteral("IMAGE"), QStringLiteral("VIDEO"), QStringLiteral("DOCUMENT")};
    for (const QString& k : kinds) {
        QList<ojson>& list = contentsOf(k);
        if (filesOfKind(*m, k).isEmpty() || carriesCode(list, m->code))
            continue;
        // Most messages carry no file: the pool is walked for a sender only for one that does.
        if (!sender)
            sender = VOPA_INTERFACE_INSTANCE.PickUserFromPool(m_chatData->groupCode, m->usercode, true);
        list.append(_createAttachmentData(k, *m, sender));
    }
}

// Describes the first file of the kind; further files of that kind in the message are left out. A
// kind other than the three built here, or a message without such a file, gives an empty object.
// ordered_json keeps insertion order, so moving an assignment changes the order of the keys.
ojson VopaChatRoomState::_createAttachmentData(const QString& kind, const ChatMessage& m, const UserPtr& sender) {
    const QList<ChatAttachment>& files = filesOfKind(m, kind);
    if (files.isEmpty() || (kind != QLatin1String("IMAGE") && kind != QLatin1String("VIDEO") &&
                            kind != QLatin1String("DOCUMENT")))
        return ojson::object();
    const ChatAttachment& a = files.first();
    const QString name = sender ? getUserNameFromInfomation(*sender) : m.username;
    // The caller appends the result to this same list, so the present size is the entry's coming
    // position: with 3 images listed, the new one gets index 3.
    const int index = int(contentsOf(kind).size());
    ojson e = ojson::object();
    e["content_type"] = u8(kind);
    e["msgcode"] = u8(m.code);
    e["usercode"] = u8(m.usercode);
    if (kind == QLatin1String("IMAGE")) {
        e["userinfomation"] = u8(name);
        e["index"] = index;
        e["file"] = u8(a.file);
        e["cachedfile"] = m.cachedFilePath ? ojson(u8(*m.cachedFilePath)) : ojson(nullptr);
        e["thumb_w128"] = u8(a.thumb_w128);
        e["thumb_w256"] = u8(a.thumb_w256);
    } else {
        e["infomation"] = a.infomation ? *a.infomation : ojson(nullptr);
        e["userinfomation"] = u8(name);
        e["index"] = index;
        e["file"] = u8(a.file);
        if (kind == QLatin1String("VIDEO")) {
            e["thumb_w128"] = u8(a.thumb_w128);
            e["thumb_w256"] = u8(a.thumb_w256);
        }
    }
    e["time"] = u8(m.utctime);
    return e;
}

// ---- the set-ups

VopaChatRoomAttachments::VopaChatRoomAttachments(VopaChatInterface& screen) : QObject(&screen), m_screen(&screen) {}

VopaChatRoomAttachments::~VopaChatRoomAttachments() = default;

// mkpath leaves an existing folder alone, so calling this repeatedly is fine. Its result is not
// tested here; sentImageByBytedata checks the directory when it cannot open a file in it.
QString VopaChatRoomAttachments::documentsDirectory() {
    const QString folder =
        normalizeNFD2NFC(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QString::fromUtf8("/documents"));
    QDir().mkpath(folder);
    return folder;
}

bool VopaChatRoomAttachments::screenShown() const { return m_screen && m_screen->isVisible(); }

// The flag changes even while the screen is hidden or gone; just the redraw depends on a visible
// screen.
void VopaChatRoomAttachments::setPreparing(bool preparing) {
    _isPreparingAttachments = preparing;
    if (screenShown())
        m_screen->redraw();
}

// The text is logged in every case, while the snack needs a visible screen. It is detached, so the
// caller goes on without waiting for it to disappear.
void VopaChatRoomAttachments::logException(const QString& text) {
    zorvDebugCIF(text, QString::fromUtf8("_logException"));
    if (screenShown())
        vopaSignalDetach(showVopaCommonTextSnack(m_screen.data(), text, QSizeF(360, 56), QPointF(24, 24)),
                         "CIF _logException", zorvDebugCIF);
}

// The text is taken by value because the coroutine suspends, and a reference to a caller's
// temporary could dangle by then.
QCoro::Task<void> VopaChatRoomAttachments::limitAlert(QString text, bool toClipboard) {
    if (toClipboard)
        VopaClipboard::instance().setText(text);
    const QString ok = getLocalizedLabel(QString::fromUtf8("ok"));
    co_await vopaSendDialog(QString(), text, ok);
}

// Runs from the choice of files to the start of their sending. `given` is read only with
// `isPrebaked`. This object is a child of the screen, so closing the room during a wait destroys
// it; that is why `self` is tested after a wait before any member is touched.
QCoro::Task<void> VopaChatRoomAttachments::_attachment_setup(bool isPrebaked, std::optional<QList<PickedFile>> given) {
    QPointer<VopaChatRoomAttachments> self(this);
    if (!m_screen)
        co_return;
    preBakedPaths.reset();
    setPreparing(true);
    std::optional<QList<PickedFile>> files;
    if (isPrebaked) {
        files = given;
    } else {
        const VopaFilePick pick = co_await VopaFilePicker::instance().pickFiles();
        if (!self)
            co_return;
        // Cancelling and both failures leave `files` without a value, so they skip the sending but
        // still reach setupEnded below.
        switch (pick.outcome) {
        case VopaFilePick::Outcome::picked: {
            QList<PickedFile> picked;
            for (const VopaChosenFile& f : pick.files)
                picked << PickedFile{f.path, f.name, f.size, f.identifier};
            files = picked;
            break;
        }
        case VopaFilePick::Outcome::cancelled:
            break;
        case VopaFilePick::Outcome::platformFailure:
            logException(QString::fromUtf8("Unsupported operation") + pick.error);
            break;
        case VopaFilePick::Outcome::failure:
            logException(pick.error);
            break;
        }
    }
    preBakedPaths = files;
    if (!m_screen) {
        _isPreparingAttachments = false;
        co_return;
    }
    setPreparing(false);

    if (files && !files->isEmpty()) {
        qint64 total = 0;
        for (const PickedFile& f : std::as_const(*files))
            total += f.size;
        zorvDebugCIF(QString::fromUtf8("fullsize : ") + QString::number(total));
        // The limits apply to the whole pick, across kinds. When both are exceeded the size text
        // is shown, since the count text is chosen only if the total fits.
        if (files->size() > api_chatDrive::kMaxFilesPerSend || total > api_chatDrive::kMaxBytesPerSend) {
            const QString alert =
                total > api_chatDrive::kMaxBytesPerSend ? api_chatDrive::kTooLargeText : api_chatDrive::kTooManyText;
            co_await limitAlert(alert, true);
            if (self)
                emit setupEnded();
            co_return;
        }
        // Files go out grouped by kind, and in picked order within a kind. If files 1 and 3 share
        // a kind that comes before that of file 2, the order is 1, 3, 2.
        for (const QString& kind : api_chatDrive::fileKindOrder()) {
            QList<PickedFile> ofKind;
            for (const PickedFile& f : std::as_const(*files))
                if (api_chatDrive::fileKindOf(f.name) == kind)
                    ofKind << f;
            if (ofKind.isEmpty())
                continue;
            // Named first: a temporary inside the awaited call would be destroyed twice by this compiler.
            const VopaChatDataPtr room = m_screen->state()->chatData();
            const api_chatDrive::VopaContentInfo info = co_await api_chatDrive::gen_ContentInfomation(room, ofKind, kind);
            if (!self || !m_screen)
                co_return;
            if (!info.files.isEmpty())
                _sendATTACHED_CONTENTS(info.files, kind, info.infos);
        }
    }
    _isPreparingAttachments = false;
    emit setupEnded();
}

// Describes a file whose message does not exist yet. For a listed entry, refreshSentEntries later
// replaces the "undefined" code and the empty thumbnails; the thumbnail keys must be present for
// that, even though they are empty. m_screen is used unchecked, so callers test it first.
ojson VopaChatRoomAttachments::sendingMap(const QString& kind, int index, int fileindex, const QString& path,
                                          const ojson& info) const {
    VopaChatRoomState* state = m_screen->state();
    const UserPtr me = state->currentUser();
    ojson map = ojson::object();
    map["content_type"] = u8(kind);
    map["msgcode"] = "undefined";
    map["usercode"] = u8(state->signedInCode());
    map["userinfomation"] = u8(me ? getUserNameFromInfomation(*me) : state->currentUserName());
    map["index"] = index;
    map["fileindex"] = fileindex;
    map["file"] = u8(path);
    map["thumb_w128"] = "";
    map["thumb_w256"] = "";
    map["infomation"] = info;
    map["time"] = u8(vopaAttachmentTimeText(VopaClock::instance().now()));
    return map;
}

// `image` chooses which argument carries the map. `roomListed` states that the caller has just
// appended the same map to the room's list of this kind.
void VopaChatRoomAttachments::startSend(ojson map, QString kind, bool image, bool roomListed) {
    VopaChatRoomState* state = m_screen->state();
    VopaChatSendArgs args;
    args.content_type = kind;
    if (image)
        args.attachmentImageFiles = QList<ojson>{map};
    else
        args.attachedContentFiles = QList<ojson>{map};
    if (roomListed) {
        // The entry just appended is the last one, so with 5 entries `at` is 4. Position and
        // generation are captured now because the list may grow or be cleared before the message
        // is reported.
        const qsizetype at = state->contentsOf(kind).size() - 1;
        const int generation = state->contentsGeneration();
        QPointer<VopaChatRoomState> owner(state);
        // The callback may outlive the room, so it holds the state through a QPointer and does
        // nothing once that is null.
        args.composed = [owner, kind, at, generation](const ChatMessagePtr& m) {
            if (owner)
                owner->noteSentEntry(kind, at, m, generation);
        };
    }
    vopaSignalDetach(m_screen->sender()->zorvSendMessage(std::move(args)), "CIF attachment zorvSendMessage", zorvDebugCIF);
}

// `index` is the place in the room's list and `fileindex` the place in this call: with 2 documents
// listed, two more get 2 and 0, then 3 and 1. Images are sent without being listed here;
// _msgAttachmentSetup adds them once their message has come in.
void VopaChatRoomAttachments::_sendATTACHED_CONTENTS(QStringList files, QString kind, std::optional<QList<ojson>> infos) {
    if (!m_screen)
        return;
    VopaChatRoomState* state = m_screen->state();
    const bool image = kind == QLatin1String("IMAGE");
    for (int i = 0; i < files.size(); ++i) {
        QList<ojson>& list = state->contentsOf(kind);
        // A missing or shorter `infos` gives null instead of a read past its end.
        const ojson info = infos && i < infos->size() ? infos->at(i) : ojson(nullptr);
        ojson map = sendingMap(kind, int(image ? state->_imageContents.size() : list.size()), i, files[i], info);
        // Has to happen before startSend, which takes the last position of the list as this file's
        // own.
        if (!image)
            list.append(map);
        startSend(std::move(map), kind, false, !image);
    }
}

// Builds the info records itself from the files on disk. All files are measured before the first
// send starts, so a refusal by the limits sends none of them.
QCoro::Task<void> VopaChatRoomAttachments::_sendIMAGEs(QStringList files) {
    QPointer<VopaChatRoomAttachments> self(this);
    if (!m_screen)
        co_return;
    QList<ojson> infos;
    // A double holds whole byte counts exactly up to 2^53, so the comparison with the limit loses
    // nothing at realistic sizes.
    double total = 0;
    for (const QString& path : std::as_const(files)) {
        const QString name = lastComponent(path);
        const QString extension = extensionOf(name);
        const qint64 size = QFileInfo(path).size();
        std::optional<QSizeF> pixels;
        // An SVG is not measured, and its record then has no `imagesize` key at all, so readers
        // must treat that key as optional.
        if (extension.toLower() != QLatin1String("svg"))
            pixels = getImageFileSize(path);
        ojson info = ojson::object();
        info["content_type"] = "IMAGE";
        info["tag"] = "chat";
        info["filename"] = u8(name);
        info["extension"] = u8(extension);
        info["identifier"] = nullptr;
        info["filesize"] = size;
        if (pixels)
            info["imagesize"] = ojson::array({double(pixels->width()), double(pixels->height())});
        total += double(size);
        infos << info;
    }
    zorvDebugCIF(QString::fromUtf8("fullsize : ") + QString::number(total, 'f', 1));
    if (files.size() > api_chatDrive::kMaxFilesPerSend || total > double(api_chatDrive::kMaxBytesPerSend)) {
        const QString alert =
            total > double(api_chatDrive::kMaxBytesPerSend) ? api_chatDrive::kTooLargeText : api_chatDrive::kTooManyText;
        co_await limitAlert(alert, false);
        co_return;
    }
    if (!self || !m_screen)
        co_return;
    VopaChatRoomState* state = m_screen->state();
    for (int i = 0; i < files.size(); ++i)
        startSend(sendingMap(QString::fromUtf8("IMAGE"), int(state->_imageContents.size()) - 1, i, files[i], infos[i]),
                  QString::fromUtf8("IMAGE"), true, false);
}

// ---- clipboard, drops, gallery and camera

void VopaChatRoomAttachments::startOneSetup(const QString& path, std::optional<QString> identifier, const char* what) {
    // A path that yields no file is logged and dropped, so one bad path does not stop the rest of
    // a caller's loop.
    std::optional<VopaChosenFile> f = vopaChosenFileAt(path);
    if (!f) {
        zorvDebugCIF(kMissingFile + path);
        return;
    }
    QList<PickedFile> one;
    one << PickedFile{f->path, f->name, f->size, std::move(identifier)};
    // Several of these set-ups can run at once, and each one applies the limits to its single
    // file.
    vopaSignalDetach(_attachment_setup(true, one), what, zorvDebugCIF);
}

// Has to look for the same data as pasteFileData takes: picture bytes on a phone, copied local
// files elsewhere. A picture copied as pixels on a desktop therefore answers false.
QCoro::Task<bool> VopaChatRoomAttachments::hasFileDataInClipboard() {
    const VopaClipboard& clipboard = VopaClipboard::instance();
    if (vopaIsPhonePlatform())
        co_return !clipboard.imageBytes().isEmpty();
    co_return !vopaLocalPathsOf(clipboard.fileUrls()).isEmpty();
}

QCoro::Task<void> VopaChatRoomAttachments::pasteFileData() {
    QPointer<VopaChatRoomAttachments> self(this);
    const QString directory = documentsDirectory();
    if (vopaIsPhonePlatform()) {
        const QByteArray bytes = VopaClipboard::instance().imageBytes();
        const bool sent = co_await sentImageByBytedata(bytes, directory);
        // sentImageByBytedata also reports false when this object is gone, so `self` is tested to
        // keep the dialog from opening for a closed room.
        if (self && !sent) {
            const QString text = QString::fromUtf8("붙여넣기를 지원하지 않는 형식입니다.");
            const QString ok = getLocalizedLabel(QString::fromUtf8("ok"));
            co_await vopaSendDialog(QString(), text, ok);
        }
        co_return;
    }
    // Takes the first 31 local paths; of 40 copied files, the last 9 are not sent.
    const QStringList paths = vopaLocalPathsOf(VopaClipboard::instance().fileUrls()).mid(0, 31);
    // Each pasted file is a set-up of its own, so the count limit never applies to a paste.
    for (const QString& path : paths) {
        startOneSetup(path, QString::fromUtf8("보파-Vopa"), "CIF pasteFileData _attachment_setup");
    }
}

// Writes the bytes to a file and sends that file. True means that _sendIMAGEs has returned, even
// if it refused the size, in which case it has already shown its own alert.
QCoro::Task<bool> VopaChatRoomAttachments::sentImageByBytedata(QByteArray bytes, QString directory) {
    QPointer<VopaChatRoomAttachments> self(this);
    const std::optional<QString> format = bytes.isEmpty() ? std::nullopt : detectImageFormat(bytes);
    if (!format)
        co_return false;
    // A file of its own per paste: a quick second paste never overwrites what the first still uploads.
    QFile file;
    for (;;) {
        const QString path =
            normalizeNFD2NFC(directory + QString::fromUtf8("/pasteimage-") + QString::number(++m_pasteCount) +
                             QLatin1Char('.') + *format);
        file.setFileName(path);
        // NewOnly makes the open fail if the name is taken. The counter starts at 0 in each
        // object, so files left by an earlier one are stepped over: with pasteimage-1.png and
        // pasteimage-2.png on disk, a PNG settles on 3 if that is free.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // Ends the search where no name can succeed: at once if the folder is missing, and through
        // the counter if it exists but refuses new files.
        if (!QFileInfo(directory).isDir() || m_pasteCount > 100000) {
            zorvDebugCIF(QString::fromUtf8("sentImageByBytedata: cannot write into ") + directory);
            co_return false;
        }
    }
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // A short write, as on a full disk, leaves a broken picture, so the file is removed instead of
    // sent.
    if (!written) {
        file.remove();
        co_return false;
    }
    QStringList written1;
    written1 << file.fileName();
    co_await _sendIMAGEs(written1);
    co_return bool(self);
}

QCoro::Task<void> VopaChatRoomAttachments::_attachmentDropFiles(QStringList paths) {
    for (const QString& path : std::as_const(paths)) {
        startOneSetup(path, std::nullopt, "CIF _attachmentDropFiles _attachment_setup");
    }
    co_return;
}

QCoro::Task<void> VopaChatRoomAttachments::_attachmentImages() {
    QPointer<VopaChatRoomAttachments> self(this);
    VopaGalleryLabels labels;
    labels.send = getLocalizedLabel(QString::fromUtf8("send"));
    labels.complete = getLocalizedLabel(QString::fromUtf8("complete"));
    labels.cancel = getLocalizedLabel(QString::fromUtf8("cancel"));
    // The count is limited inside the picker because each photo becomes a set-up of its own below,
    // where a count of one can't show that too many were chosen.
    labels.maxCount = api_chatDrive::kMaxFilesPerSend;
    labels.limitText = QString::fromUtf8("한번에 ") + QString::number(api_chatDrive::kMaxFilesPerSend) +
                       QString::fromUtf8("개의 이미지를 보낼 수 있어요.");
    const VopaGalleryPick pick = co_await VopaPhoneMediaPicker::instance().pickImages(labels);
    if (!self)
        co_return;
    if (pick.error) {
        zorvDebugCIF(*pick.error, QString::fromUtf8("_attachmentImages"));
        co_return;
    }
    for (const QString& path : pick.paths) {
        startOneSetup(path, QString::fromUtf8("보파-Vopa"), "CIF _attachmentImages _attachment_setup");
    }
}

// Returns once the picture is taken, without waiting for the send. If no picture was taken,
// nothing happens.
QCoro::Task<void> VopaChatRoomAttachments::_attachmentCameraOut() {
    QPointer<VopaChatRoomAttachments> self(this);
    const std::optional<QString> picture = co_await VopaPhoneMediaPicker::instance().takePicture(100);
    if (self && picture)
    {
        QStringList taken;
        taken << *picture;
        vopaSignalDetach(_sendIMAGEs(taken), "CIF _attachmentCameraOut _sendIMAGEs", zorvDebugCIF);
    }
}
