/*
 * Builds real chat bubbles and checks their attachment cards and link card, from the text and
 * pictures derived from a message's JSON to saving, opening and revealing files and the fallbacks
 * when something fails. A test fills a ChatMessage with the helpers, passes it to bubble(),
 * presses the card's buttons and then compares the card, the file on disk, the stored path record
 * and what the fake host was asked. initTestCase points the client at the running test server and
 * installs the fakes before any test runs. init resets the fake host, log and snack, but not the
 * downloads folder, the path records or the server's table, so what one test leaves there is still
 * present for the next.
 */
#include "support/vopa_test.h"

#include "lib_data/transfer_fakes.h"

#include "lib_data/file_url.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_files.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "platform/vopa_url_opener.h"
#include "testserver/test_server.h"
#include "vopa_main_home_root.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <memory>

using Json = nlohmann::ordered_json;
using Fit = VopaCardPicture::Fit;

namespace {

// initTestCase signs this user in, message() uses it as the default sender, and bubble() compares
// against it to set isMine. A test passes another code, such as 2002, to get someone else's
// message.
const QString kMe = QStringLiteral("2001");
const QString kRoom = QStringLiteral("3005");

// The host's file facilities, recorded; opening or revealing can be refused.
struct FileHost : RecordingFileHost {
    // The path is recorded before the refusal is returned, so a refused attempt still shows up in
    // the list of opened paths. init puts this back to false.
    bool refuseOpen = false;
    bool openFile(const QString& path) override {
        opened.append(path);
        return !refuseOpen;
    }
};

// Refuses the addresses it is told to, records every one it is asked.
struct UrlOpener : VopaUrlOpener {
    QStringList asked;
    // Matched against the full text of the QUrl, so an entry must be spelled exactly as the
    // address arrives after the caller has completed it.
    QStringList refused;
    bool openWebAddress(const QUrl& url) override {
        asked << url.toString();
        return !refused.contains(url.toString());
    }
};

// The code matters beyond identity: with the room code it forms the key of the path record, and a
// code such as temporary_code_123 makes the bubble treat the message as still being sent.
ChatMessagePtr message(const QString& code, const QString& user = kMe) {
    auto m = std::make_shared<ChatMessage>();
    m->code = code;
    m->roomcode = kRoom;
    m->usercode = user;
    m->utctime = QStringLiteral("2026-12-03 03:00:00.000Z");
    return m;
}

// The stored name is what the server knows the file by, and the name is what the user sees, so the
// two may differ: f35_checklist.txt is shown and saved as 준비물 목록.txt. The values go in as UTF-8
// through toStdString, which the JSON library expects.
ChatAttachment file(const QString& kind, const QString& stored, const QString& name, const QString& ext,
                    Json size = Json(1024)) {
    ChatAttachment a;
    a.content_type = kind;
    a.filename = stored;
    a.file = file_url::attachmentUrl(kind, stored);
    Json info = Json::object();
    info["filename"] = name.toStdString();
    info["extension"] = ext.toStdString();
    // A null size leaves the key out altogether, so the "missing" row of sizeLabels tests an
    // absent filesize and not one that holds null.
    if (!size.is_null())
        info["filesize"] = size;
    a.infomation = info;
    return a;
}

// Files the attachment under the list its kind belongs to. Any word that is not matched exactly,
// such as DRAWING, falls through to attachedotherfiles. The list is taken by reference, so the
// append changes the message itself.
void put(ChatMessage& m, const ChatAttachment& a) {
    const QString& k = a.content_type;
    QList<ChatAttachment>& list = k == QLatin1String("SOUND")         ? m.attachedsounds
                                  : k == QLatin1String("VIDEO")       ? m.attachedvideos
                                  : k == QLatin1String("DOCUMENT")    ? m.attacheddocuments
                                  : k == QLatin1String("ARCHIVE")     ? m.attachedarchives
                                  : k == QLatin1String("EXECUTEABLE") ? m.attachedexecutables
                                  : k == QLatin1String("IMAGE")       ? m.attachedimages
                                                                      : m.attachedotherfiles;
    list << a;
}

// Without an image argument the "image" key is present but null, which is a different input from
// the empty object that fitTable passes. Callers overwrite or erase single keys afterwards to
// build their odd cases.
Json preview(const QString& thumb, std::optional<Json> image = std::nullopt, const QString& title = QStringLiteral("제목")) {
    Json p = Json::object();
    p["title"] = title.toStdString();
    p["description"] = "체험학습 안내 페이지입니다. 준비물과 일정을 확인해 주세요.";
    p["url"] = "https://school.example/notice/1";
    p["homepage"] = "https://www.school.example";
    p["thumbimage"] = thumb.toStdString();
    p["image"] = image ? *image : Json(nullptr);
    return p;
}

// The parameters are Json and not int so that a row can pass a null width or a channel that is
// text, such as "red".
Json image(Json w, Json h, Json r, Json g, Json b, Json a) {
    Json edge = Json::object();
    edge["r"] = r;
    edge["g"] = g;
    edge["b"] = b;
    edge["a"] = a;
    Json i = Json::object();
    i["width"] = w;
    i["height"] = h;
    i["edge"] = edge;
    return i;
}

// The record is keyed by room code and message code, so a second ChatMessage object with the same
// two codes reads the same entry. The tests take an empty string to mean that nothing is recorded.
QString record(const ChatMessage& m) { return getVopaPreferString(QStringLiteral("chat_FileCache"), m.roomcode, m.code); }

// Matches any part of any line logged since init last emptied the list, so an entry from an
// earlier test cannot satisfy a check.
bool logHas(const QString& part) {
    for (const QString& line : std::as_const(debug_reports))
        if (line.contains(part))
            return true;
    return false;
}

// A landscape of sky, hill and sun, so each fit shows which part of it is drawn.
QByteArray picture(QSize size) {
    // The format has no alpha channel and starts uninitialised, so the sky has to fill the whole
    // rectangle before anything else is drawn.
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x4A, 0x90, 0xD9));
    sky.setColorAt(1, QColor(0xBF, 0xE3, 0xFF));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3C, 0x8D, 0x5A));
    // The hill is wider than the picture so that it runs off both sides. For 600 x 300 it spans x
    // from -120 to 720 and begins at y 180, with its lower part cut off by the bottom edge.
    p.drawEllipse(QRectF(-size.width() * 0.2, size.height() * 0.6, size.width() * 1.4, size.height()));
    p.setBrush(QColor(0xFF, 0xC8, 0x3D));
    // The radius follows the shorter side so the sun stays a circle at every aspect ratio: for 600
    // x 300 it is 54, centred at 450, 90. A sun that looks oval in a rendering therefore means the
    // picture was stretched.
    const double r = std::min(size.width(), size.height()) * 0.18;
    p.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.3), r, r);
    p.setPen(QPen(QColor(0xD9, 0x3B, 0x3B), 4));
    p.setBrush(Qt::NoBrush);
    // The pen is 4 wide and centred on the line, so an inset of 2 puts the frame's outer side
    // exactly on the picture's border. Where a fit crops the picture, the frame is missing on the
    // cropped sides.
    p.drawRect(QRectF(img.rect()).adjusted(2, 2, -2, -2));
    // The painter is ended explicitly so that drawing on the image is finished before it is
    // encoded below, while the painter object itself is still in scope.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// A file that cannot be opened gives the same result as an empty one. The callers compare with
// text that is not empty, so a missing file still fails their check.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The fixture owns the fakes whose addresses initTestCase installs globally, which is why
// cleanupTestCase takes them out again while the members are still alive. Qt Test calls init
// before each test function and again before each data row, so rows do not share the fake host's
// recordings.
class TestChatBubbleFiles : public QObject {
    Q_OBJECT

    vts::TestServer server;
    RecordingOverlay overlay;
    FileHost host;
    VopaForeverCacheImageSource images;
    QWidget screen;
    // Guarded pointers, because the rendering tests move their bubbles into a local sheet that
    // deletes them when it goes out of scope. Those entries then turn null instead of dangling
    // until cleanupTestCase.
    QList<QPointer<VopaChatBubble>> made;
    QString downloads;

    // Fills the bubble's inputs from the message and gives it its real size at once, so a test can
    // measure positions and widths directly. The bubble is a child of the shared screen and is
    // kept until cleanupTestCase, so the returned pointer stays valid for the whole test unless
    // the test gives the bubble another parent.
    VopaChatBubble* bubble(const ChatMessagePtr& m, int width = 420, bool phone = false) {
        VopaChatBubbleInputs in;
        in.key = QStringLiteral("msgCode:") + m->code;
        in.message = m;
        in.isMine = m->usercode == kMe;
        in.width = width;
        in.timeText = QStringLiteral("오전 10:15");
        in.firstImage = m->attachedimages.isEmpty() ? QString() : m->attachedimages.first().file;
        in.linkdatas = m->linkdatas;
        in.olderTime = GetDateTimeFromString(m->utctime);
        auto* b = new VopaChatBubble(in, &screen, phone);
        // The height is asked for the same width that went into the inputs. With a different width
        // the text would wrap differently and the bubble would be too tall or too short for its
        // content.
        b->resize(width, b->heightForWidth(width));
        b->show();
        made << b;
        return b;
    }
    static QList<VopaAttachmentCard*> cards(VopaChatBubble* b) { return b->findChildren<VopaAttachmentCard*>(); }
    // Gives a null pointer when the bubble has no card, so a caller that dereferences the result
    // relies on its message having an attachment that gets one.
    static VopaAttachmentCard* card(VopaChatBubble* b) { return cards(b).value(0); }
    // The two labels are how the tests read a card's state: 저장 with 다른 이름으로 저장 (save, save as)
    // while there is no usable local file, and 열기 with 파일보기 (open, show file) once there is one.
    static QStringList buttons(VopaAttachmentCard* c) { return {c->firstButton()->text(), c->secondButton()->text()}; }
    // Adds a row to the server's file table with the content in base64. Nothing removes it later,
    // so each seeded code should be unique within the run.
    void seedFile(const QString& code, const QByteArray& bytes, const QString& type = QStringLiteral("application/octet-stream")) {
        Json row = Json::object();
        row["code"] = code.toStdString();
        row["content_type"] = type.toStdString();
        row["base64"] = bytes.toBase64().toStdString();
        server.store().table("files").push_back(row);
    }

private slots:
    void initTestCase() {
        // The server has to be running before its port is read into the settings below. Every
        // later request of the client depends on that address.
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        VopaSettings::setInstance(s);
        VopaTransferOverlay::install(&overlay);
        VopaFileHost::install(&host);
        VopaImageSource::install(&images);
        VopaTiming::setOverride(QStringLiteral("transfer.overlay.pause"), 1);
        installVopaBubbleFiles();
        User me = User::placeholder();
        me.userCode = kMe;
        VOPA_INTERFACE_INSTANCE.currentUser = std::make_shared<User>(me);
        // The tests compare button texts and size labels in Korean, so the language is fixed
        // before the first bubble is made instead of being taken from the machine.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        downloads = QDir(vopa_test::sandboxDir()).filePath(QStringLiteral("Downloads"));
        QDir().mkpath(downloads);
        // Saves go to the folder named by this global, so pointing it into the sandbox keeps the
        // tests out of the real downloads folder. The same path is kept in the member for building
        // expected file names.
        downloadsDirectory = downloads;
        screen.resize(800, 600);
        screen.show();
        DEBUGFLAG = true;
    }
    void cleanupTestCase() {
        // Deleting a null pointer does nothing, so the bubbles that already went with a rendering
        // sheet need no check here.
        for (const QPointer<VopaChatBubble>& b : std::as_const(made))
            delete b.data();
        VopaTransferOverlay::install(nullptr);
        VopaFileHost::install(nullptr);
        VopaImageSource::install(nullptr);
        // openFallbacks removes its own opener, but a failed QCOMPARE returns from the test before
        // that line is reached, so it is removed here as well.
        VopaUrlOpener::install(nullptr);
        removeVopaSnackOverlay();
    }
    void init() {
        // Assigning into the existing object empties the recordings and restores the defaults
        // without changing its address, so the pointer installed in initTestCase stays valid.
        host = FileHost();
        debug_reports.clear();
        // Several tests check that no snack is showing, and one left over from the previous test
        // would make them fail.
        removeVopaSnackOverlay();
    }

    // ---- the card's facts

    void sizeLabels_data() {
        // The size column is JSON text, which lets a row hold null, a string or a negative number.
        // Sizes divide by 1024: 500000 / 1024 is 488.28 and shows as 488.3Kb, 1500000 / 1048576 is
        // 1.43 and shows as 1.4Mb, and below 1024 the plain byte count is shown. What is not a
        // usable number falls back to 0.0Kb.
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("label");
        QTest::newRow("1,500,000 bytes") << "1500000" << "용량: 1.4Mb";
        QTest::newRow("500,000 bytes") << "500000" << "용량: 488.3Kb";
        QTest::newRow("500 bytes") << "500" << "용량: 500b";
        QTest::newRow("a real number") << "2048.5" << "용량: 2.0Kb";
        QTest::newRow("exactly 1 MiB") << "1048576" << "용량: 1.0Mb";
        QTest::newRow("missing") << "null" << "용량: 0.0Kb";
        QTest::newRow("text") << "\"1500000\"" << "용량: 0.0Kb";
        QTest::newRow("negative") << "-500" << "용량: 0.0Kb";
    }
    void sizeLabels() {
        QFETCH(QString, size);
        QFETCH(QString, label);
        const ChatAttachment a = file("DOCUMENT", "x.pdf", "x.pdf", "pdf", Json::parse(size.toStdString()));
        QCOMPARE(vopaAttachmentMapFacts(a).sizeText, label);
    }

    void mapFacts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("thumbnail"); // path and query on the service host, "" for none
        QTest::addColumn<uint>("color");
        // Just the last suffix is dropped for the title, so report.final.pdf keeps its inner dot
        // and becomes report.final. The sound row has a name without a suffix, which stays whole.
        QTest::newRow("pdf") << "DOCUMENT" << "ab12.pdf" << "report.final.pdf" << "pdf" << "report.final"
                             << "/getimage?type=pdf_thumb&code=ab12.pdf" << 0xFFAAAAFFu;
        QTest::newRow("document, not pdf") << "DOCUMENT" << "ab13.txt" << "목록.txt" << "txt" << "목록" << "" << 0xFFAAAAFFu;
        // The stored name contains & and =, which must arrive percent-encoded. Left as they are,
        // they would end the code value early and add a second type parameter to the query.
        QTest::newRow("video") << "VIDEO" << "v&type=x.webm" << "운동회.webm" << "webm" << "운동회"
                               << "/getimage?type=video_thumb&code=v%26type%3Dx.webm" << 0xFFFFAAAAu;
        QTest::newRow("sound") << "SOUND" << "s.wav" << "교가" << "wav" << "교가" << "" << 0xFF000000u;
        QTest::newRow("archive") << "ARCHIVE" << "z.zip" << "사진.zip" << "zip" << "사진" << "" << 0xFFBABABAu;
        QTest::newRow("program") << "EXECUTEABLE" << "e.exe" << "setup.exe" << "exe" << "setup" << "" << 0xFFBABFBFu;
        QTest::newRow("unknown kind word") << "DRAWING" << "d.vpd" << "" << "vpd" << "" << "" << 0xFFE066E5u;
    }
    void mapFacts() {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QFETCH(QString, title);
        QFETCH(QString, thumbnail);
        QFETCH(uint, color);
        const VopaAttachmentCardFacts f = vopaAttachmentMapFacts(file(kind, stored, name, ext));
        QCOMPARE(f.title, title);
        QCOMPARE(f.extension, ext.toUpper());
        // The table holds just path and query because the test server's port is known only at run
        // time, so the base address is put in front here. An empty column stands for no thumbnail
        // at all.
        QCOMPARE(f.thumbnail, thumbnail.isEmpty() ? QString() : file_url::apiBase() + thumbnail);
        QCOMPARE(vopaAttachmentLook(kind, f.extension).color.rgba(), QRgb(color));
    }

    void unreadableMaps() {
        ChatMessagePtr m = message(QStringLiteral("5660"));
        ChatAttachment noKind = file("DOCUMENT", "a.pdf", "a.pdf", "pdf");
        noKind.content_type.clear();
        // Appended directly and not through put(), which would look at the now empty kind and file
        // the attachment under attachedotherfiles.
        m->attacheddocuments << noKind;
        ChatAttachment wrong = file("DOCUMENT", "b.pdf", "b.pdf", "pdf");
        Json info = Json::object();
        // A number and an array stand where text is expected. Asking the JSON library for a string
        // would throw on either, so the card has to check the type first and fall back to empty
        // texts.
        info["filename"] = 12;
        info["extension"] = Json::array();
        wrong.infomation = info;
        m->attacheddocuments << wrong;
        VopaChatBubble* b = bubble(m);
        QCOMPARE(cards(b).size(), 1); // the map without a kind gets no card
        QCOMPARE(card(b)->facts().title, QString());
        QCOMPARE(card(b)->facts().extension, QString());
    }

    // The rows stack in the fixed kind order, whatever order the files came in; a picture takes
    // the rows' place.
    void rowOrder() {
        ChatMessagePtr m = message(QStringLiteral("5661"));
        // The document goes in first although its row is expected last, so the order of adding
        // cannot produce the expected result by chance.
        put(*m, file("DOCUMENT", "d.txt", "d.txt", "txt"));
        put(*m, file("VIDEO", "v1.webm", "v1.webm", "webm"));
        put(*m, file("VIDEO", "v2.webm", "v2.webm", "webm"));
        put(*m, file("SOUND", "s.wav", "s.wav", "wav"));
        VopaChatBubble* b = bubble(m);
        QList<VopaAttachmentCard*> all = cards(b);
        QCOMPARE(all.size(), 4);
        // Sorts by position on screen, top to bottom and then left to right, since findChildren
        // follows the object tree and says nothing about layout. Positions are mapped to the
        // bubble because the cards sit in different row widgets.
        std::sort(all.begin(), all.end(), [b](VopaAttachmentCard* x, VopaAttachmentCard* y) {
            const QPoint px = x->mapTo(b, QPoint()), py = y->mapTo(b, QPoint());
            return px.y() != py.y() ? px.y() < py.y() : px.x() < py.x();
        });
        QStringList order;
        for (VopaAttachmentCard* c : all)
            order << c->facts().fileName;
        QCOMPARE(order, (QStringList{"s.wav", "v1.webm", "v2.webm", "d.txt"}));
        // Two videos share one row, which scrolls within the bubble's width.
        QVERIFY(b->findChildren<QWidget*>(QStringLiteral("attachmentRow")).size() == 3);
        for (QWidget* row : b->findChildren<QWidget*>(QStringLiteral("attachmentRow")))
            QVERIFY(row->width() <= std::ceil(b->state().maxBubbleWidth()));

        ChatMessagePtr withPicture = message(QStringLiteral("5662"));
        put(*withPicture, file("IMAGE", "p.jpg", "p.jpg", "jpg"));
        put(*withPicture, file("DOCUMENT", "d.pdf", "d.pdf", "pdf"));
        QVERIFY(cards(bubble(withPicture)).isEmpty());
    }

    void ringsWhileSending() {
        // The two messages differ in nothing but their code, so the code alone decides whether the
        // ring shows.
        ChatMessagePtr m = message(QStringLiteral("temporary_code_123"));
        put(*m, file("DOCUMENT", "d.txt", "d.txt", "txt"));
        QVERIFY(card(bubble(m))->showsRing());
        ChatMessagePtr sent = message(QStringLiteral("5663"));
        put(*sent, file("DOCUMENT", "d.txt", "d.txt", "txt"));
        QVERIFY(!card(bubble(sent))->showsRing());
    }

    // ---- saving, the cache record, restarts and deletions

    void saveRestartDelete() {
        ChatMessagePtr m = message(QStringLiteral("5679"));
        put(*m, file("DOCUMENT", "f35_checklist.txt", "준비물 목록.txt", "txt"));
        // A file the user already has under that name stays as it is.
        const QString theirs = QDir(downloads).filePath(QStringLiteral("준비물 목록.txt"));
        QFile f(theirs);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
        f.close();

        VopaChatBubble* b = bubble(m);
        VopaAttachmentCard* c = card(b);
        QCOMPARE(buttons(c), (QStringList{"저장", "다른 이름으로 저장"}));
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(10, 10)); // a tap on a card never saved does nothing
        QCOMPARE(b->state().attachmentDownloads, 0);
        // waitFor runs the event loop until the coroutine has finished, so the checks below see
        // the completed save. The download counter must be back at 0 by then, or the card would go
        // on looking busy.
        QCoro::waitFor(c->pressFirst());
        QCOMPARE(b->state().attachmentDownloads, 0);
        QCOMPARE(readAll(theirs), QByteArray("mine"));
        // The name is already taken, so the number goes in before the suffix and the file keeps
        // its type.
        const QString saved = QDir(downloads).filePath(QStringLiteral("준비물 목록 (1).txt"));
        QCOMPARE(QString::fromUtf8(readAll(saved)), QStringLiteral("체험학습 준비물\n- 도시락\n- 물\n- 모자\n"));
        QCOMPARE(record(*m), saved);
        QCOMPARE(m->cachedFilePath.value_or(QString()), saved);
        QVERIFY(logHas(QStringLiteral("저장")));
        // The log entry lists the saved path, then the message code, the room code and the
        // sender's code, in that order.
        QVERIFY(logHas(QStringLiteral("RUNTIME_RECORD.recordCachedAttachmentfile() ") + saved + QStringLiteral(" 5679 3005 2001")));
        QCOMPARE(buttons(c), (QStringList{"열기", "파일보기"}));
        QCOMPARE(host.opened, QStringList{saved}); // the save opened the text file after saving

        QCoro::waitFor(c->pressFirst());
        QCOMPARE(host.opened, (QStringList{saved, saved}));
        QVERIFY(logHas(QStringLiteral("열기")));
        QCoro::waitFor(c->pressSecond());
        QCOMPARE(host.revealed, QStringList{saved});

        // After a restart the message has no path in memory; the record brings it back.
        ChatMessagePtr again = message(QStringLiteral("5679"));
        // A new message object with the same code and room, so it finds the same record but starts
        // without a path. Drawing the card both switches its buttons and fills cachedFilePath,
        // which is checked next.
        put(*again, file("DOCUMENT", "f35_checklist.txt", "준비물 목록.txt", "txt"));
        QCOMPARE(buttons(card(bubble(again))), (QStringList{"열기", "파일보기"}));
        QCOMPARE(again->cachedFilePath.value_or(QString()), saved);

        // Deleted: the card in memory offers saving again and keeps the record…
        QVERIFY(QFile::remove(saved));
        // The card works out its facts again here and finds that the file has gone, although the
        // message still holds the path in memory.
        c->refresh();
        QCOMPARE(buttons(c), (QStringList{"저장", "다른 이름으로 저장"}));
        QCOMPARE(record(*m), saved);
        // …which the first card drawn without a path in memory removes.
        ChatMessagePtr later = message(QStringLiteral("5679"));
        put(*later, file("DOCUMENT", "f35_checklist.txt", "준비물 목록.txt", "txt"));
        QCOMPARE(buttons(card(bubble(later))), (QStringList{"저장", "다른 이름으로 저장"}));
        QCOMPARE(record(*later), QString());
        QVERIFY(!later->cachedFilePath);
    }

    // A path in memory that this client did not record (the server's `cachedfile`) is not offered.
    void foreignPathNotTrusted() {
        ChatMessagePtr m = message(QStringLiteral("5664"));
        put(*m, file("DOCUMENT", "f35_checklist.txt", "x.txt", "txt"));
        const QString elsewhere = QDir(vopa_test::sandboxDir()).filePath(QStringLiteral("x.txt"));
        QFile f(elsewhere);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // The file really exists and can be read, so the absent record is the one reason left for
        // the card not to offer it.
        m->cachedFilePath = elsewhere;
        VopaAttachmentCard* c = card(bubble(m));
        QVERIFY(!c->facts().cached);
        QCoro::waitFor(c->tap());
        QVERIFY(host.opened.isEmpty());
    }

    void cancelledDialog() {
        ChatMessagePtr m = message(QStringLiteral("5665"));
        put(*m, file("DOCUMENT", "f35_checklist.txt", "목록.txt", "txt"));
        VopaChatBubble* b = bubble(m);
        // An empty answer is the user closing the dialog. That is not a failure: the dialog was
        // asked once, and afterwards there is no record, no snack and no counter left raised.
        host.answer.reset();
        QCoro::waitFor(card(b)->pressSecond());
        QCOMPARE(host.asked.size(), 1);
        QCOMPARE(b->state().attachmentDownloads, 0);
        QCOMPARE(buttons(card(b)), (QStringList{"저장", "다른 이름으로 저장"}));
        QCOMPARE(record(*m), QString());
        QVERIFY(!vopaCurrentSnack());
        // The logged path is the one suggested to the dialog, made of the downloads folder and the
        // name the user sees.
        QVERIFY(logHas(QStringLiteral("다른 이름으로 저장 ") + QDir(downloads).filePath(QStringLiteral("목록.txt"))));
    }

    void missingFile() {
        ChatMessagePtr m = message(QStringLiteral("5666"));
        put(*m, file("ARCHIVE", "f35_gone.zip", "없는 파일.zip", "zip"));
        VopaChatBubble* b = bubble(m);
        // The download fails, so no record may be written and the counter must return to 0, but
        // unlike a cancelled dialog the user is told through a snack.
        QCoro::waitFor(card(b)->pressFirst());
        QCOMPARE(b->state().attachmentDownloads, 0);
        QCOMPARE(record(*m), QString());
        QWidget* snack = vopaCurrentSnack();
        QVERIFY(snack);
        // The snack's position is mapped to its window before the centres are compared. Two pixels
        // are allowed for the rounding of odd widths.
        const QRect inWindow(snack->mapTo(snack->window(), QPoint()), snack->size());
        QVERIFY(qAbs(inWindow.center().x() - snack->window()->width() / 2) <= 2);
        // The busy flag is free again: a second press starts again.
        QCoro::waitFor(card(b)->pressFirst());
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getfile")).size() >= 2, true);
    }

    // A program is saved and revealed, never opened: after the save and from "열기", also under a
    // document's name.
    void programsNeverLaunched_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("EXECUTEABLE card") << "EXECUTEABLE" << "보파설치.exe";
        QTest::newRow("program named as a pdf") << "DOCUMENT" << "통신문.pdf";
    }
    void programsNeverLaunched() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        // The function runs once per data row, and the static counter gives each run its own
        // message code, here 5667 and 5668. With a shared code the second row would find the first
        // row's record and start as already saved.
        static int n = 0;
        ChatMessagePtr m = message(QString::number(5667 + n++));
        // Both rows fetch the same stored program, while the extension comes from the shown name,
        // so the second row claims to be a pdf in its kind, its name and its extension alike.
        put(*m, file(kind, "f35_setup.exe", name, QFileInfo(name).suffix()));
        VopaAttachmentCard* c = card(bubble(m));
        QCoro::waitFor(c->pressFirst());
        QVERIFY(c->facts().cached);
        QCoro::waitFor(c->pressFirst());
        QCoro::waitFor(c->tap());
        QVERIFY2(host.opened.isEmpty(), qPrintable(host.opened.join(',')));
        // Three reveals of the same path are expected: one after the save, one from the first
        // button, which now reads 열기, and one from the tap.
        QCOMPARE(host.revealed, (QStringList{c->facts().localPath, c->facts().localPath, c->facts().localPath}));
    }

    void unsafeNames_data() {
        // These names would leave the downloads folder, or cannot be used as a file name on some
        // platforms; con, for example, is a reserved device name on Windows. The test does not fix
        // the replacement name, just where the file lands.
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folders") << "../../x.pdf";
        QTest::newRow("drive path") << "C:\\x";
        QTest::newRow("device name") << "con";
        QTest::newRow("empty") << "";
    }
    void unsafeNames() {
        QFETCH(QString, name);
        static int n = 0;
        ChatMessagePtr m = message(QString::number(5670 + n++));
        put(*m, file("SOUND", "f35_chorus.wav", name, "wav"));
        VopaAttachmentCard* c = card(bubble(m));
        QCoro::waitFor(c->pressFirst());
        QVERIFY(c->facts().cached);
        const QFileInfo saved(c->facts().localPath);
        // Canonical paths resolve symbolic links on both sides, so a sandbox reached through a
        // link still compares equal. The saved file must lie directly in the downloads folder and
        // not in a folder below it.
        QCOMPARE(saved.absoluteDir().canonicalPath(), QDir(downloads).canonicalPath());
        QVERIFY(saved.isFile());
    }

    // "저장" with a downloads folder that is not there: it is made and the file lands in it; when it
    // cannot be made the save dialog asks; a place that cannot take the file is a failure the user
    // is told of.
    void saveIntoAMissingDownloadsFolder_data() {
        QTest::addColumn<QString>("folder"); // under the sandbox; "file/…" lies under a plain file
        QTest::addColumn<QString>("answer"); // what the save dialog answers ("" cancels)
        QTest::addColumn<QString>("savedIn"); // where the file lands, "" for nowhere
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("failureShown");
        QTest::newRow("missing, made") << "없는 폴더/다운로드" << "" << "없는 폴더/다운로드" << false << false;
        // The test creates "file" as a plain file, so no folder can be made below it. That makes
        // the creation fail in the same way on every machine, without depending on permissions.
        QTest::newRow("cannot be made, dialog chooses") << "file/다운로드" << "고른 곳/목록.txt" << "고른 곳" << true << false;
        QTest::newRow("cannot be made, dialog cancelled") << "file/다운로드" << "" << "" << true << false;
        QTest::newRow("chosen place cannot be written") << "file/다운로드" << "file/안/목록.txt" << "" << true << true;
    }
    void saveIntoAMissingDownloadsFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, answer);
        QFETCH(QString, savedIn);
        QFETCH(bool, asked);
        QFETCH(bool, failureShown);
        static int n = 0;
        // Each row gets its own root, so a folder made for one row is not already there for the
        // next. The counter moves on further down, where the message code is built, so row 0 uses
        // missing_0 and code 5690.
        const QDir root(QDir(vopa_test::sandboxDir()).filePath(QStringLiteral("missing_%1").arg(n)));
        QVERIFY(QDir().mkpath(root.path()));
        QFile plain(root.filePath(QStringLiteral("file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString kept = downloadsDirectory;
        // A failing check returns from the function early, so the guard puts the downloads folder
        // back on every way out. Otherwise the later tests would save into this row's folder.
        const auto restore = qScopeGuard([kept] { downloadsDirectory = kept; });
        downloadsDirectory = root.filePath(folder);
        if (!answer.isEmpty())
            host.answer = root.filePath(answer);
        ChatMessagePtr m = message(QString::number(5690 + n++));
        put(*m, file("DOCUMENT", "f35_checklist.txt", "목록.txt", "txt"));
        VopaChatBubble* b = bubble(m);
        QCoro::waitFor(card(b)->pressFirst());
        QCOMPARE(b->state().attachmentDownloads, 0);
        QCOMPARE(host.asked.size(), asked ? 1 : 0);
        if (savedIn.isEmpty()) {
            QCOMPARE(record(*m), QString());
            QCOMPARE(buttons(card(b)), (QStringList{"저장", "다른 이름으로 저장"}));
        } else {
            const QString saved = QDir(root.filePath(savedIn)).filePath(QStringLiteral("목록.txt"));
            QCOMPARE(record(*m), saved);
            QCOMPARE(QString::fromUtf8(readAll(saved)), QStringLiteral("체험학습 준비물\n- 도시락\n- 물\n- 모자\n"));
            QCOMPARE(buttons(card(b)), (QStringList{"열기", "파일보기"}));
        }
        // Just the place that cannot be written counts as a failure the user sees. Being asked for
        // another place, or cancelling that dialog, leaves no snack.
        QCOMPARE(vopaCurrentSnack() != nullptr, failureShown);
    }

    void refusedOpenShowsFailure() {
        ChatMessagePtr m = message(QStringLiteral("5675"));
        put(*m, file("DOCUMENT", "f35_checklist.txt", "열기 실패.txt", "txt"));
        VopaAttachmentCard* c = card(bubble(m));
        // The save runs while opening is still allowed, so the card ends up with a local file. The
        // refusal is switched on after that, and any snack the save may have shown is removed
        // first, so that what follows comes from the open alone.
        QCoro::waitFor(c->pressFirst());
        removeVopaSnackOverlay();
        host.refuseOpen = true;
        QCoro::waitFor(c->tap()); // the card's tap does not report
        QVERIFY(!vopaCurrentSnack());
        QCoro::waitFor(c->pressFirst());
        QVERIFY(vopaCurrentSnack());
    }

    // The PDF check starts from the card only for the user's own message with the flag unknown.
    void pdfCheckOnlyForOwn_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("checked");
        QTest::newRow("own") << kMe << true;
        QTest::newRow("someone else's") << "2002" << false;
    }
    void pdfCheckOnlyForOwn() {
        QFETCH(QString, user);
        QFETCH(bool, checked);
        // The user code in the name keeps the two rows on separate files.
        const QString pdf = QDir(downloads).filePath(QStringLiteral("check_%1.pdf").arg(user));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The bytes come straight from the server's table, so a valid PDF is on disk without a
        // download through the card, whose own handling could otherwise set the flag.
        const Json fixture = server.store().table("files");
        for (const Json& row : fixture)
            if (row.value("code", std::string()) == "f35_trip_notice.pdf")
                f.write(QByteArray::fromBase64(QByteArray::fromStdString(row.value("base64", std::string()))));
        f.close();
        ChatMessagePtr m = message(user == kMe ? QStringLiteral("5676") : QStringLiteral("5677"), user);
        put(*m, file("DOCUMENT", "f35_trip_notice.pdf", "안내.pdf", "pdf"));
        // The record has to be written before the bubble is made, because the card looks it up
        // when it is first drawn and takes the PDF as already saved.
        setVopaPreferString(QStringLiteral("chat_FileCache"), m->roomcode, m->code, pdf);
        bubble(m);
        // For the user's own message the check runs in the background, so the flag is waited for,
        // up to 20 seconds. For someone else's message there is no event to wait for, so the test
        // gives a check that should not start a fixed time to show itself.
        if (checked)
            QVERIFY(vopa_test::waitUntil([&] { return m->hasSchedule.has_value(); }, 20000));
        else
            QTest::qWait(1500);
        QCOMPARE(m->hasSchedule.has_value(), checked);
    }

    // ---- the link card

    void fitTable_data() {
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("fit");
        QTest::newRow("no edge colour") << QString::fromStdString((Json::object()).dump()) << int(Fit::fitWidth);
        QTest::newRow("opaque white edge") << QString::fromStdString((image(600, 300, 255, 255, 255, 255)).dump()) << int(Fit::fitHeight);
        // The edge need not be pure black or fully opaque: channels of 2, 3 and 1 with an alpha of
        // 200 still lead to the same fit as the white edge.
        QTest::newRow("opaque black edge") << QString::fromStdString((image(600, 300, 2, 3, 1, 200)).dump()) << int(Fit::fitHeight);
        QTest::newRow("coloured edge, small") << QString::fromStdString((image(100, 100, 120, 30, 30, 255)).dump()) << int(Fit::natural);
        QTest::newRow("coloured edge, large") << QString::fromStdString((image(600, 300, 120, 30, 30, 255)).dump()) << int(Fit::fitWidth);
        QTest::newRow("clear edge, no size") << QString::fromStdString((image(Json(), Json(), 0, 0, 0, 0)).dump()) << int(Fit::fitWidth);
        // An alpha of 24 still counts as clear here, so the size decides. Among the clear rows 600
        // x 300 crops, the wider 1200 x 300 fits the width, the square 300 x 300 fits the height
        // and 100 x 100 keeps its own size.
        QTest::newRow("clear, 600 x 300 crops") << QString::fromStdString((image(600, 300, 0, 0, 0, 24)).dump()) << int(Fit::cover);
        QTest::newRow("clear, 1200 x 300 fits the width") << QString::fromStdString((image(1200, 300, 0, 0, 0, 0)).dump()) << int(Fit::fitWidth);
        QTest::newRow("clear, 300 x 300 fits the height") << QString::fromStdString((image(300, 300, 0, 0, 0, 0)).dump()) << int(Fit::fitHeight);
        QTest::newRow("clear, 100 x 100 natural") << QString::fromStdString((image(100, 100, 0, 0, 0, 0)).dump()) << int(Fit::natural);
        // Channels keep their low eight bits, so 376 becomes 120 and 511 becomes 255. The row then
        // equals the large picture with a coloured edge and must get the same fit.
        QTest::newRow("channels above 255 wrap") << QString::fromStdString((image(600, 300, 256 + 120, 30, 30, 256 + 255)).dump()) << int(Fit::fitWidth);
        QTest::newRow("a channel not a number") << QString::fromStdString((image(600, 300, "red", 30, 30, 255)).dump()) << int(Fit::fitWidth);
    }
    void fitTable() {
        QFETCH(QString, image);
        QFETCH(int, fit);
        const VopaLinkCardFacts f =
            vopaLinkCardFacts(preview(QStringLiteral("https://pics.example/a.png"), Json::parse(image.toStdString())));
        QCOMPARE(int(vopaLinkPictureFit(f, 268)), fit);
    }

    void linkFacts_data() {
        QTest::addColumn<QString>("thumb");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("svg");
        QTest::newRow("https") << "https://pics.example/a.png" << "https://pics.example/a.png" << false;
        // The suffix is compared without regard to case, while the address itself is passed on
        // unchanged. The "local svg" row shows that the flag depends on the address being
        // accepted: a file address gives no picture, and so no svg either.
        QTest::newRow("svg any case") << "https://pics.example/logo.SvG" << "https://pics.example/logo.SvG" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << "" << false;
        QTest::newRow("script") << "javascript:alert(1)" << "" << false;
        QTest::newRow("local svg") << "file:///tmp/x.svg" << "" << false;
        QTest::newRow("relative") << "/images/a.png" << "" << false;
        QTest::newRow("empty") << "" << "" << false;
    }
    void linkFacts() {
        QFETCH(QString, thumb);
        QFETCH(QString, picture);
        QFETCH(bool, svg);
        const VopaLinkCardFacts f = vopaLinkCardFacts(preview(thumb));
        QCOMPARE(f.picture, picture);
        QCOMPARE(f.svg, svg);
    }

    void hostTexts_data() {
        QTest::addColumn<QString>("homepage");
        QTest::addColumn<QString>("host");
        QTest::newRow("https and www.") << "https://www.school.example" << "school.example";
        QTest::newRow("http") << "http://news.example" << "news.example";
        QTest::newRow("www. only") << "www.school.example" << "school.example";
        QTest::newRow("www. inside") << "https://school.www.example" << "school.www.example";
        QTest::newRow("empty") << "" << "";
    }
    void hostTexts() {
        QFETCH(QString, homepage);
        QFETCH(QString, host);
        QCOMPARE(vopaLinkHostText(homepage), host);
    }

    void edgeColours() {
        // The red channel wraps, 300 - 256 = 44. The alpha values 251 and 250 sit on either side
        // of the limit: above 250 the edge colour fills the area, and at 250 it becomes white.
        VopaLinkCardFacts f = vopaLinkCardFacts(preview({}, image(10, 10, 300, 20, 30, 251)));
        QCOMPARE(vopaLinkAreaColor(f), QColor(44, 20, 30, 251));
        f = vopaLinkCardFacts(preview({}, image(10, 10, 300, 20, 30, 250)));
        QCOMPARE(vopaLinkAreaColor(f), QColor(Qt::white));
    }

    // An empty title takes no line: the card is exactly one title line shorter.
    void emptyTitle() {
        const VopaLinkCardFacts titled = vopaLinkCardFacts(preview({}, std::nullopt, QStringLiteral("학교 소식")));
        const VopaLinkCardFacts untitled = vopaLinkCardFacts(preview({}, std::nullopt, QString()));
        const double line = std::ceil(QFontMetricsF(vopaFont(13, QFont::Bold)).height());
        // Both heights are taken at the same width with the same description, so the text below
        // wraps alike and the title line is the one thing that can differ. The line height is
        // rounded up to whole pixels, and no leftover gap may remain.
        QCOMPARE(vopaLinkCardHeight(titled, 268) - vopaLinkCardHeight(untitled, 268), line);
    }

    void openFallbacks_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("homepage");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("completes and opens the link") << "school.example/a" << "https://school.example" << QStringList()
                                                      << QStringList{"https://www.school.example/a"};
        QTest::newRow("refused: the home page once")
            << "https://school.example/a" << "https://school.example" << QStringList{"https://school.example/a", "https://school.example"}
            << QStringList{"https://school.example/a", "https://school.example"};
        // The home page is a fallback for a refused web address only. A link that is not a web
        // address stops before the opener is asked anything, even with a good home page.
        QTest::newRow("a script address ends quietly") << "javascript:alert(1)" << "https://school.example"
                                                       << QStringList() << QStringList();
        QTest::newRow("refused, home page not web") << "https://school.example/a" << "file:///etc/passwd"
                                                    << QStringList{"https://school.example/a"}
                                                    << QStringList{"https://school.example/a"};
        QTest::newRow("no url") << "" << "https://school.example" << QStringList() << QStringList();
    }
    void openFallbacks() {
        QFETCH(QString, url);
        QFETCH(QString, homepage);
        QFETCH(QStringList, refused);
        QFETCH(QStringList, asked);
        auto opener = std::make_unique<UrlOpener>();
        // install() takes ownership of the opener, so this plain pointer is the way to read its
        // recordings afterwards. It is valid only until the opener is uninstalled at the end of
        // the test.
        UrlOpener* o = opener.get();
        o->refused = refused;
        VopaUrlOpener::install(std::move(opener));
        Json p = preview({});
        if (url.isEmpty())
            p.erase("url");
        else
            p["url"] = url.toStdString();
        p["homepage"] = homepage.toStdString();
        // The second preview has a good address of its own that none of the expected lists
        // contains, so the test also shows that just the first preview is used.
        vopaOpenLinkPreview({p, preview({})});
        QCOMPARE(o->asked, asked);
        VopaUrlOpener::install(nullptr);
    }

    // A picture that fails is cleared from the message's first preview and the placeholder shows.
    void failedPictureCleared() {
        ChatMessagePtr m = message(QStringLiteral("5678"));
        m->message = QStringLiteral("링크");
        // The image data gives this preview a size, but the test server is expected to have no
        // file under this code, so the load fails.
        m->linkdatas << preview(file_url::imageUrl(u"attachment", u"f35_none.png"), image(600, 300, 0, 0, 0, 0))
                     << preview(QStringLiteral("https://second.example/b.png"));
        VopaChatBubble* b = bubble(m);
        QVERIFY(b->findChild<QWidget*>(QStringLiteral("linkCard")));
        QCOMPARE(b->findChildren<QWidget*>(QStringLiteral("linkCard")).size(), 1);
        // The picture loads in the background, so the change is waited for. It must reach the
        // message itself and not just the copy of the previews that the bubble was given.
        QVERIFY(vopa_test::waitUntil([&] { return m->linkdatas.first()["thumbimage"] == ""; }));
        QVERIFY(m->linkdatas[1]["thumbimage"] == "https://second.example/b.png");
    }

    // ---- renderings a person looks at

    void renderCards() {
        // Seeded before any bubble exists, since a card may ask for its thumbnail as soon as it is
        // built. The thumbnail's row is keyed by the word video_thumb, an equals sign and the
        // stored name.
        seedFile(QStringLiteral("video_thumb=f35_render.webm"), picture(QSize(640, 360)), "image/png");
        QWidget sheet;
        auto* col = new QVBoxLayout(&sheet);
        col->setSpacing(0);
        // Builds a bubble and hands it over to the sheet, which then owns and deletes it. For the
        // busy look the counter is raised by hand, with no transfer running, and the cards are
        // refreshed so that they pick it up.
        const auto add = [&](ChatMessagePtr m, bool busy = false) {
            VopaChatBubble* b = bubble(m);
            b->setParent(&sheet);
            col->addWidget(b);
            if (busy) {
                b->state().attachmentDownloads = 1;
                for (VopaAttachmentCard* c : cards(b))
                    c->refresh();
            }
            return b;
        };
        ChatMessagePtr video = message(QStringLiteral("5680"));
        put(*video, file("VIDEO", "f35_render.webm", "운동회 하이라이트.webm", "webm", 10830));
        put(*video, file("SOUND", "f35_chorus.wav", "교가 연습.wav", "wav", 16044));
        add(video);
        ChatMessagePtr docs = message(QStringLiteral("5681"), QStringLiteral("2002"));
        put(*docs, file("DOCUMENT", "f35_trip_notice.pdf", "체험학습 안내.final.pdf", "pdf", 1500000));
        add(docs);
        ChatMessagePtr others = message(QStringLiteral("5682"));
        put(*others, file("ARCHIVE", "f35_photos.zip", "운동회 사진.zip", "zip", 500000));
        add(others, true);
        ChatMessagePtr program = message(QStringLiteral("5683"), QStringLiteral("2002"));
        // The name is long enough to run past the title's space, so the rendering shows where it
        // is cut off.
        put(*program, file("EXECUTEABLE", "f35_setup.exe", "보파설치 프로그램의 아주 긴 이름이 네 줄을 넘어가면 말줄임표로 끝나는지 보는 파일 이름입니다 정말 길게 길게 이어집니다.exe", "exe", 500));
        put(*program, file("DRAWING", "f35_drawing.vpd", "손그림.vpd", "vpd"));
        add(program);
        ChatMessagePtr sending = message(QStringLiteral("temporary_code_5"));
        put(*sending, file("DOCUMENT", "f35_checklist.txt", "준비물 목록.txt", "txt", 60));
        VopaChatBubble* cached = add(sending);
        Q_UNUSED(cached);
        sheet.resize(420, sheet.sizeHint().height());
        sheet.show();
        // Waits only while a picture is still loading, so a failed one ends the wait too and is
        // drawn with its placeholder. Grabbing earlier would make the result depend on timing.
        QVERIFY(vopa_test::waitUntil([&] {
            for (VopaCardPicture* p : sheet.findChildren<VopaCardPicture*>())
                if (p->state() == VopaCardPicture::State::loading)
                    return false;
            return true;
        }, 10000));
        QTest::qWait(50);
        vopa_test::saveGrab(&sheet, QStringLiteral("attachment_cards_420"));
    }

    void renderLinks() {
        // Seeds a picture of the given size and returns its address. The size is part of the code,
        // so every size has its own row: 600 by 300 is stored as f35_pic_600x300.png.
        const auto pic = [this](int w, int h) {
            const QString code = QStringLiteral("f35_pic_%1x%2.png").arg(w).arg(h);
            seedFile(code, picture(QSize(w, h)), "image/png");
            return file_url::imageUrl(u"attachment", code);
        };
        // The list is built once, outside the width loop, so each picture is seeded a single time
        // and both widths draw the same data.
        const QList<std::pair<QString, Json>> cases = {
            {QStringLiteral("placeholder"), preview({})},
            {QStringLiteral("cover 600 x 300"), preview(pic(600, 300), image(600, 300, 0, 0, 0, 0))},
            {QStringLiteral("fit width 1200 x 300"), preview(pic(1200, 300), image(1200, 300, 0, 0, 0, 0))},
            {QStringLiteral("fit height 300 x 300, opaque white edge, no title"),
             preview(pic(300, 300), image(300, 300, 255, 255, 255, 255), QString())},
            {QStringLiteral("natural 100 x 100"), preview(pic(100, 100), image(100, 100, 0, 0, 0, 0))},
            {QStringLiteral("coloured opaque edge, natural 120 x 80"),
             preview(pic(120, 80), image(120, 80, 230, 200, 120, 255))},
        };
        // Each width gets a new sheet, which deletes its bubbles at the end of the pass, so the
        // message codes can be used again for the next width.
        for (int width : {268, 420}) {
            QWidget sheet;
            auto* col = new QVBoxLayout(&sheet);
            int i = 0;
            for (const auto& [name, p] : cases) {
                // Even cases come from user 2002 and odd ones from the signed-in user, so one
                // sheet shows both kinds of bubble.
                ChatMessagePtr m = message(QString::number(5690 + i), i % 2 ? kMe : QStringLiteral("2002"));
                m->message = name;
                m->linkdatas << p;
                VopaChatBubble* b = bubble(m, width);
                b->setParent(&sheet);
                col->addWidget(b);
                ++i;
            }
            sheet.resize(width, sheet.sizeHint().height());
            sheet.show();
            QVERIFY(vopa_test::waitUntil([&] {
                for (VopaCardPicture* p : sheet.findChildren<VopaCardPicture*>())
                    if (p->state() == VopaCardPicture::State::loading)
                        return false;
                return true;
            }, 10000));
            QTest::qWait(50);
            vopa_test::saveGrab(&sheet, QStringLiteral("link_cards_%1").arg(width));
        }
    }
};

// The class is declared in a source file and uses Q_OBJECT, so the moc output has to be included
// below, after the full class definition.
VOPA_TEST_MAIN(TestChatBubbleFiles)
#include "tst_vopa_chat_bubble_files.moc"
