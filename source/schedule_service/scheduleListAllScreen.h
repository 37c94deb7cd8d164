#pragma once

#include "library_widgets/lib_vopa_navigation_bar.h"
#include "schedule_service/model_vopa_schedule.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

// The three time groups of a build, with the past rows the footer counts.
struct VopaScheduleAllGroups {
    QList<VopaSchedulePtr> past;
    QList<VopaSchedulePtr> endingSoon;
    QList<VopaSchedulePtr> today;
    QList<VopaSchedulePtr> upcoming;
};

// One chip of the chip row.
struct VopaScheduleChip {
    enum class Kind { today, endingSoon, upcoming, all, none };
    Kind kind;
    QString label;
    QColor color;
    bool checked = false;
};

// The groupings, orderings and closest-row searches of the all-schedules sheet, over "now" as given.
namespace vopa_schedule_all {
// Whole minutes from `from` to `to`, truncated toward zero.
qint64 minutesBetween(const QDateTime& from, const QDateTime& to);
qint64 computeDuration(const VopaSchedule& s, const QDateTime& now);
QDateTime getEffectiveDate(const VopaSchedule& s);
bool compareSchedulesByClosestTime(const VopaSchedule& a, const VopaSchedule& b, const QDateTime& now);
bool compareSchedules2(const VopaSchedule& a, const VopaSchedule& b);
qint64 passedKey(const VopaSchedule& s, const QDateTime& now);

// The schedules the groups are built from: the scope list with the whole scope on, else the major
// list (the scope list when that is empty); deleted ones left out.
QList<VopaSchedulePtr> source(const QList<VopaSchedulePtr>& major, const QList<VopaSchedulePtr>& scope, bool wholeScope);
VopaScheduleAllGroups groups(const QList<VopaSchedulePtr>& source, bool showPast, const QDateTime& now);
// Reversed ending-soon rows, then today, then upcoming, each while its group is shown.
QList<VopaSchedulePtr> displayed(const VopaScheduleAllGroups& g, bool endingSoonShown, bool todayShown,
                                 bool upcomingShown);
// -1 when no row qualifies; a tie goes to the earlier row.
int findClosestTodayIndex(const QList<VopaSchedulePtr>& rows, const QDateTime& now);
int findClosestIndex(const QList<VopaSchedulePtr>& rows, const QDateTime& now);
QList<VopaScheduleChip> chips(const VopaScheduleAllGroups& g, bool todayShown, bool endingSoonShown,
                              bool upcomingShown);
// The footer's button text; empty without past rows.
QString footerText(int pastRows, bool showPast);
// "캘린더에 등록" with a selection (and a source), the scope button above 5 rows, else none.
enum class FloatingButton { none, registerCalendar, scope };
FloatingButton floatingButton(bool hasSelection, bool sourceEmpty, int displayedRows);
} // namespace vopa_schedule_all

// The decisions of the sheet, apart from the widgets. The selection names a schedule, so that a
// regroup never moves it onto another one.
class _VopaScheduleListAllScreenState {
public:
    _VopaScheduleListAllScreenState(QList<VopaSchedulePtr> major, QList<VopaSchedulePtr> scope, VopaAppBarType kind);

    QList<VopaSchedulePtr> major;
    QList<VopaSchedulePtr> scope;
    VopaAppBarType kind;

    bool nearTop = true;
    bool todayShown = true;
    bool upcomingShown = true;
    bool endingSoonShown = true;
    bool showPast = false;
    bool wholeScope = false;
    std::optional<int> focusRow;
    std::optional<int> highlightRow;

    // Computed by `build`.
    QList<VopaSchedulePtr> sourceList;
    VopaScheduleAllGroups lastGroups;
    QList<VopaSchedulePtr> rows;

    // Regroups at `now`; a selected schedule that left the rows is no longer selected.
    void build(const QDateTime& now);
    // The position of the selected schedule among the rows; none without one.
    std::optional<int> selectedRow() const;
    VopaSchedulePtr selected() const { return m_selected; }
    void _toggleSelection(int row);
    void clearSelection() { m_selected.reset(); }
    QList<VopaSchedulePtr> selectedSchedules() const;

    QList<VopaScheduleChip> chips() const;
    void tapChip(VopaScheduleChip::Kind kind);
    // The switches are shown only while the major list is shorter than the scope list.
    bool showsScopeSwitches() const { return major.size() < scope.size(); }
    void setShowPastFromCheckBox(bool value) { showPast = value; }
    void tapPastText();
    void tapScopeText();
    QString scopeText() const;
    QString footerText() const;
    vopa_schedule_all::FloatingButton floatingButton() const;
    // A refresh's changes: the major schedules of all rooms and the whole pool.
    void refreshed(QList<VopaSchedulePtr> newMajor, QList<VopaSchedulePtr> pool);

private:
    VopaSchedulePtr m_selected;
};

// The schedule overview sheet: the three groups as cards, chips, scope switches, the jump to the
// schedule closest to now and calendar registration of a chosen card.
class VopaScheduleListAllScreen : public QWidget {
    Q_OBJECT
public:
    VopaScheduleListAllScreen(QList<VopaSchedulePtr> major, QList<VopaSchedulePtr> scope, VopaAppBarType kind,
                              QWidget* parent = nullptr);
    ~VopaScheduleListAllScreen() override;

    _VopaScheduleListAllScreenState& state() { return m_state; }
    // Rebuilds from the state.
    void rebuild();
    QCoro::Task<void> updateSchedulePool();
    void jumptoFocusedSchedule();
    void onScopeButton();
    void _scrollToBottom();
    void _registerSelectedSchedules();
    // The wall-clock minute check of the ticker: regroups when the minute changed.
    void checkMinute();
    // Builds the rows up to `row` (they are built as they come into view).
    void ensureBuilt(int row);
    int builtRows() const { return m_built; }
    QWidget* rowWidget(int row) const;
    QScrollArea* list() const { return m_scroll; }
    VopaNavigationBar* bar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildBar();
    void buildRows();
    void buildFooter();
    void buildFloating();
    void layoutOverlays();
    void _onScroll();
    bool _checkIfScrolledToBottom() const;
    int rowTop(int row);
    double alignmentPx() const;
    void scrollToRow(int row, bool animated, std::function<void()> done = {});
    void scheduleMinuteTicker();

    _VopaScheduleListAllScreenState m_state;
    double m_topInset = 64;
    int m_lastMinute = -1;
    bool m_firstFrame = false;
    QTimer* m_ticker = nullptr;
    QVariantAnimation* m_scrollAnim = nullptr;
    VopaNavigationBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_footer = nullptr;
    QWidget* m_empty = nullptr;
    QList<QWidget*> m_rowWidgets;
    int m_built = 0;
    QPushButton* m_registerButton = nullptr;
    QToolButton* m_scopeButton = nullptr;
    QToolButton* m_upButton = nullptr;
};
