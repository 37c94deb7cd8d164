#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One entry of the tray's context menu; a separator has no label and no action.
struct VopaTrayMenuEntry {
    QString label;
    std::function<void()> action;
    bool separator = false;
};

// The desktop's system-tray icon: picture, title, tooltip and context menu can change at any time;
// the host reports "click" and "right-click" (and whatever else it knows) through trayEvent.
class VopaSystemTray : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VopaSystemTray() override = default;

    // `resource` is a resource path such as ":/appicon/app_icon_256.ico".
    virtual void setIcon(const QString& resource) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    virtual void setContextMenu(const QList<VopaTrayMenuEntry>& entries) = 0;
    virtual void popUpContextMenu() = 0;

signals:
    void trayEvent(const QString& eventName);
};

// The tray under offscreen tests and wherever the desktop has no tray: it records what it was told
// and lets a test raise events and choose menu entries.
class VopaFakeSystemTray : public VopaSystemTray {
    Q_OBJECT
public:
    using VopaSystemTray::VopaSystemTray;

    void setIcon(const QString& resource) override;
    void setTitle(const QString& title) override;
    void setToolTip(const QString& toolTip) override;
    void setContextMenu(const QList<VopaTrayMenuEntry>& entries) override;
    void popUpContextMenu() override;

    // Raises an event as the host would.
    void raise(const QString& eventName) { emit trayEvent(eventName); }
    // Runs the action of menu entry `index` (0-based, separators counted); false when it has none.
    bool choose(int index);
    // The menu's labels, separators as "-".
    QStringList menuLabels() const;

    QString icon;
    QString title;
    QString toolTip;
    QList<VopaTrayMenuEntry> menu;
    int popUps = 0;
    // Every call in order, e.g. "icon::/appicon/app_icon_256.ico", "title:", "tooltip:...".
    QStringList calls;
};
