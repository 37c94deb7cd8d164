/*
 * Checks the month calendar on three levels: the pure date arithmetic behind the visible weeks,
 * the event store's lookup by day, and a shown widget driven by mouse clicks. The widget test
 * wires callbacks that append to local lists, then compares those lists after the clicks and page
 * changes. Its steps build on one another, since the recorded pages and the final month depend on
 * the paging done before them.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_month_calendar.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

// Builds an event that starts at midnight of its day. Leaving out the end gives an empty optional,
// which the store test expects to count on the start day alone.
VopaCalendarEvent ev(const QString& title, QDate date, std::optional<QDate> end = {}) {
    VopaCalendarEvent e;
    e.title = title;
    e.date = date;
    e.startTime = QDateTime(date, QTime(0, 0));
    e.endDate = end;
    return e;
}

} // namespace

// QtTest feeds each row of a slot ending in _data to the slot of the same name without that
// ending.
class TestMonthCalendar : public QObject {
    Q_OBJECT

private slots:
    void weeksFromSunday_data() {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<int>("rows");
        QTest::newRow("March 2026 starts on a Sunday") << QDate(2026, 3, 1) << QDate(2026, 3, 1) << QDate(2026, 4, 4) << 5;
        QTest::newRow("February 2026 fits four weeks") << QDate(2026, 2, 1) << QDate(2026, 2, 1) << QDate(2026, 2, 28) << 4;
        // 1 May 2026 is a Friday, so five April days lead the grid; 5 + 31 = 36 cells exceed the
        // 35 of five rows, and a sixth row runs on to 6 June.
        QTest::newRow("May 2026 needs six") << QDate(2026, 5, 1) << QDate(2026, 4, 26) << QDate(2026, 6, 6) << 6;
        QTest::newRow("December 2026") << QDate(2026, 12, 1) << QDate(2026, 11, 29) << QDate(2027, 1, 2) << 5;
    }
    void weeksFromSunday() {
        QFETCH(QDate, month);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(int, rows);
        const QList<QDate> days = VopaMonthCalendar::visibleDays(month);
        QCOMPARE(days.first(), first);
        QCOMPARE(days.last(), last);
        // QDate numbers the days from Monday as 1, so 7 is Sunday.
        QCOMPARE(days.first().dayOfWeek(), 7);
        QCOMPARE(int(days.size()), rows * 7);
    }

    void storeAndHeader() {
        // The end date is inclusive: the trip from the 18th to the 20th is found on both of those
        // days and is gone on the 21st.
        VopaCalendarEventStore store({ev("수학여행", QDate(2026, 3, 18), QDate(2026, 3, 20)), ev("진단평가", QDate(2026, 3, 18)),
                                      ev("뒤집힌 끝", QDate(2026, 3, 25), QDate(2026, 3, 20))});
        QCOMPARE(store.eventsOn(QDate(2026, 3, 18)).size(), 2);
        QCOMPARE(store.eventsOn(QDate(2026, 3, 20)).size(), 1);
        QCOMPARE(store.eventsOn(QDate(2026, 3, 21)).size(), 0);
        // An end before the start counts as the start day alone.
        QCOMPARE(store.eventsOn(QDate(2026, 3, 25)).size(), 1);
        // The 22nd lies between the reversed end (20th) and the start (25th), so a store that
        // swapped the two dates would find the event here.
        QCOMPARE(store.eventsOn(QDate(2026, 3, 22)).size(), 0);
        QCOMPARE(VopaMonthCalendar::headerText(QDate(2026, 3, 31)), QStringLiteral("2026년 3월"));
        QCOMPARE(VopaMonthCalendar::headerText(QDate(2026, 11, 1)), QStringLiteral("2026년 11월"));
    }

    void callbacksAndPaging() {
        QList<QPair<QDate, int>> pages;
        QList<QPair<int, QDate>> dayTaps;
        QList<QPair<QString, QDate>> eventTaps;
        QList<QDate> headerTaps;
        QList<int> builtDays;
        VopaMonthCalendarOptions options;
        // The builder must return a widget made under the given parent. The index counts from
        // Monday as 0, so the Sunday-first header asks for 6 before 0 to 5.
        options.weekDayBuilder = [&](int index, QWidget* parent) {
            builtDays << index;
            return new QLabel(QString::number(index), parent);
        };
        options.onHeaderTitleTap = [&](QDate d) { headerTaps << d; };
        options.onPageChange = [&](QDate d, int i) { pages.append({d, i}); };
        options.onDayTap = [&](QList<VopaCalendarEvent> es, QDate d) { dayTaps.append({int(es.size()), d}); };
        options.onEventTap = [&](VopaCalendarEvent e, QDate d) { eventTaps.append({e.title, d}); };
        VopaMonthCalendar cal(VopaCalendarEventStore({ev("입학식", QDate(2026, 3, 2))}), QDate(2026, 3, 31), options);
        cal.resize(700, 600);
        cal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cal));
        QCOMPARE(builtDays, (QList<int>{6, 0, 1, 2, 3, 4, 5}));
        // The calendar was opened on 31 March, but it keeps the month as its first day, which is
        // also the date the header tap reports.
        QCOMPARE(cal.month(), QDate(2026, 3, 1));
        QCOMPARE(cal.headerLabel()->text(), QStringLiteral("2026년 3월"));
        QTest::mouseClick(cal.headerLabel(), Qt::LeftButton);
        QCOMPARE(headerTaps, (QList<QDate>{QDate(2026, 3, 1)}));

        // Equal week rows fill the grid.
        VopaMonthGrid* grid = cal.grid();
        QCOMPARE(grid->weekRows(), 5);
        // Cell 28 opens the fifth row (4 * 7). One pixel of difference is allowed because the
        // height need not divide evenly by five.
        QVERIFY(qAbs(grid->cellRect(0).height() - grid->cellRect(28).height()) <= 1);
        // QRect::bottom() is the last row inside the rectangle, hence the height minus one.
        QCOMPARE(grid->cellRect(34).bottom(), grid->height() - 1);
        // A click on the event's mark is an event tap; elsewhere in the cell a day tap.
        const auto marks = grid->eventMarks(1);
        QCOMPARE(marks.size(), 1);
        QTest::mouseClick(grid, Qt::LeftButton, {}, marks.first().first.center());
        QCOMPARE(eventTaps, (QList<QPair<QString, QDate>>{{QStringLiteral("입학식"), QDate(2026, 3, 2)}}));
        // Three pixels in from the corner misses the mark but stays in the cell. The day tap still
        // hands over the day's one event.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(1).bottomRight() - QPoint(3, 3));
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(9).center());
        QCOMPARE(dayTaps, (QList<QPair<int, QDate>>{{1, QDate(2026, 3, 2)}, {0, QDate(2026, 3, 10)}}));
        vopa_test::saveGrab(&cal, QStringLiteral("march_2026"));

        // Paging: the first day of the new month and its index; the slide takes 300 ms.
        QTest::mouseClick(cal.findChild<QToolButton*>(QStringLiteral("calendarNext")), Qt::LeftButton);
        // The header already names the new month while the slide is still running.
        QVERIFY(cal.sliding());
        QCOMPARE(cal.headerLabel()->text(), QStringLiteral("2026년 4월"));
        QVERIFY(vopa_test::waitUntil([&] { return !cal.sliding(); }, 2000));
        QCOMPARE(grid->pos(), QPoint(grid->x(), grid->y()));
        // The second call comes without waiting for the first slide, and both pages must still be
        // reported, in order.
        cal.previousPage();
        cal.previousPage();
        QVERIFY(vopa_test::waitUntil([&] { return !cal.sliding(); }, 2000));
        QCOMPARE(pages, (QList<QPair<QDate, int>>{{QDate(2026, 4, 1), 315}, {QDate(2026, 3, 1), 314}, {QDate(2026, 2, 1), 313}}));
        QCOMPARE(cal.month(), QDate(2026, 2, 1));
        // The same grid object now lays out February, whose 28 days from a Sunday fill exactly
        // four rows.
        QCOMPARE(grid->weekRows(), 4);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included after
// it.
VOPA_TEST_MAIN(TestMonthCalendar)
#include "tst_lib_vopa_month_calendar.moc"
