/*
 * Checks the calendar helpers and the calendar page built on them. The first tests cover day
 * hashes, day ranges, day comparison and the event map, whose key reduces any date and time to its
 * calendar day. The others build a TableEventsCalendar with a start day, an optional event map and
 * a coroutine callback, then call its selection handlers directly. Choosing a day makes the page
 * busy, runs the callback and closes the page when it is done, so these tests wait on the event
 * loop before checking the outcome.
 */
#include "support/vopa_test.h"

#include "views/mobile_main/calendar_events_example.h"
#include "views/mobile_main/calendar_utils.h"

#include <QCoroTimer>
#include <QLabel>

namespace {
// Local time is the default, so the tests pass local values to helpers whose results are in UTC,
// unless they ask for UTC themselves.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, Qt::TimeSpec spec = Qt::LocalTime) {
    return QDateTime(QDate(y, m, d), QTime(h, min), spec);
}
} // namespace

class TestCalendar : public QObject {
    Q_OBJECT
private slots:
    void hashCode_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("hash");
        QTest::newRow("5 March 2024") << QDate(2024, 3, 5) << 5032024;
        QTest::newRow("31 December 2025") << QDate(2025, 12, 31) << 31122025;
        QTest::newRow("1 January 2024") << QDate(2024, 1, 1) << 1012024;
    }
    // The hash is day times 1000000 plus month times 10000 plus year: 5 March 2024 gives 5000000 +
    // 30000 + 2024 = 5032024. The time of day must not change it.
    void hashCode() {
        QFETCH(QDate, date);
        QFETCH(int, hash);
        QCOMPARE(getHashCode(date), hash);
        QCOMPARE(getHashCode(QDateTime(date, QTime(23, 59))), hash);
    }

    void daysInRange_data() {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("lastDay");
        QTest::newRow("a day and itself") << at(2024, 5, 1, 9) << at(2024, 5, 1, 9) << 1 << QDate(2024, 5, 1);
        QTest::newRow("30 Jan to 2 Feb") << at(2024, 1, 30, 12) << at(2024, 2, 2, 12) << 4 << QDate(2024, 2, 2);
        // The count is the number of full 24-hour days between the two times, plus one. From 1
        // March 10:00 to 4 March 09:00 only two full days pass, so the result is three days and
        // ends on 3 March.
        QTest::newRow("earlier time on the last day") << at(2024, 3, 1, 10) << at(2024, 3, 4, 9) << 3
                                                      << QDate(2024, 3, 3);
        QTest::newRow("year end carries") << at(2024, 12, 30) << at(2025, 1, 2) << 4 << QDate(2025, 1, 2);
        QTest::newRow("last before first") << at(2024, 3, 4) << at(2024, 3, 1) << 0 << QDate();
    }
    void daysInRange() {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(int, count);
        QFETCH(QDate, lastDay);
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it.
        const QList<QDateTime> days = ::daysInRange(first, last);
        QCOMPARE(days.size(), count);
        // An end before the start gives an empty list, and last() must not be called on one.
        if (count == 0)
            return;
        QCOMPARE(days.last().date(), lastDay);
        for (const QDateTime& d : days) {
            QCOMPARE(d.timeSpec(), Qt::UTC);
            QCOMPARE(d.time(), QTime(0, 0));
        }
    }

    void sameDay() {
        QVERIFY(isSameDay(at(2024, 3, 5, 1), at(2024, 3, 5, 23)));
        QVERIFY(!isSameDay(at(2024, 3, 5), at(2024, 3, 6)));
        // Two missing days count as the same, so a comparison of two unset selections holds. One
        // missing day never equals a real one.
        QVERIFY(isSameDay(std::nullopt, std::nullopt));
        QVERIFY(!isSameDay(at(2024, 3, 5), std::nullopt));
    }

    void eventsMapFindsTheDayAtAnyTime() {
        VopaEventMap map;
        // Stored under UTC midnight, the entry is found again with a local evening time and with a
        // bare date, since neither time nor zone is part of the key.
        map[VopaCalendarDay(at(2024, 3, 5, 0, 0, Qt::UTC))] = {Event(QStringLiteral("점심 : 김치찌개"))};
        QCOMPARE(map.value(VopaCalendarDay(at(2024, 3, 5, 18, 30))).size(), 1);
        QCOMPARE(map.value(VopaCalendarDay(QDate(2024, 3, 5))).first().title, QStringLiteral("점심 : 김치찌개"));
        QVERIFY(map.value(VopaCalendarDay(QDate(2024, 3, 6))).isEmpty());
    }

    void lastDayIsTheEndOfThisYear() {
        // The upper limit follows the current year, while the first day is fixed. Both also bound
        // the grid, as the next test shows.
        QCOMPARE(kLastDay().date(), QDate(kToday().date().year(), 12, 31));
        QCOMPARE(vopaCalendarFirstDay(), QDate(2024, 1, 1));
    }

    void withoutMapNoDayHasEvents() {
        TableEventsCalendar page(QDate(2024, 3, 5), std::nullopt, {});
        QVERIFY(page._getEventsForDay(QDate(2024, 3, 5)).isEmpty());
        QCOMPARE(page.grid()->minimumDate(), QDate(2024, 1, 1));
        QCOMPARE(page.grid()->maximumDate(), kLastDay().date());
    }

    void opensOnTheFocusedDay() {
        VopaEventMap map;
        map[VopaCalendarDay(QDate(2024, 3, 5))] = {Event(QStringLiteral("101")), Event(QStringLiteral("102"))};
        TableEventsCalendar page(QDate(2024, 3, 5), map, {});
        QCOMPARE(page.selectedDay(), std::optional<QDate>(QDate(2024, 3, 5)));
        QCOMPARE(page.selectedEvents().size(), 2);
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("calendarTitle"))->text(), QStringLiteral("2024년 3월 5일"));
    }

    void choosingADayWaitsForTheCallbackThenCloses() {
        // The callback refers to these two variables while it is suspended, so they are declared
        // before the page and outlive it.
        QList<QDateTime> chosen;
        bool release = false;
        TableEventsCalendar page(QDate(2024, 3, 5), std::nullopt, [&](QDateTime day) -> QCoro::Task<void> {
            chosen << day;
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        });
        int closed = 0;
        connect(&page, &TableEventsCalendar::closed, this, [&] { ++closed; });
        page.show();
        page._onDaySelected(QDate(2024, 3, 8), QDate(2024, 3, 8));
        QVERIFY(page.isBusy());
        // A second tap while busy is ignored.
        page._onDaySelected(QDate(2024, 3, 9), QDate(2024, 3, 9));
        // The selection moves to 8 March at once, before the callback has finished, and the
        // ignored tap on the 9th leaves it there.
        QCOMPARE(page.selectedDay(), std::optional<QDate>(QDate(2024, 3, 8)));
        // Runs the event loop for several rounds of the callback's sleep. The page must stay open
        // as long as the callback has not returned.
        QTest::qWait(10);
        QCOMPARE(closed, 0);
        release = true;
        QVERIFY(vopa_test::waitUntil([&] { return closed == 1; }));
        QCOMPARE(chosen.size(), 1);
        // The callback receives the chosen day as midnight UTC, the same form that daysInRange
        // produces.
        QCOMPARE(chosen.first(), QDateTime(QDate(2024, 3, 8), QTime(0, 0), Qt::UTC));
        QVERIFY(!page.isBusy());
        QVERIFY(!page.isVisible());
    }

    void choosingTheSelectedDayStillCallsAndCloses() {
        int calls = 0;
        TableEventsCalendar page(QDate(2024, 3, 5), std::nullopt, [&](QDateTime) -> QCoro::Task<void> {
            ++calls;
            co_return;
        });
        int closed = 0;
        connect(&page, &TableEventsCalendar::closed, this, [&] { ++closed; });
        // 5 March is already selected from the start. Tapping it must still count as a choice,
        // otherwise the user could not confirm the day shown.
        page._onDaySelected(QDate(2024, 3, 5), QDate(2024, 3, 5));
        QVERIFY(vopa_test::waitUntil([&] { return closed == 1; }));
        QCOMPARE(calls, 1);
    }

    void rangeSelection() {
        VopaEventMap map;
        map[VopaCalendarDay(QDate(2024, 3, 4))] = {Event(QStringLiteral("a"))};
        map[VopaCalendarDay(QDate(2024, 3, 6))] = {Event(QStringLiteral("b")), Event(QStringLiteral("c"))};
        int calls = 0;
        TableEventsCalendar page(QDate(2024, 3, 1), map, [&](QDateTime) -> QCoro::Task<void> {
            ++calls;
            co_return;
        });
        // Both ends belong to the range: one event on the 4th and two on the 6th make three,
        // listed in day order. Choosing a range clears the single selected day.
        page._onRangeSelected(QDate(2024, 3, 3), QDate(2024, 3, 6), QDate(2024, 3, 6));
        QVERIFY(page.rangeSelectionMode());
        QVERIFY(!page.selectedDay());
        QCOMPARE(page.selectedEvents().size(), 3);
        QCOMPARE(page.selectedEvents().first().title, QStringLiteral("a"));
        // With only a start, the list shows that one day's two events. With neither end given, the
        // list stays at two.
        page._onRangeSelected(QDate(2024, 3, 6), std::nullopt, QDate(2024, 3, 6));
        QCOMPARE(page.selectedEvents().size(), 2);
        page._onRangeSelected(std::nullopt, std::nullopt, QDate(2024, 3, 6));
        QCOMPARE(page.selectedEvents().size(), 2);
        // Ranges never run the callback; only the day choice that follows does.
        QCOMPARE(calls, 0);
        // A day choice clears the range again.
        page._onDaySelected(QDate(2024, 3, 4), QDate(2024, 3, 4));
        QVERIFY(!page.rangeSelectionMode());
        QVERIFY(!page.rangeStart());
        QCOMPARE(page.selectedEvents().size(), 1);
        QVERIFY(vopa_test::waitUntil([&] { return calls == 1; }));
    }

    void closeControlClosesWithoutAChoice() {
        int calls = 0;
        TableEventsCalendar page(QDate(2024, 3, 5), std::nullopt, [&](QDateTime) -> QCoro::Task<void> {
            ++calls;
            co_return;
        });
        int closed = 0;
        connect(&page, &TableEventsCalendar::closed, this, [&] { ++closed; });
        page.show();
        // The click is delivered directly, so closed is already 1 on the next line without
        // waiting.
        QTest::mouseClick(page.findChild<QWidget*>(QStringLiteral("calendarClose")), Qt::LeftButton);
        QCOMPARE(closed, 1);
        QCOMPARE(calls, 0);
    }
};

VOPA_TEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
