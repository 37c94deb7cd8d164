#pragma once

#include "library_widgets/lib_vopa_month_calendar.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QScrollArea;

// The day events sheet: a modal sheet rising from the bottom of the window with one row per event
// (title, description, date line). A tap outside it, a downward drag or Escape closes it.
class VopaEventListSheet : public QWidget {
    Q_OBJECT
public:
    VopaEventListSheet(QList<VopaCalendarEvent> events, QWidget* window);

    // The date line of one event: "03월 03일", or "03월 03일~ 03월 05일" for several days.
    static QString dateLine(const VopaCalendarEvent& event);
    QWidget* panel() const { return m_panel; }
    QScrollArea* list() const { return m_list; }
    // The list scrolls only from five rows on.
    bool scrolls() const;
    int rowCount() const { return int(m_events.size()); }
    void close();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void place();

    QList<VopaCalendarEvent> m_events;
    QWidget* m_panel = nullptr;
    QScrollArea* m_list = nullptr;
    int m_dragStartY = -1;
};

// Opens the sheet over the window of `context` and returns at once.
QPointer<VopaEventListSheet> showEventDetailsBottomSheetEventList(QWidget* context, QList<VopaCalendarEvent> events);
