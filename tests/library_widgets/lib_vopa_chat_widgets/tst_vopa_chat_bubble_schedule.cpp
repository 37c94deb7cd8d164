/*
 * Drives chat bubbles through the detection and extraction of schedules and checks the outcome in
 * the message record, the chips, the stored preference, the log and the requests the fakes
 * recorded. A test builds a message, hands it to bubble(), which runs the set-up, and where needed
 * awaits extract() against a reply scripted beforehand. Settings, log, timing overrides and the
 * fake's requests are shared by all tests and reset in init(), while bubbles and dialogs go in
 * cleanup(). Stored preferences are not reset, so tests take separate message codes, and
 * keptAcrossRestart() reuses one on purpose.
 */
#include "support/vopa_test.h"

#include "support/schedule_test_fakes.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_schedule.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_chat_message.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/ai/chat_completions_fake.h"
#include "testserver/test_server.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTimer>

#include <QCoroTask>

#include <ctime>

// The schedules found in a message: the rule-based flag, the PDF check, the chips and the AI
// extraction over the real client against the chat-completions fake and the loopback server.
namespace {

using Json = nlohmann::ordered_json;
using vts::ChatCompletionReply;
using Chip = VopaMessageScheduleChip;

// Set during static initialisation, ahead of main(), so that local times are nine hours ahead of
// UTC whatever the machine's zone: the 01:15 UTC of message() becomes 10:15. initTestCase() checks
// the constant.
const bool kSeoul = [] {
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

// The same value goes to the fake, to the settings and into the expected authorization header;
// cleanup() searches the log for it after every test.
const QString kKey = QStringLiteral("sk-loopback-bubble-51c0e9");
const QString kMe = QStringLiteral("4880");
const QString kRoom = QStringLiteral("4900");
// A statement with day and hour, enough for the rule-based flag when the message is the user's
// own. The same date put as a question is not, as flagTable_data() shows.
const QString kDated = QStringLiteral("3월 5일 오후 2시 학부모 총회가 있습니다.");

// Both starts lie after the fake clock's 2026-03-02 10:20. The second item has no end, so the end
// has to be optional when the list is read.
const char* const kTwo =
    R"([{"title":"학부모 총회","start":"2026-03-05T14:00:00","end":"2026-03-05T16:00:00"},)"
    R"({"title":"상담","start":"2026-03-06T10:00:00"}])";

// The open room as the bubble's extraction asks of it, with a screen for its dialogs and snacks.
class OpenRoom : public FakeOpenRoom {
public:
    QWidget screen;
    OpenRoom() {
        code = kRoom;
        screen.resize(420, 700);
    }
    // The method is const but its callers need a widget they can change, and the screen is held by
    // value, hence the cast.
    QWidget* navigatorContext() const override { return const_cast<QWidget*>(&screen); }
};

// Pages of text lines, drawn with Qt's PDF writer; an empty line list leaves the page without text.
QByteArray makePdf(const QList<QStringList>& pages) {
    // The writer fills this array through the buffer, so it has to be declared before both and
    // outlive them.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the positions below and the line step
    // of 24 fit a 14 point font. It is set before the painter starts on the writer.
    writer.setResolution(72);
    QPainter p(&writer);
    // The writer starts with its first page open, so a new page is begun only from the second
    // entry on; otherwise the document would have one page too many.
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        p.setFont(QFont(QStringLiteral("NanumGothic"), 14));
        int y = 60;
        for (const QString& line : pages[i]) {
            p.drawText(60, y, line);
            y += 24;
        }
        // The block gives the page something drawn but nothing to extract, much like a scanned
        // sheet.
        if (pages[i].isEmpty())
            p.fillRect(60, 60, 200, 120, Qt::darkGray);
    }
    // Ending the painter makes the writer put out the rest of the document, including its
    // cross-reference table. Without it the array could be returned incomplete.
    p.end();
    return bytes;
}

// A document whose standard security handler refuses the empty password.
QByteArray lockedPdf() {
    QByteArray pdf = "%PDF-1.4\n";
    // Byte offset of each object in order of writing; entry 0 belongs to object 1.
    QList<qsizetype> at;
    const auto object = [&](const QByteArray& body) {
        // The offset is taken before the body is appended, and the list's new size serves as the
        // object number. The header is 9 bytes long, so object 1 is noted at offset 9 and the next
        // call writes object 2.
        at << pdf.size();
        pdf += QByteArray::number(at.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // 64 hex digits make the 32 bytes that each of the two password entries must have. They are
    // filler, so they do not match what the empty password would yield.
    object("<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, 'a') + "> /U <" + QByteArray(64, 'b') + "> /P -4 >>");
    const qsizetype xref = pdf.size();
    // The table has five entries: the free entry 0 and the four objects. Each entry is exactly 20
    // bytes, with the space before the line feed counted, because readers find entries by
    // multiplying.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (qsizetype o : at)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // The trailer names object 4 as the encryption dictionary, and startxref repeats the offset
    // noted before the table was written. The file identifier is needed because it enters into the
    // key computation.
    pdf += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> "
           "<00112233445566778899aabbccddeeff>] >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The only date stands on the middle page, so a check that looks at the first or the last page
// alone would miss it.
QByteArray datedOnPageTwo() {
    return makePdf({{QStringLiteral("가정통신문"), QStringLiteral("학부모님께 드리는 글")},
                    {QStringLiteral("안내 말씀"), QStringLiteral("3월 12일 오후 3시 독서 토론회")},
                    {QStringLiteral("감사합니다.")}});
}

// A record as it is before any set-up: no schedule flag is given here. The fixed UTC time is 10:15
// in Seoul, five minutes before the fake clock. The code must be new to the run unless kept
// schedules are wanted, since preferences are stored by room and code.
ChatMessagePtr message(const QString& code, const QString& text, const QString& user = kMe) {
    auto m = std::make_shared<ChatMessage>();
    m->code = code;
    m->roomcode = kRoom;
    m->usercode = user;
    m->message = text;
    m->utctime = QStringLiteral("2026-03-02 01:15:00");
    return m;
}

// The name is stored twice, as a field and inside the JSON information, where the extension stands
// as well. The file address is independent of both, which request() relies on to tell which of
// them the public address is made from.
ChatAttachment attachment(const QString& kind, const QString& file, const QString& ext, const QString& name) {
    ChatAttachment a;
    a.content_type = kind;
    a.file = file;
    a.filename = name;
    Json info = Json::object();
    info["filename"] = name.toStdString();
    info["extension"] = ext.toStdString();
    a.infomation = info;
    return a;
}

// Matches part of a line, so callers can leave out changing tails such as a duration. init()
// empties the list before every data row, so a hit comes from the current one.
bool logHas(const QString& part) {
    for (const QString& line : std::as_const(debug_reports))
        if (line.contains(part))
            return true;
    return false;
}

// A value of another type gives an empty string, so a wrong reply shape ends in a failed
// comparison and not in an exception from get().
QString str(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

} // namespace

// The servers and the room live for the whole run, the bubbles for one data row. The bubbles are
// plain pointers collected in made, so a test that deletes them early has to clear the list too,
// or cleanup() would delete them again.
class TestChatBubbleSchedule : public QObject {
    Q_OBJECT

    vts::TestServer server;
    vts::ChatCompletionsFake fake{kKey};
    std::unique_ptr<OpenRoom> room;
    QList<QWidget*> made;

    // Replaces the whole settings object. The API address always points at the loopback server, so
    // a caller can blank the AI address or key without affecting the other requests.
    void configure(const QString& url, const QString& key) {
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.aiUrl = url;
        s.aiKey = key;
        VopaSettings::setInstance(s);
    }

    // Set-up runs inside this call: flagTable() reads the flag and the chips straight afterwards.
    // Whatever the set-up should see, such as kept schedules, attachments or a cached file path,
    // must therefore be in place before it. Only the PDF check answers later.
    VopaChatBubble* bubble(const ChatMessagePtr& m) {
        VopaChatBubbleInputs in;
        in.key = QStringLiteral("msgCode:") + m->code;
        in.message = m;
        in.isMine = m->usercode == kMe;
        in.width = 420;
        in.timeText = QStringLiteral("오전 10:15");
        in.firstImage = m->attachedimages.isEmpty() ? QString() : m->attachedimages.first().file;
        in.olderTime = GetDateTimeFromString(m->utctime);
        auto* b = new VopaChatBubble(in, &room->screen, false);
        b->resize(420, b->heightForWidth(420));
        b->show();
        made << b;
        return b;
    }
    // A missing chip or a widget of another class gives null, which showing() counts as not shown.
    static Chip* candidate(VopaChatBubble* b) { return qobject_cast<Chip*>(b->scheduleCandidateChip()); }
    static Chip* chip(VopaChatBubble* b) { return qobject_cast<Chip*>(b->scheduleChip()); }
    // isHidden() asks about the widget's own state and ignores its ancestors, so the answer does
    // not depend on whether the parent is on screen.
    static bool showing(QWidget* w) { return w && !w->isHidden(); }
    // Reads the same preference key, room and code under which flagTable() and looks() plant their
    // lists.
    QString kept(const ChatMessagePtr& m) { return getVopaPreferString(QStringLiteral("chat_TempVopaSchedule"), m->roomcode, m->code); }
    // Runs the coroutine to its end while the event loop keeps turning, which the loopback servers
    // and timers need. With menu set it takes the entry point of the menu, otherwise
    // extractSchedules().
    void extract(VopaChatBubble* b, bool menu = false) {
        QCoro::waitFor(menu ? b->do_extract_schedule_from_chatgpt() : b->extractSchedules(false));
    }

private slots:
    // The servers start before configure() asks for their addresses, and the user, the clock and
    // the room are in place before the first bubble. A failed check here makes Qt Test skip all
    // the tests.
    void initTestCase() {
        QVERIFY(kSeoul);
        QVERIFY(server.start());
        QVERIFY(fake.start());
        VopaTls::install(vts::TestServer::caFile());
        configure(fake.baseUrl(), kKey);
        installVopaCentralServices();
        User me = User::placeholder();
        me.userCode = kMe;
        VOPA_INTERFACE_INSTANCE.currentUser = std::make_shared<User>(me);
        // Time stands at 2026-03-02 10:20, which decides what counts as past: 5 March is ahead, 20
        // February is over.
        VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 20))));
        installVopaBubbleSchedules();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        room = std::make_unique<OpenRoom>();
        // The interface gets plain pointers to the room, so cleanupTestCase() detaches before it
        // destroys the room.
        VOPA_INTERFACE_INSTANCE.chatInterfaceKey.attach(room.get(), room.get());
        room->screen.show();
        DEBUGFLAG = true;
    }
    void cleanupTestCase() {
        // The shown window resumed the signal service; its room reload ends before the exit.
        QTest::qWait(500);
        qDeleteAll(made);
        // Detached first, so the interface never holds a pointer to a destroyed room.
        VOPA_INTERFACE_INSTANCE.chatInterfaceKey.detach();
        room.reset();
        VopaClock::install(nullptr);
        VopaTiming::clearOverrides();
    }
    // Qt Test calls this before every data row, so request counts and log searches in a test start
    // from nothing. The loopback server's own request list is not cleared here; pdfDocument() does
    // that itself.
    void init() {
        fake.clearRequests();
        debug_reports.clear();
        VopaTiming::clearOverrides();
        // A notice left by the previous row would be found by name and taken for a new one.
        // Deleting null is harmless when there is none.
        delete room->screen.findChild<QLabel*>(QStringLiteral("scheduleNotFoundSnack"));
        // Undoes the blank address or key that notConfigured() leaves behind.
        configure(fake.baseUrl(), kKey);
    }
    void cleanup() {
        qDeleteAll(made);
        made.clear();
        // The list of top-level widgets is a copy, so a dialog can be deleted while the loop runs
        // over it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<VopaAlertDialog*>(w))
                delete w;
        // Nothing said may carry the key.
        for (const QString& line : std::as_const(debug_reports))
            QVERIFY2(!line.contains(kKey), qPrintable(line));
    }

    // The schedule flag and the chips after set-up.
    void flagTable_data() {
        // Unset and no are different results: unset means the rules found no reason for a flag,
        // and the candidate chip stays away in that case too.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("flag"); // -1 unset, 0 no, 1 yes
        QTest::addColumn<bool>("candidateShown");
        QTest::addColumn<QString>("pill");
        QTest::newRow("own dated text") << kDated << kMe << false << false << 1 << true << QString();
        // Same day and hour as the dated statement, but a question: the flag stays unset and is
        // not turned to no.
        QTest::newRow("own question about a date") << QStringLiteral("3월 5일 오후 2시에 총회 하나요?") << kMe << false
                                                  << false << -1 << false << QString();
        // With a picture attached the wording no longer decides, so the question gets the flag
        // after all.
        QTest::newRow("the same question with a picture") << QStringLiteral("3월 5일 오후 2시에 총회 하나요?") << kMe << true
                                                         << false << 1 << true << QString();
        QTest::newRow("own text without a date") << QStringLiteral("안녕하세요") << kMe << false << false << -1 << false
                                                << QString();
        QTest::newRow("another member's dated text") << kDated << QStringLiteral("4881") << false << false << -1 << false
                                                    << QString();
        // Kept schedules set the flag even on another member's message, and the pill with their
        // number takes the place of the candidate chip.
        QTest::newRow("another member's kept schedules") << kDated << QStringLiteral("4881") << false << true << 1 << false
                                                        << QStringLiteral(" 2");
    }
    void flagTable() {
        QFETCH(QString, text);
        QFETCH(QString, user);
        QFETCH(bool, picture);
        QFETCH(bool, kept);
        QFETCH(int, flag);
        QFETCH(bool, candidateShown);
        QFETCH(QString, pill);
        // Counts on across the rows, so each row gets its own code and does not meet the list
        // stored for another.
        static int next = 5540;
        const ChatMessagePtr m = message(QString::number(next++), text, user);
        if (picture)
            m->attachedimages << attachment(QStringLiteral("IMAGE"), QStringLiteral("https://127.0.0.1/getimage?code=p1"),
                                            QStringLiteral("jpg"), QStringLiteral("p1.jpg"));
        // Stored before the bubble is made, because the set-up reads it.
        if (kept)
            setVopaPreferString(QStringLiteral("chat_TempVopaSchedule"), m->roomcode, m->code, QString::fromUtf8(kTwo));
        VopaChatBubble* b = bubble(m);
        // Folds the optional flag into the table's three numbers, for example an empty one into
        // -1.
        QCOMPARE(m->hasSchedule.has_value() ? int(*m->hasSchedule) : -1, flag);
        QCOMPARE(showing(candidate(b)), candidateShown);
        QCOMPARE(showing(chip(b)), !pill.isEmpty());
        if (!pill.isEmpty()) {
            QCOMPARE(chip(b)->look(), Chip::Look::pill);
            QCOMPARE(chip(b)->countText(), pill);
            // One of the two is still ahead: dark.
            QVERIFY(!chip(b)->light());
        }
        if (candidateShown)
            QCOMPARE(candidate(b)->look(), Chip::Look::check);
        // A text body with the flag keeps 14 px beyond its padding on the right, under the chip.
        if (!picture) {
            // 5 is the right padding alone and 19 is that padding plus the 14 kept free for the
            // chip.
            const VopaChatBubbleLayout& l = b->state().layout(420);
            QCOMPARE(l.box.right() - l.text.right(), flag == 1 ? 19.0 : 5.0);
        }
    }

    // Whatever the length of the text, the candidate chip never covers its last line: a last line
    // that runs under the chip's corner moves the chip below the text.
    void candidateClearOfTheLastLine_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("own") << kMe;
        // The rules do not flag another member's text, so the loop below sets the flag by hand to
        // get a candidate chip there.
        QTest::newRow("another member's, kept as a candidate") << QStringLiteral("4881");
    }
    void candidateClearOfTheLastLine() {
        QFETCH(QString, user);
        static int next = 5700;
        int below = 0, beside = 0;
        // Growing the text one character at a time moves the end of the last line step by step
        // across the bubble, through line breaks as well, so the edge where the chip has to give
        // way is met.
        for (int n = 0; n <= 48; ++n) {
            // Adds n copies of one Hangul syllable: none for n = 0, and for n = 21 the syllable at
            // 0xAC01 twenty-one times.
            const ChatMessagePtr m = message(QString::number(next++), kDated + QString(n, QChar(0xAC00 + n % 20)), user);
            m->hasSchedule = true;
            VopaChatBubble* b = bubble(m);
            b->relayoutScheduleChips();
            Chip* chip = candidate(b);
            QVERIFY(showing(chip));
            const VopaChatBubbleLayout& l = b->state().layout(420);
            QVERIFY(l.textLayout && l.textLines > 0);
            const QTextLine last = l.textLayout->lineAt(l.textLines - 1);
            // The natural rectangle covers only the used part of the line, so blank space after a
            // short line does not count as covered. It is relative to the text layout and is moved
            // to where the bubble draws the text.
            const QRectF lastLine = last.naturalTextRect().translated(l.text.topLeft());
            // The chip's geometry is shifted by the top of the row so that it can be compared with
            // the text and the box, which are in layout coordinates.
            const QRectF placed = QRectF(chip->geometry()).translated(0, l.row.top());
            const auto r = [](const QRectF& q) {
                return QStringLiteral("(%1,%2 %3x%4)").arg(q.x()).arg(q.y()).arg(q.width()).arg(q.height());
            };
            QVERIFY2(!placed.intersects(lastLine), qPrintable(QStringLiteral("%1 more characters: chip %2 line %3 box %4 below %5")
                                                                  .arg(n)
                                                                  .arg(r(placed), r(lastLine), r(l.box))
                                                                  .arg(l.chipBelowText)));
            // Inside the bubble either way.
            QVERIFY(l.box.contains(placed));
            (l.chipBelowText ? below : beside)++;
        }
        // Both placements were met: short last lines keep the chip beside them.
        QVERIFY(below > 0);
        QVERIFY(beside > 0);
    }

    // The check over generated PDFs and bad input.
    void pdfCheck_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("pages");
        QTest::newRow("a date on page 2 of 3") << datedOnPageTwo() << true << 3;
        // Readable pages without text count as pages, which sets this row apart from the
        // unreadable inputs below, where the count is 0.
        QTest::newRow("pages without text") << makePdf({{}, {}}) << false << 2;
        QTest::newRow("a locked document") << lockedPdf() << false << 0;
        // Only the header is valid; no objects or cross-reference table follow.
        QTest::newRow("corrupt bytes") << QByteArray("%PDF-1.4\n\x01\x02 garbage", 20) << false << 0;
        QTest::newRow("an empty file") << QByteArray() << false << 0;
    }
    void pdfCheck() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, found);
        QFETCH(int, pages);
        const QDateTime reference(QDate(2026, 3, 2), QTime(10, 15));
        QCOMPARE(QCoro::waitFor(quickPdfScheduleChecker(bytes, QStringLiteral("5546"), reference)), found);
        // The expected text stops before the measured time, which differs from run to run.
        QVERIFY(logHas(QStringLiteral("quickPdfScheduleChecker() #msgCode: 5546, pageCount:%1, hasSchedule: %2 실행시간: ")
                           .arg(pages)
                           .arg(found ? QStringLiteral("true") : QStringLiteral("false"))));
        if (pages == 0)
            QVERIFY(logHas(QStringLiteral("quickPdfScheduleChecker() not read: ")));
        // The extraction gives one text per page and an empty list for input it cannot read. As
        // the sizes are compared first, looking at the second entry below is within range.
        const QStringList texts = quickExtractTextFromPDFByteData(bytes);
        QCOMPARE(texts.size(), pages);
        if (found)
            QVERIFY(texts[1].contains(QStringLiteral("3월 12일 오후 3시 독서 토론회\n")));
    }

    // A long document is read while the event loop keeps turning.
    void pdfCheckLeavesTheLoopFree() {
        QList<QStringList> pages;
        // Enough pages to keep the reading busy while the loop turns. The texts hold numbers but
        // no date, so the check has to go through them all and answer no.
        for (int i = 0; i < 150; ++i)
            pages << QStringList{QStringLiteral("%1쪽 학교 소식").arg(i + 1), QStringLiteral("급식 안내와 준비물")};
        const QByteArray bytes = makePdf(pages);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        // A timer of zero fires on each pass of the event loop, so the number of ticks shows
        // whether the loop turned during the check.
        timer.start(0);
        // A task runs at once up to its first wait: a check done on this thread would be over
        // before the loop turned once.
        QCoro::Task<bool> check = quickPdfScheduleChecker(bytes, QStringLiteral("5547"), QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        const bool found = QCoro::waitFor(std::move(check));
        timer.stop();
        QVERIFY(!found);
        QVERIFY2(ticks > 0, "the check ran on the GUI thread");
    }

    // The saved copy of the user's own PDF message gives the flag once set-up's check answers.
    void savedPdfSetsTheFlag() {
        const QString path = vopa_test::sandboxDir() + QStringLiteral("/letter.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(datedOnPageTwo());
        f.close();
        // The text is empty, so the flag can come only from the document.
        const ChatMessagePtr m = message(QStringLiteral("5548"), QString());
        m->attacheddocuments << attachment(QStringLiteral("DOCUMENT"), QStringLiteral("https://127.0.0.1/getfile?type=attachment&code=x"),
                                           QStringLiteral("pdf"), QStringLiteral("letter.pdf"));
        m->cachedFilePath = path;
        bubble(m);
        // The PDF check answers after bubble() has returned, so the flag has to be waited for
        // here.
        QVERIFY(vopa_test::waitUntil([&] { return m->hasSchedule.has_value(); }));
        QCOMPARE(*m->hasSchedule, true);
    }

    // What reaches the AI service for each kind of message.
    void request_data() {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<bool>("links");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("image");
        QTest::newRow("text") << 0 << false << QStringLiteral("gpt-4o-mini") << QString();
        QTest::newRow("pictures: the first one's public address")
            << 2 << false << QStringLiteral("gpt-4o") << QStringLiteral("https://127.0.0.1/images/chat/pic0.jpg");
        // Kept as it stands: pictures choose the mode, the previews give the addresses.
        QTest::newRow("pictures and previews") << 1 << true << QStringLiteral("gpt-4o")
                                               << QStringLiteral("https://school.example.org/notice/1");
    }
    void request() {
        QFETCH(int, pictures);
        QFETCH(bool, links);
        QFETCH(QString, model);
        QFETCH(QString, image);
        static int next = 5549;
        const ChatMessagePtr m = message(QString::number(next++), kDated);
        // The file address carries a code and the name is separate. The expected address ends in
        // pic0.jpg, so it is built from the name, and the second picture must not be sent.
        for (int i = 0; i < pictures; ++i)
            m->attachedimages << attachment(QStringLiteral("IMAGE"), QStringLiteral("https://127.0.0.1/getimage?code=p%1").arg(i),
                                            QStringLiteral("jpg"), QStringLiteral("pic%1.jpg").arg(i));
        if (links)
            m->linkdatas << Json{{"title", "공지"}, {"url", "https://school.example.org/notice/1"}};
        // The empty list just brings the extraction to an end; this test looks at the request
        // alone.
        fake.script(ChatCompletionReply::array(QStringLiteral("[]")));
        extract(bubble(m));
        QCOMPARE(fake.requests().size(), 1);
        const vts::HttpRequest& r = fake.requests().first();
        QCOMPARE(r.header("authorization"), "Bearer " + kKey.toUtf8());
        QCOMPARE(str(r.json["model"]), model);
        // The second chat message holds the user's parts. An image, if there is one, comes first
        // and the text is last, so a text message has one part and a picture message two.
        const Json& parts = r.json["messages"][1]["content"];
        QCOMPARE(parts.size(), image.isEmpty() ? size_t(1) : size_t(2));
        if (!image.isEmpty())
            QCOMPARE(str(parts[0]["image_url"]["url"]), image);
        // The writing time is the message's, in local time.
        QVERIFY(str(parts.back()["text"]).contains(QStringLiteral("- Writing time: 2026-03-02T10:15:00")));
        QVERIFY(str(parts.back()["text"]).contains(kDated));
        QVERIFY(!m->isProcessing);
    }

    // How replies are read, and what the message keeps.
    void replies_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("notice");
        const QString none;
        const QString notFound = QStringLiteral("메시지에서 스케쥴정보를 찾지 못했습니다.");
        const QString failed = QStringLiteral("스케쥴정보를 가져오지 못했습니다. 잠시 후 다시 시도해주세요.");
        QTest::newRow("prose around the list") << "prose" << kTwo << 1 << 2 << none;
        QTest::newRow("an item without a start is skipped")
            << "array" << R"([{"title":"총회","start":"2026-03-05T14:00:00"},{"title":"시간 없음"}])" << 1 << 1 << none;
        // A reply that is not a list says nothing about the message: the flag stays yes, no notice
        // appears and the candidate chip remains for another try.
        QTest::newRow("no list at all") << "array" << "일정이 없습니다." << 1 << 0 << none;
        QTest::newRow("an object") << "array" << R"({"title":"총회"})" << 1 << 0 << none;
        // An empty list is a real answer: the flag turns to no, the candidate chip goes and the
        // user is told.
        QTest::newRow("an empty list") << "array" << "[]" << 0 << 0 << notFound;
        QTest::newRow("the empty events object") << "events" << "" << 0 << 0 << notFound;
        // A failed request leaves the flag at yes, so the user can try again, and the notice
        // speaks of a failure and not of a missing schedule.
        QTest::newRow("an error status") << "error" << "server exploded" << 1 << 0 << failed;
        QTest::newRow("no answer within the abandon limit") << "silent" << "" << 1 << 0 << failed;
    }
    void replies() {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(int, flag);
        QFETCH(int, count);
        QFETCH(QString, notice);
        static int next = 5552;
        const ChatMessagePtr m = message(QString::number(next++), kDated);
        VopaChatBubble* b = bubble(m);
        QVERIFY(showing(candidate(b)));
        // Shortens the wait for the silent row, which would otherwise last until the regular
        // limit. init() removes the override.
        VopaTiming::setOverride("ai.abandon", 300);
        fake.script(kind == "prose"    ? ChatCompletionReply::prose(content)
                    : kind == "events" ? ChatCompletionReply::emptyEvents()
                    : kind == "error"  ? ChatCompletionReply::error(500, content)
                    : kind == "silent" ? ChatCompletionReply::silent()
                                       : ChatCompletionReply::array(content));
        // Noted before the extraction, since the counter runs on through all tests and only its
        // growth matters.
        const int refreshes = room->refreshes;
        extract(b);
        // Found schedules end with the room drawn again after their list.
        QCOMPARE(room->refreshes > refreshes, count > 0);
        QVERIFY(!m->isProcessing);
        QCOMPARE(m->hasSchedule.has_value() ? int(*m->hasSchedule) : -1, flag);
        QCOMPARE(int(m->vopaSchedule.size()), count);
        QCOMPARE(kept(m).isEmpty(), count == 0);
        QCOMPARE(showing(chip(b)), count > 0);
        // The candidate chip stays exactly when the flag is yes and nothing was found; with
        // schedules the other chip replaces it, and with the flag no both are gone.
        QCOMPARE(showing(candidate(b)), flag == 1 && count == 0);
        QLabel* snack = room->screen.findChild<QLabel*>(QStringLiteral("scheduleNotFoundSnack"));
        QCOMPARE(bool(snack), !notice.isEmpty());
        if (count > 0) {
            // Each schedule has to lead back to its message: the parent is the message's code, the
            // origin is the room's, both as numbers, and the owner is the current user.
            for (const VopaSchedulePtr& s : m->vopaSchedule) {
                QCOMPARE(*s->parentType, QStringLiteral("CHAT"));
                QCOMPARE(*s->parentCode, m->code.toLongLong());
                QCOMPARE(*s->originCode, kRoom.toLongLong());
                QCOMPARE(s->userCode, kMe);
            }
            QCOMPARE(chip(b)->countText(), QStringLiteral(" %1").arg(count));
            QVERIFY(logHas(QStringLiteral("✅ scheduleResult: ")));
        }
        if (!notice.isEmpty()) {
            QCOMPARE(snack->text(), notice);
            // The screen is 700 high, so this asks for a notice that starts within the top fifth.
            QVERIFY(snack->geometry().top() < 140);
            vopa_test::saveGrab(&room->screen, QStringLiteral("not_found_snack"));
            // The notice has to vanish without any action by the user.
            QVERIFY(vopa_test::waitUntil([&] { return !room->screen.findChild<QLabel*>(QStringLiteral("scheduleNotFoundSnack")); }, 3000));
        }
    }

    // The extracted schedules come back from the preference with a new record and a new bubble.
    void keptAcrossRestart() {
        const ChatMessagePtr m = message(QStringLiteral("5560"), kDated);
        fake.script(ChatCompletionReply::array(QString::fromUtf8(kTwo)));
        extract(bubble(m));
        QCOMPARE(m->vopaSchedule.size(), 2);
        qDeleteAll(made);
        made.clear();
        // A fresh record with the same room and code, so its schedules can come only from the
        // preference.
        const ChatMessagePtr again = message(QStringLiteral("5560"), kDated);
        VopaChatBubble* b = bubble(again);
        QVERIFY(showing(chip(b)));
        QCOMPARE(chip(b)->countText(), QStringLiteral(" 2"));
        QVERIFY(!showing(candidate(b)));
        // A second tap opens the list instead of asking again.
        extract(b);
        QCOMPARE(fake.requests().size(), 1);
        QVERIFY(logHas(QStringLiteral("일정 등록하기 프로세스...실행")));
        QVERIFY(!again->isProcessing);
    }

    // While the ring turns, taps and the menu do nothing.
    void tapsIgnoredWhileProcessing() {
        const ChatMessagePtr m = message(QStringLiteral("5561"), kDated);
        VopaChatBubble* b = bubble(m);
        // Set by hand to stand for a running extraction; the chips show it only after the
        // relayout.
        m->isProcessing = true;
        b->relayoutScheduleChips();
        QCOMPARE(candidate(b)->look(), Chip::Look::ring);
        QTest::mouseClick(candidate(b), Qt::LeftButton);
        extract(b, true);
        // Gives the event loop time to deliver a request that the tap might have started, before
        // the count is taken as zero.
        QTest::qWait(50);
        QCOMPARE(fake.requests().size(), 0);
        // A call that is turned away must leave the mark alone, since it belongs to the extraction
        // still running.
        QVERIFY(m->isProcessing);
        m->isProcessing = false;
        // A real tap on the chip asks once.
        fake.script(ChatCompletionReply::array(QStringLiteral("[]")));
        b->relayoutScheduleChips();
        QTest::mouseClick(candidate(b), Qt::LeftButton);
        // The tap starts the extraction without anything here to await it, so the test waits for
        // both the request and the cleared mark.
        QVERIFY(vopa_test::waitUntil([&] { return fake.requests().size() == 1 && !m->isProcessing; }));
    }

    // Without a key or an address no request goes out and the mark is cleared.
    void notConfigured_data() {
        QTest::addColumn<bool>("url");
        QTest::newRow("no key") << true;
        QTest::newRow("no address") << false;
    }
    void notConfigured() {
        QFETCH(bool, url);
        // Exactly one of the two is blank: with url true the address is set and the key is
        // missing, with false the other way round.
        configure(url ? fake.baseUrl() : QString(), url ? QString() : kKey);
        static int next = 5562;
        const ChatMessagePtr m = message(QString::number(next++), kDated);
        extract(bubble(m));
        QCOMPARE(fake.requests().size(), 0);
        QVERIFY(!m->isProcessing);
        // A missing configuration is no answer about the message, so the flag keeps its yes.
        QCOMPARE(m->hasSchedule, std::optional<bool>(true));
    }

    // A message with nothing to send: the dialog on the open room, the flag no.
    void nothingToSend() {
        // No text, no picture and a document that is not a PDF leave nothing to put into a
        // request.
        const ChatMessagePtr m = message(QStringLiteral("5564"), QString());
        m->attacheddocuments << attachment(QStringLiteral("DOCUMENT"), QStringLiteral("https://127.0.0.1/getfile?type=attachment&code=h"),
                                           QStringLiteral("hwp"), QStringLiteral("안내.hwp"));
        extract(bubble(m), true);
        QCOMPARE(fake.requests().size(), 0);
        QCOMPARE(m->hasSchedule, std::optional<bool>(false));
        VopaAlertDialog* dialog = nullptr;
        // The dialog may come up after extract() has returned, so the windows are searched until
        // it is visible. The lambda also leaves the pointer for the checks below.
        QVERIFY(vopa_test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if ((dialog = qobject_cast<VopaAlertDialog*>(w)) && dialog->isVisible())
                    return true;
            return false;
        }));
        QCOMPARE(dialog->titleText(), QStringLiteral("알림!"));
        QCOMPARE(dialog->bodyText(), QStringLiteral("메시지에서 스케쥴정보를 찾지 못했습니다."));
        QCOMPARE(dialog->actionButtons().size(), 1);
        QCOMPARE(dialog->actionButtons()[0]->text(), QStringLiteral("확인"));
        vopa_test::saveGrab(dialog, QStringLiteral("not_found_dialog"));
        // The extraction has already finished at this point, so it does not wait for this button.
        dialog->actionButtons()[0]->click();
        QVERIFY(vopa_test::waitUntil([&] { return !dialog->isVisible(); }));
    }

    // A PDF message: the server's text first, the local copy only without it, and none at all ends
    // with the flag no.
    void pdfDocument_data() {
        QTest::addColumn<bool>("serverText");
        QTest::addColumn<bool>("localText");
        QTest::addColumn<int>("requests");
        QTest::newRow("the server's text") << true << false << 1;
        QTest::newRow("the local copy's text") << false << true << 1;
        QTest::newRow("no text anywhere") << false << false << 0;
    }
    void pdfDocument() {
        QFETCH(bool, serverText);
        QFETCH(bool, localText);
        QFETCH(int, requests);
        // Raised while the file name is made, so the first row uses letter0.pdf with message code
        // 5565, one past the code of nothingToSend().
        static int next = 0;
        const QString code = QStringLiteral("letter%1.pdf").arg(next++);
        Json file = Json::object();
        file["code"] = code.toStdString();
        file["content_type"] = "application/pdf";
        // The file is on the server in every row, but holds a date only when the local copy is
        // meant to supply the text. Otherwise it is a document without text, so a hit can come
        // only from the server's extract.
        file["base64"] = (localText ? datedOnPageTwo() : makePdf({{}})).toBase64().toStdString();
        server.store().table("files").push_back(file);
        if (serverText)
            server.store().table("extracts").push_back(
                Json{{"code", code.toStdString()}, {"text", "  4월 1일 현장체험학습\n준비물: 도시락  "}});
        const ChatMessagePtr m = message(QString::number(5564 + next), QStringLiteral("첨부 확인 부탁드립니다"));
        // The extension is in capitals here and in small letters in savedPdfSetsTheFlag(); both
        // have to be taken as a PDF.
        m->attacheddocuments << attachment(QStringLiteral("DOCUMENT"),
                                           QStringLiteral("https://127.0.0.1:%1/getfile?type=attachment&code=%2").arg(server.apiPort()).arg(code),
                                           QStringLiteral("PDF"), code);
        fake.script(ChatCompletionReply::array(QStringLiteral("[]")));
        extract(bubble(m));
        QCOMPARE(int(fake.requests().size()), requests);
        // The server is asked for its text once in every row, also when it has none to give.
        QCOMPARE(server.api().requestsTo(QStringLiteral("/pdfextract")).size(), qsizetype(1));
        QVERIFY(!m->isProcessing);
        if (requests == 0) {
            QCOMPARE(m->hasSchedule, std::optional<bool>(false));
            QVERIFY(logHas(QStringLiteral("📅 PDF 파일 내용 중 스케쥴 정보 확인되지 않음.")));
        } else {
            const QString prompt = str(fake.requests().first().json["messages"][1]["content"].back()["text"]);
            // The lead text is the server's (empty without it), then the date lines of the document.
            QVERIFY(!prompt.contains(QStringLiteral("첨부 확인 부탁드립니다")));
            QVERIFY(prompt.contains(serverText ? QStringLiteral("4월 1일 현장체험학습") : QStringLiteral("3월 12일 오후 3시 독서 토론회")));
        }
        // init() clears only the AI fake's requests, so the count of one above would fail in the
        // next row without this.
        server.api().clearRequests();
    }

    // The chip's looks, for a person to see: the candidate's check and ring, the schedule chip's pill
    // (dark while one is ahead, light when all are past) and its ring over past schedules.
    void looks_data() {
        QTest::addColumn<bool>("past");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void looks() {
        QFETCH(bool, past);
        // One date on either side of the fake clock's 2 March, which makes the chip light or dark.
        const QString when = past ? QStringLiteral("2026-02-20T10:00:00") : QStringLiteral("2026-03-05T14:00:00");
        // A single arg() call replaces all three places that carry the same number.
        const QString three = QStringLiteral(R"([{"title":"a","start":"%1"},{"title":"b","start":"%1"},{"title":"c","start":"%1"}])").arg(when);
        QWidget page;
        page.setStyleSheet(QStringLiteral("background:#b9cfe6"));
        page.setFixedWidth(420);
        // The two rows start far enough apart, at 5568 and 5573, that their codes do not meet.
        int y = 0, code = past ? 5573 : 5568;
        struct Row { bool kept; bool processing; Chip::Look look; };
        const QList<Row> rows = past ? QList<Row>{{true, false, Chip::Look::pill}, {true, true, Chip::Look::ring}}
                                     : QList<Row>{{false, false, Chip::Look::check}, {false, true, Chip::Look::ring},
                                                  {true, false, Chip::Look::pill}};
        for (const Row& row : rows) {
            const ChatMessagePtr m = message(QString::number(code++), kDated);
            if (row.kept)
                setVopaPreferString(QStringLiteral("chat_TempVopaSchedule"), m->roomcode, m->code, three);
            auto* b = bubble(m);
            // Moving a widget to another parent hides it, so it is shown again once it has its
            // place below.
            b->setParent(&page);
            // Changed after the set-up, so the chips follow only with the relayout on the next
            // line.
            m->isProcessing = row.processing;
            b->relayoutScheduleChips();
            Chip* c = row.kept ? chip(b) : candidate(b);
            QVERIFY(showing(c));
            QCOMPARE(c->look(), row.look);
            QCOMPARE(c->light(), past);
            b->setGeometry(0, y, 420, b->heightForWidth(420));
            b->show();
            // The next bubble starts where this one ends, and the final sum becomes the height of
            // the page.
            y += b->heightForWidth(420);
        }
        page.resize(420, y);
        page.show();
        QTest::qWait(20);
        vopa_test::saveGrab(&page, past ? QStringLiteral("chips_light") : QStringLiteral("chips_dark"));
        for (QWidget* b : std::as_const(made))
            if (b->parent() == &page)
                if (auto* bb = qobject_cast<VopaChatBubble*>(b))
                    bb->state().inputs().message->isProcessing = false;
        // The page now owns these bubbles and is destroyed when the test returns. Deleting them
        // and emptying the list first keeps cleanup() from deleting them a second time.
        qDeleteAll(made);
        made.clear();
    }
};

// The test class is declared in a source file, so the generated meta-object code is included right
// below; without it the class would not link.
VOPA_TEST_MAIN(TestChatBubbleSchedule)
#include "tst_vopa_chat_bubble_schedule.moc"
