/*
 * Drives BoxSketchPainter and its two pickers with synthetic mouse, wheel and dialog input, then
 * checks the outcome in the widgets, on disk and in the requests a loopback TestServer recorded.
 * initTestCase adds a box with two responses to the server's tables and keeps a snapshot of the
 * whole store. init reloads that snapshot before each test, empties the request log and resets the
 * shared providers, so request counts and sketches belong to one test. Tests that save go through
 * drawAndSave, which draws, starts the save coroutine, answers its question and waits for the end.
 * Who is signed in when the save runs decides whose sketch entry is written and whether a notice
 * goes out.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_app_lifecycle.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "platform/widgets/vopa_free_hand_canvas_view.h"
#include "testserver/routes/transfer_routes.h"
#include "testserver/test_server.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/desktop_main/box/box_painting_view.h"
#include "views/desktop_main/box/colorAndDrawModeSelector.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWheelEvent>
#include <QPushButton>
#include <QToolButton>

// The sketch painter over a captured page: its tools, pickers and pointer rules, and its save against
// the loopback server (group 1800: the sender 4200, the receivers 4201 and 4202, box 9511 with the
// responses 9612 and 9613).
namespace {

using Json = nlohmann::ordered_json;

// Gives a JSON string without its quotes and any other value as its JSON text, so the code "9612"
// matches whether a row holds it as text or as a number. A null comes back as the word null.
QString str(const Json& v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump()); }

// The stroke passes through its midpoint, so the canvas sees real movement between press and
// release: (20,20) to (120,90) goes by way of (70,55). The 5 is the delay in milliseconds before
// each move. With no tool active the same gesture serves as a pan.
void drawStroke(QWidget* canvas, QPoint from, QPoint to) {
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, (from + to) / 2, 5);
    QTest::mouseMove(canvas, to, 5);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
}

// Answers the save dialog with a path of the test's choosing.
class RecordingFileHost : public VopaFileHost {
public:
    // Finishes without suspending, so the save flow goes straight on with the prepared answer. The
    // title and the suggested name are kept joined by a bar for the test to compare.
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName, QString) override {
        asked << title + QLatin1Char('|') + suggestedName;
        co_return answer;
    }
    // These three report success and do nothing else, so a save cannot start an outside program
    // during the run.
    bool openFile(const QString&) override { return true; }
    bool revealFile(const QString&) override { return true; }
    bool shareFile(const QString&, const QString&, const QString&, const QString&) override { return true; }
    QStringList asked;
    // Empty means the dialog was cancelled. init() resets it, so a test that wants a copy written
    // sets the path itself.
    std::optional<QString> answer;
};

// Presses the button of the question that shows up.
bool answerQuestion(const QString& text, const QString& label) {
    // The question is opened from a coroutine, so it may appear some event-loop turns after the
    // call that caused it. Five seconds without one counts as a failure.
    if (!QTest::qWaitFor([] { return !openVopaAlerts().isEmpty(); }, 5000))
        return false;
    // Takes the first open alert. One left over from an earlier step would be answered in place of
    // the expected one.
    QDialog* alert = openVopaAlerts().first();
    const QList<QLabel*> labels = alert->findChildren<QLabel*>();
    // The text is compared before the click, because the click may close the dialog and take its
    // labels with it.
    const bool asked = std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
    for (QPushButton* b : alert->findChildren<QPushButton*>())
        if (b->text() == label) {
            // The button is pressed even when the text was wrong, so the waiting coroutine can
            // still finish; the false result then fails the caller's check.
            b->click();
            return asked;
        }
    // No button carries that label, so the alert is still open when this returns.
    return false;
}

} // namespace

// The server, its snapshot and the file host live as long as the test object, while store and c
// refer to process-wide providers that outlast each test. That is why init() has to put those back
// by hand.
class TestBoxPaintingView : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // The whole server store as it stands at the end of initTestCase. Whatever a test makes the
    // server record is dropped when init() loads this again.
    Json pristine;
    // The client's box state, which is separate from server.store(); the save tests look at both
    // sides.
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    RecordingFileHost files;
    BoxMainPtr box;

    // Finds a row by comparing codes as text and returns a pointer into the live table, so writes
    // through it change the server's data. Use the pointer before the table grows or is reloaded,
    // since either can move the rows. The callers dereference the result directly, so the code
    // they ask for has to be in the fixture.
    Json* row(const char* table, const char* key, const QString& code) {
        for (Json& r : server.store().table(table))
            if (str(r.value(key, Json())) == code)
                return &r;
        // A row without the key reads as null, which does not match a numeric code, so it is
        // passed over.
        return nullptr;
    }

    // Puts a new current user of group 1800 into the client's state without a request to the
    // server. It may be called in the middle of a test to change sides, as sketchEntryRules does.
    void signIn(const char* code) {
        User me = User::placeholder();
        me.userCode = QLatin1String(code);
        me.groupCode = QStringLiteral("1800");
        me.userName = QStringLiteral("사용자") + QLatin1String(code);
        c.currentUser = std::make_shared<User>(me);
    }

    // Builds the client's own object from the server's row. A save therefore has to update two
    // things, this object and the row, and sketchEntryRules checks each of them.
    BoxUserResponsePtr response(const char* rescode) {
        auto r = std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(*row("responses", "rescode", rescode)));
        return r;
    }

    // Draws one stroke and saves; the copy question is answered `keep`.
    void drawAndSave(BoxSketchPainter& painter, const QString& keep = QStringLiteral("No")) {
        // The stroke has to come first: with nothing drawn the save button is grey.
        drawStroke(painter.canvas(), QPoint(20, 20), QPoint(120, 90));
        // The task runs up to its first suspension here and goes on inside the event loops that
        // the next two waits spin. The handle is kept so that its end can be awaited below.
        auto saving = painter.onSave_Painting();
        // A failed check in this helper leaves the helper alone, not the test that called it; the
        // test function is marked as failed but its remaining lines still run.
        QVERIFY(answerQuestion(QStringLiteral("스케치한 페이지를 디스크에 저장할까요?"), keep));
        if (!QTest::qWaitFor([&] { return !painter.isSaving(); }, 10000))
            QFAIL(qPrintable(debug_reports.join(QLatin1Char('\n')).left(3000)));
        // isSaving() turning false need not be the coroutine's last step. Waiting for the task
        // itself lets it finish before the caller's painter is destroyed.
        QCoro::waitFor(std::move(saving));
    }

    // The log is emptied by init(), so sizes taken from this list count one test's requests.
    QList<vts::HttpRequest> requests(const char* path) { return server.api().requestsTo(QLatin1String(path)); }

private slots:
    void initTestCase() {
        // tzset() makes the C library read the new zone, so local times do not depend on the
        // machine that runs the test.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        QVERIFY(server.start());
        // The sketching school, made from the demo's box message.
        Json& boxes = server.store().table("boxes");
        // A full copy, taken before push_back, which may move the table's rows. Changing its codes
        // leaves box 9502 as it was.
        Json made = *row("boxes", "boxcode", "9502");
        made["boxcode"] = "9511";
        made["groupcode"] = "1800";
        made["usercode"] = "4200";
        made["title"] = "수행평가 학습지";
        // The properties are JSON text held inside a JSON string, hence the escaped quotes. The
        // receivers listed here are the users of the two responses made below.
        made["properties"] = "{\"receivers\":{\"groupcode\":\"1800\",\"boxcode\":\"9511\",\"userlist\":[\"4201\",\"4202\"],"
                             "\"roomlist\":[]},\"approvalsequence\":{\"hasapproval\":false,\"approvalseq\":[],\"forwardseq\":[]}}";
        boxes.push_back(made);
        Json& responses = server.store().table("responses");
        for (const char* code : {"9612", "9613"}) {
            Json r = *row("responses", "rescode", "9602");
            r["rescode"] = code;
            r["groupcode"] = "1800";
            r["sendercode"] = "4200";
            r["boxcode"] = "9511";
            // Wrapping the code in a QByteArray compares the characters; comparing the two char
            // pointers would compare addresses. So 9612 goes to 4201 and 9613 to 4202.
            r["usercode"] = QByteArray(code) == "9612" ? "4201" : "4202";
            responses.push_back(r);
        }
        // Taken after the rows were added. An earlier snapshot would lose box 9511 at the first
        // init().
        pristine = server.store().data();
        // The client needs the test server's CA file before it opens its first TLS connection.
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        // Both ports are asked of the running server, so the settings are filled in after start().
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        // The host is installed by address and belongs to this object, so cleanupTestCase takes it
        // out again before the object goes.
        VopaFileHost::install(&files);
    }
    void cleanupTestCase() {
        VopaFileHost::install(nullptr);
        QTest::qWait(700); // the last "준비 중···" snack goes
    }

    void init() {
        // The snapshot is loaded before anything else because the box further down is read from
        // the server's table.
        server.store().loadJson(pristine);
        server.api().clearRequests();
        // The reset precedes signIn() and the user pool, which both write into the state it
        // resets.
        c.resetToInitialState();
        signIn("4200");
        // The account with code 1 is the one senderNotice expects as the author of the notice, so
        // it has to be in the pool.
        User support = User::placeholder();
        support.userCode = QStringLiteral("1");
        support.groupCode = QStringLiteral("1800");
        support.userName = QStringLiteral("보파지기");
        c.userPool = {std::make_shared<User>(support)};
        box = std::make_shared<BoxMain>(*BoxMain::fromJson(*row("boxes", "boxcode", "9511")));
        // The pool and the open document share one BoxMain object, so a change made through one is
        // seen through the other.
        store.userBoxPool = {box};
        store.boxDocument = box;
        // Without a background the sketch of page 1 comes out at 256 by 256, which
        // saveUploadsRecordsAndShows relies on.
        BOX_PAINTING_PROVIDER::instance().setBackgroundImage(std::nullopt);
        // A file left by an earlier test would satisfy an existence check although the save under
        // test wrote nothing.
        for (int page : {1, 3})
            QFile::remove(BoxSketchPainter::sketchFilePath(page));
        files.asked.clear();
        files.answer.reset();
        DEBUGFLAG = true;
    }

    // ---- pickers

    void colorPickerRings_data() {
        QTest::addColumn<QColor>("current");
        QTest::addColumn<int>("ringed");
        // The index -1 stands for no ring: the painter's starting red is not one of the picker's
        // discs.
        QTest::newRow("painter red is none of them") << QColor::fromRgba(0xFFFF0000) << -1;
        QTest::newRow("black") << QColor::fromRgba(0xFF000000) << 0;
        QTest::newRow("blue") << QColor::fromRgba(0xFF2196F3) << 4;
        QTest::newRow("white") << QColor(Qt::white) << 5;
    }
    void colorPickerRings() {
        QFETCH(QColor, current);
        QFETCH(int, ringed);
        QList<QColor> chosen;
        // The list is declared before the picker, so the reference held by the callback stays
        // valid for the picker's whole life.
        ColorAndDrawingModeSelector picker([&](QColor col) { chosen << col; }, current);
        QCOMPARE(picker.width(), 240);
        QCOMPARE(picker.ringedIndex(), ringed);
        // Disc 2 is clicked whatever colour is current. The callback has to fire exactly once,
        // with that disc's amber and not with the ringed colour.
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.discRect(2).center().toPoint());
        QCOMPARE(chosen, QList<QColor>{QColor::fromRgba(0xFFFFC107)});
    }

    void widthPickerRingsAndButtons_data() {
        QTest::addColumn<double>("current");
        QTest::addColumn<int>("ringed");
        QTest::newRow("2.5 rings the second") << 2.5 << 1;
        QTest::newRow("15") << 15.0 << 4;
        // A width has to match a button exactly to be ringed; 3 is close to 2.5 and still gives
        // -1.
        QTest::newRow("3 rings none") << 3.0 << -1;
    }
    void widthPickerRingsAndButtons() {
        QFETCH(double, current);
        QFETCH(int, ringed);
        QStringList calls;
        // Built with the width, redo and undo callbacks and the width, in this order.
        StrokeWidthSelector picker([&](double w) { calls << QString::number(w); }, [&] { calls << "redo"; },
                                   [&] { calls << "undo"; }, current);
        QCOMPARE(picker.width(), 280);
        QCOMPARE(picker.ringedIndex(), ringed);
        // Buttons 0 and 3 report widths 1 and 10. Undo is clicked before redo, the reverse of the
        // constructor's order, so two swapped callbacks would show up in the list.
        for (int i : {0, 3, StrokeWidthSelector::kUndoButton, StrokeWidthSelector::kRedoButton})
            QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.buttonRect(i).center().toPoint());
        QCOMPARE(calls, (QStringList{"1", "10", "undo", "redo"}));
        // The ring is drawn white on the current button only.
        const QImage shot = picker.grab().toImage();
        for (int i = 0; i < 5; ++i) {
            const QRectF b = picker.buttonRect(i);
            // Samples one pixel on the ring, to the right of the dot. For the width 15 that is (15
            // + 5) / 2 = 10 pixels from the centre. A lightness above 200 is taken as the white
            // ring, and it has to appear on the expected button and on no other.
            const QColor edge = shot.pixelColor(QPoint(int(b.center().x() + (StrokeWidthSelector::widths()[i] + 5) / 2), int(b.center().y())));
            QCOMPARE(edge.lightness() > 200, i == ringed);
        }
    }

    // ---- the painter

    void initialStateAndPickerPlace_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("place");
        // The three window widths cover the three layouts: pickers in the top bar at 800, none at
        // 640 and floating over the canvas at 600.
        QTest::newRow("800: in the bar") << 800 << int(BoxSketchPainter::PickerPlace::topBar);
        QTest::newRow("640: none") << 640 << int(BoxSketchPainter::PickerPlace::none);
        QTest::newRow("600: floating") << 600 << int(BoxSketchPainter::PickerPlace::floating);
    }
    void initialStateAndPickerPlace() {
        QFETCH(int, width);
        QFETCH(int, place);
        QImage page(1280, 1810, QImage::Format_ARGB32);
        page.fill(Qt::white);
        {
            // The inner block ends this painter before the image is handed to the provider, so
            // nobody receives a page that is still being painted.
            QPainter p(&page);
            p.setPen(QPen(Qt::black, 6));
            p.setFont(QFont(QStringLiteral("NanumGothic"), 60));
            p.drawText(QRect(0, 100, 1280, 200), Qt::AlignCenter, QStringLiteral("수행평가 학습지 3쪽"));
            for (int y = 400; y < 1700; y += 120)
                p.drawLine(120, y, 1160, y);
        }
        BOX_PAINTING_PROVIDER::instance().setBackgroundImage(page);
        // Set before the painter is built, because the floating colour picker exists only while
        // painting mode is on, as the block further down shows.
        store.setPaintingModeFlag(true);
        BoxSketchPainter painter(3, response("9612"));
        painter.resize(width, 700);
        painter.show();
        // Positions are read below, so the window has to be shown and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&painter));
        VopaFreeHandController& ctl = painter.controller();
        QCOMPARE(ctl.freeStyleMode(), VopaFreeStyleMode::draw);
        QCOMPARE(ctl.freeStyleColor().rgba(), 0xFFFF0000u);
        QCOMPARE(ctl.freeStyleStrokeWidth(), 2.5);
        QCOMPARE(ctl.minScale(), 1.0);
        QCOMPARE(ctl.maxScale(), 20.0);
        QCOMPARE(int(painter.pickerPlace()), place);
        // The pickers come as a pair: both exist or neither does.
        QCOMPARE(painter.widthPicker() != nullptr, place != int(BoxSketchPainter::PickerPlace::none));
        QCOMPARE(painter.colorPicker() != nullptr, place != int(BoxSketchPainter::PickerPlace::none));
        if (place == int(BoxSketchPainter::PickerPlace::floating)) {
            // QRect's right edge is left + width - 1. A 5 pixel margin in a window 600 wide
            // therefore puts the corner at x = 594, and the bottom edge at 700 - 5 - 1 = 694.
            QCOMPARE(painter.widthPicker()->geometry().topRight(), QPoint(width - 5 - 1, painter.canvas()->geometry().top() + 5));
            QCOMPARE(painter.colorPicker()->geometry().bottomRight(), QPoint(width - 5 - 1, 700 - 5 - 1));
            // Turning the mode off removes the floating colour picker and turning it on brings a
            // new one. It is switched back on so that the ring check near the end still finds a
            // picker.
            store.setPaintingModeFlag(false);
            QVERIFY(!painter.colorPicker());
            store.setPaintingModeFlag(true);
        }
        // Nothing drawn: erase, clear and save are grey.
        for (const char* name : {"sketchErase", "sketchClear", "sketchSave"})
            QCOMPARE(painter.toolButton(name)->property("tint").toString(), QStringLiteral("#ffe0e0e0"));
        QCOMPARE(painter.toolButton("sketchDraw")->property("tint").toString(), QStringLiteral("#ff6ea9e6"));
        // Strokes are measured from the corner of the drawing area, not of the widget, so they
        // land on the page at each window width.
        const QPoint origin = painter.canvas()->canvasRect().topLeft().toPoint();
        drawStroke(painter.canvas(), origin + QPoint(60, 80), origin + QPoint(300, 200));
        // The colour is changed through the controller and the width through the painter. The
        // pickers have to follow both ways: blue is ring 4 and width 10 is ring 3.
        painter.controller().setFreeStyleColor(QColor::fromRgba(0xFF2196F3));
        painter.setFreeStyleStrokeWidth(10);
        drawStroke(painter.canvas(), origin + QPoint(80, 260), origin + QPoint(420, 240));
        QCOMPARE(painter.controller().drawables().size(), 2);
        QCOMPARE(painter.toolButton("sketchSave")->property("tint").toString(), QStringLiteral("#ff000000"));
        // At 640 there are no pickers to ask, so the pointer is tested first.
        if (painter.colorPicker()) {
            QCOMPARE(painter.colorPicker()->ringedIndex(), 4);
            QCOMPARE(painter.widthPicker()->ringedIndex(), 3);
        }
        vopa_test::saveGrab(&painter, QStringLiteral("sketch_%1").arg(width));
    }

    // Draw and erase toggle; the wheel zooms within 1 to 20; without a mode a drag pans; "resumed"
    // puts draw back; the clear question clears as one undoable step.
    void toolsPanZoomAndResume() {
        // Declared before the painter and therefore destroyed after it. The global instance is set
        // back to null at the end because it points at this local.
        VopaFakeAppLifecycle lifecycle;
        VopaAppLifecycle::setInstance(&lifecycle);
        BoxSketchPainter painter(1, nullptr);
        painter.resize(800, 600);
        painter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&painter));
        VopaFreeHandController& ctl = painter.controller();
        // One click moves from draw to erase, and a second click on the active tool leaves no tool
        // at all.
        QTest::mouseClick(painter.toolButton("sketchErase"), Qt::LeftButton);
        QCOMPARE(ctl.freeStyleMode(), VopaFreeStyleMode::erase);
        QTest::mouseClick(painter.toolButton("sketchErase"), Qt::LeftButton);
        QCOMPARE(ctl.freeStyleMode(), VopaFreeStyleMode::none);
        // With no tool the drag from x = 100 to x = 160 moves the page by 60 and leaves no stroke.
        drawStroke(painter.canvas(), QPoint(100, 100), QPoint(160, 130));
        QVERIFY(ctl.drawables().isEmpty());
        QCOMPARE(ctl.transformation().dx(), 60.0);
        // An angle delta of 12000 is a hundred wheel notches of 120, far more than the zoom range
        // takes, so the scale has to stop at the maximum of 20.
        QWheelEvent wheel(QPointF(200, 200), painter.canvas()->mapToGlobal(QPointF(200, 200)), {}, QPoint(0, 12000),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(painter.canvas(), &wheel);
        QCOMPARE(ctl.transformation().m11(), 20.0);
        // Back to no pan and no zoom, so the later stroke's coordinates mean what they say.
        ctl.setTransformation(QTransform());
        // Erase is chosen first so that the return to draw can be seen as the work of the resumed
        // report.
        QTest::mouseClick(painter.toolButton("sketchErase"), Qt::LeftButton);
        lifecycle.report(VopaAppLifecycleState::resumed);
        QCOMPARE(ctl.freeStyleMode(), VopaFreeStyleMode::draw);
        drawStroke(painter.canvas(), QPoint(100, 100), QPoint(200, 140));
        QCOMPARE(ctl.drawables().size(), 1);
        // The call returns while its question is still open, which lets the next line answer it.
        // No has to keep the stroke and Yes has to remove it.
        painter.clearAll();
        QVERIFY(answerQuestion(QStringLiteral("모두 삭제하고 다시 그리시겠어요?"), QStringLiteral("No")));
        QCOMPARE(ctl.drawables().size(), 1);
        painter.clearAll();
        QVERIFY(answerQuestion(QStringLiteral("모두 삭제하고 다시 그리시겠어요?"), QStringLiteral("Yes")));
        QVERIFY(ctl.drawables().isEmpty());
        painter.undo();
        QCOMPARE(ctl.drawables().size(), 1);
        VopaAppLifecycle::setInstance(nullptr);
        // Closing the painter switches the painting mode off without a notice.
        store.setPaintingModeFlag(true);
    }

    void disposeEndsPaintingMode() {
        store.setPaintingModeFlag(true);
        // The spy starts after the flag was switched on, so that switch is not counted. The scope
        // below destroys the painter at once, and its destructor has to clear the flag without
        // emitting changed.
        QSignalSpy notices(&store, &BOX_INTERFACE_PROVIDER::changed);
        { BoxSketchPainter painter(1, nullptr); }
        QVERIFY(!store.setPaintingMode());
        QCOMPARE(notices.size(), 0);
    }

    // Page 1 without a background: a 256 by 256 PNG in the application's folder; the upload's fields
    // and the sketch update as the server got them; the response and the store show the new sketch.
    void saveUploadsRecordsAndShows() {
        // User 4201 is the one who owns response 9612, so this is a responder sketching on their
        // own answer.
        signIn("4201");
        BoxUserResponsePtr mine = response("9612");
        BoxSketchPainter painter(1, mine);
        painter.resize(800, 600);
        painter.show();
        drawAndSave(painter);
        const QString path = BoxSketchPainter::sketchFilePath(1);
        QCOMPARE(painter.writtenFile(), path);
        QVERIFY(path.endsWith(QLatin1String("/ZORQ_BOX_SKETCH_1.png")));
        QVERIFY(!path.startsWith(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/ZORQ"));
        QCOMPARE(QImage(path).size(), QSize(256, 256));

        const QList<vts::HttpRequest> uploads = requests("/upload_multiple_content");
        QCOMPARE(uploads.size(), 1);
        const QList<vts::MultipartPart> parts = vts::parseMultipart(uploads[0]);
        // Returns the body of the first part with that name and an empty text when there is none,
        // so a missing field shows as a failed comparison.
        const auto part = [&](const char* name) {
            for (const vts::MultipartPart& p : parts)
                if (p.name == QLatin1String(name))
                    return QString::fromUtf8(p.body);
            return QString();
        };
        QCOMPARE(part("type"), QStringLiteral("box"));
        QCOMPARE(part("content_type"), QStringLiteral("IMAGE"));
        // The form field carries JSON text: an array with one object for the one uploaded file.
        const Json data = Json::parse(part("content_data").toStdString());
        QCOMPARE(data.size(), size_t(1));
        QStringList keys;
        for (auto it = data[0].begin(); it != data[0].end(); ++it)
            keys << QString::fromStdString(it.key());
        // The order of the keys is compared too. That works because ordered_json keeps them as
        // they were sent, where the default nlohmann type would sort them.
        QCOMPARE(keys, (QStringList{"content_type", "msgcode", "usercode", "userinfomation", "index", "fileindex", "file",
                                    "thumb_w128", "thumb_w256", "infomation", "time"}));
        const Json& info = data[0]["infomation"];
        QCOMPARE(str(info["tag"]), QStringLiteral("boxsketch"));
        QCOMPARE(str(info["extension"]), QStringLiteral("PNG"));
        QCOMPARE(str(info["filename"]), QStringLiteral("ZORQ_BOX_SKETCH_1.png"));
        QVERIFY(info["imagesize"] == Json::array({256, 256}));
        QCOMPARE(info["filesize"].get<qint64>(), QFileInfo(path).size());
        QCOMPARE(str(data[0]["usercode"]), QStringLiteral("4201"));

        const QList<vts::HttpRequest> updates = requests("/updateuserboxresponses");
        QCOMPARE(updates.size(), 1);
        // str() passes JSON text through and writes an array out as text, so the parse works for
        // either form of the sketch field.
        const Json sent = Json::parse(str(updates[0].json[0]["res"]["sketch"]).toStdString());
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(str(sent[0]["usercode"]), QStringLiteral("4201"));
        const Json& image = sent[0]["content_data"][0];
        // Compared as a number; a page index sent as the text "1" would fail here.
        QVERIFY(image["pageindex"] == Json(1));
        QCOMPARE(str(image["content_type"]), QStringLiteral("IMAGE"));
        QCOMPARE(str(image["extension"]), QStringLiteral("PNG"));
        QVERIFY(str(image["filename"]).endsWith(QLatin1String(".png")));
        QCOMPARE(mine->sketch->size(), size_t(1));
        QCOMPARE(store.sketches.size(), 1);
        QCOMPARE(str(store.sketches[0]["usercode"]), QStringLiteral("4201"));
        // The responder sketched their own answer: no notice.
        QTest::qWait(200);
        // A request that must not come cannot be waited for, hence the fixed pause before this
        // check.
        QVERIFY(requests("/setchatonly").isEmpty());
    }

    // The same page twice replaces its image and its file, another page is appended to the same
    // entry, another user gets an entry of their own.
    void sketchEntryRules() {
        BoxUserResponsePtr answer = response("9613");
        signIn("4202");
        // Saves page 3, page 3 again, then page 1, with a new painter in each round, so what
        // carries over is the response, the store and the files. The second save takes the first
        // one's place and page 1 is appended, which gives 3, 1.
        for (int page : {3, 3, 1}) {
            BoxSketchPainter painter(page, answer);
            painter.resize(800, 600);
            painter.show();
            drawAndSave(painter);
        }
        QCOMPARE(answer->sketch->size(), size_t(1));
        QStringList pages;
        for (const Json& image : (*answer->sketch)[0]["content_data"])
            pages << str(image["pageindex"]);
        QCOMPARE(pages, (QStringList{"3", "1"}));
        // One file per page number, so three saves leave two files. QDir sorts them by name, which
        // puts page 1 first although it was saved last.
        QDir folder(QFileInfo(BoxSketchPainter::sketchFilePath(3)).absolutePath());
        QCOMPARE(folder.entryList({QStringLiteral("ZORQ_BOX_SKETCH_*")}, QDir::Files),
                 (QStringList{"ZORQ_BOX_SKETCH_1.png", "ZORQ_BOX_SKETCH_3.png"}));

        // From here the box's sender sketches on the same answer. Their entry goes behind the
        // receiver's, at index 1.
        signIn("4200");
        BoxSketchPainter painter(3, answer);
        painter.resize(800, 600);
        painter.show();
        drawAndSave(painter);
        QCOMPARE(answer->sketch->size(), size_t(2));
        QCOMPARE(str((*answer->sketch)[1]["usercode"]), QStringLiteral("4200"));
        QCOMPARE(store.sketches.size(), 2); // both users sketched page 3
        // Looked up after the save, so this is the row as the server stored it and not the
        // client's copy.
        const Json* onServer = row("responses", "rescode", "9613");
        QCOMPARE((*onServer)["sketch"].size(), size_t(2));
        // The sender's save told the receiver; the receiver's own three did not.
        QTRY_COMPARE(requests("/setchatonly").size(), 1);
        QCOMPARE(requests("/setchatonly").first().formValue("message"),
                 QStringLiteral("첨삭 스케치가 등록되었습니다.\n 페이지:3 수행평가 학습지"));
    }

    // The sender sketching a receiver's answer: the support account tells the receiver, without a
    // page number on page 1 and with it from page 2. "ok" on the copy question saves a copy.
    void senderNotice_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("text");
        QTest::newRow("page 1") << 1 << QStringLiteral("첨삭 스케치가 등록되었습니다.\n 수행평가 학습지");
        QTest::newRow("page 2") << 2 << QStringLiteral("첨삭 스케치가 등록되었습니다.\n 페이지:2 수행평가 학습지");
    }
    void senderNotice() {
        QFETCH(int, page);
        QFETCH(QString, text);
        const QString copy = vopa_test::sandboxDir() + QStringLiteral("/copy.png");
        // Gives the save dialog a path. With the other tests' answer of No to the copy question no
        // path is needed.
        files.answer = copy;
        BoxSketchPainter painter(page, response("9612"));
        painter.resize(800, 600);
        painter.show();
        drawAndSave(painter, QStringLiteral("OK"));
        // Polled, since the notice may reach the server after the save itself has ended.
        QTRY_COMPARE(requests("/setchatonly").size(), 1);
        const vts::HttpRequest post = requests("/setchatonly").first();
        QCOMPARE(post.formValue("usercode"), QStringLiteral("1"));
        QCOMPARE(post.formValue("message"), text);
        QCOMPARE(post.formValue("boxcode"), QStringLiteral("9511"));
        QCOMPARE(files.asked.size(), 1);
        // The start and the end of the suggested name are fixed; what stands between the brackets
        // is left open.
        QVERIFY(files.asked[0].startsWith(QStringLiteral("스케치 저장하기:|수행평가 학습지_[")));
        QVERIFY(files.asked[0].endsWith(QStringLiteral("].png")));
        // The copy has to be as large as the sketch file that was written for the upload.
        QCOMPARE(QFile(copy).size(), QFileInfo(painter.writtenFile()).size());
    }

    // A failed upload changes no sketch and sends nothing, says so, and still offers the copy.
    void failedUpload() {
        // The server now answers uploads with 500 until the faults are cleared.
        vts::HttpFault broken;
        broken.status = 500;
        server.api().injectFault(QStringLiteral("/upload_multiple_content"), broken);
        BoxUserResponsePtr answer = response("9612");
        BoxSketchPainter painter(1, answer);
        painter.resize(800, 600);
        painter.show();
        // The helper waits for the copy question, so this line fails if a failed upload ends the
        // flow before asking.
        drawAndSave(painter);
        QVERIFY(answer->sketch->empty());
        QVERIFY(requests("/updateuserboxresponses").isEmpty());
        QVERIFY(QFile::exists(BoxSketchPainter::sketchFilePath(1)));
        // init() empties the request log but does not lift faults, so this is done here for the
        // tests that follow.
        server.api().clearFaults();
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the generated .moc file has to be
// included after it.
VOPA_TEST_MAIN(TestBoxPaintingView)
#include "tst_box_painting_view.moc"
