#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// What the file transfers need of the host system: the save dialog, opening a saved file with its
// application, revealing a file in the file manager, and the share sheet. The desktop
// implementation has no share sheet, so it reveals the saved file instead and says so in the log.
class VopaFileHost {
public:
    virtual ~VopaFileHost() = default;
    // None when the user cancels.
    virtual QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName,
                                                             QString initialDirectory) = 0;
    // An existing file to open, offering the file name extensions in `filters` (without the dot);
    // none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> askOpenPath(QString title, QStringList filters);
    // Existing files to open (one, or several with `multiple`), offering one filter group named
    // `filterLabel` of the extensions (without the dot); the paths in the order the dialog gives
    // them, none when the user cancels.
    virtual QCoro::Task<QStringList> askOpenPaths(QString title, QString filterLabel, QStringList extensions,
                                                  bool multiple);
    virtual bool openFile(const QString& path) = 0;
    virtual bool revealFile(const QString& path) = 0;
    // `text` goes with the file where the sheet takes one.
    virtual bool shareFile(const QString& path, const QString& mimeType, const QString& subject,
                           const QString& text = QString()) = 0;
    // The share sheet with a text. Hosts without one (the desktop) log the text and share nothing:
    // false with the reason in `error`.
    virtual bool shareText(const QString& text, QString* error = nullptr);

    static VopaFileHost& instance();
    // Not owned; nullptr restores the desktop implementation.
    static void install(VopaFileHost* host);
};

// The desktop host. The save dialog needs the widget layer, which installs it through
// setSaveDialog; without one the save is reported as cancelled.
class VopaDesktopFileHost : public VopaFileHost {
public:
    using SaveDialog = std::optional<QString> (*)(const QString& title, const QString& suggestedName,
                                                   const QString& initialDirectory);
    static void setSaveDialog(SaveDialog dialog);

    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName,
                                                     QString initialDirectory) override;
    bool openFile(const QString& path) override;
    bool revealFile(const QString& path) override;
    bool shareFile(const QString& path, const QString& mimeType, const QString& subject,
                   const QString& text = QString()) override;
};

// For tests: records the files and texts handed to the share sheet instead of showing one.
class VopaRecordingFileHost : public VopaDesktopFileHost {
public:
    bool shareFile(const QString& path, const QString& mimeType, const QString& subject,
                   const QString& text = QString()) override {
        sharedFiles << path + QStringLiteral(" | ") + mimeType;
        sharedSubjects << subject;
        sharedFileTexts << text;
        return true;
    }
    bool shareText(const QString& text, QString* error = nullptr) override {
        (void)error;
        sharedTexts << text;
        return true;
    }
    // Answers the open dialogs in turn (an empty text cancels); each request is recorded as
    // "title | filters".
    QCoro::Task<std::optional<QString>> askOpenPath(QString title, QStringList filters) override {
        openRequests << title + QStringLiteral(" | ") + filters.join(u',');
        const QString next = openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
        co_return next.isEmpty() ? std::nullopt : std::optional<QString>(next);
    }
    // Answers the multi-file dialogs in turn (an empty list cancels); each request is recorded as
    // "title | label | extensions | one" or "… | several".
    QCoro::Task<QStringList> askOpenPaths(QString title, QString filterLabel, QStringList extensions,
                                          bool multiple) override {
        openPathsRequests << QStringList{title, filterLabel, extensions.join(u','),
                                         multiple ? QStringLiteral("several") : QStringLiteral("one")}
                                 .join(QStringLiteral(" | "));
        co_return openPathsAnswers.isEmpty() ? QStringList() : openPathsAnswers.takeFirst();
    }
    QList<QStringList> openPathsAnswers;
    QStringList openPathsRequests;
    QStringList sharedFiles;
    QStringList sharedSubjects;
    QStringList sharedFileTexts;
    QStringList sharedTexts;
    QStringList openAnswers;
    QStringList openRequests;
};
