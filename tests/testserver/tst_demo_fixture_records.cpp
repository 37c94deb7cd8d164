/*
 * Feeds the users, groups, rooms and messages of the demo fixture through the client's own model
 * readers, so that a record the client cannot read fails with its JSON as the message. Rooms are
 * also written back and their key order compared.
 */
#include "support/vopa_test.h"

#include "models/model_chat_message.h"
#include "models/model_group.h"
#include "models/model_room.h"
#include "models/model_user.h"
#include "testserver/test_server.h"

#include <QFile>
#include <QTest>

using Json = nlohmann::ordered_json;

// The order means something only because Json is ordered_json, which keeps keys as written; plain
// nlohmann::json would sort them and hide a reordering.
static QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// The demo school that the loopback server serves must be made of records the client can read.
class TestDemoFixtureRecords : public QObject {
    Q_OBJECT

private slots:
    void everyRecordReads() {
        QFile file(vts::TestServer::demoFixture());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json data = Json::parse(file.readAll().toStdString());
        QVERIFY(data["users"].size() >= 5);
        for (const Json& u : data["users"])
            QVERIFY2(User::fromJson(u), u.dump().c_str());
        for (const Json& g : data["groups"])
            QVERIFY2(GroupMain::fromJson(g), g.dump().c_str());
        for (const Json& r : data["rooms"]) {
            const auto room = RoomMain::fromJson(r);
            QVERIFY2(room, r.dump().c_str());
            // Rooms are stored with the members the record writes, in its order.
            QCOMPARE(keysOf(room->toJson()), keysOf(r));
        }
        int withImages = 0, withFiles = 0;
        for (const Json& m : data["messages"]) {
            const auto message = ChatMessage::fromJson(m);
            QVERIFY2(message, m.dump().c_str());
            // The bool adds 0 or 1, so this counts messages with images, not images: one message
            // holding three adds 1.
            withImages += !message->attachedimages.isEmpty();
            withFiles += !message->attacheddocuments.isEmpty();
        }
        // Keeps the fixture from losing its attachment examples unnoticed.
        QVERIFY(withImages > 0 && withFiles > 0);
    }
};

VOPA_TEST_MAIN(TestDemoFixtureRecords)
#include "tst_demo_fixture_records.moc"
