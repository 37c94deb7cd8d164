// The local cache's batch write and full read of 100,000 message rows, each beside a bare SQLite
// loop (one prepared statement, one transaction) doing the same work on the same rows; and the
// start-up's damage check (PRAGMA quick_check) over the same file, against its 50 ms budget.
#include "lib_data/vopa_sqlite_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kRows = 100000;

// Message i goes to room i % 50 + 1, so row 1 is in room "2", row 50 in room "1", and each of the
// 50 rooms holds 2,000 messages. The rows are built once and shared by the helper and the bare
// loop, so both write identical data.
const VopaDbRows& messageRows() {
    static const VopaDbRows rows = [] {
        VopaDbRows out;
        out.reserve(kRows);
        for (int i = 1; i <= kRows; ++i) {
            nlohmann::ordered_json message{
                {"code", std::to_string(i)},        {"roomcode", std::to_string(i % 50 + 1)},
                {"usercode", std::to_string(i % 300)}, {"groupcode", "12"},
                {"type", "0"},                       {"message", "오늘 3교시 수업은 과학실에서 합니다. It's room 2."},
                {"utctime", "2026-12-15 05:49:07.000Z"}, {"linkdatas", nlohmann::ordered_json::array()},
                {"isBlocked", false},
            };
            // msgcode is a number here because it is the table's integer key, while the JSON text
            // carries the same value as the string "code".
            out.push_back(VopaDbRow{{"msgcode", i},
                                    {"roomcode", std::to_string(i % 50 + 1)},
                                    {"type", "instant"},
                                    {"data", message.dump(-1, ' ', false)}});
        }
        return out;
    }();
    return rows;
}

// One directory for the whole process. As a function static it outlives the benchmarks, and its
// destructor removes the files at exit.
QTemporaryDir& benchDir() {
    static QTemporaryDir dir(QDir(QDir::tempPath()).filePath("vopa-bench-XXXXXX"));
    return dir;
}

// Hands out a path with no database behind it. The journal goes too, since SQLite could take a
// leftover one as belonging to the new file and roll it back. Calling this again for the same name
// deletes the data, which is why the files for reading keep their path in a static.
QString benchFile(const char* name) {
    const QString path = benchDir().filePath(QString::fromLatin1(name));
    QFile::remove(path);
    QFile::remove(path + "-journal");
    return path;
}

void check(int rc, sqlite3* db, const char* what) {
    // DONE and ROW are the normal results of a step, so one check serves opening, preparing,
    // executing and stepping. Anything else ends the program, so a failed statement can't pass as
    // a fast one.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

// Works on a new file and on one already filled, because the table is created only if absent.
// INTEGER PRIMARY KEY makes msgcode the rowid itself, so neither the conflict test nor the ordered
// read needs a second index. The caller closes the handle.
sqlite3* openBare(const QString& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    check(sqlite3_exec(db,
                       "CREATE TABLE IF NOT EXISTS vopa_messagepool (msgcode INTEGER PRIMARY KEY, roomcode TEXT NOT NULL, "
                       "type TEXT NOT NULL, data TEXT NOT NULL)",
                       nullptr, nullptr, nullptr),
          db, "create");
    return db;
}

void bareUpsert(sqlite3* db, const VopaDbRows& rows) {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO vopa_messagepool (msgcode, roomcode, type, data) VALUES (?, ?, ?, ?) "
                             "ON CONFLICT(msgcode) DO UPDATE SET msgcode = excluded.msgcode, roomcode = excluded.roomcode, "
                             "type = excluded.type, data = excluded.data",
                             -1, &st, nullptr),
          db, "prepare");
    // One transaction around the loop; without it SQLite would commit each row by itself, and the
    // commits would outweigh the inserts. IMMEDIATE takes the write lock here rather than at the
    // first insert.
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    for (const VopaDbRow& row : rows) {
        sqlite3_bind_int64(st, 1, row["msgcode"].get<std::int64_t>());
        for (int c = 0; c < 3; ++c) {
            static const char* names[] = {"roomcode", "type", "data"};
            // A reference and not a copy: the binding below doesn't copy the text either, so the
            // string in rows must stay unchanged until the step has run.
            const std::string& v = row[names[c]].get_ref<const std::string&>();
            // Parameters count from 1 and msgcode has the first, so c = 0, 1, 2 fill 2, 3 and 4.
            sqlite3_bind_text(st, c + 2, v.data(), int(v.size()), SQLITE_STATIC);
        }
        check(sqlite3_step(st), db, "step");
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(st);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_finalize(st);
}

// The same result as the helper's read: one ordered row map per row, in column order.
VopaDbRows bareRead(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT * FROM vopa_messagepool ORDER BY msgcode ASC", -1, &st, nullptr), db, "prepare");
    const int columns = sqlite3_column_count(st);
    // The names are copied once, before the rows, so the loop doesn't ask SQLite for them again on
    // each of the 100,000 rows.
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c)
        names.emplace_back(sqlite3_column_name(st, c));
    VopaDbRows rows;
    // An error ends this loop just as the last row does; the caller notices a short result by its
    // row count.
    while (sqlite3_step(st) == SQLITE_ROW) {
        VopaDbRow row = VopaDbRow::object();
        auto& object = row.get_ref<VopaDbRow::object_t&>();
        object.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                object.emplace(names[size_t(c)], std::int64_t(sqlite3_column_int64(st, c)));
                break;
            case SQLITE_NULL:
                object.emplace(names[size_t(c)], nullptr);
                break;
            default:
                // Text lands here, and so would a float or a blob, in its text form. The length is
                // passed explicitly, so a zero byte inside the value doesn't cut it short.
                object.emplace(names[size_t(c)],
                               std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), size_t(sqlite3_column_bytes(st, c))));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

void BM_HelperBatchUpsert(benchmark::State& state) {
    const VopaDbRows& rows = messageRows();
    for (auto _ : state) {
        // Deleting the old file and opening the new one stay off the clock, so each pass times the
        // write into an empty database.
        state.PauseTiming();
        auto db = std::make_unique<VopaDatabaseHelper>(benchFile("helper_write.db"));
        db->database();
        state.ResumeTiming();
        db->insertBatchInChunks("vopa_messagepool", "msgcode", rows, "bench", false);
        state.PauseTiming();
        // The rows are read back off the clock, so a write that lost some is reported as an error
        // and not as a good time.
        if (db->queryAllRows("vopa_messagepool", "").size() != rows.size())
            state.SkipWithError("rows missing");
        // The helper goes away while the clock is stopped, and before the next pass deletes its
        // file.
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareBatchUpsert(benchmark::State& state) {
    const VopaDbRows& rows = messageRows();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = openBare(benchFile("bare_write.db"));
        state.ResumeTiming();
        // Needs no count afterwards: check() inside ends the program at the first statement that
        // fails.
        bareUpsert(db, rows);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Declared ahead because the read benchmark stands above the definition.
const QString& helperReadFile();

void BM_HelperReadAll(benchmark::State& state) {
    // The first call fills the file, which happens before the timed loop starts.
    VopaDatabaseHelper db(helperReadFile());
    db.database();
    for (auto _ : state) {
        VopaDbRows rows = db.queryAllRows("vopa_messagepool", "msgcode ASC");
        if (rows.size() != size_t(kRows))
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareReadAll(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count; the
    // static keeps the filled file for the later calls.
    static const QString path = [] {
        const QString p = benchFile("bare_read.db");
        sqlite3* db = openBare(p);
        bareUpsert(db, messageRows());
        sqlite3_close(db);
        return p;
    }();
    sqlite3* db = openBare(path);
    for (auto _ : state) {
        VopaDbRows rows = bareRead(db);
        if (rows.size() != size_t(kRows))
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

const QString& helperReadFile() {
    static const QString path = [] {
        const QString p = benchFile("helper_read.db");
        // This helper is local to the lambda, so it is destroyed before a reader gets the path.
        VopaDatabaseHelper db(p);
        db.insertBatchInChunks("vopa_messagepool", "msgcode", messageRows(), "bench", false);
        return p;
    }();
    return path;
}

void BM_HelperQuickCheck(benchmark::State& state) {
    VopaDatabaseHelper db(helperReadFile());
    db.database();
    for (auto _ : state)
        if (db.quickCheck())
            state.SkipWithError("the file reads as damaged");
}

void BM_BareQuickCheck(benchmark::State& state) {
    // Opens the file the helper wrote, not a bare copy, so both checks walk the same pages.
    sqlite3* db = openBare(helperReadFile());
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr), db, "prepare");
        // One step is enough on a sound file: SQLite does the checking before it returns the
        // single "ok" row.
        check(sqlite3_step(st), db, "step");
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// Wall time is what gets compared, since waiting for the disk does not show up as CPU time.
BENCHMARK(BM_HelperBatchUpsert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareBatchUpsert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HelperReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HelperQuickCheck)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareQuickCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Goals: both within 1.5 times the bare loop; the check within 1.1 times SQLite's own. Its time is
// printed against the 50 ms a start-up step may take before the first frame: past it, the check
// runs after the first frame.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return vopa_bench::runWithGoals(
        argc, argv,
        {{"sqlite_db: batch upsert of 100,000 rows vs bare loop", "BM_HelperBatchUpsert", "BM_BareBatchUpsert", 1.5},
         {"sqlite_db: read of 100,000 rows vs bare loop", "BM_HelperReadAll", "BM_BareReadAll", 1.5},
         {"sqlite_db: quick_check of 100,000 rows vs bare pragma", "BM_HelperQuickCheck", "BM_BareQuickCheck", 1.1}},
        [](const vopa_bench::GoalReporter& r) {
            vopa_bench::printLimitGoal("sqlite_db: quick_check of 100,000 rows before the first frame",
                                       r.times("BM_HelperQuickCheck").wallMs, "ms", 50);
        });
}
