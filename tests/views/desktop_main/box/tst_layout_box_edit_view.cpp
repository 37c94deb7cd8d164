/*
 * Runs the box editor in a real window against a local test server and checks its opening,
 * drawing, shortcuts, loading, saving and sending. The setup starts the server, points the
 * settings at it, connects the signal service and waits for the start-up traffic to end. Before a
 * case the server data is restored and the providers are refilled from its tables; a case then
 * opens the editor with open(), acts through tiles, keys or the state object, and reads the
 * outcome from the store, the request log and the signal log. The providers and the store are
 * shared by the whole process, so cleanup has to undo modes and let running requests finish, or
 * one case would disturb the next.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToFriendTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxShareToRoomMemberTreeView.h"
#include "views/desktop_main/box/RtreeModule/Rtree.h"
#include "views/desktop_main/box/box_document_information_form.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/layout_box_edit_view.h"
#include "vopa_provider_tree.h"

#include "pdf_tools.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QPdfDocument>
#include <QPushButton>
#include <QTemporaryDir>

// The form editor over the loopback server with the demo school of group 1850 (teacher 4370 owns the
// document box 9776 of two A4 pages and the form 9777; teacher 4371; students 4372 and 4373; guardian
// 4374; the class room 4420 of 4370 to 4373 and the guardian's room 4421 with 4370).
namespace {

using Json = nlohmann::ordered_json;

// A string comes back without quotes and any other value as its JSON text, so a code compares
// equal whether a table holds "9776" or 9776.
QString str(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

// An alert can be a child of some window or a top-level widget itself, and a dialog with a parent
// is both. The second pass therefore adds only those the first has not found. Hidden alerts are
// left out.
QList<VopaAlertDialog*> alerts() {
    QList<VopaAlertDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        for (VopaAlertDialog* d : w->findChildren<VopaAlertDialog*>())
            if (d->isVisible())
                out << d;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<VopaAlertDialog*>(w); d && d->isVisible() && !out.contains(d))
            out << d;
    return out;
}

// The shown alert titled so (or with that text), or null after a while.
VopaAlertDialog* waitAlert(const QString& text) {
    // Stays null when the wait runs out, so callers have to check the result before using it.
    VopaAlertDialog* found = nullptr;
    vopa_test::waitUntil([&] {
        for (VopaAlertDialog* d : alerts())
            if (d->titleText() == text || d->bodyText() == text)
                found = d;
        return found != nullptr;
    });
    return found;
}

// The action is the index into the alert's buttons. False means that the alert did not appear in
// time or has no button at that index; nothing is clicked then.
bool answer(const QString& text, int action) {
    VopaAlertDialog* d = waitAlert(text);
    if (!d || action >= d->actionButtons().size())
        return false;
    d->actionButtons()[action]->click();
    return true;
}

// The number changes both width and hue, so the pictures differ from each other: picture 7 is 47
// pixels wide with hue 77, picture 30 is 70 wide with hue 330. The padded number gives names such
// as w52_picture_07.png.
QString writePicture(const QString& dir, int i) {
    QImage image(40 + i, 60, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 11) % 360, 200, 220));
    const QString path = dir + QStringLiteral("/w52_picture_%1.png").arg(i, 2, 10, QLatin1Char('0'));
    image.save(path);
    return path;
}

} // namespace

class TestLayoutBoxEditView : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // The server's tables as they were right after its start. init() loads them again, so what one
    // case saves or sends is gone for the next.
    Json pristine;
    // References to the process-wide instances: items, modes and the signed-in user outlive a case
    // unless init() or cleanup() resets them.
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    std::unique_ptr<QWidget> activeWindow;
    std::unique_ptr<VopaProviderTree> tree;
    // Stands in for the system's file dialogs: a case puts the paths to be picked into
    // openPathsAnswers and reads back what was asked from openPathsRequests. It is installed by
    // pointer and so is uninstalled before this object goes away.
    VopaRecordingFileHost files;
    QTemporaryDir dir;
    QString documentPdf;
    // Guarded pointers: deleting the window deletes the editor inside it, and both become null.
    QPointer<QWidget> window;
    QPointer<LayoutBoxEditView> view;
    int closes = 0;

    // Fills the providers straight from the server's tables, taking only the rows of group 1850.
    // It reads whatever the tables hold at that moment, so the server data has to be restored
    // first. A code that matches no user leaves the current user as it was.
    void signIn(const QString& code) {
        UserList pool;
        for (const Json& u : server.store().table("users"))
            if (std::optional<User> user = User::fromJson(u); user && user->groupCode == QLatin1String("1850"))
                pool << std::make_shared<User>(*user);
        c.userPool = pool;
        for (const UserPtr& u : pool)
            if (u->userCode == code)
                c.currentUser = u;
        VopaUserDirectory::install(&c);
        GroupMain g;
        g.groupCode = QStringLiteral("1850");
        c.userGroups = {g};
        c.publicChatData.clear();
        c.personalChatData.clear();
        for (const Json& r : server.store().table("rooms"))
            if (r.value("groupcode", std::string()) == "1850") {
                // Room type "1" goes to the public chats and any other type to the personal ones.
                const QString type = QString::fromStdString(r.value("roomtype", std::string()));
                auto chat = std::make_shared<VopaChatData>(QStringLiteral("1850"), ChatMessageList{},
                                                           std::make_shared<RoomMain>(*RoomMain::fromJson(r)), type);
                (type == QLatin1String("1") ? c.publicChatData : c.personalChatData) << chat;
            }
        // The pool gets new objects here, so a box pointer taken before a sign-in is no longer the
        // pooled one. Cases that change the user sign in first and fetch their box afterwards.
        store.userBoxPool.clear();
        for (const Json& b : server.store().table("boxes"))
            if (b.value("groupcode", std::string()) == "1850")
                store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(b));
    }
    // Returns the pool's own object, not a copy; a case that wants to alter the box before opening
    // it has to copy it.
    BoxMainPtr pooled(const QString& code) { return store.findPooledBox(code); }

    // The editor in a window of `size`, shown, and its opening done.
    LayoutBoxEditViewState* open(const BoxMainPtr& box, QSize size = QSize(1280, 960)) {
        // The window has no parent and is deleted in cleanup(), also when the case stops at a
        // failed check.
        window = new QWidget;
        tree->attachTo(window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // A new document starts from an empty item list and a reset document of the current user.
        // The store may still hold those of an earlier case, so they are replaced before the
        // editor is built.
        if (!box) {
            store.boxes.clear();
            store.boxDocument = std::make_shared<BoxMain>(BoxMain::reset(QStringLiteral("1850"), c.currentUser->userCode));
        }
        view = new LayoutBoxEditView([this] { ++closes; }, box, window);
        layout->addWidget(view);
        window->resize(size);
        window->show();
        LayoutBoxEditViewState* s = view->state();
        if (!s)
            return nullptr;
        // Opening a box counts as done when the page is there, the loading flag is off and the
        // items have reached the store. Without a box no page comes, so there is nothing to wait
        // for. A null result tells the case that the opening failed.
        if (box && !vopa_test::waitUntil([&] { return s->hasPage() && !s->isLoading && !store.boxes.isEmpty(); }))
            return nullptr;
        QTest::qWait(50);
        return s;
    }
    QList<vts::HttpRequest> requests(const char* path) { return server.api().requestsTo(QLatin1String(path)); }
    // Position of the first request to this path in the order of arrival, or -1 when there was
    // none. Since -1 is also smaller than any real position, a case comparing two positions first
    // checks that both requests were made.
    qsizetype indexOf(const char* path) {
        const QList<vts::HttpRequest> all = server.api().requests();
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i].path == QLatin1String(path))
                return i;
        return -1;
    }
    // Parses without exceptions: text that is not JSON gives a discarded value, and the comparison
    // in the case fails instead of the test program ending.
    Json form(const vts::HttpRequest& r, const char* key) {
        return Json::parse(r.formValue(QLatin1String(key)).toStdString(), nullptr, false);
    }
    // The page area with the work space on, focused, for key events.
    QWidget* keyTarget() {
        // Shortcuts depend on the work space being on. A case that wants it off has to switch it
        // off after this call.
        store.setWorkSpaceOn(true);
        view->pageArea()->setFocus();
        return view->pageArea();
    }
    QString copyDocument(const QString& name) {
        const QString path = dir.path() + u'/' + name;
        // QFile::copy does not overwrite, so a copy left by an earlier case under the same name
        // has to go first.
        QFile::remove(path);
        QFile::copy(documentPdf, path);
        return path;
    }
    QList<Json> vcmRooms() {
        QList<Json> out;
        // The signal service's records are filtered to JSON messages with the connection code
        // "vcm", which the send cases count against the chat notices.
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == "vcm")
                out << r.json;
        return out;
    }

private slots:
    void initTestCase() {
        // The C library reads TZ when tzset() is called, so the variable is set first; times are
        // then the same on any machine.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY(dir.isValid());
        QVERIFY(server.start());
        // Copied before the program has sent anything, so no request has changed the tables yet.
        pristine = server.store().data();
        // The document's bytes are stored as base64 in the server's file table. They are written
        // to a real file because the loading cases need a path to pick.
        for (const Json& f : server.store().table("files"))
            if (str(f["code"]) == QLatin1String("box_document_9776.pdf")) {
                documentPdf = dir.path() + QStringLiteral("/w52_document.pdf");
                QFile out(documentPdf);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(QByteArray::fromBase64(QByteArray::fromStdString(f["base64"].get<std::string>())));
            }
        QVERIFY(!documentPdf.isEmpty());
        // The certificate and the settings have to be in place before the socket connects below,
        // and the ports are known only once the server has started.
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        VopaFileHost::install(&files);
        tree = std::make_unique<VopaProviderTree>(false);
        VopaTiming::setScale(0.01);
        // Snacks, holds and gaps run at a hundredth; the limits on network work keep their own
        // lengths, or a loaded machine turns a slow reply into a failed send.
        for (const auto& [name, ms] : {std::pair{"http.replyHeaders", 30000}, {"http.setChatOnly", 5000},
                                       {"http.statusCheck", 3000}, {"signal.connectTimeout", 3000},
                                       {"signal.flushTimeout", 10000}, {"signal.closeTimeout", 3000},
                                       {"transfer.limit", 600000}, {"transfer.download.idle", 600000},
                                       {"transfer.imageProbe", 30000}})
            VopaTiming::setOverride(QString::fromLatin1(name), ms);
        // Runs the event loop until the coroutine ends, because initTestCase itself cannot await
        // it.
        QVERIFY(QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
        // The first window to show makes the application active, and the signal service's resume
        // reloads the rooms, rewriting the central ones when it lands. That happens here, before
        // any case signs in, rather than under the first case's receivers.
        signIn(QStringLiteral("4370"));
        activeWindow = std::make_unique<QWidget>();
        activeWindow->resize(10, 10);
        activeWindow->show();
        activeWindow->activateWindow();
        QVERIFY(vopa_test::waitUntil([&] { return !requests("/getroom3Gzip").isEmpty(); }, 60000));
        // Ends when a pause of 300 ms brings no new request. The -1 forces a first round, and 100
        // rounds limit the wait to about 30 seconds.
        qsizetype seen = -1;
        for (int i = 0; i < 100 && seen != server.api().requests().size(); ++i) {
            seen = server.api().requests().size();
            QTest::qWait(300);
        }
    }
    void init() {
        // The order matters: signIn() copies users, rooms and boxes out of these tables, so they
        // are restored before it. The logs are emptied after it, so the request counts in a case
        // cover that case.
        server.store().loadJson(pristine);
        server.api().clearFaults();
        signIn(QStringLiteral("4370"));
        server.api().clearRequests();
        server.signal().clearRecords();
        closes = 0;
        // Answers that a stopped case did not use would otherwise be given to the next case's file
        // dialog.
        files.openPathsAnswers.clear();
        files.openPathsRequests.clear();
        DEBUGFLAG = true;
        debug_reports.clear();
    }
    void cleanup() {
        // A case that stopped at a failed check can leave an alert open; it is ended while the
        // window it belongs to still exists.
        for (VopaAlertDialog* d : alerts())
            d->done(0);
        // Rule cases such as geometry() open no window; the pointer is null then and the delete
        // does nothing.
        delete window.data();
        // Member reloads and notices started by the screen end before the next case.
        qsizetype seen = -1;
        // The same test for quiet as in initTestCase, with pauses of 100 ms and at most 40 rounds,
        // so about 4 seconds.
        for (int i = 0; i < 40 && seen != server.api().requests().size(); ++i) {
            seen = server.api().requests().size();
            QTest::qWait(100);
        }
        // The sample source of a case refers to that case's local variables, so it must not stay
        // installed after it.
        setBoxEditSampleSource({});
        // The modes belong to the shared store, and the next editor would start with them still
        // on.
        store.setPreviewMode(false);
        store.setSelectMode(false);
        store.setTransformMode(false);
        DEBUGFLAG = false;
    }
    void cleanupTestCase() {
        // The file host is a member of this object, so the global pointer to it is taken back
        // before the object is destroyed.
        VopaFileHost::install(nullptr);
        tree.reset();
    }

    // ---- rules

    void toolBar_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("form");
        QTest::addColumn<int>("leading");
        QTest::newRow("panel closed") << false << 1280 << false << 0;
        // With the panel open the tools start 331 in at a width of 1100, but fall back to 16 at
        // 1070 and 1000. The limit lies between 1070 and 1100.
        QTest::newRow("open, 1100") << true << 1100 << false << 331;
        QTest::newRow("open, 1070") << true << 1070 << false << 16;
        QTest::newRow("open, 1000") << true << 1000 << false << 16;
        QTest::newRow("open form, 1100") << true << 1100 << true << 739;
    }
    void toolBar() {
        QFETCH(bool, open);
        QFETCH(int, width);
        QFETCH(bool, form);
        QTEST(editToolBarLeadingSpace(open, width, form), "leading");
        // The first flag leaves only the send tool, whatever the second says here; with the first
        // off, the second adds a sixth button to the five listed.
        QCOMPARE(editToolBarButtons(true, true), QStringList{QStringLiteral("send")});
        QCOMPARE(editToolBarButtons(false, false),
                 (QStringList{"load", "input_add", "preview", "save", "send"}));
        QCOMPARE(editToolBarButtons(false, true).size(), 6);
    }

    // The numbers of a 595 × 842 page in two areas.
    void geometry_data() {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        // The page keeps its proportions and is centred. In 1000 x 800 the height limits: 800 *
        // 595 / 842 = 565.32 wide, with (1000 - 565.32) / 2 = 217.34 free on each side. In 600 x
        // 1000 the width limits: 600 * 842 / 595 = 849.08 high, with 75.46 above. In both rows the
        // scale is the page width divided by 1280.
        QTest::newRow("1000 x 800") << QSizeF(1000, 800) << 565.32 << 800.0 << QPointF(217.34, 0) << 0.44166
                                    << "pdfSize:[595.00,842.00] [565.32,800.00]";
        QTest::newRow("600 x 1000") << QSizeF(600, 1000) << 600.0 << 849.08 << QPointF(0, 75.46) << 0.46875
                                    << "pdfSize:[595.00,842.00] [600.00,849.08]";
    }
    void geometry() {
        QFETCH(QSizeF, area);
        QFETCH(QPointF, offset);
        // The state works without a widget or a box, so the calculation can be checked without
        // opening an editor.
        LayoutBoxEditViewState s({}, nullptr, {});
        s.setPageSizeDat(area);
        QCOMPARE(s.pageWidth, 0.0); // no page yet: nothing changes
        s.current_page = EditPdfPage{1, QSizeF(595, 842)};
        s.setPageSizeDat(area);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, scale);
        // The table's numbers are rounded to two decimals, so the tolerance is half of the last
        // digit.
        QVERIFY2(qAbs(s.pageWidth - width) < 0.005, qPrintable(QString::number(s.pageWidth)));
        QVERIFY2(qAbs(s.pageHeight - height) < 0.005, qPrintable(QString::number(s.pageHeight)));
        QVERIFY(qAbs(s.pdfOffset.x() - offset.x()) < 0.005 && qAbs(s.pdfOffset.y() - offset.y()) < 0.005);
        QVERIFY2(qAbs(s.scaleRatio - scale) < 0.00001, qPrintable(QString::number(s.scaleRatio, 'f', 6)));
        QTEST(s.helpString, "text");
    }

    void wonLabel() {
        QCOMPARE(vopaKeyLabel({0x20A9, VopaLogicalKey::Either}), QStringLiteral("\u20A9"));
        // The text of the key event decides the label, not the key code: the same backslash key is
        // shown as the won sign or as a backslash, depending on what it typed.
        QCOMPARE(vopaKeyLabel({Qt::Key_Backslash, VopaLogicalKey::Either}, QStringLiteral("\u20A9")),
                 QStringLiteral("\u20A9"));
        QCOMPARE(vopaKeyLabel({Qt::Key_Backslash, VopaLogicalKey::Either}, QStringLiteral("\\")), QStringLiteral("\\"));
    }

    // ---- opening

    void openOwnBox() {
        const BoxMainPtr box = pooled(QStringLiteral("9776"));
        LayoutBoxEditViewState* s = open(box);
        QVERIFY(s);
        // The page comes from one download of the stored file. The source name below shows that it
        // is held in memory and not opened from a path.
        QCOMPARE(requests("/getfile").size(), 1);
        QCOMPARE(requests("/getfile").first().query.queryItemValue(QStringLiteral("code")),
                 QStringLiteral("box_document_9776.pdf"));
        QCOMPARE(store.boxes.size(), qsizetype(box->contents->size()));
        QCOMPARE(store.boxDocument->boxcode, QStringLiteral("9776"));
        QCOMPARE(store.boxDocument->title, QStringLiteral("현장체험 동의서"));
        QCOMPARE(s->pdfSourceName, QStringLiteral("memory:binary"));
        QVERIFY(s->isSaved);
        QVERIFY(!s->isFormView);
        QVERIFY(!store.isPreviewMode);
        QCOMPARE(s->current_PageNumber, std::optional<int>(1));
        QCOMPARE(s->pageIndicatorText(), QStringLiteral("1 / 2"));
        // The opened items are the one step of the history.
        QCOMPARE(store.undoBuffer.size(), 1);
        // Full opacity means that send can be used, which goes with the saved state just checked;
        // the unsaved cases expect 0.3.
        QCOMPARE(view->toolTile(QStringLiteral("send"))->opacity(), 1.0);
        QVERIFY(!view->toolTile(QStringLiteral("save"))->grey());
        // The page is composed after the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(!view->pageArea()->pageImage().isNull(), 20000);
        // The pointer over a tool highlights it until it leaves.
        EditToolTile* save = view->toolTile(QStringLiteral("save"));
        // The events are sent by hand, so the check does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(save, &enter);
        QVERIFY(s->isHoverSave && !s->isHoverSend);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(save, &leave);
        QVERIFY(!s->isHoverSave);
        QCOMPARE(tree->admin().currentSelectionRTreeNodes.size(), 0);
        // The next page and back, wrapping.
        s->nextPage();
        QTRY_COMPARE(s->current_PageNumber, std::optional<int>(2));
        s->nextPage();
        QTRY_COMPARE(s->current_PageNumber, std::optional<int>(1));
        s->previousPage();
        QTRY_COMPARE(s->current_PageNumber, std::optional<int>(2));
        // Closing on the desktop asks nothing, even with changes, and leaves the store without items.
        QTest::keyClick(keyTarget(), Qt::Key_A);
        QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("boxEditClose")), Qt::LeftButton);
        QCOMPARE(closes, 1);
        QVERIFY(alerts().isEmpty());
        QVERIFY(store.boxes.isEmpty());
        // The close callback of this test only counts, so the editor and its state still exist and
        // can be read here.
        QVERIFY(!s->hasPage());
    }

    void openOtherUsersBox() {
        // Signing in first matters: the editor compares the box's owner with the current user, and
        // the pool is rebuilt by the sign-in.
        signIn(QStringLiteral("4371"));
        const BoxMainPtr box = pooled(QStringLiteral("9776"));
        LayoutBoxEditViewState* s = open(box);
        QVERIFY(s);
        // Another user's box is opened as a copy: the document in the store has a temporary code
        // and the current user as owner, while the pooled box keeps its own.
        QVERIFY(store.boxDocument->boxcode.startsWith(QLatin1String("temporary_boxcode_")));
        QCOMPARE(store.boxDocument->usercode, QStringLiteral("4371"));
        QCOMPARE(box->usercode, QStringLiteral("4370"));
        QVERIFY(!s->isSaved);
        QCOMPARE(view->toolTile(QStringLiteral("send"))->opacity(), 0.3);
        // Send stays off until the first save.
        ADMIN_CENTRAL_PROVIDER& adcp = tree->admin();
        // A receiver is ticked, so a send that did start would bring up its confirmation.
        adcp.currentSelectionRTreeNodes = {Json{{"roomcode", "4420"}, {"checked", true}}};
        QTest::mouseClick(view->toolTile(QStringLiteral("send")), Qt::LeftButton);
        // Nothing is expected to happen, so there is no condition to wait for; a fixed pause gives
        // a wrong alert the time to appear.
        QTest::qWait(200);
        QVERIFY(alerts().isEmpty());
    }

    void openFormBox() {
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9777")));
        QVERIFY(s);
        QVERIFY(s->isFormView);
        // Preview mode is switched on after the opening, so it is waited for before the tools are
        // counted.
        QTRY_VERIFY(store.isPreviewMode);
        QCOMPARE(view->toolTiles().size(), 1);
        QCOMPARE(view->toolTiles().first()->key(), QStringLiteral("send"));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("boxEditProperties"))->isVisible());
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("boxUndoRedo"))->isVisible());
        // Waits until the page has faded in, so that the picture shows it fully.
        QTest::qWait(1300);
        vopa_test::saveGrab(window, QStringLiteral("w52_edit_view_form_box"));
        // In preview mode only Ctrl+S reaches the shortcuts.
        const qsizetype items = store.boxes.size();
        // Outside preview mode this key adds an item; here the count has to stay the same.
        QTest::keyClick(keyTarget(), Qt::Key_A);
        QCOMPARE(store.boxes.size(), items);
        QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(requests("/savebox").size(), 1);
        // An own sent form is saved as a new record of its type.
        const vts::HttpRequest r = requests("/savebox").first();
        QCOMPARE(r.formValue(QStringLiteral("type")), QStringLiteral("FORM_BOXMESSAGE"));
        QVERIFY(r.formValue(QStringLiteral("boxcode")).startsWith(QLatin1String("temporary_boxcode_")));
    }

    // The screen at the sizes it is used at; the tool bar starts after the open receiver panel.
    void screens_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<int>("firstTool");
        QTest::addColumn<bool>("properties");
        // The tool positions are those of toolBar(), now measured in the real window: 331 beside
        // the open panel at 1280 and 1100, and 16 at 1000. Only the 700 wide window hides the
        // properties.
        QTest::newRow("1280x960 edit") << QSize(1280, 960) << false << false << 0 << true;
        QTest::newRow("1280x960 preview") << QSize(1280, 960) << false << true << 0 << true;
        QTest::newRow("1280x960 panel") << QSize(1280, 960) << true << false << 331 << true;
        QTest::newRow("1100x700 panel") << QSize(1100, 700) << true << false << 331 << true;
        QTest::newRow("1000x700 panel") << QSize(1000, 700) << true << false << 16 << true;
        QTest::newRow("700x600") << QSize(700, 600) << false << false << 0 << false;
    }
    void screens() {
        QFETCH(QSize, size);
        QFETCH(bool, panel);
        QFETCH(bool, preview);
        QFETCH(bool, properties);
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")), size);
        QVERIFY(s);
        // The panel and the preview are switched on by clicks, as a user does it, and not through
        // the store.
        if (panel)
            QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("boxTreePanelTab")), Qt::LeftButton);
        if (preview)
            QTest::mouseClick(view->toolTile(QStringLiteral("preview")), Qt::LeftButton);
        QTRY_COMPARE(s->isShowTreePanel, panel);
        QCOMPARE(store.isPreviewMode, preview);
        QFETCH(int, firstTool);
        QTRY_COMPARE(view->firstToolX(), firstTool);
        QCOMPARE(view->findChild<QWidget*>(QStringLiteral("boxEditTreePanel"))->isVisible(), panel);
        QCOMPARE(view->findChild<QWidget*>(QStringLiteral("boxEditProperties"))->isVisible(), properties);
        // With the panel open the label shows a fixed caption instead of the document's title.
        QCOMPARE(view->findChild<QWidget*>(QStringLiteral("boxEditInformation"))
                     ->findChild<QLabel*>(QStringLiteral("boxDocumentInformationLabel"))
                     ->text(),
                 panel ? QStringLiteral("문서 정보") : QStringLiteral("현장체험 동의서"));
        store.setWorkSpaceOn(true);
        // The page fades in over a second.
        QTest::qWait(1300);
        // The row's name becomes part of the picture's name with the spaces replaced, so "1280x960
        // edit" gives w52_edit_view_1280x960_edit.
        vopa_test::saveGrab(window, QStringLiteral("w52_edit_view_") + QString::fromLatin1(QTest::currentDataTag())
                                                                        .replace(u' ', u'_'));
    }

    void newDocument() {
        LayoutBoxEditViewState* s = open(nullptr);
        QVERIFY(s);
        QVERIFY(!s->hasPage());
        // Leaves time for a download that must not be made.
        QTest::qWait(100);
        QCOMPARE(requests("/getfile").size(), 0);
        // These tools need a page. Load stays usable, because it is a way to get one.
        for (const QString& key : {QStringLiteral("input_add"), QStringLiteral("preview"), QStringLiteral("save"),
                                   QStringLiteral("send")})
            QVERIFY2(view->toolTile(key)->grey(), qPrintable(key));
        QVERIFY(!view->toolTile(QStringLiteral("load"))->grey());
        QCOMPARE(view->toolTile(QStringLiteral("send"))->opacity(), 0.3);
        QCOMPARE(s->informationLabel(), QStringLiteral("제목 없음..."));
        vopa_test::saveGrab(window, QStringLiteral("w52_edit_view_empty"));
        // Before a page only Escape acts.
        store.setSelectMode(true);
        QTest::keyClick(keyTarget(), Qt::Key_A);
        QCOMPARE(store.boxes.size(), 0);
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
        QVERIFY(!store.isSelectMode);
    }

    // ---- shortcuts

    void shortcuts_data() {
        QTest::addColumn<bool>("workSpace");
        QTest::addColumn<bool>("selectAllFirst");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // An empty text sends the plain key, and "copy" presses C with the same modifiers before
        // the key. Any other text is typed with the key.
        QTest::addColumn<QString>("text");
        // The change in the number of items, while the last column counts the selected items on
        // page 1 after the key. The document has two items on that page, which is where the 2 and
        // -2 in the rows come from.
        QTest::addColumn<int>("itemsDelta");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("selected");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("A outside the page") << false << false << int(Qt::Key_A) << none << "" << 0 << "" << 0;
        QTest::newRow("A adds") << true << false << int(Qt::Key_A) << none << "" << 1 << "" << 0;
        QTest::newRow("S selects") << true << false << int(Qt::Key_S) << none << "" << 0 << "select" << 0;
        QTest::newRow("won sign selects") << true << false << int(Qt::Key_Backslash) << none << "\u20A9" << 0 << "select"
                                          << 0;
        QTest::newRow("T without selection") << true << false << int(Qt::Key_T) << none << "" << 0 << "" << 0;
        QTest::newRow("T with selection") << true << true << int(Qt::Key_T) << none << "" << 0 << "transform" << 2;
        QTest::newRow("Ctrl+A") << true << false << int(Qt::Key_A) << ctrl << "" << 0 << "" << 2;
        QTest::newRow("Ctrl+D") << true << true << int(Qt::Key_D) << ctrl << "" << 0 << "" << 0;
        QTest::newRow("Ctrl+I") << true << false << int(Qt::Key_I) << ctrl << "" << 0 << "" << 2;
        QTest::newRow("Delete") << true << true << int(Qt::Key_Delete) << none << "" << -2 << "" << 0;
        QTest::newRow("Ctrl+Backspace") << true << true << int(Qt::Key_Backspace) << ctrl << "" << -2 << "" << 0;
        // The Cmd key works for copy and paste below but not for deleting: both items stay and
        // remain selected.
        QTest::newRow("Cmd+Backspace") << true << true << int(Qt::Key_Backspace) << int(Qt::MetaModifier) << "" << 0
                                       << "" << 2;
        QTest::newRow("Ctrl+C, Ctrl+V") << true << true << int(Qt::Key_V) << ctrl << "copy" << 2 << "" << 2;
        QTest::newRow("Cmd+C, Cmd+V") << true << true << int(Qt::Key_V) << int(Qt::MetaModifier) << "copy" << 2 << ""
                                      << 2;
    }
    void shortcuts() {
        QFETCH(bool, workSpace);
        QFETCH(bool, selectAllFirst);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, mode);
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        QWidget* target = keyTarget();
        if (selectAllFirst)
            store.selectAll(1, false);
        if (text == QLatin1String("copy"))
            QTest::keyClick(target, Qt::Key_C, Qt::KeyboardModifiers(modifiers));
        // Set after keyTarget(), which always switches the work space on, and after the copy,
        // which needs it on.
        store.setWorkSpaceOn(workSpace);
        const qsizetype before = store.boxes.size();
        // Taken after the preparation, so that selecting and copying do not count as steps of the
        // key under test.
        const qsizetype steps = store.undoBuffer.size();
        // keyClick derives the text from the key, which would give a backslash. The won sign has
        // to be sent as explicit text.
        if (text.isEmpty() || text == QLatin1String("copy"))
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
        QFETCH(int, itemsDelta);
        QCOMPARE(store.boxes.size() - before, qsizetype(itemsDelta));
        // Each change that adds or removes items is one undo step.
        QCOMPARE(store.undoBuffer.size() - steps, qsizetype(itemsDelta != 0));
        QCOMPARE(store.isSelectMode, mode == QLatin1String("select"));
        QCOMPARE(store.isTransformMode, mode == QLatin1String("transform"));
        qsizetype selected = 0;
        for (const MovableBoxDataPtr& b : store.boxes)
            selected += b->isselected && b->pageindex == 1;
        QTEST(int(selected), "selected");
        // The press and the release have both been handled, so no key counts as held any more.
        QVERIFY(s->KEYBOARD_INTERFACE->pressedKeys.isEmpty());
    }

    // Ctrl+Shift+A keeps the selection; Ctrl+Z undoes with Alt held; Ctrl+Shift+Z redoes; Ctrl+arrows move.
    void shortcutSequences() {
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        QWidget* target = keyTarget();
        const qsizetype before = store.boxes.size();
        QTest::keyClick(target, Qt::Key_A);
        QCOMPARE(store.boxes.size(), before + 1);
        // Starts from an item of the other page alone, so that a kept selection can be told from a
        // replaced one.
        store.clearSelection(QStringLiteral("test"));
        store.addSelection(2);
        // Page 1 holds two of the document's items and the new one; item 2 is on page 2.
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        // With Shift the three items of page 1 join item 2, which makes 4. Without Shift the
        // selection is replaced and only the 3 of the page remain.
        QCOMPARE(store.selectedBoxes.size(), 4);
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(store.selectedBoxes.size(), 3);
        const double x = store.boxes[0]->px;
        // Ctrl moves by 1 and Ctrl+Shift by 0.1, so right and then left gives x + 1 - 0.1 = x +
        // 0.9. Undo goes back to x + 1 and redo to x + 0.9.
        QTest::keyClick(target, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(store.boxes[0]->px, x + 1);
        QTest::keyClick(target, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        // 0.1 has no exact binary form, so the sum is compared with a small tolerance.
        QVERIFY(qAbs(store.boxes[0]->px - (x + 0.9)) < 1e-9);
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(qAbs(store.boxes[0]->px - (x + 1)) < 1e-9);
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(qAbs(store.boxes[0]->px - (x + 0.9)) < 1e-9);
        // Escape leaves every mode and the selection.
        QTest::keyClick(target, Qt::Key_S);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!store.isSelectMode);
        QVERIFY(store.selectedBoxes.isEmpty());
        // A key event reaches the handler once, wherever it is delivered.
        debug_reports.clear();
        store.setBoxDebugMode(true);
        // This time the key goes to the editor and not to the page area. A key handled by both on
        // its way up would write the report twice.
        QTest::keyClick(view, Qt::Key_S);
        QCOMPARE(debug_reports.filter(QStringLiteral("선택 모드")).size(), 1);
        store.setBoxDebugMode(false);
    }

    void sampleList() {
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        Json sample = Json::array();
        for (int i = 0; i < 4; ++i) {
            // The sample items are copies of the document's first item with an index and name of
            // their own, placed 60 apart at 100, 160, 220 and 280.
            Json item = (*pooled(QStringLiteral("9776"))->contents)[0];
            item["index"] = i;
            item["py"] = 100.0 + 60 * i;
            item["name"] = "sample " + std::to_string(i);
            sample.push_back(item);
        }
        QList<int> asked;
        // The lambda refers to local variables of this case, so the source is removed again before
        // they end.
        setBoxEditSampleSource([&](int n) -> std::optional<Json> {
            asked << n;
            return sample;
        });
        QWidget* target = keyTarget();
        const qsizetype before = store.boxes.size();
        // The digit is passed on as the number of the list, not as a number of items: 3 is asked
        // for and the list has 4. These replace the document's items and are not added to them.
        QTest::keyClick(target, Qt::Key_3, Qt::AltModifier);
        QCOMPARE(asked, QList<int>{3});
        QCOMPARE(store.boxes.size(), 4);
        QCOMPARE(store.boxes[3]->name, QStringLiteral("sample 3"));
        // One step back gives the document's own items.
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(store.boxes.size(), before);
        // Without a source nothing changes, and the log says why.
        setBoxEditSampleSource({});
        QTest::keyClick(target, Qt::Key_2, Qt::AltModifier);
        QCOMPARE(store.boxes.size(), before);
        QVERIFY(!debug_reports.filter(QStringLiteral("no built-in sample list 2")).isEmpty());
    }

    // ---- loading

    void loadPdf() {
        const BoxMainPtr box = pooled(QStringLiteral("9776"));
        LayoutBoxEditViewState* s = open(box);
        QVERIFY(s);
        QVERIFY(s->isSaved);
        // An answer with no path is a cancelled dialog; source and saved state have to stay as
        // they were.
        files.openPathsAnswers = {QStringList()};
        QTest::mouseClick(view->toolTile(QStringLiteral("load")), Qt::LeftButton);
        QTRY_VERIFY(!s->isLoading);
        QCOMPARE(s->pdfSourceName, QStringLiteral("memory:binary"));
        QVERIFY(s->isSaved);
        const QString path = copyDocument(QStringLiteral("계획서.pdf"));
        files.openPathsAnswers = {{path}};
        QTest::mouseClick(view->toolTile(QStringLiteral("load")), Qt::LeftButton);
        QTRY_COMPARE(s->pdfSourceName, path);
        QTRY_VERIFY(!s->isLoading);
        // The recorded request reads title, filter name, extensions, and whether one or several
        // files may be picked.
        QCOMPARE(files.openPathsRequests.last(), QStringLiteral("불러오기 | PDFs | pdf | one"));
        // The title is the file name without its extension, while the canvas keeps the full name
        // and the extension with its dot.
        QCOMPARE(store.boxDocument->title, QStringLiteral("계획서"));
        QCOMPARE(store.boxDocument->canvas->filename, std::optional<QString>(QStringLiteral("계획서.pdf")));
        QCOMPARE(store.boxDocument->canvas->extension, std::optional<QString>(QStringLiteral(".pdf")));
        // Loading changes only the page under the document: its code and items stay, but it counts
        // as unsaved and send is off until the next save.
        QCOMPARE(store.boxDocument->boxcode, QStringLiteral("9776"));
        QCOMPARE(store.boxes.size(), qsizetype(box->contents->size()));
        QVERIFY(!s->isSaved);
        QCOMPARE(view->toolTile(QStringLiteral("send"))->opacity(), 0.3);
        QCOMPARE(s->informationLabel(), QStringLiteral("계획서"));
        // A file that is no PDF leaves the page as it was.
        const QString broken = dir.path() + QStringLiteral("/w52_broken.pdf");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a pdf");
        f.close();
        files.openPathsAnswers = {{broken}};
        QTest::mouseClick(view->toolTile(QStringLiteral("load")), Qt::LeftButton);
        // A failed load changes nothing on the screen that could be waited for, so the log line
        // marks its end.
        QTRY_VERIFY(!debug_reports.filter(QStringLiteral("Error picking PDF file: ")).isEmpty());
        QCOMPARE(s->pdfSourceName, path);
        QVERIFY(s->hasPage());
    }

    void loadPdfIntoNewDocument() {
        LayoutBoxEditViewState* s = open(nullptr);
        QVERIFY(s);
        files.openPathsAnswers = {{copyDocument(QStringLiteral("계획서.pdf"))}};
        QTest::mouseClick(view->toolTile(QStringLiteral("load")), Qt::LeftButton);
        QTRY_VERIFY(s->hasPage());
        // Loading the first file turns the empty editor into a private document of the current
        // user. Its temporary code stands until a save gives it a real one.
        QVERIFY(store.boxDocument->boxcode.startsWith(QLatin1String("temporary_boxcode_")));
        QCOMPARE(store.boxDocument->type, QStringLiteral("PRIVATE"));
        QCOMPARE(store.boxDocument->usercode, QStringLiteral("4370"));
        QCOMPARE(store.boxDocument->title, QStringLiteral("계획서"));
        QCOMPARE(store.boxDocument->groupcode, QStringLiteral("1850"));
        QVERIFY(!view->toolTile(QStringLiteral("save"))->grey());
    }

    void pictures() {
        LayoutBoxEditViewState* s = open(nullptr);
        QVERIFY(s);
        QStringList paths;
        // One picture more than the 30 named in the log line. The number is only reported: all 31
        // become pages.
        for (int i = 0; i < 31; ++i)
            paths << writePicture(dir.path(), i);
        files.openPathsAnswers = {paths};
        QTest::mouseClick(view->toolTile(QStringLiteral("image")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s->hasPage() && !s->isLoading, 60000);
        QCOMPARE(files.openPathsRequests.last(), QStringLiteral("이미지 | IMAGEs | jpg,jpeg,png | several"));
        QCOMPARE(s->pdfController->pageCount(), 31);
        // Counted a second time from the source itself, so the written document and the one shown
        // are known to agree.
        QCOMPARE(pdf_tools::pageCount(s->pdfSourceName), 31);
        QCOMPARE(debug_reports.filter(QStringLiteral("ZORV ==>>  IMAGES too long limitCount is 30")).size(), 1);
        QCOMPARE(store.boxDocument->title, QStringLiteral("사진"));
        // A cancelled dialog leaves the document.
        files.openPathsAnswers = {QStringList()};
        QTest::mouseClick(view->toolTile(QStringLiteral("image")), Qt::LeftButton);
        QTRY_VERIFY(!s->isLoading);
        QCOMPARE(s->pdfController->pageCount(), 31);
    }

    // ---- saving

    void saveOwnPublic_data() {
        QTest::addColumn<int>("answer"); // -1 no values entered; 0 "아니오"; 1 "네"
        QTest::newRow("no values") << -1;
        QTest::newRow("values kept") << 0;
        QTest::newRow("values cleared") << 1;
    }
    void saveOwnPublic() {
        QFETCH(int, answer);
        // A copy, because the case changes the type; the pooled box keeps its own.
        auto box = std::make_shared<BoxMain>(*pooled(QStringLiteral("9776")));
        box->type = QStringLiteral("PUBLIC");
        LayoutBoxEditViewState* s = open(box);
        QVERIFY(s);
        if (answer >= 0) {
            // The item is copied, changed and handed to updateBox(), so the change goes through
            // the store and not past it.
            MovableBoxDataPtr item = std::make_shared<MovableBoxData>(*store.boxes[0]);
            item->value = "홍길동";
            store.updateBox(0, item);
        }
        // The item with the editor's focus and a selected one.
        store.addSelection(1);
        store.setFocus(0);
        // Leaves page 1, so the check at the end can tell whether the save returns to the page
        // that was shown.
        s->nextPage();
        QTRY_COMPARE(s->current_PageNumber, std::optional<int>(2));
        QTest::mouseClick(view->toolTile(QStringLiteral("save")), Qt::LeftButton);
        // The local variable hides the helper of the same name, hence the leading colons. Button 0
        // keeps the entered values and button 1 clears them.
        if (answer >= 0)
            QVERIFY(::answer(QStringLiteral("잠깐만요!"), answer));
        QTRY_COMPARE(requests("/savebox").size(), 1);
        const vts::HttpRequest r = requests("/savebox").first();
        QCOMPARE(r.formValue(QStringLiteral("boxcode")), QStringLiteral("9776"));
        QCOMPARE(r.formValue(QStringLiteral("type")), QStringLiteral("PRIVATE"));
        QCOMPARE(r.formValue(QStringLiteral("usercode")), QStringLiteral("4370"));
        const Json contents = form(r, "contents");
        QCOMPARE(contents.size(), box->contents->size());
        QVERIFY(contents[0]["index"] == Json(0));
        // Only answer 0 sends the entered text. With 1 it has been cleared and with -1 none was
        // entered, and both are null in the posted contents.
        const Json expected = answer == 0 ? Json("홍길동") : Json();
        QVERIFY2(contents[0]["value"] == expected, contents[0].dump().c_str());
        // Focus and selection are the editor's, not the document's.
        for (const Json& c : contents)
            QVERIFY2(c["focus"] == Json(false) && c["isselected"] == Json(false), c.dump().c_str());
        // The page came from the server and has a stored name already, so the save does not upload
        // it again.
        QCOMPARE(requests("/upload_multiple_content").size(), 0);
        QTRY_VERIFY(!s->isSaving);
        QVERIFY(s->isSaved);
        // The page shown before the save stays shown.
        QCOMPARE(s->current_PageNumber, std::optional<int>(2));
        // The save also writes the new type into the box object the editor was opened with.
        QCOMPARE(box->type, QStringLiteral("PRIVATE"));
    }

    void saveOtherUsersBox() {
        signIn(QStringLiteral("4371"));
        const BoxMainPtr box = pooled(QStringLiteral("9776"));
        LayoutBoxEditViewState* s = open(box);
        QVERIFY(s);
        QTest::mouseClick(view->toolTile(QStringLiteral("save")), Qt::LeftButton);
        QTRY_COMPARE(requests("/savebox").size(), 1);
        const vts::HttpRequest r = requests("/savebox").first();
        // The copy is posted under its temporary code. The server's reply brings the real one,
        // which the store's document has once the save is done.
        QVERIFY(r.formValue(QStringLiteral("boxcode")).startsWith(QLatin1String("temporary_boxcode_")));
        QCOMPARE(r.formValue(QStringLiteral("usercode")), QStringLiteral("4371"));
        QCOMPARE(r.formValue(QStringLiteral("type")), QStringLiteral("PRIVATE"));
        QTRY_VERIFY(s->isSaved);
        QVERIFY(!store.boxDocument->boxcode.startsWith(QLatin1String("temporary")));
        QVERIFY(store.boxDocument->boxcode != QLatin1String("9776"));
        // The other user's box stays as it was, on the server and in the pool.
        for (const Json& b : server.store().table("boxes"))
            if (str(b["boxcode"]) == QLatin1String("9776")) {
                QCOMPARE(str(b["usercode"]), QStringLiteral("4370"));
                QCOMPARE(str(b["type"]), QStringLiteral("BOXMESSAGE"));
            }
        QCOMPARE(box->type, QStringLiteral("BOXMESSAGE"));
        QCOMPARE(box->usercode, QStringLiteral("4370"));
        QCOMPARE(view->toolTile(QStringLiteral("send"))->opacity(), 1.0);
    }

    // A file-opened document is uploaded first and its stored name becomes the canvas's hash code.
    void saveUploadsFileDocument() {
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        files.openPathsAnswers = {{copyDocument(QStringLiteral("계획서.pdf"))}};
        QTest::mouseClick(view->toolTile(QStringLiteral("load")), Qt::LeftButton);
        QTRY_VERIFY(!s->isLoading && s->pdfSourceName.endsWith(QStringLiteral("계획서.pdf")));
        QTest::mouseClick(view->toolTile(QStringLiteral("save")), Qt::LeftButton);
        QTRY_COMPARE(requests("/savebox").size(), 1);
        QCOMPARE(requests("/upload_multiple_content").size(), 1);
        // The order is needed because the save posts the stored name, and only the upload's reply
        // gives it.
        QVERIFY(indexOf("/upload_multiple_content") < indexOf("/savebox"));
        const Json canvas = form(requests("/savebox").first(), "canvas");
        QVERIFY2(str(canvas["hashcode"]).endsWith(QLatin1String(".pdf")), canvas.dump().c_str());
        // A different name from the one the document was opened with, so the canvas points at the
        // uploaded file and not at the old one.
        QVERIFY(str(canvas["hashcode"]) != QLatin1String("box_document_9776.pdf"));
        QCOMPARE(str(canvas["filename"]), QStringLiteral("계획서.pdf"));
        QTRY_VERIFY(s->isSaved);
        QCOMPARE(store.boxDocument->title, QStringLiteral("계획서"));
    }

    // The upload failing stops the save: nothing is posted, the box is not reported saved.
    void failedUpload() {
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        const QString path = copyDocument(QStringLiteral("w52_upload.pdf"));
        files.openPathsAnswers = {{path}};
        QTest::mouseClick(view->toolTile(QStringLiteral("load")), Qt::LeftButton);
        QTRY_VERIFY(!s->isLoading && s->pdfSourceName == path);
        vts::HttpFault broken;
        broken.status = 500;
        // Armed for two requests: the save makes one attempt, and the send further down needs an
        // upload too.
        server.api().injectFault(QStringLiteral("/upload_multiple_content"), broken, 2);
        QTest::mouseClick(view->toolTile(QStringLiteral("save")), Qt::LeftButton);
        QTRY_VERIFY(!s->isSaving);
        // Leaves time for a wrongly made post to arrive before the requests are counted.
        QTest::qWait(200);
        QCOMPARE(requests("/savebox").size(), 0);
        QCOMPARE(requests("/upload_multiple_content").size(), 1);
        QVERIFY(!s->isSaved);
        // The send stops the same way.
        s->isSaved = true;
        tree->admin().currentSelectionRTreeNodes = {Json{{"roomcode", "4420"}, {"checked", true}}};
        QTest::mouseClick(view->toolTile(QStringLiteral("send")), Qt::LeftButton);
        QVERIFY(answer(QStringLiteral("이렇게 전달됩니다. 보낼까요?"), 1));
        QVERIFY(answer(QStringLiteral("박스메시지 전송을 실패했습니다. 다시 시도해주세요."), 0));
        QTRY_VERIFY(!s->isPosting);
        // Neither the box nor a chat notice goes out, so no receiver is told of a box that was not
        // stored.
        QCOMPARE(requests("/setboxmessage").size(), 0);
        QCOMPARE(requests("/setchatonly").size(), 0);
    }

    void doubleSave() {
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        // Both clicks and the shortcut fall into the time of the first save, and the later two
        // have to be dropped without being queued.
        QTest::mouseClick(view->toolTile(QStringLiteral("save")), Qt::LeftButton);
        QTest::mouseClick(view->toolTile(QStringLiteral("save")), Qt::LeftButton);
        QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!s->isSaving);
        QTest::qWait(300);
        QCOMPARE(requests("/savebox").size(), 1);
    }

    // ---- sending

    // Undo and redo stand over the page: the opened document information pushes them down with the
    // page instead of being drawn over.
    void undoRedoStayOffTheInformation() {
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        QWidget* buttons = view->findChild<QWidget*>(QStringLiteral("boxUndoRedo"));
        auto* info = view->findChild<BoxDocumentInformationForm*>();
        QVERIFY(buttons && info);
        QTRY_VERIFY(buttons->isVisible());
        // The two widgets have different parents, so both rectangles are mapped into the editor's
        // coordinates before they are compared.
        const auto overlap = [&] {
            const QRect b(buttons->mapTo(view, QPoint(0, 0)), buttons->size());
            const QRect i(info->mapTo(view, QPoint(0, 0)), info->size());
            return b.intersects(i);
        };
        QVERIFY(!overlap());
        const int closedTop = buttons->mapTo(view, QPoint(0, 0)).y();
        info->setExpanded(true);
        QTRY_VERIFY(info->height() > 100);
        QTRY_VERIFY(!overlap());
        QVERIFY(buttons->mapTo(view, QPoint(0, 0)).y() > closedTop);
        vopa_test::saveGrab(window, QStringLiteral("edit_view_information_open"));
        info->setExpanded(false);
        // Closing has to bring the buttons back to the very position they had before, not merely
        // off the form.
        QTRY_COMPARE(buttons->mapTo(view, QPoint(0, 0)).y(), closedTop);
    }

    // A room ticked, a person ticked in the friends tab, back to the rooms: the tab change emptied the
    // selection, and no tree draws a tick the send would not take.
    void tabChangeDropsTheTicks() {
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("boxTreePanelTab")), Qt::LeftButton);
        QTRY_VERIFY(s->isShowTreePanel);
        // Collects the ticks from the trees of the hidden tabs too, on the top nodes and their
        // direct children. A partly ticked top node counts as ticked.
        const auto ticked = [this] {
            QStringList out;
            for (ZorvRTreeView* t : view->findChildren<ZorvRTreeView*>())
                for (const RTreeNodePtr& n : t->config().nodes) {
                    if (n->checked || n->partial)
                        out << n->title;
                    for (const RTreeNodePtr& c : n->children)
                        if (c->checked)
                            out << c->title;
                }
            return out;
        };
        // The first room card a tick can go on, once the tab's tree is there.
        const auto firstRoom = [](BoxShareToRoomMemberTreeView* tab) {
            // The tree is built some time after its tab, so it is waited for. The result is null
            // when no tree comes or no node can be ticked.
            RTreeNodePtr found;
            if (vopa_test::waitUntil([&] { return tab->treeView() && !tab->treeView()->config().nodes.isEmpty(); }))
                for (const RTreeNodePtr& n : tab->treeView()->config().nodes)
                    if (n->checkable && !found)
                        found = n;
            return found;
        };
        auto* rooms = view->findChild<BoxShareToRoomMemberTreeView*>();
        const RTreeNodePtr room = firstRoom(rooms);
        QVERIFY(room);
        rooms->treeView()->onCardTap(room);
        QCOMPARE(tree->admin().currentSelectionRTreeNodes.size(), 1);
        // The other room tab: its own tick, and the first one gone.
        s->_treeTabController->setIndex(1);
        QVERIFY(tree->admin().currentSelectionRTreeNodes.isEmpty());
        QCOMPARE(ticked(), QStringList{});
        const QList<BoxShareToRoomMemberTreeView*> roomTabs = view->findChildren<BoxShareToRoomMemberTreeView*>();
        QCOMPARE(roomTabs.size(), 2);
        // The search returns the room tabs in no order the case relies on, so the one that is not
        // the first tab is picked by comparing pointers.
        BoxShareToRoomMemberTreeView* mine = roomTabs.at(0) == rooms ? roomTabs.at(1) : roomTabs.at(0);
        const RTreeNodePtr own = firstRoom(mine);
        QVERIFY(own);
        mine->treeView()->onCardTap(own);
        QVERIFY(ticked().contains(own->title));
        s->_treeTabController->setIndex(0);
        QVERIFY(tree->admin().currentSelectionRTreeNodes.isEmpty());
        QCOMPARE(ticked(), QStringList{});
        vopa_test::saveGrab(window, QStringLiteral("edit_view_ticks_after_tab_change"));
        // What is shown is what is sent: nothing, and the send says so.
        QTest::mouseClick(view->toolTile(QStringLiteral("send")), Qt::LeftButton);
        VopaAlertDialog* d = waitAlert(QStringLiteral("알림!"));
        QVERIFY(d);
        d->actionButtons()[0]->click();
        QTRY_VERIFY(!s->isSending);
        // A tick made after the change is sent.
        rooms->treeView()->onCardTap(room);
        QCOMPARE(tree->admin().currentSelectionRTreeNodes.size(), 1);
        QVERIFY(ticked().contains(room->title));
    }

    void sendWithoutReceivers() {
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        QTest::mouseClick(view->toolTile(QStringLiteral("send")), Qt::LeftButton);
        VopaAlertDialog* d = waitAlert(QStringLiteral("알림!"));
        QVERIFY(d);
        QCOMPARE(d->bodyText(), QStringLiteral("박스메시지를 전달 대상이 없습니다. 왼쪽 우리의 방과 나만의 방 또는 친구 "
                                               "선택 패널에서 전달 대상을 선택해주세요."));
        // The send counts as running while its alert is open and ends with the answer, so a second
        // press meanwhile is ignored.
        QVERIFY(s->isSending);
        d->actionButtons()[0]->click();
        QTRY_VERIFY(!s->isSending);
        QCOMPARE(requests("/setboxmessage").size(), 0);
    }

    // Rooms: one notice per room; persons only: one private notice each, the sender's own among them.
    void send_data() {
        QTest::addColumn<QStringList>("rooms");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<int>("roomNotices");
        QTest::addColumn<int>("privateNotices");
        QTest::newRow("a room of the sender") << QStringList{"4420"} << QStringList{} << 1 << 0;
        QTest::newRow("two rooms") << QStringList{"4420", "4421"} << QStringList{} << 2 << 0;
        // Two persons and the sender's own notice make 3.
        QTest::newRow("persons only") << QStringList{} << QStringList{"4372", "4374"} << 0 << 3;
        // Only the guardian is outside the ticked room and needs a private notice. As a room is
        // ticked, the sender gets no separate one, which leaves 1 + 1.
        QTest::newRow("a room and a person outside it") << QStringList{"4420"} << QStringList{"4374"} << 1 << 1;
    }
    void send() {
        QFETCH(QStringList, rooms);
        QFETCH(QStringList, users);
        QFETCH(int, roomNotices);
        QFETCH(int, privateNotices);
        LayoutBoxEditViewState* s = open(pooled(QStringLiteral("9776")));
        QVERIFY(s);
        QList<Json> nodes;
        // The nodes have the form the receiver trees leave in the selection. A room is a ticked
        // node with its code; persons share one unticked node without a room, listed as group and
        // user code, for example "1850_4372".
        for (const QString& r : rooms)
            nodes << Json{{"roomcode", r.toStdString()}, {"checked", true}};
        if (!users.isEmpty()) {
            Json list = Json::array();
            for (const QString& u : users)
                list.push_back(("1850_" + u).toStdString());
            nodes << Json{{"roomcode", nullptr}, {"checked", false}, {"userlist", list}};
        }
        tree->admin().currentSelectionRTreeNodes = nodes;
        QTest::mouseClick(view->toolTile(QStringLiteral("send")), Qt::LeftButton);
        VopaAlertDialog* confirm = waitAlert(QStringLiteral("이렇게 전달됩니다. 보낼까요?"));
        QVERIFY(confirm);
        QVERIFY(confirm->findChild<BoxCardWidget*>());
        QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("boxSendConfirmTip"))->text(),
                 LayoutBoxEditViewState::sendTipText());
        if (QTest::currentDataTag() == QLatin1String("a room of the sender"))
            vopa_test::saveGrab(confirm, QStringLiteral("w52_edit_view_confirm"));
        // A second press while the dialog is up does nothing.
        vopaSignalDetach(s->sendTap(), "sendTap", zorvDebugPrint);
        confirm->actionButtons()[1]->click();
        // Two flags cover the send one after the other: isSending while the user is asked, then
        // isPosting for the work on the network. A new press has to be refused under either.
        QTRY_VERIFY(!s->isSending);
        QVERIFY(s->isPosting);
        // Nor one while the send is posting.
        vopaSignalDetach(s->sendTap(), "sendTap", zorvDebugPrint);
        QVERIFY(answer(QStringLiteral("박스메시지를 보냈습니다. 보낸 박스메시지는 채팅방과 보낸 박스 목록에서 확인할 수 "
                                      "있습니다."),
                       0));
        QTRY_VERIFY(!s->isPosting);
        // One post although the send was started three times.
        QCOMPARE(requests("/setboxmessage").size(), 1);
        const vts::HttpRequest post = requests("/setboxmessage").first();
        // The box is posted under a temporary code and the reply's code takes its place. The chat
        // notices below carry that new code, so they can only go out after the reply.
        QVERIFY(post.formValue(QStringLiteral("boxcode")).startsWith(QLatin1String("temporary_boxcode_")));
        QCOMPARE(store.boxDocument->type, QStringLiteral("BOXMESSAGE"));
        QVERIFY(!store.boxDocument->boxcode.startsWith(QLatin1String("temporary")));
        const QList<vts::HttpRequest> chats = requests("/setchatonly");
        QCOMPARE(chats.size(), roomNotices + privateNotices);
        QSet<QString> noticeRooms;
        for (const vts::HttpRequest& r : chats) {
            QCOMPARE(r.formValue(QStringLiteral("message")), QStringLiteral("박스메시지가 도착했습니다.\n현장체험 동의서"));
            QCOMPARE(r.formValue(QStringLiteral("boxcode")), store.boxDocument->boxcode);
            noticeRooms << r.formValue(QStringLiteral("roomcode"));
        }
        for (const QString& room : rooms)
            QVERIFY2(noticeRooms.contains(room), qPrintable(room));
        // A set holds a room once, so an equal size means that no room received two notices.
        QCOMPARE(noticeRooms.size(), roomNotices + privateNotices);
        // A notice is followed by one signal message. These travel over the socket and may arrive
        // after the posting has ended, hence the retried comparison.
        QTRY_COMPARE(vcmRooms().size(), roomNotices + privateNotices);
    }
};

QTEST_MAIN(TestLayoutBoxEditView)
#include "tst_layout_box_edit_view.moc"
