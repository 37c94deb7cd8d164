#pragma once

#include <QList>
#include <QPointer>
#include <QStackedWidget>

#include <QCoroTask>

// A window's page stack: the top page shows; pushing adds a page, closing one removes it (and every
// page above it) and deletes it later.
class VopaNavigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit VopaNavigator(QWidget* parent = nullptr);

    void push(QWidget* page);
    // Removes every page and shows `page` alone.
    void replaceAll(QWidget* page);
    // Removes `page` and the pages above it; false when it is not on this stack.
    bool closePage(QWidget* page);
    // Removes the top page unless it is the only one.
    bool pop();
    QWidget* topPage() const;
    int depth() const { return count(); }
    QList<QWidget*> pages() const;
    // Completes when `page` has left the stack (at once when it is not on it).
    static QCoro::Task<void> waitClosed(QPointer<QWidget> page);

    // The navigator whose stack holds `widget`, and the page of that stack that holds it.
    static VopaNavigator* of(QWidget* widget, QWidget** page = nullptr);

signals:
    void pageClosed(QWidget* page);
};

// The main window's navigator, through which code outside the screens navigates.
inline QPointer<VopaNavigator> navigatorKey;

// Closes the page that holds `widget`: its navigator page, or its window when it is not on a stack.
void vopaCloseCurrentPage(QWidget* widget);
