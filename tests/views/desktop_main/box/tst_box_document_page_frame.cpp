/*
 * Checks the box page pane at two levels: rules of the state object alone, with values set by
 * hand, and the widget laid out in a host window over a PDF generated in memory. Each test builds
 * its own state over stores that live for that one run, gives it a document, then starts a page
 * change. Page changes are coroutines that are not awaited, so a test waits for the number, the
 * picture or the item layer to arrive before it compares. The last test needs no document and
 * compares two ways of painting the same page, pixel by pixel.
 */
#include "support/vopa_test.h"

#include "lib_data/file_url.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/box_inputtem_movable.h"
#include "views/desktop_main/box/box_page_image.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <cmath>

// The page frame's geometry, page changes, menus, work-space flag, labels and sketches, as rules over
// the state, and the pane over a Korean PDF of three pages with items.
namespace {

using Json = nlohmann::ordered_json;
using View = BoxPageFrameView;


// Paints as the frame does: in device pixels, the ground around an opaque page, then the page. The
// device's scale is the picture's rendered into, which the widget's own ratio does not follow here.
class OpaquePageWidget : public QWidget {
public:
    // The page picture, painted one picture pixel to one device pixel.
    QImage page;
    // The page's top left corner in device pixels, not widget units; it may be negative, which
    // puts part of the page outside the widget.
    QPoint at;
    // Passed on to the drawing function: false asks for the painter route, true allows the rows to
    // be written straight into the target.
    bool direct = true;
    // What the last paint reported: true when the straight route was taken. It is written in
    // paintEvent(), so it keeps its old value if no paint happens.
    bool straight = false;

protected:
    // Undoes the device scale first, so that one painter unit is one device pixel and the page is
    // not resampled. At a scale of 2 a 600 × 500 widget gives an area of 1200 × 1000, plus the
    // spare row and column.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const qreal dpr = p.deviceTransform().m11();
        p.scale(1 / dpr, 1 / dpr);
        // The size is rounded to whole pixels; the extra pixel each way keeps the last row and
        // column covered when a scaled size is rounded down.
        const QRect area(QPoint(0, 0), (QSizeF(size()) * dpr).toSize() + QSize(1, 1));
        // The page's rectangle is cut out of the ground, so no pixel belongs to both and the
        // result does not depend on which is painted first.
        const QRegion ground = QRegion(area).subtracted(QRect(at, page.size()));
        straight = boxDrawOpaquePage(p, ground, QColor(0xE9, 0xEB, 0xEE), page, at, direct);
    }
};

// Pixels no two neighbours share, so a row or column off by one shows.
QImage patterned(QSize size, QImage::Format format, quint32 seed) {
    // The rows are written as 32-bit words, so the format must have four bytes a pixel. The
    // callers pass RGB32, ARGB32 and ARGB32_Premultiplied.
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // The product wraps in unsigned arithmetic and its low 24 bits become the colour. With
        // seed 17, pixel (0, 0) is 0xFF000011 and pixel (1, 0) is 0xFF3779C2. Alpha is full, so a
        // pixel has the same value in straight and premultiplied formats. Another seed gives
        // another picture, which keeps page and target apart.
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xFF000000u | ((quint32(x) * 2654435761u + quint32(y) * 40503u + seed) & 0xFFFFFFu);
    }
    return image;
}

// A data column's value inside an expression.
#define FETCH(Type, name) (*static_cast<Type*>(QTest::qData(#name, ::qMetaTypeId<Type>())))

// Pages of A4 (595 × 842 points), each with a Korean heading and ruled lines.
QByteArray koreanPdf(int pages) {
    // The writer fills this array through the buffer, so the PDF never touches the disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Page size, margins and resolution are set before the painter starts, so that they hold for
    // the first page as well.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots an inch one unit is one point. The page is then 595 units wide, and the heading's
    // box from 40 to 555 leaves 40 on both sides.
    writer.setResolution(72);
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer starts with a page of its own; a new page before the first heading would
        // leave a blank one in front and shift the page numbers.
        if (i > 0)
            writer.newPage();
        QFont f(QStringLiteral("NanumGothic"));
        f.setPixelSize(28);
        p.setFont(f);
        p.drawText(QRectF(40, 40, 515, 40), Qt::AlignLeft, QStringLiteral("현장체험학습 참가 신청서 (%1쪽)").arg(i + 1));
        f.setPixelSize(14);
        p.setFont(f);
        // Seventeen lines, from y = 120 to y = 760, each with its text 8 points above. The number
        // in the text is y / 40 and so runs from 3 to 19 on each page.
        for (int y = 120; y < 800; y += 40) {
            p.drawLine(40, y, 555, y);
            p.drawText(QPointF(44, y - 8), QStringLiteral("학생 이름 · 학년 · 반 · 보호자 서명 %1").arg(y / 40));
        }
    }
    // Ending the painter writes the closing part of the PDF; the bytes are not a complete document
    // before this.
    p.end();
    return bytes;
}

// An item as JSON, made by filling the real data type and converting it, so the tests do not spell
// out its keys. A parent of -1 makes a top-level item; another value is the index of the item it
// lies in. Index and page are independent, index from 0 and page from 1, and the name shows index
// + 1.
Json item(int index, int page, int parent, double x, double y, const char* type = "text") {
    MovableBoxData b;
    b.index = index;
    b.pageindex = page;
    b.parentindex = parent;
    b.px = x;
    b.py = y;
    b.width = 360;
    b.height = 90;
    b.type = QString::fromLatin1(type);
    b.name = QStringLiteral("항목 %1").arg(index + 1);
    return b.toJson();
}

// The page is taken as JSON, not as an int, so that a test can give it as a number or as text: 1
// and "2" both occur.
Json sketch(const char* user, Json page, const char* file) {
    return Json{{"usercode", user}, {"sketch_information", {{"pageindex", page}, {"filename", file}}}};
}

// A state whose page 2 takes its time to load, so that a later page change finishes first.
class SlowPageState : public BoxDocumentPageFrameState {
public:
    using BoxDocumentPageFrameState::BoxDocumentPageFrameState;

protected:
    // Holds back page 2 alone. The 200 ms are waited on the event loop without blocking it, so a
    // request for another page made meanwhile runs to its end first.
    QCoro::Task<std::optional<BoxPdfPage>> loadPage(int pageNumber) override {
        // The state can be destroyed during the wait. The guard turns null then, and the coroutine
        // must leave without touching the object, since the base call below needs it.
        QPointer<SlowPageState> self(this);
        if (pageNumber == 2) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(200);
            co_await timer;
            if (!self)
                co_return std::nullopt;
        }
        co_return co_await BoxDocumentPageFrameState::loadPage(pageNumber);
    }
};

// Hands the task over without waiting for it. Nothing tells the caller when the page change is
// done, so a test has to wait for a visible effect of it.
void detach(QCoro::Task<void> task) { vopaSignalDetach(std::move(task), "test", zorvDebugPrint); }

// Keeps the order of the entries, so comparing the result with a list checks the order of the menu
// as well as its content.
QStringList titles(const QList<ZorvPopupMenuItem>& items) {
    QStringList out;
    for (const ZorvPopupMenuItem& i : items)
        out << i.title;
    return out;
}

// Runs the first entry with this title, as a click on it would. A missing title records a failure
// but leaves just this function: the calling test goes on, so later checks can fail as a
// consequence.
void tap(const QList<ZorvPopupMenuItem>& items, const QString& title) {
    for (const ZorvPopupMenuItem& i : items)
        if (i.title == title) {
            i.onTap();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no entry ") + title));
}

} // namespace

// The store pointers are null until init() and are made anew for every test and data row. States
// are locals of the test functions, so they are gone before cleanup() deletes the stores they
// point to.
class TestBoxDocumentPageFrame : public QObject {
    Q_OBJECT

    BOX_INTERFACE_PROVIDER* store = nullptr;
    KEY_INTERFACE_PROVIDER* keys = nullptr;
    ADMIN_CENTRAL_PROVIDER* admin = nullptr;
    // Three pages, made once in initTestCase() and only read after that; openPdf() gives each
    // document its own buffer over them.
    QByteArray pdfBytes;
    // A single page, for the wrap-around rows in which next and previous lead back to the same
    // page.
    QByteArray onePageBytes;

    // Takes the pointers as they are at the call, so it has to be called within a test, after
    // init().
    BoxDocumentPageFrameState::Stores stores() const { return {store, keys, admin, nullptr}; }

    // The buffer is a child of the document because the document reads from it after this function
    // has returned; a local buffer would be gone by then.
    std::unique_ptr<QPdfDocument> openPdf(const QByteArray& bytes) {
        auto doc = std::make_unique<QPdfDocument>();
        auto* buffer = new QBuffer(doc.get());
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        doc->load(buffer);
        // Loading may go on after load() returns. The wait ends with any status other than
        // Loading, so an error ends it too and shows up later as a page that never comes.
        vopa_test::waitUntil([&] { return doc->status() != QPdfDocument::Status::Loading; });
        return doc;
    }

    // The pane alone in `host`, at `size`, shown.
    static BoxDocumentPageFrame* paneIn(QWidget& host, BoxDocumentPageFrameState& s, QSize size) {
        // No margins: the frame fills the host, so the host's size is the area the geometry is
        // computed from, and points in the host and in the frame are the same.
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* frame = new BoxDocumentPageFrame(s, &host);
        column->addWidget(frame);
        host.resize(size);
        host.show();
        return frame;
    }

    // The pane at 1000 x 800 over `doc`, its first page in; null when it does not come.
    static BoxDocumentPageFrame* firstPageIn(QWidget& host, BoxDocumentPageFrameState& s, QPdfDocument& doc) {
        // The pane is laid out before the document is set, so the first page change already finds
        // the area's size.
        auto* frame = paneIn(host, s, QSize(1000, 800));
        s.setDocument(&doc);
        detach(s.showFirstPage());
        // The outcome comes back as a pointer because the QTRY macros return without a value,
        // which a function with a result cannot do. Callers must check it before use.
        return QTest::qWaitFor([&] { return !frame->pageImage().isNull(); }, 30000) ? frame : nullptr;
    }

private slots:
    // Runs once before all tests. What it sets is not changed by them, unlike the stores, which
    // init() replaces.
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        pdfBytes = koreanPdf(3);
        onePageBytes = koreanPdf(1);
    }

    // Runs before every test function and again for every row of its data, so no row sees the
    // selection, modes or undo steps of the one before.
    void init() {
        store = new BOX_INTERFACE_PROVIDER(this);
        keys = new KEY_INTERFACE_PROVIDER(this);
        admin = new ADMIN_CENTRAL_PROVIDER(this);
        // The flag is global and changes the page label, so it is reset both here and in
        // cleanup(): a failed check leaves a test early, before it could reset the flag itself.
        DEBUGFLAG = false;
    }

    // The menu is closed first, while the stores its entries act on still exist. A test that fails
    // with the menu open leaves it to this call.
    void cleanup() {
        vopaContextMenu().close();
        delete store;
        delete keys;
        delete admin;
        DEBUGFLAG = false;
    }

    // The page keeps its ratio and fills the area in one direction. In 1000 × 800 the width is 800
    // × 595 / 842 = 565.32, and the 434.68 left over are halved into an offset of 217.34. In 600 ×
    // 1000 the height is 600 × 842 / 595 = 849.08, which leaves 75.46 above.
    void geometry_data() {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QString>("help");
        // Wider than the page: the whole height, centred sideways.
        QTest::newRow("1000x800") << QSizeF(1000, 800) << QSizeF(595, 842) << 565.32 << 800.0 << QPointF(217.34, 0)
                                  << QStringLiteral("pdfSize:[595.00,842.00] [565.32,800.00]");
        // Narrower than the page: the whole width, centred upright.
        QTest::newRow("600x1000") << QSizeF(600, 1000) << QSizeF(595, 842) << 600.0 << 849.08 << QPointF(0, 75.46)
                                  << QStringLiteral("pdfSize:[595.00,842.00] [600.00,849.08]");
        // Here 600 × 595.28 / 841.89 gives 424.25, and half of the rest of 1000 is 287.88. The
        // fractional page size shows that points are not rounded to whole numbers first.
        QTest::newRow("1000x600 A4") << QSizeF(1000, 600) << QSizeF(595.28, 841.89) << 424.25 << 600.0
                                     << QPointF(287.88, 0) << QStringLiteral("pdfSize:[595.28,841.89] [424.25,600.00]");
        // Ratios of no use keep the geometry of the 800 × 800 area before.
        QTest::newRow("NaN page") << QSizeF(1000, 600) << QSizeF(0, 0) << 560.0 << 800.0 << QPointF(120, 0)
                                  << QStringLiteral("pdfSize:[0.00,0.00] [560.00,800.00]");
        // 595 / 0 is infinite, while 0 / 0 in the row above is not a number; both have to be
        // caught. The expected 120 is what 560 × 800 leaves on each side of an 800 × 800 area:
        // (800 − 560) / 2.
        QTest::newRow("page of no height") << QSizeF(1000, 600) << QSizeF(595, 0) << 560.0 << 800.0
                                           << QPointF(120, 0) << QStringLiteral("pdfSize:[595.00,0.00] [560.00,800.00]");
        // Now the area's own ratio, 1000 / 0, is unusable. The text still names the page's size
        // next to the geometry that was kept.
        QTest::newRow("area of no height") << QSizeF(1000, 0) << QSizeF(595, 842) << 560.0 << 800.0
                                           << QPointF(120, 0) << QStringLiteral("pdfSize:[595.00,842.00] [560.00,800.00]");
    }
    void geometry() {
        QFETCH(QSizeF, area);
        QFETCH(QSizeF, page);
        BoxDocumentPageFrameState s(View::editor, stores());
        // A first pass with usable sizes gives 560 × 800, so that the rows with a useless ratio
        // have a geometry to fall back on. The row's own page and area follow and replace it where
        // they can.
        s.current_page = BoxPdfPage{1, QSizeF(560, 800)};
        s.setPageSizeDat(QSizeF(800, 800));
        s.current_page = BoxPdfPage{1, page};
        s.setPageSizeDat(area);
        // Both sides are compared at two decimals, since the table gives rounded values.
        QCOMPARE(std::round(s.pageWidth * 100) / 100, FETCH(double, width));
        QCOMPARE(std::round(s.pageHeight * 100) / 100, FETCH(double, height));
        QFETCH(QPointF, offset);
        QCOMPARE(std::round(s.pdfOffset.x() * 100) / 100, offset.x());
        QCOMPARE(std::round(s.pdfOffset.y() * 100) / 100, offset.y());
        // Item coordinates count in a page 1280 units wide, whatever the PDF's size. At a drawn
        // width of 565.32 one unit is about 0.44 pixels.
        QCOMPARE(s.scaleRatio, s.pageWidth / 1280);
        QCOMPARE(s.helpString, FETCH(QString, help));
        QVERIFY(std::isfinite(s.pageWidth) && std::isfinite(s.pageHeight));
        // A page point at x = 1280 lies on the drawn page's right edge.
        QCOMPARE(1280 * s.scaleRatio + s.pdfOffset.x(), s.pdfOffset.x() + s.pageWidth);
        // The render size never takes an infinite or empty height.
        const QSize r = s.renderSize(*s.current_page);
        // An empty size is accepted for a page that cannot be rendered. A usable page is 2048
        // pixels wide, with the height from its ratio: 595 × 842 gives 2898.
        QVERIFY(r.isEmpty() || (r.width() == 2048 && r.height() > 0 && r.height() < 100000));
    }

    // The frame is built again and again, but the geometry is to be computed only when the area
    // has changed. The first size is the outer constraints, which go into the text; the second is
    // the area used for the page.
    void buildWithoutSizeChange() {
        BoxDocumentPageFrameState s(View::editor, stores());
        s.current_page = BoxPdfPage{1, QSizeF(595, 842)};
        s.buildMainContextFrame(QSizeF(1280, 960), QSizeF(1000, 800));
        QCOMPARE(s.helpString, QStringLiteral("pdfSize:[595.00,842.00] [565.32,800.00]"));
        QCOMPARE(s.lastFrameWidth, 1000.0);
        // Another page size, the same area: the geometry stays and the text names the outer constraints.
        s.current_page = BoxPdfPage{2, QSizeF(842, 595)};
        s.buildMainContextFrame(QSizeF(1280, 960), QSizeF(1000, 800));
        // Computed again, a page of 842 × 595 would be 1000 wide and 706.65 high in this area. The
        // old 565.32 proves that the second build left the geometry alone.
        QCOMPARE(std::round(s.pageWidth * 100) / 100, 565.32);
        QCOMPARE(s.helpString, QStringLiteral("BoxConstraints(w=1280.0, h=960.0)"));
        QCOMPARE(*s.viewConstraints, QSizeF(1000, 800));
        // No page: nothing computed, whatever the size.
        BoxDocumentPageFrameState none(View::editor, stores());
        none.buildMainContextFrame(QSizeF(1280, 960), QSizeF(700, 500));
        QCOMPARE(none.pageWidth, 0.0);
        // -1 is the width before any computation. It has to stay, so that the first build with a
        // page counts as a change of size.
        QCOMPARE(none.lastFrameWidth, -1.0);
    }

    // Pages count from 1 and form a ring: after the last comes the first, and before the first
    // comes the last.
    void wrapAround_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("shown");
        QTest::newRow("last, next") << 3 << 3 << true << 1;
        QTest::newRow("first, previous") << 3 << 1 << false << 3;
        QTest::newRow("middle, next") << 3 << 2 << true << 3;
        QTest::newRow("one page, next") << 1 << 1 << true << 1;
        QTest::newRow("one page, previous") << 1 << 1 << false << 1;
    }
    void wrapAround() {
        QFETCH(int, pages);
        QFETCH(int, start);
        auto doc = openPdf(pages == 1 ? onePageBytes : pdfBytes);
        BoxDocumentPageFrameState s(View::editor, stores());
        // No widget lays the state out here, so the area the page change computes its geometry
        // from is set by hand.
        s.viewConstraints = QSizeF(1000, 600);
        s.setDocument(doc.get(), start);
        detach(s.onPdfPageChanged(start));
        // The starting page has to be in before the step, as next and previous are taken from it.
        // 0 stands for no page yet and is never a valid page number.
        QTRY_COMPARE(s.current_PageNumber.value_or(0), start);
        // A zoom and a shift, so that the identity checked after the page change is something the
        // change had to restore.
        s._transformationController = QTransform::fromScale(3, 3).translate(-40, -10);
        QFETCH(bool, forward);
        forward ? s.nextPage() : s.previousPage();
        QFETCH(int, shown);
        // In the rows with one page the number is the same before and after, so this wait ends at
        // once; the transform must already have been reset by then.
        QTRY_COMPARE(s.current_PageNumber.value_or(0), shown);
        QCOMPARE(s.current_page->number, shown);
        QCOMPARE(s.pdfController->page(), shown);
        QVERIFY(s._transformationController.isIdentity());
        // The writer's A4 is 595 × 842 points.
        QCOMPARE(std::round(s.pageWidth * 100) / 100, 423.99);
    }

    // Covers what a page change does without a document, with a number out of range and with a
    // selection.
    void pageChanges() {
        auto doc = openPdf(pdfBytes);
        BoxDocumentPageFrameState s(View::editor, stores());
        // No document: only the log.
        s.nextPage();
        QVERIFY(!s.current_PageNumber);
        QCOMPARE(s.pageLabel(), QStringLiteral("0 / 0"));
        s.setDocument(doc.get());
        // The selected item lies on the page that will be shown, so the selection does not go
        // merely because its page is left.
        store->loadBoxData(1, Json::array({item(0, 1, -1, 10, 10)}), true);
        store->addSelection(0);
        // Page 5 of 3 is page 1, and the selection goes.
        detach(s.onPdfPageChanged(5));
        QTRY_COMPARE(s.current_PageNumber.value_or(0), 1);
        QCOMPARE(s.current_page->number, 1);
        QVERIFY(store->selectedBoxes.isEmpty());
        QCOMPARE(s.itemLayerPage(), 1);
    }

    // The request made last has to win, not the one that finishes last.
    void stalePageChange() {
        auto doc = openPdf(pdfBytes);
        SlowPageState s(View::editor, stores());
        s.setDocument(doc.get());
        detach(s.onPdfPageChanged(2));
        detach(s.onPdfPageChanged(3));
        // Page 3 does not enter the delayed branch, so it is shown while page 2 still waits. The
        // 400 ms that follow outlast the 200 ms timer, which lets the late result arrive before
        // the state is looked at again.
        QTRY_COMPARE(s.current_PageNumber.value_or(0), 3);
        // The slow page 2 comes back afterwards and must not replace page 3.
        QTest::qWait(400);
        QCOMPARE(s.current_PageNumber.value_or(0), 3);
        QCOMPARE(s.current_page->number, 3);
    }

    // A selection replaces the entry for adding an input with those for inverting and
    // transforming. Copied boxes change the long-press menu alone, where pasting and copying come
    // first.
    void pageMenus_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QStringList>("longPress");
        QTest::newRow("nothing selected") << false << false
                                          << QStringList{"입력 추가", "선택 모드", "모두 선택"}
                                          << QStringList{"입력 추가", "선택 모드", "모두 선택"};
        QTest::newRow("selected") << true << false << QStringList{"선택 반전", "선택 모드", "변형 모드", "모두 선택"}
                                  << QStringList{"선택 반전", "선택 모드", "변형 모드", "모두 선택"};
        QTest::newRow("copied, nothing selected")
            << false << true << QStringList{"입력 추가", "선택 모드", "모두 선택"}
            << QStringList{"붙여 넣기", "복사 하기", "입력 추가", "선택 모드", "모두 선택"};
        QTest::newRow("copied, selected") << true << true
                                          << QStringList{"선택 반전", "선택 모드", "변형 모드", "모두 선택"}
                                          << QStringList{"붙여 넣기", "복사 하기", "선택 반전", "선택 모드", "변형 모드",
                                                         "모두 선택"};
    }
    void pageMenus() {
        BoxDocumentPageFrameState s(View::editor, stores());
        s.current_PageNumber = 1;
        s.current_page = BoxPdfPage{1, QSizeF(595, 842)};
        store->loadBoxData(1, Json::array({item(0, 1, -1, 10, 10)}), true);
        // Copying works on the selection, so the item is selected, copied and cleared again. The
        // selected column is applied after that, which keeps the two columns independent.
        if (FETCH(bool, copied)) {
            store->addSelection(0);
            store->copyBoxes();
            store->clearSelection(QStringLiteral("test"));
        }
        if (FETCH(bool, selected))
            store->addSelection(0);
        QCOMPARE(titles(s.pageMenu()), FETCH(QStringList, page));
        QCOMPARE(titles(s.longPressMenu()), FETCH(QStringList, longPress));
        // The response views have no menus.
        BoxDocumentPageFrameState r(View::response, stores());
        // The store still holds the page's item and whatever the row copied or selected, so the
        // empty menus come from the view and not from an empty store.
        r.current_PageNumber = 1;
        QVERIFY(r.pageMenu().isEmpty());
        QVERIFY(r.longPressMenu().isEmpty());
    }

    // Runs the entries through the menu itself, which is asked for anew before each tap because
    // its entries depend on the page and on the selection.
    void pageMenuActions() {
        BoxDocumentPageFrameState s(View::editor, stores());
        // "입력 추가" needs a page.
        QVERIFY(!titles(s.pageMenu()).contains(QStringLiteral("입력 추가")));
        s.current_PageNumber = 2;
        // Counted before the tap: adding an input must leave exactly one undo step, not one for
        // each change it makes.
        const int steps = int(store->undoBuffer.size());
        tap(s.pageMenu(), QStringLiteral("입력 추가"));
        QCOMPARE(store->boxes.size(), 1);
        QCOMPARE(store->boxes[0]->pageindex, 2);
        QCOMPARE(int(store->undoBuffer.size()), steps + 1);
        QCOMPARE(store->undoBuffer.last().kind, QStringLiteral("ADD_INPUT_ITEM"));
        tap(s.pageMenu(), QStringLiteral("선택 모드"));
        QVERIFY(store->isSelectMode);
        // The entries for transforming and inverting exist only with a selection; without this
        // line the next tap would find no entry.
        store->addSelection(0);
        tap(s.pageMenu(), QStringLiteral("변형 모드"));
        QVERIFY(store->isTransformMode);
        tap(s.pageMenu(), QStringLiteral("선택 반전"));
        // The one item was selected, so inverting has to leave it out.
        QVERIFY(store->selectedBoxes.isEmpty() || !store->boxes[0]->isselected);
    }

    void selectAllWithShift_data() {
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("selected");
        QTest::newRow("shift keeps the selection") << true << 2;
        // Both top-level items of page 1, the one selected before included.
        QTest::newRow("without shift") << false << 2;
    }
    void selectAllWithShift() {
        BoxDocumentPageFrameState s(View::editor, stores());
        s.current_PageNumber = 1;
        // Items 0 and 1 are at the top level of page 1, item 2 is on page 2, and item 3 is on page
        // 1 but lies in item 1. Selecting all takes the first two only.
        store->loadBoxData(1, Json::array({item(0, 1, -1, 10, 10), item(1, 1, -1, 500, 10), item(2, 2, -1, 10, 10),
                                           item(3, 1, 1, 20, 20)}),
                           true);
        store->addSelection(0);
        // Both rows expect two: with Shift the selected item 0 stays and item 1 joins it, without
        // Shift both are chosen afresh.
        keys->isShift = FETCH(bool, shift);
        tap(s.pageMenu(), QStringLiteral("모두 선택"));
        QCOMPARE(int(store->selectedBoxes.size()), FETCH(int, selected));
        QVERIFY(store->boxes[1]->isselected);
        QVERIFY(!store->boxes[2]->isselected);
        QVERIFY(!store->boxes[3]->isselected);
    }

    // A tap closes the tree panel in the editor on either device and in form writing on a phone
    // alone. The work space goes on in those two views and stays off in the response view.
    void tapAndPanel_data() {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("workSpace");
        QTest::newRow("editor") << int(View::editor) << false << true << true;
        QTest::newRow("editor, phone") << int(View::editor) << true << true << true;
        QTest::newRow("form writing") << int(View::formWriting) << false << false << true;
        QTest::newRow("form writing, phone") << int(View::formWriting) << true << true << true;
        QTest::newRow("response") << int(View::response) << false << false << false;
    }
    void tapAndPanel() {
        BoxDocumentPageFrameState s{View(FETCH(int, view)), stores()};
        s.isPhone = FETCH(bool, phone);
        store->loadBoxData(1, Json::array({item(0, 1, -1, 10, 10)}), true);
        store->addSelection(0);
        s.isShowTreePanel = true;
        // A choice in the tree, to be emptied together with the closing panel and kept when the
        // panel stays open.
        admin->currentSelectionRTreeNodes = {Json{{"roomcode", "31100"}, {"checked", true}}};
        s.onTap();
        QVERIFY(store->selectedBoxes.isEmpty());
        const bool closes = FETCH(bool, closes);
        QCOMPARE(s.isShowTreePanel, !closes);
        QCOMPARE(admin->currentSelectionRTreeNodes.isEmpty(), closes);
        QCOMPARE(store->workSpaceOn(), FETCH(bool, workSpace));
        // The tab flips the panel and always empties the choice.
        admin->currentSelectionRTreeNodes = {Json{{"roomcode", "31100"}}};
        const bool before = s.isShowTreePanel;
        s.toggleTreePanel();
        QCOMPARE(s.isShowTreePanel, !before);
        QVERIFY(admin->currentSelectionRTreeNodes.isEmpty());
    }

    // Hovering switches the work space on in the response and check views, not in the editor or in
    // form writing. Leaving switches it off, except in select mode in the editor and in form
    // writing.
    void workSpaceOnHoverAndExit_data() {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("selectMode");
        QTest::addColumn<bool>("onAfterHover");
        QTest::addColumn<bool>("onAfterExit");
        QTest::newRow("editor") << int(View::editor) << false << false << false;
        QTest::newRow("editor, select mode keeps it") << int(View::editor) << true << false << true;
        QTest::newRow("form writing, select mode") << int(View::formWriting) << true << false << true;
        QTest::newRow("response") << int(View::response) << false << true << false;
        QTest::newRow("response, select mode") << int(View::response) << true << true << false;
        QTest::newRow("check screen") << int(View::responseCheck) << true << true << false;
    }
    void workSpaceOnHoverAndExit() {
        BoxDocumentPageFrameState s{View(FETCH(int, view)), stores()};
        store->isSelectMode = FETCH(bool, selectMode);
        keys->isShift = true;
        s.onHover();
        QCOMPARE(store->workSpaceOn(), FETCH(bool, onAfterHover));
        // Hovering lets go of Shift in every row, including those in which the work space stays
        // off.
        QVERIFY(!keys->isShift);
        // Set again by hand, so that the second half does not depend on what hovering did in this
        // row.
        store->setWorkSpaceOn(true);
        keys->isShift = true;
        s.onExit();
        const bool on = FETCH(bool, onAfterExit);
        QCOMPARE(store->workSpaceOn(), on);
        // Leaving lets go of Shift exactly when it switches the work space off; select mode in the
        // editor keeps both.
        QCOMPARE(keys->isShift, on);
    }

    // The debug part in brackets names the loaded page and appears in the editor and the response
    // view, not in form writing. The numbers after it do not need a loaded page.
    void pageLabel_data() {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("label");
        QTest::newRow("editor") << int(View::editor) << false << true << QStringLiteral("2 / 3");
        QTest::newRow("editor, debug") << int(View::editor) << true << true << QStringLiteral("[2] : 2 / 3");
        QTest::newRow("editor, debug, no page") << int(View::editor) << true << false
                                                << QStringLiteral("[current_page is null] : 2 / 3");
        QTest::newRow("form writing, debug") << int(View::formWriting) << true << true << QStringLiteral("2 / 3");
        QTest::newRow("response, debug") << int(View::response) << true << true << QStringLiteral("[2] : 2 / 3");
    }
    void pageLabel() {
        auto doc = openPdf(pdfBytes);
        BoxDocumentPageFrameState s{View(FETCH(int, view)), stores()};
        // Sets the document at page 2 without a page change, so current_page stays empty unless
        // the row asks for it.
        s.setDocument(doc.get(), 2);
        if (FETCH(bool, loaded))
            s.current_page = BoxPdfPage{2, QSizeF(595, 842)};
        DEBUGFLAG = FETCH(bool, debug);
        QCOMPARE(s.pageLabel(), FETCH(QString, label));
        // Having a document is enough for the navigation row; it shows even before a page has been
        // loaded.
        QVERIFY(s.showsNavigationRow());
    }

    // On a phone an open panel hides both controls. A form box hides undo and redo but keeps the
    // navigation, and the response view never offers undo and redo.
    void controlsShown_data() {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("formView");
        QTest::addColumn<bool>("navigation");
        QTest::addColumn<bool>("undoRedo");
        QTest::newRow("editor") << int(View::editor) << false << true << false << true << true;
        QTest::newRow("editor, form box") << int(View::editor) << false << false << true << true << false;
        QTest::newRow("editor, phone, panel open") << int(View::editor) << true << true << false << false << false;
        QTest::newRow("editor, phone") << int(View::editor) << true << false << false << true << true;
        QTest::newRow("response") << int(View::response) << true << true << false << true << false;
    }
    void controlsShown() {
        auto doc = openPdf(pdfBytes);
        BoxDocumentPageFrameState s{View(FETCH(int, view)), stores()};
        // Checked before the document is set: without one there is nothing to turn the pages of.
        QVERIFY(!s.showsNavigationRow());
        s.setDocument(doc.get());
        s.current_page = BoxPdfPage{1, QSizeF(595, 842)};
        s.isPhone = FETCH(bool, phone);
        s.isShowTreePanel = FETCH(bool, panel);
        s.isFormView = FETCH(bool, formView);
        QCOMPARE(s.showsNavigationRow(), FETCH(bool, navigation));
        QCOMPARE(s.showsUndoRedo(), FETCH(bool, undoRedo));
    }

    void sketchIndexPerPage_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("keptIndex");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("file");
        QTest::newRow("page 1, number index") << 1 << -1 << 1 << QStringLiteral("b b&type=x.png");
        QTest::newRow("page 2, text index") << 2 << -1 << 0 << QStringLiteral("a.png");
        QTest::newRow("page 3 has none") << 3 << -1 << -1 << QString();
        // Two sketches exist, so 7 is out of range and gives way to the first sketch of page 2, at
        // index 0.
        QTest::newRow("an index out of range is replaced") << 2 << 7 << 0 << QStringLiteral("a.png");
        // Sketch 0 belongs to page 2, yet it stays although page 1 is shown: an index in range is
        // not checked against the page.
        QTest::newRow("an index in range stays") << 1 << 0 << 0 << QStringLiteral("a.png");
    }
    void sketchIndexPerPage() {
        BoxDocumentPageFrameState s(View::response, stores());
        // One page index is text and the other a number, and both have to match the shown page.
        // The second file name contains a space and "&type=", which would split the address if it
        // were put in as it is.
        store->sketches = {sketch("2001", "2", "a.png"), sketch("2002", 1, "b b&type=x.png")};
        s.current_page = BoxPdfPage{FETCH(int, page), QSizeF(595, 842)};
        s.sketchIndex = FETCH(int, keptIndex);
        // The call also settles sketchIndex and sketchUser, so it has to come before they are
        // compared.
        const QString url = s.sketchUrl();
        QCOMPARE(s.sketchIndex, FETCH(int, index));
        QFETCH(QString, file);
        if (file.isEmpty()) {
            QVERIFY(url.isEmpty());
            QVERIFY(!s.sketchUser);
        } else {
            // The server's file name is one encoded query value: it cannot add a query item.
            const QString me = VOPA_INTERFACE_INSTANCE.currentUser ? VOPA_INTERFACE_INSTANCE.currentUser->userCode : QString();
            QCOMPARE(url, file_url::viewerImageUrl(me, u"box", file));
            QCOMPARE(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded), QStringLiteral("box"));
            QCOMPARE(QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), file);
        }
        QCOMPARE(s.itemLayerOptions().sketchUrl.value_or(QString()), url);
        // With sketches hidden the item layer gets no address, although the state still has one
        // for this page.
        s.isShowSketch = false;
        QCOMPARE(s.itemLayerOptions().sketchUrl.value_or(QString()), QString());
        // No page, or no sketches: no address.
        s.current_page.reset();
        QVERIFY(s.sketchUrl().isEmpty());
    }

    // The response view can be edited in edit mode only. Review mode comes with the check screen
    // or with a box that has an approval.
    void itemLayerOptions_data() {
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<bool>("review");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("formWriting");
        QTest::newRow("editor") << int(View::editor) << false << false << false << true << false;
        QTest::newRow("form writing") << int(View::formWriting) << false << false << false << true << true;
        QTest::newRow("response") << int(View::response) << false << false << false << false << false;
        QTest::newRow("response, editing") << int(View::response) << false << true << false << true << false;
        // Edit mode is on here, yet the items are not editable: the approval outweighs it.
        QTest::newRow("response with approval") << int(View::response) << true << true << true << false << false;
        QTest::newRow("check screen") << int(View::responseCheck) << false << false << true << false << false;
    }
    void itemLayerOptions() {
        BoxDocumentPageFrameState s{View(FETCH(int, view)), stores()};
        auto parent = std::make_shared<BoxMain>();
        parent->hasApproval = FETCH(bool, approval);
        s.response = std::make_shared<BoxUserResponse>();
        s.response->parentBox = parent;
        s.isResponseEditMode = FETCH(bool, editMode);
        const MovableBoxScreenOptions o = s.itemLayerOptions();
        QCOMPARE(o.isReviewMode, FETCH(bool, review));
        // An option left unset counts as editable, and in the next line as not form writing, so a
        // state may leave either out or say so outright.
        QCOMPARE(o.isEditable.value_or(true), FETCH(bool, editable));
        QCOMPARE(o.isFormWritingMode.value_or(false), FETCH(bool, formWriting));
        QVERIFY(!o.isApprovalFlag);
    }

    // The pane over a PDF page with items, at the sizes the screens give it.
    void paneOverPage_data() {
        // The size is that of the pane alone, without the navigation bar under it.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("preview");
        QTest::newRow("1280x960 edit") << QSize(1280, 960) << false;
        QTest::newRow("1280x960 preview") << QSize(1280, 960) << true;
        QTest::newRow("1000x600 edit") << QSize(1000, 600) << false;
        QTest::newRow("1000x600 preview") << QSize(1000, 600) << true;
    }
    void paneOverPage() {
        QFETCH(QSize, size);
        const bool preview = FETCH(bool, preview);
        auto doc = openPdf(pdfBytes);
        // Three items on page 1 and one on page 2, so the number of items shown tells which page
        // the layer is on.
        store->loadBoxData(1, Json::array({item(0, 1, -1, 80, 120), item(1, 1, -1, 80, 400, "date"),
                                           item(2, 1, -1, 700, 400, "checkbox"), item(3, 2, -1, 80, 120)}),
                           true);
        store->setPreviewMode(preview);
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        BoxDocumentPageFrameState s(View::editor, stores());
        auto* frame = new BoxDocumentPageFrame(s, &host);
        // The stretch gives the frame all the height that the fixed bar leaves.
        column->addWidget(frame, 1);
        auto* bar = new QWidget(&host);
        bar->setFixedHeight(32);
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(0, 0, 0, 0);
        barRow->addWidget(frame->navigationRow(bar));
        column->addWidget(bar);
        frame->attachColumnControls(&host);
        // The host is 32 higher than the row's size, the height of the bar, so the pane gets
        // exactly that size.
        host.resize(size.width(), size.height() + 32);
        host.show();
        s.setDocument(doc.get());
        detach(s.showFirstPage());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->pageImage().isNull(), 30000);
        QTRY_VERIFY(frame->itemLayer()->isVisible());
        // The layer draws exactly over the page.
        QCOMPARE(frame->itemLayer()->scaleRatio(), s.scaleRatio);
        QCOMPARE(frame->itemLayer()->pageNumber(), 1);
        // The render is 2048 wide whatever the size of the pane; the height follows the page's
        // ratio and is 2898.
        QCOMPARE(frame->pageImage().width(), 2048);
        QCOMPARE(frame->pageImage().height(), int(std::lround(2048 * 842.0 / 595.0)));
        // In preview the layer shows the inputs themselves, in editing their movable frames, so a
        // different list is counted.
        QTRY_COMPARE(preview ? int(frame->itemLayer()->controls().size()) : int(frame->itemLayer()->frames().size()), 3);
        if (!preview) {
            const BoxInputItem_movable* first = frame->itemLayer()->frames().first();
            // At 1280 × 960 the page is 678.38 wide, the scale 0.53 and the offset 300.81, so x =
            // 80 lands at about 343.2 and y = 120 at 63.6. Widgets sit on whole pixels, hence the
            // tolerance of one.
            QVERIFY(std::abs(first->x() - (80 * s.scaleRatio + s.pdfOffset.x())) <= 1);
            QVERIFY(std::abs(first->y() - (120 * s.scaleRatio + s.pdfOffset.y())) <= 1);
        }
        auto* label = host.findChild<QLabel*>(QStringLiteral("boxPageLabel"));
        QCOMPARE(label->text(), QStringLiteral("1 / 3"));
        QTest::qWait(1100);
        vopa_test::saveGrab(&host, QStringLiteral("page_frame_%1x%2_%3").arg(size.width()).arg(size.height()).arg(preview ? "preview" : "edit"));
        // Next, through the row: page 2 and its one item.
        QTest::mouseClick(host.findChild<QToolButton*>(QStringLiteral("boxPageNext")), Qt::LeftButton);
        QTRY_COMPARE(label->text(), QStringLiteral("2 / 3"));
        QTRY_COMPARE(frame->itemLayer()->pageNumber(), 2);
        QTRY_COMPARE(preview ? int(frame->itemLayer()->controls().size()) : int(frame->itemLayer()->frames().size()), 1);
    }

    void previousPageShowsWhileNextRenders() {
        auto doc = openPdf(pdfBytes);
        QWidget host;
        BoxDocumentPageFrameState s(View::editor, stores());
        auto* frame = firstPageIn(host, s, *doc);
        QVERIFY(frame);
        // A first page change ends the first page's fade in.
        detach(s.onPdfPageChanged(2));
        // The picture alone could still be that of page 1, so the wait asks for the item layer's
        // page as well.
        QTRY_VERIFY_WITH_TIMEOUT(!frame->pageImage().isNull() && frame->itemLayer()->pageNumber() == 2, 30000);
        const QImage second = frame->grab().toImage();
        // The key identifies the picture without comparing pixels; a new render brings a new one.
        const qint64 secondKey = frame->pageImage().cacheKey();

        // Page 3 asked for and the pane brought in line before the loop turns: its render cannot be in.
        detach(s.onPdfPageChanged(3));
        frame->sync();
        QCOMPARE(s.current_PageNumber.value_or(0), 3);
        // The second page's render is let go, and the second page still shows as it did, no spinner.
        QVERIFY(frame->pageImage().isNull());
        QCOMPARE(frame->grab().toImage(), second);
        QVERIFY(!host.findChild<QWidget*>(QStringLiteral("boxDocumentPageSpinner"))->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->pageImage().isNull(), 30000);
        QVERIFY(frame->pageImage().cacheKey() != secondKey);
        QVERIFY(frame->grab().toImage() != second);
    }

    // Each page shows its own render whichever way the reader goes, and the page the reader goes to
    // next is rendered while the shown one is looked at: once in, a change to it needs no render.
    void pagesRenderedAhead() {
        auto doc = openPdf(pdfBytes);
        QWidget host;
        BoxDocumentPageFrameState s(View::editor, stores());
        auto* frame = firstPageIn(host, s, *doc);
        QVERIFY(frame);
        // The references below are rendered at this size, so that they can be compared pixel by
        // pixel.
        const QSize size = frame->pageImage().size();
        // Picture, item layer and page number do not change at the same moment, so a page counts
        // as shown when the three agree.
        const auto showsPage = [&](int page) {
            return !frame->pageImage().isNull() && frame->itemLayer()->pageNumber() == page &&
                   s.current_PageNumber.value_or(0) == page;
        };
        // Forward through the wrap-around, back through it, then a jump.
        for (const int page : {2, 3, 1, 3, 2, 1, 3}) {
            // Taken before the change: without it the wait could end while the old picture is
            // still there, and the comparison would use the wrong page.
            const qint64 before = frame->pageImage().cacheKey();
            detach(s.onPdfPageChanged(page));
            QTRY_VERIFY_WITH_TIMEOUT(showsPage(page) && frame->pageImage().cacheKey() != before, 30000);
            // The document counts its pages from 0, hence page - 1. Both pictures are brought to
            // one format, so that a difference in format is not taken for one in content.
            QCOMPARE(frame->pageImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     doc->render(page - 1, size).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // Backwards last (3 from 1): page 2 is rendered ahead. Once it is in, the change shows it
        // within a few turns of the event loop, with no wait for the renderer's thread.
        QTRY_COMPARE_WITH_TIMEOUT(frame->pageRenderedAhead(), 2, 30000);
        const qint64 before = frame->pageImage().cacheKey();
        detach(s.onPdfPageChanged(2));
        // processEvents() handles what is pending and returns without waiting, so fifty turns
        // leave little time for a new render. If the page is not shown by then, the check below
        // fails.
        for (int turn = 0; turn < 50 && !(showsPage(2) && frame->pageImage().cacheKey() != before); ++turn)
            QCoreApplication::processEvents();
        QVERIFY(showsPage(2) && frame->pageImage().cacheKey() != before);
        QCOMPARE(frame->pageImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 doc->render(1, size).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void placeholderAndMenu() {
        QWidget host;
        BoxDocumentPageFrameState s(View::editor, stores());
        auto* frame = paneIn(host, s, QSize(800, 600));
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(s.placeholderLabel(), QStringLiteral("박스 메시지 만들기"));
        QVERIFY(!frame->itemLayer()->isVisible());
        vopa_test::saveGrab(&host, QStringLiteral("page_frame_placeholder"));
        BoxDocumentPageFrameState r(View::response, stores());
        QCOMPARE(r.placeholderLabel(), QStringLiteral("박스 메시지"));

        // The secondary tap opens the page menu and switches the work space on.
        auto doc = openPdf(pdfBytes);
        s.setDocument(doc.get());
        detach(s.showFirstPage());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->pageImage().isNull(), 30000);
        // Off beforehand, so that the flag found on after the press is the press's doing.
        QVERIFY(!store->workSpaceOn());
        // At 800 × 600 the page starts about 188 pixels from the left, so (20, 20) is on the
        // ground beside it; the menu has to open there too.
        QTest::mousePress(frame, Qt::RightButton, {}, QPoint(20, 20));
        QTRY_VERIFY(vopaContextMenu().menu() && vopaContextMenu().menu()->isVisible());
        QVERIFY(store->workSpaceOn());
        // No selection and nothing copied: the three entries that pageMenus() expects for this
        // case.
        QCOMPARE(vopaContextMenu().menu()->actions().size(), 3);
        vopa_test::saveGrab(vopaContextMenu().menu(), QStringLiteral("page_frame_menu"));
        vopaContextMenu().close();
        QTRY_VERIFY(!vopaContextMenu().isOpen());
        // A left tap on the empty area clears the selection.
        store->loadBoxData(1, Json::array({item(0, 1, -1, 1100, 1500)}), true);
        // The item lands at about (552, 497) in this pane, far from the tap at (5, 5), which
        // therefore meets no item.
        store->addSelection(0);
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(store->selectedBoxes.isEmpty());
    }

    void busyOverlayAndCapture() {
        QWidget host;
        BoxDocumentPageFrameState s(View::response, stores());
        auto* frame = paneIn(host, s, QSize(1000, 600));
        auto doc = openPdf(pdfBytes);
        s.setDocument(doc.get());
        detach(s.showFirstPage());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->pageImage().isNull(), 30000);
        // The field is plain data; the pane takes notice of it through changed().
        s.isOpening = true;
        s.changed();
        QTRY_VERIFY(host.findChild<QWidget*>(QStringLiteral("boxDocumentBusyOverlay")) &&
                    host.findChild<QWidget*>(QStringLiteral("boxDocumentBusyOverlay"))->isVisible());
        QVERIFY(host.findChild<QLabel*>(QStringLiteral("vopaEmptyInformationText"))->text() ==
                QStringLiteral("잠시만 기다려주세요."));
        QTest::qWait(1100);
        vopa_test::saveGrab(&host, QStringLiteral("page_frame_response_busy"));
        // The capture leaves the overlay out and is 2048 wide.
        const QImage shot = frame->capturePageStack();
        QCOMPARE(shot.width(), 2048);
        // The capture scales the whole pane, not just the page: 600 × 2048 / 1000 is 1228.8 and
        // rounds to 1229.
        QCOMPARE(shot.height(), int(std::lround(600 * 2048.0 / 1000)));
        // The page's white margin, and the ground beside the page.
        const double k = 2048.0 / 1000;
        // Four pixels inside the page's right edge, at about (1450, 614) in the capture. The ruled
        // lines end 40 points before that edge, so the point is white unless the overlay has been
        // captured too.
        QCOMPARE(QColor(shot.pixel((QPointF(s.pdfOffset.x() + s.pageWidth - 4, 300) * k).toPoint())), QColor(Qt::white));
        // In the pane this is about (5, 293), well left of the page, which starts at 288.
        QCOMPARE(QColor(shot.pixel(QPoint(10, 600))), QColor(0xE9, 0xEB, 0xEE));
        s.isOpening = false;
        s.changed();
        // The overlay is looked up again and must still exist: it is hidden when the work ends,
        // not deleted.
        QTRY_VERIFY(!host.findChild<QWidget*>(QStringLiteral("boxDocumentBusyOverlay"))->isVisible());
    }

    // Page rectangles are in device pixels, while offset and exposed regions are in widget units.
    // An empty region means that the whole widget is rendered.
    void opaquePageDrawnStraight_data() {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("formatValue");
        QTest::addColumn<QRect>("page");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QRegion>("exposed");
        QTest::addColumn<bool>("straight");
        // The column holds the format as an int, and the test casts it back.
        const int argb = QImage::Format_ARGB32_Premultiplied;
        // Small enough for the calling thread alone.
        QTest::newRow("dpr 1, whole") << QSize(200, 150) << 1.0 << argb << QRect(30, 10, 120, 130) << QPoint()
                                      << QRegion() << true;
        // Two separate rectangles are rendered at an offset, so the rows written straight have to
        // respect both the clip and the shift.
        QTest::newRow("dpr 1, offset, exposed rects")
            << QSize(640, 480) << 1.0 << argb << QRect(100, 0, 380, 480) << QPoint(13, 7)
            << (QRegion(20, 30, 300, 200) + QRegion(350, 100, 250, 370)) << true;
        // In bands over the pool's threads.
        QTest::newRow("dpr 2, whole") << QSize(600, 500) << 2.0 << argb << QRect(217, 3, 707, 1000) << QPoint()
                                      << QRegion() << true;
        // The widget has 1200 × 1000 device pixels. The page runs from (-40, -25) to (1260, 875),
        // over the left, top and right edges, and leaves ground below.
        QTest::newRow("dpr 2, page off the edges, offset, exposed")
            << QSize(600, 500) << 2.0 << argb << QRect(-40, -25, 1300, 900) << QPoint(6, 4)
            << (QRegion(0, 0, 590, 130) + QRegion(100, 200, 400, 280)) << true;
        // The page is 1001 rows high for 1000 device rows, so its last row has to be cut off.
        QTest::newRow("dpr 2, opaque target") << QSize(600, 500) << 2.0 << int(QImage::Format_RGB32)
                                              << QRect(150, 0, 900, 1001) << QPoint() << QRegion(40, 40, 500, 400) << true;
        // A picture the rows cannot go into straight: through the painter.
        QTest::newRow("straight alpha target") << QSize(300, 200) << 1.0 << int(QImage::Format_ARGB32)
                                               << QRect(50, 20, 200, 160) << QPoint(5, 5) << QRegion() << false;
    }

    void opaquePageDrawnStraight() {
        QFETCH(QSize, widget);
        QFETCH(qreal, dpr);
        QFETCH(int, formatValue);
        const auto format = QImage::Format(formatValue);
        QFETCH(QRect, page);
        QFETCH(QPoint, offset);
        QFETCH(QRegion, exposed);
        QFETCH(bool, straight);
        OpaquePageWidget w;
        w.resize(widget);
        // RGB32 has no transparency, as the drawing needs for an opaque page; its seed differs
        // from the target's.
        w.page = patterned(page.size(), QImage::Format_RGB32, 17);
        w.at = page.topLeft();
        const auto drawn = [&](bool direct) {
            // What lies outside the exposed area must stay as it was.
            QImage target = patterned(widget * dpr + QSize(20, 12), format, 99);
            // The ratio on the target is what render() scales by. At 600 × 500 and 2 the target is
            // 1220 × 1012; an offset of (6, 4) takes 12 × 8 of the spare pixels and leaves 8 × 4
            // beyond the widget, where stray writes would show.
            target.setDevicePixelRatio(dpr);
            w.direct = direct;
            // Preset to the opposite of what was asked for, so a value left over from an earlier
            // call, or a paint that never ran, cannot pass for the expected answer.
            w.straight = !direct;
            // DrawChildren without the window background: the pixels come from paintEvent() alone,
            // and nothing fills the target first.
            w.render(&target, offset, exposed, QWidget::DrawChildren);
            return target;
        };
        // The painter's own result is the reference; the straight route has to match it in every
        // pixel, including those outside the exposed area.
        const QImage reference = drawn(false);
        QVERIFY(!w.straight);
        const QImage fast = drawn(true);
        QCOMPARE(w.straight, straight);
        QCOMPARE(fast.format(), reference.format());
        QVERIFY(fast == reference);
        // Guards against two pictures that match because nothing was drawn in either: the result
        // must differ from the untouched target.
        QVERIFY(fast != patterned(fast.size(), format, 99));
    }
};

// The class declares Q_OBJECT in a source file, so its generated code is included below, after the
// full definition it needs.
VOPA_TEST_MAIN(TestBoxDocumentPageFrame)
#include "tst_box_document_page_frame.moc"
