/*
 * Drives the fixture's signal service against the fixture's own signal server and compares the
 * records that arrive with the expected JSON. Qt calls init() before each case and each data row,
 * so queue, retry count and received list start anew. The queue cases close the server, send, read
 * the counters on the service, then listen again and wait for delivery. Arrival is asynchronous,
 * so a case waits for the expected number of records before it looks at their content.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

// Records as they reach the signal server, byte for byte, and the rules of the send queue.
class TestVopaSignalSendQueue : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> f;

    // Only the listening side goes away; the fixture and its service live on, and with them the
    // records that wait in the queue.
    void stopServer() { f->server.signal().close(); }
    // Listens on the port the fixture already holds, because the service was set up with that one
    // and has to find the server there again.
    bool restartServer() { return f->server.signal().listen(f->port); }

private slots:
    // A failed check in here makes Qt skip the case, so no test body runs against a server that
    // did not start.
    void init() {
        f = std::make_unique<SignalFixture>();
        QVERIFY(f->start());
    }
    void cleanup() { f.reset(); }

    void clientStateRecordByteForByte() {
        f->run(f->service->sendInitialSignalToServer(QStringLiteral("recent")));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 1; }));
        // The qid is worked out over this text, not over the one that is sent: here the
        // description is still 'self' and there is no qid member.
        const QByteArray hashed =
            J("{'connectionCode':'vsc','buildnumber':123,'appinfo':'','username':'김선생','usercode':'2001',"
              "'usergrouplist':[],'roomlist':[],'groupcode':'1001','roomcode':'','msgcode':'','recievers':[],"
              "'date':'2026-12-15 09:30:00.000','uuid':'dev-uuid-1','calluuid':'','state':'online',"
              "'issubwindow':false,'description':'self'}");
        // What goes out has the description emptied and the qid appended last. Whoever changes a
        // member must change it in both texts, or the expected number no longer fits.
        const QByteArray wire = J("{'connectionCode':'vsc','buildnumber':123,'appinfo':'','username':'김선생','usercode':'2001',"
                 "'usergrouplist':[],'roomlist':[],'groupcode':'1001','roomcode':'','msgcode':'','recievers':[],"
                 "'date':'2026-12-15 09:30:00.000','uuid':'dev-uuid-1','calluuid':'','state':'online',"
                 "'issubwindow':false,'description':'','qid':") +
               QByteArray::number(expectedQid(hashed)) + "}";
        QCOMPARE(f->receivedTexts("vsc").first(), wire);

        // The first send of a fresh service found no connection; its retry opened one and the record
        // still reached the server once.
        QTest::qWait(100);
        // The wait above gives a duplicate time to arrive; without it the check would pass right
        // after the first record.
        QCOMPARE(f->received("vsc").size(), 1);

        // Sent again, the held record keeps its qid.
        QVERIFY(f->run(f->service->sendClientStateRecord()));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 2; }));
        QCOMPARE(f->receivedTexts("vsc").at(1), wire);
    }

    // Members the record lacks are appended after qid in the order uuid, usercode, buildnumber;
    // those it has keep their place, and the description 'note' goes out empty.
    void missingKeysAreFilledIn() {
        VopaSignal vcm = VopaSignal::parse(J(
            "{'connectionCode':'vcm','username':'김선생','groupcode':'1001','roomcode':'3001','msgcode':'5002',"
            "'recievers':[],'text':'안녕하세요','date':'2026-12-15 00:30:00.000Z','state':'online','description':'note'}"));
        // Dumped before the send, while 'note' is still in it and the appended members are not.
        // The arguments give compact text with Korean left as UTF-8 instead of escapes.
        const QByteArray hashed = QByteArray::fromStdString(vcm.dump(-1, ' ', false));
        f->run(f->service->sendSignal(vcm));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vcm").size() == 1; }));
        QCOMPARE(f->receivedTexts("vcm").first(),
                 J("{'connectionCode':'vcm','username':'김선생','groupcode':'1001','roomcode':'3001','msgcode':'5002',"
                   "'recievers':[],'text':'안녕하세요','date':'2026-12-15 00:30:00.000Z','state':'online',"
                   "'description':'','qid':") +
                     QByteArray::number(expectedQid(hashed)) +
                     J(",'uuid':'dev-uuid-1','usercode':'2001','buildnumber':123}"));
    }

    // The record brings its own buildnumber 7, usercode 2009, uuid and qid 42. The service's 123,
    // 2001 and dev-uuid-1 must not replace them, and no description is added.
    void ownValuesAreKept() {
        VopaSignal vts = VopaSignal::parse(J("{'connectionCode':'vts','buildnumber':7,'usercode':'2009','groupcode':'1001',"
                                             "'recievers':['2003'],'uuid':'elsewhere','state':'online','qid':42,"
                                             "'task':{'taskcode':'EMOTION','data':{}}}"));
        f->run(f->service->sendSignal(vts));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vts").size() == 1; }));
        QCOMPARE(f->receivedTexts("vts").first(), QByteArray::fromStdString(vts.dump(-1, ' ', false)));
    }

    // Only "online" and "offline" are rewritten: paused and detached give "offline", inactive,
    // hidden and resumed give "online". "terminate", an empty state and a missing one pass
    // unchanged.
    void stateFollowsLifecycleWord_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("state"); // "-" : no state member
        QTest::addColumn<QString>("sent");
        QTest::newRow("paused online") << "paused" << "online" << "offline";
        QTest::newRow("paused offline") << "paused" << "offline" << "offline";
        QTest::newRow("detached online") << "detached" << "online" << "offline";
        QTest::newRow("paused terminate") << "paused" << "terminate" << "terminate";
        QTest::newRow("inactive offline") << "inactive" << "offline" << "online";
        QTest::newRow("hidden offline") << "hidden" << "offline" << "online";
        QTest::newRow("resumed offline") << "resumed" << "offline" << "online";
        QTest::newRow("resumed terminate") << "resumed" << "terminate" << "terminate";
        QTest::newRow("resumed empty") << "resumed" << "" << "";
        QTest::newRow("paused missing") << "paused" << "-" << "-";
    }
    void stateFollowsLifecycleWord() {
        QFETCH(QString, word);
        QFETCH(QString, state);
        QFETCH(QString, sent);
        f->service->setStrAppLifecycleState(word);
        VopaSignal r = VopaSignal::object();
        r["connectionCode"] = "vtfc";
        r["callsignal"] = "cancel";
        if (state != QLatin1String("-"))
            r["state"] = state.toStdString();
        f->run(f->service->sendSignal(r));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vtfc").size() == 1; }));
        const VopaSignal got = f->received("vtfc").first().json;
        // The default "?" matches no row, so a state lost on the way fails the comparison instead
        // of looking like the empty state of "resumed empty".
        if (sent == QLatin1String("-"))
            QVERIFY(!got.contains("state"));
        else
            QCOMPARE(QString::fromStdString(got.value("state", std::string("?"))), sent);
    }

    void identicalWaitingRecordIsNotQueuedTwice() {
        stopServer();
        VopaSignal r = VopaSignal::parse(J("{'connectionCode':'vts','task':{'taskcode':'SCHEDULE','data':{}}}"));
        // False means not delivered, not dropped: the record stays in the queue, as the size of 1
        // shows.
        QVERIFY(!f->run(f->service->sendSignal(r)));
        QCOMPARE(f->service->sendQueueSize(), 1);
        // The second call reports true although the server is still closed, because an equal
        // record already waits; the size stays 1.
        QVERIFY(f->run(f->service->sendSignal(r)));
        QCOMPARE(f->service->sendQueueSize(), 1);
        QVERIFY(restartServer());
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vts").size() == 1; }));
        QTest::qWait(100);
        QCOMPARE(f->received("vts").size(), 1);
        QCOMPARE(f->service->sendQueueSize(), 0);
    }

    void waitingRecordsGoOutInOrder() {
        stopServer();
        for (int i = 1; i <= 3; ++i) {
            VopaSignal r = VopaSignal::object();
            r["connectionCode"] = "vcm";
            r["msgcode"] = std::to_string(i);
            // The differing msgcode keeps the three from counting as identical, so all of them are
            // queued.
            QVERIFY(!f->run(f->service->sendSignal(r)));
        }
        QCOMPARE(f->service->sendQueueSize(), 3);
        QVERIFY(restartServer());
        // Nothing is sent by the test after the restart; the service itself has to empty its
        // queue.
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vcm").size() == 3; }));
        QStringList codes;
        for (const auto& r : f->received("vcm"))
            codes.append(QString::fromStdString(r.json.value("msgcode", std::string())));
        QCOMPARE(codes, (QStringList{"1", "2", "3"}));
        // Each written once: nothing more arrives with the next send.
        f->run(f->service->sendInitialSignalToServer(QStringLiteral("1001")));
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 1; }));
        QCOMPARE(f->received("vcm").size(), 3);
    }

    void retriesAreBoundedInARow() {
        stopServer();
        QList<int> counts;
        for (int i = 1; i <= 7; ++i) {
            VopaSignal r = VopaSignal::object();
            r["connectionCode"] = "vts";
            // A different n in each record, so that the seven calls queue seven records and none
            // is taken for a repeat.
            r["n"] = i;
            QVERIFY(!f->run(f->service->sendSignal(r)));
            counts.append(f->service->retryCount());
        }
        // Five retries, then one call that only resets the count, then retries again.
        QCOMPARE(counts, (QList<int>{1, 2, 3, 4, 5, 0, 1}));
        // Seven, not six: the call that only reset the count has queued its record too.
        QCOMPARE(f->service->sendQueueSize(), 7);
    }
};

// The class is declared in a .cpp with Q_OBJECT, so its moc code has to be included after it,
// under this file's own name.
VOPA_TEST_MAIN(TestVopaSignalSendQueue)
#include "tst_vopa_communication_service_infomation.moc"
