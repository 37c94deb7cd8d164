/*
 * Lets a user set a new password after proving the address with a mailed code. requestCode fetches
 * the code through the base form's mailCode, typing re-runs refresh, and once the code checks out
 * the password box appears; confirm then sends the new password and closes the page when the user
 * accepts the success message. The shown state is derived in refresh from the field texts and the
 * shared regList, so code that changes either one must see that refresh runs afterwards.
 */
#include "views/mobile_main/view_vopa_account_password_reset.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_registration.h"
#include "models/model_result.h"
#include "simplelogin_service/vopa_account_rules.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/SocialLogin/vopa_account_page_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString label(const char* key) { return getLocalizedLabel(QString::fromLatin1(key)); }
} // namespace

PasswordReset::PasswordReset(const QString& email, QWidget* parent) : VopaMailedCodeForm(parent) {
    setObjectName(QStringLiteral("PasswordReset"));
    setAutoFillBackground(true);
    regList.clear(); // no code of an earlier page counts here
    // The whole page, its bar included, scrolls as one list.
    QVBoxLayout* col = vopaScrollingPageColumn(this);
    col->addWidget(new VopaAccountPageBar(label("password_change"), this));
    col->addWidget(new VopaFittedPicture(QStringLiteral(":/images/member_reg01.jpg"), 1.0, 0, this, 0.1, 79));
    QVBoxLayout* b = addFormBlock(col);
    QWidget* block = b->parentWidget();
    QPushButton* send = addEmailRow(b, label("email"));
    m_email->setPlaceholderText(label("enter_registered_email"));
    m_email->setText(email);
    QToolButton* clear = vopaFieldClearButton(m_email);
    m_status = new QLabel(block);
    m_status->setObjectName(QStringLiteral("reset_status"));
    m_status->setAlignment(Qt::AlignRight);
    m_status->setWordWrap(true);
    b->addWidget(m_status);
    m_code = vopaAccountField(QStringLiteral("code"), label("enter_reset_code"), block);
    m_code->setPlaceholderText(label("enter_reset_code_hint"));
    b->addWidget(m_code);
    QVBoxLayout* p = addPasswordFields(b, QStringLiteral("<b>") + label("rules") + QStringLiteral("</b> : <span style='color:#D32F2F'>") +
                                              label("rules_desc") + QStringLiteral("</span>"),
                                       label("enter_new_pw_check"));
    addMismatchLine(p);
    b->addSpacing(24);
    auto* tips = new QLabel(QStringLiteral("<b>") + label("help_privacy_tips") + QStringLiteral("</b><br>") + label("help_privacy_tips_desc"), block);
    tips->setObjectName(QStringLiteral("privacy_tips"));
    tips->setWordWrap(true);
    tips->setMinimumHeight(110);
    tips->setStyleSheet(QStringLiteral("background:#F3F5F8;border-radius:8px;padding:12px;font-size:11pt;"));
    b->addWidget(tips);
    b->addSpacing(24);
    m_confirm = vopaBlackButton(QStringLiteral("confirm"), label("ok"), block);
    b->addWidget(m_confirm);

    // Emptying the address drops the server's reply, unless the code still checks out, so the
    // status line does not speak of an address that is no longer there.
    connect(m_email, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        if (text.isEmpty() && !isCodeCheck())
            regList.clear();
        clear->setVisible(!text.isEmpty());
        refresh();
    });
    // The explicit refresh() is needed: clearing a code field that is already empty emits no
    // signal, and otherwise the signal comes before regList is emptied.
    connect(clear, &QToolButton::clicked, this, [this] {
        m_code->clear();
        regList.clear();
        refresh();
    });
    // The address was set before the handler above was connected, so the button's first visibility
    // is set here by hand.
    clear->setVisible(!email.isEmpty());
    for (QLineEdit* e : {m_code, m_pass1, m_pass2})
        connect(e, &QLineEdit::textChanged, this, &PasswordReset::refresh);
    // The coroutine runs on after the Task object is dropped; requestCode itself ignores presses
    // while a request is running.
    connect(send, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> t = requestCode();
        Q_UNUSED(t);
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> t = confirm();
        Q_UNUSED(t);
    });
    // Must stay last, because it reads and styles widgets created all through the constructor,
    // m_confirm included.
    refresh();
}

// The emptiness tests matter because isPassCheck() accepts two empty passwords. The password rule
// is not part of this, so the button can appear for a password that confirm() then turns down with
// a message.
bool PasswordReset::isValidation() const {
    return !m_email->text().isEmpty() && !m_code->text().isEmpty() && !m_pass1->text().isEmpty() && !m_pass2->text().isEmpty() &&
           isPassCheck() && isCodeCheck();
}

// The order of the cases decides the status: a confirmed code wins, then a reply for a well-formed
// address, otherwise the line is empty. In the second case an authkey of "0" gives the red
// not-registered text, and another value the gray notice that the code was sent.
void PasswordReset::refresh() {
    const bool checked = isCodeCheck();
    const QString email = m_email->text();
    if (checked) {
        m_status->setText(label("checked_reset_code"));
        m_status->setStyleSheet(QStringLiteral("color:gray;font-size:10pt;"));
    } else if (!email.isEmpty() && vopa_account_rules::isEmailAddress(email) && !regList.isEmpty()) {
        const bool unknown = regList.first().authkey == QLatin1String("0");
        m_status->setText(unknown ? QStringLiteral("입력하신 ") + email + QStringLiteral(" 은(는) 등록되지 않은 이메일입니다.") : label("sent_reset_code"));
        m_status->setStyleSheet(unknown ? QStringLiteral("color:#D32F2F;font-size:10pt;") : QStringLiteral("color:gray;font-size:10pt;"));
    } else {
        m_status->clear();
    }
    // The confirmed code in blue; any code typed set wide.
    vopaStyleCodeField(m_code, checked ? QColor(0x21, 0x96, 0xF3) : QColor(Qt::black), m_code->text().isEmpty() ? 0 : 24);
    m_confirm->setVisible(isValidation());
    // The password box follows the code check, so editing a confirmed code until it fails hides
    // the box again, though the typed passwords stay in their fields.
    refreshPasswordsAndSpinner(checked);
}

// Checks the address before sending, so a malformed one costs no request and leaves the previous
// reply in place.
QCoro::Task<void> PasswordReset::requestCode() {
    if (m_processing)
        co_return;
    const QString email = m_email->text();
    if (!vopa_account_rules::isEmailAddress(email)) {
        showVopaAlert(this, QString(), label("invalid_email_message"), {{label("ok"), {}}});
        co_return;
    }
    const QString failed = QString::fromUtf8("재설정 코드를 보내지 못했습니다.\n잠시 후 다시 시도해주세요.");
    // Chooses which HttpHelper request mailCode makes; the waiting, the spinner and the failure
    // alert stay the same whichever one is passed.
    const SendCode send = &HttpHelper::sendMailCheck;
    const bool sent = co_await mailCode(email, send, failed);
    // False can mean that the page was destroyed during the wait, so nothing of this object may be
    // used past this point.
    if (!sent)
        co_return;
    // first() is valid because mailCode returns true only with a non-empty list. An unregistered
    // address puts the cursor back in the address field, otherwise it moves to the code field.
    if (regList.first().authkey == QLatin1String("0"))
        m_email->setFocus();
    else
        m_code->setFocus();
}

// Validity is tested again here, not just through the button's visibility, and m_confirming keeps
// a second press from sending the password twice while a reply is pending.
QCoro::Task<void> PasswordReset::confirm() {
    if (m_confirming || !isValidation())
        co_return;
    const QString email = m_email->text();
    const QString password = m_pass1->text();
    // Tested before m_confirming is set, so this exit has no flag to reset and the user can
    // correct the password and press again.
    if (!vopa_account_rules::meetsPasswordRule(password)) {
        showVopaAlert(this, QString(), QStringLiteral("비밀번호가 규칙에 맞지 않습니다.\n") + label("rules_desc"), {{label("ok"), {}}});
        co_return;
    }
    QPointer<PasswordReset> self(this);
    m_confirming = true;
    resultList.clear();
    HttpHelper http;
    const QList<Result> reply = co_await http.passReset(email, password);
    // resultList is not used through the page, so it can be filled before the check that the page
    // still exists; m_confirming has to wait until after it.
    resultList = reply;
    if (!self)
        co_return;
    m_confirming = false;
    // An empty list means no result came back. It gets the same message as a refusal, and
    // returning here keeps first() below from running on an empty list.
    if (resultList.isEmpty()) {
        showVopaAlert(this, QString(), label("reset_pw_failed"), {{label("ok"), {}}});
        co_return;
    }
    if (resultList.first().resultcode == QLatin1String("0")) {
        // The page closes only when the user presses OK in the alert. It may be gone by then, so
        // the callback holds a guarded pointer instead of this.
        QPointer<PasswordReset> page(this);
        showVopaAlert(this, QString(), label("complete_reset_pw"), {{label("ok"), [page] {
                                                                         if (page)
                                                                             VopaAccountNavigator::instance().pop(page);
                                                                     }}});
    } else {
        showVopaAlert(this, QString(), label("reset_pw_failed"), {{label("ok"), {}}});
    }
}
