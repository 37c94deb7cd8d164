/*
 * Supplies the small widgets around the box cards: the empty screen, the search field, the scale
 * bar and the properties panel. They hold little state of their own. User input leaves through
 * callbacks given at construction, and the owning list pushes its state back in through setText(),
 * sync() and setBox(). sync() must not echo back as user input, or each rebuild of the list would
 * ask for another one.
 */
#include "views/desktop_main/box/box_list_widgets.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_icons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor kBackground(0xFC, 0xFC, 0xFE);
const QColor kLine(0xE0, 0xE0, 0xE0);

// Any missing link in the chain, be it box, canvas or thumbnail, gives an empty string, so callers
// need no null checks.
QString thumbnailOf(const BoxMainPtr& box) {
    return box && box->canvas && box->canvas->thumbnailUrl ? *box->canvas->thumbnailUrl : QString();
}

} // namespace

// ---- empty screen ----

BoxEmptyScreen::BoxEmptyScreen(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
    setObjectName(QStringLiteral("emptyBoxScreen"));
}

void BoxEmptyScreen::setText(const QString& text) {
    m_text = text;
    update();
}

QRectF BoxEmptyScreen::pictureRect(QSizeF area) {
    // The side is the geometric mean of the area's sides, and a quarter of the picture hangs over
    // the right and bottom edges. For 900 x 400 the side is 600 and the top left corner is (450,
    // -50), so the picture ends at (1050, 550) and the widget clips the rest.
    const double s = std::sqrt(area.width() * area.height());
    return {area.width() + s / 4 - s, area.height() + s / 4 - s, s, s};
}

void BoxEmptyScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const QRectF pic = pictureRect(size());
    // An area with no width or height gives a side of 0, for which there is no picture to render.
    if (pic.width() >= 1) {
        p.setOpacity(0.05);
        p.drawPixmap(pic.topLeft(), vopaTintedSvg(QStringLiteral(":/icons/box_message_icon.svg"), QColor(0x50, 0x50, 0x50),
                                                  pic.size().toSize(), 1.0));
        // The faint opacity is for the picture alone; the text below needs the full value back.
        p.setOpacity(1.0);
    }
    QFont f = vopaFont(32, 700); // 24 pt
    p.setFont(f);
    p.setPen(kLine);
    const QRect textArea = rect().adjusted(5, 5, -5, -5);
    p.drawText(textArea, Qt::AlignRight | Qt::AlignBottom | Qt::TextWordWrap, m_text);
}

QWidget* emptyBoxScreen(QSize constraints, const QString& text, QWidget* parent) {
    auto* w = new BoxEmptyScreen(text, parent);
    // An invalid size, such as a default QSize, leaves the widget at its own size for a layout to
    // set.
    if (constraints.isValid())
        w->resize(constraints);
    return w;
}

// ---- search field ----

QLineEdit* buildBoxSearchField(std::function<void(const QString&)> onChange, bool filled, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("boxSearchField"));
    field->setFixedSize(256, 36);
    field->setPlaceholderText(getLocalizedLabel(QStringLiteral("search_input_hint")));
    field->setFont(vopaFont(17));
    field->setStyleSheet(QStringLiteral("QLineEdit{border:none;border-radius:6px;padding:0 6px;background:%1;}")
                             .arg(filled ? QStringLiteral("rgba(224,224,224,77)") : QStringLiteral("white")));
    field->addAction(QIcon(vopaTintedSvg(QStringLiteral(":/icons/search.svg"), QColor(0x50, 0x50, 0x50), QSize(20, 20), 2.0)),
                     QLineEdit::LeadingPosition);
    auto* cancel = field->addAction(
        QIcon(vopaTintedSvg(QStringLiteral(":/icons/cancel.svg"), QColor(0x90, 0x90, 0x90), QSize(12, 12), 2.0)),
        QLineEdit::TrailingPosition);
    cancel->setObjectName(QStringLiteral("boxSearchCancel"));
    cancel->setVisible(false);
    // Clearing goes through textChanged like typing does, so the button hides itself and the
    // callback receives the empty query.
    QObject::connect(cancel, &QAction::triggered, field, [field] { field->clear(); });
    // textChanged also fires when code sets the text, so such changes filter the list too. The
    // button follows the raw text and the callback the trimmed one: two typed spaces show the
    // button but report an empty query.
    QObject::connect(field, &QLineEdit::textChanged, field, [cancel, onChange](const QString& text) {
        cancel->setVisible(!text.isEmpty());
        if (onChange)
            onChange(boxListQuery(text));
    });
    return field;
}

// ---- bottom bar ----

BoxScaleBar::BoxScaleBar(std::function<void(double)> onScale, QWidget* parent)
    : QWidget(parent), m_onScale(std::move(onScale)) {
    setObjectName(QStringLiteral("boxBottomBar"));
    setFixedHeight(32);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF6, 0xF6, 0xF8));
    setPalette(pal);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(8, 0, 12, 0);
    h->addStretch(1);
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("boxScaleValue"));
    m_value->setFont(vopaFont(12));
    h->addWidget(m_value);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("boxScaleSlider"));
    // Both ends count, so 20 steps make 21 positions. From 0.5 to 3.0 that averages 0.125 a step,
    // finer than the single decimal of the label, so neighbouring positions can show the same
    // number.
    m_slider->setRange(0, kBoxScaleSteps);
    m_slider->setFixedWidth(200);
    h->addWidget(m_slider);
    // This runs on every position change during a drag, not just on release, so the callback has
    // to bear frequent calls.
    connect(m_slider, &QSlider::valueChanged, this, [this](int pos) {
        const double scale = boxSliderScale(pos);
        m_value->setText(QString::number(scale, 'f', 1));
        if (m_onScale)
            m_onScale(scale);
    });
}

void BoxScaleBar::sync(bool listEmpty, double scale) {
    m_slider->setVisible(!listEmpty);
    m_value->setVisible(!listEmpty);
    // Without the blocker, setValue() would run the handler above, which reports a scale change to
    // the owner in the middle of its own rebuild.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(boxSliderPosition(scale));
    // The blocked signal no longer updates the label, so it is set here. It is taken from the
    // slider's position, not from `scale`, and so shows the step the slider stands on when `scale`
    // lies between two steps.
    m_value->setText(QString::number(boxSliderScale(m_slider->value()), 'f', 1));
}

// ---- properties panel ----

BoxListPropertiesPanel::BoxListPropertiesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("boxPropertiesPanel"));
    setFixedWidth(331);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addSpacing(10);
    auto* header = new QLabel(getLocalizedLabel(QStringLiteral("detailed_info")), this);
    header->setObjectName(QStringLiteral("boxPropertiesHeader"));
    header->setFixedHeight(44);
    header->setFont(vopaFont(19));
    header->setContentsMargins(12, 0, 0, 0);
    v->addWidget(header);
    v->addWidget(VopaDivider::divider_h1grey_forever(this));
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("boxPropertiesBody"));
    v->addWidget(m_body, 1);
    v->addWidget(VopaDivider::divider_h1grey_forever(this));
    v->addSpacing(32);
}

// Safe to call on every rebuild: the same box code refreshes the existing card in place, another
// code replaces the card, and null removes it. The card is refreshed even when the code is
// unchanged, because the box may be a new copy or have new content.
void BoxListPropertiesPanel::setBox(const BoxMainPtr& box) {
    const QString code = box ? box->boxcode : QString();
    BoxCardInputs in;
    in.thumbnail = thumbnailOf(box);
    in.box = box;
    in.scale = 1.0;
    in.flexiable_width = 321;
    in.isReview = true;
    if (!box) {
        delete m_card;
        m_card = nullptr;
    } else if (m_card && code == m_code) {
        // The cast holds because the card is created below as a BoxCardWidget and nowhere else
        // here.
        static_cast<BoxCardWidget*>(m_card)->rebuild(in);
    } else {
        delete m_card;
        m_card = new BoxCardWidget(in, BoxCardWidget::Callbacks{}, m_body);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_card->show();
    }
    m_code = code;
    if (m_card) {
        // The body has no layout, so the card is placed by hand, centred and 5 px from the top. A
        // card 321 wide in a body of 331 gets (331 - 321) / 2 = 5 px on each side; a card wider
        // than the body starts at 0 and is cut on the right.
        const QSize s = m_card->sizeHint();
        m_card->setGeometry(QRect(QPoint(std::max(0, (m_body->width() - s.width()) / 2), 5), s));
    }
    update();
}

void BoxListPropertiesPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setFont(vopaFont(32));
    p.setPen(kLine);
    // The word is painted on the panel itself, beneath the body and its card, so it shows wherever
    // the card does not cover it and fills the panel when no box is selected.
    const QRect body = m_body->geometry().adjusted(0, 0, -8, -4);
    p.drawText(body, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("properties"));
}
