/*
 * Tests VopaDatabaseHelper against real SQLite files: schema creation, version changes, damaged
 * files, batch writes, reads, sub-window use and a process killed in mid-batch. A typical test
 * takes a new path from freshPath, drives a helper over it, and checks the outcome both through
 * the helper and through RawFile, a second connection that sees only what was committed. Two
 * pieces of shared state tie the tests to the helper: the FakeCentralState registered with
 * setCentralState and the debug_reports log. init renews both before each test, so label and log
 * assertions see only the current one. With VOPA_DB_KILL_CHILD set, the same executable acts as
 * the child of the kill test.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QDir>
#include <QFloat16>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Stands in for the application's central state. The subwindow flag is an input that a test may
// flip at any time; the other members record what the helper reports, so that a test can compare
// them afterwards.
struct FakeCentralState : VopaDatabaseCentralState {
    bool subwindow = false;
    bool resetting = false;
    QStringList labels;
    bool issubwindow() const override { return subwindow; }
    void setDatabaseResetting() override { resetting = true; }
    void setProcessingLabel(const QString& message) override { labels << message; }
    QList<bool> rebuilds; // signInKept of each rebuild told
    void databaseRebuilt(bool signInKept) override { rebuilds << signInKept; }
};

// A second, plain connection that looks at a file from outside the helper.
class RawFile {
public:
    // Qt connections are known by name, and adding one under a name already in use replaces the
    // old one. The counter gives each object its own name, so several RawFile objects can be alive
    // at once. SQLite creates a missing file on open, which upgradeFrom251001KeepsOnlyTheUser
    // relies on. A failed open ends the whole run through qFatal.
    explicit RawFile(const QString& path) : m_name(QStringLiteral("raw_%1").arg(++s_count)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    // The inner block makes the QSqlDatabase handle go out of scope before removeDatabase(); Qt
    // warns about a connection still in use if a handle is left. The false argument keeps
    // database() from reopening a closed connection just to close it.
    ~RawFile() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Reports failure by its return value and prints SQLite's message, so callers wrap it in
    // QVERIFY to stop a test whose setup statement did not work.
    bool run(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << sql << q.lastError().text();
        return ok;
    }
    // Gives the first column of the first row. A failed statement and an empty result both yield
    // an invalid QVariant, which toInt() turns into 0 and toString() into an empty string.
    QVariant scalar(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    // Gives the first column of each row as text. A failed statement gives an empty list, the same
    // as no rows, and integers come back as strings, hence comparisons such as "10".
    QStringList column(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        QStringList out;
        if (q.exec(sql))
            while (q.next())
                out << q.value(0).toString();
        return out;
    }
    // The names come back in the order in which the table declares them, so comparing the lists
    // checks column order as well as column names.
    QStringList columnsOf(const QString& table) {
        return column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    }
    int count(const QString& table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }

private:
    static inline int s_count = 0;
    QString m_name;
};

// The counter gives each call a directory of its own, so a rollback journal or an ".unreadable-*"
// copy from one test cannot turn up in another's listing. Only the directory is created here; the
// database file itself is left for the helper or RawFile to make.
QString freshPath(const QString& name) {
    static int n = 0;
    const QString dir = QDir(vopa_test::sandboxDir()).filePath(QStringLiteral("db_%1_%2").arg(name).arg(++n));
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("orvane.db"));
}

// Fills the four columns of vopa_messagepool. msgcode is an integer and roomcode a string, as the
// type checks in rowsOneAtATime and the filter in deleteRoomRows expect.
VopaDbRow messageRow(std::int64_t code, const std::string& data, const std::string& room = "7") {
    VopaDbRow row;
    row["msgcode"] = code;
    row["roomcode"] = room;
    row["type"] = "instant";
    row["data"] = data;
    return row;
}

// Counts log entries, not occurrences: an entry that holds the text twice counts once. The match
// is case-sensitive and may start anywhere in the line.
int countLines(const QString& text) {
    int n = 0;
    for (const QString& line : debug_reports)
        if (line.contains(text))
            ++n;
    return n;
}

bool logged(const QString& text) { return countLines(text) > 0; }

// Lies far above the codes 1 to 500 of the rows stored beforehand, so the kill test can count the
// two groups apart by msgcode alone.
constexpr std::int64_t kKillBatchBase = 1000000;
// With 1000 bytes of data per row the batch is about 20 MB, far more than SQLite's default page
// cache. Changed pages therefore have to be written to the file before the commit, which is the
// state the kill test wants to interrupt.
constexpr int kKillBatchRows = 20000;

// The child side of the kill test: writes a large batch and stops half-way, waiting to be killed.
struct PauseAtHalf : VopaDatabaseCentralState {
    bool issubwindow() const override { return false; }
    void setDatabaseResetting() override {}
    // The progress label doubles as the pause point, because the helper calls it from inside the
    // batch. With chunks of 1000 rows, the tenth of twenty ends at 10000 of 20000, which is
    // "(50%)". stdout is a pipe here and therefore buffered, so without the flush the parent would
    // not see HALF. The sleep holds this thread inside the helper's call with the transaction
    // still open, giving the parent 60 seconds to kill the process.
    void setProcessingLabel(const QString& message) override {
        if (!message.endsWith(QStringLiteral("(50%)")))
            return;
        std::fputs("HALF\n", stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
};

// Runs instead of the tests in the child process. If the parent does not kill it during the pause,
// the batch goes on to the end and DONE is printed, which the parent treats as a failure.
[[noreturn]] void runKillChild(const QString& path) {
    PauseAtHalf state;
    VopaDatabaseHelper::setCentralState(&state);
    VopaDatabaseHelper db(path);
    VopaDbRows rows;
    const std::string data(1000, 'k');
    for (int i = 0; i < kKillBatchRows; ++i)
        rows.push_back(messageRow(kKillBatchBase + i, data));
    db.insertBatchInChunks(QStringLiteral("vopa_messagepool"), QStringLiteral("msgcode"), rows, QStringLiteral("kill"), false,
                           {.isLoginTime = true, .message = QStringLiteral("kill")});
    std::fputs("DONE\n", stdout);
    std::fflush(stdout);
    // Ends the process without running destructors or exit handlers, so control does not return to
    // the constructor that called this function and no test starts. _Exit need not flush stdio,
    // which is why DONE is flushed by hand first.
    std::_Exit(0);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once for each row with
// init() before each run.
class TestVopaSqliteDb : public QObject {
    Q_OBJECT

public:
    // The constructor runs before the first test slot, so the child process branches off here and
    // never gets as far as starting tests, which would otherwise launch further children.
    TestVopaSqliteDb() {
        const QString childFile = qEnvironmentVariable("VOPA_DB_KILL_CHILD");
        if (!childFile.isEmpty())
            runKillChild(childFile);
    }

private:
    // Its address stays registered with the helper from init() to cleanupTestCase(), so it is
    // reset by assignment and not replaced by a new object.
    FakeCentralState m_state;

private slots:
    void initTestCase() { DEBUGFLAG = true; }

    // Also undoes what a test left behind: subWindowWritesNothing ends with subwindow set to true,
    // and without this reset the helpers of later tests would refuse to write.
    void init() {
        m_state = FakeCentralState();
        VopaDatabaseHelper::setCentralState(&m_state);
        debug_reports.clear();
    }

    // Withdraws the pointer while m_state still exists, since it is destroyed together with the
    // test object and the helper would be left with a dangling address.
    void cleanupTestCase() { VopaDatabaseHelper::setCentralState(nullptr); }

    // Checks that instance() returns one and the same object and that its file lies below the
    // sandbox directory. The last point matters because the path comes from getSafeStoragePath()
    // and not from the test; outside the sandbox, a test run would touch a real user's storage.
    void instanceLivesInApplicationSupport() {
        VopaDatabaseHelper& db = VopaDatabaseHelper::instance();
        QCOMPARE(&db, &VopaDatabaseHelper::instance());
        QCOMPARE(db.filePath(), QDir(VopaDatabaseHelper::getSafeStoragePath()).filePath(QStringLiteral("orvane.db")));
        QVERIFY(db.filePath().startsWith(vopa_test::sandboxDir()));
        QVERIFY(db.database().isOpen());
        QVERIFY(QFile::exists(db.filePath()));
    }

    // Records the whole schema of a new file. The helper goes out of scope before RawFile opens
    // the path, so the checks read what was stored and not what the helper holds in memory. A
    // change to a table in the helper has to be matched here.
    void freshFile() {
        const QString path = freshPath(QStringLiteral("fresh"));
        {
            VopaDatabaseHelper db(path);
            QVERIFY(db.database().isOpen());
        }
        RawFile raw(path);
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 261002);
        // The LIKE filter leaves out SQLite's internal tables. Ordering by rowid gives the order
        // of creation in a new file, so the expected list also fixes the sequence in which the
        // tables are made.
        const QStringList tables = raw.column(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
        QCOMPARE(tables, (QStringList{"vopa_navigation", "vopa_badge", "vopa_room", "vopa_user", "vopa_messagepool",
                                      "vopa_boxpool", "vopa_boxresponsepool", "vopa_userpool", "vopa_schedulepool",
                                      "vopa_emotionpool"}));
        QCOMPARE(raw.columnsOf("vopa_navigation"), (QStringList{"id", "roomcode"}));
        QCOMPARE(raw.columnsOf("vopa_badge"), (QStringList{"id", "count"}));
        QCOMPARE(raw.columnsOf("vopa_room"), (QStringList{"roomcode", "type", "lastread", "data", "state"}));
        QCOMPARE(raw.columnsOf("vopa_user"), (QStringList{"usercode", "data"}));
        QCOMPARE(raw.columnsOf("vopa_messagepool"), (QStringList{"msgcode", "roomcode", "type", "data"}));
        QCOMPARE(raw.columnsOf("vopa_boxpool"), (QStringList{"boxcode", "groupcode", "usercode", "type", "data"}));
        QCOMPARE(raw.columnsOf("vopa_boxresponsepool"),
                 (QStringList{"responsecode", "boxcode", "groupcode", "usercode", "data"}));
        QCOMPARE(raw.columnsOf("vopa_userpool"), (QStringList{"usercode", "data", "insertDate", "modifyDate"}));
        QCOMPARE(raw.columnsOf("vopa_schedulepool"), (QStringList{"code", "data", "modifydate"}));
        QCOMPARE(raw.columnsOf("vopa_emotionpool"), (QStringList{"code", "data", "modifydate"}));
        // Joining id and value into one string checks three things in one comparison: there is
        // exactly one row, its id is 0, and it holds the starting value. getNaviCode() and
        // getBadgeCount() depend on these seeded rows.
        QCOMPARE(raw.column(QStringLiteral("SELECT id || ':' || roomcode FROM vopa_navigation")), QStringList{"0:undefined"});
        QCOMPARE(raw.column(QStringLiteral("SELECT id || ':' || count FROM vopa_badge")), QStringList{"0:0"});
        QCOMPARE(raw.column(QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type='trigger' AND name='update_modifyDate'")),
                 QStringList{"vopa_userpool"});
        for (const char* empty : {"vopa_room", "vopa_user", "vopa_messagepool", "vopa_userpool", "vopa_emotionpool"})
            QCOMPARE(raw.count(QLatin1String(empty)), 0);
        // Creating a new database must not count as a reset; only the upgrade from an older
        // version is expected to raise this flag.
        QVERIFY(!m_state.resetting);
    }

    // A file that is no usable database is kept under a dated name and a fresh one takes its place;
    // the cache works again at once.
    void unusableFileMovedAside_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("signInLost");
        QTest::newRow("another program's file") << "foreign" << true;
        QTest::newRow("overwritten header") << "overwritten" << true;
        QTest::newRow("truncated") << "truncated" << true;
    }
    // Fills a sound database, spoils the file in one of three ways while no helper has it open,
    // then opens it again. The second helper has to notice the damage by itself on opening, keep
    // the broken bytes under another name and carry on with an empty file.
    void unusableFileMovedAside() {
        QFETCH(QString, kind);
        QFETCH(bool, signInLost);
        const QString path = freshPath(QStringLiteral("unusable"));
        const VopaDbRow user{{"usercode", "42"}, {"data", R"({"usercode":"42"})"}};
        {
            VopaDatabaseHelper db(path);
            QCOMPARE(db.insert("vopa_user", "42", user), 1);
            VopaDbRows rows;
            for (int i = 1; i <= 400; ++i)
                rows.push_back(messageRow(i, std::string(200, 'x')));
            db.insertBatchInChunks("vopa_messagepool", "msgcode", rows, "t", false);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray original = file.readAll();
        // Makes sure the file spans more than two pages of 4096 bytes, so that cutting it in half
        // really removes table pages.
        QVERIFY(original.size() > 8192);
        if (kind == "foreign") {
            file.resize(0);
            file.write(QByteArray("PK\x03\x04 not a database at all ") + QByteArray(5000, 'z'));
        } else if (kind == "overwritten") {
            // readAll() left the position at the end, so the write has to be moved back to the
            // start. SQLite's file header is 100 bytes long; the pages behind it stay as they
            // were, yet the file can no longer be recognised as a database.
            file.seek(0);
            file.write(QByteArray(100, '\x55'));
        } else {
            // The first page survives with its header, but that header still states the old number
            // of pages, which the shortened file no longer has.
            file.resize(original.size() / 2);
        }
        file.close();
        // Read back from disk after the damage, so the last comparison can show that the file set
        // aside is byte for byte the one that was found.
        const QByteArray broken = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Drops the lines logged while the file was built, so the message about a fresh database
        // can only come from the second helper.
        debug_reports.clear();

        VopaDatabaseHelper db(path);
        QVERIFY(db.database().isOpen());
        // Code 7 was also among the 400 old rows. Had the old table survived, this write would
        // update that row and the count below would be 400 and not 1.
        db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(7, "fresh")}, "t", false);
        QCOMPARE(db.queryAllRows("vopa_messagepool", "").size(), size_t(1));
        QVERIFY(logged("a fresh database is made"));
        // None of these gives its rows any more: the stored sign-in is lost, and the user is told.
        QCOMPARE(db.signInLostToDamage(), signInLost);
        QCOMPARE(db.queryAllRows("vopa_user", "").size(), size_t(signInLost ? 0 : 1));
        const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                      .entryList({QFileInfo(path).fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(path).absoluteDir().filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), broken);
    }

    // A table page that no longer reads: noticed by the first statement that meets it or by the
    // check, the file goes aside, a fresh one takes its place, and the stored sign-in stays when its
    // own table still reads.
    void damagedTablePage_data() {
        // Damage in vopa_messagepool leaves the page of vopa_user readable, so the sign-in can be
        // carried over; damage in vopa_user itself loses it. The second column names the call that
        // first meets the bad page, as each takes its own way to the rebuild.
        QTest::addColumn<QString>("table");  // whose first page is spoilt
        QTest::addColumn<QString>("noticed"); // by what
        QTest::addColumn<bool>("signInKept");
        QTest::newRow("messages, by a read") << "vopa_messagepool" << "read" << true;
        QTest::newRow("messages, by a write") << "vopa_messagepool" << "write" << true;
        QTest::newRow("messages, by the check") << "vopa_messagepool" << "check" << true;
        QTest::newRow("the user row, by the start-up read") << "vopa_user" << "read user" << false;
        QTest::newRow("the user row, by the check") << "vopa_user" << "check" << false;
    }
    // Spoils the root page of one table while the rest of the file stays sound. Opening therefore
    // succeeds, and the damage comes to light only when a statement reaches that page. The test
    // then follows the rebuild: one notice to the central state, one file set aside, and a fresh
    // file that can be used through the same helper object.
    void damagedTablePage() {
        QFETCH(QString, table);
        QFETCH(QString, noticed);
        QFETCH(bool, signInKept);
        const QString path = freshPath(QStringLiteral("damaged"));
        const VopaDbRow user{{"usercode", "42"}, {"data", R"({"usercode":"42","username":"김선생"})"}};
        int rootPage = 0;
        VopaDbRows usersBefore;
        {
            VopaDatabaseHelper db(path);
            QCOMPARE(db.insert("vopa_user", "42", user), 1);
            usersBefore = db.queryAllRows("vopa_user", "");
            QCOMPARE(usersBefore.size(), size_t(1));
            VopaDbRows rows;
            for (int i = 1; i <= 400; ++i)
                rows.push_back(messageRow(i, std::string(200, 'x')));
            db.insertBatchInChunks("vopa_messagepool", "msgcode", rows, "t", false);
            RawFile raw(path);
            // SQLite records for each table the number of the page where its tree starts; every
            // access to the rows begins there, so a bad root page spoils the table as a whole.
            rootPage = raw.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='%1'").arg(table)).toInt();
            // quickCheck() gives a true value when it has found damage, so the negated form here
            // and further down means a sound file.
            QVERIFY(!db.quickCheck());
        }
        // Page 1 holds the file header and the schema table, and damage there would already stop
        // the open. A result of 0 would mean that the table was not found.
        QVERIFY(rootPage > 1);
        {
            // The page's kind byte and header: no kind SQLite knows.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Pages are counted from 1, so page 5 starts at byte 4 * 4096 = 16384. The calculation
            // holds only for a page size of 4096 bytes.
            QVERIFY(file.seek(qint64(rootPage - 1) * 4096));
            // A tree page's header takes 8 bytes on a leaf and 12 on an inner page, so twelve
            // bytes cover it whichever kind the root is.
            file.write(QByteArray(12, '\xff'));
        }
        debug_reports.clear();

        VopaDatabaseHelper db(path);
        QVERIFY(db.database().isOpen()); // the first look at the file finds nothing
        QVERIFY(m_state.rebuilds.isEmpty());
        // A read that fails on the bad page returns no rows and does not stop the program. The
        // "check" case runs quickCheck(), which only reports the damage.
        if (noticed == "read")
            QVERIFY(db.queryAllRows("vopa_messagepool", "").empty());
        else if (noticed == "write")
            db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(1, "changed")}, "t", false);
        else if (noticed == "read user")
            QVERIFY(db.queryAllRows("vopa_user", "").empty());
        else
            QVERIFY(db.quickCheck());
        // checkIntegrity() has done the rebuild by the time it returns, so its result can be
        // compared at once. After a failed read or write the rebuild comes later, through the
        // event loop; QTRY_COMPARE keeps processing events until the notice arrives or its time
        // limit passes.
        if (noticed == "check")
            db.checkIntegrity();
        else
            QTRY_COMPARE(m_state.rebuilds.size(), 1); // once the failed call has returned
        // One entry, not two: the damage leads to a single notice, and its flag tells whether the
        // stored sign-in was carried over.
        QCOMPARE(m_state.rebuilds, QList<bool>{signInKept});
        QVERIFY(logged("is moved aside"));
        QCOMPARE(db.signInLostToDamage(), !signInKept);

        const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                      .entryList({QFileInfo(path).fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The fresh file: sound, empty but for the kept sign-in, and in use at once.
        QVERIFY(!db.quickCheck());
        QVERIFY(db.queryAllRows("vopa_messagepool", "").empty());
        const VopaDbRows users = db.queryAllRows("vopa_user", "");
        QCOMPARE(users.size(), size_t(signInKept ? 1 : 0));
        // Comparing the dumps checks that the carried-over row has the same columns and values as
        // before, Korean text included.
        if (signInKept)
            QCOMPARE(users.front().dump(), usersBefore.front().dump());
        db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(7, "fresh")}, "t", false);
        QCOMPARE(db.queryAllRows("vopa_messagepool", "").size(), size_t(1));
        // The next sign-in stores a user again; the notice has done its work.
        QCOMPARE(db.insert("vopa_user", "42", user), 1);
        QVERIFY(!db.signInLostToDamage());
        QCOMPARE(m_state.rebuilds.size(), 1);
    }

    // A sound file is not moved.
    void usableFileStays() {
        const QString path = freshPath(QStringLiteral("usable"));
        {
            VopaDatabaseHelper first(path);
            first.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(1, "a")}, "t", false);
        }
        VopaDatabaseHelper db(path);
        QCOMPARE(db.queryAllRows("vopa_messagepool", "").size(), size_t(1));
        QVERIFY(!logged("moved aside"));
    }

    // Builds a database in the older layout by hand: four tables, a vopa_room without the state
    // column, and one row in each. Opening it with the helper must recreate the schema and carry
    // over only the vopa_user row.
    void upgradeFrom251001KeepsOnlyTheUser() {
        const QString path = freshPath(QStringLiteral("upgrade"));
        {
            RawFile raw(path);
            QVERIFY(raw.run("CREATE TABLE vopa_user (usercode TEXT NOT NULL, data TEXT NOT NULL)"));
            QVERIFY(raw.run("INSERT INTO vopa_user VALUES ('42', '{\"usercode\":\"42\"}')"));
            QVERIFY(raw.run("CREATE TABLE vopa_room (roomcode INTEGER PRIMARY KEY, type TEXT NOT NULL, lastread TEXT NOT NULL, "
                            "data TEXT NOT NULL)"));
            QVERIFY(raw.run("INSERT INTO vopa_room VALUES (5, '1', '0', '{}')"));
            QVERIFY(raw.run("CREATE TABLE vopa_messagepool (msgcode INTEGER PRIMARY KEY, roomcode TEXT NOT NULL, type TEXT NOT "
                            "NULL, data TEXT NOT NULL)"));
            QVERIFY(raw.run("INSERT INTO vopa_messagepool VALUES (9, '5', 'instant', '{}')"));
            QVERIFY(raw.run("CREATE TABLE vopa_badge (id INTEGER PRIMARY KEY, count INTEGER NOT NULL)"));
            QVERIFY(raw.run("INSERT INTO vopa_badge VALUES (0, 12)"));
            // This number alone marks the file as an older version; SQLite leaves user_version at
            // 0 until it is set, so a file without it would not look like version 251001.
            QVERIFY(raw.run("PRAGMA user_version = 251001"));
        }
        VopaDatabaseHelper db(path);
        // The first statement after the open already sees the finished reset.
        QVERIFY(db.queryAllRows("vopa_messagepool", "msgcode ASC").empty());
        QVERIFY(m_state.resetting);
        QVERIFY(logged("VopaDatabaseHelper._onUpgradeDB: ver: 261002 oldVersion: 251001"));
        const VopaDbRows users = db.queryAllRows("vopa_user", "usercode ASC");
        QCOMPARE(users.size(), size_t(1));
        QCOMPARE(users[0]["usercode"], VopaDbRow("42"));
        // The old badge row held 12. Reading 0 shows that the table was made anew with its
        // starting row and that the old row was not copied.
        QCOMPARE(db.getBadgeCount(), 0);
        QCOMPARE(db.getNaviCode(), QStringLiteral("undefined"));

        RawFile raw(path);
        QCOMPARE(raw.scalar("PRAGMA user_version").toInt(), 261002);
        QCOMPARE(raw.count("vopa_room"), 0);
        QCOMPARE(raw.columnsOf("vopa_room"), (QStringList{"roomcode", "type", "lastread", "data", "state"}));
        QCOMPARE(raw.count("vopa_user"), 1);
        // The old file had four tables, so a total of ten shows that the missing ones were added
        // as well. The count comes back as text because column() converts each value.
        QCOMPARE(raw.column("SELECT count(*) FROM sqlite_master WHERE type='table'"), QStringList{"10"});
        QCOMPARE(raw.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    }

    // The opposite of the upgrade: a file stamped with a higher version keeps its rows, raises no
    // reset flag, and merely has its version number set back to 261002.
    void downgradeFromNewerKeepsEveryRow() {
        const QString path = freshPath(QStringLiteral("downgrade"));
        {
            VopaDatabaseHelper db(path);
            db.upsertBatchRawSQL("recordBox()", {VopaDbRow{{"boxcode", 3}, {"groupcode", "1"}, {"usercode", "2"}, {"type", "a"}, {"data", "{}"}}},
                                 "vopa_boxpool", "boxcode");
            db.insert("vopa_user", "42", VopaDbRow{{"usercode", "42"}, {"data", "{}"}});
            db.setBadgeCount(4);
        }
        {
            RawFile raw(path);
            // Only the stamp changes. The tables are those the current helper made, so the test
            // covers the version handling and not a foreign schema.
            QVERIFY(raw.run("PRAGMA user_version = 270001"));
        }
        VopaDatabaseHelper db(path);
        QCOMPARE(db.queryAllRows("vopa_boxpool", "").size(), size_t(1));
        QCOMPARE(db.queryAllRows("vopa_user", "").size(), size_t(1));
        QCOMPARE(db.getBadgeCount(), 4);
        QVERIFY(!m_state.resetting);
        QVERIFY(logged("VopaDatabaseHelper._onDowngradeDB: true ver: 261002 oldVersion: 270001"));
        RawFile raw(path);
        QCOMPARE(raw.scalar("PRAGMA user_version").toInt(), 261002);
    }

    void legacyLocation_data() {
        QTest::addColumn<bool>("newExists");
        QTest::newRow("only the older file: moved") << false;
        QTest::newRow("both: older one deleted, newer kept") << true;
    }
    // The second constructor argument names the older location of the file. The helpers that
    // prepare the files pass the same path twice, so they do not know of the other file; only the
    // last helper is given both. In both cases the older file must be gone and a single user row
    // left.
    void legacyLocation() {
        QFETCH(bool, newExists);
        const QString path = freshPath(QStringLiteral("new"));
        const QString legacy = freshPath(QStringLiteral("legacy"));
        {
            VopaDatabaseHelper old(legacy, legacy);
            old.insert("vopa_user", "1", VopaDbRow{{"usercode", "1"}, {"data", "legacy"}});
        }
        if (newExists) {
            VopaDatabaseHelper current(path, path);
            current.insert("vopa_user", "2", VopaDbRow{{"usercode", "2"}, {"data", "current"}});
        }
        VopaDatabaseHelper db(path, legacy);
        // The query comes before the check on the older file, so the helper has certainly opened
        // its database, and dealt with the older location, by then.
        const VopaDbRows users = db.queryAllRows("vopa_user", "");
        QVERIFY(!QFile::exists(legacy));
        QCOMPARE(users.size(), size_t(1));
        QCOMPARE(users[0]["data"], VopaDbRow(newExists ? "current" : "legacy"));
    }

    // Follows the three "already checked" flags of initNewTables(). Tables are dropped through a
    // second connection without the helper's knowledge, so whether a table reappears shows whether
    // the helper really looked at the file again.
    void startupChecks() {
        const QString path = freshPath(QStringLiteral("checks"));
        VopaDatabaseHelper db(path);
        // A table without a flag of its own: the call must leave the three flags unset.
        db.initNewTables("vopa_room");
        QVERIFY(!db.navigationChecked() && !db.badgeChecked() && !db.userPoolChecked());

        db.initNewTables("vopa_badge");
        QVERIFY(db.badgeChecked());
        QVERIFY(!db.navigationChecked());
        {
            RawFile raw(path);
            QVERIFY(raw.run("DROP TABLE vopa_badge"));
            QVERIFY(raw.run("DROP TABLE vopa_userpool"));
        }
        // Already checked in this process: no second look.
        db.initNewTables("vopa_badge");
        {
            RawFile raw(path);
            QCOMPARE(raw.column("SELECT name FROM sqlite_master WHERE name='vopa_badge'"), QStringList());
        }
        // CHECK_ALL looks again even at vopa_badge, whose flag is already set, and makes both
        // dropped tables anew. A badge count of 0 rather than -1 shows that the starting row came
        // back too, and the trigger lost with vopa_userpool must also return.
        db.initNewTables("CHECK_ALL");
        QVERIFY(db.navigationChecked() && db.badgeChecked() && db.userPoolChecked());
        QCOMPARE(db.getBadgeCount(), 0);
        RawFile raw(path);
        QCOMPARE(raw.column("SELECT name FROM sqlite_master WHERE name='update_modifyDate'"), QStringList{"update_modifyDate"});
        QVERIFY(logged("------ CREATE TABLE vopa_userpool"));
        QVERIFY(logged("------ CREATE TRIGGER vopa_userpool"));
    }

    void roomStateColumnIsAdded() {
        const QString path = freshPath(QStringLiteral("state"));
        VopaDatabaseHelper db(path);
        // Makes sure the file is open and has its schema before RawFile swaps vopa_room for the
        // older layout with four columns. The missing column is thus met on an open connection and
        // not during an upgrade.
        db.database();
        {
            RawFile raw(path);
            QVERIFY(raw.run("DROP TABLE vopa_room"));
            QVERIFY(raw.run("CREATE TABLE vopa_room (roomcode INTEGER PRIMARY KEY, type TEXT NOT NULL, lastread TEXT NOT NULL, "
                            "data TEXT NOT NULL)"));
        }
        db.initNewTables("CHECK_ALL");
        RawFile raw(path);
        QCOMPARE(raw.columnsOf("vopa_room"), (QStringList{"roomcode", "type", "lastread", "data", "state"}));
    }

    // Fills the file as the main window, then repeats the write calls as a sub-window and checks
    // through RawFile that nothing has changed. Each call uses values that would be easy to see if
    // they got through, such as badge count 9 or the text "pending".
    void subWindowWritesNothing() {
        const QString path = freshPath(QStringLiteral("sub"));
        VopaDatabaseHelper main(path);
        main.insertBatchInChunks("vopa_room", "roomcode",
                                 {VopaDbRow{{"roomcode", 1}, {"type", "1"}, {"lastread", "0"}, {"data", "{}"}, {"state", "Y"}}},
                                 "recordRoomInfo", false);
        main.insert("vopa_user", "1", VopaDbRow{{"usercode", "1"}, {"data", "me"}});

        // The helper asks the central state for this flag, which also applies to helpers that
        // already exist, so main must finish its writes before the flag is set.
        m_state.subwindow = true;
        VopaDatabaseHelper sub(path);
        // Refused writes that have a return value give -1, the same number as an SQL error; the
        // others simply return.
        QCOMPARE(sub.insert("vopa_user", "2", VopaDbRow{{"usercode", "2"}, {"data", "x"}}), -1);
        QCOMPARE(sub.updateUser(VopaDbRow{{"usercode", "1"}, {"data", "changed"}}), -1);
        sub.deleteRecord("vopa_room", "1");
        sub.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(1, "m")}, "x", false);
        sub.insertBatchRawSQL("vopa_messagepool", "msgcode", VopaDbRows{messageRow(2, "m")}, true, true);
        sub.upsertBatchRawSQL("x", {VopaDbRow{{"code", 1}, {"data", "{}"}}}, "vopa_emotionpool", "code");
        sub.setNaviCode("pending");
        sub.setBadgeCount(9);
        QCOMPARE(sub.deleteAllTableRecords("vopa_room"), -1);
        // In a sub-window the answer is true even for a table that does not exist, so a caller
        // there cannot use it to find out about the schema. getNaviCode() likewise gives an empty
        // string and not the stored "undefined", while queryAllRows() and getBadgeCount() still
        // read the file.
        QVERIFY(sub.doesTableExist("no_such_table"));
        QCOMPARE(sub.getNaviCode(), QString());
        QCOMPARE(sub.queryAllRows("vopa_room", "roomcode ASC").size(), size_t(1));
        QCOMPARE(sub.getBadgeCount(), 0);

        m_state.subwindow = false;
        RawFile raw(path);
        QCOMPARE(raw.count("vopa_room"), 1);
        QCOMPARE(raw.column("SELECT data FROM vopa_user"), QStringList{"me"});
        QCOMPARE(raw.count("vopa_messagepool"), 0);
        QCOMPARE(raw.count("vopa_emotionpool"), 0);
        QCOMPARE(raw.scalar("SELECT roomcode FROM vopa_navigation").toString(), QStringLiteral("undefined"));
        QCOMPARE(raw.scalar("SELECT count FROM vopa_badge").toInt(), 0);
        // The background variant writes even there.
        m_state.subwindow = true;
        sub.setNaviCodeForBackground("{\"type\":\"voip\"}");
        QCOMPARE(raw.scalar("SELECT roomcode FROM vopa_navigation").toString(), QStringLiteral("{\"type\":\"voip\"}"));
    }

    void singleRowInsert() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("insert")));
        // The call returns 1 and logs success, yet the table stays empty: single-row inserts into
        // vopa_messagepool are not stored. Messages reach that table through the batch methods.
        QCOMPARE(db.insert("vopa_messagepool", "1", messageRow(1, "m")), 1);
        QVERIFY(logged("PASSED: insert vopa_messagepool debug_route:login screen after longed in (1)"));
        QVERIFY(db.queryAllRows("vopa_messagepool", "").empty());

        QCOMPARE(db.insert("vopa_userpool", "10/3", VopaDbRow{{"usercode", "10/3"}, {"data", "first"}}), 1);
        RawFile raw(db.filePath());
        // Sets the date far back, because two inserts within the same second would carry equal
        // timestamps. The second insert must bring it forward again; dates in this form sort as
        // text in order of time.
        QVERIFY(raw.run("UPDATE vopa_userpool SET modifyDate = '2000-01-01 00:00:00'"));
        QCOMPARE(db.insert("vopa_userpool", "10/3", VopaDbRow{{"usercode", "10/3"}, {"data", "second"}}), 1);
        const VopaDbRows pool = db.queryAllRows("vopa_userpool", "modifyDate DESC");
        QCOMPARE(pool.size(), size_t(1));
        QCOMPARE(pool[0]["data"], VopaDbRow("second"));
        QVERIFY(pool[0]["modifyDate"].get<std::string>() > "2000-01-01 00:00:00");

        QCOMPARE(db.insert("vopa_user", "42", VopaDbRow{{"usercode", "42"}, {"data", "a"}}), 1);
        // The result is the number of rows changed: 1 for the stored user 42, and 0 for user 43,
        // for whom no row is created.
        QCOMPARE(db.updateUser(VopaDbRow{{"usercode", "42"}, {"data", "b"}}), 1);
        QCOMPARE(raw.column("SELECT data FROM vopa_user"), QStringList{"b"});
        QCOMPARE(db.updateUser(VopaDbRow{{"usercode", "43"}, {"data", "c"}}), 0);

        QCOMPARE(db.insert("no_such_table", "1", VopaDbRow{{"a", 1}}), -1);
        // A column name holding statement text must be taken as a single name, so SQLite answers
        // that there is no such column. The stored user still has data "b" afterwards, which shows
        // that a failed insert leaves the existing row in place.
        QCOMPARE(db.insert("vopa_user", "1", VopaDbRow{{"usercode", "1"}, {"data = 'x' --", "y"}}), -1);
        QVERIFY(logged("Error in insert transaction: no such column: data = 'x' --"));
        QCOMPARE(raw.column("SELECT data FROM vopa_user"), QStringList{"b"});
    }

    void textValuesRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("apostrophe") << QStringLiteral("It's");
        QTest::newRow("name") << QStringLiteral("O'Neil");
        QTest::newRow("statement text") << QStringLiteral("'); DROP TABLE vopa_room; --");
        QTest::newRow("korean and emoji") << QStringLiteral("채팅 메시지 😀 \"quoted\"");
        QTest::newRow("question mark") << QStringLiteral("?, ?)");
    }
    // Sends the same text through the three ways of writing: chunked batch, upsert and single
    // insert. It serves as data, as a room code and as the key argument of insert(), so quoting is
    // tested in each of these places.
    void textValuesRoundTrip() {
        QFETCH(QString, text);
        VopaDatabaseHelper db(freshPath(QStringLiteral("quotes")));
        const std::string value = text.toStdString();
        db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(1, value, value)}, "t", false);
        db.upsertBatchRawSQL("t", {VopaDbRow{{"code", 2}, {"data", value}}}, "vopa_schedulepool", "code");
        db.insert("vopa_user", value.c_str(), VopaDbRow{{"usercode", value}, {"data", value}});
        const VopaDbRows messages = db.queryAllRows("vopa_messagepool", "msgcode ASC");
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0]["data"], VopaDbRow(value));
        QCOMPARE(messages[0]["roomcode"], VopaDbRow(value));
        QCOMPARE(db.queryAllRows("vopa_schedulepool", "code ASC").at(0)["data"], VopaDbRow(value));
        QCOMPARE(db.queryAllRows("vopa_user", "").at(0)["data"], VopaDbRow(value));
        QCOMPARE(db.queryAllRows("vopa_room", "").size(), size_t(0));
        // Needed next to the empty query above, because queryAllRows() also returns no rows for a
        // missing table; only this line shows that the "statement text" case did not drop
        // vopa_room.
        QVERIFY(db.doesTableExist("vopa_room"));
    }

    // 2001 rows are two chunks of 1000 and one of a single row, which gives the three log lines
    // counted below and tests the short last chunk.
    void batchInChunks() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("chunks")));
        VopaDbRows rows;
        for (int i = 1; i <= 2001; ++i)
            rows.push_back(messageRow(i, "v1"));
        db.insertBatchInChunks("vopa_messagepool", "msgcode", rows, "t", false);
        QCOMPARE(countLines("@1 insertBatchRawSQL()"), 3);
        QVERIFY(logged("insertBatchInChunks: ALL_DONE 2001 records"));
        QCOMPARE(db.queryAllRows("vopa_messagepool", "").size(), size_t(2001));

        // The same codes again, with newer data: one row each, updated.
        for (auto& r : rows)
            r["data"] = "v2";
        db.insertBatchInChunks("vopa_messagepool", "msgcode", rows, "t", true);
        const VopaDbRows stored = db.queryAllRows("vopa_messagepool", "msgcode DESC");
        QCOMPARE(stored.size(), size_t(2001));
        QCOMPARE(stored.front()["msgcode"], VopaDbRow(2001));
        QCOMPARE(stored.back()["data"], VopaDbRow("v2"));
    }

    // With chunks of 1000 the label is set after 1000, 2000 and 2500 of 2500 rows, which makes 40,
    // 80 and 100 percent. The kill test relies on the same arithmetic for its "(50%)".
    void progressText() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("progress")));
        VopaDbRows rows;
        for (int i = 1; i <= 2500; ++i)
            rows.push_back(messageRow(i, "d"));
        db.insertBatchInChunks("vopa_messagepool", "msgcode", rows, "t", false,
                               {.isLoginTime = true, .message = QStringLiteral("채팅 메시지 저장 중···")});
        QCOMPARE(m_state.labels, (QStringList{"채팅 메시지 저장 중··· (40%)", "채팅 메시지 저장 중··· (80%)",
                                               "채팅 메시지 저장 중··· (100%)"}));
    }

    void badRowIsSkipped_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("temporary message code") << "temporary";
        QTest::newRow("null in a NOT NULL column") << "null";
        QTest::newRow("object value") << "object";
        QTest::newRow("other columns") << "columns";
    }
    // One faulty row among 1500 must cost only itself. Index 700 holds message 701 and falls in
    // the middle of the first chunk, so good rows stand on both sides of it.
    void badRowIsSkipped() {
        QFETCH(QString, kind);
        VopaDatabaseHelper db(freshPath(QStringLiteral("bad")));
        VopaDbRows rows;
        for (int i = 1; i <= 1500; ++i)
            rows.push_back(messageRow(i, "ok"));
        VopaDbRow& bad = rows[700];
        if (kind == "temporary")
            bad["msgcode"] = "temporary_code_8841";
        else if (kind == "null")
            bad["data"] = nullptr;
        else if (kind == "object")
            bad["data"] = VopaDbRow{{"a", 1}};
        else
            bad = VopaDbRow{{"msgcode", 701}, {"data", "x"}};
        db.insertBatchInChunks("vopa_messagepool", "msgcode", rows, "t", false);
        const VopaDbRows stored = db.queryAllRows("vopa_messagepool", "msgcode ASC");
        QCOMPARE(stored.size(), size_t(1499));
        for (const VopaDbRow& r : stored)
            QVERIFY(r["msgcode"] != VopaDbRow(701));
        QVERIFY(logged("skipped row"));
        // The closing line counts what was written, not what was handed in.
        QVERIFY(logged("insertBatchInChunks: ALL_DONE 1499 records"));
        QVERIFY(!logged("ALL_DONE 1500"));
        if (kind == "temporary")
            QVERIFY(logged("skipped row temporary_code_8841 of vopa_messagepool"));
        // In these two cases SQLite itself refuses the statement. The logged length of 1000 shows
        // that the first chunk failed as a whole, yet its other 999 rows are stored, so they must
        // have been written after that failure.
        if (kind == "temporary" || kind == "null")
            QVERIFY(logged("ERROR: insertBatchRawSQL() enableUpdate: true updateCase:false table: vopa_messagepool uniqueColumn: "
                           "msgcode rows.length: 1000\n message:"));
    }

    // With enableUpdate off, a key that already exists is an error and not an update. Both rows
    // travel in the same chunk: message 1 keeps its old data, message 2 is still stored, and the
    // failure is logged.
    void insertWithoutConflictClauseKeepsExistingRow() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("noconflict")));
        db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(1, "old")}, "t", false);
        db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(1, "new"), messageRow(2, "two")}, "t", false,
                               {.enableUpdate = false});
        const VopaDbRows stored = db.queryAllRows("vopa_messagepool", "msgcode ASC");
        QCOMPARE(stored.size(), size_t(2));
        QCOMPARE(stored[0]["data"], VopaDbRow("old"));
        QCOMPARE(stored[1]["data"], VopaDbRow("two"));
        QVERIFY(logged("ERROR: insertBatchRawSQL() enableUpdate: false updateCase:false"));
    }

    void upsertBatch() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("upsert")));
        // More rows than one statement may bind: the helper splits them, still in one transaction.
        VopaDbRows rows;
        // Three values for each of 12000 rows make 36000 bound values, above SQLite's default
        // limit of 32766 for one statement.
        for (int i = 1; i <= 12000; ++i)
            rows.push_back(VopaDbRow{{"code", i}, {"data", "a"}, {"modifydate", "2026-01-01 00:00:00"}});
        db.upsertBatchRawSQL("recordVopaSchedule.upsertBatchRawSQL(null)", rows, "vopa_schedulepool", "code");
        QCOMPARE(db.queryAllRows("vopa_schedulepool", "code ASC").size(), size_t(12000));
        db.upsertBatchRawSQL("x", {VopaDbRow{{"code", 5}, {"data", "b"}, {"modifydate", "2026-02-01 00:00:00"}}},
                             "vopa_schedulepool", "code");
        const VopaDbRows stored = db.queryAllRows("vopa_schedulepool", "code ASC");
        QCOMPARE(stored.size(), size_t(12000));
        // Codes start at 1 and the rows are sorted, so index 4 is code 5, the one just updated.
        // The unchanged total above shows that the upsert did not add a second row.
        QCOMPARE(stored[4]["data"], VopaDbRow("b"));

        // Statement text in the name of the unique column must fail as an unknown column. The
        // failure is only logged, so the test reads the log and, at the end, asks whether
        // vopa_room still exists.
        db.upsertBatchRawSQL("x", {VopaDbRow{{"code", 1}, {"data", "c"}}}, "vopa_schedulepool", "code; DROP TABLE vopa_room");
        QVERIFY(logged("ERROR: upsertBatchRawSQL() isUpdate: true table: vopa_schedulepool uniqueColumn: code; DROP TABLE "
                       "vopa_room rows.length: 1\n message: no such column"));
        db.upsertBatchRawSQL("x", {VopaDbRow{{"code", 1}, {"data", "c"}}}, "vopa_nothing", "code");
        QVERIFY(logged("ERROR: upsertBatchRawSQL() isUpdate: true table: vopa_nothing"));
        QVERIFY(db.doesTableExist("vopa_room"));
    }

    // For messages the second argument is matched against roomcode and not msgcode: "7" removes
    // messages 1 and 3 and leaves the one in room 8. vopa_user has no such column, so the same
    // call fails there and only writes a log line.
    void deleteRoomRows() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("delete")));
        db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(1, "a", "7"), messageRow(2, "b", "8"), messageRow(3, "c", "7")},
                               "t", false);
        db.deleteRecord("vopa_messagepool", "7");
        const VopaDbRows left = db.queryAllRows("vopa_messagepool", "");
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0]["roomcode"], VopaDbRow("8"));
        db.deleteRecord("vopa_user", "8");
        QVERIFY(logged("deleteRecord 실패: "));
    }

    // A failed query returns no rows and logs an error, so a caller can tell it from an empty
    // table only by the log. forEachRow() reports the difference through its return value.
    void queries() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("query")));
        QVERIFY(db.queryAllRows("vopa_does_not_exist", "").empty());
        QVERIFY(logged("ERROR queryAllRows() failed: "));
        // Without this the next assertion would be met by the line that the first failed query
        // left behind.
        debug_reports.clear();
        QVERIFY(db.queryAllRows("vopa_navigation", "id; DROP TABLE vopa_room").empty());
        QVERIFY(logged("ERROR queryAllRows() failed: "));
        const VopaDbRows navigation = db.queryAllRows("vopa_navigation", "id asc");
        QCOMPARE(navigation.size(), size_t(1));
        // The dump also shows the types: id comes back as a number, without quotes, and roomcode
        // as a string.
        QCOMPARE(navigation[0].dump(), std::string(R"({"id":0,"roomcode":"undefined"})"));
        RawFile raw(db.filePath());
        // The table disappears behind the back of an open helper, whose next read must end in an
        // empty result.
        QVERIFY(raw.run("DROP TABLE vopa_emotionpool"));
        QVERIFY(db.queryAllRows("vopa_emotionpool", "code ASC").empty());
    }

    // forEachRow() returns false when the query fails and must then not call the visitor, which
    // the visits counter proves for an unknown table, a bad order clause and a dropped table.
    void rowsOneAtATime() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("stream")));
        int visits = 0;
        const auto count = [&visits](const VopaDbRowView&) { ++visits; };
        QVERIFY(!db.forEachRow("vopa_does_not_exist", "", count));
        QVERIFY(!db.forEachRow("vopa_messagepool", "msgcode; DROP TABLE vopa_room", count));
        QCOMPARE(visits, 0);

        // Stored out of order, so that the sequence "c", "b", "a" can only come from the order
        // clause.
        db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(3, "c"), messageRow(1, "a"), messageRow(2, "b")},
                               "t", false);
        RawFile raw(db.filePath());
        QStringList seen;
        // A check that fails in here returns only from the callback, not from the test, so the
        // walk goes on with the next row.
        QVERIFY(db.forEachRow("vopa_messagepool", "msgcode DESC", [&](const VopaDbRowView& row) {
            const auto data = row.text("data");
            // A string_view need not end in a zero byte, so its length is passed along. Copying
            // into a QString also keeps the text beyond the callback.
            seen << (data ? QString::fromUtf8(data->data(), qsizetype(data->size())) : QStringLiteral("-"));
            // An integer column gives no text; its value stays what queryAllRows gives.
            QVERIFY(!row.text("msgcode"));
            QVERIFY(!row.text("no_such_column"));
            QVERIFY(row.value("msgcode").is_number_integer());
            QVERIFY(row.value("no_such_column").is_null());
            QVERIFY(row.text("type") == std::optional<std::string_view>("instant"));
            // The row was appended to seen just above, so size() - 1 is its position in the
            // result. The comparison also runs a second query on the same table while the first is
            // still being read.
            QCOMPARE(row.toRow(), db.queryAllRows("vopa_messagepool", "msgcode DESC").at(size_t(seen.size() - 1)));
        }));
        QCOMPARE(seen, (QStringList{"c", "b", "a"}));

        QVERIFY(raw.run("DROP TABLE vopa_emotionpool"));
        QVERIFY(!db.forEachRow("vopa_emotionpool", "code ASC", count));
        QCOMPARE(visits, 0);
    }

    void navigationAndBadge() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("navi")));
        QCOMPARE(db.getNaviCode(), QStringLiteral("undefined"));
        db.setNaviCode(QStringLiteral("{\"type\":\"instant\",\"data\":\"it's\"}"));
        QCOMPARE(db.getNaviCode(), QStringLiteral("{\"type\":\"instant\",\"data\":\"it's\"}"));
        QCOMPARE(db.getBadgeCount(), 0);
        db.setBadgeCount(7);
        QCOMPARE(db.getBadgeCount(), 7);
        // A negative count is stored as 0, which leaves -1 free as the answer for a missing row,
        // tested below.
        db.setBadgeCount(-3);
        QCOMPARE(db.getBadgeCount(), 0);
        RawFile raw(db.filePath());
        QVERIFY(raw.run("DELETE FROM vopa_badge"));
        QCOMPARE(db.getBadgeCount(), -1);
    }

    // Creating over an existing schema is compared with the two kinds of reset: onCreateDB() logs
    // an error for tables that exist and leaves their rows alone, while resetDatabase() drops
    // tables and makes them again.
    void resetAndCreate() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("reset")));
        db.insert("vopa_user", "1", VopaDbRow{{"usercode", "1"}, {"data", "me"}});
        db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(1, "a")}, "t", false);
        db.setNaviCode("x");

        // Create over the existing schema changes nothing.
        db.onCreateDB(261002);
        QCOMPARE(db.queryAllRows("vopa_messagepool", "").size(), size_t(1));
        QCOMPARE(db.getNaviCode(), QStringLiteral("x"));
        QVERIFY(logged("vopa_navigation CREATE TABLE ERROR: "));
        QVERIFY(logged("vopa_userpool CREATE TABLE ERROR: "));

        // With true the vopa_user row survives while messages and navigation return to their
        // starting state. The call without an argument further down removes the user as well, but
        // the table itself must exist again afterwards.
        db.resetDatabase(true);
        QCOMPARE(db.queryAllRows("vopa_user", "").size(), size_t(1));
        QVERIFY(db.queryAllRows("vopa_messagepool", "").empty());
        QCOMPARE(db.getNaviCode(), QStringLiteral("undefined"));
        QVERIFY(logged("dropTables()"));

        db.resetDatabase();
        QVERIFY(db.queryAllRows("vopa_user", "").empty());
        QVERIFY(db.doesTableExist("vopa_user"));
        QCOMPARE(db.getBadgeCount(), 0);
        // Returns the number of rows deleted, so an already empty table gives 0 and not the -1 of
        // a refused call.
        QCOMPARE(db.deleteAllTableRecords("vopa_user"), 0);
        QVERIFY(logged("deleteAllTableRecords() [DELETE FROM vopa_user] ---> 0 rows deleted"));
    }

    void databaseSummary() {
        VopaDatabaseHelper db(freshPath(QStringLiteral("summary")));
        db.insertBatchInChunks("vopa_messagepool", "msgcode", {messageRow(1, "a"), messageRow(2, "b")}, "t", false);
        debug_reports.clear();
        db.printDatabaseInfo();
        QString rule;
        for (int i = 0; i < 35; ++i)
            rule += QStringLiteral("- ");
        // Thirteen lines: a rule at each end, one line with the version, and one for each of the
        // ten tables. A new table in the schema changes this number.
        QCOMPARE(debug_reports.size(), 13);
        QCOMPARE(debug_reports.first(), QStringLiteral("[DEBUG_LOCAL_DB] ") + rule);
        QCOMPARE(debug_reports.last(), QStringLiteral("[DEBUG_LOCAL_DB] ") + rule);
        QVERIFY(debug_reports.contains(QStringLiteral("[DEBUG_LOCAL_DB] 📌 Database Version: 261002")));
        QVERIFY(debug_reports.contains(QStringLiteral("[DEBUG_LOCAL_DB] 📂 Table: vopa_messagepool — 총 2개 레코드")));
        // One record although the test stored none: it is the starting row with id 0.
        QVERIFY(debug_reports.contains(QStringLiteral("[DEBUG_LOCAL_DB] 📂 Table: vopa_badge — 총 1개 레코드")));
    }

    // Starts this executable again as a child that stops half-way through a batch, kills it there
    // and opens the file left behind. The rows stored beforehand must be intact, and of the batch
    // either nothing or the whole may remain.
    void killedMidBatchKeepsAllOrNone() {
        const QString path = freshPath(QStringLiteral("kill"));
        {
            VopaDatabaseHelper db(path);
            VopaDbRows base;
            for (int i = 1; i <= 500; ++i)
                base.push_back(messageRow(i, "base"));
            db.insertBatchInChunks("vopa_messagepool", "msgcode", base, "t", false);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VOPA_DB_KILL_CHILD"), path);
        // Turns off the leak check in a build with AddressSanitizer and has no effect in others.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(env);
        // Keeps the child's stderr apart, so its diagnostics do not mix with the HALF and DONE
        // markers read from stdout.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(10000));
        QByteArray out;
        // Output is collected over several reads, since the marker may arrive late or in pieces.
        // The wait also ends when the child has stopped, so an early failure shows at once and not
        // after two minutes.
        QVERIFY(vopa_test::waitUntil([&] {
            out += child.readAllStandardOutput();
            return out.contains("HALF") || child.state() == QProcess::NotRunning;
        }, 120000));
        QVERIFY2(out.contains("HALF"), out.constData());
        // Half of the batch has reached the file; the rollback journal holds what it replaced.
        QVERIFY(QFile::exists(path + QStringLiteral("-journal")));
        // Half the batch is 10000 rows of 1000 bytes, about 10 MB. The lower limit of 5 MB leaves
        // room for pages that are still in the child's cache.
        QVERIFY(QFileInfo(path).size() > 5 * 1000 * 1000);
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        // CrashExit confirms that the kill ended the process. A normal exit would mean that the
        // child had finished by itself and the test had interrupted nothing.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(!out.contains("DONE"));

        // The child left its rollback journal next to the file. SQLite finds it at the first
        // access and restores the replaced pages, so the reads below see the state after that
        // recovery.
        VopaDatabaseHelper db(path);
        const VopaDbRows rows = db.queryAllRows("vopa_messagepool", "msgcode ASC");
        RawFile raw(path);
        QCOMPARE(raw.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        const int batch = raw.scalar(QStringLiteral("SELECT COUNT(*) FROM vopa_messagepool WHERE msgcode >= %1").arg(kKillBatchBase)).toInt();
        QVERIFY2(batch == 0 || batch == kKillBatchRows, qPrintable(QString::number(batch)));
        // The earlier rows have codes 1 to 500, so the limit of 1000 separates them from the
        // batch, which starts at 1000000.
        QCOMPARE(raw.scalar("SELECT COUNT(*) FROM vopa_messagepool WHERE msgcode < 1000").toInt(), 500);
        QCOMPARE(rows.size(), size_t(500 + batch));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the code that moc generates for it has to
// be included here; without it the program does not link.
VOPA_TEST_MAIN(TestVopaSqliteDb)
#include "tst_vopa_sqlite_db.moc"
