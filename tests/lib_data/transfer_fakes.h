/*
 * Implements the overlay and file host interfaces without any screen or desktop: each call is
 * written into a public list or counter that a test reads afterwards. Nothing is opened, shared or
 * shown, and the file actions report success.
 */
#pragma once

#include "lib_data/transfer_progress.h"
#include "platform/vopa_file_host.h"

#include <QStringList>

// Recording stand-ins for the UI kit's overlay and the host's file facilities.
struct RecordingOverlay : VopaTransferOverlay {
    QStringList shown;
    QList<double> progress;
    int removed = 0;
    QStringList notices;
    void showVopaCommonTextSnack(const VopaSnackRequest& request) override {
        shown.append(request.text);
        // The progress object is optional. It is also the context of the connection, so the
        // connection ends with it; the overlay must live as long, because the lambda writes into
        // its list.
        if (request.progress)
            QObject::connect(request.progress, &VopaTransferProgress::valueChanged, request.progress,
                             [this](double v) { progress.append(v); });
    }
    void removeVopaSnackOverlay() override { ++removed; }
    std::optional<QSizeF> screenSize(QObject*) const override { return QSizeF(800, 600); }
    QCoro::Task<void> showNotice(QString text, QString button) override {
        notices.append(text + QStringLiteral(" | ") + button);
        co_return;
    }
};

struct RecordingFileHost : VopaFileHost {
    // What askSavePath() gives back. It stays empty until a test sets it, and an empty value means
    // no path was chosen.
    std::optional<QString> answer;
    QStringList asked, opened, revealed, shared;
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggested, QString) override {
        asked.append(title + QStringLiteral(" | ") + suggested);
        const std::optional<QString> copy = answer;
        co_return copy;
    }
    bool openFile(const QString& path) override {
        opened.append(path);
        return true;
    }
    bool revealFile(const QString& path) override {
        revealed.append(path);
        return true;
    }
    bool shareFile(const QString& path, const QString& mime, const QString&, const QString&) override {
        shared.append(path + QStringLiteral(" | ") + mime);
        return true;
    }
};
