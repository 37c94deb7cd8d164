/*
 * Exercises the chat room lists at two levels: the ordering, search, time label and card rules on
 * data built in memory, and the list view with its state against an HTTP and signal server run by
 * the test. init() builds a fresh SignalFixture and refills the process-wide central state from
 * the server's tables; cleanup() closes alerts, resets that state and drops the fixture last. Most
 * view cases first let the list's own opening work finish, then change the server's store, the
 * central state or a signal word, and wait for the result in requests, records, rows or log lines.
 * Absence is checked after a fixed wait, since there is nothing to wait for.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "platform/vopa_window_channel.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_list_headers.h"
#include "views/mobile_main/view_vopa_userprofile.h"
#include "views/mobile_main/view_vopa_userprofile_view.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_list_headers.h"
#include "library_widgets/lib_vopa_multiple_profile.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_slidable.h"
#include "platform/vopa_tls.h"
#include "views/desktop_main/admin/layout_navigation_frame.h"
#include "views/mobile_main/view_vopa_chat_interface.h"
#include "views/mobile_main/view_vopa_chatList.h"
#include "vopa_group_home.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QToolButton>

#include <ctime>

using Json = nlohmann::ordered_json;

namespace {

// A missing key and a value that is not a string both give an empty QString, so a malformed record
// fails its comparison instead of throwing out of the test.
QString str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Json is the ordered variant, so the keys come out in the order they were written. That is what
// lets tests compare the member order of a record and not just its content.
QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Keeps the order of the list. Tests of ordering compare the result as it is; the search tests
// sort it first.
QStringList codesOf(const QList<VopaChatDataPtr>& rooms) {
    QStringList out;
    for (const VopaChatDataPtr& c : rooms)
        out << c->getRoomInfo()->roomCode;
    return out;
}

// The kit alert open now, if any.
VopaAlertDialog* openAlert() {
    // Hidden dialogs are skipped because a closed one can still exist as a top-level widget until
    // it is deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<VopaAlertDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// A placeholder can stand for a value but not for a table name, so the name is put into the text
// and the room code is bound. A failed query gives -1, which no test can mistake for the expected
// 0 or 1.
int rowsOf(const char* table, const QString& roomcode) {
    QSqlQuery q(VopaDatabaseHelper::instance().database());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE roomcode = ?").arg(QLatin1String(table)));
    q.addBindValue(roomcode);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

// Puts one room row and one message row of that room into the local database, so a test can later
// see whether removing the room removed both. A failing QVERIFY here leaves just this helper: the
// failure is recorded, but the calling test function runs on.
void addRows(const QString& roomcode, const QString& msgcode) {
    QSqlDatabase db = VopaDatabaseHelper::instance().database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO vopa_room (roomcode, type, lastread, data, state) VALUES (?, '2', '0', '{}', 'Y')"));
    q.addBindValue(roomcode);
    QVERIFY(q.exec());
    QSqlQuery m(db);
    m.prepare(QStringLiteral("INSERT OR REPLACE INTO vopa_messagepool (msgcode, roomcode, type, data) VALUES (?, ?, '0', '{}')"));
    m.addBindValue(msgcode);
    m.addBindValue(roomcode);
    QVERIFY(m.exec());
}

} // namespace

// The room lists: their rules, and the state against the loopback server and signal server.
class TestVopaChatList : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    // Not owned: VopaClock takes the object over in init(), which sets this pointer anew for each
    // test.
    VopaFakeClock* clock = nullptr;

    // The process-wide central state. It outlives a single test, which is why init() and cleanup()
    // both reset it.
    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }
    // The fixture's own signal service. The process has another one,
    // VOPA_SOCKETSERVICE_INSTANCE(), which cleanup() and pinAndMute() deal with separately.
    VOPA_SOCKETSERVICE_PROVIDER& service() { return *fx->service; }
    // Hands out plain pointers into the fixture, so a view must be gone before fx is reset. Views
    // held by a test function meet this, as they end with the function and cleanup() runs after
    // it.
    VopaChatListPlatform platform() { return {fx->service.get(), &fx->lifecycle, &fx->connectivity}; }

    // The fixture's rooms of the teacher in the central state, with their messages.
    void loadRooms() {
        // Just the message pool is emptied here; rooms are added to whatever the two lists already
        // hold. A caller that loads a second time has to clear personalChatData and publicChatData
        // itself, as rowsAcrossKeystrokes() does.
        c().chatMessages.clear();
        for (const Json& m : fx->server.store().table("messages"))
            c().chatMessages.append(std::make_shared<ChatMessage>(*ChatMessage::fromJson(m)));
        // Rooms without 2001 among their members are passed over, because 2001 is the user init()
        // signs in.
        for (const Json& row : fx->server.store().table("rooms")) {
            auto room = std::make_shared<RoomMain>(*RoomMain::fromJson(row));
            if (!room->memberCodes.contains(QStringLiteral("2001")))
                continue;
            // The room gets the same shared message objects as the pool, not copies, so a change
            // to a message shows through both.
            ChatMessageList messages;
            for (const ChatMessagePtr& m : std::as_const(c().chatMessages))
                if (m->roomcode == room->roomCode)
                    messages << m;
            // Type "1" goes to the public list and every other type to the personal one.
            auto chat = std::make_shared<VopaChatData>(room->groupCode, messages, room, room->roomType);
            if (room->roomType == QLatin1String("1"))
                c().addChatDataInPublic(chat, false);
            else
                c().addChatDataInPersonal(chat, false);
        }
    }
    // Tests use the result as live state: reconciliation() appends a message to it and
    // searchFollowsChanges() renames its room information in place.
    VopaChatDataPtr room(const QString& code) { return c().getChatDataByRoomCode(code); }

    // Builds the list for the first group of the server's table. Most cases pass presence as
    // false, so that no opening presence record mixes with the records they look for later.
    std::unique_ptr<VopaChatListView> view(VOPAROOMTYPE kind, bool presence = true) {
        auto v = std::make_unique<VopaChatListView>(*GroupMain::fromJson(fx->server.store().table("groups")[0]), kind,
                                                    presence, platform());
        v->resize(480, 800);
        return v;
    }
    // Here the room code of a record is the name of the list, "personal_chatlist" or
    // "public_chatlist", when the list announces itself, and not the number of a room.
    QList<Json> presence(const QString& code) {
        QList<Json> out;
        for (const vts::SignalRecord& r : fx->received("vsc"))
            if (str(r.json, "roomcode") == code)
                out << r.json;
        return out;
    }
    // Counts the message fetches since the fixture's server started, the opening one included.
    // Tests therefore compare against an earlier reading instead of a fixed number.
    int fetches() { return int(fx->server.api().requestsTo(QStringLiteral("/getchat2Gzip")).size()); }
    // Writes the announced room straight into the client state without sending a record. The list
    // goes by this value when it decides whether a signal word is its own to handle.
    void announceRoom(const QString& code) {
        service().clientStateRecord()["roomcode"] = code.toStdString();
    }

private slots:
    // Runs once before all cases. The time zone has to be set before times are converted, and
    // tzset() makes the C library read the changed variable; local time is then the same on every
    // machine.
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
        installVopaCentralServices();
        // The cases compare Korean texts, so the locale is fixed here instead of being taken from
        // the machine.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        MultipleProfile::installAsCardAvatar();
    }

    // Runs before each test function and again before each of its data rows. The server must be up
    // first, since groups, users and rooms are copied from its tables, and the connection comes
    // last, when the signed-in user and the device id are in place.
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        auto fake = std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 12, 16), QTime(0, 10), Qt::UTC));
        // Taken before the move in the next line, which leaves the unique_ptr empty.
        clock = fake.get();
        VopaClock::install(std::move(fake));
        VopaTls::install(vts::TestServer::caFile());
        c().resetToInitialState();
        // The loops below append, so both lists must be empty at this point, or users and groups
        // of the previous test would appear twice.
        c().userPool.clear();
        c().userGroups.clear();
        for (const Json& g : fx->server.store().table("groups"))
            c().userGroups.append(*GroupMain::fromJson(g));
        for (const Json& u : fx->server.store().table("users")) {
            auto user = std::make_shared<User>(*User::fromJson(u));
            // The text that member search runs on. It is built with the first group, so the groups
            // have to be loaded before the users.
            user->searching_table = c().genSearchingTable(c().userGroups.first(), *user);
            c().userPool.append(user);
        }
        // Picked from the pool, so it is the same object the pool holds and not a second copy of
        // the user. The pool must be filled by now.
        c().currentUser = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2001"));
        c().currentGroup = c().userGroups.value(0);
        c().deviceUuid = QStringLiteral("dev-uuid-1");
        c().preferences = fx->prefs;
        c().isLoginState = true;
        c().isInitialLoading = false;
        loadRooms();
        // Shortens the waits so that cases end quickly; comebackEndsWithList() lengthens the first
        // one again for its own purpose.
        VopaTiming::setOverride(QStringLiteral("chatList.comeback"), 20);
        VopaTiming::setOverride(QStringLiteral("chatList.boxWindow"), 5);
        QVERIFY(fx->run(service().connectToServer(QStringLiteral("test"))));
        // connectToServer() ending tells about the client's side. Waiting for the server to count
        // the client as well ensures that a record sent early in a test has a receiver.
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.signal().clients().size() == 1; }));
    }
    // Qt Test also calls this after a failed case, so it has to cope with whatever a test left
    // open halfway.
    void cleanup() {
        // Answers alerts one after another with their first button until none is visible. A click
        // must hide its dialog at once, as openAlert() would otherwise return the same one again.
        while (VopaAlertDialog* d = openAlert())
            d->actionButtons().first()->click();
        // Lets code that waited for an alert's answer run on before the central state is reset
        // beneath it.
        QCoreApplication::processEvents();
        c().resetToInitialState();
        // The process's service may have connected to this test's server: it must not carry over.
        if (VOPA_SOCKETSERVICE_INSTANCE().hasSocket())
            fx->run(VOPA_SOCKETSERVICE_INSTANCE().disconnect(QStringLiteral("test cleanup")));
        // Last, because the disconnect above still runs through the fixture.
        fx.reset();
    }

    // Pinned block first, newest first in each block, rooms without messages last.
    void order_data() {
        // A room is written as one string to keep the table short: "b:1:2026-12-01 00:00:00Z" is
        // room b, pinned, with one message of that time.
        QTest::addColumn<QStringList>("rooms"); // code:pinned:utctime ("-" none)
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("times") << QStringList{"a:0:2026-12-01 00:00:00Z", "b:0:2026-12-03 00:00:00Z", "c:0:2026-12-02 00:00:00Z"}
                               << QStringList{"b", "c", "a"};
        // Room b stands before a although its message is four days older, as pinning outranks
        // time. Room c is pinned without messages: last in the pinned block, yet still before the
        // unpinned a.
        QTest::newRow("pinned before newer") << QStringList{"a:0:2026-12-05 00:00:00Z", "b:1:2026-12-01 00:00:00Z", "c:1:-"}
                                             << QStringList{"b", "c", "a"};
        // Pinned c leads with a message from November, b follows as the unpinned room with a
        // message, and a has none.
        QTest::newRow("no messages last") << QStringList{"a:0:-", "b:0:2026-12-01 00:00:00Z", "c:1:2026-11-01 00:00:00Z"}
                                          << QStringList{"c", "b", "a"};
    }
    void order() {
        QFETCH(QStringList, rooms);
        QFETCH(QStringList, expected);
        QList<VopaChatDataPtr> list;
        for (const QString& entry : std::as_const(rooms)) {
            // The time holds colons itself, so a plain split would cut it up. For "a:0:2026-12-01
            // 00:00:00Z" the first two pieces are "a" and "0", and section() from field 2 returns
            // the rest whole, "2026-12-01 00:00:00Z".
            const QStringList p = entry.split(QLatin1Char(':')).mid(0, 2) << entry.section(QLatin1Char(':'), 2);
            auto r = std::make_shared<RoomMain>();
            r->roomCode = p[0];
            r->pined = p[1] == QLatin1String("1");
            ChatMessageList messages;
            // With "-" the message list stays empty, which is how a room without messages is made.
            if (p[2] != QLatin1String("-")) {
                auto m = std::make_shared<ChatMessage>();
                m->utctime = p[2];
                messages << m;
            }
            list << std::make_shared<VopaChatData>(QStringLiteral("1001"), messages, r, QStringLiteral("2"));
        }
        // Added to every data row while no expected list names it, so each row also checks that
        // the ordering drops deleted rooms.
        auto deleted = std::make_shared<RoomMain>();
        deleted->roomCode = QStringLiteral("gone");
        deleted->isDeleted = true;
        list << std::make_shared<VopaChatData>(QStringLiteral("1001"), ChatMessageList{}, deleted, QStringLiteral("2"));
        QCOMPARE(codesOf(vopaChatListOrder(list)), expected);
    }

    // Words AND over names and members' search texts, initial consonants over the room name; the
    // personal list holds the group's personal rooms and the own room.
    void search_data() {
        // The expected codes are in ascending order because search() sorts what it finds.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // An empty query filters nothing and gives all ten candidates.
        QTest::newRow("all") << "" << QStringList{"3003", "3004", "3005", "3006", "3007", "3008", "3201", "3202", "3204", "3205"};
        QTest::newRow("room name") << "모임" << QStringList{"3004"};
        // Six rooms match through a member's search text. The row "initials" shows the difference:
        // ㅊㅎ are the first consonants of 최학생 too, but initials look at room names alone, so just
        // 3005 and 3201 match.
        QTest::newRow("member name") << "최학생" << QStringList{"3005", "3006", "3008", "3201", "3202", "3205"};
        QTest::newRow("two words") << "최학생 모둠" << QStringList{"3006"};
        // Two blanks in a row leave an empty piece between the words, which must not count as a
        // word that fails to match.
        QTest::newRow("double blank") << "최학생  모둠" << QStringList{"3006"};
        QTest::newRow("initials") << "ㅊㅎ" << QStringList{"3005", "3201"};
        // An initials word and a normal word are joined with AND: both rooms found are among the
        // six that 최학생 finds by itself.
        QTest::newRow("initials and word") << "ㅅㄷ 최학생" << QStringList{"3008", "3205"};
        QTest::newRow("nothing") << "없는방" << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Narrowed first to the personal rooms of group 1001; the search then works on that list
        // and not on the central state.
        const QList<VopaChatDataPtr> candidates =
            vopaChatListCandidates(c().personalChatData, QStringLiteral("1001"), VOPAROOMTYPE::personal);
        QStringList got = codesOf(vopaChatListSearch(candidates, query));
        // This case is about which rooms are found. Their order has its own test.
        got.sort();
        QCOMPARE(got, expected);
    }

    // Searches that follow one another see a room renamed and a member's search text changed in
    // place between them.
    void searchFollowsChanges() {
        // The same candidate list serves all the searches below, so a search that kept texts by
        // room object without noticing changes inside it would answer with the old ones.
        const QList<VopaChatDataPtr> candidates =
            vopaChatListCandidates(c().personalChatData, QStringLiteral("1001"), VOPAROOMTYPE::personal);
        const auto found = [&](const QString& query) {
            QStringList got = codesOf(vopaChatListSearch(candidates, query));
            got.sort();
            return got;
        };
        QCOMPARE(found(QStringLiteral("모임")), QStringList{QStringLiteral("3004")});
        const RoomMainPtr renamed = room(QStringLiteral("3004"))->getRoomInfo();
        // Both name fields change together, so the word searched for before is left in neither of
        // them.
        renamed->roomName = renamed->displayRoomName = QStringLiteral("3학년 담임 협의회");
        QCOMPARE(found(QStringLiteral("모임")), QStringList{});
        QCOMPARE(found(QStringLiteral("협의회")), QStringList{QStringLiteral("3004")});

        // value() gives a null pointer when there is no second member, and the check below then
        // ends the test instead of crashing it.
        const UserPtr member = renamed->members.value(1);
        QVERIFY(member);
        // Shows that no room matched the nickname beforehand, so later hits come from the change
        // alone.
        QCOMPARE(found(QStringLiteral("별명누리")), QStringList{});
        // The member object is shared by the rooms that list it, so one edit has to show in all of
        // them. The expected rooms are collected by looking for that very object among the
        // members.
        member->searching_table += QStringLiteral("별명누리");
        QStringList withMember;
        for (const VopaChatDataPtr& chat : candidates)
            if (chat->roomInfo->members.contains(member))
                withMember << chat->roomInfo->roomCode;
        withMember.sort();
        QVERIFY(withMember.contains(QStringLiteral("3004")));
        QCOMPARE(found(QStringLiteral("별명누리")), withMember);
    }

    // Typing back and forth through many rooms: each time the count and the rows follow the ordered
    // rooms, and the rows kept for rooms filtered out stay a few screens' worth.
    void rowsAcrossKeystrokes() {
        // Rooms of the server too, so that the reconciliations keep them.
        Json& rooms = fx->server.store().table("rooms");
        // Both names are references into the server's store, so rooms and messages pushed below
        // are what the server answers with.
        Json& messages = fx->server.store().table("messages");
        Json model;
        for (const Json& r : rooms)
            if (str(r, "roomcode") == QLatin1String("3004"))
                model = r;
        // A copy, like the model room above: push_back() may move the array's elements, which
        // would leave a reference to the first one dangling.
        const Json message = messages[0];
        QStringList codes;
        const QStringList classes{"가", "나", "다", "라", "마", "바"};
        // The six class letters repeat, so each class word matches 20 of the 120 added rooms and
        // 학습방 matches them all. Room 3507, for i = 7, is named "나반 학습방 7".
        for (int i = 0; i < 120; ++i) {
            Json r = model;
            r["roomcode"] = std::to_string(3500 + i);
            codes << QString::number(3500 + i);
            const std::string name = QStringLiteral("%1반 학습방 %2").arg(classes.at(i % 6)).arg(i).toStdString();
            // The name the user gave: the title from the members does not replace it.
            r["overrideroomname"] = name;
            r["pined"] = false;
            rooms.push_back(r);
            Json m = message;
            m["code"] = std::to_string(9000 + i);
            m["roomcode"] = r["roomcode"];
            // Messages lie one minute apart, which makes the order of the added rooms unambiguous:
            // i = 0 gives 00:00, i = 75 gives 01:15 and i = 119 gives 01:59.
            m["utctime"] = QStringLiteral("2026-12-10 %1:%2:00.000Z")
                               .arg(i / 60, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0'))
                               .toStdString();
            messages.push_back(m);
        }
        // The user's own record lists room codes in one comma-separated text, so the new codes go
        // to its end: "3001,…,3008,3500,…,3619".
        for (Json& u : fx->server.store().table("users"))
            if (str(u, "usercode") == QLatin1String("2001"))
                u["userroomour"] = (str(u, "userroomour") + QLatin1Char(',') + codes.join(QLatin1Char(','))).toStdString();
        // init() has loaded the rooms once already. Without emptying both lists the second load
        // would work on top of the first.
        c().personalChatData.clear();
        c().publicChatData.clear();
        loadRooms();
        auto v = view(VOPAROOMTYPE::personal, false);
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QSignalSpy settled(&v->state(), &VopaChatListViewState::reconciled);
        QVERIFY(settled.count() > 0 || settled.wait(3000));
        QTest::qWait(300);
        // Counts added rooms among the candidates; contains() adds 1 or 0. The 120 below shows
        // that the opening reconciliation has kept them all.
        const auto added = [&] {
            int n = 0;
            for (const VopaChatDataPtr& chat : v->state().candidateRooms())
                n += codes.contains(chat->roomInfo->roomCode);
            return n;
        };
        QCOMPARE(added(), 120);
        // Opens the search bar, whose text field the loop then finds by its object name.
        v->state().onSearchEvent();
        QCoreApplication::processEvents();
        // The words switch between disjoint classes, the empty query and the word common to all
        // added rooms, and the second round returns to rows filtered out before. That makes the
        // list hide, reuse and drop rows again and again.
        for (int round = 0; round < 2; ++round)
            for (const QString& query : QStringList{"가반", "나반", "", "다반", "라반", "학습방", "마반", "바반", "가반"}) {
                auto* field = v->findChild<QLineEdit*>(QStringLiteral("chatListSearchField"));
                QVERIFY(field);
                field->setText(query);
                QCoreApplication::processEvents();
                // processEvents() does not carry out deferred deletions outside an event loop.
                // They are forced here, so that the count of row widgets below leaves out those
                // already given up.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const QList<QWidget*> rows = v->rows();
                const QList<VopaChatDataPtr> ordered = v->state().orderedRooms();
                // The list may build fewer rows than there are rooms, so the upper limit is the
                // number of ordered rooms. The lower limit of 8 catches a list that stops before
                // it has filled a screen.
                QVERIFY2(rows.size() >= 8 && rows.size() <= ordered.size(),
                         qPrintable(QStringLiteral("%1: %2 rows of %3").arg(query).arg(rows.size()).arg(ordered.size())));
                auto* count = v->findChild<QLabel*>(QStringLiteral("separaterCount"));
                QVERIFY(count);
                // The label tells how many rooms match, not how many rows have been built for
                // them.
                QCOMPARE(count->text(), QString::number(ordered.size()));
                // The rows built must be the leading part of the ordered rooms, without gaps, and
                // a row used again for another room must have taken over its new index too.
                for (qsizetype i = 0; i < rows.size(); ++i) {
                    auto* row = qobject_cast<VopaChatListSlidableWraper*>(rows.at(i));
                    QVERIFY(row && row->isVisible());
                    QCOMPARE(row->roomcode(), ordered.at(i)->roomInfo->roomCode);
                    QCOMPARE(row->index(), int(i));
                }
                // Includes hidden rows kept for later use. With 8 rows shown the limit is 8 + 24 =
                // 32 widgets, with 10 shown it is 10 + 30 = 40, far below one for each of the 120
                // added rooms.
                const qsizetype made = v->findChildren<VopaChatListSlidableWraper*>().size();
                QVERIFY2(made <= rows.size() + std::max<qsizetype>(24, 3 * rows.size()), qPrintable(query));
            }
    }

    // The row's time label, seen at 00:10 on 16 December (Korea time on both sides).
    void timeLabel_data() {
        QTest::addColumn<QString>("utctime");
        QTest::addColumn<QString>("label");
        // 14:30 UTC is 23:30 in Korea on the 15th. The message is 40 minutes old, but the calendar
        // day decides, so it reads "yesterday".
        QTest::newRow("23:30 yesterday") << "2026-12-15 14:30:00.000Z" << "어제";
        // 15:05 UTC is already 00:05 on the 16th in Korea. Hour 0 is written as 12 in the morning.
        QTest::newRow("today, night") << "2026-12-15 15:05:00.000Z" << "오전 12:05";
        // 06:07 UTC becomes 15:07, shown as 03:07 in the afternoon with a leading zero.
        QTest::newRow("today, afternoon") << "2026-12-16 06:07:00.000Z" << "오후 03:07";
        // Older than yesterday but in the same year gives month and day; the next row, from
        // another year, adds the year.
        QTest::newRow("two days ago") << "2026-12-14 01:00:00.000Z" << "12. 14";
        QTest::newRow("last year") << "2025-04-07 01:00:00.000Z" << "2025. 04. 07";
        QTest::newRow("none") << "" << "";
    }
    void timeLabel() {
        QFETCH(QString, utctime);
        QFETCH(QString, label);
        // The process runs in UTC, so the device's wall clock reads 00:10, while the stored UTC
        // times are moved nine hours ahead for the label. Both sides are then Korean wall time.
        clock->set(QDateTime(QDate(2026, 12, 16), QTime(0, 10), Qt::UTC)); // a device in Korea
        ChatMessageList messages;
        if (!utctime.isEmpty()) {
            auto m = std::make_shared<ChatMessage>();
            m->utctime = utctime;
            messages << m;
        }
        // The label depends on the messages alone here: the room is a default one, and for the row
        // "none" the list is empty, which must give an empty text.
        VopaChatData chat(QStringLiteral("1001"), messages, std::make_shared<RoomMain>(), QStringLiteral("2"));
        QCOMPARE(vopaChatListRowTime(chat), label);
    }

    // Both rooms come from the fixture's table, so the expected kinds hold as long as 3008 and
    // 3004 keep their data there.
    void cardKind() {
        QCOMPARE(vopaChatListCardType(*room("3008")->getRoomInfo()), VopaListCardType::chatitem);
        QCOMPARE(vopaChatListCardType(*room("3004")->getRoomInfo()), VopaListCardType::multichatitem);
    }

    // Actions by room kind, the pane's extent and where a released drag settles.
    void swipeActions_data() {
        // A room's own kind and the list's kind both shape the actions: the user's own room has
        // nothing to mute, and a public room cannot be left. Three actions take half of the row's
        // width, two take 0.375 of it.
        QTest::addColumn<QString>("privateKind");
        QTest::addColumn<bool>("personal");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<double>("extent");
        QTest::newRow("personal room") << "0" << true << QStringList{"mute", "pin", "leave"} << 0.5;
        QTest::newRow("own room") << "1" << true << QStringList{"pin", "leave"} << 0.375;
        QTest::newRow("public room") << "0" << false << QStringList{"mute", "pin"} << 0.375;
    }
    void swipeActions() {
        QFETCH(QString, privateKind);
        QFETCH(bool, personal);
        QFETCH(QStringList, actions);
        QFETCH(double, extent);
        auto r = std::make_shared<RoomMain>();
        r->roomCode = QStringLiteral("9");
        r->privateType = privateKind;
        // Starts at -1, a value the row cannot report here, so the later 4 proves that the
        // callback ran with the row's index.
        int reported = -1;
        VopaChatListSlidableWraper row(-1, 4, new QLabel(QStringLiteral("row")), [&](int i) { reported = i; }, {}, {}, {}, r,
                                       personal ? VOPAROOMTYPE::personal : VOPAROOMTYPE::public_);
        row.resize(400, 60);
        QCOMPARE(row.actions(), actions);
        QCOMPARE(row.extentRatio(), extent);
        QCOMPARE(row.openThreshold(), 0.8 * extent);
        QCOMPARE(row.actionButtons().size(), actions.size());
        // A drag towards the start past the open threshold opens the row and reports its index.
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QWidget* card = row.card();
        // The distance to drag, eight pixels past the threshold. For extent 0.5 that is 400 * 0.8
        // * 0.5 + 8 = 168, for 0.375 it is 128.
        const int past = int(400 * 0.8 * extent) + 8;
        // Begins close to the right edge so that the longest drag, 168 pixels to the left, still
        // ends inside the card at x = 212.
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(380, 30));
        // Moves in steps of ten pixels, as a hand would, instead of one jump. The extra move after
        // the loop reaches the exact end point, since 168 is no multiple of ten.
        for (int dx = 10; dx <= past; dx += 10)
            QTest::mouseMove(card, QPoint(380 - dx, 30));
        QTest::mouseMove(card, QPoint(380 - past, 30));
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(380 - past, 30));
        QVERIFY(row.isOpen());
        QCOMPARE(reported, 4);
        // The row slides on after the release, so the full extent is waited for: 200 pixels at 0.5
        // and 150 at 0.375.
        QVERIFY(vopa_test::waitUntil([&] { return row.revealed() == int(400 * extent); }));
        // The last argument selects the threshold: 0.8 of the extent for false, 0.9 for true, and
        // the threshold itself counts as open. At extent 0.5 the borders are 0.4 and 0.45, so 0.39
        // and 0.44 close again.
        QVERIFY(vopaSlideSettlesOpen(0.8 * extent, extent, false));
        QVERIFY(!vopaSlideSettlesOpen(0.8 * extent - 0.01, extent, false));
        QVERIFY(vopaSlideSettlesOpen(0.9 * extent, extent, true));
        QVERIFY(!vopaSlideSettlesOpen(0.9 * extent - 0.01, extent, true));
    }

    // The separator's count and grid button by width; the profile card on one line.
    void separator_data() {
        // The three widths lie on either side of two limits: the count appears somewhere between
        // 220 and 260 pixels, the grid button between 260 and 400.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("count");
        QTest::addColumn<bool>("grid");
        QTest::newRow("220") << 220 << false << false;
        QTest::newRow("260") << 260 << true << false;
        QTest::newRow("400") << 400 << true << true;
    }
    void separator() {
        QFETCH(int, width);
        QFETCH(bool, count);
        QFETCH(bool, grid);
        VopaGroupSeparater members(7, true, false, {}, {}, GroupSeparatorType::members);
        VopaGroupSeparater chat(7, true, false, {}, {}, GroupSeparatorType::chat, QStringLiteral("보파초등학교"));
        // Both kinds of separator follow the same rule for the count. The grid button belongs to
        // the member separator, so the chat one must not show it even at 400.
        for (VopaGroupSeparater* s : {&members, &chat}) {
            s->resize(width, 40);
            s->show();
            QVERIFY(QTest::qWaitForWindowExposed(s));
            QCOMPARE(s->countVisible(), count);
        }
        QCOMPARE(members.gridButtonVisible(), grid);
        QVERIFY(!chat.gridButtonVisible());
        QCOMPARE(chat.shownLabel(), QStringLiteral("보파초등학교 "));
        vopa_test::saveGrab(&chat, QStringLiteral("separator_chat_%1").arg(width));
        vopa_test::saveGrab(&members, QStringLiteral("separator_members_%1").arg(width));
        // Line breaks in the name and in the description become blanks, which keeps the card at
        // one line for each.
        VopaUserProfileCard card(QStringLiteral("김선생\n담임"), QStringLiteral("3학년\n2반"), QString(), {});
        QCOMPARE(card.shownName(), QStringLiteral("김선생 담임"));
        QCOMPARE(card.shownDescription(), QStringLiteral("3학년 2반"));
    }

    // The composite's layout by members found, and pictures of the other members only.
    void multipleProfile_data() {
        // The signed-in user 2001 gets no picture, so five codes give four. One other member still
        // makes two cells, one of them empty, and with nobody found a single empty cell remains.
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("pictures");
        QTest::newRow("3 with me") << QStringList{"2001", "2002", "2003"} << 2 << 2;
        QTest::newRow("4 with me") << QStringList{"2001", "2002", "2003", "2004"} << 3 << 3;
        QTest::newRow("5 with me") << QStringList{"2001", "2002", "2003", "2004", "2005"} << 4 << 4;
        QTest::newRow("2 with me") << QStringList{"2001", "2002"} << 2 << 1;
        QTest::newRow("none in the pool") << QStringList{"9991", "9992", "9993"} << 1 << 0;
    }
    void multipleProfile() {
        QFETCH(QStringList, codes);
        QFETCH(int, cells);
        QFETCH(int, pictures);
        MultipleProfile avatar(QStringLiteral("1001"), codes);
        QCOMPARE(avatar.cellCount(), cells);
        QCOMPARE(avatar.pictureUrls().size(), pictures);
        QCOMPARE(vopaMultipleProfileGeometry(cells).size(), cells);
        const UserPtr me = c().currentUser;
        // The other members' pictures must not be the user's own. An empty address, or one the
        // user shares with member 2002, cannot tell the two apart, so those cases pass.
        for (const QString& url : avatar.pictureUrls())
            QVERIFY(url != me->userimage || url.isEmpty() || me->userimage == c().PickUserFromPool("1001", "2002")->userimage);
        // A cell without a picture must be marked empty: for "2 with me" that is 2 - 1 = 1 cell.
        QCOMPARE(int(avatar.cellStates().count(QStringLiteral("empty"))), cells - pictures);
        avatar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&avatar));
        // The name of the data row goes into the picture's file name, with its blanks replaced.
        vopa_test::saveGrab(&avatar, QStringLiteral("avatar_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
    }

    // The start: the presence record in member order, once the user info is settled.
    void presenceRecord() {
        // Set before the list is built, because the start record describes the connectivity found
        // at that moment; the log line checked below names it.
        fx->connectivity.set({VopaConnectivityKind::ethernet});
        auto v = view(VOPAROOMTYPE::personal);
        QVERIFY(vopa_test::waitUntil([&] { return !presence(QStringLiteral("personal_chatlist")).isEmpty(); }));
        const Json r = presence(QStringLiteral("personal_chatlist")).first();
        // Compares the first 13 members in order and leaves open whether more follow.
        QCOMPARE(keysOf(r).mid(0, 13), (QStringList{"connectionCode", "buildnumber", "appinfo", "usercode", "username", "groupcode",
                                         "roomcode", "msgcode", "recievers", "date", "description", "uuid", "state"}));
        QCOMPARE(str(r, "usercode"), QStringLiteral("2001"));
        QCOMPARE(str(r, "groupcode"), QStringLiteral("1001"));
        // The signal service empties the description on the wire; the log keeps it.
        QCOMPARE(SignalFixture::countLog(QStringLiteral("_sendInitialSignalToServer() chat_list init_[ethernet, resumed]")), 1);
        QCOMPARE(str(r, "state"), QStringLiteral("online"));
        // The central key must lead to the state of the list just opened, as other code reaches
        // the current list through it.
        QCOMPARE(c().chatListKey.currentState(), static_cast<QObject*>(&v->state()));
        // Without the start-presence flag the list stays silent.
        fx->server.signal().clearRecords();
        auto quiet = view(VOPAROOMTYPE::public_, false);
        // Silence has no event to wait for, so the test gives a record time to arrive and then
        // checks that none did.
        QTest::qWait(200);
        QVERIFY(presence(QStringLiteral("public_chatlist")).isEmpty());
    }

    // Event words: left for the chat room while a room is announced, consumed by a list otherwise.
    void eventWords() {
        // With a room announced the list's opening fetches nothing, so no late opening fetch is counted.
        announceRoom(QStringLiteral("3001"));
        auto v = view(VOPAROOMTYPE::personal, false);
        QSignalSpy first(&v->state(), &VopaChatListViewState::reconciled);
        // The opening reconciliation has to be over before the fetches are counted, or its work
        // would be taken for an answer to the words below.
        QVERIFY(first.wait(15000));
        QTest::qWait(100);
        const int before = fetches();
        announceRoom(QStringLiteral("3001"));
        // Puts the word where an incoming signal would leave it and notifies the listeners, so no
        // signal has to pass through the server.
        service().shouldExecFunction_ChatInterface_Trigger = QStringLiteral("NEW_MESSAGE");
        service().notifyListeners();
        QTest::qWait(150);
        // The word must still be there: room 3001 is announced, and its chat screen is the one to
        // use it.
        QCOMPARE(service().shouldExecFunction_ChatInterface_Trigger, QStringLiteral("NEW_MESSAGE"));
        QCOMPARE(fetches(), before);
        // With the list itself announced, the next notification makes it take both words, the one
        // left over from before and the new task word. Together they bring one more message fetch.
        announceRoom(QStringLiteral("personal_chatlist"));
        service().shouldExecFunction_Task_Trigger = QStringLiteral("TASK_UPDATE_ROOMINFO");
        service().notifyListeners();
        QVERIFY(service().shouldExecFunction_ChatInterface_Trigger.isEmpty());
        QVERIFY(service().shouldExecFunction_Task_Trigger.isEmpty());
        QVERIFY(vopa_test::waitUntil([&] { return fetches() == before + 1; }));
    }

    // Wi-Fi and mobile data fetch new messages; Ethernet and the rest do nothing.
    void connectivity_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fetched");
        QTest::newRow("ethernet") << int(VopaConnectivityKind::ethernet) << 0;
        QTest::newRow("wifi") << int(VopaConnectivityKind::wifi) << 1;
        QTest::newRow("mobile") << int(VopaConnectivityKind::mobile) << 1;
        QTest::newRow("none") << int(VopaConnectivityKind::none) << 0;
    }
    void connectivity() {
        QFETCH(int, kind);
        QFETCH(int, fetched);
        // Begins with a kind that none of the data rows uses, so that each row is a real change
        // when it is set later.
        fx->connectivity.set({VopaConnectivityKind::other});
        const int beforeOpening = fetches();
        auto v = view(VOPAROOMTYPE::personal, false);
        // The opening fetch depends on the announced room: with the list announced it takes place,
        // and the wait below can rely on it.
        announceRoom(QStringLiteral("personal_chatlist"));
        // The opening makes one fetch of its own, which can land late on a loaded machine: count
        // from after it.
        QVERIFY(vopa_test::waitUntil([&] { return fetches() == beforeOpening + 1; }));
        QTest::qWait(100);
        const int before = fetches();
        fx->connectivity.set({VopaConnectivityKind(kind)});
        // Kinds that fetch are waited for up to their count. The pause after it gives a surplus
        // fetch time to show up, or the first one where none is expected.
        if (fetched > 0)
            QVERIFY(vopa_test::waitUntil([&] { return fetches() == before + fetched; }));
        QTest::qWait(300);
        QCOMPARE(fetches(), before + fetched);
    }

    // A failed check shows the dialog whenever none is shown.
    void networkDialogTwice() {
        fx->connectivity.set({VopaConnectivityKind::none});
        auto v = view(VOPAROOMTYPE::personal, false);
        v->show();
        QVERIFY(vopa_test::waitUntil([&] { return openAlert() != nullptr; }));
        QCOMPARE(openAlert()->titleText(), QStringLiteral("네트워크 연결 오류!"));
        // Checks again while the dialog is still open; a second one must not be stacked on it.
        v->state().chectNetworkState();
        QTest::qWait(50);
        int shown = 0;
        // Counts all visible alerts, since openAlert() would return one of them however many there
        // were.
        for (QWidget* w : QApplication::topLevelWidgets())
            shown += qobject_cast<VopaAlertDialog*>(w) && w->isVisible() ? 1 : 0;
        QCOMPARE(shown, 1);
        openAlert()->actionButtons().first()->click();
        // The flag is cleared after the click, once the waiting code has run on. Checking again
        // earlier would find the dialog still marked as shown and open nothing.
        QVERIFY(vopa_test::waitUntil([&] { return !v->state().networkDialogShown; }));
        v->state().chectNetworkState();
        QVERIFY(vopa_test::waitUntil([&] { return openAlert() != nullptr; }));
    }

    // A room gone from the structure leaves with its local rows; a new one comes with its messages.
    void reconciliation() {
        auto v = view(VOPAROOMTYPE::personal, false);
        // The list's own first reconciliation must be over, or its answer (from before the changes
        // below) would be taken for the one this case asks for.
        QSignalSpy first(&v->state(), &VopaChatListViewState::reconciled);
        QVERIFY(first.wait(15000));
        // The room gets local rows as well as a message in memory, so the case can see that both
        // kinds of data go with it.
        addRows(QStringLiteral("3008"), QStringLiteral("7001"));
        auto held = std::make_shared<ChatMessage>();
        held->code = QStringLiteral("7001");
        held->roomcode = QStringLiteral("3008");
        room("3008")->messages << held;
        QCOMPARE(rowsOf("vopa_room", "3008"), 1);
        // The user left the room on another device: the server no longer lists it for the user.
        auto& personal = c().roomStructure.personalRooms;
        // Taken out of the local structure here and, below, out of the server's member list, where
        // 2004 alone is left. The server's next answer therefore cannot bring the room back.
        personal.removeIf([](const RoomMainPtr& r) { return r->roomCode == QLatin1String("3008"); });
        for (Json& r : fx->server.store().table("rooms"))
            if (str(r, "roomcode") == QLatin1String("3008"))
                r["membercodes"] = Json::array({"2004"});
        // A new room on the server, with a message already in the pool.
        Json row = fx->server.store().table("rooms")[7];
        row["roomcode"] = "3009";
        row["roomname"] = "새 방";
        row["membercodes"] = Json::array({"2001", "2004"});
        // Newer than every room the fixture holds, so the incremental structure fetch brings it.
        row["modifydate"] = "2026-12-15 12:00:00.000Z";
        fx->server.store().table("rooms").push_back(row);
        // This message goes into the client's pool and not into the server's table, so the new
        // room can show it only if the reconciliation gathers messages from the pool.
        Json m = fx->server.store().table("messages")[4];
        m["code"] = "5099";
        m["roomcode"] = "3009";
        c().chatMessages.append(std::make_shared<ChatMessage>(*ChatMessage::fromJson(m)));
        QSignalSpy done(&v->state(), &VopaChatListViewState::reconciled);
        // Started without waiting for its end; the checks below look for its effects.
        v->state().update_roominfomation_from_tesu();
        // Another reconciliation the list started itself may end first; this one brings the new room.
        QVERIFY(vopa_test::waitUntil([&] { return codesOf(c().personalChatData).contains(QStringLiteral("3009")); }));
        QVERIFY(!done.isEmpty());
        QStringList listed = codesOf(c().personalChatData);
        QVERIFY(!listed.contains(QStringLiteral("3008")));
        QVERIFY(listed.contains(QStringLiteral("3009")));
        // Removing the room has to clear both tables, its own row and the rows of its messages.
        QCOMPARE(rowsOf("vopa_room", "3008"), 0);
        QCOMPARE(rowsOf("vopa_messagepool", "3008"), 0);
        QCOMPARE(room("3009")->messages.size(), 1);
        // The central list and the list on screen are kept apart, so the change is checked in
        // both.
        QVERIFY(codesOf(v->state().shownRooms()).contains(QStringLiteral("3009")));
        QVERIFY(!codesOf(v->state().shownRooms()).contains(QStringLiteral("3008")));
    }

    // Back from a covering screen: 500 ms later the list announces itself again and rebuilds.
    void comeback() {
        auto v = view(VOPAROOMTYPE::public_, false);
        QTest::qWait(100);
        // Imitates the state after a visit to a chat room: its code is announced, and the guard
        // set below marks the navigation as still under way.
        announceRoom(QStringLiteral("3001"));
        v->state().navigationGuard = true;
        const int rebuilds = v->state().rebuildCount();
        v->state().comeback_From_CIF();
        // The guard falls at once, before the wait, so the list can be used again without delay.
        QVERIFY(!v->state().navigationGuard);
        // The record is sent although the view was made without presence: that flag governs the
        // start and not the return.
        QVERIFY(vopa_test::waitUntil([&] { return !presence(QStringLiteral("public_chatlist")).isEmpty(); }));
        QCOMPARE(SignalFixture::countLog(QStringLiteral("_sendInitialSignalToServer() self_[")), 1);
        QVERIFY(vopa_test::waitUntil([&] { return v->state().rebuildCount() > rebuilds; }));
    }

    // The comeback's wait ends with the list: a list closed before it sends nothing.
    void comebackEndsWithList() {
        auto v = view(VOPAROOMTYPE::public_, false);
        QTest::qWait(100);
        // Long enough to close the list while the wait is running. The 400 ms pause below outlasts
        // it, so a wait that survived the list would show up as a record.
        VopaTiming::setOverride(QStringLiteral("chatList.comeback"), 200);
        v->state().startTimer();
        v->state().comeback_From_CIF();
        v.reset();
        QTest::qWait(400);
        QVERIFY(presence(QStringLiteral("public_chatlist")).isEmpty());
    }

    // Pin: the flag, the preference, the body sent and the order at once; rows kept per user and room.
    void pinAndMute() {
        auto v = view(VOPAROOMTYPE::personal, false);
        announceRoom(QStringLiteral("personal_chatlist"));
        QTest::qWait(100);
        const VopaChatDataPtr chat = room("3008");
        // Not awaited: the flag, the preference and the order must be right as soon as the call
        // returns, before the server has answered.
        v->state().onPin(chat);
        QVERIFY(chat->getRoomInfo()->pined);
        QVERIFY(getVopaPreferBool(QStringLiteral("notification_pined"), QStringLiteral("1001"), QStringLiteral("3008")));
        // Into the pinned block at once: after the pinned room with messages, before every unpinned one.
        QCOMPARE(codesOf(v->state().orderedRooms()).indexOf(QStringLiteral("3008")), 1);
        QVERIFY(vopa_test::waitUntil([&] { return !fx->server.api().requestsTo("/updateuserroominformation").isEmpty(); }));
        const QByteArray sent = fx->server.api().requestsTo("/updateuserroominformation").last().body;
        // The preference is a JSON text inside a JSON text, so its quotes arrive escaped, as in
        // {\"mute\":false,\"pined\":true,\"favorite\":false}. Single quotes stand for them in the
        // source and are replaced, with a backslash here and without one for the outer body.
        const QByteArray preference = "{" + QByteArray("'mute':false,'pined':true,'favorite':false").replace('\'', "\\\"") + "}";
        // Compared byte by byte, so the order of the members is checked along with their values.
        QCOMPARE(sent, QByteArray("[{'editor':'2001','groupcode':'1001','roomcode':'3008','usercode':'2001','preference':'")
                               .replace('\'', '"') + preference + QByteArray("','roomtype':'2'}]").replace('\'', '"'));
        v->state().onMute(chat);
        QVERIFY(chat->getRoomInfo()->mute);
        QVERIFY(getVopaPreferBool(QStringLiteral("notification_mute"), QStringLiteral("1001"), QStringLiteral("3008")));
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.api().requestsTo("/updateuserroominformation").size() == 2; }));
        // The two requests concern the same user and room, so the second replaces the stored row
        // instead of adding one.
        QCOMPARE(fx->server.store().table("preferences").size(), size_t(1));
        QVERIFY(str(fx->server.store().table("preferences")[0], "preference").contains(QStringLiteral("\"mute\":true")));
        // Each answered flag step tells the room's members through the process's signal service.
        QVERIFY(vopa_test::waitUntil([] { return SignalFixture::countLog(QStringLiteral("code:UPDATE_ROOMINFO")) == 2; }));
        // Waits until nothing is left to send, so that cleanup() does not cut the service off in
        // the middle of it.
        QVERIFY(vopa_test::waitUntil([] { return VOPA_SOCKETSERVICE_INSTANCE().sendQueueSize() == 0; }));
    }

    // Leaving: cancelled changes nothing; confirmed removes the room everywhere; refused keeps it.
    void leave_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled") << "cancelled";
        QTest::newRow("confirmed") << "confirmed";
        QTest::newRow("refused") << "refused";
    }
    void leave() {
        QFETCH(QString, how);
        auto v = view(VOPAROOMTYPE::personal, false);
        announceRoom(QStringLiteral("personal_chatlist"));
        v->show();
        QTest::qWait(100);
        addRows(QStringLiteral("3006"), QStringLiteral("7002"));
        if (how == QLatin1String("refused")) // the server no longer counts the user a member
            for (Json& r : fx->server.store().table("rooms"))
                if (str(r, "roomcode") == QLatin1String("3006"))
                    r["membercodes"] = Json::array({"2002", "2003"});
        // Kept for the cancelled and refused cases, in which the user's room list must come out
        // unchanged.
        const QString before = c().currentUser->userroomour;
        bool finished = false;
        // onLeave() waits for the dialog, so it has to run beside the test, which presses the
        // button. The lambda captures nothing and takes its values as parameters: these are copied
        // into the coroutine, whereas captures would be lost with the temporary lambda while the
        // coroutine is still waiting.
        [](VopaChatListViewState* s, VopaChatDataPtr chat, bool* done) -> QCoro::Task<void> {
            co_await s->onLeave(chat);
            *done = true;
        }(&v->state(), room("3006"), &finished);
        QVERIFY(vopa_test::waitUntil([&] { return openAlert() != nullptr; }));
        QCOMPARE(openAlert()->bodyText(), QStringLiteral("채팅방에서 나가기를 선택하셨습니다. 채팅방에서 나갈까요?"));
        // The first button cancels, the second confirms. A refused leave is confirmed by the user
        // as well; the server is what turns it down.
        openAlert()->actionButtons().at(how == QLatin1String("cancelled") ? 0 : 1)->click();
        QVERIFY(vopa_test::waitUntil([&] { return finished; }));
        // One flag covers the checks below, because a cancelled and a refused leave must keep the
        // same local data.
        const bool gone = how == QLatin1String("confirmed");
        QCOMPARE(codesOf(c().personalChatData).contains(QStringLiteral("3006")), !gone);
        QCOMPARE(c().roomStructure.findPersonal(QStringLiteral("3006")) != nullptr, !gone);
        QCOMPARE(rowsOf("vopa_room", "3006"), gone ? 0 : 1);
        // The confirmed leave takes 3006 out of the comma-separated list and keeps the order of
        // the others.
        QCOMPARE(c().currentUser->userroomour,
                 gone ? QStringLiteral("3001,3002,3003,3004,3005,3007,3008") : before);
        // Cancelling must not reach the server at all. A refusal, by contrast, comes as the answer
        // to one request.
        QCOMPARE(fx->server.api().requestsTo("/updateuserroominformation").size(), qsizetype(how == QLatin1String("cancelled") ? 0 : 1));
        if (how == QLatin1String("refused")) {
            QVERIFY(vopa_test::waitUntil([&] { return openAlert() != nullptr; }));
            QCOMPARE(openAlert()->bodyText(), QStringLiteral("채팅방에서 나가지 못했습니다. 잠시 후 다시 시도해주세요."));
        }
        if (gone) {
            const Json sent = fx->server.api().requestsTo("/updateuserroominformation").last().json;
            // The body is an array with one row; its members are checked in the order they were
            // sent.
            QCOMPARE(keysOf(sent[0]), (QStringList{"editor", "roomcode", "userroomour", "groupcode", "usercode", "del_yn", "message"}));
            QVERIFY(!codesOf(v->state().shownRooms()).contains(QStringLiteral("3006")));
        }
    }

    // The server takes a leave row only for the editor's own membership.
    void leaveRowChecked() {
        HttpHelper http;
        // Editor 2001 tries to take out another user, 2004. The outsider below edits its own
        // membership but does not belong to the room; the last row is a member leaving for itself,
        // which is accepted.
        const QString other = QStringLiteral(
            R"([{"editor":"2001","roomcode":"3006","userroomour":"","groupcode":"1001","usercode":"2004","del_yn":"Y","message":""}])");
        QVERIFY(!fx->run(http.updateUserRoomInformation(other)));
        const QString outsider = QStringLiteral(
            R"([{"editor":"2101","roomcode":"3006","userroomour":"","groupcode":"1001","usercode":"2101","del_yn":"Y","message":""}])");
        QVERIFY(!fx->run(http.updateUserRoomInformation(outsider)));
        const QString own = QStringLiteral(
            R"([{"editor":"2004","roomcode":"3006","userroomour":"","groupcode":"1001","usercode":"2004","del_yn":"Y","message":""}])");
        QVERIFY(fx->run(http.updateUserRoomInformation(own)));
    }

    // The box control: the sub-window's argument in member order, or the frame inside the window
    // with the debug flag on.
    void boxControl() {
        auto v = view(VOPAROOMTYPE::personal, false);
        QList<Json> opened;
        // Takes the place of the real opener, so no window is started. It records the argument and
        // answers with window id 3, which the list must remember.
        v->state().setSubWindowOpener([&](const Json& args) -> std::optional<qint64> {
            opened << args;
            return 3;
        });
        DEBUGFLAG = false;
        fx->run(v->state().onBoxEvent());
        // Set back right after the call: a failing check returns from the function, and the flag
        // would otherwise stay off for the cases that follow.
        DEBUGFLAG = true;
        QCOMPARE(opened.size(), 1);
        QCOMPARE(keysOf(opened[0]), (QStringList{"args1", "args2", "args3", "business"}));
        QCOMPARE(str(opened[0], "args1"), QStringLiteral("Sub window"));
        QCOMPARE(opened[0]["args2"].get<int>(), 100);
        QCOMPARE(keysOf(opened[0]["args3"]), (QStringList{"groupinfo", "userinfo"}));
        QCOMPARE(str(opened[0]["args3"]["userinfo"], "usercode"), QStringLiteral("2001"));
        QCOMPARE(str(opened[0]["args3"]["groupinfo"], "groupcode"), QStringLiteral("1001"));
        QVERIFY(v->state().subWindowIds().contains(3));
        // The control must let go of the navigation guard when it is done, or the list would
        // refuse the next tap.
        QVERIFY(!v->state().navigationGuard);

        VopaNavigator nav;
        // Released from its unique_ptr because the page goes to the navigator's stack; two owners
        // would delete it twice.
        VopaChatListView* onStack = view(VOPAROOMTYPE::personal, false).release();
        nav.push(onStack);
        fx->run(onStack->state().onBoxEvent());
        QCOMPARE(opened.size(), 1);
        QVERIFY(qobject_cast<MainFrame*>(nav.topPage()) != nullptr);
    }

    // Pressed again while the group's sub-window answers, the box control calls that window to the
    // front instead of starting another; once it has closed, a new one starts.
    void boxControlAgainRaisesTheOpenWindow() {
        // Depends on the process, so that test programs running at the same time mostly listen on
        // different channels. The range is 44 to 58; process 1234 gives 44 + 4 = 48.
        const qint64 id = 44 + (QCoreApplication::applicationPid() % 15);
        // Plays the part of the opened window: while it listens, a call to this id is answered,
        // and the spy sees it.
        auto channel = std::make_unique<VopaWindowChannel>(id);
        QVERIFY(channel->listen());
        QSignalSpy calls(channel.get(), &VopaWindowChannel::called);
        auto personal = view(VOPAROOMTYPE::personal, false);
        auto publicList = view(VOPAROOMTYPE::public_, false);
        int started = 0;
        const auto opener = [&](const Json&) -> std::optional<qint64> {
            ++started;
            return id;
        };
        // Both lists share one opener and one count, so a window started by either of them is
        // noticed.
        personal->state().setSubWindowOpener(opener);
        publicList->state().setSubWindowOpener(opener);
        DEBUGFLAG = false;
        fx->run(personal->state().onBoxEvent());
        QCOMPARE(started, 1);
        // The first press goes to the opener even though the channel already listens, as the lists
        // know of no window yet.
        QCOMPARE(calls.size(), 0);
        // Again, from either list: the open window is called, none started.
        fx->run(publicList->state().onBoxEvent());
        // The public list pressed before this has opened no window of its own, so it can only have
        // found the id through something both lists share. The two presses make two calls.
        fx->run(personal->state().onBoxEvent());
        QCOMPARE(started, 1);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.first().first().toString(), QStringLiteral("raise"));
        // Closed: the next press starts a window again.
        channel.reset();
        // Nobody answers on the channel any more, so the remembered id must not keep a new window
        // from starting.
        fx->run(personal->state().onBoxEvent());
        DEBUGFLAG = true;
        QCOMPARE(started, 2);
    }

    // A new message shows on its row at once with badge 1; the row's tap opens the room once.
    void newMessageRow() {
        VopaNavigator nav;
        VopaChatListView* v = view(VOPAROOMTYPE::personal, false).release();
        nav.push(v);
        nav.resize(480, 800);
        nav.show();
        // Makes the list the receiver of the NEW_MESSAGE word below; with a room announced it
        // would leave the word alone.
        announceRoom(QStringLiteral("personal_chatlist"));
        QTest::qWait(200);
        Json m = fx->server.store().table("messages")[4];
        // Newer than every message of the fixture: the list fetches past its newest code.
        qint64 newest = 0;
        // A code that is missing or not a number reads as 0 and so cannot become the newest.
        for (const Json& row : fx->server.store().table("messages"))
            newest = std::max(newest, QString::fromStdString(row.value("code", std::string())).toLongLong());
        m["code"] = std::to_string(newest + 1);
        m["roomcode"] = "3008";
        // Sent by another member, so that the message counts as unread for the signed-in user.
        m["usercode"] = "2004";
        m["message"] = "<b>내일</b> 상담 가능합니다";
        // Midnight in Korea at the start of the 16th, later than the fixture's other rooms need to
        // put 3008 directly behind the pinned one.
        m["utctime"] = "2026-12-15 15:00:00.000Z";
        fx->server.store().table("messages").push_back(m);
        service().shouldExecFunction_ChatInterface_Trigger = QStringLiteral("NEW_MESSAGE");
        service().notifyListeners();
        // Looks the row up anew on each call, because a rebuild may replace or reuse row widgets
        // and a pointer kept across it could be stale.
        const auto row3008 = [&]() -> VopaChatListSlidableWraper* {
            for (QWidget* w : v->rows())
                if (auto* r = qobject_cast<VopaChatListSlidableWraper*>(w); r && r->roomcode() == QLatin1String("3008"))
                    return r;
            return nullptr;
        };
        QVERIFY(vopa_test::waitUntil([&] { return room("3008")->recentMessageString().contains(QStringLiteral("상담")); }));
        // Index 1 and not 0: the newest message brings the room to the top of the unpinned block,
        // behind the one pinned room.
        QVERIFY(vopa_test::waitUntil([&] { return row3008() && row3008()->index() == 1; }));
        QCOMPARE(room("3008")->getUnReadCount(), 1);
        vopa_test::saveGrab(&nav, QStringLiteral("personal_new_message_480x800"));
        // Two quick taps open the room once; the open room marks it read, so it comes back at 0.
        installVopaChatInterface();
        QWidget* card = row3008()->card();
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(200, 20));
        // Arrives while the first tap is still opening the room. The navigation guard has to
        // swallow it, or the depth would reach 3.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(200, 20));
        QVERIFY(vopa_test::waitUntil([&] { return nav.depth() == 2; }));
        QTest::qWait(50);
        QCOMPARE(nav.depth(), 2);
        // The list's timer rests while the chat room covers it and must run again after the
        // return, which is checked below.
        QVERIFY(!v->state().timerActive());
        QVERIFY(vopa_test::waitUntil([&] { return room("3008")->getUnReadCount() == 0; }, 8000));
        nav.pop();
        // Takes the chat screen out again, so that later cases do not open it by a tap.
        setVopaChatInterfaceFactory(nullptr);
        QVERIFY(vopa_test::waitUntil([&] { return v->state().timerActive() && !v->state().navigationGuard; }));
        QVERIFY(vopa_test::waitUntil([&] { return v->state().rebuildCount() > 0 && row3008(); }));
        vopa_test::saveGrab(&nav, QStringLiteral("personal_after_reading_480x800"));
    }

    // The two lists in the group home, at both window sizes, with one row opened to its actions.
    void render_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x960") << QSize(1280, 960);
        QTest::newRow("480x800") << QSize(480, 800);
    }
    void render() {
        QFETCH(QSize, size);
        for (const VOPAROOMTYPE kind : {VOPAROOMTYPE::public_, VOPAROOMTYPE::personal}) {
            auto v = view(kind, false);
            v->resize(size);
            v->show();
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            if (kind == VOPAROOMTYPE::personal) {
                // The search bar is opened for the personal list alone, so the saved pictures show
                // a list with it and one without it.
                v->state().onSearchEvent();
                QVERIFY(v->searchBar());
            }
            QSignalSpy settled(&v->state(), &VopaChatListViewState::reconciled);
            QVERIFY(settled.count() > 0 || settled.wait(3000));
            QTest::qWait(100);
            QVERIFY(!v->rows().isEmpty());
            QPointer<VopaChatListSlidableWraper> first = qobject_cast<VopaChatListSlidableWraper*>(v->rows().first());
            first->open();
            // The row slides open, so the end position is waited for: a row 480 pixels wide with
            // extent 0.5 stops at 240.
            QVERIFY(vopa_test::waitUntil([&] { return first->revealed() == int(first->width() * first->extentRatio()); }));
            QTest::qWait(100);
            vopa_test::saveGrab(v.get(), QStringLiteral("%1_%2x%3")
                                             .arg(kind == VOPAROOMTYPE::public_ ? QStringLiteral("public") : QStringLiteral("personal"))
                                             .arg(size.width())
                                             .arg(size.height()));
            // The same ten rooms that an empty search finds, now in display order.
            if (kind == VOPAROOMTYPE::personal)
                QCOMPARE(codesOf(v->state().orderedRooms()),
                         (QStringList{"3004", "3007", "3006", "3005", "3003", "3205", "3202", "3201", "3008", "3204"}));
        }
    }

    // The own-profile card above the rooms opens the signed-in user's profile in the current group.
    void profileCardOpensTheOwnProfile() {
        VopaNavigator nav;
        VopaChatListView* v = view(VOPAROOMTYPE::personal, false).release();
        nav.push(v);
        nav.resize(480, 800);
        nav.show();
        auto* card = v->findChild<VopaUserProfileCard*>();
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton);
        VopaProfileView* profile = nullptr;
        // The assignment inside the condition keeps the view once it is found, for the checks that
        // follow.
        QVERIFY(vopa_test::waitUntil([&] { return (profile = nav.findChild<VopaProfileView*>()) != nullptr; }, 5000));
        QCOMPARE(profile->state().type, ProfileItemWidgetType::group_userprofile);
        QCOMPARE(profile->state().user.userCode, c().currentUser->userCode);
        // The profile opens as a dialog above the list and not as a page, so the stack does not
        // grow.
        QCOMPARE(nav.depth(), 1);
        if (VopaGeneralDialog* d = VopaGeneralDialog::of(profile))
            d->closeDialog();
    }

    // Both lists follow the window's width both ways: after each resize nothing of the profile card,
    // the search bar, the separator with its fold button or the rows (count, time, badge) lies past
    // the right edge, and each row spans the list.
    void relayoutOnResize_data() { vopa_test::addResizeRows(); }
    void relayoutOnResize() {
        QFETCH(QList<int>, widths);
        for (const VOPAROOMTYPE kind : {VOPAROOMTYPE::public_, VOPAROOMTYPE::personal}) {
            auto v = view(kind, false);
            // Laid out at the first width before it is shown; the loop then goes through all
            // widths on the same view, as a user resizing the window would.
            v->resize(widths.first(), 800);
            v->show();
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            QSignalSpy settled(&v->state(), &VopaChatListViewState::reconciled);
            QVERIFY(settled.count() > 0 || settled.wait(3000));
            if (kind == VOPAROOMTYPE::personal)
                v->state().onSearchEvent();
            QTest::qWait(50);
            auto* scroll = v->findChild<QScrollArea*>(QStringLiteral("chatListScroll"));
            QVERIFY(scroll);
            const QString name = kind == VOPAROOMTYPE::public_ ? QStringLiteral("public") : QStringLiteral("personal");
            for (const int w : widths) {
                v->resize(w, 800);
                QTest::qWait(50);
                QWidget* viewport = scroll->viewport();
                QStringList held;
                // Collects widgets whose minimum width exceeds the viewport, since one of them is
                // enough to hold the whole list too wide. Each is noted as class#name
                // hint/minimum, so a failure names the culprit. Inside this loop c is the widget
                // and hides the helper c().
                for (QWidget* c : scroll->widget()->findChildren<QWidget*>())
                    if (c->isVisibleTo(scroll->widget()) &&
                        std::max(c->minimumSizeHint().width(), c->minimumWidth()) > viewport->width())
                        held << QString::fromLatin1(c->metaObject()->className()) + QLatin1Char('#') + c->objectName() +
                                    QLatin1Char(' ') + QString::number(c->minimumSizeHint().width()) +
                                    QLatin1Char('/') + QString::number(c->minimumWidth());
                QVERIFY2(held.isEmpty(), qPrintable(held.join(u'\n')));
                // The content must be exactly as wide as the viewport: wider would cut off the
                // right side, narrower would mean that it did not grow back.
                QCOMPARE(scroll->widget()->width(), viewport->width());
                QVERIFY(!v->rows().isEmpty());
                for (QWidget* row : v->rows())
                    QCOMPARE(row->width(), viewport->width());
                // The width checks do not cover a child placed too far to the right within its
                // parent, so positions are checked as well.
                const QStringList cut = vopa_test::pastRightEdge(viewport, scroll->widget());
                QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
                auto* card = v->findChild<QWidget*>(QStringLiteral("VopaUserProfileCard"));
                QVERIFY(card && card->isVisible());
                QCOMPARE(card->width(), viewport->width());
                vopa_test::saveGrab(v.get(), QStringLiteral("resize_%1_%2_%3")
                                                 .arg(name, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').replace(',', ""))
                                                 .arg(w));
            }
        }
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here, after the class.
VOPA_TEST_MAIN(TestVopaChatList)
#include "tst_view_vopa_chatList.moc"
