/*
 * Checks a sheet of all schedules on three levels: the grouping and closest-row functions alone,
 * the sheet's state object without a window, and the real window beside a local test server. Short
 * text specs become schedule lists placed around one fixed noon, and the results are turned back
 * into comma-joined titles for comparison. The cases share one server, one fake clock, one
 * recording file host and the global provider, so init() resets these before each case. A window
 * may start a background refresh, which is followed through the debug log, and cleanup() waits for
 * it before the next case begins.
 */
#include "support/schedule_test_fakes.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "schedule_service/scheduleListAllScreen.h"
#include "schedule_service/widgets/vopaScheduleItem.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <ctime>

namespace {

using Json = nlohmann::ordered_json;

// Runs during static initialisation. Objects of one source file are initialised in the order they
// are written, so the time zone is set before kNow below is built as a local time. Moving it under
// kNow would let the noon be taken in the machine's own zone.
const bool kSeoul = [] {
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

// Noon: midnight lies 720 minutes back.
const QDateTime kNow(QDate(2026, 12, 15), QTime(12, 0));

// "title@start[~end]" joined by ","; offsets from now in minutes, or in seconds with an "s".
qint64 offsetSecs(const QString& t) {
    // "65s" gives 65 and "30" gives 1800. A minus sign passes through toLongLong(), so "-110s" is
    // 110 seconds before now. Text that is not a number counts as 0, which means now.
    return t.endsWith(QLatin1Char('s')) ? t.chopped(1).toLongLong() : t.toLongLong() * 60;
}

// Turns a spec into schedules in the order written, not sorted, so that a test can hand rows over
// in the wrong order on purpose. "점심@30~90" becomes a lunch from 12:30 to 13:30. Titles must not
// hold a comma, and an "@" in one would cut it short. An empty spec gives an empty list.
QList<VopaSchedulePtr> schedules(const QString& spec) {
    QList<VopaSchedulePtr> out;
    // Ids count up from 7750 and start again at each call, so lists from two calls repeat ids.
    // Take parts of one list, as pool.mid() does below, where a test needs the same schedule in
    // both lists.
    qint64 id = 7750;
    for (const QString& item : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString title = item.section(QLatin1Char('@'), 0, 0);
        const QString times = item.section(QLatin1Char('@'), 1);
        auto s = std::make_shared<VopaSchedule>();
        s->id = id++;
        s->title = title;
        s->userCode = QStringLiteral("2750");
        s->parentType = QStringLiteral("CHAT");
        s->parentCode = 5750;
        s->groupCode = QStringLiteral("1750");
        s->originCode = 3750;
        // Without a "~" the first section is the whole text, so the same expression serves for
        // items with and without an end. The end is set only when the "~" is there, which keeps
        // "no end" apart from "ends at the start".
        s->start = VopaScheduleTime::of(kNow.addSecs(offsetSecs(times.section(QLatin1Char('~'), 0, 0))));
        if (times.contains(QLatin1Char('~')))
            s->end = VopaScheduleTime::of(kNow.addSecs(offsetSecs(times.section(QLatin1Char('~'), 1))));
        out << s;
    }
    return out;
}

QString titles(const QList<VopaSchedulePtr>& list) {
    QStringList out;
    for (const VopaSchedulePtr& s : list)
        out << s->title;
    return out.join(QLatin1Char(','));
}

// Joins the labels in the order the state returns them, so a comparison checks both which chips
// there are and their sequence.
QString chipLabels(const QList<VopaScheduleChip>& chips) {
    QStringList out;
    for (const VopaScheduleChip& c : chips)
        out << c.label;
    return out.join(QLatin1Char(','));
}

} // namespace

class TestScheduleListAll : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // Points to the clock that initTestCase() hands over to VopaClock. It does not own it; it is
    // kept so that tests can move the time, and must not be used after cleanupTestCase().
    VopaFakeClock* clock = nullptr;
    RecordingFileHost files;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // Searches the whole tree below the widget and returns null when nothing has that name and
    // type. Tests use the null as proof that a part was not built, which differs from a part that
    // exists but is hidden.
    template <typename T> static T* child(QWidget* w, const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }

    // Widgets added to a shown page show on the next turns of the loop.
    static void settle() {
        // One pass may post further events, such as layout and show events of new children, so a
        // single turn would not do for nested widgets.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Drawn without the debug lines the cards add while the log is on.
    static QString grab(VopaScheduleListAllScreen* w, const QString& name) {
        // The flag must be off before rebuild(), because the cards are made there. It goes back on
        // afterwards, since refreshed() and the dump in cleanup() read the log.
        DEBUGFLAG = false;
        w->rebuild();
        settle();
        const QString path = vopa_test::saveGrab(w, name);
        DEBUGFLAG = true;
        return path;
    }

    static bool logged(const QString& part) {
        // std::as_const keeps the range loop from detaching the shared Qt container, which would
        // copy the whole log.
        for (const QString& line : std::as_const(debug_reports))
            if (line.contains(part))
                return true;
        return false;
    }
    // The sheet's refresh at its first frame has had the server's answer (or never started).
    static bool refreshed() {
        // Reads as "if a refresh has begun, it has also had its answer". It is therefore true
        // before a refresh begins as well, and waiting on it alone does not prove that one ran.
        // init() empties the log, so lines of an earlier test do not count.
        return !logged(QStringLiteral("getChatSchedules2() 확인된")) || logged(QStringLiteral("getChatSchedules2() 가져온 스케쥴"));
    }

    // Collects chips by object name without looking at visibility, so a chip counts once its
    // button exists. The label comes from a property, independent of the text drawn on the button.
    static QStringList shownChips(QWidget* screen) {
        QStringList out;
        for (QPushButton* b : screen->findChildren<QPushButton*>(QStringLiteral("scheduleChip")))
            out << b->property("chipLabel").toString();
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(kSeoul);
        // The server has to be running before its ports are read into the settings below, and the
        // settings have to be in place before a screen makes its first request.
        QVERIFY(server.start());
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings settings;
        settings.apiHost = QStringLiteral("127.0.0.1");
        settings.apiPort = server.apiPort();
        settings.signalPort = server.signalPort();
        VopaSettings::setInstance(settings);
        auto fake = std::make_unique<VopaFakeClock>(kNow);
        // The plain pointer is taken before the std::move, after which the unique_ptr here is
        // empty.
        clock = fake.get();
        VopaClock::install(std::move(fake));
        installVopaCentralServices();
        installVopaKitServices();
        VopaFileHost::install(&files);
        DEBUGFLAG = true;
    }
    // The file host is a member of this test object, so the global hook is taken away before the
    // object goes. The clock is dropped in the same way.
    void cleanupTestCase() {
        VopaFileHost::install(nullptr);
        VopaClock::install(nullptr);
    }
    // Qt Test calls this before each test function and again before each data row, so a row cannot
    // see the time, pool, group or log left by the row before.
    void init() {
        clock->set(kNow);
        c.resetToInitialState();
        if (!c.databaseHelper)
            c.databaseHelper = &VopaDatabaseHelper::instance();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        SCHEDULE_INTERFACE_INSTANCE.clearPool();
        // The sheets' refreshes find only what a test puts on the server.
        Json& table = server.store().table("schedules");
        // Moves the rows of both test users to the end of the table and cuts them off, leaving
        // other users' rows in place. It also clears rows that refreshShowsAllRooms() leaves
        // behind when one of its checks fails and returns early.
        table.erase(std::remove_if(table.begin(), table.end(),
                                   [](const Json& row) { return row.value("usercode", std::string()) == "2750" ||
                                                                row.value("usercode", std::string()) == "2751"; }),
                    table.end());
        User me = User::placeholder();
        me.userCode = QStringLiteral("2750");
        me.groupCode = QStringLiteral("1750");
        c.currentUser = std::make_shared<User>(me);
        c.currentGroup.groupCode = QStringLiteral("1750");
        c.currentGroup.groupName = QStringLiteral("새봄초등학교");
        files.opened.clear();
        debug_reports.clear();
    }
    void cleanup() {
        // A sheet's refresh still on its way would outlive the test.
        vopa_test::waitUntil([] { return refreshed(); }, 3000);
        // The log is printed only for a failed test. The wait above gives up after three seconds
        // without failing the test, so a missing answer shows here just when something else failed
        // too.
        if (QTest::currentTestFailed())
            for (const QString& line : std::as_const(debug_reports))
                qWarning().noquote() << line;
    }

    // The groups and their orders: ending soon (as displayed, reversed), today, upcoming, and the
    // past rows the footer counts.
    void groups_data() {
        // Offsets count from noon on the 15th: -720 is 00:00 today, 1440 is noon tomorrow, and
        // -1800~1800 runs from 06:00 yesterday to 18:00 tomorrow. An empty expected string means
        // that the group has no rows.
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("showPast");
        QTest::addColumn<QString>("endingSoon");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("upcoming");
        QTest::addColumn<int>("past");
        QTest::newRow("yesterday to tomorrow, and tomorrow")
            << "수련회@-1800~1800,현장학습@1440" << false << "수련회" << "" << "현장학습" << 0;
        QTest::newRow("00:00 today without end stays today") << "종일 행사@-720" << false << "" << "종일 행사" << "" << 0;
        // A start at 09:00 without an end counts as over by noon, while the 00:00 start in the row
        // above stands for the whole day and stays.
        QTest::newRow("earlier today without end, past hidden") << "조회@-180,점심@30~90" << false << "" << "점심" << "" << 0;
        QTest::newRow("earlier today without end, past shown heads today")
            << "조회@-180,점심@30~90" << true << "" << "조회,점심" << "" << 0;
        // A running schedule is measured to its end. The morning class ends in 10 minutes, lunch
        // starts in 30 and the meeting in 240, which gives the expected order. Measured from its
        // start, 60 minutes ago, the class would come after lunch.
        QTest::newRow("today by closest time")
            << "회의@240,점심@30~90,오전수업@-60~10" << false << "" << "오전수업,점심,회의" << "" << 0;
        QTest::newRow("equal distance and start: by title") << "나@1440,가@1440" << false << "" << "" << "가,나" << 0;
        // 110 s and 65 s away are both one whole minute: the earlier start goes first.
        QTest::newRow("minutes truncated") << "늦은@65s,이른@-110s~3600s" << false << "" << "이른,늦은" << "" << 0;
        // The ends lie 3000 and 1500 minutes ahead. The group itself holds the nearer end first;
        // the display turns it round, so the nearer end stands last, next to today's rows.
        QTest::newRow("ending soon by effective date")
            << "둘째@-2000~3000,첫째@-1500~1500" << false << "둘째,첫째" << "" << "" << 0;
        // The past list is filled whether or not past rows are shown: the count is 1 here, where
        // the row also heads the first group, and 1 in the next case, where it does not.
        QTest::newRow("past shown: most recently passed next to today")
            << "지난주@-10080~-9000,수련회@-1800~1800" << true << "지난주,수련회" << "" << "" << 1;
        QTest::newRow("past hidden: counted for the footer only")
            << "지난주@-10080~-9000,수련회@-1800~1800" << false << "수련회" << "" << "" << 1;
        // It ended at 08:40 today. With past hidden such a row is neither listed nor counted, so
        // the footer does not mention it; the past count is for earlier days.
        QTest::newRow("ended earlier today is not counted")
            << "조례@-240~-200" << false << "" << "" << "" << 0;
        QTest::newRow("ended earlier today shows with past on, the nearest ended next to the running")
            << "조례@-240~-200,1교시@-200~-150,점심@30~90" << true << "" << "조례,1교시,점심" << "" << 0;
    }
    void groups() {
        QFETCH(QString, spec);
        QFETCH(bool, showPast);
        const VopaScheduleAllGroups g = vopa_schedule_all::groups(schedules(spec), showPast, kNow);
        // Copied because the groups are const, then reversed into the order on screen, which is
        // the order the data rows are written in.
        QList<VopaSchedulePtr> soon = g.endingSoon;
        std::reverse(soon.begin(), soon.end());
        QTEST(titles(soon), "endingSoon");
        QTEST(titles(g.today), "today");
        QTEST(titles(g.upcoming), "upcoming");
        QTEST(int(g.past.size()), "past");
    }

    void closestRows_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("closest");
        // Both are 30 minutes away, one by its start and one by its end. The tie goes to the lower
        // index, so the order of the list matters.
        QTest::newRow("equal distance: the earlier row") << "뒤@30~90,앞@-30~30" << 0 << 0;
        QTest::newRow("no today row") << "내일@1440" << -1 << 0;
        QTest::newRow("past rows are skipped") << "지난@-3000~-2000,모레@2880" << -1 << 1;
        QTest::newRow("running for days counts its days to the end")
            << "수련회@-1800~1800,모레@2880" << -1 << 0;
        QTest::newRow("nearer start wins over days to the end") << "수련회@-1800~1800,곧@180" << 1 << 1;
        QTest::newRow("none qualifies") << "지난@-3000~-2000" << -1 << -1;
    }
    void closestRows() {
        QFETCH(QString, rows);
        const QList<VopaSchedulePtr> list = schedules(rows);
        // The first search looks at today's rows alone and the second at the whole list. Both
        // return an index into the list as given, or -1 when no row qualifies. A schedule running
        // since yesterday until tomorrow is no today row, so it gives -1 in the first and may
        // still win the second.
        QTEST(vopa_schedule_all::findClosestTodayIndex(list, kNow), "today");
        QTEST(vopa_schedule_all::findClosestIndex(list, kNow), "closest");
    }

    // Chips, footer and floating button of one build, and what a chip does.
    void sheetDecisions_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("chips");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("floating");
        QTest::newRow("empty") << "" << "해제" << "" << 0 << int(vopa_schedule_all::FloatingButton::none);
        // Five rows get no floating button and six, in the next case, get the scope button. A
        // group's chip appears only when that group has rows, while the last chip is there even
        // for an empty sheet.
        QTest::newRow("five rows")
            << "a@10,b@20,c@30,d@40,e@50" << "오늘,해제" << "" << 5 << int(vopa_schedule_all::FloatingButton::none);
        QTest::newRow("six rows, three groups")
            << "a@10,b@20,c@30,d@1440,e@2880,f@-1800~1800" << "오늘,종료 예정,예정된 일정,해제" << "" << 6
            << int(vopa_schedule_all::FloatingButton::scope);
        QTest::newRow("a past row for the footer")
            << "a@10,지난@-5000~-4000" << "오늘,해제" << "지난 일정이 1개 있습니다. 펼쳐 보기" << 1
            << int(vopa_schedule_all::FloatingButton::none);
    }
    void sheetDecisions() {
        QFETCH(QString, spec);
        QFETCH(int, rows);
        // Past rows in the scope only: the sheet opens with past hidden.
        const QList<VopaSchedulePtr> list = schedules(spec);
        _VopaScheduleListAllScreenState st({}, list, VopaAppBarType::chatList);
        QVERIFY(!st.showPast);
        // Rows, chips and the floating button are results of a build, so the test builds again
        // after each change before reading them.
        st.build(kNow);
        QTEST(chipLabels(st.chips()), "chips");
        QTEST(st.footerText(), "footer");
        QCOMPARE(int(st.rows.size()), rows);
        QTEST(int(st.floatingButton()), "floating");
        // An empty sheet has no row 0, so the selection steps below cannot run for it.
        if (rows == 0)
            return;
        st._toggleSelection(0);
        st.build(kNow);
        // A selection takes the floating button over whatever the row count is; taking it back
        // restores the expected value of the data row.
        QCOMPARE(st.floatingButton(), vopa_schedule_all::FloatingButton::registerCalendar);
        st._toggleSelection(0);
        st.build(kNow);
        QTEST(int(st.floatingButton()), "floating");
        // "해제" hides every group and empties the selection; "전체" brings them back.
        st._toggleSelection(0);
        st.tapChip(VopaScheduleChip::Kind::none);
        st.build(kNow);
        QVERIFY(st.rows.isEmpty());
        QVERIFY(!st.selected());
        QCOMPARE(st.chips().last().label, QStringLiteral("전체"));
        st.tapChip(VopaScheduleChip::Kind::all);
        st.build(kNow);
        QCOMPARE(int(st.rows.size()), rows);
    }

    // The selection names a schedule: a regroup at a later minute keeps it on the same one, and a
    // schedule that left the rows is no longer selected.
    void selectionFollowsTheSchedule() {
        const QList<VopaSchedulePtr> list = schedules(QStringLiteral("곧@20,긴 회의@-100~100"));
        _VopaScheduleListAllScreenState st(list, list, VopaAppBarType::chat_room);
        st.build(kNow);
        QCOMPARE(titles(st.rows), QStringLiteral("곧,긴 회의"));
        st._toggleSelection(1);
        // Half an hour later the first schedule, which started at 12:20 and has no end, is over
        // and leaves the rows. The long meeting moves from row 1 to row 0. A selection kept as a
        // row number would now point past the end.
        clock->set(kNow.addSecs(30 * 60));
        st.build(clock->now());
        QCOMPARE(titles(st.rows), QStringLiteral("긴 회의"));
        QCOMPARE(st.selectedRow(), std::optional<int>(0));
        QCOMPARE(st.selectedSchedules().value(0)->title, QStringLiteral("긴 회의"));
        // This chip switches its group off. The selected row goes with the group, and the build
        // after the tap leaves nothing selected.
        st.tapChip(VopaScheduleChip::Kind::today);
        st.build(clock->now());
        QVERIFY(!st.selected());

        // The check box and the footer button keep the selection; the text "지난 일정" and the scope
        // switch empty it.
        st.tapChip(VopaScheduleChip::Kind::today);
        st.build(clock->now());
        st._toggleSelection(0);
        st.setShowPastFromCheckBox(true);
        st.build(clock->now());
        QVERIFY(st.selected());
        st.tapPastText();
        QVERIFY(!st.selected());
        st.build(clock->now());
        st._toggleSelection(0);
        st.tapScopeText();
        QVERIFY(!st.selected());
        QCOMPARE(st.scopeText(), QStringLiteral("주요 일정"));
    }

    // The show-past rule at the start and at a refresh, and the refresh's lists.
    void showPastAndRefresh() {
        const QList<VopaSchedulePtr> major = schedules(QStringLiteral("조례@-240~-200,점심@30~90"));
        _VopaScheduleListAllScreenState st(major, major + schedules(QStringLiteral("내일@1440")), VopaAppBarType::chat_room);
        // The opening rule looks at the major list: one row there that ended 200 minutes ago is
        // enough to open with past shown. Past rows found in the scope alone do not do so, as
        // sheetDecisions() checks.
        QVERIFY(st.showPast);
        QVERIFY(st.showsScopeSwitches());
        _VopaScheduleListAllScreenState fresh(schedules(QStringLiteral("점심@30~90")), {}, VopaAppBarType::chat_room);
        QVERIFY(!fresh.showPast);
        const QList<VopaSchedulePtr> pool = schedules(QStringLiteral("a@10,b@1440,c@2880"));
        // A refresh replaces both lists: the first argument becomes the major list with one row,
        // the second the scope with three.
        fresh.refreshed(pool.mid(0, 1), pool);
        QCOMPARE(fresh.major.size(), 1);
        QCOMPARE(fresh.scope.size(), 3);
        QVERIFY(!fresh.showPast);
        fresh.showPast = true;
        fresh.refreshed(pool.mid(0, 1), pool);
        QVERIFY(fresh.showPast); // never switched off by a refresh
    }

    void emptySheet() {
        VopaScheduleListAllScreen screen({}, {}, VopaAppBarType::grouplist_home);
        screen.resize(390, 844);
        screen.show();
        QCoreApplication::processEvents();
        QWidget* empty = child<QWidget>(&screen, "scheduleAllEmpty");
        QVERIFY(empty);
        QStringList texts;
        for (QLabel* l : empty->findChildren<QLabel*>())
            texts << l->text();
        QVERIFY2(texts.contains(QStringLiteral("새봄초등학교")), qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(shownChips(&screen), QStringList{QStringLiteral("해제")});
        // The footer is not built at all when there is nothing past, while the two floating
        // buttons exist and are hidden. Hence the null check here and isHidden() below.
        QVERIFY(!child<QPushButton>(&screen, "schedulePastFooter"));
        QVERIFY(child<QPushButton>(&screen, "scheduleRegisterButton")->isHidden());
        QVERIFY(child<QToolButton>(&screen, "scheduleScopeButton")->isHidden());
        QCOMPARE(screen.bar()->title(), QStringLiteral("일정 모아보기"));
        grab(&screen, QStringLiteral("all_empty_390"));
    }

    // The jump at the start, the scope button, the register button and the minute regroup.
    void sheetAtWork() {
        // The spec gives pool[0] to pool[7] in this order, and the indexes below rely on it.
        // mid(2, 3) takes the assembly, the lunch duty and the parents' meeting as the major list,
        // the other five being in the scope alone.
        const QList<VopaSchedulePtr> pool = schedules(QStringLiteral(
            "수련회@-1800~1800,지난 상담@-5000~-4000,조례@-240~-200,점심 봉사@30~90,학부모 회의@240,교직원 연수@1440,"
            "현장학습@2880,졸업식 연습@4320"));
        pool[3]->location = QStringLiteral("급식실");
        pool[4]->description = QStringLiteral("3층 회의실, 자료 지참");
        VopaScheduleListAllScreen screen(pool.mid(2, 3), pool, VopaAppBarType::chatList);
        screen.resize(1280, 960);
        screen.show();
        // The jump to the closest row happens some time after show(), so the test waits for the
        // highlight before reading it through the optional.
        QVERIFY(vopa_test::waitUntil([&] { return screen.state().highlightRow.has_value(); }, 2000));
        // The closest today row: the lunch duty 30 minutes away (the ended line heads today).
        QCOMPARE(screen.state().rows.value(*screen.state().highlightRow)->title, QStringLiteral("점심 봉사"));
        QVERIFY(screen.state().showPast);
        QVERIFY(child<QWidget>(&screen, "scheduleScopeSwitches"));
        grab(&screen, QStringLiteral("all_major_1280"));

        child<QPushButton>(&screen, "scheduleScopeText")->click();
        // All eight rows appear, past ones included, because the ended assembly in the major list
        // made the sheet open with past shown.
        QVERIFY(vopa_test::waitUntil([&] { return screen.state().rows.size() == 8; }));
        QCOMPARE(shownChips(&screen), (QStringList{QStringLiteral("오늘"), QStringLiteral("종료 예정"),
                                                   QStringLiteral("예정된 일정"), QStringLiteral("해제")}));
        QVERIFY(child<QToolButton>(&screen, "scheduleScopeButton")->isVisible());
        QCOMPARE(child<QPushButton>(&screen, "schedulePastFooter")->text(), QStringLiteral("지난 일정 가리기"));
        grab(&screen, QStringLiteral("all_scope_1280"));

        // The row number is looked up by pointer, since grouping has put the rows in another order
        // than the pool. The state was changed directly, so rebuild() is needed to bring the
        // widgets up to date.
        screen.state()._toggleSelection(int(screen.state().rows.indexOf(pool[6])));
        screen.rebuild();
        QPushButton* reg = child<QPushButton>(&screen, "scheduleRegisterButton");
        QVERIFY(reg->isVisible());
        QVERIFY(child<QToolButton>(&screen, "scheduleScopeButton")->isHidden());
        screen.resize(390, 844);
        QCoreApplication::processEvents();
        grab(&screen, QStringLiteral("all_selected_390"));
        reg->click();
        QVERIFY(vopa_test::waitUntil([&] { return !files.opened.isEmpty(); }));
        QFile ics(files.opened.first());
        QVERIFY(ics.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(ics.readAll()).contains(QStringLiteral("SUMMARY:현장학습")));

        // With past hidden, the lunch duty leaves today once it is over, at the minute check.
        screen.state().setShowPastFromCheckBox(false);
        screen.rebuild();
        QCOMPARE(titles(screen.state().lastGroups.today), QStringLiteral("점심 봉사,학부모 회의"));
        // The clock goes to 14:30. Lunch duty ended at 13:30 and the meeting starts at 16:00, so
        // one of the two stays. checkMinute() is called by hand, so the test need not wait for a
        // timer.
        clock->set(kNow.addSecs(150 * 60));
        screen.checkMinute();
        QCOMPARE(titles(screen.state().lastGroups.today), QStringLiteral("학부모 회의"));
        QCOMPARE(screen.state().selectedSchedules().value(0), pool[6]);
    }

    // Opened from a room with that room's schedule; the refresh finds the user's schedules of two
    // rooms on the server and from then on the sheet shows those of all rooms.
    void refreshShowsAllRooms() {
        Json& table = server.store().table("schedules");
        // Builds a row in the shape the server table holds. The rooms differ in origin_code, and
        // both rows belong to the current user, which is what the refresh asks for.
        const auto row = [](qint64 id, const char* title, const QDateTime& start, qint64 room) {
            return Json{{"id", id}, {"usercode", "2750"}, {"paren_type", "CHAT"}, {"parent_code", 5750},
                        {"groupcode", "1750"}, {"origin_code", room}, {"title", title},
                        {"start", start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString()},
                        {"end", nullptr}, {"allday", false}, {"updated_at", "2026-12-10T00:00:00.000Z"},
                        {"location", nullptr}, {"description", nullptr}, {"is_deleted", false}};
        };
        // The size before the additions marks where the test's own rows begin, so the erase at the
        // end removes just these. The inner block destroys the screen before that happens.
        const size_t before = table.size();
        table.push_back(row(7760, "5학년 1반 상담", kNow.addSecs(3600), 3750));
        table.push_back(row(7761, "학부모회 모임", kNow.addSecs(7200), 3751));
        const QList<VopaSchedulePtr> room = schedules(QStringLiteral("이 방 일정@30"));
        {
            VopaScheduleListAllScreen screen(room, room, VopaAppBarType::chat_room);
            screen.resize(390, 844);
            screen.show();
            QCOMPARE(titles(screen.state().rows), QStringLiteral("이 방 일정"));
            QVERIFY(vopa_test::waitUntil([] { return refreshed(); }));
            // Two rows, not three: the schedule passed in at opening is not on the server, so the
            // refreshed lists no longer hold it.
            QVERIFY(vopa_test::waitUntil([&] { return screen.state().rows.size() == 2; }));
            QCOMPARE(titles(screen.state().rows), QStringLiteral("5학년 1반 상담,학부모회 모임"));
            QCOMPARE(screen.state().scope.size(), 2);
        }
        table.erase(table.begin() + long(before), table.end());
    }

    // 300 rows: built as they come into view; far down the up button shows and takes the list back.
    void manyRowsLazily() {
        QStringList spec;
        // Gives "일정 000@1440", "일정 001@1500" and so on, one an hour from noon tomorrow. None is
        // past or today, so all 300 stand in one group.
        for (int i = 0; i < 300; ++i)
            spec << QStringLiteral("일정 %1@%2").arg(i, 3, 10, QLatin1Char('0')).arg(1440 + i * 60);
        const QList<VopaSchedulePtr> pool = schedules(spec.join(QLatin1Char(',')));
        pool[0]->title = QString(); // no title, no end, no place
        VopaScheduleListAllScreen screen(pool, pool, VopaAppBarType::grouplist_home);
        screen.resize(390, 844);
        screen.show();
        QCoreApplication::processEvents();
        QCOMPARE(screen.state().rows.size(), 300);
        // A bound rather than an exact number, since how many rows are built at first depends on
        // their height and the window.
        QVERIFY(screen.builtRows() <= 40);
        QScrollBar* bar = screen.list()->verticalScrollBar();
        QVERIFY(child<QToolButton>(&screen, "scheduleUpButton")->isHidden());
        // Going to the end can build more rows and so lengthen the list, which is why the maximum
        // is read afresh each time. The loop stops once the up button shows, and after ten tries
        // at the latest.
        for (int i = 0; i < 10 && !child<QToolButton>(&screen, "scheduleUpButton")->isVisible(); ++i) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QVERIFY(child<QToolButton>(&screen, "scheduleUpButton")->isVisible());
        QVERIFY(screen.builtRows() > 20);
        // Proves that scrolling built more rows without building the whole list.
        QVERIFY(screen.builtRows() < 300);
        grab(&screen, QStringLiteral("all_scrolled_390"));
        child<QToolButton>(&screen, "scheduleUpButton")->click();
        QVERIFY(vopa_test::waitUntil([&] { return bar->value() == 0; }, 2000));
        QVERIFY(vopa_test::waitUntil([&] { return child<QToolButton>(&screen, "scheduleUpButton")->isHidden(); }));
    }
};

VOPA_TEST_MAIN(TestScheduleListAll)
#include "tst_schedule_list_all.moc"
