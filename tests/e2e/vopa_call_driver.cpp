// One signed-in client with an offscreen main window for the end-to-end call test: the client's own
// libraries, the call screen installed as at start-up, test tone and test picture for its media,
// and the phone's incoming-call screen played by its fake. Signs in by e-mail (VOPA_DRIVER_EMAIL,
// VOPA_DRIVER_PASSWORD), prints "ready CODE", then answers one line per command ("@@ " first):
//   call CODE TYPE   -> "placed" / "refused"     the host's request role towards that group member
//   answer           -> "answering"              a relayed call request is accepted on the fake
//                                                 incoming-call screen
//   state            -> one JSON line: the call flags, the screen and its renderers' frame counts
//   hangup           -> "hung up"                the screen's hang-up control
//   shot FILE        -> "shot"                   the window as PNG
// VOPA_DRIVER_BACKGROUND (#rrggbb) colours the test picture's background.
//   quit
#include "support/test_media_capture.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "lib_talk/src/webrtc/vopa_gst.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_phone_handoff.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_phone_calls.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "views/mobile_main/view_vopa_phone_screen_host.h"
#include "vopa_startup.h"

#include <QCoroTask>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <unistd.h>

using Json = nlohmann::ordered_json;

namespace {

void say(const QString& line) {
    std::fputs("@@ ", stdout);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string member(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The test picture on this process's own background colour (VOPA_DRIVER_BACKGROUND, #rrggbb), so
// that a grab tells the two sides' pictures apart from each other and from the screen's black.
class DriverCapture : public TestMediaCapture {
public:
    GstElement* createCamera(QString* error) override {
        GstElement* src = TestMediaCapture::createCamera(error);
        const QColor background(qEnvironmentVariable("VOPA_DRIVER_BACKGROUND"));
        if (src && background.isValid())
            g_object_set(src, "background-color", guint(background.rgba()), nullptr);
        return src;
    }
};

struct Driver {
    DriverCapture capture;
    VopaFakePhoneCalls phone;
    VopaPhoneScreenHost* host = nullptr;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<VopaPhoneHandoff> handoff;
    VopaCallEventSubscriptionPtr events;
    QTimer watch;
    int seenSignals = 0;
    bool answering = false;
    QString rang; // the call id last accepted on the fake incoming-call screen
    QByteArray pending;
};

Driver* g = nullptr;

// The push handling's part on a phone: the relayed request becomes the incoming-call screen's
// accept, its push data as texts.
void onRelayedRequest(const Json& record) {
    const Json extra = {{"msgType", member(record, "calltype")},    {"nameCaller", member(record, "username")},
                        {"sessionId", member(record, "sessionId")}, {"senderCode", member(record, "usercode")},
                        {"groupCode", member(record, "groupcode")}, {"id", member(record, "calluuid")},
                        {"userimage", member(record, "userimage")}, {"username", member(record, "username")}};
    g->rang = QString::fromStdString(member(record, "calluuid"));
    g->phone.play(VopaCallEvent{VopaCallEventKind::actionCallAccept, Json{{"extra", extra}}});
}

void command(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString word = words.value(0);
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    PhoneScreen* screen = g->host->screen();
    if (word == QLatin1String("call")) {
        const UserPtr peer = c.currentUser ? c.PickUserFromPool(c.currentUser->groupCode, words.value(1)) : nullptr;
        say(peer && VopaCallScreenHost::placeCall(words.value(2), *peer) ? QStringLiteral("placed") : QStringLiteral("refused"));
    } else if (word == QLatin1String("answer")) {
        // A request that rang before the user picked up is taken too, as a user answers a ringing phone.
        g->answering = true;
        const auto& signals_ = VOPA_SOCKETSERVICE_INSTANCE().callSignals;
        for (qsizetype i = signals_.size() - 1; i >= 0; --i)
            if (member(signals_.at(i), "callsignal") == "request") {
                if (g->rang.isEmpty())
                    onRelayedRequest(signals_.at(i));
                break;
            }
        say(QStringLiteral("answering"));
    } else if (word == QLatin1String("state")) {
        VOPA_SOCKETSERVICE_PROVIDER& s = VOPA_SOCKETSERVICE_INSTANCE();
        Json out = {{"calling", s.isCalling()},
                    {"talking", s.isTalking()},
                    {"screen", screen != nullptr},
                    {"rang", g->rang.toStdString()}};
        if (screen) {
            PhoneScreenState* st = screen->state();
            out["role"] = st->role.toStdString();
            out["connected"] = st->_callConnected;
            out["open"] = st->_selfId.has_value(); // the call websocket has said who is there
            out["seconds"] = st->_callSeconds;
            out["remote"] = st->_remoteRenderer ? st->_remoteRenderer->framesReceived() : -1;
            out["local"] = st->_localRenderer ? st->_localRenderer->framesReceived() : -1;
            out["buttons"] = screen->endCallButtons().size();
        }
        say(QString::fromStdString(out.dump()));
    } else if (word == QLatin1String("hangup")) {
        QAbstractButton* b = screen ? screen->findChild<QAbstractButton*>(QStringLiteral("phoneScreenHangUp")) : nullptr;
        if (b)
            b->click();
        say(b ? QStringLiteral("hung up") : QStringLiteral("error no screen"));
    } else if (word == QLatin1String("shot")) {
        say(g->window->grab().save(words.value(1), "PNG") ? QStringLiteral("shot") : QStringLiteral("error shot"));
    } else if (word == QLatin1String("quit")) {
        QApplication::quit();
    } else {
        say(QStringLiteral("error ") + line);
    }
}

QCoro::Task<void> start() {
    co_await vopaStartMainWindowState();
    const QList<User> users =
        co_await HttpHelper().loginUser(qEnvironmentVariable("VOPA_DRIVER_EMAIL"), qEnvironmentVariable("VOPA_DRIVER_PASSWORD"));
    if (users.isEmpty() || users.first().resultcode != QLatin1String("0")) {
        say(QStringLiteral("error sign-in refused"));
        QApplication::exit(1);
        co_return;
    }
    co_await simplelogin_process_module::loginProcessing(users.first());
    g->window = std::make_unique<QMainWindow>();
    g->window->setObjectName(QStringLiteral("vopaMainWindow"));
    g->window->setStyleSheet(QStringLiteral("QMainWindow{background:#dfe7ef;}"));
    g->window->resize(1280, 960);
    g->window->show();
    // The group home's listener of the incoming-call screen, as on a phone.
    g->handoff = std::make_unique<VopaPhoneHandoff>(VOPA_SOCKETSERVICE_INSTANCE());
    g->events = g->phone.subscribeEvents([](std::optional<VopaCallEvent> e) {
        vopaSignalDetach(g->handoff->onCallEvent(std::move(e)), "driver call event", zorvDebugPrint);
    });
    QObject::connect(&g->watch, &QTimer::timeout, [] {
        const auto& signals_ = VOPA_SOCKETSERVICE_INSTANCE().callSignals;
        for (; g->seenSignals < signals_.size(); ++g->seenSignals) {
            const Json& r = signals_.at(g->seenSignals);
            if (g->answering && member(r, "callsignal") == "request")
                onRelayedRequest(r);
        }
        if (g->seenSignals > signals_.size())
            g->seenSignals = int(signals_.size());
    });
    g->watch.start(50);
    say(QStringLiteral("ready ") + users.first().userCode);
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);
            QApplication::quit();
            return;
        }
        g->pending.append(buffer, n);
        qsizetype at;
        while ((at = g->pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(g->pending.left(at));
            g->pending.remove(0, at + 1);
            command(line);
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));
    setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    setVopaPreferenceStore(VopaPreferenceStore::open());
    VopaTls::install(VopaSettings::instance().caFile);
    QString error;
    if (!vopa_gst::ensureInitialised(&error)) {
        say(QStringLiteral("error ") + error);
        return 1;
    }
    setVopaEngineOptions({.loopbackOnly = true});
    installVopaCentralServices();
    installVopaPhoneScreen();
    Driver d;
    g = &d;
    d.host = static_cast<VopaPhoneScreenHost*>(VopaCallScreenHost::instance());
    VopaMediaCapture::install(&d.capture);
    VopaPhoneCalls::install(&d.phone);
    vopaSignalDetach(start(), "driver start", zorvDebugPrint);
    const int rc = app.exec();
    d.events.reset();
    d.handoff.reset();
    d.window.reset();
    VopaPhoneCalls::install(nullptr);
    VopaMediaCapture::install(nullptr);
    g = nullptr;
    HttpClientWithTimeout::shutdown();
    return rc;
}
