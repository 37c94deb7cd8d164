/*
 * Lays an overlay over the whole window, dims what is behind it and slides a white panel of event
 * rows up from the bottom edge. The constructor builds the rows once from the events it is given,
 * then installs the sheet as event filter on the window, the panel and the list's viewport.
 * Resizes of the window go through place(); outside taps, downward drags and Escape all end in
 * close(), which hides the sheet, emits closed() and schedules its deletion. The opener therefore
 * gets a QPointer, which turns null once the sheet is gone.
 */
#include "views/mobile_main/announcement/viewCommonDetails.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kSheetHeight = 400;
constexpr int kScrollFromRows = 5;
constexpr int kDragCloseDistance = 25;

QLabel* textLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    // Plain text shows an event's "<" or "&" as typed instead of reading it as markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(vopaFont(px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// The white panel with its two top corners rounded.
class SheetPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 16, 16);
        // The rounded rectangle curves all four corners; this one, starting 16 px lower, covers
        // the bottom two again so the panel meets the window edge squarely.
        p.drawRect(QRectF(r.left(), r.top() + 16, r.width(), r.height() - 16));
    }
};

} // namespace

VopaEventListSheet::VopaEventListSheet(QList<VopaCalendarEvent> events, QWidget* window)
    : QWidget(window), m_events(std::move(events)) {
    setObjectName(QStringLiteral("eventDetailsSheet"));
    // Without a focus policy that takes focus and the setFocus() below, Escape would not reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    m_panel = new SheetPanel(this);
    m_panel->setObjectName(QStringLiteral("eventDetailsPanel"));
    m_panel->installEventFilter(this);
    auto* v = new QVBoxLayout(m_panel);
    v->setContentsMargins(16, 16, 16, 16);
    if (m_events.isEmpty()) {
        QLabel* none = textLabel(QStringLiteral("표시할 일정이 없습니다."), 16, 700, Qt::black, m_panel);
        none->setObjectName(QStringLiteral("eventDetailsEmpty"));
        none->setAlignment(Qt::AlignCenter);
        v->addWidget(none);
    } else {
        m_list = new QScrollArea(m_panel);
        m_list->setObjectName(QStringLiteral("eventDetailsList"));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setWidgetResizable(true);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setVerticalScrollBarPolicy(scrolls() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Mouse events over the rows reach the viewport before the panel, so drags that start on
        // the list are watched here too.
        m_list->viewport()->installEventFilter(this);
        auto* content = new QWidget(m_list);
        content->setAutoFillBackground(true);
        QPalette pal = content->palette();
        pal.setColor(QPalette::Window, Qt::white);
        content->setPalette(pal);
        auto* rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const VopaCalendarEvent& e : std::as_const(m_events)) {
            auto* row = new QWidget(content);
            row->setObjectName(QStringLiteral("eventDetailsRow"));
            auto* r = new QVBoxLayout(row);
            r->setContentsMargins(0, 0, 0, 10);
            r->setSpacing(0);
            r->addWidget(textLabel(e.title, 14, 700, Qt::black, row));
            r->addSpacing(5);
            if (!e.description.isEmpty()) {
                r->addWidget(textLabel(e.description, 14, 400, Qt::black, row));
            }
            r->addSpacing(5);
            QLabel* date = textLabel(dateLine(e), 12, 400, QColor(0x50, 0x50, 0x50), row);
            date->setObjectName(QStringLiteral("eventDetailsDate"));
            r->addWidget(date);
            auto* line = new QFrame(row);
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: #E0E0E0; border: none;"));
            r->addSpacing(6);
            r->addWidget(line);
            rows->addWidget(row);
        }
        // The stretch takes the spare height, so a few rows stay at the top instead of spreading
        // over the panel.
        rows->addStretch(1);
        m_list->setWidget(content);
        v->addWidget(m_list);
    }
    window->installEventFilter(this);
    place();
    show();
    raise();
    setFocus();
    // Rise from the bottom.
    auto* rise = new QPropertyAnimation(m_panel, "pos", this);
    rise->setDuration(250);
    rise->setStartValue(QPoint(0, height()));
    // place() has already put the panel at its resting position, which is read back here: in an
    // 800 px window it moves from y 800 to y 400.
    rise->setEndValue(m_panel->pos());
    rise->setEasingCurve(QEasingCurve::OutCubic);
    rise->start(QAbstractAnimation::DeleteWhenStopped);
}

QString VopaEventListSheet::dateLine(const VopaCalendarEvent& event) {
    QString line = vopaChatDateFormat(QDateTime(event.date, QTime(0, 0)));
    if (event.endDate && *event.endDate != event.date)
        line += QStringLiteral("~ ") + vopaChatDateFormat(QDateTime(*event.endDate, QTime(0, 0)));
    return line;
}

bool VopaEventListSheet::scrolls() const { return m_events.size() >= kScrollFromRows; }

void VopaEventListSheet::close() {
    // After the first call the sheet is hidden, so a second one returns here and closed() is not
    // emitted twice.
    if (!isVisible())
        return;
    hide();
    emit closed();
    // The call can come from the sheet's own event handlers, which are still running, so deletion
    // waits for the event loop.
    deleteLater();
}

void VopaEventListSheet::place() {
    QWidget* w = parentWidget();
    setGeometry(0, 0, w->width(), w->height());
    // A 300 px window gets a 300 px panel starting at y 0; an 800 px window gets the full 400 px.
    const int h = std::min(kSheetHeight, w->height());
    m_panel->setGeometry(0, height() - h, width(), h);
}

bool VopaEventListSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    const bool onPanel = watched == m_panel || (m_list && watched == m_list->viewport());
    if (onPanel) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Global coordinates let the panel and the viewport share one start value although
            // their origins differ. A press at 500 closes the sheet once the pointer reaches 525.
            m_dragStartY = int(static_cast<QMouseEvent*>(event)->globalPosition().y());
        } else if (event->type() == QEvent::MouseMove && m_dragStartY >= 0) {
            const int dy = int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - m_dragStartY;
            // A downward drag closes the sheet, unless it scrolls a list that is not at its top.
            const bool listAtTop = !m_list || m_list->verticalScrollBar()->value() == 0;
            if (dy >= kDragCloseDistance && listAtTop) {
                m_dragStartY = -1;
                close();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // -1 means that no drag is running, so later moves are ignored until the next press.
            m_dragStartY = -1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VopaEventListSheet::mousePressEvent(QMouseEvent* e) {
    // Presses inside the panel that no child accepts are passed up to this handler as well, so the
    // position has to be tested.
    if (!m_panel->geometry().contains(e->position().toPoint()))
        close();
}

void VopaEventListSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void VopaEventListSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 0x54));
}

QPointer<VopaEventListSheet> showEventDetailsBottomSheetEventList(QWidget* context, QList<VopaCalendarEvent> events) {
    if (!context)
        return {};
    // Using the top-level window makes the sheet cover everything, however deeply `context` is
    // nested.
    return new VopaEventListSheet(std::move(events), context->window());
}
