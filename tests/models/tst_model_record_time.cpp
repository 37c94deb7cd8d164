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
        QTest::newRow("short fraction") << "2026-12-01T09:00:00.5Z" << "2026-12-01 09:00:00.500Z";
        QTest::newRow("long fraction") << "2026-12-01T09:00:00.1234567Z" << "2026-12-01 09:00:00.123456Z";
        QTest::newRow("offset") << "2026-12-01T09:00:00+09:00" << "2026-12-01 00:00:00.000Z";
        QTest::newRow("negative offset") << "2026-12-01T09:00:00-0130" << "2026-12-01 10:30:00.000Z";
        QTest::newRow("compact") << "20261201T0900Z" << "2026-12-01 09:00:00.000Z";
        QTest::newRow("micros without millis") << "2026-12-01 09:00:00.000001Z" << "2026-12-01 09:00:00.000001Z";
    }
    void parsesAndWritesUtc() {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const std::optional<RecordTime> t = RecordTime::parse(text);
        QVERIFY(t);
        QCOMPARE(t->toUtcText(), utc);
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
    }
    void rejects() {
        QFETCH(QString, text);
        QVERIFY(!RecordTime::parse(text));
    }
};

VOPA_TEST_MAIN(TestModelRecordTime)
#include "tst_model_record_time.moc"
