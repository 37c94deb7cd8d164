/*
 * Runs the PDF export of a box response from its item list to the written file, then reads that
 * file back with pdftotext, pdffonts, pdfimages and QPdfDocument. A scripted host takes the place
 * of the save dialog and the share sheet and records its calls; init() resets it before each case,
 * while the box, the responder and the three-page source document are made once. exportWith()
 * waits for the export coroutine and collects the busy states it reports. Further tables check the
 * text box, date and signature helpers directly, and the page checks use the same half scale as
 * the text box table.
 */
#include "support/vopa_test.h"
#include "views/desktop_main/box/layout_box_response_export.h"
#include "views/desktop_main/box/pdf_tools.h"
#include "views/desktop_main/box/sinature_pannel.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_ui.h"
#include "models/model_user.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_timing.h"
#include "views/desktop_main/box/box_pdf_files.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRegularExpression>

using Json = nlohmann::ordered_json;

namespace {

// A signature as the pad draws it: one stroke as a filled path.
const char* kPadSignature =
    R"s(<svg xmlns="http://www.w3.org/2000/svg" width="512" height="256" viewBox="0 0 512 256">)s"
    R"s(<path d="M20 200 C120 20 220 240 320 60 S460 200 490 40 L492 48 C470 210 330 80 322 70 C230 250 120 40 26 206 Z" fill="#102080"/></svg>)s";

// Well-formed SVG that fails because of its picture element. secondPageItems() puts it beside an
// accepted signature in the same approval item, so the image count shows that the refused one is
// left out without stopping the export.
const char* kRefusedSignature = R"s(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)s"
                                R"s(<image href="http://example.invalid/x.png" width="10" height="10"/></svg>)s";

// A macro because the compiler joins adjacent string literals only, and a const char* such as
// kSvgHead is not one. The table below builds its constants from the macro, while
// signatureCheck_data() assembles a text at run time and takes kSvgHead.
#define F50_HEAD R"s(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10">)s"
const char* kSvgHead = F50_HEAD;
// One case of signatureCheck(): tag becomes the name of the data row, svg is the text handed to
// the check, drawable the expected verdict.
struct SvgRow {
    const char* tag;
    const char* svg;
    bool drawable;
};
// References that stay inside the document, "#p" and "url(#g)", are accepted. A picture is refused
// even when its data is embedded, and so are references out of the document, active content,
// entity declarations, style sheet imports, other markup and a text that breaks off inside a tag.
const SvgRow kSvgRows[] = {
    {"pad output", kPadSignature, true},
    {"inner reference and gradient",
     F50_HEAD R"s(<defs><linearGradient id="g"/><path id="p" d="M0 0L9 9"/></defs><use xlink:href="#p" stroke="url(#g)"/></svg>)s",
     true},
    {"picture", F50_HEAD R"s(<image href="data:image/png;base64,AAAA"/></svg>)s", false},
    {"outside reference", F50_HEAD R"s(<use xlink:href="file:///etc/passwd#x"/></svg>)s", false},
    {"outside url", F50_HEAD R"s(<path d="M0 0L9 9" fill="url(http://example.invalid/f#g)"/></svg>)s", false},
    {"script", F50_HEAD R"s(<script>alert(1)</script></svg>)s", false},
    {"foreign object", F50_HEAD R"s(<foreignObject><div/></foreignObject></svg>)s", false},
    {"style sheet import", F50_HEAD R"s(<style>@import url(http://example.invalid/a.css);</style></svg>)s", false},
    {"entity", R"s(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY e "x">]>)s" F50_HEAD R"s(<text>&e;</text></svg>)s", false},
    {"style sheet instruction", R"s(<?xml-stylesheet href="http://example.invalid/a.css"?>)s" F50_HEAD "</svg>", false},
    {"not an svg", "<html><body/></html>", false},
    {"broken", F50_HEAD "<path", false},
};
#undef F50_HEAD

// Answers the export's questions from preset members and keeps the arguments for later comparison.
// An entry in asked or shared is the arguments joined by " | ", so one string comparison covers
// them all.
struct ScriptedFileHost : VopaFileHost {
    // The path the save dialog gives back; an empty optional plays a cancelled dialog.
    std::optional<QString> answer;
    // False makes openFile() report failure, after which the export is expected to offer the file
    // through shareFile().
    bool opens = true;
    QStringList asked, opened, shared;
    // The parameters are taken by value, as a coroutine must own what it may still read after a
    // suspension. The third argument is not recorded, and answer is copied so that it stays set
    // for another call.
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggested, QString) override {
        asked.append(title + QStringLiteral(" | ") + suggested);
        const std::optional<QString> copy = answer;
        co_return copy;
    }
    bool openFile(const QString& path) override {
        opened.append(path);
        return opens;
    }
    bool revealFile(const QString&) override { return true; }
    bool shareFile(const QString& path, const QString& mime, const QString& subject, const QString&) override {
        shared.append(path + QStringLiteral(" | ") + mime + QStringLiteral(" | ") + subject);
        return true;
    }
};

// The place is in design units, not in points on the page. A parent of -1 marks a top-level item;
// a child carries the index of its parent, as items 9 and 10 carry 8 in secondPageItems().
MovableBoxData item(const QString& type, qint64 page, qint64 index, QRectF place, Json value,
                    const QString& align = QStringLiteral("CENTER"), qint64 parent = -1) {
    MovableBoxData d;
    d.type = type;
    d.pageindex = page;
    d.index = index;
    d.parentindex = parent;
    d.px = place.x();
    d.py = place.y();
    d.width = place.width();
    d.height = place.height();
    d.align = align;
    d.value = std::move(value);
    return d;
}

// Pages 640 points wide, so items are drawn at half their design size.
QByteArray fixtureDocument(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the coordinates below can be compared
    // directly with the boxes pdftotext reports.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // ExactMatch keeps Qt from replacing 640 by 905 with a standard paper size that is close to
    // it; the half scale of the tests depends on the width being exactly 640.
    writer.setPageSize(QPageSize(QSizeF(640, 905), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    const char* names[] = {"first", "second", "third", "fourth"};
    for (int p = 0; p < pages; ++p) {
        // The writer already starts with a page, so a page break is needed from the second one on.
        // Three pages therefore take two calls.
        if (p > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        // The ordinal makes the text of the three pages differ, which is how the tests tell which
        // page a text came from. With more than four pages the names would repeat.
        painter.drawText(QPointF(40, 40), QStringLiteral("Original %1 page body").arg(QLatin1String(names[p % 4])));
        painter.drawRect(QRectF(30, 60, 580, 800));
    }
    // Ending the painter makes the writer finish the document, so the byte array holds a complete
    // PDF when it is returned.
    painter.end();
    return bytes;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    // Missing parent folders are created first, because opening a QFile for writing does not
    // create them. An existing file is truncated.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Fills in the cached path alone, as a document that has already been downloaded.
ZorvFileData documentFile(const QString& path) {
    ZorvFileData file;
    file.cachedFile.path = path;
    return file;
}

// The words of a page with their boxes, from pdftotext -bbox.
struct Word {
    QString text;
    QRectF box;
};
QList<Word> pageWords(const QString& path, int page) {
    // Pages count from 1 here. Giving the same number as first and last page limits the output to
    // that page, and the final "-" sends it to standard output. The boxes are in points, measured
    // from the top left corner of the page.
    const QString html = pdf_tools::run(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                         QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
    // Groups 1 to 4 are the edges of the box and group 5 is the word. The text is taken as it
    // stands in the HTML, so a character such as an ampersand would stay in its escaped form. The
    // expression is static and compiled once.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

} // namespace

// The cases share one box and one source document. The member box must outlive every response
// built from it, since a response refers to its parent through a weak pointer.
class TstLayoutBoxResponseExport : public QObject {
    Q_OBJECT

    ScriptedFileHost host;
    QString original;
    std::shared_ptr<BoxMain> box;
    // The states the export passed to its callback, in order. True then false is a complete run;
    // an empty list means the export ended before it reported anything.
    QList<bool> busy;

    // The default user code belongs to the responder that initTestCase() adds to the pool.
    // serverTextStaysInsideTheFolder() passes another code to get a responder the pool does not
    // know.
    BoxUserResponse response(const QString& usercode = QStringLiteral("2501")) {
        BoxUserResponse r = BoxUserResponse::reset(QStringLiteral("r1"), QStringLiteral("1501"), QStringLiteral("2500"),
                                                   usercode, QStringLiteral("b1"));
        r.parentBox = box;
        return r;
    }

    std::optional<QString> exportWith(std::optional<ZorvFileData> file, QList<MovableBoxData> items,
                                      BoxUserResponse r) {
        // The list is emptied first so that it describes this export alone. waitFor() runs an
        // event loop until the coroutine has finished, so callers can check the result and the
        // busy states at once.
        busy.clear();
        return QCoro::waitFor(BoxResponsePdfExport::exportBoxToPdf(std::move(file), std::move(items), std::move(r),
                                                                    [this](bool on) { busy.append(on); }));
    }

    // Everything of the second page of a three-page document, and one item beyond the last page.
    static QList<MovableBoxData> secondPageItems() {
        // Indexes equal positions in this list: the children name their parents 8 and 14 by index,
        // and drawsTheSecondPageOverTheOriginal() takes entry 1 for its position check. Insert new
        // items at the end, or adjust both.
        return {
            item("text", 2, 0, {100, 200, 300, 40}, "홍길동", "TOP_LEFT"),
            item("text", 2, 1, {700, 200, 300, 40}, "우측하단", "BOTTOM_RIGHT"),
            item("date", 2, 2, {100, 300, 400, 40}, "2024-03-05"),
            item("number", 2, 3, {600, 300, 200, 40}, 12345),
            item("number", 2, 4, {900, 300, 200, 40}, "4321"),
            item("checkbox", 2, 5, {100, 400, 30, 30}, true),
            item("checkbox", 2, 6, {200, 400, 30, 30}, false),
            item("checkbox", 2, 7, {300, 400, 30, 30}, "true"),
            item("radio", 2, 8, {500, 400, 300, 40}, nullptr),
            item("radio", 2, 9, {0, 0, 30, 30}, true, "CENTER", 8),
            item("radio", 2, 10, {100, 0, 30, 30}, false, "CENTER", 8),
            item("format", 2, 11, {100, 500, 300, 40}, "서식값"),
            item("list", 2, 12, {500, 500, 300, 40}, "목록값"),
            item("group", 2, 13, {900, 500, 300, 40}, "그룹값"),
            item("approval", 2, 14, {100, 700, 500, 200}, nullptr),
            item("approval", 2, 15, {10, 10, 200, 100}, kPadSignature, "CENTER", 14),
            item("approval", 2, 16, {250, 10, 200, 100}, kRefusedSignature, "CENTER", 14),
            item("signature", 2, 17, {700, 700, 400, 150}, kPadSignature),
            item("text", 4, 18, {100, 200, 300, 40}, "초과"),
        };
    }

private slots:
    void initTestCase() {
        // A short hold, so that everyFailureEndsTheBusyState() can wait for each snack to
        // disappear without slowing the run.
        VopaTiming::setOverride(QStringLiteral("snack.hold"), 20);
        // The host is installed by address. init() assigns a new value to the same object, so the
        // installed pointer stays valid through all cases.
        VopaFileHost::install(&host);
        auto responder = std::make_shared<User>(User::placeholder());
        responder->groupCode = QStringLiteral("1501");
        responder->userCode = QStringLiteral("2501");
        responder->userName = QStringLiteral("김하늘");
        // Appended last on purpose of the lookup below: the expected file name is built from
        // userPool.last().
        VOPA_INTERFACE_INSTANCE.userPool.append(responder);
        box = std::make_shared<BoxMain>();
        box->title = QStringLiteral("가정통신문 회신");
        // everyFailureEndsTheBusyState_data() names this same path below the sandbox, so moving
        // the file means changing those rows too.
        original = writeFile(vopa_test::sandboxDir() + QStringLiteral("/cache/f50_document.pdf"), fixtureDocument(3));
    }
    // The host is a member of the test object and must not stay installed after that object is
    // gone.
    void cleanupTestCase() { VopaFileHost::install(nullptr); }
    void init() {
        host = ScriptedFileHost();
        host.answer = vopa_test::sandboxDir() + QStringLiteral("/chosen/new folder/out.pdf");
        // Removing the whole tree means that "new folder" does not exist when a case starts, so an
        // export that succeeds has created the folder of the chosen path itself.
        QDir(vopa_test::sandboxDir() + QStringLiteral("/chosen")).removeRecursively();
    }

    void drawsTheSecondPageOverTheOriginal() {
        // The host refuses to open the file, which sends the export on to the share step checked
        // below.
        host.opens = false;
        const std::optional<QString> written = exportWith(documentFile(original), secondPageItems(), response());
        QVERIFY(written);
        QCOMPARE(*written, *host.answer);
        QCOMPARE(busy, (QList<bool>{true, false}));
        const QString name = QStringLiteral("[") + getUserNameFromInfomation(*VOPA_INTERFACE_INSTANCE.userPool.last()) +
                             QStringLiteral("]가정통신문 회신.pdf");
        QCOMPARE(host.asked, QStringList{QStringLiteral("PDF 저장하기 | ") + name});
        // Not opened: offered through the share sheet instead.
        QCOMPARE(host.opened, QStringList{*written});
        QCOMPARE(host.shared, QStringList{*written + QStringLiteral(" | application/pdf | 가정통신문 회신")});
        // The working copy in the application's own folder holds the same bytes.
        QCOMPARE(readFile(box_pdf_files::applicationDocumentsFolder() + QLatin1Char('/') + name), readFile(*written));

        // The page sizes must be untouched, and the count of three shows that the item meant for
        // page 4 did not add a page.
        QCOMPARE(pdf_tools::pageSizes(*written), pdf_tools::pageSizes(original));
        QCOMPARE(pdf_tools::pageSizes(*written).size(), 3);
        QCOMPARE(pdf_tools::pageText(*written, 1), pdf_tools::pageText(original, 1));
        QCOMPARE(pdf_tools::pageText(*written, 3), pdf_tools::pageText(original, 3));
        const QString second = pdf_tools::pageText(*written, 2, false);
        // The date item holds "2024-03-05" and has to come out in its Korean form. The original
        // line of the page is in the list as well, because the items are drawn over the page and
        // do not replace it.
        for (const char* shown : {"Original second page body", "홍길동", "우측하단", "2024년 3월 5일", "4321", "서식값",
                                  "목록값", "그룹값"})
            QVERIFY2(second.contains(QString::fromUtf8(shown)), qPrintable(QString::fromUtf8(shown) + QStringLiteral(" in ") + second));
        // The two number items differ in the type of their value: the JSON number 12345 is left
        // out, while the string "4321" is drawn.
        QVERIFY(!second.contains(QStringLiteral("12345")));
        // Neither the JSON value true nor the string "true" may be printed as a word. Of the three
        // checkboxes and two radio children, a mark is expected just for the two that hold a JSON
        // true.
        QVERIFY(!second.contains(QStringLiteral("true")));
        // The true checkbox and the true radio child only.
        QCOMPARE(second.count(QRegularExpression(QStringLiteral("\\bV\\b"))), 2);
        for (int page = 1; page <= 3; ++page)
            QVERIFY(!pdf_tools::pageText(*written, page, false).contains(QStringLiteral("초과")));

        const QString fonts = pdf_tools::run(QStringLiteral("pdffonts"), {*written});
        // In a pdffonts row the three yes or no columns tell whether the font is embedded, is a
        // subset and has a Unicode map. The first and third must be yes: the map is what lets the
        // Korean text be read back. A six-letter subset prefix before the name is optional.
        static const QRegularExpression embedded(QStringLiteral("^(?:[A-Z]{6}\\+)?NanumGothic\\s+CID TrueType\\s.*\\syes\\s+(?:yes|no)\\s+yes\\s"),
                                                 QRegularExpression::MultilineOption);
        QVERIFY2(embedded.match(fonts).hasMatch(), qPrintable(fonts));
        // The approval slot and the signature; the refused signature is not drawn.
        const QStringList images = pdf_tools::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), *written})
                                       .split(QLatin1Char('\n'))
                                       .filter(QRegularExpression(QStringLiteral("^\\s+\\d+\\s+\\d+ image ")));
        // The filter keeps rows of type "image", so transparency masks, which pdfimages lists as
        // rows of their own, are not counted. Two remain, from items 15 and 17, and the loop
        // checks that both are on page 2.
        QCOMPARE(images.size(), 2);
        for (const QString& line : images)
            QCOMPARE(line.simplified().section(QLatin1Char(' '), 0, 0), QStringLiteral("2"));

        // Text boxes at half scale: TOP_LEFT at the box's top left, BOTTOM_RIGHT at its bottom right.
        const QList<Word> words = pageWords(*written, 2);
        // A word that is not found gives an empty rectangle at 0,0, which then fails the position
        // checks: its left edge is 50.5 away from the expected 50.5.
        auto find = [&](const QString& text) {
            for (const Word& w : words)
                if (w.text == text)
                    return w.box;
            return QRectF();
        };
        const QRectF topLeft = find(QStringLiteral("홍길동"));
        // Item 0 lies at 100, 200. One design unit of margin and the half scale give (100 + 1) *
        // 0.5 = 50.5 and (200 + 1) * 0.5 = 100.5.
        QVERIFY(qAbs(topLeft.left() - 50.5) < 1.5);
        QVERIFY(topLeft.top() >= 100.5 - 0.5 && topLeft.top() < 100.5 + 3);
        QVERIFY(topLeft.height() > 8 && topLeft.height() < 14); // 10-point text
        const QRectF bottomRight = find(QStringLiteral("우측하단"));
        // For item 1, at 700, 200 and 300 by 40, the helper gives left 342.5, top 92.5 and a size
        // of 157 by 27. The right edge is therefore 499.5 and the bottom 119.5. This local
        // variable hides the member of the same name.
        const QRectF box = boxPdfTextBox(secondPageItems()[1], 0.5).rect;
        QVERIFY(qAbs(bottomRight.right() - box.right()) < 1.5);
        QVERIFY(bottomRight.bottom() <= box.bottom() + 0.5 && bottomRight.bottom() > box.bottom() - 4);

        QPdfDocument pdf;
        QCOMPARE(pdf.load(*written), QPdfDocument::Error::None);
        // The page index counts from 0 here, so 1 is the second page. The image is twice the page
        // size, 1280 by 1810, which shows the items at their design size.
        const QImage page = pdf.render(1, QSize(1280, 1810));
        QVERIFY(page.save(vopa_test::outputDir() + QStringLiteral("/export-page-2.png")));
    }

    void textBoxFollowsAlign_data() {
        QTest::addColumn<QString>("align");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<int>("alignment");
        // An item at px 100, py 200, 300 by 40, at f 0.5.
        const auto row = [](const char* align, double l, double t, Qt::Alignment a) {
            // l and t are in design units before the margin. CENTER gives (92 + 1) * 0.5 = 46.5
            // and (192 + 1) * 0.5 = 96.5. The size is the same in all rows: (300 + 14) * 0.5 = 157
            // and (40 + 14) * 0.5 = 27.
            QTest::newRow(align) << QString::fromLatin1(align) << QRectF((l + 1) * 0.5, (t + 1) * 0.5, 157, 27) << int(a);
        };
        // The text box is 14 units larger than the item and grows away from the aligned side.
        // Horizontally the item spans 100 to 400: a left-aligned box spans 101 to 415, a
        // right-aligned one 85 to 399, and a centred one 93 to 407, which keeps the middle at 250.
        row("CENTER", 92, 192, Qt::AlignHCenter | Qt::AlignVCenter);
        row("CENTER_LEFT", 100, 192, Qt::AlignLeft | Qt::AlignVCenter);
        row("CENTER_RIGHT", 84, 192, Qt::AlignRight | Qt::AlignVCenter);
        row("TOP_CENTER", 92, 200, Qt::AlignHCenter | Qt::AlignTop);
        row("TOP_LEFT", 100, 200, Qt::AlignLeft | Qt::AlignTop);
        row("TOP_RIGHT", 84, 200, Qt::AlignRight | Qt::AlignTop);
        row("BOTTOM_CENTER", 92, 184, Qt::AlignHCenter | Qt::AlignBottom);
        row("BOTTOM_LEFT", 100, 184, Qt::AlignLeft | Qt::AlignBottom);
        row("BOTTOM_RIGHT", 84, 184, Qt::AlignRight | Qt::AlignBottom);
        // The names are case sensitive. An unknown one leaves the position unshifted, as for
        // TOP_LEFT, but still centres the text inside the box.
        row("center", 100, 200, Qt::AlignHCenter | Qt::AlignVCenter);
    }
    void textBoxFollowsAlign() {
        QFETCH(QString, align);
        QFETCH(QRectF, rect);
        QFETCH(int, alignment);
        const BoxPdfTextBox box = boxPdfTextBox(item("text", 1, 0, {100, 200, 300, 40}, "x", align), 0.5);
        QCOMPARE(box.rect, rect);
        QCOMPARE(int(box.alignment), alignment);
    }

    void dateText_data() {
        // The value column is JSON source, so the inner quotes decide whether a string or a number
        // reaches the function. An empty expected text stands for a value that is not a date.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        // Month and day lose their leading zeros, while the year keeps its four digits, as the row
        // with 0999 shows.
        QTest::newRow("date") << "\"2024-03-05\"" << "2024년 3월 5일";
        QTest::newRow("date and time") << "\"2024-12-25T10:30:00.000\"" << "2024년 12월 25일";
        QTest::newRow("blank before the time") << "\"2024-01-09 08:00:00\"" << "2024년 1월 9일";
        QTest::newRow("short year") << "\"0999-10-01\"" << "0999년 10월 1일";
        QTest::newRow("no date") << "\"next week\"" << QString();
        QTest::newRow("a number") << "20240305" << QString();
    }
    void dateText() {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QCOMPARE(boxPdfDateText(Json::parse(value.toStdString())).value_or(QString()), text);
    }

    void signatureCheck_data() {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<bool>("drawable");
        for (const SvgRow& row : kSvgRows)
            QTest::newRow(row.tag) << QString::fromUtf8(row.svg) << row.drawable;
        // The path data alone is as long as the limit allows, so the markup around it takes the
        // whole text over the limit.
        QTest::newRow("oversize") << QString::fromUtf8(kSvgHead) + QStringLiteral("<path d=\"") +
                                         QString(sinature_pannel::kMaxSignatureSvgBytes, QLatin1Char('1')) +
                                         QStringLiteral("\"/></svg>")
                                  << false;
    }
    void signatureCheck() {
        QFETCH(QString, svg);
        QFETCH(bool, drawable);
        QCOMPARE(sinature_pannel::isDrawableSignatureSvg(svg), drawable);
    }

    // Values wider or taller than their items come out whole: smaller, or wrapped, never cut at the
    // item's edges. Read back by pdftotext, blanks and line breaks aside.
    void overflowingValuesStayWhole_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QRectF>("place");
        QTest::addColumn<QString>("value");
        // True where the drawn words must also lie within the item's text box; false where only
        // completeness is asked for.
        QTest::addColumn<bool>("inside");
        // The text box is (100 + 14) * 0.5 = 57 points wide for thirteen characters.
        QTest::newRow("phone wider than its field") << "phone" << QRectF(100, 200, 100, 40) << "010-1234-5678" << true;
        QTest::newRow("long number") << "number" << QRectF(100, 300, 60, 40) << "1234567890123" << true;
        QTest::newRow("words in two lines") << "text" << QRectF(100, 400, 200, 40)
                                            << "가나다라 마바사아 자차카타 파하가나" << true;
        QTest::newRow("list value") << "list" << QRectF(100, 500, 70, 30) << "선택지가아주긴항목" << true;
        // The item ends at 1270 of the 1280 design units. Its centred text box runs from (1180 - 8
        // + 1) * 0.5 = 586.5 to 638.5 points, just inside the page width of 640.
        QTest::newRow("centred at the right edge") << "text" << QRectF(1180, 600, 90, 40) << "ABCDEFGHIJKLMN" << true;
        QTest::newRow("far too long for any size") << "text" << QRectF(100, 700, 40, 40)
                                                   << "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789" << false;
    }
    void overflowingValuesStayWhole() {
        QFETCH(QString, type);
        QFETCH(QRectF, place);
        QFETCH(QString, value);
        QFETCH(bool, inside);
        host.opens = false;
        // The conversion yields a JSON string for the number row too, which matters because a
        // number item holding a JSON number is not drawn.
        const MovableBoxData shown = item(type, 1, 0, place, value.toStdString());
        const std::optional<QString> written = exportWith(documentFile(original), {shown}, response());
        QVERIFY(written);
        // What follows the original page's own line ("Original first page body", with its ligature).
        QString text = pdf_tools::pageText(*written, 1, false);
        // Searching for "body" avoids the ligature earlier in the line. Adding 4 skips the word
        // itself, and what remains is the text of the item alone.
        text = text.mid(text.indexOf(QStringLiteral("body")) + 4);
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        QCOMPARE(text, QString(value).remove(QLatin1Char(' ')));
        if (!inside)
            return;
        // Every word within the item's text box, at half scale.
        const QRectF box = boxPdfTextBox(shown, 0.5).rect.adjusted(-1, -1, 1, 1);
        const QList<Word> words = pageWords(*written, 1);
        // Counts the words that were checked. Without it the loop would pass when no word of the
        // item was found at all.
        int drawn = 0;
        for (const Word& w : words) {
            // The page's own line has its baseline at 40 points. The highest item in the table
            // starts near 96, so 60 separates the two.
            if (w.box.bottom() < 60) // the original page's line at the top
                continue;
            ++drawn;
            QVERIFY2(box.contains(w.box), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                          .arg(w.text)
                                                          .arg(w.box.x())
                                                          .arg(w.box.y())
                                                          .arg(w.box.width())
                                                          .arg(w.box.height())));
        }
        QVERIFY(drawn > 0);
    }

    void documentWithoutItemsGoesOutUnchanged() {
        const std::optional<QString> written = exportWith(documentFile(original), {}, response());
        QVERIFY(written);
        // Without items the suggested name is the title alone, with no responder in brackets in
        // front, and the saved file equals the source byte for byte.
        QCOMPARE(host.asked, QStringList{QStringLiteral("PDF 저장하기 | 가정통신문 회신.pdf")});
        QCOMPARE(readFile(*written), readFile(original));
        QVERIFY(host.opened.isEmpty());
        QCOMPARE(busy, (QList<bool>{true, false}));
    }

    void serverTextStaysInsideTheFolder() {
        const QString title = box->title;
        box->title = QStringLiteral("../../etc/passwd");
        const std::optional<QString> written =
            exportWith(documentFile(original), {item("text", 1, 0, {100, 100, 300, 40}, "값")}, response("2599"));
        // The title is restored before the first check, because a failing check returns from the
        // function and would leave the shared box changed for later cases.
        box->title = title;
        QVERIFY(written);
        QCOMPARE(host.asked.size(), 1);
        const QString suggested = host.asked.first().section(QStringLiteral(" | "), 1);
        // A responder outside the pool is named after the pool's placeholder user.
        const QString unknown = getUserNameFromInfomation(
            *VOPA_INTERFACE_INSTANCE.PickUserFromPool(QStringLiteral("1501"), QStringLiteral("2599")));
        // The separators of the title become underscores while its dots stay, so the name is a
        // single path component. The check after it finds the working copy directly in the
        // documents folder.
        QCOMPARE(suggested, QStringLiteral("[") + unknown + QStringLiteral("].._.._etc_passwd.pdf"));
        const QString copy = box_pdf_files::applicationDocumentsFolder() + QLatin1Char('/') + suggested;
        QVERIFY(QFileInfo(copy).isFile());
    }

    void everyFailureEndsTheBusyState_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QList<bool>>("states");
        // With no document the export ends before the busy state begins, so the list of states is
        // empty. In the other rows it must go on and off again.
        QTest::newRow("no downloaded document") << QString() << true << QList<bool>{};
        QTest::newRow("document file gone") << QStringLiteral("/gone.pdf") << true << QList<bool>{true, false};
        QTest::newRow("not a PDF") << QStringLiteral("/f50_not_a_pdf.pdf") << true << QList<bool>{true, false};
        QTest::newRow("save dialog cancelled") << QStringLiteral("/cache/f50_document.pdf") << false
                                               << QList<bool>{true, false};
        // The test body recognises this row by its tag, so the two texts have to be changed
        // together.
        QTest::newRow("chosen place not writable") << QStringLiteral("/cache/f50_document.pdf") << true
                                                   << QList<bool>{true, false};
    }
    void everyFailureEndsTheBusyState() {
        QFETCH(QString, document);
        QFETCH(bool, chosen);
        QFETCH(QList<bool>, states);
        QWidget screen;
        screen.resize(400, 300);
        currentScreenContext = &screen;
        // Takes away a snack left by an earlier row, so that the check further down sees one from
        // this export or none.
        removeVopaSnackOverlay();
        const QString sandbox = vopa_test::sandboxDir();
        // The file has the opening signature of a PDF but no objects behind it.
        writeFile(sandbox + QStringLiteral("/f50_not_a_pdf.pdf"), "%PDF-1.4 but nothing after it");
        // A plain file where the chosen path needs a folder makes the write fail whatever the
        // permissions of the user running the tests.
        writeFile(sandbox + QStringLiteral("/f50_a_file"), "a file where a folder should be");
        if (!chosen)
            host.answer.reset();
        else if (QTest::currentDataTag() == QByteArray("chosen place not writable"))
            host.answer = sandbox + QStringLiteral("/f50_a_file/out.pdf");
        const std::optional<ZorvFileData> file =
            document.isEmpty() ? std::nullopt : std::optional(documentFile(sandbox + document));
        const std::optional<QString> written = exportWith(file, secondPageItems(), response());
        QVERIFY(!written);
        QCOMPARE(busy, states);
        QVERIFY(host.opened.isEmpty());
        // The failures the user did not choose are told by a snack.
        const bool told = !states.isEmpty() && chosen;
        // Expects a snack in three of the five rows: file gone, not a PDF, and place not writable.
        // A missing document and a cancelled dialog stay silent.
        QCOMPARE(vopaCurrentSnack() != nullptr, told);
        QVERIFY(vopa_test::waitUntil([] { return vopaCurrentSnack() == nullptr; }));
        // The global pointer refers to a widget on this stack frame, so it is reset before the
        // widget goes away.
        currentScreenContext = nullptr;
    }
};

// The test class is declared in a source file, so the code moc generates for it has to be included
// below the class.
VOPA_TEST_MAIN(TstLayoutBoxResponseExport)
#include "tst_layout_box_response_export.moc"
