#pragma once

#include "lib_data/transfer_helper_media.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

// Web addresses in message texts and the link previews made from them.

QStringList extractURLs(const QString& text);
bool isURL(const QString& text);
bool isEmail(const QString& text);
bool isValidUrl(const QString& text);
bool isCompletedUrl(const QString& text);
QString formatURL(const QString& text, const QString& baseUrl = {}, bool useHttp = false);
QString extractMainHomepage(const QString& address);

// What the page reader gathers from one page.
struct VopaPreviewPage {
    static inline const QString kDefaultDescription = QStringLiteral("여기를 눌러 링크를 확인하세요!");
    QString title;
    QString description = kDefaultDescription;
    QString canonical;
    QString homepage;
    QString image;
};

// Reads one decoded HTML page into `page` (the preview page reader): Open Graph tags first, then the
// page's own title and images. Pages bigger than the reader's caps are read in part.
void readPreviewHtml(const QString& html, VopaPreviewPage& page);

// The browser-like headers of a preview request (name, value).
QList<QPair<QByteArray, QByteArray>> previewHeaders();

// The preview of one address: {title, description, mimetype, url, homepage, thumbimage, image
// [, extension]}, from one fetch of the page. None when no page could be fetched at all.
QCoro::Task<std::optional<nlohmann::ordered_json>> scrapeOGTags(QString address);

// Previews of every address, in order; an empty list when any of them fails.
QCoro::Task<QList<nlohmann::ordered_json>> setlinkData(QStringList addresses);
