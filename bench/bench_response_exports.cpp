// The check screen's exports. A zip of 40 responses over a 5-page document through the screen's own
// export, beside the floor of the same 40 PDFs from the bare overlay export plus a bare libzip pack
// of them from memory (goal: within 1.3 times); and 2,000 responses × 40 columns to a workbook, beside
// the floor of bare libxlsxwriter writes of the same cells with the same two formats (goal: within
// 1.5 times). Peak memory is the growth of the process's high-water mark over the resident size
// before the work.
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_file_host.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/box_response_exports.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_response_check_view_state.h"
#include "views/desktop_main/box/layout_box_response_export.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

// These give 50 items per response and so 2,000 drawn items over the 40 responses of the zip case;
// the workbook case has 80,000 answers.
constexpr int kPages = 5;
constexpr int kItemsPerPage = 10;
constexpr int kResponses = 40;
constexpr int kRows = 2000;
constexpr int kColumns = 40;

// malloc_trim hands freed heap pages back to the kernel first, so memory left over from an earlier
// iteration does not raise the baseline and hide part of the next growth.
long heldRssKb() {
    malloc_trim(0);
    return vopa_bench::statusKb("VmRSS");
}
// Writing 5 to clear_refs sets the kernel's VmHWM back to the present resident size. Without it
// the mark would still hold the highest peak of any earlier benchmark. If the file can't be
// opened, the old mark stays in force.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
// Takes the value heldRssKb() gave before the work, in KB. The order is heldRssKb(), resetPeak(),
// the work, then this. A baseline of 102,400 and a peak of 153,600 give 50.0 MB.
double peakGrowthMb(long before) { return double(vopa_bench::statusKb("VmHWM") - before) / 1024.0; }

// Takes the place of the save dialog. askSavePath never suspends and answers with target, so an
// export can run to its end with no user; target must be set before the export starts.
struct AnsweringHost : VopaFileHost {
    QString target;
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString, QString) override {
        const QString t = target;
        co_return t;
    }
    bool openFile(const QString&) override { return true; }
    bool revealFile(const QString&) override { return true; }
    bool shareFile(const QString&, const QString&, const QString&, const QString&) override { return true; }
};

QByteArray writePages() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so with zero margins the text positions
    // below are points from the page's top left corner.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    for (int p = 0; p < kPages; ++p) {
        // QPdfWriter opens its first page by itself when the painter begins. Calling newPage for p
        // = 0 as well would leave a blank first page and make six.
        if (p > 0)
            writer.newPage();
        painter.drawText(QPointF(40, 50), QStringLiteral("Home communication, page %1").arg(p + 1));
        // The lines run from y = 90 to 90 + 11 * 55 = 695, inside the page height of 842.
        for (int line = 0; line < 12; ++line)
            painter.drawText(QPointF(40, 90 + line * 55), QStringLiteral("%1. Name, class and the answer.").arg(line + 1));
    }
    // Ending the painter finishes the PDF, so its closing part is in bytes before they are
    // returned.
    painter.end();
    return bytes;
}

// Picked by position modulo 5, so each page of ten items holds every type twice and the 40
// workbook columns hold every type eight times.
const char* kTypes[] = {"text", "date", "checkbox", "format", "list"};

Json contents() {
    Json list = Json::array();
    int index = 0;
    for (int page = 1; page <= kPages; ++page)
        for (int k = 0; k < kItemsPerPage; ++k) {
            MovableBoxData d;
            d.type = QString::fromLatin1(kTypes[k % 5]);
            d.pageindex = page;
            // The index runs on across pages from 0 to 49 and does not restart. It is raised
            // before the name is made, so the item with index 0 is named with 1.
            d.index = index++;
            d.px = 100;
            d.py = 120 + k * 110;
            d.width = d.type == u"checkbox" ? 30 : 500;
            d.height = d.type == u"checkbox" ? 30 : 40;
            d.name = QStringLiteral("항목%1").arg(index);
            list.push_back(d.toJson());
        }
    return list;
}

// Answers by the item's type: a fixed date, a checkbox ticked for even who, otherwise a text that
// carries who. The answer copies the item's pageindex, index and parentindex, which tie it to that
// item. The item must have all of these keys, because reading a missing key from a const json
// value is undefined.
Json answerOf(const Json& item, int who) {
    const std::string type = item["type"].get<std::string>();
    Json value;
    if (type == "date")
        value = "2026-12-16";
    else if (type == "checkbox")
        value = who % 2 == 0;
    else
        value = QStringLiteral("홍길동%1 학생의 보호자입니다").arg(who).toStdString();
    return Json{{"pageindex", item["pageindex"]}, {"index", item["index"]}, {"parentindex", item["parentindex"]},
                {"value", value}};
}

// Builds a box in memory in which every response answers every item. The position i of the
// response is also passed as who, so responses 0, 2, 4 and so on have their checkboxes ticked and
// the texts differ from one response to the next.
BoxMainPtr makeBox(const Json& items, int responses) {
    auto box = std::make_shared<BoxMain>(BoxMain::reset(QStringLiteral("1992"), QStringLiteral("30800")));
    box->boxcode = QStringLiteral("33899");
    box->title = QStringLiteral("가정통신문");
    *box->contents = items;
    for (int i = 0; i < responses; ++i) {
        auto r = std::make_shared<BoxUserResponse>(BoxUserResponse::reset(
            QStringLiteral("r%1").arg(i), QStringLiteral("1992"), QStringLiteral("30800"),
            QString::number(30810 + i), box->boxcode));
        r->status = QStringLiteral("DONE");
        Json entries = Json::array();
        for (const Json& item : items)
            entries.push_back(answerOf(item, i));
        *r->response = std::move(entries);
        box->responseList << r;
    }
    return box;
}

// main fills these before the benchmarks run. g_work and g_context point at locals of main, so
// they are valid only while main is running.
QTemporaryDir* g_work = nullptr;
QByteArray g_document;
QString g_documentPath;
QString g_family;
BoxMainPtr g_zipBox;
BoxMainPtr g_sheetBox;
AnsweringHost g_host;
QWidget* g_context = nullptr;
// Highest growth over all iterations and repetitions. Nothing resets them between repetitions, and
// main prints them after the runs.
double g_zipPeakMb = 0, g_zipFloorPeakMb = 0, g_sheetPeakMb = 0, g_sheetFloorPeakMb = 0;

// The items of each response as the screen's store holds them when it draws that response.
QList<QList<MovableBoxData>> drawnItems() {
    QList<QList<MovableBoxData>> all;
    for (const BoxUserResponsePtr& r : std::as_const(g_zipBox->responseList)) {
        // Each response is filled into its own copy of the contents, so the answers of one do not
        // carry over into the next and the box keeps its blank items.
        Json filled = *g_zipBox->contents;
        responseCheckFill(filled, *r->response);
        QList<MovableBoxData> items;
        for (const Json& m : filled)
            items << *MovableBoxData::fromJson(m);
        all << items;
    }
    return all;
}

void BM_ZipFloor(benchmark::State& state) {
    // Filling in the answers is done before the loop, so the floor times only drawing and packing.
    const QList<QList<MovableBoxData>> items = drawnItems();
    const QByteArray zipPath = QFile::encodeName(g_work->filePath(QStringLiteral("floor.zip")));
    for (auto _ : state) {
        const long before = heldRssKb();
        resetPeak();
        // The zip sources below only point into these arrays. With a last argument of 0 libzip
        // neither copies nor frees the bytes, and it reads them in zip_close, so the list must
        // live until then.
        QList<QByteArray> pdfs;
        for (const QList<MovableBoxData>& list : items)
            pdfs << drawBoxItemsOnPdf(g_document, list, g_family, 20).bytes;
        int code = 0;
        // ZIP_TRUNCATE starts from an empty archive. The file of the previous iteration is still
        // there, and adding 0.pdf to it again without an overwrite flag would fail.
        zip_t* z = zip_open(zipPath.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        for (qsizetype i = 0; i < pdfs.size(); ++i) {
            zip_source_t* s = zip_source_buffer(z, pdfs[i].constData(), zip_uint64_t(pdfs[i].size()), 0);
            const zip_int64_t at = zip_file_add(z, QByteArray::number(i).append(".pdf").constData(), s, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_DEFLATE, 0);
        }
        // libzip compresses and writes here, not when the entries are added, so this call has to
        // stay inside the timed part and before the peak is read.
        zip_close(z);
        g_zipFloorPeakMb = std::max(g_zipFloorPeakMb, peakGrowthMb(before));
    }
}

void BM_ZipExport(benchmark::State& state) {
    LayoutBoxResponseCheckViewState::Inputs in;
    in.box = g_zipBox;
    in.subWindow = false;
    ResponseCheckStores stores;
    stores.VOPA_INTERFACE = &VOPA_INTERFACE_INSTANCE;
    stores.BOX_INTERFACE = &BOX_INTERFACE_INSTANCE;
    stores.BOX_PAINTER = &BOX_PAINTING_PROVIDER::instance();
    // One view state serves all iterations. Its setup is left out of the timing, and it is given
    // by hand what the export works with: the stores, the three tab labels with a controller for 3
    // tabs, and the document's path on disk.
    auto* s = new LayoutBoxResponseCheckViewState(in, g_context, stores);
    s->contentTabLabels = {QStringLiteral("응답 목록"), QStringLiteral("데이터 시트"), QStringLiteral("    . . .    ")};
    s->_contentTabController = new VopaTabController(3, s);
    ZorvFileData file;
    file.cachedFile.path = g_documentPath;
    s->documentFile = file;
    BOX_INTERFACE_INSTANCE.setDocument(g_zipBox, false, false);
    // This is the path g_host returns from askSavePath; main has installed g_host by then. Every
    // iteration saves to the same file.
    g_host.target = g_work->filePath(QStringLiteral("saved.zip"));
    for (auto _ : state) {
        const long before = heldRssKb();
        resetPeak();
        // The export is a coroutine. waitFor keeps the event loop turning until it is done, so the
        // iteration measures the whole export and not just its start.
        const std::optional<QString> saved = QCoro::waitFor(s->exportSelectedBoxToZip(g_zipBox->responseList));
        g_zipPeakMb = std::max(g_zipPeakMb, peakGrowthMb(before));
        if (!saved)
            state.SkipWithError("the zip export failed");
    }
    delete s;
}

void BM_WorkbookFloor(benchmark::State& state) {
    // The same cells as UTF-8, ready to write.
    const box_response_exports::ResponseWorkbook sheet = box_response_exports::responseWorkbook(*g_sheetBox);
    // Row 0 is the header and the answers start at row 1. All of it is converted before the loop,
    // so the floor pays for writing only.
    QList<QList<QByteArray>> cells;
    QList<QByteArray> headers;
    for (const QString& h : sheet.headers)
        headers << h.toUtf8();
    cells << headers;
    for (const QList<QByteArray>& row : sheet.rows)
        cells << QList<QByteArray>(row.begin(), row.end());
    const QByteArray path = QFile::encodeName(g_work->filePath(QStringLiteral("floor.xlsx")));
    for (auto _ : state) {
        const long before = heldRssKb();
        resetPeak();
        lxw_workbook* book = workbook_new(path.constData());
        // From here on sheet means the libxlsxwriter worksheet and hides the ResponseWorkbook of
        // the same name, whose contents are already in cells.
        lxw_worksheet* sheet = workbook_add_worksheet(book, "DATA");
        // The same two styles as the export's.
        lxw_format* head = workbook_add_format(book);
        format_set_bold(head);
        format_set_font_color(head, LXW_COLOR_WHITE);
        format_set_pattern(head, LXW_PATTERN_SOLID);
        format_set_bg_color(head, 0x505050);
        // Horizontal and vertical alignment are kept apart in the format, so the second call adds
        // to the first and does not replace it.
        format_set_align(head, LXW_ALIGN_CENTER);
        format_set_align(head, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(head, LXW_BORDER_THIN);
        format_set_border_color(head, 0xBABABA);
        lxw_format* cell = workbook_add_format(book);
        format_set_font_color(cell, LXW_COLOR_BLACK);
        format_set_pattern(cell, LXW_PATTERN_SOLID);
        format_set_bg_color(cell, 0xF44336);
        format_set_align(cell, LXW_ALIGN_LEFT);
        format_set_align(cell, LXW_ALIGN_VERTICAL_TOP);
        format_set_text_wrap(cell);
        format_set_border(cell, LXW_BORDER_THIN);
        format_set_border_color(cell, 0xBABABA);
        for (qsizetype r = 0; r < cells.size(); ++r)
            for (qsizetype c = 0; c < cells[r].size(); ++c)
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cells[r][c].constData(), r == 0 ? head : cell);
        // Both column bounds are zero-based and inclusive, so this covers columns 0 to 39.
        worksheet_set_column(sheet, 0, kColumns - 1, 100, nullptr);
        worksheet_activate(sheet);
        // Closing puts the file together, writes it and frees the workbook with its sheets and
        // formats. That is why both formats are made anew in each iteration, and why the peak is
        // read only afterwards.
        workbook_close(book);
        g_sheetFloorPeakMb = std::max(g_sheetFloorPeakMb, peakGrowthMb(before));
    }
}

void BM_Workbook(benchmark::State& state) {
    const QString path = g_work->filePath(QStringLiteral("export.xlsx"));
    for (auto _ : state) {
        const long before = heldRssKb();
        resetPeak();
        // A value here is the failure message and an empty optional means success, the reverse of
        // the zip export, where an empty optional is the failure.
        if (const std::optional<QString> failure = box_response_exports::writeResponseWorkbook(path, *g_sheetBox))
            state.SkipWithError(failure->toStdString().c_str());
        g_sheetPeakMb = std::max(g_sheetPeakMb, peakGrowthMb(before));
    }
}

// The cells alone, to tell reading the answers from writing the file.
void BM_WorkbookCells(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(box_response_exports::responseWorkbook(*g_sheetBox).rows.size());
}

} // namespace

BENCHMARK(BM_WorkbookCells)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_ZipFloor)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZipExport)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WorkbookFloor)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Workbook)->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so this must come first. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    g_work = &work;
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
    QString error;
    // Both zip benchmarks need this font family or the drawing it serves, so a missing font ends
    // the program with 1 before anything is measured.
    const std::optional<QString> family = boxPdfExportFontFamily(&error);
    if (!family) {
        std::fprintf(stderr, "export font missing: %s\n", qPrintable(error));
        return 1;
    }
    g_family = *family;
    // The floor draws on these bytes from memory while the export is given the path of the same
    // bytes on disk, so both work on the same document.
    g_document = writePages();
    g_documentPath = work.filePath(QStringLiteral("document.pdf"));
    box_pdf_files::writeWholeFile(g_documentPath, g_document);
    g_zipBox = makeBox(contents(), kResponses);
    Json columns = Json::array();
    for (int c = 0; c < kColumns; ++c) {
        MovableBoxData d;
        d.type = QString::fromLatin1(kTypes[c % 5]);
        // Ten columns to a page: columns 0 to 9 are on page 1 and 30 to 39 on page 4. Position and
        // size are left alone, as this box is only written to workbooks and not drawn.
        d.pageindex = 1 + c / 10;
        d.index = c;
        d.name = QStringLiteral("열%1").arg(c);
        columns.push_back(d.toJson());
    }
    g_sheetBox = makeBox(columns, kRows);
    // Must be in place before the zip export runs, since the export's save path comes from it. It
    // is taken out again once the runs are over.
    VopaFileHost::install(&g_host);
    QWidget context;
    context.resize(1280, 800);
    context.show();
    g_context = &context;
    const int rc = vopa_bench::runWithGoals(
        argc, argv,
        {{"zip of 40 responses (5 pages) vs bare PDFs + bare zip", "BM_ZipExport", "BM_ZipFloor", 1.3},
         {"workbook 2000 x 40 vs bare libxlsxwriter", "BM_Workbook", "BM_WorkbookFloor", 1.5}},
        [](const vopa_bench::GoalReporter&) {
            std::printf("memory | zip export peak growth %.1f MB, floor %.1f MB | workbook %.1f MB, floor %.1f MB\n",
                        g_zipPeakMb, g_zipFloorPeakMb, g_sheetPeakMb, g_sheetFloorPeakMb);
        });
    VopaFileHost::install(nullptr);
    return rc;
}
