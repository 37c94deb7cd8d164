/*
 * Builds the text a person is called by from a type code and school fields. The code is first
 * turned into an English word, and both the Korean label and the display name branch on that word.
 * For the screen, the fields are isolated first and then joined by the same code. The staff
 * message box depends on the signed-in user code and the installed alert presenter, and one flag
 * keeps a second box from opening.
 */
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_isolate.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_foundation_state.h"

namespace {
bool staffBoxOpen = false;
const QChar kBlank = QLatin1Char(' ');
const QChar kHyphen = QLatin1Char('-');
} // namespace

QString getUserTypeENGCodeName(const QString& usertype) {
    if (usertype == QLatin1String("1"))
        return QStringLiteral("teacher");
    if (usertype == QLatin1String("2"))
        return QStringLiteral("student");
    if (usertype == QLatin1String("3"))
        return QStringLiteral("default");
    if (usertype == QLatin1String("relation"))
        return QStringLiteral("relation");
    if (usertype == QLatin1String("0"))
        return QStringLiteral("bot");
    // An empty code ends here too, as does "01", because whole strings are compared.
    return QStringLiteral("unknown");
}

QString getUserTypeCodeName(const QString& usertype) {
    const QString word = getUserTypeENGCodeName(usertype);
    if (word == QLatin1String("teacher"))
        return QStringLiteral("교직원");
    if (word == QLatin1String("student"))
        return QStringLiteral("학생");
    if (word == QLatin1String("default"))
        return QStringLiteral("일반");
    if (word == QLatin1String("relation"))
        return QStringLiteral("보호자");
    if (word == QLatin1String("bot"))
        return QStringLiteral("보파지기");
    return QStringLiteral("알수없음");
}

QString getUserNameFromInfomation(const VopaUserNaming& u) {
    const QString word = getUserTypeENGCodeName(u.usertype);
    if (word == QLatin1String("teacher")) {
        // The grade is tested before the subject: subject "Math", grade "3" and class "2" give
        // "name Math 3-2", while without a grade the same teacher is "name Math".
        if (!u.usergrade.isEmpty()) // a homeroom teacher
            return u.username + kBlank + u.subject + kBlank + u.usergrade + kHyphen + u.userclass;
        if (u.subject.isEmpty())
            return u.username + kBlank + u.userdept + kBlank + u.userduty;
        return u.username + kBlank + u.subject;
    }
    // Grade "3", class "2" and number "15" give "name 3-2-15".
    if (word == QLatin1String("student"))
        return u.username + kBlank + u.usergrade + kHyphen + u.userclass + kHyphen + u.usernumber;
    if (word == QLatin1String("default") && !u.userdept.isEmpty())
        return u.username + kBlank + u.userdept;
    return u.username;
}

QString getShownUserName(const VopaUserNaming& u) {
    VopaUserNaming shown = u;
    // usertype is left out because it is compared, not shown. Isolating an empty part leaves it
    // empty, so the emptiness tests in getUserNameFromInfomation choose the same branch as for the
    // plain fields.
    for (QString* part : {&shown.username, &shown.subject, &shown.usergrade, &shown.userclass, &shown.usernumber,
                          &shown.userdept, &shown.userduty})
        *part = vopaIsolated(*part);
    return getUserNameFromInfomation(shown);
}

QString getUserNameFromInfomation(const nlohmann::ordered_json&) { return getLocalizedLabel(QStringLiteral("unknown_user")); }
QString getUserNameFromInfomation(const QVariantMap&) { return getLocalizedLabel(QStringLiteral("unknown_user")); }
QString getUserNameFromInfomation(const QString&) { return getLocalizedLabel(QStringLiteral("unknown_user")); }

bool isVopaStaffCode(const QString& usercode) {
    return usercode == QLatin1String("1") || usercode == QLatin1String("5") || usercode == QLatin1String("6") ||
           usercode == QLatin1String("7");
}

// Before a state is installed the code is "0", which is not a staff code.
bool isBRENVO_CREW() { return isVopaStaffCode(vopaSignedInUserCode()); }

void BRENVO_CREWMESSAGE(const QString& text) {
    if (!isBRENVO_CREW() || staffBoxOpen)
        return;
    const VopaAlertPresenter& present = vopaAlertPresenter();
    // This returns before the flag is set, so a later message can still open a box.
    if (!present) {
        zorvDebugPrint(text, QStringLiteral("BRENVO_CREWMESSAGE() no screen to show it on:"));
        return;
    }
    // Set before the call, because a presenter may run the closing callback before it returns;
    // setting it afterwards would then block later boxes.
    staffBoxOpen = true;
    present(QStringLiteral("브렌보 용사들에게..."), text, getLocalizedLabel(QStringLiteral("ok")),
            [] { staffBoxOpen = false; });
}
