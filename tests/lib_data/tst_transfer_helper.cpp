/*
 * Runs the upload, download and cached-download coroutines over https against a test server on the
 * loopback address. Recording objects take the place of the transfer overlay and the file host and
 * note what would have been shown, asked, opened, revealed or shared. A test typically waits for
 * one coroutine, then checks its result together with the server's request list, those records,
 * the debug log or the documents folder. init() clears most of this shared state between tests,
 * while the server, its certificate and the installed pointers last for the whole run.
 */
#include "support/vopa_test.h"

#include "transfer_fakes.h"

#include "lib_data/forever_cache_manager.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/routes/transfer_routes.h"
#include "testserver/test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

// Uploads, downloads and the file cache against the loopback server.
class TransferHelper : public QObject {
    Q_OBJECT

    vts::TestServer server;
    // The overlay and host are installed by address. Tests empty them by assigning a new value to
    // the same object, which keeps the installed pointers valid.
    RecordingOverlay overlay;
    RecordingFileHost host;
    // Shared by all tests of the run and deleted with this object. File names must therefore
    // differ wherever one test could disturb another.
    QTemporaryDir work;

    // Opening for writing truncates an existing file of that name. The QFile closes, and so
    // flushes, when it goes out of scope, before the caller uses the path. An empty path means the
    // file could not be opened.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(work.path()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        return path;
    }
    // Lower-case hex, the form in which the uploads below are named and their hash fields are
    // written.
    static QString sha(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    // Takes the port from the running server, so it is usable only once initTestCase() has started
    // it.
    QString api(const QString& pathAndQuery) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(server.apiPort()).arg(pathAndQuery);
    }
    static QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
    static bool logHas(const QString& text) {
        // Finds the text anywhere in a line, so tests can look for a fixed beginning such as "업로드
        // 실패: " without knowing the error after it. init() clears the lines, so a match comes from
        // the current test.
        for (const QString& line : std::as_const(debug_reports))
            if (line.contains(text))
                return true;
        return false;
    }
    // Installs a whole new settings object in which only host and port differ from the defaults.
    // noConnectionGivesEmptyResults() uses it to point at a dead port and back.
    void useSettings(int port) {
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = port;
        VopaSettings::setInstance(s);
    }

private slots:
    // The server starts first, because its port goes into the settings. The test authority is
    // installed before the first https request is made.
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        VopaTls::install(vts::TestServer::caFile());
        useSettings(server.apiPort());
        VopaTransferOverlay::install(&overlay);
        VopaFileHost::install(&host);
        VopaTiming::setOverride(QStringLiteral("transfer.overlay.pause"), 1);
        DEBUGFLAG = true;
        // Fixes the language whatever the machine uses: the Korean texts expected below, such as
        // "업로드 중", come from the label table.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }
    // Old requests would spoil the request counts. The documents folder is removed so that the
    // checks for an empty folder and for numbered names start from nothing. The host is not reset
    // here; tests that look at it assign a fresh one.
    void init() {
        server.api().clearRequests();
        server.api().clearFaults();
        overlay = RecordingOverlay();
        debug_reports.clear();
        QDir(documents()).removeRecursively();
    }
    // The installed pointers lead to members of this object, so they are withdrawn before it is
    // destroyed.
    void cleanupTestCase() {
        VopaTransferOverlay::install(nullptr);
        VopaFileHost::install(nullptr);
    }

    void uploadFileNamesAndParts() {
        const QByteArray bytes = "profile image bytes";
        const QString path = writeFile(QStringLiteral("a.JPG"), bytes);
        const QString stored = QCoro::waitFor(uploadFile(nullptr, path, QStringLiteral("user")));
        // The stored name is the hash of the bytes plus the original extension with its case kept:
        // a.JPG ends in ".JPG".
        QCOMPARE(stored, sha(bytes) + QStringLiteral(".JPG"));
        const QList<vts::HttpRequest> sent = server.api().requestsTo(QStringLiteral("/upload_content"));
        QCOMPARE(sent.size(), 1);
        const QList<vts::MultipartPart> parts = vts::parseMultipart(sent.first());
        QStringList names;
        for (const auto& p : parts)
            names.append(p.name);
        // The order of the parts is pinned too, and the indexes below rely on it. content_type and
        // content_data have nothing to carry in a single upload, yet they are sent with empty
        // bodies.
        QCOMPARE(names, (QStringList{"type", "content_type", "content_data", "hash", "file"}));
        QCOMPARE(parts[0].body, QByteArray("user"));
        QCOMPARE(parts[1].body, QByteArray());
        QCOMPARE(parts[2].body, QByteArray());
        QCOMPARE(QString::fromLatin1(parts[3].body), sha(bytes));
        QCOMPARE(parts[4].fileName, stored);
        QCOMPARE(parts[4].body, bytes);
        QCOMPARE(overlay.shown, QStringList{QStringLiteral("업로드 중")});
        // Removing the overlay more than once is accepted; what counts is that it does not stay on
        // screen.
        QVERIFY(overlay.removed >= 1);
        QVERIFY(logHas(QStringLiteral("업로드 완료")));
    }

    void uploadFilesPartsAndMediaTypes() {
        const QString png = writeFile(QStringLiteral("photo.PNG"), "png bytes");
        const QString bare = writeFile(QStringLiteral("noext"), "bare bytes");
        // ordered_json keeps the order of insertion, so content_data can be compared byte for byte
        // with width before name. The plain json type would sort name to the front.
        nlohmann::ordered_json info = {{"width", 10}, {"name", "사진"}};
        const nlohmann::ordered_json reply = QCoro::waitFor(
            uploadFiles(nullptr, {png, bare}, QStringLiteral("chat"), {info, info}, QStringLiteral("IMAGE")));
        QVERIFY(reply.is_array());
        QCOMPARE(int(reply.size()), 2);
        QCOMPARE(QString::fromStdString(reply[0]["filename"].get<std::string>()), sha("png bytes") + ".PNG");
        // Without an extension the name is the bare hash, with no trailing dot.
        QCOMPARE(QString::fromStdString(reply[1]["filename"].get<std::string>()), sha("bare bytes"));

        const QList<vts::MultipartPart> parts =
            vts::parseMultipart(server.api().requestsTo(QStringLiteral("/upload_multiple_content")).first());
        // Four fields, then one file part for each of the two paths.
        QCOMPARE(parts.size(), 6);
        QStringList names;
        for (const auto& p : parts)
            names.append(p.name);
        QCOMPARE(names, (QStringList{"type", "content_type", "content_data", "hashs", "file", "file"}));
        QCOMPARE(parts[1].body, QByteArray("IMAGE"));
        QCOMPARE(parts[2].body, QByteArray(R"([{"width":10,"name":"사진"},{"width":10,"name":"사진"}])"));
        // The hashes travel in one field, joined by commas in the order of the paths. The file
        // parts follow the same order, so position links the two.
        QCOMPARE(QString::fromLatin1(parts[3].body), sha("png bytes") + "," + sha("bare bytes"));
        QCOMPARE(parts[4].contentType, QByteArray("image/png"));
        QCOMPARE(parts[5].contentType, QByteArray("application/octet-stream"));
        QCOMPARE(parts[5].fileName, sha("bare bytes"));
    }

    // Names come from the content: one.png and two.png hold the same bytes and get one name. The
    // check for an empty string is needed because two failed uploads would also compare equal.
    void sameBytesSameName() {
        const QString a = writeFile(QStringLiteral("one.png"), "same");
        const QString b = writeFile(QStringLiteral("two.png"), "same");
        const QString first = QCoro::waitFor(uploadFile(nullptr, a, QStringLiteral("room")));
        const QString second = QCoro::waitFor(uploadFile(nullptr, b, QStringLiteral("room")));
        QCOMPARE(first, second);
        QVERIFY(!first.isEmpty());
    }

    // The file on disk has a blank in its name, while the given path has %20. Hashing and sending
    // must both find that file; if only one of them decoded the path, the upload would fail or
    // carry a name that does not match its bytes.
    void percentEscapedPathSendsTheHashedBytes() {
        writeFile(QStringLiteral("my photo.png"), "spaced");
        const QString given = QDir(work.path()).filePath(QStringLiteral("my%20photo.png"));
        QCOMPARE(QCoro::waitFor(calculateFileHash(given)), std::optional<QString>(sha("spaced")));
        QCOMPARE(QCoro::waitFor(uploadFile(nullptr, given, QStringLiteral("user"))), sha("spaced") + ".png");
    }

    // The failure shows up while hashing, before anything is sent: the name is empty, one notice
    // appears and the server sees no upload.
    void unreadableFileTellsTheUser() {
        const QString missing = QDir(work.path()).filePath(QStringLiteral("gone.png"));
        QCOMPARE(QCoro::waitFor(uploadFile(nullptr, missing, QStringLiteral("user"))), QString());
        QCOMPARE(overlay.notices.size(), 1);
        // The recorded notice ends with the path on a line of its own and "확인", the Korean text of
        // the label ok.
        QVERIFY(overlay.notices.first().endsWith(QStringLiteral("\n ") + missing + QStringLiteral(" | 확인")));
        QVERIFY(logHas(QStringLiteral("파일 해싱 실패")));
        QVERIFY(server.api().requestsTo(QStringLiteral("/upload_content")).isEmpty());
    }

    void noConnectionGivesEmptyResults() {
        const QString path = writeFile(QStringLiteral("x.png"), "x");
        useSettings(1); // nothing listens there
        QCOMPARE(QCoro::waitFor(uploadFile(nullptr, path, QStringLiteral("user"))), QString());
        const auto list = QCoro::waitFor(uploadFiles(nullptr, {path}, QStringLiteral("chat"), {}, QStringLiteral("IMAGE")));
        // Restored ahead of the checks that follow, since a failing QVERIFY leaves the test at
        // once and later tests would inherit the dead port.
        useSettings(server.apiPort());
        // Failure gives an empty array, not null, so a caller can loop over the reply without a
        // special case.
        QVERIFY(list.is_array() && list.empty());
        QVERIFY(logHas(QStringLiteral("업로드 실패: ")));
    }

    void downloadSavesTheBody() {
        const std::optional<QString> saved = QCoro::waitFor(downloadAndSaveFile(
            nullptr, api(QStringLiteral("/getfile?type=attachment&content_type=DOCUMENT&code=school_notice.pdf")),
            QStringLiteral("가정통신문.pdf")));
        QVERIFY(saved);
        // The file takes the name passed in, not the code in the URL, and non-Latin letters are
        // kept.
        QCOMPARE(QFileInfo(*saved).fileName(), QStringLiteral("가정통신문.pdf"));
        QFile f(*saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("%PDF-1.4"));
        QCOMPARE(overlay.shown, QStringList{QStringLiteral("다운로드 중")});
    }

    void download404SavesNothing() {
        const std::optional<QString> saved = QCoro::waitFor(downloadAndSaveFile(
            nullptr, api(QStringLiteral("/getimage?type=chat&code=missing.png")), QStringLiteral("missing.png")));
        QVERIFY(!saved);
        // The body of an error reply must not end up on disk under the image's name.
        QVERIFY(QDir(documents()).entryList(QDir::Files).isEmpty());
        QVERIFY(logHas(QStringLiteral("다운로드 실패: ")));
        const ZorvDownloadResult cached = QCoro::waitFor(downloadAndSaveFile_with_Caching(
            nullptr, api(QStringLiteral("/getimage?type=chat&code=missing2.png")), QStringLiteral("missing2.png")));
        QVERIFY(!cached.ok());
        // The failed reply must not enter the cache either, or a later request for the same URL
        // could be answered from it.
        QVERIFY(!VopaFileCache::defaultInstance().getFileFromCache(api(QStringLiteral("/getimage?type=chat&code=missing2.png"))));
        QVERIFY(QDir(documents()).entryList(QDir::Files).isEmpty());
    }

    void serverNamesStayInside_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Only the last path component is kept, and a backslash counts as a separator as well.
        // "con" is a reserved device name on Windows and gets an underscore in front; an empty
        // name becomes "download".
        QTest::newRow("parent path") << "../../x" << "x";
        QTest::newRow("drive path") << "C:\\x" << "x";
        QTest::newRow("device name") << "con" << "_con";
        QTest::newRow("empty") << "" << "download";
    }
    void serverNamesStayInside() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const std::optional<QString> saved = QCoro::waitFor(
            downloadAndSaveFile(nullptr, api(QStringLiteral("/getimage?type=user&code=default")), name));
        QVERIFY(saved);
        // canonicalFilePath() is empty for a folder that does not exist. It works here because the
        // download has just recreated the folder that init() removed.
        QCOMPARE(QFileInfo(*saved).absolutePath(), QFileInfo(documents()).canonicalFilePath());
        QCOMPARE(QFileInfo(*saved).fileName(), expected);
        QVERIFY(!QFileInfo::exists(QDir(documents()).filePath(QStringLiteral("../../x"))));
    }

    void userFileIsNeverReplaced() {
        // init() removed the folder, so it has to be made again before the user's file can be put
        // there.
        QDir().mkpath(documents());
        QFile mine(QDir(documents()).filePath(QStringLiteral("notice.pdf")));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("my own notes");
        mine.close();
        const std::optional<QString> saved = QCoro::waitFor(downloadAndSaveFile(
            nullptr, api(QStringLiteral("/getfile?type=attachment&content_type=DOCUMENT&code=school_notice.pdf")),
            QStringLiteral("notice.pdf")));
        QVERIFY(saved);
        // For a taken name a number goes in before the extension: notice.pdf becomes "notice
        // (1).pdf". The user's file is then read again to show that its bytes are untouched.
        QCOMPARE(QFileInfo(*saved).fileName(), QStringLiteral("notice (1).pdf"));
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("my own notes"));
    }

    void cachedDownloadTwiceFetchesOnce() {
        // No other test here asks for this URL (the others end in .pdf). init() does not empty the
        // cache, so a shared URL could make the first call skip the server.
        const QString url = api(QStringLiteral("/getfile?type=attachment&content_type=DOCUMENT&code=school_notice"));
        const auto first = QCoro::waitFor(downloadAndSaveFile_with_Caching2(url, QStringLiteral("box")));
        QVERIFY(first);
        QVERIFY(first->response.data.startsWith("%PDF"));
        const auto second = QCoro::waitFor(downloadAndSaveFile_with_Caching2(url, QStringLiteral("box")));
        QVERIFY(second);
        QCOMPARE(second->response.requestPath, first->response.requestPath); // same bytes: same file
        // Two calls but one request: the second was answered from the cache. requestPath holds the
        // saved file's path, so its equality above shows that no second copy was written.
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getfile")).size(), 1);
        QVERIFY(!QCoro::waitFor(getCachedFileFromUrl(QString())).has_value());
    }

    void desktopSaveOpensDocumentsButRevealsPrograms_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opened");
        // The server sends the same content for each row, so the chosen file name alone decides
        // between opening the file and showing it in its folder.
        QTest::newRow("document") << "report.pdf" << true;
        QTest::newRow("program") << "setup.exe" << false;
        QTest::newRow("script") << "run.sh" << false;
        QTest::newRow("installer") << "app.msix" << false;
        QTest::newRow("page") << "page.html" << false;
    }
    void desktopSaveOpensDocumentsButRevealsPrograms() {
        QFETCH(QString, name);
        QFETCH(bool, opened);
        host = RecordingFileHost();
        // The path the host returns when asked where to save. A fresh host has none, which counts
        // as cancelling.
        host.answer = QDir(work.path()).filePath(name);
        // "file" holds the URL and "infomation" the name suggested in the save question. The keys
        // must keep this spelling to be found.
        nlohmann::ordered_json attachment = {
            {"file", api(QStringLiteral("/getfile?type=attachment&content_type=EXECUTEABLE&code=school_notice.pdf"))
                         .toStdString()},
            {"infomation", {{"filename", name.toStdString()}}}};
        const ZorvDownloadResult result = QCoro::waitFor(CachedDownloadProcessor(nullptr, attachment));
        QVERIFY(result.ok());
        QCOMPARE(result.reply->requestPath, *host.answer);
        QCOMPARE(host.asked, QStringList{QStringLiteral("저장할 위치와 파일명을 선택하세요 | ") + name});
        // Exactly one of the two happens for a saved file.
        QCOMPARE(host.opened.size(), opened ? 1 : 0);
        QCOMPARE(host.revealed.size(), opened ? 0 : 1);
    }

    // What may be handed to the viewer: the listed types whose first bytes are no program.
    void openAllowList_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("open");
        const QByteArray pdf("%PDF-1.7\n");
        // Each name gets the same PDF head, so the extension decides. "Photo.JPG" also shows that
        // case is ignored and that the head need not fit the type, as long as it is not a
        // program's.
        for (const char* name : {"report.pdf", "Photo.JPG", "notes.txt", "sheet.xlsx", "song.mp3", "clip.mp4", "plan.hwp"})
            QTest::newRow(name) << QString::fromLatin1(name) << pdf << true;
        // Refused although the head is that of a PDF. Only listed types pass, so an archive or a
        // name without extension is turned down without a rule of its own.
        for (const char* name : {"app.msix", "app.appx", "disk.iso", "disk.vhd", "disk.dmg", "setup.pkg", "help.chm",
                                 "start.jnlp", "shell.scf", "macro.xlsm", "page.html", "drawing.svg", "setup.exe",
                                 "run.sh", "archive.zip", "noextension"})
            QTest::newRow(name) << QString::fromLatin1(name) << pdf << false;
        // From here on the names are allowed and the head decides. The length 4 is given because
        // the literal contains a zero byte, at which a plain C string would end.
        QTest::newRow("PE named as pdf") << "report.pdf" << QByteArray("MZ\x90\x00", 4) << false;
        // The literal is split after \x7f because E is a hex digit and would otherwise be read as
        // part of the escape.
        QTest::newRow("ELF named as png") << "photo.png" << QByteArray("\x7f" "ELF\x02") << false;
        QTest::newRow("Mach-O named as mp4") << "clip.mp4" << QByteArray::fromHex("cffaedfe07") << false;
        QTest::newRow("script named as txt") << "notes.txt" << QByteArray("#!/bin/sh\n") << false;
    }
    void openAllowList() {
        QFETCH(QString, name);
        QFETCH(QByteArray, head);
        QFETCH(bool, open);
        // The prefix keeps these files apart from those of other tests in the shared folder and
        // leaves the extension as it is.
        const QString path = QDir(work.path()).filePath(QStringLiteral("allow-") + name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head + QByteArray(64, 'x'));
        f.close();
        QCOMPARE(mayOpenWithViewer(path), open);
    }

    // The question comes before the fetch, so cancelling costs no request. ok() is false as for a
    // failure; the cancelled flag is what tells the two apart.
    void cancelledSaveFetchesNothing() {
        host = RecordingFileHost();
        const ZorvDownloadResult result = QCoro::waitFor(downloadAndSaveFile_desktop_with_Caching(
            nullptr, std::nullopt, api(QStringLiteral("/getimage?type=user&code=default")), QStringLiteral("a.png")));
        QVERIFY(result.cancelled);
        QVERIFY(!result.ok());
        QVERIFY(server.api().requests().isEmpty());
        QVERIFY(logHas(QStringLiteral("파일 저장이 취소되었습니다.")));
    }

    void saveFileSharesIt() {
        host = RecordingFileHost();
        QVERIFY(QCoro::waitFor(SaveFile(nullptr, "%PDF-1.4", QStringLiteral("export.pdf"))));
        QCOMPARE(host.shared.size(), 1);
        // The host records path and media type; application/pdf goes with the .pdf name.
        QVERIFY(host.shared.first().endsWith(QStringLiteral("export.pdf | application/pdf")));
    }
};

VOPA_TEST_MAIN(TransferHelper)
#include "tst_transfer_helper.moc"
