/*
 * Checks the helpers that gather tagged debug lines into the shared list debug_reports while the
 * global DEBUGFLAG is on. Both are process-wide, so init() resets them and a test that expects
 * lines turns the flag on itself. New lines go to the front, so expected lists read from newest to
 * oldest. Where one test makes many calls, takeFirst() removes each line as it is checked, which
 * leaves the list empty for the next call.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <functional>
#include <optional>

class TestVopaDebug : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // a flag or lines left by the one before.
    void init() {
        DEBUGFLAG = false;
        debug_reports.clear();
    }

    void offAtStartKeepsNothing() {
        QVERIFY(!DEBUGFLAG);
        // The raw debugReport is called next to the tagged helpers because it has to obey the flag
        // as well.
        for (int i = 0; i < 50; ++i) {
            zorvDebugPrint(i);
            zorvDebugSOCKET(QStringLiteral("x"), QStringLiteral("d"));
            debugReport(QStringLiteral("raw"));
        }
        QVERIFY(debug_reports.isEmpty());
    }

    void newestFirst() {
        DEBUGFLAG = true;
        zorvDebugLOCAL_DB(QStringLiteral("x"));
        zorvDebugPrint(QStringLiteral("y"));
        QCOMPARE(debug_reports.size(), 2);
        QCOMPARE(debug_reports.at(0), QStringLiteral("[DEBUG] y"));
        QCOMPARE(debug_reports.at(1), QStringLiteral("[DEBUG_LOCAL_DB] x"));
    }

    void prefixes_data() {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("line");
        QTest::newRow("print") << "print" << "[DEBUG] v";
        QTest::newRow("socket") << "socket" << "[DEBUGFLAG_SOCKET] v";
        QTest::newRow("local_db") << "local_db" << "[DEBUG_LOCAL_DB] v";
        QTest::newRow("schedule") << "schedule" << "[DEBUG_SCHEDULE] v";
        QTest::newRow("cif") << "cif" << "[DEBUG_CIF] v";
        QTest::newRow("dio") << "dio" << "[DEBUG_DIO] v";
        QTest::newRow("social") << "social" << "[DEBUGFLAG_SOCIAL_LOGIN] v";
        QTest::newRow("chatmsg") << "chatmsg" << "[DEBUG_MESSAGE] v";
        QTest::newRow("emotion") << "emotion" << "[DEBUG_EMOTION] v";
    }
    void prefixes() {
        QFETCH(QString, topic);
        QFETCH(QString, line);
        // A data row carries only the topic's name, and this map turns it into the function. A new
        // row needs an entry here too, since value() gives a default-constructed VopaDebugTopic
        // for a missing key.
        const QMap<QString, VopaDebugTopic> topics{
            {"print", zorvDebugPrint},   {"socket", zorvDebugSOCKET},        {"local_db", zorvDebugLOCAL_DB},
            {"schedule", zorvDebugSCHEDULE}, {"cif", zorvDebugCIF},           {"dio", zorvDebugDIO},
            {"social", zorvDebugSOCIAL_LOGIN}, {"chatmsg", zorvDebugCHATMSG}, {"emotion", zorvDebugEMOTION}};
        DEBUGFLAG = true;
        topics.value(topic)(QStringLiteral("v"));
        // Comparing the whole list also fails if one call leaves more than one line.
        QCOMPARE(debug_reports, QStringList{line});
    }

    void descriptionAndValueForms() {
        DEBUGFLAG = true;
        zorvDebugPrint(QStringLiteral("v"), QStringLiteral("d"));
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG] d v"));
        // An empty description still counts as one and keeps its separating space, hence the two
        // spaces before v.
        zorvDebugPrint(QStringLiteral("v"), QStringLiteral(""));
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG]  v"));
        // A null pointer, an empty optional and an invalid QVariant all have to read as null.
        zorvDebugPrint(nullptr);
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG] null"));
        zorvDebugPrint(std::optional<int>{});
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG] null"));
        zorvDebugPrint(QVariant());
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG] null"));
        // A description of none is no description.
        zorvDebugPrint(7, nullptr);
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG] 7"));
        zorvDebugPrint(7, std::optional<QString>{});
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG] 7"));
        // Values and descriptions of other kinds take their ordinary text form.
        zorvDebugCIF(true, 3);
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG_CIF] 3 true"));
        // ordered_json keeps insertion order, so b is written before a.
        zorvDebugDIO(nlohmann::ordered_json{{"b", 1}, {"a", "한"}});
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG_DIO] {\"b\":1,\"a\":\"한\"}"));
        zorvDebugPrint(QStringList{"a", "b"});
        QCOMPARE(debug_reports.takeFirst(), QStringLiteral("[DEBUG] [a, b]"));
        QVERIFY(debug_reports.isEmpty());
    }

    void flagOffKeepsGatheredLinesAndOnAppends() {
        DEBUGFLAG = true;
        zorvDebugPrint(1);
        DEBUGFLAG = false;
        zorvDebugPrint(2);
        // The flag decides only whether a new line is added: 2 is lost, and 1 stays although the
        // flag went off after it.
        QCOMPARE(debug_reports, QStringList{"[DEBUG] 1"});
        DEBUGFLAG = true;
        zorvDebugPrint(3);
        QCOMPARE(debug_reports, (QStringList{"[DEBUG] 3", "[DEBUG] 1"}));
    }

    void wrappersAreFunctionValues() {
        DEBUGFLAG = true;
        // Each std::function type fixes one signature, so this also checks that the wrappers
        // convert with and without a description.
        std::function<void(QString)> socket = zorvDebugSOCKET;
        std::function<void(QString)> raw = debugReport;
        std::function<void(int, QString)> withDescription = zorvDebugEMOTION;
        socket(QStringLiteral("a"));
        raw(QStringLiteral("b"));
        withDescription(5, QStringLiteral("n"));
        QCOMPARE(debug_reports, (QStringList{"[DEBUG_EMOTION] n 5", "b", "[DEBUGFLAG_SOCKET] a"}));
    }
};

VOPA_TEST_MAIN(TestVopaDebug)
#include "tst_lib_vopa_debug.moc"
