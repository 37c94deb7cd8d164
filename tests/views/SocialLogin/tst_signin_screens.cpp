/*
 * Drives the account screens (welcome, e-mail sign-in, QR sign-in and approval, registration,
 * password reset, terms, account page) with simulated clicks and keys against the fixture's test
 * server. Most tests push a page on the shared VopaAccountNavigator, find its controls by object
 * name and then wait for the effect. That effect is read from the open alerts, the navigator's
 * signals, the requests the server counted, the stored user rows and the login state. The
 * navigator, the central state and the stack outlive a single test, so init() has to clear them
 * before each test and each data row.
 */
#include "../../simplelogin_service/signin_fixture.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "simplelogin_service/simplelogin_process_module.h"
#include "simplelogin_service/simplelogin_qr_controller.h"
#include "simplelogin_service/simplelogin_sauth_client.h"
#include "simplelogin_service/vopa_terms_content.h"
#include "views/SocialLogin/WelcomeUserScreen.h"
#include "views/SocialLogin/simplelogin_approve_screen.h"
#include "views/SocialLogin/simplelogin_qr_page.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "views/SocialLogin/vopa_account_page_bar.h"
#include "views/mobile_main/view_vopa_account_login.h"
#include "views/mobile_main/view_vopa_account_password_reset.h"
#include "views/mobile_main/view_vopa_account_registration.h"
#include "views/mobile_main/view_vopa_setting_account.h"
#include "views/mobile_main/view_vopa_terms_of_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

using namespace signin_test;

namespace {
// Searches all descendants by object name and by type T. The result is null when nothing matches,
// and the tests use that to check that a control was not created at all, as opposed to being
// hidden.
template <typename T = QWidget> T* child(QWidget* w, const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }

// An empty string means that no alert is open (or that it has no "alertText" label), so waiting
// for a non-empty result is how the tests wait for an alert.
QString alertText() {
    const QList<QDialog*> alerts = openVopaAlerts();
    if (alerts.isEmpty())
        return {};
    QLabel* l = alerts.first()->findChild<QLabel*>(QStringLiteral("alertText"));
    return l ? l->text() : QString();
}

void closeAlerts() {
    for (QDialog* d : openVopaAlerts())
        d->done(0);
    // Turns the event loop once, so that work queued by the closing alerts runs before the test
    // goes on.
    QTest::qWait(1);
}

// The first child of that name outside the processing cover, which holds a welcome screen of its own.
QWidget* visibleChild(QWidget* w, const QString& name) {
    // Visibility itself is not tested here, in spite of the name: a hidden control outside the
    // cover is returned too, so a caller that cares has to ask isVisibleTo as well.
    for (QWidget* c : w->findChildren<QWidget*>(name)) {
        bool covered = false;
        // Walks up from the control to w. One ancestor named "processing_cover" on the way is
        // enough to skip this candidate.
        for (QWidget* p = c->parentWidget(); p && p != w; p = p->parentWidget())
            covered = covered || p->objectName() == QLatin1String("processing_cover");
        if (!covered)
            return c;
    }
    return nullptr;
}

// Every sign-in screen is looked at in the desktop window and in a narrow phone-like one.
void grabSizes(QWidget* w, const QString& name) {
    // The size is put back at the end, so the steps after a grab run in the same layout as those
    // before it. A name such as "welcome" gives the pictures welcome_1280x960 and welcome_480x800.
    const QSize before = w->size();
    for (const QSize s : {QSize(1280, 960), QSize(480, 800)}) {
        w->resize(s);
        QTest::qWait(30); // the layouts settle
        vopa_test::saveGrab(w, QStringLiteral("%1_%2x%3").arg(name).arg(s.width()).arg(s.height()));
    }
    w->resize(before);
    QCoreApplication::processEvents();
}

// Number of stored sign-ins: the tests expect 1 after a sign-in and 0 after a confirmed
// withdrawal.
int userRows() { return int(VopaDatabaseHelper::instance().queryAllRows("vopa_user", "usercode ASC").size()); }
} // namespace

// A slot named X_data fills the table for the slot X, which Qt Test then runs once per row.
class TestSignInScreens : public QObject {
    Q_OBJECT
    Fixture t;
    // Shows the pages pushed on the navigator. It is created in initTestCase, handed to the
    // navigator there and deleted in cleanupTestCase, so it is valid in every test.
    QStackedWidget* stack = nullptr;

    QWidget* top() { return stack->currentWidget(); }

private slots:
    void initTestCase() {
        QVERIFY2(t.start(), qPrintable(t.server.lastError()));
        // The expected texts in the tests are Korean, so the locale must be fixed before a screen
        // is built. passwordReset changes it for a while and has to set it back.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        stack = new QStackedWidget;
        stack->resize(1280, 960);
        stack->show();
        VopaAccountNavigator::instance().setStack(stack);
    }
    void cleanupTestCase() { delete stack; }
    void init() {
        // A failed check returns from the test at once and skips the clean-up at its end, so the
        // window size, the alerts and the pages are put in order here and not left to the test
        // before.
        stack->resize(1280, 960);
        t.reset();
        closeAlerts();
        for (QWidget* p : VopaAccountNavigator::instance().pages())
            VopaAccountNavigator::instance().pop(p);
    }

    void koreanLabels_data() {
        // "screen" picks the page, "name" the control and "property" the Qt property that holds
        // the wording. The QR button, for one, is checked by its accessibleName and the input
        // fields by their placeholderText.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::newRow("welcome title") << "welcome" << "welcome_title" << "text" << "환영합니다.";
        QTest::newRow("welcome subtitle") << "welcome" << "welcome_subtitle" << "text" << "학교 공동체를 위한 메신저 플랫폼 '보파'";
        QTest::newRow("welcome sign-up") << "welcome" << "sign_up" << "text" << "계정 등록";
        QTest::newRow("welcome login") << "welcome" << "login" << "text" << "로그인";
        QTest::newRow("welcome use now") << "welcome" << "use_now" << "text" << "지금 사용해보기";
        QTest::newRow("welcome QR button") << "welcome" << "qr_login" << "accessibleName" << "모바일 간편 로그인";
        QTest::newRow("e-mail bar") << "email" << "navTitle" << "text" << "로그인";
        QTest::newRow("e-mail field") << "email" << "email" << "placeholderText" << "이메일 입력";
        QTest::newRow("password field") << "email" << "password" << "placeholderText" << "비밀번호 입력";
        QTest::newRow("reset link") << "email" << "password_change" << "text" << "비밀번호 재설정";
        QTest::newRow("sign-up link") << "email" << "sign_up" << "text" << "계정 등록";
    }
    void koreanLabels() {
        QFETCH(QString, screen);
        QFETCH(QString, name);
        QFETCH(QString, property);
        QFETCH(QString, text);
        // The cast gives both branches the common type QWidget*, without which the conditional
        // expression would not compile.
        QWidget* page = screen == QLatin1String("welcome") ? static_cast<QWidget*>(new WelcomeUserScreen(false))
                                                           : new ZorvLoginScreen(QString());
        VopaAccountNavigator::instance().push(page);
        QWidget* w = visibleChild(page, name);
        QVERIFY2(w, qPrintable(name));
        QVERIFY(w->isVisibleTo(page));
        // Reading the property by name lets one test body cover labels, buttons, placeholders and
        // accessible names. An unknown property would give an empty string and fail the
        // comparison.
        QCOMPARE(w->property(property.toLatin1().constData()).toString(), text);
    }

    void welcomeOnDesktop() {
        auto* w = new WelcomeUserScreen(false);
        VopaAccountNavigator::instance().push(w);
        grabSizes(stack, "welcome");
        // The QR button exists here, while the two social sign-in buttons must not have been
        // created, not even hidden.
        QVERIFY(child(w, "qr_login"));
        QVERIFY(!child(w, "continue_with_social"));
        QVERIFY(!child(w, "login_with_kakao"));
        // "no" leaves the preference alone, "ok" stores it and goes home.
        QSignalSpy home(&VopaAccountNavigator::instance(), &VopaAccountNavigator::homeRequested);
        QTest::mouseClick(child<QPushButton>(w, "use_now"), Qt::LeftButton);
        // The text is read directly after the click, with no wait. The alert therefore has to open
        // inside the click handler without blocking in an event loop of its own, or mouseClick
        // would not return.
        QVERIFY(alertText().startsWith(QStringLiteral("계정등록을 하면")));
        // The first button of the alert is the refusal and the last one the consent. The second
        // round below presses the last.
        openVopaAlerts().first()->findChildren<QPushButton*>().first()->click();
        QVERIFY(!getVopaPreferBool(QStringLiteral("use_now_no_account"), "", ""));
        QCOMPARE(home.size(), 0);
        QTest::mouseClick(child<QPushButton>(w, "use_now"), Qt::LeftButton);
        openVopaAlerts().first()->findChildren<QPushButton*>().last()->click();
        QVERIFY(getVopaPreferBool(QStringLiteral("use_now_no_account"), "", ""));
        QCOMPARE(home.size(), 1);
    }

    // A damaged cache that took the stored sign-in with it: the welcome screen says why the user
    // must sign in again, until a sign-in stores a user again.
    void welcomeSaysWhyTheSignInWasLost() {
        const QString path = QDir(vopa_test::sandboxDir()).filePath(QStringLiteral("lost_signin.db"));
        int userPage = 0;
        {
            // The helper and its query live in this inner block, so both are gone before the file
            // is changed from outside. Only the page number is carried out of it.
            VopaDatabaseHelper damaged(path);
            QVERIFY(damaged.insert("vopa_user", "42", VopaDbRow{{"usercode", "42"}, {"data", "{}"}}) >= 0);
            QSqlQuery q(damaged.database());
            // For each table sqlite_master holds the number of the page at which its b-tree
            // starts. That page is where the damage has to go to hit the user table and leave the
            // rest readable.
            QVERIFY(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='vopa_user'")) && q.next());
            userPage = q.value(0).toInt();
        }
        QFile file(path);
        // SQLite counts pages from 1, hence the minus one: root page 3 would start at byte 2 *
        // 4096 = 8192. The calculation holds for a page size of 4096 bytes.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(qint64(userPage - 1) * 4096));
        // A b-tree page header is 8 or 12 bytes long, so twelve bytes of 0xFF cover it whole, and
        // 0xFF is not a valid page type. Page 1 with the file header is not touched, because that
        // is the root of sqlite_master itself.
        file.write(QByteArray(12, '\xff'));
        file.close();
        VopaDatabaseHelper db(path);
        // Run before signInLostToDamage is asked, so that the damage has been looked for by then.
        db.checkIntegrity();
        QVERIFY(db.signInLostToDamage());

        VopaDatabaseHelper* const before = VOPA_INTERFACE_INSTANCE.databaseHelper;
        // The central state must not keep a pointer to the local db. The guard is declared after
        // db and so runs before db is destroyed, also when a check fails and returns early.
        const auto restore = qScopeGuard([before] { VOPA_INTERFACE_INSTANCE.databaseHelper = before; });
        VOPA_INTERFACE_INSTANCE.databaseHelper = &db;
        auto* w = new WelcomeUserScreen(false);
        VopaAccountNavigator::instance().push(w);
        grabSizes(stack, "welcome_signin_lost");
        auto* notice = child<QLabel>(w, "signin_lost_damaged_data");
        QVERIFY(notice && notice->isVisibleTo(w));
        QCOMPARE(notice->text(), QStringLiteral("이 컴퓨터에 저장된 데이터가 손상되어 로그인 정보를 읽을 수 없었습니다. 다시 로그인해 주세요."));

        // Storing a user again ends the notice, but the open screen takes that up in refresh(), so
        // the call below is needed before the check.
        QVERIFY(db.insert("vopa_user", "42", VopaDbRow{{"usercode", "42"}, {"data", "{}"}}) >= 0);
        w->refresh();
        QVERIFY(!notice->isVisibleTo(w));
        // A screen of a user who never lost a sign-in has no such line.
        VOPA_INTERFACE_INSTANCE.databaseHelper = before;
        // This screen is not shown. isVisibleTo still works on it, since it tells whether the
        // label would be visible if the screen were.
        auto* plain = new WelcomeUserScreen(false);
        QVERIFY(!child(plain, "signin_lost_damaged_data")->isVisibleTo(plain));
        delete plain;
    }

    void welcomeShowsProcessingWhileSignInLoads() {
        // Set before the screen is constructed: a screen opened in the middle of a sign-in has to
        // begin with the processing view.
        VOPA_INTERFACE_INSTANCE.isLoginProcess = true;
        VOPA_INTERFACE_INSTANCE.setProcessingLabel(std::nullopt, true, QStringLiteral("LOGIN_OK"));
        auto* w = new WelcomeUserScreen(false);
        VopaAccountNavigator::instance().push(w);
        grabSizes(stack, "welcome_processing");
        QVERIFY(w->showsProcessingView());
        QVERIFY(child(w, "processing_view")->isVisibleTo(w));
        QVERIFY(!child(w, "use_now")->isVisibleTo(w));
        // With the flag cleared, the view now follows onProcessing alone: true keeps it up, false
        // takes it down and brings the normal buttons back.
        VOPA_INTERFACE_INSTANCE.isLoginProcess = false;
        w->onProcessing(true);
        QVERIFY(w->showsProcessingView());
        w->onProcessing(false);
        QVERIFY(!w->showsProcessingView());
        QVERIFY(child(w, "use_now")->isVisibleTo(w));
    }

    void emailSignIn_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        // The alert expected after the press. An empty text stands for the successful sign-in,
        // which takes the second half of the test.
        QTest::addColumn<QString>("alert");
        QTest::newRow("unknown account") << "nobody@school.example" << "x" << "등록된 계정이 아닙니다. 다시 확인해주세요.";
        QTest::newRow("wrong password") << "teacher@school.example" << "wrong" << "비밀번호가 일치하지 않습니다. 다시 확인해주세요.";
        // The capital S in the domain is enough to fail the format check, and this row expects
        // that no request is sent.
        QTest::newRow("format") << "teacher@School.example" << "x" << "계정 입력정보를 다시 확인해주세요.\n이메일 형식에 맞지 않습니다.";
        QTest::newRow("success") << "teacher@school.example" << "demo-password-1" << "";
    }
    void emailSignIn() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, alert);
        auto* s = new ZorvLoginScreen(QString());
        VopaAccountNavigator::instance().push(s);
        // The button is hidden while the fields are empty and appears once both have text.
        QVERIFY(!child(s, "login_button")->isVisibleTo(s));
        QTest::keyClicks(child<QLineEdit>(s, "email"), email);
        QTest::keyClicks(child<QLineEdit>(s, "password"), password);
        QVERIFY(child(s, "login_button")->isVisibleTo(s));
        if (alert.isEmpty())
            grabSizes(stack, "email_sign_in");
        QSignalSpy groupList(&VopaAccountNavigator::instance(), &VopaAccountNavigator::groupListRequested);
        QTest::mouseClick(child<QPushButton>(s, "login_button"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(s, "login_button"), Qt::LeftButton); // a double press sends once
        if (!alert.isEmpty()) {
            QVERIFY(vopa_test::waitUntil([&] { return !alertText().isEmpty(); }));
            QCOMPARE(alertText(), alert);
            QVERIFY(!s->isBusy());
            QCOMPARE(child<QLineEdit>(s, "password")->text(), password);
            // The wording with "형식" is the format error, found before sending, so the server must
            // have counted no request. The other two errors come from the one reply, in spite of
            // the double press.
            QCOMPARE(t.count("/loginuser"), alert.contains(QStringLiteral("형식")) ? 0 : 1);
            // The one-letter password "x" could turn up in the log by chance, so the search is
            // left to passwords of five characters or more, such as "wrong".
            if (password.size() >= 5)
                QVERIFY(!logText().contains(password));
            return;
        }
        // groupListRequested marks the end of a successful sign-in. The row, the login state and
        // the stored preference are looked at after it, when they have to be in place.
        QVERIFY(vopa_test::waitUntil([&] { return groupList.size() == 1; }));
        QCOMPARE(t.count("/loginuser"), 1);
        QCOMPARE(userRows(), 1);
        QVERIFY(VOPA_LOGIN_INTERFACE.isLoginState2());
        QVERIFY(getVopaPlainBool(QStringLiteral("isLoginState")));
        QVERIFY(!logText().contains(password));
        // A successful sign-in also takes the login page itself off the navigator.
        QVERIFY(VopaAccountNavigator::instance().pages().isEmpty());
    }

    // The input block takes 84 % of the window's width and the button 85 %, wide or narrow.
    void emailSignInWidths_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("desktop") << QSize(1280, 960);
        QTest::newRow("phone") << QSize(360, 640);
    }
    void emailSignInWidths() {
        QFETCH(QSize, window);
        auto* s = new ZorvLoginScreen(QStringLiteral("teacher@school.example"));
        VopaAccountNavigator::instance().push(s);
        // The address comes in through the constructor, so one typed character in the password
        // field is enough to bring up the login button, whose width is measured below.
        QTest::keyClicks(child<QLineEdit>(s, "password"), "x");
        stack->resize(window);
        QVERIFY(vopa_test::waitUntil([&] { return s->width() == window.width(); }));
        // The conversion to int drops the fraction: 1280 * 0.84 = 1075.2 gives 1075 and 360 * 0.84
        // = 302.4 gives 302. The button comes to 1088 and 306.
        QCOMPARE(child(s, "input_block")->width(), int(window.width() * 0.84));
        QCOMPARE(child(s, "login_button")->width(), int(window.width() * 0.85));
        QCOMPARE(child(s, "email")->width(), int(window.width() * 0.84));
        vopa_test::saveGrab(stack, QStringLiteral("email_sign_in_%1x%2").arg(window.width()).arg(window.height()));
    }

    void emailSignInServerDownShowsMessage() {
        t.server.api().injectFault("/loginuser", vts::HttpFault{.status = 500, .body = "down"}, 3);
        // Braces are needed here: with round brackets the line would declare a function. The
        // screen is a local object and is used without the navigator.
        ZorvLoginScreen s{QString()};
        QTest::keyClicks(child<QLineEdit>(&s, "email"), "teacher@school.example");
        QTest::keyClicks(child<QLineEdit>(&s, "password"), "demo-password-1");
        // Return with Shift must not submit the form; the plain Return further down does.
        QTest::keyClick(child<QLineEdit>(&s, "password"), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(t.count("/loginuser"), 0);
        QTest::keyClick(child<QLineEdit>(&s, "password"), Qt::Key_Return);
        QVERIFY(vopa_test::waitUntil([&] { return !alertText().isEmpty(); }, 10000));
        QVERIFY(alertText().contains(QStringLiteral("다시 시도")));
        QVERIFY(!s.isBusy());
    }

    void qrPageSignsInAfterApproval() {
        // Short intervals keep the test quick. The 200 ms before the approved page closes also set
        // the length of the wait at the end.
        VopaTiming::setOverride("sauth.poll", 30);
        VopaTiming::setOverride("sauth.countdown", 20);
        VopaTiming::setOverride("sauth.approvedClose", 200);
        auto* page = new SimpleLoginQRPage;
        VopaAccountNavigator::instance().push(page);
        SimpleLoginQRController* qr = page->panel()->controller();
        // The request id is optional and stays empty until the server has issued one. Everything
        // after this line, the approval above all, needs it.
        QVERIFY(vopa_test::waitUntil([&] { return qr->requestId().has_value(); }));
        QVERIFY(vopa_test::waitUntil([&] { return child<QLabel>(page, "qr_status")->text() == QLatin1String("03:00"); }));
        grabSizes(stack, "qr_sign_in");
        QVERIFY(!child<QLabel>(page, "qr_code")->pixmap().isNull());
        QSignalSpy groupList(&VopaAccountNavigator::instance(), &VopaAccountNavigator::groupListRequested);
        // The phone approves.
        auto* approve = new LoginApprovePage(*qr->requestId());
        approve->resize(1280, 960);
        // Stands for the user signed in on the phone. It has to be set before the press on
        // "approve", and 2001 is the user the waiting page then signs in.
        VOPA_INTERFACE_INSTANCE.accountUser.userCode = QStringLiteral("2001");
        QVERIFY(vopa_test::waitUntil([&] { return approve->deviceLines().contains(QStringLiteral("windows ")); }));
        grabSizes(approve, "qr_approve");
        QTest::mouseClick(child<QPushButton>(approve, "approve"), Qt::LeftButton);
        // The second press must not send a second approval, which the request count of 1 below
        // confirms.
        QTest::mouseClick(child<QPushButton>(approve, "approve"), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return approve->isApproved(); }));
        grabSizes(approve, "qr_approved");
        QVERIFY(child(approve, "approved")->isVisibleTo(approve));
        QCOMPARE(t.count("/api/sauth/approve"), 1);
        // Nothing on the QR page is clicked: its own polling has to notice the approval and finish
        // the sign-in.
        QVERIFY(vopa_test::waitUntil([&] { return groupList.size() == 1; }));
        QVERIFY(VOPA_LOGIN_INTERFACE.isLoginState2());
        QCOMPARE(userRows(), 1);
        // 300 ms is longer than the 200 ms set above, so the page's close timer has fired before
        // the page is deleted.
        QTest::qWait(300); // the approval page's close wait runs out
        delete approve;
    }

    // A refused approval shows the server's reply as it stands: markup in it stays text.
    void approvalFailureShowsThePlainReply() {
        auto* qr = new SimpleLoginQRPage;
        VopaAccountNavigator::instance().push(qr);
        QVERIFY(vopa_test::waitUntil([&] { return qr->panel()->controller()->requestId().has_value(); }));
        const QByteArray reply = "<b>denied</b><img src=\"https://tracker.example/x.png\">";
        t.server.api().injectFault("/api/sauth/approve", vts::HttpFault{.status = 403, .body = reply}, 1);
        LoginApprovePage approve(*qr->panel()->controller()->requestId());
        VOPA_INTERFACE_INSTANCE.accountUser.userCode = QStringLiteral("2001");
        QTest::mouseClick(child<QPushButton>(&approve, "approve"), Qt::LeftButton);
        QLabel* message = child<QLabel>(&approve, "approve_message");
        QVERIFY(vopa_test::waitUntil([&] { return !message->text().isEmpty(); }));
        // A QLabel left at its default format guesses from the content and would render this reply
        // as rich text. The explicit plain format is what makes the comparison with the raw reply
        // below hold.
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), QStringLiteral("승인 실패: ") + QString::fromUtf8(reply));
        QCOMPARE(child<QLabel>(&approve, "device_lines")->textFormat(), Qt::PlainText);
        QVERIFY(!approve.isApproved());
    }

    // The guide box is 85 % of the window's width less 40, in a wide window as in a narrow one, and
    // its text is not cut off.
    void qrGuideFollowsWindowWidth_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("guideWidth");
        // 85 % of 1280 is 1088, less 40 gives 1048. In the same way 480 gives 408 - 40 = 368 and
        // 360 gives 306 - 40 = 266.
        QTest::newRow("desktop") << QSize(1280, 960) << 1048;
        QTest::newRow("narrow") << QSize(480, 800) << 368;
        QTest::newRow("phone") << QSize(360, 640) << 266;
    }
    void qrGuideFollowsWindowWidth() {
        QFETCH(QSize, window);
        QFETCH(int, guideWidth);
        auto* page = new SimpleLoginQRPage;
        VopaAccountNavigator::instance().push(page);
        QVERIFY(vopa_test::waitUntil([&] { return page->panel()->controller()->requestId().has_value(); }));
        stack->resize(window);
        QWidget* guide = child(page, "qr_guide");
        QLabel* text = child<QLabel>(page, "qr_guide_text");
        QVERIFY(guide && text);
        // The box may sit several widgets deep, so its position is converted to page coordinates
        // before it is compared with the page's width.
        const auto onPage = [&] { return QRect(guide->mapTo(page, QPoint(0, 0)), guide->size()); };
        // Centred in the page: the space left of the box and right of it differ by rounding at most.
        const auto offCentre = [&] { return std::abs(onPage().left() - (page->width() - 1 - onPage().right())); };
        // heightForWidth tells how tall the wrapped text is at the label's present width. A label
        // lower than that cuts off its last lines.
        const auto textCut = [&] { return text->height() < text->heightForWidth(text->width()); };
        // The layouts settle over a few events after the resize.
        vopa_test::waitUntil([&] { return guide->isVisible() && guide->width() == guideWidth && offCentre() <= 1 && !textCut(); });
        vopa_test::saveGrab(stack, QStringLiteral("qr_guide_%1x%2").arg(window.width()).arg(window.height()));
        QCOMPARE(guide->width(), guideWidth);
        QVERIFY2(offCentre() <= 1, qPrintable(QStringLiteral("guide at x %1 in a page %2 wide").arg(onPage().x()).arg(page->width())));
        QVERIFY2(!textCut(), qPrintable(QStringLiteral("guide text %1 high, needs %2").arg(text->height()).arg(text->heightForWidth(text->width()))));
    }

    void qrPageExpiresAndLeavingCancelsOnce() {
        VopaTiming::setOverride("sauth.poll", 40);
        VopaTiming::setOverride("sauth.countdown", 20);
        auto* page = new SimpleLoginQRPage;
        VopaAccountNavigator::instance().push(page);
        SimpleLoginQRController* qr = page->panel()->controller();
        QVERIFY(vopa_test::waitUntil([&] { return qr->requestId().has_value(); }));
        // Copied out now, because the page and its controller are popped before the last count is
        // taken.
        const std::string id = qr->requestId()->toStdString();
        const auto cancels = [&] {
            int n = 0;
            // Counts just the cancels for this page's request, so one sent for another request
            // does not disturb the result. The comparison adds 1 or 0.
            for (const auto& r : t.server.api().requestsTo("/api/sauth/cancel"))
                n += r.json.value("request_id", "") == id;
            return n;
        };
        // The countdown begins at 03:00, that is 180 seconds, so 181 seconds put the code just
        // past its end without a real wait.
        t.clock->advanceMs(181 * 1000);
        QVERIFY(vopa_test::waitUntil([&] { return child<QLabel>(page, "qr_status")->text() == QStringLiteral("만료됨"); }));
        QVERIFY(child(page, "qr_code")->property("expired").toBool());
        // Expiry itself sends the cancel. Leaving the page afterwards must not send another, and
        // the 150 ms wait gives a second one time to arrive before the final count.
        QVERIFY(vopa_test::waitUntil([&] { return cancels() == 1; }));
        VopaAccountNavigator::instance().pop(page);
        QTest::qWait(150);
        QCOMPARE(cancels(), 1);
    }

    void signUpWithMailedCode() {
        auto* page = new VopaMemberRegistrationPage;
        VopaAccountNavigator::instance().push(page);
        QTest::keyClicks(child<QLineEdit>(page, "email"), "new.parent@school.example");
        QTest::mouseClick(child<QPushButton>(page, "send_code"), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return alertText().startsWith(QStringLiteral("인증코드가 발송되었습니다.")); }));
        closeAlerts();
        // The code the user would read in the mail is taken from regList. value(0) gives an empty
        // entry if the list is empty, so a missing code fails the length check below and does not
        // crash.
        const QString code = regList.value(0).authkey;
        QCOMPARE(code.size(), 7);
        // Six of the seven characters must not count as a match; the last one, typed separately,
        // completes the code.
        QTest::keyClicks(child<QLineEdit>(page, "code"), code.left(6));
        QVERIFY(!page->isCodeCheck());
        QTest::keyClicks(child<QLineEdit>(page, "code"), code.right(1));
        QVERIFY(page->isCodeCheck());
        QTest::keyClicks(child<QLineEdit>(page, "password"), "short");
        QTest::keyClicks(child<QLineEdit>(page, "password_check"), "short");
        grabSizes(stack, "sign_up");
        QTest::mouseClick(child<QPushButton>(page, "complete"), Qt::LeftButton);
        // "short" breaks the password rule although both fields agree. The page has to refuse it
        // itself, so the server sees no /reguser.
        QVERIFY(alertText().contains(QStringLiteral("규칙")));
        QCOMPARE(t.count("/reguser"), 0);
        closeAlerts();
        // keyClicks types at the end of what is already there, so without clear() the fields would
        // hold "shortnew-pass-42".
        for (const char* f : {"password", "password_check"}) {
            child<QLineEdit>(page, f)->clear();
            QTest::keyClicks(child<QLineEdit>(page, f), "new-pass-42");
        }
        QTest::mouseClick(child<QPushButton>(page, "complete"), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return alertText().startsWith(QStringLiteral("계정 등록이 완료되었습니다.")); }));
        // Neither the password nor the mailed code may appear in the log. Both are checked after
        // the whole registration has run.
        QVERIFY(!logText().contains(QStringLiteral("new-pass-42")));
        QVERIFY(!logText().contains(code));
        // The new account signs in as a user of its own, not as the guest "0".
        const QList<User> users = run(HttpHelper().loginUser(QStringLiteral("new.parent@school.example"), QStringLiteral("new-pass-42")));
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.first().resultcode, QStringLiteral("0"));
        const QString usercode = users.first().userCode;
        QVERIFY2(usercode.toLongLong() > 0 && usercode != QLatin1String("2001"), qPrintable(usercode));
    }

    // A code request that gets no answer says so on the page that sent it and takes the spinner down.
    void codeRequestFailureShowsItsMessage_data() {
        // Picks the page: true for the password reset, false for the registration. The path is the
        // request that this page sends for its code.
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("sign-up") << false << "/sendmail" << QStringLiteral("인증코드를 보내지 못했습니다.\n잠시 후 다시 시도해주세요.");
        QTest::newRow("password reset") << true << "/sendmailck" << QStringLiteral("재설정 코드를 보내지 못했습니다.\n잠시 후 다시 시도해주세요.");
    }
    void codeRequestFailureShowsItsMessage() {
        QFETCH(bool, reset);
        QFETCH(QString, path);
        QFETCH(QString, message);
        t.server.api().injectFault(path, vts::HttpFault{.status = 500, .body = "down"}, 3);
        QWidget* page = reset ? static_cast<QWidget*>(new PasswordReset) : new VopaMemberRegistrationPage;
        VopaAccountNavigator::instance().push(page);
        QTest::keyClicks(child<QLineEdit>(page, "email"), "new.parent@school.example");
        QTest::mouseClick(child<QPushButton>(page, "send_code"), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return !alertText().isEmpty(); }, 10000));
        QCOMPARE(alertText(), message);
        QVERIFY(t.count(path) >= 1);
        // A failed request must leave no entry behind, since the entry's code is what the page
        // compares the typed one with.
        QVERIFY(regList.isEmpty());
        QVERIFY(!child(page, "whileProcessing")->isVisible());
        // The password field comes later in the form, so its absence shows that the page did not
        // move on after the failure.
        QVERIFY(!child(page, "password")->isVisibleTo(page));
    }

    // A server that takes the connection and never answers (frozen, or hung before its TLS
    // handshake): the whole request, connection phase included, ends at the time limit with the
    // page's failure message. The last row reuses the connection of an answered code request.
    void requestToASilentServerEndsAtTheLimit_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("answeredFirst");
        QTest::newRow("sign-up code") << "sign-up" << false;
        QTest::newRow("reset code") << "reset" << false;
        QTest::newRow("e-mail sign-in") << "sign-in" << false;
        QTest::newRow("sign-up code after an answered one") << "sign-up" << true;
    }
    void requestToASilentServerEndsAtTheLimit() {
        QFETCH(QString, screen);
        QFETCH(bool, answeredFirst);
        // Long enough that a limit taken one and a half times (a second timer, a retry) shows; the
        // timer may fire up to 5 % early.
        constexpr int kLimitMs = 4000;
        // Must be set before the press, since it is the limit the request is measured against.
        VopaTiming::setOverride("http.replyHeaders", kLimitMs);
        QTcpServer silent;
        QList<QTcpSocket*> held;
        // Without a port argument the system picks a free one, which serverPort() hands to the
        // settings below.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The connections are accepted and kept in the list, neither closed nor answered. Its
        // length later tells how many attempts the client made.
        connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            while (QTcpSocket* s = silent.nextPendingConnection())
                held << s; // read nothing, write nothing
        });
        const VopaSettings before = VopaSettings::instance();
        // The silent port must not stay in the global settings for the tests that follow, so the
        // saved copy is put back on every way out of this test.
        const auto restore = qScopeGuard([&] { VopaSettings::setInstance(before); });
        // In these rows the client talks to the silent server from the start. The answeredFirst
        // row stays on the real test server, because its first request needs a reply.
        if (!answeredFirst) {
            VopaSettings s = before;
            s.apiPort = silent.serverPort();
            VopaSettings::setInstance(s);
        }

        QWidget* page = screen == "reset"     ? static_cast<QWidget*>(new PasswordReset)
                        : screen == "sign-in" ? static_cast<QWidget*>(new ZorvLoginScreen(QString()))
                                              : new VopaMemberRegistrationPage;
        VopaAccountNavigator::instance().push(page);
        QTest::keyClicks(child<QLineEdit>(page, "email"), "silent.server@school.example");
        if (screen == "sign-in")
            QTest::keyClicks(child<QLineEdit>(page, "password"), "demo-password-1");
        QPushButton* press = child<QPushButton>(page, screen == "sign-in" ? "login_button" : "send_code");
        if (answeredFirst) {
            QTest::mouseClick(press, Qt::LeftButton);
            QVERIFY(vopa_test::waitUntil([&] { return alertText().startsWith(QStringLiteral("인증코드가 발송되었습니다.")); }));
            closeAlerts();
            // Set after the first reply has been shown, so the stall hits just the second request,
            // the one that is timed.
            t.server.api().injectFault("/sendmail", vts::HttpFault{.stall = true});
        }
        QElapsedTimer clock;
        // Started directly before the press, so that building the page and the first, answered
        // request do not count.
        clock.start();
        QTest::mouseClick(press, Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return !alertText().isEmpty(); }, kLimitMs + 5000));
        const qint64 took = clock.elapsed();
        // Never before the limit; the upper bound leaves room for a loaded machine, and still fails a
        // request that waits for the next one or the server's own time.
        QVERIFY2(took >= kLimitMs * 9 / 10 && took < kLimitMs * 2, qPrintable(QString::number(took)));
        QVERIFY2(alertText().contains(QStringLiteral("다시")), qPrintable(alertText()));
        // The log line tells a timeout from other failures, which could bring up a similar "try
        // again" alert.
        QVERIFY(logText().contains(QStringLiteral("서버 응답 없음 (Timeout): ")));
        // Two requests are the answered one and the stalled one, so a third would be a retry. The
        // silent server reads nothing, so in the other rows connections are counted in place of
        // requests.
        if (answeredFirst)
            QCOMPARE(t.count("/sendmail"), 2);
        else
            QCOMPARE(held.size(), 1); // one connection, no second attempt
    }

    // The sign-up banner at the top of the page keeps the whole "hello." of its picture in view at
    // the usual window widths (rows 55 to 172 of its 256).
    void helloBannerKeepsTheGreeting_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("360") << 360;
        QTest::newRow("900") << 900;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1400") << 1400;
    }
    void helloBannerKeepsTheGreeting() {
        QFETCH(int, width);
        auto* page = new VopaMemberRegistrationPage;
        VopaAccountNavigator::instance().push(page);
        stack->resize(width, 960);
        QTest::qWait(30);
        auto* banner = page->findChild<VopaFittedPicture*>(QStringLiteral("helloBanner"));
        QVERIFY(banner && banner->hasPicture());
        QCOMPARE(banner->width(), width);
        QCOMPARE(banner->height(), 128);
        // The picture is 1280 wide and 256 high and is scaled to the banner's width: a 900 wide
        // window draws it 180 high, a 360 wide one 72 high.
        const double scale = width / 1280.0;
        // The vertical position of the picture's upper edge in the banner, negative when part of
        // it lies above the visible box.
        const double top = banner->pictureTop(256 * scale);
        // At width 1280 the upper edge must lie between -55 and 128 - 172 = -44; plain centring
        // would give -64 and cut the greeting. At 1400 the greeting is 117 * 1.09375 = 127.97
        // high, which just fits the 128 of the box, so a wider window could not pass.
        QVERIFY2(top + 55 * scale >= 0 && top + 172 * scale <= banner->height(), qPrintable(QString::number(top)));
        // The picture covers the box: no empty band above or below it once it is taller.
        if (256 * scale >= banner->height())
            QVERIFY(top <= 0 && top + 256 * scale >= banner->height());
        if (width == 1280)
            vopa_test::saveGrab(stack, QStringLiteral("sign_up_banner_1280"));
        VopaAccountNavigator::instance().pop(page);
    }

    void passwordReset() {
        auto* page = new PasswordReset(QStringLiteral("teacher@school.example"));
        VopaAccountNavigator::instance().push(page);
        QTest::mouseClick(child<QPushButton>(page, "send_code"), Qt::LeftButton);
        // The entry in regList holds the code that is typed further down, so the test cannot go on
        // before it exists.
        QVERIFY(vopa_test::waitUntil([&] { return !regList.isEmpty(); }));
        grabSizes(stack, "password_reset_code_sent");
        QVERIFY(vopa_test::waitUntil([&] { return child<QLabel>(page, "reset_status")->text() == QStringLiteral("입력하신 메일로 재설정 코드가 발송되었습니다"); }));
        // The code field: plain while empty, set wide once typed, blue once it is the mailed code.
        auto* code = child<QLineEdit>(page, "code");
        const auto look = [code] {
            // Style sheet colours and fonts reach a widget when it is polished. Without this call
            // the palette and the font could still be the old ones.
            code->ensurePolished();
            return std::pair{code->palette().color(QPalette::Text), code->font().letterSpacing()};
        };
        QCOMPARE(look().second, 0.0);
        const QString mailed = regList.first().authkey;
        // All characters but the last: the field already has its wide spacing, but stays black
        // because the code is not complete.
        QTest::keyClicks(code, mailed.left(mailed.size() - 1));
        QVERIFY(!page->isCodeCheck());
        QCOMPARE(look(), (std::pair{QColor(Qt::black), 24.0}));
        QTest::keyClicks(code, mailed.right(1));
        QVERIFY(page->isCodeCheck());
        QCOMPARE(look(), (std::pair{QColor(0x21, 0x96, 0xF3), 24.0}));
        QTest::keyClicks(child<QLineEdit>(page, "password"), "new-pass-42");
        QTest::keyClicks(child<QLineEdit>(page, "password_check"), "new-pass-42");
        grabSizes(stack, "password_reset");
        QTest::mouseClick(child<QPushButton>(page, "confirm"), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return alertText() == QStringLiteral("비밀번호 재설정이 완료 되었습니다."); }));
        // Signing in with the new password shows that the server took the change, which the alert
        // on the page alone would not prove.
        const QList<User> users = run(HttpHelper().loginUser(QStringLiteral("teacher@school.example"), QStringLiteral("new-pass-42")));
        QCOMPARE(users.value(0).resultcode, QStringLiteral("0"));
        // On a phone the page scrolls only downwards: its rule and status lines wrap.
        closeAlerts();
        // The second page is built with English texts to be laid out in the narrow window. The
        // locale goes back to Korean further down, as the other tests expect Korean wording.
        setCachedWindowLocale(QLocale(QLocale::English));
        auto* narrow = new PasswordReset(QStringLiteral("teacher@school.example"));
        VopaAccountNavigator::instance().push(narrow);
        QTest::mouseClick(child<QPushButton>(narrow, "send_code"), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return !regList.isEmpty(); }));
        QTest::keyClicks(child<QLineEdit>(narrow, "code"), regList.first().authkey);
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        stack->resize(360, 640);
        QTest::qWait(30);
        vopa_test::saveGrab(stack, QStringLiteral("password_reset_360x640_en"));
        // Shows that the code was accepted and the password part is open, so the width is judged
        // with the form unfolded.
        QVERIFY(child(narrow, "password")->isVisibleTo(narrow));
        // A horizontal scroll bar would mean that some line is wider than the 360 pixel window.
        QVERIFY(!child<QScrollArea>(narrow, "page_scroll")->horizontalScrollBar()->isVisible());
        VopaAccountNavigator::instance().pop(narrow);
        stack->resize(1280, 960);
    }

    void termsBlockExtracted() {
        const QByteArray html = "<html><body><div id=head>menu</div><div id=sub_div><div id=ctt_con><p>본문</p></div></div></body></html>";
        // The expected result is the inner HTML of ctt_con alone, without the surrounding divs and
        // the menu. The ids stand without quotes in this input and still have to be found.
        QCOMPARE(vopa_terms_content::extractContent(html).value_or("-"), QStringLiteral("<p>본문</p>"));
        // A ctt_con block that does not sit inside sub_div is not accepted, and the result is
        // empty.
        QVERIFY(!vopa_terms_content::extractContent("<div id=ctt_con>x</div>"));
        auto* page = new TermsOfServicePage;
        VopaAccountNavigator::instance().push(page);
        // The event loop has not run since the push, so the reply cannot have been handled yet and
        // the page must still report that it is loading.
        QVERIFY(page->isLoading());
        QVERIFY(vopa_test::waitUntil([&] { return !page->isLoading(); }));
        QVERIFY(page->content().contains(QStringLiteral("제1조")));
        // The page keeps the extracted block and not the whole document, so no body tag may be
        // left in it.
        QVERIFY(!page->content().contains(QStringLiteral("<body")));
        grabSizes(stack, "terms");
    }

    void accountPageWithoutAccount() {
        // The code "0" stands for nobody signed in. The page decides by it, so the test makes sure
        // of that state first.
        QCOMPARE(VOPA_INTERFACE_INSTANCE.currentUser->userCode, QStringLiteral("0"));
        auto* page = new AccountSetup_Page;
        VopaAccountNavigator::instance().push(page);
        grabSizes(stack, "account_page_no_account");
        QCOMPARE(child<QLabel>(page, "email_row_text")->text(), QStringLiteral("등록된 계정이 없습니다."));
        // The rows for password, withdrawal and sign-out are not created without an account, which
        // is why these checks look for null and not for a hidden widget.
        QVERIFY(!child(page, "password_row"));
        QCOMPARE(child<QLabel>(page, "login_guide_panel_hello")->text(), QStringLiteral("안녕하세요!"));
        QVERIFY(child<QLabel>(page, "login_guide")->text().startsWith(QStringLiteral("등록된 계정이 있으시면 ")));
        QVERIFY(visibleChild(page, "qr_login"));
        QVERIFY(!child(page, "account_deletion"));
        QVERIFY(!child(page, "logout"));
    }

    void withdrawalRefusedWipesNothing() {
        QVERIFY(run(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        const User u = run(HttpHelper().getUser(QStringLiteral("2001"))).value(0);
        run(simplelogin_process_module::loginProcessing(u));
        // A copy is changed and put in place as a new shared object, so whoever still holds the
        // former currentUser keeps its old address.
        User signedIn = *VOPA_INTERFACE_INSTANCE.currentUser;
        signedIn.email = QStringLiteral("someone-else@school.example"); // the server knows no such account
        VOPA_INTERFACE_INSTANCE.currentUser = std::make_shared<User>(signedIn);
        auto* page = new AccountSetup_Page;
        VopaAccountNavigator::instance().push(page);
        grabSizes(stack, "account_page");
        QTest::mouseClick(child<QPushButton>(page, "account_deletion"), Qt::LeftButton);
        QCOMPARE(alertText(), QStringLiteral("회원 탈퇴를 진행하시겠습니까?\n 회원 탈퇴 시 연결된 모든 보파이 닫힙니다"));
        openVopaAlerts().first()->findChildren<QPushButton*>().last()->click();
        // The count rises when the request arrives, before the page has handled the reply, so the
        // wait also asks for the page to be idle again.
        QVERIFY(vopa_test::waitUntil([&] { return t.count("/deluser") == 1 && !page->isBusy(); }));
        QVERIFY(page->lastMessage().contains(QStringLiteral("실패")));
        // The result stays long enough to be read: the toolkit's 4 s, not a half-second flash.
        const auto shownMessage = [&]() -> QString {
            auto* bar = stack->window()->findChild<QLabel*>(QStringLiteral("vopaSnackMessage"));
            return bar && bar->isVisible() ? bar->text() : QString();
        };
        QCOMPARE(shownMessage(), QStringLiteral("회원 탈퇴 작업에 실패하였습니다.\n 재시도 하시기 바랍니다."));
        // After two seconds the text must still be there, and within four more it must be gone.
        // That brackets a display time of about four seconds without depending on the exact
        // moment.
        QTest::qWait(2000);
        QCOMPARE(shownMessage(), page->lastMessage());
        QVERIFY(vopa_test::waitUntil([&] { return shownMessage().isEmpty(); }, 4000));
        // The refusal must leave the local sign-in complete: the stored row and the login
        // preference are both still there.
        QCOMPARE(userRows(), 1);
        QVERIFY(getVopaPlainBool(QStringLiteral("isLoginState")));
        // Confirmed by the server: wiped and signed out.
        signedIn.email = QStringLiteral("teacher@school.example");
        VOPA_INTERFACE_INSTANCE.currentUser = std::make_shared<User>(signedIn);
        // Set to true so that the check for false below can only pass if the withdrawal itself
        // cleared it.
        VOPA_LOGIN_INTERFACE.setIsLoginState2(true);
        run(page->withdraw(true));
        // The refused request from above is included, so the second withdrawal has sent exactly
        // one more.
        QCOMPARE(t.count("/deluser"), 2);
        QCOMPARE(userRows(), 0);
        QVERIFY(!VOPA_LOGIN_INTERFACE.isLoginState2());
        QCOMPARE(VOPA_INTERFACE_INSTANCE.currentUser->userCode, QStringLiteral("0"));
        QVERIFY(page->lastMessage().contains(QStringLiteral("완료")));
        QCOMPARE(shownMessage(), page->lastMessage());
    }

    // After the sign-out on the page, the page is the one of a user without account: the signed-in
    // user's row is gone, and nothing of it reaches the server under the code "0".
    void signedOutPageKeepsNoAccountRows() {
        QVERIFY(run(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        const User u = run(HttpHelper().getUser(QStringLiteral("2001"))).value(0);
        run(simplelogin_process_module::loginProcessing(u));
        auto* page = new AccountSetup_Page;
        VopaAccountNavigator::instance().push(page);
        // A QPointer turns null when its widget is deleted. Plain pointers would dangle after the
        // page rebuilds itself and could not be tested.
        QPointer<QPushButton> withdraw = child<QPushButton>(page, "account_deletion");
        QPointer<QPushButton> logout = child<QPushButton>(page, "logout");
        QVERIFY(withdraw && logout);
        QTest::mouseClick(logout, Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return !page->isBusy() && VOPA_INTERFACE_INSTANCE.currentUser->userCode == "0"; }));
        // Objects passed to deleteLater may still wait for the event loop. Sending the deferred
        // deletions now lets the checks below see the final set of widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!withdraw);
        QVERIFY(!logout);
        QVERIFY(!child(page, "account_deletion"));
        QVERIFY(!child(page, "logout"));
        QVERIFY(visibleChild(page, "login_guide"));
        grabSizes(stack, "account_page_after_sign_out");
        // Reached another way (a press queued before the rebuild), the withdrawal still sends nothing.
        run(page->withdraw(true));
        // Both values of the argument are tried: for a user without account neither may send a
        // request, and neither may leave a question open on the screen.
        run(page->withdraw(false));
        QCOMPARE(t.count("/deluser"), 0);
        QVERIFY(openVopaAlerts().isEmpty());
    }
};

VOPA_TEST_MAIN(TestSignInScreens)
#include "tst_signin_screens.moc"
