/*
 * Checks that the kit services put a dialog-backed file host in place, and that its save dialog
 * opens with the right title, folder and file name. Each dialog test starts a coroutine that asks
 * for a path, finds the open dialog among the top-level windows, closes it, and then waits for the
 * coroutine to deliver the answer. The folder tests also redirect the home directory through the
 * environment, so the result does not depend on the machine's own folders.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_ui.h"
#include "platform/widgets/vopa_file_dialog_host.h"

#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QCoroTask>

// The save dialog that transfers ask for in the running program: the start-up's kit services
// install it, and it answers with the chosen path or none.
class TestVopaFileDialogHost : public QObject {
    Q_OBJECT

    static QFileDialog* openDialog() {
        // Stays null when no visible dialog with the expected object name turns up before the wait
        // gives up, so callers check the result before using it.
        QFileDialog* dialog = nullptr;
        vopa_test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == QLatin1String("vopaSaveDialog") && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        });
        return dialog;
    }

    // The callers drop the returned task, and the coroutine carries on by itself until the dialog
    // closes. It writes through both pointers at that point, so the caller's variables must live
    // until done is true. The answer is stored before done is set, so whoever sees done can read
    // it.
    static QCoro::Task<void> ask(std::optional<QString>* out, bool* done) {
        *out = co_await VopaFileHost::instance().askSavePath(QStringLiteral("저장할 위치와 파일명을 선택하세요"),
                                                             QStringLiteral("보고서.pdf"), vopa_test::sandboxDir());
        *done = true;
    }

private slots:
    void startUpInstallsTheDialogHost() {
        // Clearing the host first makes the next check meaningful: a dialog host left from an
        // earlier install would otherwise hide whether installVopaKitServices does the work.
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
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object; reject is public and can be called directly.
        if (accept)
            QMetaObject::invokeMethod(dialog, "accept");
        else
            dialog->reject();
        QVERIFY(vopa_test::waitUntil([&] { return done; }));
        QCOMPARE(answer.has_value(), accept);
        if (accept)
            QCOMPARE(*answer, target);
    }

    // The folder the save dialog opens in, with the user's folders made or not; the working folder of
    // the process never.
    void startFolder_data() {
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<bool>("documents");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none asked, downloads there") << true << true << "" << "Downloads";
        QTest::newRow("none asked, documents only") << false << true << "" << "Documents";
        QTest::newRow("none asked, neither") << false << false << "" << "";
        QTest::newRow("asked folder there") << true << true << "exports" << "exports";
        QTest::newRow("asked folder missing") << true << true << "gone" << "Downloads";
        QTest::newRow("asked documents missing") << false << false << "Documents" << "";
    }
    void startFolder() {
        QFETCH(bool, downloads);
        QFETCH(bool, documents);
        QFETCH(QString, initial);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        // A failing QVERIFY or QCOMPARE returns from the function, so the restore sits in a scope
        // guard. The guard is declared after the temporary folder and therefore runs before that
        // folder is removed. A null old value means the variable was unset, which differs from set
        // but empty.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            if (oldConfig.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        QDir root(home.path());
        if (downloads)
            QVERIFY(root.mkdir(QStringLiteral("Downloads")));
        if (documents)
            QVERIFY(root.mkdir(QStringLiteral("Documents")));
        QVERIFY(root.mkdir(QStringLiteral("exports")));
        // An empty initial column means no folder is asked for, and an empty expected column means
        // the home folder itself. For "asked folder missing", asked is home/gone, which is not
        // created, and want is home/Downloads.
        const QString asked = initial.isEmpty() ? QString() : root.filePath(initial);
        const QString want = expected.isEmpty() ? home.path() : root.filePath(expected);
        QCOMPARE(vopaSaveDialogStartFolder(asked), QDir::cleanPath(want));

        // The dialog itself opens there.
        installVopaKitServices();
        std::optional<QString> answer;
        bool done = false;
        // This closure is a temporary that is gone after the statement, while the coroutine is
        // still waiting for the dialog. Everything it needs is therefore passed as a parameter,
        // which is kept in the coroutine frame; a capture would dangle.
        [](std::optional<QString>* out, bool* finished, QString folder) -> QCoro::Task<void> {
            *out = co_await VopaFileHost::instance().askSavePath(QStringLiteral("저장"), QStringLiteral("명단.xlsx"), folder);
            *finished = true;
        }(&answer, &done, asked);
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(QDir::cleanPath(dialog->directory().absolutePath()), QDir::cleanPath(want));
        QCOMPARE(dialog->selectedFiles(), QStringList{QDir(want).filePath(QStringLiteral("명단.xlsx"))});
        dialog->reject();
        QVERIFY(vopa_test::waitUntil([&] { return done; }));
    }
};

VOPA_TEST_MAIN(TestVopaFileDialogHost)
#include "tst_vopa_file_dialog_host.moc"
