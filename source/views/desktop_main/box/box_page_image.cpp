#include "views/desktop_main/box/box_page_image.h"

#include <QPaintEngine>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// `work(first, last)` over [0, count) in bands of `band`: the first in the calling thread, the
// others on the global pool, each taken back by the caller if no thread has started it by the time
// it is waited for. Cheaper to start than a blocking map, which took a few hundred microseconds
// however little it had to do.
void inPoolBands(int count, int band, const std::function<void(int, int)>& work) {
    if (count <= 0)
        return;
    band = std::max(1, band);
    QList<QFuture<void>> others;
    for (int first = band; first < count; first += band)
        others.append(QtConcurrent::run([&work, first, last = std::min(count, first + band)] { work(first, last); }));
    work(0, std::min(count, band));
    for (QFuture<void>& other : others)
        other.waitForFinished();
}

// Where each pixel of an axis of n goes when n pixels are averaged into m cells (n >= m): its
// cell, its weight there and its weight in the next cell, in 1/256 of a cell. Each cell's weights
// sum to exactly 256, so white stays white.
struct AxisMap {
    std::vector<int> cell;
    std::vector<uint16_t> w0;
    std::vector<uint16_t> w1;
};

AxisMap axisMap(int n, int m) {
    AxisMap a;
    a.cell.assign(std::size_t(n), 0);
    a.w0.assign(std::size_t(n), 0);
    a.w1.assign(std::size_t(n), 0);
    const double f = double(n) / m;
    // The part of cell c left of source position x, in 1/256, rounded: consecutive edges give
    // weights that add up to the whole cell.
    const auto edge = [&](int c, double x) { return int(std::lround(256 * (x - c * f) / f)); };
    for (int i = 0; i < n; ++i) {
        const int c = std::min(m - 1, int(i / f));
        const double cellEnd = (c + 1) * f;
        a.cell[std::size_t(i)] = c;
        const int from = edge(c, i);
        if (c == m - 1 || i + 1 <= cellEnd + 1e-9) {
            const int to = (i == n - 1 || i + 1 >= cellEnd - 1e-9) ? 256 : edge(c, i + 1);
            a.w0[std::size_t(i)] = uint16_t(std::clamp(to - from, 0, 256));
        } else {
            a.w0[std::size_t(i)] = uint16_t(std::clamp(256 - from, 0, 256));
            a.w1[std::size_t(i)] = uint16_t(std::clamp(edge(c + 1, i + 1), 0, 256));
        }
    }
    return a;
}

// The same map seen from the cells: the pixels of cell c are start[c] + 0 .. k - 1, at the
// weights w[c · k + i] (0 for those that give nothing to it).
struct CellMap {
    int k = 1;
    std::vector<int> cellOf;
    std::vector<int> start;
    std::vector<uint16_t> w;
};

CellMap cellMap(const AxisMap& a, int m) {
    const int n = int(a.cell.size());
    std::vector<int> first(std::size_t(m), n);
    std::vector<int> last(std::size_t(m), -1);
    const auto touch = [&](int c, int x) {
        first[std::size_t(c)] = std::min(first[std::size_t(c)], x);
        last[std::size_t(c)] = std::max(last[std::size_t(c)], x);
    };
    for (int x = 0; x < n; ++x) {
        const int c = a.cell[std::size_t(x)];
        if (a.w0[std::size_t(x)])
            touch(c, x);
        if (a.w1[std::size_t(x)] && c + 1 < m)
            touch(c + 1, x);
    }
    CellMap g;
    g.cellOf = a.cell;
    for (int c = 0; c < m; ++c)
        g.k = std::max(g.k, last[std::size_t(c)] - first[std::size_t(c)] + 1);
    g.start.assign(std::size_t(m), 0);
    g.w.assign(std::size_t(m) * std::size_t(g.k), 0);
    for (int c = 0; c < m; ++c)
        if (first[std::size_t(c)] <= last[std::size_t(c)])
            g.start[std::size_t(c)] = first[std::size_t(c)];
    for (int x = 0; x < n; ++x) {
        const int c = a.cell[std::size_t(x)];
        if (a.w0[std::size_t(x)])
            g.w[std::size_t(c) * std::size_t(g.k) + std::size_t(x - g.start[std::size_t(c)])] +=
                a.w0[std::size_t(x)];
        if (a.w1[std::size_t(x)] && c + 1 < m)
            g.w[std::size_t(c + 1) * std::size_t(g.k) + std::size_t(x - g.start[std::size_t(c + 1)])] +=
                a.w1[std::size_t(x)];
    }
    // A cell's sums across stay within their 16-bit lanes while its weights add up to at most 256,
    // as the rounded edges give them; should one ever exceed that, its largest weight gives way.
    for (int c = 0; c < m; ++c) {
        uint16_t* w = g.w.data() + std::size_t(c) * std::size_t(g.k);
        int sum = 0;
        for (int i = 0; i < g.k; ++i)
            sum += w[i];
        if (sum > 256) {
            uint16_t* largest = std::max_element(w, w + g.k);
            *largest = uint16_t(*largest - std::min<int>(*largest, sum - 256));
        }
    }
    return g;
}

// Rows are finished byte by byte in the order of a 32-bit pixel in memory.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the sums follow a little-endian pixel's bytes");

// The sums of a row run in vector registers: twice as many at once where the processor has the
// wider ones, picked when the library loads. The arithmetic is the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define BOX_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define BOX_WIDER_VECTORS
#endif

enum class Source { straight, premultiplied, opaque };

// A pixel's blue, green and red bytes in the three low 16-bit lanes of a 64-bit word.
inline uint64_t spread(uint32_t p) {
    return uint64_t(p & 0xFF) | (uint64_t(p & 0xFF00) << 8) | (uint64_t(p & 0xFF0000) << 16);
}

constexpr uint64_t kLanes = 0x0000000100010001ull;
constexpr uint64_t kByteLanes = 0x000000FF00FF00FFull;

// How far a pixel on white lies below white, per channel, in the lanes of spread(). A clear pixel
// (or a white one of an opaque picture) gives 0. Lane by lane the arithmetic of one channel:
// no lane carries into the next.
template <Source S> inline uint64_t darkness(uint32_t p) {
    if constexpr (S == Source::opaque)
        return spread(~p);
    const uint64_t a = p >> 24;
    if constexpr (S == Source::premultiplied) {
        // a - c where the channel lies below its alpha, 0 otherwise: bit 8 of a lane of
        // 256 + a - c tells which.
        const uint64_t d = (a * kLanes | (kLanes << 8)) - spread(p);
        return d & kByteLanes & (((d >> 8) & kLanes) * 0xFF);
    } else {
        // (255 - c) · a / 255, rounded.
        const uint64_t t = spread(~p) * a + (kLanes << 7);
        return ((t + ((t >> 8) & kByteLanes)) >> 8) & kByteLanes;
    }
}

// Pixels that leave the white as it is: clear ones, or white ones of an opaque picture.
template <Source S, int N> bool blankRun(const uint32_t* p) {
    uint64_t q[N / 2];
    std::memcpy(q, p, sizeof q);
    if constexpr (S == Source::opaque) {
        uint64_t all = ~uint64_t(0);
        for (uint64_t v : q)
            all &= v;
        return (all & 0x00FFFFFF00FFFFFFull) == 0x00FFFFFF00FFFFFFull;
    } else {
        uint64_t any = 0;
        for (uint64_t v : q)
            any |= v;
        return (any & 0xFF000000FF000000ull) == 0;
    }
}

// One output row's sums gain a source row's cell sums at that row's weight.
BOX_WIDER_VECTORS void addWeighted(uint32_t* __restrict into, const uint16_t* __restrict from, int n,
                                   uint32_t w) {
    for (int i = 0; i < n; ++i)
        into[i] += uint32_t(from[i]) * w;
}

// A row's bytes from its sums: white less the darkness, rounded.
BOX_WIDER_VECTORS void finishSums(uint8_t* __restrict bytes, const uint32_t* __restrict sums, int n) {
    for (int i = 0; i < n; ++i)
        bytes[i] = uint8_t(255 - std::min(255u, (sums[i] + 32768) >> 16));
}

// Output rows [y0, y1) of a picture m pixels wide from source rows fed in order: the darkness of
// the source pixels that are not blank, summed into the cells they fall in, taken from white. Each
// source row is first summed across into its cells (four 16-bit lanes a cell: a cell's weights add
// up to 256, so 255 · 256 fits), then added at its weight to the output rows it falls in: the sums
// of pixel by pixel, in another order. A finished row goes where `target` says and is then handed
// to `finished`.
template <Source S> class RowShrinker {
  public:
    using Target = std::function<uint32_t*(int)>;
    using Finished = std::function<void(int, const uint32_t*)>;

    RowShrinker(int sourceWidth, int m, const AxisMap& my, const CellMap& gx, int y0, int y1, Target target,
                Finished finished = {})
        : m_sw(sourceWidth), m_m(m), m_my(my), m_gx(gx), m_y0(y0), m_y1(y1), m_oy(y0),
          m_target(std::move(target)), m_finished(std::move(finished)), m_cur(std::size_t(4 * m + 4), 0),
          m_next(std::size_t(4 * m + 4), 0), m_dark(std::size_t(sourceWidth + gx.k + 32), 0),
          m_across(std::size_t(4 * m + 4), 0) {}

    // The first source row that counts for these output rows, and whether row iy comes after them.
    int firstSourceRow() const {
        const int sh = int(m_my.cell.size());
        int iy = 0;
        while (iy < sh && m_my.cell[std::size_t(iy)] + 1 < m_y0)
            ++iy;
        return iy;
    }
    bool pastEnd(int iy) const { return m_my.cell[std::size_t(iy)] >= m_y1; }

    // Source row iy, rows given in order (those that do not count are passed over).
    void feed(int iy, const uint32_t* row) {
        const int c = m_my.cell[std::size_t(iy)];
        if (c >= m_y1 || c + 1 < m_y0)
            return;
        while (m_oy < c)
            finishRow();
        // This row's weights into cell row c and into c + 1; before the band (c = y0 - 1) only the
        // second, which is the band's first row.
        const uint32_t wa = c >= m_y0 ? m_my.w0[std::size_t(iy)] : 0;
        const uint32_t wb = c + 1 < m_y1 ? m_my.w1[std::size_t(iy)] : 0;
        if (!wa && !wb)
            return;
        const int sw = m_sw;
        const int m = m_m;
        const int k = m_gx.k;
        const int* cellOf = m_gx.cellOf.data();
        // Kept in locals: the sums are stored a byte at a time, which could alias the members.
        uint64_t* const dark = m_dark.data();
        uint16_t* const across = m_across.data();
        m_dirtyBlocks.clear();
        for (int bx = 0; bx < sw; bx += 32) {
            const int bend = std::min(sw, bx + 32);
            if (bend - bx == 32 && blankRun<S, 32>(row + bx))
                continue;
            m_dirtyBlocks.push_back(bx);
            for (int x = bx; x < bend; x += 8) {
                const int end = std::min(bend, x + 8);
                if (end - x == 8 && blankRun<S, 8>(row + x))
                    continue;
                for (int i = x; i < end; ++i)
                    dark[i] = darkness<S>(row[i]);
            }
        }
        if (m_dirtyBlocks.empty())
            return;
        // The cells of each run of blocks that are not blank, each cell once.
        int done = -1;
        int firstCell = -1;
        for (std::size_t b = 0; b < m_dirtyBlocks.size();) {
            std::size_t e = b + 1;
            while (e < m_dirtyBlocks.size() && m_dirtyBlocks[e] == m_dirtyBlocks[e - 1] + 32)
                ++e;
            const int from = std::max(done + 1, cellOf[m_dirtyBlocks[b]]);
            const int to = std::min(m - 1, cellOf[std::min(sw, m_dirtyBlocks[e - 1] + 32) - 1] + 1);
            if (firstCell < 0)
                firstCell = from;
            // The usual numbers of pixels a cell are spelled out, so that their sums unroll.
            switch (k) {
            case 2:
                sumCells(dark, across, from, to, [] { return 2; });
                break;
            case 3:
                sumCells(dark, across, from, to, [] { return 3; });
                break;
            case 4:
                sumCells(dark, across, from, to, [] { return 4; });
                break;
            case 5:
                sumCells(dark, across, from, to, [] { return 5; });
                break;
            case 6:
                sumCells(dark, across, from, to, [] { return 6; });
                break;
            default:
                sumCells(dark, across, from, to, [k] { return k; });
                break;
            }
            done = std::max(done, to);
            b = e;
        }
        for (int bx : m_dirtyBlocks)
            std::fill(dark + bx, dark + bx + 32, 0);
        if (firstCell > done)
            return;
        std::vector<uint32_t>& intoB = c < m_oy ? m_cur : m_next;
        bool& dirtyB = c < m_oy ? m_curDirty : m_nextDirty;
        const uint16_t* lanes = across + 4 * firstCell;
        const int count = 4 * (done - firstCell + 1);
        if (wa) {
            addWeighted(m_cur.data() + 4 * firstCell, lanes, count, wa);
            m_curDirty = true;
        }
        if (wb) {
            addWeighted(intoB.data() + 4 * firstCell, lanes, count, wb);
            dirtyB = true;
        }
        std::fill(across + 4 * firstCell, across + 4 * (done + 1), 0);
    }

    // The rows still open, once the source rows are in.
    void finish() {
        while (m_oy < m_y1)
            finishRow();
    }

  private:
    template <typename Taps>
    void sumCells(const uint64_t* dark, uint16_t* across, int from, int to, Taps taps) const {
        const int n = taps();
        const int* startOf = m_gx.start.data();
        const uint16_t* weights = m_gx.w.data();
        for (int cell = from; cell <= to; ++cell) {
            const uint64_t* d = dark + startOf[cell];
            const uint16_t* w = weights + std::size_t(cell) * std::size_t(n);
            uint64_t h = 0;
            for (int i = 0; i < n; ++i)
                h += d[i] * w[i];
            std::memcpy(across + 4 * std::size_t(cell), &h, sizeof h);
        }
    }

    void finishRow() {
        uint32_t* o = m_target(m_oy);
        if (!m_curDirty) {
            std::fill(o, o + m_m, 0xFFFFFFFFu);
        } else {
            finishSums(reinterpret_cast<uint8_t*>(o), m_cur.data(), 4 * m_m);
            std::fill(m_cur.begin(), m_cur.end(), 0);
        }
        std::swap(m_cur, m_next);
        m_curDirty = m_nextDirty;
        m_nextDirty = false;
        if (m_finished)
            m_finished(m_oy, o);
        ++m_oy;
    }

    const int m_sw;
    const int m_m;
    const AxisMap& m_my;
    const CellMap& m_gx;
    const int m_y0;
    const int m_y1;
    int m_oy;
    Target m_target;
    Finished m_finished;
    // The sums of output row `oy` and of the row after it, four a cell in the order of a pixel's
    // bytes in memory (blue, green, red, and alpha, which stays 0 and so comes out opaque): a row
    // is then finished by one operation over all its sums alike, in vector registers. The weights
    // of a cell add up to 65536, so 255 · 65536 fits.
    std::vector<uint32_t> m_cur;
    std::vector<uint32_t> m_next;
    bool m_curDirty = false;
    bool m_nextDirty = false;
    // A source row's darkness where it is not blank, 0 elsewhere and past its end; and its sums
    // across, a cell a word. Both go back to 0 after each row.
    std::vector<uint64_t> m_dark;
    std::vector<uint16_t> m_across;
    std::vector<int> m_dirtyBlocks;
};

// The rows of a picture's pixels, for the threads that fill them.
struct Rows {
    uchar* bits;
    qsizetype stride;
    uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(bits + y * stride); }
};

// `out` from `src`, and, when `small` is given, `small` from `out` as it is made: the bands are
// whole rows of `small`, each with the rows of `out` that go into it (a row shared with the band
// before is made again for it, and kept only by the band it belongs to).
template <Source S> void scaleAll(const QImage& src, QImage& out, QImage* small, bool parallel) {
    const CellMap gx = cellMap(axisMap(src.width(), out.width()), out.width());
    const AxisMap my = axisMap(src.height(), out.height());
    constexpr int kBand = 96;
    const Rows from{const_cast<uchar*>(src.constBits()), src.bytesPerLine()};
    const Rows into{out.bits(), out.bytesPerLine()};
    const auto makeRows = [&](int y0, int y1, int kept, const typename RowShrinker<S>::Finished& finished) {
        std::vector<uint32_t> spare(std::size_t(out.width()), 0);
        RowShrinker<S> rows(
            src.width(), out.width(), my, gx, y0, y1,
            [&](int y) { return y >= kept ? into.row(y) : spare.data(); }, finished);
        for (int iy = rows.firstSourceRow(); iy < src.height() && !rows.pastEnd(iy); ++iy)
            rows.feed(iy, from.row(iy));
        rows.finish();
    };
    const auto inBands = [&](int height, int band, const auto& work) {
        if (!parallel || height <= band) {
            work(0, height);
            return;
        }
        inPoolBands(height, band, work);
    };
    if (!small) {
        inBands(out.height(), kBand, [&](int y0, int y1) { makeRows(y0, y1, y0, {}); });
        return;
    }
    const CellMap gx2 = cellMap(axisMap(out.width(), small->width()), small->width());
    const AxisMap my2 = axisMap(out.height(), small->height());
    const Rows smallRows{small->bits(), small->bytesPerLine()};
    const auto firstRowOf = [&](int q) {
        return int(std::lower_bound(my2.cell.begin(), my2.cell.end(), q) - my2.cell.begin());
    };
    const int band = std::max(1, kBand * small->height() / out.height());
    inBands(small->height(), band, [&](int q0, int q1) {
        RowShrinker<Source::opaque> smaller(out.width(), small->width(), my2, gx2, q0, q1,
                                            [&](int q) { return smallRows.row(q); });
        const int s0 = firstRowOf(q0);
        // The row before, when it reaches into this band's first row.
        const int sA = s0 > 0 && my2.w1[std::size_t(s0 - 1)] ? s0 - 1 : s0;
        const int sB = q1 == small->height() ? out.height() : firstRowOf(q1);
        makeRows(sA, sB, s0, [&](int y, const uint32_t* row) { smaller.feed(y, row); });
        smaller.finish();
    });
}

} // namespace

namespace {

QImage onWhite(const QImage& page, QSize size, QImage* smaller, QSize smallerSize, bool parallel) {
    if (page.isNull() || size.isEmpty())
        return {};
    QImage src = page;
    switch (src.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
        break;
    default:
        src = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
    }
    const bool alongside = smaller && !smallerSize.isEmpty() && smallerSize.width() <= size.width() &&
                           smallerSize.height() <= size.height();
    const auto smallerOf = [&](const QImage& out) {
        if (smaller)
            *smaller = onWhite(out, smallerSize, nullptr, QSize(), parallel);
        return out;
    };
    if (src.format() == QImage::Format_RGB32 && src.size() == size)
        return smallerOf(src);
    // Averaging only shrinks; a page shown larger than it is rendered is flattened, then scaled.
    if (size.width() > src.width() || size.height() > src.height())
        return smallerOf(onWhite(src, src.size(), nullptr, QSize(), parallel)
                             .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QImage out(size, QImage::Format_RGB32);
    QImage small;
    if (alongside)
        small = QImage(smallerSize, QImage::Format_RGB32);
    QImage* const smallOut = alongside ? &small : nullptr;
    switch (src.format()) {
    case QImage::Format_ARGB32:
        scaleAll<Source::straight>(src, out, smallOut, parallel);
        break;
    case QImage::Format_ARGB32_Premultiplied:
        scaleAll<Source::premultiplied>(src, out, smallOut, parallel);
        break;
    default:
        scaleAll<Source::opaque>(src, out, smallOut, parallel);
        break;
    }
    if (alongside)
        *smaller = small;
    else if (smaller)
        smallerOf(out);
    return out;
}

} // namespace

QImage boxPageOnWhite(const QImage& page, QSize size, bool parallel) {
    return onWhite(page, size, nullptr, QSize(), parallel);
}

QImage boxPageOnWhite(const QImage& page, QSize size, QImage& smaller, QSize smallerSize, bool parallel) {
    smaller = QImage();
    return onWhite(page, size, &smaller, smallerSize, parallel);
}

void boxInSteps(int steps, int bands, int helpers, const std::function<void(int step, int band)>& work) {
    const int total = steps * bands;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    const auto take = [&] {
        for (int ticket = next.fetch_add(1, std::memory_order_relaxed); ticket < total;
             ticket = next.fetch_add(1, std::memory_order_relaxed)) {
            const int step = ticket / bands;
            const int stepStart = step * bands;
            for (int spins = 0; done.load(std::memory_order_acquire) < stepStart; ++spins)
                if (spins > 64)
                    std::this_thread::yield();
            work(step, ticket - stepStart);
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    };
    QList<QFuture<void>> others;
    if (bands > 1)
        for (int i = 0; i < helpers; ++i)
            others.append(QtConcurrent::run(take));
    take();
    // The counters live here: every helper has left before they go.
    for (QFuture<void>& other : others)
        other.waitForFinished();
}


namespace {

// Below this many bytes written the pool's threads take longer to wake than the copy.
constexpr qint64 kBandedFrom = 512 * 1024;
constexpr int kDrawBands = 4;

bool drawnInRows(QPainter& p, const QRegion& ground, const QColor& color, const QImage& page, QPoint at) {
    QPaintEngine* const engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return false;
    QImage& target = *static_cast<QImage*>(engine->paintDevice());
    // A shared picture would part from the painter's copy when written.
    if (!target.isDetached() || target.depth() != 32 || page.format() != QImage::Format_RGB32 ||
        (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0 || p.hasClipping() ||
        color.alpha() != 255)
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return false;
    const QPoint shift(int(t.dx()), int(t.dy()));
    const QRegion system = engine->systemClip();
    const QRegion area = system.isEmpty() ? QRegion(target.rect()) : system.intersected(target.rect());
    const QPoint pageAt = at + shift;
    const QRegion groundRows = ground.translated(shift).intersected(area);
    const QRegion pageRows = area.intersected(QRect(pageAt, page.size()));
    const QRect all = groundRows.boundingRect().united(pageRows.boundingRect());
    if (all.isEmpty())
        return true;
    // Opaque on both kinds of picture: the colour as it is stored.
    const quint32 fill = color.rgba();
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const qint64 bytes = qint64(all.width()) * all.height() * 4;
    const int bands = bytes < kBandedFrom ? 1 : std::min(kDrawBands, all.height());
    boxInSteps(1, bands, bands - 1, [&](int, int band) {
        const int y0 = all.top() + int(qint64(all.height()) * band / bands);
        const int y1 = all.top() + int(qint64(all.height()) * (band + 1) / bands);
        const QRect rows(all.left(), y0, all.width(), y1 - y0);
        // Ground first, as the painter would; the page over it.
        for (const QRect& r : groundRows) {
            const QRect part = r.intersected(rows);
            for (int y = part.top(); y <= part.bottom(); ++y) {
                quint32* const line = reinterpret_cast<quint32*>(bits + y * stride) + part.left();
                std::fill_n(line, part.width(), fill);
            }
        }
        for (const QRect& r : pageRows) {
            const QRect part = r.intersected(rows);
            for (int y = part.top(); y <= part.bottom(); ++y)
                std::memcpy(bits + y * stride + part.left() * 4,
                            page.constScanLine(y - pageAt.y()) + (part.left() - pageAt.x()) * 4,
                            std::size_t(part.width()) * 4);
        }
    });
    return true;
}

} // namespace

bool boxDrawOpaquePage(QPainter& painter, const QRegion& ground, const QColor& color, const QImage& page,
                       QPoint at, bool direct) {
    if (direct && !page.isNull() && drawnInRows(painter, ground, color, page, at))
        return true;
    for (const QRect& r : ground)
        painter.fillRect(r, color);
    painter.drawImage(at, page);
    return false;
}
