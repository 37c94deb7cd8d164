/*
 * Checks how RoomMain is built from JSON, changed by a partial map, filled with members and
 * written back, and how RoomMainStructure merges two copies of a room. Much of a room is derived
 * while reading: image addresses, the display name, fallback dates and member records. init fixes
 * the host and the clock before each slot, so these derived values can be compared exactly. Slots
 * that look at member records put a FakeUserDirectory in place before they parse, because the
 * codes are looked up at that moment.
 */
#include "support/vopa_test.h"

#include "fake_user_directory.h"
#include "models/model_room.h"
#include "models/room_main_structure.h"
#include "platform/vopa_clock.h"

#include <QTest>

using Json = nlohmann::ordered_json;

// Raw JSON texts confuse moc, so it sees only the declarations.
#ifndef Q_MOC_RUN

namespace {

// The time the fake clock gives, and so the value expected wherever a date falls back to the
// present.
const QDateTime kNow(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC);

// A room with mixed input forms: codes as text and as numbers, a member listed twice, a usercnt
// that disagrees with the list, a small-letter del_yn, and dates with microseconds, an offset and
// a short fraction. Slots that compare written output depend on these details, so a change here
// changes what they expect.
const char* kFullRoom = R"({"groupcode":1001,"roomcode":3001,"roomname":"3학년 2반","overrideroomname":"우리반",
 "displayroomname":"우리반","roomtype":"1","private":"0","roomimage":"room1.png","overrideroomimage":"mine.jpg",
 "lastread":"5002","notification":"n","notifications":[{"articlecode":1,"roomcode":"3001","msgcode":"5001",
 "usercode":"2001","override":"공지","override_images":[],"override_files":null,"override_links":[{"url":"u"}],
 "state":"Y","insertdate":"2026-12-01 00:00:00.000Z","modifydate":"2026-12-01 00:00:00.000Z"}],
 "lastreadinfo":[{"members":[{"usercode":"2001","lastread":"5002"}]}],"favorite":true,"pined":false,"mute":true,
 "membercodes":["2001",2003,"2001"],"usercnt":99,"insertdate":"2026-12-01 09:00:00.123456Z",
 "joiningdate":"2026-12-02T10:00:00+09:00","modifydate":"2026-12-03 11:00:00.5Z","del_yn":"n"})";

} // namespace

#endif

class TestModelRoom : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roomImages_data();
    void roomImages();

    void overrideImage();

    void displayNames_data();
    void displayNames();

    void privateInformation();

    void dates();

    void wrongKindsFail_data();
    void wrongKindsFail();

    void lastReadInfoFailureStaysInside();

    void noticesAsText();

    void writesMembersInOrderAndRoundTrips();

    void membersFromThePool();

    void membersFromUsers();

    void partialUpdate();

    void combineKeepsTheFurtherReadMark_data();
    void combineKeepsTheFurtherReadMark();
};

#ifndef Q_MOC_RUN
// Qt Test calls this before every slot. Without the fake clock the fallback dates would differ
// from kNow.
void TestModelRoom::init() {
    useTestHost();
    VopaClock::install(std::make_unique<VopaFakeClock>(kNow));
}

// Qt Test calls this after every slot, even a failed one, so the fake clock does not outlive the
// slot that used it.
void TestModelRoom::cleanup() { VopaClock::install(nullptr); }

void TestModelRoom::roomImages_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("thumb");
    const QString room = "https://api.test:22319/getimage?type=room&code=";
    const QString thumb = "https://api.test:22319/getimage?type=roomthumb&code=";
    // With no roomimage, the room code takes the place of the image name in both addresses.
    QTest::newRow("missing") << R"({"roomcode":"3001"})" << room + "3001" << thumb + "3001";
    // A null is not the same as an absent member: the image address becomes empty, while the
    // thumbnail address keeps its prefix with nothing after code=.
    QTest::newRow("null") << R"({"roomcode":"3001","roomimage":null})" << "" << thumb;
    // Spaces around the name are trimmed, and a name with an extension is used as it stands.
    QTest::newRow("with extension") << R"({"roomcode":"3001","roomimage":" abc.png "})" << room + "abc.png"
                                    << thumb + "abc.png";
    // A name without a dot is not used as an image name; the room code is used instead.
    QTest::newRow("no extension") << R"({"roomcode":"3001","roomimage":"abc"})" << room + "3001" << thumb + "3001";
    // The override changes the thumbnail only, and it is cut at its first dot, so my.photo.png
    // gives my.
    QTest::newRow("override") << R"({"roomcode":"3001","roomimage":"abc.png","overrideroomimage":"my.photo.png"})"
                              << room + "abc.png" << thumb + "my";
}

void TestModelRoom::roomImages() {
    QFETCH(QString, json);
    QFETCH(QString, image);
    QFETCH(QString, thumb);
    const auto r = RoomMain::fromJson(Json::parse(json.toStdString()));
    QVERIFY(r);
    QCOMPARE(r->roomImageUrl, image);
    QCOMPARE(r->roomThumbUrl, thumb);
}

void TestModelRoom::overrideImage() {
    const auto r = RoomMain::fromJson(J(R"({"roomcode":"1","overrideroomimage":"my.photo.png"})"));
    QCOMPARE(r->overrideRoomImageUrl, "https://api.test:22319/getimage?type=room&code=my");
    // The cut name is what gets written, so the extension of an override is gone after one pass of
    // reading and writing.
    QCOMPARE(D(r->toJson()["overrideroomimage"]), D(Json("my")));
    QCOMPARE(RoomMain::fromJson(J(R"({"roomcode":"1"})"))->overrideRoomImageUrl, "");
}

void TestModelRoom::displayNames_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("display");
    // The first of displayroomname, overrideroomname and roomname that is present wins; an empty
    // override is passed over.
    QTest::newRow("given") << R"({"roomname":"a","overrideroomname":"b","displayroomname":"c"})" << "c";
    QTest::newRow("override") << R"({"roomname":"a","overrideroomname":"b"})" << "b";
    QTest::newRow("room name") << R"({"roomname":"a"})" << "a";
    QTest::newRow("empty override") << R"({"roomname":"a","overrideroomname":""})" << "a";
    QTest::newRow("nothing") << "{}" << "";
}

void TestModelRoom::displayNames() {
    QFETCH(QString, json);
    QFETCH(QString, display);
    QCOMPARE(RoomMain::fromJson(Json::parse(json.toStdString()))->displayRoomName, display);
}

void TestModelRoom::privateInformation() {
    // For a room whose private is "0" the pair information is dropped, even when it is given.
    const auto ordinary = RoomMain::fromJson(J(R"({"private":"0","private_information":{"usercode1":"1"}})"));
    QCOMPARE(D(ordinary->privateInformation), D(Json::object()));
    // private 3 marks a pair room. Its information is rebuilt from a fixed set of members: numbers
    // become text, as 3003 becomes "3003", and the unknown member x is left out.
    const auto pair = RoomMain::fromJson(J(R"({"private":3,"private_information":{"roomcode":3003,
        "usercode1":"2001","usercode2":"2005","urcode1":1,"urcode2":2,"urdelyn1":"N","urdelyn2":"N","x":1}})"));
    QCOMPARE(pair->privateType, "3");
    QCOMPARE(pair->privateInformation.dump(),
             R"({"roomcode":"3003","usercode1":"2001","usercode2":"2005","urcode1":"1","urcode2":"2","urdelyn1":"N","urdelyn2":"N"})");
}

// The fallbacks differ by field. A missing or unreadable insertdate becomes the present time, and
// joiningdate falls back to insertDate in both cases. modifydate takes the present time when
// missing but insertDate when unreadable.
void TestModelRoom::dates() {
    const RecordTime now = RecordTime::fromDateTime(kNow);
    const auto missing = RoomMain::fromJson(J(R"({"insertdate":"2026-01-01 00:00:00.000Z"})"));
    QCOMPARE(missing->modifyDate, now);
    QCOMPARE(missing->joiningDate, missing->insertDate);
    const auto bad = RoomMain::fromJson(J(R"({"insertdate":"2026-01-01 00:00:00.000Z","modifydate":"soon",
        "joiningdate":"later"})"));
    QCOMPARE(bad->modifyDate, bad->insertDate);
    QCOMPARE(bad->joiningDate, bad->insertDate);
    QCOMPARE(RoomMain::fromJson(J(R"({"insertdate":"x"})"))->insertDate, now);
    QCOMPARE(RoomMain::fromJson(Json::object())->insertDate, now);
}

void TestModelRoom::wrongKindsFail_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("number notification") << R"({"notification":5})";
    // A date member of the wrong kind, null included, fails the whole room, whereas text that is
    // no date only triggers a fallback.
    QTest::newRow("null date") << R"({"modifydate":null})";
    QTest::newRow("number date") << R"({"insertdate":20261201})";
    QTest::newRow("text flag") << R"({"mute":"true"})";
    QTest::newRow("map member codes") << R"({"membercodes":{}})";
    // Notices may come as JSON text, but text that does not parse fails the room.
    QTest::newRow("broken notices") << R"({"notifications":"[{"})";
    QTest::newRow("notice not a map") << R"({"notifications":[1]})";
    QTest::newRow("pair not a map") << R"({"private":"3","private_information":"2001,2005"})";
    QTest::newRow("not a map") << "[]";
}

void TestModelRoom::wrongKindsFail() {
    QFETCH(QString, json);
    QVERIFY(!RoomMain::fromJson(Json::parse(json.toStdString())));
}

void TestModelRoom::lastReadInfoFailureStaysInside() {
    // One bad entry empties the whole list, the good entry before it included, but the room itself
    // is still built.
    const auto r = RoomMain::fromJson(J(R"({"roomcode":"1","lastreadinfo":[{"members":[]},5]})"));
    QVERIFY(r);
    QVERIFY(r->lastReadInfo.isEmpty());
    // An entry given as JSON text is parsed into an object.
    const auto text = RoomMain::fromJson(J(R"({"lastreadinfo":["{\"members\":[]}"]})"));
    QCOMPARE(text->lastReadInfo.size(), 1);
    QCOMPARE(text->lastReadInfo[0].dump(), R"({"members":[]})");
}

void TestModelRoom::noticesAsText() {
    const Json full = J(kFullRoom);
    Json asText = full;
    // The whole list as one JSON text must read the same as the list itself.
    asText["notifications"] = full["notifications"].dump();
    QCOMPARE(D(RoomMain::fromJson(asText)->notifications), D(RoomMain::fromJson(full)->notifications));
    Json empty = full;
    // Empty text means no notices; it is not treated as broken JSON.
    empty["notifications"] = "";
    QVERIFY(RoomMain::fromJson(empty)->notifications.isEmpty());
}

void TestModelRoom::writesMembersInOrderAndRoundTrips() {
    FakeUserDirectory dir;
    dir.addUser("1001", "2001", "kim", "1");
    const auto r = RoomMain::fromJson(J(kFullRoom));
    QVERIFY(r);
    const Json j = r->toJson();
    QCOMPARE(keysOf(j), QStringList({"groupcode", "roomcode", "roomname", "overrideroomname", "displayroomname",
                                     "roomtype", "private", "private_information", "roomimage",
                                     "overrideroomimage", "roomimagethumb", "lastread", "notification",
                                     "notifications", "lastreadinfo", "favorite", "pined", "mute",
                                     "membercodes", "usercnt", "insertdate", "joiningdate", "modifydate",
                                     "del_yn"}));
    // The count is taken from the three listed entries, the repeated one included, and not from
    // the 99 in the input.
    QCOMPARE(D(j["usercnt"]), D(Json(3)));
    QCOMPARE(D(j["insertdate"]), D(Json("2026-12-01 09:00:00.123456Z")));
    // 10:00 at +09:00 is 01:00 UTC on the same day.
    QCOMPARE(D(j["joiningdate"]), D(Json("2026-12-02 01:00:00.000Z")));
    QCOMPARE(D(j["modifydate"]), D(Json("2026-12-03 11:00:00.500Z")));
    QCOMPARE(D(j["del_yn"]), D(Json("N")));
    QCOMPARE(D(j["roomimage"]), D(Json("room1.png")));
    // The thumbnail name comes from the override mine.jpg, cut at the dot, while roomimage keeps
    // its own name.
    QCOMPARE(D(j["roomimagethumb"]), D(Json("mine")));
    // Numeric codes inside a notice become text too, but a null override_files stays null and is
    // not turned into an empty list.
    QCOMPARE(j["notifications"][0].dump(),
             R"({"articlecode":"1","roomcode":"3001","msgcode":"5001","usercode":"2001","override":"공지","override_images":[],"override_files":null,"override_links":[{"url":"u"}],"state":"Y","insertdate":"2026-12-01 00:00:00.000Z","modifydate":"2026-12-01 00:00:00.000Z"})");
    const auto back = RoomMain::fromJson(j);
    // Writing has to be stable: what was normalised in the first pass must not change again in the
    // second.
    QCOMPARE(D(back->toJson()), D(j));
    QCOMPARE(back->insertDate, r->insertDate);
    QVERIFY(back->favorite && back->mute && !back->pined);
}

void TestModelRoom::membersFromThePool() {
    FakeUserDirectory dir;
    const UserPtr kim = dir.addUser("1001", "2001", "kim", "1");
    const auto r = RoomMain::fromJson(J(R"({"groupcode":"1001","membercodes":["2001","404","2001"]})"));
    QCOMPARE(r->members.size(), 3);
    // Comparing the pointers shows that the record is shared, so a later change to the pool's user
    // is seen through the room.
    QCOMPARE(r->members[0].get(), kim.get()); // the pool's very record
    QCOMPARE(r->members[1]->userCode, "0");    // the placeholder for an unknown code
    RoomMain room = *r;
    // The call drops the placeholder and the repeated user: of 2001, 404 and 2001 just kim is
    // left.
    const UserList members = room.memberSetupCompletion();
    QCOMPARE(members.size(), 1);
    QCOMPARE(room.memberCodes.size(), 3); // codes stay as listed
}

void TestModelRoom::membersFromUsers() {
    FakeUserDirectory dir;
    dir.me.userCode = "2001";
    // A braced list is evaluated from left to right, so the pool is already filled when pool[1] is
    // read. That entry repeats a user and must be dropped from the four.
    const UserList users = {dir.addUser("1001", "2001", "a"), dir.addUser("1001", "2003", "b"),
                            dir.addUser("1001", "2005", "c"), dir.pool[1]};
    RoomMain room = *RoomMain::fromJson(J(R"({"groupcode":"1001"})"));
    QCOMPARE(room.setMemberByUserList(users).size(), 3);
    QCOMPARE(room.memberCodes, QStringList({"2001", "2003", "2005"}));
    // In a pair room the two codes of private_information decide: 2003 is in the given list but
    // not in the pair, so it is left out.
    RoomMain pair = *RoomMain::fromJson(J(R"({"groupcode":"1001","private":"3",
        "private_information":{"usercode1":"2001","usercode2":"2005"}})"));
    pair.setMemberByUserList(users);
    QCOMPARE(pair.memberCodes, QStringList({"2001", "2005"}));
    QCOMPARE(pair.members.size(), 2);
}

void TestModelRoom::partialUpdate() {
    FakeUserDirectory dir;
    dir.addUser("1001", "7", "a");
    RoomMain room = *RoomMain::fromJson(J(kFullRoom));
    // Present members overwrite the held ones, except roomcode, which keeps its value. A null
    // roomimage clears the address, as it does in fromJson.
    QVERIFY(room.setFromMap(J(R"({"roomcode":"9999","roomname":"새 이름","mute":false,"usercnt":5,
        "membercodes":["7"],"roomimage":null,"del_yn":"Y","insertdate":"2026-12-10 00:00:00.000Z"})")));
    QCOMPARE(room.roomCode, "3001");
    QCOMPARE(room.roomName, "새 이름");
    QVERIFY(!room.mute);
    QVERIFY(room.isDeleted);
    QCOMPARE(room.roomImageUrl, "");
    QCOMPARE(room.members.size(), 1);
    // joiningdate and modifydate are absent from the map, yet the held values are replaced by the
    // fallbacks. A partial map that should keep the dates has to carry them.
    QCOMPARE(room.joiningDate, room.insertDate); // the dates are always set
    QCOMPARE(room.modifyDate, RecordTime::fromDateTime(kNow));

    const Json before = room.toJson();
    // An update is all or nothing: roomname comes before the bad member, yet it must not be
    // applied.
    QVERIFY(!room.setFromMap(J(R"({"roomname":"x","notification":5})")));
    // Here a bad lastreadinfo fails the update, unlike fromJson, which turns it into an empty
    // list.
    QVERIFY(!room.setFromMap(J(R"({"roomname":"x","lastreadinfo":[1]})")));
    QCOMPARE(D(room.toJson()), D(before));
}

void TestModelRoom::combineKeepsTheFurtherReadMark_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("kept");
    // The read mark must not move back: an answer with 5005 leaves a held 5010 in place, while
    // 5020 replaces it.
    QTest::newRow("server behind the mark just stored") << "5010" << "5005" << "5010";
    QTest::newRow("another device read further") << "5010" << "5020" << "5020";
    QTest::newRow("no mark yet") << "0" << "5005" << "5005";
}

void TestModelRoom::combineKeepsTheFurtherReadMark() {
    QFETCH(QString, held);
    QFETCH(QString, incoming);
    QFETCH(QString, kept);
    FakeUserDirectory dir;
    auto room = std::make_shared<RoomMain>(*RoomMain::fromJson(J(kFullRoom)));
    room->lastRead = held;
    // The structure holds the same shared room object, so the merge is visible through room after
    // combine.
    RoomMainStructure structure = RoomMainStructure::fromRooms({room});
    auto answer = std::make_shared<RoomMain>(*RoomMain::fromJson(J(kFullRoom)));
    answer->roomName = QStringLiteral("새 이름");
    answer->lastRead = incoming;
    // Ordinary members such as the name are taken from the incoming room; the read mark is the
    // exception.
    structure.combine(RoomMainStructure::fromRooms({answer}));
    QCOMPARE(room->roomName, QStringLiteral("새 이름"));
    QCOMPARE(room->lastRead, kept);
}
#endif

VOPA_TEST_MAIN(TestModelRoom)
#include "tst_model_room.moc"
