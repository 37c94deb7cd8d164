#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

// A chosen file: its path, its bytes read when asked.
struct VopaPickedFile {
    QString path;
    // Empty when the file cannot be read.
    QByteArray readAll() const;
};

// The file-open dialog for one image; nothing when cancelled or on an error.
QCoro::Task<std::optional<VopaPickedFile>> desktop_imagePicker(QPointer<QWidget> parent = {});
