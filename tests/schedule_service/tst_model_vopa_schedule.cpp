/*
 * Pins down the schedule model: reading from JSON and writing back, end normalisation, the past
 * and today predicates, and the Korean texts and colours built from a schedule. Most cases are
 * data rows that go through the JSON reader and are compared as text. A fake clock, reset to
 * 2025-03-10 10:00 before each row, decides what counts as past, today or upcoming, and the
 * process time zone is fixed to Seoul before the tests start. Changing either moves most expected
 * values.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "schedule_service/commonWidget_for_VopaSchedule.h"
#include "schedule_service/model_vopa_schedule.h"
#include "schedule_service/schedule_date_time.h"
#include "schedule_service/widgets/commonWidget_for_VopaSchedule_pill.h"

#include <QTest>

#include <ctime>

using Json = nlohmann::ordered_json;

namespace {

// Schedule times are the device's wall-clock times: the cases are written for Korea.
const bool kSeoul = [] {
    // This runs during static initialization, before the test main, so the zone is in place before
    // the tests convert any time. tzset makes the C library read the changed variable.
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

// The pattern has no zone, so the result is in local time, which is Seoul here. Text that does not
// match the pattern gives an invalid QDateTime.
QDateTime at(const QString& text) { return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString iso(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

Json J(const QString& text) { return Json::parse(text.toStdString()); }

// A refused schedule is only reported as a warning and replaced by a default one, so a typing
// error in a test's JSON shows up as a wrong value further on, with the reason in the test output.
// Tests about refusal call fromJson directly.
VopaSchedule read(const Json& json) {
    QString error;
    std::optional<VopaSchedule> s = VopaSchedule::fromJson(json, &error);
    if (!s)
        qWarning() << error;
    return s.value_or(VopaSchedule{});
}

// A schedule from "yyyy-MM-dd HH:mm:ss" texts; an empty end for none.
VopaSchedule timed(const QString& start, const QString& end = {}) {
    // Qt writes a local time in ISODate form without an offset, for example 2025-03-12T09:00:00,
    // so the reader gets the same wall-clock time as the test text.
    Json j = {{"title", "t"}, {"start", at(start).toString(Qt::ISODate).toStdString()}};
    if (!end.isEmpty())
        j["end"] = at(end).toString(Qt::ISODate).toStdString();
    return read(j);
}

// Counts the log lines that contain the part, not how often it occurs within a line. Lines add up
// within one test, because the log is only cleared before each test function or row.
int countLog(const QString& part) {
    int n = 0;
    for (const QString& line : std::as_const(debug_reports))
        n += line.contains(part) ? 1 : 0;
    return n;
}

} // namespace

class TestModelVopaSchedule : public QObject {
    Q_OBJECT
    VopaFakeClock* clock = nullptr;

    // Needs the fake clock that initTestCase installs. The change lasts until the next init.
    void setNow(const QString& text) { clock->set(at(text)); }

private slots:
    void initTestCase() {
        QVERIFY(kSeoul);
        // Confirms that Qt also sees the Korean offset, 9 * 3600 = 32400 seconds. Without it, the
        // rows with UTC or offset times would fail in a confusing way.
        QCOMPARE(QDateTime(QDate(2025, 3, 10), QTime(0, 0)).offsetFromUtc(), 9 * 3600);
        // The raw pointer is taken before ownership moves to VopaClock. It lets setNow move the
        // time later and must not be used once cleanupTestCase has replaced the clock.
        auto c = std::make_unique<VopaFakeClock>(at(QStringLiteral("2025-03-10 10:00:00")));
        clock = c.get();
        VopaClock::install(std::move(c));
        DEBUGFLAG = true;
    }
    void init() {
        setNow(QStringLiteral("2025-03-10 10:00:00"));
        debug_reports.clear();
    }
    void cleanupTestCase() { VopaClock::install(nullptr); }

    // Fields outside their range carry over into the next larger unit, in both directions. In the
    // last row, month 0 of 2025 is December 2024, and hour -1 on the 15th steps back to 23:00 on
    // the 14th. Day 0 is the last day of the month before, so 0 March 2025 gives 28 February.
    void rollsOver_data() {
        QTest::addColumn<QList<int>>("fields");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hour 24") << QList<int>{2025, 3, 10, 24, 0} << "2025-03-11 00:00:00";
        QTest::newRow("month 13") << QList<int>{2025, 13, 1, 9, 0} << "2026-01-01 09:00:00";
        QTest::newRow("31 April") << QList<int>{2025, 4, 31, 0, 0} << "2025-05-01 00:00:00";
        QTest::newRow("day 0") << QList<int>{2025, 3, 0, 0, 0} << "2025-02-28 00:00:00";
        QTest::newRow("minute 90") << QList<int>{2025, 12, 31, 23, 90} << "2026-01-01 00:30:00";
        QTest::newRow("month 0") << QList<int>{2025, 0, 15, -1, 0} << "2024-12-14 23:00:00";
    }
    void rollsOver() {
        QFETCH(QList<int>, fields);
        QFETCH(QString, expected);
        QCOMPARE(iso(vopaLocalDateTime(fields[0], fields[1], fields[2], fields[3], fields[4])), expected);
    }

    // The dump is compared as one string, so the key order counts as well as the values;
    // ordered_json keeps keys in the order they were inserted.
    void writesItsKeysInOrder() {
        const VopaSchedule s = read(J(QStringLiteral(R"({"id":"12","usercode":2001,"parent_type":"CHAT","parent_code":5001,)")
                                      + QStringLiteral(R"("groupcode":1001,"origin_code":"3001","title":"소풍","start":"2025-03-12T09:00:00",)")
                                      + QStringLiteral(R"("end":"2025-03-12T12:30:00.000123","allday":true,"updated_at":"2025-03-09T01:02:03.456789Z",)")
                                      + QStringLiteral(R"("location":"공원","description":7,"is_deleted":1})")));
        // The input mixes types on purpose. The id "12" becomes a number, usercode 2001 becomes
        // text, parent_type comes back under the key paren_type, description 7 becomes "7" and
        // is_deleted 1 becomes true. The start gains its milliseconds, while the longer fractions
        // of end and updated_at come through unchanged. The allday value is not read, so it is
        // written as false.
        QCOMPARE(QString::fromStdString(s.toJson().dump()),
                 QStringLiteral(R"({"id":12,"usercode":"2001","paren_type":"CHAT","parent_code":5001,"groupcode":"1001",)"
                                R"("origin_code":3001,"title":"소풍","start":"2025-03-12T09:00:00.000",)"
                                R"("end":"2025-03-12T12:30:00.000123","allday":false,)"
                                R"("updated_at":"2025-03-09T01:02:03.456789Z","location":"공원","description":"7",)"
                                R"("is_deleted":true})"));
        // With only a start given, the missing title gets a default text and the other optional
        // keys are still written, as null. usercode is the exception: it is written as the text
        // "null".
        const VopaSchedule bare = read(J(R"({"start":"2025-03-12T09:00:00"})"));
        QCOMPARE(QString::fromStdString(bare.toJson().dump()),
                 QStringLiteral(R"({"id":null,"usercode":"null","paren_type":null,"parent_code":null,"groupcode":null,)"
                                R"("origin_code":null,"title":"제목 없음","start":"2025-03-12T09:00:00.000","end":null,)"
                                R"("allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})"));
    }

    void readsItsVariants_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // An id is accepted as text if that text is a number; "x12" and the fraction 1.5 both end
        // up as null without refusing the schedule.
        QTest::newRow("id as text") << R"({"start":"2025-03-12","id":"12"})" << "id" << "12";
        QTest::newRow("id no number") << R"({"start":"2025-03-12","id":"x12"})" << "id" << "null";
        QTest::newRow("id fraction") << R"({"start":"2025-03-12","id":1.5})" << "id" << "null";
        QTest::newRow("parent_type") << R"({"start":"2025-03-12","parent_type":"CHAT"})" << "paren_type" << "CHAT";
        QTest::newRow("paren_type wins") << R"({"start":"2025-03-12","paren_type":"A","parent_type":"B"})" << "paren_type" << "A";
        // Only the boolean true or the number 1 is shown to mark a schedule as deleted; the text
        // "1" does not.
        QTest::newRow("deleted true") << R"({"start":"2025-03-12","is_deleted":true})" << "is_deleted" << "true";
        QTest::newRow("deleted 0") << R"({"start":"2025-03-12","is_deleted":0})" << "is_deleted" << "false";
        QTest::newRow("deleted text") << R"({"start":"2025-03-12","is_deleted":"1"})" << "is_deleted" << "false";
        // Times with a zone are turned into local wall-clock time: 00:30 UTC is 09:30 in Seoul. A
        // time already given at +09:00 keeps its hour.
        QTest::newRow("UTC start") << R"({"start":"2025-03-12T00:30:00Z"})" << "start" << "2025-03-12T09:30:00.000";
        QTest::newRow("offset start") << R"({"start":"2025-03-12T09:30:00+09:00"})" << "start" << "2025-03-12T09:30:00.000";
        QTest::newRow("blank start") << R"({"start":"2025-03-12 09:30:00"})" << "start" << "2025-03-12T09:30:00.000";
        QTest::newRow("local updated_at") << R"({"start":"2025-03-12","updated_at":"2025-03-09 10:00:00"})" << "updated_at"
                                          << "2025-03-09T10:00:00.000";
        QTest::newRow("bad updated_at") << R"({"start":"2025-03-12","updated_at":"soon"})" << "updated_at" << "null";
        QTest::newRow("bad end") << R"({"start":"2025-03-12","end":"later"})" << "end" << "null";
        QTest::newRow("text range text") << "{\"start\":\"2025-03-12\",\"textrange\":\"{\\\"start\\\":3,\\\"end\\\":8}\"}" << "textrange"
                                         << R"({"start":3,"end":8})";
        // The range is found by searching the message for the text. "오전 9시 " begins at index 11
        // and is 6 units long with its trailing space, so the end is 17, one past the last unit.
        QTest::newRow("range in message") << R"({"start":"2025-03-12","message":"내일 모임은 12일 오전 9시 소풍입니다",)"
                                             R"("textrange":{"text":"오전 9시 "}})"
                                          << "textrange" << R"({"start":11,"end":17})";
        // Positions count UTF-16 units, as QString does. The emoji takes units 0 and 1, "a" is at
        // 2 and "b" at 3.
        QTest::newRow("range by UTF-16") << R"({"start":"2025-03-12","textrange":{"text":"b","message":"😀ab"}})"
                                         << "textrange" << R"({"start":3,"end":4})";
        // A message inside textrange is preferred to the schedule's own: "a" is looked up in "xa",
        // not in "zz".
        QTest::newRow("range own message") << R"({"start":"2025-03-12","message":"zz","textrange":{"text":"a","message":"xa"}})"
                                           << "textrange" << R"({"start":1,"end":2})";
        QTest::newRow("range half") << R"({"start":"2025-03-12","textrange":{"start":3}})" << "textrange" << "null";
    }
    void readsItsVariants() {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Json written = read(J(json)).toJson();
        // A key that was not written gives JSON null here, so an absent key and an explicit null
        // both compare as "null". That is how the half-given range is checked, since the written
        // object has no textrange key without a range.
        const Json value = written.value(field.toStdString(), Json());
        QCOMPARE(value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump()),
                 expected);
    }

    // Only a missing or unreadable start, or a value of the wrong type, refuses the whole
    // schedule. An end that is text but no date, such as "later" above, is dropped to null,
    // whereas the number 5 as end is refused.
    void refusesWhatItCannotRead_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("no start") << R"({"title":"x"})" << "Missing 'start' in schedule JSON";
        QTest::newRow("null start") << R"({"start":null})" << "Missing 'start' in schedule JSON";
        QTest::newRow("bad start") << R"({"start":"tomorrow"})" << "Invalid date format: tomorrow";
        QTest::newRow("number start") << R"({"start":5})" << "Invalid date format: 5";
        QTest::newRow("number end") << R"({"start":"2025-03-12","end":5})" << "'end' is not a text";
        QTest::newRow("number paren_type") << R"({"start":"2025-03-12","paren_type":5})" << "'paren_type' is not a text";
        QTest::newRow("a list") << R"([1])" << "a schedule is not a JSON object";
    }
    void refusesWhatItCannotRead() {
        QFETCH(QString, json);
        QFETCH(QString, error);
        QString got;
        QVERIFY(!VopaSchedule::fromJson(J(json), &got));
        QCOMPARE(got, error);
    }

    // A bad textrange does not refuse the schedule; it leaves the range empty and logs the reason.
    // Text that is missing from the message and a value that cannot be parsed give different log
    // lines.
    void textRangeFailuresAreLogged() {
        read(J(R"({"start":"2025-03-12","message":"abc","textrange":{"text":"zz"}})"));
        QCOMPARE(countLog(QStringLiteral("[DEBUG_SCHEDULE] ERROR [TextRange] text not found in message: \"zz\"")), 1);
        const VopaSchedule s = read(J(R"({"start":"2025-03-12","textrange":"broken"})"));
        QVERIFY(!s.textRange);
        QCOMPARE(countLog(QStringLiteral("[DEBUG_SCHEDULE] ERROR [TextRange] 파싱 실패: ")), 1);
        // A start given as text counts as a parse failure, so the total rises to 2 together with
        // the "broken" case above.
        read(J(R"({"start":"2025-03-12","textrange":{"start":"1","end":2}})"));
        QCOMPARE(countLog(QStringLiteral("ERROR [TextRange] 파싱 실패: ")), 2);
    }

    // The reader adjusts the end while loading. An end equal to the start becomes one hour later,
    // 13:30 to 14:30. An end at midnight stands for that whole day and becomes 23:59, and an end
    // on an earlier day is replaced by 23:59 on the start's day. A later end is kept.
    void normalisesTheEnd_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same minute") << "2025-03-12 13:30:00" << "2025-03-12 13:30:00" << "2025-03-12 14:30:00";
        QTest::newRow("both midnight") << "2025-03-12 00:00:00" << "2025-03-12 00:00:00" << "2025-03-12 23:59:00";
        QTest::newRow("midnight two days on") << "2025-03-12 10:00:00" << "2025-03-14 00:00:00" << "2025-03-14 23:59:00";
        QTest::newRow("end the day before") << "2025-03-12 10:00:00" << "2025-03-11 18:00:00" << "2025-03-12 23:59:00";
        QTest::newRow("earlier same day") << "2025-03-12 15:00:00" << "2025-03-12 09:00:00" << "2025-03-12 10:00:00";
        QTest::newRow("later same day") << "2025-03-12 15:00:00" << "2025-03-12 16:10:00" << "2025-03-12 16:10:00";
        QTest::newRow("later day") << "2025-03-12 15:00:00" << "2025-03-13 09:00:00" << "2025-03-13 09:00:00";
    }
    void normalisesTheEnd() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        QCOMPARE(iso(timed(start, end).end->value), expected);
    }

    void pastIsRemembered() {
        // A start at exactly midnight without an end covers the whole day, so it is not past even
        // at 23:59. A start at 00:02 is an ordinary time and is already past when the clock reads
        // the same minute.
        VopaSchedule midnight = timed(QStringLiteral("2025-03-10 00:00:00"));
        setNow(QStringLiteral("2025-03-10 23:59:00"));
        QVERIFY(!midnight.checkPastSchedule());
        VopaSchedule late = timed(QStringLiteral("2025-03-10 00:02:00"));
        setNow(QStringLiteral("2025-03-10 00:02:00"));
        QVERIFY(late.checkPastSchedule());
        // Moved into the future, the same object stays past; read again, it is not.
        late.start = VopaScheduleTime::of(at(QStringLiteral("2025-03-11 09:00:00")));
        QVERIFY(late.isPastSchedule());
        QVERIFY(!late.copy()->isPastSchedule());
        // setData must not carry over the remembered past state of the schedule it copies from.
        VopaSchedule other;
        other.pastMemo = false;
        other.setData(late);
        QVERIFY(!other.pastMemo);
    }

    void predicates_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected"); // past today upcoming endedToday ongoing daysStart daysEnd
        // With the clock at 10:00 on the 10th, days are counted by calendar date: tomorrow 00:30
        // is one day away although only 14.5 hours remain. A dash means no count, which is also
        // the result for today and for days gone by. An earlier start without an end still counts
        // as today, while one whose end has passed does not.
        QTest::newRow("later today") << "2025-03-10 11:05:00" << "" << "0 1 1 0 1 - -";
        QTest::newRow("earlier today") << "2025-03-10 08:00:00" << "" << "1 1 0 1 1 - -";
        QTest::newRow("ended an hour ago") << "2025-03-10 07:00:00" << "2025-03-10 09:00:00" << "1 0 0 1 0 - -";
        QTest::newRow("running since yesterday") << "2025-03-09 09:00:00" << "2025-03-14 09:00:00" << "0 0 0 0 1 - 4";
        QTest::newRow("tomorrow 00:30") << "2025-03-11 00:30:00" << "" << "0 0 1 0 1 1 -";
        QTest::newRow("in three days") << "2025-03-13 09:00:00" << "2025-03-13 10:00:00" << "0 0 1 0 0 3 3";
        QTest::newRow("last week") << "2025-03-03 09:00:00" << "" << "1 0 0 0 0 - -";
    }
    void predicates() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        const VopaSchedule s = timed(start, end);
        // All seven results are joined into one string, so a failing row shows every flag at once.
        // The order has to match the comment on the expected column.
        const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
        const auto count = [](std::optional<int> n) { return n ? QString::number(*n) : QStringLiteral("-"); };
        const QString got = QStringList{flag(s.checkPastSchedule()), flag(s._checkIsTodaySchedule()),
                                        flag(s._checkIsUpcomingSchedule()), flag(s._checkIsTodayTerminatedSchedule()),
                                        flag(s._isOngoingOnToday()), count(s.daysUntilStart()), count(s.daysUntilEnd())}
                                .join(QLatin1Char(' '));
        QCOMPARE(got, expected);
    }

    void durationSinceCompletion() {
        // A schedule still to come gives zero, not a negative duration. The second one ended at
        // 09:30, so at 10:00 it gives 30 minutes, or 1,800,000 milliseconds.
        QCOMPARE(timed(QStringLiteral("2025-03-10 11:00:00")).durationPassedSinceCompletion().count(), 0);
        QCOMPARE(timed(QStringLiteral("2025-03-10 08:00:00"), QStringLiteral("2025-03-10 09:30:00"))
                     .durationPassedSinceCompletion()
                     .count(),
                 30 * 60 * 1000);
    }

    void eventAndCopy() {
        VopaSchedule s = timed(QStringLiteral("2025-03-12 09:00:00"));
        s.allday = false;
        VopaScheduleEvent e = s.toEvent();
        // Without an end, the event runs to the last second of the start's day and is marked
        // all-day even though the schedule's own flag is false. With an end, the given time is
        // kept.
        QCOMPARE(iso(e.end), QStringLiteral("2025-03-12 23:59:59"));
        QVERIFY(e.allDay);
        QCOMPARE(e.description, QString());
        s = timed(QStringLiteral("2025-03-12 09:00:00"), QStringLiteral("2025-03-12 10:00:00"));
        s.allday = true;
        e = s.toEvent();
        QVERIFY(e.allDay);
        QCOMPARE(iso(e.end), QStringLiteral("2025-03-12 10:00:00"));
        // The copy goes through the reader, which never reads "allday".
        const VopaSchedulePtr c = s.copy();
        QVERIFY(!c->allday);
        QCOMPARE(c->start, s.start);
    }

    void shareText_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // An empty title and missing fields leave no line behind. The date label also depends on
        // the end: "날짜" for a single time, "기간" for a span.
        QTest::newRow("bare") << R"({"title":"","start":"2025-03-12T09:00:00"})" << "날짜: 3월 12일 오전 9시";
        QTest::newRow("full") << R"({"title":"소풍","start":"2025-03-12T09:00:00","end":"2025-03-12T15:30:00",)"
                                 R"("location":"공원","description":"도시락"})"
                              << "소풍\n\n기간: 3월 12일 오전 9시 ~ 3월 12일 오후 3시 30분\n장소: 공원\n설명: 도시락";
    }
    void shareText() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(read(J(json)).toShareMessage(), expected);
    }

    void tags_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("text"); // empty for no tag
        QTest::addColumn<quint32>("color");
        using namespace vopa_schedule_colors;
        // Rows up to "tonight" start later today, without an end. A near start shows the time left
        // in pink, and 23:00, 13 hours away, only says today in blue. The texts are compared
        // exactly, including the two spaces in the first row.
        QTest::newRow("in 1 h 5 min") << "2025-03-10 11:05:00" << "" << "1 시간  5분 전" << pink;
        QTest::newRow("in 30 s") << "2025-03-10 10:00:30" << "" << "지금" << pink;
        QTest::newRow("in 30 min") << "2025-03-10 10:30:00" << "" << "30분 전" << pink;
        QTest::newRow("in 2 h") << "2025-03-10 12:00:00" << "" << "2시간 전" << pink;
        QTest::newRow("tonight") << "2025-03-10 23:00:00" << "" << "🕒 오늘" << blue;
        // These started today and are still running. The time left is shown for ends later today;
        // an end tomorrow gives only the running label, and an end two days away is shown as today
        // in blue.
        QTest::newRow("until 12:30") << "2025-03-10 09:00:00" << "2025-03-10 12:30:00" << "🕒 진행 중 2 시간 30분 남음" << red;
        QTest::newRow("until 11:00") << "2025-03-10 09:00:00" << "2025-03-10 11:00:00" << "🕒 진행 중 1시간 남음" << red;
        QTest::newRow("until 10:20") << "2025-03-10 09:00:00" << "2025-03-10 10:20:00" << "🕒 진행 중 20분 남음" << red;
        QTest::newRow("until tomorrow 9") << "2025-03-10 09:00:00" << "2025-03-11 09:00:00" << "🕒 진행 중" << red;
        QTest::newRow("until in two days") << "2025-03-10 09:00:00" << "2025-03-12 09:00:00" << "🕒 오늘" << blue;
        // These started on an earlier day, so the tag counts the days to the end: the 10th to the
        // 14th is D-4. The colour changes from blue to red as the end comes near; D-2 is already
        // red. The rows for future starts do the same with pink.
        QTest::newRow("to the 14th") << "2025-03-08 09:00:00" << "2025-03-14 09:00:00" << "진행 중 (D-4)" << blue;
        QTest::newRow("to the 12th") << "2025-03-08 09:00:00" << "2025-03-12 09:00:00" << "진행 중 (D-2)" << red;
        QTest::newRow("to the 11th") << "2025-03-08 09:00:00" << "2025-03-11 09:00:00" << "내일 종료" << red;
        QTest::newRow("to 18:00 today") << "2025-03-08 09:00:00" << "2025-03-10 18:00:00" << "⏰ 오늘 종료" << red;
        QTest::newRow("tomorrow") << "2025-03-11 09:00:00" << "" << "내일" << pink;
        QTest::newRow("tomorrow with end") << "2025-03-11 09:00:00" << "2025-03-11 10:00:00" << "내일 시작" << pink;
        QTest::newRow("on the 13th") << "2025-03-13 09:00:00" << "" << "D-3" << blue;
        QTest::newRow("on the 12th") << "2025-03-12 09:00:00" << "" << "D-2" << pink;
        // From 07:00 on the 8th to 10:00 on the 10th is 2 days and 3 hours. Ended schedules lose
        // their tag after a while: the one that ended on the 4th has none.
        QTest::newRow("ended the 8th 07:00") << "2025-03-08 06:00:00" << "2025-03-08 07:00:00" << "2일 3시간 전 종료" << grey;
        QTest::newRow("ended 9:59:30") << "2025-03-10 09:00:00" << "2025-03-10 09:59:30" << "방금 전 종료" << grey;
        QTest::newRow("ended the 4th") << "2025-03-04 09:00:00" << "2025-03-04 10:00:00" << "" << quint32(0);
    }
    void tags() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, text);
        QFETCH(quint32, color);
        const std::optional<VopaScheduleTag> tag = buildScheduleTag(timed(start, end));
        // No tag is compared as an empty text and colour 0, matching the row that expects none.
        QCOMPARE(tag ? tag->text : QString(), text);
        QCOMPARE(tag ? tag->color : quint32(0), color);
    }

    void relativeDurations() {
        using namespace std::chrono;
        // Anything under a minute reads as just now, and units that are zero are left out: 26
        // hours and 5 minutes give 1 day, 2 hours and 5 minutes, while 48 hours give only 2 days.
        QCOMPARE(formatRelativeDuration(seconds(59)), QStringLiteral("방금 전"));
        QCOMPARE(formatRelativeDuration(hours(26) + minutes(5)), QStringLiteral("1일 2시간 5분 전"));
        QCOMPARE(formatRelativeDuration(hours(48)), QStringLiteral("2일 전"));
    }

    void subtitles_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("allday");
        QTest::addColumn<QString>("expected");
        // The year is shown only where it differs from the clock's year, 2025. All-day schedules
        // keep the hour but drop the minutes, so 09:45 is shown as 9. Start times in the hour
        // after midnight and ends at 23:59 show the date alone, which also covers the all-day
        // span: its midnight end was turned into 23:59 on reading.
        QTest::newRow("afternoon span") << "2025-03-10 14:00:00" << "2025-03-10 16:30:00" << false
                                        << "3월 10일 오후 2시 ~ 3월 10일 오후 4시 30분";
        QTest::newRow("next year") << "2026-01-05 09:00:00" << "" << false << "2026년 1월 5일 오전 9시";
        QTest::newRow("allday date") << "2025-03-10 00:00:00" << "" << true << "3월 10일";
        QTest::newRow("allday hour") << "2025-03-10 09:45:00" << "" << true << "3월 10일 오전 9시";
        QTest::newRow("allday span") << "2025-03-10 00:00:00" << "2025-03-12 00:00:00" << true << "3월 10일 ~ 3월 12일";
        QTest::newRow("allday span hours") << "2025-03-10 12:00:00" << "2025-03-12 13:20:00" << true
                                           << "3월 10일 오후 12시 ~ 3월 12일 오후 1시";
        QTest::newRow("noon minutes") << "2025-03-10 12:05:00" << "" << false << "3월 10일 오후 12시 5분";
        QTest::newRow("midnight start") << "2025-03-10 00:30:00" << "" << false << "3월 10일";
        QTest::newRow("to year's end") << "2025-12-30 09:00:00" << "2026-01-02 23:59:00" << false
                                       << "12월 30일 오전 9시 ~ 2026년 1월 2일";
    }
    void subtitles() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, allday);
        QFETCH(QString, expected);
        VopaSchedule s = timed(start, end);
        // Set after reading, because the JSON reader does not take this flag.
        s.allday = allday;
        QCOMPARE(formatScheduleSubtitle(s), expected);
    }

    void pillSitsInTheCorner() {
        QWidget card;
        card.resize(260, 90);
        card.setStyleSheet(QStringLiteral("background: #cfe3ff;"));
        VopaScheduleTagPill* pill = buildTagTextWidget(QStringLiteral("D-3"), QColor(vopa_schedule_colors::blue), &card);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // QRect::right is the last pixel inside, left + width - 1. A 2-pixel margin in a card 260
        // wide therefore gives x = 260 - 1 - 2 = 257, and y = 2.
        QCOMPARE(pill->geometry().topRight(), QPoint(card.width() - 1 - 2, 2));
        card.resize(300, 90);
        // No events are processed between the resize and this check, so the pill has to move as
        // part of the resize itself.
        QCOMPARE(pill->geometry().right(), 300 - 1 - 2);
        QCOMPARE(pill->palette().color(QPalette::WindowText), QColor(vopa_schedule_colors::blue));
        QVERIFY(pill->font().bold());
        vopa_test::saveGrab(&card, QStringLiteral("schedule_tag_pill"));
    }
};

VOPA_TEST_MAIN(TestModelVopaSchedule)
#include "tst_model_vopa_schedule.moc"
