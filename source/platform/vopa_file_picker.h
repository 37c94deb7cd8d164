#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// One file the user chose: its path, its own name, its size in bytes and what the platform calls it.
struct VopaChosenFile {
    QString path;
    QString name;
    qint64 size = 0;
    std::optional<QString> identifier;
};

// What a file picker answered.
struct VopaFilePick {
    enum class Outcome { picked, cancelled, platformFailure, failure };
    Outcome outcome = Outcome::cancelled;
    QList<VopaChosenFile> files;
    // The failure's own text.
    QString error;
};

// The picker for several files of any type. The widget layer installs the dialog; without one
// every pick fails with a text that says so.
class VopaFilePicker {
public:
    virtual ~VopaFilePicker() = default;
    // Never throws; completes when the picker has closed.
    virtual QCoro::Task<VopaFilePick> pickFiles() = 0;

    static VopaFilePicker& instance();
    // Not owned; nullptr restores the default.
    static void install(VopaFilePicker* picker);
};

// Reads one chosen path as a record (no identifier); none when no regular file is there.
std::optional<VopaChosenFile> vopaChosenFileAt(const QString& path);

// For tests: records each pick and answers `answer`; with `hold` set the pick stays open until
// `release()`.
class VopaFakeFilePicker : public QObject, public VopaFilePicker {
    Q_OBJECT
public:
    QCoro::Task<VopaFilePick> pickFiles() override;
    void release() { emit released(); }

    int picks = 0;
    bool hold = false;
    VopaFilePick answer;

signals:
    void released();
    void opened();
};
