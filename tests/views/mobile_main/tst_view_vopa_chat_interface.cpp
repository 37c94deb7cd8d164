/*
 * Drives a real chat room state against an in-process server and checks what it sends, stores and
 * scrolls. Before a test, init builds a new fixture, fills the central state from the server's
 * tables and connects the signal service; cleanup takes this apart in the reverse direction. A
 * test typically seeds a room on both the server and the central state, opens it, waits for the
 * load to complete, and then reads recorded requests, signal records and scroll calls. The box
 * store, scroller, dispatch and message counter are shared members, so init clears the recordings.
 * Seeding has to come before opening, because opening looks the room up in the central state.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_communication/vopa_signal_dispatch.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_tls.h"
#include "views/mobile_main/view_vopa_chat_interface.h"

#include <QCoroTimer>

using Json = nlohmann::ordered_json;

namespace {

// Stands in for the box pool and logs its calls as text, such as "find:CODE" or
// "update:1001:2001", so that a test can look for one exact string.
class RecordingBoxStore : public VopaChatRoomBoxStore {
public:
    QStringList calls;
    QStringList knownBoxes;
    bool findBoxAndRefreshResponses(const QString& code) override {
        calls << QStringLiteral("find:") + code;
        return knownBoxes.contains(code);
    }
    // Tells the listeners before it finishes, so the room sees a pool change even though no box
    // data is loaded. An empty group stays visible in the log as "update::2001", which is how the
    // Wi-Fi step of presenceAndHeartbeat recognises its refresh.
    QCoro::Task<void> updateBoxPool(QString groupcode, QString usercode, QString, bool) override {
        calls << QStringLiteral("update:") + groupcode + QLatin1Char(':') + usercode;
        notifyListeners();
        co_return;
    }
};

// Records scroll requests instead of moving a list. The two kinds have different prefixes: an
// animated scroll reads "scroll:19:0.01:500" (index, alignment, milliseconds) and a jump reads
// "jump:5:0.5". Tests compare the joined log, so an extra call of either kind makes them fail.
class RecordingScroller : public VopaChatListScroller {
public:
    QStringList calls;
    QCoro::Task<void> scrollTo(int index, double alignment, int durationMs) override {
        calls << QStringLiteral("scroll:%1:%2:%3").arg(index).arg(alignment).arg(durationMs);
        co_return;
    }
    void jumpTo(int index, double alignment) override { calls << QStringLiteral("jump:%1:%2").arg(index).arg(alignment); }
};

// A dialog that stays open until the test closes it.
class HeldDialogs : public VopaSendDialogs {
public:
    QStringList shown;
    bool open = false;
    // Stays suspended by polling the flag every 5 ms, and returns only after a test sets open to
    // false. The awaiting room therefore sees a dialog that is still on screen, while the event
    // loop keeps running. A test must close it and wait for the room to notice before the object
    // goes out of scope, since the loop reads a member.
    QCoro::Task<void> showMessage(QString title, QString text, QString action) override {
        shown << title + QStringLiteral(" | ") + text + QStringLiteral(" | ") + action;
        open = true;
        while (open)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    void setClipboardText(const QString&) override {}
};

// Lists the keys in insertion order, which the ordered_json alias keeps. With plain nlohmann::json
// the keys would come out sorted and the check of the presence record's member order would mean
// nothing.
QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Gives an empty string when the key is absent or its value is not a string, so a null or numeric
// field fails a comparison instead of throwing in the middle of a filter.
QString str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// The open chat room's state against the loopback server and signal server.
class TestVopaChatInterface : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    RecordingBoxStore box;
    RecordingScroller scroller;
    std::unique_ptr<VopaSignalDispatch> dispatch;
    // Runs on through all tests and is not reset by init, so message codes are unique and rise
    // with age: the first message gets 100001, and a later one always has the higher number. After
    // a message is added, this field is still its code, and several checks use it that way.
    qint64 nextCode = 100000;

    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }
    // Valid only between init and cleanup, since it dereferences the current fixture.
    VOPA_SOCKETSERVICE_PROVIDER& service() { return *fx->service; }

    // Builds one message in the JSON shape that serves both as a server table row and as input to
    // ChatMessage::fromJson. The code is written as a decimal string. All rows carry the same
    // time, so "newest" in these tests can be told only from the code or the position in the list.
    // The text is also what the notice banner is expected to show as its description.
    static Json messageRow(qint64 code, const QString& room, const QString& sender, bool blocked = false) {
        Json m = Json::object();
        m["parent"] = "";
        m["code"] = QString::number(code).toStdString();
        m["boxcode"] = nullptr;
        m["isblocked"] = blocked;
        m["roomcode"] = room.toStdString();
        m["usercode"] = sender.toStdString();
        m["message"] = "안녕하세요";
        m["utctime"] = "2026-12-10 01:00:00.000Z";
        m["username"] = "";
        m["linkdatas"] = Json::array();
        m["attachedimages"] = Json::array();
        m["attachedfiles"] = Json::array();
        m["unreads"] = Json::array();
        m["type"] = "0";
        return m;
    }

    // A public room of group 1001 with 2001, 2003, 2004 and 2005, on the server and in the central
    // state, with `count` messages by 2003 and 2004 (the newest not the user's own) in the central
    // message list. `lastReadAt` is the index of the user's mark (-1: the newest message).
    QStringList seedRoom(const QString& code, int count, int lastReadAt = -1, int blockedAt = -1,
                         const QStringList& senders = {QStringLiteral("2003"), QStringLiteral("2004")}) {
        QStringList codes;
        for (int i = 0; i < count; ++i) {
            const qint64 mc = ++nextCode;
            codes << QString::number(mc);
            // Senders take turns by index. With the default pair, 80 messages end at index 79, and
            // 79 % 2 = 1 gives 2004; three messages end with 2003. Neither is the user 2001, so
            // the newest message is someone else's and can count as unread.
            const Json row = messageRow(mc, code, senders[i % senders.size()], i == blockedAt);
            fx->server.store().table("messages").push_back(row);
            // The same row goes to the server and to the central list, oldest first. If only one
            // side had it, the room's fetch would add or miss messages and the expected pool sizes
            // would shift.
            c().chatMessages.append(std::make_shared<ChatMessage>(*ChatMessage::fromJson(row)));
        }
        Json room = Json::object();
        room["groupcode"] = "1001";
        room["roomcode"] = code.toStdString();
        room["roomname"] = ("room " + code).toStdString();
        room["displayroomname"] = ("room " + code).toStdString();
        room["roomtype"] = "1";
        room["private"] = "0";
        // An empty room gets the mark "0". Otherwise the index is taken from the oldest message:
        // with 80 messages, 78 marks the second newest and leaves one unread, while -1 becomes 79
        // and leaves none.
        const QString mark = codes.isEmpty() ? QStringLiteral("0") : codes.value(lastReadAt < 0 ? count - 1 : lastReadAt);
        room["lastread"] = mark.toStdString();
        // User 2002 is left out of the members on purpose of the tests below: serverReadMarks uses
        // that user as the outsider whose mark is refused.
        room["membercodes"] = Json::array({"2001", "2003", "2004", "2005"});
        room["insertdate"] = "2026-01-01 00:00:00.000Z";
        room["joiningdate"] = "2026-01-01 00:00:00.000Z";
        room["modifydate"] = "2026-12-01 09:20:00.000Z";
        room["del_yn"] = "N";
        fx->server.store().table("rooms").push_back(room);
        // The mark is kept twice on the server, in the room row and in a row of the user's own. A
        // test that needs another member's mark adds a further row here for that user.
        fx->server.store().table("lastreads").push_back(
            {{"roomcode", code.toStdString()}, {"usercode", "2001"}, {"lastread", mark.toStdString()}});
        auto r = std::make_shared<RoomMain>(*RoomMain::fromJson(room));
        // The room's own message list starts empty; the seeded messages are only in the central
        // list. That is why mergeTable expects exactly one message in room 4002 after an
        // announcement, although two were seeded there.
        auto chat = std::make_shared<VopaChatData>(QStringLiteral("1001"), ChatMessageList{}, r, QStringLiteral("1"));
        c().addChatDataInPublic(chat, false);
        return codes;
    }

    // Opens a seeded room the way the screen would and hands the caller the only owner, so
    // resetting the pointer is how a test closes the room. The platform holds plain pointers to
    // the fixture and the recorders, which means the state must be gone before cleanup destroys
    // the fixture.
    std::unique_ptr<VopaChatRoomState> open(const QString& code, const QString& requested = {},
                                            VopaChatRoomBoxStore* store = nullptr) {
        VopaChatInterfaceArgs args;
        args.chatData = c().getChatDataByRoomCode(code);
        args.isPublic = true;
        args.initialMessageCode = requested;
        VopaChatRoomState::Platform p;
        p.service = fx->service.get();
        p.boxStore = store ? store : &box;
        p.lifecycle = &fx->lifecycle;
        p.connectivity = &fx->connectivity;
        auto state = std::make_unique<VopaChatRoomState>(args, p);
        // The scroller has to be in place before start, so that a scroll caused by the opening
        // load ends up in the recorder.
        state->setScroller(&scroller);
        state->start();
        return state;
    }

    // Both conditions are needed. The count reaches 1 while the load is still marked pending, a
    // moment closedMidTimer waits for, so the count alone would report completion too early; and
    // before the load begins, the pending flag alone says nothing.
    static bool completed(const VopaChatRoomState& s) {
        return s.initializationCount() >= 1 && !s.isInitialLoadPending();
    }

    // Collects the task records the signal server received with this task code. The check for
    // "task" must come first, because operator[] on a const JSON object requires the key to exist.
    QList<Json> tasks(const QString& taskcode) {
        QList<Json> out;
        for (const vts::SignalRecord& r : fx->received("vts"))
            if (r.json.contains("task") && str(r.json["task"], "taskcode") == taskcode)
                out << r.json;
        return out;
    }
    // Matches the end of the room code, so "4001" also finds "inactive_4001" and "hidden_4001",
    // while the longer suffixes find only their own kind. Ask for the plain code only before the
    // first lifecycle change, or when the difference does not matter.
    QList<Json> presence(const QString& roomSuffix) {
        QList<Json> out;
        for (const vts::SignalRecord& r : fx->received("vsc"))
            if (str(r.json, "roomcode").endsWith(roomSuffix))
                out << r.json;
        return out;
    }
    // Counts posts since init, as each test and each data row gets its own server. Tests that
    // continue after the opening take a baseline first and compare with that.
    int lastReadPosts() { return int(fx->server.api().requestsTo("/setchatlastread").size()); }

    // A new message of the room on the server, announced as the dispatch would.
    void announce(const QString& room, const QString& sender, const QString& word = QStringLiteral("NEW_MESSAGE")) {
        // The row must be on the server before the word is set, because the room reacts to the
        // word by fetching and would otherwise find nothing new. The word goes straight onto the
        // service, so no dispatch is needed here.
        fx->server.store().table("messages").push_back(messageRow(++nextCode, room, sender));
        service().shouldExecFunction_ChatInterface_Trigger = word;
        service().notifyListeners();
    }

private slots:
    void initTestCase() { installVopaCentralServices(); }

    // Runs before every test and every data row. The order matters: the certificate is installed
    // before the connection is made, the user pool is filled before the current user is picked
    // from it, and the central message list is emptied after the reset so that pool sizes depend
    // on seedRoom alone.
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        VopaTls::install(vts::TestServer::caFile());
        api_chatDrive::setSignalService(fx->service.get());
        c().resetToInitialState();
        c().userPool.clear();
        for (const Json& u : fx->server.store().table("users"))
            c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        c().userGroups.clear();
        for (const Json& g : fx->server.store().table("groups"))
            c().userGroups.append(*GroupMain::fromJson(g));
        c().currentUser = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2001"));
        c().currentGroup = c().userGroups.value(0);
        c().deviceUuid = QStringLiteral("dev-uuid-1");
        c().preferences = fx->prefs;
        // The room writes its preferences through the process's store.
        setVopaPreferenceStore(fx->prefs);
        // Only this test's rooms: the fixture's own messages stay on the server.
        c().chatMessages.clear();
        box.calls.clear();
        box.knownBoxes.clear();
        scroller.calls.clear();
        // These delays set the time scale of the tests. A completion at 600 ms leaves room to
        // observe the state while the load is pending, the scroll and jump steps at 20 and 40 ms
        // fit well inside the waits of 200 to 350 ms, and the read step at 300 ms lets a test look
        // before and after it. Changing one means checking the waits that lean on it.
        VopaTiming::setOverride(QStringLiteral("cif.completeInitialization"), 600);
        VopaTiming::setOverride(QStringLiteral("cif.scrollAfterLoad"), 20);
        VopaTiming::setOverride(QStringLiteral("cif.lastReadJump"), 40);
        VopaTiming::setOverride(QStringLiteral("cif.sendCaseReadStep"), 300);
        QVERIFY(fx->run(service().connectToServer(QStringLiteral("test"))));
        // Waits until the server lists the connection, since the client's connect call can finish
        // first. Exactly one client is the baseline from which noticeInsertIsAnnounced expects
        // two.
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.signal().clients().size() == 1; }));
    }
    // Everything that points into the fixture is released before the fixture itself: the dispatch
    // refers to its service and api_chatDrive holds a pointer to it. The dialogs are uninstalled
    // because a test installs a local object that no longer exists when this runs.
    void cleanup() {
        dispatch.reset();
        api_chatDrive::setSignalService(nullptr);
        VopaSendDialogs::install(nullptr);
        c().resetToInitialState();
        fx.reset();
    }

    // Opening: the newest 500 first, the rest only for long rooms whose list is not complete, one
    // read mark, one reaction task, and the requested message scrolled to after the load.
    // A room closed while its opening merge is still fetching, after the completion left the mark to
    // that merge, still stores its read mark once.
    void closedBeforeTheOpeningMerge() {
        // Holding the fetch for 3000 ms keeps the merge running well past the completion at 600
        // ms, so the room can be closed between the two.
        fx->server.api().injectFault(QStringLiteral("/getchat2Gzip"), vts::HttpFault{.delayMs = 3000}, 1);
        const QStringList codes = seedRoom(QStringLiteral("4001"), 80, 78, -1);
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s); }));
        QVERIFY(s->isOpeningMergeRunning());
        QCOMPARE(lastReadPosts(), 0);
        s.reset();
        QVERIFY(vopa_test::waitUntil([&] { return lastReadPosts() == 1; }));
        QCOMPARE(fx->server.api().requestsTo("/setchatlastread").first().formValue("lastread"), codes.last());
        // Outlasts the 3000 ms delay, so a merge that went on after the close and stored the mark
        // a second time would show up in the next check.
        QTest::qWait(3500);
        QCOMPARE(lastReadPosts(), 1);
    }

    // The indexes count from the oldest message, but the scroll target counts from the newest:
    // with 80 messages, 60 becomes 79 - 60 = 19, and with 700 messages, 100 becomes 699 - 100 =
    // 599. A request for 77 would be position 2, already among the newest four, so no scroll is
    // expected. firstShown and finalShown differ only for 700 messages, where 500 are built first
    // and the full list in a second build.
    void loadTable_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("blockedAt");
        QTest::addColumn<int>("requestedAt");
        QTest::addColumn<int>("firstShown");
        QTest::addColumn<int>("finalShown");
        QTest::addColumn<int>("builds");
        QTest::addColumn<QString>("scroll");
        QTest::addColumn<int>("markReplyDelayMs");
        QTest::newRow("80") << 80 << -1 << -1 << 80 << 80 << 1 << "" << 0;
        QTest::newRow("80, requested") << 80 << -1 << 60 << 80 << 80 << 1 << "scroll:19:0.01:500" << 0;
        QTest::newRow("80, requested among the newest four") << 80 << -1 << 77 << 80 << 80 << 1 << "" << 0;
        QTest::newRow("500") << 500 << -1 << -1 << 500 << 500 << 1 << "" << 0;
        QTest::newRow("700") << 700 << -1 << -1 << 500 << 700 << 2 << "" << 0;
        QTest::newRow("700, requested old") << 700 << -1 << 100 << 500 << 700 << 2 << "scroll:599:0.01:500" << 0;
        // The blocked message is left out, so 149 remain, and the list is still built twice
        // although the size does not change between the builds. Waiting for the size alone could
        // not show the second build; the log count does.
        QTest::newRow("150, one blocked") << 150 << 40 << -1 << 149 << 149 << 2 << "" << 0;
        // The merge's mark is still unanswered when the completion runs: it must not post it again.
        QTest::newRow("80, slow read mark reply") << 80 << -1 << -1 << 80 << 80 << 1 << "" << 1200;
    }
    void loadTable() {
        QFETCH(int, count);
        QFETCH(int, blockedAt);
        QFETCH(int, requestedAt);
        QFETCH(int, firstShown);
        QFETCH(int, finalShown);
        QFETCH(int, builds);
        QFETCH(QString, scroll);
        QFETCH(int, markReplyDelayMs);
        if (markReplyDelayMs > 0)
            fx->server.api().injectFault(QStringLiteral("/setchatlastread"), vts::HttpFault{.delayMs = markReplyDelayMs});
        // The mark is on the second newest message. One unread message is enough for the opening
        // to store a new mark, but too few for a jump to the last read one, so the scroll log
        // holds nothing but the requested scroll.
        const QStringList codes = seedRoom(QStringLiteral("4001"), count, count - 2, blockedAt);
        auto s = open(QStringLiteral("4001"), requestedAt < 0 ? QString() : codes[requestedAt]);
        // Catches the first build while the completion is still ahead. For 700 messages this is
        // the moment when the pool has 500, before the rest is added.
        QVERIFY(vopa_test::waitUntil([&] { return s->messagePool().size() == firstShown && s->isInitialLoadPending(); }));
        QVERIFY(!completed(*s));
        // Further notices while the completion is pending start no second one.
        s->refresh();
        s->refresh();
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && lastReadPosts() == 1; }));
        QVERIFY(vopa_test::waitUntil([&] { return s->messagePool().size() == finalShown; }));
        // Gives a late second post, scroll or build time to appear. The checks after it expect
        // exact counts, and without the wait they could pass too early.
        QTest::qWait(350);
        QCOMPARE(s->initializationCount(), 1);
        QCOMPARE(SignalFixture::countLog(QStringLiteral("CIF_MESSAGEPOOL_INITIALIZATION! #ORIGINAL")), builds);
        QCOMPARE(int(s->messagePool().size()), finalShown);
        QCOMPARE(lastReadPosts(), 1);
        QCOMPARE(fx->server.api().requestsTo("/setchatlastread").first().formValue("lastread"), codes.last());
        // The first merge stored the mark, so the completion finds none lagging and sends no reaction task.
        QVERIFY(tasks("EMOTION").isEmpty());
        // The post reaching the server is not the end: the room's own record takes the new mark
        // only after the reply, which the slow row delays by 1200 ms.
        QVERIFY(vopa_test::waitUntil([&] { return c().getChatDataByRoomCode("4001")->getRoomInfo()->lastRead == codes.last(); }));
        QCOMPARE(lastReadPosts(), 1);
        QCOMPARE(scroller.calls.join(','), scroll);
        QVERIFY(s->initialMessageCode().isEmpty());
        for (const ChatMessagePtr& m : s->messagePool())
            QVERIFY(!m->isBlocked);
        // Newest first, each message once.
        QCOMPARE(s->messagePool().first()->code, codes.last());
        QSet<QString> seen;
        for (const ChatMessagePtr& m : s->messagePool())
            seen.insert(m->code);
        QCOMPARE(int(seen.size()), finalShown);
    }

    // A completion that finds the mark lagging stores it once, then sends one reaction task.
    void laggingMarkAtCompletion() {
        // With the mark on the oldest of 20 messages, 19 are unread, so the completion surely
        // finds it behind the newest code.
        const QStringList codes = seedRoom(QStringLiteral("4001"), 20, 0);
        auto s = open(QStringLiteral("4001"));
        // In the background the first merge stores no mark; the completion still does.
        s->setBackgroundFlag(true);
        QVERIFY(vopa_test::waitUntil([&] { return tasks("EMOTION").size() == 1; }));
        QTest::qWait(300);
        QCOMPARE(lastReadPosts(), 1);
        QCOMPARE(int(tasks("EMOTION").size()), 1);
        QCOMPARE(fx->server.api().requestsTo("/setchatlastread").first().formValue("lastread"), codes.last());
    }

    // A reaction or schedule change reaches every member, the sender included; the room's own
    // member list stays as it was.
    void roomTasksAddressTheMembers_data() {
        QTest::addColumn<QString>("taskcode");
        QTest::newRow("EMOTION") << "EMOTION";
        QTest::newRow("SCHEDULE") << "SCHEDULE";
    }
    void roomTasksAddressTheMembers() {
        QFETCH(QString, taskcode);
        seedRoom(QStringLiteral("4001"), 2);
        RoomMainPtr room = c().getChatDataByRoomCode("4001")->getRoomInfo();
        // The user 2001 is missing from this list on purpose. The expected receivers have the user
        // added at the end, and the last check shows that this was done on a copy: the room record
        // is shared, so an append to it would read "2003,2004,2001" here.
        room->memberCodes = {"2003", "2004"};
        auto s = open(QStringLiteral("4001"));
        VopaChatInterfaceState* key = c().chatInterfaceKey.currentState();
        QVERIFY(key);
        if (taskcode == QLatin1String("EMOTION"))
            key->sendEmotionUpdateTask();
        else
            key->sendScheduleUpdateTask();
        QVERIFY(vopa_test::waitUntil([&] { return tasks(taskcode).size() == 1; }));
        const Json t = tasks(taskcode).first();
        QCOMPARE(QString::fromStdString(t["recievers"].dump()), QStringLiteral(R"(["2003","2004","2001"])"));
        QCOMPARE(QString::fromStdString(t["task"]["data"].dump()),
                 QStringLiteral(R"({"method":"%1","groupcode":"1001","roomcode":"4001","usercode":"2001"})").arg(taskcode));
        QCOMPARE(room->memberCodes.join(','), QStringLiteral("2003,2004"));
    }

    // The mark sits at index 79 - unread, which puts it at position "unread" in the newest-first
    // list. With 5 unread, the mark is index 74 and the jump goes to 79 - 74 = 5, alignment 0.5.
    // With 4 it would still be near the bottom, and no jump is made.
    void jumpToLastRead_data() {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("calls");
        QTest::newRow("5 unread") << 5 << "jump:5:0.5";
        QTest::newRow("4 unread") << 4 << "";
    }
    void jumpToLastRead() {
        QFETCH(int, unread);
        QFETCH(QString, calls);
        seedRoom(QStringLiteral("4001"), 80, 79 - unread);
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s); }));
        // Longer than the 40 ms set for the jump, so the empty log of the second row means that no
        // jump came, not that it was still due.
        QTest::qWait(200);
        QCOMPARE(scroller.calls.join(','), calls);
        QVERIFY(!s->lastReadScrollTarget());
    }

    // A sender missing from the pool is asked for once; one the server does not know either stays
    // the placeholder.
    void unknownSendersAreLookedUpOnce() {
        c().userPool.removeIf([](const UserPtr& u) { return u->userCode == QLatin1String("2005"); });
        // The three senders repeat over 12 messages: indexes 0, 3, 6 and 9 are 2005, indexes 1, 4,
        // 7 and 10 are 2999. Each wrote four messages, yet only one request for each is expected.
        // 2005 was removed from the pool only and is found on the server; 2999 is on neither side.
        const QStringList codes = seedRoom(QStringLiteral("4001"), 12, -1, -1, {"2005", "2999", "2003"});
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && s->messagePool().size() == 12; }));
        const auto asked = fx->server.api().requestsTo("/getuserbygroupcode");
        QStringList who;
        for (const auto& r : asked)
            who << r.formValue("usercode");
        // The order of the requests is not part of the rule, so the codes are sorted before they
        // are compared.
        std::sort(who.begin(), who.end());
        QCOMPARE(who.join(','), QStringLiteral("2005,2999"));
        QCOMPARE(s->senderOf(codes[0])->userCode, QStringLiteral("2005"));
        QCOMPARE(s->senderOf(codes[1])->userCode, QStringLiteral("0"));
        // Index 4 is the second message by 2999 (4 % 3 = 1). It shows that the placeholder, with
        // user code "0", serves later messages of an unknown sender too.
        QCOMPARE(s->senderOf(codes[4])->userCode, QStringLiteral("0"));
        QCOMPARE(s->senderOf(codes[2])->userCode, QStringLiteral("2003"));
    }

    // An empty room stores no mark and announces the entry; without a box store the load completes.
    void emptyRoomAnnouncesEntry() {
        seedRoom(QStringLiteral("4001"), 0);
        // Declared before the state so that it is destroyed after it; the state keeps a plain
        // pointer to it.
        VopaChatRoomBoxStore none;
        auto s = open(QStringLiteral("4001"), {}, &none);
        QVERIFY(vopa_test::waitUntil([&] { return tasks("USER_ENTERING").size() == 1; }));
        QVERIFY(completed(*s));
        const Json t = tasks("USER_ENTERING").first();
        // Only the user is named as receiver. The other members are not listed, and the room is
        // given separately in target_roomcodes.
        QCOMPARE(QString::fromStdString(t["recievers"].dump()), QStringLiteral(R"(["2001"])"));
        QCOMPARE(QString::fromStdString(t["task"]["data"].dump()),
                 QStringLiteral(R"({"method":"USER_ENTERING","groupcode":"1001","roomcode":"4001","usercode":"2001"})"));
        QCOMPARE(QString::fromStdString(t["target_roomcodes"].dump()), QStringLiteral(R"(["4001"])"));
        QTest::qWait(100);
        QCOMPARE(lastReadPosts(), 0);
        QVERIFY(tasks("EMOTION").isEmpty());
    }

    // The opening reads the room preferences under <name>_<group>_<room>.
    void preferencesAreRead() {
        seedRoom(QStringLiteral("4001"), 3);
        // Must be written before the room is opened, because the values are read during the
        // opening.
        fx->prefs->setValue(QStringLiteral("notice_enabled_1001_4001"), false);
        fx->prefs->setValue(QStringLiteral("recent_input_1001_4001"), QString::fromUtf8("쓰던 글"));
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s); }));
        QVERIFY(!s->isNoticeEnabled());
        QVERIFY(!s->isNoticeVisible());
        QCOMPARE(s->recentInput(), QString::fromUtf8("쓰던 글"));
    }

    // Incoming messages: read counts, other rooms, the background, repeats and the words.
    void mergeTable_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("another room") << "another room";
        QTest::newRow("background") << "background";
        QTest::newRow("all present") << "all present";
        QTest::newRow("fetched twice") << "fetched twice";
    }
    void mergeTable() {
        QFETCH(QString, kind);
        // Room 4002 is seeded first, so the codes of 4001 are the higher ones and its last seeded
        // message is the newest overall until a test adds one.
        seedRoom(QStringLiteral("4002"), 2);
        seedRoom(QStringLiteral("4001"), 5);
        auto s = open(QStringLiteral("4001"));
        // The opening stores a mark of its own. Waiting for it here keeps it out of the baseline,
        // so that later posts can be put down to the incoming message alone.
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && lastReadPosts() == 1; }));
        QTest::qWait(100);
        const int postsBefore = lastReadPosts();
        const int poolBefore = int(s->messagePool().size());
        if (kind == QLatin1String("another room")) {
            announce(QStringLiteral("4002"), QStringLiteral("2003"));
            const VopaChatDataPtr other = c().getChatDataByRoomCode("4002");
            QVERIFY(vopa_test::waitUntil([&] { return other->messages.size() == 1; }));
            QCOMPARE(other->messages.last()->code, QString::number(nextCode));
            // Of the four members, the sender 2003 and the user 2001 are missing from the unread
            // list; the pool of the open room must not change.
            QCOMPARE(other->messages.last()->unreads.join(','), QStringLiteral("2004,2005"));
            QCOMPARE(int(s->messagePool().size()), poolBefore);
        } else if (kind == QLatin1String("background")) {
            s->setBackgroundFlag(true);
            announce(QStringLiteral("4001"), QStringLiteral("2003"));
            QVERIFY(vopa_test::waitUntil([&] { return s->messagePool().size() == poolBefore + 1; }));
            // In the background the user counts as someone who has not read the message, so 2001
            // is in the list, at its end, and no mark is posted.
            QCOMPARE(s->messagePool().first()->unreads.join(','), QStringLiteral("2004,2005,2001"));
            QTest::qWait(150);
            QCOMPARE(lastReadPosts(), postsBefore);
        } else if (kind == QLatin1String("all present")) {
            // Through the signal server and the dispatch: the delivery record names every member.
            dispatch = std::make_unique<VopaSignalDispatch>(service());
            const qint64 code = ++nextCode;
            fx->server.store().table("messages").push_back(messageRow(code, "4001", "2003"));
            // The record carries the code as a number while the message row has it as text, so the
            // match must work across the two. All four members were present at delivery, which
            // leaves nobody unread, and the snapshot must be gone once it has been applied.
            fx->server.signal().pushRecord({{"connectionCode", "vcm"}, {"groupcode", "1001"}, {"roomcode", "4001"},
                                            {"usercode", "2003"}, {"msgcode", code},
                                            {"currenttime_members", {"2001", "2003", "2004", "2005"}}});
            QVERIFY(vopa_test::waitUntil([&] { return s->messagePool().size() == poolBefore + 1; }));
            QVERIFY(s->messagePool().first()->unreads.isEmpty());
            QVERIFY(service().messageMemberSnapshots.isEmpty());
            QVERIFY(vopa_test::waitUntil([&] { return lastReadPosts() == postsBefore + 1; }));
            QCOMPARE(fx->server.api().requestsTo("/setchatlastread").last().formValue("lastread"),
                     QString::number(code));
        } else {
            // Both calls start before either reply is handled, so each may bring the same new
            // message. The pool may grow by one only, and the wait gives the second reply time to
            // arrive.
            fx->server.store().table("messages").push_back(messageRow(++nextCode, "4001", "2004"));
            s->update_recent_chatmessages(0);
            s->update_recent_chatmessages(0);
            QVERIFY(vopa_test::waitUntil([&] { return s->messagePool().size() == poolBefore + 1; }));
            QTest::qWait(150);
            QCOMPARE(int(s->messagePool().size()), poolBefore + 1);
        }
        // Words are consumed.
        QVERIFY(service().shouldExecFunction_ChatInterface_Trigger.isEmpty());
    }

    // A send reply's read step waits 333 ms.
    void sendCaseDelaysTheReadStep() {
        seedRoom(QStringLiteral("4001"), 5);
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && lastReadPosts() == 1; }));
        QTest::qWait(100);
        const int before = lastReadPosts();
        // The new message is the user's own, as after a send. The task itself finishes at once,
        // with the read step still to come: init sets that delay to 300 ms, so nothing may have
        // been posted at 120 ms and exactly one post follows later.
        fx->server.store().table("messages").push_back(messageRow(++nextCode, "4001", "2001"));
        QVERIFY(!fx->run(s->update_recent_chatmessages_task(0, true)));
        QTest::qWait(120);
        QCOMPARE(lastReadPosts(), before);
        QVERIFY(vopa_test::waitUntil([&] { return lastReadPosts() == before + 1; }));
    }

    // A task word waits while a chat word is pending; each handled word is left empty.
    void taskWordWaitsForTheChatWord() {
        seedRoom(QStringLiteral("4001"), 3);
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s); }));
        // The opening can refresh the box pool as well; clearing the log makes sure that the entry
        // found below comes from the task word.
        box.calls.clear();
        service().shouldExecFunction_ChatInterface_Trigger = QStringLiteral("NEW_MESSAGE");
        service().shouldExecFunction_Task_Trigger = QStringLiteral("TASK_UPDATEBOXPOOL");
        service().notifyListeners();
        // Checked without a wait, so the words have to be handled inside notifyListeners itself.
        // The first round takes the chat word and leaves the task word alone; the second round
        // finds no chat word and handles the task.
        QVERIFY(service().shouldExecFunction_ChatInterface_Trigger.isEmpty());
        QCOMPARE(service().shouldExecFunction_Task_Trigger, QStringLiteral("TASK_UPDATEBOXPOOL"));
        QVERIFY(!box.calls.contains(QStringLiteral("update:1001:2001")));
        service().notifyListeners();
        QVERIFY(service().shouldExecFunction_Task_Trigger.isEmpty());
        QVERIFY(box.calls.contains(QStringLiteral("update:1001:2001")));
    }

    // Odd codes in the room's list, a delivery record for an unknown message and read marks of the
    // wrong kind: what cannot be computed stays as it was.
    void badInputLeavesWhatCannotBeComputed() {
        seedRoom(QStringLiteral("4001"), 3);
        Json odd = messageRow(0, "4001", "2003");
        odd["code"] = "abc";
        // The central list runs from oldest to newest, so the odd code is put at the oldest end
        // and the unsent message at the newest. The pool turns this around: the temporary code
        // comes first and "abc" last, and 3 + 2 = 5 messages are shown.
        c().chatMessages.prepend(std::make_shared<ChatMessage>(*ChatMessage::fromJson(odd)));
        Json sending = messageRow(0, "4001", "2001");
        sending["code"] = "temporary_code_12345";
        c().chatMessages.append(std::make_shared<ChatMessage>(*ChatMessage::fromJson(sending)));
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && s->messagePool().size() == 5; }));
        QCOMPARE(s->messagePool().first()->code, QStringLiteral("temporary_code_12345"));
        QCOMPARE(s->messagePool().last()->code, QStringLiteral("abc"));
        QCOMPARE(SignalFixture::countLog(QStringLiteral("_MESSAGEPOOL.first.msgCode is Temporary Code msgCode: "
                                                        "temporary_code_12345")),
                 1);
        QTest::qWait(100);
        for (const auto& r : fx->server.api().requestsTo("/setchatlastread"))
            QVERIFY(!r.formValue("lastread").contains("temporary"));

        // Three marks that cannot be read as a number: text, null and no value at all. The members
        // 2004 and 2005 must still count as unread instead of dropping out, and the sender 2003 is
        // left out whatever the mark says.
        Json& marks = fx->server.store().table("lastreads");
        marks.push_back({{"roomcode", "4001"}, {"usercode", "2003"}, {"lastread", "abc"}});
        marks.push_back({{"roomcode", "4001"}, {"usercode", "2004"}, {"lastread", nullptr}});
        marks.push_back({{"roomcode", "4001"}, {"usercode", "2005"}});
        // Belongs to no message in the room. It must still be there at the end, as only a snapshot
        // that matches a fetched message is used up.
        service().messageMemberSnapshots.append(Json{{"msgcode", "999999999"}, {"members", {"2003"}}});
        const int posts = lastReadPosts();
        fx->server.store().table("messages").push_back(messageRow(++nextCode, "4001", "2003"));
        QVERIFY(fx->run(s->update_recent_chatmessages_task()) == false);
        QVERIFY(vopa_test::waitUntil([&] { return lastReadPosts() == posts + 1; }));
        QTest::qWait(100);
        // Nobody's mark could be read: every other member still has the newest message unread.
        QCOMPARE(s->messagePool().first()->code, QString::number(nextCode));
        QCOMPARE(s->messagePool().first()->unreads.join(','), QStringLiteral("2004,2005"));
        QCOMPARE(service().messageMemberSnapshots.size(), 1);
    }

    // Presence records: member order, the user's own group, overrides; the heartbeat follows the
    // lifecycle, the connectivity and the tray.
    void presenceAndHeartbeat() {
        seedRoom(QStringLiteral("4001"), 3);
        auto s = open(QStringLiteral("4001"));
        QList<Json> handed;
        // Connected after the room was opened, so the list holds only what is handed over from
        // here on; the first presence record is read from the server instead.
        connect(s.get(), &VopaChatRoomState::presenceHandedOver, this, [&](const VopaSignal& r) { handed << r; });
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && service().heartbeatInterval() == 3; }));
        QVERIFY(vopa_test::waitUntil([&] { return !presence("4001").isEmpty(); }));
        const Json first = presence("4001").first();
        // Only the first eleven keys are compared, in order. Anything that follows them is free to
        // change without breaking this check.
        QCOMPARE(keysOf(first).mid(0, 11).join(','),
                 QStringLiteral("connectionCode,buildnumber,groupcode,roomcode,usercode,username,msgcode,date,"
                                "description,uuid,state"));
        QVERIFY(first["msgcode"].is_null());
        QCOMPARE(str(first, "roomcode"), QStringLiteral("4001"));
        QCOMPARE(str(first, "groupcode"), QStringLiteral("1001"));
        QCOMPARE(str(first, "uuid"), QStringLiteral("dev-uuid-1"));
        QCOMPARE(str(service().clientStateRecord(), "roomcode"), QStringLiteral("4001"));

        // Inactive, then resumed.
        fx->lifecycle.report(VopaAppLifecycleState::inactive);
        QVERIFY(vopa_test::waitUntil([&] { return service().heartbeatInterval() == 10; }));
        QVERIFY(s->isInBackground());
        QVERIFY(vopa_test::waitUntil([&] { return !presence("inactive_4001").isEmpty(); }));
        // Baselines are taken before the resume, since the opening and earlier steps may have sent
        // the same kinds of record. The marks are checked with "at least", because only the
        // presence of a new post matters here.
        const int entering = int(tasks("USER_ENTERING").size());
        const int posts = lastReadPosts();
        fx->lifecycle.report(VopaAppLifecycleState::resumed);
        QVERIFY(vopa_test::waitUntil([&] { return service().heartbeatInterval() == 3; }));
        QVERIFY(!s->isInBackground());
        QVERIFY(vopa_test::waitUntil([&] { return tasks("USER_ENTERING").size() == entering + 1; }));
        QVERIFY(vopa_test::waitUntil([&] { return lastReadPosts() >= posts + 1; }));
        QStringList descriptions;
        for (const Json& r : handed)
            descriptions << str(r, "description") + QLatin1Char('@') + str(r, "roomcode");
        QVERIFY2(descriptions.contains(QStringLiteral("CIF.inactive@inactive_4001")), qPrintable(descriptions.join(';')));
        QVERIFY2(descriptions.contains(QStringLiteral("CIF_RESUME@4001")), qPrintable(descriptions.join(';')));

        // Hidden changes only the flag.
        fx->lifecycle.report(VopaAppLifecycleState::hidden);
        // Read right after the report, with no wait: the flag changes within the call, and the
        // interval has to stay at 3, unlike after inactive, where it went to 10.
        QVERIFY(s->isInBackground());
        QCOMPARE(service().heartbeatInterval(), 3);
        fx->lifecycle.report(VopaAppLifecycleState::resumed);
        QVERIFY(vopa_test::waitUntil([&] { return !s->isInBackground(); }));
        // That resume sends its own entering task after a fetch; let it arrive before counting again.
        QVERIFY(vopa_test::waitUntil([&] { return tasks("USER_ENTERING").size() == entering + 2; }));

        // Network lost, then Wi-Fi; Ethernet afterwards does nothing.
        fx->connectivity.set({VopaConnectivityKind::none});
        QVERIFY(vopa_test::waitUntil([&] { return service().heartbeatInterval() == 10; }));
        const int entering2 = int(tasks("USER_ENTERING").size());
        fx->connectivity.set({VopaConnectivityKind::wifi});
        QVERIFY(vopa_test::waitUntil([&] { return service().heartbeatInterval() == 3; }));
        QVERIFY(vopa_test::waitUntil([&] { return tasks("USER_ENTERING").size() == entering2 + 1; }));
        QVERIFY(vopa_test::waitUntil([&] {
            return std::any_of(handed.begin(), handed.end(),
                               [](const Json& r) { return str(r, "description") == QLatin1String("CIF_wifi"); });
        }));
        QVERIFY(box.calls.contains(QStringLiteral("update::2001")));
        // Lets the work started by the Wi-Fi change settle, so that the counts taken next stay
        // still unless Ethernet itself causes something.
        QTest::qWait(200);
        const qsizetype handedBefore = handed.size();
        const int entering3 = int(tasks("USER_ENTERING").size());
        fx->connectivity.set({VopaConnectivityKind::ethernet});
        QTest::qWait(150);
        QCOMPARE(handed.size(), handedBefore);
        QCOMPARE(int(tasks("USER_ENTERING").size()), entering3);
        QCOMPARE(service().heartbeatInterval(), 3);

        // The tray's actions, through the central state's key.
        auto* hooks = dynamic_cast<VopaChatRoomTrayHooks*>(c().chatInterfaceKey.currentState());
        QVERIFY(hooks);
        hooks->sendOrvaneSignal(QStringLiteral("systemTray:do hiddend"), QStringLiteral("hidden"));
        hooks->setBackgroundFlag(true);
        QVERIFY(vopa_test::waitUntil([&] { return !presence("hidden_4001").isEmpty(); }));
        QVERIFY(s->isInBackground());
        QCOMPARE(service().heartbeatInterval(), 3);

        // Closing the room puts the heartbeat back to 10 s and lets the key go.
        s.reset();
        // Both effects are expected as soon as the state is destroyed, with no event loop run in
        // between.
        QCOMPARE(service().heartbeatInterval(), 10);
        QVERIFY(!c().chatInterfaceKey.currentState());
    }

    // The network dialog is shown once at a time, and again after it was closed.
    void networkDialogOnceAndAgain() {
        HeldDialogs dialogs;
        VopaSendDialogs::install(&dialogs);
        // Set before the room is opened, so that the opening's own network check shows the first
        // dialog.
        fx->connectivity.set({VopaConnectivityKind::none});
        seedRoom(QStringLiteral("4001"), 3);
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return dialogs.shown.size() == 1; }));
        QVERIFY(s->isNetworkDialogShown());
        QVERIFY(dialogs.shown.first().startsWith(QString::fromUtf8("네트워크 연결 오류!")));
        // Detached, because awaiting a check that showed a dialog would not return until the
        // dialog is closed, and only this function can close it.
        vopaSignalDetach(s->chectNetworkState(), "test");
        QTest::qWait(50);
        QCOMPARE(dialogs.shown.size(), 1);
        dialogs.open = false;
        QVERIFY(vopa_test::waitUntil([&] { return !s->isNetworkDialogShown(); }));
        vopaSignalDetach(s->chectNetworkState(), "test");
        QVERIFY(vopa_test::waitUntil([&] { return dialogs.shown.size() == 2; }));
        dialogs.open = false;
        // Makes sure the held coroutine has ended before the local dialogs object is destroyed.
        QVERIFY(vopa_test::waitUntil([&] { return !s->isNetworkDialogShown(); }));
    }

    // A room closed while its timers run sends nothing afterwards.
    void closedMidTimer() {
        seedRoom(QStringLiteral("4001"), 120, 0);
        auto s = open(QStringLiteral("4001"));
        // In the background only the completion would store the mark (and send the reaction task).
        s->setBackgroundFlag(true);
        // This is the short stage in which the initialization has been counted but the load is not
        // finished, so steps are still due when the room is closed.
        QVERIFY(vopa_test::waitUntil([&] { return s->isInitialLoadPending() && s->initializationCount() == 1; }));
        s.reset();
        QTest::qWait(500);
        QCOMPARE(lastReadPosts(), 0);
        QVERIFY(tasks("EMOTION").isEmpty());

        // The same for the send case's read step.
        auto t = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*t) && lastReadPosts() == 1; }));
        QTest::qWait(100);
        fx->server.store().table("messages").push_back(messageRow(++nextCode, "4001", "2001"));
        vopaSignalDetach(t->update_recent_chatmessages_task(0, true), "test");
        // 120 seeded messages and the new one make 121. Once they are shown, the read step is
        // waiting out its 300 ms, and the room is closed during that time. The wait of 500 ms then
        // outlasts it, and the only post left is the one from the opening.
        QVERIFY(vopa_test::waitUntil([&] { return t->messagePool().size() == 121; }));
        t.reset();
        QTest::qWait(500);
        QCOMPARE(lastReadPosts(), 1);
    }

    // The server answers each user's own read mark and takes marks only from members, for recorded
    // messages.
    void serverReadMarks() {
        const QStringList codes = seedRoom(QStringLiteral("4001"), 3);
        fx->server.store().table("lastreads").push_back(
            {{"roomcode", "4001"}, {"usercode", "2003"}, {"lastread", codes[0].toStdString()}});
        VopaCentralStores& stores = VopaCentralStores::instance();
        const QList<RoomMainPtr> mine = fx->run(stores.getRoomByRoomCode("2001", "4001"));
        const QList<RoomMainPtr> theirs = fx->run(stores.getRoomByRoomCode("2003", "4001"));
        QCOMPARE(mine.size(), 1);
        QCOMPARE(theirs.size(), 1);
        QCOMPARE(mine.first()->lastRead, codes.last());
        QCOMPARE(theirs.first()->lastRead, codes[0]);
        // The whole table is compared as text, so a refused call may not add, change or remove any
        // row. The first call fails on the code, which belongs to no recorded message; the second
        // uses a valid code and fails on the user, who is no member. The last call repeats that
        // valid code as a member and is accepted.
        const QString before = QString::fromStdString(fx->server.store().table("lastreads").dump());
        QVERIFY(fx->run(stores.setChatLastRead("2001", "4001", "temporary_code_12345")).isEmpty());
        QVERIFY(fx->run(stores.setChatLastRead("2002", "4001", codes[1])).isEmpty());
        QCOMPARE(QString::fromStdString(fx->server.store().table("lastreads").dump()), before);
        QCOMPARE(fx->run(stores.setChatLastRead("2003", "4001", codes[1])).size(), 1);
        QVERIFY(QString::fromStdString(fx->server.store().table("lastreads").dump()) != before);
    }

    // The running program builds the chat room screen with the live state behind it.
    void factoryBuildsTheLiveState() {
        seedRoom(QStringLiteral("4001"), 3);
        installVopaChatInterface();
        VopaChatInterfaceArgs args;
        args.chatData = c().getChatDataByRoomCode("4001");
        args.isPublic = true;
        std::unique_ptr<QWidget> page(vopaBuildChatInterface(args));
        // The factory is global to the process and would outlive this test, so it is removed as
        // soon as the page exists. The page itself no longer needs it.
        setVopaChatInterfaceFactory(nullptr);
        QCOMPARE(page->objectName(), QStringLiteral("VopaChatInterface"));
        // The page owns the state as a child object, so this pointer must not be used after the
        // page is reset.
        auto* state = page->findChild<VopaChatRoomState*>();
        QVERIFY(state);
        QCOMPARE(c().chatInterfaceKey.currentState()->openRoomCode(), QStringLiteral("4001"));
        page->show();
        QVERIFY(vopa_test::waitUntil([&] { return completed(*state) && state->messagePool().size() == 3; }));
        // The screen's first frame fetches newer messages; let that finish before the server goes.
        QTest::qWait(400);
        page.reset();
        QVERIFY(!c().chatInterfaceKey.currentState());
    }

    // ---- notices

    // A notice record on the server in the fixture's shape.
    Json& addArticle(const QString& code, const QString& room, const QString& msg, const QString& state,
                     const QString& modified, const QString& user = QStringLiteral("2003")) {
        Json& t = fx->server.store().table("articles");
        t.push_back({{"articlecode", code.toStdString()}, {"roomcode", room.toStdString()},
                     {"usercode", user.toStdString()}, {"msgcode", msg.toStdString()}, {"override", ""},
                     {"override_images", ""}, {"override_files", ""}, {"override_links", ""},
                     {"state", state.toStdString()}, {"insertdate", modified.toStdString()},
                     {"modifydate", modified.toStdString()}});
        return t.back();
    }
    // Notices travel on the same "vsc" connection code as presence records; having a "task" member
    // is what tells them apart.
    QList<Json> noticeNotes() {
        QList<Json> out;
        for (const vts::SignalRecord& r : fx->received("vsc"))
            if (r.json.contains("task"))
                out << r.json;
        return out;
    }

    // Which records make entries and which one the banner shows.
    void noticeEntriesTable_data() {
        QTest::addColumn<QString>("records"); // code:msgindex:state:modified;...  (msgindex -1: not loaded)
        QTest::addColumn<QString>("entries"); // the entries' article codes in order
        QTest::addColumn<QString>("banner");  // the banner's article code, empty for none
        QTest::newRow("none") << "" << "" << "";
        QTest::newRow("one active") << "901:0:Y:2026-12-10 01:00:00" << "901" << "901";
        QTest::newRow("deleted and unloaded skipped")
            << "901:0:D:2026-12-10 01:00:00;902:-1:Y:2026-12-10 02:00:00;903:1:N:2026-12-10 03:00:00" << "903" << "";
        // The entries are ordered by modification time, oldest first: 903 on the 9th, 902 on the
        // 10th, 901 on the 11th. Of the two active ones, 902 has the earlier time and becomes the
        // banner; 903 is earlier still but is not active.
        QTest::newRow("two active: the earlier time")
            << "901:0:Y:2026-12-11 01:00:00;902:1:Y:2026-12-10 01:00:00;903:2:N:2026-12-09 01:00:00"
            << "903,902,901" << "902";
        QTest::newRow("released only") << "901:0:N:2026-12-10 01:00:00" << "901" << "";
    }
    void noticeEntriesTable() {
        QFETCH(QString, records);
        QFETCH(QString, entries);
        QFETCH(QString, banner);
        const QStringList codes = seedRoom(QStringLiteral("4001"), 3);
        // Without skipping empty parts, the empty string of the "none" row would count as one
        // record, and f[2] would lie beyond the end of its list.
        for (const QString& r : records.split(';', Qt::SkipEmptyParts)) {
            // The time contains colons itself, so only the first three fields come from the split
            // and the rest is taken as one piece: "901:0:Y:2026-12-10 01:00:00" gives 901, 0, Y
            // and "2026-12-10 01:00:00".
            const QStringList f = r.split(':').mid(0, 3) << r.section(':', 3);
            const int at = f[1].toInt();
            addArticle(f[0], QStringLiteral("4001"), at < 0 ? QStringLiteral("999999") : codes[at], f[2], f[3]);
        }
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s); }));
        fx->run(s->updateChatRoomNotices(QStringLiteral("test")));
        QStringList shown;
        for (const VopaNoticeEntry& e : *s->noticeEntries())
            shown << e.articlecode;
        QCOMPARE(shown.join(','), entries);
        QCOMPARE(s->noticeBanner() ? s->noticeBanner()->articlecode : QString(), banner);
        if (!banner.isEmpty()) {
            QCOMPARE(s->noticeBanner()->description, QStringLiteral("안녕하세요"));
            // The owner is the user of the notice record, not the writer of the message. The row
            // with two active notices shows the difference: its banner 902 points to message 1,
            // written by 2004, while the record belongs to 2003.
            QCOMPARE(s->noticeBanner()->owner->userCode, QStringLiteral("2003"));
            // The preferences follow a new active notice; the open screen keeps what it read.
            QCOMPARE(fx->prefs->value(QStringLiteral("notice_articlecode_1001_4001")).toString(), banner);
            QCOMPARE(s->noticeArticleCode(), QString());
        } else {
            QVERIFY(!fx->prefs->value(QStringLiteral("notice_articlecode_1001_4001")).isValid());
        }
    }

    // The bubble's notice action: the insert form, the note with its task code, relayed to a second
    // member's connection as a task record, and the banner of the new notice shown unfolded.
    void noticeInsertIsAnnounced() {
        const QStringList codes = seedRoom(QStringLiteral("4001"), 3);
        // A second client for member 2003 with a device of its own. Its central state is declared
        // first because the service refers to it, and the dispatch exists before the connection so
        // that no incoming record is missed.
        FakeSignalCentralState otherState;
        otherState.user = QStringLiteral("2003");
        otherState.device = QStringLiteral("dev-uuid-2");
        VOPA_SOCKETSERVICE_PROVIDER other(&otherState, {&fx->lifecycle, &fx->connectivity});
        VopaSignalDispatch otherDispatch(other);
        QVERIFY(fx->run(other.connectToServer(QStringLiteral("test"))));
        fx->run(other.sendInitialSignalToServer(QStringLiteral("1001")));
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.signal().clients().size() == 2; }));
        // Starts as visible so that the value false found after the insert must have been written
        // by the insert.
        fx->prefs->setValue(QStringLiteral("notice_visible_1001_4001"), true);
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s); }));
        QVERIFY(s->isNoticeVisible());

        QVERIFY(fx->run(s->setNoticeMessageTask(QStringLiteral("insert"), QStringLiteral("4001"), codes[1], QString(),
                                                QStringLiteral("Y"))));
        const auto posted = fx->server.api().requestsTo("/setchatarticle");
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].formValue("method"), QStringLiteral("insert"));
        QCOMPARE(posted[0].formValue("usercode"), QStringLiteral("2001"));
        QCOMPARE(posted[0].formValue("msgcode"), codes[1]);
        QCOMPARE(posted[0].formValue("state"), QStringLiteral("Y"));
        QCOMPARE(posted[0].formValue("articlecode"), QString());
        QVERIFY(vopa_test::waitUntil([&] { return noticeNotes().size() == 1; }));
        const Json note = noticeNotes().first();
        QCOMPARE(str(note["task"], "taskcode"), QStringLiteral("notice_registration"));
        QCOMPARE(str(note["task"]["data"], "msgcode"), codes[1]);
        // The list of receivers is empty, and still the note has to reach the other member's
        // connection, where the dispatch turns it into a task word.
        QCOMPARE(QString::fromStdString(note["recievers"].dump()), QStringLiteral("[]"));
        QVERIFY(vopa_test::waitUntil(
            [&] { return other.shouldExecFunction_Task_Trigger == QLatin1String("TASK_NOTICE_REGSTRATION"); }));

        // The insert was posted with an empty article code, so the code in the note is the one
        // given to the new record. The banner and the stored preference must carry the same code.
        const QString article = str(note["task"]["data"], "articlecode");
        QVERIFY(!article.isEmpty());
        QVERIFY(s->noticeBanner());
        QCOMPARE(s->noticeBanner()->articlecode, article);
        QVERIFY(s->isNoticeEnabled());
        QVERIFY(!s->isNoticeVisible());
        QCOMPARE(fx->prefs->value(QStringLiteral("notice_articlecode_1001_4001")).toString(), article);
        QCOMPARE(fx->prefs->value(QStringLiteral("notice_visible_1001_4001")).toBool(), false);
        fx->run(other.disconnect(QStringLiteral("test")));
    }

    // A refused change (here: the user is no member of the room) changes nothing and says nothing.
    void refusedNoticeChangesNothing() {
        const QStringList codes = seedRoom(QStringLiteral("4001"), 2);
        // Only the server's row is changed. The central state still lists the user as a member, so
        // the request is really sent and it is the server that refuses it.
        for (Json& room : fx->server.store().table("rooms"))
            if (str(room, "roomcode") == QLatin1String("4001"))
                room["membercodes"] = Json::array({"2003", "2004"});
        // A successful insert turns notices on, so starting from off makes any wrongly applied
        // change visible.
        fx->prefs->setValue(QStringLiteral("notice_enabled_1001_4001"), false);
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s); }));
        const int generation = s->noticeBannerGeneration();
        QVERIFY(!fx->run(s->setNoticeMessageTask(QStringLiteral("insert"), QStringLiteral("4001"), codes[0], QString(),
                                                 QStringLiteral("Y"))));
        QCOMPARE(fx->server.api().requestsTo("/setchatarticle").size(), 1);
        QTest::qWait(100);
        QVERIFY(noticeNotes().isEmpty());
        QVERIFY(!s->isNoticeEnabled());
        QCOMPARE(s->noticeBannerGeneration(), generation);
        QVERIFY(!fx->prefs->value(QStringLiteral("notice_articlecode_1001_4001")).isValid());
    }

    // "do_not_open_again" hides the banner for as long as the screen lives.
    void doNotOpenAgain() {
        const QStringList codes = seedRoom(QStringLiteral("4001"), 2);
        addArticle(QStringLiteral("901"), QStringLiteral("4001"), codes[0], QStringLiteral("Y"),
                   QStringLiteral("2026-12-10 01:00:00"));
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && s->noticeBanner(); }));
        s->onDoNotOpenAgain();
        QVERIFY(!s->isNoticeEnabled());
        QCOMPARE(fx->prefs->value(QStringLiteral("notice_enabled_1001_4001")).toBool(), false);
        // The record is still active on the server, so this refresh finds it again and would bring
        // the banner back if the choice were not kept.
        fx->run(s->updateChatRoomNotices(QStringLiteral("again")));
        QVERIFY(!s->isNoticeEnabled());
    }
};

VOPA_TEST_MAIN(TestVopaChatInterface)
#include "tst_view_vopa_chat_interface.moc"
