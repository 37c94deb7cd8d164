/*
 * Builds the picture frames, network images, count badges, empty-state panels and grid rows that
 * pages are put together from. A network image starts its load in the constructor; the coroutine
 * hands the result to imageArrived(), and the next paint renders it into a pixmap that later
 * paints reuse. The builder functions nest these widgets in painted frames and leave ownership to
 * the Qt parent chain. Caches and widgets are used without locks, so all of it belongs on the GUI
 * thread.
 */
#include "library_widgets/lib_vopa_components.h"

#include "library_widgets/lib_vopa_icons.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_image_source.h"
#include "platform/vopa_signal_state.h"
#include "platform/vopa_timing.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// The corner grows with the side: 48 px gives 20.5 and 24 px gives 10.25.
double vopaProfileCornerRadius(double side) { return side * 20.5 / 48.0; }

namespace {

// The small ring of network pictures: 24 × 24, stroke 2.
class RingSpinner : public QWidget {
public:
    explicit RingSpinner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("placeholderCNI"));
        setFixedSize(24, 24);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // Turns only while shown: a list keeps many hidden spinners of pictures that have arrived.
    void showEvent(QShowEvent*) override { m_timer.start(VopaTiming::ms("spinner.step", 100)); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(vopaArgb(0xFFFCFCFE), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negated start
        // angle makes the ring turn clockwise, and the 270° span leaves a quarter open. Twelve
        // steps of 30° make one turn.
        p.drawArc(QRectF(2, 2, 20, 20), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// Both parameters are taken by value because the coroutine outlives the call that started it. The
// QPointer turns null if the widget is destroyed during the wait.
QCoro::Task<void> loadInto(QPointer<VopaNetworkImage> target, QString url) {
    VopaImageSource* source = VopaImageSource::instance();
    QImage image;
    if (source && !url.isEmpty())
        image = co_await source->loadImage(url);
    // This has to come after the wait, since the widget may have gone meanwhile. With no source or
    // an empty address the image stays null, which imageArrived() treats as a failure.
    if (!target)
        co_return;
    target->imageArrived(image);
}

// A tappable, painted frame: background, border and rounded corners around one child.
class FramedBox : public QWidget {
public:
    FramedBox(QColor bg, QColor border, double radius, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_bg(bg), m_border(border), m_radius(radius), m_onTap(std::move(onTap)) {
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1));
        p.setBrush(m_bg);
        // The half-pixel inset keeps the whole 1 px border inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the frame does not count as a tap.
        if (m_onTap && rect().contains(e->position().toPoint()))
            m_onTap();
    }

private:
    QColor m_bg;
    QColor m_border;
    double m_radius;
    std::function<void()> m_onTap;
};

} // namespace

VopaNetworkImage::VopaNetworkImage(const QString& url, const QPixmap& errorPicture, Fit fit, double clipRadius,
                                   QWidget* parent)
    : QWidget(parent), m_url(url), m_error(errorPicture), m_fit(fit), m_radius(clipRadius) {
    setObjectName(QStringLiteral("vopaNetworkImage"));
    // Lets taps pass through to the frame around the picture, which holds the tap handler.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A picture that cannot load shows its stand-in at once, without the spinner.
    if (!m_url.isEmpty() && VopaImageSource::instance()) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        m_spinner = placeholderCNI(std::nullopt, this);
        lay->addWidget(m_spinner, 0, Qt::AlignCenter);
    }
    start();
}

void VopaNetworkImage::start() {
    if (m_url.isEmpty() || !VopaImageSource::instance()) {
        imageArrived(QImage());
        return;
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    loadInto(this, m_url);
}

void VopaNetworkImage::imageArrived(const QImage& image) {
    if (image.isNull()) {
        m_state = State::failed;
    } else {
        m_state = State::loaded;
        m_picture = QPixmap::fromImage(image);
    }
    // Forces the next paint to render from the new state, even at an unchanged size.
    m_drawn = QPixmap();
    if (m_spinner)
        m_spinner->hide();
    update();
}

void VopaNetworkImage::paintEvent(QPaintEvent*) {
    if (m_state == State::loading)
        return;
    const qreal dpr = devicePixelRatioF();
    // The size in device pixels, for example 60 × 60 for a 40 × 40 widget at ratio 1.5. Comparing
    // it with the kept pixmap reveals a resize or a move to a screen with another ratio.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // The stand-in picture is the same for every image of a size (a list's avatars): it is scaled
    // once, not once per widget.
    static QHash<QString, QPixmap> drawnStandIns;
    const QString standInKey = m_state == State::failed
                                   ? QString::number(m_error.cacheKey()) + QLatin1Char('|') + QString::number(pixels.width()) +
                                         QLatin1Char('x') + QString::number(pixels.height()) + QLatin1Char('|') +
                                         QString::number(m_radius) + QLatin1Char('|') + QString::number(dpr)
                                   : QString();
    if ((m_drawn.isNull() || m_drawn.size() != pixels) && !standInKey.isEmpty())
        m_drawn = drawnStandIns.value(standInKey);
    if (m_drawn.isNull() || m_drawn.size() != pixels) {
        m_drawn = QPixmap(pixels);
        // With the ratio set, the painter works in widget coordinates, so rect() and the radius
        // need no scaling.
        m_drawn.setDevicePixelRatio(dpr);
        m_drawn.fill(Qt::transparent);
        QPainter p(&m_drawn);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(clip);
        const QPixmap& pm = m_state == State::loaded ? m_picture : m_error;
        if (m_fit == Fit::cover || m_state == State::failed)
            vopaDrawCover(p, QRectF(rect()), pm);
        else
            vopaDrawContain(p, QRectF(rect()), pm);
        // The painter has to finish with the pixmap before it is copied into the map and drawn.
        p.end();
        if (!standInKey.isEmpty()) {
            // Bounds the memory by dropping the whole map. Widgets that have already drawn hold
            // their own reference and are not affected.
            if (drawnStandIns.size() >= 64)
                drawnStandIns.clear();
            drawnStandIns.insert(standInKey, m_drawn);
        }
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_drawn);
}

// The frame's radius is worked out for a side 1 px longer than the picture's: at 48 px it is about
// 20.9 against 20.5.
QWidget* commonProfileThumbImageWidget(const QString& url, const VopaProfileThumbOptions& options, QWidget* parent) {
    const double side = options.size * options.scale;
    auto* box = new FramedBox(vopaArgb(0xFFFCFCFE), vopaArgb(0xFFBABABA), (side + 1) * 20.5 / 48.0,
                              options.onProfileEvent, parent);
    box->setObjectName(QStringLiteral("commonProfileThumbImageWidget"));
    const int s = int(std::lround(side));
    box->setFixedSize(s, s);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* image = new VopaNetworkImage(url, options.errorDefalut.value_or(VopaDefault::profile_default()),
                                       VopaNetworkImage::Fit::cover, vopaProfileCornerRadius(side), box);
    lay->addWidget(image);
    return box;
}

// Without a width the result is the bare ring. With one, the ring is centred in a 16:9 box, so 320
// gives 320 × 180.
QWidget* placeholderCNI(std::optional<double> width, QWidget* parent) {
    if (!width)
        return new RingSpinner(parent);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("placeholderCNIBox"));
    box->setFixedSize(int(std::lround(*width)), int(std::lround(*width * 9.0 / 16.0)));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new RingSpinner(box), 0, Qt::AlignCenter);
    return box;
}

// The thumbnail is used only away from Wi-Fi and only if there is one.
QString vopaImageContainerSource(const QString& imageUrl, const QString& thumbUrl, bool onWifi) {
    return !onWifi && !thumbUrl.isEmpty() ? thumbUrl : imageUrl;
}

QWidget* vopa_buildImageContainer(const QString& imageUrl, const QString& thumbUrl, double width, double height,
                                  double radius, std::optional<QColor> bgColor, QWidget* parent) {
    const QColor border = vopaArgb(0x1F000000);
    // Without a main address the thumbnail is not tried. The box gets a fixed height of 100 and a
    // radius of 21, and the height, radius and colour passed in are ignored.
    if (imageUrl.isEmpty()) {
        auto* box = new FramedBox(Qt::white, border, 21, {}, parent);
        box->setObjectName(QStringLiteral("vopa_buildImageContainer"));
        box->setFixedSize(int(std::lround(width)), 100);
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(1, 1, 1, 1);
        auto* picture = new VopaNetworkImage(QString(), VopaDefault::school_default(), VopaNetworkImage::Fit::cover,
                                             20, box);
        lay->addWidget(picture);
        return box;
    }
    auto* box = new FramedBox(bgColor.value_or(QColor(Qt::white)), border, radius + 1, {}, parent);
    box->setObjectName(QStringLiteral("vopa_buildImageContainer"));
    box->setFixedSize(int(std::lround(width)), int(std::lround(height)));
    auto* lay = new QVBoxLayout(box);
    // The 1 px margin leaves the border visible around the picture, whose radius is 1 less than
    // the frame's to match.
    lay->setContentsMargins(1, 1, 1, 1);
    // The network state is read once, here; a later change does not switch the address.
    const QString url = vopaImageContainerSource(imageUrl, thumbUrl, VopaSignalState::isWifi());
    lay->addWidget(
        new VopaNetworkImage(url, VopaDefault::school_default(), VopaNetworkImage::Fit::contain, radius, box));
    return box;
}

// With useOne off, 1 gives an empty text and 2 gives "2". 999 is still written out, and 1000
// becomes "+999".
QString vopaCountLabelText(int count, bool useOne) {
    if (count < (useOne ? 1 : 2))
        return {};
    if (count >= 1000)
        return QStringLiteral("+999");
    return QString::number(count);
}

int vopaCountLabelFontSize(int count) { return count >= 100 ? 13 : 14; }

VopaCountLabelWidget::VopaCountLabelWidget(int count, QColor color, bool useOne, double scale, QWidget* parent)
    : QWidget(parent), m_count(count), m_color(color), m_scale(scale), m_text(vopaCountLabelText(count, useOne)) {
    setObjectName(QStringLiteral("VopaCountLabelWidget"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

// Counts up to 9 take a circle, 17 px wide at scale 0.7 (16.8 rounded up). Larger ones grow with
// their text. Without text the label takes no room at all.
QSize VopaCountLabelWidget::sizeHint() const {
    if (m_text.isEmpty())
        return QSize(0, 0);
    if (m_count <= 9)
        return QSize(int(std::ceil(24 * m_scale)), int(std::ceil(24 * m_scale)));
    const QFontMetricsF fm(vopaFont(int(std::lround(vopaCountLabelFontSize(m_count) * m_scale)), 700));
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text) + 10 * m_scale)),
                 int(std::ceil(fm.height() + 4 * m_scale)));
}

void VopaCountLabelWidget::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty())
        return;
    // The key holds every value the drawing reads besides the size, which is passed separately.
    // Anything new that the drawing depends on belongs in the key too.
    const QString key = QStringLiteral("VopaCountLabelWidget|") + QString::number(m_color.rgba(), 16) + QLatin1Char('|') +
                        QString::number(m_count) + QLatin1Char('|') + QString::number(m_scale) + QLatin1Char('|') + m_text;
    const QPixmap pm = vopaCachedDrawing(key, size(), devicePixelRatioF(), [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        const QRectF r(rect());
        if (m_count <= 9)
            p.drawEllipse(r);
        else
            p.drawRoundedRect(r, std::min(12 * m_scale, r.height() / 2), std::min(12 * m_scale, r.height() / 2));
        p.setPen(Qt::white);
        p.setFont(vopaFont(int(std::lround(vopaCountLabelFontSize(m_count) * m_scale)), 700));
        p.drawText(r, Qt::AlignCenter, m_text);
    });
    QPainter(this).drawPixmap(0, 0, pm);
}

// The icon must not be null, as its size hint sets the height.
QWidget* zorv_badgeIcon_Widget(int count, QWidget* icon, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("zorv_badgeIcon_Widget"));
    box->setFixedWidth(50);
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(icon, 0, Qt::AlignCenter);
    box->setMinimumHeight(std::max(24, icon->sizeHint().height()));
    if (count > 0) {
        auto* badge = new VopaCountLabelWidget(count, vopaArgb(0xFFF44336), true, 0.7, box);
        // The badge stands outside the layout so that it can overlap the icon. A 17 px badge
        // starts at x = 33, flush with the right edge, and raising it keeps it above the icon.
        badge->move(50 - badge->width(), 0);
        badge->raise();
    }
    return box;
}

namespace {

class EmptyDrawing : public QWidget {
public:
    EmptyDrawing(std::optional<QColor> tint, QSizeF size, QWidget* parent) : QWidget(parent), m_tint(tint) {
        setFixedSize(size.toSize());
        QPixmap pm(QStringLiteral(":/brenvo_basic_linedraw.png"));
        if (m_tint && !pm.isNull()) {
            QPainter p(&pm);
            // SourceIn keeps the drawing's alpha and replaces its colours, so transparent parts
            // stay transparent.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(pm.rect(), *m_tint);
        }
        m_picture = pm;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        vopaDrawCover(p, QRectF(rect()), m_picture);
    }

private:
    std::optional<QColor> m_tint;
    QPixmap m_picture;
};

} // namespace

QWidget* vopaEmptyInformationWidget(const QString& message, const VopaEmptyInformationOptions& options,
                                    QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("vopaEmptyInformationWidget"));
    if (options.color) {
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, *options.color);
        panel->setPalette(pal);
    }
    auto* lay = new QVBoxLayout(panel);
    // This stretch and the one after the text share the spare height, which centres the content
    // vertically.
    lay->addStretch();
    // A colour without a size keeps the drawing's own 250 × 250.
    const QSizeF size = options.color && options.size ? *options.size : QSizeF(250, 250);
    lay->addWidget(new EmptyDrawing(options.color, size, panel), 0, Qt::AlignHCenter);
    lay->addSpacing(10);
    auto* text = new QLabel(message, panel);
    text->setObjectName(QStringLiteral("vopaEmptyInformationText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(vopaFont(14, 200));
    QPalette tp = text->palette();
    tp.setColor(QPalette::WindowText, options.textColor.value_or(vopaArgb(0xBA000000)));
    text->setPalette(tp);
    // Limits the text to 20 lines.
    text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 20);
    lay->addWidget(text);
    lay->addStretch();
    if (options.processing) {
        auto* spinner = whileProcessing(true, panel);
        spinner->setObjectName(QStringLiteral("vopaEmptyInformationSpinner"));
        // Laid over the panel, centred.
        spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The spinner is not in the layout, so this filter fits it to the panel at each resize and
        // show. The spinner is the filter's parent, so both go together. Returning false lets the
        // panel still handle the event.
        struct Centre : QObject {
            QWidget* s;
            explicit Centre(QWidget* sp) : QObject(sp), s(sp) {}
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
                    auto* w = static_cast<QWidget*>(o);
                    s->setGeometry(w->rect());
                    s->raise();
                }
                return false;
            }
        };
        panel->installEventFilter(new Centre(spinner));
    }
    return panel;
}

// In portrait, 800 px with items of 180 gives 768 / 180 = 4.27, so 4 columns of (768 - 30) / 4 =
// 184.5 px, and 10 items fill 3 rows. The gaps are not part of the column count, so items can come
// out narrower than asked: 390 px with 179 gives 2 columns of 174.
VopaGridMetrics VopaWidgetBuilder::metrics(double screenWidth, bool landscape, double itemWidth, int itemCount) {
    const double margin = landscape ? 120 : 32;
    VopaGridMetrics m;
    const double raw = std::floor((screenWidth - margin) / itemWidth);
    // An item width of zero makes the quotient infinite or undefined. The other branch caps the
    // value before the cast, since converting an oversized double to int is undefined.
    if (!std::isfinite(raw))
        m.columns = 2;
    else
        m.columns = int(std::max(1.0, std::min(raw, 1000.0)));
    // Narrow windows get two columns whatever was worked out above, so this has to come before the
    // item width.
    if (screenWidth < 390)
        m.columns = 2;
    // In a window narrower than its margins the difference is negative; the absolute value keeps
    // the width from being so.
    m.itemWidth = std::abs((screenWidth - margin - (m.columns - 1) * 10.0) / m.columns);
    m.rows = itemCount <= 0 ? 0 : (itemCount + m.columns - 1) / m.columns;
    return m;
}

// Returns one widget per row, for the caller to place. Without a context it assumes a 390 px
// portrait window. The builder gets the index and the computed width and has to size the item
// itself, as nothing here applies that width.
QList<QWidget*> VopaWidgetBuilder::dynamic_widgetbuilder(int itemCount,
                                                         const std::function<QWidget*(int, double)>& builder,
                                                         double itemWidth, const QWidget* context, QWidget* parent) {
    const QWidget* window = context ? context->window() : nullptr;
    const double w = window ? window->width() : 390;
    const bool landscape = window ? window->width() > window->height() : false;
    const VopaGridMetrics m = metrics(w, landscape, itemWidth, itemCount);
    QList<QWidget*> rows;
    for (int r = 0; r < m.rows; ++r) {
        auto* row = new QWidget(parent);
        row->setObjectName(QStringLiteral("vopaGridRow"));
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(16, 0, 16, 0);
        lay->setSpacing(10);
        for (int c = 0; c < m.columns; ++c) {
            const int index = r * m.columns + c;
            if (index >= itemCount)
                break;
            // A null item leaves no gap: the next one in the row moves up to its place.
            if (QWidget* item = builder(index, m.itemWidth)) {
                item->setParent(row);
                lay->addWidget(item, 0, Qt::AlignTop);
            }
        }
        // Keeps a last row that is not full aligned to the left.
        lay->addStretch();
        rows.append(row);
    }
    return rows;
}

// A child that is given becomes owned by this widget through the layout; a null child leaves it
// empty.
VopaTagWidget::VopaTagWidget(QWidget* child, double width, QWidget* parent) : QWidget(parent), m_width(width) {
    setObjectName(QStringLiteral("VopaTagWidget"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (child)
        lay->addWidget(child);
}
