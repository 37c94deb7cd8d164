/*
 * Checks the friend picker of the box screens at two levels: first the free functions that decide
 * who is offered, what a search finds and which texts a row shows, then the picker widget itself.
 * Each test begins with signIn, which rebuilds the shared provider singleton from the test
 * server's tables, so the viewer's pool, group and rooms must be in place before a list or picker
 * is made. Picker tests drive taps, search, confirm and close directly, then compare the JSON
 * reports caught by the recorder with the shared check model.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"

#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "models/vopa_chat_data.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/box_friendList.h"
#include "views/mobile_main/view_vopa_pickUser.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

using Json = nlohmann::ordered_json;

// The box screens' friend picker over the demo school of group 1810 (staff 4400, 4401, 4409;
// students 4402-4404, 4411; guardians 4405, 4406; general 4407; linked 4408; retired 4410; room
// 4502 holds everyone, 4501 is 4400's 1:1 with 4402, 4480 is 4411's private "2" room with 4407).
namespace {

const QString kGroup = QStringLiteral("1810");

// Builds the key under which the check model stores a user of the test group. The picker's reports
// carry the same keys, so one value serves for both comparisons.
QString key(const char* code) { return genCheckStateKey(kGroup, QLatin1String(code)); }

// Keeps the order of the rows, so comparisons against it test the sorting as well as the
// membership.
QStringList codesOf(const BoxFriendRows& rows) {
    QStringList out;
    for (const BoxFriendRow& r : rows)
        out << r.userinfo->userCode;
    return out;
}

// Reads the keys in the order reported. A report without "usercodes" makes at() throw instead of
// passing for an empty selection.
QStringList keysOf(const Json& report) {
    QStringList out;
    for (const Json& k : report.at("usercodes"))
        out << QString::fromStdString(k.get<std::string>());
    return out;
}

} // namespace

// The slots share one server and one report list. Tests run in one process on one provider, so
// nothing may rely on what an earlier test left there.
class TestBoxFriendList : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // Reports in order of arrival, filled by the callback from recorder(). signIn does not touch
    // it; init() empties it.
    QList<Json> reports;

    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }
    // The check model as reached without a widget. The tests read the picker's checks through it,
    // including after the picker is gone.
    VopaListCardModel* model() { return vopaCheckModelOf(nullptr); }
    // The callback holds this, so a picker given it must not outlive the test object. The pickers
    // here are locals of the test functions and end sooner.
    BoxShareToFriendView::Report recorder() {
        return [this](Json report) { reports.append(std::move(report)); };
    }

    // Makes the given user of the test group the current one. The order matters: groups and users
    // are loaded first, then members and search texts are derived, then the user is chosen, and
    // the rooms are filtered last.
    void signIn(const QString& usercode) {
        c().resetToInitialState();
        c().userPool.clear();
        c().userGroups.clear();
        c().personalChatData.clear();
        c().publicChatData.clear();
        for (const Json& g : server.store().table("groups"))
            c().userGroups.append(*GroupMain::fromJson(g));
        for (const Json& u : server.store().table("users"))
            c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        // The pointer is taken only after all groups are appended, since a later append could move
        // the list's elements and leave it dangling.
        GroupMain* group = nullptr;
        for (GroupMain& g : c().userGroups)
            if (g.groupCode == kGroup)
                group = &g;
        QVERIFY(group);
        // The member list is rebuilt from the pool, so members and pool share the same User
        // objects. Retired users go in as well; leaving them out is up to the code under test.
        group->groupMembers.clear();
        for (const UserPtr& u : std::as_const(c().userPool)) {
            // Every pool user gets a search text, even one from another group, and it is always
            // made with the test group's data.
            u->searching_table = c().genSearchingTable(*group, *u);
            if (u->groupCode == kGroup)
                group->groupMembers.append(u);
        }
        // The support account is made by hand in group "0" and is not added to the pool. That is
        // why supportAccountOffersEveryoneNotDeleted expects one row more than it counts there.
        if (usercode == QLatin1String("1")) {
            auto support = std::make_shared<User>(User::placeholder());
            support->userCode = QStringLiteral("1");
            support->groupCode = QStringLiteral("0");
            support->userType = QStringLiteral("1");
            support->userName = QStringLiteral("보파지기");
            c().currentUser = support;
        } else {
            c().currentUser = c().PickUserFromPool(kGroup, usercode);
        }
        // Assigned only now, so that the current group carries the member list filled above.
        c().currentGroup = *group;
        c().isLoginState = true;
        c().isInitialLoading = false;
        // Only the group's rooms that list the user as a member are loaded, each with an empty
        // message list. Type "1" goes to the public store and every other type to the personal
        // one, for example the "2" room of 4411.
        for (const Json& row : server.store().table("rooms")) {
            auto room = std::make_shared<RoomMain>(*RoomMain::fromJson(row));
            if (room->groupCode != kGroup || !room->memberCodes.contains(usercode))
                continue;
            auto chat = std::make_shared<VopaChatData>(room->groupCode, ChatMessageList{}, room, room->roomType);
            if (room->roomType == QLatin1String("1"))
                c().addChatDataInPublic(chat, false);
            else
                c().addChatDataInPersonal(chat, false);
        }
    }

    // Builds and shows a picker for the signed-in user, so signIn must come first. The three flags
    // choose between the embedded form, the sheet that reports on confirm, and single or multiple
    // choice.
    std::unique_ptr<BoxShareToFriendView> picker(bool embedded, bool confirmOnly, bool single,
                                                 QStringList excluded = {}, QStringList types = {},
                                                 QSize size = {331, 700}) {
        auto p = std::make_unique<BoxShareToFriendView>(embedded, std::move(excluded), recorder(),
                                                        QStringLiteral("결재대상 선택"), confirmOnly, single,
                                                        BoxShareToFriendOptions{std::move(types)});
        p->resize(size);
        p->startNow();
        p->show();
        // Rows are laid out by hand because the tests look up row widgets and grab images at once,
        // without waiting for events.
        p->rows()->layoutRows();
        return p;
    }

private slots:
    // The server has to be running before any test, as signIn reads its store. If the start fails,
    // QVERIFY2 leaves here and Qt Test skips the test functions.
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        installVopaCentralServices();
    }
    // Qt Test calls this before each test function and each data row, so counts of reports start
    // from zero.
    void init() { reports.clear(); }

    void offeredUsers_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QStringList>("expected");
        // 4410 is absent here and from every other expected list, because retired users are not
        // offered.
        const QStringList everyone{"4400", "4401", "4402", "4403", "4404", "4405", "4406",
                                   "4407", "4408", "4409", "4411"};
        // Staff: the class room in its order (its 1:1 partner is already there), then the rest of the group.
        QTest::newRow("staff") << "4400" << QStringList{} << QStringList{} << everyone;
        // The types list names what is left out: without "2" and "3" only the three staff members
        // remain.
        QTest::newRow("staff, no students or general users")
            << "4400" << QStringList{"2", "3"} << QStringList{} << QStringList{"4400", "4401", "4409"};
        QTest::newRow("staff, excluding self and 4401")
            << "4400" << QStringList{} << QStringList{"4400", "4401"}
            << QStringList{"4402", "4403", "4404", "4405", "4406", "4407", "4408", "4409", "4411"};
        // A student in the class room sees its general users too: rooms come before the type rule.
        QTest::newRow("student in the room")
            << "4403" << QStringList{} << QStringList{}
            << QStringList{"4403", "4400", "4401", "4402", "4404", "4405", "4406", "4407", "4408", "4409", "4411"};
        // Outside rooms (its private "2" room does not count): no general user but its relations.
        QTest::newRow("student outside rooms")
            << "4411" << QStringList{} << QStringList{} << QStringList{"4411", "4400", "4401", "4402", "4403", "4404", "4409"};
        QTest::newRow("student, only staff")
            << "4411" << QStringList{"2", "3"} << QStringList{} << QStringList{"4400", "4401", "4409"};
        // Unlike the student 4403, a general user gets no group members added after the room's
        // people, so 4411 is missing.
        QTest::newRow("general user in the room")
            << "4405" << QStringList{} << QStringList{}
            << QStringList{"4405", "4400", "4401", "4402", "4403", "4404", "4406", "4407", "4408", "4409"};
    }
    void offeredUsers() {
        QFETCH(QString, viewer);
        QFETCH(QStringList, types);
        QFETCH(QStringList, excluded);
        QFETCH(QStringList, expected);
        signIn(viewer);
        // Joined to one string, so that a failure prints both lists whole and not just the first
        // differing entry.
        QCOMPARE(codesOf(boxFriendOfferedUsers(excluded, types)).join(u','), expected.join(u','));
    }

    void generalUserOutsideRoomsSeesOnlyRelations() {
        signIn(QStringLiteral("4405"));
        // With both stores emptied after signing in, 4405 has no room left to draw from. What
        // remains is the viewer and 4402, the student it is guardian of.
        c().publicChatData.clear();
        c().personalChatData.clear();
        c().getAllChatData();
        QCOMPARE(codesOf(boxFriendOfferedUsers({}, {})), (QStringList{"4405", "4402"}));
    }

    void supportAccountOffersEveryoneNotDeleted() {
        signIn(QStringLiteral("1"));
        const BoxFriendRows rows = boxFriendOfferedUsers({}, {});
        int alive = 0;
        QSet<QString> keys;
        // Counts distinct keys over the whole pool, other groups included, since the support
        // account is not bound to one group.
        for (const UserPtr& u : std::as_const(c().userPool))
            if (u->del_yn != QLatin1String("Y") && !keys.contains(genCheckStateKey(*u))) {
                keys.insert(genCheckStateKey(*u));
                ++alive;
            }
        QCOMPARE(rows.size(), alive + 1);
        QCOMPARE(rows.first().userinfo->userCode, QStringLiteral("1"));
        QVERIFY(!codesOf(rows).contains(QStringLiteral("4410")));
        // After the account's own row the list follows the pool's order.
        QCOMPARE(rows.at(1).userinfo->userCode, c().userPool.first()->userCode);
    }

    void placeholderViewerGetsNobody() {
        signIn(QStringLiteral("4400"));
        // A copy is changed, so the User object that signIn made current keeps its own code.
        auto stranger = std::make_shared<User>(*c().currentUser);
        stranger->userCode = QStringLiteral("9999"); // not in the pool: the placeholder
        c().currentUser = stranger;
        QVERIFY(boxFriendOfferedUsers({}, {}).isEmpty());
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("subject and grade") << "국어 1" << QStringList{"4400"};
        // Matches by leading consonants: 고학생 gives ㄱㅎㅅ, which begins with ㄱㅎ.
        QTest::newRow("initials") << "ㄱㅎ" << QStringList{"4402"};
        // The guardians' search texts name their students.
        QTest::newRow("name part") << "학생" << QStringList{"4402", "4403", "4404", "4405", "4406", "4411"};
        QTest::newRow("two blanks") << "고학생  1" << QStringList{"4402"};
        // The title of 4400's own row starts with "(본인)", yet "(" finds nobody, so the search does
        // not go by the displayed title. Read as a regular expression, a lone "(" would be
        // invalid.
        QTest::newRow("parenthesis as text") << "(" << QStringList{};
        QTest::newRow("bracket as text") << "[" << QStringList{};
        QTest::newRow("backslash as text") << "\\" << QStringList{};
        QTest::newRow("upper case") << "KIM" << QStringList{};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        signIn(QStringLiteral("4400"));
        const BoxFriendRows whole = boxFriendOfferedUsers({}, {});
        QCOMPARE(codesOf(boxFriendSearch(whole, text)).join(u','), expected.join(u','));
        // An empty search text keeps the whole list, which is what the picker needs when its field
        // is cleared.
        QCOMPARE(boxFriendSearch(whole, QString()).size(), whole.size());
    }

    void rowTexts_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("orange");
        QTest::newRow("self, staff") << "4400" << "4400" << "(본인) 한교사 국어" << "1학년 1반 담임" << false;
        QTest::newRow("staff row") << "4400" << "4401" << "강선생 수학" << "" << false;
        QTest::newRow("student with a guardian") << "4400" << "4402" << "고학생 1-1-3" << "보호자: 1명" << false;
        QTest::newRow("student without relations") << "4400" << "4411" << "장학생 1-2-5" << "연계사용자 정보" << false;
        QTest::newRow("guardian of one") << "4400" << "4405" << "류보호자 - 보호자" << "고학생 1-1-3 의 보호자" << true;
        // With several students the first is named and the others are counted: two students give
        // one name and "외 1명".
        QTest::newRow("guardian of two")
            << "4400" << "4406" << "문보호자 - 보호자" << "남학생 1-1-7 외 1명 학생 의 보호자" << true;
        QTest::newRow("linked user") << "4400" << "4408" << "서연계 - 연계사용자" << "강선생 수학 과 연계사용자" << true;
        QTest::newRow("general without relations") << "4400" << "4407" << "백일반" << "" << true;
        QTest::newRow("student sees staff") << "4403" << "4400" << "한교사 국어" << "1학년 1반 담임" << false;
        // The same guardian as above, seen by one of its own students: the relation suffix, the
        // description and the orange title are all gone, so the texts depend on the viewer and not
        // only on the row.
        QTest::newRow("student sees a guardian") << "4403" << "4406" << "문보호자" << "" << false;
        QTest::newRow("student self") << "4403" << "4403" << "(본인) 남학생 1-1-7" << "" << false;
    }
    void rowTexts() {
        QFETCH(QString, viewer);
        QFETCH(QString, row);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(bool, orange);
        signIn(viewer);
        const BoxFriendRowTexts t = boxFriendRowTexts(*c().currentUser, *c().PickUserFromPool(kGroup, row));
        QCOMPARE(t.title, title);
        QCOMPARE(t.description, description);
        // fromRgba reads the value as ARGB, so the leading FF is full opacity.
        QCOMPARE(t.titleColor, orange ? QColor::fromRgba(0xFFFF8A00) : QColor(Qt::black));
    }

    // Embedded, single choice: a report at start per listed row (and one empty), then per tap; the
    // second tap leaves only its key.
    void embeddedSingleSelection() {
        signIn(QStringLiteral("4400"));
        auto p = picker(true, false, true, {QStringLiteral("4400")});
        QVERIFY(!p->bar());
        QVERIFY(!p->selectAllButton());
        const int listed = int(p->searchedUserData().size());
        // Eleven users are offered to 4400 and the viewer is excluded, which leaves ten rows and
        // therefore eleven starting reports.
        QCOMPARE(listed, 10);
        QCOMPARE(reports.size(), 1 + listed);
        for (const Json& r : reports)
            QVERIFY(keysOf(r).isEmpty());
        // Dropped so that the last report below can only come from a tap.
        reports.clear();
        p->toggleRow(key("4402"));
        QCOMPARE(keysOf(reports.last()), QStringList{key("4402")});
        p->toggleRow(key("4405"));
        QCOMPARE(p->usercodes(), QStringList{key("4405")});
        QCOMPARE(keysOf(reports.last()), QStringList{key("4405")});
        // The first choice has to leave the check model too, not just the reported list, or two
        // rows would show as checked.
        QVERIFY(!model()->getCheckState(key("4402")));
        QVERIFY(model()->getCheckState(key("4405")));
        QCOMPARE(p->selectedCount(), 1);
        // Each report is the caller's own copy: a later change leaves a stored one as it was.
        const Json kept = reports.last();
        // Tapping the chosen row again clears it, so single choice can go back to nothing
        // selected.
        p->toggleRow(key("4405"));
        QCOMPARE(keysOf(kept), QStringList{key("4405")});
        QVERIFY(keysOf(reports.last()).isEmpty());
        vopa_test::saveGrab(p.get(), QStringLiteral("friend_picker_embedded_331x700"));
    }

    // The sheet: nothing reported until the confirm, which is inactive at 0.
    void sheetReportsOnConfirm() {
        signIn(QStringLiteral("4400"));
        auto p = picker(false, true, false, {}, {}, {480, 800});
        QVERIFY(p->bar());
        QVERIFY(p->selectAllButton());
        // The own row comes first, between its two lines; no other row is framed.
        const QList<QWidget*> framed = p->findChildren<QWidget*>(QStringLiteral("friendOwnRow"));
        QCOMPARE(framed.size(), 1);
        QCOMPARE(framed.first()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 3);
        QVERIFY(framed.first()->findChild<QWidget*>(QStringLiteral("friendRow_") + key("4400")));
        QVERIFY(reports.isEmpty());
        // Confirming with nothing chosen must not call the report callback, not even with an empty
        // list.
        p->onConfirm();
        QVERIFY(reports.isEmpty());
        p->toggleRow(key("4402"));
        p->toggleRow(key("4406"));
        QVERIFY(reports.isEmpty());
        QCOMPARE(p->selectedCount(), 2);
        // The search narrows the visible rows only. Both choices made before it must still be in
        // the confirmed report after the field is cleared.
        p->searchField()->setText(QStringLiteral("보호자"));
        p->rows()->layoutRows();
        vopa_test::saveGrab(p.get(), QStringLiteral("friend_picker_sheet_480x800_search"));
        p->searchField()->clear();
        p->rows()->layoutRows();
        vopa_test::saveGrab(p.get(), QStringLiteral("friend_picker_sheet_480x800"));
        p->onConfirm();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(keysOf(reports.first()), (QStringList{key("4402"), key("4406")}));
    }

    void sheetCloseUnchecksAndReportsNothing() {
        signIn(QStringLiteral("4400"));
        auto p = picker(false, true, false, {}, {}, {480, 800});
        p->toggleRow(key("4402"));
        p->toggleRow(key("4403"));
        // The check model outlives the sheet, so closing has to take back the checks itself.
        p->onClose();
        QVERIFY(reports.isEmpty());
        QVERIFY(!model()->getCheckState(key("4402")));
        QVERIFY(!model()->getCheckState(key("4403")));
    }

    void selectAllTwice() {
        signIn(QStringLiteral("4400"));
        auto p = picker(true, false, false);
        // The filter takes effect at once: six users match, and "select all" is to act on these
        // and not on the whole list.
        p->searchField()->setText(QStringLiteral("학생"));
        QCOMPARE(p->searchedUserData().size(), 6);
        // The embedded picker has already reported at its start, which would spoil the count
        // below.
        reports.clear();
        p->onSelectAll();
        QCOMPARE(p->selectAllButton()->text(), QStringLiteral("해제"));
        QCOMPARE(p->usercodes(),
                 (QStringList{key("4402"), key("4403"), key("4404"), key("4405"), key("4406"), key("4411")}));
        QVERIFY(model()->getCheckState(key("4411")));
        // 4400 is offered but does not match the search, so it stays unchecked.
        QVERIFY(!model()->getCheckState(key("4400")));
        // One report for each of the six rows and one more; the last one holds the full selection.
        QCOMPARE(reports.size(), 6 + 1);
        QCOMPARE(keysOf(reports.last()), p->usercodes());
        // With all found rows chosen, the same button clears them and its label returns to "전체".
        p->onSelectAll();
        QCOMPARE(p->selectAllButton()->text(), QStringLiteral("전체"));
        QVERIFY(p->usercodes().isEmpty());
        QVERIFY(!model()->getCheckState(key("4402")));
        QVERIFY(keysOf(reports.last()).isEmpty());
    }

    void checksClearedAtStartAndDispose() {
        signIn(QStringLiteral("4400"));
        // A check left over from elsewhere, set before the picker exists. Starting the picker must
        // remove it, or 4407 would appear chosen without a tap.
        model()->updateCheckState(key("4407"), true);
        {
            // The inner block ends the picker's life, so the check after it sees the model as the
            // destructor left it.
            auto p = picker(false, true, false);
            QVERIFY(!model()->getCheckState(key("4407")));
            p->toggleRow(key("4407"));
            QVERIFY(model()->getCheckState(key("4407")));
        }
        QVERIFY(!model()->getCheckState(key("4407")));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file and
// not in a header.
VOPA_TEST_MAIN(TestBoxFriendList)
#include "tst_box_friendList.moc"
