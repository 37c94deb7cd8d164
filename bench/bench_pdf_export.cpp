// The response export of a 20-page document with 15 items a page (two signatures among them), beside
// the floor of writing the same 20 pages again without items; and 31 pictures of 4000 by 3000 to PDF,
// beside the floor of decoding the same pictures. Peak memory is the growth of the process's high-water
// mark over the resident size before the work.
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/layout_box_edit_view_images.h"
#include "views/desktop_main/box/layout_box_response_export.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int kPages = 20;
constexpr int kItemsPerPage = 15;
constexpr int kPictures = 31;

// Adjacent raw strings join into one SVG text, a single filled path. responseItems() passes it as
// the value of the signature items, where the other types carry plain text or a flag.
const char* kSignature =
    R"s(<svg xmlns="http://www.w3.org/2000/svg" width="512" height="256" viewBox="0 0 512 256">)s"
    R"s(<path d="M20 200 C120 20 220 240 320 60 S460 200 490 40 L492 48 C470 210 330 80 322 70 C230 250 120 40 26 206 Z" fill="#102080"/></svg>)s";

// Looks for the line that starts with the field name and a colon, as in "VmRSS:   51200 kB". stol
// skips the blanks after the colon and stops at the unit, which gives 51200. A missing field, or a
// status file that does not open, gives -1.
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}
// malloc_trim gives free heap pages back to the system first. Otherwise memory freed by an earlier
// pass would still count as resident, and the work that reuses it would seem to need less.
long heldRssKb() {
    malloc_trim(0);
    return statusKb("VmRSS");
}
// Writing 5 to clear_refs sets VmHWM back to the current resident size, so the next reading does
// not show the peak of earlier work. The stream is flushed when it is destroyed, so the reset has
// happened by the time this returns.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// The fixture pages, and the floor: A4-like pages with a heading and a few lines of text each.
QByteArray writePages() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the coordinates below can be read
    // against the 595 by 842 page. Resolution, margins and size are set before the painter starts,
    // so that they hold from the first page on.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    for (int p = 0; p < kPages; ++p) {
        // The writer starts with a page already open. Calling newPage() for p = 0 too would leave
        // a blank page in front.
        if (p > 0)
            writer.newPage();
        painter.drawText(QPointF(40, 50), QStringLiteral("Home communication, page %1").arg(p + 1));
        for (int line = 0; line < 12; ++line)
            painter.drawText(QPointF(40, 90 + line * 55),
                             QStringLiteral("%1. Name, class and the answer below, with the date of the reply.").arg(line + 1));
        painter.drawRect(QRectF(30, 70, 535, 740));
    }
    // Ending the painter finishes the PDF in the buffer. Returning before that would hand out
    // bytes without the closing part of the file.
    painter.end();
    return bytes;
}

MovableBoxData item(const char* type, int page, int index, double px, double py, double w, double h,
                    nlohmann::ordered_json value, int parent = -1) {
    MovableBoxData d;
    d.type = QString::fromLatin1(type);
    d.pageindex = page;
    d.index = index;
    d.parentindex = parent;
    d.px = px;
    d.py = py;
    d.width = w;
    d.height = h;
    d.value = std::move(value);
    return d;
}

// Pages count from 1 here, while index runs on across pages from 0 to 299, so no two items share
// one.
QList<MovableBoxData> responseItems() {
    QList<MovableBoxData> items;
    int index = 0;
    for (int page = 1; page <= kPages; ++page) {
        for (int k = 0; k < kItemsPerPage; ++k) {
            const double py = 120 + k * 110;
            // Takes the last slot of pages 1 and 2, which would otherwise be a list item (14 % 5 =
            // 4). Both pages keep their 15 items.
            if (page <= 2 && k == 14) {
                items.append(item("signature", page, index++, 700, py, 400, 100, kSignature));
                continue;
            }
            switch (k % 5) {
            case 0:
                items.append(item("text", page, index++, 100, py, 500, 40, "홍길동 학생의 보호자입니다"));
                break;
            case 1:
                items.append(item("date", page, index++, 100, py, 400, 40, "2026-12-16"));
                break;
            case 2:
                // The checkbox slots are k = 2, 7 and 12, so each page has a ticked, an unticked
                // and a ticked box.
                items.append(item("checkbox", page, index++, 100, py, 30, 30, k % 2 == 0));
                break;
            case 3:
                items.append(item("format", page, index++, 100, py, 600, 40, "3학년 2반 14번 김하늘"));
                break;
            default:
                items.append(item("list", page, index++, 100, py, 400, 40, "참석합니다"));
                break;
            }
        }
    }
    return items;
}

// Benchmark functions receive nothing but their state, so the input travels through these globals.
// main() fills them before the run starts.
QByteArray g_document;
QList<MovableBoxData> g_items;
QString g_family;
QStringList g_pictures;
QString g_picturesPdf;
// Largest growth in MB over the passes. The library may call a benchmark several times while it
// settles the iteration count, so the maximum is kept outside the function.
double g_exportPeakMb = 0;
double g_picturesPeakMb = 0;
double g_decodePeakMb = 0;

void BM_Floor(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(writePages().size());
}

void BM_Export(benchmark::State& state) {
    for (auto _ : state) {
        // The order matters: trim and take the baseline, reset the peak, do the work, then read
        // the peak. With 102400 kB before and a peak of 153600 kB the growth is 50 MB.
        const long before = heldRssKb();
        resetPeak();
        const BoxPdfOverlay out = drawBoxItemsOnPdf(g_document, g_items, g_family);
        g_exportPeakMb = std::max(g_exportPeakMb, double(statusKb("VmHWM") - before) / 1024.0);
        if (!out.error.isEmpty())
            state.SkipWithError(out.error.toStdString().c_str());
        benchmark::DoNotOptimize(out.bytes.size());
    }
}

void BM_PicturesDecodeFloor(benchmark::State& state) {
    for (auto _ : state) {
        const long before = heldRssKb();
        resetPeak();
        // Pictures are decoded one by one and each is freed before the next, so the peak reflects
        // about one picture: 4000 x 3000 at 4 bytes a pixel is 48,000,000 bytes. as_const keeps
        // the loop from detaching the shared list.
        for (const QString& path : std::as_const(g_pictures)) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            benchmark::DoNotOptimize(reader.read().width());
        }
        g_decodePeakMb = std::max(g_decodePeakMb, double(statusKb("VmHWM") - before) / 1024.0);
    }
}

void BM_PicturesToPdf(benchmark::State& state) {
    for (auto _ : state) {
        const long before = heldRssKb();
        resetPeak();
        // Writes to the path whose file size main() prints after the run. An empty string means
        // success.
        const QString error = writePdfFromImages(g_pictures, g_picturesPdf);
        g_picturesPeakMb = std::max(g_picturesPeakMb, double(statusKb("VmHWM") - before) / 1024.0);
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
    }
}

} // namespace

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->MinTime(2);
// One pass already covers 31 large pictures, so both picture benchmarks run a fixed single
// iteration instead of a minimum time.
BENCHMARK(BM_PicturesDecodeFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PicturesToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    // The platform plugin is chosen when the application object is built, so this must come first.
    // A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Holds the pictures and the PDF and deletes them when main() returns, so it must live until
    // the closing report has read the PDF's size.
    QTemporaryDir work;

    QFile font(box_pdf_files::exportFontPath());
    if (!font.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "export font missing: %s\n", qPrintable(font.fileName()));
        return 1;
    }
    // A font that fails to load gives the id -1, which has no families, so the check below covers
    // that case too.
    const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(font.readAll()));
    if (families.isEmpty())
        return 1;
    g_family = families.first();
    g_document = writePages();
    g_items = responseItems();

    // One photo-like picture (a gradient with detail, so it does not compress to nothing), 31 copies.
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb((x * 255) / 4000, (y * 255) / 3000, ((x ^ y) * 7) & 0xFF);
    }
    const QString first = work.filePath(QStringLiteral("picture-0.jpg"));
    picture.save(first, "JPEG", 90);
    // Frees the 48 MB of pixels before the benchmarks take their memory baselines.
    picture = QImage();
    g_pictures << first;
    for (int i = 1; i < kPictures; ++i) {
        const QString copy = work.filePath(QStringLiteral("picture-%1.jpg").arg(i));
        QFile::copy(first, copy);
        g_pictures << copy;
    }
    g_picturesPdf = work.filePath(QStringLiteral("pictures.pdf"));

    // The goal list holds the export alone. The picture figures are printed as information without
    // a limit.
    return vopa_bench::runWithGoals(
        argc, argv, {{"export of 20 pages vs writing them", "BM_Export", "BM_Floor", 3.0}},
        [](const vopa_bench::GoalReporter& reporter) {
            std::printf("info | export peak memory growth | %.1f MB\n", g_exportPeakMb);
            const auto pictures = reporter.times("BM_PicturesToPdf");
            const auto decode = reporter.times("BM_PicturesDecodeFloor");
            std::printf("info | 31 pictures of 4000x3000 to PDF | %.0f ms | decode floor %.0f ms | %.2fx\n",
                        pictures.wallMs, decode.wallMs, decode.wallMs > 0 ? pictures.wallMs / decode.wallMs : 0);
            std::printf("info | 31 pictures peak memory growth | %.1f MB | decode floor %.1f MB\n", g_picturesPeakMb,
                        g_decodePeakMb);
            std::printf("info | pictures PDF size | %.1f MB\n", double(QFileInfo(g_picturesPdf).size()) / 1048576.0);
        });
}
