/*
 * One process-wide gallery lives in a function-local static that install replaces and instance
 * dereferences. The slot starts with the desktop gallery and gets a new one when nullptr is
 * installed, so instance needs no null check. Replacing destroys the previous gallery, so a
 * reference from instance must not be kept across install.
 */
#include "platform/vopa_gallery.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QFile>

namespace {

class DesktopGallery : public VopaGallery {
public:
    QCoro::Task<bool> storagePermissionGranted() override {
        zorvDebugPrint(QStringLiteral("gallery: the desktop has no storage permission to check"));
        co_return true;
    }
    QCoro::Task<bool> requestStoragePermission() override {
        zorvDebugPrint(QStringLiteral("gallery: the desktop has no storage permission to ask for"));
        co_return true;
    }
    QCoro::Task<bool> saveFile(QString path, QString name) override {
        zorvDebugPrint(QStringLiteral("gallery: no picture gallery on the desktop; not stored: ") + name + QStringLiteral(" (") +
                       path + QLatin1Char(')'));
        // Both permission calls answer true on the desktop, so this false is what tells a caller
        // that nothing was stored.
        co_return false;
    }
};

std::unique_ptr<VopaGallery>& slot() {
    static std::unique_ptr<VopaGallery> g = std::make_unique<DesktopGallery>();
    return g;
}

} // namespace

VopaGallery& VopaGallery::instance() { return *slot(); }

void VopaGallery::install(std::unique_ptr<VopaGallery> gallery) {
    slot() = gallery ? std::move(gallery) : std::make_unique<DesktopGallery>();
}

QCoro::Task<bool> VopaRecordingGallery::storagePermissionGranted() { co_return granted; }

QCoro::Task<bool> VopaRecordingGallery::requestStoragePermission() {
    ++permissionRequests;
    co_return granted;
}

QCoro::Task<bool> VopaRecordingGallery::saveFile(QString path, QString name) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        co_return false;
    // Reached only once the file is open, so an unreadable path leaves both lists alone and they
    // stay paired by index.
    savedNames << name;
    savedBytes << f.readAll();
    co_return true;
}
