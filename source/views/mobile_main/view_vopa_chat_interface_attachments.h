#pragma once

#include "library_communication/vopa_send_files.h"
#include "models/model_chat_message.h"

#include <QCoroTask>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class VopaChatInterface;

// The local date and time of a send as the attachment maps carry it: 2024-03-05 14:07:09.123.
QString vopaAttachmentTimeText(const QDateTime& local);

// Files into the open room: the file picker, the clipboard, drops and the phone's gallery and
// camera. Every file becomes a message of its own, sent through the room's sending. It belongs to
// the room's screen.
class VopaChatRoomAttachments : public QObject {
    Q_OBJECT
public:
    using PickedFile = api_chatDrive::VopaPickedFile;
    using ojson = nlohmann::ordered_json;

    explicit VopaChatRoomAttachments(VopaChatInterface& screen);
    ~VopaChatRoomAttachments() override;

    // True while the file picker is open: the send button and a plain Enter do nothing then.
    bool _isPreparingAttachments = false;
    std::optional<QList<PickedFile>> preBakedPaths;

    // Without files the picker opens; with `isPrebaked` the given records are the picked files.
    QCoro::Task<void> _attachment_setup(bool isPrebaked = false, std::optional<QList<PickedFile>> files = {});
    QCoro::Task<void> _attachmentFiles() { return _attachment_setup(); }
    // One message per file, started without waiting; `infos` match `files` one to one, or are none.
    void _sendATTACHED_CONTENTS(QStringList files, QString kind, std::optional<QList<ojson>> infos);
    QCoro::Task<void> _sendIMAGEs(QStringList files);

    QCoro::Task<bool> hasFileDataInClipboard();
    QCoro::Task<void> pasteFileData();
    QCoro::Task<bool> sentImageByBytedata(QByteArray bytes, QString directory);
    QCoro::Task<void> _attachmentDropFiles(QStringList paths);
    QCoro::Task<void> _attachmentImages();
    QCoro::Task<void> _attachmentCameraOut();

    // The application's own documents folder, where pasted pictures are written.
    static QString documentsDirectory();

signals:
    // A set-up has ended (sent, refused by the limits, cancelled or failed).
    void setupEnded();

private:
    void setPreparing(bool preparing);
    // A set-up of its own for the file at `path`, started without waiting; a missing file is logged.
    void startOneSetup(const QString& path, std::optional<QString> identifier, const char* what);
    void logException(const QString& text);
    QCoro::Task<void> limitAlert(QString text, bool toClipboard);
    ojson sendingMap(const QString& kind, int index, int fileindex, const QString& path, const ojson& info) const;
    void startSend(ojson map, QString kind, bool image, bool roomListed);
    bool screenShown() const;

    QPointer<VopaChatInterface> m_screen;
    int m_pasteCount = 0;
};
