#include "support/vopa_test.h"

#include "fake_user_directory.h"
#include "models/model_room.h"

#include <QTest>

Q_DECLARE_METATYPE(UserPtr)

namespace {

UserPtr user(const QString& code, const QString& type, const QString& grade = {}, const QString& klass = {},
             const QString& number = {}, const QString& name = {}) {
    auto u = std::make_shared<User>(User::placeholder());
    u->userCode = code;
    u->userType = type;
    u->usergrade = grade;
    u->userclass = klass;
    u->usernumber = number;
    u->userName = name;
    return u;
}

QStringList codes(const UserList& users) {
    QStringList out;
    for (const UserPtr& u : users)
        out << u->userCode;
    return out;
}

} // namespace

class TestMemberOrder : public QObject {
    Q_OBJECT

private slots:
    void init() { useTestHost(); }

    void rosterOrder_data() {
        QTest::addColumn<UserList>("users");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("student before staff") << UserList{user("a", "1", "1"), user("b", "2", "3")}
                                              << QStringList{"b", "a"};
        QTest::newRow("classes as numbers") << UserList{user("a", "2", "1", "10"), user("b", "2", "1", "9")}
                                            << QStringList{"b", "a"};
        QTest::newRow("no grade after grades, before staff")
            << UserList{user("staff", "1", "1"), user("nograde", "2"), user("g6", "2", "6")}
            << QStringList{"g6", "nograde", "staff"};
        QTest::newRow("general after staff, guardians last")
            << UserList{user("rel", "relation"), user("gen", "3"), user("unk", "9"), user("t", "1")}
            << QStringList{"t", "gen", "rel", "unk"};
        QTest::newRow("names by code units")
            << UserList{user("b", "1", {}, {}, {}, "하늘"), user("a", "1", {}, {}, {}, "가람"),
                        user("c", "1", {}, {}, {}, "Zed"), user("d", "1", {}, {}, {}, "abe")}
            << QStringList{"c", "d", "a", "b"};
    }
    void rosterOrder() {
        QFETCH(UserList, users);
        QFETCH(QStringList, order);
        const QStringList before = codes(users);
        QCOMPARE(codes(sortListByUser([](const UserPtr& u) -> const User& { return *u; }, users)), order);
        QCOMPARE(codes(sortUsersByType(users, UserSortType::name)), order);
        QCOMPARE(codes(users), before); // the input list stays as it was
    }

    void staffByDepartmentDutySubjectName() {
        UserList staff;
        for (auto [code, dept, duty, subject, name] :
             {std::tuple{"1", "b", "a", "a", "a"}, std::tuple{"2", "a", "b", "a", "a"}, std::tuple{"3", "a", "a", "b", "a"},
              std::tuple{"4", "a", "a", "a", "b"}, std::tuple{"5", "a", "a", "a", "a"}}) {
            UserPtr u = user(code, "1", {}, {}, {}, name);
            u->userdept = dept;
            u->userduty = duty;
            u->subject = subject;
            staff << u;
        }
        QCOMPARE(codes(sortUsersByType(staff, UserSortType::name)), QStringList({"5", "4", "3", "2", "1"}));
    }

    void defaultOrder() {
        UserList users{user("10", "1"), user("9", "1"), user("1", "1")};
        users[0]->groupCode = "9";
        users[1]->groupCode = "9";
        users[2]->groupCode = "10";
        QCOMPARE(codes(sortUsersByType(users)), QStringList({"1", "9", "10"}));
        QCOMPARE(toString(UserSortType::defaultType), "UserSortType.defaultType");
    }

    void roomMemberSort() {
        FakeUserDirectory dir;
        dir.addUser("1001", "t", "staff", "1");
        dir.addUser("1001", "s", "student", "2");
        RoomMain room = *RoomMain::fromJson(nlohmann::ordered_json::parse(R"({"groupcode":"1001","membercodes":["t","s","x"]})"));
        room.memberSort();
        QCOMPARE(codes(room.members), QStringList({"s", "t"}));
    }
};

VOPA_TEST_MAIN(TestMemberOrder)
#include "tst_member_order.moc"
