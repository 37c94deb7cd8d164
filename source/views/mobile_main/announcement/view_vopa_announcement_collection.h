#pragma once

#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"

#include <QPointer>
#include <QWidget>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// The announcements page of a group home: notices, home letters and the school schedule of the
// group's school web site, in three tabs.
class Announcement_Collection_View : public QWidget {
    Q_OBJECT
public:
    explicit Announcement_Collection_View(QWidget* parent = nullptr);
    ~Announcement_Collection_View() override;

    Announcement_Collection_ViewState* state() const { return m_state; }
    // Rebuilds from the state now (redraw requests are otherwise coalesced).
    void rebuild();
    QTabBar* tabBar() const { return m_tabBar; }
    int currentTab() const { return m_tab; }
    void setCurrentTab(int index);
    // The arrows' width for a window width: half of it less 76.
    static int pagerArrowWidth(int windowWidth);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* buildStatusPanel(bool withSpinner, QWidget* parent);
    QWidget* buildBoardPage(BoardKind board, QWidget* parent);
    QWidget* buildPager(BoardKind board, QWidget* parent);
    QWidget* buildCard(const BoardCard& card, QWidget* parent);
    QWidget* buildSchedulePage(QWidget* parent);
    void scheduleRebuild();

    Announcement_Collection_ViewState* m_state = nullptr;
    QTabBar* m_tabBar = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_body = nullptr;
    QPointer<QWidget> m_overlay;
    QPointer<VopaMonthCalendar> m_calendar;
    std::optional<BoardScheduleView> m_calendarFor;
    int m_tab = 0;
    bool m_rebuildQueued = false;
};
