/*
 * Runs the built vopa executable as a child process and judges it from outside, by the signal
 * records a loopback server keeps and by a file left on disk. The server starts once, and its
 * ports and CA file reach the child through environment variables. The test then waits for the
 * launch announcement, waits for a heartbeat, and ends the process.
 */
#include "support/vopa_test.h"

#include "testserver/test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

using Json = nlohmann::ordered_json;

// The client program itself, started headless against the loopback server.
class VopaMainTest : public QObject {
    Q_OBJECT
    vts::TestServer server;

    // Rescans the server's whole record list on each call, so waitUntil can poll it. Records that
    // are not JSON or lack a connectionCode are passed over.
    QList<Json> records(const char* code) {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", "") == code)
                out << r.json;
        return out;
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.lastError())); }

    void headlessClientAnnouncesItselfAndHeartbeats() {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vopa");
        QVERIFY2(QFileInfo::exists(program), qPrintable(program));
        const QString home = vopa_test::sandboxDir() + QStringLiteral("/client");
        QVERIFY(QDir().mkpath(home));

        // The system environment stays as the base. The XDG entries move the child's data, config
        // and cache below the sandbox, away from the user's own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("VOPA_API_HOST"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("VOPA_API_PORT"), QString::number(server.apiPort()));
        env.insert(QStringLiteral("VOPA_SIGNAL_PORT"), QString::number(server.signalPort()));
        env.insert(QStringLiteral("VOPA_CALL_PORT"), QString::number(server.callPort()));
        env.insert(QStringLiteral("VOPA_CA_FILE"), vts::TestServer::caFile());

        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(program, {});
        QVERIFY2(client.waitForStarted(10000), qPrintable(client.errorString()));

        // A sanitizer build of the whole program takes long to load on a busy machine.
        QVERIFY(vopa_test::waitUntil([&] { return !records("vsc").isEmpty(); }, 90000));
        const Json launch = records("vsc").first();
        // The codes are compared as JSON strings, so a number 0 would fail here.
        QVERIFY(launch["usercode"] == Json("0"));
        QVERIFY(launch["groupcode"] == Json("grouplist"));
        QVERIFY(launch["state"] == Json("online"));
        // The heartbeat comes every 10 s.
        QVERIFY(vopa_test::waitUntil([&] { return !records("heartbeat").isEmpty(); }, 25000));
        // Shows that the child is still alive after its heartbeat.
        QCOMPARE(client.state(), QProcess::Running);

        // The process must end within 10 s of this request; its exit code is not checked.
        client.terminate();
        QVERIFY(client.waitForFinished(10000));
        // The cache was opened where the settings say.
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/data/vopa/orvane.db")));
    }
};

VOPA_TEST_MAIN(VopaMainTest)
#include "tst_vopa_main.moc"
