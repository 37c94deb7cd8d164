#include "support/vopa_test.h"

#include "testserver/test_server.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <tuple>

using Json = nlohmann::ordered_json;

namespace {

// One client process with the call screen installed, signed in by e-mail, spoken to line by line.
class CallDriver {
public:
    bool start(const vts::TestServer& server, const QString& email, const QString& password, const QColor& picture) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("VOPA_API_HOST"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("VOPA_API_PORT"), QString::number(server.apiPort()));
        env.insert(QStringLiteral("VOPA_SIGNAL_PORT"), QString::number(server.signalPort()));
        env.insert(QStringLiteral("VOPA_CALL_PORT"), QString::number(server.callPort()));
        env.insert(QStringLiteral("VOPA_CA_FILE"), vts::TestServer::caFile());
        env.insert(QStringLiteral("VOPA_DRIVER_EMAIL"), email);
        env.insert(QStringLiteral("VOPA_DRIVER_PASSWORD"), password);
        env.insert(QStringLiteral("VOPA_DRIVER_BACKGROUND"), picture.name());
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(QStringLiteral(VOPA_CALL_DRIVER), {});
        return m_process.waitForStarted(10000) && read(60000).startsWith(QStringLiteral("ready"));
    }
    ~CallDriver() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(8000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    QString ask(const QString& command, int waitMs = 30000) {
        m_process.write(command.toUtf8() + '\n');
        return read(waitMs);
    }
    Json state() { return Json::parse(ask(QStringLiteral("state")).toStdString(), nullptr, false); }
    bool quit() {
        m_process.write("quit\n");
        const bool done = waitWhileServing([&] { return m_process.state() == QProcess::NotRunning; }, 15000);
        return done && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    // The loopback server answers on this event loop: wait on it, never block it.
    static bool waitWhileServing(const std::function<bool()>& done, int waitMs) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > waitMs)
                return false;
            QTest::qWait(10);
        }
        return true;
    }
    QString read(int waitMs) {
        QString reply;
        waitWhileServing([&] {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("@@ "))) {
                    reply = line.mid(3);
                    return true;
                }
            }
            return m_process.state() == QProcess::NotRunning;
        }, waitMs);
        return reply;
    }
    QTemporaryDir m_dir;
    QProcess m_process;
};

// The share of a grab's pixels within `area` that show `colour` (video coding moves it a little).
double share(const QImage& grab, const QRect& area, const QColor& colour) {
    qint64 hits = 0;
    qint64 all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor c = grab.pixelColor(x, y);
            ++all;
            if (std::abs(c.red() - colour.red()) < 28 && std::abs(c.green() - colour.green()) < 28 &&
                std::abs(c.blue() - colour.blue()) < 28)
                ++hits;
        }
    return all ? double(hits) / double(all) : 0.0;
}

bool flag(const Json& j, const char* key) { return j.is_object() && j.value(key, false); }
qint64 count(const Json& j, const char* key) { return j.is_object() ? j.value(key, qint64(-1)) : -1; }

} // namespace

// A whole video call between two client processes over the loopback server: the caller places it
// through the call screen host's request role; the peer's fake incoming-call screen takes the
// relayed request and accepts; both screens show each other's test pictures; the caller hangs up
// and both screens close.
class TestPhoneScreenE2E : public QObject {
    Q_OBJECT

    vts::TestServer server;

    QList<Json> vtfc(const char* callsignal) {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == "vtfc" &&
                r.json.value("callsignal", std::string()) == callsignal)
                out << r.json;
        return out;
    }
    QList<Json> relay(const char* type) const {
        QList<Json> out;
        for (const QByteArray& f : server.wsFrames()) {
            const Json j = Json::parse(f.constData(), f.constData() + f.size(), nullptr, false);
            if (j.is_object() && j.value("type", std::string()) == type)
                out << j;
        }
        return out;
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.lastError())); }

    void wholeCall() {
        CallDriver caller, peer;
        const QColor callerPicture(0x2f, 0x5d, 0x8a);
        const QColor peerPicture(0x3a, 0x8d, 0x44);
        QVERIFY(caller.start(server, QStringLiteral("user4800@school.example"), QStringLiteral("demo-password-4800"),
                             callerPicture));
        QVERIFY(peer.start(server, QStringLiteral("user4801@school.example"), QStringLiteral("demo-password-4801"),
                           peerPicture));
        QCOMPARE(caller.ask(QStringLiteral("call 4801 facetalk")), QStringLiteral("placed"));
        // While ringing the caller's screen is up, no second call is placed.
        QCOMPARE(caller.ask(QStringLiteral("call 4801 facetalk")), QStringLiteral("refused"));
        // The peer picks up once the caller's call connection is open, as a user answers a ringing
        // phone: an invite sent before it would find nobody to reach at the call server.
        QElapsedTimer ringing;
        ringing.start();
        while (!flag(caller.state(), "open") && ringing.elapsed() < 60000)
            QTest::qWait(100);
        QVERIFY(flag(caller.state(), "open"));
        QCOMPARE(peer.ask(QStringLiteral("answer")), QStringLiteral("answering"));

        Json c, p;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            c = caller.state();
            p = peer.state();
            if (flag(c, "talking") && flag(p, "talking") && count(c, "remote") >= 20 && count(p, "remote") >= 20 &&
                count(c, "seconds") >= 1 && count(p, "seconds") >= 1)
                break;
            QTest::qWait(200);
        }
        QVERIFY2(flag(c, "talking") && flag(p, "talking"), (c.dump() + " " + p.dump()).c_str());
        QVERIFY2(count(c, "remote") >= 20 && count(p, "remote") >= 20, (c.dump() + " " + p.dump()).c_str());
        QCOMPARE(c.value("role", std::string()), std::string("request"));
        QCOMPARE(p.value("role", std::string()), std::string("accept"));
        QCOMPARE(count(c, "buttons"), 3); // desktop video call: video, microphone, hang-up

        // The request relayed to the peer, its id the one the peer's incoming-call screen took.
        const QList<Json> requests = vtfc("request");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value("reciver", std::string()), std::string("4801"));
        QCOMPARE(requests.first().value("usercode", std::string()), std::string("4800"));
        QCOMPARE(p.value("rang", std::string()), requests.first().value("calluuid", std::string()));
        QCOMPARE(vtfc("CALL_ACCEPTED").size(), 1);
        QCOMPARE(vtfc("CALL_ACCEPTED").first().value("calluuid", std::string()),
                 requests.first().value("calluuid", std::string()));
        QVERIFY(!relay("offer").isEmpty());
        QVERIFY(!relay("answer").isEmpty());

        const QString dir = vopa_test::outputDir();
        QCOMPARE(caller.ask(QStringLiteral("shot ") + dir + QStringLiteral("/phone_screen_video_caller.png")), QStringLiteral("shot"));
        QCOMPARE(peer.ask(QStringLiteral("shot ") + dir + QStringLiteral("/phone_screen_video_peer.png")), QStringLiteral("shot"));
        // Each window shows the other side's picture large and its own small (a 1280 x 960 window:
        // the small one 393 x 221 at 20,16), under the header and the buttons.
        for (const auto& [file, own, other] : {std::tuple{"caller", callerPicture, peerPicture},
                                               std::tuple{"peer", peerPicture, callerPicture}}) {
            const QImage grab(dir + QStringLiteral("/phone_screen_video_%1.png").arg(QLatin1String(file)));
            QCOMPARE(grab.size(), QSize(1280, 960));
            const QRect small(20, 16, 393, 221);
            const QRect large(500, 300, 700, 450);
            QVERIFY2(share(grab, large, other) > 0.6, file);
            QVERIFY2(share(grab, large, own) < 0.05, file);
            QVERIFY2(share(grab, small.adjusted(24, 24, -24, -24), own) > 0.6, file);
        }

        // The caller ends the call: its "bye" closes the peer's screen too; no cancel while talking.
        QCOMPARE(caller.ask(QStringLiteral("hangup")), QStringLiteral("hung up"));
        t.restart();
        while (t.elapsed() < 20000) {
            c = caller.state();
            p = peer.state();
            // Each party is asked in turn, so one answer can predate the other's close.
            if (!flag(c, "screen") && !flag(p, "screen") && !flag(c, "calling") && !flag(p, "calling"))
                break;
            QTest::qWait(200);
        }
        QVERIFY2(!flag(c, "screen") && !flag(p, "screen"), (c.dump() + " " + p.dump()).c_str());
        QVERIFY2(!flag(c, "calling") && !flag(p, "calling"), (c.dump() + " " + p.dump()).c_str());
        QVERIFY(!relay("bye").isEmpty());
        QVERIFY(vtfc("cancel").isEmpty());
        QVERIFY(caller.quit());
        QVERIFY(peer.quit());
    }
};

VOPA_TEST_MAIN(TestPhoneScreenE2E)
#include "tst_phone_screen_e2e.moc"
