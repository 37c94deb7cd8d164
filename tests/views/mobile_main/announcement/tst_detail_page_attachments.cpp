#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_tls.h"
#include "platform/vopa_url_opener.h"
#include "testserver/site/site_server.h"
#include "testserver/test_server.h"
#include "views/mobile_main/announcement/detail_page_default.h"
#include "views/mobile_main/announcement/detail_page_gg.h"
#include "views/mobile_main/announcement/detail_page_icems.h"
#include "views/mobile_main/announcement/mokpojungang_detail_view.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// Keeps what a page asked the host to display, so a row can count calls and inspect arguments
// without any window. The downloaded reply given to showPdf is dropped; only the information
// object is kept for comparison.
struct RecordingHost : VopaDetailHost {
    QList<QPair<QList<Json>, int>> media;
    QList<Json> pdfs;
    QStringList snacks;
    void showMedia(QWidget*, QList<Json> items, int index) override { media.append({items, index}); }
    void showPdf(QWidget*, ZorvDownloadReply, Json information) override { pdfs << information; }
    void showSnack(QWidget*, const QString& text) override { snacks << text; }
};

// Holds pointers rather than its own list because install() takes the opener over by unique_ptr.
// The test keeps the list and the flag, and a change to the flag after installation decides the
// next return value.
struct RecordingOpener : VopaUrlOpener {
    QList<QUrl>* opened;
    bool* result;
    RecordingOpener(QList<QUrl>* o, bool* r) : opened(o), result(r) {}
    bool openWebAddress(const QUrl& url) override {
        *opened << url;
        return *result;
    }
};

// Answers the save dialog without a user: the chosen path is saveTo plus the suggested name, so
// "안내.pdf" gives saveTo + "/안내.pdf". Opening and revealing report success and only note the path.
struct RecordingFiles : VopaFileHost {
    QStringList asked, opened, revealed;
    QString saveTo;
    // The strings are taken by value, so the coroutine frame owns its copies and no caller's
    // temporary has to outlive the call.
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString suggestedName, QString) override {
        asked << suggestedName;
        co_return saveTo + QLatin1Char('/') + suggestedName;
    }
    bool openFile(const QString& path) override {
        opened << path;
        return true;
    }
    bool revealFile(const QString& path) override {
        revealed << path;
        return true;
    }
    bool shareFile(const QString&, const QString&, const QString&, const QString&) override { return true; }
};

// Builds a real one-page PDF in memory, so the PDF rows download a genuine document and not just a
// file with that ending.
QByteArray smallPdf() {
    QBuffer buffer;
    // The inner block matters: the painter is destroyed before the writer, which finishes the
    // document, and only then are the bytes read. Reading inside the block could return an
    // incomplete PDF.
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter p(&writer);
        p.drawText(100, 100, QStringLiteral("PDF"));
    }
    return buffer.data();
}

QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

} // namespace

class TestDetailPageAttachments : public QObject {
    Q_OBJECT
    vts::SchoolSiteServer sites;
    // Installed by address in initTestCase(), as is files, so both must stay at the same place
    // until cleanupTestCase() uninstalls them.
    RecordingHost host;
    RecordingFiles files;
    QList<QUrl> opened;
    bool openerResult = true;
    QByteArray pdf;

    bool settled(int requestsBefore, const std::function<bool()>& done) {
        return vopa_test::waitUntil(done, 5000) && sites.requests().size() >= requestsBefore;
    }

private slots:
    // The order counts: the documents folder is redirected and checked before anything can write
    // there, and the PDF bytes exist before the routes that serve them.
    void initTestCase() {
        // The documents folder inside the sandbox.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QDir().mkpath(config);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // On Linux, QStandardPaths takes the documents location from this file in the config
        // folder. It is closed before documents() is first called, so the line is on disk when it
        // is read.
        dirs.write("XDG_DOCUMENTS_DIR=\"" + vopa_test::sandboxDir().toUtf8() + "/Documents\"\n");
        dirs.close();
        // init() deletes this folder recursively. If the redirect did not take effect, failing
        // here stops Qt Test from running the test functions, and the real documents folder is
        // left alone.
        QVERIFY(documents().startsWith(vopa_test::sandboxDir()));
        VopaTls::install(vts::TestServer::caFile());
        QVERIFY2(sites.start(), qPrintable(sites.lastError()));
        pdf = smallPdf();
        // The handler runs long after the loop has ended, so it copies path. The pdf member is
        // reached through this and read at request time.
        for (const QString& path : {QStringLiteral("/files/8301"), QStringLiteral("/files/8302.pdf")})
            sites.route("GET", path, [this, path](const vts::SiteRequest&) {
                vts::SitePage page;
                // Both routes send the same generic type, so the content type gives a page no hint
                // of which body is the PDF.
                page.contentType = "application/octet-stream";
                page.declareCharset = false;
                page.bytes = path.endsWith(QLatin1String(".pdf")) ? pdf : QByteArray("attachment bytes");
                return page;
            });
        VopaDetailHost::install(&host);
        VopaUrlOpener::install(std::make_unique<RecordingOpener>(&opened, &openerResult));
        files.saveTo = vopa_test::sandboxDir() + QStringLiteral("/picked");
        QDir().mkpath(files.saveTo);
        VopaFileHost::install(&files);
    }
    // Qt Test calls this before each data row, not just once per test function.
    void init() {
        // Assigned in place, so the installed pointer still refers to this object, now with empty
        // lists.
        host = RecordingHost();
        // The lists are cleared one by one because a fresh RecordingFiles would also lose saveTo,
        // which is set only once.
        files.asked.clear();
        files.opened.clear();
        files.revealed.clear();
        opened.clear();
        sites.clearRequests();
        // Several rows save the same name, such as "안내.pdf". A leftover file would satisfy the
        // wait for its existence at once and upset the file counts in jneDownload().
        QDir(documents()).removeRecursively();
        QDir().mkpath(documents());
    }
    void cleanupTestCase() {
        // The installed host, opener and files all refer to members of this test object, so they
        // are uninstalled while those members still exist.
        VopaDetailHost::install(nullptr);
        VopaUrlOpener::install(nullptr);
        VopaFileHost::install(nullptr);
    }

    // kind picks the page class, with "goesh" falling to the common page; entry is the stored
    // address, unused for "goesw"; openerOk is what the system opener will answer; expect names
    // the branch of checks in routes().
    void routes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("openerOk");
        QTest::addColumn<QString>("expect");
        // Together with the next row this pins the rule for this page: the name decides, upper
        // case is accepted, but "jpeg" is not treated as an image and goes through the save
        // dialog.
        QTest::newRow("jbedu JPG is an image") << "jbedu" << "49" << "사진.JPG" << "/files/8301" << true << "media";
        QTest::newRow("jbedu jpeg is saved and opened") << "jbedu" << "49" << "사진.jpeg" << "/files/8301" << true
                                                        << "save-open";
        QTest::newRow("jbedu pdf saved and viewed") << "jbedu" << "49" << "안내.pdf" << "/files/8302.pdf" << true
                                                    << "save-pdf";
        QTest::newRow("jbedu entry leaving the site") << "jbedu" << "49" << "x.hwp" << "@other.example/x.hwp" << true
                                                      << "nothing";
        QTest::newRow("icems handed to the system") << "icems" << "5" << "안내.hwp" << "/files/8301" << true << "open";
        QTest::newRow("icems failed opening downloads the pdf") << "icems" << "5" << "안내.pdf" << "/files/8302.pdf"
                                                                << false << "docs-pdf";
        QTest::newRow("goesw opens the download path") << "goesw" << "3" << "a.hwp" << "" << false << "open-gg";
        QTest::newRow("goesw gif is an image") << "goesw" << "3" << "a.gif" << "" << true << "media";
        QTest::newRow("common hwp to the system") << "goesh" << "51" << "안내.hwp" << "{SITE}/files/8301" << true
                                                  << "open";
        QTest::newRow("common group 42 stores only") << "goesh" << "42" << "안내.hwp" << "{SITE}/files/8301" << true
                                                     << "docs";
        // Downloaded but not shown as a PDF: for the viewer the name "안내.hwp" counts, not the .pdf
        // ending of the address.
        QTest::newRow("common .pdf address, other name") << "goesh" << "51" << "안내.hwp" << "{SITE}/files/8302.pdf"
                                                         << false << "docs";
        QTest::newRow("common pdf name in group 42 opens") << "goesh" << "42" << "안내.pdf" << "{SITE}/files/8302.pdf"
                                                           << false << "docs-pdf";
        // Here the address ending decides: the name says .hwp, the address .png, and the viewer is
        // expected.
        QTest::newRow("common png is an image") << "goesh" << "51" << "b.hwp" << "{SITE}/x/b.png" << true << "media";
        QTest::newRow("common file: address refused") << "goesh" << "51" << "x.hwp" << "file:///etc/passwd" << false
                                                      << "nothing";
    }
    void routes() {
        QFETCH(QString, kind);
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QString, entry);
        QFETCH(bool, openerOk);
        QFETCH(QString, expect);
        openerResult = openerOk;
        const QString home = sites.httpsBase();
        entry.replace(QStringLiteral("{SITE}"), home);
        std::unique_ptr<VopaDetailPageState> st;
        if (kind == QLatin1String("jbedu"))
            st = std::make_unique<_DetailPageState>();
        else if (kind == QLatin1String("icems"))
            st = std::make_unique<_ICEMS_DetailPageState>();
        else if (kind == QLatin1String("goesw")) {
            auto gg = std::make_unique<_GGDetailPageState>();
            // The field order is significant, since the address expected in the "open-gg" branch
            // lists the fields in this same order.
            gg->attachmentRecords = {{{"fileId", "F 1"}, {"fileSn", "0"}, {"fileName", name}, {"fileSize", "3"},
                                      {"fileUrl", "/u/1"}}};
            st = std::move(gg);
        } else
            st = std::make_unique<_CommonDetailPageState>();
        st->groupCode = group;
        st->siteHome = home;
        // This page gets its names and addresses from init(), which works from the records set
        // above; the other kinds are given one name and one address directly.
        if (kind == QLatin1String("goesw")) {
            st->init();
        } else {
            st->attachmentNames = {name};
            st->attachmentUrls = {entry};
        }
        st->openAttachment(0);
        // The common page stores complete addresses, the others a path to append to the home
        // address: "/files/8301" becomes home + "/files/8301".
        const QString full = kind == QLatin1String("goesh") ? entry : home + st->attachmentUrls.first();
        if (expect == QLatin1String("media")) {
            QCOMPARE(host.media.size(), 1);
            QCOMPARE(QString::fromStdString(host.media.first().first.first()["file"].get<std::string>()), full);
            QCOMPARE(host.media.first().second, 0);
            // The map form of the class: the common pages carry no "cachedfile".
            QCOMPARE(host.media.first().first.first().contains("cachedfile"), kind != QLatin1String("goesh"));
        } else if (expect == QLatin1String("save-open")) {
            QVERIFY(vopa_test::waitUntil([&] { return !files.opened.isEmpty(); }));
            QCOMPARE(files.asked, QStringList{name});
            QVERIFY(host.pdfs.isEmpty());
        } else if (expect == QLatin1String("save-pdf")) {
            QVERIFY(vopa_test::waitUntil([&] { return !host.pdfs.isEmpty(); }));
            QCOMPARE(files.asked, QStringList{name});
            QVERIFY(files.opened.isEmpty());
            QVERIFY(host.pdfs.first() == detailPdfInformation(name));
        } else if (expect == QLatin1String("open")) {
            QCOMPARE(opened, QList<QUrl>{QUrl(full)});
            // Leaves time for a stray download to reach the site; checking at once could pass
            // merely because the request had not arrived yet.
            QTest::qWait(100);
            QVERIFY(sites.requests().isEmpty());
        } else if (expect == QLatin1String("open-gg")) {
            // Parsing percent-encodes what an address may not hold; nothing else happens.
            QCOMPARE(opened.size(), 1);
            // Traced for one value: "F 1" with its quotes becomes %22F%201%22, and the braces
            // become %7B and %7D, while brackets, colons, commas and slashes stay as they are.
            QVERIFY(opened.first().toString(QUrl::FullyEncoded)
                        .endsWith("CD_DOWNLOAD_FILE_INFO=[%7B%22fileId%22:%20%22F%201%22,%20%22fileSn%22:%20%220%22,"
                                  "%20%22fileName%22:%20%22a.hwp%22,%20%22fileSize%22:%20%223%22,%20%22fileUrl%22:%20%22/u/1%22%7D]"));
            QVERIFY(files.asked.isEmpty());
        } else if (expect == QLatin1String("docs") || expect == QLatin1String("docs-pdf")) {
            const QString saved = documents() + QLatin1Char('/') + name;
            QVERIFY(vopa_test::waitUntil([&] { return QFile::exists(saved); }));
            // The file can exist before the page has decided about the viewer. The pause lets a
            // PDF call arrive, or a wrong one show up, before the count is compared.
            QTest::qWait(200);
            QCOMPARE(host.pdfs.size(), expect == QLatin1String("docs-pdf") ? 1 : 0);
            QVERIFY(files.opened.isEmpty());
            // In group 42 the opener must not even be tried for this file, whereas the other
            // download rows reach the folder after the opener has answered false.
            if (group == QLatin1String("42") && name.endsWith(QLatin1String(".hwp")))
                QVERIFY(opened.isEmpty());
        } else {
            QTest::qWait(200);
            QVERIFY(opened.isEmpty() && files.asked.isEmpty() && host.media.isEmpty());
            QVERIFY(sites.requests().isEmpty());
        }
    }

    void jneDownload_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("cookies");
        QTest::addColumn<QString>("expect");
        QTest::newRow("saved under its Korean name and opened") << "가정통신문 상담 안내.hwp" << "8201" << true << "open";
        QTest::newRow("without the session: 403") << "가정통신문.hwp" << "8201" << false << "403";
        QTest::newRow("a program is kept inside and revealed") << "../../x.exe" << "8202" << true << "reveal";
    }
    // Calls the download directly instead of going through openAttachment(), so the request
    // headers, the log, the message to the user and the file on disk can all be checked for a
    // single transfer.
    void jneDownload() {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(bool, cookies);
        QFETCH(QString, expect);
        DEBUGFLAG = true;
        debug_reports.clear();
        _MokPoJungangCommonDetailPageState st;
        st.siteHome = sites.httpsBase();
        if (cookies) {
            st.sessionCookie = QStringLiteral("3F2A9C41B7");
            st.wafCookie = QStringLiteral("77ab12cd");
        }
        const QString url = sites.httpsBase() + QStringLiteral("/common/file/fileDown.do?atchFileId=") + id;
        // Runs the event loop until the task has finished, so all results below are in place
        // without further waiting.
        QCoro::waitFor(st._downloadFile(url, name));
        // Switched off before the first check, because a failing QCOMPARE returns from the
        // function and would leave logging on for later rows.
        DEBUGFLAG = false;
        const QList<vts::SiteRequest> got = sites.requestsTo(QStringLiteral("/common/file/fileDown.do"));
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().header("User-Agent"), QByteArray("Mozilla/5.0"));
        QCOMPARE(got.first().header("Cookie"), cookies ? QByteArray("JSESSIONID=3F2A9C41B7; WAF=77ab12cd") : QByteArray());
        const QString log = debug_reports.join(QLatin1Char('\n'));
        QVERIFY(log.contains(QStringLiteral("다운로드 요청 URL: ") + url));
        QVERIFY(log.contains(QStringLiteral("응답 상태: ") + (expect == QLatin1String("403") ? "403" : "200")));
        QVERIFY(log.contains(QStringLiteral("응답 본문 (앞부분): ")));
        // The log is expected to hold the address, status and start of the body, but neither
        // cookie value.
        QVERIFY(!log.contains(QStringLiteral("3F2A9C41B7")) && !log.contains(QStringLiteral("77ab12cd")));
        // Lists only files directly in the folder. For "../../x.exe", a path that climbed out
        // would leave this list empty and fail the count below.
        const QStringList saved = QDir(documents()).entryList(QDir::Files);
        if (expect == QLatin1String("403")) {
            QCOMPARE(host.snacks, QStringList{QStringLiteral(
                                      "첨부파일 다운로드는 현재 개선 중입니다.\n상단 왼쪽의 링크 아이콘을 눌러 본문 페이지로 "
                                      "이동하신 후\n해당 파일을 직접 다운로드해 주세요.\n\n(실패 코드: 403)")});
            QVERIFY(saved.isEmpty());
            return;
        }
        QCOMPARE(saved.size(), 1);
        const QString path = documents() + QLatin1Char('/') + saved.first();
        QVERIFY(vopa_safe_name::isInside(documents(), path));
        if (expect == QLatin1String("open")) {
            QCOMPARE(saved.first(), name);
            QCOMPARE(files.opened, QStringList{path});
            QVERIFY(files.revealed.isEmpty());
            // Again with other bytes already under that name: the user's file stays.
            QFile mine(path);
            // WriteOnly truncates, so the downloaded bytes are replaced and any later overwrite by
            // the second download becomes visible.
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("the user's own file");
            mine.close();
            QCoro::waitFor(st._downloadFile(url, name));
            // Two files mean the second download was stored under a different name; the read below
            // then shows that the first was not touched.
            QCOMPARE(QDir(documents()).entryList(QDir::Files).size(), 2);
            QVERIFY(mine.open(QIODevice::ReadOnly));
            QCOMPARE(mine.readAll(), QByteArray("the user's own file"));
        } else {
            // A program must never be handed to the system for opening; the user is only shown
            // where it was saved.
            QVERIFY(files.opened.isEmpty());
            QCOMPARE(files.revealed, QStringList{path});
        }
    }
};

VOPA_TEST_MAIN(TestDetailPageAttachments)
#include "tst_detail_page_attachments.moc"
