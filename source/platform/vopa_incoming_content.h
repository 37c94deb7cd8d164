#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// One file another application shared into this one, as the phone's share intent hands it over.
struct VopaSharedFile {
    QString path;
    QString thumbnail;
    std::optional<double> duration;
    QString type;     // "image", "video", "file", "text", "url"
    QString mimeType;
    QString message;
};

// Deep links and content shared in from other applications. Phones deliver both; the desktop has
// neither, and says so once in the log.
class VopaIncomingContent : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the host delivers links and shares at all.
    virtual bool available() const = 0;
    // The link that launched the application, if any.
    virtual std::optional<QUrl> initialLink() = 0;
    // The content shared at launch (empty when none).
    virtual QList<VopaSharedFile> initialMedia() = 0;
    // Tells the host the launch share was handled, so it is not delivered again.
    virtual void resetInitialMedia() = 0;

    // The process-wide source; the desktop one unless a test installed another.
    static VopaIncomingContent& instance();
    // Does not take ownership; nullptr restores the desktop source.
    static void setInstance(VopaIncomingContent* content);

signals:
    void linkArrived(const QUrl& link);
    void linkError(const QString& error);
    void mediaArrived(const QList<VopaSharedFile>& files);
    void mediaError(const QString& error);
};

// The desktop: no launch link, no share intent.
class VopaDesktopIncomingContent : public VopaIncomingContent {
    Q_OBJECT
public:
    using VopaIncomingContent::VopaIncomingContent;
    bool available() const override;
    std::optional<QUrl> initialLink() override { return std::nullopt; }
    QList<VopaSharedFile> initialMedia() override { return {}; }
    void resetInitialMedia() override {}
};

// For tests: delivers what the test hands it and counts the resets.
class VopaFakeIncomingContent : public VopaIncomingContent {
    Q_OBJECT
public:
    using VopaIncomingContent::VopaIncomingContent;
    bool available() const override { return true; }
    std::optional<QUrl> initialLink() override { return launchLink; }
    QList<VopaSharedFile> initialMedia() override { return launchMedia; }
    void resetInitialMedia() override {
        ++resets;
        launchMedia.clear();
    }
    void deliverLink(const QUrl& link) { emit linkArrived(link); }
    void deliverMedia(const QList<VopaSharedFile>& files) { emit mediaArrived(files); }

    std::optional<QUrl> launchLink;
    QList<VopaSharedFile> launchMedia;
    int resets = 0;
};
