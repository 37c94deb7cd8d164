/*
 * Runs Korean sample texts through the rule-based schedule parser and compares the start and end
 * times it reads with expected strings. Each data row carries a text, a reference time, a current
 * time and the question filter; the test installs a fake clock at the current time, parses, and
 * flattens the result into one string. Further tests cover the default arguments, very long input,
 * a daylight-saving change and the picking of lines around a date. The time zone is set to Seoul
 * before main, and the installed clock is shared by the whole process, so it is taken out after
 * each test.
 */
#include "support/vopa_test.h"

#include "platform/vopa_clock.h"
#include "schedule_service/scheduleParser.h"

#include <QScopeGuard>

#include <QCoroTask>

#include <ctime>

// The rule-based parser over the example texts, with a pinned clock.
namespace {

const bool kSeoul = [] {
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

// The text carries no zone, so the result is local time. A malformed literal gives an invalid
// QDateTime, which the rows below take as "use the default".
QDateTime at(const char* text) { return QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate); }

// "yyyy-MM-dd HH:mm~yyyy-MM-dd HH:mm" per schedule, joined by "|".
QString spans(const QList<Schedule>& list) {
    QStringList out;
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm");
    // An empty list joins to an empty string, so a row that expects no schedule simply says "".
    for (const Schedule& s : list)
        out << s.start.toString(form) + QLatin1Char('~') + s.end.toString(form);
    return out.join(QLatin1Char('|'));
}

// waitFor blocks until the coroutine ends, and the temporary parser lives until the end of that
// full expression, so it outlasts the work it does.
QString contexts(const QString& text) { return QCoro::waitFor(ScheduleParser().extractScheduleContexts(text)); }

} // namespace

class TestScheduleParser : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { VopaClock::install(nullptr); }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("reference");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("filter");
        QTest::addColumn<QString>("expected");

        const QDateTime jan = at("2025-01-10T09:00:00");
        // Invalid dates fall back in order: the reference becomes January 10, 2025, 09:00, then
        // now becomes the reference. A row can therefore pass {}, {} just to reach the filter
        // argument.
        auto row = [&](const char* name, const char* text, const char* expected, QDateTime reference = {},
                       QDateTime now = {}, bool filter = false) {
            if (!reference.isValid())
                reference = jan;
            if (!now.isValid())
                now = reference;
            QTest::newRow(name) << QString::fromUtf8(text) << reference << now << filter << QString::fromUtf8(expected);
        };
        row("full Korean date, month-day inside collapses", "2025년 3월 5일 오후 3시 회의",
            "2025-03-05 15:00~2025-03-05 16:00");
        row("numeric month-day with clock", "3/5 14:30 상담", "2025-03-05 14:30~2025-03-05 15:30");
        row("range end takes the start's marker", "3월 5일 오후 2시~4시", "2025-03-05 14:00~2025-03-05 16:00");
        row("range with own markers", "3월 5일 오전 11시부터 ~ 오후 1시", "2025-03-05 11:00~2025-03-05 13:00");
        // There is no tilde here, so 4시 is not taken as the end; the end is the start at 02:00
        // plus the usual hour.
        row("from without until is no range", "3월 5일 2시부터 4시까지", "2025-03-05 02:00~2025-03-05 03:00");
        row("no time is noon", "4월 1일 행사", "2025-04-01 12:00~2025-04-01 13:00");
        // The 3 inherits 오후 and becomes 15:00. That lies before 17:00, and the parser hands it on
        // as it is.
        row("end before start stays", "3월 5일 오후 5시~3시", "2025-03-05 17:00~2025-03-05 15:00");
        row("hour 25 rolls over", "3월 5일 25시", "2025-03-06 01:00~2025-03-06 02:00");
        // 99 hours are 4 days and 3 hours, counted from midnight of March 5.
        row("hour 99 rolls over", "3월 5일 99시", "2025-03-09 03:00~2025-03-09 04:00");
        row("month 13 rolls over", "13월 1일 회의", "2026-01-01 12:00~2026-01-01 13:00");
        row("day 31 of a 30-day month", "4월 31일 회의", "2025-05-01 12:00~2025-05-01 13:00");
        // 오후 12시 stays 12, while 오전 12시 becomes hour 0; other afternoon hours gain 12.
        row("noon and midnight markers", "3월 5일 오후 12시\n3월 6일 오전 12시 30분",
            "2025-03-05 12:00~2025-03-05 13:00|2025-03-06 00:30~2025-03-06 01:30");
        row("the third marker leaves the hour", "3월 5일 오부 3시", "2025-03-05 03:00~2025-03-05 04:00");
        // 14:30 stands first in the text, yet the 시 form wins, so only 15:00 is reported.
        row("time forms in list order, not text order", "3월 5일 14:30 또는 오후 3시",
            "2025-03-05 15:00~2025-03-05 16:00");
        row("full numeric date", "2025-03-05 10:00 제출", "2025-03-05 10:00~2025-03-05 11:00");
        // The line's single time serves both dates, and the later date comes first because the
        // text names it first.
        row("two dates on a line, in text order", "3월 7일, 2025.3.5 오후 2시",
            "2025-03-07 14:00~2025-03-07 15:00|2025-03-05 14:00~2025-03-05 15:00");
        row("same date on two lines", "3월 5일 회의\n\n  \n3월 5일 회의",
            "2025-03-05 12:00~2025-03-05 13:00|2025-03-05 12:00~2025-03-05 13:00");
        row("mixed CRLF", "3월 5일 회의\r\n4월 1일 오후 3시\r\n\r\n5월 2일\n",
            "2025-03-05 12:00~2025-03-05 13:00|2025-04-01 15:00~2025-04-01 16:00|2025-05-02 12:00~2025-05-02 13:00");
        // January 5 falls before the reference of January 10 and is dropped, not moved to the next
        // year.
        row("start before the reference", "1월 5일 회의", "");
        row("start and end before now", "1월 5일 회의", "", at("2025-01-01T00:00:00"), jan);
        // The start at 08:30 has passed at 09:00, but the end at 10:00 has not, so the schedule
        // stays.
        row("end after now is kept", "1월 10일 오전 8시 30분~10시", "2025-01-10 08:30~2025-01-10 10:00",
            at("2025-01-01T00:00:00"), jan);
        row("uncertain", "3월 5일 회의 미정", "");
        // The doubt covers its own line only; the date on the second line is still read.
        row("uncertain: not yet", "아직 3월 5일인지 4월 1일인지 모름\n4월 2일 회의", "2025-04-02 12:00~2025-04-02 13:00");
        row("uncertain: under review", "3월 5일 검토 중", "");
        row("question filtered", "3월 5일 회의 가능할까요?", "", {}, {}, true);
        row("question not filtered", "3월 5일 회의 가능할까요?", "2025-03-05 12:00~2025-03-05 13:00");
        row("relative day", "내일 오후 3시", "");
        row("relative week", "다음 주 월요일", "");
        row("bare day names no date", "15일 오후 3시 방문", "");
        row("full-width digits are no digits", "３월 ５일 회의", "");
        row("period yields nothing", "2025.03.05부터 3일간 연수", "");
        row("period with one-digit month", "2025.3.5부터 3일간 연수\n4월 1일 행사", "2025-04-01 12:00~2025-04-01 13:00");
        row("empty", "", "");
        // A date inside another date is the same text read twice.
        row("numeric date holds no month 24", "2024.03.05 제출", "2024-03-05 12:00~2024-03-05 13:00",
            at("2024-01-10T09:00:00"));
        // With a 2024 reference, a second reading of the inner "3월 5일" as March 5, 2024 would pass
        // the date check and show up as an extra schedule.
        row("Korean date holds no reference-year date", "2025년 3월 5일 회의", "2025-03-05 12:00~2025-03-05 13:00",
            at("2024-01-10T09:00:00"));
    }

    void parse() {
        QFETCH(QString, text);
        QFETCH(QDateTime, reference);
        QFETCH(QDateTime, now);
        QFETCH(bool, filter);
        QFETCH(QString, expected);
        VopaClock::install(std::make_unique<VopaFakeClock>(now));
        const QList<Schedule> found = ScheduleParser().parse(text, reference, filter);
        QCOMPARE(spans(found), expected);
        for (const Schedule& s : found)
            QVERIFY(s.title.isEmpty());
    }

    void defaultsAndTextForm() {
        VopaClock::install(std::make_unique<VopaFakeClock>(at("2025-01-10T09:00:00")));
        // No reference: now is the reference; no filter by default.
        const QList<Schedule> found = ScheduleParser().parse(QStringLiteral("3월 5일 오후 3시 회의?\n1월 9일 회의"));
        // January 9 is one day before the pinned clock, so only the first line is left, question
        // mark and all.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].toString(), QStringLiteral(": 2025-03-05 15:00 ~ 2025-03-05 16:00"));
    }

    void hugeInput() {
        VopaClock::install(std::make_unique<VopaFakeClock>(at("2025-01-10T09:00:00")));
        const ScheduleParser parser;
        const QList<Schedule> far = parser.parse(QStringLiteral("9999년 99월 99일 99시 99분"));
        QCOMPARE(far.size(), 1);
        // Month 99 is 98 months after January 9999, which is March 10007. Day 99 adds 98 days; 99
        // hours and 99 minutes make 4 days and 4:39.
        QCOMPARE(far[0].start, QDateTime(QDate(10007, 3, 1).addDays(98 + 4), QTime(4, 39)));

        QString line(50000, QChar(u'가'));
        line += QStringLiteral(" 3월 5일 오후 3시 회의 ") + QString(50000, QLatin1Char('9'));
        QCOMPARE(line.size() > 100000, true);
        QCOMPARE(spans(parser.parse(line)), QStringLiteral("2025-03-05 15:00~2025-03-05 16:00"));
        // Digits and separators without end: every piece is a date (January 1st, before the reference).
        QString dots;
        for (int i = 0; i < 20000; ++i)
            dots += QStringLiteral("1.");
        QVERIFY(parser.parse(dots).isEmpty());
        // A real date on the line after that mass of pieces must still be found.
        QCOMPARE(parser.parse(dots + QStringLiteral("\n3.5")).size(), 1);
    }

    void clockChangeDay() {
        // Days not read before in this process: the parser keeps each day's offset once seen.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // A failing check returns from the test at once; the guard puts Seoul back on that path
        // too.
        const auto restore = qScopeGuard([] {
            qputenv("TZ", "Asia/Seoul");
            tzset();
        });
        VopaClock::install(std::make_unique<VopaFakeClock>(at("2025-01-10T09:00:00")));
        const QList<Schedule> found =
            ScheduleParser().parse(QStringLiteral("3월 30일 오전 3시 30분 행사\n7월 15일 오후 2시 회의"));
        QCOMPARE(found.size(), 2);
        // The morning the clocks go forward, and a summer day: wall-clock times at their own offsets.
        QCOMPARE(found[0].start.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2025-03-30 03:30"));
        // Berlin skips from 02:00 to 03:00 that morning, so 03:30 is already two hours ahead of
        // UTC.
        QCOMPARE(found[0].start.toMSecsSinceEpoch(), QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch());
        QCOMPARE(found[1].start.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2025-07-15 14:00"));
        QCOMPARE(found[1].start.offsetFromUtc(), 7200);
    }

    void contexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("neighbours") << QStringLiteral("안내\n가정통신문\n3월 5일 회의\n준비물\n끝")
                                    << QStringLiteral("가정통신문\n3월 5일 회의\n준비물");
        // Line 1 is selected as line 0's neighbour and not examined, so line 2 stays out.
        QTest::newRow("selected line not examined") << QStringLiteral("3월 5일 회의\n4월 1일 행사\n준비물\n끝")
                                                    << QStringLiteral("3월 5일 회의\n4월 1일 행사");
        // The blank line is dropped before neighbours are chosen, so 인사 counts as the line next to
        // the date, while 무관 is two lines away.
        QTest::newRow("trimmed CRLF, empty lines dropped")
            << QStringLiteral("  인사  \r\n\r\n  3월 5일 회의  \r\n 끝 \r\n 무관") << QStringLiteral("인사\n3월 5일 회의\n끝");
        QTest::newRow("digits only skipped") << QStringLiteral("20250305\n1234567890123\n안내") << QString();
        QTest::newRow("no date") << QStringLiteral("안녕하세요\n오늘 날씨") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blank lines only") << QStringLiteral("\r\n  \n\t") << QString();
    }

    void contexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        VopaClock::install(std::make_unique<VopaFakeClock>(at("2025-01-10T09:00:00")));
        // The leading :: is needed, because inside the class the plain name finds this slot and
        // not the helper.
        QCOMPARE(::contexts(text), expected);
    }
};

VOPA_TEST_MAIN(TestScheduleParser)
#include "tst_scheduleParser.moc"
