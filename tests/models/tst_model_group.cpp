/*
 * Checks how a group record is read from JSON, written back and merged. Most tests parse a small
 * text with GroupMain::fromJson and compare the fields, and several send the result through toJson
 * and fromJson again to show that nothing changes on the way. A field of the wrong kind makes
 * fromJson return null for the whole record, while a missing one gets a default. The last tests
 * work on records in memory, dropping repeated members and copying one group into another.
 */
#include "support/vopa_test.h"

#include "fake_user_directory.h"
#include "models/model_group.h"

#include <QTest>

using Json = nlohmann::ordered_json;

// Makes the enum known to Qt's meta-type system, which the typed data column in groupKinds_data
// and its QFETCH rely on.
Q_DECLARE_METATYPE(GROUPTYPE)

// Raw JSON texts confuse moc, so it sees only the declarations.
#ifndef Q_MOC_RUN

#endif

class TestModelGroup : public QObject {
    Q_OBJECT

private slots:
    void init();

    void defaultsFromEmptyMap();

    void adminFlags_data();
    void adminFlags();

    void imageAddresses_data();
    void imageAddresses();

    void groupKinds_data();
    void groupKinds();

    void enumTexts();

    void callSwitchesUnderBothSpellings_data();
    void callSwitchesUnderBothSpellings();

    void wrongKindsFail_data();
    void wrongKindsFail();

    void writesMembersInOrder();

    void membersAndMealCodes();

    void duplicatedMembers();

    void copiesOnlyTheSameGroup();
};

#ifndef Q_MOC_RUN
// Runs before each test function and data row. The addresses expected in imageAddresses depend on
// the host set here.
void TestModelGroup::init() { useTestHost(); }

// An empty object is a valid record. Missing codes and names read as the text "null", not as an
// empty string, while the homepage and the modify date stay unset. Voice calls start switched on
// and video calls off.
void TestModelGroup::defaultsFromEmptyMap() {
    const auto g = GroupMain::fromJson(Json::object());
    QVERIFY(g);
    QCOMPARE(g->groupTypeText, "default");
    QCOMPARE(toString(g->type), toString(GROUPTYPE::UNDEFINED));
    QCOMPARE(g->groupCode, "null");
    QCOMPARE(g->groupName, "null");
    QVERIFY(!g->isGroupAdmin && !g->isMealAdmin);
    QVERIFY(g->enable_teethTalk);
    QVERIFY(!g->enable_faceTalk);
    QVERIFY(!g->groupHomePage && !g->modifyDate);
    QVERIFY(g->groupMembers.isEmpty());
    QCOMPARE(D(g->announcement_properties), D(Json::object()));
}

// A number other than zero counts as true, and null counts as false rather than as an error.
void TestModelGroup::adminFlags_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("admin");
    QTest::newRow("zero") << R"({"isgroupadmin":0})" << false;
    QTest::newRow("two") << R"({"isgroupadmin":2})" << true;
    QTest::newRow("one") << R"({"isgroupadmin":1})" << true;
    QTest::newRow("null") << R"({"isgroupadmin":null})" << false;
}

// The flag is written as 0 or 1, whatever number was read: 2 becomes true, is written as 1 and
// reads back as true.
void TestModelGroup::adminFlags() {
    QFETCH(QString, json);
    QFETCH(bool, admin);
    const auto g = GroupMain::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(g->isGroupAdmin, admin);
    const Json written = g->toJson();
    QCOMPARE(D(written["isgroupadmin"]), D(Json(admin ? 1 : 0)));
    QCOMPARE(GroupMain::fromJson(written)->isGroupAdmin, admin);
}

// The image code is the file name without its extension, so "logo.png" gives "logo". A missing or
// empty name falls back to the group code, which may come as a number or a text. In ".png" nothing
// stands before the dot, and "png" is used.
void TestModelGroup::imageAddresses_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("code");
    QTest::newRow("name with extension") << R"({"groupcode":1001,"groupimage":"logo.png"})" << "logo";
    QTest::newRow("missing") << R"({"groupcode":1001})" << "1001";
    QTest::newRow("empty") << R"({"groupcode":"1001","groupimage":""})" << "1001";
    QTest::newRow("leading dot") << R"({"groupcode":"1001","groupimage":".png"})" << "png";
}

void TestModelGroup::imageAddresses() {
    QFETCH(QString, json);
    QFETCH(QString, code);
    const auto g = GroupMain::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(g->groupImage, "https://api.test:22319/getimage?type=group&code=" + code);
    QCOMPARE(g->groupImageThumb, "https://api.test:22319/getimage?type=groupthumb&code=" + code);
    // A written record must give the same address when it is read again, so reading must not wrap
    // an address or a code a second time.
    const auto back = GroupMain::fromJson(g->toJson());
    QCOMPARE(back->groupImage, g->groupImage);
}

// Names match by exact case, so "sch_high" is not a known kind. Unknown texts give UNDEFINED and
// do not fail the record.
void TestModelGroup::groupKinds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<GROUPTYPE>("type");
    QTest::newRow("high") << "SCH_HIGH" << GROUPTYPE::SCH_HIGH;
    QTest::newRow("family") << "FAMILY" << GROUPTYPE::FAMILY;
    QTest::newRow("alt middle") << "SCH_ALT_MIDDLE" << GROUPTYPE::SCH_ALT_MIDDLE;
    QTest::newRow("default") << "default" << GROUPTYPE::UNDEFINED;
    QTest::newRow("lower case") << "sch_high" << GROUPTYPE::UNDEFINED;
    QTest::newRow("UNDEFINED itself") << "UNDEFINED" << GROUPTYPE::UNDEFINED;
}

void TestModelGroup::groupKinds() {
    QFETCH(QString, text);
    QFETCH(GROUPTYPE, type);
    QCOMPARE(toString(getGroupType(text)), toString(type));
    Json j = Json::object();
    j["grouptype"] = text.toStdString();
    QCOMPARE(toString(GroupMain::fromJson(j)->type), toString(type));
}

void TestModelGroup::enumTexts() {
    QCOMPARE(toString(GROUPTYPE::SCH_HIGH), "GROUPTYPE.SCH_HIGH");
    // The enumerator ends in an underscore because public is a C++ keyword; the text leaves the
    // underscore out.
    QCOMPARE(toString(VOPAROOMTYPE::public_), "VOPAROOMTYPE.public");
    QCOMPARE(toString(GroupSeparatorType::defalut), "GroupSeparatorType.defalut");
}

// Null acts like a missing member: voice keeps its default of true and video its default of false.
void TestModelGroup::callSwitchesUnderBothSpellings_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<bool>("video");
    QTest::newRow("server spelling") << R"({"enable_teethtalk":false,"enable_facetalk":true})" << false << true;
    QTest::newRow("written spelling") << R"({"enable_teethTalk":false,"enable_faceTalk":true})" << false << true;
    QTest::newRow("missing") << "{}" << true << false;
    QTest::newRow("null") << R"({"enable_teethtalk":null,"enable_facetalk":null})" << true << false;
}

// Only the spelling with the capital T is written. If fromJson did not accept it too, a voice
// switch saved as false would come back as the default true.
void TestModelGroup::callSwitchesUnderBothSpellings() {
    QFETCH(QString, json);
    QFETCH(bool, voice);
    QFETCH(bool, video);
    const auto g = GroupMain::fromJson(Json::parse(json.toStdString()));
    QCOMPARE(g->enable_teethTalk, voice);
    QCOMPARE(g->enable_faceTalk, video);
    const Json written = g->toJson();
    QVERIFY(written.contains("enable_teethTalk") && !written.contains("enable_teethtalk"));
    // What the record wrote, it reads back.
    const auto back = GroupMain::fromJson(written);
    QCOMPARE(back->enable_teethTalk, voice);
    QCOMPARE(back->enable_faceTalk, video);
}

// One member of the wrong kind rejects the whole record. A text "1" is not taken as a number for
// the admin flag, nor "true" as a switch, and a list cannot stand where a map is expected.
void TestModelGroup::wrongKindsFail_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("text admin flag") << R"({"isgroupadmin":"1"})";
    QTest::newRow("text switch") << R"({"enable_teethtalk":"true"})";
    QTest::newRow("number homepage") << R"({"homepage":5})";
    QTest::newRow("list properties") << R"({"announcement_properties":[]})";
    QTest::newRow("number grouptype") << R"({"grouptype":3})";
    QTest::newRow("not a map") << "null";
}

void TestModelGroup::wrongKindsFail() {
    QFETCH(QString, json);
    QVERIFY(!GroupMain::fromJson(Json::parse(json.toStdString())));
}

// The order of the written keys is part of the check, so a new member in toJson has to be added to
// this list at the same place. Unset members are written as null, not left out.
void TestModelGroup::writesMembersInOrder() {
    const auto g = GroupMain::fromJson(J(R"({"groupcode":"1001","groupname":"학교","homepage":"https://s.example",
        "modifydate":"2026-12-01T09:00:00.123456Z","permission_properties":{"use_schedule":true}})"));
    const Json j = g->toJson();
    QCOMPARE(keysOf(j), QStringList({"isgroupadmin", "ismealadmin", "grouptype", "groupcode", "groupname",
                                     "groupdesc", "groupimage", "homepage", "groupnoticeurl",
                                     "groupnewsletterurl", "enable_teethTalk", "enable_faceTalk",
                                     "available_time_start", "available_time_end", "announcement_properties",
                                     "permission_properties", "modifydate"}));
    // The date is written with a space in place of the "T"; the microseconds and the closing "Z"
    // stay.
    QCOMPARE(D(j["modifydate"]), D(Json("2026-12-01 09:00:00.123456Z")));
    QCOMPARE(D(j["groupnoticeurl"]), D(Json(nullptr)));
    QCOMPARE(D(j["homepage"]), D(Json("https://s.example")));
    QCOMPARE(D(GroupMain::fromJson(j)->toJson()), D(j));
}

// The second member has a number as its user name and cannot be read, so "3" moves up to index 1.
// Of the meal codes only the nested list is turned into texts, [5,"6"] to ["5","6"]; the outer [7]
// stays a number.
void TestModelGroup::membersAndMealCodes() {
    const auto g = GroupMain::fromJson(J(R"({"groupcode":"1001",
        "groupmembers":[{"usercode":"1","groupcode":"1001"},{"usercode":"2","username":7},{"usercode":"3"}],
        "permission_properties":{"permission_properties":{"meal_admin_codes":[5,"6"]},"meal_admin_codes":[7]}})"));
    QVERIFY(g);
    // The unreadable member is left out; the others stay.
    QCOMPARE(g->groupMembers.size(), 2);
    QCOMPARE(g->groupMembers[1]->userCode, "3");
    QCOMPARE(g->permission_properties.dump(),
             R"({"permission_properties":{"meal_admin_codes":["5","6"]},"meal_admin_codes":[7]})");
    QVERIFY(!g->toJson().contains("groupmembers"));
}

// Of two members with the same code the later one wins but takes the place of the first, so
// "later" stands before "3". Member "2" is dropped as deleted, and a lower-case "y" is enough for
// that.
void TestModelGroup::duplicatedMembers() {
    GroupMain g = *GroupMain::fromJson(J(R"({"groupcode":"1001"})"));
    auto user = [](const char* code, const char* name, const char* del) {
        auto u = std::make_shared<User>(User::placeholder());
        u->userCode = code;
        u->userName = name;
        u->del_yn = del;
        return u;
    };
    g.groupMembers = {user("1", "first", "N"), user("2", "gone", "y"), user("3", "c", "N"), user("1", "later", "N")};
    g.removeDuplicatedMembers();
    QCOMPARE(g.groupMembers.size(), 2);
    QCOMPARE(g.groupMembers[0]->userName, "later");
    QCOMPARE(g.groupMembers[1]->userCode, "3");
}

// A group with another code changes nothing. With the same code the name, kind, switches and
// members are taken over, but not the admin flag: the source has none, and the target must still
// be an admin afterwards.
void TestModelGroup::copiesOnlyTheSameGroup() {
    GroupMain mine = *GroupMain::fromJson(J(R"({"groupcode":"1001","groupname":"a","isgroupadmin":1})"));
    const GroupMain other = *GroupMain::fromJson(J(R"({"groupcode":"2002","groupname":"b"})"));
    mine.setGroupData(other);
    QCOMPARE(mine.groupName, "a");
    GroupMain same = *GroupMain::fromJson(J(R"({"groupcode":"1001","groupname":"c","grouptype":"GOV",
        "enable_facetalk":true,"groupmembers":[{"usercode":"9"}]})"));
    mine.setGroupData(same);
    QCOMPARE(mine.groupName, "c");
    QCOMPARE(toString(mine.type), toString(GROUPTYPE::GOV));
    QVERIFY(mine.enable_faceTalk);
    QVERIFY(mine.isGroupAdmin); // the admin flags stay
    QCOMPARE(mine.groupMembers.size(), 1);
    QCOMPARE(mine.groupMembers[0].get(), same.groupMembers[0].get()); // the same user, shared
}
#endif

VOPA_TEST_MAIN(TestModelGroup)
#include "tst_model_group.moc"
