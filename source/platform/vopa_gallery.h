#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>

// The phone's picture gallery and its storage permission. The desktop has neither: its saves go
// through the save dialog, and this implementation only logs what it was asked.
class VopaGallery {
public:
    virtual ~VopaGallery() = default;
    virtual QCoro::Task<bool> storagePermissionGranted() = 0;
    virtual QCoro::Task<bool> requestStoragePermission() = 0;
    // Copies the file into the gallery under `name`; false when it was not stored.
    virtual QCoro::Task<bool> saveFile(QString path, QString name) = 0;

    static VopaGallery& instance();
    // Takes ownership; nullptr restores the desktop implementation.
    static void install(std::unique_ptr<VopaGallery> gallery);
};

// Records what it was asked (tests).
class VopaRecordingGallery : public VopaGallery {
public:
    QCoro::Task<bool> storagePermissionGranted() override;
    QCoro::Task<bool> requestStoragePermission() override;
    QCoro::Task<bool> saveFile(QString path, QString name) override;

    bool granted = true;
    int permissionRequests = 0;
    QList<QString> savedNames;
    QList<QByteArray> savedBytes;
};
