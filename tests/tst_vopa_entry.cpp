/*
 * Checks the start-up helpers that turn program arguments and build text into values, and the
 * fixed data used at launch. The slots ending in _data fill tables, and Qt Test runs the slot of
 * the matching name once per row. The helpers are called directly with no shared state, so the
 * tests do not depend on their order.
 */
#include "support/vopa_test.h"

#include "platform/vopa_package_info.h"
#include "vopa_entry.h"

class TestVopaEntry : public QObject {
    Q_OBJECT
private slots:
    void arguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("sub");
        QTest::addColumn<qint64>("windowId");
        QTest::addColumn<QString>("args3");
        QTest::newRow("none") << QStringList{} << true << false << qint64(0) << "{}";
        // Only "multi_window" as first word selects a sub window. Otherwise the rest is ignored,
        // so the "1" here does not become the window id.
        QTest::newRow("other first word") << QStringList{"window", "1", "{}"} << true << false << qint64(0) << "{}";
        QTest::newRow("sub empty json") << QStringList{"multi_window", "7", ""} << true << true << qint64(7) << "{}";
        QTest::newRow("sub no third") << QStringList{"multi_window", "7"} << true << true << qint64(7) << "{}";
        // Of the whole JSON only the args3 member is kept, and it must dump in compact form with
        // its keys in the order given.
        QTest::newRow("sub args3")
            << QStringList{"multi_window", "12",
                           R"({"args1":"Sub window","args2":100,"args3":{"groupinfo":{"groupcode":"1001"},"userinfo":{"usercode":"2001"}},"business":""})"}
            << true << true << qint64(12)
            << R"({"groupinfo":{"groupcode":"1001"},"userinfo":{"usercode":"2001"}})";
        QTest::newRow("sub no args3") << QStringList{"multi_window", "3", R"({"args1":"x"})"} << true << true
                                      << qint64(3) << "{}";
        // The failing rows give placeholders for the later columns, because the test returns
        // before comparing them.
        QTest::newRow("bad id") << QStringList{"multi_window", "x1", "{}"} << false << true << qint64(0) << "";
        QTest::newRow("bad json") << QStringList{"multi_window", "1", "{not json"} << false << true << qint64(0)
                                  << "";
        // Valid JSON is not enough: the third argument has to be an object, so an array is refused
        // like broken text.
        QTest::newRow("json not object") << QStringList{"multi_window", "1", "[1]"} << false << true << qint64(0)
                                         << "";
    }
    void arguments() {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(bool, sub);
        QFETCH(qint64, windowId);
        QFETCH(QString, args3);
        QString error;
        const auto parsed = vopaParseStartArguments(args, &error);
        QCOMPARE(parsed.has_value(), ok);
        // A refused parse has to explain itself, and returning here keeps the empty optional from
        // being dereferenced below.
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(parsed->subWindow, sub);
        QCOMPARE(parsed->windowId, windowId);
        QCOMPARE(QString::fromStdString(parsed->args3.dump()), args3);
    }

    void buildNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("410") << "410" << 410;
        QTest::newRow("1.2") << "1.2" << 352;
        QTest::newRow("letters") << "abc" << 352;
        // The text must be a number as a whole: "410a" gives the fallback 352, not 410. Blanks
        // around it are allowed, so " 77 " gives 77.
        QTest::newRow("digits then letters") << "410a" << 352;
        QTest::newRow("empty") << "" << 352;
        QTest::newRow("Unknown") << "Unknown" << 352;
        QTest::newRow("blank around") << " 77 " << 77;
    }
    void buildNumber() {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(vopaParseBuildNumber(text), number);
    }

    void launchRecordMembersInOrder() {
        const auto r = vopaLaunchRecord(352, QStringLiteral("DEV-1"), QStringLiteral("0"), QString());
        // Comparing the dump fixes the order of the members as well as their values. The build
        // number stays a number, and the null user name becomes an empty string.
        QCOMPARE(QString::fromStdString(r.dump()),
                 QStringLiteral(R"({"connectionCode":"vsc","buildnumber":352,"description":"APP_LAUNCHED",)"
                                R"("uuid":"DEV-1","usercode":"0","username":"","groupcode":"grouplist",)"
                                R"("roomcode":"","msgcode":"","state":"online"})"));
    }

    void localesAndTitle() {
        QCOMPARE(vopaSupportedLocales(), (QStringList{"en", "ko", "ja", "vi"}));
        QCOMPARE(vopaSubWindowTitle(), QStringLiteral("메신저 플랫폼 '보파'"));
    }
};

VOPA_TEST_MAIN(TestVopaEntry)
#include "tst_vopa_entry.moc"
