/*
 * Carries out the host requests of the file transfers on a desktop: asking for paths, opening and
 * revealing files, and sharing. Two process-wide slots steer it, one for a replacement host and
 * one for the save dialog function. Where a dialog or share sheet is lacking, the request is
 * logged and answered as cancelled or failed, or, for a file, by revealing it.
 */
#include "platform/vopa_file_host.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {
VopaFileHost*& hostSlot() {
    static VopaFileHost* host = nullptr;
    return host;
}
VopaDesktopFileHost::SaveDialog& dialogSlot() {
    static VopaDesktopFileHost::SaveDialog dialog = nullptr;
    return dialog;
}
} // namespace

VopaFileHost& VopaFileHost::instance() {
    static VopaDesktopFileHost desktop;
    VopaFileHost* host = hostSlot();
    // The slot is read on each call, so an install takes effect at once; the desktop host stays
    // alive behind it.
    return host ? *host : desktop;
}

void VopaFileHost::install(VopaFileHost* host) { hostSlot() = host; }

// The dialog is shared by all desktop hosts, including classes derived from them that keep this
// askSavePath().
void VopaDesktopFileHost::setSaveDialog(SaveDialog dialog) { dialogSlot() = dialog; }

QCoro::Task<std::optional<QString>> VopaDesktopFileHost::askSavePath(QString title, QString suggestedName,
                                                                     QString initialDirectory) {
    // The dialog function runs to its end inside this call. A caller cannot tell a missing dialog
    // from a cancelled one, as both give none.
    if (SaveDialog dialog = dialogSlot())
        co_return dialog(title, suggestedName, initialDirectory);
    zorvDebugDIO(title, QStringLiteral("no save dialog on this host:"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> VopaFileHost::askOpenPath(QString title, QStringList filters) {
    zorvDebugDIO(title + QStringLiteral(" (") + filters.join(u',') + u')', QStringLiteral("no open dialog on this host:"));
    co_return std::nullopt;
}

// The answer of a host that brings no dialog of its own: an empty list, the same as a cancel. With
// the title "Pick", the label "Images" and png and jpg, the log names "Pick (Images: png,jpg)".
QCoro::Task<QStringList> VopaFileHost::askOpenPaths(QString title, QString filterLabel, QStringList extensions,
                                                    bool multiple) {
    (void)multiple;
    zorvDebugDIO(title + QStringLiteral(" (") + filterLabel + QStringLiteral(": ") + extensions.join(u',') + u')',
                 QStringLiteral("no open dialog on this host:"));
    co_return QStringList();
}

bool VopaDesktopFileHost::openFile(const QString& path) {
    // The check turns away folders and missing paths before the desktop is asked. True means that
    // the request was accepted, not that an application has shown the file.
    return QFileInfo(path).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool VopaDesktopFileHost::revealFile(const QString& path) {
#ifdef Q_OS_WIN
    // The file manager with the file selected; the arguments go to the program as they are, no shell.
    QProcess explorer;
    explorer.start(QStringLiteral("explorer"), {QStringLiteral("/select,"), QDir::toNativeSeparators(path)});
    if (!explorer.waitForFinished(10000) || explorer.exitStatus() != QProcess::NormalExit || explorer.exitCode() != 0) {
        zorvDebugDIO(QString::fromLocal8Bit(explorer.readAll()), QStringLiteral("explorer failed:"));
        return false;
    }
    return true;
#else
    // Elsewhere the file manager opens the folder; selecting the file is not portable.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
}

bool VopaDesktopFileHost::shareFile(const QString& path, const QString& mimeType, const QString& subject,
                                    const QString& text) {
    // The text may carry a code meant for one person: only its length goes to the log.
    zorvDebugDIO(path + QStringLiteral(" (") + mimeType + QStringLiteral(", ") + subject +
                     (text.isEmpty() ? QString() : QStringLiteral(", text of %1 characters").arg(text.size())) +
                     QStringLiteral(")"),
                 QStringLiteral("no share sheet on the desktop; the file is revealed instead:"));
    // The result is that of revealing, so true does not mean that anything was shared.
    return revealFile(path);
}

bool VopaFileHost::shareText(const QString& text, QString* error) {
    zorvDebugDIO(text, QStringLiteral("no share sheet on this host; the text is not shared:"));
    // The reason is optional for the caller; the false result is given either way.
    if (error)
        *error = QStringLiteral("no share sheet on this host");
    return false;
}
