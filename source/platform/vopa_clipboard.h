#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The system clipboard as the chat room reads it: the copied files (as URLs), copied picture bytes
// and text; and plain text, files (as a URL list) and pictures put on it.
class VopaClipboard {
public:
    virtual ~VopaClipboard() = default;
    virtual QList<QUrl> fileUrls() const = 0;
    // The copied picture's encoded bytes; empty when there is none.
    virtual QByteArray imageBytes() const = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    // False when the clipboard refuses (no clipboard, or a file that is not there).
    virtual bool setFiles(const QStringList& paths) {
        (void)paths;
        return false;
    }
    virtual bool setImage(const QImage& image) {
        (void)image;
        return false;
    }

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
    bool setFiles(const QStringList& paths) override;
    bool setImage(const QImage& image) override;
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
    bool setFiles(const QStringList& paths) override {
        if (refuse)
            return false;
        files << paths;
        return true;
    }
    bool setImage(const QImage& picture) override {
        if (refuse)
            return false;
        images << picture;
        return true;
    }

    QList<QUrl> urls;
    QByteArray image;
    QString plain;
    QStringList texts;
    QList<QStringList> files;
    QList<QImage> images;
    bool refuse = false;
};

// The local files among copied or dropped URLs, each taken from its URL as it stands: the URL's
// own decoding is the only one, so the file named is the file copied.
QStringList vopaLocalPathsOf(const QList<QUrl>& urls);

// The picture format of the leading bytes as a lower-case word ("png", "jpg", "gif", "bmp", "ico",
// "tiff"); none for fewer than four bytes or an unknown start.
std::optional<QString> detectImageFormat(const QByteArray& bytes);
