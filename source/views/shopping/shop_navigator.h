#pragma once

#include <QList>
#include <QStackedWidget>

// A stack of pages: open puts a page on top, replace takes the top page's place, clear and show
// leaves one page. Pages find the navigator that holds them with `of`.
class VopaPageNavigator : public QStackedWidget {
    Q_OBJECT
public:
    using QStackedWidget::QStackedWidget;

    void push(QWidget* page);
    void replace(QWidget* page);
    void clearAndShow(QWidget* page);
    // Closes the top page; the last page stays.
    bool pop();
    // Closes the pages above `page` (kept when it is not on the stack).
    void popUntil(QWidget* page);
    QList<QWidget*> pages() const;
    QWidget* top() const;

    static VopaPageNavigator* of(const QWidget* page);

signals:
    void pagesChanged();

private:
    void showPage(QWidget* page);
};
