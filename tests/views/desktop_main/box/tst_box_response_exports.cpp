/*
 * Feeds LayoutBoxResponseCheckViewState with boxes and responses built in memory and a generated
 * two-page PDF, then checks its workbook, PDF and zip exports, its page capture and its menu bar.
 * A test signs a user in, builds a box, calls screen() to put the state over a shown widget, and
 * scripts the save dialog through ScriptedFileHost. The export coroutine is then waited for, and
 * the file it wrote is read with outside tools. The order matters: screen() works out whether the
 * box belongs to the current user and empties the host's script, so signing in comes before it and
 * answers, selection and tab come after. The central, box and painting providers are shared by the
 * whole process, so signIn() and screen() refill them for each test.
 */
#include "support/vopa_test.h"
#include "views/desktop_main/box/pdf_tools.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_file_host.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/box_response_exports.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_response_check_view_state.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

// The check screen's files read back by independent readers: pdftotext and pdffonts for the PDFs,
// Python's zipfile for the archive, openpyxl for the workbook. Fixture users 30800–30809 of group 1992.
namespace {

using Json = nlohmann::ordered_json;
namespace bre = box_response_exports;

// Group and users of the fixture. OWNER sends the boxes and PARENT is one of the responders.
const QString G = QStringLiteral("1992");
const QString OWNER = QStringLiteral("30800");
const QString PARENT = QStringLiteral("30801");
// The labels of the Korean window the screen runs in (set before any test).
const QString RL = QStringLiteral("응답 목록");
const QString DS = QStringLiteral("데이터 시트");
// Label of the document tab before a response is shown in it. After a single export the
// responder's name takes its place, as singleFileTextSize checks.
const QString DOC = QStringLiteral("    . . .    ");

// The system's Python, which carries openpyxl.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Plays the file dialogs from a script and writes down what was asked, opened and shared, so a
// test can compare whole lists and notice a dialog too many.
struct ScriptedFileHost : VopaFileHost {
    QStringList answers; // one per dialog; an empty text cancels
    QStringList asked, opened, shared;
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggested, QString) override {
        asked.append(title + QStringLiteral(" | ") + suggested);
        // Answers are used up from the front. Once they run out a dialog counts as cancelled, so
        // an unexpected one writes nothing but still appears in asked.
        const QString next = answers.isEmpty() ? QString() : answers.takeFirst();
        co_return next.isEmpty() ? std::nullopt : std::optional<QString>(next);
    }
    // Reports failure, so a caller meets the case of a file that could not be opened.
    bool openFile(const QString& path) override {
        opened.append(path);
        return false;
    }
    bool revealFile(const QString&) override { return true; }
    bool shareFile(const QString& path, const QString& mime, const QString& subject, const QString&) override {
        // Keeps the bare file name, which makes the expected text independent of the sandbox's
        // path.
        shared.append(QFileInfo(path).fileName() + QStringLiteral(" | ") + mime + QStringLiteral(" | ") + subject);
        return true;
    }
};

// Builds a form item through MovableBoxData, so the fixture gets its keys from toJson() and not
// from a hand-written list. A parent of -1 means a top-level item; otherwise it is the index of
// the item this one belongs to.
Json item(const QString& type, qint64 page, qint64 index, QRectF place, const QString& name, qint64 parent = -1,
          Json value = nullptr) {
    MovableBoxData d;
    d.type = type;
    d.pageindex = page;
    d.index = index;
    d.parentindex = parent;
    d.px = place.x();
    d.py = place.y();
    d.width = place.width();
    d.height = place.height();
    d.name = name;
    d.value = std::move(value);
    return d.toJson();
}

// One answer. Page, index and parent index together say which item it belongs to, so the order of
// a response's entries carries no meaning.
Json entry(qint64 page, qint64 index, qint64 parent, Json value) {
    return Json{{"pageindex", page}, {"index", index}, {"parentindex", parent}, {"value", std::move(value)}};
}

// Pages 640 points wide (t = 0.5), a line of original text on each.
QByteArray document(int pages, QSizeF size = QSizeF(640, 905)) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one PDF point, so the coordinates below can be read
    // directly as points.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // ExactMatch keeps the odd 640 by 905 page; other policies may settle on a standard size close
    // to it.
    writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    for (int p = 0; p < pages; ++p) {
        // The first page exists once the painter has begun, so newPage() is needed from the second
        // on. Calling it for p = 0 would put an empty page in front.
        if (p > 0)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        painter.drawText(QPointF(40, 40), QStringLiteral("Original page %1").arg(p + 1));
        // The boxes of the fixture's items, at half their design size.
        painter.drawRect(QRectF(50, 100, 200, 20));
        // Page 1 has two more items than page 2. The date item at (100, 300) with size 400 by 40
        // becomes (50, 150) with 200 by 20.
        if (p == 0) {
            painter.drawRect(QRectF(50, 150, 200, 20));
            painter.drawRect(QRectF(50, 200, 15, 15));
        }
    }
    // Ending the painter writes the closing part of the PDF into the buffer. Without it the
    // returned bytes would not be a complete document.
    painter.end();
    return bytes;
}

// Creates the folders, replaces an existing file and hands the path back for use inside an
// expression. The file is closed when f goes out of scope, so the caller finds the content
// written.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Runs a program to its end, for at most two minutes, and returns its standard output followed by
// its error output, so a failure message can show what went wrong. A crash is reported as -1.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// Runs a script with the path as its argument and expects one JSON object as the entire output.
// Anything else is logged and gives an empty object, so the caller's comparisons fail on missing
// values instead of stopping the program.
QJsonObject python(const char* script, const QString& path) {
    int code = 0;
    const QString out = run(kPython, {QStringLiteral("-c"), QString::fromUtf8(script), path}, &code);
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8());
    if (code != 0 || !doc.isObject())
        qWarning().noquote() << out;
    return doc.object();
}

// Lists the cells that have a style or a value, so a stray formatted cell is noticed as well.
// openpyxl may keep neighbouring columns as one range from min to max; the script spreads such a
// range over its column letters. Colours that are not stored as RGB come out as null.
const char* kReadWorkbook = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
def rgb(c):
    return c.rgb if c is not None and c.type == 'rgb' else None
cells = []
for row in ws.iter_rows():
    for c in row:
        if c.has_style or c.value is not None:
            cells.append({'ref': c.coordinate, 'value': c.value, 'type': c.data_type,
                'bold': bool(c.font.b), 'font': rgb(c.font.color), 'fill': rgb(c.fill.fgColor),
                'pattern': c.fill.fill_type, 'h': c.alignment.horizontal, 'v': c.alignment.vertical,
                'wrap': bool(c.alignment.wrap_text),
                'borders': [s.style for s in (c.border.left, c.border.right, c.border.top, c.border.bottom)],
                'borderColours': [rgb(s.color) for s in (c.border.left, c.border.right, c.border.top, c.border.bottom)]})
widths = {}
for d in ws.column_dimensions.values():
    if d.width and d.min:
        for i in range(d.min, d.max + 1):
            widths[openpyxl.utils.get_column_letter(i)] = d.width
print(json.dumps({'sheets': wb.sheetnames, 'active': ws.title, 'rows': ws.max_row, 'columns': ws.max_column,
                  'cells': cells, 'widths': widths}, ensure_ascii=False))
)py";

// The upper 16 bits of a zip entry's external attributes hold the Unix file mode, which
// zipOfSelected compares with the file on disk.
const char* kReadZip = R"py(
import json, sys, zipfile, os, time
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({'entries': [{'name': i.filename, 'deflate': i.compress_type == zipfile.ZIP_DEFLATED,
    'time': list(i.date_time), 'mode': i.external_attr >> 16, 'dir': i.is_dir(), 'size': i.file_size}
    for i in z.infolist()]}, ensure_ascii=False))
)py";

} // namespace

// Every test gets its state object from screen() or builds one on the context that screen() made.
// The members hold what has to outlive a single export: the file host, the selection and the
// widget.
class TstBoxResponseExports : public QObject {
    Q_OBJECT

    ScriptedFileHost host;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    // An instance of the test's own, handed over through ResponseCheckStores; the two providers
    // above are the process-wide ones.
    ADMIN_CENTRAL_PROVIDER admin;
    // A QPointer turns null when its widget is destroyed, and deleting null does nothing, so
    // screen() and cleanupTestCase can delete it without asking.
    QPointer<QWidget> context;
    QString documentPath;

    static UserPtr user(const QString& code, const QString& name, const QString& type) {
        auto u = std::make_shared<User>();
        u->groupCode = G;
        u->userCode = code;
        u->userName = name;
        u->userType = type;
        return u;
    }

    // Fills the pool with five users and makes the one with this code current. Users 30803 and
    // 30804 carry the same name on purpose: zipOfSelected needs two files that would otherwise be
    // called the same. A code outside the pool leaves the current user as it was.
    void signIn(const QString& code) {
        central.userPool = {user(OWNER, QStringLiteral("김선생"), QStringLiteral("1")),
                            user(PARENT, QStringLiteral("이보호"), QStringLiteral("3")),
                            user(QStringLiteral("30802"), QStringLiteral("박하나"), QStringLiteral("3")),
                            user(QStringLiteral("30803"), QStringLiteral("홍길동"), QStringLiteral("3")),
                            user(QStringLiteral("30804"), QStringLiteral("홍길동"), QStringLiteral("3"))};
        // as_const keeps the loop from detaching the shared Qt list.
        for (const UserPtr& u : std::as_const(central.userPool))
            if (u->userCode == code)
                central.currentUser = u;
        GroupMain g;
        g.groupCode = G;
        central.userGroups = {g};
    }

    // A response to the owner's box by the given user. The box code is fixed at 33800, the same
    // code select() writes into its keys.
    static BoxUserResponsePtr response(const QString& rescode, const QString& usercode, const QString& status,
                                       Json entries) {
        auto r = std::make_shared<BoxUserResponse>(
            BoxUserResponse::reset(rescode, G, OWNER, usercode, QStringLiteral("33800")));
        // The status is kept exactly as given, so tests can pass mixed spellings such as DONE and
        // done.
        r->status = status;
        *r->response = std::move(entries);
        return r;
    }

    // A two-page box: a name on each page, a date and a check on page 1.
    static BoxMainPtr box(const QString& title, const QString& type = QStringLiteral("BOXMESSAGE")) {
        // The places are twice those drawn in document(), whose pages have half the design size.
        // Indexes run on across pages, so the memo on page 2 is item 3.
        auto b = std::make_shared<BoxMain>(BoxMain::reset(G, OWNER));
        b->boxcode = QStringLiteral("33800");
        b->title = title;
        b->type = type;
        *b->contents = Json::array({item("text", 1, 0, {100, 200, 400, 40}, QStringLiteral("이름")),
                                    item("date", 1, 1, {100, 300, 400, 40}, QStringLiteral("날짜")),
                                    item("checkbox", 1, 2, {100, 400, 30, 30}, QStringLiteral("동의")),
                                    item("text", 2, 3, {100, 200, 400, 40}, QStringLiteral("메모"))});
        return b;
    }
    // Entries for the four items of box(), matched by page and index. The date and the check are
    // the same for everybody; the name and the memo tell the responses apart in the finished
    // files.
    static Json answers(const QString& name, const QString& memo) {
        return Json::array({entry(1, 0, -1, name.toStdString()), entry(1, 1, -1, "2024-03-05"), entry(1, 2, -1, true),
                            entry(2, 3, -1, memo.toStdString())});
    }

    // The screen's state over a shown context, its document downloaded.
    LayoutBoxResponseCheckViewState* screen(const BoxMainPtr& b, QStringList tabs, bool subWindow = false,
                                            ResponseCheckPlatform platform = ResponseCheckPlatform::desktop) {
        // Drops the previous test's widget before a new one is made, so one screen exists at a
        // time.
        delete context;
        context = new QWidget;
        context->resize(1280, 800);
        context->show();
        LayoutBoxResponseCheckViewState::Inputs in;
        in.box = b;
        in.subWindow = subWindow;
        in.platform = platform;
        ResponseCheckStores stores;
        stores.ADCP = &admin;
        stores.VOPA_INTERFACE = &central;
        stores.BOX_INTERFACE = &store;
        stores.BOX_PAINTER = &BOX_PAINTING_PROVIDER::instance();
        auto* s = new LayoutBoxResponseCheckViewState(in, context, stores);
        s->isFormBox = b->type.contains(QLatin1String("FORM_BOXMESSAGE"));
        // Worked out at this moment, so signIn() has to have run before.
        s->isMyBox = isMyCode(b->usercode);
        s->contentTabLabels = tabs;
        // The controller gets as many tabs as there are labels, and its index addresses the same
        // position in contentTabLabels.
        s->_contentTabController = new VopaTabController(int(tabs.size()), s);
        ZorvFileData file;
        // With a path to a file that already exists, the exports find their document without a
        // download.
        file.cachedFile.path = documentPath;
        s->documentFile = file;
        s->current_page = 1;
        s->current_PageNumber = 1;
        // The same size as the pages document() makes.
        s->current_pageSize = QSizeF(640, 905);
        // The box store is shared, so items, painting mode and open document from the previous
        // test are replaced here.
        store.boxes.clear();
        store.setPaintingModeFlag(false);
        store.setDocument(b, false, false);
        admin.currentSelectionBoxResponseRTreeNodes.clear();
        // Cleared last, so a test's lists start empty after the set-up. The script is emptied too:
        // set host.answers after calling screen(), not before.
        host.asked.clear();
        host.opened.clear();
        host.shared.clear();
        host.answers.clear();
        return s;
    }

    // Marks the responses of these users as chosen in the tree. A key reads group_user_box, for
    // example 1992_30803_33800. Repeated users are kept, which dispatch uses to choose the same
    // one twice.
    void select(const QStringList& usercodes) {
        Json list = Json::array();
        for (const QString& u : usercodes)
            list.push_back((G + QLatin1Char('_') + u + QStringLiteral("_33800")).toStdString());
        admin.currentSelectionBoxResponseRTreeNodes = {
            Json{{"groupcode", G.toStdString()}, {"boxcode", nullptr}, {"checked", false}, {"responselist", list}}};
    }

    QString out(const QString& name) { return QDir(vopa_test::sandboxDir()).filePath(QStringLiteral("w68-out/") + name); }

private slots:
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        VopaFileHost::install(&host);
        // Written once and only read by the tests, so documentAlone can compare an export with it
        // byte for byte.
        documentPath = writeFile(QDir(vopa_test::sandboxDir()).filePath(QStringLiteral("w68-doc/base.pdf")), document(2));
    }
    void cleanupTestCase() {
        delete context;
        // The installed pointer refers to a member of this object and must not outlast it.
        VopaFileHost::install(nullptr);
    }

    // ---- names

    void names_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("responder");
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("zip");
        QTest::newRow("plain") << QStringLiteral("가정통신문") << QStringLiteral("홍길동")
                               << QStringLiteral("[홍길동]가정통신문.pdf") << QStringLiteral("가정통신문_20240305.zip");
        // A title that already starts with the responder's name in brackets does not get a second
        // one.
        QTest::newRow("already bracketed") << QStringLiteral("[홍길동]가정통신문") << QStringLiteral("홍길동")
                                           << QStringLiteral("[홍길동]가정통신문.pdf")
                                           << QStringLiteral("[홍길동]가정통신문_20240305.zip");
        QTest::newRow("form box: title alone") << QStringLiteral("신청서") << QString() << QStringLiteral("신청서.pdf")
                                               << QStringLiteral("신청서_20240305.zip");
        // The slashes turn into underscores and the dots stay, so ../../x becomes .._.._x, a plain
        // file name that no longer leads out of its folder.
        QTest::newRow("climbing") << QStringLiteral("../../x") << QStringLiteral("홍길동")
                                  << QStringLiteral("[홍길동].._.._x.pdf") << QStringLiteral(".._.._x_20240305.zip");
        QTest::newRow("separators") << QStringLiteral("a/b:c") << QString() << QStringLiteral("a_b_c.pdf")
                                    << QStringLiteral("a_b_c_20240305.zip");
        // The title comes in with its syllables split into single letters (NFD). The expected
        // names are in composed form, so the name has to be normalised and not just passed on.
        QTest::newRow("NFD title") << QStringLiteral("가정통신문").normalized(QString::NormalizationForm_D)
                                   << QString() << QStringLiteral("가정통신문.pdf")
                                   << QStringLiteral("가정통신문_20240305.zip");
    }
    void names() {
        QFETCH(QString, title);
        QFETCH(QString, responder);
        QFETCH(QString, pdf);
        QFETCH(QString, zip);
        // An empty column stands for no responder, the case in which the title is used alone.
        const std::optional<QString> who = responder.isEmpty() ? std::nullopt : std::optional<QString>(responder);
        QCOMPARE(bre::responsePdfName(title, who), pdf);
        // The date is an argument, so the expected name does not change from day to day.
        QCOMPARE(bre::responseZipName(title, QDate(2024, 3, 5)), zip);
        // A reserved device name never stands alone.
        QVERIFY(bre::responsePdfName(QStringLiteral("con"), std::nullopt).compare(QStringLiteral("con.pdf"),
                                                                                   Qt::CaseInsensitive) != 0);
        // uniqueFileName() adds what it hands out to this set and compares without regard to case.
        // A.pdf collides with a.pdf and becomes A (2).pdf. The next a.pdf collides with the first
        // name, its (2) form collides with the second, and so it ends at (3).
        QSet<QString> taken;
        QCOMPARE(bre::uniqueFileName(QStringLiteral("a.pdf"), taken), QStringLiteral("a.pdf"));
        QCOMPARE(bre::uniqueFileName(QStringLiteral("A.pdf"), taken), QStringLiteral("A (2).pdf"));
        QCOMPARE(bre::uniqueFileName(QStringLiteral("a.pdf"), taken), QStringLiteral("a (3).pdf"));
    }

    // ---- workbook

    void workbookCells_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value"); // JSON
        QTest::addColumn<QString>("cell");
        QTest::newRow("text") << "text" << R"("홍길동")" << QStringLiteral("홍길동");
        // The text has to reach the cell unchanged; workbookReadBack checks that the sheet does
        // not hold it as a formula.
        QTest::newRow("formula stays text") << "text" << R"("=1+1")" << QStringLiteral("=1+1");
        QTest::newRow("number") << "number" << "12" << QStringLiteral("12");
        QTest::newRow("absent") << "text" << "null" << QString();
        QTest::newRow("date text") << "date" << R"("2024-03-05")" << QStringLiteral("2024년 3월 5일");
        // The time of day is dropped, so this gives the same cell as the plain date above.
        QTest::newRow("date time text") << "date" << R"("2024-03-05T09:30:00")" << QStringLiteral("2024년 3월 5일");
        QTest::newRow("bad date") << "date" << R"("어제")" << QString();
        // Digits that look like a date still give an empty cell when they arrive as a number: a
        // date has to be text.
        QTest::newRow("date of a number") << "date" << "20240305" << QString();
        QTest::newRow("signed") << "signature" << R"("<svg/>")" << QStringLiteral("완료");
        QTest::newRow("unsigned") << "signature" << R"("")" << QString();
        QTest::newRow("checked") << "checkbox" << "true" << QStringLiteral("V");
        QTest::newRow("unchecked") << "checkbox" << "false" << QString();
        // The text "true" is not the boolean true, so the box counts as unchecked.
        QTest::newRow("checkbox not a boolean") << "checkbox" << R"("true")" << QString();
    }
    void workbookCells() {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, cell);
        const Json map{{"type", type.toStdString()}};
        // Parsing the column as JSON keeps null, numbers and booleans apart from text, and these
        // rules depend on that difference.
        QCOMPARE(bre::workbookCell(map, Json::parse(value.toStdString())), cell);
    }

    // Writes a workbook from a box with mixed items and responses, then reads it back. Two
    // selections are under test: which items become columns and which responses become rows.
    void workbookReadBack() {
        signIn(OWNER);
        // Eight items give six columns. The approval and the radio item get none, but their
        // children do. Items on page 3 have .p3 behind their name, which keeps the two items
        // called 이름 apart.
        auto b = std::make_shared<BoxMain>(BoxMain::reset(G, OWNER));
        b->boxcode = QStringLiteral("33801");
        b->title = QStringLiteral("가정통신문");
        *b->contents = Json::array({
            item("text", 1, 0, {0, 0, 10, 10}, QStringLiteral("이름")),
            item("date", 1, 1, {0, 0, 10, 10}, QStringLiteral("날짜")),
            item("approval", 1, 2, {0, 0, 10, 10}, QStringLiteral("결재")),
            item("signature", 1, 3, {0, 0, 10, 10}, QStringLiteral("담임"), 2),
            item("radio", 3, 4, {0, 0, 10, 10}, QStringLiteral("참석")),
            item("checkbox", 3, 5, {0, 0, 10, 10}, QStringLiteral("예"), 4),
            item("checkbox", 3, 6, {0, 0, 10, 10}, QStringLiteral("아니오"), 4),
            item("text", 3, 7, {0, 0, 10, 10}, QStringLiteral("이름")),
        });
        // Longer than the 32767 characters a cell can hold.
        const std::string longText(40000, 'x');
        // Three of the six become rows. r2 and r5 have another status and r4 is done but has no
        // entries. That leaves r1 in row 2, r3 with its lower-case done in row 3, and r6 in row 4.
        b->responseList = {
            // Entries out of order: matched by place, not position.
            response(QStringLiteral("r1"), PARENT, QStringLiteral("DONE"),
                     Json::array({entry(3, 7, -1, "셋째 쪽"), entry(1, 0, -1, "=1+1"), entry(1, 1, -1, "2024-03-05"),
                                  entry(1, 2, -1, nullptr), entry(1, 3, 2, "<svg/>"), entry(3, 4, -1, nullptr),
                                  entry(3, 5, 4, true), entry(3, 6, 4, false)})),
            response(QStringLiteral("r2"), QStringLiteral("30802"), QStringLiteral("READ"),
                     Json::array({entry(1, 0, -1, "읽기만")})),
            response(QStringLiteral("r3"), QStringLiteral("30803"), QStringLiteral("done"),
                     Json::array({entry(1, 0, -1, "탭\t줄\n제어\x01끝"), entry(1, 1, -1, "어제"),
                                  entry(3, 5, 4, "yes")})),
            response(QStringLiteral("r4"), QStringLiteral("30804"), QStringLiteral("DONE"), Json::array()),
            response(QStringLiteral("r5"), QStringLiteral("30804"), QStringLiteral("REJECT"),
                     Json::array({entry(1, 0, -1, "거절")})),
            response(QStringLiteral("r6"), QStringLiteral("30804"), QStringLiteral("DONE"),
                     Json::array({entry(1, 0, -1, longText)})),
        };
        LayoutBoxResponseCheckViewState* s = screen(b, {RL, DS, DOC});
        // The second tab is the data sheet; the open tab decides that the download makes a
        // workbook.
        s->_contentTabController->setIndex(1);
        const QString target = out(QStringLiteral("데이터.xlsx"));
        // Two downloads follow. The first takes the empty answer and is cancelled, the second gets
        // the target.
        host.answers = {QString(), target};
        // Cancelled: nothing written, not busy.
        QCoro::waitFor(s->downloadBySelectedTab());
        QVERIFY(!QFile::exists(target));
        QVERIFY(!s->isExporting);
        QCoro::waitFor(s->downloadBySelectedTab());
        QVERIFY(!s->isExporting);
        // The second dialog of the test. value() gives an empty text if it did not open, so the
        // comparison fails without an index error.
        QCOMPARE(host.asked.value(1), QStringLiteral("엑셀로 저장하기 | 가정통신문.xlsx"));
        QCOMPARE(host.shared.value(0),
                 QStringLiteral("데이터.xlsx | application/vnd.openxmlformats-officedocument.spreadsheetml.sheet | "
                                "가정통신문 응답 데이터 시트"));

        const QJsonObject book = python(kReadWorkbook, target);
        QCOMPARE(book.value("sheets").toArray(), QJsonArray({QStringLiteral("DATA")}));
        QCOMPARE(book.value("active").toString(), QStringLiteral("DATA"));
        QCOMPARE(book.value("rows").toInt(), 4);    // the header and three completed responses
        QCOMPARE(book.value("columns").toInt(), 6); // no approval, no radio
        // Looked up by reference such as B2, since the script lists the cells in a row.
        QHash<QString, QJsonObject> cells;
        for (const QJsonValue& c : book.value("cells").toArray())
            cells.insert(c["ref"].toString(), c.toObject());
        // Exactly the written cells carry a style.
        QCOMPARE(cells.size(), 4 * 6);
        const QStringList headers{QStringLiteral("이름"), QStringLiteral("날짜"), QStringLiteral("담임"),
                                  QStringLiteral("예.p3"), QStringLiteral("아니오.p3"), QStringLiteral("이름.p3")};
        const QString cols = QStringLiteral("ABCDEF");
        // Goes through the columns A to F: first the header cell's own style, then the borders of
        // the whole column, then the style of the three answer rows.
        for (int c = 0; c < 6; ++c) {
            const QJsonObject h = cells.value(cols.at(c) + QStringLiteral("1"));
            QCOMPARE(h["value"].toString(), headers.at(c));
            QVERIFY(h["bold"].toBool());
            QCOMPARE(h["font"].toString(), QStringLiteral("FFFFFFFF"));
            QCOMPARE(h["fill"].toString(), QStringLiteral("FF505050"));
            QCOMPARE(h["h"].toString(), QStringLiteral("center"));
            QCOMPARE(h["v"].toString(), QStringLiteral("center"));
            // 100 as the sheet shows it; the file stores it with the cell padding added.
            const double width = book.value("widths").toObject().value(QString(cols.at(c))).toDouble();
            // The stored width is a little larger than the width shown, so a range is accepted:
            // from 100 up to but not including 101.
            QVERIFY2(width >= 100 && width < 101, qPrintable(QString::number(width)));
            for (int r = 1; r <= 4; ++r) {
                const QJsonObject cell = cells.value(cols.at(c) + QString::number(r));
                QCOMPARE(cell["borders"].toArray(), QJsonArray({"thin", "thin", "thin", "thin"}));
                QCOMPARE(cell["borderColours"].toArray().at(0).toString(), QStringLiteral("FFBABABA"));
                // The header's alignment and fill were checked above; what follows holds for the
                // answer rows.
                if (r == 1)
                    continue;
                QVERIFY(!cell["bold"].toBool());
                QCOMPARE(cell["fill"].toString(), QStringLiteral("FFF44336"));
                QCOMPARE(cell["h"].toString(), QStringLiteral("left"));
                QCOMPARE(cell["v"].toString(), QStringLiteral("top"));
                QVERIFY(cell["wrap"].toBool());
                // openpyxl reports text as s and a formula as f. Together with A2 below, this
                // shows that =1+1 was stored as text.
                QVERIFY(cell["type"].toString() == u"s" || cell["value"].isNull());
            }
        }
        // No width is set beyond the sixth column.
        QVERIFY(!book.value("widths").toObject().contains(QStringLiteral("G")));
        // By value: a reference into the looked-up cell would outlive it.
        const auto value = [&](const char* ref) -> QJsonValue {
            return cells.value(QString::fromLatin1(ref)).value(QStringLiteral("value"));
        };
        QCOMPARE(value("A2").toString(), QStringLiteral("=1+1"));
        QCOMPARE(value("B2").toString(), QStringLiteral("2024년 3월 5일"));
        QCOMPARE(value("C2").toString(), QStringLiteral("완료"));
        QCOMPARE(value("D2").toString(), QStringLiteral("V"));
        // The answer was false, and an unchecked box leaves the cell empty.
        QVERIFY(value("E2").isNull());
        // This entry stands first in r1's list but belongs to page 3, item 7, so it lands in the
        // last column.
        QCOMPARE(value("F2").toString(), QStringLiteral("셋째 쪽"));
        // The lower-case "done", with a control character, a bad date and a checkbox that is no boolean.
        QVERIFY(value("A3").toString().startsWith(QStringLiteral("탭\t줄\n제어")));
        // The test fixes the text on both sides of the control character and leaves open what
        // stands between them.
        QVERIFY(value("A3").toString().endsWith(QStringLiteral("끝")));
        QVERIFY(value("B3").isNull());
        QVERIFY(value("D3").isNull());
        // Cut to the cell limit.
        QCOMPARE(value("A4").toString().size(), 32767);
    }

    // ---- PDFs and the zip

    void zipOfSelected() {
        signIn(OWNER);
        // The title is both split into single letters and climbing. File names must come out
        // composed and without slashes, while the subject given to the share call keeps its
        // slashes.
        BoxMainPtr b = box(QStringLiteral("../../가정통신문").normalized(QString::NormalizationForm_D));
        b->responseList = {
            response(QStringLiteral("r1"), QStringLiteral("30803"), QStringLiteral("DONE"),
                     answers(QStringLiteral("첫째응답"), QStringLiteral("첫메모"))),
            response(QStringLiteral("r2"), QStringLiteral("30804"), QStringLiteral("DONE"),
                     answers(QStringLiteral("둘째응답"), QStringLiteral("둘메모"))),
            // Not done: drawn without answers, never with the previous response's.
            response(QStringLiteral("r3"), QStringLiteral("30802"), QStringLiteral("WORKING"),
                     answers(QStringLiteral("작성중"), QStringLiteral("작성메모"))),
        };
        LayoutBoxResponseCheckViewState* s = screen(b, {RL, DS, DOC});
        // The two users with the same name come first, then the one whose answer is not finished.
        // The zip's entries are expected in this order.
        select({QStringLiteral("30803"), QStringLiteral("30804"), QStringLiteral("30802")});
        const QString target = out(QStringLiteral("응답.zip"));
        host.answers = {target};
        QList<bool> busy;
        // Notes the busy flag at each changed signal. The flag has to be seen set during the
        // export and be clear once it has ended.
        connect(s, &LayoutBoxResponseCheckViewState::changed, this, [&] { busy.append(s->isExporting); });
        QCoro::waitFor(s->downloadBySelectedTab());
        QVERIFY(!s->isExporting);
        QVERIFY(busy.contains(true));
        // The export uses the current day, so the expected name is put together here.
        const QString zipName = QStringLiteral(".._.._가정통신문_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                QStringLiteral(".zip");
        QCOMPARE(host.asked, QStringList{QStringLiteral("선택된 응답 저장하기 | ") + zipName});
        QCOMPARE(host.shared, QStringList{QStringLiteral("응답.zip | application/zip | ../../가정통신문")});
        // The working copy stays in the application's folder.
        QVERIFY(QFile::exists(QDir(box_pdf_files::applicationDocumentsFolder()).filePath(zipName)));
        // The notice is global to the application; waiting until it is gone keeps it out of the
        // next test.
        QTRY_VERIFY_WITH_TIMEOUT(!vopaCurrentSnack(), 15000);

        int code = -1;
        // Lets Python's zipfile test the archive before its entries are looked at one by one.
        const QString tested = run(kPython, {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), target}, &code);
        QVERIFY2(code == 0, qPrintable(tested));
        const QJsonArray entries = python(kReadZip, target).value("entries").toArray();
        QCOMPARE(entries.size(), 3);
        const QStringList names{QStringLiteral("[홍길동].._.._가정통신문.pdf"), QStringLiteral("[홍길동].._.._가정통신문 (2).pdf"),
                                QStringLiteral("[박하나].._.._가정통신문.pdf")};
        // The PDFs packed into the zip also remain here, so each entry can be compared with the
        // file it was made from.
        const QString folder = box_pdf_files::applicationDocumentsFolder();
        for (int i = 0; i < 3; ++i) {
            const QJsonObject e = entries.at(i).toObject();
            QCOMPARE(e["name"].toString(), names.at(i));
            QVERIFY(e["deflate"].toBool());
            QVERIFY(!e["dir"].toBool());
            const QFileInfo file(QDir(folder).filePath(names.at(i)));
            QVERIFY(file.exists());
            const QDateTime m = file.lastModified();
            // A zip entry stores its time in steps of two seconds, so the file's seconds are
            // rounded down to an even number before comparing: 37 becomes 37 / 2 * 2 = 36.
            const QJsonArray t = e["time"].toArray();
            QCOMPARE(QDateTime(QDate(t[0].toInt(), t[1].toInt(), t[2].toInt()), QTime(t[3].toInt(), t[4].toInt(), t[5].toInt())),
                     QDateTime(m.date(), QTime(m.time().hour(), m.time().minute(), m.time().second() / 2 * 2)));
            // The word struct is needed because stat is also the name of the function called on
            // the next line.
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(file.filePath()).constData(), &st), 0);
            // The full mode is compared, file type bits included; without those bits S_ISREG below
            // would be false.
            QCOMPARE(e["mode"].toInt(), int(st.st_mode));
            QVERIFY(S_ISREG(mode_t(e["mode"].toInt())));
        }
        // Each file carries its own answers on their pages, in the embedded font.
        const QString first = QDir(folder).filePath(names.at(0));
        const QString second = QDir(folder).filePath(names.at(1));
        const QString third = QDir(folder).filePath(names.at(2));
        QVERIFY(pdf_tools::pageText(first, 1).contains(QStringLiteral("첫째응답")));
        QVERIFY(pdf_tools::pageText(first, 1).contains(QStringLiteral("2024년 3월 5일")));
        QVERIFY(pdf_tools::pageText(first, 1).contains(QStringLiteral("V")));
        QVERIFY(pdf_tools::pageText(first, 2).contains(QStringLiteral("첫메모")));
        // The memo belongs to page 2, so finding it on page 1 would mean that answers are drawn
        // without regard to their page.
        QVERIFY(!pdf_tools::pageText(first, 1).contains(QStringLiteral("첫메모")));
        QVERIFY(pdf_tools::pageText(second, 1).contains(QStringLiteral("둘째응답")));
        // The unfinished response is drawn last, after two finished ones. Its pages may show the
        // original text, but neither its own draft answers nor anything left from the response
        // before it.
        const QString notDone = pdf_tools::pageText(third, 1) + pdf_tools::pageText(third, 2);
        QVERIFY(notDone.contains(QStringLiteral("Original page 1")));
        for (const QString& word : {QStringLiteral("작성중"), QStringLiteral("둘째응답"), QStringLiteral("둘메모")})
            QVERIFY2(!notDone.contains(word), qPrintable(word));
        // The pages a person looks at.
        for (const auto& [path, name] : {std::pair{first, "zip-first"}, std::pair{third, "zip-not-done"}})
            pdf_tools::run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                                        path, QDir(vopa_test::outputDir()).filePath(QString::fromLatin1(name))});
        const QString fonts = pdf_tools::run(QStringLiteral("pdffonts"), {first});
        // Picks the row of the first font with Nanum in its name. Without such a font value(0) is
        // empty and the check for yes fails as well.
        const QString line = fonts.split(QLatin1Char('\n')).filter(QStringLiteral("Nanum")).value(0);
        QVERIFY2(line.contains(QRegularExpression(QStringLiteral("\\byes\\b"))), qPrintable(fonts));
    }

    // The single file's text is 18/20 of the list's, on the same item.
    void singleFileTextSize() {
        signIn(OWNER);
        BoxMainPtr b = box(QStringLiteral("크기"));
        b->responseList = {response(QStringLiteral("r1"), QStringLiteral("30803"), QStringLiteral("DONE"),
                                    answers(QStringLiteral("가나다라"), QStringLiteral("메모")))};
        LayoutBoxResponseCheckViewState* s = screen(b, {RL, DS, DOC});
        // One chosen response leads to a single PDF; several lead to a zip.
        select({QStringLiteral("30803")});
        const QString single = out(QStringLiteral("single.pdf"));
        host.answers = {single};
        QCoro::waitFor(s->downloadBySelectedTab());
        QCOMPARE(host.asked, QStringList{QStringLiteral("PDF 저장하기 | [홍길동]크기.pdf")});
        QCOMPARE(host.shared, QStringList{QStringLiteral("single.pdf | application/pdf | 크기")});
        // Downloading one response also opens it: it becomes the current response, its user's name
        // replaces the last tab's label and that tab, index 2, comes to the front.
        QCOMPARE(s->currentResponse, b->responseList.first());
        QCOMPARE(s->contentTabLabels.last(), QStringLiteral("홍길동"));
        QCOMPARE(s->_contentTabController->index(), 2);
        // The same response through the list export, which returns the paths of the files it made,
        // so both sizes come from the same item.
        const QStringList list = QCoro::waitFor(s->exportSelectedBoxToPdf(b->responseList));
        QCOMPARE(list.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!vopaCurrentSnack(), 15000);
        // Measures the drawn word. pdftotext -bbox writes a box for each word, and yMax - yMin is
        // its height. A word that is not found gives 0, which the check below catches before the
        // division.
        const auto height = [](const QString& path) {
            const QString html = pdf_tools::run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
            const QRegularExpression word(QStringLiteral(R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">가나다라<)re"));
            const auto m = word.match(html);
            return m.hasMatch() ? m.captured(2).toDouble() - m.captured(1).toDouble() : 0.0;
        };
        const double a = height(single);
        const double c = height(list.first());
        QVERIFY2(a > 0 && c > 0, qPrintable(QStringLiteral("%1 %2").arg(a).arg(c)));
        // 18 / 20 is 0.9; ratios between 0.87 and 0.93 are accepted, which leaves room for
        // rounding in the reported boxes.
        QVERIFY2(qAbs(a / c - 0.9) < 0.03, qPrintable(QString::number(a / c)));
    }

    // ---- the download dispatch

    void dispatch_data() {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("refused");
        // The one dialog expected, as title and suggested name. Empty means that no dialog may
        // open and no file may be written.
        QTest::addColumn<QString>("dialog");
        QTest::newRow("own response alone: a PDF") << PARENT << QStringList{PARENT} << false
                                                   << QStringLiteral("PDF 저장하기 | [이보호]가정통신문.pdf");
        // One response of somebody else among the chosen ones stops the whole download; the user's
        // own are not saved on the side.
        QTest::newRow("three, the second refused: nothing")
            << PARENT << QStringList{PARENT, QStringLiteral("30802"), PARENT} << true << QString();
        // The owner of the box may fetch the responses of others, so the same foreign user causes
        // no refusal here.
        QTest::newRow("owner, two: a zip") << OWNER << QStringList{PARENT, QStringLiteral("30802")} << false
                                           << QStringLiteral("선택된 응답 저장하기 | 가정통신문_") +
                                                  QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                                  QStringLiteral(".zip");
        QTest::newRow("nothing chosen") << OWNER << QStringList{} << false << QString();
    }
    void dispatch() {
        QFETCH(QString, me);
        QFETCH(QStringList, chosen);
        QFETCH(bool, refused);
        QFETCH(QString, dialog);
        signIn(me);
        BoxMainPtr b = box(QStringLiteral("가정통신문"));
        // PARENT has two responses. The exported PDF has to show the later one in the list, with
        // 최근, and not 예전.
        b->responseList = {
            response(QStringLiteral("r0"), PARENT, QStringLiteral("DONE"), answers(QStringLiteral("예전"), QString())),
            response(QStringLiteral("r1"), PARENT, QStringLiteral("DONE"), answers(QStringLiteral("최근"), QString())),
            response(QStringLiteral("r2"), QStringLiteral("30802"), QStringLiteral("DONE"),
                     answers(QStringLiteral("남의것"), QString())),
        };
        LayoutBoxResponseCheckViewState* s = screen(b, {RL, DOC});
        select(chosen);
        // The rows choose 1, 3, 2 and 0 users, so the number gives each row a file of its own.
        const QString target = out(QStringLiteral("dispatch-") + QString::number(chosen.size()));
        // With an old file gone, the existence check below speaks about this run.
        QFile::remove(target);
        host.answers = {target};
        int alerts = 0;
        QTimer closer;
        // The refusal keeps the download waiting until it is answered, so a timer presses its
        // button from inside the event loop that waitFor() runs. Each alert is counted, so a
        // refusal shown twice is noticed. A failed comparison in here leaves the lambda alone, not
        // the test.
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* alert = qobject_cast<VopaAlertDialog*>(w); alert && alert->isVisible()) {
                    ++alerts;
                    QCOMPARE(alert->bodyText(),
                             QStringLiteral("다른 사람의 응답은 내려받을 수 없습니다. 선택을 해제하고 다시 시도해주세요."));
                    alert->actionButtons().first()->click();
                }
        });
        closer.start(50);
        QCoro::waitFor(s->downloadBySelectedTab());
        closer.stop();
        QCOMPARE(alerts, refused ? 1 : 0);
        QCOMPARE(host.asked, dialog.isEmpty() ? QStringList() : QStringList{dialog});
        // A file has to exist exactly when a dialog was expected.
        QCOMPARE(QFile::exists(target), !dialog.isEmpty());
        if (dialog.startsWith(QStringLiteral("PDF")))
            QVERIFY(pdf_tools::pageText(target, 1).contains(QStringLiteral("최근"))); // the last response of that user
        QVERIFY(!s->isExporting);
        QTRY_VERIFY_WITH_TIMEOUT(!vopaCurrentSnack(), 15000);
    }

    // While the status view fills the screen, download does nothing.
    void downloadIgnoredWhileTreeOnly() {
        signIn(OWNER);
        BoxMainPtr b = box(QStringLiteral("가정통신문"));
        LayoutBoxResponseCheckViewState* s = screen(b, {RL, DS, DOC});
        // The same flag that menuBar expects to dim the download button.
        s->isTreeOnly = true;
        // The open tab selects the kind of export, so each of the three is tried.
        for (int tab = 0; tab < 3; ++tab) {
            s->_contentTabController->setIndex(tab);
            QCoro::waitFor(s->downloadBySelectedTab());
        }
        QVERIFY(host.asked.isEmpty());
    }

    // No document: nothing, not even busy.
    void withoutDocument() {
        signIn(OWNER);
        LayoutBoxResponseCheckViewState* s = screen(box(QStringLiteral("x")), {DOC});
        // Taken away after screen() has set it. The three exports are then called directly, past
        // the checks of downloadBySelectedTab(), and have to return an empty result by themselves.
        s->documentFile.reset();
        QVERIFY(!QCoro::waitFor(s->exportBoxToPdf(nullptr)));
        QVERIFY(QCoro::waitFor(s->exportSelectedBoxToPdf({})).isEmpty());
        QVERIFY(!QCoro::waitFor(s->exportSelectedBoxToZip({})));
        QVERIFY(host.asked.isEmpty());
        QVERIFY(!s->isExporting);
    }

    // A box without items writes no workbook; a document without pages sinks neither the zip nor the
    // busy flag.
    void emptyInputs() {
        signIn(OWNER);
        BoxMainPtr b = box(QStringLiteral("빈 문서"));
        b->responseList = {response(QStringLiteral("r1"), PARENT, QStringLiteral("DONE"), answers(QStringLiteral("가"), QString())),
                           response(QStringLiteral("r2"), QStringLiteral("30802"), QStringLiteral("DONE"),
                                    answers(QStringLiteral("나"), QString()))};
        // The copy gets a new, empty list instead of having its list cleared, so b keeps its four
        // items for the zip further down.
        auto none = std::make_shared<BoxMain>(*b);
        none->contents = makeBoxJsonList();
        LayoutBoxResponseCheckViewState* s = screen(b, {RL, DS, DOC});
        // With no items there are no columns to write, so the export has to stop before it asks
        // for a path.
        QCoro::waitFor(s->esportBoxToExcel(none));
        QVERIFY(host.asked.isEmpty());
        // A hand-written PDF whose page tree is empty: no Kids and a Count of 0.
        const QByteArray pageless = "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                                    "2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\ntrailer <</Root 1 0 R>>\n%%EOF\n";
        // Replaces the document of the prepared screen, so the exports below start from the file
        // without pages.
        s->documentFile->cachedFile.path = writeFile(out(QStringLiteral("pageless.pdf")), pageless);
        host.answers = {out(QStringLiteral("pageless.zip"))};
        const std::optional<QString> zip = QCoro::waitFor(s->exportSelectedBoxToZip(b->responseList));
        // Nothing to draw on: each response's file is the document as it is.
        QVERIFY(zip);
        // Two responses, two entries, although no page could be drawn on.
        QCOMPARE(python(kReadZip, *zip).value("entries").toArray().size(), 2);
        QVERIFY(!s->isExporting);
        QTRY_VERIFY_WITH_TIMEOUT(!vopaCurrentSnack(), 15000);
    }

    // The document tab without a response: the document itself under the title alone.
    void documentAlone() {
        signIn(OWNER);
        LayoutBoxResponseCheckViewState* s = screen(box(QStringLiteral("서식")), {RL, DS, DOC});
        // The document tab is open and nothing is selected, so there is no response to draw.
        s->_contentTabController->setIndex(2);
        const QString target = out(QStringLiteral("alone.pdf"));
        host.answers = {target};
        QCoro::waitFor(s->downloadBySelectedTab());
        QCOMPARE(host.asked, QStringList{QStringLiteral("PDF 저장하기 | 서식.pdf")});
        QFile a(target), b(documentPath);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Byte equality shows that the document is copied and not written anew; a redrawn PDF
        // would differ.
        QCOMPARE(a.readAll(), b.readAll());
        QVERIFY(!s->isExporting);
    }

    // ---- the capture

    void captureForSketch() {
        signIn(OWNER);
        // A form box with the document tab alone.
        LayoutBoxResponseCheckViewState* s = screen(box(QStringLiteral("x"), QStringLiteral("FORM_BOXMESSAGE")), {DOC});
        QVERIFY(!QCoro::waitFor(s->captureScreenForSketch())); // no frame yet
        // A frame 900 wide, the page fitted to its height: blue around a red page.
        const double H = 700;
        // A page of 595 by 842 fitted to a height of 700 is 700 * 595 / 842, about 494.7 wide.
        // Centred in 900 it starts at about 202.7, which is the offset set below.
        const double pageWidth = H * 595 / 842;
        s->current_pageSize = QSizeF(595, 842);
        s->pdfOffset = QPointF((900 - pageWidth) / 2, 0);
        // Paints the page red and the rest blue, so a cut that is shifted or too wide shows blue
        // at its edge.
        struct Frame : QWidget {
            QRectF page;
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                p.fillRect(rect(), Qt::blue);
                p.fillRect(page, Qt::red);
            }
        };
        auto* frame = new Frame;
        frame->setParent(context);
        frame->page = QRectF(s->pdfOffset, QSizeF(pageWidth, H));
        frame->setGeometry(0, 0, 900, int(H));
        // The capture finds the widget to photograph by this key; before it was set, the call
        // above gave nothing.
        frame->setProperty(LayoutBoxResponseCheckViewState::kCaptureKeyProperty, s->captureKey);
        frame->show();
        const std::optional<QString> file = QCoro::waitFor(s->captureScreenForSketch());
        QVERIFY(file);
        QCOMPARE(QFileInfo(*file).fileName(), QStringLiteral("temp_boxsketch_1.png"));
        const QImage png(*file);
        // The cut is scaled to 2048 wide and keeps the page's shape: 2048 * 842 / 595 is 2898 when
        // rounded. The points below lie 4 pixels inside the corners, plus one in the middle.
        QCOMPARE(png.size(), QSize(2048, 2898));
        // The cut is the page: red from edge to edge.
        for (const QPoint p : {QPoint(4, 4), QPoint(2043, 4), QPoint(1024, 1449), QPoint(4, 2893), QPoint(2043, 2893)})
            QCOMPARE(QColor(png.pixel(p)).name(), QStringLiteral("#ff0000"));
        // Besides the file, the capture leaves the picture with the painting provider, from where
        // the sketch painter takes its background.
        QVERIFY(BOX_PAINTING_PROVIDER::instance().backgroundImage);
        QCOMPARE(BOX_PAINTING_PROVIDER::instance().backgroundImage->size(), QSize(2048, 2898));

        // The toggle: painting mode on after the capture, off again on the second tap.
        s->contentTabLabels = {DOC};
        QCoro::waitFor(s->toggleSketch());
        QVERIFY(store.setPaintingMode());
        // The capturing and loading flags are up for the time of the capture only; after it
        // painting mode alone remains.
        QVERIFY(!store.setCapturing());
        QVERIFY(!s->isLoading);
        QCoro::waitFor(s->toggleSketch());
        QVERIFY(!store.setPaintingMode());
        QVERIFY(!store.setCapturing());
        // Leaving painting mode also drops the picture, so an old page cannot appear behind the
        // next sketch.
        QVERIFY(!BOX_PAINTING_PROVIDER::instance().backgroundImage);
        // Without the frame the capture gives nothing and the flags end cleared.
        delete frame;
        QCoro::waitFor(s->toggleSketch());
        QVERIFY(!store.setPaintingMode() && !store.setCapturing() && !s->isLoading);
        QTRY_VERIFY_WITH_TIMEOUT(!vopaCurrentSnack(), 15000);
    }

    // ---- the bar

    void menuBar_data() {
        QTest::addColumn<bool>("subWindow");
        QTest::addColumn<bool>("form");
        QTest::addColumn<bool>("treeOnly");
        // Not used by the form box row, which has a single tab.
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("painting");
        QTest::addColumn<QString>("shown"); // entries by initial: L leading gap, T toggle, D download, R refresh, S sketch
        QTest::addColumn<QString>("png");
        QTest::newRow("main window, status view") << false << false << true << 0 << false << "LTD" << "main-status";
        QTest::newRow("main window, response tab") << false << false << false << 2 << false << "LTDS" << "main-response";
        QTest::newRow("main window, list tab") << false << false << false << 0 << false << "LTD" << "";
        // A sub-window has no toggle and gets the refresh entry in its place.
        QTest::newRow("sub-window") << true << false << false << 2 << false << "LDRS" << "sub-window";
        QTest::newRow("form box") << false << true << false << 0 << false << "DS" << "form-box";
        // While painting, the leading gap goes and the toggle stays, in a pale colour and without
        // effect.
        QTest::newRow("painting mode") << false << false << false << 2 << true << "TDS" << "painting";
    }
    void menuBar() {
        QFETCH(bool, subWindow);
        QFETCH(bool, form);
        QFETCH(bool, treeOnly);
        QFETCH(int, tab);
        QFETCH(bool, painting);
        QFETCH(QString, shown);
        QFETCH(QString, png);
        signIn(OWNER);
        LayoutBoxResponseCheckViewState* s =
            screen(box(QStringLiteral("가정통신문"), form ? QStringLiteral("FORM_BOXMESSAGE") : QStringLiteral("BOXMESSAGE")),
                   form ? QStringList{DOC} : QStringList{RL, DS, DOC}, subWindow);
        s->isTreeOnly = treeOnly;
        s->_contentTabController->setIndex(form ? 0 : tab);
        // Set before the bar is built, so the bar starts out in the mode under test.
        store.setPaintingModeFlag(painting);
        auto* column = new QVBoxLayout(context);
        column->setContentsMargins(0, 0, 0, 0);
        QWidget* bar = s->buildMainMenuBar(context, QSizeF(1280, 800));
        column->addWidget(bar);
        column->addStretch(1);
        QTRY_VERIFY(bar->isVisible());
        // Makes the bar read the state again, so the checks below see it as it is after the
        // changes above.
        emit s->changed();
        // A widget that was not created counts as not shown. isVisible() also asks for visible
        // parents, which is why the bar's own visibility is awaited first.
        const auto visible = [&](const char* name) {
            QWidget* w = bar->findChild<QWidget*>(QString::fromLatin1(name));
            return w && w->isVisible();
        };
        // Collects the letters in a fixed order, so the comparison is about which entries are
        // there and not about their order on screen.
        QString got;
        if (visible("responseCheckMenuLeadingGap"))
            got += u'L';
        if (visible("responseCheckMenuViewToggle"))
            got += u'T';
        if (visible("responseCheckMenuDownload"))
            got += u'D';
        if (visible("responseCheckMenuRefresh"))
            got += u'R';
        if (visible("responseCheckMenuSketch"))
            got += u'S';
        QCOMPARE(got, shown);
        QVERIFY(visible("responseCheckMenuClose"));
        QCOMPARE(bar->height(), 60);
        QWidget* download = bar->findChild<QWidget*>(QStringLiteral("responseCheckMenuDownload"));
        // Dimmed in the status view, where downloadIgnoredWhileTreeOnly shows that a download does
        // nothing.
        QCOMPARE(download->property("opacity").toDouble(), treeOnly ? 0.3 : 1.0);
        QCOMPARE(download->property("label").toString(), QStringLiteral("내려받기"));
        if (got.contains(u'L'))
            QCOMPARE(bar->findChild<QWidget*>(QStringLiteral("responseCheckMenuLeadingGap"))->width(), 331);
        // The toggle exists in the sub-window too, where it is hidden, so its label and colour can
        // be checked for every row.
        QWidget* toggle = bar->findChild<QWidget*>(QStringLiteral("responseCheckMenuViewToggle"));
        // The label names the view that a tap leads to, not the one on screen.
        QCOMPARE(toggle->property("label").toString(), treeOnly ? QStringLiteral("응답보기") : QStringLiteral("상태보기"));
        // Painting mode goes before the view: pale grey while painting, otherwise black in the
        // status view and dark grey in the response view.
        QCOMPARE(toggle->property("colour").value<QColor>().rgba(),
                 painting ? 0xFFE0E0E0u : treeOnly ? 0xFF000000u : 0xFF505050u);
        if (!png.isEmpty())
            QVERIFY(!vopa_test::saveGrab(context, QStringLiteral("menu-") + png).isEmpty());

        // Taps as a user makes them: the toggle flips the view (not while painting), refresh changes
        // nothing, close runs the exit.
        if (toggle->isVisible()) {
            QTest::mouseClick(toggle, Qt::LeftButton);
            // The flip may come a little after the click, so it is polled for. While painting the
            // value has to stay as it was.
            QTRY_COMPARE(s->isTreeOnly, painting ? treeOnly : !treeOnly);
        }
        if (subWindow) {
            const bool before = s->isTreeOnly;
            QTest::mouseClick(bar->findChild<QWidget*>(QStringLiteral("responseCheckMenuRefresh")), Qt::LeftButton);
            QTest::qWait(50);
            QCOMPARE(s->isTreeOnly, before);
            // Refresh must not close the page that is open.
            QVERIFY(s->current_page);
        }
        // The flag lives in the shared store, so it is put back for the next test.
        store.setPaintingModeFlag(false);
    }

    // Closes the box through its button and checks that the screen's own state and the shared
    // stores are emptied, not only that the exit was called.
    void closeBoxEmptiesTheScreen() {
        signIn(OWNER);
        BoxMainPtr b = box(QStringLiteral("가정통신문"));
        int exits = 0;
        // Called for the shown widget and the reset stores. The state it returns has no exit
        // callback, so it is replaced below by one that has.
        LayoutBoxResponseCheckViewState* s = screen(b, {RL, DS, DOC});
        // The exit as the screen was given it.
        delete s;
        LayoutBoxResponseCheckViewState::Inputs in;
        in.box = b;
        // Counts the calls, so closing twice would fail as well.
        in.onExit = [&exits] { ++exits; };
        ResponseCheckStores stores;
        stores.ADCP = &admin;
        stores.VOPA_INTERFACE = &central;
        stores.BOX_INTERFACE = &store;
        s = new LayoutBoxResponseCheckViewState(in, context, stores);
        // Page, selection and items are given values first, because the checks after the click
        // would prove nothing on a state that was empty from the start.
        s->current_page = 1;
        admin.currentSelectionRTreeNodes = {Json::object()};
        store.loadBoxData(1, *b->contents);
        QVERIFY(!store.boxes.isEmpty());
        auto* column = new QVBoxLayout(context);
        QWidget* bar = s->buildMainMenuBar(context, QSizeF(1280, 800));
        column->addWidget(bar);
        QTRY_VERIFY(bar->isVisible());
        QTest::mouseClick(bar->findChild<QWidget*>(QStringLiteral("responseCheckMenuClose")), Qt::LeftButton);
        // Polled, as the exit may run after the click has returned. The remaining checks look at
        // the state once it has been called.
        QTRY_COMPARE(exits, 1);
        QVERIFY(store.boxes.isEmpty());
        QVERIFY(admin.currentSelectionRTreeNodes.isEmpty());
        QVERIFY(!s->current_page && !s->pdfController);
        QVERIFY(!store.isPreviewMode);
    }
};

// As in the other test, the generated .moc file has to follow the Q_OBJECT class, since that class
// is defined in a .cpp file.
VOPA_TEST_MAIN(TstBoxResponseExports)
#include "tst_box_response_exports.moc"
