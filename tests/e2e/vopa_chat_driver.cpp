// One signed-in client without a window for the end-to-end tests: the client's own libraries, its
// data folder from XDG_DATA_HOME, the service from the usual settings. Signs in by e-mail
// (VOPA_DRIVER_EMAIL, VOPA_DRIVER_PASSWORD), prints "ready", then answers one line per command
// (each reply line begins with "@@ "). VOPA_DRIVER_TIMINGS ("name=ms,name=ms") overrides entries of the
// timing table, so two drivers can be given different reconnect and heartbeat waits. Commands:
//   open ROOM          -> "opened ROOM"         the chat room screen of the room, offscreen
//   close              -> "closed"
//   send TEXT          -> "sent CODE FAILED"     typed into the input and sent; after its reply
//   retry              -> "retried CODE FAILED"  the newest failed message of the open room
//   shown              -> one JSON line: the open room's shown messages, newest first
//   unread ROOM        -> one JSON line: {"room": n, "badge": n} after a fresh fetch
//   quit
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "views/mobile_main/view_vopa_chat_interface.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"
#include "views/mobile_main/view_vopa_chat_interface_send.h"
#include "vopa_startup.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>

#include <QApplication>
#include <QPlainTextEdit>
#include <QSocketNotifier>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <deque>
#include <memory>
#include <unistd.h>

using Json = nlohmann::ordered_json;

namespace {

// Replies start with "@@ ", apart from the log lines that the libraries print.
void say(const QString& line) {
    std::fputs("@@ ", stdout);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Driver {
    std::unique_ptr<VopaChatInterface> room;
    std::deque<QString> lines;
    QByteArray pending;
    bool busy = false;
};

QCoro::Task<void> waitReply(VopaChatRoomSender* sender) {
    co_await qCoro(sender, &VopaChatRoomSender::replyHandled, std::chrono::milliseconds(15000));
}

QCoro::Task<void> run(Driver& d, QString line) {
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    if (word == QLatin1String("open")) {
        d.room.reset();
        VopaChatInterfaceArgs args;
        args.chatData = c.getChatDataByRoomCode(rest);
        if (!args.chatData) {
            say(QStringLiteral("error no room ") + rest);
            co_return;
        }
        args.isPublic = args.chatData->roomType == QLatin1String("1");
        d.room = std::make_unique<VopaChatInterface>(args);
        d.room->resize(800, 700);
        d.room->show();
        co_await QCoro::sleepFor(std::chrono::milliseconds(800));
        say(QStringLiteral("opened ") + rest);
    } else if (word == QLatin1String("close")) {
        d.room.reset();
        say(QStringLiteral("closed"));
    } else if (word == QLatin1String("send") && d.room) {
        auto* input = d.room->findChild<QPlainTextEdit*>(QStringLiteral("chatMessageInput"));
        input->setPlainText(rest);
        VopaChatRoomSender* sender = d.room->sender();
        auto replied = waitReply(sender);
        co_await sender->zorvSendMessage();
        co_await std::move(replied);
        const ChatMessagePtr top = d.room ? d.room->state()->messagePool().value(0) : nullptr;
        say(QStringLiteral("sent %1 %2").arg(top ? top->code : QString(), top && top->isFailed ? "1" : "0"));
    } else if (word == QLatin1String("retry") && d.room) {
        ChatMessagePtr failed;
        for (const ChatMessagePtr& m : d.room->state()->messagePool())
            if (m->isFailed) {
                failed = m;
                break;
            }
        if (!failed) {
            say(QStringLiteral("error nothing failed"));
            co_return;
        }
        auto replied = waitReply(d.room->sender());
        d.room->sender()->onTapRetryFunction(failed);
        co_await std::move(replied);
        say(QStringLiteral("retried %1 %2").arg(failed->code, failed->isFailed ? "1" : "0"));
    } else if (word == QLatin1String("shown")) {
        Json list = Json::array();
        if (d.room)
            for (const ChatMessagePtr& m : d.room->state()->messagePool())
                list.push_back({{"code", m->code.toStdString()}, {"message", m->message.toStdString()}, {"failed", m->isFailed}});
        say(QString::fromStdString(list.dump(-1, ' ', false)));
    } else if (word == QLatin1String("unread")) {
        co_await c.messageUpdate(QStringLiteral("driver"));
        const VopaChatDataPtr chat = c.getChatDataByRoomCode(rest);
        co_await BADGE_INTERFACE_INSTANCE.updateBddgeCount(QStringLiteral("driver"), true);
        Json out = {{"room", chat ? chat->getUnReadCount() : -1},
                    {"badge", BADGE_INTERFACE_INSTANCE.publicCount + BADGE_INTERFACE_INSTANCE.personalCount}};
        say(QString::fromStdString(out.dump()));
    } else if (word == QLatin1String("quit")) {
        d.room.reset();
        QApplication::quit();
    } else {
        say(QStringLiteral("error ") + line);
    }
}

QCoro::Task<void> pump(Driver& d) {
    if (d.busy)
        co_return;
    d.busy = true;
    while (!d.lines.empty()) {
        const QString line = d.lines.front();
        d.lines.pop_front();
        co_await run(d, line);
    }
    d.busy = false;
}

QCoro::Task<void> start(Driver& d) {
    co_await vopaStartMainWindowState();
    const QList<User> users =
        co_await HttpHelper().loginUser(qEnvironmentVariable("VOPA_DRIVER_EMAIL"), qEnvironmentVariable("VOPA_DRIVER_PASSWORD"));
    if (users.isEmpty() || users.first().resultcode != QLatin1String("0")) {
        say(QStringLiteral("error sign-in refused"));
        QApplication::exit(1);
        co_return;
    }
    co_await simplelogin_process_module::loginProcessing(users.first());
    say(QStringLiteral("ready ") + users.first().userCode);
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&d, notifier] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);
            d.lines.push_back(QStringLiteral("quit"));
        } else {
            d.pending.append(buffer, n);
        }
        qsizetype at;
        while ((at = d.pending.indexOf('\n')) >= 0) {
            d.lines.push_back(QString::fromUtf8(d.pending.left(at)));
            d.pending.remove(0, at + 1);
        }
        vopaSignalDetach(pump(d), "driver", zorvDebugPrint);
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The room is the only window: closing it must not end the driver.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("vopa"));
    setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    for (const QString& entry : qEnvironmentVariable("VOPA_DRIVER_TIMINGS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        VopaTiming::setOverride(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1).toInt());
    setVopaPreferenceStore(VopaPreferenceStore::open());
    VopaTls::install(VopaSettings::instance().caFile);
    installVopaCentralServices();
    installVopaChatInterface();
    Driver d;
    vopaSignalDetach(start(d), "driver start", zorvDebugPrint);
    const int rc = app.exec();
    d.room.reset();
    HttpClientWithTimeout::shutdown();
    return rc;
}
