/*
 * Tests the media viewer, the video and PDF pages, the bottom sheet and the profile dialog against
 * a local HTTPS test server. The server starts once for the whole class, while the window, the
 * shortened timings and the debug log are renewed before each test or data row. Some tests drive
 * real widgets, which they find by object name; others call the viewer's state object directly,
 * without a window. Loading, saving and animation run asynchronously, so results are mostly
 * awaited with waitUntil before they are compared. Downloaded files are checked against the bytes
 * decoded from the server's own fixture, and scripted hosts replace the save dialog and the share
 * screen.
 */
#include "support/vopa_test.h"

#include "lib_data/file_url.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_files.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/mobile_main/pdf_viewer.h"
#include "views/mobile_main/view_vopa_userprofile.h"
#include "views/mobile_main/view_vopa_userprofile_view.h"
#include "views/mobile_main/view_vopa_userprofile_viewer.h"
#include "views/mobile_main/view_vopa_video_player.h"

#include <QCoroTask>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QPdfDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVariantAnimation>

using Json = nlohmann::ordered_json;
// addColumn and QFETCH pass values through the meta-type system, and pullDown keeps its drag steps
// in a column of this type.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// The save dialog answers what the test says; the opened files are recorded.
class ScriptedFileHost : public VopaDesktopFileHost {
public:
    // Empty means the dialog was cancelled. That is the default, so a test must set a path before
    // a save can write anything.
    std::optional<QString> answer;
    // One entry for each dialog, as "title|suggested name", so a single string comparison covers
    // both.
    QStringList asked;
    QStringList opened;
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName, QString) override {
        asked << title + QLatin1Char('|') + suggestedName;
        // Nothing is awaited here, so the task is already finished when askSavePath returns and
        // the caller goes on without a turn of the event loop.
        std::optional<QString> given = answer;
        co_return given;
    }
    // Reports success without starting a program; tests read the path from opened.
    bool openFile(const QString& path) override {
        opened << path;
        return true;
    }
};

// Counts the share screens asked for and answers at once with no choice, so a share ends without
// anything being sent.
class RecordingShareHost : public api_chatDrive::VopaShareScreenHost {
public:
    int pushes = 0;
    QCoro::Task<std::optional<api_chatDrive::VopaShareChoice>> pushShareScreen(bool, std::optional<ChatMessage>) override {
        ++pushes;
        co_return std::nullopt;
    }
};

// Builds the smallest map the viewer takes. The code is stored as decimal text, and without one
// the key is left out entirely; tests use its absence to stand for a profile picture instead of a
// chat message.
Json item(const QString& file, std::optional<int> msgcode = std::nullopt) {
    Json j = Json::object();
    if (msgcode)
        j["msgcode"] = QString::number(*msgcode).toStdString();
    j["file"] = file.toStdString();
    return j;
}

// Gives n chat items with the codes 100 to 100 + n - 1, already in sorted order. Their addresses
// use port 1 instead of the test server's port, so a test that needs a real picture replaces
// "file" first.
QList<Json> messageItems(int n) {
    QList<Json> out;
    for (int i = 0; i < n; ++i) {
        Json j = item(QStringLiteral("https://127.0.0.1:1/getimage?type=chat&code=p%1.jpg").arg(i), 100 + i);
        j["from"] = "CHAT";
        j["userinfomation"] = "윤사진";
        j["time"] = "2026-12-10 01:00:00.000Z";
        j["index"] = 0;
        out << j;
    }
    return out;
}

// Looks up a file by its code in the server's JSON fixture and decodes it, which gives the
// expected bytes for a download. The result is empty when the fixture cannot be opened or no entry
// has the code, so a caller that relies on content should check for that.
QByteArray fixtureFile(const QString& code) {
    QFile f(vts::TestServer::demoFixture());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const Json d = Json::parse(f.readAll().toStdString());
    // d is const, so this lookup cannot create a missing key; the fixture must have a "files"
    // array.
    for (const Json& r : d["files"])
        if (r.value("code", std::string()) == code.toStdString())
            return QByteArray::fromBase64(QByteArray::fromStdString(r.value("base64", std::string())));
    return {};
}

// Drives a task to its end from ordinary test code: a wrapper coroutine stores the result in out
// while waitUntil keeps checking for it, for up to 10000 ms. If no result arrives, the caller gets
// a default-made T, so T needs a default constructor.
template <typename T> T runTask(QCoro::Task<T> task) {
    std::optional<T> out;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
    // coroutine frame across a suspension, whereas captures belong to the lambda object.
    auto wrap = [](QCoro::Task<T> t, std::optional<T>* o) -> QCoro::Task<void> { *o = co_await std::move(t); };
    auto w = wrap(std::move(task), &out);
    vopa_test::waitUntil([&] { return out.has_value(); }, 10000);
    return out.value_or(T{});
}

// The counterpart of runTask for tasks without a result; a flag marks the end. A timeout is not
// reported, so callers check the effects of the task afterwards.
void runVoid(QCoro::Task<void> task) {
    bool done = false;
    auto wrap = [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    };
    auto w = wrap(std::move(task), &done);
    vopa_test::waitUntil([&] { return done; }, 10000);
}

} // namespace

class TestUserProfileOpeners : public QObject {
    Q_OBJECT

    std::unique_ptr<vts::TestServer> server;
    // Created in init and deleted in cleanup. Dialogs and viewers opened on it are found as its
    // children.
    QWidget* window = nullptr;
    // Searches all reports collected since init cleared them, so a message from an earlier test
    // cannot match. It does not wait; the message must already have been written.
    static bool logged(const QString& part) { return debug_reports.join(QLatin1Char('\n')).contains(part); }

    // The port is known only once the server runs, so addresses are built when needed. The
    // argument must begin with a slash.
    QString url(const QString& pathAndQuery) const {
        return QStringLiteral("https://127.0.0.1:%1").arg(server->apiPort()) + pathAndQuery;
    }

private slots:
    // The order matters: the server has to run before its port can go into the settings, and the
    // settings and the CA certificate must be in place before a test sends a request.
    void initTestCase() {
        server = std::make_unique<vts::TestServer>();
        QVERIFY(server->start());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server->apiPort();
        VopaSettings::setInstance(s);
        VopaTls::install(vts::TestServer::caFile());
        // sheetAndShare compares the Korean button texts, so the locale is fixed instead of taken
        // from the machine.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        installVopaKitServices();
        installVopaUserProfileOpeners();
        DEBUGFLAG = true;
    }
    // Qt Test calls this before each data row as well as before each plain test. Old overrides are
    // cleared first, so a row never inherits a timing set by another.
    void init() {
        VopaTiming::clearOverrides();
        // Short, but not zero: menuChecks expects the menu to be still visible right after the
        // check and hidden only later.
        VopaTiming::setOverride(QStringLiteral("mediaViewer.menuCheck"), 30);
        VopaTiming::setOverride(QStringLiteral("mediaViewer.scaleEnd"), 10);
        VopaTiming::setOverride(QStringLiteral("mediaViewer.doubleTapZoom"), 20);
        VopaTiming::setOverride(QStringLiteral("snack.checkHold"), 20);
        window = new QWidget;
        window->resize(1280, 960);
        window->show();
        debug_reports.clear();
    }
    // A failed QVERIFY leaves the test function at once, so hosts are uninstalled here too. They
    // are objects local to a test, and the installed pointer must not be used once that test has
    // ended.
    void cleanup() {
        delete window;
        VopaFileHost::install(nullptr);
        api_chatDrive::VopaShareScreenHost::install(nullptr);
        QCoreApplication::processEvents();
    }
    void cleanupTestCase() {
        server.reset();
    }

    void sortAndStart_data() {
        QTest::addColumn<QStringList>("codes"); // "-" for a map without msgcode
        QTest::addColumn<QString>("msgcode");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("start");
        // Sorted as text the order would be 100, 12, 3. The msgcode "undefined" picks no item, so
        // the given index 0 stays.
        QTest::newRow("numbers, not text") << QStringList{"12", "3", "100"} << "undefined" << QStringList{"3", "12", "100"} << 0;
        // "abc" sorts as 0 and comes before 3, which moves 12 from the first place to index 2; the
        // start index refers to the sorted list.
        QTest::newRow("not a number counts as 0") << QStringList{"12", "abc", "3"} << "12" << QStringList{"abc", "3", "12"} << 2;
        // Only the first map lacks a code, yet the whole list stays as it was: 9 remains before 2.
        QTest::newRow("first without code keeps order") << QStringList{"-", "9", "2"} << "undefined" << QStringList{"-", "9", "2"} << 0;
        // -1 is passed on as it is; the viewer turns it into the last item, as openerEdgeCases and
        // viewerLayout check.
        QTest::newRow("unknown code starts at -1") << QStringList{"5", "6"} << "77" << QStringList{"5", "6"} << -1;
    }
    void sortAndStart() {
        QFETCH(QStringList, codes);
        QFETCH(QString, msgcode);
        QFETCH(QStringList, order);
        QFETCH(int, start);
        QList<Json> items;
        for (const QString& c : codes) {
            Json j = item(QStringLiteral("https://h/f"));
            if (c != QLatin1String("-"))
                j["msgcode"] = c.toStdString();
            items << j;
        }
        // Sorting happens in place and has to come before the index lookup, because the expected
        // start is a position in the sorted list.
        vopaSortMediaItems(items);
        QStringList got;
        for (const Json& j : items)
            got << (j.contains("msgcode") ? QString::fromStdString(j["msgcode"].get<std::string>()) : QStringLiteral("-"));
        QCOMPARE(got, order);
        QCOMPARE(vopaMediaStartIndex(items, 0, msgcode), start);
    }

    void openerEdgeCases() {
        // An empty list opens nothing and says so.
        QVERIFY(!presentMediaViewer(window, {}, 0, QStringLiteral("undefined")));
        QVERIFY(logged(QStringLiteral("openMediaViewer: nothing to show")));
        // A code no map has: the last item; the caller's list is sorted and given what the viewer writes.
        QList<Json> caller = messageItems(5);
        // Reversed, the codes run from 104 down to 100. Finding 100 first afterwards shows that
        // the caller's own list was sorted, not just a copy.
        std::reverse(caller.begin(), caller.end());
        openMediaViewer(window, &caller, 0, QStringLiteral("999"));
        auto* viewer = window->findChild<MediaViewer*>();
        QVERIFY(viewer);
        // Code 999 matches nothing, so the start is -1 and the viewer shows index 4, the last of
        // five. The title counts from one, hence "5/5".
        QCOMPARE(viewer->state()->currentIndex, 4);
        QCOMPARE(viewer->state()->title(), QStringLiteral("5/5"));
        QCOMPARE(QString::fromStdString(caller.first()["msgcode"].get<std::string>()), QStringLiteral("100"));
        // messageItems sets no "infomation", so its appearance in the caller's list can only come
        // from the viewer, which fills it in after opening.
        QVERIFY(vopa_test::waitUntil([&] { return caller.last().contains("infomation"); }));
        QCOMPARE(caller.last()["infomation"]["content_type"].get<std::string>(), std::string("IMAGE"));
        auto* dialog = VopaGeneralDialog::of(viewer);
        QVERIFY(dialog && dialog->options().barrierDismissible);
        // 0.7 * 255 = 178.5, rounded up to 179.
        QCOMPARE(dialog->options().barrierColor.alpha(), 179); // 70 % black
        // The spy must be connected before the click, or the signal would go unseen.
        QSignalSpy closed(dialog, &VopaGeneralDialog::closed);
        // Landscape: the close button at the top left.
        QVERIFY(viewer->findChild<QToolButton*>(QStringLiteral("mediaClose")));
        viewer->findChild<QToolButton*>(QStringLiteral("mediaClose"))->click();
        QCOMPARE(closed.size(), 1);
        QVERIFY(logged(QStringLiteral("Dismissed while on page -1")));
    }

    void pullDown_data() {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<bool>("closes");
        QTest::newRow("one flick of 30") << QList<int>{30} << true;
        // The limit itself closes the sheet: 25 in one move is enough.
        QTest::newRow("exactly 25") << QList<int>{25} << true;
        // The steps add up to 60, far beyond 25, but the sheet stays open because each move is
        // judged alone and not by the total distance.
        QTest::newRow("slow drag of small steps") << QList<int>{6, 6, 6, 6, 6, 6, 6, 6, 6, 6} << false;
        QTest::newRow("upwards") << QList<int>{-40} << false;
    }
    // Opens a sheet, drags its content with the row's steps and checks whether the awaiting
    // coroutine has finished, which happens only when the sheet closes.
    void pullDown() {
        QFETCH(QList<int>, steps);
        QFETCH(bool, closes);
        auto* content = new QLabel(QStringLiteral("시트"));
        bool done = false;
        auto wait = [](QWidget* w, QWidget* c, bool* d) -> QCoro::Task<void> {
            co_await showVopaBottomSheet(w, c);
            *d = true;
        };
        // The coroutine runs up to its first suspension within this call, so the dialog already
        // exists on the next line.
        auto task = wait(window, content, &done);
        QVERIFY(VopaGeneralDialog::of(content));
        QVERIFY(!VopaGeneralDialog::of(content)->options().barrierDismissible);
        // Real mouse moves on the content, each one drag update.
        QPoint at(100, 100);
        QTest::mousePress(content, Qt::LeftButton, {}, at);
        for (int dy : steps) {
            at += QPoint(0, dy);
            // Built by hand so that the left button counts as held, which makes the move a drag;
            // the button argument is NoButton because a move changes no button. The position adds
            // up, so each event lies dy below the one before.
            QMouseEvent move(QEvent::MouseMove, at, content->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(content, &move);
        }
        // Gives a closing sheet the chance to finish and resume the coroutine before done is read.
        QCoreApplication::processEvents();
        QCOMPARE(done, closes);
        // The coroutine writes to the local variable done, so a sheet still open has to be closed,
        // and the coroutine finished, before this function returns.
        if (!closes) {
            QTest::mouseRelease(content, Qt::LeftButton, {}, at);
            vopaCloseCurrentPage(content);
            QVERIFY(vopa_test::waitUntil([&] { return done; }));
        }
    }

    void viewerLayout_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("messages");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("strip");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        // Index -1 opens the last item, so there is a way to the left but none to the right.
        QTest::newRow("five, last by -1") << 5 << true << -1 << "5/5" << true << true << true << false;
        QTest::newRow("five, first") << 5 << true << 0 << "1/5" << true << true << false << true;
        // A single item needs no title, strip or arrows, but its msgcode still gives it the menu
        // button, unlike the profile picture in the next row.
        QTest::newRow("one message item") << 1 << true << 0 << "" << false << true << false << false;
        QTest::newRow("profile picture") << 1 << false << 0 << "" << false << false << false << false;
    }
    void viewerLayout() {
        QFETCH(int, count);
        QFETCH(bool, messages);
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(bool, strip);
        QFETCH(bool, menu);
        QFETCH(bool, left);
        QFETCH(bool, right);
        // Portrait size, because the menu button belongs to the portrait bar; sheetAndShare shows
        // that a wide window has none.
        window->resize(480, 800);
        QList<Json> items = messages ? messageItems(count) : QList<Json>{item(QStringLiteral("assets/default_profile.png"))};
        // A stack object with the window as its parent: it is destroyed at the end of this
        // function and leaves the window's child list, so cleanup does not delete it a second
        // time.
        MediaViewer viewer(items, index, {}, window);
        viewer.resize(480, 800);
        viewer.show();
        QCoreApplication::processEvents();
        QCOMPARE(viewer.state()->title(), title);
        auto* bar = viewer.findChild<VopaNavigationBar*>(QStringLiteral("mediaTopBar"));
        QVERIFY(bar);
        QCOMPARE(bar->title(), title);
        QCOMPARE(bar->options().isVisibleTranslucentBG, messages);
        // A strip that was never made and one that is merely hidden both count as no strip. The
        // buttons below are judged more strictly: where they are not wanted, they must not exist.
        QCOMPARE(viewer.thumbnailStrip() != nullptr && viewer.thumbnailStrip()->isVisible(), strip);
        QCOMPARE(viewer.findChild<QToolButton*>(QStringLiteral("mediaMenu")) != nullptr, menu);
        QCOMPARE(viewer.findChild<QToolButton*>(QStringLiteral("mediaLeft")) != nullptr, left);
        QCOMPARE(viewer.findChild<QToolButton*>(QStringLiteral("mediaRight")) != nullptr, right);
        if (!messages) {
            // The profile picture comes from the application's own resources.
            QVERIFY(vopa_test::waitUntil([&] { return viewer.pager()->page(0)->hasPicture(); }));
        }
    }

    void thumbnailUrl_data() {
        QTest::addColumn<QString>("thumb");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected"); // ends with
        // The thumbnail address ends in "code=null"; the code abc123 is taken over from the item's
        // file address.
        QTest::newRow("=null repaired from file") << "https://h/getimage?type=chat_thumb_w128&code=null" << "IMAGE" << "code=abc123";
        // Without any thumbnail address the full picture's address is used, so its type stays
        // "chat".
        QTest::newRow("empty takes file") << "" << "IMAGE" << "type=chat&code=abc123";
        // For a video only the type changes, to video_thumb_w64; the code v9 comes from the
        // thumbnail address and not from the file.
        QTest::newRow("video thumbnail") << "https://h/getimage?type=chat_thumb_w128&code=v9" << "VIDEO"
                                         << "/getimage?type=video_thumb_w64&code=v9";
    }
    void thumbnailUrl() {
        QFETCH(QString, thumb);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        Json j = item(QStringLiteral("https://h/getimage?type=chat&code=abc123"), 1);
        j["thumb_w128"] = thumb.toStdString();
        // Only the video row is given a content type beforehand. The last check of the test shows
        // that the item has "infomation" in the picture rows as well.
        if (type == QLatin1String("VIDEO"))
            j["infomation"] = Json{{"content_type", "VIDEO"}};
        MediaViewerState s({j}, 0, true);
        QVERIFY2(s.thumbnailUrl(0).endsWith(expected), qPrintable(s.thumbnailUrl(0)));
        // The lookup has a side effect: a video's item keeps a "thumb_w64" entry, while a
        // picture's item gets none.
        QCOMPARE(s.item(0).contains("thumb_w64"), type == QLatin1String("VIDEO"));
        QVERIFY(s.item(0).contains("infomation"));
    }

    void sourcesOfMessages_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("chat https") << "https://h/x.jpg" << true << true;
        // The content of a chat message comes from another user, so its address must not reach
        // files on this machine or the application's resources. The same asset is allowed for a
        // profile item, as the last row shows.
        QTest::newRow("chat local path") << "/etc/passwd" << true << false;
        QTest::newRow("chat asset") << "assets/default_profile.png" << true << false;
        QTest::newRow("profile asset") << "assets/default_profile.png" << false << true;
    }
    void sourcesOfMessages() {
        QFETCH(QString, file);
        QFETCH(bool, chat);
        QFETCH(bool, allowed);
        // The value 3 has no meaning of its own; having a msgcode at all is what makes this a chat
        // item.
        MediaViewerState s({item(file, chat ? std::optional<int>(3) : std::nullopt)}, 0, true);
        QCOMPARE(s.sourceAllowed(0), allowed);
    }

    void zoomRules() {
        MediaViewerState s(messageItems(2), 0, true);
        // A positive wheel delta zooms out. The huge values here and below run into the limits,
        // 0.2 at the bottom and 10.0 at the top.
        s.wheel(100000);
        QCOMPARE(*s.zoomController()->scale(), 0.2);
        s.wheel(-100000);
        QCOMPARE(*s.zoomController()->scale(), 10.0);
        s.zoomController()->setScale(1.0);
        // From 1.0, one wheel step of -100 doubles the scale.
        s.wheel(-100);
        QCOMPARE(*s.zoomController()->scale(), 2.0);
        // Double tap in the initial state: twice the scale, animated.
        s.zoomController()->setScale(1.0);
        s.onScreenDoubleTapDown();
        // The scale passes through values between 1.0 and 2.0 while the animation runs, so it is
        // compared only after the stop.
        QVERIFY(vopa_test::waitUntil([&] { return s.animation()->state() == QAbstractAnimation::Stopped; }));
        QCOMPARE(*s.zoomController()->scale(), 2.0);
        QCOMPARE(s.currentScale, 2.0);
        QVERIFY(logged(QStringLiteral("_onGifDoubleTapDown")));
        // In any other state: covering.
        s.scaleStateController()->setState(VopaScaleState::zoomedIn);
        s.onScreenDoubleTapDown();
        QCOMPARE(s.scaleStateController()->state(), VopaScaleState::covering);
    }

    void menuChecks() {
        MediaViewerState s(messageItems(3), 0, true);
        // Ten pixels off the centre counts as panned, and a panned picture hides the menu.
        s.zoomController()->setPosition(QPointF(10, 0));
        s.checkMenustate();
        QVERIFY(s.isMenuVisible); // the desktop waits before it hides
        QVERIFY(vopa_test::waitUntil([&] { return !s.isMenuVisible; }));
        s.zoomController()->setPosition(QPointF(0.3, 0.3)); // under half a pixel: not panned
        s.toggleMenu();
        QVERIFY(vopa_test::waitUntil([&] { return s.isMenuVisible; }));
        // Phones decide at once; a tap on a video page hides, a tap on a picture flips.
        s.setDesktop(false);
        s.zoomController()->setPosition(QPointF(0, 5));
        s.checkMenustate();
        QVERIFY(!s.isMenuVisible);
        // checkMenustate has just hidden the menu, so the flip shows it. That gives
        // offMenuVideoMode something to hide.
        s.toggleMenu2();
        QVERIFY(s.isMenuVisible);
        s.offMenuVideoMode();
        QVERIFY(!s.isMenuVisible);
        // The thumbnail tap works only while the menu shows.
        s.onThumbnailTap(2);
        QCOMPARE(s.currentIndex, 0);
        // The same tap is repeated with the menu shown again, so the menu is the only difference
        // between index 0 and index 2.
        s.toggleMenu2();
        s.onThumbnailTap(2);
        QCOMPARE(s.currentIndex, 2);
        QCOMPARE(s.selectedThumbnail, 2);
        // A page change resets the scale state.
        s.scaleStateController()->setState(VopaScaleState::covering);
        s.onPageChanged(1);
        QCOMPARE(s.scaleStateController()->state(), VopaScaleState::initial);
        QCOMPARE(s.currentIndex, 1);
    }

    void stripCentre_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("expected"); // -1: none
        // 800 px for 20 items is 40 px each, so item 1 has its centre at 60. Putting that in the
        // middle of 400 px would need 60 - 200 = -140, which is raised to 0.
        QTest::newRow("start clamps to 0") << 1 << 0.0 << 0.0;
        // Item 10 has its centre at 10 * 40 + 20 = 420, and 420 - 200 = 220.
        QTest::newRow("middle") << 10 << 0.0 << 220.0;
        // Item 19 would need 780 - 200 = 580, but the strip can scroll only 800 - 400 = 400.
        QTest::newRow("end clamps") << 19 << 0.0 << 400.0;
    }
    void stripCentre() {
        QFETCH(int, index);
        QFETCH(double, current);
        QFETCH(double, expected);
        // 20 items, 400 wide: 800 px of strip.
        const auto t = MediaViewerState::centerOffset(index, 20, 400, current);
        QVERIFY(t);
        QCOMPARE(*t, expected);
    }

    void videoStates_data() {
        QTest::addColumn<qint64>("downloaded");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown total: spinner") << qint64(500) << qint64(-1) << false << "";
        // 371 of 1000 is 37.1 %, shown as 38: percentages are rounded up.
        QTest::newRow("38% at 0.371") << qint64(371) << qint64(1000) << true << "38%";
        // 0.1 % also rounds up, so a transfer that has begun shows 1% and not 0%.
        QTest::newRow("1% at 0.001") << qint64(1) << qint64(1000) << true << "1%";
        QTest::newRow("finished: spinner") << qint64(1000) << qint64(1000) << false << "";
        // More bytes than the stated total make that total unusable, so the page shows the spinner
        // instead of 900 %.
        QTest::newRow("total below downloaded ignored") << qint64(900) << qint64(100) << false << "";
    }
    void videoStates() {
        QFETCH(qint64, downloaded);
        QFETCH(qint64, total);
        QFETCH(bool, ring);
        QFETCH(QString, text);
        Json info = Json{{"file", "https://127.0.0.1:1/getfile?type=attachment&code=none.webm"},
                         {"usercode", "4999"},
                         {"userinfomation", "윤사진"},
                         {"infomation", Json{{"filename", "운동회.webm"}}}};
        VideoPlayerScreen page(info, true);
        page.resize(480, 800);
        // The byte counts go in directly and are checked before an event loop runs, so no real
        // transfer is needed.
        page.applyProgress(downloaded, total);
        QCOMPARE(!page.ring()->indeterminate(), ring);
        QCOMPARE(page.ring()->text(), text);
        // Nobody of that code in the pool: the map's own text names the sender.
        QCOMPARE(page.senderName(), QStringLiteral("윤사진"));
        if (text == QLatin1String("38%")) {
            page.show();
            vopa_test::saveGrab(&page, QStringLiteral("video_38_percent"));
        }
    }

    // Covers three ways to end in the failed phase: an address that is not accepted, a download
    // that is refused and a file that cannot be played. Each is awaited, because the phase changes
    // after construction.
    void videoFailures() {
        // Not a web address: no endless spinner, a text.
        VideoPlayerScreen local(Json{{"file", "/tmp/x.webm"}}, false);
        QVERIFY(vopa_test::waitUntil([&] { return local.phase() == VideoPlayerScreen::Phase::failed; }));
        QVERIFY(!local.failureText().isEmpty());
        // A download the server refuses.
        VideoPlayerScreen missing(Json{{"file", url("/getfile?type=attachment&code=missing.webm").toStdString()}}, false);
        QVERIFY(vopa_test::waitUntil([&] { return missing.phase() == VideoPlayerScreen::Phase::failed; }));
        QVERIFY(logged(QStringLiteral("ERROR downloadAndSaveFile_desktop_with_Caching: ")));
        // Bytes that are no video.
        QTemporaryDir dir;
        const QString junk = dir.filePath(QStringLiteral("junk.webm"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        // Closing flushes the bytes to disk before the page opens the file by its path.
        f.close();
        VideoPlayerScreen broken(Json{{"file", "https://h/x"}, {"infomation", Json{{"filename", "junk.webm"}}}}, false);
        // Hands the page a file as though it were already downloaded. The 8000 ms below leave the
        // media backend time to open it and report an error.
        broken.applyCachedFile(junk);
        QVERIFY(vopa_test::waitUntil([&] { return broken.phase() == VideoPlayerScreen::Phase::failed; }, 8000));
    }

    void webmFromServerLoads() {
        const QString file = url(QStringLiteral("/getfile?type=attachment&code=mediaview_5402.webm"));
        Json info = Json{{"file", file.toStdString()}, {"usercode", "4001"}, {"userinfomation", "윤사진"},
                         {"utctime", "2026-12-10 01:20:00.000Z"}, {"infomation", Json{{"filename", "운동회.webm"}}}};
        VideoPlayerScreen page(info, true);
        page.resize(480, 800);
        page.show();
        // Either phase ends the wait, because playback depends on the machine's media backend. The
        // downloaded copy is then checked in both cases.
        QVERIFY(vopa_test::waitUntil([&] { return page.phase() == VideoPlayerScreen::Phase::playing ||
                                                  page.phase() == VideoPlayerScreen::Phase::failed; }, 15000));
        // The copy in the documents folder holds the server's bytes.
        QFile copy(page.localCopy());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), fixtureFile(QStringLiteral("mediaview_5402.webm")));
        // The skip comes after the byte comparison, so the download is tested even where WebM
        // cannot be played.
        if (page.phase() == VideoPlayerScreen::Phase::failed)
            QSKIP("no media backend for WebM on this machine");
        QVERIFY(page.playerController()->isVisible());
        QVERIFY(page.videoController()->mediaStatus() != QMediaPlayer::InvalidMedia);
        QTest::qWait(300);
        vopa_test::saveGrab(&page, QStringLiteral("video_playing"));
    }

    void pdfPage_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("turnButtons");
        QTest::newRow("landscape") << QSize(1280, 960) << true;
        QTest::newRow("portrait") << QSize(480, 800) << false;
    }
    void pdfPage() {
        QFETCH(QSize, size);
        QFETCH(bool, turnButtons);
        // The reply is filled by hand, so the page is tested without a download.
        ZorvDownloadReply reply;
        reply.data = fixtureFile(QStringLiteral("mediaview_5404.pdf"));
        // fixtureFile returns empty bytes for an unknown code; stopping here gives a clearer
        // failure than a timeout while waiting for pages.
        QVERIFY(!reply.data.isEmpty());
        pdf_viewer page(reply, Json{{"infomation", Json{{"filename", "가정통신문.pdf"}}}});
        page.resize(size);
        page.show();
        QVERIFY(vopa_test::waitUntil([&] { return page.pageCount() == 3; }));
        QCOMPARE(page.title(), QStringLiteral("가정통신문.pdf"));
        QCOMPARE(page.pageIndicatorText(), QStringLiteral("1/3"));
        // Here both buttons exist in either orientation and are only hidden in portrait, whereas
        // the media viewer leaves its unwanted buttons out.
        QCOMPARE(page.findChild<QToolButton*>(QStringLiteral("pdfPrevious"))->isVisible(), turnButtons);
        QCOMPARE(page.findChild<QToolButton*>(QStringLiteral("pdfNext"))->isVisible(), turnButtons);
        QVERIFY(page.findChild<QToolButton*>(QStringLiteral("pdfShare"))->isVisible());
        if (turnButtons) {
            page.findChild<QToolButton*>(QStringLiteral("pdfNext"))->click();
            QVERIFY(vopa_test::waitUntil([&] { return page.pageIndicatorText() == QLatin1String("2/3"); }));
            page.findChild<QToolButton*>(QStringLiteral("pdfPrevious"))->click();
            QVERIFY(vopa_test::waitUntil([&] { return page.pageIndicatorText() == QLatin1String("1/3"); }));
        }
        QTest::qWait(1500); // the pages render on the view's own threads
        // The row's tag is part of the name, so landscape and portrait do not overwrite each
        // other's picture.
        vopa_test::saveGrab(&page, QStringLiteral("pdf_") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void pdfFailuresAndShare() {
        ZorvDownloadReply corrupt;
        // The header looks like a PDF but no document follows, so the error has to come from
        // parsing and not from an empty reply.
        corrupt.data = "%PDF-1.4 not really";
        pdf_viewer broken(corrupt, Json{{"infomation", Json{{"filename", "x.pdf"}}}});
        QVERIFY(vopa_test::waitUntil([&] { return !broken.errorText().isEmpty(); }));
        // The indicator still starts at page 1 although no page was loaded, hence "1/0".
        QCOMPARE(broken.pageIndicatorText(), QStringLiteral("1/0"));
        auto host = std::make_unique<ScriptedFileHost>();
        // install receives a plain pointer and the unique_ptr keeps ownership, so the host is
        // uninstalled before it is destroyed at the end of this function.
        VopaFileHost::install(host.get());
        QTemporaryDir dir;
        ZorvDownloadReply saved;
        saved.data = fixtureFile(QStringLiteral("mediaview_5404.pdf"));
        // shareOnDesktop opens the file at this path, so the bytes have to be on disk as well as
        // in the reply.
        saved.requestPath = dir.filePath(QStringLiteral("가정통신문.pdf"));
        QFile f(saved.requestPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(saved.data);
        f.close();
        pdf_viewer page(saved, Json{{"infomation", Json{{"filename", "가정통신문.pdf"}}}});
        QString why;
        QVERIFY(page.shareOnDesktop(&why));
        QCOMPARE(host->opened, QStringList{saved.requestPath});
        // With the file gone, the second share must fail with a reason before it reaches the host,
        // so opened keeps its single entry.
        QFile::remove(saved.requestPath);
        QVERIFY(!page.shareOnDesktop(&why));
        QVERIFY(why.endsWith(QStringLiteral(" does not exist!")));
        QCOMPARE(host->opened.size(), 1);
        VopaFileHost::install(nullptr);
    }

    void saveNames_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with sender, jpg") << "윤사진" << "https://h/a/b.jpg" << "" << "Vopa_윤사진_[T].jpg";
        QTest::newRow("without sender") << "" << "https://h/a/b.png" << "" << "Vopa_[T].png";
        // The address has no file extension after its query, so the content type image/jpeg
        // decides and gives jpg.
        QTest::newRow("query address: the reply's type") << "" << "https://h/getimage?type=chat&code=x" << "image/jpeg" << "Vopa_[T].jpg";
        // There is text after the last dot, but it is too long to count as an extension, so
        // image/png decides.
        QTest::newRow("long tail: the reply's type") << "" << "https://h/a.b/c?d=1.longextension" << "image/png" << "Vopa_[T].png";
    }
    void saveNames() {
        QFETCH(QString, user);
        QFETCH(QString, url);
        QFETCH(QString, contentType);
        QFETCH(QString, expected);
        // The item's map is empty, so the extension can come only from the address or the content
        // type. In the expected names, an empty sender also drops its underscore.
        const QString ext = MediaViewer::saveExtension(url, Json::object(), contentType.toLatin1());
        QCOMPARE(MediaViewer::proposedSaveName(user, QStringLiteral("T"), ext), expected);
    }

    void saveFromViewer() {
        auto host = std::make_unique<ScriptedFileHost>();
        VopaFileHost::install(host.get());
        QList<Json> items = messageItems(1);
        // Points the item at a picture the server really has; the saved bytes are compared with
        // the same fixture entry below.
        items[0]["file"] = url(QStringLiteral("/getimage?type=chat&code=mediaview_5400_0.jpg")).toStdString();
        MediaViewer viewer(items, 0, {}, window);
        viewer.resize(window->size());
        viewer.show();
        // Cancel: no mark, the actions free again.
        runVoid(viewer.saveAction());
        QCOMPARE(host->asked.size(), 1);
        QVERIFY(host->asked.first().startsWith(QStringLiteral("Please select an output file:|Vopa_윤사진_[")));
        QVERIFY(host->asked.first().endsWith(QStringLiteral("].jpg")));
        QVERIFY(!viewer.state()->isBusy);
        QVERIFY(!vopaCurrentSnack());
        // A chosen path gets exactly the server's bytes and the mark shows.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("saved.jpg"));
        // From here on the scripted dialog returns a path, so the same action goes through to
        // writing the file.
        host->answer = target;
        bool done = false;
        // runVoid would return only after the action had ended. This wrapper lets the test look
        // for the mark while saveAction is still running.
        auto wrap = [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        };
        auto w = wrap(viewer.saveAction(), &done);
        // Stops at whichever comes first. If the save ended without a mark, the next check fails
        // instead of waiting for a timeout.
        QVERIFY(vopa_test::waitUntil([&] { return vopaCurrentSnack() != nullptr || done; }));
        QVERIFY(vopaCurrentSnack());
        QVERIFY(vopa_test::waitUntil([&] { return done; }));
        QFile out(target);
        QVERIFY2(out.open(QIODevice::ReadOnly), qPrintable(debug_reports.join(QLatin1Char('\n'))));
        QCOMPARE(out.readAll(), fixtureFile(QStringLiteral("mediaview_5400_0.jpg")));
        // A refused download is no save.
        QVERIFY(runTask(viewer.saveImage(url(QStringLiteral("/getimage?type=chat&code=nothing.jpg")), QString())) ==
                MediaViewer::SaveOutcome::failed);
        // A place that cannot be written is a failed save, and the user is told.
        removeVopaSnackOverlay();
        // An ordinary file stands where the path needs a folder, so writing fails whatever rights
        // the user has.
        QFile blocker(dir.filePath(QStringLiteral("not_a_folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        host->answer = dir.filePath(QStringLiteral("not_a_folder/saved.jpg"));
        runVoid(viewer.saveAction());
        QVERIFY(!QFileInfo::exists(*host->answer));
        QVERIFY(vopaCurrentSnack());
        QVERIFY(!viewer.state()->isBusy);
    }

    void sheetAndShare() {
        auto share = std::make_unique<RecordingShareHost>();
        api_chatDrive::VopaShareScreenHost::install(share.get());
        QList<Json> items = messageItems(5);
        const QStringList codes{"mediaview_5400_0.jpg", "mediaview_5400_1.jpg", "mediaview_5401_0.jpg",
                                "mediaview_5403_0.jpg", "mediaview_5403_1.jpg"};
        for (int i = 0; i < 5; ++i)
            items[i]["file"] = url(QStringLiteral("/getimage?type=chat&code=") + codes[i]).toStdString();
        // The items are already in code order, so index 2 stays the third picture. The QPointer
        // becomes null if the dialog is deleted, which is checked near the end.
        QPointer<VopaGeneralDialog> dialog = presentMediaViewer(window, items, 2, QStringLiteral("undefined"));
        auto* viewer = window->findChild<MediaViewer*>();
        QVERIFY(viewer);
        QVERIFY(vopa_test::waitUntil([&] { return viewer->pager()->page(2) && viewer->pager()->page(2)->hasPicture(); }));
        QTest::qWait(450);
        vopa_test::saveGrab(window, QStringLiteral("viewer_1280x960"));
        // A wide window has only the close button; the portrait bar holds the menu.
        QVERIFY(!viewer->findChild<QToolButton*>(QStringLiteral("mediaMenu")));
        window->resize(480, 800);
        // Delivers the resize, after which the viewer has its portrait bar with the menu button.
        QCoreApplication::processEvents();
        QVERIFY(viewer->findChild<QToolButton*>(QStringLiteral("mediaMenu")));
        viewer->findChild<QToolButton*>(QStringLiteral("mediaMenu"))->click();
        auto* sheetSave = window->findChild<QPushButton*>(QStringLiteral("mediaSheetSave"));
        QVERIFY(sheetSave);
        QCOMPARE(sheetSave->text(), QStringLiteral("저장하기"));
        QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("mediaSheetCancel"))->text(), QStringLiteral("취소"));
        QTest::qWait(450);
        vopa_test::saveGrab(window, QStringLiteral("viewer_sheet"));
        // While a save runs, share does nothing.
        viewer->state()->isBusy = true;
        window->findChild<QPushButton*>(QStringLiteral("mediaSheetShare"))->click();
        // Gives a share that was wrongly started time to reach the host, so that zero pushes means
        // something.
        QTest::qWait(50);
        QCOMPARE(share->pushes, 0);
        viewer->state()->isBusy = false;
        // Share: the file is fetched and the share screen asked; the actions are free afterwards.
        window->findChild<QPushButton*>(QStringLiteral("mediaSheetShare"))->click();
        // The host is asked before the actions are freed, so both conditions are needed to know
        // that the share has ended.
        QVERIFY(vopa_test::waitUntil([&] { return share->pushes == 1 && !viewer->state()->isBusy; }, 10000));
        QVERIFY(vopa_test::waitUntil([&] { return !window->findChild<QPushButton*>(QStringLiteral("mediaSheetShare")); }));
        // Sharing closes the sheet only; the viewer's own dialog must still be alive.
        QVERIFY(dialog);
        dialog->closeDialog();
        QCoreApplication::processEvents();
    }

    void portraitViewerAndProfile() {
        window->resize(480, 800);
        QList<Json> items = messageItems(5);
        const QStringList codes{"mediaview_5400_0.jpg", "mediaview_5400_1.jpg", "mediaview_5401_0.jpg",
                                "mediaview_5403_0.jpg", "mediaview_5403_1.jpg"};
        for (int i = 0; i < 5; ++i) {
            items[i]["file"] = url(QStringLiteral("/getimage?type=chat&code=") + codes[i]).toStdString();
            // A thumbnail address ending in "code=null" has to be repaired from the file address,
            // as the thumbnailUrl test checks in detail.
            items[i]["thumb_w128"] = url(QStringLiteral("/getimage?type=chat_thumb_w128&code=null")).toStdString();
        }
        presentMediaViewer(window, items, 3, QStringLiteral("undefined"));
        auto* viewer = window->findChild<MediaViewer*>();
        QVERIFY(vopa_test::waitUntil([&] { return viewer->pager()->page(3) && viewer->pager()->page(3)->hasPicture(); }));
        QTest::qWait(450);
        vopa_test::saveGrab(window, QStringLiteral("viewer_480x800"));
        // The first viewer is closed before the profile part, which searches the same window for
        // viewers.
        vopaCloseCurrentPage(viewer);
        QCoreApplication::processEvents();
        // A user without a picture: the picture action opens the default picture from the resources.
        User u = User::placeholder();
        u.userCode = QStringLiteral("4001");
        u.userName = QStringLiteral("윤사진");
        // Both picture fields are emptied so that the two item builders fall back to their default
        // assets.
        u.userimage.clear();
        u.userimagebg.clear();
        QCOMPARE(vopaProfileImageItem(u)["file"].get<std::string>(), std::string("assets/default_profile.png"));
        QCOMPARE(vopaProfileBackgroundItem(u)["file"].get<std::string>(), std::string("assets/sample_background2.jpg"));
        QVERIFY(QFile::exists(QStringLiteral(":/sample_background2.jpg")));
        QPointer<VopaGeneralDialog> profile = openUserProfileDialog(window, GroupMain{}, nullptr, std::make_shared<User>(u));
        QVERIFY(profile);
        QVERIFY(logged(QStringLiteral("DEBUG_openUserProfile:: ")));
        auto* view = profile->findChild<VopaProfileView*>();
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        // A tap on the background, away from the header and the panel.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, view->height() / 2 + 60));
        QVERIFY(vopa_test::waitUntil([&] {
            const auto viewers = window->findChildren<MediaViewer*>();
            // The newest viewer is the last child. Its page 0 may not exist yet, so that is tested
            // before hasPicture is called.
            return !viewers.isEmpty() && viewers.last()->pager()->page(0) && viewers.last()->pager()->page(0)->hasPicture();
        }));
        auto* shown = window->findChildren<MediaViewer*>().last();
        // The window is in portrait here, so the missing menu button follows from the missing
        // msgcode and not from the window's shape.
        QCOMPARE(shown->state()->hasMsgcode, false);
        QVERIFY(!shown->findChild<QToolButton*>(QStringLiteral("mediaMenu")));
        QTest::qWait(450);
        vopa_test::saveGrab(window, QStringLiteral("viewer_profile_background"));
    }
};

// The class has Q_OBJECT inside a .cpp, so moc's output must be included after it; without that
// the program does not link.
VOPA_TEST_MAIN(TestUserProfileOpeners)
#include "tst_view_vopa_userprofile.moc"
