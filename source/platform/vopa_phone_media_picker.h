#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// The texts of the phone's multi-image picker.
struct VopaGalleryLabels {
    QString send;
    QString complete;
    QString cancel;
    QString limitText;
    int maxCount = 0;
};

struct VopaGalleryPick {
    QStringList paths;
    // The picker's failure, when it failed.
    std::optional<QString> error;
};

// A phone's gallery and camera. The desktop has neither: it says so in the log and answers nothing.
class VopaPhoneMediaPicker {
public:
    virtual ~VopaPhoneMediaPicker() = default;
    virtual QCoro::Task<VopaGalleryPick> pickImages(VopaGalleryLabels labels) = 0;
    // The picture's path; none when no picture was taken. No size bound.
    virtual QCoro::Task<std::optional<QString>> takePicture(int quality) = 0;

    static VopaPhoneMediaPicker& instance();
    // Not owned; nullptr restores the desktop implementation.
    static void install(VopaPhoneMediaPicker* picker);
};

class VopaDesktopPhoneMediaPicker : public VopaPhoneMediaPicker {
public:
    QCoro::Task<VopaGalleryPick> pickImages(VopaGalleryLabels labels) override;
    QCoro::Task<std::optional<QString>> takePicture(int quality) override;
};

// For tests: records the calls and answers what it is given.
class VopaFakePhoneMediaPicker : public VopaPhoneMediaPicker {
public:
    QCoro::Task<VopaGalleryPick> pickImages(VopaGalleryLabels labels) override {
        galleryCalls << labels;
        co_return galleryAnswer;
    }
    QCoro::Task<std::optional<QString>> takePicture(int quality) override {
        cameraQualities << quality;
        co_return cameraAnswer;
    }

    QList<VopaGalleryLabels> galleryCalls;
    QList<int> cameraQualities;
    VopaGalleryPick galleryAnswer;
    std::optional<QString> cameraAnswer;
};
