#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_ui.h"
#include "platform/widgets/vopa_file_dialog_host.h"

#include <QDir>
#include <QFileDialog>

#include <QCoroTask>

// The save dialog that transfers ask for in the running program: the start-up's kit services
// install it, and it answers with the chosen path or none.
class TestVopaFileDialogHost : public QObject {
    Q_OBJECT

    static QFileDialog* openDialog() {
        QFileDialog* dialog = nullptr;
        vopa_test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("vopaSaveDialog") && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        });
        return dialog;
    }

    static QCoro::Task<void> ask(std::optional<QString>* out, bool* done) {
        *out = co_await VopaFileHost::instance().askSavePath(QStringLiteral("저장할 위치와 파일명을 선택하세요"),
                                                             QStringLiteral("보고서.pdf"), vopa_test::sandboxDir());
        *done = true;
    }

private slots:
    void startUpInstallsTheDialogHost() {
        VopaFileHost::install(nullptr);
        QVERIFY(!dynamic_cast<VopaFileDialogHost*>(&VopaFileHost::instance()));
        installVopaKitServices();
        QVERIFY(dynamic_cast<VopaFileDialogHost*>(&VopaFileHost::instance()));
    }

    void acceptedGivesThePath_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }
    void acceptedGivesThePath() {
        QFETCH(bool, accept);
        installVopaKitServices();
        std::optional<QString> answer;
        bool done = false;
        ask(&answer, &done);
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("저장할 위치와 파일명을 선택하세요"));
        const QString target = QDir(vopa_test::sandboxDir()).filePath(QStringLiteral("보고서.pdf"));
        QCOMPARE(dialog->selectedFiles(), QStringList{target});
        if (accept)
            QMetaObject::invokeMethod(dialog, "accept");
        else
            dialog->reject();
        QVERIFY(vopa_test::waitUntil([&] { return done; }));
        QCOMPARE(answer.has_value(), accept);
        if (accept)
            QCOMPARE(*answer, target);
    }
};

VOPA_TEST_MAIN(TestVopaFileDialogHost)
#include "tst_vopa_file_dialog_host.moc"
