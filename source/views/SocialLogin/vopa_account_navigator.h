#pragma once

#include <QObject>
#include <QPointer>
#include <QStackedWidget>

// How the account screens move between pages. The desktop root may install its own; the default
// stacks pages in the widget it is given, else on the main window's navigator (`navigatorKey`),
// and reports the moves to the group list and the home.
class VopaAccountNavigator : public QObject {
    Q_OBJECT
public:
    static VopaAccountNavigator& instance();
    // Takes no ownership; nullptr restores the default stack.
    static void install(VopaAccountNavigator* navigator);

    // The widget the default stack shows its pages in.
    void setStack(QStackedWidget* stack) { m_stack = stack; }
    QStackedWidget* stack() const { return m_stack; }

    virtual void push(QWidget* page);
    // Closes the page (and any page above it).
    virtual void pop(QWidget* page);
    // Removes every page and shows the group list.
    virtual void showGroupList();
    // Removes every page and shows the home.
    virtual void showHome();
    QList<QWidget*> pages() const;

signals:
    void groupListRequested();
    void homeRequested();

private:
    QPointer<QStackedWidget> m_stack;
    QList<QPointer<QWidget>> m_pages;
};
