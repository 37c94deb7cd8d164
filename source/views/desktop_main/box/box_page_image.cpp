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

// Rows are finished byte by byte in the order of a 32-bit pixel in memory.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the sums follow a little-endian pixel's bytes");

enum class Source { straight, premultiplied, opaque };

// Pixels that leave the white as it is: clear ones, or white ones of an opaque picture.
template <Source S>
bool blank(uint32_t p) {
    if constexpr (S == Source::opaque)
        return (p & 0xFFFFFF) == 0xFFFFFF;
    else
        return (p >> 24) == 0;
}

template <Source S, int N>
bool blankRun(const uint32_t* p) {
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

// How far a pixel on white lies below white, per channel.
template <Source S>
void darkness(uint32_t p, uint32_t& r, uint32_t& g, uint32_t& b) {
    const uint32_t a = S == Source::opaque ? 255 : p >> 24;
    r = (p >> 16) & 0xFF;
    g = (p >> 8) & 0xFF;
    b = p & 0xFF;
    if constexpr (S == Source::premultiplied) {
        r = a > r ? a - r : 0;
        g = a > g ? a - g : 0;
        b = a > b ? a - b : 0;
        return;
    }
    r = 255 - r;
    g = 255 - g;
    b = 255 - b;
    if (S == Source::straight && a != 255) {
        const auto times = [a](uint32_t c) {
            const uint32_t t = c * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        r = times(r);
        g = times(g);
        b = times(b);
    }
}

// Output rows [y0, y1): the darkness of the source pixels that are not blank, summed into the
// cells they fall in, taken from white.
template <Source S>
void scaleRows(const QImage& src, QImage& out, const AxisMap& mx, const AxisMap& my, int y0, int y1) {
    const int m = out.width();
    const int sw = src.width();
    const int sh = src.height();
    // The sums of output row `oy` and of the row after it, four a cell in the order of a pixel's
    // bytes in memory (blue, green, red, and alpha, which stays 0 and so comes out opaque): a row
    // is then finished by one operation over all its sums alike, in vector registers. The weights
    // of a cell add up to 65536, so 255 · 65536 fits.
    std::vector<uint32_t> cur(std::size_t(4 * m + 4), 0);
    std::vector<uint32_t> next(std::size_t(4 * m + 4), 0);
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
        std::vector<uint32_t>& intoB = c < oy ? cur : next;
        bool& dirtyB = c < oy ? curDirty : nextDirty;
        const auto* row = reinterpret_cast<const uint32_t*>(src.constScanLine(iy));
        for (int bx = 0; bx < sw; bx += 32) {
            const int bend = std::min(sw, bx + 32);
            if (bend - bx == 32 && blankRun<S, 32>(row + bx))
                continue;
            for (int x = bx; x < bend;) {
                if (x + 4 <= bend && blankRun<S, 4>(row + x)) {
                    x += 4;
                    continue;
                }
                for (const int end = std::min(bend, x + 4); x < end; ++x) {
                    const uint32_t p = row[x];
                    if (blank<S>(p))
                        continue;
                    uint32_t r, g, b;
                    darkness<S>(p, r, g, b);
                    const std::size_t cx = std::size_t(4 * mx.cell[std::size_t(x)]);
                    const uint32_t xa = mx.w0[std::size_t(x)];
                    const uint32_t xb = mx.w1[std::size_t(x)];
                    const auto add = [&](uint32_t* d, uint32_t w) {
                        const uint32_t k = xa * w;
                        d[0] += b * k;
                        d[1] += g * k;
                        d[2] += r * k;
                        if (xb) {
                            const uint32_t k2 = xb * w;
                            d[4] += b * k2;
                            d[5] += g * k2;
                            d[6] += r * k2;
                        }
                    };
                    if (wa) {
                        add(&cur[cx], wa);
                        curDirty = true;
                    }
                    if (wb) {
                        add(&intoB[cx], wb);
                        dirtyB = true;
                    }
                }
            }
        }
    }
    while (oy < y1)
        finishRow();
}

template <Source S>
void scaleAll(const QImage& src, QImage& out, bool parallel) {
    const AxisMap mx = axisMap(src.width(), out.width());
    const AxisMap my = axisMap(src.height(), out.height());
    constexpr int kBand = 96;
    if (!parallel || out.height() <= kBand) {
        scaleRows<S>(src, out, mx, my, 0, out.height());
        return;
    }
    QList<int> bands;
    for (int y = 0; y < out.height(); y += kBand)
        bands.append(y);
    QtConcurrent::blockingMap(bands, [&](const int& top) {
        scaleRows<S>(src, out, mx, my, top, std::min(out.height(), top + kBand));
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
        src = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    if (src.format() == QImage::Format_RGB32 && src.size() == size)
        return src;
    // Averaging only shrinks; a page shown larger than it is rendered is flattened, then scaled.
    if (size.width() > src.width() || size.height() > src.height())
        return boxPageOnWhite(src, src.size(), parallel).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
