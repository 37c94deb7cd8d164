#include "views/desktop_main/box/box_page_image.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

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

// Output rows [y0, y1): the darkness of the source pixels that are not blank, summed into the
// cells they fall in, taken from white. Each source row is first summed across into its cells
// (four 16-bit lanes a cell: a cell's weights add up to 256, so 255 · 256 fits), then added at
// its weight to the output rows it falls in: the sums of pixel by pixel, in another order.
template <Source S>
void scaleRows(const QImage& src, QImage& out, const AxisMap& my, const CellMap& gx, int y0, int y1) {
    const int m = out.width();
    const int sw = src.width();
    const int sh = src.height();
    const int k = gx.k;
    // The sums of output row `oy` and of the row after it, four a cell in the order of a pixel's
    // bytes in memory (blue, green, red, and alpha, which stays 0 and so comes out opaque): a row
    // is then finished by one operation over all its sums alike, in vector registers. The weights
    // of a cell add up to 65536, so 255 · 65536 fits.
    std::vector<uint32_t> cur(std::size_t(4 * m + 4), 0);
    std::vector<uint32_t> next(std::size_t(4 * m + 4), 0);
    // A source row's darkness where it is not blank, 0 elsewhere and past its end; and its sums
    // across, a cell a word. Both go back to 0 after each row.
    std::vector<uint64_t> dark(std::size_t(sw + k + 32), 0);
    std::vector<uint16_t> across(std::size_t(4 * m + 4), 0);
    std::vector<int> dirtyBlocks;
    bool curDirty = false;
    bool nextDirty = false;
    int oy = y0;
    const auto finishRow = [&] {
        auto* o = reinterpret_cast<uint32_t*>(out.scanLine(oy));
        if (!curDirty) {
            std::fill(o, o + m, 0xFFFFFFFFu);
        } else {
            auto* bytes = reinterpret_cast<uint8_t*>(o);
            const uint32_t* c = cur.data();
            for (int i = 0; i < 4 * m; ++i)
                bytes[i] = uint8_t(255 - std::min(255u, (c[i] + 32768) >> 16));
            std::fill(cur.begin(), cur.end(), 0);
        }
        std::swap(cur, next);
        curDirty = nextDirty;
        nextDirty = false;
        ++oy;
    };
    const int* startOf = gx.start.data();
    const uint16_t* weights = gx.w.data();
    const int* cellOf = gx.cellOf.data();
    int iy = 0;
    while (iy < sh && my.cell[std::size_t(iy)] + 1 < y0)
        ++iy;
    for (; iy < sh; ++iy) {
        const int c = my.cell[std::size_t(iy)];
        if (c >= y1)
            break;
        while (oy < c)
            finishRow();
        // This row's weights into cell row c and into c + 1; before the band (c = y0 - 1) only the
        // second, which is the band's first row.
        const uint32_t wa = c >= y0 ? my.w0[std::size_t(iy)] : 0;
        const uint32_t wb = c + 1 < y1 ? my.w1[std::size_t(iy)] : 0;
        if (!wa && !wb)
            continue;
        const auto* row = reinterpret_cast<const uint32_t*>(src.constScanLine(iy));
        dirtyBlocks.clear();
        for (int bx = 0; bx < sw; bx += 32) {
            const int bend = std::min(sw, bx + 32);
            if (bend - bx == 32 && blankRun<S, 32>(row + bx))
                continue;
            dirtyBlocks.push_back(bx);
            for (int x = bx; x < bend; x += 8) {
                const int end = std::min(bend, x + 8);
                if (end - x == 8 && blankRun<S, 8>(row + x))
                    continue;
                for (int i = x; i < end; ++i)
                    dark[std::size_t(i)] = darkness<S>(row[i]);
            }
        }
        if (dirtyBlocks.empty())
            continue;
        // The cells of each run of blocks that are not blank, each cell once.
        int done = -1;
        int firstCell = -1;
        for (std::size_t b = 0; b < dirtyBlocks.size();) {
            std::size_t e = b + 1;
            while (e < dirtyBlocks.size() && dirtyBlocks[e] == dirtyBlocks[e - 1] + 32)
                ++e;
            const int from = std::max(done + 1, cellOf[dirtyBlocks[b]]);
            const int to = std::min(m - 1, cellOf[std::min(sw, dirtyBlocks[e - 1] + 32) - 1] + 1);
            if (firstCell < 0)
                firstCell = from;
            // The usual numbers of pixels a cell are spelled out, so that their sums unroll.
            const auto sumCells = [&](auto taps) {
                const int n = taps();
                for (int cell = from; cell <= to; ++cell) {
                    const uint64_t* d = dark.data() + startOf[cell];
                    const uint16_t* w = weights + std::size_t(cell) * std::size_t(n);
                    uint64_t h = 0;
                    for (int i = 0; i < n; ++i)
                        h += d[i] * w[i];
                    std::memcpy(&across[4 * std::size_t(cell)], &h, sizeof h);
                }
            };
            switch (k) {
            case 2:
                sumCells([] { return 2; });
                break;
            case 3:
                sumCells([] { return 3; });
                break;
            case 4:
                sumCells([] { return 4; });
                break;
            case 5:
                sumCells([] { return 5; });
                break;
            case 6:
                sumCells([] { return 6; });
                break;
            default:
                sumCells([k] { return k; });
                break;
            }
            done = std::max(done, to);
            b = e;
        }
        for (int bx : dirtyBlocks)
            std::fill(dark.begin() + bx, dark.begin() + bx + 32, 0);
        if (firstCell > done)
            continue;
        std::vector<uint32_t>& intoB = c < oy ? cur : next;
        bool& dirtyB = c < oy ? curDirty : nextDirty;
        const uint16_t* lanes = across.data() + 4 * firstCell;
        const int count = 4 * (done - firstCell + 1);
        if (wa) {
            addWeighted(cur.data() + 4 * firstCell, lanes, count, wa);
            curDirty = true;
        }
        if (wb) {
            addWeighted(intoB.data() + 4 * firstCell, lanes, count, wb);
            dirtyB = true;
        }
        std::fill(across.begin() + 4 * firstCell, across.begin() + 4 * (done + 1), 0);
    }
    while (oy < y1)
        finishRow();
}

template <Source S> void scaleAll(const QImage& src, QImage& out, bool parallel) {
    const CellMap gx = cellMap(axisMap(src.width(), out.width()), out.width());
    const AxisMap my = axisMap(src.height(), out.height());
    constexpr int kBand = 96;
    if (!parallel || out.height() <= kBand) {
        scaleRows<S>(src, out, my, gx, 0, out.height());
        return;
    }
    QList<int> bands;
    for (int y = 0; y < out.height(); y += kBand)
        bands.append(y);
    QtConcurrent::blockingMap(bands, [&](const int& top) {
        scaleRows<S>(src, out, my, gx, top, std::min(out.height(), top + kBand));
    });
}

} // namespace

QImage boxPageOnWhite(const QImage& page, QSize size, bool parallel) {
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
    if (src.format() == QImage::Format_RGB32 && src.size() == size)
        return src;
    // Averaging only shrinks; a page shown larger than it is rendered is flattened, then scaled.
    if (size.width() > src.width() || size.height() > src.height())
        return boxPageOnWhite(src, src.size(), parallel)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(size, QImage::Format_RGB32);
    switch (src.format()) {
    case QImage::Format_ARGB32:
        scaleAll<Source::straight>(src, out, parallel);
        break;
    case QImage::Format_ARGB32_Premultiplied:
        scaleAll<Source::premultiplied>(src, out, parallel);
        break;
    default:
        scaleAll<Source::opaque>(src, out, parallel);
        break;
    }
    return out;
}
