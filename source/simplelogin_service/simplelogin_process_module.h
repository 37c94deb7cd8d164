#pragma once

#include "models/model_group.h"
#include "models/model_user.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

// The step every sign-in road ends in: the previous user's cache goes, the new user becomes the one
// row of the local user table, the user's data are loaded and the user is announced to the signal
// server. Also the local resets that sign-out and withdrawal share with it.
namespace simplelogin_process_module {

// Which of the local resets runs.
enum class FlushKind {
    SignIn,  // before a new sign-in is stored
    SignOut, // after sign-out: the terminate signal "LOGOUT()" goes out right after the database reset
};

// The user of nobody signed in; after a withdrawal the name is "." and the description empty.
User placeholderUser(bool afterWithdrawal = false);
// "orvane " + version + ".+" + build number: the text kept under "vopa_version".
QString versionText();

// The pools that the resets empty beside the central lists, by the step that empties them: the
// schedule store's pool with the central lists (every reset), the box store's box pool and
// received-response pool once the new user's row is stored (sign-in only). A store registers its
// emptying when it is created; the entry goes with its owner.
enum class PoolReset { schedulePool, boxPools };
void registerPoolReset(PoolReset stage, QObject* owner, std::function<void()> empty);
// Empties the pools registered for the stage (the sign-in roads call it for the box pools).
void emptyRegisteredPools(PoolReset stage);

// Resets the local database, the preferences (keeping the version text), the central lists and
// users, puts the placeholder group in place and reloads the group list when it is shown.
QCoro::Task<void> flushLocalData(FlushKind kind = FlushKind::SignIn);

// Makes the client-state record of a sign-in ("LOGIN()", "grouplist") the signal service's base
// record and sends it.
QCoro::Task<void> sendSignInRecord();

// The shared post-sign-in step. Does nothing for user code "0". Does not set the signed-in flag of
// VopaAuthProvider and does not navigate. A second call while one runs is ignored.
QCoro::Task<void> loginProcessing(User user);
bool isLoginProcessingRunning();

} // namespace simplelogin_process_module
