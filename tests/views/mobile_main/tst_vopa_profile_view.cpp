/*
 * Exercises the profile screen end to end with Qt Test, from pure layout and rule functions up to
 * HTTP requests and signal messages. The test server starts once, and the settings point at its
 * ports before the services are installed. Before each test row, init() rebuilds the shared
 * provider state, the user pool, the group, the signed-in user and a fresh window. A test then
 * builds a view or an action object on that state and waits for its coroutines. It checks the
 * view's state, the navigation events, and the requests and tasks the server recorded. The
 * provider and the socket service are singletons, so cleanup() must undo what a row left in them.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_phone_handoff.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "platform/vopa_phone_calls.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/mobile_main/view_vopa_userprofile.h"
#include "views/mobile_main/view_vopa_userprofile_view.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUuid>

// The profile view, its relation rows, action row and the conversation and call actions, against
// the loopback server and its signal server, signed in as a member of the profile school (1830).
namespace {

using Json = nlohmann::ordered_json;

// Blocks in a local event loop until the coroutine ends, so network replies and timers are still
// delivered while the test waits.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
// Taken for tasks without a result, because a non-template overload wins over the template on an
// equal match.
void run(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// Where the actions led, in order.
struct NavRecorder {
    // One text line per callback, compared literally by the tests, so a change of format here
    // means changing the expected strings as well.
    QStringList events;
    // The full arguments of each push, because the event text carries just two flags and some
    // tests go on to inspect the room.
    QList<VopaChatInterfaceArgs> pushed;
    // The callbacks hold a pointer to this recorder, so it must outlive any call made through
    // them.
    ProfileNavigation navigation() {
        ProfileNavigation n;
        n.pushChat = [this](VopaChatInterfaceArgs a) {
            pushed << a;
            // The flags print as 1 or 0, so a new chat that is not private gives "push new=1
            // private=0".
            events << QStringLiteral("push new=%1 private=%2").arg(a.isNew).arg(a.isPrivate);
        };
        n.closeProfile = [this] { events << QStringLiteral("close"); };
        // Awaits nothing, so the event is already recorded when the caller receives its task.
        n.moveToCIF = [this](QString payload, bool isPrivate) -> QCoro::Task<void> {
            events << QStringLiteral("route %1 %2").arg(payload).arg(isPrivate);
            co_return;
        };
        return n;
    }
};

// A phone that is available but refuses every permission. It notes each question in order, which
// lets callThroughHost() check both the sequence and that a call goes on after the refusals.
struct RecordingPhoneCalls : VopaPhoneCalls {
    QStringList asked;
    bool available() const override { return true; }
    QCoro::Task<QStringList> activeCallIds() override { co_return QStringList{}; }
    QCoro::Task<bool> endCall(QString) override { co_return false; }
    // Answering true, for denied, leads the call code on to requestPermission(), so both steps
    // show up in the list.
    QCoro::Task<bool> isPermissionDenied(VopaMediaPermission p) override {
        asked << (p == VopaMediaPermission::camera ? "camera" : "microphone");
        co_return true;
    }
    QCoro::Task<bool> requestPermission(VopaMediaPermission p) override {
        asked << (p == VopaMediaPermission::camera ? "request camera" : "request microphone");
        co_return false;
    }
    VopaCallEventSubscriptionPtr subscribeEvents(VopaCallEventHandler) override { return nullptr; }
};

// A call screen host with the request role: keeps the request and gives an entry of its own.
struct RecordingCallHost : VopaCallScreenHost {
    // Kept whole because the tests end a call themselves by running the stored onClose.
    QList<CallRequest> requests;
    // Becomes null by itself when the object is deleted, which is how callThroughHost() sees that
    // the entry was removed.
    QPointer<QObject> entry;
    void showAcceptScreen(QString, QString, std::optional<QString>, User, std::function<void()>) override {}
    void removeCallScreen() override {}
    void openNewPrivateRoom(VopaChatDataPtr) override {}
    void routeNotification(QString, QString) override {}
    void refreshGroupHome() override {}
    // The new object has no parent and this host never deletes it. Removing it is left to the
    // caller, and the test waits for that after onClose.
    QPointer<QObject> showRequestScreen(CallRequest request) override {
        requests << request;
        entry = new QObject;
        return entry;
    }
};

// Flattens the rows to one comparable string: code, caption and ":*" for a starred row, joined by
// "|". homeroom() also counts rows by splitting at "|", so a caption must not contain that
// character.
QString rowsText(const QList<ProfileRelationRow>& rows) {
    QStringList out;
    for (const ProfileRelationRow& r : rows)
        out << r.user->userCode + QLatin1Char(':') + r.caption + (r.star ? QStringLiteral(":*") : QString());
    return out.join(QLatin1Char('|'));
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, not just around every function, so rows
// of one table cannot build on each other.
class TestVopaProfileView : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // The same provider object that the tested code reads, so a change made here to the user, the
    // group or the room list needs no further passing on.
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // A copy of the server's users table as it was after the start. init() writes it back, so
    // whatever a row changes in the table ends with that row.
    Json seedUsers;
    // Parent of the views, sheets and overlays. Deleting it deletes them too, so tests do not
    // delete their views.
    std::unique_ptr<QWidget> window;

    // Returns a reference into the server's store, so assigning to the result, as init() does,
    // changes what the server answers with.
    Json& table(const char* name) { return server.store().table(name); }
    QList<vts::HttpRequest> requests(const char* path) { return server.api().requestsTo(QString::fromLatin1(path)); }

    // Picks the recorded signal messages whose connectionCode is "vts" and whose task has the
    // given code. The contains check has to come before the task is read, because operator[] on a
    // const JSON object must not be used with a missing key. The whole message is returned, since
    // block() also checks the receivers next to the task.
    QList<Json> tasks(const char* taskcode) {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", "") == "vts" && r.json.contains("task") &&
                r.json["task"].value("taskcode", "") == taskcode)
                out << r.json;
        return out;
    }

    // Looks the user up anew on each call, so a test sees changes made to the pool in between.
    // Callers dereference the result at once, so the code must belong to a seeded user of group
    // 1830.
    UserPtr pooled(const char* code) { return c.PickUserFromPool(QStringLiteral("1830"), QString::fromLatin1(code)); }

    // Sets the provider's user directly, without a login request. The QVERIFY leaves just this
    // helper when it fails: the row is marked as failed, but the calling test runs on.
    void signIn(const char* code) {
        c.currentUser = pooled(code);
        QVERIFY(c.currentUser && c.currentUser->userCode == QLatin1String(code));
    }

    // Builds a new value from the server's table on every call. Changes to c.currentGroup
    // therefore do not show up here, and callers may alter their result freely. Without a matching
    // entry the group comes back empty.
    GroupMain school() {
        for (const Json& g : table("groups"))
            if (g.value("groupcode", "") == "1830")
                return *GroupMain::fromJson(g);
        return {};
    }

    // Opens a view the size of the window, owned by the window. Sign in first if the viewer
    // matters, because the viewer is not an argument but the provider's current user.
    VopaProfileView* profile(const char* shown, ProfileItemWidgetType type = ProfileItemWidgetType::group_userprofile,
                             RoomMainPtr room = nullptr, std::optional<GroupMain> group = std::nullopt) {
        auto* v = new VopaProfileView(*pooled(shown), group.value_or(school()), room, type, {}, window.get());
        // The window has no layout, so the child would not take its size by itself.
        v->setGeometry(window->rect());
        // A child added to a window that is already visible stays hidden until it is shown
        // explicitly.
        v->show();
        return v;
    }

private slots:
    // The order counts: the ports are read from a started server, and the certificate file and the
    // settings are in place before the services come up, so nothing connects with other values.
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        // Taken before the first test, while the table is still as the server loaded it.
        seedUsers = table("users");
    }
    // Closes the signal connection while the server still exists, since the server is a member and
    // goes with the test object.
    void cleanupTestCase() { QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test end"))); }

    // The pool is filled before the group, because the group's members come from it, and before
    // signIn(), which looks the user up there. Clearing requests, faults and signal records at the
    // end lets tests count from zero, as saveProfile() does when it expects exactly one request.
    void init() {
        c.resetToInitialState();
        VopaDatabaseHelper::instance().resetDatabase();
        table("users") = seedUsers;
        c.userPool.clear();
        for (const Json& u : table("users"))
            c.userPool.append(std::make_shared<User>(*User::fromJson(u)));
        GroupMain g = school();
        // as_const keeps the range loop from detaching the list. The members appended here are the
        // pool's own shared objects, so a change to a pooled user is visible through the group
        // too.
        for (const UserPtr& u : std::as_const(c.userPool))
            if (u->groupCode == QLatin1String("1830"))
                g.groupMembers.append(u);
        // Two separate copies of the group. The call switch tests change currentGroup and leave
        // the entry in userGroups as it was.
        c.userGroups = {g};
        c.currentGroup = g;
        // The default viewer is 4203, whom the data rows treat as staff. Tests about another
        // viewer sign in again.
        signIn("4203");
        server.api().clearRequests();
        server.api().clearFaults();
        server.signal().clearRecords();
        window = std::make_unique<QWidget>();
        window->resize(480, 800);
        window->show();
    }
    // Runs after failed rows as well. Otherwise a call flag left set would suppress calls in the
    // next row, and the phone and host recorders, which are locals of callThroughHost(), would
    // stay installed after they are gone.
    void cleanup() {
        window.reset();
        VOPA_SOCKETSERVICE_INSTANCE().setIsCalling(false);
        VOPA_SOCKETSERVICE_INSTANCE().callOverlayEntry.clear();
        VopaCallScreenHost::install(nullptr);
        VopaPhoneCalls::install(nullptr);
    }

    // The action row by whose profile it is, where it was opened and the group's call switches.
    void actionRow_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("roomPrivate"); // "" without a room
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("teeth");
        QTest::addColumn<bool>("face");
        QTest::addColumn<QStringList>("keys");
        const int group = int(ProfileItemWidgetType::group_userprofile);
        const int chatlist = int(ProfileItemWidgetType::chatlist_userprofile);
        // The own profile shows neither chat nor calls, although both switches are on.
        QTest::newRow("own, in a 1:1 room") << "4203" << "3" << group << true << true << QStringList{"my_room", "edit"};
        QTest::newRow("other, no room") << "4202" << "" << group << true << true
                                        << QStringList{"chat", "voice_call", "video_call"};
        // Room type "0" counts as no 1:1 room, so chat stays, and switching off the video call
        // removes that button alone.
        QTest::newRow("other, public room") << "4202" << "0" << group << true << false << QStringList{"chat", "voice_call"};
        // In a 1:1 room the chat button is dropped. The next row opens the same room from the room
        // list and gets it back, so the place the profile was opened from outweighs the room.
        QTest::newRow("other, 1:1 room") << "4202" << "3" << group << true << true
                                         << QStringList{"voice_call", "video_call"};
        QTest::newRow("other, 1:1 room, room list") << "4202" << "3" << chatlist << false << true
                                                    << QStringList{"chat", "video_call"};
        QTest::newRow("other, calls off") << "4202" << "" << group << false << false << QStringList{"chat"};
    }
    void actionRow() {
        QFETCH(QString, shown);
        QFETCH(QString, roomPrivate);
        QFETCH(int, type);
        QFETCH(bool, teeth);
        QFETCH(bool, face);
        QFETCH(QStringList, keys);
        // The row takes no switches as arguments but finds them in the current group, so they must
        // be set before it is built.
        c.currentGroup.enable_teethTalk = teeth;
        c.currentGroup.enable_faceTalk = face;
        // Turns the room column into the flag for a 1:1 room: "" and "0" give false, "3" gives
        // true.
        ProfileFunctionsWidget row(*pooled(qPrintable(shown)), ProfileItemWidgetType(type),
                                   !roomPrivate.isEmpty() && roomPrivate != QLatin1String("0"), {});
        QCOMPARE(row.buttonKeys(), keys);
        // A call in progress dims the call buttons at the signal service's next notice.
        QCOMPARE(row.callOpacity(), 1.0);
        VOPA_SOCKETSERVICE_INSTANCE().setIsCalling(true);
        VOPA_SOCKETSERVICE_INSTANCE().notifyListeners();
        QCOMPARE(row.callOpacity(), kProfileCallDimmedOpacity);
    }

    // The relation row always offers the message, and the calls by the group's switches alone.
    void relationRowSwitches_data() {
        QTest::addColumn<bool>("teeth");
        QTest::addColumn<bool>("face");
        QTest::addColumn<QStringList>("icons");
        QTest::newRow("both off") << false << false << QStringList{"relationMessage"};
        QTest::newRow("voice only") << true << false << QStringList{"relationMessage", "relationTelephone"};
        QTest::newRow("both") << true << true << QStringList{"relationMessage", "relationTelephone", "relationVideo"};
    }
    // Compares the icons as a list, so their order counts too: message, telephone, video. A signal
    // service notice then dims the calls just as in the action row, in all three rows, even where
    // no call icon is expected.
    void relationRowSwitches() {
        QFETCH(bool, teeth);
        QFETCH(bool, face);
        QFETCH(QStringList, icons);
        c.currentGroup.enable_teethTalk = teeth;
        c.currentGroup.enable_faceTalk = face;
        UserRelationProfileWidget row({pooled("4202"), QStringLiteral("이학생 보호자"), QString(), false},
                                      ProfileItemWidgetType::group_userprofile, NavRecorder().navigation());
        QCOMPARE(row.iconNames(), icons);
        VOPA_SOCKETSERVICE_INSTANCE().setIsCalling(true);
        VOPA_SOCKETSERVICE_INSTANCE().notifyListeners();
        QCOMPARE(row.callOpacity(), kProfileCallDimmedOpacity);
    }

    // Menu and panel: the support account has neither, and sees no menu anywhere.
    void whoSeesWhat_data() {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("panel");
        QTest::newRow("own") << "4203" << "4203" << false << true;
        QTest::newRow("other") << "4203" << "4202" << true << true;
        // Code "1" is the support account. Looking at it hides both menu and panel, while looking
        // from it, in the next row, hides just the menu.
        QTest::newRow("support's profile") << "4203" << "1" << false << false;
        QTest::newRow("support viewing") << "1" << "4202" << false << true;
    }
    void whoSeesWhat() {
        QFETCH(QString, me);
        QFETCH(QString, shown);
        QFETCH(bool, menu);
        QFETCH(bool, panel);
        // The codes are set on copies, so the pool stays unchanged, and nothing but the code tells
        // one row from another.
        User viewer = *pooled("4203");
        viewer.userCode = me;
        User user = *pooled("4202");
        user.userCode = shown;
        QCOMPARE(profileMenuShown(user, viewer), menu);
        QCOMPARE(profilePanelShown(user, false), panel);
        // With true as second argument the panel is hidden in every row, including those that
        // expect it one line above.
        QCOMPARE(profilePanelShown(user, true), false);
    }

    // Who gets the homeroom-teacher row; unknown and own codes among the relations are left out.
    void homeroom_data() {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("rows");
        // The teacher row comes first, with a star and a fixed caption, followed by the student's
        // relations.
        QTest::newRow("staff views a student") << "4203" << "4201" << "4200:담임 선생님:*|4202:이학생 보호자";
        QTest::newRow("another student") << "4204" << "4201" << "4202:이학생 보호자";
        QTest::newRow("the student's own") << "4201" << "4201" << "4200:담임 선생님:*|4202:이학생 보호자";
        // The teacher 4200 does not see a row for herself, so the guardian is left. The next row
        // is the mirror case: guardian 4202 drops out and the teacher stays.
        QTest::newRow("the homeroom teacher") << "4200" << "4201" << "4202:이학생 보호자";
        QTest::newRow("the guardian") << "4202" << "4201" << "4200:담임 선생님:*";
        // When the teacher is already a relation, there is one row and not two. It keeps the
        // relation's own caption instead of the fixed one, and the star.
        QTest::newRow("teacher among the relations") << "4203" << "4204" << "4200:2학년 3반 담임입니다:*";
        QTest::newRow("not a student") << "4203" << "4202" << "4201:축구를 좋아해요";
    }
    void homeroom() {
        QFETCH(QString, me);
        QFETCH(QString, shown);
        QFETCH(QString, rows);
        signIn(qPrintable(me));
        QCOMPARE(rowsText(profileRelationRows(*pooled(qPrintable(shown)), c.signedInUser())), rows);
        // The view lays one 80-px row per entry.
        VopaProfileView* v = profile(qPrintable(shown));
        // Two expected entries split into two parts, so two widgets and 160 px. An empty string
        // would still split into one part, so this count holds only for rows that expect at least
        // one relation.
        QCOMPARE(v->findChildren<UserRelationProfileWidget*>().size(), rows.split('|').size());
        QCOMPARE(v->state().rowsHeight(), 80.0 * rows.split('|').size());
    }

    // The panel's position on every build.
    void panelBuild() {
        ProfilePanel p;
        // The first build leaves the panel at the bottom edge, 800, out of sight. The second build
        // with the same sizes brings it to its rest, 800 - 96 = 704.
        profilePanelBuild(p, 800, 96);
        QCOMPARE(p.top, 800.0);
        QCOMPARE(p.base, 800.0);
        profilePanelBuild(p, 800, 96);
        QCOMPARE(p.top, 704.0);
        QCOMPARE(p.base, 704.0);
        p.top = 600; // raised, then the screen grows: the panel keeps its distance from the rest
        // The panel was raised by 704 - 600 = 104. The new rest is 900 - 96 = 804, so the top
        // becomes 804 - 104 = 700.
        profilePanelBuild(p, 900, 96);
        QCOMPARE(p.base, 804.0);
        QCOMPARE(p.top, 700.0);
    }

    // One drag update at a time, from the panel's rest at 704 with two rows (160 px).
    void panelDrag_data() {
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("bothWays");
        QTest::addColumn<double>("expectedTop");
        QTest::addColumn<bool>("close");
        QTest::newRow("pulled up") << 704.0 << -50.0 << true << 654.0 << false;
        QTest::newRow("up ignored") << 704.0 << -50.0 << false << 704.0 << false;
        // The sum would be 304, but the raise ends at 464, which is 240 px above the rest.
        QTest::newRow("raise limit") << 704.0 << -400.0 << true << 464.0 << false;
        // A quick downward move at rest asks to close and leaves the position alone. With 5
        // instead of 30, in the next row, neither happens.
        QTest::newRow("flick at rest closes") << 704.0 << 30.0 << true << 704.0 << true;
        QTest::newRow("slow drag at rest") << 704.0 << 5.0 << true << 704.0 << false;
        // The same 30 px does not close a raised panel but just lowers it, 500 + 30 = 530.
        QTest::newRow("flick while raised") << 500.0 << 30.0 << true << 530.0 << false;
        // The sum is 660, and 44 px from the rest is near enough to jump to 704.
        QTest::newRow("snaps back near the rest") << 640.0 << 20.0 << true << 704.0 << false;
    }
    void panelDrag() {
        QFETCH(double, top);
        QFETCH(double, dy);
        QFETCH(bool, bothWays);
        QFETCH(double, expectedTop);
        QFETCH(bool, close);
        ProfilePanel p{top, 704};
        // The row's dy fills both movement arguments, so these rows do not tell the two apart.
        const ProfileDragOutcome out = profilePanelDrag(p, dy, dy, 160, bothWays, 1.0);
        QCOMPARE(p.top, expectedTop);
        QCOMPARE(out.close, close);
    }
    void panelDragBothWays() {
        // Staff viewing a student with relations, the student's own: both ways; another student viewing: down only.
        QVERIFY(profile("4201")->state().panelMovesBothWays());
        signIn("4204");
        QVERIFY(!profile("4201")->state().panelMovesBothWays());
        signIn("4201");
        QVERIFY(profile("4201")->state().panelMovesBothWays());
        // Same student and same viewer as one line above, so the profile type alone makes the
        // difference.
        QVERIFY(!profile("4201", ProfileItemWidgetType::home_userprofile)->state().panelMovesBothWays());
    }

    // The edit rules and the change record saved at the server, with UPDATE_USERINFO to the group.
    void saveProfile_data() {
        QTest::addColumn<QString>("me");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("groupcode");
        QTest::addColumn<bool>("nameField");
        QTest::addColumn<QStringList>("keys");
        // Json keeps insertion order and the test compares key lists, so the order of the record
        // is fixed too: these five first, then username if it may be edited, then userdesc.
        const QStringList base{"editor", "groupcode", "usercode", "message", "usermodifytime"};
        // Staff cannot edit their name inside the group, so the record must not carry a username
        // at all. From the group home, with group code "0", the next row allows it.
        QTest::newRow("staff in the group") << "4203" << int(ProfileItemWidgetType::group_userprofile) << "1830" << false
                                            << (base + QStringList{"userdesc"});
        QTest::newRow("staff from the group home") << "4203" << int(ProfileItemWidgetType::home_userprofile) << "0" << true
                                                   << (base + QStringList{"username", "userdesc"});
        QTest::newRow("guardian in the group") << "4202" << int(ProfileItemWidgetType::group_userprofile) << "1830" << true
                                               << (base + QStringList{"username", "userdesc"});
    }
    void saveProfile() {
        QFETCH(QString, me);
        QFETCH(int, type);
        QFETCH(QString, groupcode);
        QFETCH(bool, nameField);
        QFETCH(QStringList, keys);
        signIn(qPrintable(me));
        GroupMain g = school();
        // Alters the copy from school(), so neither the server's table nor the provider's group
        // changes. The record is expected to carry the code of the group given to the view.
        g.groupCode = groupcode;
        VopaProfileView* v = profile(qPrintable(me), ProfileItemWidgetType(type), nullptr, g);
        v->startEditing();
        QVERIFY(v->state().editing);
        auto* name = v->findChild<QLineEdit*>(QStringLiteral("profileNameField"));
        QCOMPARE(bool(name), nameField);
        // Exactly one of the two is present: the name field, or the notice in its place.
        QCOMPARE(bool(v->findChild<QWidget*>(QStringLiteral("profileNameNotice"))), !nameField);
        if (name) {
            // The field cuts the text at its maximum length even when it is set by code, so the
            // 21st character is lost here and must be missing from the saved name below.
            name->setText(QStringLiteral("가나다라마바사아자차카타파하가나다라마바사")); // 21 characters
            QCOMPARE(name->text().size(), 20);
        }
        v->findChild<QPlainTextEdit*>(QStringLiteral("profileStatusField"))->setPlainText(QStringLiteral("새 상태"));
        QCOMPARE(run(v->save()), ProfileSaveResult::saved);
        QVERIFY(!v->state().editing);
        const QList<vts::HttpRequest> sent = requests("/updateuserinformation");
        QCOMPARE(sent.size(), 1);
        // The change record travels as JSON text inside one form field, so it needs a parse of its
        // own.
        const Json record = Json::parse(sent.first().formValue("userinfo").toStdString());
        QStringList got;
        for (auto it = record.begin(); it != record.end(); ++it)
            got << QString::fromStdString(it.key());
        QCOMPARE(got, keys);
        QVERIFY(record["editor"] == Json(me.toStdString()));
        QVERIFY(record["groupcode"] == Json(groupcode.toStdString()));
        QVERIFY(record["message"] == Json("modify userProfile infomation"));
        // Checks the form of the time, with six digits after the second, because the value depends
        // on the clock. modifyTime() checks the digits themselves.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6}$"))
                    .match(QString::fromStdString(record["usermodifytime"].get<std::string>()))
                    .hasMatch());
        QVERIFY(record["userdesc"] == Json("새 상태"));
        if (nameField)
            QVERIFY(record["username"] == Json("가나다라마바사아자차카타파하가나다라마바"));
        // The task arrives over the signal connection and not with the HTTP reply, so it may come
        // after save() has returned and has to be polled for.
        QVERIFY(vopa_test::waitUntil([&] { return !tasks("UPDATE_USERINFO").isEmpty(); }));
    }

    void modifyTime() {
        // QDateTime holds milliseconds, so 123 is filled up to the six digits 123000.
        const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
        QCOMPARE(profileModifyTime(t), QStringLiteral("2024-03-05 14:07:09.123000"));
    }

    // An emptied name: the dialog, editing goes on, nothing is sent.
    void emptyName() {
        signIn("4202");
        VopaProfileView* v = profile("4202");
        QStringList alerts;
        v->setAlertHook([&](QString title, QString text) { alerts << title + "|" + text; });
        v->startEditing();
        v->findChild<QLineEdit*>(QStringLiteral("profileNameField"))->setText(QString());
        QCOMPARE(run(v->save()), ProfileSaveResult::emptyName);
        // The comparison with a one-element list also proves that the dialog came once.
        QCOMPARE(alerts, QStringList{getLocalizedLabel(QStringLiteral("caution_wait_label")) + "|이름은 한 자 이상 입력해 주세요."});
        QVERIFY(v->state().editing);
        // A refused save must not leave the view busy, since editing goes on.
        QVERIFY(!v->state().busy);
        QVERIFY(requests("/updateuserinformation").isEmpty());
    }

    // A picked picture is uploaded as "user"; a failed upload sends no picture key, keeps the old
    // picture and says so, while the texts are still saved. An unanswered save keeps editing open.
    void pictureUpload_data() {
        QTest::addColumn<bool>("uploadFails");
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("uploaded") << false << false;
        QTest::newRow("upload failed") << true << false;
        QTest::newRow("save not answered") << false << true;
    }
    void pictureUpload() {
        QFETCH(bool, uploadFails);
        QFETCH(bool, saveFails);
        // A real image is written, because the upload needs a file it can read at the picked path.
        const QString file = vopa_test::sandboxDir() + QStringLiteral("/picked.png");
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QVERIFY(img.save(file));
        VopaProfileView* v = profile("4203");
        const QString oldPicture = v->state().user.userimage;
        QStringList alerts;
        v->setAlertHook([&](QString, QString text) { alerts << text; });
        // Answers in place of the file dialog. The path is captured by value, so the picker does
        // not depend on the local variable.
        v->setImagePicker([file]() -> QCoro::Task<std::optional<QString>> { co_return file; });
        v->startEditing();
        run(v->pickProfileImage());
        QCOMPARE(v->state().pickedPicture.value_or(QString()), file);
        // Picking keeps the texts of the editors as the edited ones.
        QCOMPARE(v->state().editedStatus.value_or("?"), v->state().statusText);
        // The faults are set after picking and before saving, so they can hit nothing but the
        // requests of save().
        if (uploadFails)
            server.api().injectFault(QStringLiteral("/upload_content"), vts::HttpFault{0, 500, "{}"});
        if (saveFails)
            server.api().injectFault(QStringLiteral("/updateuserinformation"), vts::HttpFault{0, 500, "{}"});
        const ProfileSaveResult result = run(v->save());
        // A 500 for the upload still ends as saved, while a 500 for the record itself is reported
        // as notAnswered.
        QCOMPARE(result, saveFails ? ProfileSaveResult::notAnswered : ProfileSaveResult::saved);
        QCOMPARE(v->state().editing, saveFails);
        QCOMPARE(alerts.size(), uploadFails || saveFails ? 1 : 0);
        const QList<vts::HttpRequest> uploads = requests("/upload_content");
        QCOMPARE(uploads.size(), 1);
        // This record is also there in the row where the save fails, because the server notes the
        // request before the fault answers it. That row still carries the picture key, as its
        // upload went through.
        const Json record = Json::parse(requests("/updateuserinformation").last().formValue("userinfo").toStdString());
        QCOMPARE(record.contains("userimage"), !uploadFails);
        QVERIFY(record.contains("userdesc"));
        if (uploadFails)
            QCOMPARE(v->state().user.userimage, oldPicture);
        else if (!saveFails)
            QVERIFY(v->state().user.userimage.contains(QStringLiteral("type=user&code=")));
    }

    void placeholderCannotEdit() {
        // Replaces the signed-in user and not the shown one: the profile is still that of 4203,
        // and it is the viewer who is refused.
        c.currentUser = std::make_shared<User>(User::placeholder());
        VopaProfileView* v = profile("4203");
        QStringList alerts;
        v->setAlertHook([&](QString title, QString) { alerts << title; });
        v->startEditing();
        QCOMPARE(alerts, QStringList{getLocalizedLabel(QStringLiteral("caution_wait_label"))});
        QVERIFY(!v->state().editing);
    }

    // Blocking and unblocking: the request, both sides' pool lists, USER_BLOCK to the two users and
    // UPDATE_USERINFO. A refused block changes nothing and sends nothing.
    void block() {
        // Four stages on one view: block, unblock, a refused block, then proof that nothing more
        // was sent. Each stage starts from the pool state the one before it left.
        VopaProfileView* v = profile("4202");
        QVERIFY(!v->shownUserBlocked());
        // toggleBlock() is the same call in both directions. The current state decides, so the
        // first call sends "insert" and the second "remove".
        QVERIFY(run(v->toggleBlock()));
        const vts::HttpRequest r = requests("/setuserblock").first();
        QCOMPARE(r.formValue("method"), QStringLiteral("insert"));
        QCOMPARE(r.formValue("groupcode"), QStringLiteral("1830"));
        QCOMPARE(r.formValue("usercode"), QStringLiteral("4203"));
        QCOMPARE(r.formValue("othercode"), QStringLiteral("4202"));
        QVERIFY(v->shownUserBlocked());
        // Both pool entries must change: 4203 lists whom he blocked, and 4202 lists by whom she is
        // blocked.
        QCOMPARE(pooled("4203")->blockedUserCodes, QStringList{"4202"});
        QCOMPARE(pooled("4202")->blockersUserCodes, QStringList{"4203"});
        QVERIFY(vopa_test::waitUntil([&] { return tasks("USER_BLOCK").size() == 1 && !tasks("UPDATE_USERINFO").isEmpty(); }));
        const Json task = tasks("USER_BLOCK").first();
        // Compared as text, so the order of the keys counts as well as their values.
        QVERIFY(task["task"]["data"].dump() == Json::parse(R"({"method":"ADD","blocker_usercode":"4203","blocked_usercode":"4202"})").dump());
        QVERIFY(task["recievers"] == Json::parse(R"(["4202","4203"])"));

        QVERIFY(run(v->toggleBlock()));
        QCOMPARE(requests("/setuserblock").last().formValue("method"), QStringLiteral("remove"));
        QVERIFY(!v->shownUserBlocked());
        QVERIFY(pooled("4202")->blockersUserCodes.isEmpty());
        QVERIFY(vopa_test::waitUntil([&] { return tasks("USER_BLOCK").size() == 2; }));
        QVERIFY(tasks("USER_BLOCK").last()["task"]["data"]["method"] == Json("REMOVE"));

        // Set after the unblock, so the refused request is a new block, and the user has to stay
        // unblocked.
        server.api().injectFault(QStringLiteral("/setuserblock"), vts::HttpFault{0, 500, "{}"});
        QStringList alerts;
        v->setAlertHook([&](QString, QString text) { alerts << text; });
        QVERIFY(!run(v->toggleBlock()));
        QVERIFY(!v->shownUserBlocked());
        QCOMPARE(alerts.size(), 1);
        // The absence of a message cannot be polled for, so a short wait gives a wrongly sent task
        // time to arrive before the count is checked.
        QTest::qWait(100);
        QCOMPARE(tasks("USER_BLOCK").size(), 2);
    }

    // The sheet offers "block" or "unblock" by the pool, and cancel.
    void blockSheet() {
        VopaProfileView* v = profile("4202");
        v->openBlockSheet();
        // The sheet is searched for under the window and not under the view.
        auto* action = window->findChild<QPushButton*>(QStringLiteral("profileBlockAction"));
        QVERIFY(action);
        QCOMPARE(action->text(), getLocalizedLabel(QStringLiteral("block")));
        // Gives the sheet time to settle before the picture is taken.
        QTest::qWait(450);
        vopa_test::saveGrab(window.get(), QStringLiteral("profile_block_sheet_480x800"));
        // The click starts the request without waiting for it, so the result is polled from the
        // blocked state.
        action->click();
        QVERIFY(vopa_test::waitUntil([&] { return v->shownUserBlocked(); }));
    }

    // The group code of the room request by caller.
    void privateRoomRequest_data() {
        QTest::addColumn<int>("caller");
        QTest::addColumn<QString>("groupcode");
        QTest::newRow("profile view: the other's group") << int(ProfileActionCaller::profileView) << "1001";
        QTest::newRow("relation row: mine") << int(ProfileActionCaller::relationRow) << "1830";
    }
    void privateRoomRequest() {
        QFETCH(int, caller);
        QFETCH(QString, groupcode);
        NavRecorder nav;
        VopaProfileActions actions(ProfileActionCaller(caller), ProfileItemWidgetType::group_userprofile, window.get(),
                                   nav.navigation());
        // A copy with a foreign group code. With the pooled user both sides would be in 1830, and
        // the two callers could not be told apart.
        User other = *pooled("4202");
        other.groupCode = QStringLiteral("1001");
        run(actions.onTapConversation(other));
        const vts::HttpRequest r = requests("/getprivateroom").first();
        QCOMPARE(r.formValue("usercode"), QStringLiteral("4203"));
        QCOMPARE(r.formValue("otherusercode"), QStringLiteral("4202"));
        QCOMPARE(r.formValue("groupcode"), groupcode);
        // The group code in the payload follows the request, while room 4250 comes from the
        // server's answer. The final 0 says that the room is not private.
        QCOMPARE(nav.events, QStringList{"route {\"click_action\":\"\",\"groupCode\":\"" + groupcode +
                                         "\",\"roomCode\":\"4250\",\"msgType\":\"instant\",\"msgCode\":\"\",\"pageRoute\":\"\","
                                         "\"analytics_label\":\"\"} 0"});
    }

    // The 1:1 conversation: prepared when there is none or the first user left; routed otherwise.
    void oneToOne_data() {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no room yet") << "4205" << "push new=1 private=0";
        // It matters who left: the room is prepared again when the first user did, and routed to
        // as usual when it was the second.
        QTest::newRow("first user left") << "4201" << "push new=1 private=0";
        QTest::newRow("second user left") << "4204" << "route";
        QTest::newRow("existing") << "4202" << "route";
    }
    void oneToOne() {
        QFETCH(QString, other);
        QFETCH(QString, expected);
        NavRecorder nav;
        VopaProfileActions actions(ProfileActionCaller::profileView, ProfileItemWidgetType::group_userprofile,
                                   window.get(), nav.navigation());
        run(actions.setupPrivateConversation(*pooled(qPrintable(other))));
        QCOMPARE(nav.events.size(), 1);
        QVERIFY2(nav.events.first().startsWith(expected), qPrintable(nav.events.first()));
        // The routed rows end here, as there is no prepared room to look into.
        if (nav.pushed.isEmpty())
            return;
        const RoomMainPtr room = nav.pushed.first().chatData->roomInfo;
        QCOMPARE(room->roomType, QStringLiteral("2"));
        QCOMPARE(room->privateType, QStringLiteral("3"));
        if (other == QLatin1String("4205")) {
            // A room that does not exist yet has the code "0" and takes the viewer's group. The
            // room its first user left, in the other branch, keeps its own code 4251.
            QCOMPARE(room->roomCode, QStringLiteral("0"));
            QCOMPARE(room->groupCode, QStringLiteral("1830"));
            QVERIFY(room->privateInformation.dump() == std::string(R"({"usercode1":"4203","usercode2":"4205"})"));
            QStringList members;
            for (const UserPtr& u : nav.pushed.first().chatData->roomInfo->members)
                members << u->userCode;
            // Sorted because the order of the members is not part of what is checked.
            members.sort();
            QCOMPARE(members, (QStringList{"4203", "4205"}));
        } else {
            QCOMPARE(room->roomCode, QStringLiteral("4251"));
            QVERIFY(room->privateInformation.value("urdelyn1", "") == std::string("Y"));
        }
    }

    // An empty reply opens nothing.
    void emptyPrivateRoomReply() {
        NavRecorder nav;
        VopaProfileActions actions(ProfileActionCaller::profileView, ProfileItemWidgetType::group_userprofile,
                                   window.get(), nav.navigation());
        // A successful answer with an empty list, so this is not the failed request case: the
        // status is 200 and there is just no room in it.
        server.api().injectFault(QStringLiteral("/getprivateroom"), vts::HttpFault{0, 200, "[]"});
        run(actions.setupPrivateConversation(*pooled("4202")));
        QVERIFY(nav.events.isEmpty());
    }

    // The own room: prepared over the open profile, routed after closing it, or from the room list.
    void ownRoom_data() {
        QTest::addColumn<QString>("me");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QStringList>("events");
        const int group = int(ProfileItemWidgetType::group_userprofile);
        const int home = int(ProfileItemWidgetType::home_userprofile);
        // A new room is pushed without a close event, while the next row, with an existing room,
        // closes the profile first and then routes.
        QTest::newRow("none yet") << "4205" << group << false << QStringList{"push new=1 private=1"};
        QTest::newRow("existing") << "4203" << group << false
                                  << QStringList{"close", "route {\"click_action\":\"\",\"groupCode\":\"1830\",\"roomCode\":"
                                                          "\"4253\",\"msgType\":\"instant\",\"msgCode\":\"\",\"pageRoute\":"
                                                          "\"\",\"analytics_label\":\"\"} 1"};
        QTest::newRow("group home, listed") << "4203" << home << true << QStringList{"close", "push new=0 private=1"};
        // From the group home a room missing from the list leads nowhere, although the request for
        // it is still sent, as the test checks in every row.
        QTest::newRow("group home, not listed") << "4203" << home << false << QStringList{};
    }
    void ownRoom() {
        QFETCH(QString, me);
        QFETCH(int, type);
        QFETCH(bool, listed);
        QFETCH(QStringList, events);
        signIn(qPrintable(me));
        // Puts the room under the code 4253, the one the "existing" row is routed to, with private
        // type "0".
        if (listed) {
            auto room = std::make_shared<RoomMain>();
            room->roomCode = QStringLiteral("4253");
            room->privateType = QStringLiteral("0");
            c.personalChatData = {std::make_shared<VopaChatData>(QStringLiteral("1830"), ChatMessageList{}, room)};
        }
        NavRecorder nav;
        VopaProfileActions actions(ProfileActionCaller::profileView, ProfileItemWidgetType(type), window.get(),
                                   nav.navigation());
        run(actions.onTapConversation(*pooled(qPrintable(me))));
        // The tapped user is the viewer, and the request then leaves the other user empty instead
        // of repeating the own code.
        QCOMPARE(requests("/getprivateroom").first().formValue("otherusercode"), QString());
        QCOMPARE(nav.events, events);
        // Holds for both kinds of push. The listed room went in with type "0" and must come out as
        // "1".
        if (!nav.pushed.isEmpty())
            QCOMPARE(nav.pushed.first().chatData->roomInfo->privateType, QStringLiteral("1"));
    }

    // A call through a host with the request role: permissions, the request, the slot, one close,
    // then the conversation. During a call nothing starts.
    void callThroughHost() {
        RecordingPhoneCalls phone;
        VopaPhoneCalls::install(&phone);
        RecordingCallHost host;
        VopaCallScreenHost::install(&host);
        NavRecorder nav;
        VopaProfileActions actions(ProfileActionCaller::profileView, ProfileItemWidgetType::group_userprofile,
                                   window.get(), nav.navigation());
        VOPA_SOCKETSERVICE_PROVIDER& service = VOPA_SOCKETSERVICE_INSTANCE();
        // While a call is running, the tap must return before it asks for a permission or shows a
        // screen.
        service.setIsCalling(true);
        run(actions.onTapFaceTalk(*pooled("4202")));
        QVERIFY(host.requests.isEmpty());
        QVERIFY(phone.asked.isEmpty());
        service.setIsCalling(false);

        // Not waited for here, because the task stays open until the call screen closes, and the
        // test has to close it.
        auto call = actions.onTapFaceTalk(*pooled("4202"));
        QVERIFY(vopa_test::waitUntil([&] { return !host.requests.isEmpty(); }));
        // Camera first, then microphone, each checked and then requested. All are refused, and the
        // request screen still appears.
        QCOMPARE(phone.asked, (QStringList{"camera", "request camera", "microphone", "request microphone"}));
        const VopaCallScreenHost::CallRequest r = host.requests.first();
        QCOMPARE(r.calltype, QStringLiteral("facetalk"));
        QCOMPARE(r.sessionId, QStringLiteral("4202"));
        QCOMPARE(r.peer.userCode, QStringLiteral("4202"));
        // Each call gets a random UUID. Its value cannot be predicted, so the version is checked
        // instead.
        QCOMPARE(QUuid::fromString(r.calluuid).version(), QUuid::Random);
        QCOMPARE(service.callOverlayEntry.data(), host.entry.data());
        QTest::qWait(50);
        QVERIFY(nav.events.isEmpty()); // waits for the screen to close
        // Closing twice must act once: the count below allows a single conversation event. The
        // request was copied from the host's list, so its callback can be run again.
        r.onClose();
        r.onClose();
        QCoro::waitFor(std::move(call));
        QVERIFY(!service.callOverlayEntry);
        // The entry may be deleted a little after the slot is cleared, so its end is polled for.
        QVERIFY(vopa_test::waitUntil([&] { return !host.entry; }));
        QCOMPARE(nav.events.size(), 1);
        QVERIFY(nav.events.first().startsWith(QStringLiteral("route {\"click_action\":\"\",\"groupCode\":\"1830\",\"roomCode\":\"4250\"")));
        // A voice call from the profile view asks for no permission on the desktop.
        phone.asked.clear();
        auto voice = actions.onTapTeethTalk(*pooled("4202"));
        QVERIFY(vopa_test::waitUntil([&] { return host.requests.size() == 2; }));
        QCOMPARE(host.requests.last().calltype, QStringLiteral("teethtalk"));
        QVERIFY(phone.asked.isEmpty());
        // The call has to be closed and waited for before the test returns, because the phone, the
        // host and the recorder it uses are locals.
        host.requests.last().onClose();
        QCoro::waitFor(std::move(voice));
    }

    // Without a request screen of the host the plain overlay stands in; its close button ends the call.
    void defaultCallOverlay() {
        NavRecorder nav;
        VopaProfileActions actions(ProfileActionCaller::relationRow, ProfileItemWidgetType::group_userprofile,
                                   window.get(), nav.navigation());
        // No host is installed in this test, which is what brings up the plain overlay.
        auto call = actions.onTapTeethTalk(*pooled("4205"));
        QWidget* overlay = nullptr;
        // The lambda stores the found widget as it checks for it, so the overlay pointer is set
        // once the wait succeeds.
        QVERIFY(vopa_test::waitUntil([&] { return (overlay = window->findChild<QWidget*>(QStringLiteral("PhoneScreen"))); }));
        QCOMPARE(VOPA_SOCKETSERVICE_INSTANCE().callOverlayEntry.data(), overlay);
        vopa_test::saveGrab(window.get(), QStringLiteral("profile_call_overlay_480x800"));
        overlay->findChild<QPushButton*>(QStringLiteral("callScreenClose"))->click();
        QCoro::waitFor(std::move(call));
        QVERIFY(vopa_test::waitUntil([&] { return !window->findChild<QWidget*>(QStringLiteral("PhoneScreen")); }));
        // There is no room with 4205 yet, so the conversation after the call is a newly prepared
        // one, as in oneToOne().
        QCOMPARE(nav.events, QStringList{"push new=1 private=0"});
    }

    // The tile keeps its first status text.
    void tileKeepsStatus() {
        User u = *pooled("4202");
        ProfileItemWidget tile(u, QString(), {});
        // Changes the user after the tile was built. The tile must still show the text it started
        // with.
        u.userdesc = QStringLiteral("바뀐 상태");
        QCOMPARE(tile.shownStatus(), QStringLiteral("이학생 보호자"));
    }

    // The screens, looked at.
    void renders_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x960") << QSize(1280, 960);
        QTest::newRow("480x800") << QSize(480, 800);
    }
    void renders() {
        QFETCH(QSize, size);
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        window->resize(size);
        // Opens the real dialog for one user, saves a picture and closes the dialog again. No
        // pixels are compared, so the checks cover opening and closing while the pictures are for
        // the eye. A failed check leaves the lambda alone, and the next shot still runs.
        const auto shot = [&](const char* shown, const QString& name, RoomMainPtr room = nullptr, bool edit = false) {
            User u = *pooled(shown);
            // The support account is made by the provider and replaces the pooled copy.
            if (QLatin1String(shown) == QLatin1String("1")) {
                u = VOPA_INTERFACE_PROVIDER::supportAccount(QStringLiteral("1830"));
            }
            QPointer<VopaGeneralDialog> d = openUserProfileDialog(window.get(), school(), room, std::make_shared<User>(u));
            QVERIFY(d);
            auto* v = d->findChild<VopaProfileView*>();
            if (edit)
                v->startEditing();
            QTest::qWait(500);
            vopa_test::saveGrab(window.get(), QStringLiteral("profile_") + name + suffix);
            d->closeDialog();
            // The dialog pointer clears itself on deletion. Waiting for that keeps the old dialog
            // out of the next picture.
            QVERIFY(vopa_test::waitUntil([&] { return !d; }));
        };
        shot("4203", QStringLiteral("own"));
        shot("4203", QStringLiteral("own_editing"), nullptr, true);
        shot("4202", QStringLiteral("other"));
        auto room = std::make_shared<RoomMain>();
        room->roomCode = QStringLiteral("4250");
        room->privateType = QStringLiteral("3");
        // Same user as in the "other" picture, but inside a 1:1 room, where the action row has no
        // chat button.
        shot("4202", QStringLiteral("one_to_one_room"), room);
        shot("1", QStringLiteral("support"));
        shot("4201", QStringLiteral("student_with_teacher"));
    }
};

// The .moc include after it is needed because the class with Q_OBJECT is defined in a source file
// and not in a header.
VOPA_TEST_MAIN(TestVopaProfileView)
#include "tst_vopa_profile_view.moc"
