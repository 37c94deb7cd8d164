/*
 * Puts a QSystemTrayIcon and its QMenu behind the VopaSystemTray interface, or hands out the
 * in-memory fake where no tray can be had. Activations leave as named trayEvent signals, while
 * menu clicks run the action of their entry directly.
 */
#include "platform/widgets/vopa_system_tray_desktop.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

class DesktopSystemTray : public VopaSystemTray {
public:
    explicit DesktopSystemTray(QObject* parent) : VopaSystemTray(parent), m_icon(this) {
        m_icon.setContextMenu(&m_menu);
        connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                emit trayEvent(QStringLiteral("click"));
                break;
            case QSystemTrayIcon::Context:
                emit trayEvent(QStringLiteral("right-click"));
                break;
            case QSystemTrayIcon::DoubleClick:
                emit trayEvent(QStringLiteral("double-click"));
                break;
            default:
                emit trayEvent(QStringLiteral("middle-click"));
                break;
            }
        });
    }

    void setIcon(const QString& resource) override {
        m_icon.setIcon(QIcon(resource));
        // The icon first becomes visible here, not in the constructor, because there is nothing to
        // show before an image is set.
        m_icon.show();
    }
    // QSystemTrayIcon has no title beside its tooltip.
    void setTitle(const QString&) override {}
    void setToolTip(const QString& toolTip) override { m_icon.setToolTip(toolTip); }
    void setContextMenu(const QList<VopaTrayMenuEntry>& entries) override {
        // Clearing deletes the actions the menu owns and their connections with them, so entries
        // of an earlier menu cannot fire.
        m_menu.clear();
        for (const VopaTrayMenuEntry& e : entries) {
            if (e.separator) {
                m_menu.addSeparator();
                continue;
            }
            QAction* a = m_menu.addAction(e.label);
            // The function is copied into the handler because the entries belong to the caller and
            // may be gone by the time of a click.
            const std::function<void()> action = e.action;
            connect(a, &QAction::triggered, this, [action] {
                if (action)
                    action();
            });
        }
    }
    // The host pops the context menu up itself on a right-click; on demand it opens at the cursor.
    void popUpContextMenu() override {
        if (!m_menu.isVisible())
            m_menu.popup(QCursor::pos());
    }

private:
    // Declared before the icon and so destroyed after it: the icon refers to this menu without
    // owning it.
    QMenu m_menu;
    QSystemTrayIcon m_icon;
};

} // namespace

std::unique_ptr<VopaSystemTray> vopaCreateSystemTray(QObject* parent) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || !QSystemTrayIcon::isSystemTrayAvailable()) {
        zorvDebugPrint(QStringLiteral("system tray: none on this desktop; the tray state is kept in memory only"));
        return std::make_unique<VopaFakeSystemTray>(parent);
    }
    return std::make_unique<DesktopSystemTray>(parent);
}
