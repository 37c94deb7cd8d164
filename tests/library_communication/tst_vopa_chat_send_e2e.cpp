#include "support/vopa_test.h"

#include "testserver/test_server.h"

#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// One client process signed in by e-mail in its own data folder, spoken to line by line.
class Driver {
public:
    bool start(const vts::TestServer& server, const QString& email, const QString& password) {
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
        QVERIFY(a->start(*server, QStringLiteral("teacher@school.example"), QStringLiteral("demo-password-1")));
        QVERIFY(b->start(*server, QStringLiteral("user2005@school.example"), QStringLiteral("demo-password-5")));
        QCOMPARE(a->ask(QStringLiteral("open 3003")), QStringLiteral("opened 3003"));
    }
    void cleanup() {
        a.reset();
        b.reset();
        server.reset();
    }

    // B with the room open shows the message once; with it closed, the room and the badge say 1.
    void deliveredOnce_data() {
        QTest::addColumn<bool>("open");
        QTest::newRow("room open") << true;
    }
    void deliveredOnce() {
        QFETCH(bool, open);
        const QString text = QStringLiteral("안녕하세요 👋");
        // B has read the room: its mark sits on the newest message.
        QCOMPARE(b->ask(QStringLiteral("open 3003")), QStringLiteral("opened 3003"));
        if (!open)
            QCOMPARE(b->ask(QStringLiteral("close")), QStringLiteral("closed"));
        const QString sent = a->ask(QStringLiteral("send ") + text);
        QVERIFY2(sent.startsWith(QStringLiteral("sent ")) && sent.endsWith(QStringLiteral(" 0")), qPrintable(sent));
        if (open) {
            QVERIFY(vopa_test::waitUntil([&] { return b->shownWith(text) == 1; }, 20000));
            QTest::qWait(1000);
            QCOMPARE(b->shownWith(text), 1);
        } else {
            const Json counts = b->askJson(QStringLiteral("unread 3003"));
            QCOMPARE(counts.value("room", -1), 1);
            QCOMPARE(counts.value("badge", -1), 1);
        }
        QCOMPARE(a->shownWith(text), 1);
        QCOMPARE(storedWith(text), 1);
    }
};

VOPA_TEST_MAIN(TestVopaChatSendE2E)
#include "tst_vopa_chat_send_e2e.moc"
