/*
 * Decides whether a link text may be opened and passes it to the current opener if so. The text is
 * checked twice, first for a scheme of its own and then as the URL that formatURL() makes of it,
 * and has to pass both times.
 */
#include "platform/vopa_url_opener.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace {

class DesktopUrlOpener : public VopaUrlOpener {
public:
    bool openWebAddress(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

std::unique_ptr<VopaUrlOpener>& slot() {
    static std::unique_ptr<VopaUrlOpener> opener;
    return opener;
}

} // namespace

VopaUrlOpener& VopaUrlOpener::instance() {
    // An emptied slot is refilled here, which is how install(nullptr) brings the desktop opener
    // back.
    if (!slot())
        slot() = std::make_unique<DesktopUrlOpener>();
    return *slot();
}

void VopaUrlOpener::install(std::unique_ptr<VopaUrlOpener> opener) { slot() = std::move(opener); }

bool vopaOpenWebLink(const QString& address) {
    // An address naming a scheme of its own keeps it: only http and https pass.
    static const QRegularExpression ownScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    const QString trimmed = address.trimmed();
    // The lookahead for a digit keeps a host with a port from being taken for a scheme:
    // "localhost:8080" does not match, while "mailto:someone" does and is refused.
    const QRegularExpressionMatch m = ownScheme.match(trimmed);
    if (m.hasMatch()) {
        // The match includes the colon, so "HTTPS:" is cut and lowered to "https".
        const QString s = m.captured(0).chopped(1).toLower();
        if (s != QLatin1String("http") && s != QLatin1String("https")) {
            zorvDebugPrint(QStringLiteral("link not opened: only http and https addresses are opened"));
            return false;
        }
    }
    const QUrl url(formatURL(trimmed), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        zorvDebugPrint(QStringLiteral("link not opened: only http and https addresses are opened"));
        return false;
    }
    return VopaUrlOpener::instance().openWebAddress(url);
}
