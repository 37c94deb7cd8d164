#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class QMenu;

// One entry of a pop-up menu: 48 px high, always enabled. A tap only runs `onTap`; the callback
// closes the menu itself (vopaContextMenu.close()) before it acts.
struct ZorvPopupMenuItem {
    std::function<void()> onTap;
    QString title;
    QString icon; // resource path of a vector icon; empty for none
    bool dividerBelow = false; // a thin line under the entry
    // A title of one line at 15 px, the row as wide as it needs, and a 24 px icon.
    bool oneLine = false;
    // An entry drawn by its own widget (made when the menu opens) instead of a title and icon.
    std::function<QWidget*(QWidget* parent)> widget;
};

class VopaContextMenu {
public:
    bool isOpen() const { return m_open; }
    // Opens the entries at a global position and completes when the menu has closed; does nothing
    // for an empty list or while a menu opened here is still open.
    QCoro::Task<void> show(QPointer<QWidget> context, QPoint position, QList<ZorvPopupMenuItem> items);
    // Closes the menu that is open, if any.
    void close();
    // The menu while it is open (tests and screens that inspect it).
    QMenu* menu() const { return m_menu.data(); }

private:
    bool m_open = false;
    QPointer<QMenu> m_menu;
};

// The one shared context menu of all screens.
VopaContextMenu& vopaContextMenu();
