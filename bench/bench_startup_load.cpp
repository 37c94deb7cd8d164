// The warm start-up load: a cache of 5,000 users, 300 rooms and 100,000 messages, a loopback server
// that has nothing newer, timed until the chat data is built; beside the floor of the same run, the
// same rows read by a bare SQLite loop and parsed by a bare JSON parse.
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Counts the rows of the user pool, the signed-in account 2001 among them. seedCache() writes
// these amounts, and the floor and the load are both checked against them.
constexpr int kUsers = 5000;
constexpr int kRooms = 300;
constexpr int kMessages = 100000;
constexpr const char* kGroup = "1001";
// Set in main() later than anything the server holds, so it reports nothing new.
std::string kCacheTimeText;
// Points into kCacheTimeText, so that string must not change once this is set. It is null until
// main() sets it, and userJson() and seedCache() must not run before then.
const char* kCacheTime = nullptr;

// Borrowed from main(), where the server is a local that outlives the benchmark run.
vts::TestServer* g_server = nullptr;
// BM_StartupLoad leaves its results in these globals, and main() reads them after the run. The
// times stay 0 if a pass fails, which main() takes as nothing to summarise.
double g_projectMs = 0;
double g_floorMs = 0;
double g_ratio = 0;
long g_peakKb = 0;
// Zero also means that the first pass hasn't been measured yet.
long g_firstPeakKb = 0;
long g_firstGrowthKb = 0;
size_t g_chatData = 0;
bool g_failed = false;

// Takes a copy because it sorts. Three values 3, 1, 2 give 2; four values 1, 2, 3, 4 give 2.5; an
// empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string text(const Json& j) { return j.dump(-1, ' ', false); }

// Grade, class and number come from remainders, so the users spread out but are the same in each
// run: code 2001 gets grade 4, class 4, number 22 and type "2". Codes divisible by 5 get type "1".
Json userJson(int code) {
    return Json{{"groupcode", kGroup},
                {"usercode", std::to_string(code)},
                {"username", "사용자" + std::to_string(code)},
                {"userdesc", ""},
                {"usergrade", std::to_string(code % 6 + 1)},
                {"userclass", std::to_string(code % 9 + 1)},
                {"usernumber", std::to_string(code % 30 + 1)},
                {"userimage", "default"},
                {"userimagethumb", "default"},
                {"userimagebg", "default"},
                {"usertype", code % 5 == 0 ? "1" : "2"},
                {"userdept", "3학년"},
                {"userduty", ""},
                {"subject", ""},
                {"relationusercodes", Json::array()},
                {"blockedusercodes", Json::array()},
                {"blockersusercodes", Json::array()},
                {"userroomour", ""},
                {"del_yn", "N"},
                {"email", ""},
                {"userinserttime", kCacheTime},
                {"usermodifytime", kCacheTime}};
}

void seedCache() {
    VopaDatabaseHelper& db = VopaDatabaseHelper::instance();
    // Starts from an empty database, because the counts checked later are exact and rows from
    // before would spoil them.
    db.resetDatabase();
    Json account = userJson(2001);
    account["username"] = "김선생";
    account["email"] = "teacher@school.example";
    db.insert(QStringLiteral("vopa_user"), QStringLiteral("2001"), VopaDbRow{{"usercode", "2001"}, {"data", text(account)}});

    // The pool table has no unique key, so the client writes it row by row; one bare transaction here
    // keeps the seeding quick.
    {
        // A second connection to the file the helper uses. It must commit and close before the
        // helper's batch writes below, or its write lock would stand in their way.
        sqlite3* raw = nullptr;
        if (sqlite3_open(db.filePath().toUtf8().constData(), &raw) != SQLITE_OK)
            std::abort();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(raw, "INSERT INTO vopa_userpool (usercode, data) VALUES (?, ?)", -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        for (int i = 0; i < kUsers; ++i) {
            // The first row is the account itself; the others run from 100001 to 104999, which
            // makes 5,000 different codes.
            const int code = i == 0 ? 2001 : 100000 + i;
            // The pool's key joins group and user, as in "1001/2001".
            const std::string key = std::string(kGroup) + "/" + std::to_string(code);
            const std::string data = text(userJson(code));
            // SQLite keeps just the pointer, so key and data have to live until the step and the
            // reset below are done.
            sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, data.data(), int(data.size()), SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE)
                std::abort();
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        if (sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_close(raw);
    }

    VopaDbRows rooms;
    for (int i = 0; i < kRooms; ++i) {
        // Rooms 2, 5, 8 and so on are personal: 100 of the 300, with 200 public ones. The load is
        // checked on the sum of both.
        const bool personal = i % 3 == 2;
        Json members = Json::array({"2001"});
        for (int k = 1; k <= 6; ++k)
            members.push_back(std::to_string(100000 + (i * 7 + k) % kUsers));
        Json room{{"groupcode", kGroup},        {"roomcode", std::to_string(40000 + i)},
                  {"roomname", "방 " + std::to_string(i)}, {"overrideroomname", ""},
                  {"displayroomname", "방 " + std::to_string(i)}, {"roomtype", personal ? "2" : "1"},
                  {"private", "0"},             {"private_information", Json::object()},
                  {"roomimage", "default"},     {"overrideroomimage", ""},
                  {"roomimagethumb", "default"}, {"lastread", std::to_string(200000 + i)},
                  {"notification", ""},         {"notifications", Json::array()},
                  {"lastreadinfo", Json::array()}, {"favorite", false},
                  {"pined", false},             {"mute", false},
                  {"membercodes", members},     {"usercnt", members.size()},
                  {"insertdate", kCacheTime},   {"joiningdate", kCacheTime},
                  {"modifydate", kCacheTime},   {"del_yn", "N"}};
        // The columns repeat values from the JSON, and roomcode is a number here but a string
        // inside data. The two must agree, since a room is stored in both forms.
        rooms.push_back(VopaDbRow{{"roomcode", 40000 + i},
                                  {"type", personal ? "2" : "1"},
                                  {"lastread", std::to_string(200000 + i)},
                                  {"data", text(room)},
                                  {"state", "N"}});
    }
    db.insertBatchInChunks(QStringLiteral("vopa_room"), QStringLiteral("roomcode"), rooms, QStringLiteral("bench"), false);

    VopaDbRows messages;
    messages.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        const int code = 200000 + i;
        // Messages go round the rooms in turn: message 305 has code 200305 and belongs to room
        // 40005. The first 100 rooms end up with 334 messages and the rest with 333. A room's
        // lastread, 200000 plus its index, is therefore the code of its own first message.
        const std::string room = std::to_string(40000 + i % kRooms);
        Json m{{"parent", ""},
               {"code", std::to_string(code)},
               {"boxcode", nullptr},
               {"isblocked", false},
               {"roomcode", room},
               {"usercode", std::to_string(100000 + i % kUsers)},
               {"message", "내일은 현장체험학습이 있습니다. 준비물을 챙겨 주세요."},
               {"utctime", kCacheTime},
               {"username", "사용자"},
               {"userimage", "default"},
               {"linkdatas", Json::array()},
               {"attachedimages", Json::array()},
               {"cachedfile", nullptr},
               {"attachedfiles", Json::array()},
               {"isnoti", false},
               {"unreads", Json::array()},
               {"type", "0"},
               {"schedule", Json::array()}};
        messages.push_back(VopaDbRow{{"msgcode", code}, {"roomcode", room}, {"type", "0"}, {"data", text(m)}});
    }
    // Goes through the helper's batch write, as the rooms do, because msgcode can serve as the
    // unique key that the pool table lacks.
    db.insertBatchInChunks(QStringLiteral("vopa_messagepool"), QStringLiteral("msgcode"), messages,
                           QStringLiteral("bench"), false);
}

// A day after the latest date of the records' form (yyyy-MM-dd HH:mm:ss.zzzZ) in the fixture file.
std::string latestRecordTime(const QString& fixture) {
    // An unreadable file gives an empty string, as does one without a matching date; main() stops
    // on either.
    QFile file(fixture);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression date(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z"));
    QString latest;
    for (auto it = date.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
        const QString found = it.next().captured();
        // Comparing as text is enough: the fields have fixed width and run from year to
        // millisecond, so the greater string is the later time.
        if (found > latest)
            latest = found;
    }
    if (latest.isEmpty())
        return {};
    // The first 19 characters leave out the milliseconds and the Z, so the zone has to be set to
    // UTC by hand. A latest date of 2026-12-15 23:30:00.123Z gives 2026-12-16 23:30:00.000Z; the
    // lost fraction doesn't matter next to a whole day.
    QDateTime t = QDateTime::fromString(latest.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    t.setTimeSpec(Qt::UTC);
    return t.addDays(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.000Z")).toStdString();
}

// Lets the work the load left running (device registration, member fetches) finish untimed.
void drain(int ms) {
    // Runs events for the full time given, whether or not work is left; a plain sleep would leave
    // the pending replies and timers unhandled.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux reports this in kilobytes. It is a high-water mark for the whole process, so it
    // doesn't drop and includes the seeding.
    return u.ru_maxrss;
}

// The resident size now (not the peak), for the growth that one piece of work leaves.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    // statm counts in pages: with pages of 4,096 bytes, 1,000 resident pages are 4,000 KB. If the
    // file can't be read, the result is 0.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

size_t bareTable(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        std::abort();
    size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const char* data = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const int len = sqlite3_column_bytes(st, 0);
        // Each parsed value is dropped before the next row, so the floor pays for reading and
        // parsing but keeps nothing. A row counts whether or not its text parses, since n checks
        // how many rows were there.
        Json j = Json::parse(data, data + len, nullptr, false);
        benchmark::DoNotOptimize(j);
        ++n;
    }
    sqlite3_finalize(st);
    return n;
}


// One pass of the floor: the load's tables read by a bare loop and parsed by a bare JSON parse.
double floorOnce(sqlite3* db) {
    const auto t0 = std::chrono::steady_clock::now();
    size_t n = bareTable(db, "SELECT data FROM vopa_user ORDER BY usercode ASC");
    n += bareTable(db, "SELECT data FROM vopa_userpool ORDER BY modifyDate DESC");
    n += bareTable(db, "SELECT data FROM vopa_room ORDER BY roomcode ASC");
    n += bareTable(db, "SELECT data FROM vopa_messagepool ORDER BY msgcode ASC");
    // The clock stops before the row count is judged. Too few rows, under 105,301 in total, turn
    // the result into -1, which callers must test before using it as a time.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The load itself adds the support account to the pool table.
    return n < size_t(1 + kUsers + kRooms + kMessages) ? -1 : ms;
}

sqlite3* openFloorDb() {
    sqlite3* db = nullptr;
    // Read-only, so the floor can't change the cache it measures. The file must exist already,
    // which is why seeding comes before the benchmarks.
    if (sqlite3_open_v2(VopaDatabaseHelper::instance().filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK)
        std::abort();
    return db;
}

void BM_StartupLoad(benchmark::State& state) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    sqlite3* floorDb = openFloorDb();
    std::vector<double> times;
    std::vector<double> floors;
    std::vector<double> ratios;
    for (auto _ : state) {
        state.PauseTiming();
        // Back to the signed-out, empty state before each pass; otherwise a later pass would find
        // the previous one's data already in memory.
        central.resetToInitialState();
        VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
        g_server->api().clearRequests();
        // The floor runs right before each load, from the same emptied state, so both see the
        // machine alike; the ratio is taken per pair.
        const double floorMs = floorOnce(floorDb);
        if (floorMs < 0) {
            state.SkipWithError("rows missing");
            g_failed = true;
            break;
        }
        floors.push_back(floorMs);
        // Taken after the floor has run, so memory the floor left behind isn't counted as growth
        // of the load. It is needed in the first pass only.
        const long residentBefore = g_firstPeakKb == 0 ? residentKb() : 0;
        state.ResumeTiming();
        // Timed by hand as well, because the library reports a mean over the iterations while the
        // goals use medians.
        const auto t0 = std::chrono::steady_clock::now();
        // Runs the event loop until the load has finished, so the replies from the server can be
        // handled meanwhile.
        QCoro::waitFor(central.loadAppInitData(QStringLiteral("main()")));
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        g_chatData = size_t(central.publicChatData.size() + central.personalChatData.size());
        // A load that ended early would look fast, so the time counts only if the messages and the
        // rooms have the seeded numbers.
        if (central.chatMessages.size() != kMessages || g_chatData != size_t(kRooms)) {
            std::fprintf(stderr, "startup_load: %lld messages and %zu rooms after the load, not %d and %d\n",
                         (long long)central.chatMessages.size(), g_chatData, kMessages, kRooms);
            state.SkipWithError("the load did not build the cache's chat data");
            g_failed = true;
            break;
        }
        // Off the clock, but before the next pass resets the state and times its floor, so that
        // late work disturbs neither.
        drain(300);
        if (g_firstPeakKb == 0) {
            g_firstPeakKb = peakKb();
            g_firstGrowthKb = residentKb() - residentBefore;
        }
        // Both last entries belong to this pass. The median of these ratios can differ from the
        // ratio of the medians: loads 2, 3, 10 over floors 1, 3, 4 give a median ratio of 2, while
        // the medians are 3 and 3.
        ratios.push_back(times.back() / floors.back());
        state.ResumeTiming();
    }
    sqlite3_close(floorDb);
    // After a failed pass the medians are left at 0 and no counters are set.
    if (g_failed)
        return;
    g_projectMs = median(times);
    g_floorMs = median(floors);
    g_ratio = median(ratios);
    g_peakKb = peakKb();
    state.counters["chat_data"] = double(g_chatData);
    state.counters["peak_rss_MB"] = double(g_peakKb) / 1024.0;
}

void BM_Floor_BareSqliteAndJson(benchmark::State& state) {
    sqlite3* db = openFloorDb();
    // Shows the floor by itself in the library's table. It writes no globals, so the goals rest on
    // the floors paired with the loads.
    for (auto _ : state) {
        if (floorOnce(db) < 0) {
            state.SkipWithError("rows missing");
            break;
        }
    }
    sqlite3_close(db);
}

// Process CPU time: the message parse also runs on the thread pool.
BENCHMARK(BM_StartupLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(9);
BENCHMARK(BM_Floor_BareSqliteAndJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // Declared first and so destroyed last, after the application and the server that are created
    // below it.
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("vopa-bench-XXXXXX")));
    // Must come before anything looks up a data, config or cache directory: Qt's standard paths
    // follow these variables, and without them the seeding would empty the cache in the user's own
    // home.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, dir.path().toUtf8());
    // Qt reads this when the application object is created, so it has to be set before that; the
    // benchmark then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));

    // The cache is newer than every date the server's records hold, whatever the demo data says.
    kCacheTimeText = latestRecordTime(vts::TestServer::demoFixture());
    if (kCacheTimeText.empty()) {
        std::fprintf(stderr, "startup_load: no record date in the server's fixture\n");
        vopa_bench::printLimitGoal("startup_load: warm load (median)", 0, "ms", 1000.0);
        return 1;
    }
    // Set once the string has its final value; seedCache() below depends on it.
    kCacheTime = kCacheTimeText.c_str();

    vts::TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    g_server = &server;
    VopaTls::install(vts::TestServer::caFile());
    VopaSettings s;
    s.apiHost = QStringLiteral("127.0.0.1");
    // The ports are asked for after start(), so the settings can't be filled in before the server
    // is running.
    s.apiPort = server.apiPort();
    s.signalPort = server.signalPort();
    // The settings are in place before the services are installed and before the cache is first
    // used.
    VopaSettings::setInstance(s);
    installVopaCentralServices();
    seedCache();
    // The pool was written over a separate connection; reading it back through the helper shows
    // that both reach the same file. The other tables are counted during the benchmark.
    if (VopaDatabaseHelper::instance().queryAllRows(QStringLiteral("vopa_userpool"), {}).size() != size_t(kUsers)) {
        std::fprintf(stderr, "seeding the user pool failed\n");
        return 1;
    }

    // No goals are passed here, because the figures to compare are the medians in the globals and
    // not the library's own times. They are judged below.
    vopa_bench::runWithGoals(argc, argv, {});
    if (g_floorMs > 0 && g_projectMs > 0)
        std::printf("startup load median %.1f ms, floor median %.1f ms, median ratio %.2fx, chat data %zu, "
                    "process growth of the first load %.1f MB (peak RSS after it %.1f MB, at the end %.1f MB)\n",
                    g_projectMs, g_floorMs, g_ratio, g_chatData, double(g_firstGrowthKb) / 1024.0,
                    double(g_firstPeakKb) / 1024.0, double(g_peakKb) / 1024.0);
    // Goals: within 1.5 times the floor of the same runs, and under one second.
    const bool ratioMet =
        vopa_bench::printRatioGoal("startup_load: warm load vs bare read + parse (medians)", g_projectMs, g_floorMs, "ms", 1.5);
    // Kept in its own variable so that this goal is printed even when the ratio goal has failed;
    // calling both inside one && would skip it.
    const bool limitMet = vopa_bench::printLimitGoal("startup_load: warm load (median)", g_projectMs, "ms", 1000.0);
    return ratioMet && limitMet ? 0 : 1;
}
