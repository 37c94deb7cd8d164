/*
 * Shows one item of a page as a frame that can be selected, dragged, resized, copied and deleted.
 * The item's record is the state: build() derives look, geometry, label rectangle, child frames
 * and handles from it, and runs again on each setBoxData(). Painting has two cached stages:
 * ensureLayers() makes the pictures above and below the blurred page, and shownJob() hands out the
 * work of joining them, which paintEvent() runs itself unless composingIn() has passed in a future
 * with the result. The mouse handlers sort presses into taps and drags; the gesture methods then
 * write positions, sizes and selection to the store instead of moving the widget, and a finished
 * drag adds one undo entry.
 */
#include "views/desktop_main/box/box_inputtem_movable.h"
#include "views/desktop_main/box/box_page_image.h"

#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_widgets/component_vopabuttondesign_a.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "vopa_provider_tree.h"

#include <QCache>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The blur's sums run in vector registers: twice as many at once where the processor has the wider
// ones, picked when the library loads. The arithmetic is the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define BOX_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define BOX_WIDER_VECTORS
#endif

// One factor for the handle strips, the two buttons and the checkbox icon, so all of them take the
// same tint of an item's colour.
constexpr double kBrighten = 2.025;

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 given 0.5 ends
// at 0.25, which is how the shadow's soft edge is made.
QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// `top` drawn over `bottom`, as one colour.
QColor over(const QColor& top, const QColor& bottom) {
    // The bottom colour counts only where the top lets it through. Two fills of alpha 0.75 give
    // 0.75 + 0.75 * 0.25 = 0.9375, the opacity of an ordinary frame that is neither focused nor
    // selected.
    const double at = top.alphaF();
    const double ab = bottom.alphaF() * (1 - at);
    const double a = at + ab;
    // Both colours fully transparent: the mix below would divide by zero.
    if (a <= 0)
        return QColor(Qt::transparent);
    const auto mix = [&](double t, double b) { return (t * at + b * ab) / a; };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())), float(a));
}

// The two types whose frames hold child frames; build() calls syncChildren() for these alone.
bool isGroupType(const QString& type) { return type == QLatin1String("radio") || type == QLatin1String("approval"); }

// The pixel size replaces the point size of 1 asked for here. It is kept at 1 or more because Qt
// refuses a pixel size of zero, which a small scale or font scale would round to.
QFont pixelFont(double pixels, int weight) {
    QFont f = vopaFont(1, weight);
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    return f;
}

// Where a box of `size` goes inside `area` by the item's `align`; anything unknown is the centre.
QPointF alignedCorner(const QString& align, const QRectF& area, QSizeF size) {
    // Both axes start centred and are then moved independently by the suffix and the prefix:
    // CENTER_LEFT changes x alone, TOP_CENTER y alone, BOTTOM_RIGHT both.
    double x = area.left() + (area.width() - size.width()) / 2;
    double y = area.top() + (area.height() - size.height()) / 2;
    if (align.endsWith(QLatin1String("_LEFT")))
        x = area.left();
    else if (align.endsWith(QLatin1String("_RIGHT")))
        x = area.right() - size.width();
    if (align.startsWith(QLatin1String("TOP_")))
        y = area.top();
    else if (align.startsWith(QLatin1String("BOTTOM_")))
        y = area.bottom() - size.height();
    static const QStringList known{"CENTER",     "CENTER_LEFT", "CENTER_RIGHT", "TOP_CENTER",  "TOP_LEFT",
                                   "TOP_RIGHT",  "BOTTOM_CENTER", "BOTTOM_LEFT", "BOTTOM_RIGHT"};
    // The prefix and suffix tests also accept half-known names, so something like TOP_MIDDLE would
    // already have moved y. The list check puts both axes back to the centre.
    if (!known.contains(align))
        return QPointF(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
    return QPointF(x, y);
}

// `from` (w wide, h high, `fromStride` pixels a row) turned on its side into `to` (h wide, w high),
// in tiles that stay in the cache.
void transposePixels(const quint32* from, qsizetype fromStride, quint32* to, qsizetype toStride, int w, int h) {
    // A tile is 32 by 32 pixels of four bytes, so 4 KiB are read and 4 KiB written before the next
    // one starts.
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < h; y0 += kTile)
        for (int x0 = 0; x0 < w; x0 += kTile) {
            // The last tile of a row or column is cut at the picture's edge, so sizes that are no
            // multiple of 32 work too.
            const int y1 = std::min(h, y0 + kTile);
            const int x1 = std::min(w, x0 + kTile);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    to[x * toStride + y] = from[y * fromStride + x];
        }
}

// One pass of a box blur of radius r down the columns [x0, x1) of a premultiplied ARGB32 (or RGB32)
// picture h rows high, row after row: the four channels of every pixel are summed alike, so a row
// is a run of bytes whose sums the compiler keeps in vector registers, where a column at a time
// strides through memory. The edge pixels count again beyond the edges. `from` holds the picture as
// it was before the pass. A sum is divided by the window as its product with the window's inverse
// in 1/2^Shift, shifted back.
template <typename Sum, int Shift>
inline __attribute__((always_inline)) void blurColumns(quint32* px, const quint32* from, int h, qsizetype stride,
                                                       int x0, int x1, int r, std::vector<Sum>& sums) {
    // Nothing is written in these cases, so a caller with a separate output must not rely on it
    // being filled. blurSmall() keeps r at 1 or more for that reason.
    if (r <= 0 || h <= 0 || x1 <= x0)
        return;
    const int n = 4 * (x1 - x0);
    const quint32 window = quint32(2 * r + 1);
    // The inverse is rounded up, because rounded down exact quotients would fall one short. With a
    // window of 3 and a shift of 16 it is 21846: a sum of 9 gives 196614 >> 16 = 3, while 21845
    // would give 196605 >> 16 = 2.
    const quint32 inverse = ((1u << Shift) + window - 1) / window;
    const auto row = [&](int y) {
        return reinterpret_cast<const quint8*>(from + std::clamp(y, 0, h - 1) * stride + x0);
    };
    // The sums start as the window of row 0, rows -r to r. With r = 2 that adds rows 0, 0, 0, 1,
    // 2, as row() holds the index inside the picture.
    sums.assign(std::size_t(n), 0);
    for (int y = -r; y <= r; ++y) {
        const quint8* in = row(y);
        for (int i = 0; i < n; ++i)
            sums[std::size_t(i)] += in[i];
    }
    // On entry to each turn the sums cover rows y - r to y + r. The row is written first, then the
    // window slides on by adding row y + r + 1 and dropping row y - r. The dropped row has to come
    // from `from`, since the same row of px already holds blurred values.
    for (int y = 0; y < h; ++y) {
        // The picture, its copy and the sums lie apart.
        quint8* __restrict out = reinterpret_cast<quint8*>(px + y * stride + x0);
        // Near the edges `in` and `gone` can be the same row. __restrict permits that, as neither
        // is written through.
        const quint8* __restrict in = row(y + r + 1);
        const quint8* __restrict gone = row(y - r);
        Sum* __restrict sum = sums.data();
        for (int i = 0; i < n; ++i) {
            out[i] = quint8((quint32(sum[i]) * inverse) >> Shift);
            // Adding before subtracting is harmless even if the sum passes the type's range:
            // unsigned values wrap, and the subtraction brings them back.
            sum[i] = Sum(sum[i] + in[i]);
            sum[i] = Sum(sum[i] - gone[i]);
        }
    }
}

// The template is forced inline so that its loops are compiled inside each clone with that clone's
// instructions; a separate function would be built once, for the default processor. The type of
// `sums` selects this overload or the 16-bit one.
BOX_WIDER_VECTORS void boxBlurColumns(quint32* px, const quint32* from, int h, qsizetype stride, int x0, int x1,
                                      int r, std::vector<quint32>& sums) {
    blurColumns<quint32, 24>(px, from, h, stride, x0, x1, r, sums);
}

// The same in 16-bit sums, twice as many to a vector register, for a radius whose quotients come
// out the same in 1/65536 (blurFitsShort).
BOX_WIDER_VECTORS void boxBlurColumns(quint32* px, const quint32* from, int h, qsizetype stride, int x0, int x1,
                                      int r, std::vector<quint16>& sums) {
    blurColumns<quint16, 16>(px, from, h, stride, x0, x1, r, sums);
}

// Whether every sum of a window of radius r (at most 255 a pixel) divides alike in 1/65536 as in
// 1/2^24: so for the small radii the frames use.
bool blurFitsShort(int r) {
    // 16 bits hold the sums up to radius 128, where 255 * 257 is exactly 65535. From radius 129 on
    // they would overflow, whatever the division does.
    const quint32 window = quint32(2 * r + 1);
    if (255 * window > 0xFFFF)
        return false;
    const quint32 wide = ((1u << 24) + window - 1) / window;
    const quint32 narrow = ((1u << 16) + window - 1) / window;
    // Each possible sum is tried, because the coarser inverse could be off for just a few of them.
    // Radius 2 has a window of 5 and so 1276 sums to compare.
    for (quint32 s = 0; s <= 255 * window; ++s)
        if (((s * wide) >> 24) != ((s * narrow) >> 16))
            return false;
    return true;
}

// The frames' shadows and boxes by look, for the frames of the process (the UI thread's).
QCache<QString, QImage>& boxFrameLayers() {
    // The limit is in KiB like layerCost(), so 8 MiB in all. QCache owns what is inserted and
    // deletes it when room is needed, even at once if a single picture exceeds the limit; callers
    // therefore keep a QImage of their own that shares the pixels.
    static QCache<QString, QImage> cache(8 * 1024);
    return cache;
}

// A picture's size in KiB, its cost in that cache.
qsizetype layerCost(const QImage& image) { return std::max<qsizetype>(1, image.sizeInBytes() / 1024); }

// The blur's bands on the pool, and the size below which one thread does it all.
constexpr int kBlurBands = 4;
// One fewer than the bands, as the calling thread takes bands as well.
constexpr int kBlurHelpers = kBlurBands - 1;
// Counted in pixels of the reduced picture: a page shown at 800 by 400 is blurred at 200 by 100,
// exactly 20000, and is the first such size to be split.
constexpr qint64 kBlurAloneBelow = 20000;

} // namespace

// Fills in only what is missing, so providers passed in explicitly win over those of the widget
// tree. Without a tree the store becomes the process-wide instance, but keys stays null, and users
// of it have to test for that.
void resolveBoxProviders(const QWidget* context, QPointer<BOX_INTERFACE_PROVIDER>& store,
                         QPointer<KEY_INTERFACE_PROVIDER>& keys) {
    if (store && keys)
        return;
    const VopaProviderTree* tree = VopaProviderTree::of(context);
    if (!store)
        store = tree ? &tree->box() : &BOX_INTERFACE_INSTANCE;
    if (!keys && tree)
        keys = &tree->keys();
}

// ---- the blurred page

QImage BoxPageBackdrop::blurPage(const QImage& page, QSize shown, double sigma) {
    if (page.isNull() || shown.isEmpty())
        return {};
    // A quarter-size copy: three box passes approximate a Gaussian, and at sigma 8 the lost detail
    // is far below what the blur removes anyway.
    const QSize small = blurSize(shown);
    // An opaque page stays opaque (a cheaper scale and copy for the frames); alpha blurs premultiplied.
    QImage work = page.hasAlphaChannel()
                      ? page.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                      : boxPageOnWhite(page, small);
    // Moved, so that no second reference is left here that would make bits() copy the picture.
    return blurSmall(std::move(work), sigma);
}

// Blurs in place and returns the picture at its reduced size. The input must have four bytes a
// pixel and be premultiplied or opaque: the channels are averaged separately, and with straight
// alpha the colours of transparent pixels would bleed into their neighbours.
QImage BoxPageBackdrop::blurSmall(QImage work, double sigma, bool parallel) {
    if (work.isNull())
        return {};
    // Sigma is meant in pixels of the shown page, the picture is a quarter of that. Sigma 8 gives
    // s = 2 and sqrt(17) / 2 = 2.06, so radius 2 and a window of 5. The minimum of 1 matters: a
    // pass of radius 0 writes nothing and would leave old pixels in the kept buffers.
    const double s = sigma / 4;
    // The box radius whose three passes give about that sigma.
    const int r = std::max(1, int(std::lround(std::sqrt(4 * s * s + 1) / 2)));
    // bits() detaches from any QImage still sharing the pixels, so the blur changes this picture
    // alone.
    quint32* const bits = reinterpret_cast<quint32*>(work.bits());
    // Counted in pixels, as the pointers are; the buffer for the column pass uses the same stride.
    const qsizetype stride = work.bytesPerLine() / 4;
    const int w = work.width();
    const int h = work.height();
    // A few bands of whole cache lines a step, taken by this thread and helpers of the pool woken
    // once for the whole blur. A tiny picture stays on this one.
    const int bands = !parallel || qint64(w) * h < kBlurAloneBelow ? 1 : kBlurBands;
    // Band i of `count` rows or columns, in steps rounded up to 16 pixels, which is 64 bytes. 210
    // over four bands gives steps of 64: 0-64, 64-128, 128-192, 192-210. 40 gives steps of 16, and
    // the fourth band comes out empty as 40-40, which the steps below skip.
    const auto band = [bands](int count, int i, int& first, int& last) {
        const int step = std::max(16, ((count + bands - 1) / bands + 15) / 16 * 16);
        first = std::min(count, i * step);
        last = std::min(count, first + step);
    };
    // The pass along the rows is the pass down the columns of the picture turned on its side: the
    // same sums, with the channels of a whole row side by side instead of one running sum per row.
    // Each band turns its own rows (or columns) and sums them, so the sums are those of one thread.
    // The buffers are kept by the thread from one page to the next: fresh, they were mapped and
    // faulted in anew on every blur. Every pixel is written before it is read. The bands on other
    // threads reach them through these pointers, not by name: by name they are those threads' own.
    thread_local std::vector<quint32> turnedKept;
    thread_local std::vector<quint32> blurredKept;
    thread_local std::vector<quint32> beforeKept;
    // The buffers only grow, so a small page after a large one allocates nothing. The turned
    // picture is packed, w rows of h pixels, while `before` keeps the stride of the picture.
    turnedKept.resize(std::max(turnedKept.size(), std::size_t(w) * std::size_t(h)));
    blurredKept.resize(turnedKept.size());
    beforeKept.resize(std::max(beforeKept.size(), std::size_t(stride) * std::size_t(h)));
    // Taken after the resizes, since growing a vector may move its data.
    quint32* const turned = turnedKept.data();
    quint32* const blurred = blurredKept.data();
    quint32* const before = beforeKept.data();
    // Worked out once for the whole blur, as the test walks through all possible sums.
    const bool fitsShort = blurFitsShort(r);
    // The parameters h and stride hide the outer ones on purpose: the turned picture has w rows
    // with a stride of h. The sums are local to each call, so bands running at the same time don't
    // share them.
    const auto columns = [r, fitsShort](quint32* px, const quint32* from, int h, qsizetype stride, int x0, int x1) {
        if (fitsShort) {
            std::vector<quint16> sums;
            boxBlurColumns(px, from, h, stride, x0, x1, r, sums);
        } else {
            std::vector<quint32> sums;
            boxBlurColumns(px, from, h, stride, x0, x1, r, sums);
        }
    };
    // Six steps: the pass along the rows, then down the columns, three times. Rows [y0, y1) of the
    // picture are columns [y0, y1) of the turned one; the columns are read from the rows as they were.
    boxInSteps(6, bands, kBlurHelpers, [&](int step, int i) {
        // All bands of a step must be done before the next step starts. A column band reads from
        // each row of the picture, and those rows were written by all the row bands of the step
        // before.
        int first = 0;
        int last = 0;
        if (step % 2 == 0) {
            band(h, i, first, last);
            if (first >= last)
                return;
            // Row y of the picture becomes column y of `turned`, so the band's start is a row
            // offset in the source but a plain pixel offset in the target. Each band thus fills
            // columns of its own, and columns() then reads only those.
            transposePixels(bits + first * stride, stride, turned + first, h, w, last - first);
            columns(blurred, turned, w, h, first, last);
        } else {
            band(w, i, first, last);
            if (first >= last)
                return;
            // The way back: column x of the picture is row x of `blurred`, each h pixels long. The
            // result goes to `before` and not straight to the picture, because the pass needs its
            // unblurred input while it writes `bits`. The cast keeps the offset from being
            // computed in int.
            transposePixels(blurred + qsizetype(first) * h, h, before + first, stride, h, last - first);
            columns(bits, before, h, stride, first, last);
        }
    });
    // Kept at this size: a frame draws its part filtered up to its own size, which a blur this wide
    // cannot tell from an area-averaging scale.
    return work;
}

// Never empty: 1 by 1 rounds down to 0 by 0 and is raised to 1 by 1 again. 801 by 600 gives 200 by
// 150.
QSize BoxPageBackdrop::blurSize(QSize shown) { return (QSizeF(shown) / 4).toSize().expandedTo(QSize(1, 1)); }

// ---- the look

BoxFrameLook BoxFrameLook::of(const MovableBoxData& item, double s,
                              const std::function<QString(const MovableBoxData&)>& formatPreview) {
    // Depends on nothing but the record, the scale and the preview function, and changes none of
    // them. The scale goes into the corner radius and the border width; the limits on width and
    // height further down compare the item's unscaled size.
    BoxFrameLook l;
    // A negative parentindex means the item lies directly on the page.
    l.isChild = item.parentindex >= 0;
    l.isGroupItem = isGroupType(item.type);
    l.isCheckbox = item.type == QLatin1String("checkbox");
    l.isResizable = !l.isCheckbox;
    const bool focusOrSelected = item.focus || item.isselected;
    const QColor c = item.color;

    // Square corners for a focused or selected item and for resizable children; other frames,
    // child checkboxes among them, are rounded.
    l.cornerRadius = (focusOrSelected || (l.isChild && l.isResizable)) ? 0 : 5 * s;
    // The outer fill and the shadow are optional: left unset, they are not drawn at all. Group
    // items have no outer fill, focused items no shadow.
    if (!l.isGroupItem)
        l.outerFill = withOpacity(c, 0.75);
    if (!item.focus)
        l.shadow = withOpacity(c, 0.5);
    // A sigma of 0 means no blurred page behind the frame; backdropSource() then returns an empty
    // rectangle.
    l.backdropSigma = (l.isGroupItem || focusOrSelected) ? 0 : 8;
    // For a focused or selected item the inner fill is fully transparent, so the outer 0.75 alone
    // shows. A group has just this one fill, at 0.35.
    if (l.isGroupItem)
        l.innerFill = withOpacity(c, 0.35);
    else
        l.innerFill = focusOrSelected ? withOpacity(c, 0) : withOpacity(c, 0.75);
    // Selection wins over focus: an item that has both gets the thicker red border.
    if (item.isselected) {
        l.borderColor = Qt::red;
        l.borderWidth = 1.5 * s;
    } else {
        // A transparent border is not stroked; paintBox() tests the alpha.
        l.borderColor = (item.focus || l.isGroupItem) ? c : QColor(Qt::transparent);
        l.borderWidth = s;
    }

    // A format item shows its preview instead of its name, and no label without a preview
    // function. A checkbox keeps an empty label.
    if (item.type == QLatin1String("format"))
        l.label = formatPreview ? formatPreview(item) : QString();
    else if (!l.isCheckbox)
        l.label = item.name;
    l.showsLabel = !l.isCheckbox && !l.isGroupItem && !l.label.isEmpty();
    l.showsNumber = l.isChild;

    // Only a focused, resizable item on the page itself that is no group gets both edge strips.
    const bool plain = item.focus && l.isResizable && !l.isGroupItem && !l.isChild;
    l.heightHandle = plain;
    l.widthHandle = plain;
    // Wider than the strips: children offer the corner even without focus, and focused groups have
    // it too.
    l.sizeHandle = l.isResizable && (item.focus || l.isChild);
    // Narrow items get neither button. Duplicating also needs a height above 24, but is open to
    // groups, which deleting by button is not.
    l.deleteButton = item.width > 64 && plain;
    l.duplicateButton = item.width > 64 && item.height > 24 && item.focus && l.isResizable && !l.isChild;
    // The inset from the right edge, in screen pixels whatever the scale: an item lower than 80
    // has its button moved 10 to the left.
    l.duplicateRight = item.height >= 80 ? 0 : 10;
    return l;
}

// ---- handles and buttons

// A strip or corner of a frame that resizes it by a drag.
class BoxFrameHandle : public QWidget {
public:
    // The kind fixes name and cursor for good. The frame is also the Qt parent and deletes its
    // handles, so m_frame is held as a plain pointer.
    BoxFrameHandle(BoxInputItem_movable* frame, BoxInputItem_movable::Handle kind)
        : QWidget(frame), m_frame(frame), m_kind(kind) {
        switch (kind) {
        case BoxInputItem_movable::Handle::height:
            setObjectName(QStringLiteral("heightHandle"));
            setCursor(Qt::SizeVerCursor);
            break;
        case BoxInputItem_movable::Handle::width:
            setObjectName(QStringLiteral("widthHandle"));
            setCursor(Qt::SizeHorCursor);
            break;
        case BoxInputItem_movable::Handle::size:
            setObjectName(QStringLiteral("sizeHandle"));
            setCursor(Qt::SizeAllCursor);
            break;
        }
    }

    // Places the handle in the frame's coordinates. The corner handle shows a white triangle whose
    // size is set at construction, so a new size needs a new triangle. It lets mouse events
    // through to the handle and needs its own show(), since a child added to a visible widget
    // stays hidden. The colour is used by the strips alone.
    void setLook(QRect box, QColor color) {
        if (m_kind == BoxInputItem_movable::Handle::size) {
            if (!m_triangle || m_triangle->size() != box.size()) {
                delete m_triangle;
                m_triangle = new TriangleWidget(box.width(), box.height(), Qt::white, this);
                m_triangle->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_triangle->show();
            }
        }
        m_color = color;
        setGeometry(box);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_kind == BoxInputItem_movable::Handle::size)
            return;
        QPainter(this).fillRect(rect(), m_color);
    }
    // Other buttons are passed on to the frame. A left press stays here, so a resize does not also
    // start a move of the frame.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return e->ignore();
        m_pressed = true;
        m_dragging = false;
        // Global positions, because the handle itself moves as the frame grows; local ones would
        // shift under a resting pointer.
        m_press = m_last = e->globalPosition();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!m_pressed)
            return;
        const QPointF now = e->globalPosition();
        if (!m_dragging) {
            // m_last still holds the press point while the pointer is within the slop, so the
            // first delta includes the distance covered so far and the edge doesn't lag behind the
            // pointer.
            if (QLineF(m_press, now).length() < BoxInputItem_movable::kPanSlop)
                return;
            m_dragging = true;
        }
        const QPointF delta = now - m_last;
        m_last = now;
        m_frame->onResize(m_kind, delta);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !m_pressed)
            return;
        m_pressed = false;
        // A click without a drag ends with no call, and so leaves no undo entry.
        if (m_dragging) {
            m_dragging = false;
            m_frame->onResizeEnd(m_kind);
        }
    }

private:
    BoxInputItem_movable* m_frame;
    BoxInputItem_movable::Handle m_kind;
    // Stays null for the two strips.
    TriangleWidget* m_triangle = nullptr;
    QColor m_color;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_press;
    QPointF m_last;
};

// The delete and duplicate icons of a frame.
class BoxFrameButton : public QWidget {
public:
    // The icon is the path of an SVG, tinted anew at each paint; what a tap does is entirely up to
    // onTap.
    BoxFrameButton(const QString& name, QString icon, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_icon(std::move(icon)), m_onTap(std::move(onTap)) {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
    }
    void setLook(QRect box, QColor color) {
        m_color = color;
        setGeometry(box);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Rendered for the screen's pixel ratio and then drawn into the logical rectangle, so the
        // icon stays sharp on dense screens.
        const QPixmap pix = vopaTintedSvg(m_icon, m_color, size(), devicePixelRatioF());
        p.drawPixmap(rect(), pix);
    }
    // QWidget ignores a press by default, which would pass it to the frame: the frame would take
    // it as a tap, and the release would not arrive here.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on the release, and only inside the button, so sliding off before letting go
        // cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    QString m_icon;
    std::function<void()> m_onTap;
    QColor m_color;
};

// ---- the frame

BoxInputItem_movable::BoxInputItem_movable(MovableBoxDataPtr boxData, double scaleRatio, QPointF pdfOffset,
                                           QSizeF canvasSize, QWidget* parent, BOX_INTERFACE_PROVIDER* store,
                                           KEY_INTERFACE_PROVIDER* keys)
    : QWidget(parent), m_boxData(std::move(boxData)), m_scaleRatio(scaleRatio), m_pdfOffset(pdfOffset),
      m_canvasSize(canvasSize), m_store(store), m_keys(keys) {
    // The record must not be null; it is read at once. The parent is the starting point for
    // finding providers that were not passed in.
    setObjectName(QStringLiteral("boxInputItemMovable"));
    resolveBoxProviders(parent, m_store, m_keys);
    m_boxPos = QPointF(m_boxData->px, m_boxData->py);
    // The five parts have to exist before build(), whose placeParts() uses each of them without a
    // null test.
    m_heightHandle = new BoxFrameHandle(this, Handle::height);
    m_widthHandle = new BoxFrameHandle(this, Handle::width);
    m_sizeHandle = new BoxFrameHandle(this, Handle::size);
    m_deleteButton = new BoxFrameButton(QStringLiteral("deleteButton"), QStringLiteral(":/icons/cancel.svg"),
                                        [this] { onDelete(); }, this);
    m_duplicateButton = new BoxFrameButton(QStringLiteral("duplicateButton"), QStringLiteral(":/icons/content_copy.svg"),
                                           [this] { onDuplicate(); }, this);
    build();
}

BoxInputItem_movable::~BoxInputItem_movable() = default;

// The store is held weakly: if the one given has been destroyed, the process-wide instance takes
// its place. keys() has no such fallback and may return null, in which case the two tests below
// report keys as not held.
BOX_INTERFACE_PROVIDER& BoxInputItem_movable::store() const { return m_store ? *m_store : BOX_INTERFACE_INSTANCE; }
KEY_INTERFACE_PROVIDER* BoxInputItem_movable::keys() const { return m_keys.data(); }
bool BoxInputItem_movable::shiftHeld() const { return m_keys && m_keys->isShift; }
bool BoxInputItem_movable::ctrlHeld() const { return m_keys && m_keys->isCtrl; }

QWidget* BoxInputItem_movable::handle(Handle which) const {
    switch (which) {
    case Handle::height:
        return m_heightHandle;
    case Handle::width:
        return m_widthHandle;
    case Handle::size:
        break;
    }
    return m_sizeHandle;
}
QWidget* BoxInputItem_movable::deleteButton() const { return m_deleteButton; }
QWidget* BoxInputItem_movable::duplicateButton() const { return m_duplicateButton; }

// The backdrop is held by pointer and not taken over. It is handed down to all nested frames, and
// no cached picture is dropped here: the keys compared at the next paint show whether anything
// changed.
void BoxInputItem_movable::setBackdrop(const BoxPageBackdrop* backdrop) {
    m_backdrop = backdrop;
    for (BoxInputItem_movable* child : std::as_const(m_children))
        child->setBackdrop(backdrop);
    update();
}

// A null record keeps the present one, so a change of zoom or offset can be passed on alone.
// build() runs either way.
void BoxInputItem_movable::setBoxData(MovableBoxDataPtr boxData, double scaleRatio, QPointF pdfOffset,
                                      QSizeF canvasSize) {
    if (boxData)
        m_boxData = std::move(boxData);
    m_scaleRatio = scaleRatio;
    m_pdfOffset = pdfOffset;
    m_canvasSize = canvasSize;
    build();
}

// Returns nothing: it stores the answer in m_isResizable, from which paintTexts() picks the size
// of the number.
void BoxInputItem_movable::isNotCheckBox() { m_isResizable = m_boxData->type != QLatin1String("checkbox"); }

// Page units to pixels of the parent widget. With scale 1.5 and offset 20, an item at x = 100
// starts at 170. For a child the offset is zero, as its position counts from its parent's corner.
QRectF BoxInputItem_movable::frameRect() const {
    const MovableBoxData& item = *m_boxData;
    const double s = m_scaleRatio;
    return QRectF(item.px * s + m_pdfOffset.x(), item.py * s + m_pdfOffset.y(), item.width * s, item.height * s);
}

// Brings the whole widget in line with the record. The order matters: the look comes before the
// label and parts that read it, and the children come before placeParts(), which raises the
// handles above them. Children are built through their own setBoxData(), so the call runs down the
// whole tree.
void BoxInputItem_movable::build() {
    MovableBoxData& item = *m_boxData;
    const double s = m_scaleRatio;
    // Turns pointer movement into page units later on, so the scale must not be zero.
    m_inverseScale = 1 / s;
    m_boxPos = QPointF(item.px, item.py);
    m_isGroupItem = isGroupType(item.type);
    // A checkbox has a fixed size. It is written into the shared record itself, before the look
    // and the geometry read it.
    if (item.type == QLatin1String("checkbox")) {
        item.width = 36;
        item.height = 36;
    }
    isNotCheckBox();
    m_look = BoxFrameLook::of(item, s, [](const MovableBoxData& b) {
        return BOX_INTERFACE_PROVIDER::getPreviewFormatResult(b.formatitems ? *b.formatitems : nlohmann::ordered_json::array(),
                                                              b.formatcode);
    });
    const QRectF r = frameRect();
    // The margin is added on the right and bottom only, where the shadow falls; the frame itself
    // starts at the widget's corner.
    setGeometry(QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())) + kShadowMargin,
                      int(std::lround(r.height())) + kShadowMargin));
    m_number.clear();
    if (m_look.isChild) {
        // Ids count from 0 and are shown from 1. Without an id, -1 + 1 shows as 0.
        const std::optional<int> id = store().getChildID(item.index);
        m_number = QString::number((id ? *id : -1) + 1);
    }
    layoutLabel();
    if (m_isGroupItem)
        syncChildren();
    else if (!m_children.isEmpty()) {
        // The record has changed from a group to another type. Its frames vanish at once but are
        // freed from the event loop, in case one of them is still handling an event.
        for (BoxInputItem_movable* child : std::as_const(m_children)) {
            child->hide();
            child->deleteLater();
        }
        m_children.clear();
    }
    placeParts();
    update();
}

void BoxInputItem_movable::layoutLabel() {
    const MovableBoxData& item = *m_boxData;
    const double s = m_scaleRatio;
    // At scale 2 an item 100 wide has a frame of 200 pixels but a text box of 100; at scale 0.5
    // both are 50.
    const QRectF frame(0, 0, item.width * s, item.height * s);
    // The text box is the item's unscaled size, held inside the frame.
    const QRectF box(0, 0, std::min(item.width, frame.width()), std::min(item.height, frame.height()));
    // A missing or negative font scale ends, through pixelFont(), as the smallest font of one
    // pixel.
    const double fontscale = item.fontscale <= 0 ? 0.001 : item.fontscale;
    m_labelRect = QRectF();
    if (m_look.showsLabel) {
        // A font scale of 1 at scale 1 gives 19.2, so 19 pixels. paintTexts() has to use the same
        // formula, or the text would wrap differently from the rectangle measured here.
        const QFontMetricsF fm(pixelFont(fontscale * 12 * 1.6 * s, 400));
        // Measured at the box's width with practically no limit on height, to learn where the
        // wrapped text ends; only then is it cut to the box. What doesn't fit is clipped when
        // painted.
        QRectF text = fm.boundingRect(QRectF(0, 0, box.width(), 1e6), Qt::AlignLeft | Qt::TextWordWrap, m_look.label);
        text.setWidth(std::min(text.width(), box.width()));
        text.setHeight(std::min(text.height(), box.height()));
        m_labelRect = QRectF(alignedCorner(item.align, box, text.size()), text.size());
    }
    // Empty when no number is shown, which paintTexts() tests.
    m_numberRect = m_look.showsNumber ? box : QRectF();
}

void BoxInputItem_movable::placeParts() {
    const MovableBoxData& item = *m_boxData;
    const double s = m_scaleRatio;
    // Measured without the shadow margin, so the handles sit on the frame's own edges.
    const int w = int(std::lround(item.width * s));
    const int h = int(std::lround(item.height * s));
    const QColor bright = VopaColors::adjustBrightness(item.color, kBrighten);
    const QColor strip = withOpacity(bright, 0.03);

    // Both strips are 8 screen pixels thick at any scale, or 2 for an item of at most 36 in that
    // direction, so that they don't take up most of a small frame.
    m_heightHandle->setVisible(m_look.heightHandle);
    if (m_look.heightHandle) {
        const int th = item.height <= 36 ? 2 : 8;
        m_heightHandle->setLook(QRect(0, h - th, w, th), strip);
    }
    m_widthHandle->setVisible(m_look.widthHandle);
    if (m_look.widthHandle) {
        const int tw = item.width <= 36 ? 2 : 8;
        m_widthHandle->setLook(QRect(w - tw, 0, tw, h), strip);
    }
    m_sizeHandle->setVisible(m_look.sizeHandle);
    if (m_look.sizeHandle) {
        // Each side is chosen for itself and scaled: an item 100 by 30 at scale 1 gets a corner 20
        // wide and 8 high.
        const int sw = std::max(1, int(std::lround(s * (item.width > 32 ? 20 : 8))));
        const int sh = std::max(1, int(std::lround(s * (item.height > 32 ? 20 : 8))));
        m_sizeHandle->setLook(QRect(w - sw, h - sh, sw, sh), Qt::white);
    }
    const int button = std::max(1, int(std::lround(18 * s)));
    m_deleteButton->setVisible(m_look.deleteButton);
    if (m_look.deleteButton)
        m_deleteButton->setLook(QRect(0, 0, button, button), bright);
    m_duplicateButton->setVisible(m_look.duplicateButton);
    if (m_look.duplicateButton)
        m_duplicateButton->setLook(QRect(w - button - int(m_look.duplicateRight), 0, button, button), bright);
    // Handles and buttons lie above the child frames.
    for (QWidget* part : {static_cast<QWidget*>(m_heightHandle), static_cast<QWidget*>(m_widthHandle),
                          static_cast<QWidget*>(m_sizeHandle), static_cast<QWidget*>(m_deleteButton),
                          static_cast<QWidget*>(m_duplicateButton)})
        if (part->isVisible())
            part->raise();
}

// Matches the child frames to the store's records, reusing widgets where it can, so that a child
// being dragged keeps its press state through a rebuild.
void BoxInputItem_movable::syncChildren() {
    const MovableBoxData& item = *m_boxData;
    const QList<MovableBoxDataPtr> records = store().getChildrens(item.index);
    // In page units, unlike the canvas of a frame on the page; bounds() relies on this difference.
    const QSizeF bound(item.width, item.height);
    QList<BoxInputItem_movable*> old = m_children;
    QList<BoxInputItem_movable*> next(records.size(), nullptr);
    // The same record first, then a record that took an old one's place (an update replaces records).
    for (qsizetype i = 0; i < records.size(); ++i)
        for (qsizetype j = 0; j < old.size(); ++j)
            if (old[j] && old[j]->boxData() == records[i]) {
                next[i] = old[j];
                old[j] = nullptr;
                break;
            }
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (next[i])
            continue;
        for (qsizetype j = 0; j < old.size(); ++j)
            if (old[j] && old[j]->boxData()->index == records[i]->index) {
                next[i] = old[j];
                old[j] = nullptr;
                break;
            }
    }
    // What is left in `old` has no record any more.
    for (BoxInputItem_movable* gone : std::as_const(old))
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (next[i]) {
            next[i]->setBoxData(records[i], m_scaleRatio, QPointF(0, 0), bound);
        } else {
            // The new frame gets the providers already found, then the backdrop, and an explicit
            // show() because its parent may be visible already.
            next[i] = new BoxInputItem_movable(records[i], m_scaleRatio, QPointF(0, 0), bound, this, m_store, m_keys);
            next[i]->setBackdrop(m_backdrop);
            next[i]->show();
        }
        // Raised in the order of the records, so a later child lies above an earlier one.
        next[i]->raise();
    }
    m_children = next;
}

// The one shape used for shadow, fill and clipping of the backdrop, so their edges coincide.
QPainterPath BoxInputItem_movable::outline() const {
    const QRectF frame(0, 0, m_boxData->width * m_scaleRatio, m_boxData->height * m_scaleRatio);
    QPainterPath shape;
    if (m_look.cornerRadius > 0)
        shape.addRoundedRect(frame, m_look.cornerRadius, m_look.cornerRadius);
    else
        shape.addRect(frame);
    return shape;
}

// The part of the blurred picture behind this frame, in that picture's own pixels. An empty result
// means there is nothing to draw, and a non-empty one proves that m_backdrop is set, which callers
// rely on.
QRectF BoxInputItem_movable::backdropSource() const {
    if (!(m_look.backdropSigma > 0) || !m_backdrop || m_backdrop->isNull())
        return {};
    QWidget* layer = parentWidget();
    // Climbs out of all enclosing frames to the widget the page lies on, since a child's own
    // position counts from its parent.
    while (qobject_cast<BoxInputItem_movable*>(layer))
        layer = layer->parentWidget();
    const QPointF inLayer = layer ? QPointF(mapTo(layer, QPoint(0, 0))) : QPointF(pos());
    const QPointF inPage = inLayer - m_backdrop->pageRect.topLeft();
    // Pixels of the blurred picture per screen pixel.
    const double k = m_backdrop->pageRect.width() > 0 ? m_backdrop->blurred.width() / m_backdrop->pageRect.width() : 0;
    // With a page shown 800 wide and a picture 200 wide, k is 0.25: a frame 100 into the page and
    // 200 wide takes 50 pixels starting at 25. The factor comes from the width and serves both
    // axes.
    const QSizeF frame(m_boxData->width * m_scaleRatio, m_boxData->height * m_scaleRatio);
    return QRectF(inPage * k, frame * k);
}

// Makes m_under, the shadow, and m_over, the box with its texts. They stay separate because the
// blurred page goes between them and changes more often.
void BoxInputItem_movable::paintLayers(qreal dpr, bool backdropCovers) {
    const MovableBoxData& item = *m_boxData;
    const double s = m_scaleRatio;
    const QRectF frame(0, 0, item.width * s, item.height * s);
    const QPainterPath shape = outline();
    // The whole widget with its shadow margin, in device pixels. The ratio set on the image lets
    // the painters go on working in logical units.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    const auto canvas = [&] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        return image;
    };
    // The shadow and the filled, bordered box depend on the look alone: frames of one look share
    // them, made once, and the texts go on a copy.
    const QChar sep(0x1F);
    // The separator keeps neighbouring values apart, so 1 and 23 don't read like 12 and 3.
    // Seventeen digits are enough to tell any two different doubles apart.
    QString shapeKey;
    for (double v : {double(pixels.width()), double(pixels.height()), dpr, frame.width(), frame.height(), m_look.cornerRadius})
        shapeKey += QString::number(v, 'g', 17) + sep;

    // Stays null for a focused frame, which has no shadow; shownJob() then skips this layer.
    m_under = QImage();
    if (m_look.shadow) {
        // backdropCovers is part of the key, because paintUnder() draws only two edge strips when
        // it is true.
        const QString key = shapeKey + QStringLiteral("under") + sep + QString::number(quint64(m_look.shadow->rgba64()), 16) +
                            sep + QString::number(int(backdropCovers));
        // The pointer belongs to the cache and may die with the next insert, so the picture is
        // copied out at once. That copy shares the pixels.
        if (const QImage* made = boxFrameLayers().object(key)) {
            m_under = *made;
        } else {
            m_under = canvas();
            paintUnder(m_under, shape, frame, backdropCovers);
            boxFrameLayers().insert(key, new QImage(m_under), layerCost(m_under));
        }
    }

    const QString overKey =
        shapeKey + QStringLiteral("over") + sep +
        QString::number(quint64((m_look.outerFill ? over(m_look.innerFill, *m_look.outerFill) : m_look.innerFill).rgba64()), 16) +
        sep + QString::number(quint64(m_look.borderColor.rgba64()), 16) + sep + QString::number(m_look.borderWidth, 'g', 17);
    if (const QImage* made = boxFrameLayers().object(overKey)) {
        m_over = *made;
    } else {
        m_over = canvas();
        paintBox(m_over, shape, frame);
        boxFrameLayers().insert(overKey, new QImage(m_over), layerCost(m_over));
    }
    // Comes after the insert, so the cached picture never holds one frame's texts.
    paintTexts(m_over, frame, dpr);
}

void BoxInputItem_movable::paintUnder(QImage& under, const QPainterPath& shape, QRectF frame, bool backdropCovers) const {
    QPainter p(&under);
    p.setRenderHint(QPainter::Antialiasing);
    // Offset (1, 1) with a blur of 1: the same shape a pixel further, half-softened at its edge.
    const QPainterPath shadow = shape.translated(1, 1);
    // One pixel wide and centred on the outline, at half the shadow's own alpha.
    const QPen soft(withOpacity(*m_look.shadow, 0.5), 1);
    const auto draw = [&] {
        p.fillPath(shadow, *m_look.shadow);
        p.strokePath(shadow, soft);
    };
    // An opaque backdrop covering the whole frame hides everything of the shadow but what lies
    // past the right and bottom edges.
    if (backdropCovers) {
        // The strips reach in past the corner radius, because a rounded corner is not covered by
        // the backdrop: radius 5 gives 7 pixels. The bottom strip stops where the right one
        // begins, as drawing the translucent shadow twice would darken the overlap.
        const double edge = m_look.cornerRadius + 2;
        for (const QRectF& strip :
             {QRectF(frame.right() - edge, 0, edge + kShadowMargin, frame.height() + kShadowMargin),
              QRectF(0, frame.bottom() - edge, std::max(0.0, frame.width() - edge), edge + kShadowMargin)}) {
            p.save();
            p.setClipRect(strip);
            draw();
            p.restore();
        }
    } else {
        draw();
    }
}

void BoxInputItem_movable::paintBox(QImage& box, const QPainterPath& shape, QRectF frame) const {
    QPainter p(&box);
    p.setRenderHint(QPainter::Antialiasing);
    // The two fills of the frame as one: the inner colour over the outer.
    p.fillPath(shape, m_look.outerFill ? over(m_look.innerFill, *m_look.outerFill) : m_look.innerFill);
    // The stroke is centred on its path, so the path is moved in by half the width: 0.75 for a
    // border of 1.5. On the frame's edge itself, the left and top halves would fall outside the
    // picture.
    if (m_look.borderWidth > 0 && m_look.borderColor.alpha() > 0) {
        const double bw = m_look.borderWidth;
        QPainterPath inner;
        const QRectF in = frame.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        if (m_look.cornerRadius > 0)
            inner.addRoundedRect(in, m_look.cornerRadius, m_look.cornerRadius);
        else
            inner.addRect(in);
        p.strokePath(inner, QPen(m_look.borderColor, bw));
    }
}

void BoxInputItem_movable::paintTexts(QImage& box, QRectF frame, qreal dpr) const {
    const bool number = m_look.showsNumber && !m_numberRect.isEmpty();
    const bool label = m_look.showsLabel && !m_labelRect.isEmpty();
    // Leaves before the detach below, so frames without any text keep sharing the cached pixels.
    if (!number && !label && !m_look.isCheckbox)
        return;
    const MovableBoxData& item = *m_boxData;
    const double s = m_scaleRatio;
    // The box may be the shared one: the texts go on this frame's own copy.
    box.detach();
    QPainter p(&box);
    p.setRenderHint(QPainter::Antialiasing);
    const double fontscale = item.fontscale <= 0 ? 0.001 : item.fontscale;
    if (number) {
        // A child's number ignores the font scale unless it belongs to a checkbox: 12 * 1.6 at
        // scale 1 gives 19 pixels.
        QFont f = pixelFont((m_isResizable ? 12 * 1.6 : fontscale * 8 * 1.6) * s, 700);
        // Shrunk to fit the box, never grown.
        const double wide = QFontMetricsF(f).horizontalAdvance(m_number);
        const double high = QFontMetricsF(f).height();
        // The tighter direction decides: a number 22 wide in a box of 11 gives 0.5. The divisors
        // are at least 1, so an empty measure cannot divide by zero. The size is then cut off
        // rather than rounded, to stay within the box.
        const double fit = std::min({1.0, m_numberRect.width() / std::max(1.0, wide), m_numberRect.height() / std::max(1.0, high)});
        if (fit < 1)
            f.setPixelSize(std::max(1, int(f.pixelSize() * fit)));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(m_numberRect, Qt::AlignLeft | Qt::AlignTop, m_number);
    }
    if (label) {
        p.save();
        // The rectangle was cut to the text box, so a long text would otherwise run out of it.
        p.setClipRect(m_labelRect);
        p.setFont(pixelFont(fontscale * 12 * 1.6 * s, 400));
        p.setPen(Qt::white);
        p.drawText(m_labelRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_look.label);
        p.restore();
    }
    if (m_look.isCheckbox) {
        // Shrinks with the page but does not grow past 24: at scale 0.5 the icon is 12 wide, at
        // scale 2 still 24.
        const double side = std::min(24.0, 24 * s);
        const QColor c = withOpacity(VopaColors::adjustBrightness(item.color, kBrighten), item.focus ? 0.8 : 1.0);
        const QString icon = item.focus ? QStringLiteral(":/icons/radio_unchecked.svg")
                                        : QStringLiteral(":/icons/check_circle_outline.svg");
        const int px = std::max(1, int(std::lround(side)));
        const QPixmap pix = vopaTintedSvg(icon, c, QSize(px, px), dpr);
        QRectF target(0, 0, side, side);
        target.moveCenter(frame.center());
        // The source rectangle is in the pixmap's device pixels, the target in logical ones.
        p.drawPixmap(target, pix, QRectF(pix.rect()));
    }
}

// The numbers are compared as bytes, so a NaN equals itself and cannot force a repaint each time.
// 0 and -0 count as different, which costs no more than one needless repaint.
bool BoxInputItem_movable::LayersKey::operator==(const LayersKey& o) const {
    return std::memcmp(values.data(), o.values.data(), sizeof(values)) == 0 && type == o.type && number == o.number &&
           label == o.label;
}

bool BoxInputItem_movable::ShownKey::operator==(const ShownKey& o) const {
    return backdrop == o.backdrop && std::memcmp(source.data(), o.source.data(), sizeof(source)) == 0;
}

// Makes the layers of the whole tree before a paint event asks for them.
void BoxInputItem_movable::prepareLayers() {
    ensureLayers();
    for (BoxInputItem_movable* child : std::as_const(m_children))
        child->prepareLayers();
}

void BoxInputItem_movable::ensureLayers() {
    const MovableBoxData& item = *m_boxData;
    const double s = m_scaleRatio;
    const qreal dpr = devicePixelRatioF();
    // The part of the blurred page behind this frame, one to one, when there is one.
    const QRectF source = backdropSource();
    // True only if the page is opaque and reaches behind the entire frame; otherwise the shadow
    // could show through and has to be drawn in full. The test for an empty source comes first and
    // guards the use of m_backdrop.
    const bool backdropCovers = !source.isEmpty() && !m_backdrop->blurred.hasAlphaChannel() &&
                                QRectF(m_backdrop->blurred.rect()).contains(source);
    // Everything the two pictures show.
    LayersKey key{{double(width()), double(height()), dpr, item.width, item.height, s, item.fontscale,
                   double(item.color.rgba()), double(item.focus), double(item.isselected), double(backdropCovers),
                   double(m_look.isChild), m_look.cornerRadius, m_labelRect.x(), m_labelRect.y(), m_labelRect.width(),
                   m_labelRect.height()},
                  item.type,
                  m_number,
                  m_look.label};
    if (!m_layersKey || !(key == *m_layersKey) || m_over.isNull()) {
        paintLayers(dpr, backdropCovers);
        m_layersKey = std::move(key);
        // ShownKey knows only the page and the place on it, not the layers. New layers therefore
        // have to drop the joined picture here, and with it any result still on its way, or the
        // old look would stay on screen.
        m_shownKey.reset();
        m_composing.reset();
    }
}

// Returns the work of joining the layers, or an empty function when the picture is up to date or
// already being made. The key is written in each case and belongs to the picture the work would
// give.
std::function<QImage()> BoxInputItem_movable::shownJob(ShownKey& key) {
    ensureLayers();
    const QRectF source = backdropSource();
    // The three as one picture, until the page behind or the frame's place on it changes.
    key = ShownKey{m_backdrop ? m_backdrop->blurred.cacheKey() : 0,
                   {source.x(), source.y(), source.width(), source.height()}};
    if (m_composing) {
        if (key == m_composingKey)
            return {};
        // Made for a page or place the frame has left.
        m_composing.reset();
    }
    // Layers, page and place are unchanged, so the last picture still holds.
    if (m_shownKey && key == *m_shownKey && !m_shown.isNull())
        return {};
    // All that the work needs is captured by value, the images as shared copies. It does not touch
    // the widget, so it can run on another thread while the frame changes.
    const QRectF frame(0, 0, m_boxData->width * m_scaleRatio, m_boxData->height * m_scaleRatio);
    const QPainterPath shape = source.isEmpty() ? QPainterPath() : outline();
    const QImage blurred = source.isEmpty() ? QImage() : m_backdrop->blurred;
    return [over = m_over, under = m_under, blurred, frame, source, shape] {
        QImage shown = over;
        shown.detach();
        QPainter q(&shown);
        // From here on each drawing goes beneath what is already there, so the order is front to
        // back: the box, then the blurred page, then the shadow.
        q.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        if (!source.isEmpty()) {
            q.save();
            q.setRenderHint(QPainter::Antialiasing);
            q.setRenderHint(QPainter::SmoothPixmapTransform);
            // Keeps the page picture out of the rounded corners.
            q.setClipPath(shape);
            q.drawImage(frame, blurred, source);
            q.restore();
        }
        if (!under.isNull())
            q.drawImage(QPointF(0, 0), under);
        // The painter must let go of the image before it is returned.
        q.end();
        return shown;
    };
}

// Leaves the key in m_aheadKey, where composingIn() picks it up, so the two calls belong together,
// with no other aheadJob() on this frame between them.
std::function<QImage()> BoxInputItem_movable::aheadJob() { return shownJob(m_aheadKey); }

// One future carries the pictures of several frames; `index` is this frame's place in the list and
// must exist in the result.
void BoxInputItem_movable::composingIn(const QFuture<QList<QImage>>& pictures, int index) {
    m_composing = pictures;
    m_composingIndex = index;
    m_composingKey = m_aheadKey;
}

void BoxInputItem_movable::takeComposed() {
    if (!m_composing)
        return;
    // result() waits if the pictures aren't finished yet, so a paint event never draws an outdated
    // one.
    m_shown = m_composing->result().at(m_composingIndex);
    m_shownKey = m_composingKey;
    m_composing.reset();
}

// Either the job is run here or a picture is awaited, never both: shownJob() returns work only
// when no future is pending, and then takeComposed() does nothing.
void BoxInputItem_movable::paintEvent(QPaintEvent*) {
    ShownKey key;
    if (const std::function<QImage()> job = shownJob(key)) {
        m_shown = job();
        m_shownKey = key;
    }
    takeComposed();
    QPainter(this).drawImage(QPointF(0, 0), m_shown);
}

// ---- pointer

void BoxInputItem_movable::mousePressEvent(QMouseEvent* event) {
    const QRectF frame(0, 0, m_boxData->width * m_scaleRatio, m_boxData->height * m_scaleRatio);
    // The shadow margin is not part of the item.
    if (event->button() != Qt::LeftButton || !frame.contains(event->position()))
        return event->ignore();
    m_pressed = true;
    m_dragging = false;
    // Global positions, since the frame moves under the pointer during a drag.
    m_pressGlobal = m_lastGlobal = event->globalPosition();
    onTapDown();
}

void BoxInputItem_movable::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    const QPointF now = event->globalPosition();
    if (!m_dragging) {
        // Until the slop is passed, m_lastGlobal remains the press point; the first update then
        // carries the whole distance and the frame catches up with the pointer.
        if (QLineF(m_pressGlobal, now).length() < kPanSlop)
            return;
        m_dragging = true;
        onPanStart(m_pressGlobal);
    }
    const QPointF delta = now - m_lastGlobal;
    m_lastGlobal = now;
    onPanUpdate(now, delta);
}

void BoxInputItem_movable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // A press ends either as a drag or as a tap, so moving a frame doesn't toggle its selection on
    // release.
    if (m_dragging) {
        m_dragging = false;
        onPanEnd();
    } else {
        onTap();
    }
}

// ---- gestures

void BoxInputItem_movable::onTapDown() {
    // Runs on the press and again from onTap() and onPanStart(); the test makes the repeats
    // harmless.
    if (!store().workSpaceOn()) {
        store().setWorkSpaceOn(true);
        update();
    }
}

void BoxInputItem_movable::onTap() {
    onTapDown();
    BOX_INTERFACE_PROVIDER& box = store();
    const KEY_INTERFACE_PROVIDER* k = keys();
    box.boxDebugPrint(QStringLiteral("isShift: ") + (shiftHeld() ? QStringLiteral("true") : QStringLiteral("false")) +
                      QStringLiteral(", lastKey: ") + (k && k->lastKeyLabel ? *k->lastKeyLabel : QStringLiteral("null")));
    const std::int64_t index = m_boxData->index;
    // Shift toggles this item and leaves the rest of the selection alone. Without it, an
    // unselected item becomes the only one selected, while a selected one is merely taken out.
    if (shiftHeld()) {
        if (m_boxData->isselected)
            box.deSelection(index);
        else
            box.addSelection(index);
        return;
    }
    if (m_boxData->isselected) {
        box.deSelection(index);
    } else {
        box.clearSelection(QStringLiteral("BoxInputItem_movable onTap()"));
        box.addSelection(index);
    }
}

void BoxInputItem_movable::onPanStart(QPointF global) {
    onTapDown();
    BOX_INTERFACE_PROVIDER& box = store();
    box.boxDebugPrint(QStringLiteral("onPanStart()"));
    // Dragging an unselected item selects it alone. The return leaves m_panStartPosition unset, so
    // the onPanUpdate() that follows for the same mouse event records the start for the new
    // selection.
    if (!m_boxData->isselected) {
        box.clearSelection(QStringLiteral("BoxInputItem_movable onPanStart()"));
        box.addSelection(m_boxData->index);
        return;
    }
    m_panStartPosition = global;
    // The position before the drag, for this item and all selected ones. The axis lock returns the
    // locked coordinate to it.
    m_boxData->bufferOffset = QPointF(m_boxData->px, m_boxData->py);
    for (const MovableBoxDataPtr& e : std::as_const(box.selectedBoxes))
        e->bufferOffset = QPointF(e->px, e->py);
}

QSizeF BoxInputItem_movable::bounds() const {
    // A child moves inside its parent, whose size is already in page units; the page is in pixels.
    if (m_boxData->parentindex >= 0)
        return m_canvasSize;
    // A canvas 900 pixels wide at scale 1.5 is 600 page units.
    return m_canvasSize * m_inverseScale;
}

QPointF BoxInputItem_movable::clamp(QPointF position, QSizeF size) const {
    // The far edges are applied last and so take precedence: an item 700 wide in bounds of 600
    // gets x = -100 and ends at the right edge.
    double x = std::max(0.0, position.x());
    double y = std::max(0.0, position.y());
    const QSizeF b = bounds();
    if (x + size.width() > b.width())
        x = b.width() - size.width();
    if (y + size.height() > b.height())
        y = b.height() - size.height();
    return QPointF(x, y);
}

void BoxInputItem_movable::onPanUpdate(QPointF global, QPointF screenDelta) {
    BOX_INTERFACE_PROVIDER& box = store();
    // Positions are kept in page units, so the same drag moves an item less the larger the page is
    // shown.
    const QPointF delta = screenDelta * m_inverseScale;
    if (!m_panStartPosition) {
        m_panStartPosition = global;
        m_boxData->bufferOffset = QPointF(m_boxData->px, m_boxData->py);
        for (const MovableBoxDataPtr& e : std::as_const(box.selectedBoxes))
            e->bufferOffset = QPointF(e->px, e->py);
    }
    // Shift together with another modifier moves instead of copying, and a child is always moved.
    const bool onlyShift = shiftHeld() && !ctrlHeld() && !(m_keys && (m_keys->isAlt || m_keys->isMeta));
    if (onlyShift && m_boxData->parentindex < 0)
        copyDrag(delta);
    else
        moveDrag(global, delta);
}

void BoxInputItem_movable::moveDrag(QPointF global, QPointF delta) {
    BOX_INTERFACE_PROVIDER& box = store();
    MovableBoxData& item = *m_boxData;
    const bool axisLock = ctrlHeld();
    bool horizontal = true;
    if (axisLock) {
        const QPointF d = global - *m_panStartPosition;
        // The axis follows the whole way since the start, not the last step, so it can change
        // during the drag. A way of (30, -12) is horizontal; equal parts count as vertical. The
        // other coordinate snaps back to its value before the drag.
        horizontal = std::abs(d.x()) > std::abs(d.y());
        const QPointF own = item.bufferOffset.value_or(QPointF(item.px, item.py));
        m_boxPos = horizontal ? QPointF(m_boxPos.x() + delta.x(), own.y()) : QPointF(own.x(), m_boxPos.y() + delta.y());
    } else {
        m_boxPos += delta;
    }
    // The selection entries by their current records: a resize puts a copy in the item list.
    QList<MovableBoxDataPtr> others;
    // The index doubles as the position in box.boxes and is checked against its size first. An
    // entry listed twice is taken once, or it would move by the delta twice.
    for (const MovableBoxDataPtr& e : std::as_const(box.selectedBoxes)) {
        if (e->index == item.index)
            continue;
        const MovableBoxDataPtr current = e->index >= 0 && e->index < box.boxes.size() ? box.boxes[e->index] : e;
        if (!others.contains(current))
            others.append(current);
    }
    for (const MovableBoxDataPtr& o : std::as_const(others)) {
        QPointF next;
        if (axisLock) {
            const QPointF buffered = o->bufferOffset.value_or(QPointF(o->px, o->py));
            next = horizontal ? QPointF(o->px + delta.x(), buffered.y()) : QPointF(buffered.x(), o->py + delta.y());
        } else {
            next = QPointF(o->px + delta.x(), o->py + delta.y());
        }
        o->focus = true;
        // Each item is held inside the bounds on its own, so those that reach the edge stop while
        // the others go on.
        box.setPosition(o->index, clamp(next, QSizeF(o->width, o->height)));
    }
    // Once this drag has made copies, the original stays where it is, even if Shift is let go
    // midway.
    if (!m_isDuplicated) {
        item.focus = true;
        // The held position is stored back, so movement past the edge is not saved up and the
        // frame follows as soon as the pointer turns round.
        m_boxPos = clamp(m_boxPos, QSizeF(item.width, item.height));
        box.setPosition(item.index, m_boxPos);
        if (axisLock)
            zorvDebugPrint(QStringLiteral("x: ") + QString::number(m_boxPos.x()) + QStringLiteral(" , y: ") +
                           QString::number(m_boxPos.y()) + QStringLiteral(" / canvas: Offset(") +
                           QString::number(m_canvasSize.width(), 'f', 1) + QStringLiteral(", ") +
                           QString::number(m_canvasSize.height(), 'f', 1) + QStringLiteral(") ") +
                           QString::number(m_canvasSize.width() * m_inverseScale));
    }
}

void BoxInputItem_movable::copyDrag(QPointF delta) {
    BOX_INTERFACE_PROVIDER& box = store();
    const std::int64_t own = m_boxData->index;
    // Copies are made on the first update of the drag only. If the store made none, the flag stays
    // false and the next update tries again.
    if (!m_isDuplicated) {
        QList<std::int64_t> made;
        if (!box.selectedBoxes.isEmpty()) {
            // Collected first, because clearSelection() empties the list they come from.
            QList<std::int64_t> indexes;
            for (const MovableBoxDataPtr& e : std::as_const(box.selectedBoxes))
                indexes.append(e->index);
            box.clearSelection(QStringLiteral("BoxInputItem_movable onPanUpdate() #2"));
            made = box.duplicateBoxes(indexes);
        } else {
            box.clearSelection(QStringLiteral("BoxInputItem_movable onPanUpdate() #1"));
            made = box.duplicateBox(own, false);
        }
        m_isDuplicated = !made.isEmpty();
    }
    // A copy of the list, so changes the store makes to its selection during setPosition() don't
    // disturb the loop. What moves is whatever is selected now except this item, so the copies
    // follow only if the store has selected them.
    const QList<MovableBoxDataPtr> selected = box.selectedBoxes;
    for (const MovableBoxDataPtr& e : selected) {
        if (e->index == own)
            continue;
        e->focus = true;
        box.setPosition(e->index, clamp(QPointF(e->px + delta.x(), e->py + delta.y()), QSizeF(e->width, e->height)));
    }
}

void BoxInputItem_movable::onPanEnd() {
    BOX_INTERFACE_PROVIDER& box = store();
    // Ready for the next drag: the copy flag would otherwise block new copies, and a start
    // position left over would falsify the axis lock.
    m_isDuplicated = false;
    m_boxData->bufferOffset.reset();
    m_panStartPosition.reset();
    box.boxDebugPrint(QStringLiteral("onPanEnd()"));
    // One entry for the whole drag, added after the last position has been set.
    box.addUndoBuffer(QString::fromLatin1(box_undo_kind::MOVE_INPUT_ITEM), int(m_boxData->pageindex));
}

void BoxInputItem_movable::onResize(Handle which, QPointF screenDelta) {
    const MovableBoxDataPtr item = m_boxData;
    const double dx = screenDelta.x() * m_inverseScale;
    const double dy = screenDelta.y() * m_inverseScale;
    double w = item->width;
    double h = item->height;
    // The movement counts only while both sides are at least 24 page units. Otherwise the side
    // being dragged is merely raised to 24 if it is smaller.
    const bool large = w >= 24 && h >= 24;
    switch (which) {
    case Handle::size:
        if (large) {
            w += dx;
            h += dy;
        }
        w = std::max(w, 24.0);
        h = std::max(h, 24.0);
        break;
    case Handle::width:
        if (large)
            w += dx;
        w = std::max(w, 24.0);
        break;
    case Handle::height:
        if (large) {
            h = std::max(h + dy, 10.0);
        } else {
            h = std::max(h, 24.0);
        }
        break;
    }
    // The old record is changed along with the copy, so anyone still holding it, such as the
    // selection, sees the new size.
    item->focus = true;
    item->width = w;
    item->height = h;
    MovableBoxChanges changes;
    changes.focus = true;
    changes.width = w;
    changes.height = h;
    MovableBoxDataPtr copy = item->copyWith(changes);
    // The copy takes the item's place at once, so the next update reads the new size.
    m_boxData = copy;
    store().updateBox(copy->index, copy);
}

// One undo entry for the whole resize, its kind chosen by the handle.
void BoxInputItem_movable::onResizeEnd(Handle which) {
    const char* kind = which == Handle::size    ? box_undo_kind::SIZE_UPDATE_INPUT_ITEM
                       : which == Handle::width ? box_undo_kind::WIDTH_UPDATE_INPUT_ITEM
                                                : box_undo_kind::HEIGHT_UPDATE_INPUT_ITEM;
    store().addUndoBuffer(QString::fromLatin1(kind), int(m_boxData->pageindex));
}

void BoxInputItem_movable::onDelete() {
    BOX_INTERFACE_PROVIDER& box = store();
    // Read before the deletion; afterwards only this local value and the store are used, not the
    // record.
    const int page = int(m_boxData->pageindex);
    box.deleteBox(m_boxData->index);
    box.addUndoBuffer(QString::fromLatin1(box_undo_kind::DELETE_INPUT_ITEM), page);
}

void BoxInputItem_movable::onDuplicate() {
    BOX_INTERFACE_PROVIDER& box = store();
    box.boxDebugPrint(QStringLiteral("duplicate InputItem ") + QString::number(m_boxData->index) + QLatin1Char(' ') +
                      m_boxData->name);
    box.duplicateBox(m_boxData->index);
}
