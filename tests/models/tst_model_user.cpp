/*
 * Checks how a user is built from the server's JSON, written back and partly updated, and how
 * relations and the signed-in user are looked up. The JSON tests go through fromJson and compare
 * fields or the output of toJson, which shows that some values change form on the way, such as
 * image names that become addresses and return as bare codes. The look-up tests create a fake
 * directory first, because the functions they call take no directory argument and answer from its
 * users, groups and signed-in user. The test host has to be set before any user is built, since
 * the image addresses contain it.
 */
#include "support/vopa_test.h"

#include "fake_user_directory.h"
#include "models/model_user.h"

#include <QTest>

using Json = nlohmann::ordered_json;

class TestModelUser : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no test depends on a host
    // left by an earlier one.
    void init() { useTestHost(); }

    // An empty object is accepted, and every field gets a usable default. The defaults differ by
    // member: codes fall back to "0", the result code to the word "null" and the deletion mark to
    // "N".
    void defaultsFromEmptyMap() {
        const std::optional<User> u = User::fromJson(Json::object());
        QVERIFY(u);
        QCOMPARE(u->userCode, "0");
        QCOMPARE(u->groupCode, "0");
        QCOMPARE(u->resultcode, "null");
        QCOMPARE(u->isnew, "0");
        QCOMPARE(u->del_yn, "N");
        QCOMPARE(u->provider, "");
        // The flag has three states. Unset is different from false, and an absent member must
        // leave it unset.
        QVERIFY(!u->hasPassword.has_value());
        QVERIFY(u->relationUserCodes.isEmpty() && u->blockedUserCodes.isEmpty() && u->blockersUserCodes.isEmpty());
        // Without an image name all three addresses ask for the code "default"; they differ only
        // in the type parameter.
        QCOMPARE(u->userimage, "https://api.test:22319/getimage?type=user&code=default");
        QCOMPARE(u->userimagethumb, "https://api.test:22319/getimage?type=userthumb&code=default");
        QCOMPARE(u->userimagebg, "https://api.test:22319/getimage?type=user_bg&code=default");
    }

    // The code is the image name without its extension: "abc123.jpg" gives "abc123". A name that
    // starts with a dot gives what follows it, so ".png" becomes "png". An empty name falls back
    // to "default", but an explicit null turns into the word "null", unlike an absent member.
    void imageCodes_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("code");
        QTest::newRow("code and extension") << R"({"userimage":"abc123.jpg"})" << "abc123";
        QTest::newRow("leading dot") << R"({"userimage":".png"})" << "png";
        QTest::newRow("empty name") << R"({"userimage":""})" << "default";
        QTest::newRow("bare code") << R"({"userimage":"default"})" << "default";
        QTest::newRow("null") << R"({"userimage":null})" << "null";
        QTest::newRow("number") << R"({"userimage":42})" << "42";
    }
    void imageCodes() {
        QFETCH(QString, json);
        QFETCH(QString, code);
        const std::optional<User> u = User::fromJson(Json::parse(json.toStdString()));
        QVERIFY(u);
        QCOMPARE(u->userimage, "https://api.test:22319/getimage?type=user&code=" + code);
        // The thumbnail follows the profile image's code, not its own key.
        QCOMPARE(u->userimagethumb, "https://api.test:22319/getimage?type=userthumb&code=" + code);
        // The bare code is written, not the address. If the address were written, reading the
        // result again would build an address around an address.
        QCOMPARE(QString::fromStdString(u->toJson()["userimage"].get<std::string>()), code);
    }

    // Whole numbers and texts are accepted as a group code. A fraction, a boolean or null does not
    // fail the record; it gives "0".
    void groupCodes_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("code");
        QTest::newRow("number") << R"({"groupcode":12})" << "12";
        QTest::newRow("text") << R"({"groupcode":"12"})" << "12";
        QTest::newRow("fraction") << R"({"groupcode":12.5})" << "0";
        QTest::newRow("flag") << R"({"groupcode":true})" << "0";
        QTest::newRow("null") << R"({"groupcode":null})" << "0";
    }
    void groupCodes() {
        QFETCH(QString, json);
        QFETCH(QString, code);
        QCOMPARE(User::fromJson(Json::parse(json.toStdString()))->groupCode, code);
    }

    // Only the number 1 means true. The text "1" and even a JSON true read as false, so a sender
    // has to use the number. Writing is not symmetrical either: true is written as 1, false as
    // false and unset as null.
    void passwordFlag_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("expected"); // -1 unset, 0 false, 1 true
        QTest::addColumn<QString>("written");
        QTest::newRow("one") << R"({"haspassword":1})" << 1 << "1";
        QTest::newRow("text one") << R"({"haspassword":"1"})" << 0 << "false";
        QTest::newRow("zero") << R"({"haspassword":0})" << 0 << "false";
        QTest::newRow("null") << R"({"haspassword":null})" << 0 << "false";
        QTest::newRow("true") << R"({"haspassword":true})" << 0 << "false";
        QTest::newRow("absent") << "{}" << -1 << "null";
    }
    void passwordFlag() {
        QFETCH(QString, json);
        QFETCH(int, expected);
        QFETCH(QString, written);
        const std::optional<User> u = User::fromJson(Json::parse(json.toStdString()));
        QVERIFY(u);
        QCOMPARE(u->hasPassword.has_value() ? int(*u->hasPassword) : -1, expected);
        // The raw JSON is compared, so the number 1 and the text "1" would not pass for each
        // other.
        QCOMPARE(QString::fromStdString(u->toJson()["haspassword"].dump()), written);
        // Written and read back, an unset flag becomes false.
        QCOMPARE(User::fromJson(u->toJson())->hasPassword, std::optional<bool>(expected == 1));
    }

    // Codes may come as numbers or texts, also mixed within one list, and are held as text. The
    // user is 8 here, so the numeric 8 among the relations has to be recognised as the same code
    // and removed, which leaves "7" and "9".
    void numberOrTextMembers() {
        const auto u = User::fromJson(J(R"({"usercode":8,"userclass":3,"usernumber":"","resultcode":0,
            "provider":7,"relationusercodes":["7",8,"9"],"blockedusercodes":[1,"2"]})"));
        QVERIFY(u);
        QCOMPARE(u->userCode, "8");
        QCOMPARE(u->userclass, "3");
        QCOMPARE(u->usernumber, "");
        QCOMPARE(u->resultcode, "0");
        QCOMPARE(u->provider, "7");
        // The user's own code never stays among its relations.
        QCOMPARE(u->relationUserCodes, QStringList({"7", "9"}));
        QCOMPARE(u->blockedUserCodes, QStringList({"1", "2"}));
    }

    // Tolerance for numbers covers only some members: a numeric usercode is fine, but a numeric
    // username refuses the whole record. A list member must be a list; neither the text "7,8" nor
    // a map is converted.
    void wrongKindsFail_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("number name") << R"({"username":5})";
        QTest::newRow("list type") << R"({"usertype":[]})";
        QTest::newRow("bool del_yn") << R"({"del_yn":false})";
        QTest::newRow("text relations") << R"({"relationusercodes":"7,8"})";
        QTest::newRow("map blockers") << R"({"blockersusercodes":{}})";
        QTest::newRow("not a map") << R"([1,2])";
    }
    void wrongKindsFail() {
        QFETCH(QString, json);
        QVERIFY(!User::fromJson(Json::parse(json.toStdString())));
    }

    // Members are written even when the input did not have them, in this order. The thumbnail
    // address is not among them, because it is derived again from the profile image when the
    // record is read.
    void writesMembersInOrder() {
        const auto u = User::fromJson(J(R"({"usercode":"5","username":"홍길동"})"));
        QCOMPARE(keysOf(u->toJson()),
                 QStringList({"resultcode", "message", "groupcode", "provider", "email", "haspassword", "usercode",
                              "username", "userdesc", "usergrade", "userclass", "usernumber", "userimage",
                              "userimagebg", "usertype", "userdept", "userduty", "subject", "isnew", "userclassold",
                              "usernumberold", "relationusercodes", "blockedusercodes", "blockersusercodes",
                              "userroomour", "del_yn", "userinserttime", "usermodifytime"}));
    }

    void roundTrip() {
        const Json in = J(R"({"resultcode":"0","message":"hi","groupcode":"1001","provider":"email",
            "email":"a@b.example","haspassword":0,"usercode":"2003","username":"박학생","userdesc":"d","usergrade":"3",
            "userclass":"2","usernumber":"7","userimage":"f00d.jpg","userimagebg":"beef.png","usertype":"2",
            "userdept":"dept","userduty":"duty","subject":"math","isnew":"1","userclassold":"1",
            "usernumberold":"4","relationusercodes":["2005"],"blockedusercodes":["9"],"blockersusercodes":["8"],
            "userroomour":"a,b","del_yn":"N","userinserttime":"t1","usermodifytime":"t2"})");
        std::optional<User> a = User::fromJson(in);
        QVERIFY(a);
        // Set by hand to show that this field is not written: after the round trip it is empty
        // again.
        a->searching_table = "words";
        const std::optional<User> b = User::fromJson(a->toJson());
        QVERIFY(b);
        // Whole outputs are compared, so a member that is lost or altered on the second reading
        // shows up without being named here.
        QCOMPARE(D(b->toJson()), D(a->toJson()));
        QCOMPARE(b->userimage, a->userimage);
        QCOMPARE(b->userimagebg, a->userimagebg);
        QCOMPARE(b->searching_table, "");
        // The input's 0 is read as false, written as false and read as false again. Only the unset
        // state does not survive a round trip.
        QCOMPARE(b->hasPassword, std::optional<bool>(false));
        QCOMPARE(QString::fromStdString(a->toJson()["userimage"].get<std::string>()), "f00d");
    }

    // An update changes an existing user in place. A null username counts as not given, so "kim"
    // stays.
    void setFromMapKeepsWhatIsNotGiven() {
        User u = *User::fromJson(J(R"({"usercode":"5","username":"kim","haspassword":1,"userroomour":"r"})"));
        QVERIFY(u.setFromMap(J(R"({"username":null})")));
        QCOMPARE(u.userName, "kim");
        // The password flag alone is not kept when absent.
        QVERIFY(!u.hasPassword.has_value());

        // Several members have their own rule in an update. The user's own code and rooms stay "5"
        // and "r" although others are given, the result code becomes "null" instead of "x", and a
        // null group code resets to "0".
        QVERIFY(u.setFromMap(J(R"({"usercode":"9","resultcode":"x","userroomour":"z","groupcode":null,
            "userimagethumb":"t.png","relationusercodes":["5"],"usertype":1,"haspassword":1})")));
        QCOMPARE(u.userCode, "5");
        QCOMPARE(u.resultcode, "null");
        QCOMPARE(u.userroomour, "r");
        QCOMPARE(u.groupCode, "0");
        // A thumbnail given directly is used as it stands, with its extension; the name is not cut
        // at the dot as in fromJson.
        QCOMPARE(u.userimagethumb, "https://api.test:22319/getimage?type=userthumb&code=t.png");
        // The user's own code is not filtered out of the relations here, unlike in fromJson. A
        // list taken from an update can therefore still contain it.
        QCOMPARE(u.relationUserCodes, QStringList({"5"}));
        QCOMPARE(u.userType, "1");
        QCOMPARE(u.hasPassword, std::optional<bool>(true));
    }

    // The valid username in each map must not be applied when another member is of the wrong kind.
    // Everything has to be checked before the first field is changed, or a refused update would
    // leave the user half altered.
    void setFromMapFailureChangesNothing() {
        User u = *User::fromJson(J(R"({"usercode":"5","username":"kim"})"));
        QVERIFY(!u.setFromMap(J(R"({"username":"lee","searching_table":5})")));
        QVERIFY(!u.setFromMap(J(R"({"username":"lee","blockedusercodes":"1"})")));
        QCOMPARE(u.userName, "kim");
    }

    void relationsComeFromThePoolByName() {
        FakeUserDirectory dir;
        dir.addUser("1001", "7", "한");
        dir.addUser("1001", "9", "가");
        dir.addUser("2002", "8", "나");
        // Codes 7 and 9 exist in the user's group, while 8 exists only in group 2002 and must not
        // be found. The result is sorted by name, so 9 ("가") comes before 7 ("한") although the
        // list has them the other way round.
        User u = *User::fromJson(J(R"({"groupcode":"1001","usercode":"5","relationusercodes":["7","8","9"]})"));
        // Appended directly because fromJson would have removed it. The look-up has to drop the
        // user's own code from the stored list as well, not only from its result.
        u.relationUserCodes.append("5");
        const UserList relations = u.userRelations();
        QCOMPARE(relations.size(), 2);
        QCOMPARE(relations[0]->userName, "가");
        QCOMPARE(relations[1]->userName, "한");
        QVERIFY(!u.relationUserCodes.contains("5"));

        // A relation that the directory does not know is left out, with no empty pointer in its
        // place.
        User stranger = *User::fromJson(J(R"({"groupcode":"1001","usercode":"6","relationusercodes":["77"]})"));
        QVERIFY(stranger.userRelations().isEmpty());
    }

    void signedInUserTests() {
        FakeUserDirectory dir;
        QVERIFY(!isGroupAdmin());
        QCOMPARE(dir.groupLookups, 0); // nobody signed in: the groups are not looked at

        // From here on somebody is signed in. The added users get type "1", the type that counts
        // as a teacher; user 4 has it too but belongs to another group.
        dir.me = *User::fromJson(J(R"({"groupcode":"1001","usercode":"5","relationusercodes":["7"]})"));
        dir.addUser("1001", "3", "t", "1");
        dir.addUser("2002", "4", "t", "1");
        QVERIFY(isMyCode("5") && isNotMyCode("6"));
        QVERIFY(isMe(dir.me));
        QVERIFY(isFamilyUserCode("7") && !isFamilyUserCode("8"));
        QVERIFY(isTeacherCode("3"));
        QVERIFY(!isTeacherCode("4")); // another group
        QVERIFY(!isTeacherCode("99"));
        // Being signed in is not enough to be an administrator: the directory has no groups yet.
        // The same call succeeds below, once a group with the user's code carries the flag.
        QVERIFY(!isGroupAdmin());

        GroupMain g;
        g.groupCode = "1001";
        g.isGroupAdmin = true;
        dir.groups.append(g);
        QVERIFY(isGroupAdmin());
    }
};

VOPA_TEST_MAIN(TestModelUser)
#include "tst_model_user.moc"
