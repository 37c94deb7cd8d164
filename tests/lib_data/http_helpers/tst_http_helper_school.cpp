/*
 * Exercises the school calls of HttpHelper end to end over a local connection: meals, timetables
 * and the text of web pages and PDFs. A test puts rows into the server's store, or injects a ready
 * reply for one path, then calls the helper through run(). It then checks the recorded request,
 * with its form fields in order, against the list the helper returned. The server and its recorded
 * requests live in the shared Base, so init() has to reset them before each test. Several tests
 * also read the log, where the helper reports items it left out.
 */
#include "support/vopa_test.h"

#include "api_fixture.h"
#include "lib_data/http_helpers/http_helper.h"

using namespace api_test;
using vopa_http::jsonText;
using vts::ojson;

// School life and text extraction against the loopback server.
class HttpHelperSchoolTest : public QObject {
    Q_OBJECT
    Base t;

    // Builds a stored row the way the server keeps it: the codes are numbers, while the override_
    // menu, origin, nutrition, image, file and link fields hold JSON as text. The helper has to
    // parse those texts and turn the codes into strings, which the tests below check. The code
    // argument ends the meal code, so "2" gives "1001.20261201.2" and lets a test tell rows apart.
    static ojson meal(const char* code, const char* images, const char* links, const char* files = "") {
        return {{"meal_articlecode", 41},
                {"groupcode", 1001},
                {"usercode", "2002"},
                {"description", "급식"},
                {"mealcode", std::string("1001.20261201.") + code},
                {"override_menu", R"({"menu":["밥","국"]})"},
                {"override_org", R"(["쌀: 국내산"])"},
                {"override_cal", 612.5},
                {"override_nut", R"({"protein":"20g"})"},
                {"override_images", images},
                {"override_files", files},
                {"override_links", links},
                {"emotion", ojson::array({{{"usercode", "2003"}, {"emotioninfo", R"({"kind":"like"})"}}})},
                {"tags", ojson::array({"a"})},
                {"state", "Y"},
                {"insertdate", "2026-12-01 00:00:00.000Z"},
                {"modifydate", "2026-12-01 00:00:00.000Z"}};
    }

private slots:
    void initTestCase() {
        QVERIFY2(t.start(), qPrintable(t.server.lastError()));
        // The zone is fixed because timetables() expects a UTC time to go out as local time.
        // Without it the result would depend on the machine. tzset() makes the C library take up
        // the changed variable.
        qputenv("TZ", "Asia/Seoul");
        tzset();
    }
    void init() {
        t.reset();
        // Emptied after the reset, so the only meals a test can get back are the ones it stores
        // itself.
        t.server.store().table("meal_articles") = ojson::array();
    }

    void mealArticlesOfADay() {
        const char* links = "[{\"url\":\"https://a.example\"},{\"url\":\"https://b.example\"}]";
        t.server.store().table("meal_articles") = ojson::array({meal("2", "", links)});
        // The time of day is noon, but only the day goes out, as datetime=20261201. The first
        // argument, 2001, fills both sendercode and usercode.
        const QList<ojson> meals = run(HttpHelper().getMealArticles("2001", "1001", QDateTime(QDate(2026, 12, 1), QTime(12, 0))));
        QCOMPARE(t.last().path, QStringLiteral("/get_meal_articles_v2"));
        QCOMPARE(formOf(t.last()), QStringList({"sendercode=2001", "usercode=2001", "groupcode=1001", "datetime=20261201", "modifydate="}));
        QCOMPARE(meals.size(), 1);
        const ojson& m = meals[0];
        // Compares the order of the keys as well as their names, which works because ojson keeps
        // members in insertion order.
        QCOMPARE(keysOf(m), QStringList({"meal_articlecode", "groupcode", "usercode", "description", "mealcode", "override_menu",
                                         "override_org", "override_cal", "override_nut", "override_images", "override_files",
                                         "override_links", "emotion", "tags", "state", "insertdate", "modifydate"}));
        // Codes stored as the numbers 41 and 1001 come back as text, while the calorie value
        // further down stays the number 612.5.
        QVERIFY(m["meal_articlecode"] == "41");
        QVERIFY(m["groupcode"] == "1001");
        QVERIFY(m["override_menu"]["menu"][1] == "국");
        QVERIFY(m["override_cal"] == 612.5);
        // An empty text stands for no images and becomes an empty array, so a reader can loop over
        // it without a null check.
        QVERIFY(m["override_images"] == ojson::array());
        QCOMPARE(m["override_links"].size(), size_t(2));
        QVERIFY(m["emotion"][0]["emotioninfo"]["kind"] == "like");
    }

    void mealArticlesOfAnotherGroupAreDropped() {
        // The reply has status 200 and holds a row, but it names group 1002 while 1001 was asked
        // for, so the result must be an empty list.
        t.server.api().injectFault("/get_meal_articles_v2", {.status = 200, .body = R"({"groupcode":"1002","meal_articles":[{"a":1}]})"});
        QVERIFY(run(HttpHelper().getMealArticles("2001", "1001", QDateTime::currentDateTime())).isEmpty());
    }

    // One meal the reader rejects (a file list holding a number, a menu that is no text) is left
    // out with one line; the day's other meals stay.
    void badMealSkippedOthersKept() {
        ojson badMenu = meal("3", "", "");
        badMenu["meal_articlecode"] = 43;
        // A number where the reader expects JSON text. The row below it fails differently: "[1]"
        // parses well as an array, but its element is no object.
        badMenu["override_menu"] = 7;
        ojson badFiles = meal("2", "", "", "[1]");
        badFiles["meal_articlecode"] = 42;
        // The bad rows stand between two good ones, so stopping at the first bad row would lose
        // meal "4". The good rows share article code 41 and are told apart by the end of their
        // meal code.
        t.server.store().table("meal_articles") = ojson::array({meal("1", "", ""), badFiles, badMenu, meal("4", "", "")});
        const QList<ojson> meals = run(HttpHelper().getMealArticles("2001", "1001", QDateTime(QDate(2026, 12, 1), QTime(12, 0))));
        QCOMPARE(meals.size(), 2);
        QVERIFY(meals[0]["mealcode"] == "1001.20261201.1");
        QVERIFY(meals[1]["mealcode"] == "1001.20261201.4");
        // The item number is the zero-based place in the reply, here 1 for the second row, and the
        // code is that row's meal_articlecode.
        QVERIFY2(logHas("getMealArticles() [200] skipped reply item 1 (code 42): Invalid item type"), qPrintable(logText()));
        QVERIFY2(logHas("getMealArticles() [200] skipped reply item 2 (code 43)"), qPrintable(logText()));
    }

    void badTimetableItemSkippedOthersKept() {
        // The reply is injected whole because its middle element is a plain string. Such an
        // element has no time_table_code to report, so the log line says "code null".
        t.server.api().injectFault("/get_timetables",
                                   {.status = 200,
                                    .body = R"({"groupcode":"1001","time_tables":[{"time_table_code":1,"subject":"국어"},)"
                                            R"("not a row",{"time_table_code":3,"subject":"수학"}]})"});
        const QList<ojson> rows = run(HttpHelper().getTimetables("2001", "1001", "2026", ""));
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0]["subject"] == "국어");
        QVERIFY(rows[1]["subject"] == "수학");
        QVERIFY2(logHas("getTimetables() [200] skipped reply item 1 (code null): Invalid item type"), qPrintable(logText()));
    }

    void writingMealPictures() {
        t.server.store().table("meal_articles") = ojson::array({meal("2", "", "")});
        const QString pictures = R"([{"name":"a.jpg"}])";
        const QList<ojson> rows = run(HttpHelper().setMealArticle("1001", "2002", "1001.20261201.2", "41", pictures));
        QCOMPARE(t.last().path, QStringLiteral("/set_meal_article"));
        // Fields the call gives no value for are still sent, as empty text, and the picture list
        // goes out unchanged in override_images. The editor 2001 is not among the arguments, so
        // the helper supplies it itself.
        QCOMPARE(formOf(t.last()), QStringList({"method=modify", "editor=2001", "usercode=2002", "articlecode=41", "groupcode=1001",
                                                "mealcode=1001.20261201.2", "description=", "override_menu=", "override_org=",
                                                "override_cal=", "override_nut=", "override_images=" + pictures, "override_files=",
                                                "override_links=", "tag=", "state=Y"}));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(keysOf(rows[0]).first(), QStringLiteral("message"));
        QVERIFY(rows[0]["articlecode"] == "41");

        // A row with article code "0" is dropped from the result. The other row's number 5 comes
        // back as the text "5".
        t.server.api().injectFault("/set_meal_article", {.status = 200, .body = R"([{"articlecode":"0"},{"articlecode":5}])"});
        const QList<ojson> skipped = run(HttpHelper().setMealArticle("1001", "2002", "m", "41", "null"));
        QCOMPARE(skipped.size(), 1);
        QVERIFY(skipped[0]["articlecode"] == "5");

        // User code "0" ends the call before anything is sent: the list is empty and the server's
        // request count does not move.
        const int before = t.count();
        QVERIFY(run(HttpHelper().setMealArticle("1001", "0", "m", "41", "null")).isEmpty());
        QCOMPARE(t.count(), before);
    }

    void timetables() {
        // The row leaves out all_ti_ymd, dept, day_night, week and both dates, yet the result
        // below must carry all sixteen keys in their fixed order.
        t.server.store().table("time_tables") = ojson::array({{{"time_table_code", 9}, {"groupcode", "1001"}, {"school_year", "2026"},
                                                               {"sem", 1}, {"grade", 3}, {"class_n", 2}, {"subject", "국어"},
                                                               {"per", 1}, {"tags", nullptr}, {"state", "Y"}}});
        // Midnight UTC on 2 March goes out as 09:00, the Asia/Seoul time set in initTestCase().
        const QList<ojson> rows = run(HttpHelper().getTimetables("2001", "1001", "2026", "2026-03-02 00:00:00.000Z"));
        QCOMPARE(formOf(t.last()), QStringList({"sendercode=2001", "usercode=2001", "groupcode=1001", "schoolyear=2026",
                                                "datetime=2026-03-02 09:00:00.000Z", "modifydate="}));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(keysOf(rows[0]), QStringList({"time_table_code", "groupcode", "school_year", "sem", "all_ti_ymd", "grade", "class_n",
                                               "dept", "subject", "per", "day_night", "week", "tags", "state", "insertdate", "modifydate"}));
        QVERIFY(rows[0]["grade"] == "3");
        QVERIFY(rows[0]["time_table_code"] == "9");
        // An empty start time must stay empty and not be turned into some default date.
        run(HttpHelper().getTimetables("2001", "1001", "2026", ""));
        QCOMPARE(t.last().formValue("datetime"), QString());
    }

    void teacherTimetables() {
        // Asked before any row is stored, so this covers the empty answer as well as the form
        // fields.
        QVERIFY(run(HttpHelper().getTeacherTimetables("2001", "1001", "2026")).isEmpty());
        QCOMPARE(formOf(t.last()), QStringList({"sendercode=2001", "method=request", "usercode=2001", "groupcode=1001", "schoolyear=2026",
                                                "sem=1", "datetime=", "modifydate="}));
        // The context column is JSON text keyed by teacher. The helper returns the parsed context
        // itself as the row, so its keys are the two names, and a teacher with an empty timetable
        // is kept.
        t.server.store().table("teacher_timetables") =
            ojson::array({{{"groupcode", "1001"}, {"schoolyear", "2026"}, {"context", R"({"김선생":{"mon":["국어"]},"이교감":{}})"}}});
        const QList<ojson> one = run(HttpHelper().getTeacherTimetables("2001", "1001", "2026"));
        QCOMPARE(one.size(), 1);
        QCOMPARE(keysOf(one[0]), QStringList({"김선생", "이교감"}));
        // Here the context is already an object instead of text, and the row is left out.
        t.server.api().injectFault("/get_teachertimetables", {.status = 200, .body = R"([{"context":{"a":1}}])"});
        QVERIFY(run(HttpHelper().getTeacherTimetables("2001", "1001", "2026")).isEmpty());
    }

    void pageText() {
        t.server.store().table("extracts") = ojson::array({{{"url", "https://school.example/notice"}, {"text", "현장체험학습 안내"}},
                                                           {{"code", "abc123.pdf"}, {"text", "PDF 본문"}}});
        QCOMPARE(run(HttpHelper().webPageExtract("https://school.example/notice", "2001")), std::optional<QString>("현장체험학습 안내"));
        QCOMPARE(t.last().path, QStringLiteral("/webextract"));
        QCOMPARE(t.last().header("content-type"), QByteArray("application/json; charset=utf-8"));
        // Comparing the dumped text also fixes the member order: usercode comes first, where
        // sorted keys would put url ahead of it.
        QCOMPARE(QByteArray::fromStdString(t.last().json.dump()), QByteArray("{\"usercode\":\"2001\",\"url\":\"https://school.example/notice\"}"));
        QCOMPARE(run(HttpHelper().pdfPageExtract("abc123.pdf", "2001")), std::optional<QString>("PDF 본문"));
        QCOMPARE(QByteArray::fromStdString(t.last().json.dump()), QByteArray(R"({"usercode":"2001","code":"abc123.pdf"})"));
    }

    // The two paths wrap their text differently: a web page has it directly under "result", a PDF
    // under "result" inside "result". A reply in the other shape, or one that is not JSON, gives
    // none, while status 500 with the right shape still gives the text.
    void extractionIgnoresTheStatus_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "-" for none
        QTest::newRow("web: 500 with a text result") << "/webextract" << 500 << QByteArray(R"({"result":"본문"})") << "본문";
        QTest::newRow("web: number result") << "/webextract" << 200 << QByteArray(R"({"result":3})") << "-";
        QTest::newRow("web: no result") << "/webextract" << 200 << QByteArray(R"({"x":"y"})") << "-";
        QTest::newRow("web: not JSON") << "/webextract" << 200 << QByteArray("<html>") << "-";
        QTest::newRow("pdf: 500 with a nested result") << "/pdfextract" << 500 << QByteArray(R"({"result":{"result":"p"}})") << "p";
        QTest::newRow("pdf: text result") << "/pdfextract" << 200 << QByteArray(R"({"result":"p"})") << "-";
        QTest::newRow("pdf: not JSON") << "/pdfextract" << 200 << QByteArray("x") << "-";
    }
    void extractionIgnoresTheStatus() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The injected reply answers whatever is asked, so the arguments "u" and "c" need not
        // exist in the store.
        t.server.api().injectFault(path, {.status = status, .body = body});
        const std::optional<QString> got = path == "/webextract" ? run(HttpHelper().webPageExtract("u", "2001"))
                                                                 : run(HttpHelper().pdfPageExtract("c", "2001"));
        QCOMPARE(got, expected == "-" ? std::nullopt : std::optional<QString>(expected));
    }

    void extractionFailuresGiveNone() {
        // Nothing listens on this port, so the connection itself fails and the log names a client
        // error, not a time-out.
        pointAt(closedPort());
        QCOMPARE(run(HttpHelper().webPageExtract("u", "2001")), std::nullopt);
        QVERIFY(logHas("webPageExtract: Client Error: ClientException"));
        // Back to the test server before the next steps, since injected faults only act on
        // requests that reach it.
        pointAt(t.server.apiPort());
        VopaTiming::setOverride("http.webExtract", 300);
        // The stalled request gets no answer, so only the 300 ms limit can end the call.
        t.server.api().injectFault("/webextract", {.stall = true});
        QCOMPARE(run(HttpHelper().webPageExtract("u", "2001")), std::nullopt);
        QVERIFY(logHas("webPageExtract: Timeout Error: TimeoutException"));

        // Headers and body share the one limit: each half is within it, both together are not.
        VopaTiming::setOverride("http.webExtract", 1500);
        // The body would be complete after about 2000 ms, past the 1500 ms limit. A limit that
        // started again for the body would let this reply through.
        t.server.api().injectFault("/webextract", {.delayMs = 1000, .status = 200, .body = R"({"result":"본문"})", .bodyDelayMs = 1000});
        QCOMPARE(run(HttpHelper().webPageExtract("u", "2001")), std::nullopt);
        // A roomy limit, so a loaded machine does not turn the short delays into a time-out.
        VopaTiming::setOverride("http.webExtract", 10000);
        t.server.api().injectFault("/webextract", {.delayMs = 50, .status = 200, .body = R"({"result":"본문"})", .bodyDelayMs = 50});
        QVERIFY(run(HttpHelper().webPageExtract("u", "2001")).has_value());
    }

    void dynamicMapCopiesTopLevelMembers() {
        // The order b, a shows that members are copied in document order and not sorted. The
        // nested c stays inside a.
        QCOMPARE(keysOf(HttpHelper::dynamicToMapData(ojson::parse(R"({"b":1,"a":{"c":2}})"))), QStringList({"b", "a"}));
        // An array has no members to copy, so it gives an empty map and no error.
        QVERIFY(HttpHelper::dynamicToMapData(ojson::array()).empty());
    }
};

VOPA_TEST_MAIN(HttpHelperSchoolTest)
#include "tst_http_helper_school.moc"
