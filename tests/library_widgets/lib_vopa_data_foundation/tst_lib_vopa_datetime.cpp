/*
 * Pins down how date texts are parsed and how dates, times and remaining validity are shown.
 * Results depend on two pieces of global state, the cached window locale and the installed
 * VopaClock, so init and cleanup set and clear them around each test and data row, and tests that
 * depend on the current time call setNow first. Server texts are mostly given in UTC and shifted
 * to the country's time before formatting, while the chat functions are fed local times. Expected
 * strings are exact, including padding and spaces.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "platform/vopa_clock.h"

namespace {
QDateTime utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC(); }
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}
// Ownership of the fake clock passes to VopaClock, so a second call within a test simply replaces
// the first clock.
void setNow(const QDateTime& now) { VopaClock::install(std::make_unique<VopaFakeClock>(now)); }
} // namespace

class TestVopaDatetime : public QObject {
    Q_OBJECT

private slots:
    // Korean is the starting locale for each test; those that check other countries override it
    // themselves.
    void init() { setCachedWindowLocale(QLocale("ko_KR")); }
    // Qt Test calls this after a failed test as well, so a fixed time or foreign locale does not
    // carry over into the next one.
    void cleanup() {
        VopaClock::install(nullptr);
        setCachedWindowLocale(std::nullopt);
    }

    void parsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("isUtc");
        QTest::addColumn<QString>("fields");
        QTest::newRow("utc") << "2023-03-05T01:02:00Z" << true << true << "2023-03-05 01:02:00.000";
        // Microseconds are cut to milliseconds: .123456 becomes .123.
        QTest::newRow("server form") << "2023-03-05 01:02:03.123456Z" << true << true << "2023-03-05 01:02:03.123";
        // A text with an offset is converted to UTC: 10:02 at +09:00 is 01:02. In the next row
        // 00:32 at -0030 becomes 01:02 as well.
        QTest::newRow("offset") << "2023-03-05T10:02:00+09:00" << true << true << "2023-03-05 01:02:00.000";
        QTest::newRow("offset compact") << "2023-03-05T00:32:00-0030" << true << true << "2023-03-05 01:02:00.000";
        // Without a zone the fields are kept as written and the result is not marked as UTC.
        QTest::newRow("no zone") << "2023-03-05 01:02:00" << true << false << "2023-03-05 01:02:00.000";
        QTest::newRow("date only") << "2023-03-05" << true << false << "2023-03-05 00:00:00.000";
        QTest::newRow("basic") << "20230305T010200Z" << true << true << "2023-03-05 01:02:00.000";
        QTest::newRow("no such day") << "2023-02-30T01:02:00Z" << false << false << "";
        QTest::newRow("record form") << "2023-03-05 01:02:03.123Z" << true << true << "2023-03-05 01:02:03.123";
        QTest::newRow("record form, leap day") << "2024-02-29 23:59:59.999Z" << true << true
                                               << "2024-02-29 23:59:59.999";
        // 2023 is not a leap year, so 29 February is refused here although the row for 2024
        // accepts it.
        QTest::newRow("record form, no such day") << "2023-02-29 01:02:03.123Z" << false << false << "";
        QTest::newRow("record form, hour 24") << "2023-03-05 24:02:03.123Z" << false << false << "";
        // The text has the same length as a valid record, with "-2" in the two places for the
        // minutes. Reading fields by position is not enough; each character has to be a digit.
        QTest::newRow("record form, sign in a field") << "2023-03-05 01:-2:03.123Z" << false << false << "";
        QTest::newRow("garbage") << "yesterday" << false << false << "";
        QTest::newRow("empty") << "" << false << false << "";
    }
    void parsing() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(bool, isUtc);
        QFETCH(QString, fields);
        const auto v = vopaParseDateTime(text);
        QCOMPARE(v.has_value(), ok);
        // For a refused text the isUtc and fields columns are only fillers, and v holds no value
        // to look into.
        if (!ok)
            return;
        QCOMPARE(v->timeSpec() == Qt::UTC, isUtc);
        QCOMPARE(v->toString("yyyy-MM-dd HH:mm:ss.zzz"), fields);
    }

    void countryStyles_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("KR earlier year") << "ko_KR" << "2023-03-05T01:02:00Z" << "2026-01-10T00:00:00Z"
                                         << "2023년 03월 05일 오전 10시 02분";
        QTest::newRow("KR this year") << "ko_KR" << "2023-03-05T01:02:00Z" << "2023-06-01T00:00:00Z"
                                      << "03월 05일 오전 10시 02분";
        // Both moments fall in 2023 by UTC. With nine hours added, the value is 01:00 on 1 January
        // 2024 and now is 23:00 on 31 December 2023, so the years differ and the year is shown.
        QTest::newRow("KR year by Korea time") << "ko_KR" << "2023-12-31T16:00:00Z" << "2023-12-31T14:00:00Z"
                                               << "2024년 01월 01일 오전 01시 00분";
        // 15:02 UTC is 10:02 in US Eastern standard time; the date lies before the change to
        // summer time.
        QTest::newRow("US earlier year") << "en_US" << "2023-03-05T15:02:00Z" << "2026-01-10T00:00:00Z"
                                         << "Mar 05, 2023 10:02 AM";
        QTest::newRow("US this year") << "en_US" << "2023-03-05T20:02:00Z" << "2023-06-01T00:00:00Z"
                                      << "Mar 05, 03:02 PM";
        QTest::newRow("VN") << "vi_VN" << "2023-03-05T15:02:00Z" << "2026-01-10T00:00:00Z" << "05/03/2023 22:02";
        QTest::newRow("VN this year") << "vi_VN" << "2023-03-05T15:02:00Z" << "2023-06-01T00:00:00Z" << "05/03/22:02";
        QTest::newRow("MN") << "mn_MN" << "2023-03-05T15:02:00Z" << "2026-01-10T00:00:00Z" << "2023-03-05 23:02";
        QTest::newRow("MN this year") << "mn_MN" << "2023-03-05T15:02:00Z" << "2023-06-01T00:00:00Z" << "03-05 23:02";
        QTest::newRow("GB") << "en_GB" << "2023-03-05T15:02:00Z" << "2026-01-10T00:00:00Z" << "05 Mar 2023 15:02";
        QTest::newRow("GB this year") << "en_GB" << "2023-03-05T15:02:00Z" << "2023-06-01T00:00:00Z" << "05 Mar 15:02";
        QTest::newRow("FR") << "fr_FR" << "2023-03-05T15:02:00Z" << "2026-01-10T00:00:00Z" << "05/03/2023 16:02";
        // The shift can move the date too: 15:02 UTC on 5 March is 00:02 on 6 March in Japan.
        QTest::newRow("JP") << "ja_JP" << "2023-03-05T15:02:00Z" << "2026-01-10T00:00:00Z" << "2023年03月06日 00:02";
        QTest::newRow("JP this year") << "ja_JP" << "2023-03-05T15:02:00Z" << "2023-06-01T00:00:00Z"
                                      << "03月06日 00:02";
        // A country without its own style gets the Korean layout with an English PM marker, and
        // the hour stays at the 15:02 of the text.
        QTest::newRow("other country default") << "de_DE" << "2023-03-05T15:02:00Z" << "2026-01-10T00:00:00Z"
                                               << "2023년 03월 05일 PM 03시 02분";
        QTest::newRow("invalid text") << "ko_KR" << "not a date" << "2026-01-10T00:00:00Z" << "Invalid date format";
    }
    void countryStyles() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, now);
        QFETCH(QString, expected);
        setCachedWindowLocale(QLocale(locale));
        // The pointer from qPrintable lives until the end of this statement, which is long enough
        // because utc copies the text into a QString.
        setNow(utc(qPrintable(now)));
        QCOMPARE(getLocalTimeFormatString(text), expected);
    }

    void thaiUsesItsMonthNames() {
        setCachedWindowLocale(QLocale("th_TH"));
        setNow(utc("2026-01-10T00:00:00Z"));
        // The month name is taken from QLocale because its spelling comes from Qt's locale data.
        // The year stays Gregorian, and the time is shifted by seven hours, from 15:02 to 22:02.
        const QString month = QLocale(QLocale::Thai).monthName(3, QLocale::ShortFormat);
        QCOMPARE(getLocalTimeFormatString(QString("2023-03-05T15:02:00Z")), "05 " + month + " 2023 22:02");
    }

    void defaultFormatOutsideTheTable() {
        setCachedWindowLocale(QLocale("zh_CN"));
        setNow(utc("2026-01-10T00:00:00Z"));
        // 23:30 UTC is chosen because a shift of half an hour or more to the east would turn the
        // date into 6 March; the expected 5 March shows that none is applied.
        QCOMPARE(getLocalTimeFormatString(QString("2023-03-05T23:30:00Z"), "yyyy년 MM월 dd일"), QString("2023년 03월 05일"));
        setNow(utc("2023-06-01T00:00:00Z"));
        // In the current year the leading year part of the caller's format is left out as well.
        QCOMPARE(getLocalTimeFormatString(QString("2023-03-05T23:30:00Z"), "yyyy년 MM월 dd일"), QString("03월 05일"));
        QCOMPARE(getLocalTimeFormatString(std::nullopt), QString("Invalid date format"));
    }

    void koreaTimeOfAServerText() {
        setNow(local(2024, 5, 8, 10, 0));
        QCOMPARE(GetDateTimeFromString("2023-03-05T01:02:00Z").toString("yyyy-MM-dd HH:mm"), QString("2023-03-05 10:02"));
        // A text that does not parse gives now, advanced all the same.
        QCOMPARE(GetDateTimeFromString("??"), local(2024, 5, 8, 19, 0));
    }

    void chatDateLine() {
        setNow(local(2024, 5, 8, 10, 0));
        QCOMPARE(vopaChatDateFormat(local(2024, 3, 1, 9, 0)), QString("03월 01일"));
        QCOMPARE(vopaChatDateFormat(local(2023, 3, 1, 9, 0)), QString("2023년 03월 01일"));
        // The year is that of Korea time: late on New Year's Eve it is already next year there.
        setNow(local(2024, 12, 31, 20, 0));
        // With nine hours added, 20:00 becomes 05:00 on 1 January 2025, so a message from 2024
        // counts as one from another year and shows its year.
        QCOMPARE(vopaChatDateFormat(local(2024, 12, 31, 9, 0)), QString("2024년 12월 31일"));
    }

    void roomListTime_data() {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("other year") << local(2023, 5, 7, 9, 0) << "2023. 05. 07";
        // The hour runs from 12 to 11 in each half of the day: 00:05 is shown as 12:05 with the
        // morning label, and 12:05 keeps its number with the afternoon label.
        QTest::newRow("today after midnight") << local(2024, 5, 8, 0, 5) << "오전 12:05";
        QTest::newRow("today noon") << local(2024, 5, 8, 12, 5) << "오후 12:05";
        QTest::newRow("today afternoon") << local(2024, 5, 8, 13, 7) << "오후 01:07";
        // The label for yesterday goes by elapsed time, not by the calendar. Now is 10:00 on 8
        // May: 11:00 on 7 May is 23 hours back and gets the label, while 09:00 on the same day is
        // 25 hours back and is shown as a date.
        QTest::newRow("23 hours ago") << local(2024, 5, 7, 11, 0) << "어제";
        QTest::newRow("25 hours ago") << local(2024, 5, 7, 9, 0) << "05. 07";
    }
    void roomListTime() {
        QFETCH(QDateTime, value);
        QFETCH(QString, expected);
        setNow(local(2024, 5, 8, 10, 0));
        QCOMPARE(vopaChatListTimeFormat(value), expected);
    }

    void messageTime_data() {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QDateTime>("following");
        QTest::addColumn<QString>("expected");
        // Only the minute of the hour is compared with the following message: 10:05 and 11:05 both
        // have 5, so the marker "pass" is returned instead of a time.
        QTest::newRow("same minute an hour later") << local(2024, 1, 1, 10, 5) << local(2024, 1, 1, 11, 5) << "pass";
        QTest::newRow("next minute") << local(2024, 1, 1, 10, 5) << local(2024, 1, 1, 10, 6) << "오전 10:05";
        QTest::newRow("half past midnight") << local(2024, 1, 1, 0, 30) << QDateTime() << "오전 12:30";
        QTest::newRow("noon") << local(2024, 1, 1, 12, 0) << QDateTime() << "오후 12:00";
        QTest::newRow("evening") << local(2024, 1, 1, 23, 9) << QDateTime() << "오후 11:09";
    }
    void messageTime() {
        QFETCH(QDateTime, value);
        QFETCH(QDateTime, following);
        QFETCH(QString, expected);
        // The table column needs a plain QDateTime, so an invalid one stands for "no following
        // message" and is turned into nullopt here. In that case the time is always shown in these
        // rows.
        const std::optional<QDateTime> next = following.isValid() ? std::optional(following) : std::nullopt;
        QCOMPARE(vopaChatTimeFormat(value, next), expected);
    }

    void labelsFollowTheWindowLanguage() {
        setCachedWindowLocale(QLocale("en_US"));
        // The hour has no leading zero here, unlike in the room list, where 13:07 gives 01:07; the
        // minutes keep two digits.
        QCOMPARE(vopaChatTimeFormat(local(2024, 1, 1, 13, 7)), QString("PM 1:07"));
        setCachedWindowLocale(QLocale("vi_VN"));
        QCOMPARE(vopaChatTimeFormat(local(2024, 1, 1, 9, 7)), QString("SA 9:07"));
    }

    void adminDateTime() {
        QCOMPARE(getDateTimeFormatStringKRForAdmin("2023-03-05T05:07:00Z"), QString("2023년 3월 5일 오후 2시7분"));
        // 15:30 UTC on 4 March is 00:30 on 5 March in Korea, so the date moves on and the hour
        // reads 12. Month, day, hour and minute are all unpadded, as the 2시7분 of the line above
        // shows.
        QCOMPARE(getDateTimeFormatStringKRForAdmin("2023-03-04T15:30:00Z"), QString("2023년 3월 5일 오전 12시30분"));
        QCOMPARE(getDateTimeFormatStringKRForAdmin("tomorrow"), QString("Invalid date format"));
    }

    void validityLeft() {
        const QDateTime now = utc("2024-05-08T10:00:00Z");
        setNow(now);
        // The result is 60 less the whole minutes elapsed. After 59 minutes and 30 seconds, 59 are
        // counted and 1 is left.
        QCOMPARE(expiredRemainTime_Detail(now.addSecs(-(59 * 60 + 30))), 1);
        // The result is not held at zero: 61 minutes give -1, so callers can meet negative values.
        QCOMPARE(expiredRemainTime_Detail(now.addSecs(-61 * 60)), -1);
        QCOMPARE(expiredRemainTime_Detail(now), 60);
        // The same instant expressed in local time must count the same, whatever the zone of the
        // machine.
        QCOMPARE(expiredRemainTime_Detail(now.toLocalTime().addSecs(-30 * 60)), 30);
    }

    void fixedWidth() {
        // Spaces are added on the right up to 20 characters, here 3 + 17. A longer text is
        // returned whole, not cut, so 20 is a minimum width.
        QCOMPARE(formatString("abc"), QString("abc") + QString(17, ' '));
        QCOMPARE(formatString(QString(25, 'x')), QString(25, 'x'));
        QCOMPARE(formatString(""), QString(20, ' '));
    }
};

VOPA_TEST_MAIN(TestVopaDatetime)
#include "tst_lib_vopa_datetime.moc"
