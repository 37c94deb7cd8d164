#pragma once

#include "models/model_registration.h"

#include <QList>
#include <QString>

#include <optional>

// Input rules of the account screens, checked before anything is sent.
namespace vopa_account_rules {

// The whole text must be one address: lower-case local part of the usual symbols in dot-joined
// runs, "@", dot-joined labels of lower-case letters, digits and inner hyphens; shorter than 255,
// at most 64 before the "@", no label longer than 63.
bool isEmailAddress(const QString& text);

// The rule shown under the password inputs: 8 to 32 characters with a letter, a digit and a
// special character.
bool meetsPasswordRule(const QString& password);

// A sign-in request id as the server hands it out: 1 to 128 of A-Z a-z 0-9 "-" "_" ".".
bool isSauthRequestId(const QString& id);

// The mailed code counts only for the address it was requested for on this page, and only when it
// is exactly 7 characters and equals the code of the first record.
bool isCodeCheck(const QList<Registration>& list, const QString& emailText, const std::optional<QString>& requestedAddress,
                 const QString& code);

} // namespace vopa_account_rules
