/*
 * Checks an eight-character invite code with the server and plays out the answer: a refusal
 * dialog, a link to another user, or a welcome that can sign the client in. The input widget only
 * reports its text and a press; vopaInviteJoin does the check and picks a branch by the reply's
 * result code. Dialogs and follow-up loads run as detached coroutines, so the join returns while
 * they are still open. The steps share the process-wide interface provider, so a user signed in by
 * the join is the one the welcome steps read later.
 */
#include "views/mobile_main/view_vopa_invite_join.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_group_sync.h"
#include "models/model_user_lists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroSignal>

using Json = nlohmann::ordered_json;

VopaInviteCodeField::VopaInviteCodeField(bool withLabel, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inviteCodeField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (withLabel) {
        auto* label = new QLabel(getLocalizedLabel(QStringLiteral("enter_invite_code")), this);
        label->setObjectName(QStringLiteral("inviteCodeLabel"));
        label->setFont(vopaFont(15, 600));
        column->addWidget(label);
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("inviteCodeInput"));
    m_input->setPlaceholderText(getLocalizedLabel(QStringLiteral("enter_invite_code_hint")));
    QFont big = vopaFont(30, 800);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 12.5);
    m_input->setFont(big);
    // The hint only steers an on-screen keyboard; hardware keys and pasted text can still put in
    // letters, and the length check counts those too.
    m_input->setInputMethodHints(Qt::ImhDigitsOnly);
    m_input->setFrame(false);
    m_input->setStyleSheet(withLabel ? QStringLiteral("QLineEdit{border:none;border-bottom:1px solid #dddddd;}"
                                                      "QLineEdit[text=\"\"]{color:#bdbdbd;}")
                                     : QStringLiteral("QLineEdit{border:none;border-bottom:1px solid #dddddd;}"));
    row->addWidget(m_input, 1);
    m_complete = new QPushButton(getLocalizedLabel(QStringLiteral("complete")), this);
    m_complete->setObjectName(QStringLiteral("inviteCodeComplete"));
    m_complete->setFlat(true);
    m_complete->setCursor(Qt::PointingHandCursor);
    m_complete->setFont(vopaFont(17, 700));
    row->addWidget(m_complete);
    column->addLayout(row);
    connect(m_input, &QLineEdit::textChanged, this, [this] { updateShade(); });
    // Enter and the button raise the same signal with no length test here; vopaInviteJoin turns a
    // code of the wrong length away.
    connect(m_input, &QLineEdit::returnPressed, this, &VopaInviteCodeField::completePressed);
    connect(m_complete, &QPushButton::clicked, this, &VopaInviteCodeField::completePressed);
    // A new, empty input emits no textChanged, so the first shade has to be set by hand.
    updateShade();
}

QString VopaInviteCodeField::text() const { return m_input->text(); }

bool VopaInviteCodeField::completeShadeDark() const { return vopaInviteCodeComplete(m_input->text()); }

// Both shades are black, at alpha 153 of 255 (60 %) for a complete code and 51 of 255 (20 %)
// otherwise.
void VopaInviteCodeField::updateShade() {
    m_complete->setStyleSheet(completeShadeDark() ? QStringLiteral("QPushButton{color:rgba(0,0,0,153);border:none;}")
                                                  : QStringLiteral("QPushButton{color:rgba(0,0,0,51);border:none;}"));
}

// Counts UTF-16 units without trimming: "1234 567" passes because its space is the eighth
// character, while "1234567" does not.
bool vopaInviteCodeComplete(const QString& text) { return text.size() == 8; }

QString vopaLinkedUserDialogText(VopaInviteJoinPage page, const QString& issuerName, const QString& groupName) {
    if (page == VopaInviteJoinPage::search)
        return issuerName + QStringLiteral(" 님과 연계사용자 등록을 마쳤어요.\n 이제, ") + groupName +
               QStringLiteral("로 이동하셔서 본인 프로필을 위로 올려보세요. ") + issuerName +
               QStringLiteral(" 님과 대화할 수 있어요!");
    return issuerName + QStringLiteral(" 님의 연계사용자로 등록했습니다.\n 이제, ") + groupName +
           QStringLiteral("로 이동해 본인 프로필을 위로 올려보세요. ") + issuerName + QStringLiteral(" 님과 대화할 수 있어요!");
}

QString vopaInviteWelcomeText(const QString& invitationName, const QString& groupName) {
    return invitationName + QStringLiteral(" 님 반갑습니다.\n이제 ") + groupName + QStringLiteral("의 '보파'이 열립니다.");
}

QString vopaUnregisteredCodeText() {
    return QStringLiteral("등록된 초대코드가 아니에요! 입력한 코드가 정확한지 확인보세요!");
}

QString vopaOwnCodeText() {
    return QStringLiteral("본인이 발행한 초대코드는 사용할 수 없습니다.\n참고: 발행된 초대코느는 아직 유효합니다.");
}

namespace {

// A missing current user reads as "0", the code the callers compare with for the signed-out state,
// so they need no null test.
QString signedInCode(const VOPA_INTERFACE_PROVIDER& c) { return c.currentUser ? c.currentUser->userCode : QStringLiteral("0"); }

// The parameters are taken by value because the coroutine is detached and goes on after its
// caller's arguments are gone.
QCoro::Task<void> alertThen(QPointer<QWidget> context, QString title, QString text, std::function<void()> closed) {
    const QStringList actions{getLocalizedLabel(QStringLiteral("ok"))};
    co_await vopaShowAlert(context, title, text, actions);
    if (closed)
        closed();
}

// Shows an alert without waiting for it; `closed` runs when it has gone.
void showAndThen(QPointer<QWidget> context, QString title, QString text, std::function<void()> closed) {
    vopaSignalDetach(alertThen(std::move(context), std::move(title), std::move(text), std::move(closed)),
                     "invite join dialog", zorvDebugPrint);
}

// The welcome button's steps: the groups again, the start-up load and, for a real user, the signal.
QCoro::Task<void> welcomeSteps(VOPA_SOCKETSERVICE_PROVIDER* service) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // The code is read when the button is pressed, not when the invite was checked: after
    // signInAsMember it is the new member's, so the groups fetched are that member's.
    const QList<GroupMain> groups = co_await getGroup(signedInCode(c));
    co_await c.set_UserGroups_And_Update_UserPool(groups, false, true);
    const UserPtr user = co_await c.loadAppInitData(QStringLiteral("SearchVopaScreen.inviteCode"));
    if (user && !user->userCode.isEmpty() && user->userCode != QLatin1String("0"))
        co_await vopaSendSignInByCodeSignal(service, user);
}

QCoro::Task<void> welcomeThenClose(QPointer<VopaAlertDialog> dialog, VOPA_SOCKETSERVICE_PROVIDER* service) {
    // The dialog's button works only once, so an exception that skipped the closing below would
    // leave the user with a button that does nothing.
    try {
        co_await welcomeSteps(service);
    } catch (const std::exception& e) {
        zorvDebugPrint(QString::fromUtf8(e.what()), QStringLiteral("invite welcome steps failed:"));
    }
    // The dialog may have been destroyed during the loads. If it is still there, done() emits the
    // finished signal that showWelcome waits for.
    if (dialog)
        dialog->done(0);
}

// The welcome alert: its button closes it only after the steps are done.
QCoro::Task<void> showWelcome(QPointer<QWidget> context, QString text, VOPA_SOCKETSERVICE_PROVIDER* service,
                              std::function<void()> closed) {
    QWidget* parent = context ? context->window() : nullptr;
    const QStringList actions{getLocalizedLabel(QStringLiteral("ok"))};
    QPointer<VopaAlertDialog> dialog = new VopaAlertDialog(QString(), text, actions, parent);
    dialog->setObjectName(QStringLiteral("inviteWelcomeDialog"));
    QPushButton* ok = dialog->actionButtons().value(0);
    // Cuts whatever the dialog has tied to its own button, so that a press starts the steps below
    // instead of closing at once.
    QObject::disconnect(ok, &QPushButton::clicked, dialog, nullptr);
    // The flag is shared by pointer because the lambda holds its captures as constants. It is
    // never reset: the first press runs the steps, and later ones are ignored while they load.
    auto running = std::make_shared<bool>(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, service, running] {
        if (*running)
            return;
        *running = true;
        vopaSignalDetach(welcomeThenClose(dialog, service), "invite welcome steps", zorvDebugPrint);
    });
    dialog->open();
    // Waiting for finished on a dialog that did not come up would suspend this coroutine for good,
    // and `closed` would never run.
    if (dialog && dialog->isVisible())
        co_await qCoro(dialog.data(), &QDialog::finished);
    // The resume may happen while the dialog is still emitting finished, so its deletion is left
    // to the event loop.
    if (dialog)
        dialog->deleteLater();
    if (closed)
        closed();
}

// Signed out and the code names a member: the client signs in as that member.
QCoro::Task<void> signInAsMember(const InviteCode& record) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    c.setIsLoginState(true);
    VOPA_LOGIN_INTERFACE.setIsLoginState2(true);
    const QString placeholderGroup = c.currentUser ? c.currentUser->groupCode : QStringLiteral("0");
    const UserList found = co_await getUserListByGroupCode(placeholderGroup, record.usercode, true);
    if (found.isEmpty() || !found.first())
        co_return;
    const UserPtr user = found.first();
    c.currentUser = user;
    vopaSignalDetach(saveFMCToken(user->userCode, c.deviceUuid), "invite join saveFMCToken", zorvDebugPrint);
    VopaDbRow row = VopaDbRow::object();
    row["usercode"] = user->userCode.toStdString();
    // With indent -1 the JSON is one compact line, and with the last argument false a Korean name
    // stays UTF-8 instead of becoming escape sequences.
    row["data"] = user->toJson().dump(-1, ' ', false);
    if (c.databaseHelper)
        c.databaseHelper->insert(QStringLiteral("vopa_user"), QStringLiteral("usercode"), row);
    userList.clear();
    userList.append(user);
}

// Runs detached, so the group comes by value, while the current user is read from the provider
// when each step starts.
QCoro::Task<void> refreshAfterLink(GroupMain group) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    co_await c.updateLoginUserInfo(group, c.currentUser, true);
    co_await saveFMCToken(signedInCode(c), c.deviceUuid);
}

} // namespace

// The first record of the reply decides alone: "3" is the asker's own code, "2" a link to the
// issuer, "1" an unregistered code and "0" a welcome. Other kinds give an empty string.
QCoro::Task<QString> vopaInviteJoin(VopaInviteJoinHooks hooks, QString code) {
    if (!vopaInviteCodeComplete(code))
        co_return QString();
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Emptied before the request, so that an answer to an earlier code is not left in the shared
    // list while this check runs or if it throws.
    inviteCodeList.clear();
    const QString me = signedInCode(c);
    const HttpHelper http;
    // Signed out, the check goes without a user code.
    QString asker = me;
    if (asker == QLatin1String("0"))
        asker.clear();
    const QList<InviteCode> reply = co_await http.ckInviteCode(asker, code);
    inviteCodeList = reply;
    const bool infoPage = hooks.page == VopaInviteJoinPage::userInformation;
    // The reload comes before the kinds are told apart, so it also runs for an empty or refused
    // reply.
    if (infoPage && hooks.update)
        co_await hooks.update();
    if (inviteCodeList.isEmpty())
        co_return QString();
    const InviteCode record = inviteCodeList.first();
    const QString kind = record.resultcode;
    if (kind == QLatin1String("3")) {
        // The search page shows nothing for an own code and reports it as not handled.
        if (!infoPage)
            co_return QString();
        showAndThen(hooks.context, QString(), vopaOwnCodeText(), {});
        co_return kind;
    }
    if (kind == QLatin1String("2")) {
        const UserList issuer = co_await c.checkAndSetupUserPool(record.groupcode, record.invitercode);
        const QList<GroupMain> mine = c.getUserGroup(record.groupcode);
        // The refresh starts before the issuer is tested, so a missing issuer record costs the
        // dialog but not the refresh.
        if (!mine.isEmpty())
            vopaSignalDetach(refreshAfterLink(mine.first()), "invite join relation refresh", zorvDebugPrint);
        if (issuer.isEmpty() || !issuer.first())
            co_return kind;
        const QString name = getUserNameFromInfomation(*issuer.first());
        // The user information page passes an empty function and stays open; the search page
        // closes once the dialog has gone.
        showAndThen(hooks.context, QString(), vopaLinkedUserDialogText(hooks.page, name, record.groupname),
                    infoPage ? std::function<void()>() : hooks.closeScreen);
        co_return kind;
    }
    if (kind == QLatin1String("1")) {
        showAndThen(hooks.context, getLocalizedLabel(QStringLiteral("caution_wait_label")), vopaUnregisteredCodeText(), {});
        co_return kind;
    }
    if (kind == QLatin1String("0")) {
        // Awaited, so the new current user is in place before the welcome button can be pressed.
        // The code is asked for again because `me` dates from before the waits.
        if (signedInCode(c) == QLatin1String("0") && record.usercode != QLatin1String("0"))
            co_await signInAsMember(record);
        vopaSignalDetach(showWelcome(hooks.context, vopaInviteWelcomeText(record.invitationname, record.groupname),
                                     hooks.service, infoPage ? std::function<void()>() : hooks.closeScreen),
                         "invite join welcome", zorvDebugPrint);
        co_return kind;
    }
    co_return QString();
}

QCoro::Task<void> vopaSendSignInByCodeSignal(VOPA_SOCKETSERVICE_PROVIDER* service, UserPtr user) {
    if (!service || !user)
        co_return;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    Json record = Json::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = c.buildNumber;
    record["description"] = "";
    // A device without a uuid sends an empty string, so the field is a string in both cases.
    record["uuid"] = c.deviceUuid ? Json(c.deviceUuid->toStdString()) : Json("");
    record["usercode"] = user->userCode.toStdString();
    record["username"] = user->userName.toStdString();
    record["groupcode"] = "";
    record["roomcode"] = "";
    record["msgcode"] = "";
    record["state"] = "online";
    // The record has to be in the service before the send, which is given only a label. Nothing
    // here puts the earlier record back.
    service->setClientStateRecord(record);
    vopaSignalDetach(service->sendInitialSignalToServer(QStringLiteral("LOGIN_BY_INVITECODE.loadAppInitData()")),
                     "invite join sign-in signal", zorvDebugPrint);
    co_return;
}
