/*
 * Follows a message from the user's choice of files, text or people to its two results: the form
 * posted to the API server and the "vcm" record on the signal server. The cases take rooms and
 * users from the server's tables, copy them into the central state and run the send functions on
 * them, then read the requests, the records and what the dialog and snack recorders noted. Central
 * state, signal service and both recorders are installed process-wide, so init() sets them and
 * cleanup() takes them back. A room with code "0" does not yet exist on the server; the first send
 * creates it.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "library_communication/sub_communication_module/vopa_chat_signal_record.h"
#include "library_communication/vopa_room_creation.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_send_files.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_communication/vopa_support_messages.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/room_main_structure.h"
#include "platform/vopa_progress.h"
#include "platform/vopa_tls.h"
#include "lib_data/vopa_localization.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>

using ojson = nlohmann::ordered_json;
using namespace api_chatDrive;

namespace {

// Notes each dialog as "title | text | action" and returns at once, so a send that waits for the
// user to close the dialog goes on. With an empty title the entry starts with " | ", which is why
// the expected texts below do.
struct RecordingDialogs : VopaSendDialogs {
    QStringList shown;
    QStringList clipboard;
    QCoro::Task<void> showMessage(QString title, QString text, QString action) override {
        shown << title + QStringLiteral(" | ") + text + QStringLiteral(" | ") + action;
        co_return;
    }
    void setClipboardText(const QString& text) override { clipboard << text; }
};

// Keeps text and offset of each snack and ignores size, progress notifier and completer. Removing
// does nothing, so a snack that has been taken down still counts in the checks.
struct RecordingSnack : VopaSnackHost {
    QStringList texts;
    QList<QPointF> offsets;
    void showTextSnack(const QString& text, QSizeF, QPointF offset, VopaProgressNotifier*, VopaCompleter*) override {
        texts << text;
        offsets << offset;
    }
    void removeSnack() override {}
    // A fixed size makes the offset predictable; the check for (350, 300) in the image case
    // depends on these two numbers.
    QSizeF screenSize() const override { return QSizeF(800, 600); }
};

// Lower-case hex over the file's bytes, the same form in which the uploaded name is expected:
// digest, then ".png".
QString sha256Of(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestVopaSendPipeline : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    // The recorders are members because install() is given their addresses: they must outlive each
    // case, and cleanup() withdraws them.
    RecordingDialogs dialogs;
    RecordingSnack snack;

    // Looks only in group 1001, among the users init() has put in the pool. The cases dereference
    // the result directly, so use it only with codes known to be there.
    UserPtr poolUser(const QString& code) { return VOPA_INTERFACE_INSTANCE.PickUserFromPool("1001", code); }

    // Builds a client-side room from the server's table and adds it to the room structure, with
    // chat data that holds no messages. Each call makes new objects, so a case that compares
    // pointers must keep the first result. The chat data is not registered with the user's chats
    // here; a case that needs this does it itself. An unknown code gives nullptr.
    VopaChatDataPtr roomData(const QString& code) {
        for (const ojson& r : fx->server.store().table("rooms"))
            if (r.value("roomcode", std::string()) == code.toStdString()) {
                auto room = std::make_shared<RoomMain>(*RoomMain::fromJson(r));
                VOPA_INTERFACE_INSTANCE.roomStructure.add(room);
                return std::make_shared<VopaChatData>(room->groupCode, ChatMessageList{}, room, room->roomType);
            }
        return nullptr;
    }

    // One plain colour per picture: different colours give different bytes and so different
    // digests, by which the uploads are told apart.
    QString makeImage(const QString& name, QColor colour) {
        const QString path = vopa_test::sandboxDir() + QLatin1Char('/') + name;
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(colour);
        img.save(path);
        return path;
    }

    // The JSON of the chat records received so far, in the server's order. It is a new copy on
    // each call, so waitUntil sees later arrivals, but an index is valid only once the expected
    // size has been reached.
    QList<ojson> vcm() {
        QList<ojson> out;
        for (const vts::SignalRecord& r : fx->received("vcm"))
            out << r.json;
        return out;
    }

    // The demo's own room stays out of the own-room cases: each brings its own, or none.
    void dropFixtureOwnRoom() {
        // Has to be a reference, since the rooms must vanish from the server's table and not from
        // a copy.
        ojson& rooms = fx->server.store().table("rooms");
        // erase() returns the element after the removed one, so the iterator moves on by itself
        // only when a room is kept. The end is read anew each round because erasing moves it.
        for (auto it = rooms.begin(); it != rooms.end();)
            it = it->value("private", std::string()) == "1" ? rooms.erase(it) : it + 1;
    }

private slots:
    // The order counts: the server must run before its service is handed out, the pool must be
    // filled before the current user is picked from it, and both recorders must be in place before
    // a case sends.
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        // The requests go to the fixture's server over https, so its CA file has to be known
        // before the first one.
        VopaTls::install(vts::TestServer::caFile());
        setSignalService(fx->service.get());
        auto& c = VOPA_INTERFACE_INSTANCE;
        // The central state is shared by all cases of the process; without the reset and the
        // cleared lists, rooms, users and groups of the previous case would still be found.
        c.resetToInitialState();
        c.userPool.clear();
        for (const ojson& u : fx->server.store().table("users"))
            c.userPool.append(std::make_shared<User>(*User::fromJson(u)));
        c.userGroups.clear();
        for (const ojson& g : fx->server.store().table("groups"))
            c.userGroups.append(*GroupMain::fromJson(g));
        // The support account is added by hand after the users of the server's table; the notice
        // cases pick it as user "1" of group 1001.
        c.userPool.append(std::make_shared<User>(VOPA_INTERFACE_PROVIDER::supportAccount("1001")));
        c.currentUser = poolUser("2001");
        c.buildNumber = 352;
        c.deviceUuid = QStringLiteral("dev-uuid-1");
        VopaSendDialogs::install(&dialogs);
        VopaSnackHost::install(&snack);
        dialogs.shown.clear();
        dialogs.clipboard.clear();
        snack.texts.clear();
        VopaTiming::setOverride(QStringLiteral("share.nextTarget"), 1);
    }
    // Runs after failed cases too. The signal service was handed out as a raw pointer that fx
    // owns, so it is withdrawn before fx is destroyed; the other way round the pointer would
    // dangle for a moment.
    void cleanup() {
        VopaSendDialogs::install(nullptr);
        VopaSnackHost::install(nullptr);
        setSignalService(nullptr);
        VOPA_INTERFACE_INSTANCE.resetToInitialState();
        fx.reset();
    }

    // Three picked images: three uploads named by their digest, three recorded messages "사진",
    // three chat records.
    void threeImagesGiveThreeMessages() {
        VopaChatDataPtr room = roomData("3001");
        const QStringList colours = {"red", "green", "blue"};
        QList<VopaPickedFile> files;
        for (const QString& c : colours) {
            const QString path = makeImage(c + ".png", QColor(c));
            files << VopaPickedFile{path, c + ".png", QFileInfo(path).size(), std::nullopt};
        }
        // A copy of the list, taken before the sends, because the comparison at the end needs the
        // earlier state and not the same object.
        const UserList membersBefore = room->getRoomInfo()->members;
        // The result counts the sends that were started, here 3. The chat records reach the signal
        // server later, hence the wait that follows.
        const int started = fx->run(apipickFiles_or_shareStart(nullptr, room, files));
        QCOMPARE(started, 3);
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 3; }));

        const auto uploads = fx->server.api().requestsTo("/upload_multiple_content");
        QCOMPARE(uploads.size(), 3);
        QStringList digests;
        for (const auto& f : files)
            digests << sha256Of(f.path);
        // Counted over all uploads instead of compared by position, so the order in which the
        // three arrive does not matter. Exactly one hit per digest rules out both a missing
        // picture and one uploaded twice.
        for (const QString& d : digests) {
            int named = 0;
            for (const auto& u : uploads)
                named += u.body.contains((d + ".png").toLatin1()) ? 1 : 0;
            QCOMPARE(named, 1);
        }
        const auto posts = fx->server.api().requestsTo("/setchatonly");
        QCOMPARE(posts.size(), 3);
        QStringList stored;
        for (const auto& p : posts) {
            QCOMPARE(p.formValue("message"), QString::fromUtf8("사진"));
            QCOMPARE(p.formValue("content_type"), QStringLiteral("IMAGE"));
            QCOMPARE(p.formValue("roomcode"), QStringLiteral("3001"));
            QVERIFY(p.formValue("tempcode").startsWith("temporary_code_"));
            // The attachment list travels as JSON text inside a form field and has to be parsed.
            // Each post carries a single picture: three files are three messages, not one message
            // with three attachments.
            const ojson images = ojson::parse(p.formValue("attachedimages").toStdString());
            QCOMPARE(images.size(), std::size_t(1));
            stored << QString::fromStdString(images[0]["filename"].get<std::string>());
        }
        for (const QString& d : digests)
            QVERIFY2(stored.contains(d + ".png"), qPrintable(stored.join(',')));

        // The codes the server gave its stored messages. Each record's msgcode must be one of
        // them, so the signal names the recorded message and not the "temporary_code_" it was
        // posted with.
        QStringList codes;
        for (const ojson& r : fx->server.store().table("messages"))
            codes << QString::fromStdString(r["code"].get<std::string>());
        for (const ojson& r : vcm()) {
            // Joined in the order of the record, so a member that moves fails as surely as one
            // that is missing; qid comes last.
            QStringList keys;
            for (auto it = r.begin(); it != r.end(); ++it)
                keys << QString::fromStdString(it.key());
            QCOMPARE(keys.join(','), QStringLiteral("connectionCode,buildnumber,usercode,username,groupcode,roomcode,"
                                                    "msgcode,recievers,text,date,uuid,state,qid"));
            QCOMPARE(r["text"].get<std::string>(), std::string("사진"));
            QCOMPARE(r["roomcode"].get<std::string>(), std::string("3001"));
            QCOMPARE(r["groupcode"].get<std::string>(), std::string("1001"));
            // For a message to a room the list of receivers is sent, but empty.
            QVERIFY(r["recievers"] == ojson::array());
            QVERIFY(codes.contains(QString::fromStdString(r["msgcode"].get<std::string>())));
        }
        QCOMPARE(snack.texts.count(QString::fromUtf8("전송···")), 3);
        // On the 800 by 600 screen this is half the width less 50, 400 - 50 = 350, and half the
        // height, 300.
        QCOMPARE(snack.offsets.first(), QPointF(350, 300));
        // The room's own member list is untouched by the sends.
        QVERIFY(room->getRoomInfo()->members == membersBefore);
    }

    // The kind depends on the ending alone, in upper or lower case. A name without a dot and an
    // ending that is not listed both give UNDEFINED, and tar is one of the latter although zip is
    // an ARCHIVE.
    void kinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("upper jpg") << "PHOTO.JPG" << "IMAGE";
        QTest::newRow("tar") << "archive.tar" << "UNDEFINED";
        QTest::newRow("no dot") << "README" << "UNDEFINED";
        QTest::newRow("md") << "notes.md" << "DOCUMENT";
        QTest::newRow("hwp") << "report.hwp" << "DOCUMENT";
        QTest::newRow("zip") << "a.zip" << "ARCHIVE";
        QTest::newRow("mov") << "clip.mov" << "VIDEO";
        QTest::newRow("m4a") << "tune.m4a" << "SOUND";
        QTest::newRow("exe") << "setup.exe" << "EXECUTEABLE";
    }
    void kinds() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QCOMPARE(fileKindOf(name), kind);
    }

    // An unknown kind and no kind at all end in the same text, so a caller gets something to show
    // in either case.
    void kindTexts() {
        QCOMPARE(attachmentKindText(QStringLiteral("IMAGE")), QString::fromUtf8("사진"));
        QCOMPARE(attachmentKindText(QStringLiteral("SOUND")), QString::fromUtf8("음원파일"));
        QCOMPARE(attachmentKindText(QStringLiteral("ARCHIVE")), QString::fromUtf8("압축파일"));
        QCOMPARE(attachmentKindText(QStringLiteral("EXECUTEABLE")), QString::fromUtf8("실행파일"));
        QCOMPARE(attachmentKindText(QStringLiteral("WHAT")), QString::fromUtf8("정의되지 않은 파일입니다."));
        QCOMPARE(attachmentKindText(std::nullopt), QString::fromUtf8("정의되지 않은 파일입니다."));
    }

    // The bounds are 30 files and 300102400 bytes in total. Two files of 150051201 bytes make
    // 300102402, just over; 31 files of 10 bytes break only the count. The last row breaks both,
    // 40 files of 7502561 bytes making 300102440, and expects the size text: size is judged before
    // count.
    void limits_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("each");
        QTest::addColumn<QString>("text");
        QTest::newRow("31 files") << 31 << qint64(10) << kTooManyText;
        QTest::newRow("one byte over") << 2 << qint64(300102400 / 2 + 1) << kTooLargeText;
        QTest::newRow("40 files too large") << 40 << qint64(300102400 / 40 + 1) << kTooLargeText;
    }
    void limits() {
        QFETCH(int, count);
        QFETCH(qint64, each);
        QFETCH(QString, text);
        QList<VopaPickedFile> files;
        // The paths lead nowhere on purpose: the refusal must come from the number of files and
        // the sizes given in the list, before a file is opened.
        for (int i = 0; i < count; ++i)
            files << VopaPickedFile{QStringLiteral("/nowhere/f%1.txt").arg(i), QStringLiteral("f%1.txt").arg(i), each,
                                    std::nullopt};
        const int started = fx->run(apipickFiles_or_shareStart(nullptr, roomData("3001"), files));
        QCOMPARE(started, 0);
        // A single dialog for the whole selection, however many files it has, and the same text
        // goes to the clipboard. Nothing is posted, not even for the files that would still have
        // fitted.
        QCOMPARE(dialogs.shown, QStringList{QStringLiteral(" | ") + text + (QStringLiteral(" | ") + getLocalizedLabel(QStringLiteral("ok")))});
        QCOMPARE(dialogs.clipboard, QStringList{text});
        QVERIFY(fx->server.api().requestsTo("/setchatonly").isEmpty());
    }

    // The largest allowed number, counterpart of the refused 31: all are sent and no dialog
    // appears.
    void thirtySmallFilesAreSent() {
        QList<VopaPickedFile> files;
        for (int i = 0; i < 30; ++i) {
            const QString path = vopa_test::sandboxDir() + QStringLiteral("/n%1.txt").arg(i);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // Ten digits for each i, from 1000000000 to 1000000029, so the size of 10 given below
            // is true and no two files have the same content.
            f.write(QByteArray::number(1000000000 + i));
            f.close();
            files << VopaPickedFile{path, QFileInfo(path).fileName(), 10, std::nullopt};
        }
        QCOMPARE(fx->run(apipickFiles_or_shareStart(nullptr, roomData("3001"), files)), 30);
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 30; }, 30000));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // The count is in characters as a reader sees them. Nineteen letters and an emoji are 21
    // UTF-16 units, and "e" with a combining accent is two code points, yet each makes the 20th
    // character and stays whole. The 22 Hangul syllables lose their last two.
    void leadingCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("25 letters") << "abcdefghijklmnopqrstuvwxy" << "abcdefghijklmnopqrst";
        QTest::newRow("5 letters") << "hello" << "hello";
        QTest::newRow("emoji at 20") << QString(19, 'a') + QString::fromUtf8("😀b") << QString(19, 'a') + QString::fromUtf8("😀");
        QTest::newRow("combining at 20") << QString(19, 'a') + QString::fromUtf8("e\u0301x") << QString(19, 'a') + QString::fromUtf8("e\u0301");
        QTest::newRow("hangul") << QString::fromUtf8("가나다라마바사아자차카타파하가나다라마바사아") << QString::fromUtf8("가나다라마바사아자차카타파하가나다라마바");
    }
    void leadingCharacters() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(vopaLeadingCharacters(text, 20), expected);
    }

    // A text message carries the first 20 characters in its record, never half an emoji.
    void textMessageRecord() {
        VopaChatDataPtr room = roomData("3001");
        SendOptions o;
        // Two spaces on either side show that trimming comes before cutting: the record has 19 x
        // and the emoji, 20 characters. Cut first, it would keep the spaces and only 18 x. The
        // post carries the whole trimmed text.
        o.message = QStringLiteral("  ") + QString(19, 'x') + QString::fromUtf8("😀 and more  ");
        const auto done = fx->run(apiZorvSendMessage(nullptr, *poolUser("2001"), room, o));
        QVERIFY(done && !done->isFailed);
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 1; }));
        QCOMPARE(QString::fromStdString(vcm()[0]["text"].get<std::string>()), QString(19, 'x') + QString::fromUtf8("😀"));
        QCOMPARE(fx->server.api().requestsTo("/setchatonly")[0].formValue("message"),
                 QString(19, 'x') + QString::fromUtf8("😀 and more"));
        // The returned message has the same code as the record, so the sender's own copy and the
        // receivers' notice point to one message.
        QCOMPARE(QString::fromStdString(vcm()[0]["msgcode"].get<std::string>()), done->code);
    }

    void blankTextSendsNothing() {
        SendOptions o;
        o.message = QStringLiteral("   ");
        // Only spaces leave nothing after trimming; the result is then empty and not a failed
        // message, and no dialog is asked for here.
        QVERIFY(!fx->run(apiZorvSendMessage(nullptr, *poolUser("2001"), roomData("3001"), o)));
        QVERIFY(fx->server.api().requestsTo("/setchatonly").isEmpty());
    }

    // A message the server does not record is failed, told to the user, not signalled, and the
    // "sending" snack is not shown for it.
    void failedSendIsReported() {
        fx->server.api().injectFault("/setchatonly", vts::HttpFault{.status = 500}, 3);
        SendOptions o;
        o.message = QStringLiteral("hello");
        const auto done = fx->run(apiZorvSendMessage(nullptr, *poolUser("2001"), roomData("3001"), o));
        // A post the server refuses still returns a message, marked isFailed. Callers therefore
        // have to check both: no result means nothing was sent, a result may yet have failed.
        QVERIFY(done);
        QVERIFY(done->isFailed);
        QCOMPARE(dialogs.shown, QStringList{QStringLiteral(" | ") + kSendFailedText + (QStringLiteral(" | ") + getLocalizedLabel(QStringLiteral("ok")))});
        QVERIFY(snack.texts.isEmpty());
        // Absence cannot be waited for, so a late record gets a short time to show up before the
        // list is checked.
        QTest::qWait(100);
        QVERIFY(vcm().isEmpty());
    }

    // A forwarded box message keeps its box code, text and attachments, goes out as "instant" under
    // a new temporary code, and nothing is uploaded again.
    void forwardedMessage() {
        VopaChatDataPtr room = roomData("3001");
        ChatMessage original;
        // Code, type and room are chosen to differ from what the forwarded copy must have, so a
        // value carried over by mistake shows.
        original.code = QStringLiteral("5100");
        original.boxcode = QStringLiteral("88");
        original.message = QString::fromUtf8("박스메시지가 도착했습니다.\n가정통신문");
        original.type = QStringLiteral("boxmessage");
        original.roomcode = QStringLiteral("3002");
        ChatAttachment image;
        image.content_type = QStringLiteral("IMAGE");
        image.msgcode = QStringLiteral("5100");
        image.file = QStringLiteral("https://127.0.0.1/getimage?type=chat&code=abc123");
        image.filename = QStringLiteral("abc123");
        image.infomation = ojson{{"content_type", "IMAGE"}, {"tag", "chat"}, {"filename", "photo.png"},
                                 {"extension", "png"}, {"identifier", nullptr}, {"filesize", 10}};
        original.attachedimages = {image};
        SendOptions o;
        // Given together with a message to forward, this text must lose: the post is expected to
        // carry the original's text.
        o.message = QStringLiteral("ignored");
        o.chatMessage = original;
        const auto done = fx->run(apiZorvSendMessage(nullptr, *poolUser("2001"), room, o));
        QVERIFY(done && !done->isFailed);
        QCOMPARE(done->type, QStringLiteral("instant"));
        QCOMPARE(done->boxcode, std::optional<QString>(QStringLiteral("88")));
        QCOMPARE(done->roomcode, QStringLiteral("3001"));
        QCOMPARE(done->attachedimages.size(), 1);
        // The attachment still points to the stored file of the original, which is why neither
        // upload path is called.
        QCOMPARE(done->attachedimages[0].file, image.file);

        QVERIFY(fx->server.api().requestsTo("/upload_multiple_content").isEmpty());
        QVERIFY(fx->server.api().requestsTo("/upload_content").isEmpty());
        const auto posts = fx->server.api().requestsTo("/setchatonly");
        QCOMPARE(posts.size(), 1);
        // The forwarded copy is posted as a new message; the old code 5100 must not be used again,
        // or it would not be one of its own.
        QVERIFY(posts[0].formValue("tempcode").startsWith(QStringLiteral("temporary_code_")));
        QCOMPARE(posts[0].formValue("boxcode"), QStringLiteral("88"));
        QCOMPARE(posts[0].formValue("message"), original.message);
        QCOMPARE(posts[0].formValue("roomcode"), QStringLiteral("3001"));
        QCOMPARE(posts[0].formValue("content_type"), QStringLiteral("IMAGE"));
        const ojson sentImages = ojson::parse(posts[0].formValue("attachedimages").toStdString());
        QVERIFY(sentImages.is_array() && sentImages.size() == 1);
        QCOMPARE(sentImages[0].value("filename", std::string()), std::string("abc123"));
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 1; }));
        QCOMPARE(QString::fromStdString(vcm()[0]["msgcode"].get<std::string>()), done->code);
    }

    // The links of a text are previewed once: a page in the central cache is taken from there, a
    // new page is fetched from the web and added to the cache; both travel with the message.
    void linkPreviews() {
        // The addresses contain the port of the running server, so they are put together at run
        // time.
        const QString base = QStringLiteral("https://127.0.0.1:%1").arg(fx->server.apiPort());
        const QString cachedUrl = base + QStringLiteral("/web/noimage.html");
        const QString freshUrl = base + QStringLiteral("/web/og.html");
        auto& central = VOPA_INTERFACE_INSTANCE;
        // One preview is placed in the cache beforehand, under the exact address used in the text;
        // the title "from the cache" exists nowhere else and proves where it was taken from.
        central.linkPreviewCache = {ojson{{"title", "from the cache"}, {"url", cachedUrl.toStdString()}}};
        SendOptions o;
        o.message = QStringLiteral("read ") + freshUrl + QStringLiteral(" and ") + cachedUrl;
        const auto done = fx->run(apiZorvSendMessage(nullptr, *poolUser("2001"), roomData("3001"), o));
        QVERIFY(done && !done->isFailed);
        QVERIFY(fx->server.api().requestsTo("/web/noimage.html").isEmpty());
        QCOMPARE(fx->server.api().requestsTo("/web/og.html").size(), 1);

        const auto posts = fx->server.api().requestsTo("/setchatonly");
        QCOMPARE(posts.size(), 1);
        const ojson links = ojson::parse(posts[0].formValue("linkdatas").toStdString());
        QVERIFY(links.is_array());
        QCOMPARE(int(links.size()), 2);
        // The links follow the text, the fresh page first. The cache has them the other way round:
        // the seeded entry keeps index 0 and the fetched page is appended as index 1.
        QCOMPARE(links[0].value("title", std::string()), std::string("Open Graph title"));
        QCOMPARE(links[1].value("title", std::string()), std::string("from the cache"));
        QCOMPARE(central.linkPreviewCache.size(), 2);
        QCOMPARE(central.linkPreviewCache[1].value("title", std::string()), std::string("Open Graph title"));

        // The second send of the same page asks the web no more.
        fx->run(apiZorvSendMessage(nullptr, *poolUser("2001"), roomData("3001"), o));
        // Still one request and two cache entries after the second send: the preview fetched by
        // the first was found in the cache and not added twice.
        QCOMPARE(fx->server.api().requestsTo("/web/og.html").size(), 1);
        QCOMPARE(central.linkPreviewCache.size(), 2);
    }

    // The current user is 2001 and the messenger given is 2003. The refusal comes back as an
    // "error" member of the reply, not as an exception, so a caller has to look for it.
    void notMyMessageIsRefused() {
        const ojson reply = fx->run(apiChatMessage_Record(nullptr, *poolUser("2003"), roomData("3001"), ChatMessage{}, true));
        QCOMPARE(reply["error"].get<std::string>(), std::string("apiChatMessage_Record():ERROR messenger.userCode is not matched"));
    }

    // Choosing one person with an existing one-to-one room yields that room.
    void roomExistingOneToOne() {
        // Only the server's table has this room; the case registers no chat data for it
        // beforehand.
        VopaChatDataPtr chat = fx->run(complete_makeChat(UserList{poolUser("2005")}, *poolUser("2001")));
        QVERIFY(chat);
        QCOMPARE(chat->getRoomInfo()->roomCode, QStringLiteral("3003"));
    }

    // The server's one-to-one room with and without the first user's deletion mark ("urdelyn1"),
    // while the central state holds chat data of it: unmarked, that chat data; marked, a fresh
    // chat data over the server's record with the two members set anew.
    void roomOneToOneDeletionMark_data() {
        // "held" says whether the result must be the very chat data object that was registered,
        // not just one with the same room code.
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("held");
        QTest::newRow("unmarked") << "N" << true;
        QTest::newRow("marked by the first user") << "Y" << false;
    }
    void roomOneToOneDeletionMark() {
        QFETCH(QString, mark);
        QFETCH(bool, held);
        // The mark is written before roomData() copies the room, so the server and the central
        // state agree on it.
        for (ojson& r : fx->server.store().table("rooms"))
            if (r.value("roomcode", std::string()) == "3003")
                r["private_information"]["urdelyn1"] = mark.toStdString();
        VopaChatDataPtr known = roomData("3003");
        VOPA_INTERFACE_INSTANCE.addChatDriverToUserChatData(known);
        QCOMPARE(VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode("3003").get(), known.get());

        VopaChatDataPtr chat = fx->run(complete_makeChat(UserList{poolUser("2005")}, *poolUser("2001")));
        QVERIFY(chat);
        const auto asked = fx->server.api().requestsTo("/getprivateroom");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].formValue("usercode"), QStringLiteral("2001"));
        QCOMPARE(asked[0].formValue("otherusercode"), QStringLiteral("2005"));
        QCOMPARE(asked[0].formValue("groupcode"), QStringLiteral("1001"));
        // Compares identity, not content: the addresses are equal for "N" and must differ for "Y".
        QCOMPARE(chat.get() == known.get(), held);
        RoomMainPtr r = chat->getRoomInfo();
        QCOMPARE(r->roomCode, QStringLiteral("3003"));
        QCOMPARE(r->privateType, QStringLiteral("3"));
        QCOMPARE(QString::fromStdString(r->privateInformation.value("urdelyn1", std::string())), mark);
        QVERIFY(!r->roomName.isEmpty());
        QVERIFY(dialogs.shown.isEmpty());
        // What follows concerns the freshly built chat data only: two members with the chooser
        // first, and no messages.
        if (held)
            return;
        QCOMPARE(chat->groupCode, QStringLiteral("1001"));
        QCOMPARE(r->members.size(), 2);
        QCOMPARE(r->members.first()->userCode, QStringLiteral("2001"));
        QCOMPARE(r->members.last()->userCode, QStringLiteral("2005"));
        QVERIFY(chat->messages.isEmpty());
        // The room is known to the server: sending into it asks for no new room.
        SendOptions o;
        o.message = QStringLiteral("다시 안녕");
        const auto done = fx->run(apiZorvSendMessage(nullptr, *poolUser("2001"), chat, o));
        QVERIFY(done && !done->isFailed);
        // The fresh chat data keeps the server's code 3003 and not "0", so the send goes straight
        // to the post.
        QVERIFY(fx->server.api().requestsTo("/makechatroom").isEmpty());
        const auto posts = fx->server.api().requestsTo("/setchatonly");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].formValue("roomcode"), QStringLiteral("3003"));
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 1; }));
        QCOMPARE(vcm()[0]["roomcode"].get<std::string>(), std::string("3003"));
    }

    // One person without a room: a new room "0", private "3", the two codes; sharing two texts then
    // creates one room and records both messages in it.
    void roomNewOneToOneSharedTwice() {
        VopaChatDataPtr chat = fx->run(complete_makeChat(UserList{poolUser("2003")}, *poolUser("2001")));
        QVERIFY(chat);
        RoomMainPtr r = chat->getRoomInfo();
        QCOMPARE(r->roomCode, QStringLiteral("0"));
        QCOMPARE(r->privateType, QStringLiteral("3"));
        QCOMPARE(r->groupCode, QStringLiteral("1001"));
        // The dump fixes who is who: the chooser is usercode1, the chosen person usercode2.
        QCOMPARE(QString::fromStdString(r->privateInformation.dump()), QStringLiteral("{\"usercode1\":\"2001\",\"usercode2\":\"2003\"}"));
        QCOMPARE(r->members.size(), 2);
        QCOMPARE(r->members.first()->userCode, QStringLiteral("2001"));

        // A text item sends its message alone. A url item sends message and path joined by a line
        // break, so the second post reads "second", then the address on the next line.
        const QList<ojson> items = {{{"type", "text"}, {"path", ""}, {"message", "first"}},
                                    {{"type", "url"}, {"path", "https://school.example/x"}, {"message", "second"}}};
        fx->run(share_completion(nullptr, chat, *poolUser("2001"), std::nullopt, items));
        const auto made = fx->server.api().requestsTo("/makechatroom");
        // One creation for two messages: the first send replaces "0" in the shared room object
        // with the server's code, and the second finds it there.
        QCOMPARE(made.size(), 1);
        QCOMPARE(made[0].formValue("private"), QStringLiteral("3"));
        QVERIFY(ojson::parse(made[0].formValue("private_information").toStdString()) ==
                ojson({{"usercode1", "2001"}, {"usercode2", "2003"}}));
        const auto posts = fx->server.api().requestsTo("/setchatonly");
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].formValue("message"), QStringLiteral("first"));
        QCOMPARE(posts[1].formValue("message"), QStringLiteral("second\nhttps://school.example/x"));
        QVERIFY(posts[0].formValue("roomcode") != QLatin1String("0"));
        QCOMPARE(posts[0].formValue("roomcode"), posts[1].formValue("roomcode"));
        QCOMPARE(posts[0].formValue("private"), QStringLiteral("3"));
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 2; }));
        // After the send the chat can also be found by its new code in the central state.
        QVERIFY(VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode(posts[0].formValue("roomcode")));
    }

    // Two others and the sender make three members, and the room becomes private "0" instead of
    // the "3" of a pair. The room is created here without a message.
    void roomThreeMembers() {
        VopaChatDataPtr chat = fx->run(complete_makeChat(UserList{poolUser("2003"), poolUser("2004")}, *poolUser("2001")));
        QVERIFY(chat);
        QCOMPARE(chat->getRoomInfo()->privateType, QStringLiteral("0"));
        QCOMPARE(chat->getRoomInfo()->members.size(), 3);
        QCOMPARE(chat->getRoomInfo()->members.first()->userCode, QStringLiteral("2001"));
        fx->run(apiCreateNewRoom(chat));
        const auto made = fx->server.api().requestsTo("/makechatroom");
        QCOMPARE(made.size(), 1);
        QCOMPARE(made[0].formValue("private"), QStringLiteral("0"));
        // The creation writes the server's code into the same room object the chat data holds;
        // nothing has to be fetched again.
        QVERIFY(chat->getRoomInfo()->roomCode != QLatin1String("0"));
    }

    // The new room's title reads its members in roster order (the student before the teacher and
    // the guardian); the room keeps the sender first and the others as chosen.
    void roomTitleInRosterOrder() {
        VopaChatDataPtr chat = fx->run(complete_makeChat(UserList{poolUser("2005"), poolUser("2003")}, *poolUser("2001")));
        QVERIFY(chat);
        const RoomMainPtr r = chat->getRoomInfo();
        QStringList codes;
        for (const UserPtr& u : r->members)
            codes << u->userCode;
        QCOMPARE(codes, (QStringList{"2001", "2005", "2003"}));
        // Read from the pool, so the check holds whatever name the server's table has for 2003.
        // This user was chosen second, yet stands first in the title.
        const QString first = poolUser("2003")->userName;
        QVERIFY2(r->displayRoomName.startsWith(first + QStringLiteral(" 외 ")), qPrintable(r->displayRoomName));
    }

    void roomChoiceFailures() {
        // A copy, because changing the group on the pool's own object would move that user for the
        // rest of the case.
        auto other = std::make_shared<User>(*poolUser("2003"));
        other->groupCode = QStringLiteral("9999");
        // Three ways to fail, each with an empty result: people of different groups, nobody
        // chosen, and one person whose group 9999 is not among the user's groups. Each has its own
        // text, and the dialogs are expected in the order of the calls.
        QVERIFY(!fx->run(complete_makeChat(UserList{poolUser("2004"), other}, *poolUser("2001"))));
        QVERIFY(!fx->run(complete_makeChat(UserList{}, *poolUser("2001"))));
        QVERIFY(!fx->run(complete_makeChat(UserList{other}, *poolUser("2001"))));
        const QString title = getLocalizedLabel(QStringLiteral("caution_wait_label"));
        const QString ok = QStringLiteral(" | ") + getLocalizedLabel(QStringLiteral("ok"));
        QTRY_COMPARE(dialogs.shown, (QStringList{title + " | " + kRoomCrossGroupText + ok, title + " | " + kRoomNobodyText + ok,
                                                 title + " | " + kRoomGroupMissingText + ok}));
    }

    // Choosing oneself when the server holds one's own room: the central state's chat data of it,
    // or nothing when the central state does not know that room.
    void roomOwnExisting_data() {
        QTest::addColumn<bool>("known");
        QTest::newRow("known to the central state") << true;
        QTest::newRow("unknown") << false;
    }
    void roomOwnExisting() {
        QFETCH(bool, known);
        dropFixtureOwnRoom();
        // One's own room has group "0", private "1" and a single member.
        fx->server.store().table("rooms").push_back({{"groupcode", "0"}, {"roomcode", "3099"}, {"roomtype", "2"},
                                                     {"private", "1"}, {"private_information", ojson::object()},
                                                     {"membercodes", ojson::array({"2001"})}});
        // Stays empty in the "unknown" row: there the server has the room but the central state
        // does not, and the result must be empty rather than a second copy of the room.
        VopaChatDataPtr registered;
        if (known) {
            auto room = std::make_shared<RoomMain>();
            room->roomCode = QStringLiteral("3099");
            room->roomType = QStringLiteral("2");
            room->privateType = QStringLiteral("1");
            room->groupCode = QStringLiteral("0");
            room->members = {poolUser("2001")};
            registered = std::make_shared<VopaChatData>(QStringLiteral("0"), ChatMessageList{}, room, QStringLiteral("2"));
            VOPA_INTERFACE_INSTANCE.addChatDriverToUserChatData(registered);
        }
        VopaChatDataPtr chat = fx->run(complete_makeChat(UserList{poolUser("2001")}, *poolUser("2001")));
        const auto asked = fx->server.api().requestsTo("/getprivateroom");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].formValue("usercode"), QStringLiteral("2001"));
        // The lookup for one's own room leaves the other user empty; one's own code is not sent
        // twice.
        QCOMPARE(asked[0].formValue("otherusercode"), QString());
        if (!known) {
            QVERIFY(!chat);
            return;
        }
        QVERIFY(chat);
        QCOMPARE(chat.get(), registered.get());
        QCOMPARE(chat->getRoomInfo()->roomCode, QStringLiteral("3099"));
        QVERIFY(!chat->getRoomInfo()->roomName.isEmpty());
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Neither the server nor the central state has an own room now, so a new one is prepared:
    // private "1", group "0" and room code "0" until it is created.
    void roomOwn() {
        dropFixtureOwnRoom();
        VopaChatDataPtr chat = fx->run(complete_makeChat(UserList{poolUser("2001")}, *poolUser("2001")));
        QVERIFY(chat);
        QCOMPARE(chat->getRoomInfo()->privateType, QStringLiteral("1"));
        QCOMPARE(chat->groupCode, QStringLiteral("0"));
        QCOMPARE(chat->getRoomInfo()->roomCode, QStringLiteral("0"));
    }

    void roomWithoutMemberShowsFailure() {
        // Starts from a valid choice of three and then takes its members away, so the failure
        // arises in the creation and not in the choice.
        VopaChatDataPtr chat = fx->run(complete_makeChat(UserList{poolUser("2003"), poolUser("2004")}, *poolUser("2001")));
        // The member list is rebuilt from the codes: none of them is in the pool.
        chat->getRoomInfo()->memberCodes = {QStringLiteral("2490"), QStringLiteral("2491")};
        chat->getRoomInfo()->members.clear();
        fx->run(apiCreateNewRoom(chat));
        QTRY_COMPARE(dialogs.shown, QStringList{QStringLiteral(" | ") + kRoomFailureText + (QStringLiteral(" | ") + getLocalizedLabel(QStringLiteral("ok")))});
        // No member, no request: the creation stops before the server is asked, and the room keeps
        // its "0".
        QCOMPARE(chat->getRoomInfo()->roomCode, QStringLiteral("0"));
        QVERIFY(fx->server.api().requestsTo("/makechatroom").isEmpty());
    }

    // The server makes no room: the failure is shown, the room stays new and unlisted, nothing is
    // posted, and the next send tries the creation again.
    void roomCreationFailedOnTheServer() {
        VopaChatDataPtr chat = fx->run(complete_makeChat(UserList{poolUser("2003"), poolUser("2004")}, *poolUser("2001")));
        QVERIFY(chat);
        vts::HttpFault broken;
        broken.status = 500;
        // Without a count the fault does not outlast the first creation, which lets the second
        // send below succeed.
        fx->server.api().injectFault(QStringLiteral("/makechatroom"), broken);
        SendOptions o;
        o.message = QStringLiteral("hello");
        o.isNew = true;
        // No message comes back when the room cannot be made, unlike a refused post, which returns
        // one marked as failed.
        QVERIFY(!fx->run(apiZorvSendMessage(nullptr, *poolUser("2001"), chat, o)));
        QCOMPARE(chat->getRoomInfo()->roomCode, QStringLiteral("0"));
        QVERIFY(!VOPA_INTERFACE_INSTANCE.personalChatData.contains(chat));
        QVERIFY(fx->server.api().requestsTo("/setchatonly").isEmpty());
        QTRY_COMPARE(dialogs.shown, QStringList{QStringLiteral(" | ") + kRoomFailureText + (QStringLiteral(" | ") + getLocalizedLabel(QStringLiteral("ok")))});
        const auto done = fx->run(apiZorvSendMessage(nullptr, *poolUser("2001"), chat, o));
        QVERIFY(done);
        QVERIFY(done->roomcode != QLatin1String("0") && !done->roomcode.isEmpty());
        QCOMPARE(fx->server.api().requestsTo("/setchatonly").size(), 1);
        // The chat enters the personal list only once its room exists; before that the list must
        // not contain it.
        QVERIFY(VOPA_INTERFACE_INSTANCE.personalChatData.contains(chat));
    }

    // The support account's notice: one room found or made, one setchatonly as "1" with private
    // "3", one chat record to ["1", the user] without text.
    void supportAccountMessage() {
        const User support = *VOPA_INTERFACE_INSTANCE.PickUserFromPool("1001", "1");
        // The sender is the support account although 2001 is logged in. The generated code serves
        // both as tempcode of the post and as msgcode of the record.
        const ChatMessage m = fx->run(gen_SimpleChatMessage_overrideSender(
            support, QStringLiteral("77"), QString::fromUtf8("첨삭 스케치가 등록되었습니다.\n 자세히")));
        fx->run(sendMessageByGuardAndWait(nullptr, {QStringLiteral("2003"), QStringLiteral("4242")}, m));
        const auto posts = fx->server.api().requestsTo("/setchatonly");
        // 4242 is not in the pool and gets no room, but without a notice setting he is still
        // posted to, with the room code "null", and signalled.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].formValue("usercode"), QStringLiteral("1"));
        QCOMPARE(posts[0].formValue("private"), QStringLiteral("3"));
        QCOMPARE(posts[0].formValue("tempcode"), m.code);
        QCOMPARE(posts[0].formValue("boxcode"), QStringLiteral("77"));
        QCOMPARE(posts[1].formValue("roomcode"), QStringLiteral("null"));
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 2; }));
        const ojson r = vcm()[0];
        QVERIFY(!r.contains("text"));
        QVERIFY(r["recievers"] == ojson::array({"1", "2003"}));
        // The record names no room; the two receivers listed in it decide whom it is for.
        QCOMPARE(r["roomcode"].get<std::string>(), std::string("undefined"));
        QCOMPARE(QString::fromStdString(r["msgcode"].get<std::string>()), m.code);
        QVERIFY(vcm()[1]["recievers"] == ojson::array({"1", "4242"}));
        QVERIFY(snack.texts.isEmpty());
    }

    // The check screen's notices: the text and "thumbimage" in the record after `recievers`; a user the
    // pool does not know, or one whose room could not be made, gets nothing, and the others keep their
    // own rooms.
    void supportAccountResponseCheckNotice() {
        const User support = *VOPA_INTERFACE_INSTANCE.PickUserFromPool("1001", "1");
        const ChatMessage m = fx->run(gen_SimpleChatMessage_overrideSender(support, QStringLiteral("77"),
                                                                           QStringLiteral("결재요청이 도착했습니다.\n보고서")));
        vts::HttpFault broken;
        broken.status = 500;
        fx->server.api().injectFault(QStringLiteral("/makechatroom"), broken);
        // The order of the codes matters: 2004 comes first and meets the injected fault, 4242
        // follows as the unknown one, and 2003 must still get his notice after both.
        fx->run(sendMessageByGuardAndWait(nullptr, {QStringLiteral("2004"), QStringLiteral("4242"), QStringLiteral("2003")},
                                          m, guardNoticeOfResponseCheck()));
        // 2004's room failed, 4242 is unknown: one lookup each for the known users, one notice.
        QCOMPARE(fx->server.api().requestsTo("/getprivateroom").size(), 2);
        const auto posts = fx->server.api().requestsTo("/setchatonly");
        QCOMPARE(posts.size(), 1);
        QVERIFY(posts[0].formValue("roomcode") != QLatin1String("null"));
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 1; }));
        const ojson r = vcm()[0];
        QVERIFY(r["recievers"] == ojson::array({"1", "2003"}));
        QStringList keys;
        for (const auto& k : r.items())
            keys << QString::fromStdString(k.key());
        // Only the first 13 members are compared, up to "state"; what the service appends after
        // them is left open. "thumb" has to stand between "text" and "date".
        QCOMPARE(keys.mid(0, 13), (QStringList{"connectionCode", "buildnumber", "usercode", "username", "groupcode",
                                                "roomcode", "msgcode", "recievers", "text", "thumb", "date", "uuid",
                                                "state"}));
        QCOMPARE(QString::fromStdString(r["text"].get<std::string>()), m.message);
        QCOMPARE(r["thumb"].get<std::string>(), std::string("thumbimage"));
    }

    // A user the server reports no room for is left out; the next user still gets his own notice.
    void supportAccountPairsByUser() {
        const User support = *VOPA_INTERFACE_INSTANCE.PickUserFromPool("1001", "1");
        const ChatMessage m = fx->run(gen_SimpleChatMessage_overrideSender(support, std::nullopt, QStringLiteral("n")));
        vts::HttpFault broken;
        broken.status = 500;
        fx->server.api().injectFault(QStringLiteral("/getprivateroom"), broken);
        fx->run(sendMessageByGuardAndWait(nullptr, {QStringLiteral("2003"), QStringLiteral("2004")}, m));
        const auto made = fx->server.api().requestsTo("/makechatroom");
        // The failed lookup was 2003's, so the only room made must be for 2004. Code that paired
        // users and rooms by position could give 2004's room to 2003; the record to "1" and "2004"
        // rules that out.
        QCOMPARE(made.size(), 1);
        QVERIFY(made[0].formValue("private_information").contains(QLatin1String("\"2004\"")));
        QCOMPARE(fx->server.api().requestsTo("/setchatonly").size(), 1);
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 1; }));
        QVERIFY(vcm()[0]["recievers"] == ojson::array({"1", "2004"}));
    }
};

VOPA_TEST_MAIN(TestVopaSendPipeline)
#include "tst_vopa_send_pipeline.moc"
