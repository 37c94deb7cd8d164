/*
 * Runs the data side of signing in and the local reset that sign-out shares with it.
 * loginProcessing is the main path: it wipes what the previous user left through flushLocalData,
 * stores the new user's row, empties the box pools, loads the new user's data and then sends the
 * sign-in record. The order matters because the wipe resets the same database that the row goes
 * into. Stores outside the central lists join the reset by registering a callback under a stage.
 * The state lives in the interface singleton, plus a running flag and the callback list kept here.
 */
#include "simplelogin_service/simplelogin_process_module.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopaScheduleProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>

#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace simplelogin_process_module {

namespace {
// True while loginProcessing is under way, its suspended stretches included. It is a plain bool
// with no lock, so it keeps apart calls that interleave on one thread.
bool g_running = false;

// The owner is held weakly: once it is destroyed the pointer reads null and the callback, which
// may use the owner, is no longer called.
struct PoolEntry {
    PoolReset stage;
    QPointer<QObject> owner;
    std::function<void()> empty;
};
// Built on first use, so a store can register at any point of start-up.
std::vector<PoolEntry>& poolEntries() {
    static std::vector<PoolEntry> entries;
    return entries;
}
} // namespace

// A null owner or an empty function is dropped silently. Duplicates are kept, so registering twice
// empties the pool twice.
void registerPoolReset(PoolReset stage, QObject* owner, std::function<void()> empty) {
    if (owner && empty)
        poolEntries().push_back({stage, owner, std::move(empty)});
}

void emptyRegisteredPools(PoolReset stage) {
    std::vector<PoolEntry>& entries = poolEntries();
    // Entries of destroyed owners are dropped here, whatever their stage, so the list does not
    // grow as stores come and go.
    std::erase_if(entries, [](const PoolEntry& e) { return !e.owner; });
    // Walks a copy because a callback may register another pool and reallocate the list. The owner
    // is tested again since an earlier callback may have destroyed it. An entry added during the
    // walk waits for the next call.
    for (const PoolEntry& e : std::vector<PoolEntry>(entries))
        if (e.stage == stage && e.owner)
            e.empty();
}

// User code "0" marks nobody signed in, and loginProcessing turns that code away. If the JSON does
// not parse as a user, the model's own placeholder is returned.
User placeholderUser(bool afterWithdrawal) {
    Json j = Json::object();
    j["email"] = "";
    j["usercode"] = "0";
    j["username"] = afterWithdrawal ? std::string(".") : getLocalizedLabel(QStringLiteral("vopa_copy_welcome")).toStdString();
    j["userdesc"] = afterWithdrawal ? std::string() : getLocalizedLabel(QStringLiteral("vopa_copy")).toStdString();
    for (const char* key : {"usertype", "userdept", "subject", "usergrade", "userclass", "usernumber"})
        j[key] = "";
    j["userrelations"] = Json::array();
    j["userinserttime"] = "";
    j["usermodifytime"] = "";
    return User::fromJson(j).value_or(User::placeholder());
}

// With version 1.2.0 and build number 45 the result is the prefix followed by "1.2.0.+45".
QString versionText() {
    const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    return c.versionPrefix + c.packageInfo.version + QStringLiteral(".+") + QString::number(c.buildNumber);
}

QCoro::Task<void> flushLocalData(FlushKind kind) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // 1.
    if (c.databaseHelper)
        c.databaseHelper->resetDatabase();
    if (kind == FlushKind::SignOut) {
        // Read before the users are replaced further down; afterwards the placeholder's group code
        // would be sent.
        const QString groupcode = c.currentUser ? c.currentUser->groupCode : QString();
        QCoro::Task<> terminate = VOPA_SOCKETSERVICE_INSTANCE().sendTerminateSignalToServer(groupcode, QStringLiteral("LOGOUT()"));
        Q_UNUSED(terminate); // started, not waited for
    }
    // 2.
    clearSharedPreferences(versionText());
    // 3.
    c.personalChatData.clear();
    c.publicChatData.clear();
    c.publicRoomChatDataForBox.clear();
    c.userGroups.clear();
    c.chatMessages.clear();
    c.allChatData.clear();
    // 4.
    emptyRegisteredPools(PoolReset::schedulePool);
    // 5.
    c.accountUser = placeholderUser();
    // A new object is assigned instead of changing the old one, so code still holding the previous
    // pointer keeps the previous user.
    c.currentUser = std::make_shared<User>(placeholderUser());
    // 6.
    c.setCurrentGroupInfo(VOPA_INTERFACE_PROVIDER::defaultGroup());
    // Comes after the group change because it reads currentGroup. The list ends with one entry,
    // not empty.
    c.userGroups = {c.currentGroup};
    // 7.
    zorvDebugPrint(QStringLiteral("VOPA_INTERFACE 정보 클리어.."));
    // 8.
    if (QObject* list = c.groupListKey.owner())
        QMetaObject::invokeMethod(list, "refreshList", Qt::DirectConnection);
    // Nothing is awaited above, so the whole reset has already run when the call returns its task.
    co_return;
}

// Works without a user or a device id: the user code falls back to "0", the name and the uuid to
// empty text.
QCoro::Task<void> sendSignInRecord() {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    VopaSignal record = VopaSignal::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = c.buildNumber;
    record["description"] = "LOGIN()";
    record["uuid"] = c.deviceUuid.value_or(QString()).toStdString();
    record["usercode"] = c.currentUser ? c.currentUser->userCode.toStdString() : std::string("0");
    record["username"] = c.currentUser ? c.currentUser->userName.toStdString() : std::string();
    record["groupcode"] = "grouplist";
    record["roomcode"] = "";
    record["msgcode"] = "";
    record["state"] = "online";
    VOPA_SOCKETSERVICE_PROVIDER& socket = VOPA_SOCKETSERVICE_INSTANCE();
    // The record is stored first because the send below takes no argument.
    socket.setClientStateRecord(record);
    co_await socket.sendClientStateRecord();
}

bool isLoginProcessingRunning() { return g_running; }

QCoro::Task<void> loginProcessing(User user) {
    zorvDebugPrint(QStringLiteral("로그인 프로세싱 시작 ") + user.userCode);
    // Tested before the running flag is taken, so a placeholder user changes nothing.
    if (user.userCode == QLatin1String("0"))
        co_return;
    if (g_running) {
        zorvDebugPrint(QStringLiteral("loginProcessing: a sign-in is already running; ignored"));
        co_return;
    }
    // Set before the first co_await, so a second call arriving while this one is suspended sees
    // it.
    g_running = true;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Released on every way out, a thrown step included, so one failed sign-in blocks no later one.
    const auto release = qScopeGuard([&c] {
        g_running = false;
        c.isLoginProcess = false;
    });
    // 3.
    c.isLoginProcess = true;
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("LOGIN_OK"));
    zorvDebugPrint(QStringLiteral("로그인 성공 ") + QString::fromStdString(user.toJson().dump(-1, ' ', false)));
    // 4.
    c.currentUser = std::make_shared<User>(user);
    // The row is built from the parameter, not from currentUser, which the flush below replaces
    // with the placeholder.
    VopaDbRow row = VopaDbRow::object();
    row["usercode"] = user.userCode.toStdString();
    // Compact JSON with non-ASCII characters left unescaped, so Korean names are stored as they
    // are.
    row["data"] = user.toJson().dump(-1, ' ', false);
    // 5.
    zorvDebugPrint(QStringLiteral("기존 로컬 데이터 삭제( 로그인 성공된 캐이스)"));
    // Must finish before the insert, because it resets the database that receives the row. The
    // SignIn kind sends no terminate signal.
    co_await flushLocalData(FlushKind::SignIn);
    // 6.
    if (c.databaseHelper)
        c.databaseHelper->insert(QStringLiteral("vopa_user"), QStringLiteral("usercode"), row);
    // 7.
    emptyRegisteredPools(PoolReset::boxPools);
    // 8.
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("FETCHING_SART"));
    // Awaited, so the sign-in record and the login state follow only after loading has ended. If
    // it throws, neither happens and the guard still frees the flag.
    co_await c.loadAppInitData(QStringLiteral("로그인()"));
    // 9.
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("FETCHING_END"));
    // 10.
    co_await sendSignInRecord();
    // 11.
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("DONE"));
    c.setIsLoginState(true);
    // 12.
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("END"));
}

} // namespace simplelogin_process_module
