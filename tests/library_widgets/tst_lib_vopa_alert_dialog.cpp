#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_send_files.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

// Widgets are found the way assistive tools find them: by their accessible names.
template <typename T = QWidget> T* byAccessibleName(const QString& name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->accessibleName() == name && w->isVisible())
            if (T* t = qobject_cast<T*>(w))
                return t;
    return nullptr;
}

} // namespace

class TestVopaAlertDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;

private slots:
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(400, 600);
        window->show();
        currentScreenContext = window.get();
    }
    void cleanup() {
        currentScreenContext = nullptr;
        window.reset();
        VopaSendDialogs::install(nullptr);
    }

    // The pipeline's too-many-files dialog comes up on the latest screen through the kit services,
    // its text is on the clipboard, and only its action closes it.
    void pipelineLimitDialogOnTheLatestScreen() {
        installVopaKitServices();
        QVERIFY(VopaSendDialogs::instance());
        QList<api_chatDrive::VopaPickedFile> files;
        for (int i = 0; i < 31; ++i)
            files << api_chatDrive::VopaPickedFile{QStringLiteral("/nowhere/f%1.txt").arg(i),
                                                   QStringLiteral("f%1.txt").arg(i), 10, std::nullopt};
        auto task = api_chatDrive::apipickFiles_or_shareStart(nullptr, nullptr, files);
        QVERIFY(vopa_test::waitUntil([] { return byAccessibleName("vopaAlertDialog") != nullptr; }, 3000));
        auto* dialog = byAccessibleName<VopaAlertDialog>(QStringLiteral("vopaAlertDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), window.get());
        QVERIFY(dialog->isModal());
        QCOMPARE(byAccessibleName<QLabel>(QStringLiteral("vopaAlertText"))->text(), api_chatDrive::kTooManyText);
        QVERIFY(!byAccessibleName(QStringLiteral("vopaAlertTitle")));
        QCOMPARE(QGuiApplication::clipboard()->text(), api_chatDrive::kTooManyText);
        auto* ok = byAccessibleName<QPushButton>(QStringLiteral("vopaAlertAction0"));
        QVERIFY(ok);
        QCOMPARE(ok->text(), getLocalizedLabel(QStringLiteral("ok")));
        vopa_test::saveGrab(dialog, QStringLiteral("limit_dialog"));

        // Escape and the window's close request leave it open.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        QTest::qWait(20);
        QVERIFY(dialog->isVisible());
        QVERIFY(!task.isReady());

        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }, 3000));
        QVERIFY(!byAccessibleName(QStringLiteral("vopaAlertDialog")));
    }

    // A title and two actions: the result is the position of the pressed one.
    void actionPositionIsTheResult() {
        int result = -2;
        auto task = vopaShowAlert(window.get(), QStringLiteral("잠시만요"), QStringLiteral("본문"),
                                  {QStringLiteral("아니오"), QStringLiteral("예")})
                        .then([&result](int r) { result = r; });
        QVERIFY(vopa_test::waitUntil([] { return byAccessibleName("vopaAlertAction1") != nullptr; }, 3000));
        QCOMPARE(byAccessibleName<QLabel>(QStringLiteral("vopaAlertTitle"))->text(), QStringLiteral("잠시만요"));
        vopa_test::saveGrab(byAccessibleName(QStringLiteral("vopaAlertDialog")), QStringLiteral("two_actions"));
        QTest::mouseClick(byAccessibleName<QPushButton>(QStringLiteral("vopaAlertAction1")), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return result != -2; }, 3000));
        QCOMPARE(result, 1);
    }

    // The alert is the kit's card, not a window of the window system: no title bar, its own rounded
    // edge, and the screen beneath dimmed over its whole window for as long as it is open.
    void cardOverADimmedScreen() {
        window->setAutoFillBackground(true);
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window, Qt::white);
        window->setPalette(pal);
        int result = -2;
        auto task = vopaShowAlert(window.get(), QStringLiteral("잠깐만요!"), QStringLiteral("본문"), {QStringLiteral("확인")})
                        .then([&result](int r) { result = r; });
        QVERIFY(vopa_test::waitUntil([] { return byAccessibleName("vopaAlertDialog") != nullptr; }, 3000));
        auto* dialog = byAccessibleName<VopaAlertDialog>(QStringLiteral("vopaAlertDialog"));
        QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!dialog->mask().isEmpty());
        QVERIFY(!dialog->mask().contains(QPoint(0, 0))); // the corner is cut round
        auto* barrier = window->findChild<QWidget*>(QStringLiteral("vopaAlertBarrier"));
        QVERIFY(barrier && barrier->isVisible());
        QCOMPARE(barrier->geometry(), window->rect());
        window->resize(500, 700);
        QCOMPARE(barrier->geometry(), window->rect());
        const QImage dimmed = window->grab().toImage();
        QVERIFY(qGray(dimmed.pixel(10, 10)) < 160);
        vopa_test::saveGrab(window.get(), QStringLiteral("alert_barrier"));
        vopa_test::saveGrab(dialog, QStringLiteral("alert_card"));
        QTest::mouseClick(byAccessibleName<QPushButton>(QStringLiteral("vopaAlertAction0")), Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return result != -2; }, 3000));
        QVERIFY(!window->findChild<QWidget*>(QStringLiteral("vopaAlertBarrier")));
        QCOMPARE(qGray(window->grab().toImage().pixel(10, 10)), 255);
    }

    // A screen that goes away with its dialog open ends the wait instead of leaving it hanging.
    void closingScreenEndsTheWait() {
        int result = -2;
        auto task = vopaShowAlert(window.get(), QString(), QStringLiteral("본문"), {QStringLiteral("확인")})
                        .then([&result](int r) { result = r; });
        QVERIFY(vopa_test::waitUntil([] { return byAccessibleName("vopaAlertDialog") != nullptr; }, 3000));
        window.reset();
        QVERIFY(vopa_test::waitUntil([&] { return result != -2; }, 3000));
        QCOMPARE(result, -1);
    }
};

VOPA_TEST_MAIN(TestVopaAlertDialog)
#include "tst_lib_vopa_alert_dialog.moc"
