#include "support/vopa_test.h"

#include "pool_fakes.h"

class TestVopaChatData : public QObject {
    Q_OBJECT

private slots:
    void unreadTable_data() {
        QTest::addColumn<QString>("lastRead");
        QTest::addColumn<QString>("lastSender");
        QTest::addColumn<QString>("privateType");
        QTest::addColumn<int>("count");
        QTest::newRow("after 11") << "11" << "7" << "0" << 1;
        QTest::newRow("at last") << "12" << "7" << "0" << 0;
        QTest::newRow("older than all") << "5" << "7" << "0" << 3;
        QTest::newRow("newer than all") << "20" << "7" << "0" << 0;
        QTest::newRow("zero") << "0" << "7" << "0" << 3;
        QTest::newRow("not a number") << "abc" << "7" << "0" << 0;
        QTest::newRow("own last message") << "5" << "1" << "0" << 0;
        QTest::newRow("own room") << "5" << "7" << "1" << 0;
    }
    void unreadTable() {
        QFETCH(QString, lastRead);
        QFETCH(QString, lastSender);
        QFETCH(QString, privateType);
        QFETCH(int, count);
        FakePoolState state;
        state.me.userCode = "1";
        auto r = room("100", "2", "9");
        r->lastRead = lastRead;
        r->privateType = privateType;
        VopaChatData c("9", ChatMessageList{msg("10", "100"), msg("11", "100"), msg("12", "100", lastSender)}, r, "2");
        c.unreadCount = 42;
        QCOMPARE(c.getUnReadCount(), count);
        // The user's own room leaves the stored count alone.
        QCOMPARE(c.unreadCount, privateType == "1" ? 42 : count);
    }

    void placeholderRoom() {
        FakePoolState state;
        VopaChatData c;
        QCOMPARE(c.getRoomInfo()->roomCode, QString("0"));
        QCOMPARE(c.getRoomInfo()->roomName, QString("personalchat"));
        QCOMPARE(c.roomType, QString("1"));
        QCOMPARE(c.groupCode, QString("0"));
        QCOMPARE(c.getUnReadCount(), 0);
    }

    void liveRoomFromStructure() {
        FakePoolState state;
        auto held = room("5", "1", "9");
        auto live = room("5", "1", "9");
        live->roomName = "new name";
        state.structure.publicRooms << live;
        VopaChatData c("9", {}, held, "1");
        QCOMPARE(c.getRoomInfo().get(), live.get());
        // The setter swaps the structure's record too; another type changes nothing.
        auto next = room("5", "1", "9");
        c.setRoomInfo(next);
        QCOMPARE(state.structure.publicRooms.first().get(), next.get());
        c.setRoomInfo(room("5", "3", "9"));
        QCOMPARE(c.roomInfo.get(), next.get());
    }

    void outOfDateMessages() {
        FakePoolState state;
        auto r = room("5", "1", "9");
        r->insertDate = *RecordTime::parse(QStringLiteral("2026-12-01 00:00:10.000Z"));
        auto kept = msg("1", "5");
        kept->utctime = "2026-12-01 00:00:09.000Z";
        auto dropped = msg("2", "5");
        dropped->utctime = "2026-12-01 00:00:08.999999Z";
        auto bad = msg("3", "5");
        bad->utctime = "not a time";
        VopaChatData c("9", ChatMessageList{kept, dropped, bad}, r, "1");
        c.removeChatMessage_from_OutOfDate();
        QCOMPARE(c.messages.size(), 2);
        QCOMPARE(c.messages.at(0)->code, QString("1"));
        QCOMPARE(c.messages.at(1)->code, QString("3"));
    }

    // A room read again sees every change of its messages' times since the last read.
    void outOfDateReadAgain_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("time replaced") << "replaced";
        QTest::newRow("time changed in place") << "in place";
        QTest::newRow("messages in other places") << "moved";
    }
    void outOfDateReadAgain() {
        QFETCH(QString, change);
        FakePoolState state;
        auto r = room("5", "1", "9");
        r->insertDate = *RecordTime::parse(QStringLiteral("2026-12-01 00:00:10.000Z"));
        auto a = msg("1", "5");
        a->utctime = "2026-12-01 00:00:09.000Z";
        auto b = msg("2", "5");
        b->utctime = change == "moved" ? "2026-12-01 00:00:08.000Z" : "2026-12-01 00:00:20.000Z";
        VopaChatData c("9", ChatMessageList{a, b}, r, "1");
        c.removeChatMessage_from_OutOfDate();
        QCOMPARE(c.messages.size(), change == "moved" ? 1 : 2);
        if (change == "replaced")
            b->utctime = QStringLiteral("2026-12-01 00:00:01.000Z");
        else if (change == "in place")
            b->utctime[17] = u'0';
        c.messages = change == "moved" ? ChatMessageList{b, a} : ChatMessageList{a, b};
        c.removeChatMessage_from_OutOfDate();
        QCOMPARE(c.messages.size(), 1);
        QCOMPARE(c.messages.at(0)->code, QString("1"));
    }

    void removeChatDataDeletesRows() {
        FakePoolState state;
        emptyTables();
        recordRoomInfo({room("5", "1", "9"), room("6", "1", "9")}, "t", true, true, false);
        ChatMessageList rows{msg("1", "5"), msg("2", "6")};
        recordMessege(rows, "t", true);
        VopaChatData withoutMessages("9", {}, room("5", "1", "9"), "1");
        QVERIFY(withoutMessages.removeChatData());
        QCOMPARE(rowCount("vopa_room"), 1);
        QCOMPARE(rowCount("vopa_messagepool"), 2); // no messages held: only the room row goes
        VopaChatData withMessages("9", ChatMessageList{msg("2", "6")}, room("6", "1", "9"), "1");
        withMessages.removeChatData();
        QCOMPARE(rowCount("vopa_room"), 0);
        QCOMPARE(rowCount("vopa_messagepool", "roomcode = '6'"), 0);
        QCOMPARE(rowCount("vopa_messagepool"), 1);
    }

    void structureCombineAndAdd() {
        FakePoolState state;
        RoomMainStructure s = RoomMainStructure::fromRooms({room("1", "1", "9"), room("2", "2", "9"), room("3", "4", "9")});
        QCOMPARE(s.publicRooms.size(), 1);
        QCOMPARE(s.personalRooms.size(), 1);
        const RoomMain* held = s.publicRooms.first().get();
        auto changed = room("1", "1", "9", "2026-12-05 00:00:00.000Z");
        changed->roomName = "changed";
        s.combine(RoomMainStructure::fromRooms({changed, room("4", "1", "9")}));
        QCOMPARE(s.publicRooms.size(), 2);
        QCOMPARE(s.publicRooms.first().get(), held); // updated in place
        QCOMPARE(held->roomName, QString("changed"));
        s.add(room("4", "1", "9"));
        QCOMPARE(s.publicRooms.size(), 2);
    }
};

VOPA_TEST_MAIN(TestVopaChatData)
#include "tst_vopa_chat_data.moc"
