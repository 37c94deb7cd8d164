#include "platform/vopa_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {
VopaClipboard*& slot() {
    static VopaClipboard* installed = nullptr;
    return installed;
}

const QMimeData* systemData() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}
} // namespace

VopaClipboard& VopaClipboard::instance() {
    static VopaSystemClipboard system;
    return slot() ? *slot() : system;
}

void VopaClipboard::install(VopaClipboard* clipboard) { slot() = clipboard; }

QList<QUrl> VopaSystemClipboard::fileUrls() const {
    const QMimeData* data = systemData();
    return data && data->hasUrls() ? data->urls() : QList<QUrl>();
}

QByteArray VopaSystemClipboard::imageBytes() const {
    const QMimeData* data = systemData();
    if (!data)
        return {};
    for (const char* type : {"image/png", "image/jpeg", "image/gif", "image/bmp"})
        if (data->hasFormat(QString::fromLatin1(type)))
            return data->data(QString::fromLatin1(type));
    if (!data->hasImage())
        return {};
    const QImage image = qvariant_cast<QImage>(data->imageData());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString VopaSystemClipboard::text() const {
    const QMimeData* data = systemData();
    return data ? data->text() : QString();
}

void VopaSystemClipboard::setText(const QString& text) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setText(text);
}

bool VopaSystemClipboard::setFiles(const QStringList& paths) {
    if (paths.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::clipboard())
        return false;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile())
            return false;
        urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

bool VopaSystemClipboard::setImage(const QImage& image) {
    if (image.isNull() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::clipboard())
        return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
}

QStringList vopaLocalPathsOf(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

std::optional<QString> detectImageFormat(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    const auto starts = [&](std::initializer_list<unsigned char> head) {
        int i = 0;
        for (unsigned char b : head)
            if (static_cast<unsigned char>(bytes[i++]) != b)
                return false;
        return true;
    };
    if (starts({0x89, 0x50, 0x4E, 0x47}))
        return QStringLiteral("png");
    if (starts({0xFF, 0xD8, 0xFF}))
        return QStringLiteral("jpg");
    if (starts({0x47, 0x49, 0x46}))
        return QStringLiteral("gif");
    if (starts({0x42, 0x4D}))
        return QStringLiteral("bmp");
    if (starts({0x00, 0x00, 0x01, 0x00}))
        return QStringLiteral("ico");
    if (starts({0x49, 0x49, 0x2A, 0x00}) || starts({0x4D, 0x4D, 0x00, 0x2A}))
        return QStringLiteral("tiff");
    return std::nullopt;
}
