#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The system clipboard as the chat room reads it: the copied files (as URLs), copied picture bytes
// and text; and plain text put on it.
class VopaClipboard {
public:
    virtual ~VopaClipboard() = default;
    virtual QList<QUrl> fileUrls() const = 0;
    // The copied picture's encoded bytes; empty when there is none.
    virtual QByteArray imageBytes() const = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;

    static VopaClipboard& instance();
    // Not owned; nullptr restores the system clipboard.
    static void install(VopaClipboard* clipboard);
};

// The system clipboard (QClipboard); a copied picture comes as PNG bytes.
class VopaSystemClipboard : public VopaClipboard {
public:
    QList<QUrl> fileUrls() const override;
    QByteArray imageBytes() const override;
    QString text() const override;
    void setText(const QString& text) override;
};

// For tests: holds what a test puts on it and records every text set.
class VopaFakeClipboard : public VopaClipboard {
public:
    QList<QUrl> fileUrls() const override { return urls; }
    QByteArray imageBytes() const override { return image; }
    QString text() const override { return plain; }
    void setText(const QString& text) override {
        plain = text;
        texts << text;
    }

    QList<QUrl> urls;
    QByteArray image;
    QString plain;
    QStringList texts;
};

// The local files among copied or dropped URLs, each taken from its URL as it stands: the URL's
// own decoding is the only one, so the file named is the file copied.
QStringList vopaLocalPathsOf(const QList<QUrl>& urls);

// The picture format of the leading bytes as a lower-case word ("png", "jpg", "gif", "bmp", "ico",
// "tiff"); none for fewer than four bytes or an unknown start.
std::optional<QString> detectImageFormat(const QByteArray& bytes);
