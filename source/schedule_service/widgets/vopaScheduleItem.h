#pragma once

#include "library_widgets/lib_vopa_navigation_bar.h"
#include "schedule_service/commonWidget_for_VopaSchedule.h"
#include "schedule_service/model_vopa_schedule.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
struct GroupMain;
struct RoomMain;

// How a card draws its schedule's state.
struct VopaScheduleCardLook {
    double opacity = 1.0;
    QColor fill;
    QColor border;
    int borderWidth = 1;
    bool shadow = false;
    bool struckThrough = false;
};

// The card's decisions, apart from the widgets: computed from the schedule and the clock each time.
struct _VopaScheduleItemState {
    static VopaScheduleCardLook look(const VopaSchedule& schedule, bool highlight);
    // 1 ÷ days away, between 0.1 and 0.5.
    static double nearness(const VopaSchedule& schedule);
    // The action sheet's entries in order (the cancel button apart).
    static QStringList sheetEntries(const VopaSchedule& schedule);
    // The map apps' links for a place, in order, before asking which can open.
    static QList<QPair<QString, QUrl>> mapLinks(const QString& location);
    // The header line: the group's name and the room's title by kind; empty for none.
    static QString headerText(VopaAppBarType kind, const GroupMain* group, const RoomMain* room);
    // The payload that opens the schedule's room at its message, or none when the room is unknown.
    static std::optional<QString> messagePayload(const VopaSchedule& schedule);
    // The smaller distance from now to the start and to the end, in minutes.
    static qint64 util_computeDuration(const VopaSchedule& schedule);
};

// The modal sheet of a card's actions, at the bottom of the window, with "취소" under them.
class VopaScheduleActionSheet : public QDialog {
    Q_OBJECT
public:
    VopaScheduleActionSheet(const QStringList& entries, QWidget* parent);
    // The chosen entry, or none for cancel.
    std::optional<QString> chosen;

protected:
    void showEvent(QShowEvent* event) override;
};

// One schedule in a list: title, date or period, place and description, tinted by its state, with
// its tag and its actions.
class VopaScheduleItem : public QWidget {
    Q_OBJECT
public:
    VopaScheduleItem(QWidget* context, VopaSchedulePtr schedule, VopaAppBarType kind,
                     std::function<void(bool)> onSelected, bool bounce, bool highlight, bool selected,
                     bool isPastSchedule, QWidget* parent = nullptr);
    ~VopaScheduleItem() override;

    const VopaSchedulePtr& schedule() const { return m_schedule; }
    VopaScheduleCardLook currentLook() const { return _VopaScheduleItemState::look(*m_schedule, m_highlight); }
    bool tickerRunning() const;
    QVariantAnimation* bounceAnimation() const { return m_bounce; }
    QString cachedTag() const { return m_cachedTag; }

    void showLocationActionSheet();
    QCoro::Task<void> showCalendarAppSelector();
    void _registerSelectedSchedules();
    QCoro::Task<void> _editSchedule();

    // The sheet shown last (tests answer it).
    static QPointer<VopaScheduleActionSheet> lastSheet;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void scheduleNextMinute();
    void onMinute();
    void _update();
    void runSheetEntry(const QString& entry);
    void goToMessage();

    QPointer<QWidget> m_context;
    VopaSchedulePtr m_schedule;
    VopaAppBarType m_kind;
    std::function<void(bool)> m_onSelected;
    bool m_bounceOn;
    bool m_highlight;
    bool m_selected;
    bool m_isPastSchedule;

    QTimer* _ticker = nullptr;
    QString m_cachedTag;
    std::optional<VopaScheduleTag> m_tag;
    QVariantAnimation* m_bounce = nullptr;
    int m_lastMinute = -1;
    bool m_shownOnce = false;
    QTimer* m_longPress = nullptr;

    QWidget* m_content = nullptr;
    QWidget* m_tagPill = nullptr;
};
