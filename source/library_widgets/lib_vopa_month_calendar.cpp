/*
 * Shows one month as a header, a row of week-day names and a single hand-painted grid.
 * VopaMonthCalendar holds the state (month, event store, options), and VopaMonthGrid reads it back
 * through its calendar pointer whenever it paints or takes a click. The arrows lead to
 * showMonth(), which replaces the month, repaints and reports the new page. There is no widget per
 * day: an index into visibleDays() identifies a cell, its quotient by 7 being the row and its
 * remainder the column. Painting and hit testing share cellRect() and eventMarks(), so what is
 * drawn is also what can be clicked.
 */
#include "library_widgets/lib_vopa_month_calendar.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QColor kBorder(0xDD, 0xDD, 0xDD);
// The number is drawn from 2 to 20 pixels below the cell's top and the first mark starts at 20;
// both places use this constant and must stay in step.
constexpr int kDayNumberHeight = 18;
constexpr int kMarkHeight = 15;

// Forwards a click on the header title.
class HeaderTitle : public QLabel {
public:
    using QLabel::QLabel;
    // A plain function member carries the click, so the class needs no signal and no Q_OBJECT.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap)
            onTap();
        QLabel::mouseReleaseEvent(e);
    }
};

// Index 0 is Monday. The modulo wraps larger indexes; a negative one is not allowed.
QWidget* defaultWeekDay(int index, QWidget* parent) {
    static const char* names[] = {"월", "화", "수", "목", "금", "토", "일"};
    auto* l = new QLabel(QString::fromUtf8(names[index % 7]), parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

bool VopaCalendarEvent::covers(const QDate& day) const {
    // An end date on or before the first day counts as none: an event on the 10th with its end on
    // the 8th covers just the 10th.
    const QDate last = endDate && *endDate > date ? *endDate : date;
    return day >= date && day <= last;
}

// Scans the whole list and returns copies in the order added, which is also the order of the marks
// from top to bottom in a cell.
QList<VopaCalendarEvent> VopaCalendarEventStore::eventsOn(const QDate& day) const {
    QList<VopaCalendarEvent> out;
    for (const VopaCalendarEvent& e : m_events)
        if (e.covers(day))
            out.append(e);
    return out;
}

VopaMonthCalendar::VopaMonthCalendar(VopaCalendarEventStore store, QDate focusedDay, VopaMonthCalendarOptions options,
                                     QWidget* parent)
    : QWidget(parent), m_store(std::move(store)), m_options(std::move(options)) {
    setObjectName(QStringLiteral("VopaMonthCalendar"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // m_month is kept at the first day of its month; showMonth() relies on this when it compares
    // months for equality and order.
    m_month = QDate(focusedDay.year(), focusedDay.month(), 1);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto arrow = [this](const QString& name, const QString& glyph) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(glyph);
        b->setAutoRaise(true);
        QFont f = b->font();
        f.setPixelSize(30);
        b->setFont(f);
        b->setStyleSheet(QStringLiteral("QToolButton { color: black; padding: 10px; border: none; }"));
        return b;
    };
    QToolButton* prev = arrow(QStringLiteral("calendarPrevious"), QStringLiteral("‹"));
    QToolButton* next = arrow(QStringLiteral("calendarNext"), QStringLiteral("›"));
    auto* title = new HeaderTitle(this);
    title->setObjectName(QStringLiteral("calendarTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: black;"));
    // Reads m_month at the time of the click, so the month reported is the one now shown rather
    // than the one at construction.
    title->onTap = [this] {
        if (m_options.onHeaderTitleTap)
            m_options.onHeaderTitleTap(m_month);
    };
    m_title = title;
    header->addWidget(prev);
    header->addWidget(title, 1);
    header->addWidget(next);
    v->addLayout(header);
    connect(prev, &QToolButton::clicked, this, &VopaMonthCalendar::previousPage);
    connect(next, &QToolButton::clicked, this, &VopaMonthCalendar::nextPage);

    auto* days = new QHBoxLayout;
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(0);
    // Sunday first: week-day indexes 6, 0, 1, ... 5.
    for (int column = 0; column < 7; ++column) {
        const int index = (column + 6) % 7;
        QWidget* cell = m_options.weekDayBuilder ? m_options.weekDayBuilder(index, this) : defaultWeekDay(index, this);
        days->addWidget(cell, 1);
    }
    v->addLayout(days);
    m_grid = new VopaMonthGrid(this, this);
    v->addWidget(m_grid, 1);
    m_slide = new QVariantAnimation(this);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    refreshHeader();
}

QString VopaMonthCalendar::headerText(const QDate& month) {
    return QStringLiteral("%1년 %2월").arg(month.year()).arg(month.month());
}

// March 2026 gives 26 * 12 + 3 - 1 = 314. Months before 2000 give negative indexes: December 1999
// is -1.
int VopaMonthCalendar::pageIndexOf(const QDate& month) { return (month.year() - 2000) * 12 + month.month() - 1; }

// dayOfWeek() runs from Monday 1 to Sunday 7, so the remainder by 7 makes Sunday 0. April 2026
// begins on a Wednesday (3) and ends on a Thursday (4): the grid starts 3 days earlier on March 29
// and ends 2 days later on May 2, which is 35 days. The size is a multiple of 7, from 28 to 42.
QList<QDate> VopaMonthCalendar::visibleDays(const QDate& month) {
    const QDate first(month.year(), month.month(), 1);
    const QDate start = first.addDays(-(first.dayOfWeek() % 7)); // Sunday on or before the 1st
    const QDate last(month.year(), month.month(), first.daysInMonth());
    const QDate end = last.addDays(6 - last.dayOfWeek() % 7);   // Saturday on or after the last
    QList<QDate> out;
    for (QDate d = start; d <= end; d = d.addDays(1))
        out << d;
    return out;
}

void VopaMonthCalendar::setStore(VopaCalendarEventStore store) {
    m_store = std::move(store);
    m_grid->update();
}

bool VopaMonthCalendar::sliding() const { return m_slide->state() == QAbstractAnimation::Running; }

void VopaMonthCalendar::showMonth(const QDate& anyDay, bool animate) {
    const QDate month(anyDay.year(), anyDay.month(), 1);
    // Asking for the month already shown does nothing, and onPageChange is not called either.
    if (month == m_month)
        return;
    const int direction = month > m_month ? 1 : -1;
    if (animate && m_grid->isVisible() && m_options.slideMs > 0) {
        // stop() does not emit finished, so an interrupted slide never reaches its own clean-up
        // and its picture of the old month has to be removed here. The guarded pointer is null if
        // that label is already gone.
        m_slide->stop();
        if (m_slideOut)
            m_slideOut->deleteLater();
        auto* out = new QLabel(m_grid->parentWidget());
        // Must be taken while m_month still holds the old month, because grab() paints the grid
        // from it.
        out->setPixmap(m_grid->grab());
        out->setGeometry(m_grid->geometry());
        out->show();
        m_slideOut = out;
        const QRect home = m_grid->geometry();
        m_slide->setDuration(m_options.slideMs);
        m_slide->setStartValue(0.0);
        m_slide->setEndValue(1.0);
        // Drops the handlers of the previous slide, which hold that slide's label and geometry;
        // left connected, they would run beside the new ones.
        m_slide->disconnect(this);
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this, home, direction, out](const QVariant& v) {
            // Old and new page move edge to edge. Going forward in a grid 700 wide at x 0, a value
            // of 0.25 gives dx 175: the old picture stands at -175 and the new grid at 525, where
            // the old one ends. Going back mirrors this.
            const int dx = int(home.width() * v.toDouble());
            out->move(home.x() - direction * dx, home.y());
            m_grid->move(home.x() + direction * (home.width() - dx), home.y());
        });
        connect(m_slide, &QVariantAnimation::finished, this, [this, home, out] {
            // The slide moves the grid behind the layout's back, so its rectangle is put back
            // explicitly.
            m_grid->setGeometry(home);
            out->deleteLater();
        });
        // Changed before the slide starts, so the incoming grid already paints the new month while
        // it moves.
        m_month = month;
        refreshHeader();
        m_grid->update();
        m_slide->start();
    } else {
        m_month = month;
        refreshHeader();
        m_grid->update();
    }
    // Comes after m_month is set, so a callback that asks for month() gets the new one. With
    // animation it runs as the slide begins, not when it ends.
    if (m_options.onPageChange)
        m_options.onPageChange(m_month, pageIndexOf(m_month));
}

// From the first of a month, adding months cannot shorten the day, and December passes into
// January of the next year.
void VopaMonthCalendar::nextPage() { showMonth(m_month.addMonths(1)); }
void VopaMonthCalendar::previousPage() { showMonth(m_month.addMonths(-1)); }

void VopaMonthCalendar::tapDay(const QDate& day) {
    if (m_options.onDayTap)
        m_options.onDayTap(m_store.eventsOn(day), day);
}

// Without an event handler a click on a mark counts as a click on its day.
void VopaMonthCalendar::tapEvent(const VopaCalendarEvent& event, const QDate& day) {
    if (m_options.onEventTap)
        m_options.onEventTap(event, day);
    else
        tapDay(day);
}

void VopaMonthCalendar::refreshHeader() { m_title->setText(headerText(m_month)); }

// ---- grid ----

VopaMonthGrid::VopaMonthGrid(VopaMonthCalendar* calendar, QWidget* parent) : QWidget(parent), m_calendar(calendar) {
    setObjectName(QStringLiteral("VopaMonthGrid"));
    setMinimumHeight(120);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

int VopaMonthGrid::weekRows() const { return int(VopaMonthCalendar::visibleDays(m_calendar->month()).size() / 7); }

// Multiplying before dividing spreads the leftover pixels over the cells and lets neighbours meet
// without gaps. At width 100 the columns start at 0, 14, 28, 42, 57, 71 and 85, so they are 14 or
// 15 wide.
QRect VopaMonthGrid::cellRect(int index) const {
    const int rows = std::max(1, weekRows());
    const int row = index / 7, column = index % 7;
    const int x0 = column * width() / 7, x1 = (column + 1) * width() / 7;
    const int y0 = row * height() / rows, y1 = (row + 1) * height() / rows;
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QList<QPair<QRect, VopaCalendarEvent>> VopaMonthGrid::eventMarks(int cellIndex) const {
    QList<QPair<QRect, VopaCalendarEvent>> out;
    const QList<QDate> days = VopaMonthCalendar::visibleDays(m_calendar->month());
    if (cellIndex < 0 || cellIndex >= days.size())
        return out;
    const QRect cell = cellRect(cellIndex);
    int y = cell.top() + kDayNumberHeight + 2;
    for (const VopaCalendarEvent& e : m_calendar->store().eventsOn(days.at(cellIndex))) {
        // In a cell 60 high starting at 0, bottom() is 59. Marks at 20 and 37 fit, while one at 54
        // would reach 69, so the loop stops and further events get no mark.
        if (y + kMarkHeight > cell.bottom())
            break;
        out.append({QRect(cell.left() + 2, y, cell.width() - 4, kMarkHeight), e});
        y += kMarkHeight + 2;
    }
    return out;
}

void VopaMonthGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QList<QDate> days = VopaMonthCalendar::visibleDays(m_calendar->month());
    const QDate today = QDate::currentDate();
    QFont dayFont = font();
    dayFont.setPixelSize(12);
    QFont markFont = font();
    markFont.setPixelSize(10);
    for (int i = 0; i < days.size(); ++i) {
        const QRect cell = cellRect(i);
        const QDate day = days.at(i);
        // Comparing month numbers is enough, since the grid reaches no further than the
        // neighbouring months.
        const bool inMonth = day.month() == m_calendar->month().month();
        p.setPen(QPen(kBorder, 1));
        p.setBrush(Qt::NoBrush);
        // An outline one pixel wide is drawn one pixel beyond the rectangle's size, so the size is
        // cut by one to keep the border in its cell.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        if (day == today)
            p.fillRect(cell.adjusted(1, 1, -1, -1), QColor(0x6E, 0xA9, 0xE6, 40));
        p.setFont(dayFont);
        QColor dayColor = day.dayOfWeek() == 7 ? QColor(0xD3, 0x2F, 0x2F)
                          : day.dayOfWeek() == 6 ? QColor(0x19, 0x76, 0xD2)
                                                 : QColor(0x21, 0x21, 0x21);
        if (!inMonth)
            dayColor.setAlpha(90);
        p.setPen(dayColor);
        p.drawText(QRect(cell.left(), cell.top() + 2, cell.width(), kDayNumberHeight), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(day.day()));
        p.setFont(markFont);
        for (const auto& [r, e] : eventMarks(i)) {
            QColor fill = e.color;
            if (!inMonth)
                fill.setAlpha(110);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 3, 3);
            p.setPen(Qt::white);
            // The text area is 3 + 2 pixels narrower than the mark, the same 5 taken off the width
            // for eliding.
            p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(e.title, Qt::ElideRight, r.width() - 5));
        }
    }
}

void VopaMonthGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint at = e->position().toPoint();
    const QList<QDate> days = VopaMonthCalendar::visibleDays(m_calendar->month());
    for (int i = 0; i < days.size(); ++i) {
        if (!cellRect(i).contains(at))
            continue;
        // Marks are tried before the day they lie in, so a click on a mark is not reported a
        // second time as a day tap. Returning right after the call matters too: a handler may have
        // changed the month these cells were computed from.
        for (const auto& [r, ev] : eventMarks(i))
            if (r.contains(at)) {
                m_calendar->tapEvent(ev, days.at(i));
                return;
            }
        m_calendar->tapDay(days.at(i));
        return;
    }
}
