/*
 * Pushes records from a test server through a real socket service and its dispatcher, then checks
 * which trigger word results and what changed in the shared central state. Before a test, init
 * fills the central singleton from the demo fixture, installs recorders for sound and task stores,
 * builds the dispatcher and connects. A test then pushes JSON, polls until the expected word
 * appears, and compares rooms, users, snapshots or recorded calls. The last two tests go the other
 * way and inspect signals that were sent. Central state, sound output and stores are process-wide,
 * so cleanup puts them back.
 */
#include "support/signal_fixture.h"

#include "library_communication/vopa_signal_dispatch.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/emotionProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_sound_output.h"
#include "platform/vopa_tls.h"

#include <QFile>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// Counts plays without a device, so a muted or silent record can be told from an audible one by
// the number alone.
class RecordingSound : public VopaSoundOutput {
public:
    int plays = 0;
    QCoro::Task<bool> play(QString, double, QString*) override {
        ++plays;
        co_return true;
    }
};

// Logs store calls as text. The three methods share one list, which keeps the order of calls
// across them; the box response row depends on that order.
class RecordingTaskStores : public VopaTaskStores {
public:
    QStringList calls;
    // The entry is name, group and user joined by colons. An empty group leaves two colons
    // together: group "" and user 2001 give updateBoxPool::2001.
    QCoro::Task<void> updateBoxPool(QString groupcode, QString usercode) override {
        calls << QStringLiteral("updateBoxPool:") + groupcode + QLatin1Char(':') + usercode;
        co_return;
    }
    QCoro::Task<void> getChatSchedules2(QString usercode) override {
        calls << QStringLiteral("getChatSchedules2:") + usercode;
        co_return;
    }
    QCoro::Task<void> followOwnBoxResponses(QString boxcode) override {
        calls << QStringLiteral("followOwnBoxResponses:") + boxcode;
        co_return;
    }
};

// Json is ordered_json here and iterates in insertion order, so the result shows the order in
// which members were written, not just which ones exist.
QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Parses the fixture file afresh on each call and returns one top-level table as a copy, since the
// parsed document is a temporary that ends with the statement.
Json fixtureTable(const char* name) {
    QFile file(vts::TestServer::demoFixture());
    file.open(QIODevice::ReadOnly);
    return Json::parse(file.readAll().toStdString())[name];
}

} // namespace

// Received records against the real central state: each kind sets its word and changes its store.
class TestVopaSignalDispatch : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> f;
    // Built on a reference to the fixture's service, so it has to go before f does; cleanup resets
    // them in that order.
    std::unique_ptr<VopaSignalDispatch> dispatch;
    RecordingSound sound;
    RecordingTaskStores stores;
    RoomMainPtr classRoom;  // 3001, members 2001 2003 2004 2005
    RoomMainPtr staffRoom;  // 3002, members 2001 2002

    VOPA_SOCKETSERVICE_PROVIDER& service() { return *f->service; }

    void push(Json record) { f->server.signal().pushRecord(record); }
    // The pointer to member lets one helper watch the chat, call and task words alike. It compares
    // the current value, so a word left by an earlier record satisfies it at once; tests that
    // expect the same word twice clear the field first. It gives up after 5000 ms.
    bool waitWord(QString VOPA_SOCKETSERVICE_PROVIDER::*field, const QString& word) {
        return vopa_test::waitUntil([&] { return service().*field == word; }, 5000);
    }

private slots:
    // Qt Test calls this before each test function and each data row, so a row starts from fixture
    // values and not from what the row before it left.
    void init() {
        f = std::make_unique<SignalFixture>();
        QVERIFY(f->start());
        VopaTls::install(vts::TestServer::caFile());
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        central.resetToInitialState();
        for (const Json& u : fixtureTable("users"))
            central.userPool.append(std::make_shared<User>(*User::fromJson(u)));
        // The current user is looked up in the pool, so the loop above has to come first. Code
        // 2001 is the identity behind "my own" records in the tests.
        central.currentUser = central.PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2001"));
        central.userGroups = {*GroupMain::fromJson(fixtureTable("groups")[0])};
        const Json rooms = fixtureTable("rooms");
        classRoom = std::make_shared<RoomMain>(*RoomMain::fromJson(rooms[0]));
        staffRoom = std::make_shared<RoomMain>(*RoomMain::fromJson(rooms[1]));
        // The chat data gets the same room pointers that the test object keeps. Tests can
        // therefore set mute or lastRead on classRoom and read back what the dispatcher did to it.
        for (const RoomMainPtr& r : {classRoom, staffRoom}) {
            auto chat = std::make_shared<VopaChatData>(QStringLiteral("1001"), ChatMessageList{}, r, QStringLiteral("1"));
            central.addChatDataInPublic(chat, false);
        }
        // Loads held messages for room 3001 alone; the chat of 3002 stays empty.
        // memberEnteredMovesMyReadMark relies on them, as its record has no message code of its
        // own.
        for (const Json& m : fixtureTable("messages"))
            if (m["roomcode"] == "3001")
                central.getChatDataByRoomCode(QStringLiteral("3001"))->messages.append(
                    std::make_shared<ChatMessage>(*ChatMessage::fromJson(m)));
        EMOTION_INTERFACE_INSTANCE.reset();
        sound.plays = 0;
        stores.calls.clear();
        // Both recorders are in place before the dispatcher is built and the socket opens, so a
        // record arriving right after connecting already meets them.
        VopaSoundOutput::install(&sound);
        VopaTaskStores::install(&stores);
        dispatch = std::make_unique<VopaSignalDispatch>(service());
        QVERIFY(f->run(service().connectToServer(QStringLiteral("test"))));
        // The connect call finishing on the client side does not prove that the server has
        // registered the connection. Records are pushed from the server, so wait until it lists
        // the client.
        QVERIFY(vopa_test::waitUntil([&] { return f->server.signal().clients().size() == 1; }));
    }
    void cleanup() {
        dispatch.reset();
        f.reset();
        // The recorders belong to this test object, so the process-wide hooks drop their pointers
        // here, once the dispatcher and the service are gone.
        VopaSoundOutput::install(nullptr);
        VopaTaskStores::install(nullptr);
        VOPA_INTERFACE_INSTANCE.resetToInitialState();
    }

    // Rows start with the read mark of room 3001 at 5002. A record of my own, or one carrying a
    // read mark, can move it forward: 6001 is past 5002 and becomes the new mark, while 4001 and
    // 5001 are behind it and leave 5002. An ordinary message from another member sets the word and
    // may play the sound, but leaves the mark.
    void chatRecordWords_data() {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("plays");
        QTest::addColumn<QString>("lastread");
        QTest::addColumn<int>("msgcode");
        // Room 3999 is not among the loaded rooms, so it gets its own word and no sound, although
        // the sender is another member.
        QTest::newRow("unknown room") << "3999" << "2003" << "" << false << "NEW_CHAT_ROOM" << 0 << "5002" << 6001;
        QTest::newRow("another member") << "3001" << "2003" << "" << false << "NEW_MESSAGE" << 1 << "5002" << 6001;
        QTest::newRow("muted room") << "3001" << "2003" << "" << true << "NEW_MESSAGE" << 0 << "5002" << 6001;
        QTest::newRow("my own") << "3001" << "2001" << "" << false << "NEW_MY_MESSAGE" << 0 << "6001" << 6001;
        // The read mark is accepted in two spellings, this one and the one in the last row. Both
        // give the same word without a sound.
        QTest::newRow("read mark") << "3001" << "2003" << "chat_alreadyread" << false << "NEW_MESSAGE_ALREDYREAD" << 0
                                   << "6001" << 6001;
        // A late record of an older message never takes the mark back.
        QTest::newRow("my own, older than the mark") << "3001" << "2001" << "" << false << "NEW_MY_MESSAGE" << 0
                                                     << "5002" << 4001;
        QTest::newRow("read mark, older than the mark") << "3001" << "2003" << "NEW_MESSAGE_ALREDYREAD" << false
                                                        << "NEW_MESSAGE_ALREDYREAD" << 0 << "5002" << 5001;
    }
    void chatRecordWords() {
        QFETCH(QString, room);
        QFETCH(QString, sender);
        QFETCH(QString, mark);
        QFETCH(bool, muted);
        QFETCH(QString, word);
        QFETCH(int, plays);
        QFETCH(QString, lastread);
        QFETCH(int, msgcode);
        classRoom->mute = muted;
        // The member list mixes the number 2003 with the string "2004", and msgcode is a number.
        // The snapshot compared below must hold these codes as strings.
        Json r = {{"connectionCode", "vcm"}, {"groupcode", "1001"}, {"roomcode", room.toStdString()},
                  {"usercode", sender.toStdString()}, {"msgcode", msgcode}, {"currenttime_members", {2003, "2004"}}};
        // A row with an empty mark sends no taskcode member at all, which differs from sending an
        // empty string.
        if (!mark.isEmpty())
            r["taskcode"] = mark.toStdString();
        push(r);
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_ChatInterface_Trigger, word));
        QCOMPARE(sound.plays, plays);
        QCOMPARE(classRoom->lastRead, lastread);
        // One record leaves one snapshot whatever its word, the unknown room and the read marks
        // included.
        QCOMPARE(service().messageMemberSnapshots.size(), 1);
        QCOMPARE(QString::fromStdString(service().messageMemberSnapshots[0].dump()),
                 QStringLiteral(R"({"msgcode":"%1","members":["2003","2004"]})").arg(msgcode));
    }

    void chatRecordAddsAMissingSenderOnce() {
        QVERIFY(!classRoom->memberCodes.contains(QStringLiteral("2002")));
        // Sends codes 6001 and 6002 from the same sender. The first record has to add 2002 to the
        // room, the second has to find it there already.
        for (int i = 0; i < 2; ++i) {
            // Without this, the NEW_MESSAGE left by the first round would end the wait before the
            // second record had been handled.
            service().shouldExecFunction_ChatInterface_Trigger.clear();
            push({{"connectionCode", "vcm"}, {"groupcode", "1001"}, {"roomcode", "3001"}, {"usercode", "2002"},
                  {"msgcode", 6001 + i}});
            QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_ChatInterface_Trigger,
                             QStringLiteral("NEW_MESSAGE")));
        }
        // The newcomer goes to the end and the existing order is kept. Comparing the whole list
        // also catches a double entry, which a contains check would let pass.
        QCOMPARE(classRoom->memberCodes, QStringList({"2001", "2003", "2004", "2005", "2002"}));
        // Codes and user objects are held in separate lists, so the sender must have been added to
        // both.
        QVERIFY(std::any_of(classRoom->members.begin(), classRoom->members.end(),
                            [](const UserPtr& u) { return u->userCode == QLatin1String("2002"); }));
    }

    void chatRecordOfTheWrongShapeSetsNothing() {
        push({{"connectionCode", "vcm"}, {"roomcode", "3001"}, {"usercode", "2003"}, {"taskcode", 5}});
        // Serves as a marker. It follows the malformed record on the same connection, so once its
        // word appears that record has been dealt with and the snapshots can be checked.
        push({{"connectionCode", "vic"}, {"groupcode", "1001"}, {"roomcode", "3001"}, {"usercode", "2003"}});
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_ChatInterface_Trigger, QStringLiteral("INCOMMING")));
        QVERIFY(service().messageMemberSnapshots.isEmpty());
    }

    // The codes arrive as numbers and must still match the string codes held centrally. My own
    // entry takes the mark from 5001 to 5003, a value that comes from the held messages, since the
    // record names none.
    void memberEnteredMovesMyReadMark() {
        classRoom->lastRead = QStringLiteral("5001");
        push({{"connectionCode", "vic"}, {"groupcode", 1001}, {"roomcode", 3001}, {"usercode", 2001}});
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_ChatInterface_Trigger, QStringLiteral("INCOMMING")));
        QCOMPARE(classRoom->lastRead, QStringLiteral("5003"));
        // Entering again with a mark already past the held messages leaves it there.
        classRoom->lastRead = QStringLiteral("7000");
        // Both rounds expect the same word, so the field is emptied before the second push.
        service().shouldExecFunction_ChatInterface_Trigger.clear();
        push({{"connectionCode", "vic"}, {"groupcode", 1001}, {"roomcode", 3001}, {"usercode", 2001}});
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_ChatInterface_Trigger, QStringLiteral("INCOMMING")));
        QCOMPARE(classRoom->lastRead, QStringLiteral("7000"));
    }

    void callRecords() {
        push({{"connectionCode", "vtfc"}, {"callsignal", "readytotalk"}, {"calluuid", "c-1"}});
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_Call_Trigger, QStringLiteral("CALL_READY")));
        // A reject while a call is connected leaves the word; an unknown signal too, with a log line.
        service().setIsTalking(true);
        push({{"connectionCode", "vtfc"}, {"callsignal", "reject"}, {"calluuid", "c-1"}});
        push({{"connectionCode", "vtfc"}, {"callsignal", "ring"}, {"calluuid", "c-1"}});
        // The last two records leave the word alone, so there is no word to wait for. callSignals
        // grows for them too, and its size of 3 is the sign that they have been handled.
        QVERIFY(vopa_test::waitUntil([&] { return service().callSignals.size() == 3; }));
        QCOMPARE(service().shouldExecFunction_Call_Trigger, QStringLiteral("CALL_READY"));
        QCOMPARE(SignalFixture::countLog(QStringLiteral("Unknown call signal: ring")), 1);
        // With the talking flag off a reject takes effect, so the same call now gets its
        // CALL_REJECT word.
        service().setIsTalking(false);
        push({{"connectionCode", "vtfc"}, {"callsignal", "CALL_REJECT"}, {"calluuid", "c-1"}});
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_Call_Trigger, QStringLiteral("CALL_REJECT")));
        push({{"connectionCode", "vtfc"}, {"callsignal", "cancel"}, {"calluuid", "c-1"}});
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_Call_Trigger, QStringLiteral("CALL_CANCEL")));
        // Five records were pushed and five are kept, whether or not they changed the word.
        QCOMPARE(service().callSignals.size(), 5);
    }

    // storeCall lists the expected store entries in call order, joined by commas; an empty string
    // means that no store may be called.
    void taskWords_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("storeCall");
        QTest::newRow("notice") << J("{'connectionCode':'vts','taskcode':'notice_registration','task':{'taskcode':'notice_registration','data':{}}}")
                                << "TASK_NOTICE_REGSTRATION" << "";
        QTest::newRow("notice deleted") << J("{'connectionCode':'vts','taskcode':'notice_delete','task':{'taskcode':'notice_delete','data':{}}}")
                                        << "TASK_NOTICE_DELETED" << "";
        // A box record without a boxcode brings the synchronisation alone.
        QTest::newRow("box") << J("{'connectionCode':'vts','taskcode':'BOXMESSAGE','task':{'taskcode':'BOXMESSAGE','data':{'method':'STATUS'}}}")
                             << "TASK_UPDATEBOXPOOL" << "updateBoxPool::2001";
        // A response to a box: the box's responses are followed after the synchronisation.
        QTest::newRow("box response") << J("{'connectionCode':'vts','taskcode':'BOXMESSAGE','task':{'taskcode':'BOXMESSAGE','data':{'method':'STATUS','boxcode':'9730','responscode':'9740','status':'WORKING'}}}")
                                      << "TASK_UPDATEBOXPOOL" << "updateBoxPool::2001,followOwnBoxResponses:9730";
        // The record names room 3001, yet the store is asked by my user code, 2001.
        QTest::newRow("schedule") << J("{'connectionCode':'vts','taskcode':'SCHEDULE','task':{'taskcode':'SCHEDULE','data':{'method':'SCHEDULE','roomcode':'3001'}}}")
                                  << "TASK_UPDATE_SCHEDULE" << "getChatSchedules2:2001";
    }
    void taskWords() {
        QFETCH(QByteArray, record);
        QFETCH(QString, word);
        QFETCH(QString, storeCall);
        f->server.signal().push(record);
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_Task_Trigger, word));
        // The store call may come after the word, so the list is polled. The empty case needs its
        // own branch: splitting an empty string yields a list with one empty entry, which is not
        // equal to an empty list of calls.
        QTRY_COMPARE(stores.calls, storeCall.isEmpty() ? QStringList() : storeCall.split(QLatin1Char(',')));
    }

    void reactionTaskFetchesTheRoom() {
        push({{"connectionCode", "vts"}, {"taskcode", "EMOTION"},
              {"task", {{"taskcode", "EMOTION"}, {"data", {{"method", "EMOTION"}, {"groupcode", "1001"}, {"roomcode", "3001"}, {"usercode", "2003"}}}}}});
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_Task_Trigger, QStringLiteral("TASK_UPDATE_EMOTION")));
        // Read straight after the word with no further wait, so the word must not appear before
        // the fetch has been made. The request is made per room: origincode is the room code, not
        // the user who reacted.
        const auto asked = f->server.api().requestsTo(QStringLiteral("/getemotion"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].formValue(QStringLiteral("origincode")), QStringLiteral("3001"));
        // init emptied the reaction state, so the two entries for message 5001 come from the
        // fetched answer.
        QCOMPARE(EMOTION_INTERFACE_INSTANCE.getSummaryForMSG(QStringLiteral("3001"), QStringLiteral("5001")).size(), 2);
    }

    void taskWithoutTopLevelCodeDoesNothing() {
        // Later words overwrite earlier ones in the single field, so its final value could hide a
        // word set in between. Collecting the distinct non-empty values at each change notice
        // keeps them visible.
        QStringList words;
        connect(&service(), &VOPA_SOCKETSERVICE_PROVIDER::changed, this, [&] {
            if (!service().shouldExecFunction_Task_Trigger.isEmpty() && !words.contains(service().shouldExecFunction_Task_Trigger))
                words << service().shouldExecFunction_Task_Trigger;
        });
        // The code sits only inside the task member here, and that does not count: without the
        // outer taskcode the record gives no word.
        push({{"connectionCode", "vts"}, {"task", {{"taskcode", "notice_delete"}, {"data", Json::object()}}}});
        // A relation user's information update is not fetched either.
        push({{"connectionCode", "vts"}, {"taskcode", "UPDATE_USERINFO"},
              {"task", {{"taskcode", "UPDATE_USERINFO"}, {"data", {{"groupcode", "1001"}, {"usertype", "relation"}, {"usercode", "2005"}}}}}});
        // A record with a known outcome goes last. When its word arrives, the two before it have
        // already come through the same connection.
        push({{"connectionCode", "vts"}, {"taskcode", "notice_disable"}, {"task", {{"taskcode", "notice_disable"}, {"data", Json::object()}}}});
        QVERIFY(waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_Task_Trigger, QStringLiteral("TASK_NOTICE_DISABLE")));
        QCOMPARE(words, QStringList{"TASK_NOTICE_DISABLE"});
    }

    void blockListsChangeOnce() {
        // User 2003 blocks 2001, who is the current user. The blocked code is sent as a number,
        // while the lists checked below hold strings.
        const Json add = {{"connectionCode", "vts"}, {"taskcode", "USER_BLOCK"},
                          {"task", {{"taskcode", "USER_BLOCK"}, {"data", {{"method", "ADD"}, {"blocker_usercode", "2003"}, {"blocked_usercode", 2001}}}}}};
        // The three pushes expect the same word, so a stale value would end the wait early if it
        // were not cleared.
        const auto pushAndWait = [&](const Json& r) {
            service().shouldExecFunction_Task_Trigger.clear();
            push(r);
            return waitWord(&VOPA_SOCKETSERVICE_PROVIDER::shouldExecFunction_Task_Trigger, QStringLiteral("TASK_USER_BLOCK"));
        };
        QVERIFY(pushAndWait(add));
        // Repeating the ADD must leave one code on each side, as the comparisons below require.
        QVERIFY(pushAndWait(add));
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        // The two lists mirror each other: the current user holds 2003 as a blocker, and user 2003
        // in the pool holds 2001 as blocked.
        QCOMPARE(central.currentUser->blockersUserCodes, QStringList{"2003"});
        QCOMPARE(central.PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2003"))->blockedUserCodes,
                 QStringList{"2001"});
        // Copying the record and changing its method keeps the same pair of codes, so both lists
        // have to end up empty.
        Json remove = add;
        remove["task"]["data"]["method"] = "REMOVE";
        QVERIFY(pushAndWait(remove));
        QVERIFY(central.currentUser->blockersUserCodes.isEmpty());
        QVERIFY(central.PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2003"))->blockedUserCodes.isEmpty());
    }

    void roomTaskGoesToACopyOfTheMembers() {
        // The room starts without my own code. The record sent must carry it after the members, so
        // 2002 becomes 2002, 2001.
        staffRoom->memberCodes = {QStringLiteral("2002")};
        sendTaskSignal_UPDATE_ROOMINFO(service(), *staffRoom);
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vts").size() == 1; }));
        const Json sent = f->received("vts")[0].json;
        QCOMPARE(keysOf(sent), QStringList({"connectionCode", "buildnumber", "usercode", "groupcode", "target_roomcodes",
                                            "recievers", "date", "issubwindow", "uuid", "state", "task", "qid"}));
        QCOMPARE(QString::fromStdString(sent["recievers"].dump()), QStringLiteral(R"(["2002","2001"])"));
        QCOMPARE(QString::fromStdString(sent["task"].dump()),
                 QStringLiteral(R"({"taskcode":"UPDATE_ROOMINFO","data":{"groupcode":"1001","roomcode":"3002"}})"));
        QCOMPARE(QString::fromStdString(sent["uuid"].get<std::string>()), QStringLiteral("dev-uuid-1"));
        // The room's own member list is left as it was.
        QCOMPARE(staffRoom->memberCodes, QStringList{"2002"});
        staffRoom->memberCodes.clear();
        sendTaskSignal_UPDATE_ROOMINFO(service(), *staffRoom);
        f->run(sendTaskSignal4Group(service(), QStringLiteral("1001")));
        // Nothing for a room without members: the group task is the only other one.
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vts").size() == 2; }));
        // Had the empty room produced a record, it would stand at index 1, because it was asked
        // for first.
        QCOMPARE(QString::fromStdString(f->received("vts")[1].json["task"]["taskcode"].get<std::string>()),
                 QStringLiteral("UPDATE_GROUPINFO"));
        const Json group = f->received("vts")[1].json;
        QVERIFY(!group.contains("target_roomcodes"));
        QCOMPARE(QString::fromStdString(group["recievers"].dump()), QStringLiteral(R"(["2001"])"));
    }

    void notesInTheirMemberOrder() {
        // Set before the notes are built, because the flag shows in their uuid: dev-uuid-1 becomes
        // dev-uuid-1_desktop_sub.
        f->central.subwindow = true;
        auto chat = VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode(QStringLiteral("3001"));
        // The call returns the record, so its form can be checked without reading it back from the
        // server. It has roomcode where a room task has target_roomcodes, and no qid.
        const Json note = f->run(orvaneSignal_About_Article(service(), chat, Json{{"articlecode", "1"}},
                                                            QStringLiteral("notice_disable")));
        QCOMPARE(keysOf(note), QStringList({"connectionCode", "buildnumber", "usercode", "groupcode", "roomcode", "recievers",
                                            "date", "issubwindow", "uuid", "state", "task"}));
        QCOMPARE(QString::fromStdString(note["uuid"].get<std::string>()), QStringLiteral("dev-uuid-1_desktop_sub"));
        // With nobody to address, the member is still written, as an empty array.
        QCOMPARE(QString::fromStdString(note["recievers"].dump()), QStringLiteral("[]"));
        const Json sub = f->run(orvaneSignal_for_SubWindow(service(), QStringLiteral("boxlistview")));
        QCOMPARE(keysOf(sub), QStringList({"connectionCode", "buildnumber", "usercode", "username", "groupcode", "roomcode",
                                           "msgcode", "issubwindow", "uuid", "state"}));
        // Both notes go out under the vsc code. Connecting in init adds no vsc record of its own,
        // or the count would be higher.
        QVERIFY(vopa_test::waitUntil([&] { return f->received("vsc").size() == 2; }));
    }
};

VOPA_TEST_MAIN(TestVopaSignalDispatch)
#include "tst_vopa_signal_dispatch.moc"
