#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

// `--screenshot FILE`: once the first screen has settled, save the window as PNG and quit.
QString screenshotTarget(const QStringList& args) {
    const int i = int(args.indexOf(QStringLiteral("--screenshot")));
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));

    // The labels and date texts follow the window's locale, read once before the first screen.
    setCachedWindowLocale(QLocale());
    // The preferences store, opened once for the whole process.
    setVopaPreferenceStore(VopaPreferenceStore::open());
    // The kit's theme and font, and its overlay and sound services for the code below the widgets.
    vopaApplyTheme(app);
    installVopaKitServices();
    // Network pictures through the long-lived file cache; monitor state and Wi-Fi from the signal service.
    installVopaKitDataSources();

    const VopaSettings& settings = VopaSettings::instance();
    VopaTls::install(settings.caFile);
    if (!settings.hasServiceHost()) {
        const QString line = QStringLiteral("no service host set (VOPA_API_HOST): staying signed out");
        zorvDebugPrint(line);
        std::fprintf(stderr, "vopa: %s\n", qPrintable(line));
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("보파"));
    window.resize(1280, 960);
    window.show();

    const QString shot = screenshotTarget(app.arguments());
    if (!shot.isEmpty()) {
        QTimer::singleShot(1500, &window, [&window, shot] {
            const bool ok = window.grab().save(shot, "PNG");
            if (!ok)
                std::fprintf(stderr, "vopa: cannot write %s\n", qPrintable(shot));
            QApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
