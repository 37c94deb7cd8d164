/*
 * Builds the sign-in page and carries one attempt from the typed address to the opened group list.
 * Edits in either field run refresh, which shows the button only while both hold text; the button
 * and the Enter key both lead to _login, which takes the texts and hands them to signIn. signIn
 * marks the page busy, asks the server, and then either shows one alert and ends the attempt or
 * fills the shared interface provider and the local cache. It can outlive the page, so after a
 * wait it checks a guarded pointer before touching the page.
 */
#include "views/mobile_main/view_vopa_account_login.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "simplelogin_service/vopa_account_rules.h"
#include "views/SocialLogin/WelcomeUserScreen.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/SocialLogin/vopa_account_page_bar.h"
#include "views/mobile_main/view_vopa_account_password_reset.h"
#include "views/mobile_main/view_vopa_account_registration.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QString label(const char* key) { return getLocalizedLabel(QString::fromLatin1(key)); }
} // namespace

ZorvLoginScreen::ZorvLoginScreen(const QString& initialEmail, QWidget* parent) : QWidget(parent), m_initialEmail(initialEmail) {
    setObjectName(QStringLiteral("ZorvLoginScreen"));
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new VopaAccountPageBar(label("login"), this));

    auto* body = new QWidget(this);
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->addStretch(1);
    b->addWidget(new VopaFittedPicture(QStringLiteral(":/images/member_reg04.jpg"), 0.79, 0.30, body), 0, Qt::AlignHCenter);
    // The input block is 84 % of the window's width and the button 85 %; the page sets both again
    // on every resize.
    auto* block = new QWidget(body);
    block->setObjectName(QStringLiteral("input_block"));
    m_inputBlock = block;
    auto* bl = new QVBoxLayout(block);
    bl->setContentsMargins(0, 0, 0, 0);

    m_email = vopaAccountField(QStringLiteral("email"), label("email_input"), block);
    m_email->setText(initialEmail);
    m_emailClear = vopaFieldClearButton(m_email);
    bl->addWidget(m_email);
    bl->addSpacing(10);
    m_password = vopaAccountField(QStringLiteral("password"), label("password_input"), block);
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordClear = vopaFieldClearButton(m_password);
    m_eye = vopaFieldEyeButton(m_password);
    m_password->installEventFilter(this);
    bl->addWidget(m_password);
    b->addWidget(block, 0, Qt::AlignHCenter);
    m_buttonSpace = new QWidget(body);
    m_buttonSpace->setFixedHeight(10);
    b->addWidget(m_buttonSpace);
    m_loginButton = new QPushButton(label("login"), body);
    m_loginButton->setObjectName(QStringLiteral("login_button"));
    m_loginButton->setFixedHeight(50);
    m_loginButton->setStyleSheet(QStringLiteral("QPushButton{background:black;color:white;font-weight:600;font-size:16pt;border:none;border-radius:6px;}"));
    b->addWidget(m_loginButton, 0, Qt::AlignHCenter);
    b->addSpacing(16);
    auto* links = new QHBoxLayout;
    auto* reset = vopaTextLink(QStringLiteral("password_change"), label("password_change"), body);
    auto* signUp = vopaTextLink(QStringLiteral("sign_up"), label("sign_up"), body);
    links->addStretch(1);
    links->addWidget(reset);
    links->addStretch(1);
    links->addWidget(signUp);
    links->addStretch(1);
    b->addLayout(links);
    b->addStretch(2);
    // Gives the block and the button a starting width of 1075 and 1088 until the first resize
    // event brings the real one. Both widgets must exist by now, since the call sets them
    // directly.
    followWindowWidth(1280);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("page_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);

    // Connected after the address was filled in, so that first text triggers nothing; the
    // refresh() at the end of the constructor covers it.
    connect(m_email, &QLineEdit::textChanged, this, &ZorvLoginScreen::refresh);
    connect(m_password, &QLineEdit::textChanged, this, &ZorvLoginScreen::refresh);
    // A QCoro task starts running at the call, and dropping the Task object does not cancel it, so
    // the attempt goes on after this handler returns.
    connect(m_loginButton, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> t = _login();
        Q_UNUSED(t);
    });
    // Ignored during an attempt, so no second page opens over a running sign-in. The reset page
    // receives the address this page was opened with, not what was typed since.
    connect(reset, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            VopaAccountNavigator::instance().push(new PasswordReset(m_initialEmail));
    });
    connect(signUp, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            VopaAccountNavigator::instance().push(new VopaMemberRegistrationPage);
    });
    // The cover asks this function whether to show itself. The guarded pointer makes the answer
    // false once the page is gone, instead of reading a destroyed object.
    QPointer<ZorvLoginScreen> self(this);
    m_cover = coverWithProcessingView(this, [self] { return self && self->m_busy; });
    refresh();
}

// Tests only that both texts are non-empty; nothing is trimmed, so a single space counts as input.
// It decides both the button's visibility and whether _login goes ahead, which keeps the Enter key
// under the same condition as the button.
bool ZorvLoginScreen::isLoginButton() const { return !m_email->text().isEmpty() && !m_password->text().isEmpty(); }

// Works out each visibility anew from the current texts, so it can be called at any time after
// construction. The spacer goes with the button, so no gap is left while the button is hidden.
void ZorvLoginScreen::refresh() {
    m_emailClear->setVisible(!m_email->text().isEmpty());
    m_passwordClear->setVisible(!m_password->text().isEmpty());
    m_loginButton->setVisible(isLoginButton());
    m_buttonSpace->setVisible(isLoginButton());
}

// The products are cut to whole units: a width of 400 gives a block of 336 and a button of 340.
void ZorvLoginScreen::followWindowWidth(int windowWidth) {
    m_inputBlock->setFixedWidth(int(windowWidth * 0.84));
    m_loginButton->setFixedWidth(int(windowWidth * 0.85));
}

void ZorvLoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The screen fills the window.
    followWindowWidth(width());
}

// The flag must change before updateCover(), because the cover's condition reads m_busy.
void ZorvLoginScreen::setBusy(bool busy) {
    m_busy = busy;
    m_cover->updateCover();
}

// Return or keypad Enter in the password field starts an attempt, and true keeps the key from the
// field itself. With Shift held, or for another key, the event goes on to the base class.
bool ZorvLoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_password && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & Qt::ShiftModifier)) {
            QCoro::Task<void> t = _login();
            Q_UNUSED(t);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Entry point for the button and the Enter key. The busy check stops a second attempt, for
// instance from Enter pressed again while the server is answering. The texts are copied first, so
// later edits do not change the attempt under way.
QCoro::Task<void> ZorvLoginScreen::_login() {
    if (!isLoginButton() || m_busy)
        co_return;
    const QString email = m_email->text();
    const QString password = m_password->text();
    co_await signIn(email, password);
}

// The parameters are taken by value, so the coroutine keeps its own copies across the waits. Each
// early exit must call endAttempt, or the page stays busy and the END label is never set.
QCoro::Task<void> ZorvLoginScreen::signIn(QString email, QString password) {
    QPointer<ZorvLoginScreen> self(this);
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    setBusy(true);
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("START"));
    // Sets the END label even when the page is gone, since the provider is shared; only the busy
    // flag needs the page.
    const auto endAttempt = [self, &c] {
        c.setProcessingLabel(std::nullopt, true, QStringLiteral("END"));
        if (self)
            self->setBusy(false);
    };
    // A malformed address is turned down before a request is made. The page is already busy here,
    // so this exit has to end the attempt too.
    if (!vopa_account_rules::isEmailAddress(email)) {
        showVopaAlert(this, QString(), QStringLiteral("계정 입력정보를 다시 확인해주세요.\n이메일 형식에 맞지 않습니다."),
                      {{label("ok"), {}}});
        endAttempt();
        co_return;
    }
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("LOGIN"));
    HttpHelper http;
    const QList<User> userList = co_await http.loginUser(email, password);
    // The page may have been closed during the request. A reply that arrives then is dropped, even
    // a successful one, and nobody is signed in.
    if (!self) {
        endAttempt();
        co_return;
    }
    // An empty list leaves the code null, which also differs from "0" and so enters the failure
    // branch. There it matches neither "1" nor "2" and gets the cannot-connect text, while a reply
    // with some other code, such as "3", gets the general failure text.
    const QString code = userList.isEmpty() ? QString() : userList.first().resultcode;
    if (code != QLatin1String("0")) {
        QString text;
        if (code == QLatin1String("1"))
            text = label("not_registered_account");
        else if (code == QLatin1String("2"))
            text = QStringLiteral("비밀번호가 일치하지 않습니다. 다시 확인해주세요.");
        else if (userList.isEmpty())
            text = QStringLiteral("서버에 연결할 수 없습니다.\n잠시 후 다시 시도해주세요.");
        else
            text = QStringLiteral("로그인에 실패했습니다.\n잠시 후 다시 시도해주세요.");
        showVopaAlert(this, QString(), text, {{label("ok"), {}}});
        endAttempt();
        co_return;
    }
    // From here on the sign-in runs to its end even if the page closes: the steps below work on
    // the provider and local copies, and the page is reached only through self.
    const User user = userList.first();
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("LOGIN_OK"));
    zorvDebugPrint(QStringLiteral("로그인 성공 ") + user.userCode);
    c.currentUser = std::make_shared<User>(user);
    VopaDbRow row = VopaDbRow::object();
    row["usercode"] = user.userCode.toStdString();
    // Compact JSON on one line, with non-ASCII characters kept as they are instead of escaped.
    row["data"] = user.toJson().dump(-1, ' ', false);
    zorvDebugPrint(QStringLiteral("기존 로컬 데이터 삭제( 로그인 성공된 캐이스)"));
    // Awaited before the insert, so that the new user's row is written after the old local data
    // has been flushed. Without a database helper the row is skipped and the sign-in still
    // continues.
    co_await simplelogin_process_module::flushLocalData(simplelogin_process_module::FlushKind::SignIn);
    if (c.databaseHelper)
        c.databaseHelper->insert(QStringLiteral("vopa_user"), QStringLiteral("usercode"), row);
    simplelogin_process_module::emptyRegisteredPools(simplelogin_process_module::PoolReset::boxPools);
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("FETCHING_SART"));
    // Set before notifyListeners(), so listeners already see a sign-in in progress. It is cleared
    // only after the data is loaded, the record is sent and the login state is true.
    c.isLoginProcess = true;
    c.notifyListeners();
    co_await c.loadAppInitData(QStringLiteral("로그인()"));
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("FETCHING_END"));
    co_await simplelogin_process_module::sendSignInRecord();
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("DONE"));
    c.setIsLoginState(true);
    c.isLoginProcess = false;
    VOPA_LOGIN_INTERFACE.setIsLoginState2(true);
    // Resets the flag directly, without setBusy(), so the cover is not updated before the group
    // list opens.
    if (self)
        self->m_busy = false;
    VopaAccountNavigator::instance().showGroupList();
    c.setProcessingLabel(std::nullopt, true, QStringLiteral("END"));
}
