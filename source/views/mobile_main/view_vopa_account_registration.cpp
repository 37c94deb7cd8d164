/*
 * Builds the page that registers an e-mail account, or changes the address and password of the
 * account already signed in. Each edit of a field ends in refresh, which shows the complete button
 * only while the passwords and the mailed code both check out. requestCode mails the code and
 * reads the answer from regList; complete sends address, password and user code, then offers the
 * login page. Both are coroutines, so the user can leave the page while a request is still
 * running.
 */
#include "views/mobile_main/view_vopa_account_registration.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_registration.h"
#include "models/model_result.h"
#include "simplelogin_service/vopa_account_rules.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/SocialLogin/vopa_account_page_bar.h"
#include "views/mobile_main/view_vopa_account_login.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// "hello." spans rows 55 to 172 of the 256 rows of the banner picture.
constexpr double kHelloTextRow = 113.5 / 256;
QString label(const char* key) { return getLocalizedLabel(QString::fromLatin1(key)); }
// Empty both when nobody is signed in and when the signed-in user has no address; callers treat
// the two alike.
QString signedInEmail() {
    const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    return c.currentUser ? c.currentUser->email : QString();
}
void alert(QWidget* parent, const QString& text, std::function<void()> then = {}) {
    showVopaAlert(parent, QString(), text, {{label("ok"), std::move(then)}});
}
} // namespace

VopaMemberRegistrationPage::VopaMemberRegistrationPage(QWidget* parent) : VopaMailedCodeForm(parent) {
    setObjectName(QStringLiteral("VopaMemberRegistrationPage"));
    setAutoFillBackground(true);
    // Fixed for the life of the page. It picks the closing message in complete and also asks for
    // the login state, while hasEmail looks at the address alone and picks the title and the field
    // caption.
    m_newAccount = !(VOPA_INTERFACE_INSTANCE.isLoginState && !signedInEmail().isEmpty());
    const bool hasEmail = !signedInEmail().isEmpty();
    // The whole page, its bar included, scrolls as one list.
    QVBoxLayout* col = vopaScrollingPageColumn(this);
    col->addWidget(new VopaAccountPageBar(hasEmail ? label("account_register_view_title_edit") : label("account_register_view_title"), this));
    auto* banner = new VopaFittedPicture(QStringLiteral(":/hello_brenvo_gradation_white.png"), 1.0, 0, this, 1.0, 128);
    banner->setObjectName(QStringLiteral("helloBanner"));
    // The greeting's letters sit a little above the picture's middle; a wide window cuts the
    // picture around them.
    banner->setFocusRow(kHelloTextRow);
    col->addWidget(banner);
    QVBoxLayout* b = addFormBlock(col);
    QPushButton* send = addEmailRow(b, hasEmail ? label("new_email_input") : label("email_input"));
    m_code = vopaAccountField(QStringLiteral("code"), label("enter_authentication_code"), b->parentWidget());
    b->addWidget(m_code);
    addPasswordFields(b, QStringLiteral("<b>규칙</b> : <span style='color:#D32F2F'>길이 8~32자 (영문+숫자+특수문자)포함</span>"),
                      QStringLiteral("비밀번호 확인"));
    addMismatchLine(b);
    b->addSpacing(40);
    m_complete = vopaBlackButton(QStringLiteral("complete"), label("complete"), b->parentWidget());
    b->addWidget(m_complete);

    // Connected only after the fields and m_complete exist, because refresh dereferences the
    // button on the first edit.
    connect(m_email, &QLineEdit::textChanged, this, &VopaMemberRegistrationPage::refresh);
    connect(m_code, &QLineEdit::textChanged, this, [this] {
        m_codeConfirmed = isCodeCheck();
        refresh();
    });
    connect(m_pass1, &QLineEdit::textChanged, this, &VopaMemberRegistrationPage::refresh);
    connect(m_pass2, &QLineEdit::textChanged, this, &VopaMemberRegistrationPage::refresh);
    connect(send, &QPushButton::clicked, this, [this] {
        // A QCoro task starts at once and runs on after its Task object is dropped, so the click
        // handler need not keep it.
        QCoro::Task<void> t = requestCode();
        Q_UNUSED(t);
    });
    connect(m_complete, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> t = complete();
        Q_UNUSED(t);
    });
    refresh();
}

// isValidation tests passwords and code afresh each time, while m_codeConfirmed changes only when
// the code field is edited. It starts false, so the first call hides the button.
void VopaMemberRegistrationPage::refresh() {
    m_complete->setVisible(isValidation() && m_codeConfirmed);
    refreshPasswordsAndSpinner(m_codeConfirmed);
}

QCoro::Task<void> VopaMemberRegistrationPage::requestCode() {
    const QString email = m_email->text();
    const QString current = signedInEmail();
    // Tested before m_processing, so this message appears even while a mail request is running.
    // The comparison is exact, including letter case.
    if (!current.isEmpty() && current == email) {
        alert(this, QStringLiteral("입력된 이메일이 현재 사용 중인 주소와 같습니다.\n변경할 새 이메일 주소를 입력해주세요."));
        co_return;
    }
    if (m_processing || email.isEmpty())
        co_return;
    if (!vopa_account_rules::isEmailAddress(email)) {
        alert(this, QStringLiteral("이메일 형식에 맞지 않습니다."));
        co_return;
    }
    const QString failed = QString::fromUtf8("인증코드를 보내지 못했습니다.\n잠시 후 다시 시도해주세요.");
    const SendCode send = &HttpHelper::sendMail;
    // Everything below relies on true meaning that the page still exists and regList holds at
    // least one entry, since first() needs a non-empty list.
    const bool sent = co_await mailCode(email, send, failed);
    if (!sent)
        co_return;
    const Registration first = regList.first();
    zorvDebugPrint(QStringLiteral("sendmail result %1 mail %2").arg(first.result ? "true" : "false", first.mail));
    if (first.result) {
        alert(this, QStringLiteral("인증코드가 발송되었습니다. 이메일 '") + first.mail + QStringLiteral("' 을 확인해주세요."));
        m_code->setFocus();
    } else {
        alert(this, QStringLiteral("인증코드 발송을 실패했습니다.\n입력된 이메일을 다시 확인해주세요."));
    }
}

QCoro::Task<void> VopaMemberRegistrationPage::complete() {
    if (m_completing)
        co_return;
    const QString email = m_email->text();
    const QString password = m_pass1->text();
    // Checked before m_completing is set, so a refused password leaves the page ready for another
    // try.
    if (!vopa_account_rules::meetsPasswordRule(password)) {
        alert(this, QStringLiteral("비밀번호가 규칙에 맞지 않습니다.\n길이 8~32자 (영문+숫자+특수문자)포함"));
        co_return;
    }
    QPointer<VopaMemberRegistrationPage> self(this);
    m_completing = true;
    const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Without a current user the request carries "0" as the user code.
    const QString usercode = c.currentUser ? c.currentUser->userCode : QStringLiteral("0");
    resultList.clear();
    HttpHelper http;
    const QList<Result> reply = co_await http.regUser(email, password, usercode);
    resultList = reply;
    // The page may have been destroyed during the wait; m_completing and the alerts may be touched
    // only if it is still there.
    if (!self)
        co_return;
    m_completing = false;
    if (resultList.isEmpty()) {
        alert(this, QStringLiteral("계정 등록 요청에 실패했습니다.\n잠시 후 다시 시도해주세요."));
        co_return;
    }
    if (resultList.first().resultcode == QLatin1String("1")) {
        alert(this, QStringLiteral("이미 등록된 계정 이메일입니다."));
        co_return;
    }
    // The address is captured by value because this coroutine has ended by the time ok is pressed.
    alert(this,
          m_newAccount ? QStringLiteral("계정 등록이 완료되었습니다.\n등록된 계정으로 로그인을 진행해 주세요.")
                       : QStringLiteral("계정 변경을 완료하였습니다.\n변경된 계정으로 다시 로그인을 진행해 주세요."),
          [email] { VopaAccountNavigator::instance().push(new ZorvLoginScreen(email)); });
}
