#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

// One event for the system's add-to-calendar facility: no recurrence, no invitees.
struct VopaCalendarEvent {
    QString title;
    QString description;
    QString location;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString timeZone;
    bool allDay = false;
};

// The phones' facilities the schedule screens use: asking whether a link can be opened, opening it
// in an external application, adding an event to the system calendar and sharing a text or file.
// The desktop has no app schemes, no system calendar and no share sheet: it reports only https
// links openable, refuses the calendar, and puts a shared text on the clipboard.
class VopaPhoneFacilities {
public:
    virtual ~VopaPhoneFacilities() = default;
    virtual bool canLaunchUrl(const QUrl& url) = 0;
    virtual bool launchUrlExternal(const QUrl& url) = 0;
    virtual bool addToCalendar(const VopaCalendarEvent& event) = 0;
    virtual bool shareText(const QString& text) = 0;
    virtual bool shareFile(const QString& path, const QString& mimeType) = 0;
    // The desktop has no photo gallery: it logs and reports false.
    virtual bool saveImageToGallery(const QString& path) = 0;

    static VopaPhoneFacilities& instance();
    // Not owned; nullptr restores the desktop implementation.
    static void install(VopaPhoneFacilities* facilities);
};

class VopaDesktopPhoneFacilities : public VopaPhoneFacilities {
public:
    bool canLaunchUrl(const QUrl& url) override;
    bool launchUrlExternal(const QUrl& url) override;
    bool addToCalendar(const VopaCalendarEvent& event) override;
    bool shareText(const QString& text) override;
    bool shareFile(const QString& path, const QString& mimeType) override;
    bool saveImageToGallery(const QString& path) override;
};

// Records every call; answers `canLaunchUrl` from the schemes (and whole links) it is told.
class VopaFakePhoneFacilities : public VopaPhoneFacilities {
public:
    bool canLaunchUrl(const QUrl& url) override {
        asked << url;
        return openableSchemes.contains(url.scheme()) || openableLinks.contains(url.toString());
    }
    bool launchUrlExternal(const QUrl& url) override {
        launched << url;
        return true;
    }
    bool addToCalendar(const VopaCalendarEvent& event) override {
        events << event;
        return true;
    }
    bool shareText(const QString& text) override {
        sharedTexts << text;
        return true;
    }
    bool shareFile(const QString& path, const QString& mimeType) override {
        sharedFiles << path;
        Q_UNUSED(mimeType);
        return true;
    }
    bool saveImageToGallery(const QString& path) override {
        galleryImages << path;
        return true;
    }

    QSet<QString> openableSchemes;
    QSet<QString> openableLinks;
    QList<QUrl> asked;
    QList<QUrl> launched;
    QList<VopaCalendarEvent> events;
    QStringList sharedTexts;
    QStringList sharedFiles;
    QStringList galleryImages;
};
