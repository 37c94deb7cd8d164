#pragma once

#include "models/model_group.h"

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QStackedWidget;
class QToolButton;
class VOPA_SOCKETSERVICE_PROVIDER;

// One tab of the group home: its page, its pictures and the presence word it reports.
struct VopaGroupHomeTab {
    QString page;          // the page's object name
    QString icon;          // unselected picture
    QString selectedIcon;  // selected picture
    QString word;          // presence word
    int badge = 0;         // 0 none, 1 public unread, 2 personal unread
};

// The tabs for a group with `publicRoomCount` public rooms, for a staff account or not.
QList<VopaGroupHomeTab> vopaGroupHomeTabs(int publicRoomCount, bool staff);
// The presence word of tab index `index`: "" for a negative index, "more_contents" past the last tab.
QString vopaGroupHomePresenceWord(const QList<VopaGroupHomeTab>& tabs, int index);
// The public rooms of the group: from the chat data, else from the room structure; deleted ones left out.
int vopaGroupPublicRoomCount(const QString& groupcode);

// The home of one group: its screens behind a bottom tab bar. Makes the group the current group.
class Vopa_GroupHome : public QWidget {
    Q_OBJECT
public:
    // `service` null: the process's signal service.
    Vopa_GroupHome(GroupMain group, int tabIndex, bool initialSignal, VOPA_SOCKETSERVICE_PROVIDER* service = nullptr,
                   QWidget* parent = nullptr);
    ~Vopa_GroupHome() override;

    const GroupMain& group() const { return m_group; }
    int currentIndex() const { return m_currentIndex; }
    int publicRoomCount() const { return m_publicRoomCount; }
    bool initialSignal() const { return m_initialSignal; }
    QList<VopaGroupHomeTab> tabs() const { return m_tabs; }
    QWidget* currentPage() const;
    QToolButton* tabButton(int index) const;

    // A tap on tab i: reports the tab's presence word when it changed, then shows its page.
    QCoro::Task<void> tabTapped(int index);
    // The listener on the central state.
    void update(const QString& desc = {});

signals:
    void tabShown(int index);

private:
    void switchCurrentGroup();
    void rebuildTabBar();
    // The school-life tab starts afresh each time it is shown.
    void showFreshSchoolLife(int index);
    QCoro::Task<void> updateLoginUser();

    GroupMain m_group;
    int m_currentIndex = 0;
    bool m_initialSignal = false;
    VOPA_SOCKETSERVICE_PROVIDER* m_service = nullptr;
    int m_publicRoomCount = 0;
    QList<VopaGroupHomeTab> m_tabs;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_tabBar = nullptr;
    QHBoxLayout* m_tabLayout = nullptr;
    QList<QToolButton*> m_tabButtons;
};
