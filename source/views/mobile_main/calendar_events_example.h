#pragma once

#include "views/mobile_main/calendar_utils.h"

#include <QCalendarWidget>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;

// The month grid: days of the neighbouring months blank, up to 4 markers on days with events.
class VopaEventsMonthGrid : public QCalendarWidget {
    Q_OBJECT
public:
    VopaEventsMonthGrid(std::function<QList<Event>(const QDate&)> eventLoader, QWidget* parent = nullptr);
    void setRange(std::optional<QDate> start, std::optional<QDate> end, bool rangeMode);

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    std::function<QList<Event>(const QDate&)> m_loader;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    bool m_rangeMode = false;
};

// A page with a month calendar: picking a day hands it to the caller, waits, and closes the page.
class TableEventsCalendar : public QWidget {
    Q_OBJECT
public:
    // The callback receives the chosen day at 00:00 UTC.
    using DayChosen = std::function<QCoro::Task<void>(QDateTime)>;

    TableEventsCalendar(QDate focusedDay, std::optional<VopaEventMap> events, DayChosen onDayChosen,
                        bool fromChatSearch = false, QWidget* parent = nullptr);

    QList<Event> _getEventsForDay(const QDate& day) const;
    QList<Event> _getEventsForRange(const QDate& start, const QDate& end) const;
    // The calendar's reports: a tap on a day, a range choice, a page change.
    void _onDaySelected(const QDate& selectedDay, const QDate& focusedDay);
    void _onRangeSelected(std::optional<QDate> start, std::optional<QDate> end, const QDate& focusedDay);
    void _onPageChanged(const QDate& focusedDay);

    QDate focusedDay() const { return m_focused; }
    std::optional<QDate> selectedDay() const { return m_selected; }
    std::optional<QDate> rangeStart() const { return m_rangeStart; }
    std::optional<QDate> rangeEnd() const { return m_rangeEnd; }
    bool rangeSelectionMode() const { return m_rangeMode; }
    const QList<Event>& selectedEvents() const { return m_selectedEvents; }
    bool isBusy() const { return m_busy; }
    bool fromChatSearch() const { return m_fromChatSearch; }
    VopaEventsMonthGrid* grid() const { return m_grid; }
    // The focused day in "yMMMMd" of ko_KR, e.g. "2024년 3월 5일".
    static QString titleText(const QDate& day);

signals:
    // The page closed itself after a choice, or through its close control.
    void closed();

private:
    friend QCoro::Task<void> vopaRunDayChoice(QPointer<TableEventsCalendar>, QDate);
    void finishChoice();
    void refreshTitle();

    std::optional<VopaEventMap> m_events;
    DayChosen m_onDayChosen;
    bool m_fromChatSearch;
    QDate m_focused;
    std::optional<QDate> m_selected;
    std::optional<QDate> m_rangeStart;
    std::optional<QDate> m_rangeEnd;
    bool m_rangeMode = false;
    QList<Event> m_selectedEvents;
    bool m_busy = false;
    VopaEventsMonthGrid* m_grid = nullptr;
    QLabel* m_title = nullptr;
};
