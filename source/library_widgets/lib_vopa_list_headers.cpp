#include "library_widgets/lib_vopa_list_headers.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The header's two buttons are drawn, so they need no picture files.
enum class HeaderGlyph { grid, rows, collapse, expand };

QIcon headerIcon(HeaderGlyph glyph) {
    const qreal dpr = 2.0;
    QPixmap pm(QSize(24, 24) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QColor::fromRgba(0xB3000000);
    switch (glyph) {
    case HeaderGlyph::grid:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                p.drawRoundedRect(QRectF(4 + c * 9, 4 + r * 9, 7, 7), 1.5, 1.5);
        break;
    case HeaderGlyph::rows:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int r = 0; r < 3; ++r)
            p.drawRoundedRect(QRectF(4, 5 + r * 5.5, 16, 3), 1, 1);
        break;
    case HeaderGlyph::collapse:
    case HeaderGlyph::expand: {
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        const bool up = glyph == HeaderGlyph::collapse;
        path.moveTo(6, up ? 15 : 9);
        path.lineTo(12, up ? 9 : 15);
        path.lineTo(18, up ? 15 : 9);
        p.drawPath(path);
        break;
    }
    }
    return QIcon(pm);
}

QToolButton* headerButton(const QString& name, HeaderGlyph glyph, std::function<void()> onTap, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(headerIcon(glyph));
    b->setIconSize(QSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QToolButton::clicked, b, [onTap = std::move(onTap)] {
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
    return QStringLiteral(" ");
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
    auto* row = new QHBoxLayout;
    row->setContentsMargins(26, 4, 16, 4);
    row->setSpacing(0);
    m_label = new QLabel(labelText(kind, groupName), this);
    m_label->setObjectName(QStringLiteral("separatorLabel"));
    m_label->setFont(vopaFont(14));
    m_label->setStyleSheet(QStringLiteral("color: black;"));
    row->addWidget(m_label);
    m_countGap = new QWidget(this);
    m_countGap->setFixedWidth(5);
    row->addWidget(m_countGap);
    m_count = new QLabel(QString::number(count), this);
    m_count->setObjectName(QStringLiteral("separatorCount"));
    m_count->setFont(vopaFont(14, QFont::Bold));
    m_count->setStyleSheet(QStringLiteral("color: rgba(0,0,0,153);"));
    row->addWidget(m_count);
    row->addStretch(1);
    m_grid = headerButton(QStringLiteral("separatorGrid"), grid ? HeaderGlyph::grid : HeaderGlyph::rows,
                          std::move(onGrid), this);
    row->addWidget(m_grid);
    m_fold = headerButton(QStringLiteral("separatorFold"), open ? HeaderGlyph::collapse : HeaderGlyph::expand,
                          std::move(onFold), this);
    row->addWidget(m_fold);
    v->addLayout(row);
    applyWidth(width());
}

bool VopaGroupSeparater::countVisible() const { return !m_count->isHidden(); }
bool VopaGroupSeparater::gridButtonVisible() const { return !m_grid->isHidden(); }
QString VopaGroupSeparater::shownLabel() const { return m_label->text(); }

void VopaGroupSeparater::applyWidth(int w) {
    m_count->setHidden(!showsCount(w));
    m_countGap->setHidden(!showsCountGap(w));
    m_grid->setHidden(!showsGridButton(m_kind, w));
}

void VopaGroupSeparater::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth(width());
}

void VopaGroupSeparater::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0x05000000));
}

VopaUserProfileCard::VopaUserProfileCard(const QString& name, const QString& description, const QString& imageUrl,
                                         std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("VopaUserProfileCard"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(0);
    m_column = new QWidget(this);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(m_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(5);
    m_name = new QLabel(removeNewLines(name), m_column);
    m_name->setObjectName(QStringLiteral("profileCardName"));
    m_name->setFont(vopaFont(15, QFont::Bold));
    m_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_desc = new QLabel(removeNewLines(description), m_column);
    m_desc->setObjectName(QStringLiteral("profileCardDescription"));
    m_desc->setFont(vopaFont(12));
    m_desc->setStyleSheet(QStringLiteral("color: rgba(0,0,0,191);"));
    m_desc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {m_name, m_desc})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(m_name);
    col->addWidget(m_desc);
    row->addWidget(m_column);
    row->addSpacing(10);
    VopaProfileThumbOptions thumb;
    thumb.size = 58;
    thumb.onProfileEvent = [this] {
        if (m_onTap)
            m_onTap();
    };
    row->addWidget(commonProfileThumbImageWidget(imageUrl, thumb, this));
}

QString VopaUserProfileCard::shownName() const { return m_name->text(); }
QString VopaUserProfileCard::shownDescription() const { return m_desc->text(); }

void VopaUserProfileCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The text column: the width less 100, never under 100; texts cut at its edge.
    const int m = width();
    m_column->setMaximumWidth(m > 100 ? m - 100 : 100);
}

void VopaUserProfileCard::mouseReleaseEvent(QMouseEvent* event) {
    if (m_onTap && event->button() == Qt::LeftButton && m_column->geometry().contains(event->position().toPoint()))
        m_onTap();
}
