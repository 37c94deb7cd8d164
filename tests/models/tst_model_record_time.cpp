/*
 * Checks RecordTime in both directions: parse reads several date forms and toUtcText writes a
 * single UTC form. Texts without a zone are taken as local time, and a text that is malformed or
 * names an impossible date gives an empty optional.
 */
#include "support/vopa_test.h"

#include "models/model_record_time.h"

#include <QTest>

class TestModelRecordTime : public QObject {
    Q_OBJECT

private slots:
    void parsesAndWritesUtc_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");
        QTest::newRow("server form") << "2026-12-01 09:00:00.000Z" << "2026-12-01 09:00:00.000Z";
        QTest::newRow("T and micros") << "2026-12-01T09:00:00.123456Z" << "2026-12-01 09:00:00.123456Z";
        // The fraction is read as decimal places, so .5 means 500 milliseconds, not 5.
        QTest::newRow("short fraction") << "2026-12-01T09:00:00.5Z" << "2026-12-01 09:00:00.500Z";
        // Digits past the sixth are cut, not rounded: .1234567 gives .123456, where rounding would
        // give .123457.
        QTest::newRow("long fraction") << "2026-12-01T09:00:00.1234567Z" << "2026-12-01 09:00:00.123456Z";
        QTest::newRow("offset") << "2026-12-01T09:00:00+09:00" << "2026-12-01 00:00:00.000Z";
        // The offset is subtracted to reach UTC, so 09:00 at -01:30 becomes 10:30.
        QTest::newRow("negative offset") << "2026-12-01T09:00:00-0130" << "2026-12-01 10:30:00.000Z";
        QTest::newRow("compact") << "20261201T0900Z" << "2026-12-01 09:00:00.000Z";
        QTest::newRow("seconds, small z") << "2026-12-01 09:00:00z" << "2026-12-01 09:00:00.000Z";
        QTest::newRow("leap day") << "2028-02-29 23:59:59.999Z" << "2028-02-29 23:59:59.999Z";
        // This moment is 750 ms before the epoch. Splitting it into seconds and a fraction has to
        // round down, to -1 s plus 250 ms.
        QTest::newRow("before 1970") << "1969-12-31 23:59:59.250Z" << "1969-12-31 23:59:59.250Z";
        // Three decimals are written unless the microseconds need six.
        QTest::newRow("micros without millis") << "2026-12-01 09:00:00.000001Z" << "2026-12-01 09:00:00.000001Z";
    }
    void parsesAndWritesUtc() {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const std::optional<RecordTime> t = RecordTime::parse(text);
        QVERIFY(t);
        QCOMPARE(t->toUtcText(), utc);
        // The written form must parse back to an equal value, microseconds included.
        QCOMPARE(RecordTime::parse(t->toUtcText()), t);
    }

    void localWithoutZone() {
        const std::optional<RecordTime> t = RecordTime::parse(u"2026-12-01 09:00:00");
        QVERIFY(t);
        QCOMPARE(t->toLocalTime(), QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
        QCOMPARE(RecordTime::parse(u"2026-12-01")->toLocalTime(), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    }

    void rejects_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("word") << "soon";
        QTest::newRow("month 13") << "2026-13-01";
        QTest::newRow("hour 25") << "2026-12-01 25:00:00Z";
        QTest::newRow("trailing") << "2026-12-01 09:00:00Zx";
        QTest::newRow("far year") << "999999-01-01";
        // An impossible day is refused and not carried over into March.
        QTest::newRow("day 30 of February") << "2026-02-30 09:00:00.000Z";
        QTest::newRow("minute 60") << "2026-12-01 09:60:00.000Z";
        QTest::newRow("fraction without digits") << "2026-12-01 09:00:00.Z";
        QTest::newRow("letter in the time") << "2026-12-01 09:0a:00.000Z";
        QTest::newRow("letter in the fraction") << "2026-12-01 09:00:00.0a0Z";
        QTest::newRow("year 0") << "0000-01-01 00:00:00.000Z";
    }
    void rejects() {
        QFETCH(QString, text);
        QVERIFY(!RecordTime::parse(text));
    }
};

VOPA_TEST_MAIN(TestModelRecordTime)
#include "tst_model_record_time.moc"
