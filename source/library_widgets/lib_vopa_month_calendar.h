#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

// One event of a month calendar.
struct VopaCalendarEvent {
    QString title;
    QString description;
    QDate date;                    // the (first) day
    QDateTime startTime;
    std::optional<QDate> endDate;  // the last day of an event over several days
    QColor color = QColor(0x21, 0x96, 0xF3);

    // The event lies on `day`: from its date to its end date (or the date alone), both included.
    bool covers(const QDate& day) const;
    friend bool operator==(const VopaCalendarEvent& a, const VopaCalendarEvent& b) {
        return a.title == b.title && a.description == b.description && a.date == b.date &&
               a.startTime == b.startTime && a.endDate == b.endDate && a.color == b.color;
    }
};

// The events a calendar shows, in the order added.
class VopaCalendarEventStore {
public:
    VopaCalendarEventStore() = default;
    explicit VopaCalendarEventStore(QList<VopaCalendarEvent> events) : m_events(std::move(events)) {}
    void add(const VopaCalendarEvent& event) { m_events.append(event); }
    void addAll(const QList<VopaCalendarEvent>& events) { m_events.append(events); }
    const QList<VopaCalendarEvent>& all() const { return m_events; }
    QList<VopaCalendarEvent> eventsOn(const QDate& day) const;

private:
    QList<VopaCalendarEvent> m_events;
};

// How a month calendar looks and what it reports.
struct VopaMonthCalendarOptions {
    // Header cell of a week day, counted from Monday = 0; none: the short Korean name.
    std::function<QWidget*(int index, QWidget* parent)> weekDayBuilder;
    std::function<void(QDate)> onHeaderTitleTap;
    // The first day of the month of the new page, and the page's index.
    std::function<void(QDate, int)> onPageChange;
    // The events of the tapped day (possibly none), and the day.
    std::function<void(QList<VopaCalendarEvent>, QDate)> onDayTap;
    std::function<void(VopaCalendarEvent, QDate)> onEventTap;
    int slideMs = 300;
};

class VopaMonthGrid;

// A month view: weeks from Sunday, the header "2026년 3월" between previous and next arrows, the
// week rows sharing the height equally in bordered cells, events as coloured marks in their days.
// A page change slides in 300 ms.
class VopaMonthCalendar : public QWidget {
    Q_OBJECT
public:
    VopaMonthCalendar(VopaCalendarEventStore store, QDate focusedDay, VopaMonthCalendarOptions options,
                      QWidget* parent = nullptr);

    static QString headerText(const QDate& month);
    // Months since January 2000: the page index the calendar reports.
    static int pageIndexOf(const QDate& month);
    // The days the grid shows for a month: whole weeks from the Sunday on or before the 1st.
    static QList<QDate> visibleDays(const QDate& month);

    QDate month() const { return m_month; }
    const VopaCalendarEventStore& store() const { return m_store; }
    void setStore(VopaCalendarEventStore store);
    void showMonth(const QDate& anyDay, bool animate = true);
    void nextPage();
    void previousPage();
    QLabel* headerLabel() const { return m_title; }
    VopaMonthGrid* grid() const { return m_grid; }
    bool sliding() const;

    // What a tap at a point of the grid hits (tests and the grid itself).
    void tapDay(const QDate& day);
    void tapEvent(const VopaCalendarEvent& event, const QDate& day);

private:
    void refreshHeader();

    VopaCalendarEventStore m_store;
    VopaMonthCalendarOptions m_options;
    QDate m_month;
    QLabel* m_title = nullptr;
    VopaMonthGrid* m_grid = nullptr;
    QPointer<QLabel> m_slideOut;
    QVariantAnimation* m_slide = nullptr;
};

// The day grid of one month.
class VopaMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit VopaMonthGrid(VopaMonthCalendar* calendar, QWidget* parent = nullptr);
    int weekRows() const;
    QRect cellRect(int index) const;
    // Where the event marks of a day's cell go, in order; at most as many as fit.
    QList<QPair<QRect, VopaCalendarEvent>> eventMarks(int cellIndex) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    VopaMonthCalendar* m_calendar;
};
