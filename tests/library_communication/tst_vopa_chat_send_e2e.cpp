#include "support/vopa_test.h"

#include "testserver/test_server.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// One client process signed in by e-mail in its own data folder, spoken to line by line.
class Driver {
public:
    bool start(const vts::TestServer& server, const QString& email, const QString& password,
               const QString& timings = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("VOPA_API_HOST"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("VOPA_API_PORT"), QString::number(m_apiPort = server.apiPort()));
        env.insert(QStringLiteral("VOPA_SIGNAL_PORT"), QString::number(server.signalPort()));
        env.insert(QStringLiteral("VOPA_CALL_PORT"), QString::number(server.callPort()));
        env.insert(QStringLiteral("VOPA_CA_FILE"), vts::TestServer::caFile());
        env.insert(QStringLiteral("VOPA_DRIVER_EMAIL"), email);
        env.insert(QStringLiteral("VOPA_DRIVER_PASSWORD"), password);
        env.insert(QStringLiteral("VOPA_DRIVER_TIMINGS"), timings);
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(QStringLiteral(VOPA_CHAT_DRIVER), {});
        return m_process.waitForStarted(10000) && read(60000).startsWith(QStringLiteral("ready"));
    }
    ~Driver() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    QString ask(const QString& command, int waitMs = 30000) {
        m_process.write(command.toUtf8() + '\n');
        return read(waitMs);
    }
    Json askJson(const QString& command) { return Json::parse(ask(command).toStdString(), nullptr, false); }
    // The open room's shown messages with that text.
    int shownWith(const QString& text) {
        int n = 0;
        const Json list = askJson(QStringLiteral("shown"));
        if (list.is_array())
            for (const Json& m : list)
                n += QString::fromStdString(m.value("message", std::string())) == text ? 1 : 0;
        return n;
    }

private:
    QString read(int waitMs) {
        QElapsedTimer t;
        t.start();
        // The loopback server answers on this event loop: wait on it, never block it.
        while (t.elapsed() < waitMs) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("@@ ")))
                    return line.mid(3);
            }
            if (m_process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(10);
        }
        return {};
    }
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_apiPort = 0;
};

} // namespace

class TestVopaChatSendE2E : public QObject {
    Q_OBJECT

    std::unique_ptr<vts::TestServer> server;
    std::unique_ptr<Driver> a;
    std::unique_ptr<Driver> b;

    // Both clients are connected to the signal port and have named themselves there.
    bool bothOnSignal() {
        QSet<QString> users;
        for (int id : server->signal().clients())
            users.insert(QString::fromStdString(server->signal().clientInfo(id).value("usercode", std::string())));
        return users.contains(QStringLiteral("2001")) && users.contains(QStringLiteral("2005"));
    }
    // The announcements the signal port received for that text.
    int announcedWith(const QString& text) {
        int n = 0;
        for (const vts::SignalRecord& r : server->signal().records())
            n += r.isJson() && r.json.is_object() && r.json.value("connectionCode", std::string()) == "vcm" &&
                         QString::fromStdString(r.json.value("text", std::string())) == text
                     ? 1
                     : 0;
        return n;
    }
    int storedWith(const QString& text) {
        int n = 0;
        for (const Json& m : server->store().table("messages"))
            n += QString::fromStdString(m.value("message", std::string())) == text ? 1 : 0;
        return n;
    }

private slots:
    void init() {
        server = std::make_unique<vts::TestServer>();
        QVERIFY(server->start());
        a = std::make_unique<Driver>();
        b = std::make_unique<Driver>();
        QVERIFY(a->start(*server, QStringLiteral("teacher@school.example"), QStringLiteral("demo-password-1"),
                         QStringLiteral("signal.reconnectWait=4000")));
        // B names itself on the signal port soon after any reconnect; A comes back later, so what A
        // still holds for B finds B there.
        QVERIFY(b->start(*server, QStringLiteral("user2005@school.example"), QStringLiteral("demo-password-5"),
                         QStringLiteral("signal.heartbeatOpenRoom=500")));
        QCOMPARE(a->ask(QStringLiteral("open 3003")), QStringLiteral("opened 3003"));
    }
    void cleanup() {
        a.reset();
        b.reset();
        server.reset();
    }

    // B with the room open shows the message once; with it closed, the room says 1 and the badge one more.
    void deliveredOnce_data() {
        QTest::addColumn<bool>("open");
        QTest::newRow("room open") << true;
        QTest::newRow("room closed") << false;
    }
    void deliveredOnce() {
        QFETCH(bool, open);
        const QString text = QStringLiteral("안녕하세요 👋");
        // B has read the room: its mark sits on the newest message.
        QCOMPARE(b->ask(QStringLiteral("open 3003")), QStringLiteral("opened 3003"));
        Json before;
        if (!open) {
            // The room stores B's mark a moment after its opening; a close before that stores none,
            // so on a loaded machine wait for it before closing.
            QVERIFY(vopa_test::waitUntil(
                [&] {
                    for (const auto& r : server->api().requestsTo(QStringLiteral("/setchatlastread")))
                        if (r.formValue("usercode") == QLatin1String("2005") && r.formValue("roomcode") == QLatin1String("3003"))
                            return true;
                    return false;
                },
                20000));
            QCOMPARE(b->ask(QStringLiteral("close")), QStringLiteral("closed"));
            before = b->askJson(QStringLiteral("unread 3003"));
            QVERIFY(before.is_object());
            QCOMPARE(before.value("room", -1), 0);
        }
        const QString sent = a->ask(QStringLiteral("send ") + text);
        QVERIFY2(sent.startsWith(QStringLiteral("sent ")) && sent.endsWith(QStringLiteral(" 0")), qPrintable(sent));
        if (open) {
            QVERIFY(vopa_test::waitUntil([&] { return b->shownWith(text) == 1; }, 20000));
            QTest::qWait(1000);
            QCOMPARE(b->shownWith(text), 1);
        } else {
            // B's other rooms have unread messages of their own: the badge grows by one.
            const Json counts = b->askJson(QStringLiteral("unread 3003"));
            QVERIFY(counts.is_object());
            QCOMPARE(counts.value("room", -1), 1);
            QCOMPARE(counts.value("badge", -1), before.value("badge", 0) + 1);
        }
        QCOMPARE(a->shownWith(text), 1);
        QCOMPARE(storedWith(text), 1);
    }

    // The whole server away: the send fails with its text; once the server is back, the retry
    // records it once and B shows it once.
    void serverDownThenRetry() {
        const QString text = QStringLiteral("서버가 돌아오면 다시 보낼게요");
        QCOMPARE(b->ask(QStringLiteral("open 3003")), QStringLiteral("opened 3003"));
        const quint16 apiPort = server->apiPort();
        const quint16 signalPort = server->signalPort();
        server->api().close();
        server->signal().close();
        const QString sent = a->ask(QStringLiteral("send ") + text);
        QVERIFY2(sent.startsWith(QStringLiteral("sent ")) && sent.endsWith(QStringLiteral(" 1")), qPrintable(sent));
        const Json shown = a->askJson(QStringLiteral("shown"));
        QVERIFY(shown.is_array() && !shown.empty());
        QCOMPARE(QString::fromStdString(shown[0].value("message", std::string())), text);
        QCOMPARE(shown[0].value("failed", false), true);
        QCOMPARE(storedWith(text), 0);

        QVERIFY(server->api().listen(vts::TestServer::serverTls(), apiPort));
        QVERIFY(server->signal().listen(signalPort));
        QVERIFY(vopa_test::waitUntil([&] { return bothOnSignal(); }, 30000));
        const QString retried = a->ask(QStringLiteral("retry"));
        QVERIFY2(retried.startsWith(QStringLiteral("retried ")) && retried.endsWith(QStringLiteral(" 0")),
                 qPrintable(retried));
        QVERIFY(vopa_test::waitUntil([&] { return b->shownWith(text) == 1; }, 20000));
        QTest::qWait(1000);
        QCOMPARE(announcedWith(text), 1);
        QCOMPARE(b->shownWith(text), 1);
        QCOMPARE(a->shownWith(text), 1);
        QCOMPARE(storedWith(text), 1);
    }

    // Only the signal port away: the message is recorded and shown sent; its announcement waits in
    // A's queue and reaches B once after the reconnect.
    void signalDownThenReconnect() {
        const QString text = QStringLiteral("알림은 나중에 도착해요");
        QCOMPARE(b->ask(QStringLiteral("open 3003")), QStringLiteral("opened 3003"));
        const quint16 signalPort = server->signalPort();
        server->signal().close();
        const QString sent = a->ask(QStringLiteral("send ") + text);
        QVERIFY2(sent.startsWith(QStringLiteral("sent ")) && sent.endsWith(QStringLiteral(" 0")), qPrintable(sent));
        QCOMPARE(storedWith(text), 1);
        QCOMPARE(a->shownWith(text), 1);
        QCOMPARE(b->shownWith(text), 0);

        QVERIFY(server->signal().listen(signalPort));
        QVERIFY(vopa_test::waitUntil([&] { return b->shownWith(text) == 1; }, 30000));
        QTest::qWait(1500);
        QCOMPARE(announcedWith(text), 1);
        QCOMPARE(b->shownWith(text), 1);
        QCOMPARE(a->shownWith(text), 1);
        QCOMPARE(storedWith(text), 1);
    }
};

VOPA_TEST_MAIN(TestVopaChatSendE2E)
#include "tst_vopa_chat_send_e2e.moc"
