/*
 * Answers phone-facility calls through one installed object, falling back to a desktop
 * implementation built on first use. Lookups read the slot each time, so a new install counts from
 * the next instance() call, while references taken earlier still point to the old object. On the
 * desktop, links and text go to Qt, files go to the file host, and calendar and gallery requests
 * end in a log line and false.
 */
#include "platform/vopa_phone_facilities.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_file_host.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace {
VopaPhoneFacilities*& slot() {
    static VopaPhoneFacilities* installed = nullptr;
    return installed;
}
} // namespace

VopaPhoneFacilities& VopaPhoneFacilities::instance() {
    static VopaDesktopPhoneFacilities desktop;
    return slot() ? *slot() : desktop;
}

void VopaPhoneFacilities::install(VopaPhoneFacilities* facilities) { slot() = facilities; }

bool VopaDesktopPhoneFacilities::canLaunchUrl(const QUrl& url) {
    // No app schemes on the desktop: only secure web pages open.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool VopaDesktopPhoneFacilities::launchUrlExternal(const QUrl& url) {
    // Checked again here, so a caller that never asked canLaunchUrl() still cannot open file or
    // app links.
    if (!canLaunchUrl(url)) {
        zorvDebugPrint(QStringLiteral("launchUrlExternal refused: only https links open on the desktop"));
        return false;
    }
    // True means the system accepted the request, not that the page loaded.
    return QDesktopServices::openUrl(url);
}

bool VopaDesktopPhoneFacilities::addToCalendar(const VopaCalendarEvent& event) {
    zorvDebugPrint(QStringLiteral("addToCalendar: the desktop has no system calendar; not added: ") + event.title);
    return false;
}

bool VopaDesktopPhoneFacilities::shareText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        zorvDebugPrint(QStringLiteral("shareText: no clipboard"));
        return false;
    }
    // Replaces whatever the user had copied before.
    clipboard->setText(text);
    zorvDebugPrint(QStringLiteral("shareText: the desktop has no share sheet; the text was put on the clipboard"));
    return true;
}

bool VopaDesktopPhoneFacilities::shareFile(const QString& path, const QString& mimeType) {
    return VopaFileHost::instance().shareFile(path, mimeType, {});
}

bool VopaDesktopPhoneFacilities::saveImageToGallery(const QString& path) {
    zorvDebugPrint(QStringLiteral("no photo gallery on the desktop; not saved: ") + path);
    return false;
}
