/*
 * Drives the screen that shows one chat message with the schedules found in it, through its state
 * methods, mouse events and the buttons' own clicks. A saved schedule lives on the test server and
 * in the provider's pool; an unsaved one is kept as JSON in a preference under the room and
 * message codes. Tests follow a change through these places, the widgets and a fake open room that
 * counts what it is told. Requests run in the background, so the checks wait for a log line, a
 * count or a page change before they compare.
 */
#include "support/schedule_test_fakes.h"
#include "support/vopa_test.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_slidable.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "schedule_service/scheduleEditScreen.h"
#include "schedule_service/scheduleListScreen.h"
#include "schedule_service/widgets/vopaScheduleItem.h"
#include "testserver/test_server.h"

#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <ctime>

namespace {

using Json = nlohmann::ordered_json;

// Set before kNow is built, as objects of one source file are initialised in the order written.
// initTestCase() checks the value.
const bool kSeoul = [] {
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

const QDateTime kNow(QDate(2026, 12, 15), QTime(12, 0));
const QString kText = QStringLiteral("내일 오후 3시 학부모 상담이 있고 금요일에 현장학습을 갑니다.");

// Makes a schedule that fits message(): parent 5750 is the message code and origin 3750 the room.
// Without an id it counts as unsaved. The start is in minutes from noon, so 27 * 60 is 15:00
// tomorrow and -24 * 60 is noon yesterday.
VopaSchedulePtr schedule(const QString& title, qint64 startMinutes, std::optional<qint64> id = std::nullopt,
                         const QString& user = QStringLiteral("2750")) {
    auto s = std::make_shared<VopaSchedule>();
    s->id = id;
    s->title = title;
    s->userCode = user;
    s->parentType = QStringLiteral("CHAT");
    s->parentCode = 5750;
    s->groupCode = QStringLiteral("1750");
    s->originCode = 3750;
    s->start = VopaScheduleTime::of(kNow.addSecs(startMinutes * 60));
    return s;
}

// The time is in UTC: 02:00 is 11:00 in Seoul, one hour before the fixed now.
ChatMessagePtr message(const QString& text = kText) {
    auto m = std::make_shared<ChatMessage>();
    m->code = QStringLiteral("5750");
    m->roomcode = QStringLiteral("3750");
    m->usercode = QStringLiteral("2750");
    m->message = text;
    m->utctime = QStringLiteral("2026-12-15 02:00:00.000Z");
    return m;
}

// The screen's stored text for this room and message. Both codes must match those in message(), or
// the tests would look at an entry that the screen does not write.
QString kept() { return getVopaPreferString(QStringLiteral("chat_TempVopaSchedule"), QStringLiteral("3750"), QStringLiteral("5750")); }

// Needs the screen to have written its list first, because parse() throws on text that is not
// JSON. An empty list is "[]" and gives 0.
int keptCount() { return int(Json::parse(kept().toStdString()).size()); }

// Puts highlighted parts in brackets and a bar between spans, so that a comparison shows where
// spans are cut as well as what is highlighted. Two highlighted spans side by side stay apart as
// "[..]|[..]".
QString spanText(const QList<VopaMessageSpan>& spans) {
    QStringList out;
    for (const VopaMessageSpan& s : spans)
        out << (s.highlighted ? QStringLiteral("[") + s.text + QStringLiteral("]") : s.text);
    return out.join(QLatin1Char('|'));
}

// A left press, a drag toward the start and the release, as the mouse gives them: the pointer's
// screen position moves by `dx`, whatever the dragged widget does meanwhile.
void drag(QWidget* w, int dx) {
    // Starts 20 pixels inside the right edge at half height, which leaves room for a drag to the
    // left with a negative dx. The point is kept in screen coordinates.
    const QPoint from = w->mapToGlobal(QPoint(w->width() - 20, w->height() / 2));
    // The local position is worked out again for each event, because the widget may have moved
    // under the pointer since the last one. A local point computed once would add the widget's own
    // movement to the drag.
    const auto send = [w](QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, w->mapFromGlobal(global), global, button, held, {});
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Four even steps; a dx of -200 gives -50, -100, -150 and -200. As with a real mouse, a move
    // names no changed button but reports the left one as held, and the release reports none held.
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, from + QPoint(dx * step / 4, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
}

} // namespace

class TestScheduleListScreen : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // Not owned: initTestCase() passes the clock to VopaClock and keeps this pointer so that
    // init() can set the time back.
    VopaFakeClock* clock = nullptr;
    RecordingFileHost files;
    // Stands in for the chat room that is open behind the screen. Its two counters show whether a
    // deletion was reported to the room.
    FakeOpenRoom room;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // What the media viewer would have been opened with, one entry per call; viewerCodes holds the
    // code of the same call at the same index.
    QList<QList<Json>> viewerCalls;
    QStringList viewerCodes;

    // A reference to the live table, so rows added here are what the server answers from, and its
    // changes can be read back.
    Json& table() { return server.store().table("schedules"); }

    // Gives the requests to one path in the order the server recorded them, so last() is the
    // newest. The server object serves all tests here, which is why savedDeletion() compares with
    // a count taken beforehand.
    QList<vts::HttpRequest> requestsTo(const QString& path) {
        QList<vts::HttpRequest> out;
        for (const vts::HttpRequest& r : server.api().requests())
            if (r.path == path)
                out << r;
        return out;
    }

    // A saved schedule: the server's row and the pool's record.
    VopaSchedulePtr saved(qint64 id, const QString& title, qint64 startMinutes) {
        // Callers use the record that the pool returns, not the object made here, as the two need
        // not be the same. The server row is not removed afterwards, so each use takes an id of
        // its own, from 7770 to 7773.
        VopaSchedulePtr s = schedule(title, startMinutes, id);
        s->updatedAt = VopaScheduleTime::parse(QStringLiteral("2026-12-10T00:00:00.000Z"));
        Json row = s->toJson();
        table().push_back(row);
        return SCHEDULE_INTERFACE_INSTANCE.updateOrAdd({s}).value(0);
    }

    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static QString grab(QWidget* w, const QString& name) {
        // Only the schedule list screen is redrawn without debug output; another widget is grabbed
        // as it stands. The flag goes back on because the tests wait for lines in the log.
        DEBUGFLAG = false;
        if (auto* screen = qobject_cast<VopaScheduleListScreen*>(w))
            screen->redraw();
        settle();
        const QString path = vopa_test::saveGrab(w, name);
        DEBUGFLAG = true;
        return path;
    }

    // Finds the rows that can be swiped away. An empty list means that no schedule may be deleted
    // by swiping, which otherUsersSchedule() relies on.
    static QList<VopaSlidableDismissRow*> swipeRows(QWidget* screen) {
        return screen->findChildren<VopaSlidableDismissRow*>();
    }
    static QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QString::fromLatin1(name)); }

private slots:
    void initTestCase() {
        QVERIFY(kSeoul);
        // Start comes first because the ports are read from the running server for the settings.
        QVERIFY(server.start());
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings settings;
        settings.apiHost = QStringLiteral("127.0.0.1");
        settings.apiPort = server.apiPort();
        settings.signalPort = server.signalPort();
        VopaSettings::setInstance(settings);
        auto fake = std::make_unique<VopaFakeClock>(kNow);
        clock = fake.get();
        VopaClock::install(std::move(fake));
        installVopaCentralServices();
        installVopaKitServices();
        VopaFileHost::install(&files);
        // Records the call instead of opening a viewer. The lambda holds this object, so
        // cleanupTestCase() replaces it with an empty opener before the object goes.
        setVopaMediaViewerOpener([this](QPointer<QWidget>, QList<Json> items, int, QString code) {
            viewerCalls << items;
            viewerCodes << code;
        });
        room.code = QStringLiteral("3750");
        DEBUGFLAG = true;
    }
    void cleanupTestCase() {
        setVopaMediaViewerOpener({});
        VopaFileHost::install(nullptr);
        VopaClock::install(nullptr);
    }
    void init() {
        clock->set(kNow);
        c.resetToInitialState();
        if (!c.databaseHelper)
            c.databaseHelper = &VopaDatabaseHelper::instance();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        User me = User::placeholder();
        me.userCode = QStringLiteral("2750");
        me.groupCode = QStringLiteral("1750");
        me.userName = QStringLiteral("윤담임");
        me.del_yn = QStringLiteral("N");
        c.currentUser = std::make_shared<User>(me);
        c.userPool = {c.currentUser};
        // Makes the fake room the open one for each test, with its counters at zero; cleanup()
        // detaches it again so that nothing reaches it between tests.
        c.chatInterfaceKey.attach(&room, &room);
        room.scheduleTasks = 0;
        room.refreshes = 0;
        SCHEDULE_INTERFACE_INSTANCE.clearPool();
        // All tests use the same room and message, and the stored entry outlives a screen. Without
        // this reset a test could start with the unsaved schedules of the one before.
        setVopaPreferString(QStringLiteral("chat_TempVopaSchedule"), QStringLiteral("3750"), QStringLiteral("5750"), QString());
        // Drops the error that savedDeletion() plants for its refused row, which could otherwise
        // hit a later request to the same path.
        server.api().clearFaults();
        files.opened.clear();
        viewerCalls.clear();
        viewerCodes.clear();
        debug_reports.clear();
    }
    void cleanup() {
        c.chatInterfaceKey.detach();
        if (QTest::currentTestFailed())
            for (const QString& line : std::as_const(debug_reports))
                qWarning().noquote() << line;
    }

    void spans_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("ranges");
        // Expected values use the notation of spanText(). Ranges are pairs of start and end, the
        // end not included, over a text of ten letters.
        QTest::addColumn<QString>("expected");
        const QString ten = QStringLiteral("가나다라마바사아자차");
        // The earlier range keeps its full length and the later one is cut to what is left: 3 to 8
        // becomes 5 to 8. The next row gives the same result, so the ranges are sorted before they
        // are cut.
        QTest::newRow("overlapping 0-5 and 3-8") << ten << QList<int>{0, 5, 3, 8} << "[가나다라마]|[바사아]|자차";
        QTest::newRow("given in reverse order") << ten << QList<int>{3, 8, 0, 5} << "[가나다라마]|[바사아]|자차";
        // Once 0 to 8 is taken nothing is left of 2 to 4, so no span is made for it, not even an
        // empty one.
        QTest::newRow("one inside another") << ten << QList<int>{0, 8, 2, 4} << "[가나다라마바사아]|자차";
        QTest::newRow("in the middle") << ten << QList<int>{2, 4} << "가나|[다라]|마바사아자차";
        QTest::newRow("to the very end") << ten << QList<int>{7, 10} << "가나다라마바사|[아자차]";
        // An end of 12 in ten letters drops the whole range instead of trimming it to the end,
        // while an end of exactly 10 in the row above is accepted. Reversed, empty and negative
        // ranges are dropped in the same way, and the text stays in one piece.
        QTest::newRow("beyond the end") << ten << QList<int>{8, 12} << "가나다라마바사아자차";
        QTest::newRow("start after end") << ten << QList<int>{5, 2} << "가나다라마바사아자차";
        QTest::newRow("empty range") << ten << QList<int>{4, 4} << "가나다라마바사아자차";
        QTest::newRow("negative start") << ten << QList<int>{-1, 3} << "가나다라마바사아자차";
        QTest::newRow("no ranges") << ten << QList<int>{} << "가나다라마바사아자차";
        QTest::newRow("empty text") << QString() << QList<int>{0, 3} << "";
    }
    void spans() {
        QFETCH(QString, text);
        QFETCH(QList<int>, ranges);
        QList<VopaSchedulePtr> list;
        // Takes the numbers two at a time; i + 1 in the condition keeps the loop inside the list
        // if a number has no partner.
        for (int i = 0; i + 1 < ranges.size(); i += 2) {
            VopaSchedulePtr s = schedule(QStringLiteral("s"), 60);
            s->textRange = VopaScheduleTextRange{ranges[i], ranges[i + 1]};
            list << s;
        }
        // A schedule without a text range goes in each time, to check that it adds no span and
        // does not disturb the others.
        list << schedule(QStringLiteral("범위 없음"), 60);
        QTEST(spanText(_VopaScheduleListScreenState::buildMessageSpans(text, list)), "expected");
    }

    // One row selected at a time; the floating button shows only with a selection.
    void singleSelection() {
        const VopaSchedulePtr a = schedule(QStringLiteral("학부모 상담"), 27 * 60);
        const VopaSchedulePtr b = schedule(QStringLiteral("현장학습"), 3 * 24 * 60);
        // Passed in with the later one first; the next check on shownSchedules() shows that the
        // screen sorts by start.
        VopaScheduleListScreen screen(message(), {b, a});
        screen.resize(390, 844);
        screen.show();
        _VopaScheduleListScreenState* st = screen.state();
        QCOMPARE(st->shownSchedules(), (QList<VopaSchedulePtr>{a, b}));
        QVERIFY(button(&screen, "scheduleRegisterButton")->isHidden());
        st->_toggleSelection(a);
        // Choosing a second row replaces the first instead of adding to it. Toggling the same row
        // again, further down, clears the selection.
        st->_toggleSelection(b);
        QCOMPARE(st->selectedSchedules(), QList<VopaSchedulePtr>{b});
        // The state changes at once, but the button and the mark follow in the event loop, so it
        // has to turn before widgets are checked.
        settle();
        QVERIFY(button(&screen, "scheduleRegisterButton")->isVisible());
        QCOMPARE(screen.findChildren<QLabel*>(QStringLiteral("scheduleSelectedMark")).size(), 1);
        st->_toggleSelection(b);
        settle();
        QVERIFY(st->selectedSchedules().isEmpty());
        QVERIFY(button(&screen, "scheduleRegisterButton")->isHidden());

        // Registering the selection opens its calendar file.
        QTest::mouseClick(screen.findChildren<QWidget*>(QStringLiteral("scheduleUnsavedCard")).value(0), Qt::LeftButton);
        settle();
        // The click went to the first unsaved card, which belongs to the earlier schedule because
        // of the sorting. This ties the mouse path to the same selection that _toggleSelection()
        // sets.
        QCOMPARE(st->selectedSchedules(), QList<VopaSchedulePtr>{a});
        button(&screen, "scheduleRegisterButton")->click();
        QVERIFY(vopa_test::waitUntil([&] { return files.opened.size() == 1; }));
        QFile ics(files.opened.first());
        QVERIFY(ics.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(ics.readAll()).contains(QStringLiteral("SUMMARY:학부모 상담")));
    }

    // A message whose only schedule is past: the switch hides it and tells how many are hidden; a
    // selection that leaves the rows goes with it.
    void pastSwitch() {
        const VopaSchedulePtr past = schedule(QStringLiteral("지난 회의"), -24 * 60);
        VopaScheduleListScreen screen(message(), {past});
        screen.resize(390, 844);
        screen.show();
        // The button offers to hide, so the screen opened with past rows shown. After the click
        // the same button carries the count and offers to unfold them.
        QCOMPARE(button(&screen, "schedulePastSwitch")->text(), QStringLiteral("지난 일정 가리기"));
        screen.state()->_toggleSelection(past);
        settle();
        grab(&screen, QStringLiteral("message_past_shown_390"));
        button(&screen, "schedulePastSwitch")->click();
        settle();
        QCOMPARE(button(&screen, "schedulePastSwitch")->text(), QStringLiteral("지난 일정이 1개 있습니다. 펼쳐 보기"));
        QVERIFY(screen.findChildren<QWidget*>(QStringLiteral("scheduleUnsavedCard")).isEmpty());
        QVERIFY(screen.state()->selectedSchedules().isEmpty());
        QVERIFY(button(&screen, "scheduleRegisterButton")->isHidden());
        grab(&screen, QStringLiteral("message_past_hidden_390"));
    }

    // The unsaved schedules kept with the message follow adding, editing (saving) and deleting.
    void preferenceAfterAddEditDelete() {
        const VopaSchedulePtr mine = schedule(QStringLiteral("학부모 상담"), 27 * 60);
        VopaNavigator nav;
        auto* screen = new VopaScheduleListScreen(message(), {mine});
        nav.push(screen);
        nav.resize(390, 844);
        nav.show();
        // The list is stored as soon as the screen opens, before anything is edited.
        QCOMPARE(keptCount(), 1);
        QCOMPARE(QString::fromStdString(Json::parse(kept().toStdString())[0]["title"].get<std::string>()),
                 QStringLiteral("학부모 상담"));

        // Adding opens the edit screen; leaving it unsaved keeps the new schedule with an empty title.
        button(screen, "navComplete")->click();
        QVERIFY(vopa_test::waitUntil([&] { return qobject_cast<VopaaScheduleEditScreen*>(nav.topPage()); }));
        // The new schedule joins the list and the stored copy when the edit screen opens, not when
        // it is saved. Closing without saving therefore leaves two.
        QCOMPARE(screen->state()->allSchedules.size(), 2);
        QCOMPARE(keptCount(), 2);
        vopaCloseCurrentPage(nav.topPage());
        QVERIFY(vopa_test::waitUntil([&] { return nav.topPage() == screen; }));
        // The list can be the top page again while _editSchedule() is still finishing. Its closing
        // log line marks the point from which the stored list can be compared.
        QVERIFY(vopa_test::waitUntil([&] { return debug_reports.join(QString()).contains(QStringLiteral("RETURN: _editSchedule()")); }));
        QCOMPARE(keptCount(), 2);

        // Editing the new one and saving it: it becomes a saved schedule and leaves the kept list.
        const VopaSchedulePtr fresh = screen->state()->allSchedules.last()->title.isEmpty()
                                          ? screen->state()->allSchedules.last()
                                          : screen->state()->allSchedules.first();
        // The new schedule is taken from whichever end of the list has the empty title, so the
        // test does not depend on where it was inserted. This check stops the test if neither end
        // has one.
        QVERIFY(fresh->title.isEmpty());
        // Started without waiting for its end: _editSchedule() lasts as long as the edit screen is
        // open, and the test has to fill in and submit that screen meanwhile.
        vopaSignalDetach(screen->_editSchedule(fresh), "test edit", zorvDebugSCHEDULE);
        QVERIFY(vopa_test::waitUntil([&] { return qobject_cast<VopaaScheduleEditScreen*>(nav.topPage()); }));
        nav.topPage()->findChild<QPlainTextEdit*>(QStringLiteral("scheduleTitle"))->setPlainText(QStringLiteral("상담 준비"));
        nav.topPage()->findChild<QPushButton*>(QStringLiteral("scheduleSubmit"))->click();
        QVERIFY(vopa_test::waitUntil([&] { return nav.topPage() == screen; }, 10000));
        QVERIFY(vopa_test::waitUntil([&] { return keptCount() == 1; }));
        // Saving fills in the id on the same object that the list holds, so the pointer taken
        // before the edit sees the new id and title.
        QVERIFY(fresh->id.has_value());
        QCOMPARE(fresh->title, QStringLiteral("상담 준비"));
        QCOMPARE(requestsTo(QStringLiteral("/setschedule")).size(), 1);
        settle();
        // A saved schedule is drawn as a VopaScheduleItem, an unsaved one as a
        // "scheduleUnsavedCard", so one item shows that the card has changed its kind.
        QCOMPARE(screen->findChildren<VopaScheduleItem*>().size(), 1);

        // Deleting the unsaved one by a swipe: gone from the kept list at once, without a server call.
        VopaSlidableDismissRow* row = nullptr;
        // The saved schedule can be swiped as well, so the row is picked by the name of the card
        // inside it.
        for (VopaSlidableDismissRow* r : swipeRows(screen))
            if (r->child()->objectName() == QLatin1String("scheduleUnsavedCard"))
                row = r;
        QVERIFY(row);
        // Six tenths of the width is enough to delete, while two tenths in shortDragSpringsBack()
        // is not; the limit lies somewhere between.
        drag(row->child(), -int(row->width() * 0.6));
        QVERIFY(vopa_test::waitUntil([&] { return keptCount() == 0; }));
        QCOMPARE(kept(), QStringLiteral("[]"));
        QVERIFY(mine->isDeleted);
        // An unsaved schedule has no server row, so deleting it just marks the object and shortens
        // the stored list.
        QCOMPARE(requestsTo(QStringLiteral("/updateschedule")).size(), 0);
    }

    // A short drag springs back.
    void shortDragSpringsBack() {
        const VopaSchedulePtr mine = schedule(QStringLiteral("학부모 상담"), 27 * 60);
        VopaScheduleListScreen screen(message(), {mine});
        screen.resize(390, 844);
        screen.show();
        settle();
        VopaSlidableDismissRow* row = swipeRows(&screen).value(0);
        QVERIFY(row);
        drag(row->child(), -int(row->width() * 0.2));
        QVERIFY(!row->isDismissed());
        // The row returns to rest over some turns of the event loop, so the test waits for zero
        // instead of reading it right after the release.
        QVERIFY(vopa_test::waitUntil([&] { return row->revealed() == 0; }));
        QVERIFY(!mine->isDeleted);
    }

    // Deleting a saved schedule sends it with "is_deleted" true and tells the open room; a refused
    // deletion brings the row back and tells nobody.
    void savedDeletion_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("taken") << false;
        QTest::newRow("refused") << true;
    }
    void savedDeletion() {
        QFETCH(bool, refused);
        // Each data row has its own id, because the server still holds the row of the first case,
        // marked as deleted.
        const VopaSchedulePtr s = saved(refused ? 7771 : 7770, QStringLiteral("현장학습"), 3 * 24 * 60);
        if (refused) {
            // The fault makes the server answer this path with status 500, so the request is sent
            // and recorded in both cases and only the outcome differs.
            vts::HttpFault fault;
            fault.status = 500;
            fault.body = R"({"error":"boom"})";
            server.api().injectFault(QStringLiteral("/updateschedule"), fault);
        }
        VopaScheduleListScreen screen(message(), {s});
        screen.resize(390, 844);
        screen.show();
        settle();
        const int before = int(requestsTo(QStringLiteral("/updateschedule")).size());
        swipeRows(&screen).value(0)->dismiss();
        // This line is logged for a deletion that was taken and for one that was refused, so one
        // wait serves both. Waiting for the row to vanish would not work for the refused case,
        // where it comes back.
        QVERIFY(vopa_test::waitUntil([&] { return debug_reports.join(QString()).contains(QStringLiteral("일정 삭제 결과 ")); }, 10000));
        const QList<vts::HttpRequest> sent = requestsTo(QStringLiteral("/updateschedule"));
        QCOMPARE(int(sent.size()), before + 1);
        QVERIFY(sent.last().json["schedule"]["is_deleted"] == Json(true));
        settle();
        // After a refusal the mark on the object is undone, the row is listed and drawn again, and
        // the room's counters stay at zero.
        QCOMPARE(s->isDeleted, !refused);
        QCOMPARE(screen.state()->shownSchedules().size(), refused ? 1 : 0);
        QCOMPARE(screen.findChildren<VopaScheduleItem*>().size(), refused ? 1 : 0);
        QCOMPARE(room.scheduleTasks, refused ? 0 : 1);
        QCOMPARE(room.refreshes, refused ? 0 : 1);
        if (!refused) {
            bool marked = false;
            // The server keeps the row and sets its flag instead of removing it. A row without an
            // id yields a null here and does not match.
            for (const Json& r : table())
                if (r.value("id", Json()) == Json(7770))
                    marked = r["is_deleted"] == Json(true);
            QVERIFY(marked);
        }
    }

    // Another user's schedules: no swipe, no edit button, no add button for the screen.
    void otherUsersSchedule() {
        const VopaSchedulePtr theirs = schedule(QStringLiteral("학부모회 모임"), 27 * 60, std::nullopt, QStringLiteral("2751"));
        const VopaSchedulePtr theirsSaved = saved(7772, QStringLiteral("학부모 총회"), 2 * 24 * 60);
        // saved() stores the schedule under the current user, and the owner is changed afterwards
        // on the pool's record, which is what the screen gets. One unsaved and one saved schedule
        // of another user cover both kinds of card.
        theirsSaved->userCode = QStringLiteral("2751");
        VopaScheduleListScreen screen(message(), {theirs, theirsSaved});
        screen.resize(390, 844);
        screen.show();
        settle();
        QVERIFY(swipeRows(&screen).isEmpty());
        QVERIFY(!screen.findChild<QToolButton*>(QStringLiteral("scheduleEdit")));
        QVERIFY(!button(&screen, "navComplete"));
        QCOMPARE(screen.findChildren<VopaScheduleItem*>().size(), 1);
        QCOMPARE(screen.findChildren<QWidget*>(QStringLiteral("scheduleUnsavedCard")).size(), 1);
    }

    // The message card: sender, warning, highlighted text and the copy button of a text message; the
    // first video (not the picture) previewed and opened for a message with both.
    void messageCard() {
        const VopaSchedulePtr a = schedule(QStringLiteral("학부모 상담"), 27 * 60);
        // The two ranges do not overlap, so each schedule has its own highlighted stretch of the
        // message. The past schedule has none.
        a->textRange = VopaScheduleTextRange{0, 16};
        a->location = QStringLiteral("본관 2층 상담실");
        a->description = QStringLiteral("성적표 지참");
        const VopaSchedulePtr b = saved(7773, QStringLiteral("현장학습"), 3 * 24 * 60);
        b->textRange = VopaScheduleTextRange{18, 27};
        const VopaSchedulePtr past = schedule(QStringLiteral("지난 회의"), -24 * 60);
        VopaScheduleListScreen screen(message(), {b, a, past});
        screen.resize(1280, 960);
        screen.show();
        settle();
        QLabel* warning = screen.findChild<QLabel*>(QStringLiteral("scheduleWarning"));
        QCOMPARE(warning->text(), QStringLiteral("\u26A0\uFE0F 일정 정보가 메시지 내용과 다를 수 있어요. 꼭! 확인하세요."));
        QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("scheduleSender"))->text(), QStringLiteral("윤담임"));
        // Highlighting is done by colour inside the label's rich text, so the test looks for the
        // colour code in the text.
        QVERIFY(screen.findChild<QLabel*>(QStringLiteral("schedulePreviewText"))->text().contains(QStringLiteral("#1E88E5")));
        QCOMPARE(screen.findChild<VopaNavigationBar*>(QStringLiteral("scheduleMessageBar"))->title(), QStringLiteral("일정 등록하기"));
        QCOMPARE(button(&screen, "navComplete")->text(), QStringLiteral("일정 추가"));
        screen.findChild<QToolButton*>(QStringLiteral("scheduleCopyMessage"))->click();
        // The clipboard gets the plain message, without the markup that the label above carries.
        QCOMPARE(QGuiApplication::clipboard()->text(), kText);
        grab(&screen, QStringLiteral("message_1280"));
        screen.resize(390, 844);
        screen.state()->_toggleSelection(a);
        settle();
        grab(&screen, QStringLiteral("message_selected_390"));

        const ChatMessagePtr media = message(QStringLiteral("사진과 영상"));
        ChatAttachment image;
        image.content_type = QStringLiteral("IMAGE");
        image.file = QStringLiteral("https://127.0.0.1/images/chat/photo.jpg");
        image.msgcode = QStringLiteral("5751");
        // Copied from the picture, so the video keeps its message code 5751; type, file and
        // thumbnail are then replaced.
        ChatAttachment video = image;
        video.content_type = QStringLiteral("VIDEO");
        video.file = QStringLiteral("https://127.0.0.1/images/chat/clip.mp4");
        video.thumb_w256 = QStringLiteral("https://127.0.0.1/images/chat/clip_256.jpg");
        media->attachedimages = {image};
        media->attachedvideos = {video};
        VopaScheduleListScreen withMedia(media, {schedule(QStringLiteral("학부모 상담"), 27 * 60)});
        withMedia.resize(390, 844);
        withMedia.show();
        settle();
        QVERIFY(!withMedia.findChild<QToolButton*>(QStringLiteral("scheduleCopyMessage")));
        QWidget* preview = withMedia.findChild<QWidget*>(QStringLiteral("schedulePreviewImage"));
        QVERIFY(preview);
        QTest::mouseClick(preview, Qt::LeftButton);
        // The click reaches the recording opener directly, so the call can be checked without
        // waiting.
        QCOMPARE(viewerCalls.size(), 1);
        const Json item = viewerCalls[0].value(0);
        QVERIFY(item["content_type"] == Json("VIDEO"));
        QVERIFY(item["file"] == Json("https://127.0.0.1/images/chat/clip.mp4"));
        QVERIFY(item["thumb_w256"] == Json("https://127.0.0.1/images/chat/clip_256.jpg"));
        // Two codes are in play: the item carries the code of the message, 5750, while the viewer
        // is called with the attachment's own code, 5751.
        QVERIFY(item["msgcode"] == Json("5750"));
        QVERIFY(item["index"] == Json(1));
        QCOMPARE(viewerCodes.value(0), QStringLiteral("5751"));
    }

    // No schedule: only the message card, no add button, no floating button.
    void messageWithoutSchedules() {
        VopaScheduleListScreen screen(message(), {});
        screen.resize(390, 844);
        screen.show();
        settle();
        // The add button needs a schedule of the current user on the screen; it is missing here
        // and for another user's schedules alike.
        QVERIFY(!button(&screen, "navComplete"));
        QVERIFY(button(&screen, "scheduleRegisterButton")->isHidden());
        QVERIFY(screen.findChild<QWidget*>(QStringLiteral("scheduleMessageCard")));
        // init() blanked this entry, so "[]" shows that the screen writes its list even when there
        // is nothing to keep.
        QCOMPARE(kept(), QStringLiteral("[]"));
    }
};

VOPA_TEST_MAIN(TestScheduleListScreen)
#include "tst_schedule_list_screen.moc"
