/*
 * Pure checks on sign-in input that keep no state and send nothing. Patterns cover the overall
 * shape, and separate length tests cover the limits that the e-mail pattern does not express.
 */
#include "simplelogin_service/vopa_account_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace vopa_account_rules {

bool isEmailAddress(const QString& text) {
    // Compiled once and reused. \A and \z tie the match to the whole text, where "$" would also
    // accept a trailing line break.
    static const QRegularExpression pattern(QStringLiteral(
        R"(\A[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\z)"));
    if (text.size() >= 255 || !pattern.match(text).hasMatch())
        return false;
    // The pattern allows exactly one "@", so its index equals the length of the local part: 64
    // passes, 65 fails.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at > 64)
        return false;
    const QStringList labels = text.mid(at + 1).split(QLatin1Char('.'));
    for (const QString& label : labels)
        if (label.size() > 63)
            return false;
    return true;
}

bool meetsPasswordRule(const QString& password) {
    if (password.size() < 8 || password.size() > 32)
        return false;
    bool letter = false, digit = false, special = false;
    // Whatever is neither letter, digit nor space counts as special: "abcd123!" passes, "abcd1234"
    // does not.
    for (const QChar c : password) {
        if (c.isSpace())
            return false;
        if (c.isLetter())
            letter = true;
        else if (c.isDigit())
            digit = true;
        else
            special = true;
    }
    return letter && digit && special;
}

bool isSauthRequestId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral(R"(\A[A-Za-z0-9._-]{1,128}\z)"));
    return pattern.match(id).hasMatch();
}

bool isCodeCheck(const QList<Registration>& list, const QString& emailText, const std::optional<QString>& requestedAddress,
                 const QString& code) {
    // The emptiness test must stay first, because first() needs a non-empty list.
    return !list.isEmpty() && requestedAddress && *requestedAddress == emailText && code.size() == 7 && code == list.first().authkey;
}

} // namespace vopa_account_rules
