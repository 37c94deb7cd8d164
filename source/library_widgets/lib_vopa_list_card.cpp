/*
 * Builds one row of a list: avatar, title with status icons, description, then an optional check
 * mark, member chip and time column with a badge. The constructor makes the parts the options call
 * for, in left-to-right order, and later code shows, hides or redraws them. Each resize passes
 * through applyWidth, which drops the chip, the gaps and the time column as the card narrows. The
 * check mark is redrawn from the model whenever that signals a change. Text goes through a label
 * that keeps its broken and shaped lines per width, so repeated layouts and paints stay cheap.
 */
#include "library_widgets/lib_vopa_list_card.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_isolate.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>

#include <cmath>
#include <QVBoxLayout>

namespace {

// One factory shared by all cards, empty until set. It is returned by reference so that the setter
// can assign through it.
VopaListCardWidget::CompositeAvatarFactory& compositeFactory() {
    static VopaListCardWidget::CompositeAvatarFactory f;
    return f;
}

// A label that elides to its width, on up to `lines` lines.
class ElidedLabel : public QWidget {
public:
    // `lines` is an upper limit: the minimum height reserves a single line, and heightForWidth
    // asks for more when the text wraps.
    ElidedLabel(const QString& text, const QFont& font, QColor color, int lines, QWidget* parent)
        : QWidget(parent), m_text(text), m_color(color), m_lines(lines) {
        setFont(font);
        setMinimumHeight(QFontMetrics(font).lineSpacing());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // The preferred width is that of the whole text on one line, while the height follows the
    // current width.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // Rounded up: a width of the whole-pixel advance alone elides a text that just fits.
        const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 1;
        // At width 0 the text would break after each character up to the line limit and ask for
        // too much height, so 10000 stands in for it.
        return QSize(advance, heightFor(width() > 0 ? width() : 10000));
    }
    // A minimum width of 0 lets a layout squeeze the label below its text, which is then elided.
    QSize minimumSizeHint() const override { return QSize(0, QFontMetrics(font()).lineSpacing()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(m_color);
        p.setFont(font());
        const QFontMetrics fm(font());
        const int w = width();
        // The shaped lines are kept until the width changes: a list repaints its rows often.
        if (m_staticWidth != w) {
            m_static.clear();
            for (const QString& l : layoutLines(w)) {
                // A title or message someone wrote: its direction controls end with it.
                QStaticText t(vopaIsolated(l));
                // Without this, text that looks like markup would be detected as rich text and its
                // tags would vanish.
                t.setTextFormat(Qt::PlainText);
                // Shapes the text now, with the font the painter uses; a different font when
                // drawing would force the layout to be done again.
                t.prepare(QTransform(), font());
                m_static.append(t);
            }
            m_staticWidth = w;
        }
        int y = 0;
        for (const QStaticText& t : std::as_const(m_static)) {
            // Centred in the line as a vertically centred drawText would place it.
            p.drawStaticText(QPointF(0, y + (fm.lineSpacing() - t.size().height()) / 2.0), t);
            y += fm.lineSpacing();
        }
    }
    void changeEvent(QEvent* e) override {
        // Both caches were measured with the old font. No real width equals -1, so the next
        // request rebuilds them.
        if (e->type() == QEvent::FontChange)
            m_staticWidth = m_linesWidth = -1;
        QWidget::changeEvent(e);
    }

private:
    // An empty text breaks into no lines but still takes the height of one.
    int heightFor(int w) const { return QFontMetrics(font()).lineSpacing() * int(std::max<qsizetype>(1, layoutLines(w).size())); }
    // Breaks by characters (Korean has no need of word breaks), the last line elided. The result of
    // the last width is kept: layouts and paints ask for the same width again and again.
    const QStringList& layoutLines(int w) const {
        // Width is a sufficient key because the text and line limit stay fixed after construction
        // and a font change resets it. The returned reference holds its content until another
        // width is asked for.
        if (w != m_linesWidth) {
            m_lines_ = breakLines(w);
            m_linesWidth = w;
        }
        return m_lines_;
    }
    QStringList breakLines(int w) const {
        const QFontMetrics fm(font());
        QStringList out;
        QString rest = m_text;
        // Written line breaks become spaces, so a short text with many of them cannot use up the
        // line limit.
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        while (!rest.isEmpty() && out.size() < m_lines) {
            // The last permitted line takes all that remains and is elided if too wide; a
            // remainder that fits comes back from elidedText unchanged.
            if (out.size() == m_lines - 1 || fm.horizontalAdvance(rest) <= w) {
                out.append(fm.elidedText(rest, Qt::ElideRight, w));
                break;
            }
            // Starts at 1 so that even a width narrower than one character makes progress. With a
            // limit of 2, width 100 and characters 10 wide, a text of 25 stops at n = 10, since 11
            // would need 110; the other 15 go to the second line and are elided.
            int n = 1;
            while (n < rest.size() && fm.horizontalAdvance(rest.left(n + 1)) <= w)
                ++n;
            out.append(rest.left(n));
            rest = rest.mid(n);
        }
        return out;
    }
    QString m_text;
    QColor m_color;
    int m_lines;
    // Mutable because the const size queries fill this cache; -1 means nothing has been measured.
    mutable int m_linesWidth = -1;
    mutable QStringList m_lines_;
    // Kept apart from m_linesWidth: a layout may ask for the height at some other width without
    // discarding the lines shaped for painting.
    int m_staticWidth = -1;
    QList<QStaticText> m_static;
};

// The member chip: 24 × 35, grey, with the member count.
class MemberChip : public QWidget {
public:
    // `onPress` may be empty; the chip then shows the count and does nothing when clicked.
    MemberChip(int count, std::function<void()> onPress, QWidget* parent)
        : QWidget(parent), m_count(count), m_onPress(std::move(onPress)) {
        setObjectName(QStringLiteral("vopaListCardMemberChip"));
        setFixedSize(24, 35);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect r = rect();
        // The count is the one thing that differs in the drawing between chips, so it has to be
        // part of the key.
        const QPixmap pm = vopaCachedDrawing(QStringLiteral("vopaListCardMemberChip|") + QString::number(m_count),
                                             r.size(), devicePixelRatioF(), [this, r](QPainter& p) {
                                                 p.setRenderHint(QPainter::Antialiasing);
                                                 p.setPen(QPen(vopaArgb(0x809E9E9E), 1));
                                                 p.setBrush(vopaArgb(0x99B1B1B1));
                                                 // The 1-pixel outline is centred on its path, so the
                                                 // half-pixel inset keeps it inside the widget: 24 ×
                                                 // 35 becomes 23 × 34 starting at 0.5.
                                                 p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
                                                 p.setPen(Qt::white);
                                                 p.setFont(vopaFont(13));
                                                 p.drawText(r, Qt::AlignCenter, QString::number(m_count));
                                             });
        QPainter(this).drawPixmap(0, 0, pm);
    }
    // Accepted even without a callback; otherwise the release would travel up to the card and
    // count as a tap on the row too.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (m_onPress)
            m_onPress();
        e->accept();
    }

private:
    int m_count;
    std::function<void()> m_onPress;
};

// Gaps and blanks are layout items rather than widgets: a list paints and walks every widget of
// every row it shows.
QSpacerItem* fixedGap(int w) { return new QSpacerItem(w, 0, QSizePolicy::Fixed, QSizePolicy::Minimum); }

// The badge, or a blank of its size when there is none.
void addBadgeOrSpace(QBoxLayout* column, int badge, Qt::Alignment alignment, QWidget* parent) {
    // The blank keeps the column's height, so the time above stays at the same level in rows with
    // and without a badge.
    if (badge < 1)
        column->addItem(new QSpacerItem(18, 16, QSizePolicy::Minimum, QSizePolicy::Fixed));
    else
        column->addWidget(new VopaCountLabelWidget(badge, vopaArgb(0xFFFF0000), true, 0.8, parent), 0, alignment);
}

} // namespace

// Affects cards built afterwards; existing ones keep their avatar. An empty factory brings back
// the plain thumbnail.
void VopaListCardWidget::setCompositeAvatarFactory(CompositeAvatarFactory factory) {
    compositeFactory() = std::move(factory);
}

// Needs at least three members and no overriding picture. Missing room info does not rule it out:
// a count of 3 with none gives true, a count of 2 gives false.
bool VopaListCardWidget::usesCompositeAvatar(const VopaListCardOptions& o) {
    if (o.member_count < 3 || !o.overridedimageUrl.isEmpty())
        return false;
    return !(o.roomInfo && o.roomInfo->roomtype == QLatin1String("1"));
}

// Room info is required and a width of exactly 280 is already too narrow. Past that, a
// multichatitem always qualifies, while other types depend on the room's privateKind.
bool VopaListCardWidget::showsMemberChip(VopaListCardType type, const VopaListCardOptions& o, int width) {
    if (!o.roomInfo || width <= 280)
        return false;
    return type == VopaListCardType::multichatitem ||
           (o.roomInfo->privateKind != QLatin1String("1") && o.roomInfo->privateKind != QLatin1String("3"));
}

// A groupitem has the column too, but the constructor puts just the badge in it.
bool VopaListCardWidget::showsTimeColumn(VopaListCardType type) {
    return type == VopaListCardType::chatitem || type == VopaListCardType::multichatitem ||
           type == VopaListCardType::groupitem;
}

VopaListCardWidget::VopaListCardWidget(const QString& description, const QString& /*image*/,
                                       std::function<void()> onTap, const QString& thumbnail, const QString& title,
                                       VopaListCardType type, VopaListCardOptions options, QWidget* parent)
    : QWidget(parent), m_description(description), m_thumbnail(thumbnail), m_title(title), m_type(type),
      m_options(std::move(options)), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("VopaListCardWidget"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(0);
    row->addSpacing(vopaSideMargin(false));

    // Avatar.
    QWidget* avatar = nullptr;
    // The factory may also return null, in which case the thumbnail below is used.
    if (usesCompositeAvatar(m_options) && compositeFactory()) {
        const QString group = m_options.roomInfo && !m_options.roomInfo->groupcode.isEmpty()
                                  ? m_options.roomInfo->groupcode
                                  : QStringLiteral("0");
        avatar = compositeFactory()(group, m_options.roomInfo ? m_options.roomInfo->membercodes : QStringList(), this);
    }
    if (!avatar) {
        VopaProfileThumbOptions thumb;
        thumb.size = 50;
        thumb.errorDefalut = VopaDefault::school_default();
        // The thumbnail reports its own presses, so they are passed on to make the avatar act like
        // the rest of the card.
        thumb.onProfileEvent = [this] {
            if (m_onTap)
                m_onTap();
        };
        avatar = commonProfileThumbImageWidget(
            m_options.overridedimageUrl.isEmpty() ? m_thumbnail : m_options.overridedimageUrl, thumb, this);
    }
    avatar->setObjectName(QStringLiteral("vopaListCardAvatar"));
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    row->addItem(fixedGap(5));

    // Text block.
    auto* text = new QWidget(this);
    auto* col = new QVBoxLayout(text);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    auto* titleLabel = new ElidedLabel(m_title, vopaFont(14, 500),
                                       m_options.titleColor.value_or(QColor(Qt::black)), 1, text);
    titleLabel->setObjectName(QStringLiteral("vopaListCardTitle"));
    // The title has no stretch of its own; the one closing this row takes the spare width, which
    // keeps the icons right beside the title.
    titleRow->addWidget(titleLabel);
    if (m_options.pined || m_options.favorite || m_options.mute) {
        titleRow->addSpacing(10);
        const QColor grey = vopaArgb(0xFFBABABA);
        if (m_options.pined)
            titleRow->addWidget(vopaSvgIconWidget(QStringLiteral(":/icons/push_pin.svg"), grey, QSize(16, 16),
                                                  QStringLiteral("vopaListCardPin"), text));
        if (m_options.favorite)
            titleRow->addWidget(vopaSvgIconWidget(QStringLiteral(":/icons/star.svg"), grey, QSize(16, 16),
                                                  QStringLiteral("vopaListCardStar"), text));
        if (m_options.mute)
            titleRow->addWidget(vopaSvgIconWidget(QStringLiteral(":/icons/notifications_off.svg"), grey,
                                                  QSize(16, 16), QStringLiteral("vopaListCardMute"), text));
        titleRow->addSpacing(4);
    }
    titleRow->addStretch(1);
    col->addLayout(titleRow);
    // With no description there is no label at all, and the title alone is centred against the
    // avatar.
    if (!m_description.isEmpty()) {
        auto* desc = new ElidedLabel(m_description, vopaFont(12), m_options.descriptionColor, 2, text);
        desc->setObjectName(QStringLiteral("vopaListCardDescription"));
        col->addWidget(desc);
    }
    // Ignoring the width hint stops a long title from pushing the other parts out; the block gets
    // whatever they leave, through its stretch of 1.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1, Qt::AlignVCenter);

    if (m_options.use_checkbutton) {
        m_check = new QLabel(this);
        m_check->setObjectName(QStringLiteral("vopaListCardCheck"));
        m_check->setFixedSize(24, 24);
        row->addWidget(m_check, 0, Qt::AlignVCenter);
    }
    if (m_options.roomInfo) {
        // The layout owns the spacer; the pointer is kept so that applyWidth can collapse it
        // together with the chip.
        m_chipGap = fixedGap(10);
        m_chip = new MemberChip(m_options.member_count, m_options.onUserListPressed, this);
        row->addItem(m_chipGap);
        row->addWidget(m_chip, 0, Qt::AlignVCenter);
    }
    if (m_type != VopaListCardType::groupitem) {
        m_wideGap = fixedGap(10);
        row->addItem(m_wideGap);
    }
    if (showsTimeColumn(m_type)) {
        m_timeColumn = new QWidget(this);
        m_timeColumn->setObjectName(QStringLiteral("vopaListCardTimeColumn"));
        m_timeColumn->setFixedWidth(64);
        auto* tc = new QVBoxLayout(m_timeColumn);
        tc->setContentsMargins(0, 0, 0, 0);
        tc->setSpacing(0);
        // This stretch and the one after the badge centre the contents vertically.
        tc->addStretch();
        // Without a time label, timeVisible stays false for a groupitem even while its column is
        // shown.
        if (m_type != VopaListCardType::groupitem) {
            m_time = new QLabel(m_options.updatetime, m_timeColumn);
            m_time->setObjectName(QStringLiteral("vopaListCardTime"));
            m_time->setFont(vopaFont(9));
            m_time->setAlignment(Qt::AlignCenter);
            tc->addWidget(m_time);
            tc->addSpacing(8);
        }
        addBadgeOrSpace(tc, m_options.badge, Qt::AlignHCenter, m_timeColumn);
        tc->addStretch();
        row->addWidget(m_timeColumn);
        // The badge alone, for narrow cards, is made when the card first gets narrow.
    }
    row->addSpacing(vopaSideMargin(false));

    // Having the card as context ends the connection when the card is destroyed, so the lambda
    // never runs on a dead one.
    if (m_options.model)
        connect(m_options.model.data(), &VopaListCardModel::changed, this, [this] { refreshCheck(); });
    refreshCheck();
    // Fits the parts to the width the card has before any layout; resizeEvent corrects this once
    // the real width is known.
    applyWidth(width());
}

// With a model, its answer for this card's selection code replaces the stored state, even if no
// check mark is shown. Without one the stored state stands, and anything other than the two known
// words draws the blank box.
void VopaListCardWidget::refreshCheck() {
    if (m_options.model)
        m_checkState = m_options.model->getCheckState(m_options.selectionCode) ? QStringLiteral("checked")
                                                                                : QStringLiteral("unchecked");
    if (!m_check)
        return;
    if (m_checkState == QLatin1String("checked"))
        m_check->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/check_circle_outline.svg"), vopaArgb(0xFF6EA9E6),
                                         QSize(24, 24), 2.0));
    else if (m_checkState == QLatin1String("unchecked"))
        m_check->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/radio_unchecked.svg"), vopaArgb(0x4D000000),
                                         QSize(24, 24), 2.0));
    else
        m_check->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/check_box_outline_blank.svg"), vopaArgb(0x4D000000),
                                         QSize(24, 24), 2.0));
}

namespace {

// Shows or collapses a gap; true when it changed.
bool setGapShown(QSpacerItem* gap, int width, bool shown) {
    // The spacer's own hint serves as the record of whether it is shown, so no separate flag can
    // get out of step.
    const int w = shown ? width : 0;
    if (gap->sizeHint().width() == w)
        return false;
    // The layout does not notice this by itself; the caller must invalidate it when true is
    // returned.
    gap->changeSize(w, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    return true;
}

} // namespace

// Parts go in two steps: at 281 everything applicable fits, at 270 the chip and both gaps are
// gone, and at 250 the time column also gives way to the badge alone.
void VopaListCardWidget::applyWidth(int width) {
    const bool wide = width > 280;
    const bool roomy = width > 256;
    bool gaps = false;
    if (m_chip) {
        const bool chip = showsMemberChip(m_type, m_options, width);
        m_chip->setVisible(chip);
        // A layout skips hidden widgets but not spacers, so the gap before a hidden chip would
        // remain as empty space.
        gaps |= setGapShown(m_chipGap, 10, chip);
    }
    if (m_wideGap)
        gaps |= setGapShown(m_wideGap, 10, wide);
    // Done just when a gap changed, so that ordinary resizes keep the layout's cached sizes.
    if (gaps && layout())
        layout()->invalidate();
    if (m_timeColumn) {
        m_timeColumn->setVisible(roomy);
        // Made at most once, then shown and hidden in turn with the time column.
        if (!roomy && !m_badgeOnly) {
            m_badgeOnly = new QWidget(this);
            m_badgeOnly->setObjectName(QStringLiteral("vopaListCardBadgeOnly"));
            auto* bl = new QVBoxLayout(m_badgeOnly);
            bl->setContentsMargins(0, 0, 0, 0);
            addBadgeOrSpace(bl, m_options.badge, Qt::AlignCenter, m_badgeOnly);
            // The cast holds because the constructor installs a QHBoxLayout on the card.
            auto* row = static_cast<QBoxLayout*>(layout());
            // Placed directly after the time column, so the badge takes over its spot ahead of the
            // side margin.
            row->insertWidget(row->indexOf(m_timeColumn) + 1, m_badgeOnly);
        }
        if (m_badgeOnly)
            m_badgeOnly->setVisible(!roomy);
    }
}

// Asks isHidden rather than isVisible, so the answer is right even while the card itself is not on
// screen.
bool VopaListCardWidget::memberChipVisible() const { return m_chip && !m_chip->isHidden(); }
bool VopaListCardWidget::timeVisible() const { return m_timeColumn && !m_timeColumn->isHidden() && m_time; }
bool VopaListCardWidget::gapVisible() const { return m_wideGap && m_wideGap->sizeHint().width() > 0; }

void VopaListCardWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    applyWidth(width());
}

// Child labels that ignore the release let it arrive here. One that ends outside the card, after
// dragging away, is no tap.
void VopaListCardWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (m_onTap && rect().contains(e->position().toPoint()))
        m_onTap();
}

// A fully transparent base colour paints nothing and lets the parent's background show through.
void VopaListCardWidget::paintEvent(QPaintEvent*) {
    if (m_options.baseColor.alpha() == 0)
        return;
    QPainter(this).fillRect(rect(), m_options.baseColor);
}
