// The launch synchronisation of the message pool: a getchat2Gzip reply of 100,000 messages across 300
// rooms into the central list, the rooms' lists and vopa_messagepool, beside a floor of the same run
// on the same reply bytes: gzip inflate, JSON parse and one prepared insert loop in one transaction.
// The reply is fetched once from the loopback server before either is timed, so the fetch counts
// on neither side; the synchronisation reads those bytes with the client's own reply reader.
// Memory: the process's growth over the synchronisation, both what it still holds afterwards and
// its peak, against the size of the reply's JSON text.
#include "lib_data/http_helpers/utils/http_call.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/model_chat_message_pool.h"
#include "models/vopa_chat_data.h"
#include "models/vopa_pool_api.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <QCoroNetworkReply>
#include <QCoroTask>

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using ojson = nlohmann::ordered_json;
constexpr int kMessages = 100000;
constexpr int kRooms = 300;
const char* const kMe = "2001";
const char* const kGroup = "1001";

ojson serverMessage(int code) {
    const std::string room = std::to_string(3000 + code % kRooms);
    return ojson{{"parent", ""},
                 {"code", std::to_string(code)},
                 {"boxcode", nullptr},
                 {"isblocked", false},
                 {"roomcode", room},
                 {"usercode", std::to_string(2002 + code % 40)},
                 {"message", "오늘 3교시 수업은 과학실에서 합니다. 준비물: 실험 노트 #" + std::to_string(code)},
                 {"utctime", "2026-12-15 05:49:07.000Z"},
                 {"username", "김선생"},
                 {"userimage", "default"},
                 {"linkdatas", ojson::array()},
                 {"attachedimages", ojson::array()},
                 {"cachedfile", nullptr},
                 {"attachedfiles", ojson::array()},
                 {"isnoti", false},
                 {"unreads", ojson::array()},
                 {"type", "0"},
                 {"schedule", ojson::array()}};
}

ojson serverRoom(int i) {
    return ojson{{"groupcode", kGroup},
                 {"roomcode", std::to_string(3000 + i)},
                 {"roomname", "room " + std::to_string(i)},
                 {"roomtype", "1"},
                 {"private", "0"},
                 {"private_information", ojson::object()},
                 {"roomimage", "default"},
                 {"lastread", "0"},
                 {"notification", ""},
                 {"notifications", ojson::array()},
                 {"favorite", false},
                 {"pined", false},
                 {"mute", false},
                 {"membercodes", ojson::array({kMe, "2003"})},
                 {"usercnt", 2},
                 {"insertdate", "2026-11-01 09:00:00.000Z"},
                 {"joiningdate", "2026-11-01 09:00:00.000Z"},
                 {"modifydate", "2026-12-01 09:20:00.000Z"},
                 {"del_yn", "N"}};
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

using vopa_bench::statusKb;

// Freed memory back to the system, so that the resident size is what is held.
long heldRssKb() {
    malloc_trim(0);
    return statusKb("VmRSS");
}

// Starts a new peak: the high-water mark becomes the current resident size.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

QByteArray g_reply;        // the gzip reply as the loopback server sent it
qint64 g_replyJsonBytes = 0; // the size of its JSON text
double g_heldGrowthMb = 0; // what the sync left held, for the memory goal

// The pool's server calls with the message fetch answered from the reply fetched beforehand, read by
// the client's own reader (inflate, JSON parse, records with bad items skipped).
class ReplayedChatEndpoints final : public VopaPoolEndpoints {
public:
    QCoro::Task<QList<ChatMessage>> getChat(QString, QString, bool, bool, bool) override {
        HttpReply reply;
        reply.statusCode = 200;
        reply.bodyBytes = g_reply;
        const std::optional<ojson> json = decodeGzipResponse(reply);
        if (!json)
            co_return QList<ChatMessage>{};
        co_return vopa_http::readRecords<ChatMessage>(*json).value_or(QList<ChatMessage>{});
    }
    QCoro::Task<QList<RoomMain>> getRoom3(QString u, std::optional<QDateTime> d, bool e, QString g, bool l, bool i) override {
        co_return co_await m_api.getRoom3(u, d, e, g, l, i);
    }
    QCoro::Task<QList<GroupMain>> getGroup(QString u, std::optional<QDateTime> d) override {
        co_return co_await m_api.getGroup(u, d);
    }
    QCoro::Task<QList<User>> getGroupUsers(QString g, QString d) override { co_return co_await m_api.getGroupUsers(g, d); }
    QCoro::Task<QList<ojson>> getArticles(QString r, QString d) override { co_return co_await m_api.getArticles(r, d); }
    QCoro::Task<QList<ojson>> setChatArticle(QString m, QString r, QString u, QString c, QString a, QString o,
                                             QString s) override {
        co_return co_await m_api.setChatArticle(m, r, u, c, a, o, s);
    }

private:
    VopaApiPoolEndpoints m_api;
};

// The central state as a plain launch leaves it before the message synchronisation: the signed-in
// user and one holder per public room, an empty message list.
void resetCentral() {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    c.resetToInitialState();
    auto me = std::make_shared<User>(User::placeholder());
    me->userCode = QString::fromLatin1(kMe);
    me->groupCode = QString::fromLatin1(kGroup);
    c.currentUser = me;
    GroupMain g;
    g.groupCode = QString::fromLatin1(kGroup);
    c.userGroups = {g};
    for (int i = 0; i < kRooms; ++i) {
        auto room = RoomMain::fromJson(serverRoom(i));
        auto shared = std::make_shared<RoomMain>(*room);
        c.publicChatData.append(std::make_shared<VopaChatData>(QString::fromLatin1(kGroup), ChatMessageList{}, shared,
                                                               QStringLiteral("1")));
    }
    RECOREDED_MSG_POOL.clear();
    VopaDatabaseHelper::instance().deleteAllTableRecords(QStringLiteral("vopa_messagepool"));
}

// The same request as the client's, over a bare network manager.
QCoro::Task<QByteArray> plainFetch(QNetworkAccessManager* nam) {
    QNetworkRequest request(vopa_http::apiUrl(QStringLiteral("getchat2Gzip")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("Content-Encoding", "gzip");
    request.setRawHeader("Accept-Encoding", "gzip");
    const ojson body = {{"chatcode", "0"}, {"usercode", kMe}};
    QNetworkReply* reply = co_await nam->post(request, vopa_http::gzipCompress(QByteArray::fromStdString(body.dump())));
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    co_return bytes;
}

void BM_LaunchSync(benchmark::State& state) {
    auto& db = VopaDatabaseHelper::instance();
    db.initNewTables(QStringLiteral("CHECK_ALL"));
    ReplayedChatEndpoints endpoints;
    VopaPoolEndpoints::install(&endpoints);
    long heldGrowthKb = 0;
    long peakGrowthKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetCentral();
        const long before = heldRssKb();
        resetPeak();
        state.ResumeTiming();
        ChatPoolSyncOptions o;
        o.description = QStringLiteral("app launch");
        o.gap = 50;
        o.isLaunchTime = true;
        o.storeflag = true;
        ChatMessageList got = QCoro::waitFor(updateChatMessagePool(QString::fromLatin1(kMe), o));
        state.PauseTiming();
        peakGrowthKb = std::max(peakGrowthKb, statusKb("VmHWM") - before);
        const qsizetype fetched = got.size();
        got.clear(); // the central list and the rooms' lists hold the messages
        heldGrowthKb = std::max(heldGrowthKb, heldRssKb() - before);
        const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
        if (fetched != kMessages || c.chatMessages.size() != kMessages ||
            c.publicChatData.first()->messages.size() != kMessages / kRooms ||
            db.queryAllRows(QStringLiteral("vopa_messagepool"), {}).size() != size_t(kMessages))
            state.SkipWithError("messages missing");
        state.ResumeTiming();
    }
    VopaPoolEndpoints::install(nullptr);
    const double json = double(g_replyJsonBytes) / 1024.0;
    state.counters["reply_json_MB"] = json / 1024.0;
    state.counters["held_growth_MB"] = double(heldGrowthKb) / 1024.0;
    g_heldGrowthMb = double(heldGrowthKb) / 1024.0;
    state.counters["peak_growth_MB"] = double(peakGrowthKb) / 1024.0;
    state.counters["held_per_json"] = double(heldGrowthKb) / json;
    state.counters["peak_per_json"] = double(peakGrowthKb) / json;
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
        // The same start as the synchronisation's, which measures its memory from a trimmed heap.
        malloc_trim(0);
        state.ResumeTiming();
        const QByteArray text = vopa_http::gzipDecompress(g_reply).value_or(QByteArray());
        const ojson list = ojson::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (!list.is_array() || list.size() != size_t(kMessages)) {
            state.SkipWithError("floor reply incomplete");
            sqlite3_close(db);
            break;
        }
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO vopa_messagepool (msgcode, roomcode, type, data) VALUES (?, ?, ?, ?)",
                                 -1, &st, nullptr),
              db, "prepare");
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        for (const ojson& m : list) {
            const std::string& code = m["code"].get_ref<const std::string&>();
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
    ojson rooms = ojson::array();
    for (int i = 0; i < kRooms; ++i)
        rooms.push_back(serverRoom(i));
    server.store().table("rooms") = rooms;
    ojson messages = ojson::array();
    for (int i = 1; i <= kMessages; ++i)
        messages.push_back(serverMessage(i));
    server.store().table("messages") = std::move(messages);

    VopaTls::install(vts::TestServer::caFile());
    VopaSettings s;
    s.apiHost = QStringLiteral("127.0.0.1");
    s.apiPort = server.apiPort();
    s.caFile = vts::TestServer::caFile();
    VopaSettings::setInstance(s);
    // A whole history in one reply takes longer than an ordinary call.
    VopaTiming::setOverride(QStringLiteral("http.replyHeaders"), 120000);

    // The one fetch of the reply, timed on neither side.
    {
        QNetworkAccessManager nam;
        g_reply = QCoro::waitFor(plainFetch(&nam));
        const std::optional<QByteArray> text = vopa_http::gzipDecompress(g_reply);
        if (!text) {
            std::fprintf(stderr, "the loopback reply does not inflate\n");
            return 1;
        }
        g_replyJsonBytes = text->size();
        std::fprintf(stderr, "reply: %lld gzip bytes, %lld JSON bytes\n", qlonglong(g_reply.size()), qlonglong(g_replyJsonBytes));
    }

    vopa_bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Goals: within 2 times the floor; the memory the pool holds within 3 times the reply's JSON text.
    vopa_bench::printRatioGoal("message_sync: launch sync of 100,000 messages vs floor",
                               reporter.times("BM_LaunchSync").wallMs, reporter.times("BM_Floor").wallMs, "ms", 2.0);
    vopa_bench::printRatioGoal("message_sync: memory held after the sync vs reply JSON", g_heldGrowthMb,
                               double(g_replyJsonBytes) / (1024.0 * 1024.0), "MB", 3.0);
    benchmark::Shutdown();
    return 0;
}
