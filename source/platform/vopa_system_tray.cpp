/*
 * Implements the recording tray: a setter keeps the latest value in a field and appends a prefixed
 * line to one shared call list, so a test can check the final state as well as the order of calls.
 */
#include "platform/vopa_system_tray.h"

void VopaFakeSystemTray::setIcon(const QString& resource) {
    icon = resource;
    calls << QStringLiteral("icon:") + resource;
}

void VopaFakeSystemTray::setTitle(const QString& value) {
    title = value;
    calls << QStringLiteral("title:") + value;
}

void VopaFakeSystemTray::setToolTip(const QString& value) {
    toolTip = value;
    calls << QStringLiteral("tooltip:") + value;
}

void VopaFakeSystemTray::setContextMenu(const QList<VopaTrayMenuEntry>& entries) {
    menu = entries;
    // Has to follow the assignment, because menuLabels() reads the stored menu. Open, a separator
    // and Quit are recorded as "menu:Open|-|Quit".
    calls << QStringLiteral("menu:") + menuLabels().join(QLatin1Char('|'));
}

void VopaFakeSystemTray::popUpContextMenu() {
    ++popUps;
    calls << QStringLiteral("popup");
}

bool VopaFakeSystemTray::choose(int index) {
    if (index < 0 || index >= menu.size() || menu.at(index).separator || !menu.at(index).action)
        return false;
    menu.at(index).action();
    return true;
}

QStringList VopaFakeSystemTray::menuLabels() const {
    QStringList out;
    for (const VopaTrayMenuEntry& e : menu)
        out << (e.separator ? QStringLiteral("-") : e.label);
    return out;
}
