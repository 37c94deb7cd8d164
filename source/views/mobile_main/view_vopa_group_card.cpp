/*
 * Draws one card of a group grid and reports a tap on it. The constructor stacks a picture, a name
 * and a description in a fixed-size column, choosing the add-group picture or the group's own
 * image by the group code, and lays an unread marker over the image when there are unread
 * messages. Child widgets let mouse events through, so clicks reach the card itself, which runs
 * the tap callback on release. The two text lines shorten themselves to the card's width.
 */
#include "views/mobile_main/view_vopa_group_card.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_icons.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kPictureHeight = 100;

// A one-line label that ends with an ellipsis when its text is wider than the label.
class ElidingLabel : public QLabel {
public:
    ElidingLabel(const QString& text, const QFont& font, QWidget* parent) : QLabel(parent), m_full(text) {
        setFont(font);
        // Ignoring the text's width lets a long name be cut to fit instead of pushing the card
        // wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font).height() + 2);
        QLabel::setText(text);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Cuts from m_full, not from the text on show, so a label that grows again gets its lost
        // words back.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// The unread marker: a small white circle holding a blue chat bubble.
class UnreadMarker : public QWidget {
public:
    explicit UnreadMarker(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("groupCardUnreadMarker"));
        setFixedSize(26, 26);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(0x1F000000), 1));
        p.setBrush(Qt::white);
        // A 1 px pen is centred on its path; the half-pixel inset keeps the whole outline inside
        // the widget instead of clipping its outer half.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const QPixmap bubble =
            vopaTintedSvg(QStringLiteral(":/icons/chat_bubble.svg"), QColor(0x2F, 0x7B, 0xEF), QSize(16, 16), 2.0);
        // (26 - 16) / 2 = 5 centres the 16 px bubble in the 26 px circle.
        p.drawPixmap(QPointF(5, 5), bubble);
    }
};

// The add-group picture on a translucent box.
class AddGroupPicture : public QWidget {
public:
    AddGroupPicture(int w, QWidget* parent) : QWidget(parent), m_picture(QStringLiteral(":/image_add_group.png")) {
        setObjectName(QStringLiteral("groupCardAddGroupPicture"));
        setFixedSize(w, kPictureHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor::fromRgba(0x1F000000), 1));
        p.setBrush(QColor::fromRgba(0x66FFFFFF));
        p.drawRoundedRect(box, 21, 21);
        // If the picture resource did not load, the card still shows the empty box.
        if (m_picture.isNull())
            return;
        // Leaves 4 px free on each side and keeps the proportions. A card 171 wide has a box of
        // 170 x 99, so the picture must fit 162 x 91; one of 200 x 100 is drawn at 162 x 81.
        const QSizeF fitted = QSizeF(m_picture.size()).scaled(box.size() - QSizeF(8, 8), Qt::KeepAspectRatio);
        p.drawPixmap(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_picture,
                     QRectF(m_picture.rect()));
    }

private:
    QPixmap m_picture;
};

} // namespace

VopaGroupCardWidget::VopaGroupCardWidget(int unreadCount, const QString& groupDesc, const QString& groupCode,
                                         const QString& groupName, const QString& imageUrl,
                                         std::function<void()> onTap, const QString& thumbUrl,
                                         double flexiable_width, QWidget* parent)
    : QWidget(parent), m_groupCode(groupCode), m_width(flexiable_width), m_unread(unreadCount),
      m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("VopaGroupCardWidget"));
    setCursor(Qt::PointingHandCursor);
    // Whole pixels down: half a pixel up per column made a row of four 2 px wider than the window.
    const int w = int(std::floor(m_width));
    setFixedWidth(w);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    if (isAddGroupCard()) {
        v->addWidget(new AddGroupPicture(w, this));
    } else {
        QWidget* picture = vopa_buildImageContainer(imageUrl, thumbUrl, w, kPictureHeight, 20, std::nullopt, this);
        v->addWidget(picture);
        // The marker is a child of the picture, so its position counts from the picture's corner:
        // at a width of 171 it sits at x = 171 - 26 - 6 = 139, 6 px from the top and right edges.
        if (m_unread >= 1) {
            m_marker = new UnreadMarker(picture);
            m_marker->move(picture->width() - m_marker->width() - 6, 6);
        }
    }
    auto* name = new ElidingLabel(groupName, vopaFont(14, QFont::Bold), this);
    name->setObjectName(QStringLiteral("groupCardName"));
    m_name = name;
    auto* desc = new ElidingLabel(groupDesc, vopaFont(12), this);
    desc->setObjectName(QStringLiteral("groupCardDescription"));
    desc->setStyleSheet(QStringLiteral("color: rgba(0,0,0,166);"));
    m_desc = desc;
    v->addSpacing(2);
    v->addWidget(m_name);
    v->addWidget(m_desc);
    // Must follow the last addWidget(), since the size hint counts just what the layout holds by
    // then.
    setFixedHeight(sizeHint().height());
    // The whole card is the tap target: its picture boxes would otherwise take the click.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Returns the text on show, which may already be cut and end in an ellipsis; the same holds for
// the description.
QString VopaGroupCardWidget::shownName() const { return m_name->text(); }
QString VopaGroupCardWidget::shownDescription() const { return m_desc->text(); }

void VopaGroupCardWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the card cancels the tap, and an empty callback is allowed.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}
