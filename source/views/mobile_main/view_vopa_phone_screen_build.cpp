// The call screen's widget: layouts, controls, chip, cover and dialog over PhoneScreenState.
#include "views/mobile_main/view_vopa_phone_screen.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_user_components.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The icon's edge, the gap below it and the label's height, in logical pixels. sizeHint(),
// paintEvent() and both layouts share them, so a labelled button is 75 + 10 + 24 = 109 high
// everywhere.
constexpr int kButton = 75;
constexpr int kLabelGap = 10;
constexpr int kLabelHeight = 24;
const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kDim = QColor::fromRgba(0x1AFFFFFF);      // white at 10 %
const QColor kOff = QColor::fromRgba(0x5AFFFFFF);      // white at 35 %
const QColor kLabel = QColor::fromRgba(0x80FFFFFF);    // white at 50 %
const QColor kMinimise = QColor::fromRgba(0x50FFFFFF);
const QColor kHeader = QColor::fromRgba(0xAAFFFFFF);

QString iconPath(const char* name) { return QStringLiteral(":/icons/") + QLatin1String(name) + QStringLiteral(".svg"); }

// Renders the SVG into a transparent image, recolours it when a valid tint is given, and keeps the
// result in a static hash with no eviction.
QImage renderIcon(const QString& path, const QSize& size, const QColor& tint) {
    // A handful of icons in a few colours and sizes: each drawn once.
    static QHash<QString, QImage> drawn;
    // The width stands for the whole size, which holds while the caller passes squares; a
    // non-square size would need its height in the key too. The tint enters with its alpha, so
    // white at 10 % and white at 35 % are separate entries.
    const QString key = path + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('|') +
                        (tint.isValid() ? QString::number(tint.rgba(), 16) : QStringLiteral("own"));
    if (const auto it = drawn.constFind(key); it != drawn.constEnd())
        return *it;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QSvgRenderer(path).render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    if (tint.isValid()) {
        // SourceIn keeps the drawn shape's alpha and takes the colour from the fill, so the SVG
        // acts as a stencil. The tint's own alpha multiplies in: a half-transparent tint gives a
        // half-transparent icon.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), tint);
    }
    // Painting ends before the image is copied into the hash, because copying a QImage under an
    // active painter makes a deep copy instead of sharing the data.
    p.end();
    drawn.insert(key, image);
    return image;
}

QLabel* plainLabel(const QString& text, int px, QColor color, QWidget* parent, int weight = QFont::Normal) {
    auto* l = new QLabel(parent);
    // Names and descriptions are the users' own text: never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette pal = l->palette();
    // QLabel draws plain text in the WindowText role, so the colour is set there and not through a
    // style sheet.
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The mask is cut from the widget's present rect, so call this after setGeometry() and again
// whenever the size changes; a stale mask would clip the widget to its old shape. A mask is on or
// off per pixel, so the corners are not antialiased.
void roundCorners(QWidget* w, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()), radius, radius);
    w->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Space-evenly: n items of width `item` across `width`, their left edges.
QList<int> evenly(int width, int n, int item) {
    QList<int> xs;
    // For two buttons of 75 in a width of 390 the gap is (390 - 150) / 3 = 80, giving left edges
    // 80 and 235. When the items do not fit, the gap turns negative and they overlap: four in 280
    // start at -4 and then 67.
    const double gap = double(width - n * item) / double(n + 1);
    for (int i = 0; i < n; ++i)
        xs << int(gap * (i + 1) + item * i);
    return xs;
}

// A black layer at the opacity of the entry value.
class Tint : public QWidget {
public:
    using QWidget::QWidget;
    // layoutVoice() writes the entry value here and must call update() itself, as a plain field
    // triggers no repaint.
    double alpha = 0.0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor c = Qt::black;
        // setAlphaF() accepts 0 to 1 only, so an eased value that strays outside is clamped first.
        c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
        p.fillRect(rect(), c);
    }
};

// The minimised call: the call time on a light grey pill.
class Chip : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFEEEEEE));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        p.setPen(Qt::black);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    // Leaves 14 px on either side of the text and 7 px above and below. relayout() resizes the
    // chip to this after setting the text, so the pill follows the width of the time.
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        return {m.horizontalAdvance(text()) + 28, m.height() + 14};
    }
};

// The dialog's surface swallows every tap beneath it.
class DialogSurface : public QWidget {
public:
    using QWidget::QWidget;
    // A factor on the surface's own alpha, driven from 0 to 1 by the fade in showDialog(). The
    // full shade is 0x73 of 0xFF, about 45 % black, so at 0.5 it is about 22 %.
    double opacity = 0.0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor c = QColor::fromRgba(0x73000000);
        c.setAlphaF(c.alphaF() * opacity);
        p.fillRect(rect(), c);
    }
    // An unaccepted mouse event would travel on to the parent widget, the call screen; accepting
    // both press and release ends it here.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

} // namespace

// ---- VopaCallButton ----

VopaCallButton::VopaCallButton(QString icon, QString label, QWidget* parent)
    : QAbstractButton(parent), m_icon(std::move(icon)), m_label(std::move(label)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

// relayout() comes here on each animation step and state change, so unchanged colours return early
// and cost no repaint. An invalid label colour is stored as it is and becomes kLabel when
// painting.
void VopaCallButton::setColors(QColor iconColor, QColor labelColor) {
    if (iconColor == m_iconColor && labelColor == m_labelColor)
        return;
    m_iconColor = iconColor;
    m_labelColor = labelColor;
    update();
}

void VopaCallButton::setScale(double scale) {
    // qFuzzyCompare() is relative, so zero matches only zero: the first small step away from a
    // scale of 0 still repaints.
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    update();
}

QSize VopaCallButton::sizeHint() const {
    if (m_label.isEmpty())
        return {kButton, kButton};
    QFont f = font();
    // The same pixel size as in paintEvent(); if the two differ, the measured width no longer fits
    // the drawn label.
    f.setPixelSize(17);
    // The label box is the icon's width, or wider where a translation needs it: never clipped.
    const int text = QFontMetrics(f).horizontalAdvance(m_label) + 4;
    return {std::max(kButton, text), kButton + kLabelGap + kLabelHeight};
}

void VopaCallButton::paintEvent(QPaintEvent*) {
    // At the start of the entry animation the scale is 0, which would make the transform singular
    // and leave nothing to draw.
    if (m_scale <= 0.001)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Moving the origin to the centre, scaling and moving back leaves the centre fixed. At scale
    // 0.5 the left edge of a 75 px button lands at 37.5 - 18.75 = 18.75. Only the drawing shrinks;
    // the widget's click area keeps its size.
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    const qreal dpr = devicePixelRatioF();
    // The icon is rendered in device pixels and drawn into a logical 75 px square: at a ratio of 2
    // it is a 150 px image, which stays sharp.
    QImage icon = renderIcon(m_icon, QSize(int(kButton * dpr), int(kButton * dpr)), m_iconColor);
    const qreal left = (width() - kButton) / 2.0;
    p.drawImage(QRectF(left, 0, kButton, kButton), icon);
    if (!m_label.isEmpty()) {
        QFont f = font();
        f.setPixelSize(17);
        p.setFont(f);
        p.setPen(m_labelColor.isValid() ? m_labelColor : kLabel);
        p.drawText(QRectF(0, kButton + kLabelGap, width(), kLabelHeight), Qt::AlignHCenter | Qt::AlignTop, m_label);
    }
}

// ---- PhoneScreen ----

PhoneScreen::PhoneScreen(QString role, QString callType, QString callUuid, std::function<void()> onClose,
                         std::optional<QString> sessionId, User peerUser, QWidget* window,
                         VOPA_SOCKETSERVICE_PROVIDER& socketService, VopaCallCentralState& central,
                         VopaMediaCapture* capture, PhoneScreenPlatform platform)
    : QWidget(window), m_window(window) {
    setObjectName(QStringLiteral("phoneScreen"));
    // Qt fills no background, so the window beneath shows through wherever the screen or its
    // children paint nothing, as during the entry and around the chip's corners.
    setAttribute(Qt::WA_NoSystemBackground);
    // The state is a child of the screen, so it outlives the destructor's body and dispose() can
    // still be called on it there.
    m_state = new PhoneScreenState(std::move(role), std::move(callType), std::move(callUuid), std::move(onClose),
                                   std::move(sessionId), std::move(peerUser), socketService, central, capture, this);
    // Has to be in place before open() calls the state's start(), which is where the host
    // facilities come into use.
    m_state->platform = platform;
    build();
    if (m_window) {
        // A child widget does not follow its parent's size by itself; the filter turns the
        // window's resize events into relayout().
        m_window->installEventFilter(this);
        setGeometry(m_window->rect());
    }
    // Connected after build(), because relayout() dereferences the widgets made there without
    // checking most of them.
    connect(m_state, &PhoneScreenState::changed, this, &PhoneScreen::relayout);
    connect(m_state, &PhoneScreenState::dialogRequested, this, &PhoneScreen::showDialog);
    connect(m_state, &PhoneScreenState::released, this, [this] {
        if (m_entryAnimation)
            m_entryAnimation->stop();
    });
}

PhoneScreen::~PhoneScreen() {
    // The window may already be gone when the screen is destroyed as its child; the QPointer is
    // null then and there is no filter to remove.
    if (m_window)
        m_window->removeEventFilter(this);
    // Runs while the child widgets and the renderers parented here still exist, since Qt deletes
    // the children after this body. From then on mounted() should be false, which makes relayout()
    // a no-op.
    m_state->dispose();
}

// Builds one of two sets of widgets by call type, then the parts both share: the button row, the
// chip, the cover and the entry animation. Members of the other set stay null or empty, and
// showsTime(), showsProgress() and refreshColors() rely on that to tell the kinds apart.
void PhoneScreen::build() {
    const bool voice = m_state->callType == QLatin1String("teethtalk");
    const User& peer = m_state->peerUser;
    if (voice) {
        m_backdrop = new QLabel(this);
        m_backdrop->setObjectName(QStringLiteral("phoneScreenBackdrop"));
        // A still picture taken once, before the screen is first shown, so the overlay itself is
        // not in it.
        if (m_window)
            m_backdrop->setPixmap(m_window->grab());
        auto* blur = new QGraphicsBlurEffect(m_backdrop);
        blur->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
        // Starts sharp; layoutVoice() raises the radius to 30 along with the entry value.
        blur->setBlurRadius(0);
        m_backdrop->setGraphicsEffect(blur);
        m_tint = new Tint(this);
        m_tint->setAttribute(Qt::WA_TransparentForMouseEvents);

        m_tile = new QWidget(this);
        m_tile->setObjectName(QStringLiteral("phoneScreenTile"));
        auto* row = new QHBoxLayout(m_tile);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        row->addWidget(getProfileWidget(peer, 64, m_tile));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* name = plainLabel(getUserNameFromInfomation(peer), 19, kWhite, m_tile, QFont::Bold);
        name->setObjectName(QStringLiteral("phoneScreenTileName"));
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QLabel* desc = plainLabel(peer.userdesc, 14, kLabel, m_tile);
        desc->setObjectName(QStringLiteral("phoneScreenTileDescription"));
        desc->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        texts->addWidget(name);
        texts->addWidget(desc);
        row->addLayout(texts, 1);

        m_time = plainLabel(QString(), 17, kWhite, this);
        m_time->setObjectName(QStringLiteral("phoneScreenTime"));
        m_progress = new QProgressBar(this);
        m_progress->setObjectName(QStringLiteral("phoneScreenProgress"));
        // An empty range turns QProgressBar into a busy indicator, as the time until the call
        // connects is unknown.
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setStyleSheet(QStringLiteral("QProgressBar{background:transparent;border:none;}"
                                                 "QProgressBar::chunk{background:white;}"));

        const QString videoLabel = getLocalizedLabel(QStringLiteral("video_call"));
        // The order is fixed: the names, handlers, refreshColors() and layoutVoice() all address
        // these by index, and the grid puts 0 and 1 in the upper row, 2 and 3 in the lower.
        m_teeth = {new VopaCallButton(iconPath("call_video_01"), videoLabel, this),
                   new VopaCallButton(iconPath("call_mute_01"), QStringLiteral("음소거"), this),
                   new VopaCallButton(iconPath("call_speaker_01"), QStringLiteral("스피커"), this),
                   new VopaCallButton(iconPath("call_min_01"), QStringLiteral("화면 내림"), this)};
        m_teeth[0]->setObjectName(QStringLiteral("phoneScreenVoiceVideo"));
        m_teeth[1]->setObjectName(QStringLiteral("phoneScreenVoiceMic"));
        m_teeth[2]->setObjectName(QStringLiteral("phoneScreenVoiceSpeaker"));
        m_teeth[3]->setObjectName(QStringLiteral("phoneScreenVoiceMinimise"));
        connect(m_teeth[0], &QAbstractButton::clicked, this, [this] {
            relayout();
            m_state->_toggleVideoTransmission();
        });
        connect(m_teeth[1], &QAbstractButton::clicked, this, [this] {
            relayout();
            m_state->_switchMicState();
        });
        connect(m_teeth[2], &QAbstractButton::clicked, this, [this] {
            // Off the phone the button stays visible in the voice grid but a click does nothing;
            // the video layout hides its speaker button instead.
            if (!m_state->isPhone())
                return;
            relayout();
            m_state->_switchSpeaker();
        });
        connect(m_teeth[3], &QAbstractButton::clicked, this, [this] { m_state->setMinimized(!m_state->_minimized); });
    } else {
        m_header = new QWidget(this);
        m_header->setObjectName(QStringLiteral("phoneScreenHeader"));
        auto* col = new QVBoxLayout(m_header);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        m_headerName = plainLabel(getUserNameFromInfomation(peer), 14, kHeader, m_header);
        m_headerTime = plainLabel(QString(), 12, kHeader, m_header);
        m_headerTime->setObjectName(QStringLiteral("phoneScreenHeaderTime"));
        col->addWidget(m_headerName);
        col->addWidget(m_headerTime);
        // The state holds the renderers, and here they become children of the screen, which then
        // deletes them; the state's QPointers clear themselves. A missing renderer is skipped, and
        // largeVideo() or smallVideo() returns null for it.
        for (const QPointer<VopaVideoRenderer>& r : {m_state->_remoteRenderer, m_state->_localRenderer}) {
            if (!r)
                continue;
            // setParent() also hides the widget, so a renderer appears only once layoutVideo()
            // shows it.
            r->setParent(this);
            r->installEventFilter(this);
            r->setCursor(Qt::PointingHandCursor);
        }
        m_cameraSwitch = new VopaCallButton(iconPath("call_camera_switch"), QString(), this);
        m_cameraSwitch->setObjectName(QStringLiteral("phoneScreenCameraSwitch"));
        connect(m_cameraSwitch, &QAbstractButton::clicked, this, [this] {
            relayout();
            m_state->_switchCamera();
        });
    }
    // Made for both call kinds and addressed by index. A voice call shows only the last one,
    // hang-up, because its grid already holds the other three.
    m_endCall = {new VopaCallButton(iconPath("call_speaker_01"), QString(), this),
                 new VopaCallButton(iconPath("call_video_01"), QString(), this),
                 new VopaCallButton(iconPath("call_mute_01"), QString(), this),
                 new VopaCallButton(iconPath("call_close"), QString(), this)};
    m_endCall[0]->setObjectName(QStringLiteral("phoneScreenSpeaker"));
    m_endCall[1]->setObjectName(QStringLiteral("phoneScreenVideo"));
    m_endCall[2]->setObjectName(QStringLiteral("phoneScreenMic"));
    m_endCall[3]->setObjectName(QStringLiteral("phoneScreenHangUp"));
    connect(m_endCall[0], &QAbstractButton::clicked, this, [this] {
        relayout();
        if (m_state->isPhone())
            m_state->_switchSpeaker();
    });
    connect(m_endCall[1], &QAbstractButton::clicked, this, [this] {
        relayout();
        m_state->_toggleVideoTransmission();
    });
    connect(m_endCall[2], &QAbstractButton::clicked, this, [this] {
        relayout();
        m_state->_switchMicState();
    });
    connect(m_endCall[3], &QAbstractButton::clicked, this, [this] {
        // A click handler cannot await the coroutine, so it is detached under a name and with the
        // debug log function.
        vopaSignalDetach(m_state->hangUpControl(), "hang-up", zorvDebugPrint);
    });

    m_chip = new Chip(this);
    m_chip->setTextFormat(Qt::PlainText);
    QFont chipFont = m_chip->font();
    chipFont.setPixelSize(13);
    chipFont.setWeight(QFont::Black);
    m_chip->setFont(chipFont);
    m_chip->setObjectName(QStringLiteral("phoneScreenChip"));
    m_chip->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so eventFilter() watches for the mouse release that restores
    // the screen.
    m_chip->installEventFilter(this);

    m_cover = new QWidget(this);
    m_cover->setObjectName(QStringLiteral("phoneScreenCover"));
    m_cover->setStyleSheet(QStringLiteral("background:black;"));
    m_cover->hide();

    // Drives m_entry from 0 to 1 in half a second. Each step runs a whole relayout(), which
    // derives the blur, the tint, the button scales and the slide-in offsets from that one value.
    m_entryAnimation = new QVariantAnimation(this);
    m_entryAnimation->setDuration(500);
    m_entryAnimation->setEasingCurve(QEasingCurve::InOutExpo);
    m_entryAnimation->setStartValue(0.0);
    m_entryAnimation->setEndValue(1.0);
    connect(m_entryAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_entry = v.toDouble();
        relayout();
    });
}

void PhoneScreen::open() {
    m_state->start();
    // The transparent surface fades in over 200 ms; the content has its own entry animation.
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.0);
    setGraphicsEffect(fade);
    auto* fadeIn = new QPropertyAnimation(fade, "opacity", this);
    fadeIn->setDuration(200);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    // Clearing the effect also deletes it. Left in place, it would keep sending every repaint of
    // the screen through an offscreen pixmap.
    connect(fadeIn, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    m_entryAnimation->start();
    show();
    raise();
    // Has to follow show(): the layouts test isVisible(), which is false for children of a hidden
    // parent, so an earlier pass would leave the time, the progress bar or the header unplaced.
    relayout();
    // After the first frame: preferences, permissions, keyboard, then the call.
    QPointer<PhoneScreen> self(this);
    // A zero timer fires once control is back in the event loop. The flag keeps the set-up to one
    // run even if open() is called twice.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_firstFrameDone)
            return;
        self->m_firstFrameDone = true;
        vopaSignalDetach(self->m_state->afterFirstFrame(), "PhoneScreen first frame", zorvDebugPrint);
    });
}

QList<VopaCallButton*> PhoneScreen::endCallButtons() const {
    QList<VopaCallButton*> out;
    for (VopaCallButton* b : m_endCall)
        if (!b->isHidden())
            out << b;
    return out;
}

QList<VopaCallButton*> PhoneScreen::teethTalkButtons() const {
    QList<VopaCallButton*> out;
    for (VopaCallButton* b : m_teeth)
        if (!b->isHidden())
            out << b;
    return out;
}

QWidget* PhoneScreen::cameraSwitchButton() const { return m_cameraSwitch && !m_cameraSwitch->isHidden() ? m_cameraSwitch : nullptr; }

// The remote party is large until the views are swapped. layoutVideo() and eventFilter() both ask
// here, so a swap changes the placement and the meaning of a tap together. The result can be null.
QWidget* PhoneScreen::largeVideo() const {
    return m_state->_viewsSwapped ? m_state->_localRenderer.data() : m_state->_remoteRenderer.data();
}

QWidget* PhoneScreen::smallVideo() const {
    return m_state->_viewsSwapped ? m_state->_remoteRenderer.data() : m_state->_localRenderer.data();
}

QWidget* PhoneScreen::chip() const { return m_chip && !m_chip->isHidden() ? m_chip : nullptr; }

QString PhoneScreen::timeText() const { return PhoneScreenState::intToTimeLeft(m_state->_callSeconds); }

// The voice layout has a time label of its own, while in a video call the time stands in the
// header and shows with it.
bool PhoneScreen::showsTime() const {
    if (m_time)
        return !m_time->isHidden();
    return m_header && !m_header->isHidden();
}

bool PhoneScreen::showsProgress() const { return m_progress && !m_progress->isHidden(); }

void PhoneScreen::refreshColors() {
    const bool client = m_state->_signaling;
    Signaling* s = m_state->_signaling.data();
    // Three levels: 10 % white while there is no signalling client, full white for a device that
    // is on, and 35 % white for one that is off.
    auto onOff = [&](bool on) { return !client ? kDim : (on ? kWhite : kOff); };
    m_endCall[0]->setColors(onOff(s && s->speakerState));
    m_endCall[1]->setColors(onOff(s && s->videoState));
    m_endCall[2]->setColors(onOff(s && s->micState));
    // An invalid colour skips the tinting in renderIcon(), so the hang-up icon keeps the colours
    // of its SVG.
    m_endCall[3]->setColors(QColor());
    if (!m_teeth.isEmpty()) {
        const QColor label = m_state->_callConnected ? kLabel : kDim;
        m_teeth[0]->setColors(onOff(s && s->videoState), label);
        m_teeth[1]->setColors(onOff(s && s->micState), label);
        m_teeth[2]->setColors(onOff(s && s->speakerState), kLabel);
        m_teeth[3]->setColors(m_state->_callConnected ? kMinimise : kDim, kLabel);
    }
    if (m_cameraSwitch)
        m_cameraSwitch->setColors(client ? kWhite : kDim);
}

// The one place where state becomes geometry and visibility. The state's changed signal, the
// window's resize, each entry step and most clicks end here, so it must stay cheap to repeat and
// give the same result for the same state.
void PhoneScreen::relayout() {
    if (!m_state->mounted())
        return;
    // Taken from the window and not from the screen, which is only as large as the chip while
    // minimised and could not find its full size again.
    const QSize size = m_window ? m_window->size() : this->size();
    const QString time = PhoneScreenState::intToTimeLeft(m_state->_callSeconds);
    refreshColors();
    m_cover->setVisible(m_state->_proximityNear);
    if (m_state->_minimized) {
        // Only the chip: the rest of the application stays usable around it.
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != m_chip && w != m_cover && w != m_dialog)
                w->hide();
        m_chip->setText(time);
        m_chip->resize(m_chip->sizeHint());
        // The screen itself shrinks to the chip, so clicks elsewhere reach the window below
        // instead of an invisible overlay.
        setGeometry(QRect(QPoint(24, 64), m_chip->size()));
        m_chip->move(0, 0);
        m_chip->show();
        m_cover->setGeometry(rect());
        update();
        return;
    }
    m_chip->hide();
    setGeometry(QRect(QPoint(0, 0), size));
    if (m_state->callType == QLatin1String("teethtalk"))
        layoutVoice(size);
    else
        layoutVideo(size);
    m_cover->setGeometry(rect());
    // Stacking is redone after the layouts, since layoutVideo() raises its own widgets. The cover
    // goes above the controls and the dialog above the cover.
    m_cover->raise();
    if (m_dialog) {
        m_dialog->setGeometry(rect());
        if (QWidget* box = m_dialog->findChild<QWidget*>(QStringLiteral("phoneScreenDialogBox")))
            box->move((width() - box->width()) / 2, (height() - box->height()) / 2);
        m_dialog->raise();
    }
    update();
}

void PhoneScreen::layoutVoice(const QSize& size) {
    const int w = size.width();
    const int h = size.height();
    const double e = m_entry;
    m_backdrop->setGeometry(rect());
    m_backdrop->show();
    if (auto* blur = qobject_cast<QGraphicsBlurEffect*>(m_backdrop->graphicsEffect()))
        blur->setBlurRadius(30.0 * e);
    static_cast<Tint*>(m_tint)->alpha = e;
    m_tint->setGeometry(rect());
    m_tint->show();
    m_tint->update();

    // The tile starts at 78 and ends at 150, and the next item at 158. With the time shown, the
    // progress bar's base moves on by 26 + 6 to 190.
    int y = 48 + 30;
    const int tileWidth = std::min(w - 48, 360);
    m_tile->setGeometry((w - tileWidth) / 2, y, tileWidth, 72);
    m_tile->show();
    y += 72 + 8;
    m_time->setText(PhoneScreenState::intToTimeLeft(m_state->_callSeconds));
    // Hidden until the first second has been counted, so no 00:00 appears while the call is being
    // set up.
    m_time->setVisible(m_state->_callSeconds >= 1);
    if (m_time->isVisible()) {
        m_time->setGeometry(0, y, w, 26);
        y += 26 + 6;
    }
    m_progress->setVisible(!m_state->_callConnected);
    if (m_progress->isVisible())
        m_progress->setGeometry((w - 25) / 2, y + 4, 25, 2);

    const int rowHeight = kButton + kLabelGap + kLabelHeight;
    const int rowGap = int(h * 0.01);
    const int teethHeight = 2 * rowHeight + rowGap;
    const int gapBelow = int(h * 0.04);
    // The 32 reserves the time line's 26 + 6 whether or not it is shown, so the buttons do not
    // jump when the time appears. The sum is 200.
    const int top = 48 + 30 + 72 + 8 + 32 + 10;
    // Half the free height goes above the grid. At a height of 844 the grid takes 226 and the gap
    // below it 33, leaving (844 - 200 - 226 - 33 - 75) / 2 = 155, so the grid settles at 355 and
    // hang-up at 614. The lower bound of 0 keeps the grid from rising over the header part.
    const int flexible = std::max(0, (h - top - teethHeight - gapBelow - kButton) / 2);
    const int teethTop = top + flexible + int((1.0 - e) * 500);
    const QList<int> xs = evenly(w, 2, kButton);
    for (int i = 0; i < 4; ++i) {
        VopaCallButton* b = m_teeth[i];
        b->setScale(e);
        const int bw = b->sizeHint().width();
        // A button widened by its label moves left by half the excess, so the icon stays in its
        // column: a width of 95 shifts it by 10, and paintEvent() centres the icon in that width.
        b->setGeometry(xs[i % 2] - (bw - kButton) / 2, teethTop + (i / 2) * (rowHeight + rowGap), bw, rowHeight);
        b->show();
    }
    // A voice call's button row holds only the hang-up button.
    for (int i = 0; i < 3; ++i)
        m_endCall[i]->hide();
    VopaCallButton* hang = m_endCall[3];
    hang->setScale(e);
    // Uses the final grid position, not teethTop, and an offset of its own, so hang-up slides in
    // from much further down than the grid's 500 px.
    hang->setGeometry((w - kButton) / 2, top + flexible + teethHeight + gapBelow + int((1.0 - e) * 2048), kButton, kButton);
    hang->show();
}

void PhoneScreen::layoutVideo(const QSize& size) {
    const int w = size.width();
    const int h = size.height();
    const double e = m_entry;
    const bool landscape = w > h;
    // Scales by the shorter edge against 390. A 390 wide portrait window gives a 90 x 160 small
    // view; a 1170 x 780 landscape one has a unit of 2 and gives 320 x 180.
    const double unit = landscape ? h / 390.0 : w / 390.0;
    QWidget* large = largeVideo();
    QWidget* small = smallVideo();
    if (large) {
        large->setGeometry(rect());
        // Mirroring goes with the place and not with the party: large is plain, small is mirrored.
        // It is set on each pass because a swap exchanges the renderers.
        if (auto* r = qobject_cast<VopaVideoRenderer*>(large))
            r->setMirror(false);
        roundCorners(large, 20);
        large->show();
        // Large goes to the bottom and small is raised above it; the header and controls are
        // raised later in this method and so end up over both.
        large->lower();
    }
    if (small) {
        const QSize box = landscape ? QSize(int(160 * unit), int(90 * unit)) : QSize(int(90 * unit), int(160 * unit));
        small->setGeometry(QRect(QPoint(20, landscape ? 16 : 64), box));
        if (auto* r = qobject_cast<VopaVideoRenderer*>(small))
            r->setMirror(true);
        roundCorners(small, 20);
        small->show();
        small->raise();
    }
    m_header->setVisible(m_state->_callSeconds > 0);
    if (m_header->isVisible()) {
        m_headerTime->setText(PhoneScreenState::intToTimeLeft(m_state->_callSeconds));
        m_header->setGeometry(0, int(h * 0.05), w, 44);
        m_header->raise();
    }
    const bool phone = m_state->isPhone();
    const bool controls = !m_state->_controlsHidden;
    QList<VopaCallButton*> row;
    // Without the speaker the row is spaced for three: at a width of 390 the left edges are 41,
    // 157 and 273 instead of 18, 111, 204 and 297.
    if (phone)
        row << m_endCall[0];
    else
        m_endCall[0]->hide();
    row << m_endCall[1] << m_endCall[2] << m_endCall[3];
    // The icons are drawn at three quarters, about 56 px, while each button keeps its 75 px click
    // area.
    const double scale = 0.75 * e;
    const QList<int> xs = evenly(w, int(row.size()), kButton);
    for (int i = 0; i < row.size(); ++i) {
        VopaCallButton* b = row[i];
        b->setScale(scale);
        b->setGeometry(xs[i], h - 45 - kButton + int((1.0 - e) * 2048), kButton, kButton);
        b->setVisible(controls);
        b->raise();
    }
    if (!controls)
        for (VopaCallButton* b : m_endCall)
            b->hide();
    m_cameraSwitch->setVisible(phone && controls);
    if (m_cameraSwitch->isVisible()) {
        // Draws the icon at 48 px inside the 75 px button, which is centred in a 100 px box at the
        // right edge: at a width of 390 its left is 290 + 12 = 302. It takes no part in the entry
        // animation.
        m_cameraSwitch->setScale(48.0 / kButton);
        m_cameraSwitch->setGeometry(w - 100 + (100 - kButton) / 2, (landscape ? 16 : 50) + (100 - kButton) / 2, kButton,
                                    kButton);
        m_cameraSwitch->raise();
    }
}

void PhoneScreen::paintEvent(QPaintEvent*) {
    // The video call's black background; the voice call's tint lies over its blurred grab.
    if (m_state->_minimized || m_state->callType == QLatin1String("teethtalk"))
        return;
    QPainter p(this);
    QColor c = Qt::black;
    c.setAlphaF(std::clamp(m_entry, 0.0, 1.0));
    p.fillRect(rect(), c);
}

bool PhoneScreen::eventFilter(QObject* watched, QEvent* event) {
    // Returns false after the relayout so that the window still handles its own resize.
    if (watched == m_window && event->type() == QEvent::Resize) {
        relayout();
        return false;
    }
    // Acts on the release and consumes it by returning true. A null from largeVideo() or
    // smallVideo() never equals the watched object, so a missing renderer needs no check.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_chip) {
            m_state->setMinimized(false);
            return true;
        }
        if (watched == largeVideo()) {
            m_state->toggleControlsHidden();
            return true;
        }
        if (watched == smallVideo()) {
            m_state->_switchViews();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PhoneScreen::showDialog(const QString& text) {
    auto* surface = new DialogSurface(this);
    surface->setObjectName(QStringLiteral("overlayEntry"));
    // A QPointer, so that relayout() and dialog() see null once the surface has been deleted.
    m_dialog = surface;
    auto* box = new QWidget(surface);
    box->setObjectName(QStringLiteral("phoneScreenDialogBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and the round corners off the widgets inside the box.
    box->setStyleSheet(QStringLiteral("#phoneScreenDialogBox{background:rgba(248,248,248,240);border-radius:14px;}"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 20, 16, 0);
    col->setSpacing(16);
    QLabel* message = plainLabel(text, 14, Qt::black, box);
    message->setObjectName(QStringLiteral("phoneScreenDialogText"));
    message->setWordWrap(true);
    col->addWidget(message);
    auto* line = new QWidget(box);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#D0D0D0;"));
    col->addWidget(line);
    auto* ok = new QPushButton(getLocalizedLabel(QStringLiteral("ok")), box);
    ok->setObjectName(QStringLiteral("phoneScreenDialogOk"));
    ok->setFlat(true);
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(QStringLiteral("QPushButton{color:#007AFF;font-size:17px;border:none;padding:10px;}"));
    col->addWidget(ok);
    // The width is fixed before adjustSize(), so the height is worked out for the message wrapped
    // to 270 px.
    box->setFixedWidth(270);
    box->adjustSize();
    QPointer<PhoneScreen> self(this);
    connect(ok, &QPushButton::clicked, this, [self, surface] {
        if (!self)
            return;
        // Hidden at once but deleted later: the clicked button is a child of the surface, and
        // deleting it within its own signal would destroy the sender. The state's action comes
        // last, with no use of the screen after it.
        surface->hide();
        surface->deleteLater();
        self->m_state->dialogAction();
    });
    // Centres the box for the first showing; relayout() finds it by object name and repeats this
    // when the size changes.
    auto place = [surface, box] { box->move((surface->width() - box->width()) / 2, (surface->height() - box->height()) / 2); };
    surface->setGeometry(rect());
    place();
    // Only the shade fades in; the box is at full strength from the start. The animation belongs
    // to the surface, so it cannot outlive the widget it writes to.
    auto* fade = new QVariantAnimation(surface);
    fade->setDuration(200);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, surface, [surface](const QVariant& v) {
        surface->opacity = v.toDouble();
        surface->update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    surface->show();
    surface->raise();
}
