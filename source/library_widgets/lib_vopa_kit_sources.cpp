#include "library_widgets/lib_vopa_kit_sources.h"

#include "lib_data/forever_cache_manager.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_signal_state.h"

#include <QImageReader>

QCoro::Task<QImage> VopaForeverCacheImageSource::loadImage(QString url) {
    const std::optional<VopaCachedFile> file = co_await ForeverCacheManager::instance().getSingleFile(url);
    if (!file)
        co_return QImage();
    QImageReader reader(file->path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        zorvDebugPrint(reader.errorString(), QStringLiteral("loadImage() cannot decode ") + url);
    co_return image;
}

void installVopaKitDataSources() {
    static VopaForeverCacheImageSource images;
    VopaImageSource::install(&images);
    VopaSignalState::setMonitorStateReader([] { return VOPA_SOCKETSERVICE_INSTANCE().monitorState(); });
    VopaSignalState::setWifiReader([] { return VOPA_SOCKETSERVICE_INSTANCE().isWifi(); });
}
