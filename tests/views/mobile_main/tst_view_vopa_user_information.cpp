/*
 * Tests the page that lists a user's linked people and open invitations, and the card on which an
 * invite code is saved or shared. The page tests fill the provider's state from the loopback
 * server's tables, open the page in a navigator, click its buttons and compare the requests sent
 * and the rows that follow. The text and naming helpers are called directly with data rows.
 * Server, settings and file host are set up once, whereas the server's data, the clock, the
 * navigator and the recorded calls start afresh for each test, and a fixed clock makes the
 * remaining minutes predictable.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/mobile_main/view_vopa_InviteCode_Share.h"
#include "views/mobile_main/view_vopa_setting_user_infomation.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using Json = nlohmann::ordered_json;

namespace {

// Gives an empty string for a key that is missing or holds something other than text, so a
// comparison fails normally instead of throwing. A JSON null reads as empty too, which is why the
// test for issuing a code looks at use_yn directly.
QString str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The save dialog answers with a fixed path; the share sheet records.
class FixedPathHost : public VopaRecordingFileHost {
public:
    // Holding no value means that the user cancelled the dialog.
    std::optional<QString> answer;
    // One "title | suggested name" entry for each dialog requested, in order.
    QStringList asked;
    // Finishes without suspending, so no real dialog opens and the caller gets its answer at once.
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName, QString) override {
        asked << title + QStringLiteral(" | ") + suggestedName;
        co_return answer;
    }
};

} // namespace

// The user information page, its rows and requests, and the invite-code card.
class TestVopaUserInformation : public QObject {
    Q_OBJECT

    vts::TestServer server;
    // A copy of the server's data taken right after the start. init() loads it back, because tests
    // cancel invitations, add codes and release links in the live store.
    Json pristine;
    std::unique_ptr<VopaNavigator> nav;
    // Installed by address, so it must outlive its installation; cleanupTestCase() uninstalls it
    // before this object goes away.
    FixedPathHost host;

    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }
    int requests(const char* path) { return int(server.api().requestsTo(QString::fromLatin1(path)).size()); }
    // Returns a pointer into the server's live table, so writing through it changes what the
    // server answers next. It is null when nothing matches, and it should be used at once, since
    // reloading or growing the table can leave it dangling.
    Json* user(const QString& group, const QString& code) {
        for (Json& u : server.store().table("users"))
            if (str(u, "groupcode") == group && str(u, "usercode") == code)
                return &u;
        return nullptr;
    }

    // Puts the provider into the signed-in state without a login request, by copying users and the
    // one group from the server's tables. Changes a test makes to those tables must come before
    // this call to be in the copy.
    void signIn(const QString& group, const QString& code) {
        // Must come first, since it would wipe whatever is set below.
        c().resetToInitialState();
        c().databaseHelper = &VopaDatabaseHelper::instance();
        c().isLoginState = true;
        c().isInitialLoading = false;
        c().userPool.clear();
        for (const Json& u : server.store().table("users"))
            c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        c().userGroups.clear();
        for (const Json& g : server.store().table("groups"))
            if (str(g, "groupcode") == group)
                c().userGroups.append(*GroupMain::fromJson(g));
        // Looks in the pool filled above, so the pool has to be complete before this line.
        c().currentUser = c().PickUserFromPool(group, code);
        QVERIFY(c().currentUser);
        // The loop above kept only the group asked for, so the first entry is that group; the
        // fixture must contain it.
        c().setCurrentGroupInfo(c().userGroups.first());
        c().deviceUuid = QStringLiteral("dev-uuid-40");
    }

    // Opens a page at the given window size and waits for its first update. Returns null if that
    // does not come in time, so callers check the result before using it.
    UserInformationSetting* openPage(QSize size = QSize(480, 800)) {
        auto* page = new UserInformationSetting;
        // Connected before the page is pushed; otherwise an update sent during the push would be
        // missed and the wait would run out.
        QSignalSpy updated(page, &UserInformationSetting::updated);
        nav->resize(size);
        nav->push(page);
        nav->show();
        if (!vopa_test::waitUntil([&] { return updated.size() > 0; }))
            return nullptr;
        return page;
    }

    // The rows come with the page's own reads, on a loaded machine after its first update.
    QWidget* firstRow(UserInformationSetting* page, const QString& kind) {
        // Stays null if no row turns up before the wait ends.
        QWidget* found = nullptr;
        vopa_test::waitUntil([&] {
            const QList<QWidget*> shown = rows(page, kind);
            found = shown.isEmpty() ? nullptr : shown.first();
            return found != nullptr;
        });
        return found;
    }
    // Collects the rows of one kind that are not hidden inside the page. isVisibleTo() looks only
    // at the chain up to the page, so the result does not depend on the window itself being on
    // screen.
    QList<QWidget*> rows(UserInformationSetting* page, const QString& kind) {
        QList<QWidget*> out;
        for (QWidget* w : page->findChildren<QWidget*>(kind))
            if (w->isVisibleTo(page))
                out << w;
        return out;
    }

private slots:
    // The server comes first because its ports are known only once it runs, and the settings are
    // built from them. The copy of its data is taken before a test can change it.
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        // The share text and the tag on the card are built from these two addresses, so
        // cardPicturesAndShare() depends on them.
        s.homeUrl = QStringLiteral("https://vopa.example");
        s.homeUrl2 = QStringLiteral("https://www.vopa.example");
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        pristine = server.store().data();
        VopaFileHost::install(&host);
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }

    void cleanupTestCase() {
        // Clears the global pointer while the host, a member of this object, still exists.
        VopaFileHost::install(nullptr);
        VopaClock::install(nullptr);
    }

    void init() {
        server.store().loadJson(pristine);
        // Tests count requests by path, so those of an earlier test must not remain in the list.
        server.api().clearRequests();
        // 18 minutes after the student's fixture code was issued.
        VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 12, 14), QTime(1, 28), Qt::UTC)));
        nav = std::make_unique<VopaNavigator>();
        // The global navigator has to follow the new object, because the previous one was
        // destroyed in cleanup().
        navigatorKey = nav.get();
        // Back to a cancelled dialog; a test that saves must set a path itself.
        host.answer.reset();
        host.asked.clear();
        host.sharedFiles.clear();
        host.sharedSubjects.clear();
        host.sharedFileTexts.clear();
    }

    void cleanup() {
        // Runs the event loop for a moment while the page still exists, so late replies arrive
        // before it is taken down.
        QTest::qWait(100);
        // The page goes before the state it displays is reset.
        nav.reset();
        c().resetToInitialState();
    }

    // Linked users, then open invitations, then a free slot while fewer than three are taken.
    void rowsTable_data() {
        // A free slot appears while linked users and open invitations together are below three. In
        // the first row 1 + 1 = 2 leaves room; in the second 2 + 1 = 3 does not.
        QTest::addColumn<QString>("usercode");
        QTest::addColumn<QStringList>("moreLinked");
        QTest::addColumn<int>("linked");
        QTest::addColumn<int>("open");
        QTest::addColumn<bool>("free");
        QTest::newRow("guardian and one code") << "4330" << QStringList() << 1 << 1 << true;
        QTest::newRow("two linked and one code") << "4330" << QStringList{"4333"} << 2 << 1 << false;
        QTest::newRow("none") << "4332" << QStringList() << 0 << 0 << true;
    }
    void rowsTable() {
        QFETCH(QString, usercode);
        QFETCH(QStringList, moreLinked);
        QFETCH(int, linked);
        QFETCH(int, open);
        QFETCH(bool, free);
        // The extra links go into the server's table before signIn() copies the users, so the
        // provider and the later requests see the same list.
        for (const QString& other : moreLinked)
            (*user(QStringLiteral("1816"), usercode))["relationusercodes"].push_back(other.toStdString());
        signIn(QStringLiteral("1816"), usercode);
        UserInformationSetting* page = openPage();
        QVERIFY(page);
        // The linked users and the invitations arrive by separate requests; the first update may
        // show only one of them.
        vopa_test::waitUntil([&] {
            return rows(page, QStringLiteral("linkedUserRow")).size() == linked &&
                   rows(page, QStringLiteral("invitationRow")).size() == open &&
                   rows(page, QStringLiteral("freeSlotRow")).size() == (free ? 1 : 0);
        });
        // The result of the wait is not checked on purpose of reporting: if it runs out, these
        // comparisons show the counts that were actually reached.
        QCOMPARE(rows(page, QStringLiteral("linkedUserRow")).size(), linked);
        QCOMPARE(rows(page, QStringLiteral("invitationRow")).size(), open);
        QCOMPARE(rows(page, QStringLiteral("freeSlotRow")).size(), free ? 1 : 0);
        QCOMPARE(page->showsFreeSlot(), free);
        QStringList titles;
        for (QWidget* row : rows(page, QStringLiteral("linkedUserRow")))
            titles << row->findChild<QLabel*>(QStringLiteral("rowTitle"))->text();
        if (linked) // by name, as the system names people
            QCOMPARE(titles, (moreLinked.isEmpty() ? QStringList{"한보호"} : QStringList{"서지안 2학년 담임", "한보호"}));
        if (open) {
            // The fixed clock stands 18 minutes after the code was issued, and 60 - 18 leaves 42.
            // The language follows the machine's time zone and not the Korean locale set earlier,
            // so both forms are accepted according to the zone.
            const QString hint = firstRow(page, QStringLiteral("invitationRow"))->findChild<QLabel*>(QStringLiteral("rowHint"))->text();
            QCOMPARE(hint, vopaLocalZoneName() == QLatin1String("KST") ? QStringLiteral("40000003 (42분 남음)")
                                                                       : QStringLiteral("40000003 (42 min remain..)"));
        }
        // Row names contain spaces, which become underscores in the picture's file name.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        vopa_test::saveGrab(nav.get(), QStringLiteral("user_information_480_") + name);
        nav->resize(1280, 960);
        vopa_test::saveGrab(nav.get(), QStringLiteral("user_information_1280_") + name);
    }

    // A code lasts 60 minutes, and reaching exactly 60 already counts as expired. Started minutes
    // are rounded up: an age of 59:30 leaves 30 seconds, shown as 1 minute. KST gives the Korean
    // text, while UTC and CET give the English one.
    void remainingTime_data() {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("61 min KST") << 61 * 60 << "KST" << "사용기간 만료";
        QTest::newRow("61 min UTC") << 61 * 60 << "UTC" << "Expired!";
        QTest::newRow("60 min KST") << 60 * 60 << "KST" << "사용기간 만료";
        QTest::newRow("59:30 KST") << 59 * 60 + 30 << "KST" << "12345678 (1분 남음)";
        QTest::newRow("59:30 CET") << 59 * 60 + 30 << "CET" << "12345678 (1 min remain..)";
        QTest::newRow("18 min KST") << 18 * 60 << "KST" << "12345678 (42분 남음)";
    }
    void remainingTime() {
        QFETCH(int, ageSeconds);
        QFETCH(QString, zone);
        QFETCH(QString, expected);
        // Counts back from the installed clock rather than the system time, so the age is exact to
        // the second and the rows at the limit cannot tip over.
        const QDateTime issued = VopaClock::instance().now().addSecs(-ageSeconds);
        QCOMPARE(vopaInvitationRemainText(QStringLiteral("12345678"), issued, zone), expected);
    }

    // The suffix by type and the smallest number from shown + 1 up that is not open already.
    void inviteNames_data() {
        QTest::addColumn<QString>("usertype");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QString>("expected");
        // The display name: a student's carries grade, class and number, staff their post.
        QTest::newRow("staff") << "1" << QStringList() << "한별 국어 의 가족1";
        QTest::newRow("student") << "2" << QStringList() << "한별 2-1-7 의 보호자1";
        QTest::newRow("general") << "3" << QStringList() << "한별 의 가족1";
        QTest::newRow("other") << "relation" << QStringList() << "한별 의 연계사용자1";
        // One invitation is open, so counting starts at 1 + 1 = 2, and that number is free.
        QTest::newRow("staff one open") << "1" << QStringList{"한별 국어 의 가족1"} << "한별 국어 의 가족2";
        // One invitation is open, but it holds number 2. Counting starts at 1 + 1 = 2, finds it
        // taken and moves on to 3; using the count alone would give the same name twice.
        QTest::newRow("after a cancel") << "2" << QStringList{"한별 2-1-7 의 보호자2"} << "한별 2-1-7 의 보호자3";
    }
    // Fills in grade, class, number and subject for all types, so the expected names also show
    // which of these a type leaves out: the general user's has none of them.
    void inviteNames() {
        QFETCH(QString, usertype);
        QFETCH(QStringList, open);
        QFETCH(QString, expected);
        User u;
        u.userName = QStringLiteral("한별");
        u.userType = usertype;
        u.usergrade = QStringLiteral("2");
        u.userclass = QStringLiteral("1");
        u.usernumber = QStringLiteral("7");
        u.subject = QStringLiteral("국어");
        // Removes the grade for the staff row, whose expected name carries the subject alone.
        if (usertype == QLatin1String("1"))
            u.usergrade.clear();
        QList<Json> invitations;
        for (const QString& name : open)
            invitations << Json{{"invitationname", name.toStdString()}};
        QCOMPARE(genInviteName(u, invitations), expected);
    }

    // Cancel sends the record by name with use_yn "N"; the row goes once the server drops it.
    void cancelSendsTheRecord() {
        signIn(QStringLiteral("1816"), QStringLiteral("4330"));
        UserInformationSetting* page = openPage();
        QVERIFY(page);
        // A new spy, created after the page's first update, so the wait below can end only on an
        // update that follows it.
        QSignalSpy updated(page, &UserInformationSetting::updated);
        QPushButton* cancel = firstRow(page, QStringLiteral("invitationRow"))->findChild<QPushButton*>(QStringLiteral("rowButton"));
        QCOMPARE(cancel->text(), QStringLiteral("취소"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return updated.size() > 0; }));
        const QList<vts::HttpRequest> sent = server.api().requestsTo(QStringLiteral("/setinvitecodeforrelationuser"));
        QCOMPARE(sent.size(), qsizetype(1));
        // The whole record is written out, including the fields sent empty. The invitation code is
        // one of those, so the name is what identifies the invitation.
        const Json expected = Json::parse(R"([{"resultcode":"","istempuser":"2","invitercode":"4330","usercode":"0",
            "groupcode":"1816","groupname":"새봄중학교","groupdesc":"초대 코드와 연계 사용자","groupadmin":"",
            "invitationcode":"","invitationname":"한별 2-1-7 의 보호자2","usergrade":"","userclass":"","usernumber":"",
            "userdept":"","userduty":"","subject":"","usertype":"3","userroom":"","use_yn":"N"}])");
        // Compares the serialized text. ordered_json keeps the order of the keys, so a field that
        // is moved, added or left out fails just like a wrong value.
        QCOMPARE(QString::fromStdString(sent.first().json.dump()), QString::fromStdString(expected.dump()));
        // The rows are rebuilt after the reload the cancel starts, which can come late on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(rows(page, QStringLiteral("invitationRow")).size(), 0, 20000);
        // One linked user and no invitation remain, which is below three, so the free slot must
        // still be there.
        QTRY_COMPARE_WITH_TIMEOUT(rows(page, QStringLiteral("freeSlotRow")).size(), 1, 20000);
    }

    // A double click issues one code; the card of the returned code opens.
    void inviteIssuesOnceAndOpensTheCard() {
        signIn(QStringLiteral("1816"), QStringLiteral("4330"));
        UserInformationSetting* page = openPage();
        QVERIFY(page);
        // Connected before the clicks, so the signal cannot come too early to be counted.
        QSignalSpy opened(page, &UserInformationSetting::cardOpened);
        QVERIFY(vopa_test::waitUntil([&] { return !rows(page, QStringLiteral("freeSlotRow")).isEmpty(); }));
        QPushButton* invite = firstRow(page, QStringLiteral("freeSlotRow"))->findChild<QPushButton*>(QStringLiteral("rowButton"));
        QTest::mouseClick(invite, Qt::LeftButton);
        // The second click follows with no wait for the first request's answer. The page has to
        // ignore it, or two codes would be issued.
        QTest::mouseClick(invite, Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return opened.size() == 1; }));
        // Leaves time for a second request to reach the server; counting at once could miss it.
        QTest::qWait(200);
        const QList<vts::HttpRequest> sent = server.api().requestsTo(QStringLiteral("/setinvitecodeforrelationuser"));
        QCOMPARE(sent.size(), qsizetype(1));
        const Json& record = sent.first().json.at(0);
        // The fixture already has one open invitation with number 2, so the next name gets 3, as
        // in the "after a cancel" row of inviteNames.
        QCOMPARE(str(record, "invitationname"), QStringLiteral("한별 2-1-7 의 보호자3"));
        // Issuing sends a JSON null here, where cancelling sends "N". str() would return an empty
        // string for null and hide the difference.
        QVERIFY(record["use_yn"].is_null());
        QCOMPARE(str(record, "istempuser"), QStringLiteral("2"));
        auto* card = qobject_cast<InviteCode_Share*>(nav->topPage());
        QVERIFY(card);
        const QString code = card->findChild<QLabel*>(QStringLiteral("inviteCardCode"))->text();
        QCOMPARE(code.size(), 8);
        // The new code is the last entry of the server's table, so the card must show what the
        // server returned and not a number made up on the page.
        QCOMPARE(code, str(server.store().table("invitecodes").back(), "invitationcode"));
        QCOMPARE(card->cardComment(), QStringLiteral("새봄중학교에서 한별 님이 보호자로 초대했습니다."));
        vopa_test::saveGrab(nav.get(), QStringLiteral("invite_card_480"));
    }

    // Release posts the removal and reloads.
    void releaseLinkedUser() {
        signIn(QStringLiteral("1816"), QStringLiteral("4330"));
        UserInformationSetting* page = openPage();
        QVERIFY(page);
        QSignalSpy updated(page, &UserInformationSetting::updated);
        QTest::mouseClick(firstRow(page, QStringLiteral("linkedUserRow"))->findChild<QPushButton*>(QStringLiteral("rowButton")),
                          Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return updated.size() > 0; }));
        // This request is form-encoded, so its fields are read with formValue() and not from a
        // JSON body. The signed-in user goes in usercode and the person being released in
        // othercode.
        const vts::HttpRequest r = server.api().requestsTo(QStringLiteral("/updaterelationusers")).first();
        QCOMPARE(r.formValue("groupcode"), QStringLiteral("1816"));
        QCOMPARE(r.formValue("usercode"), QStringLiteral("4330"));
        QCOMPARE(r.formValue("othercode"), QStringLiteral("4331"));
        // A link is stored with both people. Checking the other user's record shows that the
        // server removed that side too, and not just the one the page displays.
        QVERIFY((*user(QStringLiteral("1816"), QStringLiteral("4331")))["relationusercodes"] == Json::array());
    }

    void cardTexts_data() {
        // The help text and the line on the card both depend on the user type and are compared
        // character by character. Type 2 speaks of a guardian, types 1 and 3 of family. An unknown
        // type has a help text of its own but shares its card line with type 3.
        QTest::addColumn<QString>("usertype");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("line");
        QTest::newRow("staff") << "1"
                               << "가족으로 등록할 사용자에게 초대코드를 전달해주세요. 수락하면 한별 님의 프로필에 표시됩니다."
                               << "새봄중학교에서 한별 님이 가족로 초대했습니다.";
        QTest::newRow("student") << "2"
                                 << "보호자로 등록할 사용자에게 초대코드를 전달해주세요. 수락하면 새봄중학교 선생님이 한별 님의 "
                                    "프로필을 올려보기로 확인할 수 있습니다."
                                 << "새봄중학교에서 한별 님이 보호자로 초대했습니다.";
        QTest::newRow("general") << "3"
                                 << "가족으로 등록할 사용자에게 초대코드를 전달해주세요. 수락하면 새봄중학교 선생님이 한별 님의 "
                                    "프로필을 올려보기로 확인할 수 있습니다."
                                 << "새봄중학교에서 한별 님이 가족으로 초대했습니다.";
        QTest::newRow("other") << "relation" << "등록할 사용자에게 초대코드를 전달해주세요..."
                               << "새봄중학교에서 한별 님이 가족으로 초대했습니다.";
    }
    void cardTexts() {
        QFETCH(QString, usertype);
        QFETCH(QString, help);
        QFETCH(QString, line);
        GroupMain g;
        g.groupName = QStringLiteral("새봄중학교");
        User u;
        u.userName = QStringLiteral("한별");
        u.userType = usertype;
        // Built without a navigator or a request; the texts need just the group name, the user's
        // name and the type, so an empty code will do.
        InviteCode_Share card(g, InviteCode{}, u);
        QCOMPARE(card.helpComment(), help);
        QCOMPARE(card.cardComment(), line);
        // The accessor and the label are checked separately, since a correct text might still not
        // reach the screen.
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("inviteHelpComment"))->text(), help);
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("inviteCardComment"))->text(), line);
    }

    // The saved picture is the card alone at 1 x, the shared one at 4 x, with the invitation text.
    void cardPicturesAndShare() {
        GroupMain g;
        g.groupName = QStringLiteral("새봄중학교");
        User u;
        u.userName = QStringLiteral("한별");
        u.userType = QStringLiteral("2");
        InviteCode code;
        code.invitationcode = QStringLiteral("40001234");
        // Decomposed Hangul in the name: the file names come out composed.
        code.invitationname = QStringLiteral("한별 의 보호자1").normalized(QString::NormalizationForm_D);
        auto* card = new InviteCode_Share(g, code, u);
        nav->resize(480, 800);
        nav->push(card);
        nav->show();
        // The card gets its final size when the window is laid out, and that size is the measure
        // for both pictures.
        QVERIFY(QTest::qWaitForWindowExposed(nav.get()));
        vopa_test::saveGrab(nav.get(), QStringLiteral("invite_card_page_480"));
        // With a card of 400 x 300, for example, the saved picture must be 400 x 300 and the
        // shared one 1600 x 1200.
        const QSize cardSize = card->card()->size();
        QVERIFY(!cardSize.isEmpty());

        const QString target = QDir(vopa_test::sandboxDir()).filePath(QStringLiteral("saved_card.png"));
        // Has to be set before the click, because the dialog's answer is read while the save runs.
        host.answer = target;
        QTest::mouseClick(card->findChild<QToolButton*>(QStringLiteral("inviteSave")), Qt::LeftButton);
        // Both conditions are needed: the busy flag is also down before the save begins, and a
        // file can exist before it is completely written.
        QVERIFY(vopa_test::waitUntil([&] { return !card->saveBusy() && QFile::exists(target); }));
        // The suggested name joins a fixed prefix, the invitation name and the code with
        // underscores. The name is expected composed although it was set decomposed above.
        QCOMPARE(host.asked, QStringList{QStringLiteral("Please select an output file: | 초대코드_한별 의 보호자1_40001234.png")});
        QImage saved(target);
        QCOMPARE(saved.size(), cardSize);
        saved.save(vopa_test::outputDir() + QStringLiteral("/invite_card_saved_1x.png"));

        // A cancelled dialog writes nothing and leaves the button free.
        host.answer.reset();
        // Without removing the first picture, the check that a cancelled save writes nothing would
        // find the old file.
        QFile::remove(target);
        // Called directly and awaited, so the checks below run after the save has finished and
        // need no polling.
        QCoro::waitFor(card->saveInviteCode());
        QVERIFY(!QFile::exists(target));
        QVERIFY(!card->saveBusy());

        QCoro::waitFor(card->shareInviteCode());
        QVERIFY(!card->shareBusy());
        QCOMPARE(host.sharedFiles.size(), qsizetype(1));
        // The host records a shared file as "path | type"; the part before the separator is the
        // path, the rest is the type.
        const QString path = host.sharedFiles.first().section(QStringLiteral(" | "), 0, 0);
        QCOMPARE(host.sharedFiles.first().section(QStringLiteral(" | "), 1), QStringLiteral("image/png"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("temp_InviteCode_한별 의 보호자1_40001234.png"));
        QImage shared(path);
        QCOMPARE(shared.size(), cardSize * 4);
        shared.save(vopa_test::outputDir() + QStringLiteral("/invite_card_shared_4x.png"));
        QCOMPARE(host.sharedSubjects, QStringList{QStringLiteral("보파 초대장")});
        QCOMPARE(host.sharedFileTexts.first(),
                 QStringLiteral("학교 공동체 메신저 플랫폼 '보파'\n한별 님이 새봄중학교에 초대하였습니다.\n 초대코드:40001234"
                                "\n홈페이지: https://vopa.example 또는 https://www.vopa.example 을 이용주세요.\n감사합니다."));
        // The tag shows the first home address without its scheme, while the share text above
        // carries both addresses in full.
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("inviteCardTag"))->text(),
                 QStringLiteral("학교공동체를 위한 메신저 플랫폼 '보파'\nvopa.example"));
        // The shared picture is written under a temporary name and is still there after sharing,
        // so the test removes it.
        QFile::remove(path);
    }
};

VOPA_TEST_MAIN(TestVopaUserInformation)
#include "tst_view_vopa_user_information.moc"
