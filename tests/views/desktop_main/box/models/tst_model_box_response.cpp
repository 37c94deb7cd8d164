/*
 * Checks how BoxUserResponse is read from JSON, written back, merged and created empty. The tests
 * build a JSON map, from the stored fixture or a minimal one, pass it through fromJson, and
 * compare fields or the dumped JSON text. An empty optional from fromJson is the sign of a
 * rejected map. The tests share no fixture object, but the last one changes the global debug flag
 * and report list.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QFile>

using Json = nlohmann::ordered_json;

namespace {

// The path starts at VOPA_SOURCE_DIR, so that variable must name the source root. A file that
// can't be opened aborts the whole run through qFatal, not just one test.
Json fixture() {
    QFile file(qEnvironmentVariable("VOPA_SOURCE_DIR") +
               QStringLiteral("/tests/views/desktop_main/box/models/data/box_response.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return Json::parse(file.readAll().toStdString());
}

// Compact dump with non-ASCII characters left as they are. ordered_json keeps insertion order, so
// comparing two dumps also compares the order of keys.
QString D(const Json& j) { return QString::fromStdString(j.dump(-1, ' ', false)); }

// Holds a status and the two dates and no other key, so a test sees the defaults for whatever it
// doesn't add.
Json minimalResponse() {
    return Json::parse(R"({"status": "UNREAD", "insertdate": "2026-12-01 00:00:00.000Z",
        "moditydate": "2026-12-01 00:00:00.000Z"})");
}

} // namespace

class TestModelBoxResponse : public QObject {
    Q_OBJECT

private slots:
    void fixtureRoundTrip() {
        const Json stored = fixture();
        const std::optional<BoxUserResponse> r = BoxUserResponse::fromJson(stored);
        QVERIFY(r);
        QCOMPARE(D(r->toJson()), D(stored));
        // The remainder is the part below one second: 250 microseconds, which a value cut to
        // milliseconds would lose.
        QCOMPARE(r->moditydate.usecsSinceEpoch() % 1000000, 250);
        // Reading JSON doesn't link a box; the weak pointer stays unset until a caller assigns it.
        QVERIFY(r->parentBox.expired());
    }

    // Qt Test pairs this with the test of the same name without _data and runs that test once per
    // row.
    void entriesAsTextListEmptyOrNull_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // empty removes the key
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("count");
        QTest::newRow("response list") << "response" << R"([{"index": 0, "value": "a"}, {"index": 1}])" << true << 2;
        // The value is a JSON string whose content is itself JSON, so the list has to be parsed a
        // second time. It must give the same two entries as the plain list above.
        QTest::newRow("response text") << "response" << "\"[{\\\"index\\\": 0, \\\"value\\\": \\\"a\\\"}, {\\\"index\\\": 1}]\""
                                       << true << 2;
        // Two quote characters make an empty JSON string, unlike the empty value of the missing
        // rows, which removes the key.
        QTest::newRow("response empty text") << "response" << "\"\"" << true << 0;
        QTest::newRow("response null") << "response" << "null" << true << 0;
        QTest::newRow("response missing") << "response" << "" << true << 0;
        QTest::newRow("response bad text") << "response" << "\"[{\\\"index\\\"\"" << false << 0;
        QTest::newRow("response element") << "response" << "[3]" << false << 0;
        QTest::newRow("sketch text") << "sketch" << "\"[{\\\"usercode\\\": \\\"8\\\", \\\"content_data\\\": []}]\"" << true << 1;
        QTest::newRow("sketch bad text") << "sketch" << "\"nope\"" << false << 0;
        QTest::newRow("status missing") << "status" << "" << false << 0;
        QTest::newRow("status number") << "status" << "1" << false << 0;
        // Status has to be present and be text, but the text may be empty. The count of 0 refers
        // to the response list, which is absent here.
        QTest::newRow("status empty text") << "status" << "\"\"" << true << 0;
        QTest::newRow("insertdate missing") << "insertdate" << "" << false << 0;
        QTest::newRow("moditydate garbage") << "moditydate" << "\"2026-13-45\"" << false << 0;
    }
    void entriesAsTextListEmptyOrNull() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, reads);
        QFETCH(int, count);
        Json map = minimalResponse();
        // Erasing a key that the minimal map lacks, such as response, changes nothing.
        if (value.isEmpty())
            map.erase(key.toStdString());
        else
            map[key.toStdString()] = Json::parse(value.toStdString());
        const std::optional<BoxUserResponse> r = BoxUserResponse::fromJson(map);
        QCOMPARE(r.has_value(), reads);
        // Rows that must be rejected end here, so their count is not checked.
        if (!r)
            return;
        QCOMPARE(int((key == "sketch" ? r->sketch : r->response)->size()), count);
        // Missing codes read as the text "null".
        QCOMPARE(r->rescode, QString("null"));
        QCOMPARE(r->del_yn, QString("null"));
    }

    void numberCodesReadAsText() {
        Json map = minimalResponse();
        map["rescode"] = 5501;
        map["boxcode"] = 1024;
        const std::optional<BoxUserResponse> r = BoxUserResponse::fromJson(map);
        QVERIFY(r);
        QCOMPARE(r->rescode, QString("5501"));
        QCOMPARE(r->boxcode, QString("1024"));
        // The number 5501 goes in, but the text "5501" with quotes comes out, so a round trip
        // changes the JSON type of a numeric code.
        QCOMPARE(D(r->toJson()["rescode"]), D(Json("5501")));
    }

    // For page 2, user 8 matches with its second image and user 12 with its first. Users 7 and 9
    // have null or empty content and are passed over, and user 13 has only page 3, which leaves
    // two results in list order.
    void sketchOfOnePage() {
        Json map = minimalResponse();
        map["sketch"] = Json::parse(R"([
            {"usercode": "8", "content_data": [{"pageindex": 1, "filename": "p1.png"}, {"pageindex": 2, "filename": "p2.png"}]},
            {"usercode": "7", "content_data": null},
            {"usercode": "9", "content_data": []},
            {"usercode": "12", "content_data": [{"pageindex": "2", "filename": "t2.png"}, {"pageindex": 2, "filename": "later.png"}]},
            {"usercode": "13", "content_data": [{"pageindex": 3, "filename": "p3.png"}]}])");
        const BoxUserResponse r = *BoxUserResponse::fromJson(map);
        const QList<Json> page2 = r.getSketchData(2);
        QCOMPARE(page2.size(), 2);
        QCOMPARE(D(page2[0]), QString(R"({"usercode":"8","sketch_information":{"pageindex":2,"filename":"p2.png"}})"));
        // A page index stored as text matches; the first image of the page wins.
        QCOMPARE(D(page2[1]["usercode"]), D(Json("12")));
        QCOMPARE(D(page2[1]["sketch_information"]["filename"]), D(Json("t2.png")));
        QCOMPARE(r.getSketchData(3).size(), 1);
        QVERIFY(r.getSketchData(4).isEmpty());
    }

    // setData takes over the content of another response but keeps rescode, groupcode, sendercode,
    // boxcode and the parent link of the object it is called on. The server map gets different
    // codes so that an overwritten one would show.
    void setDataKeepsIdentity() {
        // This shared pointer must outlive the checks, because parentBox is weak and lock() would
        // otherwise give null.
        auto parent = std::make_shared<BoxMain>(BoxMain::reset("9", "7"));
        BoxUserResponse pooled = BoxUserResponse::reset("5501", "9", "7", "8", "1024");
        pooled.parentBox = parent;
        Json serverMap = fixture();
        serverMap["rescode"] = "other";
        serverMap["boxcode"] = "other";
        serverMap["sendercode"] = "other";
        serverMap["groupcode"] = "other";
        serverMap["usercode"] = "12";
        const BoxUserResponse server = *BoxUserResponse::fromJson(serverMap);
        pooled.setData(server);
        QCOMPARE(pooled.rescode, QString("5501"));
        QCOMPARE(pooled.groupcode, QString("9"));
        QCOMPARE(pooled.sendercode, QString("7"));
        QCOMPARE(pooled.boxcode, QString("1024"));
        QCOMPARE(pooled.parentBox.lock().get(), parent.get());
        QCOMPARE(pooled.usercode, QString("12"));
        QCOMPARE(pooled.status, QString("DONE"));
        QCOMPARE(pooled.moditydate, server.moditydate);
        // Comparing addresses shows that the lists are shared with the server object, not copied,
        // so a change made through one is seen through the other.
        QCOMPARE(pooled.response.get(), server.response.get());
        QCOMPARE(pooled.sketch.get(), server.sketch.get());
    }

    void resetMakesAnEmptyResponse() {
        const BoxUserResponse r = BoxUserResponse::reset("temporary_boxcode_12345", "9", "8", "12", "1024");
        QCOMPARE(r.status, QString(""));
        QCOMPARE(r.del_yn, QString("N"));
        QVERIFY(r.response->empty() && r.sketch->empty());
        QCOMPARE(r.insertdate, r.moditydate);
        const Json written = r.toJson();
        QCOMPARE(D(written["usercode"]), D(Json("12")));
        QCOMPARE(D(written["sendercode"]), D(Json("8")));
        // A freshly reset response must be readable again, including its empty status and both
        // dates.
        QVERIFY(BoxUserResponse::fromJson(written));
    }

    void failureLeavesOneDebugLine() {
        DEBUGFLAG = true;
        // Emptied before the failing read, so that the size of 1 counts only the report of this
        // call.
        debug_reports.clear();
        Json map = minimalResponse();
        map.erase("status");
        QVERIFY(!BoxUserResponse::fromJson(map));
        QCOMPARE(debug_reports.size(), 1);
        QVERIFY(debug_reports.first().contains("BoxUserResponse.fromJson()"));
        DEBUGFLAG = false;
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
VOPA_TEST_MAIN(TestModelBoxResponse)
#include "tst_model_box_response.moc"
