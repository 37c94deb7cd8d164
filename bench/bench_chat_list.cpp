// The personal room list of a large school: 300 rooms, 100,000 messages, 5,000 users. A new
// message's event up to the repainted list, and one search keystroke up to the repainted list, each
// beside a floor of the same run: the same rooms filtered and ordered by a bare loop and the visible
// rows painted as plain labels.
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "views/mobile_main/view_vopa_chatList.h"

#include "bench_goal.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr int kUsers = 5000;
constexpr int kRooms = 300;
constexpr int kMessages = 100000;
const QSize kWindow(480, 800);
constexpr int kVisibleRows = 13; // rows of 60 px under the headers of an 800-px window

VopaChatListView* g_view = nullptr;
QWidget* g_list = nullptr; // the view's scrolled list: what a new message repaints

// What the event loop would do between two events (earlier repaints, layout requests), outside the
// measured time, so that posted events do not pile up across iterations.
void settle(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}
qint64 g_nextCode = 10000000;

// Names with syllables, so the searches are Korean searches.
QString syllables(QRandomGenerator& rng, int n) {
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(0xAC00 + rng.bounded(11172));
    return s;
}

void seed() {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    QRandomGenerator rng(29);
    GroupMain group;
    group.groupCode = QStringLiteral("1001");
    group.groupName = QStringLiteral("보파초등학교");
    c.userGroups = {group};
    c.currentGroup = group;
    for (int i = 0; i < kUsers; ++i) {
        auto u = std::make_shared<User>();
        u->groupCode = group.groupCode;
        u->userCode = QString::number(20000 + i);
        u->userName = syllables(rng, 3);
        u->userType = QStringLiteral("2");
        u->searching_table = u->userName + QStringLiteral("student%1").arg(i);
        c.userPool.append(u);
    }
    c.currentUser = c.userPool.first();
    c.isLoginState = true;
    c.isInitialLoading = false;
    for (int r = 0; r < kRooms; ++r) {
        auto room = std::make_shared<RoomMain>();
        room->roomCode = QString::number(30000 + r);
        room->groupCode = group.groupCode;
        room->roomType = QStringLiteral("2");
        room->roomName = syllables(rng, 2) + QStringLiteral(" 모임");
        room->displayRoomName = room->roomName;
        room->pined = r % 37 == 0;
        room->memberCodes << c.currentUser->userCode;
        const int members = 2 + rng.bounded(4);
        while (room->memberCodes.size() < members)
            room->memberCodes << QString::number(20000 + rng.bounded(kUsers));
        room->memberSetupCompletion();
        auto chat = std::make_shared<VopaChatData>(group.groupCode, ChatMessageList{}, room, room->roomType);
        c.addChatDataInPersonal(chat, false);
    }
    QDateTime t(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC);
    for (int m = 0; m < kMessages; ++m) {
        const VopaChatDataPtr& chat = c.personalChatData.at(rng.bounded(kRooms));
        auto msg = std::make_shared<ChatMessage>();
        msg->code = QString::number(g_nextCode++);
        msg->roomcode = chat->roomInfo->roomCode;
        msg->usercode = chat->roomInfo->memberCodes.value(1);
        msg->message = QStringLiteral("메시지 %1").arg(m);
        t = t.addSecs(60);
        msg->utctime = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
        chat->messages << msg;
        c.chatMessages << msg;
    }
    for (const VopaChatDataPtr& chat : std::as_const(c.personalChatData))
        if (!chat->messages.isEmpty())
            chat->roomInfo->lastRead = chat->messages.at(chat->messages.size() / 2)->code;
}

// The bare floor: filter by group (and the words), order pinned first then newest, paint the visible
// rows as labels.
void floorPass(const QString& word) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    struct Row {
        bool pinned;
        QString time;
        VopaChatData* chat;
    };
    std::vector<Row> rows;
    rows.reserve(kRooms);
    for (const VopaChatDataPtr& chat : std::as_const(c.personalChatData)) {
        if (chat->groupCode != QLatin1String("1001"))
            continue;
        if (!word.isEmpty()) {
            QString text = chat->roomInfo->displayRoomName + chat->roomInfo->roomName;
            for (const UserPtr& u : std::as_const(chat->roomInfo->members))
                text += u->searching_table;
            if (!text.toLower().contains(word))
                continue;
        }
        rows.push_back({chat->roomInfo->pined, chat->messages.isEmpty() ? QString() : chat->messages.last()->utctime,
                        chat.get()});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.pinned != b.pinned ? a.pinned : a.time > b.time;
    });
    QWidget page;
    page.resize(kWindow);
    auto* col = new QVBoxLayout(&page);
    for (size_t i = 0; i < rows.size() && i < size_t(kVisibleRows); ++i) {
        const VopaChatData* chat = rows[i].chat;
        col->addWidget(new QLabel(chat->roomInfo->roomName + QLatin1Char('\n') +
                                      (chat->messages.isEmpty() ? QString() : chat->messages.last()->message),
                                  &page));
    }
    col->addStretch(1);
    benchmark::DoNotOptimize(page.grab());
}

void newMessage(int i) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    const VopaChatDataPtr& chat = c.personalChatData.at((i * 7919) % kRooms);
    auto msg = std::make_shared<ChatMessage>();
    msg->code = QString::number(g_nextCode++);
    msg->roomcode = chat->roomInfo->roomCode;
    msg->usercode = chat->roomInfo->memberCodes.value(1);
    msg->message = QStringLiteral("새 메시지 %1").arg(i);
    msg->utctime = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC).addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                   QLatin1Char('Z');
    chat->messages << msg;
    c.chatMessages << msg;
}

void BM_ChatList_NewMessage(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        settle(state);
        newMessage(++i);
        g_view->rebuild();
        // The event loop deletes the replaced rows before the next paint.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(g_list->grab());
    }
}

void BM_Floor_NewMessage(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        settle(state);
        newMessage(++i);
        floorPass(QString());
    }
}

// The keystrokes of a two-syllable query and back, so both narrowing and widening are measured.
const QStringList& keystrokes() {
    static const QStringList k{QStringLiteral("모"), QStringLiteral("모임"), QStringLiteral("모"), QString()};
    return k;
}

void BM_ChatList_SearchKeystroke(benchmark::State& state) {
    qsizetype k = 0;
    for (auto _ : state) {
        settle(state);
        g_view->state().setSearchText(keystrokes().at(k++ % keystrokes().size()));
        g_view->rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(g_list->grab());
    }
    g_view->state().setSearchText(QString());
}

void BM_Floor_SearchKeystroke(benchmark::State& state) {
    qsizetype k = 0;
    for (auto _ : state) {
        settle(state);
        floorPass(keystrokes().at(k++ % keystrokes().size()));
    }
}

BENCHMARK(BM_ChatList_NewMessage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_NewMessage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ChatList_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("vopa-bench-XXXXXX")));
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));
    seed();
    VOPA_SOCKETSERVICE_PROVIDER service;
    service.clientStateRecord()["roomcode"] = "personal_chatlist";
    GroupMain group = VOPA_INTERFACE_INSTANCE.currentGroup;
    VopaChatListView view(group, VOPAROOMTYPE::personal, false, {&service, nullptr, nullptr});
    view.resize(kWindow);
    view.show();
    QCoreApplication::processEvents();
    g_view = &view;
    g_list = view.findChild<QScrollArea*>(QStringLiteral("chatListScroll"));
    // Goals: each case within 3 times its floor.
    return vopa_bench::runWithGoals(argc, argv,
                                    {{"chat_list: new message to repainted list vs bare order + label paint",
                                      "BM_ChatList_NewMessage", "BM_Floor_NewMessage", 3.0},
                                     {"chat_list: search keystroke to repainted list vs bare filter + label paint",
                                      "BM_ChatList_SearchKeystroke", "BM_Floor_SearchKeystroke", 3.0}});
}
