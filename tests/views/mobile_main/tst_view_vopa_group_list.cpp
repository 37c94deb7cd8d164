/*
 * Runs the group list screen, its state object and its sorting, width and tab helpers under Qt
 * Test against a test server that the tests can read and edit directly. Before each test row
 * init() starts a new fixture, installs fakes for dialogs, shares and incoming content, fills the
 * central singleton from the server's tables and connects. A test then either pushes a real view
 * through openList() or drives a bare VopaGroupListViewState without a window. Outcomes are read
 * from the visible widgets, the requests and signal records the server kept, the fakes' counters
 * and the debug log. The singleton and the installed fakes are process-wide, so cleanup() takes
 * them down in a fixed order, views first and the fixture last.
 */
#include "support/shell_records.h"
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_general_dialog.h"
#include "views/mobile_main/view_vopa_userprofile.h"
#include "views/mobile_main/view_vopa_userprofile_view.h"

#include "platform/vopa_phone_calls.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_send_files.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_list_headers.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_incoming_content.h"
#include "platform/vopa_phone_calls.h"
#include "platform/vopa_tls.h"
#include "views/SocialLogin/simplelogin_approve_screen.h"
#include "views/mobile_main/view_vopa_group_card.h"
#include "views/mobile_main/view_vopa_group_list.h"
#include "vopa_group_home.h"

#include <QCoroTimer>
#include <QDialog>
#include <QLabel>

using Json = nlohmann::ordered_json;
using namespace shell_records;

namespace {

// A dialog that stays open until the test closes it.
class HeldDialogs : public VopaSendDialogs {
public:
    // One string per dialog in the form "title | text | action", so a single comparison covers all
    // three parts and the list size is the number of dialogs requested.
    QStringList shown;
    // True from the request until a test, or cleanup(), sets it to false; that is the only way the
    // waiting coroutine ends.
    bool open = false;
    // The text is recorded before the first suspension, so a test sees the dialog as soon as it is
    // asked for, while the caller stays suspended as it would behind a real dialog.
    QCoro::Task<void> showMessage(QString title, QString text, QString action) override {
        shown << title + QStringLiteral(" | ") + text + QStringLiteral(" | ") + action;
        open = true;
        // Polls through the event loop instead of blocking, so the test goes on running on the
        // same thread; the caller resumes about 5 ms after open is cleared.
        while (open)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    void setClipboardText(const QString&) override {}
};

// The share screen: records what it was opened for and closes at once without a choice.
class RecordingShareHost : public api_chatDrive::VopaShareScreenHost {
public:
    // Counts openings only; init() sets it back to 0 because the host object outlives each test.
    int opened = 0;
    // Neither argument is looked at. A test that wants to know what was shared reads
    // lastShareKey() or sharedFiles() from the list's state.
    QCoro::Task<std::optional<api_chatDrive::VopaShareChoice>> pushShareScreen(bool, std::optional<ChatMessage>) override {
        ++opened;
        co_return std::nullopt;
    }
};

// A missing key and a value that is not a string both give a null QString. A record with the
// number 1001 under "groupcode" therefore does not match the string "1001".
QString str(const Json& j, const char* key) {
    // Uses find() because operator[] on a const Json must not be called with a key that is absent.
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Json is an ordered_json, so the keys come back in the order they were written or parsed.
// Comparing the result with a list therefore checks the field order too, not just the set of
// fields.
QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

VopaChatDataPtr chatOf(const QString& group, const QString& roomcode, const QStringList& codes, bool deleted = false,
                       const QString& type = QStringLiteral("1")) {
    // The room and its messages share the room code. An empty codes list is valid and gives a room
    // without messages, which the ordering table uses.
    RoomMainPtr r = room(roomcode, group, type, deleted);
    ChatMessageList messages;
    for (const QString& code : codes)
        messages.append(message(code, roomcode, QStringLiteral("2003")));
    auto chat = std::make_shared<VopaChatData>(group, messages, r, type);
    return chat;
}

} // namespace

// One object serves the whole run. The fakes are plain members that survive from test to test and
// need resetting by hand, while fx and nav are rebuilt by init() for each row.
class TestVopaGroupList : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    // Handed out as a raw pointer through platform() and setInstance(). Its launch link, launch
    // media and reset counter would leak into the next test if init() did not clear them.
    VopaFakeIncomingContent incoming;
    std::unique_ptr<VopaNavigator> nav;
    HeldDialogs dialogs;
    RecordingShareHost shareHost;
    // init() does not reset its counters, so a test that compares subscriptions sets the count to
    // 0 first.
    VopaFakePhoneCalls phoneCalls;

    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }
    // Valid only between init() and cleanup(), because it dereferences fx.
    VOPA_SOCKETSERVICE_PROVIDER& service() { return *fx->service; }

    // Collects raw pointers into the fixture and the fakes, so each view or state built from it
    // must be gone before cleanup() resets fx. With desktop true the list takes no links, shares
    // or phone-call events; tests for those pass false.
    VopaGroupListPlatform platform(bool desktop = true) {
        VopaGroupListPlatform p;
        p.service = fx->service.get();
        p.lifecycle = &fx->lifecycle;
        p.connectivity = &fx->connectivity;
        p.incoming = &incoming;
        p.phoneCalls = &phoneCalls;
        p.desktop = desktop;
        return p;
    }

    // The list as the home shows it: on the main window's navigator, at the given size.
    VopaGroupListView* openList(QSize size = QSize(390, 844), bool desktop = true) {
        auto* view = new VopaGroupListView(platform(desktop));
        // The size is set before the push so that the view's first build already meets the width
        // under test.
        nav->resize(size);
        nav->push(view);
        nav->show();
        return view;
    }

    // The total since the fixture's server started, start-up requests included. Tests take the
    // number before an action and look for growth instead of comparing with a fixed count.
    int fetches() { return int(fx->server.api().requestsTo("/getchat2Gzip").size()); }
    // Picks the "vsc" records the server received for one group code. After clearRecords() on the
    // signal server, a size of 1 means exactly one such record since that moment.
    QList<Json> presence(const QString& groupcode) {
        QList<Json> out;
        for (const vts::SignalRecord& r : fx->received("vsc"))
            if (str(r.json, "groupcode") == groupcode)
                out << r.json;
        return out;
    }
    // Uses isVisibleTo(), so widgets on a covered page or hidden by a rebuild are left out, while
    // a card that is merely scrolled out of view still counts. The counts the tests wait for
    // depend on this.
    template <typename T> QList<T*> shown() {
        QList<T*> out;
        for (T* w : nav->findChildren<T*>())
            if (w->isVisibleTo(nav.get()))
                out << w;
        return out;
    }

    // The central state as a signed-in 2001 holds it: the groups the server lists for the user, and
    // one chat per room of those groups with its messages.
    void seedCentral() {
        // The singleton is process-wide, so it starts from its initial state before anything is
        // filled in.
        c().resetToInitialState();
        c().isLoginState = true;
        // While this flag is set update_GroupWidgetList() refuses to rebuild, so it has to be off
        // for the cards to appear.
        c().isInitialLoading = false;
        c().userPool.clear();
        for (const Json& u : fx->server.store().table("users"))
            c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        // A user has one row in "users" for each group joined, so the rows with usercode 2001 name
        // the groups of the signed-in user. Both the group loop and the room loop below filter by
        // this list.
        QStringList mine;
        for (const Json& u : fx->server.store().table("users"))
            if (str(u, "usercode") == QLatin1String("2001"))
                mine << str(u, "groupcode");
        c().userGroups.clear();
        // The order of the server's table becomes the central order. Cards with equal sort keys
        // fall back to it, and refreshMerge() expects it to stay as it is.
        for (const Json& g : fx->server.store().table("groups"))
            if (mine.contains(str(g, "groupcode")))
                c().userGroups.append(*GroupMain::fromJson(g));
        // Looks in the pool filled above, so it has to come after that loop. The next line
        // dereferences the result, which means the server's data must hold user 2001 in group
        // 1001.
        c().currentUser = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2001"));
        c().accountUser = *c().currentUser;
        c().deviceUuid = QStringLiteral("dev-uuid-1");
        c().preferences = fx->prefs;
        c().chatMessages.clear();
        for (const Json& r : fx->server.store().table("rooms")) {
            // Rooms of groups the user has not joined add neither chats nor messages.
            if (!mine.contains(str(r, "groupcode")))
                continue;
            auto rm = std::make_shared<RoomMain>(*RoomMain::fromJson(r));
            ChatMessageList messages;
            for (const Json& m : fx->server.store().table("messages"))
                if (str(m, "roomcode") == rm->roomCode) {
                    // The same shared message object goes into the room's list and into the
                    // central list, so a change made through one is seen through the other.
                    auto cm = std::make_shared<ChatMessage>(*ChatMessage::fromJson(m));
                    messages.append(cm);
                    c().chatMessages.append(cm);
                }
            auto chat = std::make_shared<VopaChatData>(rm->groupCode, messages, rm, rm->roomType);
            // Type "1" goes to the public chats and every other type to the personal ones.
            if (rm->roomType == QLatin1String("1"))
                c().addChatDataInPublic(chat, false);
            else
                c().addChatDataInPersonal(chat, false);
        }
    }

private slots:
    void initTestCase() {
        installVopaCentralServices();
        // Set once for the whole run, so the cached locale does not depend on the machine the
        // tests run on.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }

    // Qt Test calls this before each test function and again for each data row. The order matters:
    // the server must run before its tables are read, and the central state must be full before a
    // view is built from it.
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        // Comes after the server has started and before connectToServer(), so that the test
        // server's own certificate authority is known when the connection is made.
        VopaTls::install(vts::TestServer::caFile());
        api_chatDrive::setSignalService(fx->service.get());
        VopaIncomingContent::setInstance(&incoming);
        VopaSendDialogs::install(&dialogs);
        api_chatDrive::VopaShareScreenHost::install(&shareHost);
        // A launch link or launch share left by an earlier test would otherwise be picked up by
        // the next list that starts as a phone.
        incoming.launchLink.reset();
        incoming.launchMedia.clear();
        incoming.resets = 0;
        dialogs.shown.clear();
        dialogs.open = false;
        shareHost.opened = 0;
        // Reads the server's tables and the fixture's preferences, so it needs the started
        // fixture.
        seedCentral();
        nav = std::make_unique<VopaNavigator>();
        // Code that navigates through the global key reaches this test's window from here on.
        navigatorKey = nav.get();
        // Replaces the share wait with 10, so the share tests do not depend on the application's
        // own value.
        VopaTiming::setOverride(QStringLiteral("grouplist.shareWait"), 10);
        QVERIFY(fx->run(service().connectToServer(QStringLiteral("test"))));
        // Waits for the server's side as well: the client's connect call can finish before the
        // server counts it, and the tests rely on one registered client.
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.signal().clients().size() == 1; }));
    }
    // Views go first, then the installed fakes, then the central state, and the fixture last. The
    // views hold the raw pointers from platform(), so turning this order round would leave them
    // pointing at destroyed objects.
    void cleanup() {
        // Ends a showMessage() that is still waiting; the pause below gives its 5 ms poll time to
        // notice.
        dialogs.open = false;
        // The requests the list started are answered before the server goes.
        QTest::qWait(250);
        nav.reset();
        // Gives work that the views left in the event loop a chance to finish while the service
        // and the fakes still exist.
        QTest::qWait(250);
        api_chatDrive::VopaShareScreenHost::install(nullptr);
        VopaSendDialogs::install(nullptr);
        VopaIncomingContent::setInstance(nullptr);
        api_chatDrive::setSignalService(nullptr);
        // Done before fx goes, since seedCentral() gave the central state the fixture's
        // preferences.
        c().resetToInitialState();
        fx.reset();
    }

    // Newest activity first by the largest numeric last-message code of live rooms; equal keys keep
    // the central order; group "0" never shows.
    void orderingTable_data() {
        // The order of this list is the central order, which decides between groups with equal
        // keys.
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("rooms"); // "group:room:code,code[:deleted]"
        QTest::addColumn<QStringList>("expected");
        // The keys are A = 10, B = 40 as the larger of 30 and 40, and C = 20, which gives B, C, A.
        QTest::newRow("by newest message") << QStringList{"A", "B", "C"}
                                           << QStringList{"A:1:10", "B:2:30,40", "C:3:20"}
                                           << QStringList{"B", "C", "A"};
        // A takes 99 from its second room and so beats B's 50, although A's first room holds only
        // 5.
        QTest::newRow("largest room wins") << QStringList{"A", "B"} << QStringList{"A:1:5", "A:2:99", "B:3:50"}
                                           << QStringList{"A", "B"};
        // A has no room and B has a room without messages, so both count as 0. They follow C with
        // its 7 and keep their central order, A before B.
        QTest::newRow("no messages keep order, last") << QStringList{"A", "B", "C"} << QStringList{"B:1:", "C:2:7"}
                                                      << QStringList{"C", "A", "B"};
        QTest::newRow("temporary code counts 0") << QStringList{"A", "B"}
                                                 << QStringList{"A:1:temporary_code_77", "B:2:3"}
                                                 << QStringList{"B", "A"};
        // The 900 lies in a deleted room and is skipped, which leaves A at 0 behind B's 3.
        QTest::newRow("deleted room ignored") << QStringList{"A", "B"} << QStringList{"A:1:900:deleted", "B:2:3"}
                                              << QStringList{"B", "A"};
        // With 500 the group "0" would come first if it were only sorted and not removed.
        QTest::newRow("group 0 dropped") << QStringList{"0", "A"} << QStringList{"0:1:500"} << QStringList{"A"};
    }
    void orderingTable() {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, rooms);
        QFETCH(QStringList, expected);
        QList<GroupMain> list;
        for (const QString& g : groups)
            list << group(g, g);
        QList<VopaChatDataPtr> chats;
        for (const QString& row : rooms) {
            const QStringList p = row.split(':');
            // SkipEmptyParts turns "B:1:" into no messages instead of one message with an empty
            // code. value(3) gives an empty string for a row without the fourth part, where p[3]
            // would be out of range.
            chats << chatOf(p[0], p[1], p[2].split(',', Qt::SkipEmptyParts), p.value(3) == "deleted");
        }
        QStringList got;
        for (const GroupMain& g : vopaOrderGroupCards(list, chats))
            got << g.groupCode;
        QCOMPARE(got, expected);
    }

    void widthTable_data() {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("e");
        // With two columns the result is (w - 42) / 2 + (w - 392) / 2. For 390 that is 174 - 1 =
        // 173, and for 360 in the next row 159 - 16 = 143.
        QTest::newRow("390") << 390.0 << 173.0;
        QTest::newRow("360") << 360.0 << 143.0;
        // 548 / 3 is about 182.67. The division is written out so that the expected value keeps
        // its full precision instead of being rounded by hand.
        QTest::newRow("600, three columns") << 600.0 << (600.0 - 52.0) / 3.0;
        QTest::newRow("1280, six columns") << 1280.0 << (1280.0 - 67.0) / 6.0;
        QTest::newRow("100, at least two") << 100.0 << (100.0 - 42.0) / 2.0 + (100.0 - 10 - 32 - 350) / 2.0;
    }
    void widthTable() {
        QFETCH(double, w);
        QFETCH(double, e);
        // QCOMPARE compares doubles with a small relative tolerance, so the last bits of a
        // division do not decide the result.
        QCOMPARE(vopaGroupCardNominalWidth(w), e);
    }

    // Index 1 is expected in a single case: a room is given, it is of type "2" and the group has
    // public rooms. A missing room, a type "1" room or a group without public rooms all give 0.
    void tabTable_data() {
        QTest::addColumn<bool>("roomGiven");
        QTest::addColumn<int>("publicRooms");
        QTest::addColumn<QString>("roomType");
        QTest::addColumn<int>("tab");
        QTest::newRow("no room") << false << 3 << "" << 0;
        QTest::newRow("personal room, public rooms") << true << 2 << "2" << 1;
        QTest::newRow("personal room, no public rooms") << true << 0 << "2" << 0;
        QTest::newRow("public room") << true << 2 << "1" << 0;
    }
    void tabTable() {
        QFETCH(bool, roomGiven);
        QFETCH(int, publicRooms);
        QFETCH(QString, roomType);
        QFETCH(int, tab);
        QCOMPARE(vopaGroupHomeInitialTab(roomGiven, publicRooms, roomType), tab);
    }

    // The cards are rebuilt only while the list is in front, or inside a group's room list.
    void markerGating_data() {
        // The marker is the "groupcode" field of the service's client state record and tells which
        // screen is in front. The roomcode column narrows it down inside a group.
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("roomcode");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("rebuilt");
        QTest::addColumn<QString>("markerAfter");
        QTest::newRow("grouplist") << "grouplist" << "" << true << true << "grouplist";
        // Both "0" and an empty marker are not just accepted but rewritten to "grouplist" in the
        // record, which the last column checks.
        QTest::newRow("0 reads as grouplist") << "0" << "" << true << true << "grouplist";
        QTest::newRow("empty reads as grouplist") << "" << "" << true << true << "grouplist";
        QTest::newRow("a group in front") << "1001" << "" << true << false << "1001";
        QTest::newRow("a group's room list") << "1001" << "public_chatlist" << true << true << "1001";
        // Signed out, the cards are rebuilt whatever the marker says, and the marker keeps its
        // value.
        QTest::newRow("signed out") << "setting_screen" << "" << false << true << "setting_screen";
    }
    void markerGating() {
        QFETCH(QString, marker);
        QFETCH(QString, roomcode);
        QFETCH(bool, signedIn);
        QFETCH(bool, rebuilt);
        QFETCH(QString, markerAfter);
        // A bare state with neither initState() nor a screen, so the return value depends only on
        // the flags and the marker set below.
        VopaGroupListViewState s(platform());
        c().isLoginState = signedIn;
        service().clientStateRecord()["groupcode"] = marker.toStdString();
        service().clientStateRecord()["roomcode"] = roomcode.toStdString();
        QCOMPARE(s.update_GroupWidgetList(), rebuilt);
        QCOMPARE(str(service().clientStateRecord(), "groupcode"), markerAfter);
        // While the central state loads, the last list stays whatever the marker says.
        c().isInitialLoading = true;
        // This marker would allow a rebuild by itself, so a false result can only come from the
        // loading flag.
        service().clientStateRecord()["groupcode"] = "grouplist";
        QVERIFY(!s.update_GroupWidgetList());
    }

    // The own-profile card opens the signed-in user's profile from the group home, over the list.
    void profileCardOpensTheOwnProfile() {
        openList(QSize(480, 844));
        QVERIFY(vopa_test::waitUntil([&] { return !shown<VopaUserProfileCard>().isEmpty(); }));
        // Taken before the click, so the later comparison shows whether the profile was pushed as
        // a page or laid over the list.
        const int depth = nav->depth();
        QTest::mouseClick(shown<VopaUserProfileCard>().first(), Qt::LeftButton);
        VopaProfileView* profile = nullptr;
        // The search result is stored inside the condition, so profile is set once the wait
        // succeeds. The limit is 5 seconds.
        QVERIFY(vopa_test::waitUntil([&] { return (profile = nav->findChild<VopaProfileView*>()) != nullptr; }, 5000));
        QCOMPARE(profile->state().type, ProfileItemWidgetType::home_userprofile);
        QCOMPARE(profile->state().user.userCode, c().currentUser->userCode);
        QCOMPARE(nav->depth(), depth); // a sheet over the list, no page of its own
        vopa_test::saveGrab(nav.get(), QStringLiteral("own_profile_from_group_home"));
        // of() may find no dialog around the profile, hence the check. Closing it here means the
        // sheet is not left open for cleanup().
        if (VopaGeneralDialog* d = VopaGeneralDialog::of(profile))
            d->closeDialog();
    }

    // The group list follows the window's width both ways, in grid and in list mode: nothing lies
    // past the right edge after a resize.
    void relayoutOnResize_data() {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<bool>("listMode");
        QTest::newRow("grid 1280 to 900 to 480") << QList<int>{1280, 900, 480} << false;
        QTest::newRow("grid 480 to 1280") << QList<int>{480, 1280} << false;
        QTest::newRow("list 1280 to 900 to 480") << QList<int>{1280, 900, 480} << true;
        QTest::newRow("list 480 to 1280") << QList<int>{480, 1280} << true;
    }
    void relayoutOnResize() {
        QFETCH(QList<int>, widths);
        QFETCH(bool, listMode);
        // The first resize in the loop repeats this width, so the starting layout is checked as
        // well as each change after it.
        auto* view = openList(QSize(widths.first(), 900));
        // Four cards are the three groups plus the add-group card. In list mode that card is
        // missing, which is why the row count there is 3.
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaGroupCardWidget>().size() == 4; }));
        if (listMode) {
            view->state()->toggleListMode();
            QVERIFY(vopa_test::waitUntil([&] { return shown<VopaListCardWidget>().size() == 3; }));
        }
        // The row's name becomes part of the image's name, so its spaces are replaced.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        for (const int w : widths) {
            nav->resize(w, 900);
            // The list rebuilds for a new width on the next turn of the event loop.
            QTest::qWait(50);
            // The wait on the count comes before the edge check, because measuring in the middle
            // of a rebuild would look at a half-filled list.
            QVERIFY(vopa_test::waitUntil([&] {
                return listMode ? shown<VopaListCardWidget>().size() == 3 : shown<VopaGroupCardWidget>().size() == 4;
            }));
            const QStringList cut = vopa_test::pastRightEdge(nav.get(), view);
            // On failure the message holds the width and one line for each entry that lies past
            // the right edge.
            QVERIFY2(cut.isEmpty(), qPrintable(QString::number(w) + QLatin1Char('\n') + cut.join(u'\n')));
            vopa_test::saveGrab(nav.get(), QStringLiteral("resize_%1_%2").arg(tag).arg(w));
        }
    }

    // Three groups and the add-group card in grid mode; list mode shows the groups alone.
    void cardsAndListMode() {
        auto* view = openList();
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaGroupCardWidget>().size() == 4; }));
        QStringList codes;
        for (VopaGroupCardWidget* card : shown<VopaGroupCardWidget>())
            codes << card->groupCode();
        // 1001 holds the highest message code; 1003 has no rooms.
        QCOMPARE(codes, (QStringList{"1001", "1002", "1003", "add_group"}));
        // 173 is the nominal width for a 390 window, the same value as in the first row of the
        // width table. It is polled because the state may take it over only after the cards are
        // there.
        QVERIFY(vopa_test::waitUntil([&] { return view->state()->nominalCardWidth() == 173.0; }));
        // The grid builder hands each card the width of its columns.
        const double columnWidth = VopaWidgetBuilder::metrics(390, false, 173, 4).itemWidth;
        // Compares the doubles exactly, so the card has to receive the very value metrics()
        // returns for these arguments and not a rounded one.
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaGroupCardWidget>().first()->cardWidth() == columnWidth; }));
        // The indexes follow the card order checked above: 0 is group 1001, 1 is group 1002 and 3
        // is the add-group card, which has no unread marker.
        QVERIFY(shown<VopaGroupCardWidget>()[0]->showsUnreadMarker());
        QVERIFY(!shown<VopaGroupCardWidget>()[1]->showsUnreadMarker());
        QVERIFY(!shown<VopaGroupCardWidget>()[3]->showsUnreadMarker());
        // The separator counts groups and not cards, so it shows 3 beside four cards.
        QCOMPARE(shown<VopaGroupSeparater>().value(0)->findChild<QLabel*>("separaterCount")->text(), QString("3"));
        QCOMPARE(shown<VopaUserProfileCard>().value(0)->shownName(), QString::fromUtf8("김선생"));
        vopa_test::saveGrab(nav.get(), "grid_390x844");
        // The wider window has more columns, but the number of cards must stay at four after the
        // rebuild.
        nav->resize(1280, 960);
        QTest::qWait(50);
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaGroupCardWidget>().size() == 4; }));
        vopa_test::saveGrab(nav.get(), "grid_1280x960");

        view->state()->toggleListMode();
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaListCardWidget>().size() == 3; }));
        QVERIFY(shown<VopaGroupCardWidget>().isEmpty());
        vopa_test::saveGrab(nav.get(), "list_1280x960");
        nav->resize(390, 844);
        QTest::qWait(50);
        vopa_test::saveGrab(nav.get(), "list_390x844");
        // The list starts expanded, so a single toggle collapses it and its rows go.
        view->state()->toggleExpanded();
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaListCardWidget>().isEmpty(); }));
    }

    // A user without groups: the profile card, a count of 0 and the add-group card alone (grid) or
    // no rows (list).
    void noGroups() {
        // Cleared after init() has seeded the groups and before the view is built, so the first
        // build already finds none.
        c().userGroups.clear();
        auto* view = openList();
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaGroupCardWidget>().size() == 1; }));
        QVERIFY(shown<VopaGroupCardWidget>().first()->isAddGroupCard());
        QCOMPARE(shown<VopaGroupCardWidget>().first()->shownName(),
                 getLocalizedLabel(QStringLiteral("add_vopa_and_invite_code")));
        QCOMPARE(shown<VopaGroupSeparater>().value(0)->findChild<QLabel*>("separaterCount")->text(), QString("0"));
        vopa_test::saveGrab(nav.get(), "no_groups_390x844");
        view->state()->toggleListMode();
        // There is nothing to wait for when the expected result is no rows, so the test gives the
        // rebuild a fixed time before it looks.
        QTest::qWait(50);
        QVERIFY(shown<VopaListCardWidget>().isEmpty());
        QCOMPARE(shown<VopaUserProfileCard>().size(), 1);
    }

    // The splash while signing in, with the progress text; a tap forces the cards.
    void splash() {
        // The flags and the text are set before the view is opened, so that its first build shows
        // the splash and not the cards.
        c().isLoginProcess = true;
        c().isDatabaseReset = true;
        c().processingLabel = QString::fromUtf8("그룹 정보를 불러오는 중입니다...");
        auto* view = openList();
        QTest::qWait(50);
        auto* progress = nav->findChild<QLabel*>("groupListSplashProgress");
        QVERIFY(progress && progress->isVisibleTo(nav.get()));
        QCOMPARE(progress->text(), c().processingLabel);
        QVERIFY(shown<VopaGroupCardWidget>().isEmpty());
        vopa_test::saveGrab(nav.get(), "splash_390x844");
        // Signing in is over, but loading is on and a group's marker is set. Each of the two
        // blocks update_GroupWidgetList() for a signed-in user, so cards that appear now must come
        // from the tap.
        c().isLoginProcess = false;
        c().isInitialLoading = true;
        service().clientStateRecord()["groupcode"] = "1001";
        view->state()->onSplashTap();
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaGroupCardWidget>().size() == 4; }));
        // The tap has to clear the loading flag itself, as nothing else in the test does.
        QVERIFY(!c().isInitialLoading);
        QVERIFY(view->state()->forcedRebuild());
    }

    // The add-group card opens the group search; coming back sends the return presence record,
    // fetches messages and restarts the timer.
    void addGroupRoundTrip() {
        auto* view = openList();
        VopaGroupListViewState* s = view->state();
        // Waits for the presence record the list sends on opening. If it arrived after
        // clearRecords() below, it would be counted as the record of the return.
        QVERIFY(vopa_test::waitUntil([&] { return !presence("grouplist").isEmpty(); }));
        // Started by hand so that the check after opening the search shows the timer being
        // stopped, not one that never ran.
        s->startTimer();
        const int before = fetches();
        fx->server.signal().clearRecords();
        s->openGroup(vopaAddGroupCard());
        QVERIFY(vopa_test::waitUntil([&] { return nav->topPage()->objectName() == "SearchVopaScreen"; }));
        QVERIFY(!s->timerActive());
        // Puts another screen's marker in front, as if the search had set it, so the "grouplist"
        // record can only come from the return itself.
        service().clientStateRecord()["groupcode"] = "group_search_screen";
        nav->pop();
        QVERIFY(vopa_test::waitUntil([&] { return presence("grouplist").size() == 1 && fetches() > before; }));
        const Json record = presence("grouplist").first();
        // Checks the names and their order together, so adding, dropping or moving a field of the
        // presence record breaks this line.
        QCOMPARE(keysOf(record), (QStringList{"connectionCode", "buildnumber", "description", "uuid", "usercode",
                                              "username", "groupcode", "roomcode", "msgcode", "state", "qid"}));
        QCOMPARE(str(record, "usercode"), QString("2001"));
        QCOMPARE(str(record, "state"), QString("online"));
        QVERIFY(s->timerActive());
        QVERIFY(!s->isBusy());
    }

    // A found group opens its home on its first tab, and the return takes the marker back.
    void openGroupAndReturn() {
        auto* view = openList();
        VopaGroupListViewState* s = view->state();
        // A copy, so the comparisons below do not depend on what happens to the central list once
        // the group is opened.
        const GroupMain g = c().userGroups.first();
        // A click anywhere on the card, its picture included.
        VopaGroupCardWidget* card = nullptr;
        // Searches by group code and not by position, because the cards are sorted by activity and
        // the first central group need not be the first card.
        QVERIFY(vopa_test::waitUntil([&] {
            for (VopaGroupCardWidget* w : shown<VopaGroupCardWidget>())
                if (w->groupCode() == g.groupCode)
                    card = w;
            return card != nullptr;
        }));
        // The click lands where a pointer would: on the topmost widget under it.
        const QPoint at(card->width() / 2, 40);
        // childAt() returns null where no child covers the point, and then the card itself is the
        // target. The point is converted into the target's own coordinates, since mouseClick()
        // expects those.
        QWidget* target = card->childAt(at) ? card->childAt(at) : card;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(card, at));
        QVERIFY(vopa_test::waitUntil([&] { return qobject_cast<Vopa_GroupHome*>(nav->topPage()); }));
        auto* home = qobject_cast<Vopa_GroupHome*>(nav->topPage());
        QCOMPARE(home->group().groupCode, g.groupCode);
        QCOMPARE(home->currentIndex(), 0);
        // The list and the group's home on top of it make two pages.
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(c().currentGroup.groupCode, g.groupCode);
        // Drops what was sent while the list and the group were opening, so the single record
        // expected next belongs to the return.
        fx->server.signal().clearRecords();
        nav->pop();
        QVERIFY(vopa_test::waitUntil([&] { return presence("grouplist").size() == 1; }));
        QVERIFY(s->timerActive());
        // Not in the central list and no add-group card: nothing but the cleared flag.
        s->openGroup(group("7777", "없는 그룹"));
        // The busy flag has to fall even when nothing is opened; a flag left standing would look
        // like an opening still under way.
        QVERIFY(vopa_test::waitUntil([&] { return !s->isBusy(); }));
        QCOMPARE(nav->depth(), 1);
    }

    // A reload merges by group code: a changed group takes the new values in place, a new one is
    // appended.
    void refreshMerge() {
        auto* view = openList();
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaGroupCardWidget>().size() == 4; }));
        // The central order before the reload, which the result must still begin with.
        const QStringList order = [&] {
            QStringList o;
            for (const GroupMain& g : c().userGroups)
                o << g.groupCode;
            return o;
        }();
        // Goes through the server's table by reference, so the edit changes what the next request
        // is answered with. The view knows nothing of it until the reload.
        for (Json& g : fx->server.store().table("groups"))
            if (str(g, "groupcode") == "1001") {
                g["groupname"] = "보파초등학교 (새 이름)";
                g["modifydate"] = "2026-12-10 09:00:00.000Z";
            }
        // A copy of the first group, so each field that is not overwritten here keeps a valid
        // value.
        Json added = fx->server.store().table("groups").front();
        added["groupcode"] = "1004";
        added["groupname"] = "새로 가입한 학교";
        added["modifydate"] = "2026-12-10 09:00:00.000Z";
        fx->server.store().table("groups").push_back(added);
        // Membership is a row in "users", so the new group needs one as well as its own row in
        // "groups".
        Json member = fx->server.store().table("users").front();
        member["groupcode"] = "1004";
        fx->server.store().table("users").push_back(member);

        // Calls the method by name on the object behind groupListKey. The direct connection runs
        // it at once on this thread, but the answer from the server comes later, hence the wait.
        QMetaObject::invokeMethod(c().groupListKey.owner(), "refreshList", Qt::DirectConnection);
        // Five cards are the three old groups, the new one and the add-group card.
        QVERIFY(vopa_test::waitUntil([&] { return shown<VopaGroupCardWidget>().size() == 5; }, 8000));
        QStringList after;
        for (const GroupMain& g : c().userGroups)
            after << g.groupCode;
        // The central list keeps its order with 1004 at the end; sorting by activity affects the
        // cards only.
        QCOMPARE(after, order + QStringList{"1004"});
        QCOMPARE(c().userGroups.first().groupName, QString::fromUtf8("보파초등학교 (새 이름)"));
        bool renamedShown = false;
        for (VopaGroupCardWidget* card : shown<VopaGroupCardWidget>())
            renamedShown |= card->groupCode() == "1001" && card->shownName().startsWith(QString::fromUtf8("보파초등학교"));
        QVERIFY(renamedShown);
        Q_UNUSED(view);
    }

    // Event words while the list is in front are handled once and cleared; while a group is in
    // front they are left for its screens.
    void eventWords_data() {
        QTest::addColumn<QString>("chatWord");
        QTest::addColumn<QString>("taskWord");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("fetches");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("NEW_MESSAGE") << "NEW_MESSAGE" << "" << "grouplist" << true << true;
        QTest::newRow("NEW_MY_MESSAGE") << "NEW_MY_MESSAGE" << "" << "grouplist" << true << true;
        // This row uses "0" as the marker and shows that event words are handled under it just as
        // under "grouplist".
        QTest::newRow("NEW_MESSAGE_ALREDYREAD") << "NEW_MESSAGE_ALREDYREAD" << "" << "0" << true << true;
        QTest::newRow("NEW_CHAT_ROOM") << "NEW_CHAT_ROOM" << "" << "grouplist" << true << true;
        QTest::newRow("INCOMMING logged only") << "INCOMMING" << "" << "grouplist" << false << true;
        QTest::newRow("TASK_CREATE_GROUPINFO") << "" << "TASK_CREATE_GROUPINFO" << "grouplist" << false << true;
        QTest::newRow("other task word") << "" << "TASK_UPDATEBOXPOOL" << "grouplist" << false << true;
        // Both words are set at once with a group in front, so the row checks that neither of the
        // two fields is cleared.
        QTest::newRow("group in front") << "NEW_MESSAGE" << "TASK_UPDATE_GROUPINFO" << "1001" << false << false;
    }
    void eventWords() {
        QFETCH(QString, chatWord);
        QFETCH(QString, taskWord);
        QFETCH(QString, marker);
        QFETCH(bool, fetches);
        QFETCH(bool, cleared);
        VopaGroupListViewState s(platform());
        // Lets requests that are still under way arrive before they are counted, so they are not
        // taken for an effect of the event word.
        QTest::qWait(50);
        // The method needs this-> because the fetched column of the same name hides it in this
        // function.
        const int before = this->fetches();
        debug_reports.clear();
        service().clientStateRecord()["groupcode"] = marker.toStdString();
        service().shouldExecFunction_ChatInterface_Trigger = chatWord;
        service().shouldExecFunction_Task_Trigger = taskWord;
        // Called directly, as the bare state has not been started with initState().
        s.onDataReceived();
        const QString word = chatWord.isEmpty() ? taskWord : chatWord;
        // A field that was empty from the start is expected empty in either case. For
        // TASK_CREATE_GROUPINFO the chat field is empty anyway and the task field must have been
        // cleared.
        QCOMPARE(service().shouldExecFunction_ChatInterface_Trigger.isEmpty(), cleared || chatWord.isEmpty());
        QCOMPARE(service().shouldExecFunction_Task_Trigger.isEmpty(), cleared || taskWord.isEmpty());
        QCOMPARE(SignalFixture::countLog(word + QStringLiteral(": IN GROUP_LIST")) > 0, cleared);
        if (fetches)
            QVERIFY(vopa_test::waitUntil([&] { return this->fetches() > before; }));
        // An unwanted request would need some time to reach the server, so the count is compared
        // only after this pause.
        QTest::qWait(150);
        if (!fetches)
            QCOMPARE(this->fetches(), before);
    }

    // A resume fetches only with a network; Wi-Fi or mobile data coming back fetches and forces a
    // recount, Ethernet does nothing.
    void resumeAndConnectivity_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("fetches");
        // Ethernet is chosen because a change to it fetches nothing by itself. A request in this
        // row must therefore come from the resume and not from the change of network.
        QTest::newRow("resume with network") << "resume:ethernet" << true;
        QTest::newRow("resume without network") << "resume:none" << false;
        QTest::newRow("wifi") << "change:wifi" << true;
        QTest::newRow("mobile") << "change:mobile" << true;
        QTest::newRow("ethernet") << "change:ethernet" << false;
        QTest::newRow("none") << "change:none" << false;
    }
    void resumeAndConnectivity() {
        QFETCH(QString, event);
        QFETCH(bool, fetches);
        static const QHash<QString, VopaConnectivityKind> kinds = {{"ethernet", VopaConnectivityKind::ethernet},
                                                                   {"none", VopaConnectivityKind::none},
                                                                   {"wifi", VopaConnectivityKind::wifi},
                                                                   {"mobile", VopaConnectivityKind::mobile}};
        // While the list is in front the signed-in user's group is "0", which the service's own
        // resume presence keeps as the list's marker.
        fx->central.group = QStringLiteral("0");
        VopaGroupListViewState s(platform());
        // No view starts this state, so the test does. The pause that follows keeps the start-up
        // requests out of the count.
        s.initState();
        QTest::qWait(100);
        const int before = this->fetches();
        debug_reports.clear();
        const QStringList p = event.split(':');
        if (p[0] == "resume") {
            // The network is set and given time to settle before the resume is reported, so the
            // resume meets the new state.
            fx->connectivity.set({kinds[p[1]]});
            QTest::qWait(100);
            fx->lifecycle.report(VopaAppLifecycleState::resumed);
        } else {
            fx->connectivity.set({kinds[p[1]]});
        }
        if (fetches) {
            QVERIFY(vopa_test::waitUntil([&] { return this->fetches() > before; }));
            // Only a change of network writes this log line for the forced recount, so the resume
            // row does not look for it.
            if (p[0] == "change")
                QVERIFY(vopa_test::waitUntil(
                    [&] { return SignalFixture::countLog("VopaGroupListView.updateConnectionStatus()") > 0; }));
        } else {
            QTest::qWait(200);
            QCOMPARE(this->fetches(), before);
        }
    }

    // Without a network the dialog shows once; while it is open no second one.
    void networkDialogOnce() {
        // Set before the list opens, so that its own start-up check already finds no network.
        fx->connectivity.set({VopaConnectivityKind::none});
        auto* view = openList();
        VopaGroupListViewState* s = view->state();
        QVERIFY(vopa_test::waitUntil([&] { return dialogs.shown.size() == 1; }));
        QVERIFY(s->isNetworkDialogOpen());
        // Starts the check without waiting for its end. Awaiting it could block the test if a
        // second dialog were held open.
        vopaSignalDetach(s->chectNetworkState(), "test");
        QTest::qWait(50);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.first(),
                 QString::fromUtf8("네트워크 연결 오류! | 연결된 네트워크를 찾을 수 없어 데이터를 불러올 수 없습니다. "
                                   "인터넷 연결 상태를 확인해주세요. | ") + getLocalizedLabel("ok"));
        // Lets the held dialog return; the state's flag falls only after the waiting call has
        // resumed, so it is polled.
        dialogs.open = false;
        QVERIFY(vopa_test::waitUntil([&] { return !s->isNetworkDialogOpen(); }));
        // With the network back, no dialog at all.
        fx->connectivity.set({VopaConnectivityKind::wifi});
        vopaSignalDetach(s->chectNetworkState(), "test");
        QTest::qWait(50);
        QCOMPARE(dialogs.shown.size(), 1);
    }

    // The network dialog as the kit draws it over the list.
    void networkDialogLooks() {
        // Takes the recording fake away so that the kit's real dialog appears, which the next line
        // installs.
        VopaSendDialogs::install(nullptr);
        installVopaKitServices();
        fx->connectivity.set({VopaConnectivityKind::none});
        openList();
        QDialog* dialog = nullptr;
        QVERIFY(vopa_test::waitUntil([&] {
            // The dialog is a window of its own, so shown(), which searches under the navigator,
            // cannot be used to find it.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }));
        QTest::qWait(50);
        vopa_test::saveGrab(dialog, "network_dialog");
        // Closes the dialog so that the call waiting on it can go on before the test ends.
        dialog->reject();
        VopaSendDialogs::install(&dialogs);
    }

    // A pending "instant" code is consumed at start; one that is no JSON is logged and start goes on.
    void pendingCode_data() {
        // The "after" column is the code still stored once start-up is over: "undefined" when it
        // was consumed, otherwise the text unchanged.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("log");
        QTest::newRow("instant") << R"({"type":"instant","data":{"groupCode":"1001","roomCode":"3001","msgType":"0","msgCode":"5003"}})"
                                 << "undefined" << "groupList() naviCodes:";
        QTest::newRow("voip left") << R"({"type":"voip","data":{}})" << R"({"type":"voip","data":{}})"
                                   << "groupList() naviCodes:";
        QTest::newRow("no JSON") << "{not json" << "{not json"
                                 << QString::fromUtf8("백그라운드 수신 네비게이션코드로 알림데이터 파징: ");
    }
    void pendingCode() {
        QFETCH(QString, code);
        QFETCH(QString, after);
        QFETCH(QString, log);
        c().databaseHelper = &VopaDatabaseHelper::instance();
        c().databaseHelper->setNaviCode(code);
        debug_reports.clear();
        const int before = fetches();
        VopaGroupListViewState s(platform());
        QWidget screen;
        s.setScreen(&screen);
        // No window is painted here, so the step that follows the first frame is called by hand.
        s.afterFirstFrame();
        // The request is expected in each row, also for text that cannot be parsed, and so shows
        // that start-up carried on.
        QVERIFY(vopa_test::waitUntil([&] { return fetches() > before; }));
        QCOMPARE(c().databaseHelper->getNaviCode(), after);
        QVERIFY(SignalFixture::countLog(log) > 0);
        QTest::qWait(100);
        // The database helper is a singleton that outlives the fixture, so a code left in it could
        // be read by a later test.
        c().databaseHelper->setNaviCode(QStringLiteral("undefined"));
    }

    // The same link within 1.9 s opens the approval page once; 2 s later it opens it again. Links of
    // other schemes, without a path or with a request id of other characters open nothing and leave
    // later shares free.
    void linkGuard_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("secondAfterMs");
        QTest::addColumn<int>("pages");
        QTest::newRow("1.9 s") << "vopaity://login/req-1" << 1900 << 1;
        // Exactly 2000 ms already counts as a new link, so the guard covers gaps below 2 seconds.
        QTest::newRow("2 s") << "vopaity://login/req-1" << 2000 << 2;
        // The rows that expect no page use the 2 second gap, so the repeat guard cannot be what
        // keeps the second link from opening.
        QTest::newRow("other scheme") << "https://login/req-1" << 2000 << 0;
        QTest::newRow("no path") << "vopaity://login" << 2000 << 0;
        QTest::newRow("bad request id") << "vopaity://login/a%20b;c" << 2000 << 0;
    }
    void linkGuard() {
        QFETCH(QString, link);
        QFETCH(int, secondAfterMs);
        QFETCH(int, pages);
        // Opened as a phone, because the desktop does not take links at all.
        auto* view = openList(QSize(390, 844), false);
        VopaGroupListViewState* s = view->state();
        // The install call takes ownership; the raw pointer is kept only to move the time forward.
        // The clock starts at a fixed moment, so the gaps below are exact.
        auto* clock = new VopaFakeClock(SignalFixture::fixedNow());
        VopaClock::install(std::unique_ptr<VopaClock>(clock));
        int opened = 0;
        // Counts each time an approval page becomes the current one, which still holds after that
        // page has been closed again.
        connect(nav.get(), &QStackedWidget::currentChanged, this, [&](int) {
            if (qobject_cast<LoginApprovePage*>(nav->topPage()))
                ++opened;
        });
        incoming.deliverLink(QUrl(link));
        QTest::qWait(50);
        // Closes the page so that link handling ends. With the first page still open, the second
        // link would not be judged by the time gap alone.
        for (QWidget* page : nav->pages())
            if (qobject_cast<LoginApprovePage*>(page))
                nav->closePage(page);
        QVERIFY(vopa_test::waitUntil([&] { return !s->isLinkHandling(); }));
        clock->advanceMs(secondAfterMs);
        incoming.deliverLink(QUrl(link));
        QTest::qWait(50);
        QCOMPARE(opened, pages);
        for (QWidget* page : nav->pages())
            if (qobject_cast<LoginApprovePage*>(page))
                nav->closePage(page);
        QVERIFY(vopa_test::waitUntil([&] { return !s->isLinkHandling(); }));
        // Later shares are not held back by a link that opened nothing.
        incoming.deliverMedia({VopaSharedFile{"/tmp/after-link.png", {}, {}, "image", "image/png", {}}});
        QVERIFY(vopa_test::waitUntil([&] { return shareHost.opened == 1; }));
    }

    // A share's key is its paths joined by commas; the same batch 1 s later is ignored, 2 s later
    // taken; a share while the approval page is open is dropped; the launch share is dropped once
    // handled.
    void shareGuard() {
        // Set before the list opens, as a launch share is picked up at start.
        incoming.launchMedia = {VopaSharedFile{"/tmp/launch.jpg", {}, {}, "image", "image/jpeg", {}}};
        auto* clock = new VopaFakeClock(SignalFixture::fixedNow());
        VopaClock::install(std::unique_ptr<VopaClock>(clock));
        auto* view = openList(QSize(390, 844), false);
        VopaGroupListViewState* s = view->state();
        // The launch share opens the share screen once and is then reset, once; deliveries made
        // while the list is running must not add to the resets.
        QVERIFY(vopa_test::waitUntil([&] { return shareHost.opened == 1 && incoming.resets == 1; }));
        const QList<VopaSharedFile> two = {VopaSharedFile{"/tmp/a.png", "/tmp/a_t.png", {}, "image", "image/png", {}},
                                           VopaSharedFile{"/tmp/b.mp4", {}, 3.5, "video", "video/mp4", {}}};
        incoming.deliverMedia(two);
        QVERIFY(vopa_test::waitUntil([&] { return shareHost.opened == 2; }));
        QCOMPARE(s->lastShareKey(), QString("/tmp/a.png,/tmp/b.mp4"));
        // Checks the map made from the last shared file, with the order of its keys. The message
        // key is there although no message was given.
        QCOMPARE(keysOf(VopaGroupListViewState::sharedFileMap(s->sharedFiles().last())),
                 (QStringList{"path", "thumbnail", "duration", "type", "mimeType", "message"}));
        clock->advanceMs(1000);
        incoming.deliverMedia(two);
        QTest::qWait(100);
        QCOMPARE(shareHost.opened, 2);
        // The batch was taken at 0 ms and ignored at 1000 ms, and is taken again at 2000 ms. The
        // ignored delivery therefore does not restart the 2 seconds; otherwise the gap would be
        // 1000 ms and the count would stay at 2.
        clock->advanceMs(1000);
        incoming.deliverMedia(two);
        QVERIFY(vopa_test::waitUntil([&] { return shareHost.opened == 3; }));
        QCOMPARE(incoming.resets, 1);

        // While the approval page is open a share is dropped, not queued.
        incoming.deliverLink(QUrl("vopaity://login/req-9"));
        QVERIFY(vopa_test::waitUntil([&] { return qobject_cast<LoginApprovePage*>(nav->topPage()); }));
        incoming.deliverMedia({VopaSharedFile{"/tmp/c.pdf", {}, {}, "file", "application/pdf", {}}});
        QTest::qWait(100);
        // Closing the approval page is the moment at which a queued share would open, so the count
        // is compared only after it.
        nav->pop();
        QTest::qWait(100);
        QCOMPARE(shareHost.opened, 3);
    }

    // The phone's incoming-call events: one subscription after the first frame on phones, none on
    // the desktop, none twice; the release cancels it.
    void callListener_data() {
        QTest::addColumn<bool>("desktop");
        QTest::newRow("desktop") << true;
        QTest::newRow("phone") << false;
    }
    void callListener() {
        QFETCH(bool, desktop);
        // Needed because the fake lives for the whole run and init() leaves this counter alone.
        phoneCalls.subscriptions = 0;
        debug_reports.clear();
        VopaGroupListViewState s(platform(desktop));
        QWidget screen;
        s.setScreen(&screen);
        s.afterFirstFrame();
        // Checked without a wait, so the subscription has to be made before afterFirstFrame()
        // returns.
        QCOMPARE(phoneCalls.subscriptions, desktop ? 0 : 1);
        QCOMPARE(SignalFixture::countLog("ZorvForin groupList.LISTENER_EVENT()"), desktop ? 0 : 1);
        if (!desktop) {
            s.listenerEvent();
            // The first counter holds all subscriptions ever made and the second those still
            // active, so together they rule out both a second one and a replacement of the first.
            QCOMPARE(phoneCalls.subscriptions, 1);
            QCOMPARE(phoneCalls.liveSubscriptions(), 1);
        }
        // Releases the subscription explicitly while the state still exists. On the desktop
        // nothing was subscribed and the call must simply leave the count at 0.
        s.dispose();
        QCOMPARE(phoneCalls.liveSubscriptions(), 0);
        QTest::qWait(100);
    }

    // The desktop takes no links or shares: nothing is subscribed.
    void desktopTakesNoLinks() {
        // Covers the third way in, the link the application was started with, besides the link and
        // the share delivered later.
        incoming.launchLink = QUrl("vopaity://login/req-1");
        openList();
        incoming.deliverLink(QUrl("vopaity://login/req-2"));
        incoming.deliverMedia({VopaSharedFile{"/tmp/x.png", {}, {}, "image", "image/png", {}}});
        QTest::qWait(100);
        // A depth of 1 means the list is still the only page and no approval page was opened.
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(shareHost.opened, 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included after it;
// without that the meta-object would be undefined at link time.
VOPA_TEST_MAIN(TestVopaGroupList)
#include "tst_view_vopa_group_list.moc"
