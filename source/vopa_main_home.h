#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QStackedWidget;

// A plain page standing where a screen of another part of the client will be; it names that screen.
QWidget* vopaPlannedScreen(const QString& objectName, const QString& text, QWidget* parent = nullptr);

// The home of a signed-in user: it shows the group list; its other pages are held, never shown.
class Vopa_Home : public QWidget {
    Q_OBJECT
public:
    explicit Vopa_Home(QWidget* parent = nullptr);
    ~Vopa_Home() override;

    int selectedIndex() const { return m_selected; }
    QList<QWidget*> pages() const { return m_pageList; }
    QWidget* currentPage() const;

private:
    int m_selected = 0;
    QList<QWidget*> m_pageList;
    QStackedWidget* m_stack = nullptr;
};

// Pages the home holds and never shows.
class NoticeView : public QWidget {
    Q_OBJECT
public:
    explicit NoticeView(QWidget* parent = nullptr);
};
class LocationFriendsView : public QWidget {
    Q_OBJECT
public:
    explicit LocationFriendsView(QWidget* parent = nullptr);
};
class ShoppingView : public QWidget {
    Q_OBJECT
public:
    explicit ShoppingView(QWidget* parent = nullptr);
};

// The shop page of the group home: the bar, a search field and the demo shop.
class MoreView : public QWidget {
    Q_OBJECT
public:
    explicit MoreView(QWidget* parent = nullptr);
};
