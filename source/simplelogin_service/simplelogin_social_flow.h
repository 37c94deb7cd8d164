#pragma once

#include <QCoroTask>

#include <functional>

#include "lib_data/http_helpers/httpClientWithTimeout.h"

// The social sign-ins: a token from the service's kit, exchanged at "/api/oauth/<service>" for the
// user's record, then the shared post-sign-in step. One attempt at a time; tokens never reach the log.
namespace simplelogin_social_flow {

using Progress = std::function<void(bool)>;

// Signs the reply's user in when "success" is the boolean true and "userinfo" has a user code
// other than "0". True when the signed-in flag was set.
QCoro::Task<bool> commonEnding(HttpReply reply, Progress progress);

// Each asks the service's kit (VopaSocialSignInKits) for a token, exchanges it and reports through
// `progress`: true when the server request starts, false when the attempt ends.
QCoro::Task<void> loginWithGoogleForMobile(Progress progress);
QCoro::Task<void> loginWithNaverForMobile(Progress progress);
QCoro::Task<void> loginWithKakaoForMobile(Progress progress);
bool attemptRunning();
// A light impact and, a moment later, a medium one (nothing on the desktop).
void processFailHaptic();

} // namespace simplelogin_social_flow
