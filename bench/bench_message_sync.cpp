// The launch synchronisation of the message pool: a getchat2Gzip reply of 100,000 messages across 300
// rooms from the loopback server into the central list, the rooms' lists and vopa_messagepool, beside
// a floor of the same run: a plain HTTPS fetch of the same reply, gzip inflate, JSON parse and a bare
// SQLite insert loop of the same rows.
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/model_chat_message_pool.h"
#include "models/vopa_chat_data.h"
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
#include <sys/resource.h>

#include <cstdio>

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

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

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
    for (auto _ : state) {
        state.PauseTiming();
        resetCentral();
        state.ResumeTiming();
        ChatPoolSyncOptions o;
        o.description = QStringLiteral("app launch");
        o.gap = 50;
        o.isLaunchTime = true;
        o.storeflag = true;
        const ChatMessageList got = QCoro::waitFor(updateChatMessagePool(QString::fromLatin1(kMe), o));
        state.PauseTiming();
        const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
        if (got.size() != kMessages || c.chatMessages.size() != kMessages ||
            c.publicChatData.first()->messages.size() != kMessages / kRooms ||
            db.queryAllRows(QStringLiteral("vopa_messagepool"), {}).size() != size_t(kMessages))
            state.SkipWithError("messages missing");
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_Floor(benchmark::State& state) {
    QTemporaryDir dir;
    QNetworkAccessManager nam;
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
        const QByteArray gz = QCoro::waitFor(plainFetch(&nam));
        const QByteArray text = vopa_http::gzipDecompress(gz).value_or(QByteArray());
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
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kMessages);
}

} // namespace

// The floor first, so that its peak memory is not the client's.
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

    vopa_bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Goal: within 2 times the floor.
    vopa_bench::printRatioGoal("message_sync: launch sync of 100,000 messages vs floor",
                               reporter.times("BM_LaunchSync").wallMs, reporter.times("BM_Floor").wallMs, "ms", 2.0);
    benchmark::Shutdown();
    return 0;
}
