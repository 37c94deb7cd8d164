#pragma once

#include "platform/vopa_file_host.h"

#include <QString>

class QFileDialog;

// The desktop file host with a real save dialog: a QFileDialog over the active window, awaited
// without blocking the event loop. Opening, revealing and sharing are the desktop host's.
class VopaFileDialogHost : public VopaDesktopFileHost {
public:
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName,
                                                     QString initialDirectory) override;
    QCoro::Task<std::optional<QString>> askOpenPath(QString title, QStringList filters) override;
    QCoro::Task<QStringList> askOpenPaths(QString title, QString filterLabel, QStringList extensions,
                                          bool multiple) override;
};

// Where the save dialog starts: the folder asked for when it exists, else the user's downloads
// folder, else the documents folder, else home.
QString vopaSaveDialogStartFolder(const QString& initialDirectory);

// Opens the dialog window-modally and waits for it without blocking the event loop; the first chosen
// file, none when it was cancelled or closed. The dialog is deleted afterwards.
QCoro::Task<std::optional<QString>> vopaAwaitChosenFile(QFileDialog* dialog);
// The same, every chosen file in the dialog's order; empty when it was cancelled or closed.
QCoro::Task<QStringList> vopaAwaitChosenFiles(QFileDialog* dialog);

// Installs the dialog host for the whole process (start-up calls it once, before the first screen).
void installVopaFileDialogHost();
