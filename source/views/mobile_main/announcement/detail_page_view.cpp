/*
 * Builds the widget page that shows one article: a title, the article's text or a column of its
 * pictures, a list of attachments, and round buttons for the link and the text size. The page
 * state holds the content and the zoom matrix. Taps, clicks and gestures here call into it, and it
 * answers with redraw, after which the page applies the matrix again and rebuilds the text if its
 * size changed. The page widget sits in a graphics scene, so zooming scales the finished widgets
 * while panning is done with scroll bars. The state must be initialised before the widgets are
 * built, because they read its content once.
 */
#include "views/mobile_main/announcement/detail_page_view.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_image_source.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "views/mobile_main/pdf_viewer.h"
#include "views/mobile_main/announcement/detail_page_render.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The round buttons are 32 px, 8 px in from the body's top edge.
constexpr int kButtonStrip = 8 + 32 + 8;

// Rounds to whole pixels, so 12.5 gives 13, and never goes below 1 because Qt rejects a pixel size
// of zero or less.
QFont pageFont(bool notoSans, double pixels, int weight = 400) {
    QFont f;
    if (notoSans)
        f.setFamilies({QStringLiteral("NotoSans"), QStringLiteral("Noto Sans CJK KR"), QStringLiteral("NanumGothic")});
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Vertical space made from a real widget, so it can be added to a layout like any other row.
QWidget* gap(double height, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedHeight(int(std::lround(height)));
    return w;
}

// A plain, case-sensitive prefix test. The rest of the address is not checked.
bool isWebAddress(const QString& a) {
    return a.startsWith(QLatin1String("http://")) || a.startsWith(QLatin1String("https://"));
}

// The white content box with rounded corners.
class RoundedBox : public QWidget {
public:
    RoundedBox(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QColor m_color;
};

// Passes double clicks on the content box to the zoom.
class ContentBox : public RoundedBox {
public:
    ContentBox(VopaDetailPageState* st, QWidget* parent) : RoundedBox(Qt::white, parent), m_state(st) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // The guard covers a click that arrives once the state is gone. The position is in the
        // box's own coordinates.
        if (m_state)
            m_state->onDoubleTapDownView(e->position());
    }

private:
    QPointer<VopaDetailPageState> m_state;
};

} // namespace

// ---- lines label ----

VopaLinesLabel::VopaLinesLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines) {
    // Height-for-width makes the surrounding layout call heightForWidth(), so the label grows from
    // one line to two when it gets narrower.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Breaks the text into at most m_maxLines lines for the given width. Measuring and painting both
// go through here, so the reserved height matches what is drawn.
QStringList VopaLinesLabel::linesFor(int width) const {
    QStringList out;
    QTextLayout layout(m_text, font());
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A widget that has not been laid out can report width 0; at least 1 px is passed on to
        // the text layout.
        line.setLineWidth(std::max(1, width));
        // On the last allowed line with text still to come, everything from that line's start is
        // elided. With a limit of 2 and text needing three lines, line one is added as it is, then
        // 1 + 1 == 2 holds and the second line becomes the remaining text cut with an ellipsis.
        if (out.size() + 1 == m_maxLines && line.textStart() + line.textLength() < m_text.size()) {
            out << fontMetrics().elidedText(m_text.mid(line.textStart()), Qt::ElideRight, std::max(1, width));
            break;
        }
        // Trimming drops the space a line was broken at. Text that ends exactly on the last
        // allowed line comes through here and gets no ellipsis.
        out << m_text.mid(line.textStart(), line.textLength()).trimmed();
        if (out.size() == m_maxLines)
            break;
    }
    layout.endLayout();
    return out;
}

QStringList VopaLinesLabel::shownLines() const { return linesFor(width()); }

// Counts at least one line, so an empty text still keeps its row height.
int VopaLinesLabel::heightForWidth(int width) const {
    return std::max<qsizetype>(1, linesFor(width).size()) * fontMetrics().lineSpacing();
}

// Uses 200 px as the assumed width until the label has a usable width of its own.
QSize VopaLinesLabel::sizeHint() const { return QSize(200, heightForWidth(width() > 1 ? width() : 200)); }

void VopaLinesLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm = fontMetrics();
    // drawText() takes the baseline, not the top, so the first line starts one ascent down.
    int y = fm.ascent();
    for (const QString& line : shownLines()) {
        p.drawText(0, y, line);
        y += fm.lineSpacing();
    }
}

// ---- image tile ----

VopaDetailImageTile::VopaDetailImageTile(const QString& address, VopaDetailPageState::Fit fit, bool zoomButton,
                                         QWidget* parent)
    : QWidget(parent), m_address(address), m_fit(fit), m_zoomButton(zoomButton) {
    // The tile asks for its picture as soon as it is constructed, and stays in the loading state
    // until imageArrived() runs.
    setObjectName(QStringLiteral("detailImage"));
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // No layout: a layout would answer for the tile's height and forget the picture's proportions.
    m_spinner = placeholderCNI(std::nullopt, this);
    // An address that is not http(s), or a missing image source, goes straight to the failed
    // state, so the spinner does not wait for a load that never starts.
    if (!isWebAddress(address) || !VopaImageSource::instance()) {
        imageArrived(QImage());
        return;
    }
    // The coroutine may outlive this constructor and even the tile. It therefore captures nothing
    // and takes its arguments by value, which keeps them in the coroutine's own frame.
    auto load = [](QPointer<VopaDetailImageTile> self, QString url) -> QCoro::Task<void> {
        QImage image;
        try {
            // A load that throws leaves image null, which imageArrived() treats like any other
            // failure. No exception leaves the coroutine.
            image = co_await VopaImageSource::instance()->loadImage(url);
        } catch (...) {
        }
        // The tile may have been destroyed while the load was suspended; the QPointer is then null
        // and the result is dropped.
        if (self)
            self->imageArrived(image);
    };
    load(QPointer<VopaDetailImageTile>(this), address);
}

// The single way out of the loading state. A null image means failure and is replaced by the
// default profile picture, so m_image has something to paint in both cases.
void VopaDetailImageTile::imageArrived(const QImage& image) {
    m_state = image.isNull() ? State::failed : State::loaded;
    m_image = image.isNull() ? VopaDefault::profile_default().toImage() : image;
    if (m_spinner)
        m_spinner->hide();
    // The height depends on the state and the picture's proportions, so the layout has to ask
    // again before the repaint is of use.
    updateGeometry();
    update();
}

void VopaDetailImageTile::resizeEvent(QResizeEvent*) {
    if (m_spinner)
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

int VopaDetailImageTile::heightForWidth(int width) const {
    if (m_state != State::loaded || m_image.width() <= 0)
        return width * 9 / 16;
    return int(std::lround(double(width) * m_image.height() / m_image.width()));
}

// Used for both painting and hit testing. Without a zoom button the rectangle is empty and
// contains no point, so a release anywhere on the tile counts as a tap. At width 300 the button
// covers x 265 to 295 and y 5 to 35.
QRectF VopaDetailImageTile::zoomButtonRect() const {
    if (!m_zoomButton)
        return {};
    return QRectF(width() - 5 - 30, 5, 30, 30);
}

void VopaDetailImageTile::paintEvent(QPaintEvent*) {
    // Nothing is painted while loading; the spinner child is what shows.
    if (m_state == State::loading)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const QPixmap pm = QPixmap::fromImage(m_image);
    if (m_fit == VopaDetailPageState::Fit::cover)
        vopaDrawCover(p, QRectF(rect()), pm);
    else
        vopaDrawContain(p, QRectF(rect()), pm);
    if (m_zoomButton) {
        const QRectF r = zoomButtonRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xBAFFFFFF));
        p.drawEllipse(r);
        const QPixmap icon =
            vopaTintedSvg(QStringLiteral(":/icons/zoom_out_map.svg"), QColor::fromRgba(0x75000000), QSize(20, 20), 2.0);
        p.drawPixmap(QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)), icon, QRectF(icon.rect()));
    }
}

void VopaDetailImageTile::mousePressEvent(QMouseEvent* e) {
    // A press on the zoom button is left out, so a page that opens its viewer on press does not
    // open it here and again through zoomTapped on release.
    if (e->button() == Qt::LeftButton && !zoomButtonRect().contains(e->position()))
        emit pressed(e->position());
}

void VopaDetailImageTile::mouseReleaseEvent(QMouseEvent* e) {
    // Letting go outside the tile cancels the tap.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    if (zoomButtonRect().contains(e->position()))
        emit zoomTapped();
    else
        emit tapped();
}

void VopaDetailImageTile::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        emit doubleTapped(e->position());
}

// ---- zoom area ----

VopaZoomArea::VopaZoomArea(VopaDetailPageState* state, QWidget* page, QWidget* parent)
    : QGraphicsView(parent), m_state(state), m_page(page) {
    // With no anchors and a top-left alignment, the view does not shift the page by itself when
    // the scale or size changes. The offset comes from apply() and from scrolling.
    setObjectName(QStringLiteral("detailZoomArea"));
    setFrameShape(QFrame::NoFrame);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(Qt::white);
    m_scene = new QGraphicsScene(this);
    // The scene wraps the page in a proxy widget, which requires a page without a parent widget of
    // its own.
    m_proxy = m_scene->addWidget(page);
    setScene(m_scene);
    // A wheel has no event for the end of a gesture. Each zoom step restarts this timer, and 250
    // ms without another step counts as the end.
    m_wheelEnd.setSingleShot(true);
    m_wheelEnd.setInterval(250);
    connect(&m_wheelEnd, &QTimer::timeout, this, [this] {
        if (m_state)
            m_state->onInteractionEnd(m_state->transformation);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncFromScroll(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncFromScroll(); });
}

// Shows the state's matrix in the view. Only the two scale factors go into the view's transform; a
// matrix with scale 2 and offset (-100, -50) becomes scale 2 with the scroll bars at 100 and 50.
void VopaZoomArea::apply(const QTransform& matrix) {
    // Changing the scale or one scroll bar fires valueChanged. Without this flag syncFromScroll()
    // would write a half-applied offset back into the state.
    m_applying = true;
    // The scale comes first because it sets the range of the scroll bars, and setValue() clamps to
    // that range.
    setTransform(QTransform::fromScale(matrix.m11(), matrix.m22()));
    // The view scrolls instead of translating: the offset becomes the scroll position.
    horizontalScrollBar()->setValue(int(std::lround(-matrix.dx())));
    verticalScrollBar()->setValue(int(std::lround(-matrix.dy())));
    m_applying = false;
}

// The reverse of apply(): after the user scrolls, the state's offset is taken from the scroll bars
// and its scale is kept. The next zoom step then starts from the position really shown.
void VopaZoomArea::syncFromScroll() {
    if (m_applying || !m_state)
        return;
    const QTransform& t = m_state->transformation;
    m_state->transformation = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), -horizontalScrollBar()->value(),
                                         -verticalScrollBar()->value());
}

void VopaZoomArea::resizeEvent(QResizeEvent* e) {
    QGraphicsView::resizeEvent(e);
    // Page and scene are both kept at the viewport's size, so at scale 1 the page fills the view
    // and zooming in is what creates room to scroll. The inner scroll area handles long articles.
    m_proxy->resize(QSizeF(viewport()->size()));
    m_scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
    if (m_state)
        apply(m_state->transformation);
}

// Multiplies the zoom by factor while holding the point under the pointer still. The current scale
// must not be zero, as it is divided by.
void VopaZoomArea::scaleAround(double factor, QPointF at) {
    if (!m_state)
        return;
    const QTransform& t = m_state->transformation;
    const double next = std::clamp(t.m11() * factor, 1.0, 5.0);
    // The factor is worked out again after clamping to 1 to 5. At scale 4 a factor of 2 gives next
    // = 5 and f = 1.25, so the offset matches the scale actually reached. From scale 1 around
    // (100, 50), doubling gives the offset (-100, -50).
    const double f = next / t.m11();
    // The page point under `at` stays under it.
    const QTransform scaled = t * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(f, f) *
                              QTransform::fromTranslate(at.x(), at.y());
    m_state->setTransformation(scaled);
}

void VopaZoomArea::wheelEvent(QWheelEvent* e) {
    if (m_state && m_state->scaleGesturesOn && (e->modifiers() & Qt::ControlModifier)) {
        // The exponent makes steps cancel out: a notch of 120 multiplies by about 1.2, and a notch
        // of -120 divides by the same amount.
        scaleAround(std::pow(1.0015, e->angleDelta().y()), e->position());
        m_wheelEnd.start();
        e->accept();
        return;
    }
    // Without Ctrl, or with scale gestures off, the wheel takes the ordinary route through the
    // scene to the embedded page.
    QGraphicsView::wheelEvent(e);
}

// Catches trackpad gestures before the view's own handling. Each zoom event carries a change
// relative to the last one, so a value of 0.1 means a factor of 1.1.
bool VopaZoomArea::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::NativeGesture && m_state) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture && m_state->scaleGesturesOn) {
            scaleAround(1.0 + g->value(), g->position());
            return true;
        }
        // Needs no timer, unlike the wheel, because the platform reports when the gesture ends.
        if (g->gestureType() == Qt::EndNativeGesture) {
            m_state->onInteractionEnd(m_state->transformation);
            return true;
        }
    }
    return QGraphicsView::viewportEvent(e);
}

// ---- page ----

VopaDetailPageView::VopaDetailPageView(VopaDetailPageState* state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("detailPage"));
    // The page becomes the state's owner, so the state is destroyed along with it.
    m_state->setParent(this);
    m_state->context = this;
    // Has to run after context is set, since content loading may need a place to open dialogs, and
    // before build(), which reads the title, content and attachments.
    m_state->initState();
    m_builtOffset = m_state->fontOffset;
    // Created without a parent because the zoom area embeds it in its scene.
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("detailPageBody"));
    m_page->setAutoFillBackground(true);
    QPalette pal = m_page->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_page->setPalette(pal);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_zoom = new VopaZoomArea(m_state, m_page, this);
    lay->addWidget(m_zoom);
    build();
    // Connected last: onRedraw() uses the zoom area and the buttons, which do not exist until
    // build() is done.
    connect(m_state, &VopaDetailPageState::redraw, this, &VopaDetailPageView::onRedraw);
}

// Runs before the base class deletes its children, so the state is still alive to be disposed of.
VopaDetailPageView::~VopaDetailPageView() {
    if (m_state)
        m_state->dispose();
}

void VopaDetailPageView::build() {
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(removedAppbar(m_page));
    // A phone held sideways gets no navigation bar, which leaves the height to the article. The
    // choice uses the size the page has at this moment.
    const bool landscapePhone = vopaIsPhonePlatform() && width() > height();
    m_landscapeBuilt = landscapePhone;
    if (!landscapePhone) {
        VopaNavigationBarOptions bar;
        bar.appbarTitleStyle = vopaFont(20, QFont::Bold);
        bar.appbarTitleColor = Qt::black;
        bar.onCloseEvent = [this] { closePage(); };
        auto* nav = new VopaNavigationBar(VopaAppBarType::exit, m_state->boardLabel, bar, m_page);
        nav->setObjectName(QStringLiteral("detailTopBar"));
        column->addWidget(nav);
    }
    auto* titleRow = new QWidget(m_page);
    auto* titleLay = new QHBoxLayout(titleRow);
    titleLay->setContentsMargins(16 + 8, 8, 16 + 8, 8);
    auto* title = new VopaLinesLabel(QStringLiteral("제목: ") + m_state->pageTitle, 2, titleRow);
    title->setObjectName(QStringLiteral("detailTitle"));
    title->setFont(pageFont(m_state->notoSans(), 15, 500));
    titleLay->addWidget(title);
    column->addWidget(titleRow);
    column->addWidget(VopaDivider::divider_h1black12(m_page));

    m_body = new QWidget(m_page);
    auto* bodyLay = new QVBoxLayout(m_body);
    bodyLay->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The round buttons stand on a strip of their own at the body's top edge: the scrolled text
    // passes below it instead of under their see-through circles.
    auto* buttonStrip = new QWidget(m_body);
    buttonStrip->setObjectName(QStringLiteral("detailButtonStrip"));
    buttonStrip->setFixedHeight(kButtonStrip);
    bodyLay->setSpacing(0);
    bodyLay->addWidget(buttonStrip);
    bodyLay->addWidget(m_scroll);
    // The stretch gives the body all the height that the bar, title and divider leave over.
    column->addWidget(m_body, 1);
    // The round buttons are positioned by hand, not by a layout, so a resize of the body has to be
    // noticed through this filter.
    m_body->installEventFilter(this);
    m_link = roundButton(QStringLiteral("detailLink"), QStringLiteral(":/icons/link.svg"), QStringLiteral("링크"));
    m_larger = roundButton(QStringLiteral("detailTextLarger"), QStringLiteral(":/icons/text_increase.svg"),
                           QStringLiteral("글자 크게"));
    m_smaller = roundButton(QStringLiteral("detailTextSmaller"), QStringLiteral(":/icons/text_decrease.svg"),
                            QStringLiteral("글자 작게"));
    connect(m_link, &QToolButton::clicked, this, [this] { m_state->openLink(); });
    connect(m_larger, &QToolButton::clicked, this, [this] { m_state->largerText(); });
    connect(m_smaller, &QToolButton::clicked, this, [this] { m_state->smallerText(); });
    buildBody();
}

// The button is a child of the body rather than of the strip, so placeButtons() moves it in body
// coordinates. A radius of 16 on a 32 px square makes it a circle.
QToolButton* VopaDetailPageView::roundButton(const QString& objectName, const QString& icon, const QString& label) {
    auto* b = new QToolButton(m_body);
    b->setObjectName(objectName);
    b->setAccessibleName(label);
    b->setFixedSize(32, 32);
    b->setIcon(QIcon(vopaTintedSvg(icon, QColor::fromRgba(0x75000000), QSize(18, 18), 2.0)));
    b->setIconSize(QSize(18, 18));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,80); border: none; border-radius: 16px; }"));
    b->raise();
    return b;
}

// Fills the scroll area with either the article's text or, when contentEmpty is set, the column of
// pictures, followed in both cases by the attachments.
void VopaDetailPageView::buildBody() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("detailContent"));
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    content->setPalette(pal);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(gap(16, content));
    m_column->addWidget(gap(8, content));
    // Stays null in the picture column, which is why onRedraw() tests it before rebuilding.
    m_html = nullptr;
    if (!m_state->contentEmpty) {
        auto* box = new ContentBox(m_state, content);
        box->setObjectName(QStringLiteral("detailContentBox"));
        auto* boxLay = new QVBoxLayout(box);
        boxLay->setContentsMargins(8, 8, 8, 8);
        m_html = new VopaDetailHtmlView(m_state, box);
        boxLay->addWidget(m_html);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(16, 0, 16, 0);
        row->addWidget(box);
        m_column->addLayout(row);
    } else {
        auto* images = new QWidget(content);
        images->setObjectName(QStringLiteral("detailImageColumn"));
        auto* imgLay = new QVBoxLayout(images);
        imgLay->setContentsMargins(8, 8, 8, 8);
        imgLay->setSpacing(0);
        for (qsizetype i = 0; i < m_state->contentImages.size(); ++i) {
            const int index = int(i);
            auto* tile = new VopaDetailImageTile(m_state->columnImageAddress(m_state->contentImages.at(i)),
                                                 m_state->columnFit(), m_state->columnZoomButton(), images);
            QPointer<VopaDetailPageState> st(m_state);
            // Reads contentImages at the time of the tap and passes the stored entries, not the
            // addresses columnImageAddress() produced for the tiles. The index is therefore a
            // position in contentImages.
            auto open = [st, index] {
                if (st)
                    st->onTap_showImages(st->contentImages, index);
            };
            // Just one of the two signals is connected, so a single touch does not open the viewer
            // on both press and release. The zoom button opens it in either case.
            if (m_state->viewerOnPress())
                connect(tile, &VopaDetailImageTile::pressed, this, open);
            else
                connect(tile, &VopaDetailImageTile::tapped, this, open);
            connect(tile, &VopaDetailImageTile::zoomTapped, this, open);
            connect(tile, &VopaDetailImageTile::doubleTapped, this, [st](QPointF p) {
                if (st)
                    st->onDoubleTapDownView(p);
            });
            imgLay->addWidget(tile);
            imgLay->addWidget(gap(8, images));
        }
        m_column->addWidget(images);
    }
    m_column->addWidget(gap(10, content));
    auto* attachRow = new QHBoxLayout;
    attachRow->setContentsMargins(16, 0, 0, 0);
    // Added even when there are no attachments; the box then has nothing but its margins.
    m_attachments = buildAttachmentBox(content);
    attachRow->addWidget(m_attachments, 0, Qt::AlignLeft);
    attachRow->addStretch();
    m_column->addLayout(attachRow);
    m_column->addWidget(gap(16, content));
    m_column->addWidget(gap(16, content));
    m_column->addStretch();
    // The scroll area takes ownership of the content widget and deletes one set earlier.
    m_scroll->setWidget(content);
    placeButtons();
}

// Makes one row per attachment name. The row's position is what openAttachment() receives, so the
// rows must stay in the order of attachmentNames.
QWidget* VopaDetailPageView::buildAttachmentBox(QWidget* parent) {
    auto* box = new RoundedBox(QColor::fromRgba(0x09000000), parent);
    box->setObjectName(QStringLiteral("detailAttachments"));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->setSpacing(2);
    // The same rule as in resizeEvent(), and the two must be changed together. A page 400 px wide
    // gives 303, and one of 120 px gives the minimum of 40.
    const int nameWidth = std::max(40, width() - 97);
    for (qsizetype i = 0; i < m_state->attachmentNames.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(5);
        auto* name = new VopaLinesLabel(m_state->attachmentNames.at(i), 2, box);
        name->setObjectName(QStringLiteral("attachmentName"));
        name->setFont(pageFont(m_state->notoSans(), 12));
        QPalette pal = name->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(0xFF5A5A5A));
        name->setPalette(pal);
        name->setFixedWidth(nameWidth);
        auto* download = new QToolButton(box);
        download->setObjectName(QStringLiteral("attachmentDownload"));
        download->setAccessibleName(QStringLiteral("내려받기"));
        download->setFixedSize(44, 44);
        download->setAutoRaise(true);
        download->setCursor(Qt::PointingHandCursor);
        download->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/file_download_outline.svg"),
                                              QColor::fromRgba(0x75000000), QSize(24, 24), 2.0)));
        download->setIconSize(QSize(24, 24));
        const int index = int(i);
        QPointer<VopaDetailPageState> st(m_state);
        connect(download, &QToolButton::clicked, this, [st, index] {
            if (st)
                st->openAttachment(index);
        });
        row->addWidget(name, 0, Qt::AlignVCenter);
        row->addWidget(download);
        lay->addLayout(row);
    }
    return box;
}

QList<VopaDetailImageTile*> VopaDetailPageView::imageTiles() const {
    // The search starts at m_page because the page lives in the scene and is not a child of this
    // widget.
    return m_page->findChildren<VopaDetailImageTile*>();
}

QList<QToolButton*> VopaDetailPageView::downloadButtons() const {
    // The object name is the search key, so it must match the one set in buildAttachmentBox().
    return m_page->findChildren<QToolButton*>(QStringLiteral("attachmentDownload"));
}

// Right-hand positions are counted back from the scroll bar's left edge. With a body of 400 px and
// a bar of 16, w is 384, the larger-text button starts at 304 and the smaller-text one at 344,
// which leaves 8 px between them.
void VopaDetailPageView::placeButtons() {
    if (!m_body)
        return;
    // Clear of the scroll bar, which is drawn over the body's right edge.
    const int w = m_body->width() - m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    m_link->move(8, 8);
    m_larger->move(w - 48 - m_larger->width(), 8);
    m_smaller->move(w - 8 - m_smaller->width(), 8);
    m_link->raise();
    m_larger->raise();
    m_smaller->raise();
}

bool VopaDetailPageView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_body && event->type() == QEvent::Resize)
        placeButtons();
    // The resize is observed, not consumed, so the body still handles it.
    return QWidget::eventFilter(watched, event);
}

void VopaDetailPageView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The attachment names take the window's width less 97 px.
    const int nameWidth = std::max(40, width() - 97);
    // The names have a fixed width that no layout adjusts, so each one is set again here.
    for (VopaLinesLabel* name : m_page->findChildren<VopaLinesLabel*>(QStringLiteral("attachmentName")))
        name->setFixedWidth(nameWidth);
    // Lays the page out now instead of on a later event, so placeButtons() reads the body's new
    // width.
    m_page->layout()->activate();
    placeButtons();
}

void VopaDetailPageView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Hiding and showing the page again must not repeat the first-show step.
    if (m_firstShown)
        return;
    m_firstShown = true;
    QPointer<VopaDetailPageView> self(this);
    // After the first frame, if still shown: one rebuild, and a heavy pulse on phones.
    QTimer::singleShot(0, this, [self] {
        // The page may be closed before the event loop reaches this call.
        if (!self)
            return;
        // The widgets stay as they were built; this moves the buttons, now that layout has run,
        // and repaints.
        self->placeButtons();
        self->update();
        vopaHeavyImpactHaptic();
    });
}

// Answers each redraw of the state. Pans and zooms also arrive here, so the costly rebuild of the
// text is done just when the text size differs from the one last built.
void VopaDetailPageView::onRedraw() {
    if (m_state->fontOffset != m_builtOffset) {
        m_builtOffset = m_state->fontOffset;
        if (m_html)
            m_html->rebuild();
    }
    m_zoom->apply(m_state->transformation);
    placeButtons();
}

void VopaDetailPageView::closePage() {
    // Sent first, while the page and its state still exist for the receivers.
    emit pageClosed();
    if (VopaGeneralDialog::of(this))
        vopaCloseCurrentPage(this);
    else
        deleteLater();
}
