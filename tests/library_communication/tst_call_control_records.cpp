/*
 * Checks call control records in both directions over a loopback signal server. Outgoing,
 * VopaCallRecords builds a record, the service's queue adds qid and perhaps buildnumber, and the
 * server's received text is compared byte for byte. Incoming, the server pushes a record,
 * VopaSignalDispatch passes it on, and the service's shouldExecFunction_Call_Trigger shows the
 * result. Each row gets a new SignalFixture, connected in init(), so records and call signals do
 * not pile up between rows. The decline test needs no server; it compares two builders.
 */
#include "support/fake_call_central_state.h"
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "library_communication/vopa_call_control_records.h"
#include "library_communication/vopa_phone_handoff.h"
#include "library_communication/vopa_signal_dispatch.h"
#include "library_statusManager/provider/vopa_interface_provider.h"

#include <QSignalSpy>

using ojson = nlohmann::ordered_json;

// The call control records as the loopback signal server receives them, and the signal service's
// reading of a received one.
class TestCallControlRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    FakeCallCentralState caller;
    const QDateTime when = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5, 42));
    const VopaCallRecords::Call call{QStringLiteral("facetalk"), QStringLiteral("2952"),
                                     QStringLiteral("6f1d2c3b-8a4e-4f5d-9c7b-2e1a0b9c8d7e")};
    // The peer's last number, 1951, differs from the caller's 1950, so the expected groupcode
    // shows whose group a record carries.
    const User peer = FakeCallCentralState::person(QStringLiteral("2952"), QStringLiteral("박보호"), QStringLiteral("1951"));

    // The text the service must write: the record as built, then qid of that text, then the members
    // the queue appends where the record lacks them.
    static QByteArray onWire(QByteArray built, const QByteArray& appended) {
        // The qid must be taken before the closing brace is cut off, as it covers the complete
        // built text without qid or any appended member.
        const qint64 qid = expectedQid(built);
        // Reopens the object to add members at its end: {"a":1} with ",'buildnumber':352" appended
        // becomes {"a":1,"qid":N,"buildnumber":352}, in that order.
        built.chop(1);
        return built + ",\"qid\":" + QByteArray::number(qid) + appended + "}";
    }

private slots:
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        fx->central.user = QStringLiteral("2951");
        fx->central.device = QStringLiteral("dev-2951");
        fx->central.build = 352;
        // The record builders read this caller while the service reads fx->central. Both must
        // describe the same user, device and build, or the built and the appended members would
        // disagree.
        caller.user = FakeCallCentralState::person(QStringLiteral("2951"), QStringLiteral("김교사"), QStringLiteral("1950"));
        caller.device = QStringLiteral("dev-2951");
        caller.build = 352;
        // The connection is made after the identity is set, and a failure here stops the row
        // before its body runs.
        QVERIFY(fx->run(fx->service->connectToServer()));
    }
    void cleanup() { fx.reset(); }

    void recordsOnTheWire_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("built");
        QTest::addColumn<QByteArray>("appended");
        // The common end of three of the records. Its groupcode is the peer's 1951, although
        // usercode and username are the caller's.
        const QByteArray tail = J("'uuid':'dev-2951','username':'김교사','userimage':'https://127.0.0.1/files/user/img-2951',"
                                  "'usercode':'2951','groupcode':'1951','date':'2026-12-15 09:30:05.042'}");
        QTest::newRow("request") << "request"
                                 << J("{'connectionCode':'vtfc','calltype':'facetalk','callsignal':'request','sessionId':'2952',"
                                      "'calluuid':'6f1d2c3b-8a4e-4f5d-9c7b-2e1a0b9c8d7e','reciver':'2952',") + tail
                                 << J(",'buildnumber':352");
        // This record already carries buildnumber, so the queue appends nothing but the qid; a
        // request lacks it and gets 352 at the end.
        QTest::newRow("cancel") << "cancel"
                                << J("{'connectionCode':'vtfc','buildnumber':352,'calltype':'facetalk','callsignal':'cancel',"
                                     "'sessionId':'2952','calluuid':'6f1d2c3b-8a4e-4f5d-9c7b-2e1a0b9c8d7e','reciver':'2952',") + tail
                                << QByteArray();
        // The receiver is the accepting user's own code, 2951, while sessionId stays 2952 from the
        // call.
        QTest::newRow("acceptance") << "acceptance"
                                    << J("{'connectionCode':'vtfc','calltype':'facetalk','callsignal':'CALL_ACCEPTED',"
                                         "'sessionId':'2952','calluuid':'6f1d2c3b-8a4e-4f5d-9c7b-2e1a0b9c8d7e','reciver':'2951',") + tail
                                    << J(",'buildnumber':352");
        // The push data's texts as they stand; the callee's own group.
        QTest::newRow("reject") << "reject"
                                << J("{'connectionCode':'vtfc','buildnumber':352,'appinfo':'','calltype':'teethtalk',"
                                     "'callsignal':'reject','sessionId':'sess-1','reciver':'2952','calluuid':'call-9',"
                                     "'username':'김교사','userimage':'https://127.0.0.1/files/user/img-2951','usercode':'2951',"
                                     "'uuid':'dev-2951','groupcode':'1950','date':'2026-12-15 09:30:05.042'}")
                                << QByteArray();
    }
    void recordsOnTheWire() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, built);
        QFETCH(QByteArray, appended);
        VopaSignal record;
        if (kind == QLatin1String("request"))
            record = VopaCallRecords::request(caller, call, peer, when);
        else if (kind == QLatin1String("cancel"))
            record = VopaCallRecords::cancel(caller, call, peer, when);
        else if (kind == QLatin1String("acceptance"))
            record = VopaCallRecords::acceptance(caller, call, peer, when);
        else
            record = VopaCallRecords::reject(
                caller, ojson{{"msgType", "teethtalk"}, {"sessionId", "sess-1"}, {"senderCode", "2952"}, {"id", "call-9"}},
                when);
        // Checked before sending, so a wrong builder fails here and a wrong queue only at the last
        // comparison. The order of members counts, as the text is compared and the qid is computed
        // from it.
        QCOMPARE(QByteArray::fromStdString(vopaSignalText(record)), built);
        QVERIFY(fx->run(fx->service->sendSignal(record)));
        // The end of sendSignal() does not mean that the server has read the record, so its
        // arrival is awaited separately.
        QVERIFY(vopa_test::waitUntil([&] { return fx->received("vtfc").size() == 1; }, 5000));
        QCOMPARE(fx->receivedTexts("vtfc").first(), onWire(built, appended));
    }

    // The phone's decline answer is the reject record, built over the central state.
    void declineRecordIsTheRejectRecord() {
        auto& c = VOPA_INTERFACE_INSTANCE;
        c.resetToInitialState();
        // declineRecord() takes only the payload. User, device and build have to come from this
        // shared state, which therefore gets the same values as the caller given to reject().
        c.currentUser = std::make_shared<User>(caller.user);
        c.deviceUuid = caller.device;
        c.buildNumber = caller.build;
        // The date is a member of the record: without the fixed clock the decline would carry the
        // current time and differ from the reject built with "when".
        VopaClock::install(std::make_unique<VopaFakeClock>(when));
        const ojson payload{{"msgType", "facetalk"}, {"sessionId", "sess-2"}, {"senderCode", "2952"}, {"id", "call-3"}};
        QCOMPARE(QByteArray::fromStdString(vopaSignalText(VopaPhoneHandoff::declineRecord(payload))),
                 QByteArray::fromStdString(vopaSignalText(VopaCallRecords::reject(caller, payload, when))));
        // The state is shared by the whole process, so the user set above is taken out again.
        c.resetToInitialState();
    }

    // process_about_call: the word by the received control word, with the conversation standing or not.
    void processAboutCall_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("talking");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("logLine");
        // An empty logLine means that the row expects no particular line, and the search of the
        // log is skipped.
        const QString none;
        const QString unknown = QStringLiteral("Unknown call signal: ");
        QTest::newRow("readytotalk") << J("{'callsignal':'readytotalk','calluuid':'c1'}") << false << "CALL_READY" << none;
        QTest::newRow("CALL_READY talking") << J("{'callsignal':'CALL_READY','calluuid':'c1'}") << true << "CALL_READY" << none;
        QTest::newRow("terminate") << J("{'callsignal':'terminate','calluuid':'c1'}") << true << "CALL_TERMINATE" << none;
        QTest::newRow("reject") << J("{'callsignal':'reject','calluuid':'c1'}") << false << "CALL_REJECT" << none;
        // A rejection during a conversation must leave the trigger alone; "before" is the value
        // the test put there. The same word without a conversation gives CALL_REJECT, while cancel
        // and terminate act during one.
        QTest::newRow("CALL_REJECT talking") << J("{'callsignal':'CALL_REJECT','calluuid':'c1'}") << true << "before" << none;
        QTest::newRow("cancel talking") << J("{'callsignal':'cancel','calluuid':'c1'}") << true << "CALL_CANCEL" << none;
        QTest::newRow("other word") << J("{'callsignal':'hello','calluuid':'c1'}") << false << "before"
                                    << unknown + QStringLiteral("hello");
        QTest::newRow("no callsignal") << J("{'calluuid':'c1'}") << false << "before" << unknown;
        // A number in place of the word is read like a missing one: the logged line ends right
        // after the colon and the space.
        QTest::newRow("callsignal not text") << J("{'callsignal':7,'calluuid':'c1'}") << false << "before" << unknown;
        QTest::newRow("no calluuid") << J("{'callsignal':'reject'}") << false << "CALL_REJECT" << none;
    }
    void processAboutCall() {
        QFETCH(QByteArray, record);
        QFETCH(bool, talking);
        QFETCH(QString, word);
        QFETCH(QString, logLine);
        // Has to exist before the record is pushed, since it links the service's incoming records
        // to their handling.
        VopaSignalDispatch dispatch(*fx->service);
        fx->service->shouldExecFunction_Call_Trigger = QStringLiteral("before");
        fx->service->setIsTalking(talking);
        // Created after the trigger and the talking flag are set, so only what the pushed record
        // causes is counted.
        QSignalSpy changed(fx->service.get(), &VOPA_SOCKETSERVICE_PROVIDER::changed);
        ojson r = ojson::parse(record.constData());
        // The rows leave the connectionCode out; without it the record would not be routed to the
        // call handling.
        r["connectionCode"] = "vtfc";
        // Through the data listener, as the server sends it.
        fx->server.signal().pushRecord(r);
        // One change is expected in each row, also where the word stays "before", so it marks the
        // record as handled and the checks below can follow.
        QVERIFY(vopa_test::waitUntil([&] { return changed.size() == 1; }, 5000));
        QCOMPARE(fx->service->shouldExecFunction_Call_Trigger, word);
        // Exactly one line with the row's talking state shows that the record was processed once
        // and with the right flag.
        QCOMPARE(SignalFixture::countLog(QStringLiteral("process_about_call() isTalking:") +
                                         (talking ? QStringLiteral("true") : QStringLiteral("false"))),
                 1);
        if (!logLine.isEmpty())
            QVERIFY(vopa_test::waitUntil([&] {
                // The end of the line is compared, so text in front of the message does not
                // matter; for an unknown word "hello" must be the last thing in it.
                for (const QString& line : std::as_const(debug_reports))
                    if (line.endsWith(logLine))
                        return true;
                return false;
            }));
        // The record is kept whatever its word was, including the ignored and the unknown ones.
        QCOMPARE(fx->service->callSignals.size(), 1);
    }
};

VOPA_TEST_MAIN(TestCallControlRecords)
#include "tst_call_control_records.moc"
