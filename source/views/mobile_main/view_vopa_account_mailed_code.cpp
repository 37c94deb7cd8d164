/*
 * Supplies the form parts, the code request and the checks for pages that mail a code and then
 * take a new password. A page calls the add functions in order from its constructor, creates
 * m_code itself, and implements refresh(), which ends in refreshPasswordsAndSpinner. mailCode
 * calls that same refresh() when a request starts and ends. The server's reply is kept in regList,
 * which is shared beyond this object, so a page must clear it before relying on it.
 */
#include "views/mobile_main/view_vopa_account_mailed_code.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_registration.h"
#include "simplelogin_service/vopa_account_rules.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/SocialLogin/vopa_account_page_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

VopaMailedCodeForm::VopaMailedCodeForm(QWidget* parent) : QWidget(parent) {}

// Two empty fields also match, so a caller that needs a password has to test for empty text
// itself.
bool VopaMailedCodeForm::isPassCheck() const { return m_pass1->text() == m_pass2->text(); }

// Judged anew at each call from the current texts, so no stored verdict can go stale when the
// address or the code is edited. m_code must exist before the first call.
bool VopaMailedCodeForm::isCodeCheck() const {
    return vopa_account_rules::isCodeCheck(regList, m_email->text(), m_requested, m_code->text());
}

// The 1:6:1 stretches aim at three quarters of the row, about 300 of 400 units, until the 560
// limit holds. The spinner is put in no layout, so its geometry is set by hand on refresh.
QVBoxLayout* VopaMailedCodeForm::addFormBlock(QVBoxLayout* pageColumn) {
    auto* block = new QWidget(this);
    block->setMaximumWidth(560);
    auto* column = new QVBoxLayout(block);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(block, 6);
    centre->addStretch(1);
    pageColumn->addSpacing(24);
    pageColumn->addLayout(centre);
    pageColumn->addStretch(1);
    m_spinner = whileProcessing(true, this);
    m_spinner->hide();
    return column;
}

// The link is returned unconnected; the page decides which request it starts.
QPushButton* VopaMailedCodeForm::addEmailRow(QVBoxLayout* block, const QString& emailLabel) {
    QWidget* parent = block->parentWidget();
    auto* row = new QHBoxLayout;
    m_email = vopaAccountField(QStringLiteral("email"), emailLabel, parent);
    row->addWidget(m_email, 1);
    QPushButton* send = vopaTextLink(QStringLiteral("send_code"), getLocalizedLabel(QStringLiteral("send_code")), parent);
    row->addWidget(send);
    block->addLayout(row);
    return send;
}

// The fields and the rule share one box, so a single setVisible hides them all, along with
// anything the page adds to the returned column.
QVBoxLayout* VopaMailedCodeForm::addPasswordFields(QVBoxLayout* block, const QString& ruleText, const QString& secondLabel) {
    m_passwords = new QWidget(block->parentWidget());
    auto* column = new QVBoxLayout(m_passwords);
    column->setContentsMargins(0, 0, 0, 0);
    m_pass1 = vopaAccountField(QStringLiteral("password"), getLocalizedLabel(QStringLiteral("enter_new_pw")), m_passwords);
    m_pass1->setEchoMode(QLineEdit::Password);
    vopaFieldEyeButton(m_pass1);
    column->addWidget(m_pass1);
    auto* rule = new QLabel(ruleText, m_passwords);
    rule->setObjectName(QStringLiteral("password_rule"));
    rule->setAlignment(Qt::AlignRight);
    rule->setWordWrap(true); // the English rule is wider than a phone
    rule->setStyleSheet(QStringLiteral("color:gray;font-size:10pt;"));
    column->addWidget(rule);
    m_pass2 = vopaAccountField(QStringLiteral("password_check"), secondLabel, m_passwords);
    m_pass2->setEchoMode(QLineEdit::Password);
    vopaFieldEyeButton(m_pass2);
    column->addWidget(m_pass2);
    block->addWidget(m_passwords);
    return column;
}

// Call it with the column from addPasswordFields, so that the line lands under the second field
// and is hidden with the box.
void VopaMailedCodeForm::addMismatchLine(QVBoxLayout* column) {
    m_mismatch = new QLabel(getLocalizedLabel(QStringLiteral("wrong_pw_plz_check")), column->parentWidget());
    m_mismatch->setObjectName(QStringLiteral("wrong_pw_plz_check"));
    m_mismatch->setAlignment(Qt::AlignRight);
    column->addWidget(m_mismatch);
}

void VopaMailedCodeForm::refreshPasswordsAndSpinner(bool passwordsShown) {
    m_passwords->setVisible(passwordsShown);
    // A match turns the text transparent instead of hiding the label, so the line keeps its height
    // and the layout does not jump while typing.
    m_mismatch->setStyleSheet(isPassCheck() ? QStringLiteral("color:transparent;font-size:10pt;")
                                            : QStringLiteral("color:#D32F2F;font-size:10pt;"));
    vopaMarkFieldMatch(m_pass2, isPassCheck());
    m_spinner->setGeometry(rect());
    m_spinner->setVisible(m_processing);
    if (m_processing)
        m_spinner->raise();
}

// The reply ends up in regList, and the result only says whether the caller may go on with it.
// True guarantees a non-empty regList and a living page; after false the caller must not touch the
// page.
QCoro::Task<bool> VopaMailedCodeForm::mailCode(QString email, SendCode send, QString failed) {
    QPointer<VopaMailedCodeForm> self(this);
    m_processing = true;
    refresh();
    // Cleared, and the new address noted, before the wait, so checks made meanwhile run against
    // this request and not the last one.
    regList.clear();
    m_requested = email;
    HttpHelper http;
    const QList<Registration> reply = co_await (http.*send)(email);
    // Stored before the page check, which is possible because regList does not belong to the page.
    // Members are used only after that check.
    regList = reply;
    if (!self)
        co_return false;
    m_processing = false;
    refresh();
    if (regList.isEmpty()) {
        showVopaAlert(this, QString(), failed, {{getLocalizedLabel(QString::fromLatin1("ok")), {}}});
        co_return false;
    }
    co_return true;
}
