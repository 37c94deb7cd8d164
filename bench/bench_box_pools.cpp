// The box pools at launch: initBoxPoolFromLocalDB from 2,000 boxes of 30 items and 20,000 responses in
// the local tables, then an updateBoxPool that the loopback server answers with nothing new, beside a
// floor of the same run on the same rows: a bare SQLite read of both tables' "data" column and a JSON
// parse of each row. The loopback requests of the synchronisation (own, public and received, all
// answered with an empty list) count on the work's side only.
// Memory: the process's peak growth over the load, beside the size of the rows' JSON text.
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"

#include <QCoreApplication>
#include <QTemporaryDir>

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
// These counts drive both the seeding and the completeness checks in the two benchmarks, which
// expect exactly this many rows.
constexpr int kBoxes = 2000;
constexpr int kItems = 30;
constexpr int kResponses = 20000;
const char* const kOwner = "2500";
const char* const kGroup = "1500";

// serverResponse() derives pageindex, index, parentindex and name by the same rules, so each
// answer entry matches an item of its box. Index 4 is on page 2 in both.
ojson item(int index) {
    return ojson{{"px", 120.0 + index}, {"py", 200.0 + 10 * index}, {"width", 240.0}, {"height", 48.0},
                 {"fontscale", 1.0}, {"pageindex", 1 + index % 3}, {"index", index}, {"parentindex", -1},
                 {"color", "#6EA9E6"}, {"visible", false}, {"focus", false}, {"isselected", false},
                 {"type", index % 2 ? "text" : "checkbox"}, {"name", "항목 " + std::to_string(index)},
                 {"value", nullptr}, {"bnecessity", false}, {"isalterflag", false}, {"limitcount", -1},
                 {"targetgroupid", 0}, {"targetuserid", "0"}, {"targetusercodes", ojson::array()},
                 {"forwardsusercodes", ojson::array()}, {"listitems", ojson::array()}, {"radioitems", ojson::array()},
                 {"formatitems", ojson::array()}, {"formatcode", ""}, {"align", "CENTER"}};
}

// Turns minutes after a fixed start into a UTC text of constant width, so comparing texts also
// compares times: 90 gives 01:30:00.000Z on the first day. The Z is added by hand because the
// format string does not produce one.
std::string mark(int minutes) {
    const QDateTime t = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC).addSecs(60LL * minutes);
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString() + "Z";
}

// Builds a box as the server would send it. Codes start at 100000 and keep six digits, so sorting
// them as text matches sorting them by number.
ojson serverBox(int i) {
    ojson contents = ojson::array();
    for (int k = 0; k < kItems; ++k)
        contents.push_back(item(k));
    const std::string code = std::to_string(100000 + i);
    // This is JSON kept as a string, not a nested map, with the box code spliced in between two
    // raw literals. The group code inside is written out, so it has to change together with
    // kGroup.
    const std::string properties =
        R"({"receivers":{"groupcode":"1500","boxcode":")" + code +
        R"(","userlist":["2501","2502","2503"],"roomlist":[]},"approvalsequence":{"hasapproval":false,"approvalseq":[],"forwardseq":[]}})";
    return ojson{{"boxcode", code}, {"groupcode", kGroup}, {"usercode", kOwner}, {"type", "BOXMESSAGE"},
                 {"title", "가정통신문 " + std::to_string(i)}, {"tags", ojson::array()}, {"desc", ""},
                 {"contents", std::move(contents)}, {"options", ojson::array()},
                 {"canvas", ojson{{"content_type", "DOCUMENT"}, {"hashcode", "h" + code}, {"filename", "문서.pdf"},
                                  {"extension", ".pdf"}, {"identifier", nullptr}, {"filesize", 10639}, {"tags", ojson::array()}}},
                 {"status", nullptr}, {"insertdate", mark(i)}, {"moditydate", mark(i)}, {"del_yn", "N"},
                 {"properties", properties}};
}

// Responses are spread over the boxes in turn, ten to each. Number 2003 becomes response 202003
// for box 100003 from user 2504.
ojson serverResponse(int i) {
    ojson entries = ojson::array();
    for (int k = 0; k < kItems; ++k)
        entries.push_back(ojson{{"pageindex", 1 + k % 3}, {"index", k}, {"parentindex", -1},
                                {"name", "항목 " + std::to_string(k)}, {"value", "답 " + std::to_string(k)}});
    return ojson{{"rescode", std::to_string(200000 + i)}, {"groupcode", kGroup}, {"sendercode", kOwner},
                 {"boxcode", std::to_string(100000 + i % kBoxes)}, {"usercode", std::to_string(2501 + i % 40)},
                 {"response", std::move(entries)}, {"sketch", ojson::array()}, {"status", "DONE"},
                 {"insertdate", mark(i)}, {"moditydate", mark(i)}, {"del_yn", "N"}};
}

// SQLite reports success in three ways: OK for plain calls, and ROW or DONE for steps. Any other
// code prints the database's message and aborts, since figures from a failed read would mean
// nothing.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

using vopa_bench::statusKb;

// Freed heap pages go back to the system first, so the reading shows memory still in use and not
// what an earlier iteration left in the allocator.
long heldRssKb() {
    malloc_trim(0);
    return statusKb("VmRSS");
}

// Writing 5 to clear_refs makes Linux set VmHWM back to the current resident size, so the next
// peak belongs to the work that follows. The stream closes on return, which sends the write before
// the caller goes on.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Summed up in main() while the tables are written, before any benchmark reads it.
qint64 g_rowJsonBytes = 0;
// Set by BM_PoolLoad and printed by main() after the run. It stays 0 if a filter leaves that
// benchmark out.
double g_peakGrowthMb = 0;

// The pools live in a singleton and outlast an iteration, so they are cleared to make every load
// start from nothing.
void emptyPools() {
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    store.userBoxPool.clear();
    store.userRCVBoxPool.clear();
    malloc_trim(0);
}

void BM_PoolLoad(benchmark::State& state) {
    long peakGrowthKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyPools();
        // Read after the pools are emptied and before the peak is reset, so baseline and peak both
        // start from the same state.
        const long before = heldRssKb();
        resetPeak();
        state.ResumeTiming();
        initBoxPoolFromLocalDB();
        // waitFor() runs an event loop until the coroutine finishes, so the loopback round trips
        // fall inside the timed part.
        const QList<BoxMainPtr> fetched = QCoro::waitFor(updateBoxPool(kGroup, kOwner));
        state.PauseTiming();
        // Keeps the largest growth of all iterations. It is read first after the pause, while the
        // loaded pools are still held.
        peakGrowthKb = std::max(peakGrowthKb, statusKb("VmHWM") - before);
        const BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
        // A load that lost rows would look fast, so the run fails unless both pools are full, the
        // first box has all its items and the sync brought nothing new.
        if (!fetched.isEmpty() || store.userBoxPool.size() != kBoxes || store.userRCVBoxPool.size() != kResponses ||
            store.userBoxPool.first()->contents->size() != size_t(kItems)) {
            std::fprintf(stderr, "fetched %lld, boxes %lld, responses %lld\n", qlonglong(fetched.size()),
                         qlonglong(store.userBoxPool.size()), qlonglong(store.userRCVBoxPool.size()));
            state.SkipWithError("pools incomplete");
            break;
        }
        state.ResumeTiming();
    }
    emptyPools();
    g_peakGrowthMb = double(peakGrowthKb) / 1024.0;
    state.counters["rows_json_MB"] = double(g_rowJsonBytes) / (1024.0 * 1024.0);
    state.counters["peak_growth_MB"] = g_peakGrowthMb;
    // One iteration handles 22,000 rows, counted the same way in BM_Floor, so the two item rates
    // can be compared.
    state.SetItemsProcessed(state.iterations() * (kBoxes + kResponses));
}

// Every "data" text of a table parsed; the number of rows.
size_t readAndParse(sqlite3* db, const char* sql, std::vector<ojson>& out) {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, "prepare");
    size_t n = 0;
    // The loop ends on an error just as it does after the last row. The caller notices a short
    // read by comparing the returned count.
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The text belongs to SQLite and is valid only until the next step, so it is parsed before
        // the loop goes on. Asking for the bytes after the text gives the length of that same
        // UTF-8 form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const int size = sqlite3_column_bytes(st, 0);
        // With exceptions off, malformed JSON gives a discarded value instead of throwing.
        // BM_Floor tests its first box for that.
        out.push_back(ojson::parse(text, text + size, nullptr, false));
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}

// Reads the very file that the client's writers filled. Opening and closing the connection are
// part of each timed iteration.
void BM_Floor(benchmark::State& state) {
    const QByteArray path = VopaDatabaseHelper::instance().filePath().toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
        std::vector<ojson> boxes;
        std::vector<ojson> responses;
        boxes.reserve(kBoxes);
        responses.reserve(kResponses);
        const size_t b = readAndParse(db, "SELECT data FROM vopa_boxpool ORDER BY boxcode ASC", boxes);
        const size_t r = readAndParse(db, "SELECT data FROM vopa_boxresponsepool ORDER BY responsecode ASC", responses);
        sqlite3_close(db);
        // front() is reached only when the row count is right, so it is not called on an empty
        // vector.
        if (b != size_t(kBoxes) || r != size_t(kResponses) || boxes.front().is_discarded())
            state.SkipWithError("floor rows missing");
        // Freeing the parsed values is left out of the time, as emptying the pools is in
        // BM_PoolLoad.
        state.PauseTiming();
        boxes.clear();
        responses.clear();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kBoxes + kResponses));
}

} // namespace

// A fixed three iterations keeps the long loads from being repeated to fill a minimum time. main()
// looks both results up by function name.
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PoolLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // Declared first so that it is destroyed last, after everything that may still use files in
    // it. The variables are set before any data or settings path is looked up.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vopa"));
    benchmark::Initialize(&argc, argv);

    // The loopback server knows these boxes and responses, none of them newer than the pooled ones.
    vts::TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "loopback server did not start\n");
        return 1;
    }
    // Both server tables are empty lists, so the sync finds nothing to return, as the check in
    // BM_PoolLoad requires.
    server.store().table("boxes") = ojson::array();
    server.store().table("responses") = ojson::array();
    // The client has to accept the test server's certificate before its first request, so its CA
    // file is installed here and named in the settings too.
    VopaTls::install(vts::TestServer::caFile());
    VopaSettings s;
    s.apiHost = QStringLiteral("127.0.0.1");
    // The port is read from the running server, so this has to come after start().
    s.apiPort = server.apiPort();
    s.caFile = vts::TestServer::caFile();
    VopaSettings::setInstance(s);

    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // The logged-in user and group match the arguments that BM_PoolLoad passes to updateBoxPool().
    auto me = std::make_shared<User>(User::placeholder());
    me->userCode = QString::fromLatin1(kOwner);
    me->groupCode = QString::fromLatin1(kGroup);
    c.currentUser = me;
    GroupMain g;
    g.groupCode = QString::fromLatin1(kGroup);
    c.userGroups = {g};

    // The tables as earlier launches wrote them, through the client's own writers.
    VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
    {
        // The inner block drops these lists before the benchmarks start, so the fixture's own
        // objects do not stay in the memory baseline.
        QList<BoxMainPtr> boxes;
        for (int i = 0; i < kBoxes; ++i) {
            // The parse result is dereferenced directly, so serverBox() must keep producing a map
            // that fromJson() accepts. The same goes for serverResponse() below.
            boxes.append(std::make_shared<BoxMain>(*BoxMain::fromJson(serverBox(i))));
            // The size is taken from the client's own toJson() text, not from the server's map.
            g_rowJsonBytes += qint64(boxes.last()->toJson().dump().size());
        }
        recordBox(boxes);
        QList<BoxUserResponsePtr> responses;
        for (int i = 0; i < kResponses; ++i) {
            responses.append(std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(serverResponse(i))));
            g_rowJsonBytes += qint64(responses.last()->toJson().dump().size());
        }
        recordBoxResponse(responses);
    }
    std::fprintf(stderr, "rows: %d boxes, %d responses, %lld JSON bytes\n", kBoxes, kResponses, qlonglong(g_rowJsonBytes));

    // Collects the times during the run, so the ratio can only be printed after
    // RunSpecifiedBenchmarks() has returned.
    vopa_bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Goal: within 1.5 times the floor. The peak memory is reported beside the rows' JSON size.
    vopa_bench::printRatioGoal("box_pools: local load and empty sync of 2,000 boxes and 20,000 responses vs floor",
                               reporter.times("BM_PoolLoad").wallMs, reporter.times("BM_Floor").wallMs, "ms", 1.5);
    std::printf("box_pools: peak growth %.1f MB over the load, rows' JSON %.1f MB\n", g_peakGrowthMb,
                double(g_rowJsonBytes) / (1024.0 * 1024.0));
    benchmark::Shutdown();
    return 0;
}
