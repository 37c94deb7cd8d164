/*
 * Runs the reactions store against a loopback server and a SQLite file made anew for each test. A
 * fetch or a change goes out as a form request; the reactions in the reply are merged by code into
 * the pool, written to the table and counted by getSummaryForMSG. The tests look at all the
 * stations: the form sent, the pool, the table rows, the summary and the changed signal. init()
 * has to start the server before the settings can name its port, and cleanup() takes down the
 * store before the database it uses.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/emotionProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_Emotion.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// Blocks until the coroutine is done while the event loop keeps running, so the loopback server in
// this process can answer and the result can be checked on the next line.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

// ordered_json keeps the order of insertion, so comparing this list checks the order of the keys
// as well as their names.
QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Builds a reaction to a message in origin 3001, with insertdate and modifydate the same. The
// result of fromJson is dereferenced unchecked, so pass only values it can read.
Emotion reaction(const char* code, const char* user, const char* msg, const char* expressionsJson,
                 const char* del = "N", const char* modified = "2026-12-01 01:00:00.000Z") {
    Json j = {{"emotioncode", code}, {"usercode", user},  {"parenttype", "MSG"},   {"parentcode", msg},
              {"origincode", "3001"}, {"emotioninfo", Json::parse(expressionsJson)}, {"insertdate", modified},
              {"modifydate", modified}, {"del_yn", del}};
    return *Emotion::fromJson(j);
}

// Writes each group as expression:count[codes]. The count is of users and the brackets hold
// reactions, so 👍:1[1,2] is one user with two reactions.
QString summaryText(const QList<EmotionGroup>& groups) {
    QStringList parts;
    for (const EmotionGroup& g : groups)
        parts << g.expression + QLatin1Char(':') + QString::number(g.count()) + QLatin1Char('[') +
                     g.emotioncodes.join(QLatin1Char(',')) + QLatin1Char(']');
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The reactions store over the loopback server's getemotion/setemotion and a local table of its own.
class TestEmotionProvider : public QObject {
    Q_OBJECT

    std::unique_ptr<vts::TestServer> server;
    // The store is given a bare pointer to this database, so db is declared before it: members are
    // destroyed in reverse order, and the store goes first.
    std::unique_ptr<VopaDatabaseHelper> db;
    std::unique_ptr<EMOTION_INTERFACE_PROVIDER> store;
    // One test object serves all the tests, so this keeps counting and gives each its own database
    // file.
    int dbCount = 0;

    QList<vts::HttpRequest> requestsTo(const char* path) const { return server->api().requestsTo(QString::fromLatin1(path)); }
    // Joins the fields as name=value without escaping; the text is only meant to be compared, in
    // the order the request holds them.
    static QString form(const vts::HttpRequest& r) {
        QStringList parts;
        for (const auto& [k, v] : r.form)
            parts << k + QLatin1Char('=') + v;
        return parts.join(QLatin1Char('&'));
    }
    // Counts what is really in the table, withdrawn reactions included, independently of the pool
    // in memory.
    int tableRows() { return int(db->queryAllRows(QStringLiteral("vopa_emotionpool"), QStringLiteral("code ASC")).size()); }

private slots:
    // Runs before each test function and each data row, so none of them sees the pool, table or
    // requests of another.
    void init() {
        DEBUGFLAG = true;
        debug_reports.clear();
        server = std::make_unique<vts::TestServer>();
        QVERIFY(server->start());
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        // The port is known only once the server has started, so this cannot move above start().
        s.apiPort = server->apiPort();
        VopaSettings::setInstance(s);
        db = std::make_unique<VopaDatabaseHelper>(vopa_test::sandboxDir() + QStringLiteral("/emotion-") +
                                                  QString::number(++dbCount) + QStringLiteral(".db"));
        store = std::make_unique<EMOTION_INTERFACE_PROVIDER>(db.get());
    }
    void cleanup() {
        store.reset();
        db.reset();
        server.reset();
    }

    void recordReadsLeniently_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("del");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("modified");
        // Codes may come as numbers or as text, here 7 and 5 beside "2" and "3"; the record holds
        // them as text.
        QTest::newRow("full") << QByteArray(R"({"emotioncode":7,"usercode":"2","parenttype":"MSG","parentcode":5,"origincode":"3","emotioninfo":[{"expression":"x"}],"insertdate":"2026-12-01 00:00:00.000Z","modifydate":"2026-12-02 00:00:00.000Z","del_yn":"Y"})")
                              << true << "Y" << "3" << "2026-12-02 00:00:00.000Z";
        // A missing del_yn reads as N, and a missing origincode as the text null, not as an empty
        // string.
        QTest::newRow("no del_yn is live") << QByteArray(R"({"emotioncode":"7","emotioninfo":[],"insertdate":"2026-12-01 00:00:00.000Z","modifydate":"2026-12-01 00:00:00.000Z"})")
                                           << true << "N" << "null" << "2026-12-01 00:00:00.000Z";
        // A modifydate that is no date falls back to insertdate instead of failing the record.
        QTest::newRow("bad modifydate takes insertdate") << QByteArray(R"({"emotioncode":"7","emotioninfo":[],"insertdate":"2026-12-01 00:00:00.000Z","modifydate":"soon"})")
                                                         << true << "N" << "null" << "2026-12-01 00:00:00.000Z";
        QTest::newRow("no emotioninfo") << QByteArray(R"({"emotioncode":"7"})") << false << "" << "" << "";
        // emotioninfo has to be a real array; the same array written as text is refused. The empty
        // strings at the end of the failing rows are never compared.
        QTest::newRow("emotioninfo as text") << QByteArray(R"({"emotioncode":"7","emotioninfo":"[]"})") << false << "" << "" << "";
        // Unlike the codes, parenttype is not converted from a number.
        QTest::newRow("parenttype not text") << QByteArray(R"({"parenttype":1,"emotioninfo":[]})") << false << "" << "" << "";
    }
    void recordReadsLeniently() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const std::optional<Emotion> e = Emotion::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(e.has_value(), ok);
        if (!ok)
            return;
        QFETCH(QString, del);
        QFETCH(QString, origin);
        QFETCH(QString, modified);
        QCOMPARE(e->del_yn, del);
        QCOMPARE(e->isDeleted(), del != QLatin1String("N"));
        QCOMPARE(e->origincode, origin);
        QCOMPARE(e->modifydate.toUtcText(), modified);
        QCOMPARE(keysOf(e->toJson()), QStringList({"emotioncode", "usercode", "parenttype", "parentcode", "origincode",
                                                   "emotioninfo", "insertdate", "modifydate", "del_yn"}));
    }

    void fetchMergesStoresAndAsksFromNewestLive() {
        QSignalSpy changed(store.get(), &EMOTION_INTERFACE_PROVIDER::changed);
        // The pool is still empty, so this request goes out with an empty modifydate and asks for
        // everything.
        const auto first = run(store->getEmotionAsList(QStringLiteral("2001"), QStringLiteral("3001")));
        QVERIFY(first);
        QCOMPARE(first->size(), 2);
        QCOMPARE(store->emotionPool().size(), 2);
        QCOMPARE(changed.count(), 1);
        // The fetch has also written both reactions to the table, not just to the pool.
        QCOMPARE(tableRows(), 2);
        QCOMPARE(form(requestsTo("/getemotion").last()),
                 QStringLiteral("usercode=2001&parenttype=MSG&parentcode=&origincode=3001&modifydate="));
        QCOMPARE(summaryText(store->getSummaryForMSG(QStringLiteral("3001"), QStringLiteral("5001"))),
                 QString::fromUtf8("👍:1[7001] ❤️:1[7002]"));

        // Nothing new: the next fetch asks from the newest live reaction (00:13 UTC in local time).
        const auto second = run(store->getEmotionAsList(QStringLiteral("2001"), QStringLiteral("3001")));
        QVERIFY(second && second->isEmpty());
        // Built by converting from UTC, so the expected text is right in whatever time zone the
        // test runs.
        const QString newest = QDateTime(QDate(2026, 12, 1), QTime(0, 13), Qt::UTC)
                                   .toLocalTime()
                                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QCOMPARE(requestsTo("/getemotion").last().formValue(QStringLiteral("modifydate")), newest);
        QCOMPARE(changed.count(), 2); // an empty merge still notifies
    }

    void toggleChangesTheSummaryAtOnce() {
        run(store->getEmotionAsList(QStringLiteral("2001"), QStringLiteral("3001")));
        // An insert sends no emotioncode; the code comes back in the reply and is needed to
        // withdraw the reaction later.
        const auto added = run(store->setEmotionAsList(QStringLiteral("insert"), QStringLiteral("2001"),
                                                       QStringLiteral("5001"), QString::fromUtf8(R"([{"expression":"👍"}])"),
                                                       QStringLiteral("3001")));
        QVERIFY(added && added->size() == 1);
        const QString mine = added->first().emotioncode;
        QCOMPARE(form(requestsTo("/setemotion").last()),
                 QString::fromUtf8(R"(method=insert&usercode=2001&parenttype=MSG&parentcode=5001&origincode=3001&emotioninfo=[{"expression":"👍"}]&emotioncode=&del_yn=N)"));
        // Already counted without another fetch: the thumb goes from one user to two, with the new
        // code after 7001.
        QCOMPARE(summaryText(store->getSummaryForMSG(QStringLiteral("3001"), QStringLiteral("5001"))),
                 QString::fromUtf8("👍:2[7001,%1] ❤️:1[7002]").arg(mine));

        // Withdrawing is a modify of the same code with del_yn Y. The reaction returns as deleted
        // and leaves the summary, but no record is removed.
        const auto withdrawn = run(store->setEmotionAsList(QStringLiteral("modify"), QStringLiteral("2001"),
                                                           QStringLiteral("5001"), QString::fromUtf8(R"([{"expression":"👍"}])"),
                                                           QStringLiteral("3001"), QStringLiteral("Y"), mine));
        QVERIFY(withdrawn && withdrawn->size() == 1 && withdrawn->first().isDeleted());
        QCOMPARE(summaryText(store->getSummaryForMSG(QStringLiteral("3001"), QStringLiteral("5001"))),
                 QString::fromUtf8("👍:1[7001] ❤️:1[7002]"));
        QCOMPARE(store->emotionPool().size(), 3); // withdrawn reactions stay in the pool

        // The withdrawn reaction is the newest change but not the newest live one.
        run(store->getEmotionAsList(QStringLiteral("2001"), QStringLiteral("3001")));
        // Still 00:13, the same as before the toggle. Withdrawn reactions are passed over when the
        // newest date is looked up.
        const QString newestLive = QDateTime(QDate(2026, 12, 1), QTime(0, 13), Qt::UTC)
                                       .toLocalTime()
                                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QCOMPARE(requestsTo("/getemotion").last().formValue(QStringLiteral("modifydate")), newestLive);

        // The same code with del_yn N brings the reaction back, so the message has three again and
        // not four.
        const auto back = run(store->setEmotionAsList(QStringLiteral("modify"), QStringLiteral("2001"),
                                                      QStringLiteral("5001"), QString::fromUtf8(R"([{"expression":"👍"}])"),
                                                      QStringLiteral("3001"), QStringLiteral("N"), mine));
        QVERIFY(back && back->size() == 1);
        QCOMPARE(store->getList(QStringLiteral("3001"), QStringLiteral("5001")).size(), 3);
    }

    void summaryCountsUsersOnceAndSplitsExpressions() {
        // User 2003 gives the thumb in reactions 1 and 2, which counts once but lists both codes.
        // Reaction 2 also holds a second expression, which makes a group of its own. Reaction 3
        // has an empty and a missing expression and adds nothing, 4 belongs to another message,
        // and 5 is withdrawn.
        store->updateOrAdd({reaction("1", "2003", "5001", R"([{"expression":"👍"}])"),
                            reaction("2", "2003", "5001", R"([{"expression":"👍"},{"expression":"😂"}])"),
                            reaction("3", "2004", "5001", R"([{"expression":""},{"other":"x"}])"),
                            reaction("4", "2004", "5002", R"([{"expression":"👍"}])"),
                            reaction("5", "2005", "5001", R"([{"expression":"😂"}])", "Y")});
        const QList<EmotionGroup> groups = store->getSummaryForMSG(QStringLiteral("3001"), QStringLiteral("5001"));
        QCOMPARE(summaryText(groups), QString::fromUtf8("👍:1[1,2] 😂:1[2]"));
        QCOMPARE(keysOf(groups.first().toJson()), QStringList({"expression", "count", "emotioncodes", "usercodes"}));
        QCOMPARE(groups.first().toJson()["count"].get<int>(), 1);

        // Merging by code: a withdrawal hides it, a second merge with "N" shows it again.
        store->updateOrAdd({reaction("1", "2003", "5001", R"([{"expression":"👍"}])", "Y")});
        // With 1 and 2 both withdrawn no live expression is left, so the summary has no groups at
        // all, not groups with count 0.
        store->updateOrAdd({reaction("2", "2003", "5001", R"([{"expression":"😂"}])", "Y")});
        QCOMPARE(summaryText(store->getSummaryForMSG(QStringLiteral("3001"), QStringLiteral("5001"))), QString());
        store->updateOrAdd({reaction("2", "2003", "5001", R"([{"expression":"😂"}])")});
        QCOMPARE(summaryText(store->getSummaryForMSG(QStringLiteral("3001"), QStringLiteral("5001"))),
                 QString::fromUtf8("😂:1[2]"));
        // Five codes were merged, some of them repeatedly; a known code replaces its entry, so the
        // pool does not grow.
        QCOMPARE(store->emotionPool().size(), 5);
    }

    // User code 0 stands for nobody signed in. The call gives an empty list and not a failure,
    // sends no request, and still notifies once.
    void nobodySignedInSendsNothing() {
        QSignalSpy changed(store.get(), &EMOTION_INTERFACE_PROVIDER::changed);
        const auto out = run(store->setEmotionAsList(QStringLiteral("insert"), QStringLiteral("0"),
                                                     QStringLiteral("5001"), QStringLiteral(R"([{"expression":"x"}])"),
                                                     QStringLiteral("3001")));
        QVERIFY(out && out->isEmpty());
        QVERIFY(requestsTo("/setemotion").isEmpty());
        QCOMPARE(changed.count(), 1);
    }

    void serverFailures() {
        // Fills the pool with two reactions first, so that the checks below can show that a
        // failure leaves them alone.
        run(store->getEmotionAsList(QStringLiteral("2001"), QStringLiteral("3001")));
        QSignalSpy changed(store.get(), &EMOTION_INTERFACE_PROVIDER::changed);

        // A refused request gives an empty list; the pool stays, the listeners hear of it.
        server->api().injectFault(QStringLiteral("/getemotion"), vts::HttpFault{0, 500, "{}", false, false, false}, 2);
        const auto refused = run(store->getEmotionAsList(QStringLiteral("2001"), QStringLiteral("3001")));
        // A refusal and a malformed reply differ for the caller: here the optional holds an empty
        // list, below it holds nothing.
        QVERIFY(refused && refused->isEmpty());
        QCOMPARE(store->emotionPool().size(), 2);
        QCOMPARE(changed.count(), 1);

        // A 200 reply of the wrong shape is an error of the whole fetch: nothing merged, nobody told.
        server->api().clearFaults();
        server->api().injectFault(QStringLiteral("/getemotion"), vts::HttpFault{0, 200, R"({"not":"a list"})", false, false, false}, 2);
        QVERIFY(!run(store->getEmotionAsList(QStringLiteral("2001"), QStringLiteral("3001"))));
        server->api().clearFaults();
        // Now the reply is a list, but its one record has no dates and cannot be read. That fails
        // the fetch as a whole; the record is not just left out.
        server->api().injectFault(QStringLiteral("/getemotion"),
                                  vts::HttpFault{0, 200, R"([{"emotioncode":"9","emotioninfo":[]}])", false, false, false}, 2);
        QVERIFY(!run(store->getEmotionAsList(QStringLiteral("2001"), QStringLiteral("3001"))));
        QCOMPARE(store->emotionPool().size(), 2);
        // Still the one signal from the refused request.
        QCOMPARE(changed.count(), 1);
    }

    void poolLoadsFromTheTableOldestFirst() {
        // The three are in date order neither by position nor by code, so the expected 20, 30, 10
        // can come only from sorting by date. Both dates of each are equal here, so the test does
        // not tell which one is used.
        store->recordVopaEmotion({reaction("30", "2003", "5001", R"([{"expression":"a"}])", "N", "2026-12-03 00:00:00.000Z"),
                                  reaction("10", "2004", "5001", R"([{"expression":"b"}])", "N", "2026-12-04 00:00:00.000Z"),
                                  reaction("20", "2005", "5001", R"([{"expression":"c"}])", "Y", "2026-12-01 00:00:00.000Z")});
        // A second store on the same database starts with nothing in memory; what it shows after
        // loading comes from the table, the withdrawn reaction 20 included.
        EMOTION_INTERFACE_PROVIDER fresh(db.get());
        QVERIFY(fresh.storedEmotions().isEmpty());
        run(fresh.initEmotionPoolFromLocalDB());
        QStringList codes;
        for (const Emotion& e : fresh.emotionPool())
            codes << e.emotioncode;
        QCOMPARE(codes, QStringList({"20", "30", "10"}));
        QCOMPARE(fresh.storedEmotions().size(), 3);
        // A merge adds to the loaded pool, which stays the stored list.
        fresh.updateOrAdd({reaction("40", "2003", "5002", R"([{"expression":"d"}])")});
        QCOMPARE(fresh.storedEmotions().size(), 4);
    }

    void mealReactionComesBackAsMaps() {
        // setEmotion has no origin argument and gives JSON maps, not Emotion records. With an
        // empty emotion code it sends an insert.
        const auto out = run(store->setEmotion(QStringLiteral("2001"), QStringLiteral("8801"),
                                               QString::fromUtf8(R"([{"expression":"❤️"}])"), QStringLiteral("N"), QString()));
        QVERIFY(out && out->size() == 1);
        QCOMPARE(QString::fromStdString((*out)[0]["parenttype"].get<std::string>()), QStringLiteral("SCH_MEAL"));
        // The origin is empty both in the request and in the reply, and not the text null that a
        // missing key would read as.
        QCOMPARE(QString::fromStdString((*out)[0]["origincode"].get<std::string>()), QString());
        QVERIFY((*out)[0]["emotioninfo"].is_array());
        const vts::HttpRequest sent = requestsTo("/setemotion").last();
        QCOMPARE(sent.formValue(QStringLiteral("method")), QStringLiteral("insert"));
        QCOMPARE(sent.formValue(QStringLiteral("origincode")), QString());
        QCOMPARE(tableRows(), 1);
    }
};

// As the Q_OBJECT class is declared in this .cpp, its moc output is included after it.
VOPA_TEST_MAIN(TestEmotionProvider)
#include "tst_emotionProvider.moc"
