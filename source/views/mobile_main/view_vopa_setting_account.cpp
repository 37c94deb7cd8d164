/*
 * Builds the account page, which offers registration, sign-in, sign-out or withdrawal depending on
 * the state of the current user. The constructor sets up a fixed frame, and rebuild() fills m_body
 * from the process-wide interface provider, so a changed account shows only after another
 * rebuild(). logout() and withdraw() are coroutines that change that shared state and then
 * rebuild, and m_busy keeps the two from overlapping. The page can be closed while they wait, so
 * they hold a QPointer and test it before touching members again. On the page itself, withdrawal
 * starts from the alert in confirmWithdrawal().
 */
#include "views/mobile_main/view_vopa_setting_account.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_result.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "views/SocialLogin/WelcomeUserScreen.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/SocialLogin/vopa_account_page_bar.h"
#include "views/SocialLogin/widgets/SocialLoginButtons.h"
#include "views/mobile_main/view_vopa_account_login.h"
#include "views/mobile_main/view_vopa_account_password_reset.h"
#include "views/mobile_main/view_vopa_account_registration.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString label(const char* key) { return getLocalizedLabel(QString::fromLatin1(key)); }

// `name` is the root of the object names: "email_row" gives "email_row_icon", "email_row_caption"
// and "email_row_text", so it has to be unique on the page. The caller creates the button and
// connects it; the row takes it over as a child and deletes it with itself.
QWidget* accountRow(const QString& name, const QString& icon, const QString& caption, const QString& text, QPushButton* button, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* l = new QHBoxLayout(row);
    QWidget* i = vopaSvgIconWidget(icon, QColor::fromRgba(0xFF333333), QSize(22, 22), name + QStringLiteral("_icon"), row);
    l->addWidget(i);
    l->addSpacing(6);
    auto* col = new QVBoxLayout;
    // An empty caption leaves its label out, so no blank line stands above the text.
    if (!caption.isEmpty()) {
        auto* c = new QLabel(caption, row);
        c->setObjectName(name + QStringLiteral("_caption"));
        c->setStyleSheet(QStringLiteral("color:gray;font-size:10pt;"));
        col->addWidget(c);
    }
    auto* t = new QLabel(text, row);
    t->setObjectName(name + QStringLiteral("_text"));
    t->setStyleSheet(QStringLiteral("font-size:13pt;"));
    col->addWidget(t);
    l->addLayout(col, 1);
    button->setParent(row);
    l->addWidget(button);
    // The selector names this one widget, which keeps the border off the labels and the button
    // inside the row.
    row->setStyleSheet(QStringLiteral("QWidget#%1{border-bottom:1px solid #DDD;}").arg(name));
    return row;
}
} // namespace

AccountSetup_Page::AccountSetup_Page(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AccountSetup_Page"));
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // The bar's callback tests a guarded pointer, so a call that arrives after the page is deleted
    // does nothing.
    QPointer<AccountSetup_Page> self(this);
    col->addWidget(new VopaAccountPageBar(label("account_information"), this, [self] {
        if (!self)
            return;
        // With a login the page is simply popped. Without one, as after a sign-out made on this
        // page, the way out leads to the group list instead of the page underneath.
        if (VOPA_INTERFACE_INSTANCE.isLoginState)
            VopaAccountNavigator::instance().pop(self);
        else
            VopaAccountNavigator::instance().showGroupList();
    }));
    // The body is separate from the page bar so that rebuild() can empty it without touching the
    // bar.
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    col->addWidget(m_body, 1);
    rebuild();
    coverWithProcessingView(this);
}

// Discards the content of the body and builds it again from the provider's present state; m_body
// and m_bodyLayout themselves stay. It runs in the constructor and after a completed sign-out or
// withdrawal.
void AccountSetup_Page::rebuild() {
    // The rows' widgets belong to the body, not to the nested layouts that place them: every
    // level is emptied, or a signed-in user's buttons outlive the rows that showed them.
    QList<QLayout*> layouts{m_bodyLayout};
    // Layouts wait in a work list instead of a recursion. The row with the withdrawal and logout
    // buttons, for example, is queued while the body layout is emptied, then taken in a later
    // turn, stripped of its two buttons and deleted. Layouts inside a child widget are not
    // visited, as they go with that widget.
    while (!layouts.isEmpty()) {
        QLayout* layout = layouts.takeLast();
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                // Deletion is deferred because this can run under the click of one of these very
                // buttons. Hiding takes the old widget off the screen at once, before the event
                // loop gets to delete it.
                w->hide();
                w->deleteLater();
            }
            // For a nested layout the item and the layout are the same object, so deleting the
            // item at this point would free a layout that is still queued.
            if (QLayout* nested = item->layout()) {
                layouts.append(nested);
                continue; // deleted once emptied
            }
            // takeAt() hands over ownership of the item. Deleting a widget's item does not delete
            // the widget, which is why that was scheduled separately.
            delete item;
        }
        if (layout != m_bodyLayout)
            delete layout;
    }
    const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // A missing current user is read as a default-constructed User, so the code below needs no
    // null checks.
    const User user = c.currentUser ? *c.currentUser : User{};
    const bool noAccount = user.userCode == QLatin1String("0");
    // An account without e-mail counts as unregistered but not as noAccount. With userCode "17"
    // and an empty e-mail, the e-mail row offers registration, the password row and the login
    // panel are left out, and the withdrawal and logout buttons still appear.
    const bool unregistered = noAccount || user.email.isEmpty();
    auto* heading = new QLabel(label("base_information"), m_body);
    heading->setStyleSheet(QStringLiteral("font-weight:bold;font-size:14pt;margin-left:24px;"));
    m_bodyLayout->addWidget(heading);

    auto* emailButton = vopaTextLink(QStringLiteral("email_button"), unregistered ? label("register_label") : label("change_label"), m_body);
    // A provider "abc" puts a caption ending in "(ABC)" above the e-mail; an empty one gives no
    // caption.
    const QString provider = c.accountUser.provider;
    m_bodyLayout->addWidget(accountRow(QStringLiteral("email_row"), QStringLiteral(":/icons/mail.svg"),
                                       provider.isEmpty() ? QString() : QStringLiteral("계정 공급자(") + provider.toUpper() + QStringLiteral(")"),
                                       unregistered ? label("email_unregistered") : user.email, emailButton, m_body));
    connect(emailButton, &QPushButton::clicked, this, [] { VopaAccountNavigator::instance().push(new VopaMemberRegistrationPage); });
    if (!user.email.isEmpty()) {
        // The e-mail is known to be non-empty here, so the register label can only come from
        // userCode "0".
        auto* pwButton = vopaTextLink(QStringLiteral("password_button"), unregistered ? label("register_label") : label("change_label"), m_body);
        // A hasPassword that holds no value is shown as no password registered.
        m_bodyLayout->addWidget(accountRow(QStringLiteral("password_row"), QStringLiteral(":/icons/key.svg"), QString(),
                                           c.accountUser.hasPassword.value_or(false) ? label("password_registered") : label("password_unregistered"),
                                           pwButton, m_body));
        // Copied for the lambda, because the click comes long after this function and its local
        // user are gone.
        const QString email = user.email;
        connect(pwButton, &QPushButton::clicked, this, [email] { VopaAccountNavigator::instance().push(new PasswordReset(email)); });
    }
    if (noAccount) {
        QWidget* panel = nullptr;
        QVBoxLayout* pcol = vopaHelloGuidePanel(QStringLiteral("login_guide_panel"), m_body, &panel);
        // The Korean guide sets the two button names apart; other languages have one label for it.
        const QString medium = QStringLiteral("<span style=\"font-weight:500\">%1</span>");
        // The label renders rich text, so the translated prompt is escaped to show characters such
        // as "<" and "&" as written, while the Korean text brings its own span markup.
        const QString guideText = currentLangCode() == QLatin1String("ko")
                                      ? QStringLiteral("등록된 계정이 있으시면 ") + medium.arg(label("login")) +
                                            QStringLiteral("을 계정 등록을 원하시면 아래 ") + medium.arg(QStringLiteral("계정 등록 ")) +
                                            QStringLiteral("버튼을 이용해주세요.")
                                      : label("account_registration_prompt").toHtmlEscaped();
        auto* guide = new QLabel(guideText, panel);
        guide->setObjectName(QStringLiteral("login_guide"));
        guide->setTextFormat(Qt::RichText);
        guide->setStyleSheet(QStringLiteral("font-size:12pt;color:#333;"));
        guide->setWordWrap(true);
        pcol->addWidget(guide);
        auto* links = new QHBoxLayout;
        links->addStretch(1);
        auto* login = vopaTextLink(QStringLiteral("login"), label("login"), panel);
        auto* signUp = vopaTextLink(QStringLiteral("sign_up"), label("sign_up"), panel);
        links->addWidget(login);
        links->addWidget(signUp);
        pcol->addLayout(links);
        m_bodyLayout->addWidget(panel);
        // The login page does not open while a sign-out or withdrawal is still running.
        connect(login, &QPushButton::clicked, this, [this] {
            if (!m_busy)
                VopaAccountNavigator::instance().push(new ZorvLoginScreen(QString()));
        });
        connect(signUp, &QPushButton::clicked, this, [] { VopaAccountNavigator::instance().push(new VopaMemberRegistrationPage); });
        m_bodyLayout->addWidget(new SocialLoginButtons({}, true, m_body));
    }
    m_bodyLayout->addStretch(1);
    if (!noAccount) {
        auto* row = new QHBoxLayout;
        auto* withdraw = vopaTextLink(QStringLiteral("account_deletion"), label("account_deletion"), m_body);
        auto* logoutButton = vopaTextLink(QStringLiteral("logout"), label("logout"), m_body);
        row->addWidget(withdraw);
        row->addStretch(1);
        row->addWidget(logoutButton);
        m_bodyLayout->addLayout(row);
        connect(withdraw, &QPushButton::clicked, this, &AccountSetup_Page::confirmWithdrawal);
        // A QCoro task starts when it is called and goes on after its handle is dropped, so the
        // slot returns at the first suspension and the sign-out continues by itself.
        connect(logoutButton, &QPushButton::clicked, this, [this] {
            QCoro::Task<void> t = logout();
            Q_UNUSED(t);
        });
    }
    m_bodyLayout->addSpacing(50);
}

void AccountSetup_Page::showMessage(const QString& text) {
    m_lastMessage = text;
    showVopaSnackMessage(this, text);
}

// Signs out on this device and rebuilds the page. A user with neither e-mail nor provider gets an
// alert instead and nothing is changed; both are trimmed, so an e-mail of only spaces counts as
// empty.
QCoro::Task<void> AccountSetup_Page::logout() {
    if (m_busy)
        co_return;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    const User user = c.currentUser ? *c.currentUser : User{};
    if (user.email.trimmed().isEmpty() && user.provider.trimmed().isEmpty()) {
        showVopaAlert(this, label("caution_wait_label"),
                      QStringLiteral("등록된 계정이 없어. 로그아웃을 할 수 없어요.\n앱을 지우시면 더이상 이용할 수 없고 이용 중인 정보는 다시 "
                                     "연결 할 수 없습니다.\n\n계정 등록을 하시면 앱 재설치 후에도 언제든 다시 이용할 수 있습니다."),
                      {{label("ok"), {}}});
        co_return;
    }
    QPointer<AccountSetup_Page> self(this);
    // Set before the first wait, so that a second click during the suspension ends at the check
    // above.
    m_busy = true;
    HttpHelper http;
    co_await http.removeToken();
    c.setIsLoginState(false);
    co_await simplelogin_process_module::flushLocalData(simplelogin_process_module::FlushKind::SignOut);
    setVopaPreferBool(QStringLiteral("use_now_no_account"), QString(), QString(), false);
    VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
    // The steps up to here work on process-wide objects and run to the end even if the page was
    // closed meanwhile. Only what follows needs the page.
    if (!self)
        co_return;
    m_busy = false;
    rebuild();
}

// Asks before withdrawing. The kind of account picks the wording here and is passed on, so that
// the result message matches the question.
void AccountSetup_Page::confirmWithdrawal() {
    const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    if (!c.currentUser || c.currentUser->userCode == QLatin1String("0"))
        return;
    const bool emailAccount = c.currentUser && !c.currentUser->email.trimmed().isEmpty();
    QPointer<AccountSetup_Page> self(this);
    // Runs when the user agrees, by which time the page may have been deleted.
    auto run = [self, emailAccount] {
        if (!self)
            return;
        QCoro::Task<void> t = self->withdraw(emailAccount);
        Q_UNUSED(t);
    };
    if (emailAccount)
        showVopaAlert(this, label("caution_wait_label"), QStringLiteral("회원 탈퇴를 진행하시겠습니까?\n 회원 탈퇴 시 연결된 모든 보파이 닫힙니다"),
                      {{label("no"), {}}, {label("yes"), run}});
    else
        showVopaAlert(this, label("caution_wait_label"),
                      QStringLiteral("회원탈퇴를 하시겠어요?\n 확인을 누르시면 연결된 계정 정보는 삭제되고 모든 보파이 닫힙니다."),
                      {{label("cancel"), {}}, {label("ok"), run}});
}

// Asks the server to delete the account, and clears the login state and local data only on a
// confirmed reply. `emailAccount` affects just the messages; the request takes its e-mail and code
// from the current user.
QCoro::Task<void> AccountSetup_Page::withdraw(bool emailAccount) {
    if (m_busy)
        co_return;
    // "0" is no account: there is nothing on the server to withdraw.
    if (!VOPA_INTERFACE_INSTANCE.currentUser || VOPA_INTERFACE_INSTANCE.currentUser->userCode == QLatin1String("0"))
        co_return;
    QPointer<AccountSetup_Page> self(this);
    m_busy = true;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    const User user = c.currentUser ? *c.currentUser : User{};
    HttpHelper http;
    co_await http.removeToken();
    // This list lives outside the class, so results of an earlier request are dropped before the
    // wait and cannot be read as the answer to this one.
    resultList.clear();
    const QList<Result> reply = co_await http.delUser(user.email, user.userCode);
    resultList = reply;
    // Success is a first result with code "0". An empty reply counts as failure, and it is tested
    // first because first() requires a non-empty list.
    const bool confirmed = !resultList.isEmpty() && resultList.first().resultcode == QLatin1String("0");
    if (!confirmed) {
        // The server keeps the account, so the local data stay as they are.
        if (self) {
            // Released so that the user can try again, as the message suggests.
            m_busy = false;
            showMessage(emailAccount ? QStringLiteral("회원 탈퇴 작업에 실패하였습니다.\n 재시도 하시기 바랍니다.")
                                     : QStringLiteral("회원탈퇴 작업이 실패했어요. 잠시 후 다시 시도해주세요."));
        }
        co_return;
    }
    c.setIsLoginState(false);
    co_await simplelogin_process_module::flushLocalData(simplelogin_process_module::FlushKind::SignOut);
    c.accountUser = simplelogin_process_module::placeholderUser(true);
    // A new object replaces the pointer instead of overwriting the user, so code that still holds
    // the old pointer keeps an unchanged user.
    c.currentUser = std::make_shared<User>(simplelogin_process_module::placeholderUser(true));
    setVopaPreferBool(QStringLiteral("use_now_no_account"), QString(), QString(), false);
    VOPA_LOGIN_INTERFACE.setIsLoginState2(false);
    if (!self)
        co_return;
    m_busy = false;
    // The provider already holds the placeholder user, which is what the rebuilt page reads.
    rebuild();
    showMessage(emailAccount ? QStringLiteral("회원 탈퇴 작업을 완료하였습니다.\n 연결된 모든 보파을 닫았습니다.")
                             : QStringLiteral("회원탈퇴를 마쳤습니다.\n연결된 모든 보파을 닫았습니다. 이용해 주셔서 감사합니다. 안녕~."));
}
