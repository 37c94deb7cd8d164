// The personal room list of a large school: 300 rooms, 100,000 messages, 5,000 users. A new
// message's event up to the repainted list, and one search keystroke up to the repainted list, each
// beside a floor of the same run: the same rooms filtered and ordered by a bare loop and the visible
// rows painted as plain labels.
//
// The new message goes the program's way: the signal service's NEW_MESSAGE word and its change
// notice, the list's reaction (message update, badge counts, refresh) and the posted work it leaves.
// The message store answers with the new message, as the pool synchronisation would after its fetch;
// that fetch and merge are the same for any list and are counted on neither side.
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "views/mobile_main/view_vopa_chatList.h"

#include "bench_goal.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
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
// The rows the list shows under its headers in the window, counted on the view: with the search
// bar closed (a new message) and open (a keystroke). The floor paints as many.
int g_visibleRows = 0;
int g_visibleRowsSearching = 0;

VopaChatListView* g_view = nullptr;
QWidget* g_list = nullptr; // the view's scrolled list: what a new message repaints
VOPA_SOCKETSERVICE_PROVIDER* g_service = nullptr;

// The message store of the bench: a synchronisation hands back what arrived since the last one.
class BenchStores final : public VopaCentralStores {
public:
    QList<ChatMessagePtr> arrived;
    QCoro::Task<QList<ChatMessagePtr>> updateChatMessagePool(QString, VopaMessagePoolOptions) override {
        QList<ChatMessagePtr> out;
        out.swap(arrived);
        co_return out;
    }
    QCoro::Task<QList<nlohmann::ordered_json>> getChatLastReadByRoomCode(QString, QString) override { co_return {}; }
};
BenchStores* g_stores = nullptr;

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
void floorPass(const QString& word, int visibleRows) {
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
    for (size_t i = 0; i < rows.size() && i < size_t(visibleRows); ++i) {
        const VopaChatData* chat = rows[i].chat;
        col->addWidget(new QLabel(chat->roomInfo->roomName + QLatin1Char('\n') +
                                      (chat->messages.isEmpty() ? QString() : chat->messages.last()->message),
                                  &page));
    }
    col->addStretch(1);
    benchmark::DoNotOptimize(page.grab());
}

// The message of the i-th event (made outside the measured time): filed straight into its room for
// the floor, handed to the message store for the list.
ChatMessagePtr newMessage(int i) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    const VopaChatDataPtr& chat = c.personalChatData.at((i * 7919) % kRooms);
    auto msg = std::make_shared<ChatMessage>();
    msg->code = QString::number(g_nextCode++);
    msg->roomcode = chat->roomInfo->roomCode;
    msg->usercode = chat->roomInfo->memberCodes.value(1);
    msg->message = QStringLiteral("새 메시지 %1").arg(i);
    msg->utctime = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC).addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                   QLatin1Char('Z');
    c.chatMessages << msg;
    return msg;
}

int visibleRows() {
    QWidget* viewport = static_cast<QScrollArea*>(g_list)->viewport();
    int n = 0;
    for (QWidget* row : g_view->rows())
        if (row->isVisible() && QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()).intersects(viewport->rect()))
            ++n;
    return n;
}

// The rest of one event loop pass after a reaction: posted layout requests, updates and deletions.
void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_ChatList_NewMessage(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        g_stores->arrived = {newMessage(++i)};
        state.ResumeTiming();
        g_service->shouldExecFunction_ChatInterface_Trigger = QStringLiteral("NEW_MESSAGE");
        g_service->notifyListeners();
        drain();
        benchmark::DoNotOptimize(g_list->grab());
    }
}

void BM_Floor_NewMessage(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        const ChatMessagePtr msg = newMessage(++i);
        state.ResumeTiming();
        VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode(msg->roomcode)->messages << msg;
        floorPass(QString(), g_visibleRows);
    }
}

// The keystrokes of a two-syllable query and back, so both narrowing and widening are measured.
const QStringList& keystrokes() {
    static const QStringList k{QStringLiteral("모"), QStringLiteral("모임"), QStringLiteral("모"), QString()};
    return k;
}

void BM_ChatList_SearchKeystroke(benchmark::State& state) {
    // The search bar open, as it is while the user types.
    if (!g_view->state().searchBarOpen) {
        g_view->state().onSearchEvent();
        QCoreApplication::processEvents();
    }
    qsizetype k = 0;
    for (auto _ : state) {
        settle(state);
        // The open search bar's field, as a key press changes it.
        auto* field = g_view->findChild<QLineEdit*>(QStringLiteral("chatListSearchField"));
        field->setText(keystrokes().at(k++ % keystrokes().size()));
        drain();
        benchmark::DoNotOptimize(g_list->grab());
    }
}

void BM_Floor_SearchKeystroke(benchmark::State& state) {
    qsizetype k = 0;
    for (auto _ : state) {
        settle(state);
        floorPass(keystrokes().at(k++ % keystrokes().size()), g_visibleRowsSearching);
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
    // The program's palette, font and style, as its screens are shown.
    vopaApplyTheme(app);
    QApplication::setApplicationName(QStringLiteral("vopa"));
    seed();
    auto stores = std::make_unique<BenchStores>();
    g_stores = stores.get();
    VopaCentralStores::install(std::move(stores));
    VOPA_SOCKETSERVICE_PROVIDER service;
    g_service = &service;
    service.clientStateRecord()["roomcode"] = "personal_chatlist";
    GroupMain group = VOPA_INTERFACE_INSTANCE.currentGroup;
    VopaChatListView view(group, VOPAROOMTYPE::personal, false, {&service, nullptr, nullptr});
    view.resize(kWindow);
    view.show();
    QCoreApplication::processEvents();
    g_view = &view;
    g_list = view.findChild<QScrollArea*>(QStringLiteral("chatListScroll"));
    g_visibleRows = visibleRows();
    view.state().onSearchEvent();
    QCoreApplication::processEvents();
    g_visibleRowsSearching = visibleRows();
    view.state().onSearchEvent();
    QCoreApplication::processEvents();
    std::printf("visible rows: %d, with the search bar open %d\n", g_visibleRows, g_visibleRowsSearching);
    // Goals: each case within 3 times its floor.
    return vopa_bench::runWithGoals(argc, argv,
                                    {{"chat_list: new message to repainted list vs bare order + label paint",
                                      "BM_ChatList_NewMessage", "BM_Floor_NewMessage", 3.0},
                                     {"chat_list: search keystroke to repainted list vs bare filter + label paint",
                                      "BM_ChatList_SearchKeystroke", "BM_Floor_SearchKeystroke", 3.0}});
}
