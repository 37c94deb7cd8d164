// The launch synchronisation of the message pool: a getchat2Gzip reply of 100,000 messages across 300
// rooms from the loopback server into the central list, the rooms' lists and vopa_messagepool, beside
// a floor of the same run: bare inflate + JSON parse + bare SQLite insert loop of the same rows.
#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/vopa_sqlite_db.h"
#include "models/model_chat_message_pool.h"
#include "models/room_main_structure.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

using ojson = nlohmann::ordered_json;
constexpr int kMessages = 100000;
constexpr int kRooms = 300;

const QByteArray& replyGzip() {
    static const QByteArray bytes = [] {
        ojson list = ojson::array();
        for (int i = 1; i <= kMessages; ++i)
            list.push_back({{"code", std::to_string(i)},
                            {"roomcode", std::to_string(i % kRooms + 1)},
                            {"usercode", std::to_string(i % 40 + 2)},
                            {"username", "김선생"},
                            {"message", "오늘 3교시 수업은 과학실에서 합니다. It's room 2."},
                            {"utctime", "2026-12-15 05:49:07.000Z"},
                            {"type", "0"},
                            {"linkdatas", ojson::array()},
                            {"isblocked", false}});
        return vopa_http::gzipCompress(QByteArray::fromStdString(list.dump(-1, ' ', false)));
    }();
    return bytes;
}

// The client side of getchat2Gzip over the frame of the API client.
class LoopbackEndpoints final : public VopaPoolEndpoints {
public:
    QCoro::Task<QList<ChatMessage>> getChat(QString chatcode, QString usercode, bool, bool, bool) override {
        const HttpReply reply = co_await HttpClientWithTimeout().sendAndRead(vopa_http::gzipJsonRequest(
            QStringLiteral("getchat2Gzip"), {{QStringLiteral("chatcode"), chatcode}, {QStringLiteral("usercode"), usercode}}));
        QList<ChatMessage> out;
        const std::optional<ojson> json = decodeGzipResponse(reply);
        if (!json || !json->is_array())
            co_return out;
        out.reserve(qsizetype(json->size()));
        for (const ojson& item : *json)
            if (auto m = ChatMessage::fromJson(item))
                out.append(std::move(*m));
        co_return out;
    }
    QCoro::Task<QList<RoomMain>> getRoom3(QString, std::optional<QDateTime>, bool, QString, bool, bool) override {
        co_return {};
    }
    QCoro::Task<QList<GroupMain>> getGroup(QString, std::optional<QDateTime>) override { co_return {}; }
    QCoro::Task<QList<User>> getGroupUsers(QString, QString) override { co_return {}; }
    QCoro::Task<QList<ojson>> getArticles(QString, QString) override { co_return {}; }
    QCoro::Task<QList<ojson>> setChatArticle(QString, QString, QString, QString, QString, QString, QString) override {
        co_return {};
    }
};

class BenchState final : public VopaPoolCentralState, public VopaDatabaseCentralState {
public:
    BenchState() : me(User::placeholder()) { me.userCode = QStringLiteral("1"); }
    const User& userinfo() const override { return me; }
    ChatMessageList& chatMessageList() override { return messages; }
    QList<VopaChatDataPtr>& publicChatList() override { return publicList; }
    QList<VopaChatDataPtr>& personalChatList() override { return personalList; }
    RoomMainStructure& roomStructure() override { return structure; }
    QList<GroupMain>& userGroups() override { return groups; }
    UserList& userPool() override { return pool; }
    void setProcessingLabel(const QString&) override {}
    QCoro::Task<void> recordToUserPool(User) override { co_return; }
    QCoro::Task<QList<ojson>> setChatLastRead(QString, QString) override { co_return {}; }
    GroupBadgeInfo shownBadgeCounts() const override { return badge; }
    void updateBadgeCountFunction(const GroupBadgeInfo& info, bool) override { badge = info; }
    void notifyBadgeListeners() override {}
    bool issubwindow() const override { return false; }
    void setDatabaseResetting() override {}

    void reset() {
        messages.clear();
        publicList.clear();
        structure.clear();
        for (int r = 1; r <= kRooms; ++r) {
            auto room = std::make_shared<RoomMain>();
            room->roomCode = QString::number(r);
            room->roomType = QStringLiteral("1");
            room->groupCode = QStringLiteral("9");
            structure.publicRooms.append(room);
            publicList.append(std::make_shared<VopaChatData>(QStringLiteral("9"), ChatMessageList{}, room,
                                                             QStringLiteral("1")));
        }
    }

    User me;
    ChatMessageList messages;
    QList<VopaChatDataPtr> publicList, personalList;
    RoomMainStructure structure;
    QList<GroupMain> groups;
    UserList pool;
    GroupBadgeInfo badge;
};

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

vts::TestServer* g_server = nullptr;
BenchState* g_state = nullptr;

void BM_LaunchSync(benchmark::State& state) {
    LoopbackEndpoints endpoints;
    VopaPoolEndpoints::install(&endpoints);
    auto& db = VopaDatabaseHelper::instance();
    db.initNewTables(QStringLiteral("CHECK_ALL"));
    for (auto _ : state) {
        state.PauseTiming();
        db.deleteAllTableRecords(QStringLiteral("vopa_messagepool"));
        g_state->reset();
        RECOREDED_MSG_POOL.clear();
        state.ResumeTiming();
        const ChatMessageList got = QCoro::waitFor(updateChatMessagePool(
            QStringLiteral("1"), {.description = QStringLiteral("app launch"), .gap = 50, .isLaunchTime = true,
                                  .storeflag = true}));
        state.PauseTiming();
        if (got.size() != kMessages || g_state->messages.size() != kMessages ||
            g_state->publicList.first()->messages.isEmpty())
            state.SkipWithError("messages missing");
        state.ResumeTiming();
    }
    VopaPoolEndpoints::install(nullptr);
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_Floor(benchmark::State& state) {
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = dir.filePath(QStringLiteral("floor.db"));
        QFile::remove(path);
        sqlite3* db = nullptr;
        check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
        check(sqlite3_exec(db,
                           "CREATE TABLE vopa_messagepool (msgcode INTEGER PRIMARY KEY, roomcode TEXT NOT NULL, "
                           "type TEXT NOT NULL, data TEXT NOT NULL)",
                           nullptr, nullptr, nullptr),
              db, "create");
        state.ResumeTiming();
        const QByteArray text = *vopa_http::gzipDecompress(replyGzip());
        const ojson list = ojson::parse(text.constData(), text.constData() + text.size());
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO vopa_messagepool (msgcode, roomcode, type, data) VALUES (?, ?, ?, ?)",
                                 -1, &st, nullptr),
              db, "prepare");
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        for (const ojson& m : list) {
            const std::string code = m["code"].get<std::string>();
            const std::string& room = m["roomcode"].get_ref<const std::string&>();
            const std::string data = m.dump(-1, ' ', false);
            sqlite3_bind_int64(st, 1, std::stoll(code));
            sqlite3_bind_text(st, 2, room.data(), int(room.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 3, "instant", 7, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, data.data(), int(data.size()), SQLITE_STATIC);
            check(sqlite3_step(st), db, "step");
            sqlite3_reset(st);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        sqlite3_finalize(st);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kMessages);
}

} // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LaunchSync)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vopa"));
    benchmark::Initialize(&argc, argv);

    vts::TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "loopback server did not start\n");
        return 1;
    }
    server.api().route("POST", QStringLiteral("/getchat2Gzip"), [](const HttpRequest&) {
        return HttpResponse::text(replyGzip(), 200, "application/json");
    });
    VopaTls::install(vts::TestServer::caFile());
    VopaSettings s;
    s.apiHost = QStringLiteral("127.0.0.1");
    s.apiPort = server.apiPort();
    VopaSettings::setInstance(s);
    BenchState state;
    VopaPoolCentralState::install(&state);
    VopaDatabaseHelper::setCentralState(&state);
    g_server = &server;
    g_state = &state;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    VopaPoolCentralState::install(nullptr);
    VopaDatabaseHelper::setCentralState(nullptr);
    return 0;
}
