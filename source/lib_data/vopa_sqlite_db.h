#pragma once

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One row of a local table: column name -> text, integer or null, in column order.
using VopaDbRow = nlohmann::ordered_json;
using VopaDbRows = std::vector<VopaDbRow>;

// One row of a whole-table read, valid only while the visitor runs: nothing is copied out of
// SQLite unless the caller asks for it.
class VopaDbRowView {
public:
    // The column's text; nullopt when the column is absent, null or not text.
    std::optional<std::string_view> text(std::string_view column) const;
    // The column's value as a VopaDbRow member holds it (null when absent).
    nlohmann::ordered_json value(std::string_view column) const;
    // The whole row, as queryAllRows gives it.
    VopaDbRow toRow() const;

private:
    friend class VopaDatabaseHelper;
    VopaDbRowView(sqlite3_stmt* statement, const std::vector<std::string>& names)
        : m_statement(statement), m_names(&names) {}
    int index(std::string_view column) const;
    nlohmann::ordered_json valueAt(int c) const;

    sqlite3_stmt* m_statement;
    const std::vector<std::string>* m_names;
};

// What the database helper needs of the central state. The central state installs itself with
// VopaDatabaseHelper::setCentralState(); without one the helper acts as the main window.
class VopaDatabaseCentralState {
public:
    virtual ~VopaDatabaseCentralState() = default;
    // True in a desktop sub-window: record writers then do nothing.
    virtual bool issubwindow() const = 0;
    // An upgrade is resetting the cache: sets isDataLoading and showProgressMessage.
    virtual void setDatabaseResetting() = 0;
    // The progress text shown during the first load.
    virtual void setProcessingLabel(const QString& message) = 0;
    // A damaged file was moved aside and a fresh one made: the cache is to be loaded again from
    // the server, or, when the stored sign-in could not be read back, the user signed out.
    virtual void databaseRebuilt(bool signInKept) { (void)signInKept; }
};

// Options of insertBatchInChunks.
struct VopaBatchOptions {
    bool enableUpdate = true;
    bool isLoginTime = false;
    QString message;
};

// The local SQLite cache. All calls come from the UI thread; each call completes before it
// returns. Failures never reach the caller: they are logged and the call gives its failure value.
class VopaDatabaseHelper {
public:
    // The one helper of the process, on the file in the application-support directory.
    static VopaDatabaseHelper& instance();

    // A helper on its own connection. Empty paths mean the standard locations.
    explicit VopaDatabaseHelper(QString filePath = {}, QString legacyFilePath = {});
    ~VopaDatabaseHelper();
    VopaDatabaseHelper(const VopaDatabaseHelper&) = delete;
    VopaDatabaseHelper& operator=(const VopaDatabaseHelper&) = delete;

    static void setCentralState(VopaDatabaseCentralState* state);
    static VopaDatabaseCentralState* centralState();

    static QString getSafeStoragePath();
    // Where the file was kept before it moved to the application-support directory.
    static QString legacyStoragePath();
    QString filePath() const { return m_filePath; }

    // The open database; the first call opens (and creates, upgrades or downgrades) the file.
    QSqlDatabase database();
    bool isOpen() const { return m_state == State::Open || m_state == State::Opening; }

    // Schema steps. Each runs inside the caller's transaction when there is one.
    void onCreateDB(int version);
    void _onUpgradeDB(int oldVersion, int newVersion);
    void _onDowngradeDB(int oldVersion, int newVersion);
    void resetDatabase(bool excludeLoginInfo = false);
    void dropTables(bool keepUser);
    // Rows deleted, or -1 (sub-window, unknown table, failure).
    int deleteAllTableRecords(const QString& table);
    bool doesTableExist(const QString& table);
    void initNewTables(const QString& name);
    void addNewColumn();

    bool navigationChecked() const { return m_navigationChecked; }
    bool badgeChecked() const { return m_badgeChecked; }
    bool userPoolChecked() const { return m_userPoolChecked; }

    // Record operations.
    int insert(const QString& table, const QString& key, const VopaDbRow& values);
    int updateUser(const VopaDbRow& values);
    void deleteRecord(const QString& table, const QString& roomcode);
    void insertBatchInChunks(const QString& table, const QString& keyColumn, const VopaDbRows& rows,
                             const QString& label, bool updateCase, const VopaBatchOptions& options = {});
    // The number of rows written.
    size_t insertBatchRawSQL(const QString& table, const QString& keyColumn, std::span<const VopaDbRow> rows,
                             bool enableUpdate, bool updateCase);
    void upsertBatchRawSQL(const QString& label, const VopaDbRows& rows, const QString& table,
                           const QString& keyColumn);
    VopaDbRows queryAllRows(const QString& table, const QString& order);
    // The rows of queryAllRows one at a time, for readers that turn each row into a record and
    // need not hold the whole table. False (nothing or part visited, logged) when the query fails.
    bool forEachRow(const QString& table, const QString& order,
                    const std::function<void(const VopaDbRowView&)>& visit);
    void setNaviCode(const QString& text);
    void setNaviCodeForBackground(const QString& text);
    QString getNaviCode();
    void setBadgeCount(int count);
    int getBadgeCount();
    void printDatabaseInfo();

    // ---- a damaged file ----
    // PRAGMA quick_check over the whole file: the first fault it finds, or none.
    std::optional<QString> quickCheck();
    // Runs the check and rebuilds the file when it finds a fault. Start-up runs it after the
    // first frame: on a large cache it takes longer than a frame.
    void checkIntegrity();
    struct Rebuild {
        bool done = false;       // the file was moved aside and a fresh one made
        bool signInKept = false; // the signed-in user's row was read from the old file and kept
        QString asidePath;
    };
    // Moves the damaged file aside under a dated name and makes a fresh one, with the stored
    // sign-in when its row still reads; the central state is told. Nothing in a sub-window.
    Rebuild rebuildDamagedFile(const QString& reason);
    // A damaged file took the stored sign-in with it: the welcome screen says so until the next
    // sign-in stores a user again.
    bool signInLostToDamage() const { return m_signInLost; }

    static constexpr int kChunkRows = 1000;
    // Bound parameters of one batch statement: SQLite's smallest default limit, valid for every
    // build of the library.
    static constexpr int kMaxStatementParameters = 999;

private:
    enum class State { Closed, Opening, Open, Failed };
    class Transaction;
    friend class Transaction;

    bool ensureOpen();
    void openDB();
    void moveLegacyFile();
    bool issubwindow() const;
    bool exec(const QString& sql, QString* error = nullptr);
    // Where a statement failed: a result that says the file is damaged (SQLITE_CORRUPT,
    // SQLITE_NOTADB) queues a rebuild for when the current call has returned.
    void noteResult(int code);
    void noteFailure(const QSqlQuery& query);
    void noteConnectionFailure();
    // The user rows of the open file, as far as they read; none when they do not.
    std::optional<VopaDbRows> readableUserRows();
    void restoreUserRows(const VopaDbRows& rows);
    void createTableGuarded(const char* table, const QString& firstRow = {});
    bool checkTable(const char* table, bool withTrigger, bool withFirstRow, QString* error);

    // The connection's own SQLite handle. The hot paths (batches, whole-table reads) bind UTF-8
    // texts straight from the rows instead of going through QString and named placeholders.
    sqlite3* nativeHandle();
    sqlite3_stmt* cachedStatement(const std::string& sql, QString* error);
    void finalizeStatements();
    // Writes rows with multi-row statements inside the caller's transaction. A row that cannot be
    // written is skipped and logged; the others are kept.
    size_t writeRows(const QString& table, const QString& keyColumn, std::span<const VopaDbRow> rows, bool upsert,
                   const std::function<void(int rowCount, const QString& error)>& logStatementFailure);

    QString m_filePath;
    QString m_legacyFilePath;
    QString m_connectionName;
    QSqlDatabase m_db;
    State m_state = State::Closed;
    int m_transactionDepth = 0;
    bool m_navigationChecked = false;
    bool m_badgeChecked = false;
    bool m_userPoolChecked = false;
    QHash<QByteArray, sqlite3_stmt*> m_statements;
    bool m_rebuildQueued = false;
    bool m_rebuilding = false;
    bool m_signInLost = false;
    // Lets a queued rebuild know whether this helper still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
