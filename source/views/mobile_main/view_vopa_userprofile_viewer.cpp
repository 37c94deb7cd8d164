/*
 * Shows a full-screen gallery of pictures, GIFs and videos, with bars, arrows and a thumbnail
 * strip laid over a pager. MediaViewerState holds the shown index, the menu flag and the zoom
 * controllers; the widgets pass taps, hovers, wheel steps and page turns to it, and its signals
 * lead back to rebuild() or to the strip's highlight. buildPage() returns a page at once and
 * coroutines fill it later, holding it through QPointer because it may be gone before its data
 * arrives. The state must exist before the pager and the strip, which are built from its items.
 */
#include "views/mobile_main/view_vopa_userprofile_viewer.h"

#include "lib_data/vopa_file_cache.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_timing.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/mobile_main/view_vopa_video_player.h"

#include <QCoroFuture>
#include <QCoroSignal>

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using Json = nlohmann::ordered_json;

namespace {

// A missing key and a value that is not a string both give an empty QString, so callers test
// isEmpty() and need no type checks of their own.
QString textOf(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Runs on a worker thread, which QImage allows and QPixmap in general does not. Bytes that cannot
// be decoded leave the image null, and decodeInto() turns that into the page's error text.
QImage decode(const QByteArray& bytes) {
    QImage img;
    img.loadFromData(bytes);
    return img;
}

// The opacity goes into the alpha of the icon's tint, not into a widget property, so showing
// another opacity takes a new icon; rebuild() gets it by making new arrows.
QToolButton* iconButton(QWidget* parent, const QString& name, const QString& icon, int size, double opacity,
                        const QString& accessible) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    QColor c = Qt::white;
    c.setAlphaF(opacity);
    b->setIcon(QIcon(vopaTintedSvg(icon, c, QSize(size, size), 2.0)));
    b->setIconSize(QSize(size, size));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return b;
}

// A thumbnail cell of the strip: 40 × 40 with a padding of 5, amber behind the shown item.
class ThumbCell : public QWidget {
public:
    ThumbCell(const QString& url, std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_tap(std::move(onTap)) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        auto* img = new VopaNetworkImage(url, QPixmap(), VopaNetworkImage::Fit::cover, 0, this);
        img->setGeometry(5, 5, 30, 30);
        // The picture covers the middle of the cell, so without this it would be the target of the
        // clicks meant for the cell.
        img->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setSelected(bool s) {
        m_selected = s;
        update();
    }
    bool selected() const { return m_selected; }

protected:
    // The amber fills the whole cell but lies behind the child picture, so it shows as a frame 5
    // pixels wide.
    void paintEvent(QPaintEvent*) override {
        if (m_selected)
            QPainter(this).fillRect(rect(), QColor(0xFF, 0xC1, 0x07));
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (m_tap)
            m_tap();
    }

private:
    std::function<void()> m_tap;
    bool m_selected = false;
};

} // namespace

MediaViewer::MediaViewer(QList<Json> items, int index, std::function<void(int, const char*, const Json&)> writeBack,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MediaViewer"));
    setAttribute(Qt::WA_StyledBackground, false);
    setMouseTracking(true);
    m_state = new MediaViewerState(std::move(items), index, !vopaIsPhonePlatform(), std::move(writeBack), this);
    m_pager = new VopaZoomPager(int(m_state->items().size()), m_state->currentIndex,
                                [this](int i) { return buildPage(i); }, this);
    m_pager->onPageChanged = [this](int page) { m_state->onPageChanged(page); };
    m_pager->installEventFilter(this);
    // The callback is taken off during the jump, so a turn that the state itself ordered is not
    // reported back to it as a page change by the user.
    m_state->jumpPager = [this](int i) {
        m_pager->onPageChanged = nullptr;
        m_pager->jumpToPage(i);
        m_pager->onPageChanged = [this](int page) { m_state->onPageChanged(page); };
    };
    m_state->screenWidth = [this] { return double(width()); };
    // The strip hooks test m_strip on each call because it stays null when buildStrip() decides
    // against a strip.
    m_state->stripOnScreen = [this] { return m_strip && m_strip->isVisible(); };
    m_state->stripOffset = [this] { return m_strip ? double(m_strip->horizontalScrollBar()->value()) : 0.0; };
    m_state->jumpStrip = [this](double t) {
        // The scroll bar takes whole pixels and clamps the value to its range, so a target past
        // either end stops at that end.
        if (m_strip)
            m_strip->horizontalScrollBar()->setValue(int(std::lround(t)));
    };
    connect(m_state, &MediaViewerState::changed, this, &MediaViewer::rebuild);
    // A change of thumbnail recolours the existing cells and leaves the overlay alone. It relies
    // on m_cells holding ThumbCell objects in item order.
    connect(m_state, &MediaViewerState::thumbnailChanged, this, [this] {
        for (int i = 0; i < m_cells.size(); ++i)
            static_cast<ThumbCell*>(m_cells[i])->setSelected(i == m_state->currentIndex);
    });
    connect(m_state->zoomController(), &VopaZoomController::changed, this, [this] {
        // The bars follow the pan at once; hiding the menu waits for the delayed check.
        rebuild();
    });
    // rebuild() places and shows or hides the strip, so the strip has to be made first.
    buildStrip();
    rebuild();
    // The zoom may pan a picture; a pull then belongs to the picture.
    QTimer::singleShot(0, this, [this] {
        if (auto* dialog = VopaGeneralDialog::of(this)) {
            QPointer<MediaViewer> self(this);
            // Pulling down is allowed while the picture is neither panned nor enlarged. The limit
            // of 1.001 leaves room for rounding: a scale of 1.0004 still counts as unzoomed, 1.01
            // does not. The viewer and the current page are tested first because the dialog may
            // ask when either is absent.
            dialog->setPullDownAllowed([self] { return self && !self->m_state->panned() && self->m_pager->page(self->m_state->currentIndex) && self->m_pager->page(self->m_state->currentIndex)->effectiveScale() <= 1.001; });
        }
    });
}

// The state is a child object, deleted by the base destructor after this body, so it can still be
// used here.
MediaViewer::~MediaViewer() { m_state->cachedFiles.clear(); }

void MediaViewer::showEvent(QShowEvent*) {
    // Waits for the next turn of the event loop, when the show event has been dealt with, before
    // the strip is scrolled to the current item.
    QTimer::singleShot(0, this, [this] {
        currentScreenContext = this;
        if (m_state->items().size() > 1)
            m_state->scrollToCenter(m_state->currentIndex);
    });
}

QWidget* MediaViewer::thumbnailStrip() const { return m_strip; }

// Sorts an item by the first case that fits: no file, refused source, GIF, video, then plain
// picture. The cases that need loading return the page still empty and let a detached coroutine
// fill it.
VopaZoomPage* MediaViewer::buildPage(int i) {
    auto* page = new VopaZoomPage(m_state->zoomController(), m_state->scaleStateController());
    page->setObjectName(QStringLiteral("mediaPage%1").arg(i));
    page->onScaleEnd = [this] { m_state->toggleMenu(); };
    page->onScaleStateChanged = [this](VopaScaleState s) { m_state->scaleStateChanged(s); };
    // Tracking delivers mouse moves with no button held; eventFilter() needs them to run the menu
    // check on the desktop.
    page->setMouseTracking(true);
    page->installEventFilter(this);
    const Json& item = m_state->item(i);
    const QString file = textOf(item, "file");
    if (file.isEmpty()) {
        page->setError(QStringLiteral("표시할 파일이 없습니다."));
        return page;
    }
    // This test has to stay ahead of the loading branches below, so that a refused address is
    // never requested.
    if (!m_state->sourceAllowed(i)) {
        zorvDebugPrint(QStringLiteral("MediaViewer: refused source ") + file);
        page->setError(QStringLiteral("열 수 없는 주소입니다."));
        return page;
    }
    if (MediaViewerState::isGif(file)) {
        page->onTapDown = [this] { m_state->toggleMenu2(); };
        page->onDoubleTap = [this] { m_state->onScreenDoubleTapDown(); };
        vopaSignalDetach(loadGif(page, i), "media gif", zorvDebugPrint);
        return page;
    }
    // The returned address is dropped; the call is made for what it writes into the item before
    // the content type is read.
    m_state->thumbnailUrl(i);
    if (m_state->contentType(i) == QLatin1String("VIDEO")) {
        // A picture page cannot decode a video: videos get their page here on every platform.
        page->onTapDown = [this] { m_state->offMenuVideoMode(); };
        page->onDoubleTap = [this] { m_state->onScreenDoubleTapDown(); };
        auto* video = new VideoPlayerScreen(m_state->videoMap(i), false);
        page->setChild(video);
        return page;
    }
    page->onTapDown = [this] { m_state->toggleMenu2(); };
    vopaSignalDetach(loadImage(page, file, !file.startsWith(QLatin1String("http"))), "media image", zorvDebugPrint);
    return page;
}

// The arguments are taken by value because the coroutine can outlive the caller's variables.
QCoro::Task<void> MediaViewer::loadImage(QPointer<VopaZoomPage> page, QString file, bool local) {
    if (local) {
        // An asset path becomes a Qt resource path by cutting the 7 characters of "assets/":
        // "assets/img/a.png" turns into ":/img/a.png".
        const QString path = file.startsWith(QLatin1String("assets/")) ? QStringLiteral(":/") + file.mid(7) : file;
        QFile f(path);
        QByteArray bytes;
        // A file that cannot be opened leaves the bytes empty, and decodeInto() then shows the
        // load error.
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        co_await decodeInto(page, std::move(bytes));
        co_return;
    }
    // Followed by signals, not awaited: a page that goes away takes its stream with it.
    VopaFileStream* stream = VopaFileCache::defaultInstance().getFileStream(file, page);
    // The coroutine ends once the signals are connected, so the path and the error live on the
    // heap, shared by the handlers that outlast it.
    auto path = std::make_shared<QString>();
    auto error = std::make_shared<QString>();
    connect(stream, &VopaFileStream::progress, page, [page](qint64 d, qint64 t) {
        if (page)
            page->setProgress(d, t);
    });
    connect(stream, &VopaFileStream::file, page, [path](const VopaCachedFile& f, bool) {
        // The first file delivered is kept; later ones do not replace it.
        if (path->isEmpty())
            *path = f.path;
    });
    connect(stream, &VopaFileStream::failed, page, [error](const QString& e) { *error = e; });
    connect(stream, &VopaFileStream::finished, page, [page, stream, path, error] {
        // The stream is still emitting this signal, so it is deleted later and not on the spot.
        stream->deleteLater();
        QFile f(*path);
        QByteArray bytes;
        // A delivered file is used even if a failure was reported as well. Without one the bytes
        // stay empty and the page ends with the error text.
        if (!path->isEmpty() && f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        else if (!error->isEmpty())
            zorvDebugPrint(QStringLiteral("MediaViewer image: ") + *error);
        vopaSignalDetach(decodeInto(page, std::move(bytes)), "media decode", zorvDebugPrint);
    });
}

QCoro::Task<void> MediaViewer::decodeInto(QPointer<VopaZoomPage> page, QByteArray bytes) {
    QFuture<QImage> decoding = box_pdf_files::runOffThread([bytes] { return decode(bytes); });
    const QImage image = co_await decoding;
    // The page can be destroyed while the worker decodes, so it is tested again before use.
    if (!page)
        co_return;
    if (image.isNull())
        page->setError(QStringLiteral("이미지를 불러올 수 없습니다."));
    else
        page->setImage(image);
}

// Plays the GIF from its cached file. With no cached path, or one QMovie cannot read, it falls
// back to loadImage(), which shows a still picture.
QCoro::Task<void> MediaViewer::loadGif(QPointer<VopaZoomPage> page, int i) {
    QPointer<MediaViewer> self(this);
    const std::optional<QString> path = co_await m_state->initializeCache(i);
    // After the wait both the viewer and the page may be gone; the code below uses members of
    // this, so both are tested.
    if (!self || !page)
        co_return;
    if (path) {
        auto* movie = new QMovie(*path);
        if (movie->isValid()) {
            page->setMovie(movie);
            co_return;
        }
        // The invalid movie was not handed to the page, so it is freed here.
        delete movie;
    }
    QString file = textOf(m_state->item(i), "file");
    co_await loadImage(page, std::move(file), false);
}

// Called once, from the constructor. Without message items, or with fewer than two items, m_strip
// stays null and the strip's other users skip it.
void MediaViewer::buildStrip() {
    const int n = int(m_state->items().size());
    if (!m_state->hasMsgcode || n < 2)
        return;
    m_strip = new QScrollArea(this);
    m_strip->setObjectName(QStringLiteral("mediaThumbnailStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: #50000000; }"));
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 5, 0, 5);
    h->setSpacing(0);
    for (int i = 0; i < n; ++i) {
        auto* cell = new ThumbCell(m_state->thumbnailUrl(i), [this, i] { m_state->onThumbnailTap(i); }, row);
        cell->setObjectName(QStringLiteral("mediaThumb%1").arg(i));
        cell->setSelected(i == m_state->currentIndex);
        h->addWidget(cell);
        m_cells << cell;
    }
    h->addStretch();
    // The row takes its size from its layout at this call, so the cells must already be in it.
    // Twelve items give 12 × 40 = 480 pixels of width, and 5 + 40 + 5 = 50 of height, the strip
    // height set in rebuild().
    m_strip->setWidget(row);
    m_strip->setWidgetResizable(false);
}

// Throws away the bars and arrows and makes them anew from the current state. barHeight is the
// running bottom edge: each part is placed at it and then adds its own height.
void MediaViewer::rebuild() {
    delete m_overlay;
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("mediaOverlay"));
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_overlay->setGeometry(0, 0, width(), 0);
    const MediaViewerState& s = *m_state;
    const bool panned = s.panned();
    const int n = int(s.items().size());
    const Json& item = s.item(s.currentIndex);
    QList<QWidget*> shown;
    int barHeight = 0;
    if (!landscape()) {
        if (!s.desktop()) {
            auto* band = new QWidget(m_overlay);
            band->setObjectName(QStringLiteral("mediaStatusBand"));
            band->setGeometry(0, 0, width(), 44);
            band->setStyleSheet(s.hasMsgcode && !panned ? QStringLiteral("background: #50000000;")
                                                         : QStringLiteral("background: transparent;"));
            barHeight = 44;
        }
        // Panning hides the bar for message items; other items keep it while the menu is visible.
        if (s.isMenuVisible && !(panned && s.hasMsgcode)) {
            VopaNavigationBarOptions o;
            QFont tf = vopaFont(14, QFont::Bold);
            o.appbarTitleStyle = tf;
            o.appbarTitleColor = Qt::white;
            o.appbarBgcolor = s.hasMsgcode ? QColor::fromRgba(0x50000000) : QColor(Qt::black);
            o.isVisibleTranslucentBG = s.hasMsgcode;
            o.appbarBlurSize = 0;
            if (item.contains("userinfomation"))
                o.appbarSubtitle = textOf(item, "userinfomation");
            if (item.contains("time"))
                o.appbarSubtitle_desc = getLocalTimeFormatString(textOf(item, "time"));
            o.appbarSubtitleColor = Qt::white;
            o.icon_color = Qt::white;
            QPointer<MediaViewer> self(this);
            o.onCloseEvent = [self] {
                if (self)
                    vopaCloseCurrentPage(self);
            };
            auto* bar = new VopaNavigationBar(VopaAppBarType::exit, n < 2 ? QString() : s.title(), o, m_overlay);
            bar->setObjectName(QStringLiteral("mediaTopBar"));
            const int h = std::max(56, bar->sizeHint().height());
            bar->setGeometry(0, barHeight, width(), h);
            barHeight += h;
            if (s.hasMsgcode) {
                auto* menu = iconButton(m_overlay, QStringLiteral("mediaMenu"), QStringLiteral(":/icons/menu.svg"), 24,
                                        1.0, QStringLiteral("메뉴"));
                menu->setStyleSheet(QStringLiteral("QToolButton { background: #50000000; border-radius: 20px; }"));
                menu->setFixedSize(40, 40);
                // Under the bar at the right: the bar's own right side holds the sender and time.
                menu->move(width() - 52, barHeight + 8);
                // The 40 pixel button takes 56 with 8 above and 8 below. On a phone with a bar of
                // 56, the band ends at 44, the bar at 100, the button starts at 108 and the
                // overlay is 156 high.
                barHeight += 56;
                connect(menu, &QToolButton::clicked, this, [this] { showActionSheet(); });
                menu->raise();
            }
        }
    }
    // In landscape a lone close button replaces the bar, and it does not depend on the menu flag.
    if (landscape() && (!panned || !s.hasMsgcode)) {
        auto* close = iconButton(this, QStringLiteral("mediaClose"), QStringLiteral(":/icons/close.svg"), 24, 1.0,
                                 QStringLiteral("닫기"));
        close->setParent(m_overlay);
        close->move(16, 16);
        barHeight = std::max(barHeight, 56);
        QPointer<MediaViewer> self(this);
        connect(close, &QToolButton::clicked, this, [self] {
            if (self)
                vopaCloseCurrentPage(self);
        });
    }
    // The overlay is cut to the height used, so presses below the bars reach the pager.
    m_overlay->setGeometry(0, 0, width(), barHeight);
    m_overlay->show();
    m_overlay->raise();
    // The arrows sit at mid-height, outside the overlay, as direct children of the viewer.
    // Deleting the overlay does not remove them, so they are found by name, or each rebuild would
    // add another pair.
    for (const char* name : {"mediaLeft", "mediaRight"})
        if (auto* old = findChild<QToolButton*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
            delete old;
    if (s.desktop()) {
        auto arrow = [&](bool left) {
            auto* b = iconButton(this, left ? QStringLiteral("mediaLeft") : QStringLiteral("mediaRight"),
                                 left ? QStringLiteral(":/icons/chevron_left.svg") : QStringLiteral(":/icons/chevron_right.svg"),
                                 50, left ? s.leftButtonOpacity : s.rightButtonOpacity,
                                 left ? QStringLiteral("이전") : QStringLiteral("다음"));
            b->setFixedSize(56, 56);
            // Both arrows keep 5 % of the width as margin: at 1000 pixels the left one starts at
            // 50 and the right one at 1000 - 50 - 56 = 894.
            const int x = left ? int(width() * 0.05) : width() - int(width() * 0.05) - 56;
            b->move(x, height() / 2 - 28);
            b->installEventFilter(this);
            connect(b, &QToolButton::clicked, this, [this, left] {
                // The index is read at the click. An arrow is made only where a neighbour exists,
                // which keeps the target in range as long as the arrows are rebuilt when the index
                // changes.
                m_pager->animateToPage(m_state->currentIndex + (left ? -1 : 1), VopaTiming::ms("mediaViewer.turn", 300));
            });
            b->show();
            b->raise();
        };
        if (s.currentIndex > 0)
            arrow(true);
        if (s.currentIndex < n - 1)
            arrow(false);
    }
    if (m_strip) {
        const bool on = s.hasMsgcode && s.isMenuVisible && n > 1;
        m_strip->setVisible(on);
        m_strip->setGeometry(0, height() - 50, width(), 50);
        m_strip->raise();
    }
}

// Handles hover on the arrows, mouse moves over pages and the wheel on the pager. The first two
// return false, so the widgets still get their events.
bool MediaViewer::eventFilter(QObject* watched, QEvent* event) {
    if (auto* b = qobject_cast<QToolButton*>(watched)) {
        const bool left = b->objectName() == QLatin1String("mediaLeft");
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            const bool enter = event->type() == QEvent::Enter;
            // The rebuild replaces the button: do it after this event is done with it.
            QTimer::singleShot(0, this, [this, left, enter] {
                if (left)
                    enter ? m_state->LshowButton() : m_state->LhideButton();
                else
                    enter ? m_state->RshowButton() : m_state->RhideButton();
            });
        }
        return false;
    }
    if (event->type() == QEvent::MouseMove && m_state->desktop() && qobject_cast<VopaZoomPage*>(watched)) {
        m_state->checkMenustate();
        return false;
    }
    if (watched == m_pager && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Swallowed on phones too, where wheelEvent() does nothing, so the pager never handles the
        // wheel itself.
        return true;
    }
    return false;
}

void MediaViewer::wheelEvent(QWheelEvent* e) {
    if (!m_state->desktop())
        return;
    const QPoint px = e->pixelDelta();
    // A wheel step is 120 units of angle; a line of delta counts as its pixels.
    const double dy = !px.isNull() ? -px.y() : -e->angleDelta().y() / 120.0 * 20.0;
    // The sign is flipped so that scrolling down is positive: an angle of -120 gives 20, and a
    // pixel delta of -15 gives 15. Pixel deltas win when the device sends them.
    m_state->wheel(dy);
    e->accept();
}

void MediaViewer::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

void MediaViewer::resizeEvent(QResizeEvent*) {
    m_pager->setGeometry(rect());
    // Bar widths, arrow places and the choice between portrait and landscape all come from the
    // size, so a resize needs a full rebuild.
    rebuild();
}
