/*
 * Shows a coloured banner with a random phrase and a running counter, inside a slot that collapses
 * to nothing when the stored flag is off. One timer redraws the colour and phrase, another
 * advances the counter object, whose changed signal refreshes the number in the corner. The text
 * colour follows from the banner colour, so the colour has to be set before the labels are
 * rebuilt. A tap is sent out as a signal, and the banner itself answers it by opening the web
 * address from the settings.
 */
#include "library_widgets/lib_Advertisement_Widgets.h"

#include "_test/random_word/random_word_kor.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Black on light colours, white on dark ones (relative luminance above 0.5 counts as light).
QColor contrastColor(const QColor& c) {
    // Undoes the sRGB curve, since luminance must be summed from linear values. Mid grey, 128 of
    // 255, comes to about 0.22 and so gets white text. Alpha plays no part.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double lum =
        0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    return lum > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

void AdvertisementTimer::incrementTimer() {
    ++m_counter;
    // Zero and 15 are both shown, so a full round takes 16 ticks.
    if (m_counter > 15)
        m_counter = 0;
    emit changed();
}

// Uses the same three keys as the setter below; the two must change together.
bool isOnCommercialFlag() { return getVopaPreferBool(u"ADVERTISEMENT_FLAG"_s, "0", "0"); }

void setOnCommercialFlag(bool on) { setVopaPreferBool(u"ADVERTISEMENT_FLAG"_s, "0", "0", on); }

QColor advertisementColorFromDraw(quint64 n) {
    // The sum is cut to 32 bits and read as ARGB. A draw of 0 gives FFBABABA and 0x454545 gives
    // FFFFFFFF; one more wraps round to 00000000, so alpha varies as well as colour.
    const quint32 argb = quint32((n + 0xFFBABABAull) & 0xFFFFFFFFull);
    return QColor::fromRgba(argb);
}

QColor advertisementRandomColor() {
    return advertisementColorFromDraw(QRandomGenerator::global()->bounded(quint64(0xFFDDDDDDull)));
}

const QStringList& AdvertisementBanner::leadIns() {
    static const QStringList list{u"오늘도"_s,   u"내일도"_s,   u"띡봐도"_s,           u"어쩔 수 없이"_s, u"빈틈없이"_s,
                                  u"기원전부터"_s, u"헐~"_s,      u"믿기지 않을 만큼"_s, u"틀림없이"_s,     u"주옥같이"_s};
    return list;
}

AdvertisementBanner::AdvertisementBanner(const QString& type, AdvertisementTimer* counter, QWidget* parent)
    : QWidget(parent), m_type(type), m_counter(counter) {
    setObjectName(u"advertisementBanner"_s);
    setFixedHeight(64);
    setCursor(Qt::PointingHandCursor);

    m_caption = new QLabel(this);
    m_caption->setObjectName(u"advertisementCaption"_s);
    m_phrase = new QLabel(this);
    m_phrase->setObjectName(u"advertisementPhrase"_s);
    // Not added to the layout below; updateCounter and paintEvent place it in the corner by hand.
    m_count = new QLabel(this);
    m_count->setObjectName(u"advertisementCounter"_s);
    for (QLabel* l : {m_caption, m_phrase})
        l->setAlignment(Qt::AlignCenter);

    QFont capFont = font();
    capFont.setPixelSize(16);
    capFont.setWeight(QFont::Black);
    m_caption->setFont(capFont);
    QFont phraseFont = font();
    phraseFont.setPixelSize(14);
    phraseFont.setWeight(QFont::Black);
    phraseFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_phrase->setFont(phraseFont);
    QFont countFont = font();
    countFont.setPixelSize(10);
    m_count->setFont(countFont);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();
    column->addWidget(m_caption);
    column->addWidget(m_phrase);
    column->addStretch();

    // The first colour must be there before rebuild(), which picks the text colour from it.
    m_bannerColor = advertisementRandomColor();
    rebuild();

    m_colorTimer = new QTimer(this);
    m_colorTimer->setInterval(VopaTiming::ms("advertisement.colour", 15000));
    connect(m_colorTimer, &QTimer::timeout, this, [this] {
        // A hidden banner keeps its colour and phrase, but the timer runs on and the next tick
        // after it is shown changes them.
        if (!isVisible())
            return;
        m_bannerColor = advertisementRandomColor();
        rebuild();
    });
    m_colorTimer->start();

    m_countTimer = new QTimer(this);
    m_countTimer->setInterval(VopaTiming::ms("advertisement.counter", 1000));
    // Unlike the colour timer, this one also counts while the banner is hidden. Banners given the
    // same counter would each advance it.
    connect(m_countTimer, &QTimer::timeout, this, [this] {
        if (m_counter)
            m_counter->incrementTimer();
    });
    m_countTimer->start();
    if (m_counter)
        connect(m_counter, &AdvertisementTimer::changed, this, &AdvertisementBanner::updateCounter);

    connect(this, &AdvertisementBanner::tapped, this, [] {
        // The address is read at the moment of the tap, so a changed setting counts without
        // building the banner anew.
        const QUrl url(VopaSettings::instance().webBase);
        // Only web addresses are handed to the system's opener.
        if (url.isValid() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s))
            QDesktopServices::openUrl(url);
        else
            zorvDebugPrint(u"advertisement: no web site address set"_s);
    });
}

QString AdvertisementBanner::shownPhrase() const { return m_phrase->text(); }

QString AdvertisementBanner::counterText() const { return m_count->text(); }

void AdvertisementBanner::rebuild() {
    const QString phrase = phraseGenerator().generatePhraseRandom();
    // The bound must equal the number of entries in leadIns(); a larger one could index past the
    // end of the list.
    const QString leadIn = leadIns().at(QRandomGenerator::global()->bounded(10));
    m_caption->setText(u"광고: "_s + m_type);
    m_phrase->setText(leadIn + u" "_s + phrase);
    applyColors();
    updateCounter();
    update();
}

void AdvertisementBanner::applyColors() {
    const QColor text = contrastColor(m_bannerColor);
    // The transparent background lets the painted banner show through the labels.
    const QString css = u"color: %1; background: transparent;"_s.arg(text.name(QColor::HexArgb));
    for (QLabel* l : {m_caption, m_phrase, m_count})
        l->setStyleSheet(css);
}

void AdvertisementBanner::updateCounter() {
    m_count->setText(QString::number(m_counter ? m_counter->counter() : 0) + u"/15'"_s);
    // The label is resized before it is moved, because "10/15'" is wider than "9/15'" and its
    // right edge has to stay 5 from the border.
    m_count->adjustSize();
    m_count->move(width() - 5 - m_count->width(), height() - 5 - m_count->height());
    m_count->raise();
}

void AdvertisementBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half of the 0.5 wide pen, so the outline stays inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    p.fillPath(path, m_bannerColor);
    p.setPen(QPen(QColor::fromRgba(0x10FF0000u), 0.5));
    p.drawPath(path);
    // Keep the counter pinned to the corner as the width changes.
    m_count->move(width() - 5 - m_count->width(), height() - 5 - m_count->height());
}

void AdvertisementBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

QWidget* ADVERTISEMENT_FRAME_STD(const QString& type, QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(u"advertisementSlot"_s);
    // With the flag off, the caller still gets a widget to put in its layout, but of size 0 by 0
    // and with no banner, counter or timers behind it.
    if (!isOnCommercialFlag()) {
        slot->setFixedSize(0, 0);
        return slot;
    }
    auto* counter = new AdvertisementTimer(slot);
    auto* row = new QHBoxLayout(slot);
    row->setContentsMargins(16, 2, 16, 2); // 2.5 above and below, kept whole for the layout
    row->setSpacing(0);
    row->addWidget(new AdvertisementBanner(type, counter, slot));
    // The margins take 4 of the 69, which leaves 65 for the banner's fixed 64.
    slot->setFixedHeight(64 + 5);
    return slot;
}
