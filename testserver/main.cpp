// The loopback server as a program, for local demo runs of the client.
#include "testserver/ai/chat_completions_fake.h"
#include "testserver/site/site_server.h"
#include "testserver/test_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback test server"));
    parser.addHelpOption();
    QCommandLineOption fixture(QStringLiteral("fixture"), QStringLiteral("JSON fixture"), QStringLiteral("file"));
    QCommandLineOption apiPort(QStringLiteral("api-port"), QStringLiteral("HTTPS API port"), QStringLiteral("port"), QStringLiteral("22319"));
    QCommandLineOption signalPort(QStringLiteral("signal-port"), QStringLiteral("signal port"), QStringLiteral("port"), QStringLiteral("22317"));
    QCommandLineOption callPort(QStringLiteral("call-port"), QStringLiteral("call port"), QStringLiteral("port"), QStringLiteral("22312"));
    QCommandLineOption portsFile(QStringLiteral("ports-file"), QStringLiteral("write the ports here"), QStringLiteral("file"));
    QCommandLineOption aiKey(QStringLiteral("ai-key"), QStringLiteral("key of the AI service stand-in"), QStringLiteral("key"));
    // A hostile reply on one path, to watch the client meet it: "trickle" sends one byte of the body
    // every 5 s and never ends it, "flood" a body of 3 GiB.
    QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("PATH=trickle or PATH=flood (repeatable)"),
                             QStringLiteral("fault"));
    parser.addOptions({fixture, apiPort, signalPort, callPort, portsFile, aiKey, fault});
    parser.process(app);

    vts::TestServerOptions options;
    options.fixturePath = parser.value(fixture);
    options.apiPort = quint16(parser.value(apiPort).toUInt());
    options.signalPort = quint16(parser.value(signalPort).toUInt());
    options.callPort = quint16(parser.value(callPort).toUInt());

    vts::TestServer server;
    if (!server.start(options)) {
        std::fprintf(stderr, "vopa_testserver: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    for (const QString& spec : parser.values(fault)) {
        const QString path = spec.section(QLatin1Char('='), 0, 0);
        const QString kind = spec.section(QLatin1Char('='), 1);
        vts::HttpFault f;
        if (kind == QLatin1String("trickle"))
            f.trickleMs = 5000;
        else if (kind == QLatin1String("flood"))
            f.floodBytes = qint64(3) << 30;
        if (!path.startsWith(QLatin1Char('/')) || (f.trickleMs == 0 && f.floodBytes == 0)) {
            std::fprintf(stderr, "vopa_testserver: --fault wants /PATH=trickle or /PATH=flood, not %s\n", qPrintable(spec));
            return 2;
        }
        server.api().injectFault(path, f, 1000);
    }
    // The school web sites of the board page, on ports of their own.
    vts::SchoolSiteServer sites;
    if (!sites.start()) {
        std::fprintf(stderr, "vopa_testserver: %s\n", qPrintable(sites.lastError()));
        return 1;
    }
    QObject::connect(&sites, &vts::SchoolSiteServer::requestReceived, &app, [](const vts::SiteRequest& r) {
        std::printf("site %s: %s %s\n", r.listener.constData(), r.method.constData(), r.target.constData());
        std::fflush(stdout);
    });
    // The AI chat-completions stand-in, with a key: it answers the fixture's "ai_replies" whose
    // "contains" text is in the request, "[]" otherwise.
    vts::ChatCompletionsFake ai(parser.value(aiKey));
    if (parser.isSet(aiKey)) {
        if (!ai.start()) {
            std::fprintf(stderr, "vopa_testserver: the AI stand-in did not start\n");
            return 1;
        }
        ai.setFallback([&server](const vts::HttpRequest& r) {
            const std::string request = r.json.dump();
            for (const nlohmann::ordered_json& reply : server.store().table("ai_replies")) {
                const std::string contains = reply.value("contains", std::string());
                if (!contains.empty() && request.find(contains) != std::string::npos)
                    return vts::ChatCompletionReply::prose(QString::fromStdString(reply.value("content", std::string("[]"))));
            }
            return vts::ChatCompletionReply::array(QStringLiteral("[]"));
        });
    }
    const QByteArray line = QStringLiteral("api=%1 signal=%2 call=%3 site=%4 siteplain=%5 ca=%6 ai=%7\n")
                                .arg(server.apiPort()).arg(server.signalPort()).arg(server.callPort())
                                .arg(sites.httpsPort()).arg(sites.httpPort()).arg(vts::TestServer::caFile())
                                .arg(parser.isSet(aiKey) ? ai.port() : 0).toUtf8();
    // What the client asks and sends, one line each, for a look at a local demo run.
    QObject::connect(&server.api(), &vts::HttpServer::requestReceived, &app, [](const vts::HttpRequest& r) {
        std::printf("api: %s %s\n", r.method.constData(), qPrintable(r.path));
        std::fflush(stdout);
    });
    // There is no mail server here: the code a mail would carry goes to the log, for whoever signs
    // up in a local demo. It is printed once the route has answered.
    QObject::connect(&server.api(), &vts::HttpServer::requestReceived, &app, [&server](const vts::HttpRequest& r) {
        if (r.path != QLatin1String("/sendmail") && r.path != QLatin1String("/sendmailck"))
            return;
        QTimer::singleShot(0, &server, [&server] {
            const nlohmann::ordered_json& codes = server.store().table("mailcodes");
            if (codes.empty() || !codes.back().is_object())
                return;
            std::printf("mail: %s %s\n", codes.back().value("mail", "").c_str(), codes.back().value("authkey", "").c_str());
            std::fflush(stdout);
        });
    });
    QObject::connect(&server.signal(), &vts::SignalServer::recordReceived, &app, [](const vts::SignalRecord& r) {
        std::printf("signal: %s\n", r.text.left(400).constData());
        std::fflush(stdout);
    });
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    if (parser.isSet(portsFile)) {
        QFile f(parser.value(portsFile));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(line);
    }
    return app.exec();
}
