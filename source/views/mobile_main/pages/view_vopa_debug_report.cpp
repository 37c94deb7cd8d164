/*
 * Shows the in-memory debug log as a column of labels, with a search that colours matching text
 * and steps through the matching entries. DebugReportState holds the query, the matches, the
 * current position and the highlighted row without touching a widget. DebugReport passes user
 * input to it, calls rebuild() to repaint the rows from that state, and then revealRow() to scroll
 * when an index came back. Typing only recolours text; the match list changes on submit or clear.
 * The number of rows is fixed when the page is built, although the log may grow afterwards.
 */
#include "views/mobile_main/pages/view_vopa_debug_report.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_page_frame.h"
#include "platform/vopa_timing.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

// m_position counts from zero, so position 2 among 5 matches reads "3 / 5".
QString DebugReportState::positionText() const {
    if (m_matches.isEmpty())
        return {};
    return QString::number(m_position + 1) + u" / "_s + QString::number(m_matches.size());
}

// Both sides are lower-cased, so case does not matter. The matches are indexes into the log in
// ascending order, which makes the first one the topmost entry. An empty result tells the caller
// not to scroll.
std::optional<qsizetype> DebugReportState::searchAndHighlightMatches(const QStringList& log) {
    m_matches.clear();
    const QString q = m_query.toLower();
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log.at(i).toLower().contains(q))
            m_matches.append(i);
    if (!m_matches.isEmpty()) {
        m_position = 0;
        return scrollToMatch(m_matches.first()) ? std::optional<qsizetype>(m_matches.first()) : std::nullopt;
    }
    m_highlighted.reset();
    return std::nullopt;
}

// Only records which row to highlight; the scrolling itself is done by DebugReport::revealRow().
bool DebugReportState::scrollToMatch(qsizetype index) {
    // Rows exist only for the entries the log held when the page opened.
    if (index < 0 || index >= m_rowCount)
        return false;
    m_highlighted = index;
    return true;
}

std::optional<qsizetype> DebugReportState::goToNextMatch() {
    if (m_matches.isEmpty())
        return std::nullopt;
    // Wraps at the end: with 3 matches, position 2 goes to (2 + 1) % 3 = 0. The position moves
    // even if the entry has no row, so the next call carries on from there.
    m_position = (m_position + 1) % m_matches.size();
    const qsizetype index = m_matches.at(m_position);
    return scrollToMatch(index) ? std::optional<qsizetype>(index) : std::nullopt;
}

std::optional<qsizetype> DebugReportState::goToPreviousMatch() {
    if (m_matches.isEmpty())
        return std::nullopt;
    // The size is added before the remainder because % keeps a negative sign in C++: with 3
    // matches, position 0 goes to (0 - 1 + 3) % 3 = 2, where -1 % 3 would stay -1 and be no valid
    // index.
    m_position = (m_position - 1 + m_matches.size()) % m_matches.size();
    const qsizetype index = m_matches.at(m_position);
    return scrollToMatch(index) ? std::optional<qsizetype>(index) : std::nullopt;
}

// Dropping the query along with the matches lets the following rebuild() draw plain text, remove
// the highlight and hide the navigation row.
void DebugReportState::clear() {
    m_query.clear();
    m_matches.clear();
    m_position = 0;
    m_highlighted.reset();
}

// Cuts the text into runs that, joined, are drawn in order. "Error: no error" with the query
// "error" gives "Error" highlighted, ": no " plain and "error" highlighted; the text keeps its own
// case. Matches do not overlap, since the search resumes behind the previous one.
QList<DebugTextRun> DebugReportState::highlightText(const QString& text, const QString& query) {
    // Needed for more than speed: an empty query is found at every position and has length 0, so
    // the loop below would never advance.
    if (query.isEmpty())
        return {DebugTextRun{text, false}};
    QList<DebugTextRun> runs;
    const QString lowerText = text.toLower();
    const QString lowerQuery = query.toLower();
    // Positions found in the lower-case copy are applied to the entry's own text; where lower
    // casing changes the length the run is cut to the text that exists.
    qsizetype pos = 0;
    while (pos < lowerText.size()) {
        const qsizetype at = lowerText.indexOf(lowerQuery, pos);
        if (at < 0 || at >= text.size())
            break;
        if (at > pos)
            runs.append({text.mid(pos, at - pos), false});
        runs.append({text.mid(at, lowerQuery.size()), true});
        pos = at + lowerQuery.size();
    }
    if (pos < text.size())
        runs.append({text.mid(pos), false});
    return runs;
}

namespace {

// Takes the focus from the search field when the log area is pressed. It only watches: the event
// goes on to its normal receiver. The guarded pointer covers the time before the field is assigned
// and after it is deleted.
class FocusTaker : public QObject {
public:
    using QObject::QObject;
    QPointer<QWidget> field;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && field && field->hasFocus())
            field->clearFocus();
        return QObject::eventFilter(watched, event);
    }
};

QString runsHtml(const QList<DebugTextRun>& runs) {
    QString html;
    for (const DebugTextRun& r : runs) {
        // Escaping must come before the newline replacement; the other way round, the inserted
        // break tags would be escaped and shown as text.
        const QString t = r.text.toHtmlEscaped().replace(u'\n', u"<br>"_s);
        html += r.highlighted ? u"<span style=\"color:#ff0000; font-weight:700;\">"_s + t + u"</span>"_s
                              : u"<span style=\"color:#000000;\">"_s + t + u"</span>"_s;
    }
    return html;
}

} // namespace

// The log's size is read once here and decides how many labels are made; rebuild() later fills
// them but adds none.
DebugReport::DebugReport(QWidget* parent) : QWidget(parent), m_state(debug_reports.size()) {
    setObjectName(u"debugReport"_s);
    QVBoxLayout* column = vopaTitledPageColumn(this, VopaAppBarType::exit, QString());

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"debugReportLog"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(m_scroll);
    body->setStyleSheet(u"background: white;"_s);
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(16, 16, 16, 16);
    m_rows->setSpacing(0);
    for (qsizetype i = 0; i < m_state.rowCount(); ++i) {
        auto* label = new QLabel(body);
        label->setObjectName(u"debugRow_%1"_s.arg(i));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_StyledBackground);
        QFont f = label->font();
        f.setPointSizeF(10.4 * 72.0 / 96.0); // 10.4 logical pixels
        label->setFont(f);
        m_rowLabels.append(label);
        m_rows->addWidget(label);
    }
    // The stretch takes up spare height, so a short log stays at the top.
    m_rows->addStretch();
    m_scroll->setWidget(body);
    auto* taker = new FocusTaker(this);
    // The body covers the viewport, so both are watched to catch presses on either.
    m_scroll->viewport()->installEventFilter(taker);
    body->installEventFilter(taker);
    column->addWidget(m_scroll, 1);

    auto* search = new QWidget(this);
    auto* searchColumn = new QVBoxLayout(search);
    searchColumn->setContentsMargins(16, 16, 16, 16);
    m_navRow = new QWidget(search);
    auto* navRow = new QHBoxLayout(m_navRow);
    navRow->setContentsMargins(0, 0, 0, 0);
    m_prev = new QPushButton(u"이전"_s, m_navRow);
    m_prev->setObjectName(u"debugReportPrevious"_s);
    m_position = new QLabel(m_navRow);
    m_position->setObjectName(u"debugReportPosition"_s);
    m_next = new QPushButton(u"다음"_s, m_navRow);
    m_next->setObjectName(u"debugReportNext"_s);
    navRow->addStretch();
    navRow->addWidget(m_prev);
    navRow->addStretch();
    navRow->addWidget(m_position);
    navRow->addStretch();
    navRow->addWidget(m_next);
    navRow->addStretch();
    searchColumn->addWidget(m_navRow);
    m_search = new QLineEdit(search);
    m_search->setObjectName(u"debugReportSearch"_s);
    m_search->setPlaceholderText(u"입력..."_s);
    QAction* clear = m_search->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                         QLineEdit::TrailingPosition);
    clear->setObjectName(u"debugReportClear"_s);
    clear->setText(u"clear"_s);
    searchColumn->addWidget(m_search);
    column->addWidget(search);
    // Set this late because the filter is installed before the field exists; until now it ignored
    // presses.
    taker->field = m_search;

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(300);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });

    // Recolours the rows while typing. Matches, counter and highlighted row stay those of the last
    // search until submit() runs a new one.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setQuery(text);
        rebuild();
    });
    connect(m_search, &QLineEdit::returnPressed, this, &DebugReport::submit);
    connect(clear, &QAction::triggered, this, [this] {
        {
            // Without the blocker, clearing the field would fire textChanged and repaint once with
            // the old matches before the state is cleared.
            QSignalBlocker block(m_search);
            m_search->clear();
        }
        m_state.clear();
        rebuild();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        const auto index = m_state.goToNextMatch();
        // Repaints even when no index came back, because the counter may have moved to an entry
        // without a row.
        rebuild();
        if (index)
            revealRow(*index);
    });
    connect(m_prev, &QPushButton::clicked, this, [this] {
        const auto index = m_state.goToPreviousMatch();
        rebuild();
        if (index)
            revealRow(*index);
    });
    rebuild();
}

QLabel* DebugReport::rowLabel(qsizetype index) const {
    return index >= 0 && index < m_rowLabels.size() ? m_rowLabels.at(index) : nullptr;
}

// Works in two steps: the query's colours appear at once, and the delayed part then fills the
// match list, repaints and scrolls. searched() is emitted last, also when nothing matched.
void DebugReport::submit() {
    m_state.setQuery(m_search->text());
    rebuild();
    // The timer belongs to the page, so a search due after the page closed never runs.
    QTimer::singleShot(VopaTiming::ms("debugReport.search", 100), this, [this] {
        const auto index = m_state.searchAndHighlightMatches(debug_reports);
        rebuild();
        if (index)
            revealRow(*index);
        emit searched();
    });
}

// Repaints all rows from the state and the current log, so it must follow each change of the
// state. Rows without a log entry become empty.
void DebugReport::rebuild() {
    const auto highlighted = m_state.highlighted();
    for (qsizetype i = 0; i < m_rowLabels.size(); ++i) {
        QLabel* label = m_rowLabels.at(i);
        // The log grows at the front while the page is open; the rows show its current head.
        const QString text = i < debug_reports.size() ? debug_reports.at(i) : QString();
        label->setText(runsHtml(DebugReportState::highlightText(text, m_state.query())));
        const bool isHighlighted = highlighted && *highlighted == i;
        // The highlight colour wins over the stripes; otherwise odd indexes are grey and even ones
        // white.
        const QString bg = isHighlighted ? u"#F8BBD0"_s : (i % 2 == 1 ? u"#EEEEEE"_s : u"#FFFFFF"_s);
        label->setStyleSheet(u"background: %1;"_s.arg(bg));
        label->setContentsMargins(0, isHighlighted ? 8 : 0, 0, 8);
    }
    m_navRow->setVisible(!m_state.matches().isEmpty());
    m_position->setText(m_state.positionText());
}

void DebugReport::revealRow(qsizetype index) {
    QLabel* row = rowLabel(index);
    if (!row)
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int visible = m_scroll->viewport()->height();
    // A tenth of the free height is left above the row: a viewport of 600 and a row of 100 leave
    // 500 free, so a row at y = 1000 scrolls to 950. A row taller than the viewport has no free
    // height and is aligned to its top. The clamp handles rows near either end.
    const int free = std::max(0, visible - row->height());
    const int target = std::clamp(row->y() - int(free * 0.1), bar->minimum(), bar->maximum());
    // A running scroll is stopped first, so the new one starts from where the bar stands now and
    // quick clicks do not jump.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}
