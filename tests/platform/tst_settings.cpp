#include "support/vopa_test.h"

#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>

class TestSettings : public QObject {
    Q_OBJECT

    void writeIni(const QMap<QString, QString>& values) {
        QDir().mkpath(QFileInfo(VopaSettings::iniPath()).absolutePath());
        QSettings ini(VopaSettings::iniPath(), QSettings::IniFormat);
        ini.clear();
        for (auto it = values.begin(); it != values.end(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
    }

    int statusOf(QNetworkAccessManager& nam, const QSslConfiguration& tls, quint16 port,
                 QNetworkReply::NetworkError* error) {
        QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1/status").arg(port)));
        req.setSslConfiguration(tls);
        QNetworkReply* reply = nam.get(req);
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        *error = reply->error();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

private slots:
    void cleanup() {
        for (const char* name : {"VOPA_API_HOST", "VOPA_API_PORT", "VOPA_SIGNAL_PORT", "VOPA_CA_FILE", "VOPA_AI_KEY"})
            qunsetenv(name);
        QFile::remove(VopaSettings::iniPath());
    }

    void defaultsWithoutFileOrEnvironment() {
        const VopaSettings s = VopaSettings::load();
        QVERIFY(!s.hasServiceHost());
        QCOMPARE(s.apiPort, 22319);
        QCOMPARE(s.signalPort, 22317);
        QCOMPARE(s.callPort, 22312);
        QVERIFY(s.caFile.isEmpty());
    }

    void precedence_data() {
        QTest::addColumn<QString>("iniHost");
        QTest::addColumn<QString>("envHost");
        QTest::addColumn<QString>("iniPort");
        QTest::addColumn<QString>("envPort");
        QTest::addColumn<QString>("wantHost");
        QTest::addColumn<int>("wantPort");
        QTest::newRow("file only") << "file.example" << "" << "1000" << "" << "file.example" << 1000;
        QTest::newRow("environment wins") << "file.example" << "env.example" << "1000" << "2000" << "env.example" << 2000;
        QTest::newRow("environment only") << "" << "env.example" << "" << "2000" << "env.example" << 2000;
        QTest::newRow("bad port keeps default") << "h" << "" << "notaport" << "" << "h" << 22319;
        QTest::newRow("out of range port keeps default") << "h" << "" << "" << "70000" << "h" << 22319;
    }
    void precedence() {
        QFETCH(QString, iniHost);
        QFETCH(QString, envHost);
        QFETCH(QString, iniPort);
        QFETCH(QString, envPort);
        QFETCH(QString, wantHost);
        QFETCH(int, wantPort);
        QMap<QString, QString> ini;
        if (!iniHost.isEmpty())
            ini.insert(QStringLiteral("api_host"), iniHost);
        if (!iniPort.isEmpty())
            ini.insert(QStringLiteral("api_port"), iniPort);
        writeIni(ini);
        if (!envHost.isEmpty())
            qputenv("VOPA_API_HOST", envHost.toUtf8());
        if (!envPort.isEmpty())
            qputenv("VOPA_API_PORT", envPort.toUtf8());
        const VopaSettings s = VopaSettings::load();
        QCOMPARE(s.apiHost, wantHost);
        QCOMPARE(s.apiPort, wantPort);
    }

    // The file as a person writes it: separators and comment marks inside a value stay in the value.
    void iniValuesReadAsWritten_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("wantKey");
        QTest::addColumn<QString>("wantHost");
        QTest::newRow("comma") << QByteArray("ai_key=abc,def\n") << "abc,def" << "";
        QTest::newRow("semicolon") << QByteArray("ai_key=abc;def\n") << "abc;def" << "";
        QTest::newRow("both, spaces around") << QByteArray("  ai_key =  a;b, c  \n") << "a;b, c" << "";
        QTest::newRow("quoted") << QByteArray("ai_key=\"x,\\\"y\\\"\"\n") << "x,\"y\"" << "";
        QTest::newRow("general section and comments")
            << QByteArray("; note\n# note\n[General]\nai_key=k=v\napi_host=h.example\n") << "k=v" << "h.example";
        QTest::newRow("other section ignored") << QByteArray("[other]\nai_key=no\napi_host=no\n") << "" << "";
    }
    void iniValuesReadAsWritten() {
        QFETCH(QByteArray, file);
        QFETCH(QString, wantKey);
        QFETCH(QString, wantHost);
        QDir().mkpath(QFileInfo(VopaSettings::iniPath()).absolutePath());
        QFile ini(VopaSettings::iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(file);
        ini.close();
        const VopaSettings s = VopaSettings::load();
        QCOMPARE(s.aiKey, wantKey);
        QCOMPARE(s.apiHost, wantHost);
    }

    // One home URL per school-site row, the default for the rows left unset, no built-in value.
    void boardSites() {
        QCOMPARE(VopaSettings::load().boardSite(QStringLiteral("JBEDU")), QString());
        writeIni({{QStringLiteral("board_site_icems"), QStringLiteral("http://icems.example/")},
                  {QStringLiteral("board_site_jne84"), QStringLiteral("https://file.example")}});
        qputenv("VOPA_BOARD_SITE_JNE84", "https://env.example");
        qputenv("VOPA_BOARD_SITE_DEFAULT", "https://default.example");
        const VopaSettings s = VopaSettings::load();
        qunsetenv("VOPA_BOARD_SITE_JNE84");
        qunsetenv("VOPA_BOARD_SITE_DEFAULT");
        QCOMPARE(s.boardSite(QStringLiteral("ICEMS")), QStringLiteral("http://icems.example"));
        QCOMPARE(s.boardSite(QStringLiteral("JNE84")), QStringLiteral("https://env.example"));
        QCOMPARE(s.boardSite(QStringLiteral("GOESW3")), QStringLiteral("https://default.example"));
        QCOMPARE(s.boardSites.size(), 2);
    }

    void tlsTrustsOnlyTheConfiguredAuthority() {
        vts::TestServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        QNetworkAccessManager nam;
        QNetworkReply::NetworkError error{};

        QCOMPARE(statusOf(nam, VopaTls::configuration(vts::TestServer::caFile()), server.apiPort(), &error), 200);
        QCOMPARE(error, QNetworkReply::NoError);

        nam.clearConnectionCache();
        statusOf(nam, VopaTls::configuration(QString()), server.apiPort(), &error);
        QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);

        nam.clearConnectionCache();
        statusOf(nam, VopaTls::configuration(vts::TestServer::otherCaFile()), server.apiPort(), &error);
        QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
    }

    void installMakesTheDefaultTrustTheCaFile() {
        vts::TestServer server;
        QVERIFY(server.start());
        QCOMPARE(VopaTls::install(vts::TestServer::caFile()), 1);
        QNetworkAccessManager nam;
        QNetworkReply* reply =
            nam.get(QNetworkRequest(QUrl(QStringLiteral("https://localhost:%1/status").arg(server.apiPort()))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();
        VopaTls::install(QString());
    }
};

VOPA_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
