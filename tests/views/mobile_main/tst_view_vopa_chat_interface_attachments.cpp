/*
 * Drives the chat room screen against a local test server, covering picked, pasted and dropped
 * files, the Enter key, saved input and the reply strip. Before a test, init starts a fresh server
 * and fills the shared provider from its tables; the test then opens a room, acts on its
 * attachments, sender or input bar, and waits for replyHandled signals. Results are read from the
 * server's record, the room's content lists and the fakes for picker, clipboard and dialogs. Files
 * are tied to stored messages by content digest, so helpers that look names up depend on files
 * made with makeFile. Cleanup detaches the service from the global API before the server that owns
 * it goes away.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_send_files.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_clipboard.h"
#include "platform/vopa_file_picker.h"
#include "platform/vopa_phone_media_picker.h"
#include "platform/vopa_tls.h"
#include "views/mobile_main/view_vopa_chat_interface_attachments.h"
#include "views/mobile_main/view_vopa_chat_interface_input.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"
#include "views/mobile_main/view_vopa_chat_interface_send.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

namespace {

// Stands in for the box store by notifying listeners and finishing at once. The co_return is what
// makes the override a coroutine, so callers can await it like a real update.
class QuietBoxStore : public VopaChatRoomBoxStore {
public:
    QCoro::Task<void> updateBoxPool(QString, QString, QString, bool) override {
        notifyListeners();
        co_return;
    }
};

// Collects the alert texts and completes immediately, so code awaiting a dialog is not held up by
// a window nobody closes. Tests compare the whole list, which also shows a text that appears
// twice.
class RecordingDialogs : public VopaSendDialogs {
public:
    QStringList shown;
    QCoro::Task<void> showMessage(QString, QString text, QString) override {
        shown << text;
        co_return;
    }
    // Text handed over here is dropped. The clipboard checks read clipboard.texts of the fake
    // clipboard instead.
    void setClipboardText(const QString&) override {}
};

// Gives a null string for a non-object, a missing key or a value of another type, so a comparison
// fails with a readable difference. The is_object check has to come first because value() throws
// on anything but an object.
QString str(const Json& j, const char* key) {
    const Json v = j.is_object() ? j.value(key, Json()) : Json();
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Encodes a plain blue picture in memory. Different dimensions give different bytes, and therefore
// different digests, which is how tests keep several pictures apart. The buffer writes through a
// pointer into `out`, so `out` must be declared first and outlive it.
QByteArray pngBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

// Qt runs the private slots in the order they are declared, with init and cleanup around every
// test and every row of its _data function. The object itself lives for the whole run, so what a
// test changes in its members stays until init resets it.
class TestVopaChatInterfaceAttachments : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    // Replaced for each test. Destroying a QTemporaryDir removes its contents, so paths from one
    // test are no use in the next.
    std::unique_ptr<QTemporaryDir> dir;
    QuietBoxStore box;
    RecordingDialogs dialogs;
    VopaFakeFilePicker picker;
    VopaFakeClipboard clipboard;
    VopaFakePhoneMediaPicker phone;

    // The process-wide provider that the room also reads. State left in it would carry over into
    // the next test, which is why both init and cleanup reset it.
    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }

    // The files of a test by the digest the server names them with; each file's bytes are its own.
    QHash<QString, QString> namesByDigest;
    // Writes a file into the test's directory and remembers its name under the SHA-256 of its
    // bytes. Without given bytes the content comes from the name, so f00.txt holds "content of
    // f00.txt". Two files with equal bytes share one entry and the later name wins, so a test that
    // looks names up needs distinct contents.
    QString makeFile(const QString& name, QByteArray bytes = {}, bool unique = true) {
        const QString path = dir->filePath(name);
        // Tests for null, not for empty: a caller that passes QByteArray("") gets a file of zero
        // bytes, not the text made from the name.
        if (unique && bytes.isNull())
            bytes = QByteArray("content of ") + name.toUtf8();
        QFile f(path);
        // QVERIFY expands to a bare return, which does not fit a function that returns a value, so
        // a file that cannot be written ends the whole run here.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(bytes);
        namesByDigest.insert(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()), name);
        return path;
    }

    // Opens a room the way the tests need it, wired to the fixture's service, lifecycle and
    // connectivity. The platform holds raw pointers into the fixture, so the returned screen must
    // be destroyed before cleanup resets `fx`; keeping it in a local variable of the test does
    // that.
    std::unique_ptr<VopaChatInterface> open(const VopaChatDataPtr& chat, bool isNew = false) {
        VopaChatInterfaceArgs args;
        args.chatData = chat;
        args.isNew = isNew;
        VopaChatRoomState::Platform p;
        p.service = fx->service.get();
        p.boxStore = &box;
        p.lifecycle = &fx->lifecycle;
        p.connectivity = &fx->connectivity;
        auto screen = std::make_unique<VopaChatInterface>(args, p);
        screen->resize(800, 700);
        screen->show();
        // Runs the event loop longer than the 50 ms that init sets for cif.completeInitialization,
        // so that step can happen before the test acts.
        QTest::qWait(80);
        return screen;
    }
    VopaChatDataPtr room3003() { return c().getChatDataByRoomCode(QStringLiteral("3003")); }

    // Looks the field up by object name and yields null if the screen has no such child.
    static QPlainTextEdit* field(VopaChatInterface& s) {
        return s.findChild<QPlainTextEdit*>(QStringLiteral("chatMessageInput"));
    }

    // Counts requests as they arrived, whether or not a message was stored. Tests of a refused
    // send therefore compare this with 0 instead of looking at the message table.
    QList<vts::HttpRequest> posts() { return fx->server.api().requestsTo(QStringLiteral("/setchatonly")); }
    // The stored messages that the server recorded during the test, in the order it recorded them.
    QList<Json> recorded() {
        QList<Json> out;
        // A string tempcode is the mark of a message sent during the test. A row without the key
        // yields a null value, which is not a string, and is passed over.
        for (const Json& m : fx->server.store().table("messages"))
            if (m.value("tempcode", Json()).is_string())
                out << m;
        return out;
    }
    // Waits until `n` sends have had their reply handled.
    static bool waitReplies(QSignalSpy& spy, int n, int ms = 15000) {
        // The count runs from the creation of the spy, so a second wait on the same spy asks for
        // the total: 1 for the first reply, then 2 for the retry. wait() returns at the next
        // signal or after 200 ms, and the loop checks again until `n` is reached or the time is
        // up.
        QElapsedTimer t;
        t.start();
        while (spy.count() < n && t.elapsed() < ms)
            spy.wait(200);
        return spy.count() >= n;
    }
    // The files of the recorded messages, message by message, by the names the test gave them.
    QStringList storedNames(const QList<Json>& messages) {
        QStringList names;
        for (const Json& m : messages) {
            // The server's file name is the digest followed by the extension, so the part before
            // the first point is the lookup key. An unknown digest falls back to the server's own
            // name, which then shows up in the failed comparison instead of vanishing.
            for (const char* list : {"attachedimages", "attachedfiles"})
                for (const Json& e : m.value(list, Json::array()))
                    names << namesByDigest.value(str(e, "filename").section(QLatin1Char('.'), 0, 0), str(e, "filename"));
        }
        return names;
    }
    QStringList sortedNames(const QList<Json>& messages) {
        QStringList names = storedNames(messages);
        names.sort();
        return names;
    }
    // The files of the messages the room composed, in the order it started them.
    QStringList startedNames() {
        // The outer order is that of the provider's message list. Within one message the kind
        // lists are walked in a fixed order, which matters little as long as a message carries one
        // file.
        QStringList names;
        for (const ChatMessagePtr& m : std::as_const(c().chatMessages)) {
            // Only what this test sent into its room; other rooms of the fixture hold uploads of their own.
            if (!m || m->roomcode != QLatin1String("3003"))
                continue;
            // The "tag" key is part of the information map built for an upload, as kindsAndMaps
            // checks. Attachments without a map or without that key are left out.
            for (const QList<ChatAttachment>* list :
                 {&m->attachedimages, &m->attachedvideos, &m->attachedsounds, &m->attacheddocuments,
                  &m->attachedarchives, &m->attachedexecutables, &m->attachedotherfiles})
                for (const ChatAttachment& a : *list)
                    if (a.infomation && a.infomation->contains("tag"))
                        names << str(*a.infomation, "filename");
        }
        return names;
    }
    // The information maps that went up with the uploads, in the order the server received them.
    QList<Json> uploadedInfos() {
        QList<Json> out;
        // Reads the maps back out of the raw multipart bodies. The prefix covers both
        // /upload_content and /upload_multiple_content. A request that was repeated would
        // contribute its maps again.
        for (const vts::HttpRequest& r : fx->server.api().requests()) {
            if (!r.path.startsWith(QStringLiteral("/upload_")))
                continue;
            const QByteArray marker = "name=\"content_data\"";
            const qsizetype at = r.body.indexOf(marker);
            if (at < 0)
                continue;
            // In a multipart body a blank line ends the part's headers, and a line break with two
            // hyphens starts the next boundary. The 4 skips the two CRLF pairs, so from
            // name="content_data", blank line, [{...}], boundary, just [{...}] is cut out.
            const qsizetype start = r.body.indexOf("\r\n\r\n", at) + 4;
            const qsizetype end = r.body.indexOf("\r\n--", start);
            // Exceptions are turned off, so text that does not parse becomes a discarded value.
            // That is neither array nor object and adds nothing below.
            const Json list = Json::parse(r.body.mid(start, end - start).toStdString(), nullptr, false);
            if (list.is_array())
                for (const Json& e : list)
                    out << e;
            else if (list.is_object())
                out << list;
        }
        return out;
    }

    // The room's document entries made by this test's sends (received ones aside).
    static int sentDocuments(VopaChatInterface& s) {
        int n = 0;
        // The lookup of "infomation" by index is reached after the check that it is an object,
        // since indexing a const JSON object with a missing key is undefined. Entries that fail
        // either condition add 0.
        for (const Json& e : s.state()->_documentContents)
            n += e.value("infomation", Json()).is_object() && str(e["infomation"], "tag") == QLatin1String("chat") ? 1 : 0;
        return n;
    }
    // Keeps the real path and name but claims another size. This lets the limit test reach
    // hundreds of megabytes with files of a few bytes. The file must already exist, as the lookup
    // result is dereferenced.
    static VopaChosenFile chosen(const QString& path, qint64 claimedSize) {
        VopaChosenFile f = *vopaChosenFileAt(path);
        f.size = claimedSize;
        return f;
    }

private slots:
    // The locale is set to Korean because later checks compare Korean texts such as the menu entry
    // and the reply heading. The fakes are installed by address once and reset in place for each
    // test.
    void initTestCase() {
        installVopaCentralServices();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        VopaFilePicker::install(&picker);
        VopaClipboard::install(&clipboard);
        VopaPhoneMediaPicker::install(&phone);
    }
    // Takes the addresses of the fakes back while the test object that holds them still exists.
    void cleanupTestCase() {
        VopaFilePicker::install(nullptr);
        VopaClipboard::install(nullptr);
        VopaPhoneMediaPicker::install(nullptr);
    }

    // The order matters: the server must run before its tables can be read, users must be in the
    // pool before the current one is picked, and the connection is opened last, when the provider
    // is complete.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        // Installed before anything connects, since the connection to the test server is opened at
        // the end of init.
        VopaTls::install(vts::TestServer::caFile());
        api_chatDrive::setSignalService(fx->service.get());
        c().resetToInitialState();
        c().userPool.clear();
        // A user row that does not parse is left out of the pool and the rest are still loaded.
        for (const Json& u : fx->server.store().table("users"))
            if (auto user = User::fromJson(u))
                c().userPool.append(std::make_shared<User>(*user));
        c().userGroups.clear();
        for (const Json& g : fx->server.store().table("groups"))
            c().userGroups.append(*GroupMain::fromJson(g));
        // The tests send as user 2001 of group 1001. The reply strip test relies on this when it
        // expects a message from 2001 to be shown as the user's own.
        c().currentUser = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2001"));
        c().currentGroup = c().userGroups.value(0);
        c().preferences = fx->prefs;
        c().chatMessages.clear();
        c().linkPreviewCache.clear();
        // Rooms enter the provider with empty message lists, so a test that needs received
        // messages adds them itself. Type "1" goes to the public list and other types to the
        // personal one.
        for (const Json& row : fx->server.store().table("rooms")) {
            auto r = std::make_shared<RoomMain>(*RoomMain::fromJson(row));
            r->memberSetupCompletion();
            auto chat = std::make_shared<VopaChatData>(r->groupCode, ChatMessageList{}, r, r->roomType);
            if (r->roomType == QLatin1String("1"))
                c().addChatDataInPublic(chat, false);
            else
                c().addChatDataInPersonal(chat, false);
        }
        VopaTiming::setOverride(QStringLiteral("cif.completeInitialization"), 50);
        // Roomy: forty sends at once queue behind each other on a loaded machine.
        VopaTiming::setOverride(QStringLiteral("http.setChatOnly"), 30000);
        // Unlike the picker and the clipboard, the dialogs are installed anew for each test,
        // because cleanup removes them.
        VopaSendDialogs::install(&dialogs);
        dialogs.shown.clear();
        picker.picks = 0;
        picker.hold = false;
        picker.answer = VopaFilePick{};
        // Assigning a fresh value empties the fake but keeps its address, so the pointer installed
        // in initTestCase stays valid.
        clipboard = VopaFakeClipboard{};
        QVERIFY(fx->run(fx->service->connectToServer(QStringLiteral("test"))));
    }
    void cleanup() {
        // The room's last fetches and read marks end before the state they report to is reset.
        QTest::qWait(1500);
        // The service pointer is withdrawn from the global API before fx.reset() destroys the
        // service it points to. The directory goes last, after the server and service that may
        // still deal with its files.
        VopaSendDialogs::install(nullptr);
        api_chatDrive::setSignalService(nullptr);
        c().resetToInitialState();
        fx.reset();
        dir.reset();
    }

    // ---- the kind table and the information maps

    void kindsAndMaps_data() {
        // The last column decides two things: whether the file gets real picture bytes, and
        // whether the map is expected to have an imagesize.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("imagesize");
        QTest::newRow("Photo.JPG") << "Photo.JPG" << "IMAGE" << "JPG" << true;
        // A name without a point counts as its own extension, so "pdf" is a document. "H" is
        // matched in lower case but reported as written.
        QTest::newRow("no point pdf") << "pdf" << "DOCUMENT" << "pdf" << false;
        QTest::newRow("no point H") << "H" << "DOCUMENT" << "H" << false;
        // These rows pin the table as it stands: "word" is a document while "docx" is undefined,
        // and likewise "acc" is a sound while "aac" is undefined.
        QTest::newRow("notes.docx") << "notes.docx" << "UNDEFINED" << "docx" << false;
        QTest::newRow("report.word") << "report.word" << "DOCUMENT" << "word" << false;
        QTest::newRow("song.aac") << "song.aac" << "UNDEFINED" << "aac" << false;
        QTest::newRow("song.acc") << "song.acc" << "SOUND" << "acc" << false;
        // The text after the last point decides, so "gz" is looked up and "tar" plays no part. In
        // ".hidden" the leading point already separates an extension.
        QTest::newRow("backup.tar.gz") << "backup.tar.gz" << "UNDEFINED" << "gz" << false;
        QTest::newRow(".hidden") << ".hidden" << "UNDEFINED" << "hidden" << false;
        // The name makes it an image, but the bytes are not a picture, so the kind stays IMAGE and
        // the map has no imagesize.
        QTest::newRow("broken png") << "broken.png" << "IMAGE" << "png" << false;
        QTest::newRow("clip.MP4") << "clip.MP4" << "VIDEO" << "MP4" << false;
        // 196 letters plus ".zip" make 200 characters, still short enough to be a file name on
        // common file systems.
        QTest::newRow("200 characters") << QString(196, QLatin1Char(0x61)) + ".zip" << "ARCHIVE" << "zip" << false;
    }
    // The kind by the lower-cased extension, the extension as written, and the map's keys in order;
    // `imagesize` only for a picture that decodes.
    void kindsAndMaps() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, extension);
        QFETCH(bool, imagesize);
        QCOMPARE(api_chatDrive::fileKindOf(name), kind);
        // The row's name is used for a real file on disk, because the map's size and picture
        // dimensions are checked against that file.
        const QString path = makeFile(name, imagesize ? pngBytes(12, 7) : QByteArray("not a picture"));
        api_chatDrive::VopaPickedFile f{path, name, QFileInfo(path).size(), QString::fromUtf8("보파-Vopa")};
        const auto info = fx->run(api_chatDrive::gen_ContentInfomation(nullptr, {f}, kind));
        QCOMPARE(info.files, QStringList{path});
        const Json map = info.infos.value(0);
        // Key order can be compared because ordered_json keeps the order of insertion; the default
        // nlohmann type would sort the keys.
        QStringList keys;
        for (auto it = map.begin(); it != map.end(); ++it)
            keys << QString::fromStdString(it.key());
        QStringList expected{"content_type", "tag", "filename", "extension", "identifier", "filesize"};
        if (imagesize)
            expected << "imagesize";
        QCOMPARE(keys, expected);
        QCOMPARE(str(map, "content_type"), kind);
        QCOMPARE(str(map, "tag"), QStringLiteral("chat"));
        QCOMPARE(str(map, "filename"), name);
        QCOMPARE(str(map, "extension"), extension);
        QCOMPARE(str(map, "identifier"), QString::fromUtf8("보파-Vopa"));
        QCOMPARE(map["filesize"].get<qint64>(), QFileInfo(path).size());
        // The library compares numbers by value across integer and floating types, so this checks
        // 12 by 7 without fixing how the numbers are stored.
        if (imagesize)
            QVERIFY(map["imagesize"] == Json::array({12.0, 7.0}));
    }

    // ---- the limits of one set-up

    void limits_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("extra");
        QTest::addColumn<QString>("alert");
        const qint64 max = api_chatDrive::kMaxBytesPerSend;
        Q_UNUSED(max);
        QTest::newRow("30 files of exactly the limit") << 30 << qint64(0) << QString();
        QTest::newRow("a 31st file") << 31 << qint64(0) << api_chatDrive::kTooManyText;
        QTest::newRow("one byte more") << 30 << qint64(1) << api_chatDrive::kTooLargeText;
        QTest::newRow("both over: the size text") << 31 << qint64(1) << api_chatDrive::kTooLargeText;
    }
    // The sizes are the picker's: 30 files that together are exactly 300102400 bytes pass, one more
    // file or byte gives the alert (also on the clipboard) and nothing of the set-up is sent.
    void limits() {
        QFETCH(int, count);
        QFETCH(qint64, extra);
        QFETCH(QString, alert);
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        const qint64 total = api_chatDrive::kMaxBytesPerSend + extra;
        picker.answer.outcome = VopaFilePick::Outcome::picked;
        for (int i = 0; i < count; ++i) {
            // The first file takes the remainder of the division so that the shares add up
            // exactly. With 300102400 bytes, 29 files claim 10003413 each and the first claims
            // 10003423. A 31st file claims 0, so it breaks the count limit without touching the
            // total.
            const qint64 share = i == 0 ? total - (total / 30) * 29 : total / 30;
            picker.answer.files << chosen(makeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))),
                                          i < 30 ? share : 0);
        }
        QSignalSpy ended(s->attachments(), &VopaChatRoomAttachments::setupEnded);
        // The room may take in documents a row before sent (its local pool outlives the row);
        // only what this set-up adds counts.
        QTest::qWait(1000);
        const int documentsBefore = sentDocuments(*s);
        // The task is not awaited here; the set-up reports its end through the setupEnded signal,
        // and the test waits for that.
        s->attachments()->_attachmentFiles().then([] {});
        // The count is checked first because the signal may already have been emitted, and wait()
        // reacts to new emissions alone.
        QVERIFY(ended.count() > 0 || ended.wait(30000));
        if (alert.isEmpty()) {
            QVERIFY(dialogs.shown.isEmpty());
            QVERIFY(clipboard.texts.isEmpty());
            // 40 seconds lies above the 30 seconds that init allows a single setChatOnly request,
            // so one slow request does not end the wait early.
            QVERIFY(waitReplies(handled, 30, 40000));
            QCOMPARE(posts().size(), 30);
            QCOMPARE(sentDocuments(*s), documentsBefore + 30);
        } else {
            QCOMPARE(dialogs.shown, QStringList{alert});
            QCOMPARE(clipboard.texts, QStringList{alert});
            // Gives a send that was wrongly started time to reach the server before the zero is
            // checked. The same pause stands before other checks that nothing was sent.
            QTest::qWait(300);
            QCOMPARE(posts().size(), 0);
            QCOMPARE(sentDocuments(*s), documentsBefore);
        }
    }

    // Camera and clipboard pictures go through the image path: its alert leaves the clipboard alone.
    void imagePathLimitLeavesClipboard() {
        auto s = open(room3003());
        QStringList files;
        for (int i = 0; i < 31; ++i)
            files << makeFile(QStringLiteral("p%1.png").arg(i), pngBytes(2, 2));
        // The pictures have identical bytes, which does no harm here because no names are looked
        // up. 31 files are one more than a set-up may hold, so the count text is expected.
        fx->run(s->attachments()->_sendIMAGEs(files));
        QCOMPARE(dialogs.shown, QStringList{api_chatDrive::kTooManyText});
        QVERIFY(clipboard.texts.isEmpty());
        QTest::qWait(200);
        QCOMPARE(posts().size(), 0);
    }

    // ---- kinds in their order, one message per file

    // Picked b.pdf, a.png, c.mp4, d.png: the server records a.png, d.png, c.mp4, b.pdf; the document
    // is in the room's list at once and takes the server's code and address once answered.
    void kindOrderAtTheServer() {
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        picker.answer.outcome = VopaFilePick::Outcome::picked;
        // The height grows with each file: b.pdf is 3 by 2, a.png 3 by 3, c.mp4 3 by 4 and d.png 3
        // by 5. This gives four different digests, and the 3 by 3 is what the upload of a.png is
        // checked for below.
        int side = 2;
        for (const char* name : {"b.pdf", "a.png", "c.mp4", "d.png"})
            picker.answer.files << *vopaChosenFileAt(makeFile(QString::fromLatin1(name), pngBytes(3, side++)));
        s->attachments()->_attachmentFiles().then([] {});
        // The document entry appears before any answer, with "undefined" as its message code. The
        // image list is still empty at this moment, so images join their list later than documents
        // do.
        QTRY_COMPARE(s->state()->_documentContents.size(), 1);
        QCOMPARE(str(s->state()->_documentContents[0], "msgcode"), QStringLiteral("undefined"));
        QVERIFY(s->state()->_imageContents.isEmpty());
        QVERIFY(waitReplies(handled, 4));
        const QList<Json> stored = recorded();
        QCOMPARE(stored.size(), 4);
        // The sends run side by side, so the server may record them in any order; they start in
        // kind order, one message per file.
        QCOMPARE(sortedNames(stored), (QStringList{"a.png", "b.pdf", "c.mp4", "d.png"}));
        // The two images keep the order in which they were picked, followed by the video and then
        // the document, although b.pdf was picked first.
        QCOMPARE(startedNames(), (QStringList{"a.png", "d.png", "c.mp4", "b.pdf"}));
        // Images carry their size, other kinds none; picked files carry no identifier.
        bool sawImage = false;
        // All four files hold PNG bytes, so a missing imagesize on the pdf and the mp4 shows that
        // the kind by name decides, not the content.
        for (const Json& info : uploadedInfos()) {
            QVERIFY(info["identifier"].is_null());
            if (str(info, "filename") == QLatin1String("a.png")) {
                QVERIFY(info["imagesize"] == Json::array({3.0, 3.0}));
                sawImage = true;
            } else if (str(info, "content_type") != QLatin1String("IMAGE")) {
                QVERIFY(!info.contains("imagesize"));
            }
        }
        QVERIFY(sawImage);

        const Json doc = s->state()->_documentContents.value(0);
        // Still one entry after the reply: the early one was updated with the server's code and
        // address, and no second one was added beside it.
        QCOMPARE(s->state()->_documentContents.size(), 1);
        QString docCode;
        // The sends may be stored in any order, so the document's message is found by its file and
        // not by its position.
        for (const Json& m : stored)
            if (storedNames({m}) == QStringList{"b.pdf"})
                docCode = str(m, "code");
        QCOMPARE(str(doc, "msgcode"), docCode);
        QVERIFY(str(doc, "file").startsWith(QStringLiteral("https://")));
        QCOMPARE(s->state()->_imageContents.size(), 2);
        QCOMPARE(s->state()->_videoContents.size(), 1);
        QVERIFY(!picker.hold && !s->attachments()->_isPreparingAttachments);
    }

    // A file gone before its upload fails that message only; the others go on.
    void fileRemovedBeforeUpload() {
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        const QString gone = makeFile(QStringLiteral("gone.txt"));
        const QString kept = makeFile(QStringLiteral("kept.csv"));
        QList<api_chatDrive::VopaPickedFile> files{{gone, "gone.txt", 7, std::nullopt}, {kept, "kept.csv", 7, std::nullopt}};
        // Removed after the list of picked files is built, so the set-up still starts with both
        // files and meets the missing one later.
        QFile::remove(gone);
        s->attachments()->_attachment_setup(true, files).then([] {});
        // A failed send also counts as handled, so two replies are awaited although one message
        // reaches the server.
        QVERIFY(waitReplies(handled, 2));
        int failedShown = 0;
        for (const ChatMessagePtr& m : s->state()->messagePool())
            failedShown += m->isFailed ? 1 : 0;
        QCOMPARE(failedShown, 1);
        QCOMPARE(storedNames(recorded()), QStringList{"kept.csv"});
    }

    // While the server is down a document stays failed with its local path; a retry uploads it.
    void failedThenRetried() {
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        const QString path = makeFile(QStringLiteral("plan.hwp"));
        vts::HttpFault down;
        down.status = 503;
        down.body = "{}";
        // The fault is placed on both upload paths, so the send fails whichever of them it takes.
        fx->server.api().injectFault(QStringLiteral("/upload_multiple_content"), down, 3);
        fx->server.api().injectFault(QStringLiteral("/upload_content"), down, 3);
        QList<api_chatDrive::VopaPickedFile> files{{path, "plan.hwp", 7, std::nullopt}};
        s->attachments()->_attachment_setup(true, files).then([] {});
        QVERIFY(waitReplies(handled, 1));
        const ChatMessagePtr m = s->state()->messagePool().value(0);
        QVERIFY(m && m->isFailed);
        // The local path has to survive the failure, because the retry reads the file from it.
        QCOMPARE(m->attacheddocuments.value(0).file, path);
        QCOMPARE(str(s->state()->_documentContents.value(0), "msgcode"), QStringLiteral("undefined"));
        // Clears faults that were not used up, so the retry meets a working server.
        fx->server.api().clearFaults();
        s->sender()->onTapRetryFunction(m);
        // Two is the total since the spy was made: the failed attempt and the retry.
        QVERIFY(waitReplies(handled, 2));
        QVERIFY(!m->isFailed);
        // The same message object is updated in place by the retry, so `m` now carries a server
        // code where the temporary one was.
        QVERIFY(!m->code.startsWith(QStringLiteral("temporary")));
        QVERIFY(m->attacheddocuments.value(0).file.startsWith(QStringLiteral("https://")));
        QCOMPARE(storedNames(recorded()), QStringList{"plan.hwp"});
    }

    // ---- the room lists from received messages

    // The fixture's room 3300: three images, a video with a document, a sound only. One entry per
    // kind and message, from the first file; a second set-up adds nothing; no sound entry.
    void receivedMessagesFillListsOnce() {
        // The room belongs to another group, so the current user is switched before the screen
        // opens. init picks the usual user again for the next test.
        c().currentUser = c().PickUserFromPool(QStringLiteral("1300"), QStringLiteral("2300"));
        QVERIFY(c().currentUser && c().currentUser->userCode == QLatin1String("2300"));
        // The messages go into the provider before the room is opened, and the wait below then
        // expects the room to have taken in three.
        for (const Json& row : fx->server.store().table("messages"))
            if (str(row, "roomcode") == QLatin1String("3300"))
                c().chatMessages.append(std::make_shared<ChatMessage>(*ChatMessage::fromJson(row)));
        const VopaChatDataPtr chat = c().getChatDataByRoomCode(QStringLiteral("3300"));
        QVERIFY(chat);
        auto s = open(chat);
        QTRY_COMPARE(s->state()->messagePool().size(), 3);
        VopaChatRoomState* st = s->state();
        QCOMPARE(st->_imageContents.size(), 1);
        QCOMPARE(str(st->_imageContents[0], "msgcode"), QStringLiteral("5300"));
        QVERIFY(str(st->_imageContents[0], "file").contains(QStringLiteral("1111111111")));
        QCOMPARE(str(st->_imageContents[0], "userinfomation"),
                 getUserNameFromInfomation(*c().PickUserFromPool(QStringLiteral("1300"), QStringLiteral("2301"))));
        QCOMPARE(st->_videoContents.size(), 1);
        QCOMPARE(st->_documentContents.size(), 1);
        QCOMPARE(str(st->_documentContents[0], "msgcode"), QStringLiteral("5301"));
        QVERIFY(st->_documentContents[0]["infomation"].is_object());
        QVERIFY(st->_soundContents.isEmpty());
        // Runs the set-up a second time over the same messages. One image, one video and one
        // document entry must still add up to 3.
        for (const ChatMessagePtr& m : st->messagePool())
            st->_msgAttachmentSetup(m);
        QCOMPARE(st->_imageContents.size() + st->_videoContents.size() + st->_documentContents.size(), 3);
    }

    // ---- paste and drop

    // Only local files make a paste entry; http links and text alone do not.
    void clipboardQuestion() {
        auto s = open(room3003());
        // A web link is not enough for a paste entry, even though its path ends in .png.
        clipboard.urls = {QUrl(QStringLiteral("https://example.com/a.png"))};
        clipboard.plain = QStringLiteral("just text");
        QCOMPARE(fx->run(s->attachments()->hasFileDataInClipboard()), false);
        clipboard.urls << QUrl::fromLocalFile(makeFile(QStringLiteral("x.txt")));
        QCOMPARE(fx->run(s->attachments()->hasFileDataInClipboard()), true);

        QSignalSpy menus(s->inputBar(), &VopaChatInputBar::contextMenuShown);
        s->inputBar()->showContextMenu(s->mapToGlobal(QPoint(50, 650))).then([] {});
        // The menu is shown by a task, so the test waits for the signal before asking for the
        // menu. The second wait further down expects a total above 1 for the same reason.
        QVERIFY(menus.count() > 0 || menus.wait(2000));
        QMenu* menu = s->inputBar()->contextMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().value(0)->text(), QString::fromUtf8("사진 붙여넣기"));
        menu->close();
        // The plain text stays on the clipboard, so the second menu shows that text alone brings
        // no entry for pasting files.
        clipboard.urls.clear();
        s->inputBar()->showContextMenu(s->mapToGlobal(QPoint(50, 650))).then([] {});
        QVERIFY(menus.count() > 1 || menus.wait(2000));
        menu = s->inputBar()->contextMenu();
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            QVERIFY(a->text() != QString::fromUtf8("사진 붙여넣기"));
        menu->close();
    }

    // Each pasted file is its own set-up with the identifier "보파-Vopa", missing ones skipped, and
    // a copied name with escapes is the file uploaded (no second decoding).
    void pasteFiles() {
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        // The odd name's own bytes go up (storedNames finds them by digest), not those of x.txt.
        const QString odd = makeFile(QStringLiteral("a%2F..%2Fx.txt"));
        makeFile(QStringLiteral("x.txt"));
        // Five entries of which two are usable files: a missing file, a web link and a folder are
        // passed over. The log check at the end expects two lines about them.
        clipboard.urls = {QUrl::fromLocalFile(makeFile(QStringLiteral("one.png"), pngBytes(4, 4))),
                          QUrl::fromLocalFile(dir->filePath(QStringLiteral("missing.txt"))),
                          QUrl(QStringLiteral("https://example.com/web.png")), QUrl::fromLocalFile(odd),
                          QUrl::fromLocalFile(dir->path())};
        fx->run(s->attachments()->pasteFileData());
        QVERIFY(waitReplies(handled, 2));
        // Leaves time for a surplus send to arrive, so the comparison below would catch a third
        // message.
        QTest::qWait(200);
        const QList<Json> stored = recorded();
        QCOMPARE(sortedNames(stored), (QStringList{"a%2F..%2Fx.txt", "one.png"}));
        // The start order follows the clipboard, whereas the stored messages are compared sorted
        // because their sends overlap.
        QCOMPARE(startedNames(), (QStringList{"one.png", "a%2F..%2Fx.txt"}));
        const QList<Json> infos = uploadedInfos();
        QCOMPARE(infos.size(), 2);
        for (const Json& info : infos)
            QCOMPARE(str(info, "identifier"), QString::fromUtf8("보파-Vopa"));
        QCOMPARE(SignalFixture::countLog(QString::fromUtf8("파일이 존재하지 않습니다: ")), 2);
    }

    // 40 copied files: the first 31 are sent, none meets the count alert.
    void pasteFortyFiles() {
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        for (int i = 0; i < 40; ++i)
            clipboard.urls << QUrl::fromLocalFile(makeFile(QStringLiteral("n%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
        // Each file is a set-up of its own, so the limit of 30 files per set-up does not apply and
        // no alert is expected even at 31.
        fx->run(s->attachments()->pasteFileData());
        QVERIFY(waitReplies(handled, 31, 90000));
        QTest::qWait(300);
        QCOMPARE(posts().size(), 31);
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Dropped files in the order dropped, without identifier; folders and missing paths logged.
    void dropFiles() {
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        // x.empty is written with zero bytes, and it is still expected to be sent. The folder and
        // the missing path in between must not stop the files that follow them.
        const QStringList paths{makeFile(QStringLiteral("z.mp3")), dir->path(), makeFile(QStringLiteral("y.zip")),
                                dir->filePath(QStringLiteral("nope.txt")), makeFile(QStringLiteral("x.empty"), QByteArray(""), false)};
        fx->run(s->attachments()->_attachmentDropFiles(paths));
        QVERIFY(waitReplies(handled, 3));
        QTest::qWait(200);
        const QList<Json> stored = recorded();
        QCOMPARE(sortedNames(stored), (QStringList{"x.empty", "y.zip", "z.mp3"}));
        // The paste test's 31 sends can still be finishing on a loaded machine: the order is that of
        // these three (the server's record above is exact).
        QStringList started = startedNames();
        started.removeIf([](const QString& n) { return !QStringList{"z.mp3", "y.zip", "x.empty"}.contains(n); });
        QCOMPARE(started, (QStringList{"z.mp3", "y.zip", "x.empty"}));
        for (const Json& info : uploadedInfos())
            QVERIFY(info["identifier"].is_null());
        QCOMPARE(SignalFixture::countLog(QString::fromUtf8("파일이 존재하지 않습니다: ")), 2);
        // A sound sent from here gets an entry in the room's list, unlike the received sound in
        // receivedMessagesFillListsOnce, which gets none.
        QCOMPARE(s->state()->_soundContents.size(), 1);
        QCOMPARE(s->state()->_archiveContents.size(), 1);
        QCOMPARE(s->state()->_undefinedContents.size(), 1);
    }

    // Pasted picture bytes: a new file per paste, each sent as an image message.
    void pastedImageBytes() {
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        const QString folder = dir->path();
        // Unrecognised bytes and empty bytes both give false. Neither may leave a file behind,
        // which the count of two written files confirms further down.
        QVERIFY(!fx->run(s->attachments()->sentImageByBytedata(QByteArray("RIFF0000WEBP"), folder)));
        QVERIFY(!fx->run(s->attachments()->sentImageByBytedata(QByteArray(), folder)));
        QVERIFY(fx->run(s->attachments()->sentImageByBytedata(pngBytes(5, 5), folder)));
        QVERIFY(fx->run(s->attachments()->sentImageByBytedata(pngBytes(6, 6), folder)));
        // The folder listing and the uploaded names are both sorted, so their equality means that
        // the files written are exactly the files sent.
        const QStringList written = QDir(folder).entryList({QStringLiteral("pasteimage-*")}, QDir::Files, QDir::Name);
        QCOMPARE(written.size(), 2);
        QVERIFY(waitReplies(handled, 2));
        QStringList sent;
        for (const Json& info : uploadedInfos())
            sent << str(info, "filename");
        sent.sort();
        QCOMPARE(sent, written);
    }

    // An empty format means nothing was recognised. The three-byte JPEG row shows that fewer than
    // four bytes are not enough, even though the first three bytes of the signature are there.
    void detectImageFormat_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("3 bytes jpeg") << QByteArray::fromHex("FFD8FF") << QString();
        // These are the first six bytes of the eight-byte PNG signature, so recognition must not
        // depend on the full signature.
        QTest::newRow("png") << QByteArray::fromHex("89504E470D0A") << "png";
        QTest::newRow("jpg") << QByteArray::fromHex("FFD8FFE0") << "jpg";
        QTest::newRow("gif") << QByteArray("GIF89a") << "gif";
        QTest::newRow("bmp") << QByteArray::fromHex("424D0000") << "bmp";
        QTest::newRow("ico") << QByteArray::fromHex("00000100") << "ico";
        QTest::newRow("tiff II") << QByteArray::fromHex("49492A00") << "tiff";
        QTest::newRow("tiff MM") << QByteArray::fromHex("4D4D002A") << "tiff";
        // The RIFF container of WebP is not recognised, which is why pastedImageBytes expects such
        // bytes to be refused.
        QTest::newRow("webp") << QByteArray("RIFF1234WEBP") << QString();
    }
    void detectImageFormat() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        // The leading colons pick the free function; without them the name would mean this test
        // method. An empty optional turns into an empty string, which matches the rows without a
        // format.
        const std::optional<QString> got = ::detectImageFormat(bytes);
        QCOMPARE(got.value_or(QString()), format);
    }

    // ---- the desktop Enter

    void enterKeys_data() {
        // An empty "sent" means that no request may go out, and "left" is the text the field must
        // show afterwards. With a modifier, Enter adds a line break instead of sending.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("preedit");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("left");
        const int none = Qt::NoModifier;
        QTest::newRow("Enter") << "안녕" << int(Qt::Key_Return) << none << QString() << "안녕" << QString();
        QTest::newRow("Shift+Enter") << "안녕" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << QString() << QString()
                                     << "안녕\n";
        QTest::newRow("Ctrl+Enter") << "안녕" << int(Qt::Key_Return) << int(Qt::ControlModifier) << QString() << QString()
                                    << "안녕\n";
        QTest::newRow("Alt+Enter") << "안녕" << int(Qt::Key_Return) << int(Qt::AltModifier) << QString() << QString()
                                   << "안녕\n";
        QTest::newRow("Meta+Enter") << "안녕" << int(Qt::Key_Return) << int(Qt::MetaModifier) << QString() << QString()
                                    << "안녕\n";
        // Qt reports the keypad's Enter with KeypadModifier set. That modifier must not count like
        // Shift or Ctrl, so this row sends.
        QTest::newRow("keypad Enter") << "hi" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QString() << "hi"
                                      << QString();
        // The line break at the end is not part of the sent text, while spaces inside the line
        // stay.
        QTest::newRow("trailing line break") << "두 줄\n" << int(Qt::Key_Return) << none << QString() << "두 줄"
                                             << QString();
        // The last syllable is still being composed when Enter comes. The sent text must be the
        // typed text plus the composition, not just the four syllables already in the field.
        QTest::newRow("composition") << "안녕하세" << int(Qt::Key_Return) << none << "요" << "안녕하세요" << QString();
    }
    void enterKeys() {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, preedit);
        QFETCH(QString, sent);
        QFETCH(QString, left);
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        QPlainTextEdit* f = field(*s);
        f->setFocus();
        f->setPlainText(typed);
        // setPlainText leaves the cursor at the start, so it is moved to the end. Otherwise the
        // composition and the line break would go in front of the text.
        f->moveCursor(QTextCursor::End);
        if (!preedit.isEmpty()) {
            // Puts the text into the field as an open composition, with no commit string, as an
            // input method does while a syllable is unfinished.
            QInputMethodEvent composing(preedit, {});
            QApplication::sendEvent(f, &composing);
        }
        QTest::keyClick(f, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (sent.isEmpty()) {
            QTest::qWait(300);
            QCOMPARE(posts().size(), 0);
        } else {
            QVERIFY(waitReplies(handled, 1));
            QCOMPARE(posts().size(), 1);
            QCOMPARE(posts()[0].formValue("message"), sent);
        }
        QCOMPARE(f->toPlainText(), left);
    }

    // A composition after a modified Enter goes to the input method; the next plain Enter sends.
    void compositionAfterModifiedEnter() {
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        QPlainTextEdit* f = field(*s);
        f->setFocus();
        f->setPlainText(QStringLiteral("첫 줄"));
        f->moveCursor(QTextCursor::End);
        // Adds the line break and leaves the input bar remembering that the last Enter had a
        // modifier. The next steps check what that does to a composition.
        QTest::keyClick(f, Qt::Key_Return, Qt::ShiftModifier);
        QInputMethodEvent composing(QStringLiteral("둘"), {});
        QApplication::sendEvent(f, &composing);
        QTest::keyClick(f, Qt::Key_Return);
        QTest::qWait(300);
        QCOMPARE(posts().size(), 0);
        // The plain Enter during the composition sent nothing but did clear the flag, so the Enter
        // after the commit is treated normally.
        QVERIFY(!s->inputBar()->_lastEnterHadModifier);
        // The commit string ends the composition and makes the syllable part of the field's text.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("둘"));
        QApplication::sendEvent(f, &commit);
        QTest::keyClick(f, Qt::Key_Return);
        QVERIFY(waitReplies(handled, 1));
        QCOMPARE(posts().size(), 1);
        const QString sent = posts()[0].formValue("message");
        // Checks the start and the end of the text and leaves open what stands between them, such
        // as a further line break from the Enter during composition.
        QVERIFY2(sent.startsWith(QStringLiteral("첫 줄\n")) && sent.endsWith(QStringLiteral("둘")), qPrintable(sent));
    }

    // While the picker is open Enter and the send button do nothing; the search field's Enter acts
    // on the message field.
    void refusedWhilePickingAndSearchEnter() {
        auto s = open(room3003());
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        // Makes the fake picker stay open until release() is called, so the test can act while the
        // choice is pending.
        picker.hold = true;
        QSignalSpy opened(&picker, &VopaFakeFilePicker::opened);
        s->findChild<QToolButton*>(QStringLiteral("chatAttachFile"))->click();
        QVERIFY(opened.count() > 0 || opened.wait(2000));
        // This flag marks the time during which sending is refused. It must drop after the picker
        // closes, or the room could not send again.
        QVERIFY(s->attachments()->_isPreparingAttachments);
        QPlainTextEdit* f = field(*s);
        f->setPlainText(QStringLiteral("기다려"));
        QTest::keyClick(f, Qt::Key_Return);
        s->inputBar()->onSendPressed();
        QTest::qWait(300);
        QCOMPARE(posts().size(), 0);
        picker.release();
        QTRY_VERIFY(!s->attachments()->_isPreparingAttachments);
        // The refused attempts must leave the typed text in place, so that it can still be sent
        // once the picker is closed.
        QCOMPARE(f->toPlainText(), QStringLiteral("기다려"));
        QLineEdit* search = s->searchField();
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(waitReplies(handled, 1));
        QCOMPARE(posts()[0].formValue("message"), QStringLiteral("기다려"));
    }

    // Enter in a new room sends the typed text as its first message.
    void enterInNewRoom() {
        // The room has the code "0" and is not in the provider. One request must create it and
        // exactly one message must follow.
        auto r = std::make_shared<RoomMain>();
        r->groupCode = QStringLiteral("1001");
        r->roomCode = QStringLiteral("0");
        r->roomType = QStringLiteral("2");
        r->privateType = QStringLiteral("3");
        r->memberCodes = {QStringLiteral("2001"), QStringLiteral("2004")};
        r->privateInformation = {{"usercode1", "2001"}, {"usercode2", "2004"}};
        r->memberSetupCompletion();
        auto chat = std::make_shared<VopaChatData>(QStringLiteral("1001"), ChatMessageList{}, r, QStringLiteral("2"));
        auto s = open(chat, true);
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        field(*s)->setPlainText(QStringLiteral("처음 인사"));
        QTest::keyClick(field(*s), Qt::Key_Return);
        QVERIFY(waitReplies(handled, 1));
        QCOMPARE(fx->server.api().requestsTo(QStringLiteral("/makechatroom")).size(), 1);
        QCOMPARE(posts().size(), 1);
        QCOMPARE(posts()[0].formValue("message"), QStringLiteral("처음 인사"));
        QCOMPARE(field(*s)->toPlainText(), QString());
    }

    // ---- text changes

    // The saved input survives a reopen; after a send or the clear button it is empty.
    void recentInputAcrossReopen() {
        {
            // The inner block destroys the screen at its end, so the next open has to get the text
            // from what was saved and not from a living field.
            auto s = open(room3003());
            QTest::qWait(300);
            field(*s)->setPlainText(QStringLiteral("unsent"));
            QCOMPARE(field(*s)->toPlainText(), QStringLiteral("unsent"));
        }
        {
            auto s = open(room3003());
            // The saved text may arrive some time after opening, so the check is repeated until it
            // matches.
            QTRY_COMPARE(field(*s)->toPlainText(), QStringLiteral("unsent"));
            s->findChild<QToolButton*>(QStringLiteral("chatInputClear"))->click();
            QCOMPARE(field(*s)->toPlainText(), QString());
        }
        {
            auto s = open(room3003());
            QCOMPARE(field(*s)->toPlainText(), QString());
            QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
            field(*s)->setPlainText(QStringLiteral("sent"));
            QTest::keyClick(field(*s), Qt::Key_Return);
            QVERIFY(waitReplies(handled, 1));
        }
        // After a send the saved input must be gone too, not just the text in the field that was
        // closed.
        auto s = open(room3003());
        QCOMPARE(field(*s)->toPlainText(), QString());
    }

    // Quitting with the message field focused: the window's teardown takes the focus away, and the
    // room must not rebuild itself inside the window being destroyed.
    void focusedFieldAtWindowTeardown() {
        // Built by hand instead of through open(), because the screen has to be the child of a
        // window that owns it and destroys it.
        auto window = std::make_unique<QWidget>();
        window->resize(800, 700);
        auto* column = new QVBoxLayout(window.get());
        VopaChatInterfaceArgs args;
        args.chatData = room3003();
        VopaChatRoomState::Platform p;
        p.service = fx->service.get();
        p.boxStore = &box;
        p.lifecycle = &fx->lifecycle;
        p.connectivity = &fx->connectivity;
        auto* screen = new VopaChatInterface(args, p, window.get());
        column->addWidget(screen);
        window->show();
        window->activateWindow();
        // A widget gets keyboard focus only in an active window, so the focus check further down
        // depends on this.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        field(*screen)->setFocus();
        QTRY_VERIFY(field(*screen)->hasFocus());
        // Destroys the screen while its field has the focus. There is nothing to compare
        // afterwards; the test passes if the teardown completes.
        window.reset();
    }

    // Two emoji make the text 42 px; a letter brings the default back; four
    // emoji stay at the default. "@" alone in the own room turns prompt mode on, in others not.
    void emojiAndPrompt() {
        auto s = open(room3003());
        QPlainTextEdit* f = field(*s);
        f->setPlainText(QStringLiteral("😀👍"));
        // An empty emojiFontSize stands for the default size, so the later checks test that it
        // holds no value.
        QCOMPARE(s->emojiFontSize, std::optional<double>(42.0));
        QCOMPARE(f->font().pixelSize(), 42);
        f->setPlainText(QStringLiteral("😀👍a"));
        QVERIFY(!s->emojiFontSize);
        f->setPlainText(QStringLiteral("😀😀😀😀"));
        QVERIFY(!s->emojiFontSize);
        f->setPlainText(QStringLiteral("@"));
        QVERIFY(!s->_isPromptMode);

        // A personal room with privateType "1" is the user's own. If the provider has none, the
        // rest is skipped, not failed.
        VopaChatDataPtr own;
        for (const VopaChatDataPtr& d : c().personalChatData)
            if (d->getRoomInfo()->privateType == QLatin1String("1"))
                own = d;
        if (!own)
            QSKIP("no own room in the fixture");
        auto o = open(own);
        field(*o)->setPlainText(QStringLiteral("@"));
        QVERIFY(o->_isPromptMode);
        // A further character after "@" switches prompt mode off again, so the mode depends on the
        // whole text being "@".
        field(*o)->setPlainText(QStringLiteral("@a"));
        QVERIFY(!o->_isPromptMode);
    }

    // ---- pictures of the bar and the reply strip

    void pictures_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280;
        QTest::newRow("480") << 480;
    }
    void pictures() {
        QFETCH(int, width);
        auto s = open(room3003());
        s->resize(width, 640);
        QTest::qWait(100);
        const QString out = vopa_test::outputDir();
        // Saves the screen under the state and the width, for example chat_input_empty_1280.png. A
        // failing QVERIFY returns from this lambda alone, so the test is marked failed but goes on
        // to the next picture.
        const auto shoot = [&](const QString& name) {
            QTest::qWait(150);
            QVERIFY(s->grab().save(out + QStringLiteral("/chat_input_%1_%2.png").arg(name).arg(width)));
        };
        shoot(QStringLiteral("empty"));
        field(*s)->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
        // Seven lines are typed but the field stops growing at six. With a line spacing of 20 px
        // it would be 6 * 20 + 4 = 124 px high.
        QCOMPARE(field(*s)->height(), 6 * field(*s)->fontMetrics().lineSpacing() + 4);
        shoot(QStringLiteral("seven_lines"));
        field(*s)->setPlainText(QStringLiteral("😀👍"));
        shoot(QStringLiteral("two_emoji"));
        field(*s)->setPlainText(QString());

        int code = 5990;
        // Builds a message to reply to without adding it to the room. The codes count up from
        // 5991, so successive parents differ.
        auto parent = [&](const QString& user, const QString& text) {
            auto m = std::make_shared<ChatMessage>();
            m->code = QString::number(++code);
            m->roomcode = QStringLiteral("3003");
            m->usercode = user;
            m->message = text;
            return m;
        };
        s->onReplyFunction(parent(QStringLiteral("2001"), QStringLiteral("제가 보낸 첫 줄\n둘째 줄")));
        QCOMPARE(s->findChild<QLabel*>(QStringLiteral("replyWho"))->toolTip(), QString::fromUtf8("내가 보낸 메시지"));
        // The quote is a single line, so the line break of the original is expected as a space.
        QCOMPARE(s->findChild<QLabel*>(QStringLiteral("replyQuote"))->toolTip(), QStringLiteral("제가 보낸 첫 줄 둘째 줄"));
        shoot(QStringLiteral("reply_own"));
        const UserPtr other = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2005"));
        s->onReplyFunction(parent(QStringLiteral("2005"), QStringLiteral("내일 상담 가능할까요?")));
        QCOMPARE(s->findChild<QLabel*>(QStringLiteral("replyWho"))->toolTip(),
                 getUserNameFromInfomation(*other) + QString::fromUtf8(" 에게 답장하기."));
        shoot(QStringLiteral("reply_other"));
        auto link = parent(QStringLiteral("2005"), QStringLiteral("https://school.example/notice"));
        // With link data the quote shows the link's title in place of the address that forms the
        // message.
        link->linkdatas = {Json{{"title", "가을 운동회 안내"}, {"url", "https://school.example/notice"}}};
        s->onReplyFunction(link);
        QCOMPARE(s->findChild<QLabel*>(QStringLiteral("replyQuote"))->toolTip(), QString::fromUtf8("가을 운동회 안내"));
        shoot(QStringLiteral("reply_link"));
        s->findChild<QToolButton*>(QStringLiteral("replyClose"))->click();
        // Closing the strip must clear the mode and the target together; a target left behind
        // would keep the old message attached to the room's state.
        QVERIFY(!s->_isReplyMode && !s->_replyTarget);
    }
};

// Generates a main() with a QApplication, which the widgets need. The include after it is required
// because a class with Q_OBJECT is declared in a .cpp file, so its generated code must be compiled
// here.
QTEST_MAIN(TestVopaChatInterfaceAttachments)
#include "tst_view_vopa_chat_interface_attachments.moc"
