/*
 * Drives the schedule edit screen through its own tiles and buttons, against a local test server
 * and a live signal connection. Scripted pickers answer in place of the date and time dialogs and
 * note what they were asked. The screen edits a copy of the schedule, and the tests follow that
 * copy through the picker rules, through a save that writes it back with the server's id, and on
 * to the message that tells the room's members. Server, clock, pickers and connection are set up
 * once; user, room, records and scripted answers are renewed before each test.
 */
#include "support/fake_signal_central_state.h"
#include "support/schedule_test_fakes.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "schedule_service/scheduleEditScreen.h"
#include "testserver/test_server.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <QCoroTask>

#include <ctime>
#include <deque>

namespace {

const bool kSeoul = [] {
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

QDateTime at(const QString& text) { return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm")); }
// A missing end becomes an empty text, the same form the data rows use, so both can be compared
// directly.
QString show(const std::optional<VopaScheduleTime>& t) {
    return t ? t->value.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

VopaSchedulePtr schedule(const QString& start, const QString& end = {}) {
    auto s = std::make_shared<VopaSchedule>();
    s->title = QStringLiteral("학부모 상담");
    // The user, group and origin codes match the user and the room that init() sets up. The
    // message sent after a save is expected to name them.
    s->userCode = QStringLiteral("2700");
    s->parentType = QStringLiteral("CHAT");
    s->parentCode = 5700;
    s->groupCode = QStringLiteral("1700");
    s->originCode = 3700;
    s->start = VopaScheduleTime::of(at(start));
    if (!end.isEmpty())
        s->end = VopaScheduleTime::of(at(end));
    return s;
}

// Answers each picker from its queue; an empty queue cancels.
class ScriptedPickers : public VopaSchedulePickers {
public:
    QCoro::Task<std::optional<QDate>> pickDate(QPointer<QWidget>, QDate initial, QDate first, QDate last) override {
        // The call is noted before the queue is looked at, so a test can wait for the picker even
        // when it is about to cancel.
        dateCalls << QStringList{initial.toString(Qt::ISODate), first.toString(Qt::ISODate), last.toString(Qt::ISODate)};
        if (dates.empty())
            co_return std::nullopt;
        const QDate d = dates.front();
        dates.pop_front();
        co_return d;
    }
    QCoro::Task<std::optional<QTime>> pickTime(QPointer<QWidget>, QTime initial) override {
        // Noted first for the same reason; the list also holds the time that the picker would have
        // opened with.
        timeCalls << initial.toString(QStringLiteral("HH:mm"));
        if (times.empty())
            co_return std::nullopt;
        const QTime t = times.front();
        times.pop_front();
        co_return t;
    }
    // A test fills the queues before it clicks. init() empties them, so an unused answer does not
    // reach the next test.
    std::deque<QDate> dates;
    std::deque<QTime> times;
    QList<QStringList> dateCalls;
    QStringList timeCalls;
};

} // namespace

class TestScheduleEditScreen : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // Installed by address for the whole run, and taken out again in cleanupTestCase().
    ScriptedPickers pickers;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    FakeSignalCentralState signalState;
    VopaFakeAppLifecycle lifecycle;
    VopaFakeConnectivity connectivity;
    // Declared after the fakes it points to, so it would be destroyed before them;
    // cleanupTestCase() already lets go of it after disconnecting.
    std::unique_ptr<VOPA_SOCKETSERVICE_PROVIDER> signal;

    template <typename T> T* child(QWidget* w, const char* name) {
        // Searches by object name at any depth below the widget and gives null when nothing
        // matches.
        return w->findChild<T*>(QString::fromLatin1(name));
    }

    QList<vts::SignalRecord> scheduleTasks() {
        QList<vts::SignalRecord> out;
        // Keeps the server's order, so first() is the oldest message. A record without a
        // connection code counts as having an empty one and is passed over, as are records that
        // are not JSON.
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == "vts" && r.text.contains("\"SCHEDULE\""))
                out << r;
        return out;
    }

    // Submits through the button and waits for the store's answer and the step after it.
    void submit(VopaaScheduleEditScreen* screen) {
        // A successful save can close and delete the screen. The guard then turns null, and that
        // ends the wait.
        QPointer<QWidget> guard(screen);
        // A result line left from an earlier save would end the wait too soon, so the list is
        // emptied before the click.
        debug_reports.clear();
        QTest::mouseClick(child<QPushButton>(screen, "scheduleSubmit"), Qt::LeftButton);
        // Done means that the screen is gone, or that a result line has appeared and the button is
        // enabled again. A failure in here returns from this helper only, and the calling test
        // runs on.
        QVERIFY(vopa_test::waitUntil([&] {
            if (!guard)
                return true;
            for (const QString& line : std::as_const(debug_reports))
                if (line.contains(QStringLiteral("일정 추가 결과")) || line.contains(QStringLiteral("일정 편집 결과")))
                    return guard->findChild<QPushButton*>(QStringLiteral("scheduleSubmit"))->isEnabled();
            return false;
        }, 10000));
    }

private slots:
    void initTestCase() {
        QVERIFY(kSeoul);
        // The server has to run first, because the settings below take their ports from it.
        QVERIFY(server.start());
        // The server's certificate authority has to be installed before the first connection is
        // made.
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        installVopaKitServices();
        // Every date in the tests lies after this moment, December 15, 2026, 09:00.
        VopaClock::install(std::make_unique<VopaFakeClock>(at(QStringLiteral("2026-12-15 09:00"))));
        VopaSchedulePickers::install(&pickers);
        DEBUGFLAG = true;
        // With these large intervals, heartbeats hardly mix with the signal records that the tests
        // look through.
        VopaTiming::setOverride(QStringLiteral("signal.heartbeat"), 600000);
        VopaTiming::setOverride(QStringLiteral("signal.heartbeatOpenRoom"), 600000);
        signalState.user = QStringLiteral("2700");
        signalState.group = QStringLiteral("1700");
        // Created after the ports, the user and the group are in place, since connecting and the
        // first signal depend on them.
        signal = std::make_unique<VOPA_SOCKETSERVICE_PROVIDER>(&signalState,
                                                               VOPA_SOCKETSERVICE_PROVIDER::Platform{&lifecycle, &connectivity});
        QVERIFY(QCoro::waitFor(signal->connectToServer(QStringLiteral("test"))));
        QCoro::waitFor(signal->sendInitialSignalToServer(QStringLiteral("1700")));
    }
    void cleanupTestCase() {
        // The disconnect is waited for before the service is destroyed; the pickers and the clock
        // are taken out after that.
        QCoro::waitFor(signal->disconnect(QStringLiteral("test")));
        signal.reset();
        VopaSchedulePickers::install(nullptr);
        VopaClock::install(nullptr);
        VopaTiming::clearOverrides();
    }
    void init() {
        // The reset comes first, because it would wipe the user and the room that are set up
        // below.
        c.resetToInitialState();
        if (!c.databaseHelper)
            c.databaseHelper = &VopaDatabaseHelper::instance();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        User me = User::placeholder();
        me.userCode = QStringLiteral("2700");
        me.groupCode = QStringLiteral("1700");
        c.currentUser = std::make_shared<User>(me);
        // The room has two members. They are the receivers that the message after a save has to
        // list.
        auto room = std::make_shared<RoomMain>();
        room->roomCode = QStringLiteral("3700");
        room->groupCode = QStringLiteral("1700");
        room->memberCodes = {QStringLiteral("2700"), QStringLiteral("2701")};
        c.publicChatData = {std::make_shared<VopaChatData>(QStringLiteral("1700"), std::nullopt, room)};
        // Drops the schedules that earlier tests left in the shared pool.
        SCHEDULE_INTERFACE_INSTANCE.clearPool();
        // Without this, the refusal set up by one test would also hit the saves of the next.
        server.api().clearFaults();
        server.signal().clearRecords();
        pickers.dates.clear();
        pickers.times.clear();
        pickers.dateCalls.clear();
        pickers.timeCalls.clear();
        debug_reports.clear();
    }
    void cleanup() {
        // The collected debug lines are printed only after a failure, so passing runs stay quiet.
        if (QTest::currentTestFailed())
            for (const QString& line : std::as_const(debug_reports))
                qWarning().noquote() << line;
    }

    void formatTime_data() {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("expected");
        // Hour 0 is shown as 12 in the morning, and minutes are left out when they are zero.
        QTest::newRow("midnight") << "00:00" << "오전 12시";
        QTest::newRow("morning with minutes") << "09:05" << "오전 9시 5분";
        QTest::newRow("noon") << "12:00" << "오후 12시";
        // 23 becomes 11 in the evening, while noon above keeps its 12.
        QTest::newRow("evening") << "23:30" << "오후 11시 30분";
    }
    void formatTime() {
        QFETCH(QString, time);
        QFETCH(QString, expected);
        QCOMPARE(_VopaaScheduleEditScreenState::_formatTime(at(QStringLiteral("2026-12-15 ") + time)), expected);
    }

    // The pickers' rules, driven through the screen's tiles with scripted answers.
    void pickerRules_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("expectedStart");
        QTest::addColumn<QString>("expectedEnd");
        // A picked end date without a time means midnight. On the start's own day that is before
        // 10:15, so the end becomes the start plus an hour, 11:15.
        QTest::newRow("no end, end date on the start's day") << "2026-12-20 10:15" << "" << "scheduleEndDate"
                                                             << "2026-12-20" << "2026-12-20 10:15" << "2026-12-20 11:15";
        // Midnight of December 22 is after the start, so it is kept as it is.
        QTest::newRow("no end, later end date") << "2026-12-20 10:15" << "" << "scheduleEndDate" << "2026-12-22"
                                                << "2026-12-20 10:15" << "2026-12-22 00:00";
        QTest::newRow("no end, end date before the start") << "2026-12-20 10:15" << "" << "scheduleEndDate"
                                                           << "2026-12-18" << "2026-12-20 10:15" << "2026-12-20 11:15";
        // 08:00 on the end's day is before the start at 10:15, so the end falls back to the start
        // plus an hour.
        QTest::newRow("end, end time before the start") << "2026-12-20 10:15" << "2026-12-20 12:00" << "scheduleEndTime"
                                                        << "08:00" << "2026-12-20 10:15" << "2026-12-20 11:15";
        QTest::newRow("end, later end time") << "2026-12-20 10:15" << "2026-12-20 12:00" << "scheduleEndTime" << "16:40"
                                             << "2026-12-20 10:15" << "2026-12-20 16:40";
        // Without an end, the picker works from the start plus an hour, 00:30 on the 21st. The
        // picked time is put on that day, so the end is 23:45 on the 21st and not on the 20th.
        QTest::newRow("no end at 23:30, end time 23:45") << "2026-12-20 23:30" << "" << "scheduleEndTime" << "23:45"
                                                         << "2026-12-20 23:30" << "2026-12-21 23:45";
        // Midnight of the 20th is before the start, and the hour added to 23:30 carries the end
        // into the next day.
        QTest::newRow("no end at 23:30, end on the start's day rolls over")
            << "2026-12-20 23:30" << "" << "scheduleEndDate" << "2026-12-20" << "2026-12-20 23:30" << "2026-12-21 00:30";
        // The new start lies after the end. A change of the start does not touch the end.
        QTest::newRow("start date keeps the time, end stays") << "2026-12-20 10:15" << "2026-12-21 12:00"
                                                              << "scheduleStartDate" << "2026-12-25"
                                                              << "2026-12-25 10:15" << "2026-12-21 12:00";
        // Setting a start does not create an end where there was none.
        QTest::newRow("start time") << "2026-12-20 10:15" << "" << "scheduleStartTime" << "07:05" << "2026-12-20 07:05"
                                    << "";
        QTest::newRow("end date keeps the end's time") << "2026-12-20 10:15" << "2026-12-20 18:20" << "scheduleEndDate"
                                                       << "2026-12-23" << "2026-12-20 10:15" << "2026-12-23 18:20";
        // An empty answer puts nothing into either queue, so the picker reports a cancel and both
        // times stay.
        QTest::newRow("cancelled") << "2026-12-20 10:15" << "" << "scheduleEndTime" << "" << "2026-12-20 10:15" << "";
    }
    void pickerRules() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, tile);
        QFETCH(QString, picked);
        QFETCH(QString, expectedStart);
        QFETCH(QString, expectedEnd);
        const VopaSchedulePtr given = schedule(start, end);
        VopaaScheduleEditScreen screen(given);
        // A hyphen marks the answer as a date; any other text that is not empty goes to the time
        // queue.
        if (picked.contains(QLatin1Char('-')))
            pickers.dates.push_back(QDate::fromString(picked, Qt::ISODate));
        else if (!picked.isEmpty())
            pickers.times.push_back(QTime::fromString(picked, QStringLiteral("HH:mm")));
        QTest::mouseClick(screen.findChild<QPushButton*>(tile), Qt::LeftButton);
        // Waits for the picker to be called and not for a change, because the cancelled row
        // changes nothing.
        QVERIFY(vopa_test::waitUntil([&] { return !pickers.dateCalls.isEmpty() || !pickers.timeCalls.isEmpty(); }));
        // Lets the events still queued run before the copy is read.
        QCoreApplication::processEvents();
        const VopaSchedule& copy = *screen.state()->copiedSchedule;
        QCOMPARE(show(copy.start), expectedStart);
        QCOMPARE(show(copy.end), expectedEnd);
        QCOMPARE(show(given->start), start); // only the copy moves
        // The first entry is the initial date and differs from row to row; the limits of the range
        // are the same for all of them.
        if (!pickers.dateCalls.isEmpty())
            QCOMPARE(pickers.dateCalls.first().mid(1), (QStringList{"2000-01-01", "2100-01-01"}));
    }

    void rowsAndButtons() {
        const VopaSchedulePtr given = schedule(QStringLiteral("2026-12-20 10:00"), QStringLiteral("2026-12-20 12:30"));
        VopaaScheduleEditScreen screen(given);
        screen.resize(390, 760);
        // isVisible() is false for every child of a window that is not shown, so the checks on the
        // remove buttons need this.
        screen.show();
        QCOMPARE(child<QLabel>(&screen, "scheduleStartLabel")->text(), QStringLiteral("시작: "));
        QCOMPARE(child<QPushButton>(&screen, "scheduleStartDate")->text(), QStringLiteral("2026년 12월 20일"));
        QCOMPARE(child<QPushButton>(&screen, "scheduleEndTime")->text(), QStringLiteral("오후 12시 30분"));
        QVERIFY(child<QToolButton>(&screen, "scheduleStartRemove")->isVisible());
        // The schedule has no id yet, which makes this a first save; the label says that it is
        // also shared.
        QCOMPARE(child<QPushButton>(&screen, "scheduleSubmit")->text(), QStringLiteral("저장 및 공유"));
        vopa_test::saveGrab(&screen, QStringLiteral("edit_with_end_390"));
        // The start row's remove: the old end becomes the start.
        QTest::mouseClick(child<QToolButton>(&screen, "scheduleStartRemove"), Qt::LeftButton);
        QCOMPARE(show(screen.state()->copiedSchedule->start), QStringLiteral("2026-12-20 12:30"));
        // With the end gone, the start label changes, the end tiles go back to their prompts and
        // both remove buttons disappear.
        QVERIFY(!screen.state()->copiedSchedule->end);
        QCOMPARE(child<QLabel>(&screen, "scheduleStartLabel")->text(), QStringLiteral("날짜: "));
        QCOMPARE(child<QPushButton>(&screen, "scheduleEndDate")->text(), QStringLiteral("날짜"));
        QCOMPARE(child<QPushButton>(&screen, "scheduleEndTime")->text(), QStringLiteral("시간"));
        QVERIFY(!child<QToolButton>(&screen, "scheduleStartRemove")->isVisible());
        QVERIFY(!child<QToolButton>(&screen, "scheduleEndRemove")->isVisible());
        vopa_test::saveGrab(&screen, QStringLiteral("edit_without_end_390"));
        // An id marks the schedule as already saved, and a newly built screen then offers only to
        // save.
        given->id = 4;
        VopaaScheduleEditScreen saved(given);
        QCOMPARE(saved.findChild<QPushButton*>(QStringLiteral("scheduleSubmit"))->text(), QStringLiteral("저장하기"));
    }

    void backArrowReturnsTheScheduleUnchanged() {
        VopaNavigator navigator;
        navigator.resize(390, 760);
        auto* home = new QWidget;
        navigator.push(home);
        navigator.show();
        const VopaSchedulePtr given = schedule(QStringLiteral("2026-12-20 10:00"));
        // The whole record is kept as text, so a change to any field that it writes out would be
        // noticed.
        const QString before = QString::fromStdString(given->toJson().dump());
        // The page is pushed before open() returns its task; the task ends when the page is
        // closed.
        auto task = VopaaScheduleEditScreen::open(home, given);
        QCOMPARE(navigator.depth(), 2);
        auto* screen = qobject_cast<VopaaScheduleEditScreen*>(navigator.topPage());
        QVERIFY(screen);
        screen->findChild<QPlainTextEdit*>(QStringLiteral("scheduleTitle"))->setPlainText(QStringLiteral("바뀐 제목"));
        pickers.dates.push_back(QDate(2026, 12, 30));
        QTest::mouseClick(child<QPushButton>(screen, "scheduleStartDate"), Qt::LeftButton);
        // The edit must have reached the copy before the arrow is clicked, or the test would prove
        // nothing.
        QVERIFY(vopa_test::waitUntil([&] { return screen->state()->copiedSchedule->start.value.date() == QDate(2026, 12, 30); }));
        QTest::mouseClick(child<QToolButton>(screen, "navLeading"), Qt::LeftButton);
        const VopaSchedulePtr returned = QCoro::waitFor(std::move(task));
        // The very same object comes back, and the next line shows that its content did not change
        // either.
        QCOMPARE(returned, given);
        QCOMPARE(QString::fromStdString(given->toJson().dump()), before);
        QCOMPARE(navigator.depth(), 1);
        QVERIFY(scheduleTasks().isEmpty());
    }

    // A new schedule takes the server's id; with its room not open the members are told directly.
    void saveNewThenTellTheRoom() {
        VopaNavigator navigator;
        auto* home = new QWidget;
        navigator.push(home);
        const VopaSchedulePtr given = schedule(QStringLiteral("2026-12-20 10:00"));
        auto task = VopaaScheduleEditScreen::open(home, given);
        auto* screen = qobject_cast<VopaaScheduleEditScreen*>(navigator.topPage());
        // Gives the screen the live connection, so that its message arrives at the test server.
        screen->state()->signalService = signal.get();
        // The spaces and the line break around the title are expected to be gone after the save.
        screen->findChild<QPlainTextEdit*>(QStringLiteral("scheduleTitle"))->setPlainText(QStringLiteral("  현장학습 \n"));
        screen->findChild<QPlainTextEdit*>(QStringLiteral("scheduleLocation"))->setPlainText(QStringLiteral("과학관"));
        submit(screen);
        const VopaSchedulePtr returned = QCoro::waitFor(std::move(task));
        QCOMPARE(returned, given);
        // Shows that the save wrote the id into the caller's object and not just into the screen's
        // copy.
        QVERIFY(given->id.has_value());
        QCOMPARE(given->title, QStringLiteral("현장학습"));
        QCOMPARE(given->location.value_or(QString()), QStringLiteral("과학관"));
        // The fallback "none" tells an unset description from an empty one: saving an untouched
        // field stores an empty text.
        QCOMPARE(given->description.value_or(QStringLiteral("none")), QString());
        bool onServer = false;
        // Looks for the same id together with the trimmed title, so an unrelated row cannot match.
        for (const auto& row : server.store().table("schedules"))
            onServer |= row.value("id", 0LL) == *given->id && row.value("title", std::string()) == "현장학습";
        QVERIFY(onServer);
        // The message travels over its own connection and may arrive after the save has been
        // answered.
        QVERIFY(vopa_test::waitUntil([&] { return !scheduleTasks().isEmpty(); }));
        const nlohmann::ordered_json task0 = scheduleTasks().first().json;
        // Both members are listed, including 2700, who made the change.
        QCOMPARE(QString::fromStdString(task0["recievers"].dump()), QStringLiteral(R"(["2700","2701"])"));
        QCOMPARE(QString::fromStdString(task0["target_roomcodes"].dump()), QStringLiteral(R"(["3700"])"));
        QVERIFY(scheduleTasks().first().text.contains(
            R"({"method":"SCHEDULE","groupcode":"1700","roomcode":"3700","usercode":"2700"})"));
        // The next opening updates it.
        VopaaScheduleEditScreen again(given);
        QCOMPARE(again.findChild<QPushButton*>(QStringLiteral("scheduleSubmit"))->text(), QStringLiteral("저장하기"));
    }

    void saveWhileItsRoomIsOpen_data() {
        QTest::addColumn<QString>("openRoom");
        QTest::addColumn<int>("roomTasks");
        QTest::addColumn<bool>("direct");
        // The open room takes over the telling, so nothing is sent directly.
        QTest::newRow("its own room") << "3700" << 1 << false;
        // The open room is not the schedule's, so it must be left alone and the members are told
        // directly.
        QTest::newRow("another room") << "3001" << 0 << true;
    }
    void saveWhileItsRoomIsOpen() {
        QFETCH(QString, openRoom);
        QFETCH(int, roomTasks);
        QFETCH(bool, direct);
        FakeOpenRoom room;
        room.code = openRoom;
        c.chatInterfaceKey.attach(&room, &room);
        const VopaSchedulePtr given = schedule(QStringLiteral("2026-12-21 10:00"));
        // On the heap and deleted on close, so the guard turning null shows that the screen closed
        // itself after the save.
        auto* screen = new VopaaScheduleEditScreen(given);
        screen->setAttribute(Qt::WA_DeleteOnClose, true);
        QPointer<QWidget> guard(screen);
        screen->state()->signalService = signal.get();
        screen->show();
        submit(screen);
        QVERIFY(vopa_test::waitUntil([&] { return guard.isNull(); }));
        QCOMPARE(room.scheduleTasks, roomTasks);
        QCOMPARE(room.refreshes, roomTasks);
        if (direct)
            QVERIFY(vopa_test::waitUntil([&] { return !scheduleTasks().isEmpty(); }));
        else
            QTest::qWait(100);
        QCOMPARE(!scheduleTasks().isEmpty(), direct);
        // The room is a local object, so the shared key has to let go of it before the test ends.
        c.chatInterfaceKey.detach();
    }

    // A refused save keeps the screen, the schedule as it was, and tells nobody.
    void refusedSaveKeepsTheScreen() {
        // The server answers the save request with status 500. init() clears this again for the
        // next test.
        server.api().injectFault(QStringLiteral("/setschedule"), vts::HttpFault{.status = 500});
        const VopaSchedulePtr given = schedule(QStringLiteral("2026-12-22 10:00"));
        const QString before = QString::fromStdString(given->toJson().dump());
        VopaaScheduleEditScreen screen(given);
        screen.state()->signalService = signal.get();
        screen.resize(390, 760);
        screen.show();
        screen.findChild<QPlainTextEdit*>(QStringLiteral("scheduleTitle"))->setPlainText(QStringLiteral("새 제목"));
        // Returns once the button is enabled again, so the user could try a second time.
        submit(&screen);
        QVERIFY(screen.isVisible());
        // The edits are still on the screen, but the given schedule was not written to.
        QCOMPARE(QString::fromStdString(given->toJson().dump()), before);
        QVERIFY(!given->id);
        // Gives a message sent by mistake time to arrive before the check that there is none.
        QTest::qWait(100);
        QVERIFY(scheduleTasks().isEmpty());
        QLabel* snack = screen.findChild<QLabel*>(QStringLiteral("vopaSnackMessage"));
        QVERIFY(snack);
        QCOMPARE(snack->text(), QStringLiteral("일정을 저장하지 못했습니다."));
        vopa_test::saveGrab(&screen, QStringLiteral("edit_refused_390"));
    }
};

VOPA_TEST_MAIN(TestScheduleEditScreen)
#include "tst_schedule_edit_screen.moc"
