/*
 * Opens a non-modal dialog for existing files, suspends the caller until it finishes and turns the
 * selection into a pick whose outcome stays at its default on cancel.
 */
#include "platform/widgets/vopa_file_picker_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <QCoroSignal>

QCoro::Task<VopaFilePick> VopaFilePickerDialog::pickFiles() {
    VopaFilePick pick;
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), QString(), QString());
    dialog->setObjectName(QStringLiteral("vopaFilePicker"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::NonModal);
    // The selection is read after the dialog has finished, so closing must not delete it;
    // deleteLater does that once the paths are copied.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->show();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) {
        pick.outcome = VopaFilePick::Outcome::failure;
        pick.error = QStringLiteral("the file picker was closed");
        co_return pick;
    }
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return pick;
    pick.outcome = VopaFilePick::Outcome::picked;
    // Paths for which vopaChosenFileAt gives nothing are dropped, so a picked outcome can hold
    // fewer files than were chosen.
    for (const QString& path : chosen)
        if (std::optional<VopaChosenFile> f = vopaChosenFileAt(path))
            pick.files << *f;
    co_return pick;
}

void installVopaFilePickerDialog() {
    static VopaFilePickerDialog picker;
    VopaFilePicker::install(&picker);
}
