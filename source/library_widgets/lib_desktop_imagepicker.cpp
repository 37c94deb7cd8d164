/*
 * Lets the user choose one existing image through a file dialog and hands back only its path. The
 * bytes are read from disk at each readAll call, so a file changed after the choice gives its
 * newer content.
 */
#include "library_widgets/lib_desktop_imagepicker.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/widgets/vopa_file_dialog_host.h"

#include <QFile>
#include <QFileDialog>
#include <QImageReader>


QByteArray VopaPickedFile::readAll() const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {
// Joins the formats that Qt's image plugins report into one filter: png and jpg give "Images
// (*.png *.jpg)".
QString imageFilter() {
    QStringList patterns;
    for (const QByteArray& fmt : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(fmt);
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}
} // namespace

QCoro::Task<std::optional<VopaPickedFile>> desktop_imagePicker(QPointer<QWidget> parent) {
    auto* dialog = new QFileDialog(parent.data());
    dialog->setObjectName(QStringLiteral("desktop_imagePicker"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(imageFilter());
    const std::optional<QString> chosen = co_await vopaAwaitChosenFile(dialog);
    if (!chosen)
        co_return std::nullopt;
    co_return VopaPickedFile{*chosen};
}
