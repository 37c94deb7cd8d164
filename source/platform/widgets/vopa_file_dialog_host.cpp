/*
 * Shows save and open dialogs without blocking the event loop and gives the chosen paths back
 * through coroutines. The host's methods set up a heap-allocated dialog and pass it to the await
 * helpers, which open it, wait for it to finish, read the selection and dispose of it. Cancelling
 * is no error: it comes back as no path or an empty list.
 */
#include "platform/widgets/vopa_file_dialog_host.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPointer>

#include <QCoroSignal>

QString vopaSaveDialogStartFolder(const QString& initialDirectory) {
    // A folder that does not exist would leave the dialog in the working folder of the process.
    const QStringList candidates{initialDirectory, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
    // The order is the preference: the caller's folder, then downloads, then documents. The first
    // that exists wins, and the home folder is the last resort.
    for (const QString& folder : candidates)
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return QDir::homePath();
}

QCoro::Task<std::optional<QString>> VopaFileDialogHost::askSavePath(QString title, QString suggestedName,
                                                                    QString initialDirectory) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setObjectName(QStringLiteral("vopaSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user name a file that does not exist yet, which ExistingFile would refuse.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(vopaSaveDialogStartFolder(initialDirectory));
    dialog->selectFile(suggestedName);
    const std::optional<QString> chosen = co_await vopaAwaitChosenFile(dialog);
    if (!chosen)
        co_return std::nullopt;
    co_return QDir::cleanPath(*chosen);
}

QCoro::Task<std::optional<QString>> VopaFileDialogHost::askOpenPath(QString title, QStringList filters) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setObjectName(QStringLiteral("vopaOpenDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QString& f : filters)
        patterns << QStringLiteral("*.") + f;
    // Extensions come without a dot: "png" and "jpg" become "(*.png *.jpg)". With none given, no
    // filter is set and the dialog does not narrow the files by name.
    if (!patterns.isEmpty())
        dialog->setNameFilter(QStringLiteral("(%1)").arg(patterns.join(u' ')));
    const std::optional<QString> chosen = co_await vopaAwaitChosenFile(dialog);
    if (!chosen)
        co_return std::nullopt;
    co_return QDir::cleanPath(*chosen);
}

QCoro::Task<QStringList> VopaFileDialogHost::askOpenPaths(QString title, QString filterLabel, QStringList extensions,
                                                          bool multiple) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setObjectName(QStringLiteral("vopaOpenDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QString& e : extensions)
        patterns << QStringLiteral("*.") + e;
    // With the label "Images", the same two extensions give "Images (*.png *.jpg)".
    if (!patterns.isEmpty())
        dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(filterLabel, patterns.join(u' ')));
    QStringList chosen = co_await vopaAwaitChosenFiles(dialog);
    for (QString& path : chosen)
        path = QDir::cleanPath(path);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> vopaAwaitChosenFile(QFileDialog* dialog) {
    const QStringList files = co_await vopaAwaitChosenFiles(dialog);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<QStringList> vopaAwaitChosenFiles(QFileDialog* dialog) {
    // The dialog is a child of the window that was active, if there was one, and is destroyed
    // along with it. The guarded pointer turns null then, where the raw one would dangle after the
    // wait.
    QPointer<QFileDialog> guard = dialog;
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    if (!guard)
        co_return QStringList();
    QStringList files = guard->selectedFiles();
    // Deletion is deferred because this code may be resumed from inside the dialog's own finished
    // signal. The selection has to be copied out before.
    guard->deleteLater();
    files.removeAll(QString());
    // Tested only after the clean-up, so that a cancelled dialog is disposed of as well.
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return files;
}

void installVopaFileDialogHost() {
    // Static, because install() is given only a pointer; a plain local host would be gone when
    // this function returns.
    static VopaFileDialogHost host;
    VopaFileHost::install(&host);
}
