/*
 * Replaces the social sign-in kits and the haptics with recorders, so a test can check which calls
 * were made and in what order. A test loads answers with script(); each kit operation then goes
 * through answer(), which logs the call and looks up the scripted result by operation name.
 * Answers are not used up, so a repeated call gets the same one until the next script().
 */
#pragma once

#include "platform/vopa_haptics.h"
#include "platform/vopa_social_sign_in.h"

#include <QHash>
#include <QList>
#include <QStringList>

// Sign-in kits that record every call and answer from a script: "operation=outcome[:value]" items
// separated by ";", where the value is the token of an ok answer or the error code of any other
// ("googleAuthentication=ok:tok;kakaoLoginWithKakaoTalk=cancelled:CANCELED"). An operation without
// a script line answers ok without tokens.
class RecordingSocialKits : public VopaSocialSignInKits {
public:
    QStringList calls;
    bool talkInstalled = false;

    // Replaces the whole earlier script. If an operation is listed twice, the last item wins.
    // Spaces are not trimmed, so they would become part of the name.
    void script(const QString& text) {
        m_answers.clear();
        for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString op = item.section(QLatin1Char('='), 0, 0);
            // Only the first = and the first : split an item, so a value may contain both, but not
            // a semicolon. For example, googleAuthentication=ok:a:b gives the outcome ok and the
            // token a:b.
            const QString rest = item.section(QLatin1Char('='), 1);
            const QString outcome = rest.section(QLatin1Char(':'), 0, 0);
            const QString value = rest.section(QLatin1Char(':'), 1);
            VopaSocialKitResult r;
            using O = VopaSocialKitResult::Outcome;
            // Any other word, a missing one included, becomes thrown, so a mistyped outcome does
            // not pass as success.
            r.outcome = outcome == QLatin1String("ok")          ? O::ok
                        : outcome == QLatin1String("cancelled") ? O::cancelled
                        : outcome == QLatin1String("failed")    ? O::failed
                        : outcome == QLatin1String("error")     ? O::error
                                                                : O::thrown;
            if (r.outcome == O::ok) {
                // One scripted value fills both tokens, so a test cannot tell from the value which
                // of the two was read.
                r.idToken = value;
                r.accessToken = value;
            } else {
                r.errorCode = value;
                r.errorMessage = QStringLiteral("kit says no");
            }
            m_answers.insert(op, r);
        }
    }

    bool available() const override { return true; }
    QCoro::Task<VopaSocialKitResult> googleSignOut(QString clientId) override { co_return answer("googleSignOut", clientId); }
    QCoro::Task<VopaSocialKitResult> googleSignIn(QString clientId) override { co_return answer("googleSignIn", clientId); }
    QCoro::Task<VopaSocialKitResult> googleAuthentication() override { co_return answer("googleAuthentication"); }
    QCoro::Task<VopaSocialKitResult> naverLogOut() override { co_return answer("naverLogOut"); }
    QCoro::Task<VopaSocialKitResult> naverAuthenticate() override { co_return answer("naverAuthenticate"); }
    QCoro::Task<VopaSocialKitResult> naverCurrentAccessToken() override { co_return answer("naverCurrentAccessToken"); }
    // Answers from talkInstalled and not from the script, since its result is a plain bool.
    QCoro::Task<bool> kakaoTalkInstalled() override {
        calls << QStringLiteral("kakaoTalkInstalled");
        co_return talkInstalled;
    }
    QCoro::Task<VopaSocialKitResult> kakaoLogOut() override { co_return answer("kakaoLogOut"); }
    QCoro::Task<VopaSocialKitResult> kakaoLoginWithKakaoTalk() override { co_return answer("kakaoLoginWithKakaoTalk"); }
    QCoro::Task<VopaSocialKitResult> kakaoLoginWithKakaoAccount() override { co_return answer("kakaoLoginWithKakaoAccount"); }

private:
    VopaSocialKitResult answer(const char* op, const QString& arg = {}) {
        const QString name = QString::fromLatin1(op);
        // Logged before the lookup, so unscripted calls are recorded too. A client id of abc gives
        // googleSignIn(abc), while an empty one leaves just the name.
        calls << (arg.isEmpty() ? name : name + QLatin1Char('(') + arg + QLatin1Char(')'));
        VopaSocialKitResult ok;
        ok.outcome = VopaSocialKitResult::Outcome::ok;
        return m_answers.value(name, ok);
    }
    QHash<QString, VopaSocialKitResult> m_answers;
};

// Haptics that record each impact as one letter: S selection, L light, M medium, H heavy.
class RecordingHaptics : public VopaHaptics {
public:
    QString impacts;
    void impact(Impact kind) override {
        // The kind's number is the index here, so the letters must stay in the order of the Impact
        // values.
        static const char letters[] = {'S', 'L', 'M', 'H'};
        impacts += QLatin1Char(letters[int(kind)]);
    }
};
