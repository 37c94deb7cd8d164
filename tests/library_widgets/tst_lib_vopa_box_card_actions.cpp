/*
 * Drives the box cards and their menu actions through the real client code while an in-process
 * test server plays both the HTTP API and the signal channel. A test signs a user in, lets the
 * pools fill from the server, acts on a card or a pooled box, and then compares the server's
 * request log and signal records with the client's own pooled objects. The client side lives in
 * global instances that outlast a test, so the server data is reloaded before each test and the
 * pools are emptied and refilled at sign-in. Much of the work finishes asynchronously, so a check
 * either waits for a record or lets the traffic die down first.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QLabel>
#include <QSignalSpy>

// The cards against the loopback servers: the READ mark of the approver on turn, the menu actions'
// server writes and task records, and a refused update that leaves the card as it was. The demo
// teacher 2001 and the boxes of group 1001.
namespace {

using Json = nlohmann::ordered_json;

// Blocks until the coroutine has finished, with the event loop still turning, so network replies
// can arrive in the meantime.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

// Strings come back without quotes and other values as their JSON text, so a code stored as 9688
// and one stored as "9688" both compare equal to "9688". A null gives "null".
QString str(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

BoxMenuEntry entryOf(BoxMenuEntry::Action action, const QString& newType = {}) {
    BoxMenuEntry e;
    e.action = action;
    e.newType = newType;
    return e;
}

} // namespace

class TestBoxCardActions : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // Copy of the server's data as it stood right after the start; each test is reset from it.
    Json pristine;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // The pointers lead into the server's own log, so they must not be used after clearRequests().
    QList<const vts::HttpRequest*> requests(const char* path) {
        QList<const vts::HttpRequest*> out;
        for (const vts::HttpRequest& r : server.api().requests())
            if (r.path == QLatin1String(path))
                out << &r;
        return out;
    }
    // The search includes the position from itself; -1 means that the path was not requested from
    // there on.
    qsizetype indexOf(const char* path, qsizetype from = 0) {
        const auto& all = server.api().requests();
        for (qsizetype i = from; i < all.size(); ++i)
            if (all[i].path == QLatin1String(path))
                return i;
        return -1;
    }
    // Keeps only JSON records whose connectionCode is "vts"; a record without that key falls back
    // to an empty string and is skipped. The results are copies, so they outlive clearRecords().
    QList<Json> boxTasks() {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == "vts")
                out << r.json;
        return out;
    }
    // Points into the server's live table, so it shows what an update really stored; null when no
    // row has the code.
    Json* row(const char* table, const char* key, const QString& code) {
        for (Json& r : server.store().table(table))
            if (str(r.value(key, Json())) == code)
                return &r;
        return nullptr;
    }
    // The signed-in user and the pools as the start-up load leaves them.
    void signInAndSync(const char* code) {
        for (const Json& u : server.store().data()["users"])
            if (u.value("groupcode", std::string()) == "1001" && u.value("usercode", std::string()) == code)
                c.currentUser = std::make_shared<User>(*User::fromJson(u));
        GroupMain g;
        g.groupCode = QStringLiteral("1001");
        c.userGroups = {g};
        // Both the pools in memory and their local tables are emptied, so nothing from an earlier
        // test can pass for a result of this sync.
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
        VopaDatabaseHelper::instance().deleteAllTableRecords("vopa_boxpool");
        VopaDatabaseHelper::instance().deleteAllTableRecords("vopa_boxresponsepool");
        run(updateBoxPool(QStringLiteral("1001"), QString::fromLatin1(code)));
        // The logs are cleared only after the traffic has ended; otherwise late fetches of the
        // sync would be counted as the test's own.
        settle();
        server.api().clearRequests();
        server.signal().clearRecords();
    }
    // Response fetches that a sync leaves running end before the test looks.
    void settle() {
        // Ends once a 150 ms wait brings no new request. With 3 logged at first and 5 after the
        // first wait, a second wait follows, and the loop stops if the count is still 5. Starting
        // at -1 forces at least one wait, even on an empty log.
        for (qsizetype n = -1; n != server.api().requests().size();) {
            n = server.api().requests().size();
            QTest::qWait(150);
        }
    }
    BoxUserResponsePtr pooledResponse(const QString& rescode) {
        for (const BoxUserResponsePtr& r : store.userRCVBoxPool)
            if (r->rescode == rescode)
                return r;
        return nullptr;
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Seoul");
        tzset();
        // The texts compared below are Korean, so the locale must not depend on the machine.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY(server.start());
        pristine = server.store().data();
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        // The ports are read from the running server, so this has to follow start().
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
    }

    void init() {
        // Runs before every data row as well, so a READ stored by one row is unread again for the
        // next. Clearing the faults covers a test that stopped before it removed its own.
        server.store().loadJson(pristine);
        server.api().clearRequests();
        server.api().clearFaults();
        server.signal().clearRecords();
        c.resetToInitialState();
    }

    // Runs after a failed test too, so its late requests do not land in the next test's log.
    void cleanup() { settle(); }

    // My turn with an unread own response: one READ update and one task record, however often the
    // cards rebuild; nothing for a read response or for an approver whose turn it is not.
    void readMarkOnceForMyTurn_data() {
        // An empty rescode or boxcode means that this kind of card is not built, and an empty
        // marked means that no update may be sent. The last two rows build both cards.
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("rescode"); // the received card's response
        QTest::addColumn<QString>("boxcode"); // a box card of the same viewer
        QTest::addColumn<QString>("marked");
        QTest::newRow("first approver, received card") << "2001" << "9688" << "" << "9688";
        QTest::newRow("approver on turn, box card") << "2006" << "" << "9575" << "9680";
        QTest::newRow("on turn, already read") << "2001" << "9692" << "9586" << "";
        QTest::newRow("not my turn") << "2001" << "9697" << "9588" << "";
    }
    void readMarkOnceForMyTurn() {
        QFETCH(QString, viewer);
        QFETCH(QString, rescode);
        QFETCH(QString, boxcode);
        QFETCH(QString, marked);
        signInAndSync(viewer.toLatin1().constData());
        // Declared outside the blocks below so that the cards stay alive while their updates are
        // still under way.
        std::unique_ptr<BoxRCVCardWidget> received;
        std::unique_ptr<BoxCardWidget> card;
        if (!rescode.isEmpty()) {
            BoxRCVCardInputs in;
            in.response = pooledResponse(rescode);
            QVERIFY(in.response);
            received = std::make_unique<BoxRCVCardWidget>(in, BoxRCVCardWidget::Callbacks{});
            // With the constructor, the card is built five times from the same inputs, yet one
            // update is expected.
            for (int i = 0; i < 4; ++i)
                received->rebuild(in);
        }
        if (!boxcode.isEmpty()) {
            BoxCardInputs in;
            in.box = store.findPooledBox(boxcode);
            QVERIFY(in.box);
            card = std::make_unique<BoxCardWidget>(in, BoxCardWidget::Callbacks{});
            for (int i = 0; i < 4; ++i)
                card->rebuild(in);
        }
        if (marked.isEmpty()) {
            // There is no event to wait for when nothing should happen, so a fixed pause gives a
            // stray update time to show up.
            QTest::qWait(400);
            QCOMPARE(requests("/updateuserboxresponses").size(), 0);
            QCOMPARE(boxTasks().size(), 0);
            return;
        }
        QVERIFY(vopa_test::waitUntil([&] { return boxTasks().size() >= 1; }));
        // The wait above ends at the first record; settling gives a surplus update time to arrive
        // and break the counts of one.
        settle();
        const auto updates = requests("/updateuserboxresponses");
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0]->json.size(), size_t(1));
        QCOMPARE(str(updates[0]->json[0]["res"]["rescode"]), marked);
        QCOMPARE(str(updates[0]->json[0]["res"]["status"]), QStringLiteral("READ"));
        // Checks the stored row besides the request body, so the update must also have taken
        // effect on the server.
        QCOMPARE(str(row("responses", "rescode", marked)->value("status", Json())), QStringLiteral("READ"));
        const QList<Json> tasks = boxTasks();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(str(tasks[0]["task"]["taskcode"]), QStringLiteral("BOXMESSAGE"));
        QCOMPARE(str(tasks[0]["task"]["data"]["method"]), QStringLiteral("STATUS"));
        QCOMPARE(str(tasks[0]["task"]["data"]["status"]), QStringLiteral("READ"));
    }

    // Type change, copy and delete of an own document: the bodies, the field changed after the
    // server's answer, the task records, and the copy in the pool once its save has answered.
    void menuActions() {
        signInAndSync("2001");
        const BoxMainPtr doc = store.findPooledBox(QStringLiteral("9578"));
        QVERIFY(doc);
        // Created after the sync, so it counts only the notices that the actions cause.
        QSignalSpy notices(&store, &BOX_INTERFACE_PROVIDER::changed);

        QVERIFY(run(vopaBoxCardAct(entryOf(BoxMenuEntry::Action::changeType, "PUBLIC"), doc, nullptr, {})));
        QCOMPARE(doc->type, QStringLiteral("PUBLIC"));
        const auto typeUpdate = requests("/updatebox");
        QCOMPARE(typeUpdate.size(), 1);
        QCOMPARE(str(typeUpdate[0]->json[0]["res"]["boxcode"]), QStringLiteral("9578"));
        QCOMPARE(str(typeUpdate[0]->json[0]["res"]["type"]), QStringLiteral("PUBLIC"));
        // The action can return before its record reaches the signal server, hence the wait.
        QVERIFY(vopa_test::waitUntil([&] { return boxTasks().size() == 1; }));
        // Compared as text, which works because ordered_json keeps the keys in the order in which
        // they were sent.
        QCOMPARE(QByteArray::fromStdString(boxTasks()[0]["task"]["data"].dump()),
                 QByteArray(R"({"method":"TYPE","type":"PUBLIC"})"));
        QVERIFY(notices.size() >= 1);

        settle();
        server.api().clearRequests();
        const qsizetype before = store.userBoxPool.size();
        QVERIFY(run(vopaBoxCardAct(entryOf(BoxMenuEntry::Action::copy), doc, nullptr, {})));
        const qsizetype saveAt = indexOf("/savebox");
        QVERIFY(saveAt >= 0);
        const vts::HttpRequest& save = server.api().requests()[saveAt];
        QCOMPARE(save.field("title"), QStringLiteral("국어 3단원 학습지_사본"));
        QCOMPARE(save.field("type"), QStringLiteral("PRIVATE"));
        // The synchronisation asks after the save has answered, so the copy is pooled at once.
        QVERIFY(indexOf("/getboxGzip", saveAt) > saveAt);
        // The first fetch in the whole log must also be the first one after the save. With a fetch
        // at 0, the save at 1 and another fetch at 2, the two searches give 0 and 2, and the check
        // fails.
        QCOMPARE(indexOf("/getboxGzip"), indexOf("/getboxGzip", saveAt));
        QCOMPARE(store.userBoxPool.size(), before + 1);
        // Together with the size check, this shows that the one added box carries a code that does
        // not start with "temporary".
        const auto copies = std::count_if(store.userBoxPool.begin(), store.userBoxPool.end(), [](const BoxMainPtr& b) {
            return b->title == QStringLiteral("국어 3단원 학습지_사본") && !b->boxcode.startsWith(QLatin1String("temporary"));
        });
        QCOMPARE(copies, 1);

        settle();
        server.api().clearRequests();
        // The type change left a record behind; without this the wait for exactly one would not be
        // about the delete.
        server.signal().clearRecords();
        const BoxMainPtr sent = store.findPooledBox(QStringLiteral("9571"));
        QVERIFY(run(vopaBoxCardAct(entryOf(BoxMenuEntry::Action::remove), sent, nullptr, {})));
        // Deleting sets a flag through /updatebox, the same path as a type change, and the object
        // in hand stays readable.
        QCOMPARE(sent->del_yn, QStringLiteral("Y"));
        QCOMPARE(str(requests("/updatebox")[0]->json[0]["res"]["del_yn"]), QStringLiteral("Y"));
        QVERIFY(vopa_test::waitUntil([&] { return boxTasks().size() == 1; }));
        QCOMPARE(QByteArray::fromStdString(boxTasks()[0]["task"]["data"].dump()),
                 QByteArray(R"({"method":"DEL_YN","del_yn":"Y"})"));
        // The receiver of the message is told.
        QVERIFY(boxTasks()[0]["recievers"].dump().find("\"2003\"") != std::string::npos);
    }

    // A refused update leaves the card as it was, sends no record and says so; another user's box
    // is not changed at all.
    void refusedUpdateLeavesTheCard() {
        signInAndSync("2001");
        // Must be declared before the card: the card is a child on the stack and has to be
        // destroyed before its parent, which would otherwise delete it.
        QWidget screen;
        screen.resize(400, 300);
        screen.show();
        const BoxMainPtr pub = store.findPooledBox(QStringLiteral("9580"));
        BoxCardInputs in;
        in.box = pub;
        BoxCardWidget card(in, {}, &screen);
        const QStringList menuBefore = [&] {
            QStringList t;
            for (const BoxMenuEntry& e : card.state().menu(BoxMenuKind::secondaryClick))
                t << e.title;
            return t;
        }();
        // The 2 matches the two actions below, the type change and the delete, which are both to
        // be refused.
        server.api().injectFault("/updatebox", {.status = 500, .body = "{}"}, 2);
        QVERIFY(!run(vopaBoxCardAct(entryOf(BoxMenuEntry::Action::changeType, "PRIVATE"), pub, &screen, {})));
        QCOMPARE(pub->type, QStringLiteral("PUBLIC"));
        QVERIFY(!run(vopaBoxCardAct(entryOf(BoxMenuEntry::Action::remove), pub, &screen, {})));
        QCOMPARE(pub->del_yn, QStringLiteral("N"));
        QTest::qWait(300);
        QCOMPARE(boxTasks().size(), 0);
        auto* snack = screen.findChild<QLabel*>(QStringLiteral("vopaSnackMessage"));
        QVERIFY(snack);
        // Both actions failed, and the message expected is that of the later one, the delete.
        QCOMPARE(snack->text(), QStringLiteral("삭제하지 못했습니다"));
        card.rebuild(in);
        QStringList menuAfter;
        for (const BoxMenuEntry& e : card.state().menu(BoxMenuKind::secondaryClick))
            menuAfter << e.title;
        QCOMPARE(menuAfter, menuBefore);

        // With the fault gone, a refusal below can no longer come from it, and the empty log shows
        // that the client stopped before sending anything.
        server.api().clearFaults();
        server.api().clearRequests();
        const BoxMainPtr others = store.findPooledBox(QStringLiteral("9581"));
        QVERIFY(!run(vopaBoxCardAct(entryOf(BoxMenuEntry::Action::changeType, "PRIVATE"), others, nullptr, {})));
        QCOMPARE(others->type, QStringLiteral("PUBLIC_FORM"));
        QCOMPARE(requests("/updatebox").size(), 0);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the definition.
VOPA_TEST_MAIN(TestBoxCardActions)
#include "tst_lib_vopa_box_card_actions.moc"
