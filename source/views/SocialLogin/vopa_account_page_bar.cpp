/*
 * Holds the building blocks shared by the account pages: the top bar with its close action, the
 * text fields with their buttons, pictures that follow the window, and ready-made panels, columns
 * and buttons. Fields are plain line edits to their callers; their state travels through the
 * dynamic property "matches", which the marking function sets and the field's painting reads. The
 * factory functions give each widget a parent, so callers need not delete what they get.
 */
#include "views/SocialLogin/vopa_account_page_bar.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_icons.h"
#include "views/SocialLogin/vopa_account_navigator.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

#include <QWidgetAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A given onClose replaces the default pop entirely, so that handler must close the page itself.
// The default holds the page weakly, and a close event after its deletion does nothing.
VopaNavigationBarOptions pageBarOptions(QWidget* page, std::function<void()> onClose) {
    VopaNavigationBarOptions o;
    QPointer<QWidget> guard(page);
    o.onCloseEvent = [guard, onClose] {
        if (onClose)
            onClose();
        else if (guard)
            VopaAccountNavigator::instance().pop(guard);
    };
    return o;
}

QIcon svgIcon(const char* resource, const QColor& color) {
    return QIcon(vopaTintedSvg(QString::fromLatin1(resource), color, QSize(20, 20), 2.0));
}
} // namespace

VopaAccountPageBar::VopaAccountPageBar(const QString& title, QWidget* page, std::function<void()> onClose,
                                       VopaAppBarType kind, std::optional<QFont> titleStyle)
    : VopaNavigationBar(kind, title,
                        [&] {
                            // Runs before the base class is constructed, so it may use the
                            // constructor's arguments but no member.
                            VopaNavigationBarOptions o = pageBarOptions(page, std::move(onClose));
                            o.appbarTitleStyle = titleStyle;
                            return o;
                        }(),
                        page) {
    setObjectName(QStringLiteral("page_bar"));
}

namespace {
// The label sits in the field while it is empty and floats above the text once there is text.
class FloatingLabelEdit : public QLineEdit {
public:
    FloatingLabelEdit(const QString& label, QWidget* parent) : QLineEdit(parent), m_label(label) {
        setPlaceholderText(label);
        // Keeps the top 14 pixels free of typed text, which is where paintEvent() draws the small
        // label.
        setTextMargins(0, 14, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        // An empty field already shows the label as its placeholder, so drawing it again would
        // double it.
        if (text().isEmpty())
            return;
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        const QVariant matches = property("matches");
        // A recorded match result decides first, green or red, even while the field has the focus.
        // Only a field never marked turns blue with focus and grey without.
        p.setPen(matches.isValid() ? (matches.toBool() ? QColor::fromRgba(0xFF2E7D32) : QColor::fromRgba(0xFFD32F2F))
                 : hasFocus()      ? QColor::fromRgba(0xFF6EA9E6)
                                   : QColor::fromRgba(0xFF808080));
        p.drawText(QRect(4, 2, width() - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }

private:
    QString m_label;
};
} // namespace

namespace {
// The base look of each field; vopaStyleCodeField() appends to it, while vopaMarkFieldMatch() puts
// a sheet of its own in its place.
const QString kFieldStyle =
    QStringLiteral("QLineEdit{border:none;border-bottom:1px solid #BABABA;font-size:13pt;padding:4px 2px;background:transparent;}"
                   "QLineEdit:focus{border-bottom:2px solid #6EA9E6;}");
}

QLineEdit* vopaAccountField(const QString& objectName, const QString& label, QWidget* parent) {
    auto* e = new FloatingLabelEdit(label, parent);
    e->setObjectName(objectName);
    e->setAccessibleName(label);
    e->setMinimumHeight(56);
    e->setStyleSheet(kFieldStyle);
    return e;
}

// Sets sheet and font only when they differ, so repeated calls, for example on every keystroke, do
// not restyle the field. The colour goes in as #RRGGBB, which drops any alpha. The font is read
// after the sheet is set, so the spacing is added to the field's current font.
void vopaStyleCodeField(QLineEdit* field, const QColor& textColour, double letterSpacing) {
    const QString sheet = kFieldStyle + QStringLiteral("QLineEdit{color:%1;}").arg(textColour.name());
    if (field->styleSheet() != sheet)
        field->setStyleSheet(sheet);
    QFont f = field->font();
    if (f.letterSpacingType() != QFont::AbsoluteSpacing || f.letterSpacing() != letterSpacing) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        field->setFont(f);
    }
}

void vopaMarkFieldMatch(QLineEdit* field, bool matches) {
    // The validity check is needed because an unset property reads as false: without it, the first
    // mismatch would look already marked and the field would stay unstyled.
    if (field->property("matches").isValid() && field->property("matches").toBool() == matches)
        return;
    field->setProperty("matches", matches);
    const QString colour = matches ? QStringLiteral("#2E7D32") : QStringLiteral("#D32F2F");
    // Replaces the whole sheet, including a text colour set earlier. The line is 2 pixels thick
    // with and without focus, since this sheet has no focus rule.
    field->setStyleSheet(QStringLiteral("QLineEdit{border:none;border-bottom:2px solid %1;font-size:13pt;padding:4px 2px;"
                                        "background:transparent;}")
                             .arg(colour));
    field->update();
}

QToolButton* vopaFieldClearButton(QLineEdit* field) {
    auto* b = new QToolButton(field);
    b->setObjectName(field->objectName() + QStringLiteral("_clear"));
    b->setAccessibleName(QStringLiteral("지우기"));
    b->setIcon(QIcon(vopaSvgPixmap(QStringLiteral(":/icons/cancel.svg"), QSize(20, 20))));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    // Without this the button would inherit the field's text cursor.
    b->setCursor(Qt::ArrowCursor);
    // A line edit embeds the default widget of a widget action and reserves room for it, so long
    // text does not run under the button. The action takes ownership of the button.
    auto* action = new QWidgetAction(field);
    action->setDefaultWidget(b);
    field->addAction(action, QLineEdit::TrailingPosition);
    QObject::connect(b, &QToolButton::clicked, field, [field] { field->clear(); });
    return b;
}

// Leaves the field's echo mode alone until the first toggle. The button starts unchecked with the
// hidden icon, so it fits a field the caller has already put into password mode.
QToolButton* vopaFieldEyeButton(QLineEdit* field) {
    auto* b = new QToolButton(field);
    b->setObjectName(field->objectName() + QStringLiteral("_eye"));
    b->setAccessibleName(QStringLiteral("비밀번호 보기"));
    const QIcon shown = svgIcon(":/icons/eye.svg", QColor::fromRgba(0xFF555555));
    const QIcon hidden = svgIcon(":/icons/eye_off.svg", QColor::fromRgba(0xFF555555));
    b->setIcon(hidden);
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setCheckable(true);
    auto* action = new QWidgetAction(field);
    action->setDefaultWidget(b);
    field->addAction(action, QLineEdit::TrailingPosition);
    QObject::connect(b, &QToolButton::toggled, field,
                     [field, b, shown, hidden](bool visible) {
                         field->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
                         b->setIcon(visible ? shown : hidden);
                     });
    return b;
}

// Renders at twice the asked size for sharp edges on dense screens: 24 x 24 gives a 48 x 48 pixel
// image that still measures 24 x 24 in a layout. An unreadable resource gives an empty transparent
// picture of the same size, so the layout around it does not move.
QPixmap vopaSvgPixmap(const QString& resource, QSize size) {
    QPixmap pm(size * 2);
    pm.setDevicePixelRatio(2.0);
    // A new pixmap's content is undefined, so it is cleared before the drawing is laid on it.
    pm.fill(Qt::transparent);
    QSvgRenderer svg(resource);
    if (svg.isValid()) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter works in logical units because of the pixel ratio, so the target is the
        // asked size and not the doubled one.
        svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return pm;
}

VopaFittedPicture::VopaFittedPicture(const QString& resource, double widthShare, double heightShare, QWidget* parent,
                                     double opacity, int fixedHeight)
    : QWidget(parent), m_picture(resource), m_widthShare(widthShare), m_heightShare(heightShare), m_opacity(opacity),
      m_fixedHeight(fixedHeight) {
    setObjectName(QStringLiteral("picture"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Two modes: a positive fixed height is kept as it is, otherwise both sides are shares of the
    // window's size. The Maximum policy makes the size hint an upper bound, so the picture can
    // shrink but never grows past its share.
    if (m_fixedHeight > 0)
        setFixedHeight(m_fixedHeight);
    else
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

void VopaFittedPicture::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The final window is known only once the widget is shown, and it differs if the widget was
    // moved into another one. The filter then moves along, so that only the current window's
    // resizes count.
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    follow();
}

bool VopaFittedPicture::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        follow();
    return false;
}

void VopaFittedPicture::follow() {
    // Makes the parent layout ask for sizeHint() again, which reads the window's new size. A fixed
    // height does not depend on the window and needs no update.
    if (m_window && m_fixedHeight <= 0)
        updateGeometry();
}

// With shares 0.5 and 0.25 a 400 x 800 window gives 200 x 200. Before the first show there is no
// window to measure, so the plain widget hint is used.
QSize VopaFittedPicture::sizeHint() const {
    if (m_fixedHeight > 0 || !m_window)
        return QWidget::sizeHint();
    const QSize w = m_window->size();
    return QSize(int(w.width() * m_widthShare), int(w.height() * m_heightShare));
}

// Never holds its window at a size: it gives way down to nothing.
QSize VopaFittedPicture::minimumSizeHint() const { return m_fixedHeight > 0 ? QSize(0, m_fixedHeight) : QSize(0, 0); }

void VopaFittedPicture::paintEvent(QPaintEvent*) {
    if (m_picture.isNull() || width() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(m_opacity);
    p.setClipRect(rect());
    // Fits the width and keeps the proportions: a 400 x 300 picture in a 200 wide box becomes 200
    // x 150. The null check above also rules out a division by zero.
    const QSizeF scaled(width(), m_picture.height() * double(width()) / m_picture.width());
    p.drawPixmap(QRectF(QPointF(0, pictureTop(scaled.height())), scaled), m_picture, QRectF(m_picture.rect()));
}

// Returns the y of the picture's upper edge. A picture that fits is centred: 60 high in a 100 high
// box gives 20.
double VopaFittedPicture::pictureTop(double scaledHeight) const {
    if (scaledHeight <= height())
        return (height() - scaledHeight) / 2;
    // Cut: the focus row stays in the middle while the picture still covers the whole box.
    const double top = height() / 2.0 - m_focusRow * scaledHeight;
    // With a box of 100, a picture of 300 and a focus row of 0.25, top is 50 - 75 = -25, within
    // -200 to 0. A focus row of 0 would give 50 and leave a gap above, so it is held at 0. The
    // early return ensures the lower bound is below the upper, as std::clamp requires.
    return std::clamp(top, height() - scaledHeight, 0.0);
}

// Returns the column, already holding the greeting row, for the caller to add its content below.
// The box itself comes back through panel, which may be null, and the caller must still place it
// in a layout.
QVBoxLayout* vopaHelloGuidePanel(const QString& objectName, QWidget* parent, QWidget** panel) {
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and the rounded corners off the child widgets.
    box->setStyleSheet(QStringLiteral("QWidget#%1{background:#F3F5F8;border-radius:10px;}").arg(objectName));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 12, 16, 14);
    auto* titleRow = new QHBoxLayout;
    auto* hello = new QLabel(getLocalizedLabel(QStringLiteral("hello")), box);
    hello->setObjectName(objectName + QStringLiteral("_hello"));
    hello->setStyleSheet(QStringLiteral("font-weight:bold;color:#666;font-size:14pt;"));
    titleRow->addWidget(hello);
    titleRow->addStretch(1);
    auto* faces = new QLabel(box);
    faces->setPixmap(vopaSvgPixmap(QStringLiteral(":/icons/faces.svg"), QSize(48, 24)));
    titleRow->addWidget(faces);
    col->addLayout(titleRow);
    if (panel)
        *panel = box;
    return col;
}

// Returns the column inside the scroll area, not the page's own layout. The page must not have a
// layout yet, as this one is installed on it.
QVBoxLayout* vopaScrollingPageColumn(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("page_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Stretches the content to the visible area, so stretches in the column work; scrolling starts
    // only when the content needs more room.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return col;
}

QPushButton* vopaTextLink(const QString& objectName, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:12pt;color:#333;padding:4px 8px;}"));
    return b;
}

QPushButton* vopaBlackButton(const QString& objectName, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setMinimumHeight(50);
    b->setStyleSheet(QStringLiteral("QPushButton{background:black;color:white;font-weight:600;font-size:15pt;border:none;border-radius:6px;}"));
    return b;
}
