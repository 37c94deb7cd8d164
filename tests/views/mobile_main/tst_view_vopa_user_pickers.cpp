/*
 * Drives the create-chat, invite and generic user pickers and the room member list as real
 * widgets, and checks who they offer, what they hand back and what they ask of a loopback server.
 * Before a test, the server's tables are copied into the shared provider for a signed-in user. The
 * widgets read that provider, and the tests tap rows by user code and run the completion
 * coroutines through the fixture. The provider and the check marks outlive a single widget, so
 * init() rebuilds both and cleanup() closes dialogs before it resets the provider and drops the
 * server.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_room_creation.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "platform/vopa_tls.h"
#include "views/mobile_main/view_vopa_chat_InviteMembers.h"
#include "views/mobile_main/view_vopa_chat_memberList.h"
#include "views/mobile_main/view_vopa_create_chat.h"
#include "views/mobile_main/view_vopa_pickUser.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// The group the tests sign in to. The tables may hold rows of other groups, so signIn() compares
// against this code.
const QString kGroup = QStringLiteral("1810");

// Keeps the list's order, so a comparison with expected codes checks the sorting as well as the
// membership.
QStringList codesOf(const VopaPickerCandidates& list) {
    QStringList out;
    for (const VopaPickerCandidate& c : list)
        out << c.userinfo->userCode;
    return out;
}

// The same for plain user lists. Each entry is dereferenced, so the list must hold no null user.
QStringList codesOf(const UserList& list) {
    QStringList out;
    for (const UserPtr& u : list)
        out << u->userCode;
    return out;
}

// Hidden dialogs are skipped, because a closed one can remain among the top-level widgets until it
// is deleted. Null means no alert is open, which is what ends the loop in cleanup().
VopaAlertDialog* openAlert() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<VopaAlertDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The texts an alert shows.
QString alertText(VopaAlertDialog* d) {
    // All labels are joined into one string, so tests look for a message with contains() and don't
    // depend on which label carries it.
    QStringList texts;
    for (QLabel* l : d->findChildren<QLabel*>())
        texts << l->text();
    return texts.join(QLatin1Char('|'));
}

} // namespace

// The user pickers and the room member list, over the demo school of the pickers against the
// loopback server.
class TestVopaUserPickers : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;

    // The provider is one shared instance. What a test leaves in it would reach the next one,
    // hence the resets in signIn() and cleanup().
    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }
    // The model obtained with a null argument is the one the pickers mark, so a test can read or
    // preset marks without going through a picker.
    VopaListCardModel* model() { return vopaCheckModelOf(nullptr); }

    // Signs in `usercode` of the school; its rooms are loaded unless `withRooms` is false.
    void signIn(const QString& usercode, bool withRooms = true) {
        // Some tests sign in a second time after init(). Without emptying the lists here, the
        // appends below would add every user, group and room again.
        c().resetToInitialState();
        c().userPool.clear();
        c().userGroups.clear();
        c().personalChatData.clear();
        c().publicChatData.clear();
        for (const Json& g : fx->server.store().table("groups"))
            c().userGroups.append(*GroupMain::fromJson(g));
        // A working copy of the matching group. Members are added to it below, and it becomes the
        // current group only once it is filled.
        GroupMain group;
        for (const GroupMain& g : std::as_const(c().userGroups))
            if (g.groupCode == kGroup)
                group = g;
        // The pool takes every user of the table, whatever the group and even if retired.
        // Filtering happens only in the second loop.
        for (const Json& u : fx->server.store().table("users")) {
            auto user = std::make_shared<User>(*User::fromJson(u));
            c().userPool.append(user);
        }
        // Every pooled user gets a search table, but only users of this group whose del_yn is "N"
        // become members. That is how 4410 can be in the pool and still be missing from the group.
        for (const UserPtr& u : std::as_const(c().userPool)) {
            u->searching_table = c().genSearchingTable(group, *u);
            if (u->groupCode == kGroup && u->del_yn == QLatin1String("N"))
                group.groupMembers.append(u);
        }
        // The support account is built by hand instead of being looked up in the pool, with just
        // the fields set here.
        if (usercode == QLatin1String("1")) {
            auto support = std::make_shared<User>();
            support->userCode = QStringLiteral("1");
            support->groupCode = kGroup;
            support->userType = QStringLiteral("1");
            support->userName = QStringLiteral("보파지기");
            c().currentUser = support;
        } else {
            // The lookup needs the pool filled above, so this can't move ahead of the user loops.
            c().currentUser = c().PickUserFromPool(kGroup, usercode);
        }
        c().currentGroup = group;
        // No real login runs here, so the flags are set by hand to show a signed-in user whose
        // initial loading is over.
        c().isLoginState = true;
        c().isInitialLoading = false;
        // Leaving the rooms out shows what a viewer gets from relations alone, as in the "general,
        // related only" row.
        if (!withRooms)
            return;
        // A room is taken only if it belongs to the group and lists the user among its member
        // codes, so each viewer gets a different set of rooms.
        for (const Json& row : fx->server.store().table("rooms")) {
            auto room = std::make_shared<RoomMain>(*RoomMain::fromJson(row));
            if (room->groupCode != kGroup || !room->memberCodes.contains(usercode))
                continue;
            // Chats start with no messages. Room type "1" goes to the public list and any other
            // type to the personal one.
            auto chat = std::make_shared<VopaChatData>(room->groupCode, ChatMessageList{}, room, room->roomType);
            if (room->roomType == QLatin1String("1"))
                c().addChatDataInPublic(chat, false);
            else
                c().addChatDataInPersonal(chat, false);
        }
    }
    // Marks are kept by user code, so the pool supplies the codes to uncheck. It must therefore
    // run after signIn(), and a mark under a code outside the pool would stay.
    void clearMarks() {
        QList<QPair<QString, std::optional<bool>>> all;
        for (const UserPtr& u : std::as_const(c().userPool))
            all.append({u->userCode, false});
        model()->updateCheckStateBatch(all);
    }
    // Takes a picker, brings it to its usable state and returns ownership. The size is set before
    // startNow(), so the picker starts at the wanted width, and layoutRows() is called directly so
    // that builtRow() can be read at once.
    template <class P> std::unique_ptr<P> shown(std::unique_ptr<P> p, QSize size = {480, 800}) {
        p->resize(size);
        p->startNow();
        p->show();
        p->rows()->layoutRows();
        return p;
    }
    // The result slot is shared between the test and the callback, so it stays valid whichever
    // goes first. It holds a null chat until the callback runs, so a null there proves that no
    // conversation was handed back.
    std::unique_ptr<VopaCreateChatView> createChat(std::shared_ptr<VopaChatDataPtr> made) {
        return shown(std::make_unique<VopaCreateChatView>(c().currentGroup, VOPAROOMTYPE::personal,
                                                          [made](VopaChatDataPtr chat) -> QCoro::Task<void> {
                                                              *made = std::move(chat);
                                                              co_return;
                                                          }));
    }
    // Counts the private-room requests the server has recorded. The fixture is new for each run,
    // so the count starts at zero.
    int privateQueries() { return int(fx->server.api().requestsTo(QStringLiteral("/getprivateroom")).size()); }

private slots:
    // Runs once for the whole class. The locale is fixed to Korean so that it doesn't follow the
    // machine's own setting.
    void initTestCase() {
        installVopaCentralServices();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }
    // Runs before each data row too. The order matters: signIn() reads the tables of the started
    // server, and clearMarks() needs the pool that signIn() fills.
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        VopaTls::install(vts::TestServer::caFile());
        signIn(QStringLiteral("4400"));
        clearMarks();
    }
    // Dialogs left open are closed by their first button, one per pass, until openAlert() finds
    // none. Pending events then run while the provider and the server still exist, and the server
    // goes last.
    void cleanup() {
        while (VopaAlertDialog* d = openAlert())
            d->actionButtons().first()->click();
        QCoreApplication::processEvents();
        c().resetToInitialState();
        fx.reset();
    }

    // Candidates by the viewer: staff see the group, students leave out unrelated general users
    // outside their rooms, general users see their rooms and their related users, the support
    // account every pool user of the group (retired included). Sorted by name.
    void candidates_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<bool>("withRooms");
        QTest::addColumn<QStringList>("expected");
        // The staff viewer's list in name order. The viewer 4400 is not offered to itself and the
        // retired 4410 is missing. In the other rows 4400 comes last because its name sorts after
        // the rest, not because of its code.
        const QStringList all{"4401", "4402", "4403", "4404", "4405", "4406", "4407", "4408", "4409", "4411"};
        QTest::newRow("staff") << "4400" << true << all + QStringList{};
        QTest::newRow("student in the rooms") << "4402" << true
                                              << QStringList{"4401", "4403", "4404", "4405", "4406", "4407", "4408",
                                                             "4409", "4411", "4400"};
        // Compared with the row above, 4405 to 4408 drop out. They are general users, and without
        // a common room or relation this student doesn't get them.
        QTest::newRow("student outside the rooms") << "4411" << true
                                                   << QStringList{"4401", "4402", "4403", "4404", "4409", "4400"};
        QTest::newRow("general in a room") << "4407" << true
                                           << QStringList{"4401", "4402", "4403", "4404", "4405", "4406", "4408",
                                                          "4409", "4400"};
        // With no rooms loaded, guardian 4405 is left with the one related student, 4402.
        QTest::newRow("general, related only") << "4405" << false << QStringList{"4402"};
        // The only viewer who is offered 4410, since this list comes from the pool and not from
        // the group's members.
        QTest::newRow("support account") << "1" << true
                                         << QStringList{"4401", "4402", "4403", "4404", "4405", "4406", "4407", "4408",
                                                        "4409", "4410", "4411", "4400"};
    }
    void candidates() {
        QFETCH(QString, viewer);
        QFETCH(bool, withRooms);
        QFETCH(QStringList, expected);
        // Replaces the sign-in made by init(), so the provider is rebuilt as this viewer would
        // have it.
        signIn(viewer, withRooms);
        auto made = std::make_shared<VopaChatDataPtr>();
        auto picker = createChat(made);
        QCOMPARE(codesOf(picker->wholeUserData()), expected);
        // With no search text there is one row for each candidate.
        QCOMPARE(picker->rows()->count(), int(expected.size()));
        // The member records keep their e-mail.
        for (const UserPtr& u : std::as_const(c().currentGroup.groupMembers))
            QVERIFY(!u->email.isEmpty());
    }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << QStringList{"4401", "4402", "4403", "4404", "4405", "4406", "4407", "4408", "4409", "4411"};
        QTest::newRow("subject") << "수학" << QStringList{"4401"};
        // Both words must match the same user. Student 4402 has the first but not the second, and
        // guardian 4406 belongs to other students, so only 4405 remains.
        QTest::newRow("two words") << "고학생 보호자" << QStringList{"4405"};
        // The empty piece between two blanks must not count as a word, so the result equals that
        // of the single blank.
        QTest::newRow("double blank") << "고학생  보호자" << QStringList{"4405"};
        // Initial consonants match syllable by syllable: 고 starts with ㄱ and 학 with ㅎ, which finds
        // 고학생.
        QTest::newRow("initials") << "ㄱㅎ" << QStringList{"4402"};
        // The match may start inside a name: ㅎㅅ fits the 학생 at the end of each student's name.
        // Guardian 4405 is not found, although the word search reaches it through 고학생, so the
        // initials are not taken from a related student's name.
        QTest::newRow("initials of two syllables") << "ㅎㅅ" << QStringList{"4402", "4403", "4404", "4411"};
        // As a regular expression a lone parenthesis or asterisk would be invalid. Taken as plain
        // text it simply matches nobody.
        QTest::newRow("parenthesis is text") << "(" << QStringList{};
        QTest::newRow("asterisk is text") << "*" << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        auto made = std::make_shared<VopaChatDataPtr>();
        auto picker = createChat(made);
        // The filter is applied within setText(), so the results can be read on the next line
        // without waiting for events.
        picker->searchField()->setText(query);
        QCOMPARE(codesOf(picker->searchedUserData()), expected);
        QCOMPARE(picker->rows()->count(), int(expected.size()));
    }

    // "전체" works on the shown rows only, and alternates whatever single rows were tapped.
    void allControlWithSearch() {
        auto made = std::make_shared<VopaChatDataPtr>();
        auto picker = createChat(made);
        // This mark is made before the search and its row is then hidden, since 강선생 doesn't match
        // ㅎㅅ. It shows whether the control leaves hidden rows alone.
        picker->rowToggle(QStringLiteral("4401"));
        picker->searchField()->setText(QStringLiteral("ㅎㅅ"));
        // The search shows 4402, 4403, 4404 and 4411. Checking those four and keeping the hidden
        // 4401 gives the count of 5.
        picker->findChild<QPushButton*>(QStringLiteral("pickerAll"))->click();
        for (const char* code : {"4401", "4402", "4403", "4404", "4411"})
            QVERIFY2(model()->getCheckState(QString::fromLatin1(code)), code);
        QVERIFY(!model()->getCheckState(QStringLiteral("4405")));
        QCOMPARE(picker->selectedCount(), 5);
        // With one shown row unchecked again, a control that looked at the rows would check all of
        // them once more. The next click has to uncheck them, because the control follows its own
        // last use.
        picker->rowToggle(QStringLiteral("4403"));
        QCOMPARE(picker->selectedCount(), 4);
        // The second use unchecks every shown row; the hidden mark stays and is counted.
        picker->findChild<QPushButton*>(QStringLiteral("pickerAll"))->click();
        QCOMPARE(picker->selectedUserCodes(), QStringList{"4401"});
        QCOMPARE(picker->selectedCount(), 1);
        QVERIFY(model()->getCheckState(QStringLiteral("4401")));
        QVERIFY(!model()->getCheckState(QStringLiteral("4402")));
    }

    // The bar: count badge from 1 ("+999" from 1000), "완료" inert below 1; a row tapped twice is out.
    void barCountAndCompletion() {
        auto made = std::make_shared<VopaChatDataPtr>();
        auto picker = createChat(made);
        // A fresh picker starts with completion disabled. The click that follows must have no
        // effect at all, neither a dialog nor a request.
        QVERIFY(picker->bar()->options().disable_complete);
        picker->bar()->findChild<QPushButton*>(QStringLiteral("navComplete"))->click();
        QVERIFY(!openAlert());
        QCOMPARE(privateQueries(), 0);
        picker->rowToggle(QStringLiteral("4402"));
        QCOMPARE(picker->bar()->options().label_number, 1);
        QVERIFY(!picker->bar()->options().disable_complete);
        // The second tap must take the user out of both the picking order and the check model,
        // since these are kept separately.
        picker->rowToggle(QStringLiteral("4402"));
        QVERIFY(picker->selectedUserCodes().isEmpty());
        QVERIFY(!model()->getCheckState(QStringLiteral("4402")));
        QVERIFY(picker->bar()->options().disable_complete);
        // The cap is tried on the label alone, as the demo group is far too small to reach 1000
        // picks.
        VopaCountLabelWidget big(1000);
        QCOMPARE(big.text(), QStringLiteral("+999"));
    }

    // Marks are shared by the pickers under the bare user code: left set by one (a sheet dragged
    // away), they show in the next with the count at 0; the close button clears them.
    void sharedMarksAndResets() {
        {
            // The picker is destroyed at the end of this block without onClose(), so nothing
            // clears its two marks.
            auto made = std::make_shared<VopaChatDataPtr>();
            auto picker = createChat(made);
            picker->rowToggle(QStringLiteral("4402"));
            picker->rowToggle(QStringLiteral("4403"));
        }
        auto invite = shown(std::make_unique<VopaChatInviteMembersView>(
            c().currentGroup, QStringList{"4400"}, [](QStringList) -> QCoro::Task<void> { co_return; }));
        QVERIFY(model()->getCheckState(QStringLiteral("4402")));
        // The marks come from the shared model, but the count comes from this picker's own picks,
        // and it has none yet.
        QCOMPARE(invite->selectedCount(), 0);
        QVERIFY(invite->bar()->options().disable_complete);
        // The candidates begin 4401, 4402, so the second row belongs to 4402. The cast checks that
        // the built row is a list card.
        auto* card = qobject_cast<VopaListCardWidget*>(invite->rows()->builtRow(1)); // 4402
        QVERIFY(card);
        QCOMPARE(card->checkIconState(), QStringLiteral("checked"));
        // Closing clears the marks but doesn't destroy the view, so the card can still be read
        // below. Its icon has to follow the model.
        invite->onClose();
        QVERIFY(!model()->getCheckState(QStringLiteral("4402")));
        QVERIFY(!model()->getCheckState(QStringLiteral("4403")));
        QCOMPARE(card->checkIconState(), QStringLiteral("unchecked"));

        // The generic picker opens unchecked whatever the model held.
        model()->updateCheckState(QStringLiteral("4409"), true);
        UserList got;
        // Unlike the invite picker above, this one clears marks as it opens, so the mark just set
        // on 4409 must be gone.
        auto pick = shown(std::make_unique<VopaPickUserView>(
            c().currentGroup, [&got](UserList users) { got = users; }, QStringList{}, QStringList{"2", "3"}));
        QVERIFY(!model()->getCheckState(QStringLiteral("4409")));
        QCOMPARE(pick->selectedCount(), 0);
    }

    // Captions and colours of a row as the viewer sees the member.
    void captions_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QRgb>("titleColor");
        QTest::addColumn<QRgb>("descriptionColor");
        // Colours are in the order alpha, red, green, blue. The grey is black at alpha 186 of 255,
        // about 73 percent, and the test compares rgba() so that the alpha counts as well.
        const QRgb black = 0xFF000000, orange = 0xFFFF8A00, grey = 0xBA000000, red = 0xFFFF2A20;
        QTest::newRow("guardian of one") << "4400" << "4405" << "류보호자 - 보호자" << "고학생 1-1-3 의 보호자" << orange << grey;
        // With more than one child the first is named and the rest are counted: two children give
        // the first name and "외 1명".
        QTest::newRow("guardian of two") << "4400" << "4406" << "문보호자 - 보호자" << "남학생 1-1-7 외 1명 학생 의 보호자"
                                         << orange << grey;
        QTest::newRow("linked user") << "4400" << "4408" << "서연계 - 연계사용자" << "강선생 수학 과 연계사용자" << orange << grey;
        // Without a relation the title has no suffix, and the description becomes a notice in red
        // instead of grey.
        QTest::newRow("no relations") << "4400" << "4407" << "백일반" << "등록된 자녀 및 연계사용자가 없습니다." << orange << red;
        QTest::newRow("student") << "4400" << "4402" << "고학생 1-1-3" << "" << black << grey;
        // The same guardian seen by a student: the relation suffix and description are gone and
        // the title is black, so the viewer alone changes the row.
        QTest::newRow("guardian seen by a student") << "4402" << "4405" << "류보호자" << "" << black << grey;
    }
    void captions() {
        QFETCH(QString, viewer);
        QFETCH(QString, member);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QRgb, titleColor);
        QFETCH(QRgb, descriptionColor);
        // The viewer is passed in, so nobody has to sign in as that user. Both results are
        // dereferenced, so both codes must be in the pool.
        const VopaUserRowTexts t =
            vopaUserRowTexts(*c().PickUserFromPool(kGroup, viewer), *c().PickUserFromPool(kGroup, member));
        QCOMPARE(t.title, title);
        QCOMPARE(t.description, description);
        QCOMPARE(t.titleColor.rgba(), titleColor);
        QCOMPARE(t.descriptionColor.rgba(), descriptionColor);
    }

    // The one-other-user decision against the loopback server.
    void createChatPrivate_data() {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("roomcode"); // of the conversation handed back; "route" when routed
        // Room code "0" stands for a conversation the server doesn't have yet.
        QTest::newRow("no room yet") << "4403" << "0";
        QTest::newRow("existing room") << "4402" << "route";
        // Here 4400 is in the second slot of room 4500 and has left it. The existing room comes
        // back through the callback, so no new one is made and nothing is routed.
        QTest::newRow("left it as the second participant") << "4401" << "4500";
    }
    void createChatPrivate() {
        QFETCH(QString, other);
        QFETCH(QString, roomcode);
        auto made = std::make_shared<VopaChatDataPtr>();
        auto picker = createChat(made);
        // The spies must be connected before the completion runs, or they would miss signals sent
        // during it.
        QSignalSpy routed(picker.get(), &VopaCreateChatView::routed);
        QSignalSpy finished(picker.get(), &VopaUserPickerBase::finished);
        picker->rowToggle(other);
        // Runs the coroutine to its end, so the request and the decision are complete when the
        // checks begin.
        fx->run(picker->_complete_makeChat());
        QCOMPARE(privateQueries(), 1);
        const vts::HttpRequest req = fx->server.api().requestsTo(QStringLiteral("/getprivateroom")).first();
        // The signed-in user is sent as the asker and the picked one as the other user. The form
        // fields must not be swapped.
        QCOMPARE(req.formValue("usercode"), QStringLiteral("4400"));
        QCOMPARE(req.formValue("otherusercode"), other);
        QCOMPARE(req.formValue("groupcode"), kGroup);
        QCOMPARE(finished.size(), 1);
        // A completed pick leaves no mark behind for the next picker.
        QVERIFY(!model()->getCheckState(other));
        if (roomcode == QLatin1String("route")) {
            // Routing and the callback exclude each other: an existing room is opened by the
            // routed record alone. That record is compared as text, so its key order is part of
            // the check.
            QVERIFY(!*made);
            QCOMPARE(routed.size(), 1);
            QCOMPARE(routed.first().first().toString(),
                     QStringLiteral(R"({"click_action":"","groupCode":"1810","roomCode":"4501","msgType":"instant","msgCode":"","pageRoute":"","analytics_label":""})"));
            // The router takes the record after the picker has closed.
            QVERIFY(SignalFixture::countLog(QStringLiteral("moveToCIF( desc: _complete_makeChat()")) == 1);
            QVERIFY(vopa_test::waitUntil([] {
                return SignalFixture::countLog(QStringLiteral("자동 네비게이션 중 사용자 정보 할당")) > 0;
            }));
            // Waits for the navigation to end, so that it is not still running when cleanup()
            // resets the provider.
            QVERIFY(vopa_test::waitUntil([this] { return !c().auto_navigation_flag; }));
            return;
        }
        // Both remaining cases hand a conversation to the callback. They differ in the room code
        // and in where the private information comes from.
        QCOMPARE(routed.size(), 0);
        QVERIFY(*made);
        const RoomMainPtr room = (*made)->getRoomInfo();
        QCOMPARE(room->roomCode, roomcode);
        QCOMPARE(room->privateType, QStringLiteral("3"));
        QCOMPARE(room->roomType, QStringLiteral("2"));
        QCOMPARE((*made)->groupCode, kGroup);
        // The signed-in user comes first and the picked user second.
        QCOMPARE(codesOf(room->members), (QStringList{"4400", other}));
        QVERIFY((*made)->messages.isEmpty());
        if (roomcode == QLatin1String("0")) {
            // A new room puts the signed-in user in the first slot and carries no removal flags
            // yet.
            QCOMPARE(QString::fromStdString(room->privateInformation.dump()),
                     QStringLiteral(R"({"usercode1":"4400","usercode2":"4403"})"));
            QCOMPARE(room->groupCode, kGroup);
        } else {
            // A room that was left keeps the server's record, with 4400 in the second slot. The
            // empty default turns a missing key into a failed comparison instead of an exception.
            QCOMPARE(room->privateInformation.value("usercode2", ""), std::string("4400"));
            QCOMPARE(room->privateInformation.value("urdelyn2", ""), std::string("Y"));
        }
    }

    // The removal flag read is the signed-in user's own slot's.
    void privateRoomChoice_data() {
        QTest::addColumn<QString>("info");
        QTest::addColumn<int>("choice");
        // The choices travel as int, so the enum needs no metatype declaration for the data table.
        const int route = int(VopaPrivateRoomChoice::route), left = int(VopaPrivateRoomChoice::reopenLeft);
        // User 4400 is in the first slot, so urdelyn1 decides. Its "N" gives route, although the
        // other user's flag is "Y".
        QTest::newRow("first slot, kept") << R"({"usercode1":"4400","usercode2":"4401","urdelyn1":"N","urdelyn2":"Y"})" << route;
        QTest::newRow("first slot, left") << R"({"usercode1":"4400","usercode2":"4401","urdelyn1":"Y","urdelyn2":"N"})" << left;
        QTest::newRow("second slot, kept") << R"({"usercode1":"4401","usercode2":"4400","urdelyn1":"Y","urdelyn2":"N"})" << route;
        // The mirrored case: 4400 is in the second slot, so the "Y" of urdelyn2 decides and the
        // first flag is ignored.
        QTest::newRow("second slot, left") << R"({"usercode1":"4401","usercode2":"4400","urdelyn1":"N","urdelyn2":"Y"})" << left;
    }
    void privateRoomChoice() {
        QFETCH(QString, info);
        QFETCH(int, choice);
        // The decision needs only the room record and the user's code, so neither a picker nor the
        // server takes part.
        RoomMain room;
        room.roomCode = QStringLiteral("4500");
        room.privateInformation = Json::parse(info.toStdString());
        QCOMPARE(int(vopaPrivateRoomChoice(room, QStringLiteral("4400"))), choice);
    }

    // Two picks: a group conversation, no query, members signed-in user first then by name.
    void createChatGroup() {
        auto made = std::make_shared<VopaChatDataPtr>();
        auto picker = createChat(made);
        // Tapped in reverse on purpose. The member codes must come out as 4401, 4403 after the
        // signed-in user, not in tapping order.
        picker->rowToggle(QStringLiteral("4403"));
        picker->rowToggle(QStringLiteral("4401"));
        fx->run(picker->_complete_makeChat());
        QCOMPARE(privateQueries(), 0);
        QVERIFY(*made);
        const RoomMainPtr room = (*made)->getRoomInfo();
        QCOMPARE(room->roomCode, QStringLiteral("0"));
        // A group conversation has private type "0", where the one-to-one rooms above have "3".
        QCOMPARE(room->privateType, QStringLiteral("0"));
        QCOMPARE(room->memberCodes, (QStringList{"4400", "4401", "4403"}));
    }

    // Only the shown rows are taken: a pick hidden by the search gives the dialog (the count still
    // shows it); three picks with one shown give a 1:1 with that one, the hidden marks kept.
    void createChatHiddenPicks() {
        auto made = std::make_shared<VopaChatDataPtr>();
        auto picker = createChat(made);
        // 4402 is 고학생, so the search for 남학생 hides this only pick and leaves no shown pick to
        // complete with.
        picker->rowToggle(QStringLiteral("4402"));
        picker->searchField()->setText(QStringLiteral("남학생"));
        fx->run(picker->_complete_makeChat());
        QVERIFY(vopa_test::waitUntil([] { return openAlert() != nullptr; }));
        QVERIFY(alertText(openAlert()).contains(api_chatDrive::kRoomNobodyText));
        QCOMPARE(picker->selectedCount(), 1);
        QCOMPARE(privateQueries(), 0);
        QVERIFY(!*made);
        // The alert is closed before the second half, so it can't be taken for an outcome of the
        // next completion.
        openAlert()->actionButtons().first()->click();

        // With the search cleared, two more picks bring the total to three. The same search then
        // leaves only 4403 shown among them, so the one-to-one path is taken instead of a group.
        picker->searchField()->clear();
        picker->rowToggle(QStringLiteral("4403"));
        picker->rowToggle(QStringLiteral("4404"));
        picker->searchField()->setText(QStringLiteral("남학생"));
        fx->run(picker->_complete_makeChat());
        QVERIFY(*made);
        QCOMPARE((*made)->getRoomInfo()->memberCodes, (QStringList{"4400", "4403"}));
        // Only the mark of the pick that was used is cleared. The hidden 4402 and 4404 stay
        // checked.
        QVERIFY(model()->getCheckState(QStringLiteral("4402")));
        QVERIFY(model()->getCheckState(QStringLiteral("4404")));
        QVERIFY(!model()->getCheckState(QStringLiteral("4403")));
    }

    // A private-room query that fails, or answers no record, opens nothing.
    void createChatQueryFails_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray("x");
        // An empty array is a valid answer but still counts as a failure. It must not be taken for
        // "no room yet", which would start a new conversation.
        QTest::newRow("no record") << 200 << QByteArray("[]");
    }
    void createChatQueryFails() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The fault is set before completion, so the picker's only private-room request meets it.
        fx->server.api().injectFault("/getprivateroom", {.status = status, .body = body});
        auto made = std::make_shared<VopaChatDataPtr>();
        auto picker = createChat(made);
        QSignalSpy routed(picker.get(), &VopaCreateChatView::routed);
        QSignalSpy finished(picker.get(), &VopaUserPickerBase::finished);
        picker->rowToggle(QStringLiteral("4403"));
        fx->run(picker->_complete_makeChat());
        QVERIFY(vopa_test::waitUntil([] { return openAlert() != nullptr; }));
        QVERIFY(alertText(openAlert()).contains(kCreateChatQueryFailedText));
        QVERIFY(!*made);
        QCOMPARE(routed.size(), 0);
        // The picker doesn't report itself finished after a failed query, and no conversation or
        // route is produced.
        QCOMPARE(finished.size(), 0);
    }

    // The invite picker never offers members, hands the picking order (hidden picks included) and
    // clears the marks before its callback.
    void inviteOrder_data() {
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // 4403 is tapped, then 4402, then 4403 again. The third tap removes it, so only 4402 is
        // left.
        QTest::newRow("B, A, un-pick B") << QStringList{"4403", "4402", "4403"} << "" << QStringList{"4402"};
        QTest::newRow("B then A") << QStringList{"4403", "4402"} << "" << QStringList{"4403", "4402"};
        // The search hides 4403, yet both codes are handed over. This differs from the create-chat
        // picker, which takes only shown picks.
        QTest::newRow("hidden by the search") << QStringList{"4403", "4402"} << "고학생" << QStringList{"4403", "4402"};
    }
    void inviteOrder() {
        QFETCH(QStringList, taps);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QStringList got;
        // Filled inside the callback, because only there can the order be seen: a check after the
        // run would pass even if the marks were cleared too late. These locals are captured by
        // reference, so they are declared before the picker.
        bool clearedFirst = false;
        auto invite = shown(std::make_unique<VopaChatInviteMembersView>(
            c().currentGroup, QStringList{"4400", "4401", "4409"}, [&](QStringList codes) -> QCoro::Task<void> {
                got = codes;
                clearedFirst = !model()->getCheckState(QStringLiteral("4402")) &&
                               !model()->getCheckState(QStringLiteral("4403"));
                co_return;
            }));
        // 4401 and 4409 are already members, so they must be missing from the candidates
        // themselves and not just be hidden.
        QVERIFY(!codesOf(invite->wholeUserData()).contains(QStringLiteral("4401")));
        QVERIFY(!codesOf(invite->wholeUserData()).contains(QStringLiteral("4409")));
        for (const QString& code : std::as_const(taps))
            invite->rowToggle(code);
        invite->searchField()->setText(search);
        QSignalSpy finished(invite.get(), &VopaUserPickerBase::finished);
        // The callback has run by the time this returns, so the captured values can be compared
        // directly.
        fx->run(invite->_complete_invitePersons());
        QCOMPARE(got, expected);
        QVERIFY(clearedFirst);
        QCOMPARE(finished.size(), 1);
    }

    // The generic picker: students, general users and the holders left out; the result in list
    // order; marks cleared after.
    void genericPicker() {
        UserList got;
        // User types "2" and "3" are excluded and 4401 is passed as a holder. With 4400 itself not
        // offered, 4409 is the only one left.
        auto pick = shown(std::make_unique<VopaPickUserView>(
            c().currentGroup, [&got](UserList users) { got = users; }, QStringList{"4401"}, QStringList{"2", "3"}));
        QCOMPARE(codesOf(pick->wholeUserData()), QStringList{"4409"});
        // Destroys the old picker first. A plain assignment would build the new one while the old
        // still lived, with both on the same shared marks.
        pick.reset();
        pick = shown(std::make_unique<VopaPickUserView>(
            c().currentGroup, [&got](UserList users) { got = users; }, QStringList{}, QStringList{"2", "3"}));
        QCOMPARE(codesOf(pick->wholeUserData()), (QStringList{"4401", "4409"}));
        // Tapped in the opposite order to the list. Both must come back as 4401, 4409, and the
        // search set afterwards must not narrow the result.
        pick->rowToggle(QStringLiteral("4409"));
        pick->rowToggle(QStringLiteral("4401"));
        pick->searchField()->setText(QStringLiteral("행정"));
        fx->run(pick->_completion());
        QCOMPARE(codesOf(got), (QStringList{"4401", "4409"}));
        QVERIFY(pick->selectedUserCodes().isEmpty());
        QVERIFY(!model()->getCheckState(QStringLiteral("4401")));
        QVERIFY(!model()->getCheckState(QStringLiteral("4409")));
    }

    // Grid of five to a row (11 make three rows), list of cards, folding keeps the header's count.
    void memberListRows() {
        // A stored room serves as a template. The fields that matter are overwritten below, and
        // code "0" makes it a room the server doesn't know.
        auto room = std::make_shared<RoomMain>(*RoomMain::fromJson(fx->server.store().table("rooms")[0]));
        room->roomCode = QStringLiteral("0");
        room->groupCode = kGroup;
        room->roomType = QStringLiteral("2");
        room->privateType = QStringLiteral("0");
        room->memberCodes = {"4400", "4401", "4402", "4403", "4404", "4405", "4406", "4407", "4408", "4409", "4411"};
        // Must follow the assignment of the member codes, since the member records shown by the
        // page are set up from them.
        room->memberSetupCompletion();
        auto chat = std::make_shared<VopaChatData>(kGroup, ChatMessageList{}, room, QStringLiteral("2"));
        VopaChatMemberList page(QStringLiteral("대화상대"), chat, true);
        page.resize(480, 800);
        page.show();
        QCOMPARE(page.shownMembers().size(), 11);
        QVERIFY(page.isGrid());
        // Eleven members at five to a row fill rows of 5, 5 and 1.
        QCOMPARE(page.rows()->count(), 3);
        page.rows()->layoutRows();
        // The last row holds the single leftover member, which must keep the normal cell width and
        // not stretch across the row.
        QWidget* last = page.rows()->builtRow(2);
        QVERIFY(last);
        QCOMPARE(last->findChildren<VopaTinyUserItem*>().size(), 1);
        // 480 times 0.19 is 91.2, cut to 91 by the cast. Five such cells take 95 percent of the
        // width.
        QCOMPARE(last->findChild<VopaTinyUserItem*>()->width(), int(480 * 0.19));
        page.clickViewChangeList();
        // As a list the same members take one row each.
        QCOMPARE(page.rows()->count(), 11);
        page.groupListHide();
        QCOMPARE(page.rows()->count(), 0);
        // Unfolds the list again, so that the search below starts from all eleven members.
        page.groupListShow();
        // Typing in a new room's search never asks the server and never empties it.
        page.seatchShow();
        page.searchField()->setText(QStringLiteral("보호자"));
        // The page applies its search with a delay, unlike the pickers, so the test waits for the
        // list to shrink before reading it.
        QVERIFY(vopa_test::waitUntil([&] { return page.shownMembers().size() < 11; }));
        QCOMPARE(codesOf(page.shownMembers()), (QStringList{"4405", "4406"}));
        QCOMPARE(fx->server.api().requestsTo(QStringLiteral("/getcodelistofroommember")).size(), 0);
        page.clearSearch();
        QCOMPARE(page.shownMembers().size(), 11);
    }

    // List-row badges as a staff viewer sees them.
    void memberBadges_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("badge");
        QTest::newRow("own row") << "4400" << "4400" << true;
        QTest::newRow("staff member") << "4400" << "4401" << false;
        // The badge depends on the relation and not on the user type: guardian 4405 has one, while
        // general user 4407, without relations, has none.
        QTest::newRow("guardian") << "4400" << "4405" << true;
        QTest::newRow("no relations") << "4400" << "4407" << false;
        QTest::newRow("related student, heart") << "4405" << "4402" << true;
        QTest::newRow("student seen by a student") << "4402" << "4403" << false;
    }
    void memberBadges() {
        QFETCH(QString, viewer);
        QFETCH(QString, member);
        QFETCH(bool, badge);
        signIn(viewer);
        // The chat comes from the rooms signIn() loaded, so each viewer in the table must be a
        // member of room 4502.
        VopaChatDataPtr chat = c().getChatDataByRoomCode(QStringLiteral("4502"));
        QVERIFY(chat);
        VopaChatMemberList page(QStringLiteral("대화상대"), chat, true);
        // The page is made very tall so that the rows of all members are built without scrolling.
        // builtRow() is checked for null below.
        page.resize(480, 2000);
        page.show();
        page.clickViewChangeList();
        page.rows()->layoutRows();
        // In list mode a member's index is also its row number. In the grid, where five share a
        // row, this lookup would pick the wrong one.
        const qsizetype index = codesOf(page.shownMembers()).indexOf(member);
        QVERIFY(index >= 0);
        QWidget* row = page.rows()->builtRow(int(index));
        QVERIFY(row);
        QCOMPARE(row->findChild<QWidget*>(QStringLiteral("memberListBadge")) != nullptr, badge);
    }

    // The refresh takes the server's codes, and keeps the known ones when the request fails or
    // answers no codes.
    void memberRefresh_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        const QStringList known{"4400", "4401"};
        // Status 0 means that no fault is injected, so the server answers from its own data.
        QTest::newRow("server codes") << 0 << QByteArray() << QStringList{"4400", "4401", "4402", "4403", "4404", "4405",
                                                                          "4406", "4407", "4408", "4409", "4410"};
        QTest::newRow("failure") << 500 << QByteArray("x") << known;
        QTest::newRow("empty answer") << 200 << QByteArray("[]") << known;
        QTest::newRow("no codes") << 200 << QByteArray(R"([{"membercodes":[]}])") << known;
    }
    void memberRefresh() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        VopaChatDataPtr chat = c().getChatDataByRoomCode(QStringLiteral("4502"));
        // The room is cut down to two members first, so a successful refresh visibly replaces them
        // and a failed one visibly keeps them.
        chat->getRoomInfo()->memberCodes = {"4400", "4401"};
        chat->getRoomInfo()->memberSetupCompletion();
        if (status)
            fx->server.api().injectFault("/getcodelistofroommember", {.status = status, .body = body});
        VopaChatMemberList page(QStringLiteral("대화상대"), chat, false);
        // The spy is attached after the constructor, so the signal has to come later from the
        // event loop. It is expected in the failing cases too, so it marks the end of a refresh
        // and not its success.
        QSignalSpy updated(&page, &VopaChatMemberList::membersUpdated);
        QVERIFY(updated.wait(5000));
        QCOMPARE(chat->getRoomInfo()->memberCodes, expected);
        // The server sends eleven codes and all are stored, but 4410 is retired and gets no row,
        // which leaves 10. With an injected answer the two known members stay.
        QCOMPARE(page.shownMembers().size(), qsizetype(status ? 2 : 10)); // the retired member is no member
    }

    // The server: a 1:1 room is found with the asker in either slot, and the member codes are
    // refused to a non-member.
    void serverRules() {
        HttpHelper http;
        // The asker and the other user are swapped compared with the picker tests. The server
        // still finds room 4500 and returns its slots as stored, with the "Y" of 4400 in the
        // second one.
        const QList<RoomMain> left = fx->run(http.getPrivateRoom(QStringLiteral("4401"), kGroup, QStringLiteral("4400")));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().roomCode, QStringLiteral("4500"));
        QCOMPARE(left.first().privateInformation.value("urdelyn1", ""), std::string("N"));
        QCOMPARE(left.first().privateInformation.value("urdelyn2", ""), std::string("Y"));
        // The request is made as 4400, who has left room 4500 and is refused, but is still in room
        // 4501 and gets the codes.
        QVERIFY(!fx->run(http.getCodesOfRoomMembersChecked(QStringLiteral("4500"))));
        QVERIFY(fx->run(http.getCodesOfRoomMembersChecked(QStringLiteral("4501"))));
    }

    // Renders: the three pickers with marks and a search, the member list as grid and list.
    void renders_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x960") << QSize(1280, 960);
        QTest::newRow("480x800") << QSize(480, 800);
    }
    void renders() {
        QFETCH(QSize, size);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        auto made = std::make_shared<VopaChatDataPtr>();
        {
            // Each picker lives in its own block and is closed at the end, so its marks are
            // cleared before the next one is drawn.
            auto picker = shown(std::make_unique<VopaCreateChatView>(c().currentGroup, VOPAROOMTYPE::personal,
                                                                     [](VopaChatDataPtr) -> QCoro::Task<void> { co_return; }),
                                size);
            picker->rowToggle(QStringLiteral("4405"));
            picker->rowToggle(QStringLiteral("4402"));
            picker->searchField()->setText(QStringLiteral("학생"));
            // Lets the pending paint and layout events run and then lays out the rows again, so
            // the image shows the filtered list.
            QCoreApplication::processEvents();
            picker->rows()->layoutRows();
            // An empty result means that the image could not be saved. The picture itself is not
            // compared with anything.
            QVERIFY(!vopa_test::saveGrab(picker.get(), QStringLiteral("create_chat_") + tag).isEmpty());
            picker->onClose();
        }
        {
            auto invite = shown(std::make_unique<VopaChatInviteMembersView>(
                                    c().currentGroup, QStringList{"4400", "4401"},
                                    [](QStringList) -> QCoro::Task<void> { co_return; }),
                                size);
            invite->rowToggle(QStringLiteral("4406"));
            invite->rowToggle(QStringLiteral("4407"));
            // A single initial is enough: it fits 문보호자 and 백일반, so both marked rows stay in the
            // picture.
            invite->searchField()->setText(QStringLiteral("ㅂ"));
            QCoreApplication::processEvents();
            invite->rows()->layoutRows();
            QVERIFY(!vopa_test::saveGrab(invite.get(), QStringLiteral("invite_") + tag).isEmpty());
            invite->onClose();
        }
        {
            auto pick = shown(std::make_unique<VopaPickUserView>(
                                  c().currentGroup, [](UserList) {}, QStringList{}, QStringList{"2", "3"}),
                              size);
            pick->rowToggle(QStringLiteral("4409"));
            pick->searchField()->setText(QStringLiteral("교무"));
            QCoreApplication::processEvents();
            pick->rows()->layoutRows();
            QVERIFY(!vopa_test::saveGrab(pick.get(), QStringLiteral("pick_user_") + tag).isEmpty());
            pick->onClose();
        }
        VopaChatDataPtr chat = c().getChatDataByRoomCode(QStringLiteral("4502"));
        VopaChatMemberList page(QStringLiteral("대화상대"), chat, true);
        page.resize(size);
        page.show();
        QCoreApplication::processEvents();
        page.rows()->layoutRows();
        QVERIFY(!vopa_test::saveGrab(&page, QStringLiteral("members_grid_") + tag).isEmpty());
        // The same page is reused for the list image, this time with the search field open.
        page.clickViewChangeList();
        page.seatchShow();
        QCoreApplication::processEvents();
        page.rows()->layoutRows();
        QVERIFY(!vopa_test::saveGrab(&page, QStringLiteral("members_list_") + tag).isEmpty());
    }

    // The pickers and the member list follow the window's width both ways: nothing lies past the
    // right edge after a resize, whichever width they were made at.
    void relayoutOnResize_data() { vopa_test::addResizeRows(); }
    void relayoutOnResize() {
        QFETCH(QList<int>, widths);
        // The tag becomes part of an image file name, so blanks are replaced.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        // Walks one page through all widths in turn without making it anew, so layout left over
        // from an earlier width would show up at the next one.
        const auto check = [&](QWidget* page, const QString& name) {
            for (const int w : widths) {
                page->resize(w, 800);
                // Gives the relayout time to run. Measuring straight after resize() could still
                // see the old geometry.
                QTest::qWait(30);
                // Returns a description of each widget that passes the page's right edge. These go
                // into the failure message together with the page's name and the width.
                const QStringList cut = vopa_test::pastRightEdge(page, page);
                QVERIFY2(cut.isEmpty(), qPrintable(name + QLatin1Char(' ') + QString::number(w) + QLatin1Char('\n') +
                                                   cut.join(u'\n')));
                vopa_test::saveGrab(page, QStringLiteral("resize_%1_%2_%3").arg(name, tag).arg(w));
            }
        };
        // Each page is made at the first width of the row, so the data decides whether it starts
        // wide or narrow.
        const QSize first(widths.first(), 800);
        {
            auto picker = shown(std::make_unique<VopaCreateChatView>(c().currentGroup, VOPAROOMTYPE::personal,
                                                                     [](VopaChatDataPtr) -> QCoro::Task<void> { co_return; }),
                                first);
            picker->rowToggle(QStringLiteral("4405"));
            check(picker.get(), QStringLiteral("create_chat"));
            picker->onClose();
        }
        {
            auto invite = shown(std::make_unique<VopaChatInviteMembersView>(
                                    c().currentGroup, QStringList{"4400", "4401"},
                                    [](QStringList) -> QCoro::Task<void> { co_return; }),
                                first);
            check(invite.get(), QStringLiteral("invite"));
            invite->onClose();
        }
        {
            auto pick = shown(std::make_unique<VopaPickUserView>(c().currentGroup, [](UserList) {}, QStringList{},
                                                                 QStringList{"2", "3"}),
                              first);
            check(pick.get(), QStringLiteral("pick_user"));
            pick->onClose();
        }
        VopaChatMemberList page(QStringLiteral("대화상대"), c().getChatDataByRoomCode(QStringLiteral("4502")), true);
        page.resize(first);
        page.show();
        QCoreApplication::processEvents();
        check(&page, QStringLiteral("members_grid"));
        page.clickViewChangeList();
        page.seatchShow();
        // The first round ends at the last width, so the page goes back to the starting width
        // before the list is put through the same sequence.
        page.resize(first);
        QCoreApplication::processEvents();
        check(&page, QStringLiteral("members_list"));
    }
};

// Supplies the program's main function. The .moc include after it is needed because the Q_OBJECT
// class is declared in a source file and not in a header.
VOPA_TEST_MAIN(TestVopaUserPickers)
#include "tst_view_vopa_user_pickers.moc"
