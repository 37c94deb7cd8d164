// Draws the paper forms that the built-in sample documents lie over: ruled boxes and captions where the
// items lie, on A4 portrait pages in the 1280-unit page space, in the Korean TrueType font given, which
// the PDF embeds. Each PDF gets a PNG of its first page beside it. Run at build time:
//   vopa_form_pdfs SAMPLES_FOLDER FONT_FILE OUTPUT_FOLDER

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

using Json = nlohmann::ordered_json;

namespace {

// Width of the page space: 1280 units span the full paper width, and writePdf() derives its scale
// from this.
constexpr double kPageWidth = 1280.0;
const double kPageHeight = kPageWidth * 297.0 / 210.0;

// index and parent must share one numbering: readItems() uses parent as a position in the list,
// while drawPage() compares it with index, so an item's index has to equal its position. A parent
// of -1 marks a top-level item.
struct Item {
    int index = 0;
    int page = 1;
    int parent = -1;
    QString type;
    QString name;
    QRectF rect; // page units; a child's is already made absolute
    QStringList options;
};

// nullopt means an unreadable file or one that is no JSON array; an empty array gives an empty
// list. Missing fields take the defaults given here: an item without a type counts as text, one
// without a page lies on page 1.
std::optional<QList<Item>> readItems(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    const Json list = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!list.is_array())
        return std::nullopt;
    QList<Item> items;
    for (const Json& m : list) {
        Item it;
        it.index = m.value("index", 0);
        it.page = m.value("pageindex", 1);
        it.parent = m.value("parentindex", -1);
        it.type = QString::fromStdString(m.value("type", std::string("text")));
        it.name = QString::fromStdString(m.value("name", std::string()));
        it.rect = QRectF(m.value("px", 0.0), m.value("py", 0.0), m.value("width", 0.0), m.value("height", 0.0));
        for (const Json& o : m.value("radioitems", Json::array()))
            it.options.append(QString::fromStdString(o.value("name", std::string())));
        items.append(it);
    }
    // A second pass, because a parent may stand later in the list than its child. With a parent at
    // (100, 200), a child at (10, 5) moves to (110, 205). For deeper nesting the parent must come
    // first, so that its own rectangle is already absolute.
    for (Item& it : items)
        if (it.parent >= 0 && it.parent < items.size())
            it.rect.translate(items[it.parent].rect.topLeft());
    return items;
}

// What one page shows beyond its items: a title, the captions of unnamed items and of approval places and
// options, and free lines of text.
struct PageDesign {
    QString title;
    std::map<int, QString> captions;      // by item index, in place of the item's own name
    QStringList slotCaptions;             // the approval item's places, left to right
    std::map<int, QStringList> options;   // by radio index, in place of its option names
    // Called by drawPage() after the items, so its text and lines lie on top of the boxes. May be
    // empty.
    std::function<void(class Sheet&)> extra;
};

// Lets the drawing code work in page units: positions, pen widths and font sizes are multiplied by
// k on their way to the painter. It keeps a reference to the painter, which must outlive it. The
// drawing calls set the pen and font they need, so they do not depend on what was drawn before.
class Sheet {
public:
    explicit Sheet(QPainter& p, double k, QString family) : m_p(p), m_k(k), m_family(std::move(family)) {}

    QRectF dev(const QRectF& r) const { return QRectF(r.x() * m_k, r.y() * m_k, r.width() * m_k, r.height() * m_k); }

    void rule(const QRectF& r, double width = 1.4, Qt::PenStyle style = Qt::SolidLine) {
        m_p.setBrush(Qt::NoBrush);
        m_p.setPen(QPen(QColor(0x22, 0x22, 0x22), width * m_k, style));
        m_p.drawRect(dev(r));
    }
    void line(QPointF a, QPointF b, double width = 1.2, Qt::PenStyle style = Qt::SolidLine) {
        m_p.setPen(QPen(QColor(0x22, 0x22, 0x22), width * m_k, style));
        m_p.drawLine(a * m_k, b * m_k);
    }
    // Sets the painter's font to measure with, then divides the device width by k to get back to
    // page units.
    double textWidth(const QString& text, double size, bool bold = false) {
        font(size, bold);
        return QFontMetricsF(m_p.font()).horizontalAdvance(text) / m_k;
    }
    void text(const QRectF& r, const QString& text, double size, int align, bool bold = false, QColor colour = QColor(0x22, 0x22, 0x22)) {
        font(size, bold);
        m_p.setPen(colour);
        m_p.drawText(dev(r), align | Qt::TextWordWrap, text);
    }

private:
    void font(double size, bool bold) {
        QFont f(m_family);
        // Pixel sizes are whole numbers of at least 1, so the scaled size is rounded down: at
        // about 3.87 device pixels per unit, a size of 14 becomes 54.
        f.setPixelSize(std::max(1, int(size * m_k)));
        f.setBold(bold);
        m_p.setFont(f);
    }
    QPainter& m_p;
    double m_k;
    QString m_family;
};

constexpr double kCaption = 14.0;

// A caption in the box's top-left corner, or before the box when the box is too narrow for it.
void caption(Sheet& s, const QRectF& box, const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    // Inside the box the caption needs 4 units to spare on both sides and a height of at least 20.
    // One that is 60 units wide fits a box of 68; at 67 it goes to the left, right-aligned and
    // ending 6 units before the box.
    const double w = s.textWidth(text, kCaption);
    if (w + 8 <= box.width() && box.height() >= kCaption + 6)
        s.text(box.adjusted(4, 3, -4, -3), text, kCaption, Qt::AlignLeft | Qt::AlignTop, false, QColor(0x55, 0x55, 0x55));
    else
        s.text(QRectF(box.left() - w - 10, box.top(), w + 4, box.height()), text, kCaption, Qt::AlignRight | Qt::AlignVCenter);
}

// Draws the title, then the page's top-level items by type, then the design's extras. Approval and
// radio items look up their children themselves; the main loop skips children, so those of other
// item types are not drawn.
void drawPage(Sheet& s, const QList<Item>& items, int page, const PageDesign& d) {
    s.text(QRectF(0, 60, kPageWidth, 70), d.title, 36, Qt::AlignHCenter | Qt::AlignVCenter, true);
    auto nameOf = [&](const Item& it) {
        const auto at = d.captions.find(it.index);
        return at != d.captions.end() ? at->second : it.name;
    };
    for (const Item& it : items) {
        if (it.page != page || it.parent >= 0)
            continue;
        if (it.type == QLatin1String("approval")) {
            // Kept in list order, and slotCaptions is matched to them by position, so the places
            // have to be listed from left to right.
            QList<const Item*> places;
            for (const Item& c : items)
                if (c.parent == it.index)
                    places.append(&c);
            // The slot captions sit in the band above the places, which also closes a header row. The
            // ruled frame closes just below the places: the item reaches lower, over the next row's boxes.
            double top = it.rect.bottom();
            // Example: an item from 100 to 300 with places from 130 to 220 gives top 130 and
            // bottom 222, so the frame runs from 100 to 222, the line lies at 128 and the captions
            // fill the band between 100 and 128. Without places the frame is the whole item.
            double bottom = places.isEmpty() ? it.rect.bottom() : it.rect.top();
            for (const Item* c : places) {
                top = std::min(top, c->rect.top());
                bottom = std::max(bottom, c->rect.bottom() + 2);
            }
            s.rule(QRectF(it.rect.left(), it.rect.top(), it.rect.width(), std::min(it.rect.bottom(), bottom) - it.rect.top()), 1.8);
            s.line(QPointF(it.rect.left(), top - 2), QPointF(it.rect.right(), top - 2));
            for (qsizetype i = 0; i < places.size(); ++i) {
                const QRectF cell = places[i]->rect;
                s.rule(cell, 1.0);
                const QString label = i < d.slotCaptions.size() ? d.slotCaptions[i] : QString();
                s.text(QRectF(cell.left(), it.rect.top(), cell.width(), top - 2 - it.rect.top()), label, 16,
                       Qt::AlignCenter);
            }
            s.text(QRectF(it.rect.left() - 40, it.rect.top(), 36, it.rect.height()), QStringLiteral("결\n\n재"), 16,
                   Qt::AlignCenter);
            continue;
        }
        if (it.type == QLatin1String("radio")) {
            // Options as check boxes with their names; the group itself has no frame on paper, its
            // item reaches over neighbouring boxes.
            const auto given = d.options.find(it.index);
            // A list from the design replaces the item's option names as a whole; the two are not
            // mixed. Boxes beyond the end of the list get no label.
            const QStringList names = given != d.options.end() ? given->second : it.options;
            int n = 0;
            for (const Item& c : items) {
                if (c.parent != it.index)
                    continue;
                s.rule(c.rect, 1.4);
                const QString label = n < names.size() ? names[n] : QString();
                s.text(QRectF(c.rect.right() + 6, c.rect.top() - 4, 240, c.rect.height() + 8), label, 15,
                       Qt::AlignLeft | Qt::AlignVCenter);
                ++n;
            }
            if (n == 0) // an answer box without options
                s.rule(it.rect, 1.4);
            continue;
        }
        if (it.type == QLatin1String("checkbox")) {
            s.rule(it.rect, 1.4);
            s.text(QRectF(it.rect.right() + 8, it.rect.top() - 4, 300, it.rect.height() + 8), nameOf(it), 17,
                   Qt::AlignLeft | Qt::AlignVCenter);
            continue;
        }
        // Whatever is not approval, radio or checkbox ends up here, so an unknown type is drawn as
        // a plain captioned box.
        s.rule(it.rect, it.type == QLatin1String("signature") ? 1.8 : 1.4);
        caption(s, it.rect, nameOf(it));
        if (it.type == QLatin1String("signature"))
            s.text(it.rect.adjusted(4, 4, -6, -4), QStringLiteral("(서명)"), 14, Qt::AlignRight | Qt::AlignBottom, false,
                   QColor(0x77, 0x77, 0x77));
    }
    if (d.extra)
        d.extra(s);
}

// Pages from (items, page number in them, design) into one PDF.
struct PageSource {
    // Not owned: points to a list in main() that must live until writePdf() returns.
    const QList<Item>* items;
    int page;
    PageDesign design;
};

bool writePdf(const QString& path, const QString& title, const QString& family, const QList<PageSource>& pages) {
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("vopa_form_pdfs"));
    // Resolution and margins are set before width() is read, because the scale k depends on both;
    // zero margins make 1280 units cover the whole paper width.
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&writer))
        return false;
    p.setRenderHint(QPainter::Antialiasing);
    const double k = writer.width() / kPageWidth;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The writer starts with a page open, so newPage() is needed just between pages: five
        // sources take four calls.
        if (i > 0)
            writer.newPage();
        Sheet sheet(p, k, family);
        drawPage(sheet, *pages[i].items, pages[i].page, pages[i].design);
    }
    // end() completes the PDF, which writeThumbnail() then reads back from disk.
    return p.end();
}

// Loads the written PDF again, so a file that cannot be opened is noticed here. The picture is 360
// pixels wide and its height follows from the page's proportions, about 509 for A4.
bool writeThumbnail(const QString& pdfPath, const QString& pngPath) {
    QPdfDocument doc;
    if (doc.load(pdfPath) != QPdfDocument::Error::None || doc.pageCount() < 1)
        return false;
    const QSizeF points = doc.pagePointSize(0);
    const QSize size(360, int(360 * points.height() / points.width()));
    QImage page(size, QImage::Format_ARGB32);
    // The rendered page may be transparent where nothing is drawn, so white is laid under it.
    page.fill(Qt::white);
    QPainter(&page).drawImage(0, 0, doc.render(0, size));
    return page.save(pngPath, "PNG");
}

// compactPage() picks from this list by position, so the order matters.
const QStringList kLearningTypes{QStringLiteral("현장체험학습"), QStringLiteral("친인척 방문"), QStringLiteral("가족동반 여행"),
                                 QStringLiteral("고적 답사 및 향토 행사 참여"), QStringLiteral("가정학습")};
const QStringList kStamps{QStringLiteral("담임"), QStringLiteral("담당"), QStringLiteral("부장"), QStringLiteral("교감")};

void footer(Sheet& s, const QString& line) {
    s.text(QRectF(120, 1560, 1040, 40), QStringLiteral("위와 같이 %1").arg(line), 20, Qt::AlignHCenter | Qt::AlignVCenter);
    s.text(QRectF(120, 1660, 1040, 50), QStringLiteral("보파초등학교장 귀하"), 26, Qt::AlignRight | Qt::AlignVCenter, true);
}

PageDesign applicationPage() {
    PageDesign d;
    d.title = QStringLiteral("교외체험학습 신청서");
    d.slotCaptions = kStamps;
    // The keys are item indexes in stored_data5.json, the list that main() pairs with this page,
    // and must follow it when it changes.
    d.captions = {{5, QStringLiteral("교외체험학습 총 사용일수")}, {6, QStringLiteral("가정학습 총 사용일")}};
    d.extra = [](Sheet& s) {
        s.text(QRectF(130, 1190, 1020, 40), QStringLiteral("※ 체험학습 중 학생의 안전에 대한 책임은 보호자에게 있음을 확인합니다."), 17,
               Qt::AlignLeft | Qt::AlignVCenter);
        footer(s, QStringLiteral("교외체험학습을 신청합니다."));
    };
    return d;
}

// One design per page of stored_data5.json, in page order: main() gives page n the entry n - 1 and
// counts to five, so a design added or taken out here needs the loop there changed too.
QList<PageDesign> setPages() {
    QList<PageDesign> pages{applicationPage()};
    PageDesign permit;
    permit.title = QStringLiteral("교외체험학습 허가서");
    permit.extra = [](Sheet& s) {
        s.text(QRectF(120, 860, 1040, 120), QStringLiteral("위 학생의 교외체험학습을 허가하며, 체험학습 기간은 출석으로 인정합니다."), 22,
               Qt::AlignHCenter | Qt::AlignVCenter);
        s.text(QRectF(40, 1090, 260, 24), QStringLiteral("누적 사용 기간"), 15, Qt::AlignLeft | Qt::AlignVCenter, true);
        s.text(QRectF(540, 1135, 70, 36), QStringLiteral("학년"), 17, Qt::AlignLeft | Qt::AlignVCenter);
        s.text(QRectF(696, 1135, 60, 36), QStringLiteral("반"), 17, Qt::AlignLeft | Qt::AlignVCenter);
        s.text(QRectF(770, 1135, 120, 36), QStringLiteral("담임교사"), 17, Qt::AlignLeft | Qt::AlignVCenter);
    };
    pages.append(permit);
    PageDesign report;
    report.title = QStringLiteral("교외체험학습 결과 보고서");
    report.extra = [](Sheet& s) { footer(s, QStringLiteral("교외체험학습 결과를 보고합니다.")); };
    pages.append(report);
    PageDesign sheet;
    sheet.title = QStringLiteral("교외체험학습 결과 보고서 (별지)");
    pages.append(sheet);
    PageDesign subjects;
    subjects.title = QStringLiteral("교과별 체험학습 보고서");
    subjects.extra = [](Sheet& s) {
        s.text(QRectF(135, 640, 1000, 28), QStringLiteral("교과별 학습 내용"), 17, Qt::AlignLeft | Qt::AlignVCenter, true);
        footer(s, QStringLiteral("교과별 체험학습 결과를 보고합니다."));
    };
    pages.append(subjects);
    return pages;
}

PageDesign compactPage() {
    PageDesign d;
    d.title = QString(); // the approval box takes the head of the page
    d.slotCaptions = kStamps;
    // These keys are item indexes in stored_data4.json, so they cannot be shared with
    // applicationPage().
    d.captions = {{5, QStringLiteral("성명")},          {6, QStringLiteral("학년 반 번호")},  {7, QStringLiteral("연락처")},
                  {8, QStringLiteral("기간")},          {14, QStringLiteral("보호자 이름")},  {15, QStringLiteral("인솔자")},
                  {16, QStringLiteral("보호자 연락처")}, {17, QStringLiteral("관계")},         {18, QStringLiteral("인솔자 연락처")},
                  {19, QStringLiteral("목적지")},        {20, QStringLiteral("숙박")},         {21, QStringLiteral("비상 연락처")},
                  {22, QStringLiteral("신청 목적")},     {23, QStringLiteral("학습 계획")},    {24, QStringLiteral("신청일")},
                  {25, QStringLiteral("보호자 서명")},   {26, QStringLiteral("학생 서명")}};
    // mid(0, 2) gives entries 0 and 1, then 2 and 4 are added, so radio item 9 shows four options,
    // without entry 3. The names go to its boxes in list order.
    d.options = {{9, kLearningTypes.mid(0, 2) << kLearningTypes[2] << kLearningTypes[4]}};
    d.extra = [](Sheet& s) {
        // Takes the place of the centred title, which is empty here: left-aligned and 520 units
        // wide, it ends at 640, the middle of the page.
        s.text(QRectF(120, 150, 520, 90), QStringLiteral("교외체험학습 신청서"), 36, Qt::AlignLeft | Qt::AlignVCenter, true);
        footer(s, QStringLiteral("교외체험학습을 신청합니다."));
    };
    return d;
}

PageDesign tripPage() {
    PageDesign d;
    d.title = QStringLiteral("수학여행 참가 안내");
    // Two parts: the notice above, and below the dashed cutting line at 1220 the heading and
    // labels of the reply slip. No captions are given, so the items show their own names.
    d.extra = [](Sheet& s) {
        const QString notice = QStringLiteral(
            "학부모님, 안녕하십니까?\n\n"
            "우리 학교에서는 학생들이 자연과 역사를 몸소 체험하고 친구들과 함께 어울리는 경험을 넓히도록 "
            "수학여행을 계획하였습니다. 참가 형태는 숙박형과 1일형 가운데에서 고르실 수 있으며, 참가를 "
            "원하지 않으시면 불희망에 표시해 주십시오.\n\n"
            "1. 일정: 숙박형 2박 3일, 1일형 당일\n"
            "2. 장소: 경주 일원 (불국사, 석굴암, 국립경주박물관)\n"
            "3. 준비물: 편한 옷차림, 운동화, 개인 상비약\n"
            "4. 회신: 아래 회신서를 작성하여 담임교사에게 제출해 주십시오.");
        s.text(QRectF(140, 200, 1000, 700), notice, 22, Qt::AlignLeft | Qt::AlignTop);
        s.text(QRectF(120, 1080, 1040, 50), QStringLiteral("보파초등학교장"), 28, Qt::AlignRight | Qt::AlignVCenter, true);
        s.line(QPointF(60, 1220), QPointF(1220, 1220), 1.2, Qt::DashLine);
        s.text(QRectF(0, 1200, kPageWidth, 40), QStringLiteral("  자르는 선  "), 14, Qt::AlignCenter, false,
               QColor(0x77, 0x77, 0x77));
        s.text(QRectF(145, 1262, 990, 46), QStringLiteral("수학여행 참가 회신서"), 26, Qt::AlignHCenter | Qt::AlignVCenter, true);
        s.text(QRectF(880, 1340, 52, 50), QStringLiteral("학생"), 16, Qt::AlignRight | Qt::AlignVCenter);
        s.text(QRectF(860, 1402, 72, 50), QStringLiteral("학부모"), 16, Qt::AlignRight | Qt::AlignVCenter);
        s.text(QRectF(120, 1500, 1040, 40), QStringLiteral("위와 같이 회신합니다."), 20, Qt::AlignHCenter | Qt::AlignVCenter);
    };
    return d;
}

// Returns the exit code, so main() can print the reason and leave in one statement.
int fail(const QString& why) {
    std::fprintf(stderr, "vopa_form_pdfs: %s\n", why.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Fonts and painting need the application object to exist first.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return fail(QStringLiteral("usage: vopa_form_pdfs SAMPLES_FOLDER FONT_FILE OUTPUT_FOLDER"));
    const QDir samples(args[1]);
    // A failed load gives -1, which is tested below together with an empty family list. Text is
    // drawn in the first family the file provides.
    const int fontId = QFontDatabase::addApplicationFont(args[2]);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (fontId < 0 || families.isEmpty())
        return fail(QStringLiteral("cannot load the font ") + args[2]);
    const QString family = families.first();
    const QDir out(args[3]);
    if (!QDir().mkpath(out.path()))
        return fail(QStringLiteral("cannot make ") + out.path());

    // The three lists stay alive to the end of main(), because the PageSource entries point into
    // them. They are read before the first PDF is written, so an unreadable one stops the run
    // before any output.
    const std::optional<QList<Item>> trip = readItems(samples.filePath(QStringLiteral("stored_data1.json")));
    const std::optional<QList<Item>> compact = readItems(samples.filePath(QStringLiteral("stored_data4.json")));
    const std::optional<QList<Item>> set = readItems(samples.filePath(QStringLiteral("stored_data5.json")));
    if (!trip || !compact || !set)
        return fail(QStringLiteral("cannot read the sample lists in ") + samples.path());

    const QList<PageDesign> setDesigns = setPages();
    QList<PageSource> setSources;
    for (int page = 1; page <= 5; ++page)
        setSources.append({&*set, page, setDesigns[page - 1]});
    struct Output {
        QString name;
        QString title;
        QList<PageSource> pages;
    };
    // stored_data5.json serves two PDFs: its first page alone as the application, and its five
    // pages together as the set.
    const QList<Output> outputs{
        {QStringLiteral("w54_trip_reply.pdf"), QStringLiteral("수학여행 참가 안내"), {{&*trip, 1, tripPage()}}},
        {QStringLiteral("w54_learning_application.pdf"), QStringLiteral("교외체험학습 신청서"), {{&*set, 1, applicationPage()}}},
        {QStringLiteral("w54_learning_application_compact.pdf"), QStringLiteral("교외체험학습 신청서 (결재)"),
         {{&*compact, 1, compactPage()}}},
        {QStringLiteral("w54_experiential_learning_set.pdf"), QStringLiteral("교외체험학습 신청서, 허가서, 결과 보고서"), setSources},
    };
    for (const Output& o : outputs) {
        const QString pdf = out.filePath(o.name);
        if (!writePdf(pdf, o.title, family, o.pages))
            return fail(QStringLiteral("cannot write ") + pdf);
        // chopped(4) takes off .pdf, so w54_trip_reply.pdf gets w54_trip_reply.png beside it.
        if (!writeThumbnail(pdf, pdf.chopped(4) + QStringLiteral(".png")))
            return fail(QStringLiteral("cannot render the first page of ") + pdf);
    }
    return 0;
}
