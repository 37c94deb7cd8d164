/*
 * Shows a month calendar page on which the user picks a day, and passes that day to a coroutine
 * callback before the page closes. The grid paints range, today ring and event markers itself and
 * fetches events through a loader function; the page owns focus, selection and range and pushes
 * range changes into the grid with setRange. A plain tap runs through _onDaySelected and
 * vopaRunDayChoice to finishChoice, with m_busy blocking further day taps meanwhile. A Shift tap
 * only changes the range and leaves the page open.
 */
#include "views/mobile_main/calendar_events_example.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

// The loader is called from paintCell for every day of the shown month on each repaint, so it has
// to be quick and free of side effects. The built-in navigation bar is off because the page
// supplies its own arrows and title.
VopaEventsMonthGrid::VopaEventsMonthGrid(std::function<QList<Event>(const QDate&)> eventLoader, QWidget* parent)
    : QCalendarWidget(parent), m_loader(std::move(eventLoader)) {
    setObjectName(QStringLiteral("VopaEventsMonthGrid"));
    setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    setFirstDayOfWeek(Qt::Monday);
    setNavigationBarVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    setGridVisible(false);
    setMinimumDate(vopaCalendarFirstDay());
    setMaximumDate(kLastDay().date());
    // Weekday labels from the list "_", "월", …, "일" by weekday number; weekends stay black.
    QTextCharFormat header;
    header.setForeground(Qt::black);
    header.setFont(vopaFont(13, 500));
    setHeaderTextFormat(header);
    for (Qt::DayOfWeek d : {Qt::Saturday, Qt::Sunday}) {
        // Starts from the present format and changes only the colour, since QCalendarWidget gives
        // weekends a red foreground by default.
        QTextCharFormat f = weekdayTextFormat(d);
        f.setForeground(Qt::black);
        setWeekdayTextFormat(d, f);
    }
    setFont(vopaFont(14));
}

// The base class knows nothing of the range, so storing it triggers no repaint. The cells are
// drawn by the table view inside QCalendarWidget, and its viewport has to be updated for the new
// range to show.
void VopaEventsMonthGrid::setRange(std::optional<QDate> start, std::optional<QDate> end, bool rangeMode) {
    m_start = start;
    m_end = end;
    m_rangeMode = rangeMode;
    if (auto* view = findChild<QTableView*>())
        view->viewport()->update();
}

// Paints in layers: the day cell, then the ring around today, then the markers. Later layers lie
// on top, so the ring and markers appear in range mode and outside it alike.
void VopaEventsMonthGrid::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
    // Returning here also keeps the today ring and the markers off the days of neighbouring
    // months.
    if (date.month() != monthShown() || date.year() != yearShown()) {
        painter->fillRect(rect, Qt::white);
        return;
    }
    // Sorting the ends lets the range be picked backwards: start 12 and end 8 cover days 8 to 12.
    // The band needs both ends, while the circle below is drawn even if only one is known.
    const bool inRange = m_rangeMode && m_start && m_end && date >= std::min(*m_start, *m_end) &&
                         date <= std::max(*m_start, *m_end);
    const bool rangeEnd = m_rangeMode && ((m_start && date == *m_start) || (m_end && date == *m_end));
    if (m_rangeMode && (inRange || rangeEnd)) {
        painter->save();
        // The base class is not called in range mode, so its own selection highlight does not mix
        // with the range.
        painter->fillRect(rect, Qt::white);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // Inset only at top and bottom, so the bands of adjacent days join into one strip. In a
        // cell 50 wide and 40 high the band is 32 high and the circle below is min(50, 40) - 8 =
        // 32 across, so they match.
        if (inRange)
            painter->fillRect(rect.adjusted(0, 4, 0, -4), vopaArgb(0x336EA9E6));
        if (rangeEnd) {
            painter->setBrush(vopaArgb(VopaPalette::brand));
            const int d = std::min(rect.width(), rect.height()) - 8;
            painter->drawEllipse(QRect(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d));
        }
        painter->setPen(rangeEnd ? Qt::white : Qt::black);
        painter->setFont(font());
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    } else if (m_rangeMode) {
        painter->save();
        painter->fillRect(rect, Qt::white);
        // The base class would grey out days beyond the allowed dates; since it is bypassed here,
        // this line does it.
        painter->setPen(date < minimumDate() || date > maximumDate() ? QColor(0xBB, 0xBB, 0xBB) : QColor(Qt::black));
        painter->setFont(font());
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    } else {
        QCalendarWidget::paintCell(painter, rect, date);
    }
    if (date == kToday().date()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(vopaArgb(0x996EA9E6), 1.5));
        painter->setBrush(Qt::NoBrush);
        const int d = std::min(rect.width(), rect.height()) - 8;
        painter->drawEllipse(QRect(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d));
        painter->restore();
    }
    // A day with more than four events still shows four markers.
    const int markers = m_loader ? int(std::min<qsizetype>(4, m_loader(date).size())) : 0;
    if (markers > 0) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(vopaArgb(0xFF6EA9E6));
        const double size = 7.5;
        const double gap = 1.5;
        // Width of the whole row, used to centre it: four markers take 4 * 7.5 + 3 * 1.5 = 34.5,
        // so the first starts 17.25 left of the centre.
        const double total = markers * size + (markers - 1) * gap;
        double x = rect.center().x() - total / 2;
        const double y = rect.bottom() - size - 1;
        for (int i = 0; i < markers; ++i) {
            painter->drawEllipse(QRectF(x, y, size, size));
            x += size + gap;
        }
        painter->restore();
    }
}

// A free coroutine holding a QPointer, because the page may be destroyed while the callback is
// waiting.
QCoro::Task<void> vopaRunDayChoice(QPointer<TableEventsCalendar> page, QDate day) {
    if (!page)
        co_return;
    // Copied to a local so that the callable, and whatever it captured, lives on until the
    // callback finishes, even if the page and its member are gone.
    TableEventsCalendar::DayChosen callback = page->m_onDayChosen;
    // Midnight is given in UTC, so the date part is the tapped day whatever the local time zone
    // is.
    if (callback)
        co_await callback(QDateTime(day, QTime(0, 0), Qt::UTC));
    if (!page)
        co_return;
    page->finishChoice();
}

// The focused day is also the first selection, so a Shift tap has a start day from the beginning.
// The grid gets its date and page before its signals are connected; this setup therefore does not
// run the page-change handler, and the title is filled in by the last line.
TableEventsCalendar::TableEventsCalendar(QDate focusedDay, std::optional<VopaEventMap> events, DayChosen onDayChosen,
                                         bool fromChatSearch, QWidget* parent)
    : QWidget(parent), m_events(std::move(events)), m_onDayChosen(std::move(onDayChosen)),
      m_fromChatSearch(fromChatSearch), m_focused(focusedDay), m_selected(focusedDay) {
    setObjectName(QStringLiteral("TableEventsCalendar"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_selectedEvents = _getEventsForDay(focusedDay);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 5, 0, 8);
    page->setSpacing(0);
    page->addWidget(removedAppbar(this));

    // The exit bar: no title, a close control at its end.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(vopaSideMargin(), 0, vopaSideMargin(), 0);
    bar->addStretch();
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("calendarClose"));
    close->setAutoRaise(true);
    close->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), Qt::black, QSize(24, 24), 2.0)));
    close->setIconSize(QSize(24, 24));
    close->setFixedSize(40, 40);
    connect(close, &QToolButton::clicked, this, [this] {
        // Closes without calling the day callback.
        emit closed();
        this->close();
    });
    bar->addWidget(close);
    page->addLayout(bar);

    // Header: arrows of 40 and the focused day in 18, translucent black.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    auto arrow = [this](const QString& icon, const QString& name) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIcon(QIcon(vopaTintedSvg(icon, vopaArgb(0x75000000), QSize(40, 40), 2.0)));
        b->setIconSize(QSize(40, 40));
        return b;
    };
    auto* prev = arrow(QStringLiteral(":/icons/chevron_left.svg"), QStringLiteral("calendarPrevious"));
    auto* next = arrow(QStringLiteral(":/icons/chevron_right.svg"), QStringLiteral("calendarNext"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("calendarTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(vopaFont(18));
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, vopaArgb(0x75000000));
    m_title->setPalette(tp);
    header->addWidget(prev);
    header->addWidget(m_title, 1);
    header->addWidget(next);
    page->addLayout(header);

    m_grid = new VopaEventsMonthGrid([this](const QDate& d) { return _getEventsForDay(d); }, this);
    m_grid->setSelectedDate(focusedDay);
    m_grid->setCurrentPage(focusedDay.year(), focusedDay.month());
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(16, 0, 16, 0);
    gridRow->addWidget(m_grid);
    page->addLayout(gridRow, 1);

    connect(prev, &QToolButton::clicked, m_grid, &QCalendarWidget::showPreviousMonth);
    connect(next, &QToolButton::clicked, m_grid, &QCalendarWidget::showNextMonth);
    connect(m_grid, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        const QDate first(year, month, 1);
        // Keeps the day of the month where it can: from January 31, paging to February 2023 gives
        // the 28th, and paging on to March stays on the 28th because the focus has moved. The
        // clamp then holds the result within the calendar's first and last day.
        QDate day(year, month, std::min(m_focused.day(), first.daysInMonth()));
        day = std::clamp(day, vopaCalendarFirstDay(), kLastDay().date());
        _onPageChanged(day);
    });
    // A tap picks a day; with Shift held it picks a range from the selected day (or range start).
    connect(m_grid, &QCalendarWidget::clicked, this, [this](QDate date) {
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
            // The start stays fixed while the end moves: with day 5 selected, Shift taps on 9 and
            // then 12 give 5 to 9 and then 5 to 12. The first of them clears the selection, so the
            // second relies on m_rangeStart.
            const std::optional<QDate> start = m_rangeStart ? m_rangeStart : m_selected;
            _onRangeSelected(start, date, date);
        } else {
            _onDaySelected(date, date);
        }
    });
    refreshTitle();
}

QString TableEventsCalendar::titleText(const QDate& day) {
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(day, QStringLiteral("yyyy년 M월 d일"));
}

void TableEventsCalendar::refreshTitle() {
    if (m_title)
        m_title->setText(titleText(m_focused));
}

// Without a map, or for a day that is not in it, the list is empty; the grid then draws no
// markers.
QList<Event> TableEventsCalendar::_getEventsForDay(const QDate& day) const {
    if (!m_events)
        return {};
    return m_events->value(VopaCalendarDay(day));
}

QList<Event> TableEventsCalendar::_getEventsForRange(const QDate& start, const QDate& end) const {
    QList<Event> out;
    for (const QDateTime& d : daysInRange(QDateTime(start, QTime(0, 0), Qt::UTC),
                                          QDateTime(end, QTime(0, 0), Qt::UTC)))
        out += _getEventsForDay(d.date());
    return out;
}

// Ignored while an earlier choice is still running. A tap on the day already selected skips the
// state update but still runs the choice, so the preselected day can be confirmed with one tap.
void TableEventsCalendar::_onDaySelected(const QDate& selectedDay, const QDate& focusedDay) {
    if (m_busy)
        return;
    m_busy = true;
    if (!m_selected || *m_selected != selectedDay) {
        m_selected = selectedDay;
        m_focused = focusedDay;
        m_rangeStart.reset();
        m_rangeEnd.reset();
        m_rangeMode = false;
        // Leaves range mode before selecting the day, so that the base class paints the cells and
        // its selection highlight again.
        m_grid->setRange({}, {}, false);
        m_grid->setSelectedDate(selectedDay);
        refreshTitle();
        m_selectedEvents = _getEventsForDay(selectedDay);
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. If the callback is empty or never has to wait, the page is already closed when this
    // call returns.
    vopaRunDayChoice(this, selectedDay);
}

void TableEventsCalendar::finishChoice() {
    // Cleared before the signal, so a slot on closed() sees the page as no longer busy.
    m_busy = false;
    emit closed();
    close();
}

// Selection and range exclude each other, so setting a range clears the selected day. With one end
// known the events are those of that day alone; with neither, the earlier event list stays.
void TableEventsCalendar::_onRangeSelected(std::optional<QDate> start, std::optional<QDate> end,
                                           const QDate& focusedDay) {
    m_selected.reset();
    m_focused = focusedDay;
    m_rangeStart = start;
    m_rangeEnd = end;
    m_rangeMode = true;
    m_grid->setRange(start, end, true);
    refreshTitle();
    if (start && end)
        m_selectedEvents = _getEventsForRange(*start, *end);
    else if (start)
        m_selectedEvents = _getEventsForDay(*start);
    else if (end)
        m_selectedEvents = _getEventsForDay(*end);
}

// Paging moves only the focus and the title; the selected day, the range and their events stay as
// they are.
void TableEventsCalendar::_onPageChanged(const QDate& focusedDay) {
    m_focused = focusedDay;
    refreshTitle();
}
