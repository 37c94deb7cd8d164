/*
 * Checks how box records are read from JSON, written back, merged, copied and saved, with no
 * server involved. The input is a fixture file or minimalBox() with a key changed, and in the
 * table-driven tests a "reads" column says whether fromJson() gives a value at all. initTestCase()
 * sets up process-wide state that later tests lean on: a time zone nine hours ahead of UTC, the
 * API host and port that show up in derived addresses, and the users and rooms against which codes
 * are resolved. Saving is caught by a recorder put in place of the real one.
 */
#include "support/vopa_test.h"

#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "views/desktop_main/box/models/model_box_main.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>

#include <ctime>

using Json = nlohmann::ordered_json;

namespace {

// Finds the file through the VOPA_SOURCE_DIR environment variable, so that has to be set before
// the run. A missing file ends the whole program through qFatal(), while bad JSON throws from
// parse().
Json fixture(const char* name) {
    QFile file(qEnvironmentVariable("VOPA_SOURCE_DIR") + QStringLiteral("/tests/views/desktop_main/box/models/data/") +
               QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return Json::parse(file.readAll().toStdString());
}

// Gives compact text with non-ASCII characters left as they are. Comparing two such texts makes
// key order part of the comparison, and a failed check prints both sides in readable form.
QString D(const Json& j) { return QString::fromStdString(j.dump(-1, ' ', false)); }

// The least box that reads.
Json minimalBox() {
    return Json::parse(R"({"boxcode": "55", "groupcode": "9", "usercode": "7", "type": "PRIVATE", "title": "t",
        "insertdate": "2026-12-01 00:00:00.000Z", "moditydate": "2026-12-01 00:00:00.000Z"})");
}

// Wraps a map as JSON text inside a JSON string, the form in which a box carries its properties.
// {"receivers": null} becomes the string "{\"receivers\":null}", and D() around it adds the quotes
// that the test's own parse takes off again.
Json properties(const Json& map) { return Json(map.dump()); }

// Stands in for the saving service: it keeps the box pointer it is handed and answers with a fixed
// code. The coroutine awaits nothing, so the box is recorded as soon as the method is called.
class RecordingSaving : public BoxSaving {
public:
    QCoro::Task<std::optional<Json>> saveBoxDocument(BoxMainPtr box) override {
        saved.append(box);
        co_return Json{{"tempcode", box->boxcode.toStdString()}, {"code", "2048"}};
    }
    QList<BoxMainPtr> saved;
};

} // namespace

class TestModelBoxMain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Local time that is not UTC, so that "held in local time" shows.
        qputenv("TZ", "Asia/Seoul");
        // The C library takes up the changed TZ variable here. Without a zone that differs from
        // UTC, the checks for hour 12 and for an offset of 9 * 3600 seconds could not tell local
        // time from UTC.
        tzset();
        VopaSettings settings;
        // Host and port reappear in the expected thumbnail addresses, so changing them here means
        // changing those rows too.
        settings.apiHost = QStringLiteral("api.test");
        settings.apiPort = 22319;
        VopaSettings::setInstance(settings);
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        // Only these codes resolve to a user. Tests use others on purpose, such as "99" and "40",
        // to show that an unknown code stays in the code list but brings no user object.
        for (const char* code : {"7", "8", "12"}) {
            auto u = std::make_shared<User>(User::placeholder());
            u->groupCode = QStringLiteral("9");
            u->userCode = QLatin1String(code);
            central.userPool.append(u);
        }
        // Rooms are found through the public chat data, one entry per room. "999" is left out so
        // that a later test has a room code that resolves to nothing.
        for (const char* code : {"300", "301"}) {
            auto room = std::make_shared<RoomMain>();
            room->roomCode = QLatin1String(code);
            room->groupCode = QStringLiteral("9");
            room->roomType = QStringLiteral("1");
            central.publicChatData.append(
                std::make_shared<VopaChatData>(QStringLiteral("9"), std::nullopt, room, QStringLiteral("1")));
        }
    }

    // Reading and writing again has to give the same text, key order included. The later checks
    // then look at single fields, since a round trip alone would not show how the values are held
    // in between.
    void fixtureRoundTripKeepsKeyOrderAndMicroseconds() {
        const Json stored = fixture("box_document.json");
        const std::optional<BoxMain> box = BoxMain::fromJson(stored);
        QVERIFY(box);
        Json expected = stored;
        QCOMPARE(D(box->toJson()), D(expected));
        // Dates are held in local time, to the microsecond.
        QCOMPARE(box->moditydate.toLocalTime().offsetFromUtc(), 9 * 3600);
        QCOMPARE(box->moditydate.toLocalTime().time().hour(), 12);
        // The remainder is the part below a full second, whatever the zone. A type that held only
        // milliseconds would give 123000 here instead of 123456.
        QCOMPARE(box->moditydate.usecsSinceEpoch() % 1000000, 123456);
        QCOMPARE(box->contents->size(), size_t(2));
        QCOMPARE(box->receivers->userlist, QStringList({"8", "12"}));
        QCOMPARE(box->receivers->boxcode, QString("1024"));
        QVERIFY(box->hasApproval);
        QCOMPARE(box->approvalSequence, QStringList({"8", "UNDEFINED"}));
        QCOMPARE(box->forwardSequence, QStringList({"12"}));
        QCOMPARE(box->tags, QStringList({"가정통신문", "2학년"}));
        QVERIFY(box->responseList.isEmpty());
        QVERIFY(!box->approvalInfo);

        // An approval state is written, and not read back.
        BoxMain withInfo = *box;
        // Works on a copy, so the box read from the fixture keeps its empty approval state. The
        // written map has the key, yet reading that map again leaves the field unset.
        withInfo.approvalInfo = Json{{"state", "WORKING"}};
        const Json written = withInfo.toJson();
        QCOMPARE(D(written["approval_info"]["state"]), D(Json("WORKING")));
        QVERIFY(!BoxMain::fromJson(written)->approvalInfo);
    }

    // Shows the different strictness of three list fields. Contents that cannot be read become an
    // empty list and the box still reads, whereas bad tags or options make the whole read fail.
    // The "count" column matters only where "reads" is true.
    void contentsAndTagsAsListOrText_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("count");
        QTest::newRow("contents list") << "contents" << R"([{"px": 1.0}, {"px": 2.0}])" << true << 2;
        // The value is parsed once by the test, which leaves a JSON string holding the list as
        // text. The second parse, from text to list, is the reader's work.
        QTest::newRow("contents text") << "contents" << "\"[{\\\"px\\\": 1.0}, {\\\"px\\\": 2.0}]\"" << true << 2;
        QTest::newRow("contents bad text") << "contents" << "\"[{\\\"px\\\": \"" << true << 0;
        // One element that is not a map empties the whole list: the good first element is not
        // kept, so the count is 0 and not 1.
        QTest::newRow("contents element not a map") << "contents" << R"([{"px": 1.0}, 3])" << true << 0;
        QTest::newRow("contents a map") << "contents" << R"({"px": 1.0})" << true << 0;
        QTest::newRow("contents null") << "contents" << "null" << true << 0;
        // A number among the tags is accepted and counted, unlike a number among the options,
        // which fails the read.
        QTest::newRow("tags list") << "tags" << R"(["a", 2])" << true << 2;
        QTest::newRow("tags text") << "tags" << "\"[\\\"a\\\", \\\"b\\\", \\\"c\\\"]\"" << true << 3;
        QTest::newRow("tags bad text") << "tags" << "\"[\\\"a\\\"\"" << false << 0;
        QTest::newRow("tags number") << "tags" << "5" << false << 0;
        QTest::newRow("options list") << "options" << R"([{"k": 1}])" << true << 1;
        QTest::newRow("options text") << "options" << "\"[{\\\"k\\\": 1}]\"" << true << 1;
        QTest::newRow("options bad text") << "options" << "\"[{\"" << false << 0;
        QTest::newRow("options element not a map") << "options" << R"([1])" << false << 0;
    }
    void contentsAndTagsAsListOrText() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, reads);
        QFETCH(int, count);
        Json map = minimalBox();
        map[key.toStdString()] = Json::parse(value.toStdString());
        const std::optional<BoxMain> box = BoxMain::fromJson(map);
        QCOMPARE(box.has_value(), reads);
        if (!reads)
            return;
        if (key == "contents")
            QCOMPARE(int(box->contents->size()), count);
        else if (key == "tags")
            QCOMPARE(int(box->tags.size()), count);
        else
            QCOMPARE(int(box->options->size()), count);
    }

    // Covers the properties member, which has to be JSON text inside a string. Absent, null and
    // empty text all count as no properties; a plain map, broken text or text holding a list fails
    // the read.
    void propertiesRules_data() {
        QTest::addColumn<QString>("props"); // the member's JSON; empty removes it
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("hasApproval");
        QTest::addColumn<QStringList>("userlist");
        QTest::addColumn<QStringList>("approvals");
        const QString receivers = R"({"groupcode": "9", "userlist": ["8"], "roomlist": []})";
        QTest::newRow("absent") << "" << true << false << QStringList() << QStringList();
        QTest::newRow("null") << "null" << true << false << QStringList() << QStringList();
        QTest::newRow("empty text") << "\"\"" << true << false << QStringList() << QStringList();
        QTest::newRow("a map fails") << R"({"receivers": {"userlist": ["8"]}})" << false << false << QStringList()
                                     << QStringList();
        QTest::newRow("not JSON") << "\"{receivers\"" << false << false << QStringList() << QStringList();
        QTest::newRow("a list text") << "\"[1]\"" << false << false << QStringList() << QStringList();
        // The key is matched without regard to case, as this row and the next show with two
        // spellings.
        QTest::newRow("RECEIVERS") << D(properties(Json::parse(("{\"RECEIVERS\": " + receivers + "}").toStdString())))
                                   << true << false << QStringList{"8"} << QStringList();
        QTest::newRow("Receivers") << D(properties(Json::parse(("{\"Receivers\": " + receivers + "}").toStdString())))
                                   << true << false << QStringList{"8"} << QStringList();
        QTest::newRow("receivers null") << D(properties(Json{{"receivers", nullptr}})) << true << false
                                        << QStringList() << QStringList();
        QTest::newRow("receivers not a map") << D(properties(Json{{"receivers", 5}})) << false << false
                                             << QStringList() << QStringList();
        // The null in the approval list is dropped and the number 12 becomes "12", which leaves 8
        // and 12. A forward list that is plain text does not fail the read.
        QTest::newRow("approval nulls skipped")
            << D(properties(Json::parse(R"({"approvalSequence": {"hasapproval": true,
                   "approvalseq": ["8", null, 12], "forwardseq": "x"}})")))
            << true << true << QStringList() << QStringList{"8", "12"};
        // A null flag counts as false, while the text "Y" in the next row is no boolean and fails
        // the read.
        QTest::newRow("approval flag null") << D(properties(Json::parse(R"({"approvalsequence": {"hasapproval": null}})")))
                                            << true << false << QStringList() << QStringList();
        QTest::newRow("approval flag text") << D(properties(Json::parse(R"({"approvalsequence": {"hasapproval": "Y"}})")))
                                            << false << false << QStringList() << QStringList();
    }
    void propertiesRules() {
        QFETCH(QString, props);
        QFETCH(bool, reads);
        QFETCH(bool, hasApproval);
        QFETCH(QStringList, userlist);
        QFETCH(QStringList, approvals);
        Json map = minimalBox();
        // The top-level copies are never read.
        map["hasapproval"] = true;
        map["approvalseq"] = Json::array({"1"});
        if (!props.isEmpty())
            map["properties"] = Json::parse(props.toStdString());
        const std::optional<BoxMain> box = BoxMain::fromJson(map);
        QCOMPARE(box.has_value(), reads);
        if (!reads)
            return;
        QCOMPARE(box->hasApproval, hasApproval);
        QCOMPARE(box->receivers->userlist, userlist);
        QCOMPARE(box->approvalSequence, approvals);
        // The receivers take the code of the box itself, here "55", with or without a receivers
        // entry in the properties.
        QCOMPARE(box->receivers->boxcode, QString("55"));
        // Without receivers in the properties the box's own codes stand.
        if (userlist.isEmpty())
            QCOMPARE(box->receivers->groupcode, QString("9"));
    }

    // Codes are lenient and kinds are strict. A boxcode may be a number or missing, but type and
    // title have to be text, and both dates have to be text that parses.
    void codesAndRequiredKinds_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // empty removes the key
        QTest::addColumn<bool>("reads");
        QTest::newRow("desc missing") << "desc" << "" << true;
        QTest::newRow("boxcode number") << "boxcode" << "17" << true;
        QTest::newRow("boxcode missing") << "boxcode" << "" << true;
        QTest::newRow("type missing") << "type" << "" << false;
        QTest::newRow("type number") << "type" << "1" << false;
        QTest::newRow("title list") << "title" << "[]" << false;
        QTest::newRow("status number") << "status" << "3" << false;
        QTest::newRow("status null") << "status" << "null" << true;
        QTest::newRow("insertdate missing") << "insertdate" << "" << false;
        QTest::newRow("insertdate garbage") << "insertdate" << "\"yesterday\"" << false;
        QTest::newRow("moditydate number") << "moditydate" << "20261201" << false;
        // 09:00 at an offset of +09:00 is 00:00 UTC, the same instant as in minimalBox(), so the
        // check at the end of the test can expect midnight with a Z.
        QTest::newRow("moditydate with T and offset") << "moditydate" << "\"2026-12-01T09:00:00+09:00\"" << true;
        QTest::newRow("canvas text") << "canvas" << "\"{\\\"content_type\\\": \\\"DOCUMENT\\\"}\"" << true;
        QTest::newRow("canvas bad text") << "canvas" << "\"{\\\"content_type\\\"\"" << false;
        // A canvas may be absent from a box, but one that is given has to read in full: a missing
        // content_type or one field of the wrong kind fails the whole box.
        QTest::newRow("canvas without type") << "canvas" << R"({"hashcode": "a"})" << false;
        QTest::newRow("canvas filesize real") << "canvas" << R"({"content_type": "D", "filesize": 1.5})" << false;
        QTest::newRow("canvas tag number") << "canvas" << R"({"content_type": "D", "tags": ["a", 1]})" << false;
        QTest::newRow("canvas hashcode number") << "canvas" << R"({"content_type": "D", "hashcode": 7})" << false;
    }
    void codesAndRequiredKinds() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, reads);
        Json map = minimalBox();
        if (value.isEmpty())
            map.erase(key.toStdString());
        else
            map[key.toStdString()] = Json::parse(value.toStdString());
        const std::optional<BoxMain> box = BoxMain::fromJson(map);
        QCOMPARE(box.has_value(), reads);
        if (!box)
            return;
        if (key == "desc")
            QCOMPARE(box->desc, QString("null"));
        // A missing code becomes the four-letter text "null", not an empty string, and the number
        // 17 becomes "17". The missing description follows the same rule.
        if (key == "boxcode")
            QCOMPARE(box->boxcode, value.isEmpty() ? QString("null") : QString("17"));
        if (key == "status")
            QVERIFY(!box->status);
        if (key == "moditydate")
            QCOMPARE(box->moditydate.toUtcText(), QString("2026-12-01 00:00:00.000Z"));
    }

    // A thumbnail address needs both a hash code and the extension ".pdf" in any case, dot
    // included. An empty second column means that no address is expected.
    void thumbnailOnlyForPdfWithHashCode_data() {
        QTest::addColumn<QString>("canvas");
        QTest::addColumn<QString>("thumbnail");
        QTest::newRow(".pdf") << R"({"content_type": "DOCUMENT", "hashcode": "3f9a", "extension": ".pdf"})"
                              << "https://api.test:22319/getimage?type=pdf_thumb&code=3f9a";
        QTest::newRow(".PDF") << R"({"content_type": "DOCUMENT", "hashcode": "3f9a", "extension": ".PDF"})"
                              << "https://api.test:22319/getimage?type=pdf_thumb&code=3f9a";
        QTest::newRow(".png") << R"({"content_type": "DOCUMENT", "hashcode": "3f9a", "extension": ".png"})" << "";
        QTest::newRow("no hash code") << R"({"content_type": "DOCUMENT", "extension": ".pdf"})" << "";
        QTest::newRow("pdf without dot") << R"({"content_type": "DOCUMENT", "hashcode": "a", "extension": "pdf"})"
                                         << "";
    }
    void thumbnailOnlyForPdfWithHashCode() {
        QFETCH(QString, canvas);
        QFETCH(QString, thumbnail);
        const std::optional<BoxCanvasObject> c = BoxCanvasObject::fromJson(Json::parse(canvas.toStdString()));
        QVERIFY(c);
        QCOMPARE(c->thumbnailUrl.value_or(QString()), thumbnail);
        // The address is derived, never written.
        QVERIFY(!c->toJson().contains("thumbnailUrl"));
        // The rows give two or three keys and still seven are written, so fields that were absent
        // on input are written as well.
        QCOMPARE(c->toJson().size(), size_t(7));
    }

    // The hash code goes into a query string, so its reserved characters have to be escaped. Put
    // in raw, "a&type=x#y" would add a second type item and cut the rest off as a fragment; the
    // test expects two items, the full code after decoding and no fragment.
    void thumbnailHashCodeCannotAddQueryItems() {
        const std::optional<BoxCanvasObject> c = BoxCanvasObject::fromJson(
            Json{{"content_type", "DOCUMENT"}, {"hashcode", "a&type=x#y"}, {"extension", ".pdf"}});
        QVERIFY(c && c->thumbnailUrl);
        const QUrl url(*c->thumbnailUrl);
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 2);
        QCOMPARE(query.queryItemValue("type"), QString("pdf_thumb"));
        QCOMPARE(query.queryItemValue("code", QUrl::FullyDecoded), QString("a&type=x#y"));
        QCOMPARE(url.fragment(), QString());
    }

    void receiversRepeatedAndUnknownCodes() {
        // The box code passed as the first argument wins over the "1" inside the map. In the user
        // list the number 7 becomes "7", so the later "7" is a repeat and drops out like the
        // second "8", leaving 8, 99 and 7 in first-seen order.
        const BoxReciversObject r = BoxReciversObject::fromJson(
            "77", Json::parse(R"({"groupcode": 9, "boxcode": "1", "userlist": ["8", "99", 7, "8", "7"],
                                  "roomlist": ["301", "999", "300", "301"]})"));
        QCOMPARE(r.groupcode, QString("9"));
        QCOMPARE(r.boxcode, QString("77"));
        QCOMPARE(r.userlist, QStringList({"8", "99", "7"}));
        // Two users for three codes: positions in the users list need not match positions in
        // userlist, as unknown codes are passed over.
        QCOMPARE(r.users.size(), 2);
        QCOMPARE(r.users[0]->userCode, QString("8"));
        QCOMPARE(r.users[1]->userCode, QString("7"));
        QCOMPARE(r.roomlist, QStringList({"301", "999", "300"}));
        QCOMPARE(r.rooms.size(), 2);
        QCOMPARE(r.rooms[0]->roomCode, QString("301"));
        QCOMPARE(r.rooms[1]->roomCode, QString("300"));
        QCOMPARE(D(r.toJson()), QString(R"({"groupcode":"9","boxcode":"77","userlist":["8","99","7"],"roomlist":["301","999","300"]})"));

        // The list is now 8, 99, 7, 12, 8 with no user objects. Asking for the target users
        // resolves it anew, skips 99 and the repeated 8, and also fills the cleared users field.
        BoxReciversObject copy = r;
        copy.users.clear();
        copy.userlist << "12" << "8";
        const UserList users = copy.getTargetUserList();
        QCOMPARE(users.size(), 3);
        QCOMPARE(users[2]->userCode, QString("12"));
        QCOMPARE(copy.users.size(), 3);
        const QList<VopaChatDataPtr> chats = copy.getTargetChatDataList();
        QCOMPARE(chats.size(), 2);
        QCOMPARE(chats[0]->getRoomInfo()->roomCode, QString("301"));

        // Lists of the wrong kind, here plain text and null, read as empty instead of failing, and
        // a missing group code becomes "0".
        const BoxReciversObject other = BoxReciversObject::fromJson("1", Json::parse(R"({"userlist": "8", "roomlist": null})"));
        QCOMPARE(other.groupcode, QString("0"));
        QVERIFY(other.userlist.isEmpty() && other.roomlist.isEmpty());
        QVERIFY(other.getTargetChatDataList().isEmpty());
    }

    // A checked node gives its room, an unchecked one only its users. The codes lose their "9_"
    // prefix and repeats merge: room 300 appears once although it is selected twice, and user 40
    // is listed without a user object because the pool lacks it.
    void currentSelectionAsReceivers() {
        ADMIN_CENTRAL_PROVIDER admin;
        admin.currentSelectionRTreeNodes = {
            Json::parse(R"({"groupcode": "9", "roomcode": "300", "checked": true, "userlist": ["9_7", "9_8"]})"),
            Json::parse(R"({"groupcode": "9", "roomcode": "301", "checked": false, "userlist": ["9_8", "9_12", "9_40"]})"),
            Json::parse(R"({"groupcode": "9", "roomcode": "300", "checked": true, "userlist": []})")};
        const BoxReciversObject r = admin.getCurrentBoxReciversObject("9");
        QCOMPARE(r.boxcode, QString("undefined"));
        QCOMPARE(r.groupcode, QString("9"));
        QCOMPARE(r.roomlist, QStringList({"300"}));
        QCOMPARE(r.userlist, QStringList({"7", "8", "12", "40"}));
        QCOMPARE(r.users.size(), 3);
        QCOMPARE(r.rooms.size(), 1);
    }

    // The empty document has box code "0", the creation time lies within a minute of now, and its
    // written form has to pass fromJson() again.
    void resetMakesAnEmptyPrivateDocument() {
        const BoxMain box = BoxMain::reset("9", "7");
        QCOMPARE(box.boxcode, QString("0"));
        QCOMPARE(box.type, QString("PRIVATE"));
        QCOMPARE(box.del_yn, QString("N"));
        QVERIFY(!box.canvas && !box.status && box.contents->empty() && box.options->empty() && box.tags.isEmpty());
        QVERIFY(box.title.isEmpty() && box.desc.isEmpty());
        QCOMPARE(box.receivers->groupcode, QString("9"));
        QCOMPARE(box.receivers->boxcode, QString("0"));
        QVERIFY(qAbs(box.insertdate.toLocalTime().secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY(BoxMain::fromJson(box.toJson()));
    }

    // Merging takes the content of the other box but leaves the three identifying codes, the
    // response list and the approval state alone. The pointer comparisons show that contents,
    // options, canvas and receivers are shared, so a change made through one box is seen through
    // the other.
    void setDataKeepsIdentityAndSharesObjects() {
        BoxMain pooled = *BoxMain::fromJson(minimalBox());
        pooled.approvalInfo = Json{{"state", "x"}};
        // A null entry is enough as a marker: if the merge replaced the list, its size would no
        // longer be 1.
        pooled.responseList.append(nullptr);
        const BoxMain server = *BoxMain::fromJson(fixture("box_document.json"));
        pooled.setData(server);
        QCOMPARE(pooled.boxcode, QString("55"));
        QCOMPARE(pooled.groupcode, QString("9"));
        QCOMPARE(pooled.usercode, QString("7"));
        QCOMPARE(pooled.responseList.size(), 1);
        QVERIFY(pooled.approvalInfo);
        QCOMPARE(pooled.title, server.title);
        QCOMPARE(pooled.moditydate, server.moditydate);
        QCOMPARE(pooled.contents.get(), server.contents.get());
        QCOMPARE(pooled.options.get(), server.options.get());
        QCOMPARE(pooled.canvas.get(), server.canvas.get());
        QCOMPARE(pooled.receivers.get(), server.receivers.get());
        QCOMPARE(pooled.approvalSequence, server.approvalSequence);
        QVERIFY(pooled.hasApproval);
    }

    void summeryForTheLog() {
        const BoxMain box = *BoxMain::fromJson(fixture("box_document.json"));
        const QList<Json> s = box.summery();
        QCOMPARE(s.size(), 1);
        QStringList keys;
        for (auto it = s[0].begin(); it != s[0].end(); ++it)
            keys << QString::fromStdString(it.key());
        // The order of the keys is checked along with their names, and lists appear as lengths
        // under dotted keys. The date key is spelled "modifydate" here, unlike the field
        // moditydate.
        QCOMPARE(keys, QStringList({"class", "boxcode", "groupcode", "usercode", "type", "title", "tags", "description",
                                    "contents.length", "options.length", "canvas", "status", "insertdate",
                                    "modifydate", "del_yn", "receivers", "hasapproval", "approvalseq", "forwardseq"}));
        QCOMPARE(D(s[0]["class"]), D(Json("BoxMain")));
        QCOMPARE(D(s[0]["contents.length"]), D(Json(2)));
        // Local time cut to milliseconds: the stored .123456 shows as .123.
        QCOMPARE(D(s[0]["modifydate"]), D(Json("2026-12-02 12:04:05.123")));
    }

    void duplicateSavesAPrivateCopy() {
        auto saving = std::make_unique<RecordingSaving>();
        // The raw pointer is taken before the object is handed over, since the unique pointer is
        // empty after the move.
        RecordingSaving* recorder = saving.get();
        BoxSaving::install(std::move(saving));
        const BoxMain box = *BoxMain::fromJson(fixture("box_document.json"));
        box.duplicate();
        QCOMPARE(recorder->saved.size(), 1);
        const BoxMainPtr copy = recorder->saved.first();
        // The number has five digits and starts no lower than 10000, so no leading zeros occur.
        // The receivers of the copy have to carry the same temporary code.
        const QRegularExpressionMatch m =
            QRegularExpression("^temporary_boxcode_([0-9]{5})$").match(copy->boxcode);
        QVERIFY2(m.hasMatch(), qPrintable(copy->boxcode));
        QVERIFY(m.captured(1).toInt() >= 10000);
        QCOMPARE(copy->type, QString("PRIVATE"));
        QCOMPARE(copy->title, QString("현장체험학습 동의서_사본"));
        QCOMPARE(copy->receivers->boxcode, copy->boxcode);
        QCOMPARE(copy->receivers->userlist, box.receivers->userlist);
        // Contents are compared by text, so the copy has to hold equal items; whether the two
        // boxes share one list is not checked here.
        QCOMPARE(D(*copy->contents), D(*box.contents));
        QVERIFY(copy->status == box.status);
        QCOMPARE(copy->moditydate, box.moditydate);
        QCOMPARE(copy->usercode, box.usercode);
        // Takes the recorder out again, after the last use of the raw pointer, so that later tests
        // do not save into it.
        BoxSaving::install(nullptr);
    }

    // An empty map in place of properties text makes the read fail. With the debug flag on, that
    // failure has to leave exactly one line naming the reader; clearing the list first keeps lines
    // of earlier tests out of the count.
    void failureLeavesOneDebugLine() {
        DEBUGFLAG = true;
        debug_reports.clear();
        Json map = minimalBox();
        map["properties"] = Json::object();
        QVERIFY(!BoxMain::fromJson(map));
        QCOMPARE(debug_reports.size(), 1);
        QVERIFY(debug_reports.first().contains("BoxMain.fromJson()"));
        DEBUGFLAG = false;
    }

    void pageTypeText() {
        QCOMPARE(boxPageTypeText(BoxPageType::boxDocument), QString("BoxPageType.boxDocument"));
        QCOMPARE(boxPageTypeText(BoxPageType::boxMessage), QString("BoxPageType.boxMessage"));
    }
};

// The include below is needed because the Q_OBJECT class is defined in a .cpp: its generated
// meta-object code has to be compiled together with it.
VOPA_TEST_MAIN(TestModelBoxMain)
#include "tst_model_box_main.moc"
