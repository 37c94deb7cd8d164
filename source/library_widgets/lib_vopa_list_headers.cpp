/*
 * Builds two header rows for lists: a section separator with a label, a count and icon buttons,
 * and a profile card with two text lines beside a picture. Both create their children in the
 * constructor and then follow their own width, since a resize event decides which parts show or
 * how wide the text column is. The separator takes its fold and grid states as constructor
 * arguments, so a changed state needs a new separator, while a new count can be set in place.
 * Clicks leave through the callbacks handed in at construction. The card may also carry a dot that
 * follows a service's changed signal.
 */
#include "library_widgets/lib_vopa_list_headers.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The callback moves into the click handler, and `parent` is the connection's context, so the
// handler goes away with the parent. An empty callback leaves a button that does nothing when
// clicked.
QToolButton* headerButton(const QString& name, const QString& icon, std::function<void()> onTap, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIconSize(QSize(22, 22));
    b->setIcon(QIcon(vopaTintedSvg(icon, QColor(0x60, 0x60, 0x60), QSize(22, 22), 2.0)));
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    QObject::connect(b, &QToolButton::clicked, parent, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    return b;
}

} // namespace

QString VopaGroupSeparater::labelText(GroupSeparatorType kind, const QString& groupName) {
    switch (kind) {
    case GroupSeparatorType::defalut:
        return getLocalizedLabel(QStringLiteral("which_door_to_open")) + QLatin1Char(' ');
    case GroupSeparatorType::chat:
        return groupName + QLatin1Char(' ');
    case GroupSeparatorType::members:
        return getLocalizedLabel(QStringLiteral("friend")) + QLatin1Char(' ');
    }
    // Reached only for a value outside the enumerators; the label is then empty, without the
    // trailing blank.
    return {};
}

VopaGroupSeparater::VopaGroupSeparater(int count, bool open, bool grid, std::function<void()> onFold,
                                       std::function<void()> onGrid, GroupSeparatorType kind,
                                       const QString& groupName, QWidget* parent)
    : QWidget(parent), m_kind(kind) {
    setObjectName(QStringLiteral("VopaGroupSeparater"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(VopaDivider::divider_161grey(this));
    auto* rowHolder = new QWidget(this);
    rowHolder->setObjectName(QStringLiteral("separaterRow"));
    auto* row = new QHBoxLayout(rowHolder);
    row->setContentsMargins(26, 4, 16, 4);
    row->setSpacing(0);
    m_label = new QLabel(labelText(kind, groupName), rowHolder);
    m_label->setObjectName(QStringLiteral("separaterLabel"));
    // Plain text keeps a group name that looks like markup from being rendered as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(vopaFont(14));
    m_label->setStyleSheet(QStringLiteral("color:black;"));
    row->addWidget(m_label);
    // The gap is a widget, not layout spacing, so it can be hidden at widths where the count still
    // shows.
    m_countGap = new QWidget(rowHolder);
    m_countGap->setFixedWidth(5);
    row->addWidget(m_countGap);
    m_count = new QLabel(QString::number(count), rowHolder);
    m_count->setObjectName(QStringLiteral("separaterCount"));
    m_count->setFont(vopaFont(14, QFont::Bold));
    m_count->setStyleSheet(QStringLiteral("color:rgba(0,0,0,153);"));
    row->addWidget(m_count);
    row->addStretch(1);
    // For the chat kind m_grid stays null and onGrid is dropped, so later uses of m_grid must test
    // it first.
    if (kind != GroupSeparatorType::chat) {
        m_grid = headerButton(QStringLiteral("separaterGrid"),
                              grid ? QStringLiteral(":/icons/grid_view.svg") : QStringLiteral(":/icons/view_list.svg"),
                              std::move(onGrid), rowHolder);
        row->addWidget(m_grid);
    }
    m_fold = headerButton(QStringLiteral("separaterFold"),
                          open ? QStringLiteral(":/icons/expand_less.svg") : QStringLiteral(":/icons/expand_more.svg"),
                          std::move(onFold), rowHolder);
    // The accessible name tells what a click will do, not the present state: an open section says
    // "fold".
    m_fold->setAccessibleName(open ? QStringLiteral("fold") : QStringLiteral("unfold"));
    row->addWidget(m_fold);
    v->addWidget(rowHolder);
    // Sets the first visibility without waiting for a resize. A child widget starts at Qt's
    // default width of 100, so count, gap and grid button begin hidden and a wider resize reveals
    // them.
    applyWidth(width());
}

void VopaGroupSeparater::setCount(int count) {
    m_count->setText(QString::number(count));
    // Laid out now, as a new separator would be, so a paint right after shows the whole count.
    if (QLayout* row = m_count->parentWidget()->layout())
        row->activate();
}

// isHidden() reads the widget's own hide flag, so the answer holds even while the separator itself
// is not on screen, where isVisible() would be false.
bool VopaGroupSeparater::countVisible() const { return !m_count->isHidden(); }
bool VopaGroupSeparater::gridButtonVisible() const { return m_grid && !m_grid->isHidden(); }
QString VopaGroupSeparater::shownLabel() const { return m_label->text(); }

// The parts drop out one after another as the row narrows. At 255 the gap and count show but the
// grid button does not; at 240 the count stands without its gap; at exactly 220 the count is gone
// too.
void VopaGroupSeparater::applyWidth(int w) {
    m_countGap->setVisible(showsCountGap(w));
    m_count->setVisible(showsCount(w));
    if (m_grid)
        m_grid->setVisible(showsGridButton(m_kind, w));
}

void VopaGroupSeparater::resizeEvent(QResizeEvent*) { applyWidth(width()); }

void VopaGroupSeparater::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The tint starts one pixel down, leaving the top pixel row to the divider.
    p.fillRect(rect().adjusted(0, 1, 0, 0), QColor(0, 0, 0, 5)); // black at 2 %
}

namespace {
// The text column's floor (100) and the margins, gap and picture beside it.
constexpr int kNarrowestCard = 200;
} // namespace

VopaUserProfileCard::VopaUserProfileCard(const QString& name, const QString& description, const QString& imageUrl,
                                         std::function<void()> onTap, QWidget* parent,
                                         VOPA_SOCKETSERVICE_PROVIDER* service)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("VopaUserProfileCard"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(0);
    row->addStretch(1);
    m_column = new QWidget(this);
    auto* col = new QVBoxLayout(m_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(5);
    m_name = new QLabel(removeNewLines(name), m_column);
    m_name->setObjectName(QStringLiteral("profileCardName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(vopaFont(15, QFont::Bold));
    m_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_desc = new QLabel(removeNewLines(description), m_column);
    m_desc->setObjectName(QStringLiteral("profileCardDescription"));
    m_desc->setTextFormat(Qt::PlainText);
    m_desc->setFont(vopaFont(12));
    m_desc->setStyleSheet(QStringLiteral("color:rgba(0,0,0,191);"));
    m_desc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ignored takes the text width out of the layout's calculation, so a long name is cut at the
    // column's edge instead of pushing the column wider.
    for (QLabel* l : {m_name, m_desc})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(m_name);
    col->addWidget(m_desc);
    row->addWidget(m_column);
    row->addSpacing(10);
    VopaProfileThumbOptions thumb;
    thumb.size = 58;
    // A click on the picture leads to the same callback as a click on the card. m_onTap is tested
    // when the event comes, so a card without a callback does nothing.
    thumb.onProfileEvent = [this] {
        if (m_onTap)
            m_onTap();
    };
    QWidget* picture = commonProfileThumbImageWidget(imageUrl, thumb, this);
    picture->setObjectName(QStringLiteral("profileCardPicture"));
    row->addWidget(picture);

    // Sized for the parent's width at once, so a card made again shows its texts before its first resize.
    const int m = parent ? parent->width() : 0;
    // The 100 is everything beside the text: margins of 16 + 16, the gap of 10 and the picture
    // size of 58. A parent 360 wide gives a column of 260; without a parent the column starts at
    // its floor of 100.
    m_column->setFixedWidth(m > 100 ? m - 100 : 100);

    if (isBRENVO_CREW()) {
        VOPA_SOCKETSERVICE_PROVIDER* s = service ? service : &VOPA_SOCKETSERVICE_INSTANCE();
        auto* dot = new QWidget(picture);
        dot->setObjectName(QStringLiteral("profileCardConnectionDot"));
        dot->setFixedSize(5, 5);
        // The dot is in no layout; it is placed by hand at the picture's top right corner, using
        // the width the picture has at this moment.
        dot->move(picture->width() - 5, 0);
        // A guarded pointer, because the service may be destroyed before the dot; the dot then
        // counts as not connected and is painted grey.
        QPointer<VOPA_SOCKETSERVICE_PROVIDER> sp(s);
        const auto paint = [dot, sp] {
            const bool ok = sp && sp->lastRunResult();
            // The state is kept as a property as well as a style, so dotIsRed() can read it
            // without parsing the style sheet.
            dot->setProperty("red", ok);
            dot->setStyleSheet(ok ? QStringLiteral("background:#FF0000;border-radius:2px;")
                                  : QStringLiteral("background:#9E9E9E;border-radius:2px;"));
        };
        paint();
        // Painted once above because the signal reports only later changes. With the dot as
        // context the connection ends with it, so the captured raw pointer is not used after the
        // dot is deleted.
        connect(s, &VOPA_SOCKETSERVICE_PROVIDER::changed, dot, paint);
        m_dot = dot;
    }
}

QSize VopaUserProfileCard::minimumSizeHint() const {
    // The text column is sized from the card's width in its resize; as a minimum it would keep the
    // card, and the list holding it, from ever getting narrower.
    QSize s = QWidget::minimumSizeHint();
    // Only the width is capped: a hint of 360 becomes 200, one of 150 stays, and the height
    // remains what the layout asks for.
    s.setWidth(std::min(s.width(), kNarrowestCard));
    return s;
}

QString VopaUserProfileCard::shownName() const { return m_name->text(); }
QString VopaUserProfileCard::shownDescription() const { return m_desc->text(); }
bool VopaUserProfileCard::dotIsRed() const { return m_dot && m_dot->property("red").toBool(); }

void VopaUserProfileCard::resizeEvent(QResizeEvent*) {
    const int m = width();
    const int column = m > 100 ? m - 100 : 100;
    // setFixedWidth() sets minimum and maximum alike, so both equal means the column already fits.
    // Returning here spares a new layout pass, for instance while a card below 100 wide keeps its
    // column at the floor.
    if (m_column->minimumWidth() == column && m_column->maximumWidth() == column)
        return;
    m_column->setFixedWidth(column);
    // The row was placed for the old width before this event reached the card: placed again now,
    // not one event loop pass later, so a paint in between shows no texts over the picture.
    if (layout())
        layout()->activate();
}

void VopaUserProfileCard::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the card cancels the tap, so a press can be dragged off without effect.
    if (m_onTap && rect().contains(event->position().toPoint()))
        m_onTap();
}
