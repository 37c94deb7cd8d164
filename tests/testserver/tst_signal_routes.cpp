/*
 * Starts the signal server inside the test and talks to it over loopback TCP, comparing the exact
 * bytes that come back. Replies gather in each client's buffer while the event loop runs, so a
 * step writes, waits with waitUntil(), compares, and clears the buffer before it is used again.
 */
#include "support/vopa_test.h"

#include "testserver/test_server.h"

#include <QTcpSocket>

// The signal server's rules: its bare words and the relay of chat, task and call records.
class TestSignalRoutes : public QObject {
    Q_OBJECT

    static QByteArray J(const char* text) { return QByteArray(text).replace('\'', '"'); }

    // Replies are appended without any framing, so two that arrive between clears run together in
    // got.
    struct Client {
        QTcpSocket socket;
        QByteArray got;
    };
    // Gives null if the connection is not made within 3 seconds. Success speaks for the client's
    // side only; the server may not have accepted the socket yet.
    std::unique_ptr<Client> open(vts::TestServer& server) {
        auto c = std::make_unique<Client>();
        c->socket.connectToHost(QHostAddress::LocalHost, server.signalPort());
        if (!c->socket.waitForConnected(3000))
            return nullptr;
        Client* raw = c.get();
        // Captures the plain pointer because c is moved out on return, while the Client it owns
        // stays at the same address.
        connect(&c->socket, &QIODevice::readyRead, this, [raw] { raw->got += raw->socket.readAll(); });
        return c;
    }
    static void say(Client& c, const QByteArray& bytes) {
        c.socket.write(bytes);
        c.socket.flush();
    }

private slots:
    void bareWordsAndRelays() {
        vts::TestServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        auto a = open(server); // 2001, member of room 3001
        auto b = open(server); // 2003, member of room 3001
        auto c = open(server); // 2002, not a member
        QVERIFY(a && b && c);

        say(*a, J("{'connectionCode':'heartbeat','usercode':'2001','uuid':'u-a','state':'online','description':''}"));
        QVERIFY(vopa_test::waitUntil([&] { return a->got == "REQINFO"; }));
        a->got.clear();
        say(*a, J("{'connectionCode':'vsc','usercode':'2001','groupcode':'1001','roomcode':'3001','uuid':'u-a','state':'online'}"));
        // With an empty uuid the answer is req_deviceInfo, where the same kind of record with uuid
        // u-a gets checkinok.
        say(*b, J("{'connectionCode':'vsc','usercode':'2003','groupcode':'1001','roomcode':'3001','uuid':'','state':'online'}"));
        say(*c, J("{'connectionCode':'heartbeat','appinfo':'','groupcode':'1001','roomcode':'','usercode':'2002','uuid':'u-c'}"));
        QVERIFY(vopa_test::waitUntil([&] { return a->got == "checkinok" && b->got == "req_deviceInfo" && c->got == "ok"; }));
        a->got.clear();
        b->got.clear();
        c->got.clear();

        say(*a, J("{'connectionCode':'vcm','usercode':'2001','groupcode':'1001','roomcode':'3001','msgcode':'5009','recievers':[]}"));
        QVERIFY(vopa_test::waitUntil([&] { return !b->got.isEmpty(); }));
        // The relayed record keeps its key order and gains currenttime_members at the end, here
        // both users who checked in to room 3001.
        QCOMPARE(b->got, J("{'connectionCode':'vcm','usercode':'2001','groupcode':'1001','roomcode':'3001','msgcode':'5009',"
                           "'recievers':[],'currenttime_members':['2001','2003']}"));
        b->got.clear();

        say(*a, J("{'connectionCode':'vts','usercode':'2001','recievers':['2002'],'task':{'taskcode':'SCHEDULE','data':{}}}"));
        QVERIFY(vopa_test::waitUntil([&] { return !c->got.isEmpty(); }));
        // Delivery follows recievers, not the room: 2002 is no member of 3001. The server also
        // repeats the task's taskcode at the top level.
        QCOMPARE(c->got, J("{'connectionCode':'vts','usercode':'2001','recievers':['2002'],'task':{'taskcode':'SCHEDULE','data':{}},"
                           "'taskcode':'SCHEDULE'}"));
        say(*b, J("{'connectionCode':'vtfc','usercode':'2003','reciver':'2001','callsignal':'cancel'}"));
        QVERIFY(vopa_test::waitUntil([&] { return !a->got.isEmpty(); }));
        // This buffer was last cleared after the check-ins, so the exact match also shows that the
        // sender's own vcm and vts records were not echoed to it.
        QCOMPARE(a->got, J("{'connectionCode':'vtfc','usercode':'2003','reciver':'2001','callsignal':'cancel'}"));
        // Nothing signals that a record will not come, so a short fixed wait gives a stray one
        // time to arrive.
        QTest::qWait(50);
        // The sender's own connection and non-members got nothing beyond the above.
        QCOMPARE(b->got, QByteArray());
    }

    void gracefulShutdownStillReads() {
        vts::TestServer server;
        QVERIFY(server.start());
        auto a = open(server);
        QVERIFY(a);
        // Waits for the server to take the connection before shutting down, as the test is about a
        // client already connected.
        QVERIFY(vopa_test::waitUntil([&] { return server.signal().clients().size() == 1; }));
        server.signal().shutdownGracefully();
        QVERIFY(!server.signal().isListening());
        // Sent after listening has stopped; the record must still be read from the open
        // connection.
        say(*a, J("{'connectionCode':'vcm','msgcode':'1'}"));
        QVERIFY(vopa_test::waitUntil([&] { return server.signal().records().size() == 1; }));
        QVERIFY(vopa_test::waitUntil([&] { return a->socket.state() != QAbstractSocket::ConnectedState || a->socket.atEnd(); }));
        a->socket.disconnectFromHost();
        QVERIFY(vopa_test::waitUntil([&] { return server.signal().clients().isEmpty(); }));
    }
};

VOPA_TEST_MAIN(TestSignalRoutes)
#include "tst_signal_routes.moc"
