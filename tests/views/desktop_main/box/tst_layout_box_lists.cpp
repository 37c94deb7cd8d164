/*
 * Runs the box lists of the desktop and phone views through Qt Test cases over one hand-built
 * pool, partly through the plain section functions and partly through shown widgets that get real
 * mouse events. The provider singletons are shared by all cases, so init resets them, signs in
 * user 30900 and refills the pools before each data row, and cleanup waits for running pool
 * synchronisations and drops the box copies after it. A loopback server, started once, records the
 * requests that closing a view causes. The expected lists name codes from the pool, so a changed
 * owner, type or minute there shifts the expectations of many cases.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/box_list_sections.h"
#include "views/desktop_main/box/layout_box_all_list_view_mobile.h"
#include "views/desktop_main/box/layout_box_document_list_view.h"
#include "views/desktop_main/box/layout_box_message_list_view.h"
#include "views/mobile_main/view_vopa_setting_screen.h"

#include "views/desktop_main/box/custom_tab.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPushButton>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>

// The box lists over a pool fixture of group 1996 (the signed-in staff member 30900 "김하나"): the
// sections, the search, the opening and closing, the thresholds and the slider.
namespace {

// Shared by the records, the signed-in user and the request check in askedFor. Records meant to be
// foreign carry another group or user code as a literal instead.
const QString kGroup = QStringLiteral("1996");
const QString kMe = QStringLiteral("30900");

// The defaults give a live box of the own group, so a fixture line spells out group or deletion
// mark only where the box is meant to be left out of the lists.
BoxMainPtr mkBox(const QString& code, const QString& owner, const QString& type, const QString& title, int minute,
                 const QString& group = kGroup, const QString& del = QStringLiteral("N")) {
    auto b = std::make_shared<BoxMain>();
    b->boxcode = code;
    b->groupcode = group;
    b->usercode = owner;
    b->type = type;
    b->title = title;
    b->del_yn = del;
    // Minutes count from a fixed base second and are stored as microseconds: minute 90 gives
    // (1765000000 + 5400) * 1000000. The LL suffixes keep the product in 64 bits. The cases depend
    // only on which minute is larger, as the lists put the newest first.
    b->moditydate = RecordTime::fromUsecs((1'765'000'000LL + minute * 60) * 1'000'000LL);
    return b;
}

// The box code is taken as given, without a look into the pool, which lets the fixture hold a
// response whose box does not exist there.
BoxUserResponsePtr mkResponse(const QString& code, const QString& box, const QString& user, int minute,
                              const QString& group = kGroup) {
    auto r = std::make_shared<BoxUserResponse>();
    r->rescode = code;
    r->boxcode = box;
    r->usercode = user;
    r->groupcode = group;
    r->status = QStringLiteral("UNREAD");
    r->moditydate = RecordTime::fromUsecs((1'765'000'000LL + minute * 60) * 1'000'000LL);
    return r;
}

// The type is the string the document sections are chosen by; the group is fixed, so a user of
// another group needs its own code path here.
UserPtr mkUser(const QString& code, const QString& name, const QString& type) {
    auto u = std::make_shared<User>();
    u->groupCode = kGroup;
    u->userCode = code;
    u->userName = name;
    u->userType = type;
    return u;
}

// Reduces entries to comparable codes in list order. An entry with a response gives the response
// code, one without gives the box code, so a received list can read "34901", "33906": an answered
// box first, then a form that stands as a box.
QStringList keys(const QList<BoxListEntry>& entries) {
    QStringList out;
    for (const BoxListEntry& e : entries)
        out << (e.response ? e.response->rescode : e.box->boxcode);
    return out;
}

// With VOPA_PNG_DIR set, the screens as drawn, for looking at.
void savePicture(QWidget& w, const QString& name) {
    // Without the variable nothing is drawn or written. The result of the save is not looked at,
    // so a directory that cannot be written to fails no case.
    const QString dir = qEnvironmentVariable("VOPA_PNG_DIR");
    if (!dir.isEmpty())
        w.grab().save(dir + "/w59_" + name + ".png");
}

// Splits composed Hangul into its jamo: the two syllables of "박스" become five code points. A
// search that compared the strings unnormalised would miss the composed title.
QString nfd(const QString& s) { return s.normalized(QString::NormalizationForm_D); }

// Where a listed card is painted, scrolled into sight: a point inside it on the view's viewport.
QPoint cardPoint(BoxCardListView* view, const QString& key) {
    // Scrolling comes first because the rectangle is in viewport coordinates and changes with the
    // scroll position. A card that is not listed gives (-1, -1), and the 20 px inset keeps the
    // point off the card's border.
    view->scrollToCard(key);
    const QRect r = view->cardRect(key);
    return r.isEmpty() ? QPoint(-1, -1) : r.topLeft() + QPoint(20, 20);
}

// The titles of the shared context menu while it is open.
QStringList menuTitles() {
    // Rows are found by object name and read through their accessible name, so a renamed row
    // object makes this return an empty list rather than an error. A menu that does not exist
    // gives an empty list too.
    QStringList out;
    if (QMenu* menu = vopaContextMenu().menu())
        for (QWidget* row : menu->findChildren<QWidget*>(QStringLiteral("ZorvPopupMenuItem")))
            out << row->accessibleName();
    return out;
}

// On a timeout QTRY_VERIFY records the failure and returns from this helper only; the calling case
// goes on to its next statement.
void closeMenu() {
    vopaContextMenu().close();
    QTRY_VERIFY(!vopaContextMenu().isOpen());
}

// A request of that path at the loopback server carrying the signed-in user's group and code.
bool askedFor(vts::TestServer& server, const QString& path) {
    // One request must match on path ending, group and user together; two requests that each match
    // in part do not count.
    for (const vts::HttpRequest& r : server.api().requests())
        if (r.path.endsWith(path) && r.field("groupcode") == kGroup && r.field("usercode") == kMe)
            return true;
    return false;
}

} // namespace

class TestLayoutBoxLists : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // References to the application-wide singletons, not copies: what a case writes here is seen
    // by the widgets and stays until init puts it back.
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Held by the class and not by the case, so that the signal service outlives the list that got
    // a raw pointer to it.
    std::unique_ptr<SignalFixture> sig;

    // Replaces the whole user pool and makes its first entry the current user. The other two must
    // stay in it, since boxes are owned by them and the search matches owner names. The data rows
    // label the types "1" staff, "2" student, "3" general and "relation" guardian.
    void signIn(const QString& type) {
        c.userPool = {mkUser(kMe, QStringLiteral("김하나"), type), mkUser("30901", QStringLiteral("이하늘"), "1"),
                      mkUser("30902", QStringLiteral("박하람"), "2")};
        c.currentUser = c.userPool.first();
    }
    // Newest last in minutes; the store sorts newest first.
    void fillPools() {
        // Each record stands for one rule. 33900 is there twice, at minutes 90 and 10, to show
        // that the newer wins; 33903 and 33913 are deleted, 33904 belongs to group 1997; 33910 and
        // 33912 are private to another user; 33914 has a type that the desktop sent section leaves
        // out and the phone list takes in.
        store.userBoxPool = {
            mkBox("33900", kMe, "BOXMESSAGE", QStringLiteral("박스 안내문"), 90),
            mkBox("33900", kMe, "BOXMESSAGE", QStringLiteral("박스 안내문 (옛)"), 10),
            mkBox("33901", kMe, "FORM_BOXMESSAGE", QStringLiteral("현장 학습 결재"), 80),
            mkBox("33902", kMe, "PRIVATE", QStringLiteral("나의 문서"), 70),
            mkBox("33903", kMe, "BOXMESSAGE", QStringLiteral("지운 박스"), 69, kGroup, "Y"),
            mkBox("33904", kMe, "BOXMESSAGE", QStringLiteral("다른 그룹 박스"), 68, "1997"),
            mkBox("33905", "30901", "BOXMESSAGE", QStringLiteral("교직원 (설문)"), 60),
            mkBox("33906", "30901", "FORM_BOXMESSAGE", QStringLiteral("결재 요청 \\ 서식"), 59),
            mkBox("33907", kMe, "FORM_BOXMESSAGE", QStringLiteral("내가 보낸 결재"), 58),
            mkBox("33908", "30901", "PUBLIC", QStringLiteral("공유 안내문"), 50),
            mkBox("33909", "30902", "PUBLIC_FORM", QStringLiteral("공유 결석계"), 49),
            mkBox("33910", "30901", "PRIVATE", QStringLiteral("남의 문서"), 48),
            mkBox("33911", kMe, "PRIVATE_FORM", QStringLiteral("내 서식"), 47),
            mkBox("33912", "30901", "PRIVATE_FORM", QStringLiteral("남의 서식"), 46),
            mkBox("33913", "30901", "BOXMESSAGE", QStringLiteral("지워진 받은 박스"), 45, kGroup, "Y"),
            mkBox("33914", kMe, "RCV_BOXMESSAGE", QStringLiteral("돌아온 박스"), 44),
        };
        // 33905 is answered at minutes 20 and 30, so 34901 is the one listed; 34902 belongs to a
        // form and shows up as box 33906. The rest must not appear: 34903 is for an own form,
        // 34904 for a deleted box, 34905 is another user's, 34906 another group's, and 34907
        // points to box 33999, which is not pooled.
        store.userRCVBoxPool = {
            mkResponse("34900", "33905", kMe, 20), mkResponse("34901", "33905", kMe, 30),
            mkResponse("34902", "33906", kMe, 29), mkResponse("34903", "33907", kMe, 28),
            mkResponse("34904", "33913", kMe, 27), mkResponse("34905", "33905", "30902", 26),
            mkResponse("34906", "33904", kMe, 25, "1997"), mkResponse("34907", "33999", kMe, 24),
        };
    }

private slots:
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // The server has to run before the settings are filled, as its two ports are read from it
        // below.
        QVERIFY(server.start());
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        // The settings with the loopback address are in place before the central services are
        // installed, so nothing set up there starts from another host.
        VopaSettings::setInstance(s);
        installVopaCentralServices();
    }

    void cleanupTestCase() {
        sig.reset();
        // Has to come before the pools are cleared: it walks the received pool, and after the
        // clear there would be no response left to reach the copies through.
        releaseCopies();
        store.userRCVBoxPool.clear();
        store.userBoxPool.clear();
    }
    // Cuts the link from each response to its copied box. It reaches only the responses pooled at
    // that moment, so it is called before the pool is replaced or emptied.
    void releaseCopies() {
        for (const BoxUserResponsePtr& r : store.userRCVBoxPool)
            r->copiedParentBox.reset();
    }

    // The copies the received section made refer back to their responses: let go of them.
    void cleanup() {
        // Closing an opened view starts a synchronisation that writes to the shared pools. Waiting
        // up to 30 s for the count to reach zero keeps a late answer from landing in the pools of
        // the next row.
        QVERIFY(vopa_test::waitUntil([] { return BoxListViewBase::pendingPoolSyncs() == 0; }, 30000));
        QCoreApplication::processEvents();
        releaseCopies();
    }

    void init() {
        // The reset goes first, since the sub-window flag and the signed-in user set after it
        // would otherwise be lost.
        c.resetToInitialState();
        c.isSubWindow = true;
        signIn("1");
        releaseCopies();
        // Builds new records each time, so a case that changes a pooled box, as
        // phoneSentResetsType does with 33914, leaves no trace for the next one.
        fillPools();
        // Several cases leave another scale behind, such as 3.0 from the slider or 0.25 from the
        // phone steps, and card sizes are derived from it.
        store.cardScale = 1.0;
        server.api().clearRequests();
    }

    // The message list's sections and the search: title first, then the owner's name; one card per
    // box, the newest response; deleted, other groups', others' responses and unpooled boxes never.
    void messageSections_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("received");
        const QStringList allSent{"33900", "33901", "33907"};
        const QStringList allReceived{"34901", "33906"};
        // The first two rows expect the same lists: a query of spaces alone has to come out of
        // boxListQuery as no query, not as a text that titles must contain.
        QTest::newRow("no query") << "" << allSent << allReceived;
        QTest::newRow("spaces only") << "   " << allSent << allReceived;
        // Leading consonants alone find a syllable: ㅂㅅ matches "박스". Of the three sent titles only
        // that of 33900 holds it, and neither received title does.
        QTest::newRow("initials") << QStringLiteral("ㅂㅅ") << QStringList{"33900"} << QStringList{};
        QTest::newRow("decomposed") << nfd(QStringLiteral("박스")) << QStringList{"33900"} << QStringList{};
        // No title holds this name, so the hits come through the owner: both received boxes belong
        // to 30901, while the sent ones belong to 30900.
        QTest::newRow("owner's name") << QStringLiteral("이하늘") << QStringList{} << allReceived;
        QTest::newRow("my name") << QStringLiteral("김하") << allSent << QStringList{};
        // The search comes before the one-per-code rule: the older record of 33900 matches.
        QTest::newRow("bracket") << "(" << QStringList{"33900"} << QStringList{"34901"};
        // Like the bracket above, a character with a meaning in regular expressions; it has to be
        // found as plain text, here in the title of 33906.
        QTest::newRow("backslash") << "\\" << QStringList{} << QStringList{"33906"};
        QTest::newRow("upper case") << QStringLiteral("XYZ") << QStringList{} << QStringList{};
    }
    void messageSections() {
        QFETCH(QString, query);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, received);
        // The user is read from the provider on each call, so it reflects the sign-in that init
        // made for this row.
        const BoxListUser me = BoxListUser::signedIn();
        const QString q = boxListQuery(query);
        QCOMPARE(keys(boxListSent(store, me, q)), sent);
        QCOMPARE(keys(boxListReceived(store, me, q)), received);
    }

    // The received form stands as a fresh copy of the pooled box, not the pooled record.
    void receivedFormIsACopy() {
        const QList<BoxListEntry> rcv = boxListReceived(store, BoxListUser::signedIn(), {});
        // Index 1 is the form because of the times: the response 34901 is at minute 30 and 34902,
        // the one for form 33906, at minute 29.
        QCOMPARE(rcv.size(), 2);
        QVERIFY(rcv[1].box);
        // Compares pointers: the entry must be another object than the pooled one, while the next
        // check asks for the same title.
        QVERIFY(rcv[1].box != store.findPooledBox("33906"));
        QCOMPARE(rcv[1].box->title, store.findPooledBox("33906")->title);
    }

    // The document list by user type, and the phone list's sections (own private boxes only).
    void documentAndPhoneSections_data() {
        QTest::addColumn<QString>("usertype");
        QTest::addColumn<QStringList>("my");
        QTest::addColumn<QStringList>("ours");
        QTest::addColumn<QStringList>("ourForms");
        QTest::addColumn<QStringList>("myForms");
        // Only the staff row lists the shared box 33908; the shared form 33909 is there for
        // students and general users too. The private boxes 33910 and 33912 of user 30901 appear
        // in no row.
        QTest::newRow("staff") << "1" << QStringList{"33902"} << QStringList{"33908"} << QStringList{"33909"}
                               << QStringList{"33911"};
        QTest::newRow("student") << "2" << QStringList{"33902"} << QStringList{} << QStringList{"33909"}
                                 << QStringList{"33911"};
        QTest::newRow("general") << "3" << QStringList{"33902"} << QStringList{} << QStringList{"33909"}
                                 << QStringList{"33911"};
        // A guardian gets four empty sections, even for the private box and form that the user
        // owns.
        QTest::newRow("guardian") << "relation" << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    }
    void documentAndPhoneSections() {
        QFETCH(QString, usertype);
        QFETCH(QStringList, my);
        QFETCH(QStringList, ours);
        QFETCH(QStringList, ourForms);
        QFETCH(QStringList, myForms);
        // Overrides the staff sign-in from init, and must precede BoxListUser::signedIn, which
        // reads the current user.
        signIn(usertype);
        const BoxDocumentSections s = boxDocumentSections(store, BoxListUser::signedIn(), {});
        QCOMPARE(keys(s.my), my);
        QCOMPARE(keys(s.ours), ours);
        QCOMPARE(keys(s.ourForms), ourForms);
        QCOMPARE(keys(s.myForms), myForms);
        const BoxListUser me = BoxListUser::signedIn();
        // These three expectations are the same in every row: the phone sections do not depend on
        // the user type, so even a guardian sees 33902, 33908 and 33911 here.
        QCOMPARE(keys(boxPhoneSection(store, me, "PRIVATE", {})), QStringList{"33902"});
        QCOMPARE(keys(boxPhoneSection(store, me, "PUBLIC", {})), QStringList{"33908"});
        QCOMPARE(keys(boxPhoneSection(store, me, "PRIVATE_FORM", {})), QStringList{"33911"});
    }

    // The phone list's sent section sets an own pooled "RCV_BOXMESSAGE" back to "BOXMESSAGE".
    void phoneSentResetsType() {
        // The order follows the minutes 90, 80, 58 and 44. The call itself changes the store,
        // which is why the type is read from the pool only afterwards.
        QCOMPARE(keys(boxPhoneSection(store, BoxListUser::signedIn(), "BOXMESSAGE", {})),
                 (QStringList{"33900", "33901", "33907", "33914"}));
        QCOMPARE(store.findPooledBox("33914")->type, QStringLiteral("BOXMESSAGE"));
    }

    // The slider's 21 positions, the section title size, the phone widths and steps.
    void scales() {
        // The three points lie on 0.5 + 0.125 * position: position 4 gives 1.0 and position 20
        // gives 3.0.
        QCOMPARE(boxSliderScale(0), 0.5);
        QCOMPARE(boxSliderScale(20), 3.0);
        QCOMPARE(boxSliderScale(4), 1.0);
        QCOMPARE(boxSliderPosition(1.0), 4);
        // A scale beyond the range, here 9.0, lands on the last position instead of one the slider
        // does not have.
        QCOMPARE(boxSliderPosition(9.0), 20);
        // Scale 2.0 gives 13 * 2 = 26, but 0.5 still gives 13 and not 6.5: a shrunken card does
        // not shrink the section title with it.
        QCOMPARE(boxSectionTitleSize(0.5), 13.0);
        QCOMPARE(boxSectionTitleSize(2.0), 26.0);
        // The card is the screen less 32 px, so 375 gives 343 and 422 gives 390. A wide screen
        // does not stretch it further: 800 gives 358.
        QCOMPARE(boxPhoneCardWidth(375), 343.0);
        QCOMPARE(boxPhoneCardWidth(422), 390.0);
        QCOMPARE(boxPhoneCardWidth(800), 358.0);
        // Positions count the four steps from the smallest, so 0.25 is position 0 and the normal
        // scale 1.0 is the last one, 3.
        QCOMPARE(boxPhoneScalePosition(1.0), 3);
        QCOMPARE(boxPhoneScalePosition(0.25), 0);
        QCOMPARE(boxPhoneScaleSteps().size(), 4);
    }

    // The receiver-tree tabs: a box naming only users gets "친구"; one naming nothing known gets none
    // (the list then hands the defaults).
    void receiverTabs() {
        BoxMain box;
        // User 30901 is in the user pool that signIn filled; room 31999 is not known, so it adds
        // no tab and the resolved room list stays empty.
        box.receivers->userlist = {"30901"};
        box.receivers->roomlist = {"31999"};
        QCOMPARE(boxReceiverTabLabels(box), QStringList{getLocalizedLabel("friend")});
        QVERIFY(box.receivers->rooms.isEmpty());
        BoxMain none;
        none.receivers->roomlist = {"31998"};
        QVERIFY(boxReceiverTabLabels(none).isEmpty());
        QCOMPARE(boxDefaultTreeTabLabels(), (QStringList{getLocalizedLabel("public_chatlist"),
                                                         getLocalizedLabel("personal_chatlist"), QStringLiteral("친구")}));
    }

    // Opening per card kind: modes off, items emptied, the view by kind; the guard; closing asks the
    // server for the pools and keeps the highlighted card.
    void opening_data() {
        // The key is a prefix and the box code: "b:" for a card that stands for a box, "r:" for
        // one that stands for a response. A received form is a "b:" card, and "r:33905" carries
        // the code of the box, not that of the response.
        QTest::addColumn<bool>("documents");
        QTest::addColumn<QString>("key"); // a card's cache key
        QTest::addColumn<QString>("view");
        QTest::newRow("sent box") << false << "b:33900" << "LayoutBoxResponseCheckView";
        QTest::newRow("received form") << false << "b:33906" << "LayoutBoxResponseCheckView";
        QTest::newRow("received box") << false << "r:33905" << "LayoutBoxResponseView";
        QTest::newRow("document") << true << "b:33902" << "LayoutBoxEditView";
        QTest::newRow("shared form") << true << "b:33909" << "LayoutBoxFormView";
    }
    void opening() {
        QFETCH(bool, documents);
        QFETCH(QString, key);
        QFETCH(QString, view);
        std::unique_ptr<BoxListViewBase> list;
        if (documents)
            list = std::make_unique<LayoutBoxDocumentListView>();
        else
            list = std::make_unique<LayoutBoxMessageListView>();
        // Shared forms are on the second tab of the document list, so without this switch the view
        // would hold no card with that key.
        if (key == "b:33909")
            list->tabController()->setIndex(1);
        list->resize(1280, 960);
        list->show();
        // The click needs real geometry; before the window is exposed the card rectangles may not
        // have been laid out.
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QWidget* viewport = list->cardView()->viewport();
        const QPoint at = cardPoint(list->cardView(), key);
        QCOMPARE(list->cardView()->cardAt(at), key);
        // Preview mode and one leftover item are planted before the double click, so the checks
        // after it prove that opening a card clears both.
        store.setPreviewMode(true);
        store.boxes << std::make_shared<MovableBoxData>();
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QVERIFY(list->openedView());
        QCOMPARE(list->openedView()->objectName(), view);
        QVERIFY(!store.isPreviewMode);
        QVERIFY(store.boxes.isEmpty());
        QVERIFY(list->selectedBox);
        const QString selected = list->selectedBox->boxcode;
        // Dropping the two-character prefix leaves the box code, which holds for response cards as
        // well, as their key names the box.
        QCOMPARE(selected, key.mid(2));

        // A second open while one runs does nothing.
        QWidget* opened = list->openedView();
        // Sets the guard by hand to imitate an opening still under way. The pointer comparison
        // shows that the view was neither closed nor replaced; the guard is lowered again before
        // the list is closed.
        list->isCardOpening = true;
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QCOMPARE(list->openedView(), opened);
        list->isCardOpening = false;

        // Empties the record right before closing, so the two requests waited for below can only
        // come from that point on.
        server.api().clearRequests();
        list->exitEditEnvironment();
        QVERIFY(!list->openedView());
        QCOMPARE(list->selectedBox->boxcode, selected);
        // The pool synchronisation at the server: the signed-in user's boxes and received responses.
        QVERIFY(vopa_test::waitUntil([&] {
            return askedFor(server, QStringLiteral("getboxGzip")) && askedFor(server, QStringLiteral("getreceivedboxesGzip"));
        }));
    }

    // "새 박스 만들기" and "공유 서식 만들기" both open the editor on a new document with no items.
    void newDocumentEmptiesItems_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("entry");
        QTest::newRow("documents") << 0 << QStringLiteral("새 박스 만들기");
        QTest::newRow("forms") << 1 << QStringLiteral("공유 서식 만들기");
    }
    void newDocumentEmptiesItems() {
        QFETCH(int, tab);
        QFETCH(QString, entry);
        LayoutBoxDocumentListView list;
        // The tab decides the first menu entry and is set before the items are read; the second
        // entry, the refresh, is the same on both tabs.
        list.tabController()->setIndex(tab);
        store.boxes << std::make_shared<MovableBoxData>();
        QList<ZorvPopupMenuItem> items = list.contextMenuItems();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].title, entry);
        QCOMPARE(items[1].title, QStringLiteral("새로고침"));
        // Calls the entry's handler directly, so neither a shown list nor an open menu is needed.
        items[0].onTap();
        QVERIFY(list.isEditViewOn);
        QVERIFY(!list.editBox);
        QCOMPARE(list.openedView()->objectName(), QStringLiteral("LayoutBoxEditView"));
        QVERIFY(store.boxes.isEmpty());
        // Code "0" marks the document as not yet stored, and editBox stays null because no pooled
        // box is behind it.
        QCOMPARE(store.boxDocument->boxcode, QStringLiteral("0"));
        QCOMPARE(list.createButton()->text(), QStringLiteral("새로 만들기"));
    }

    // The properties panel above 1070 px, the search field above 480 px; the empty screens and
    // their texts follow the tab; the slider writes the card scale and is absent on an empty list.
    void layoutAndEmpty() {
        // A child of a shown host takes each width at once, whatever the screen.
        QWidget host;
        host.resize(1400, 1000);
        host.show();
        LayoutBoxMessageListView list(BoxPageType::boxMessage, &host);
        // The message list's frame is the width less the sub-window's 1-px divider.
        const QList<std::tuple<int, bool, bool>> widths{{1280, true, true}, {1071, true, true}, {1070, false, true},
                                                        {482, false, true}, {481, false, false}};
        list.show();
        // The pairs sit on both sides of each limit. The panel changes between widths 1071 and
        // 1070. For the search field, width 482 leaves a frame of 481 and shows it, while 481
        // leaves 480 and hides it.
        for (const auto& [w, panel, search] : widths) {
            list.resize(w, 700);
            QTRY_COMPARE(list.propertiesPanel()->isVisible(), panel);
            QTRY_COMPARE(list.searchField()->isVisibleTo(&list), search);
        }
        list.resize(1280, 960);
        QVERIFY(!list.isEmptyList);
        QVERIFY(list.bottomBar()->slider()->isVisibleTo(&list));
        // At 1280 the properties panel is visible, so selecting a card must also fill it with a
        // card of its own.
        QTest::mouseClick(list.cardView()->viewport(), Qt::LeftButton, {}, cardPoint(list.cardView(), "b:33900"));
        QCOMPARE(list.selectedBox->boxcode, QStringLiteral("33900"));
        QVERIFY(list.propertiesPanel()->card());
        savePicture(list, "messages_1280");
        list.resize(1000, 700);
        savePicture(list, "messages_1000");
        list.resize(480, 700);
        savePicture(list, "messages_480");
        list.resize(1280, 960);
        // The last position, so the store must hold 0.5 + 20 * 0.125 = 3.0, and the label shows it
        // with one decimal.
        list.bottomBar()->slider()->setValue(20);
        QCOMPARE(store.cardScale, 3.0);
        QCOMPARE(list.bottomBar()->valueLabel()->text(), QStringLiteral("3.0"));
        // The blanks at both ends have to be gone from searchText while the one inside stays. No
        // title or owner matches, so the list turns empty though the pools are full.
        list.searchField()->setText(QStringLiteral("  없는 제목  "));
        QCOMPARE(list.searchText, QStringLiteral("없는 제목"));
        QVERIFY(list.isEmptyList);
        QCOMPARE(list.emptyScreen()->text(), boxMessageEmptyText());
        savePicture(list, "messages_empty");
        QVERIFY(!list.bottomBar()->slider()->isVisibleTo(&list));

        // Emptied before the document list is built, so that it starts out on its empty screen.
        store.userBoxPool.clear();
        LayoutBoxDocumentListView docs(BoxPageType::boxDocument, &host);
        docs.show();
        // The document list loses no pixel to a divider: its search field changes between 481 and
        // 480 of its own width, one less than the message list.
        docs.resize(481, 700);
        QVERIFY(docs.searchField()->isVisibleTo(&docs));
        docs.resize(480, 700);
        QVERIFY(!docs.searchField()->isVisibleTo(&docs));
        QVERIFY(docs.isEmptyList);
        QCOMPARE(docs.emptyScreen()->text(), QStringLiteral("아직 만든 박스가 없습니다.\n박스 문서를 만들어보세요."));
        docs.tabController()->setIndex(1);
        QCOMPARE(docs.emptyScreen()->text(), boxDocumentEmptyText(true));
        docs.resize(1000, 700);
        savePicture(docs, "documents_empty_forms");
        // The copies go first, while the old responses are still pooled; fillPools replaces them.
        // The rebuild after it makes the list show the new pools, still on the forms tab.
        releaseCopies();
        fillPools();
        docs.rebuild();
        QVERIFY(!docs.isEmptyList);
        savePicture(docs, "documents_forms_1000");
        docs.tabController()->setIndex(0);
        docs.resize(1280, 960);
        savePicture(docs, "documents_1280");
    }

    // Both box lists follow their width both ways: after each resize nothing lies past the right edge.
    void relayoutOnResize_data() { vopa_test::addResizeRows(); }
    void relayoutOnResize() {
        QFETCH(QList<int>, widths);
        // The row's name becomes part of the picture's file name, so blanks are replaced.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        QWidget host;
        host.resize(1400, 1000);
        host.show();
        LayoutBoxMessageListView messages(BoxPageType::boxMessage, &host);
        LayoutBoxDocumentListView documents(BoxPageType::boxDocument, &host);
        // Both lists are children of one host, so each is raised while it is measured and hidden
        // afterwards.
        for (QWidget* list : {static_cast<QWidget*>(&messages), static_cast<QWidget*>(&documents)}) {
            list->resize(widths.first(), 800);
            list->show();
            list->raise();
            QTest::qWait(30);
            // The widths are taken one after another on the same widget, as a layout that grows
            // well may still keep a stale width when it shrinks again. A failure prints the width
            // and the widgets that stick out.
            for (const int w : widths) {
                list->resize(w, 800);
                QTest::qWait(30);
                const QStringList cut = vopa_test::pastRightEdge(list, list);
                QVERIFY2(cut.isEmpty(), qPrintable(QString::number(w) + QLatin1Char('\n') + cut.join(u'\n')));
                savePicture(*list, QStringLiteral("resize_%1_%2_%3")
                                       .arg(list == &messages ? QStringLiteral("messages") : QStringLiteral("documents"), tag)
                                       .arg(w));
            }
            list->hide();
        }
    }

    // Cards are kept per code: a rebuild after the pool shifted hands each card its own box again,
    // and a card's start-up runs once.
    void cardsKeptByCode() {
        LayoutBoxMessageListView list;
        list.resize(1280, 960);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        BoxCardListView* view = list.cardView();
        // Keeps the state objects to compare by address later. The state of 33900 goes with its
        // card, so after the rebuild its key is only looked up again and the old pointer is not
        // used.
        BoxCardState* first = view->boxCardState("b:33900");
        BoxCardState* second = view->boxCardState("b:33901");
        BoxRCVCardState* received = view->rcvCardState("r:33905");
        QVERIFY(first && second && received);
        const QRect firstPlace = view->cardRect("b:33900");
        // Removes both records of 33900. With only the newer one gone, the older would take its
        // place and the card would stay.
        store.userBoxPool.removeIf([](const BoxMainPtr& b) { return b->boxcode == "33900"; });
        list.rebuild();
        QVERIFY(!view->boxCardState("b:33900"));
        // The same address proves that the state was kept and moved, not built again for the new
        // position; the box it holds must still be 33901 and not the neighbour's.
        QCOMPARE(view->boxCardState("b:33901"), second);
        QCOMPARE(view->rcvCardState("r:33905"), received);
        QCOMPARE(second->inputs().box->boxcode, QStringLiteral("33901"));
        QVERIFY(second->startedUp());
        // The list shifted: the first place now shows 33901, from its own state.
        QVERIFY(!firstPlace.isEmpty());
        QCOMPARE(view->cardRect("b:33901"), firstPlace);
        QCOMPARE(view->cardAt(firstPlace.center()), QStringLiteral("b:33901"));
    }

    // The phone list's state: card widths, the scale steps written to both scales, its six sections,
    // and the pages its cards and top bar open.
    void phoneState_data() {
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("width");
        QTest::newRow("375") << 375.0 << 343.0;
        QTest::newRow("800") << 800.0 << 358.0;
    }
    void phoneState() {
        QFETCH(double, screen);
        QFETCH(double, width);
        LayoutBoxAllListViewMobileState st;
        // Starts from a foreign scale and preview mode, so the checks below show that the first
        // frame resets both.
        store.cardScale = 2.0;
        store.setPreviewMode(true);
        st.firstFrame(screen);
        QCOMPARE(st.shownCardWidth(), width);
        QCOMPARE(store.cardScale, 1.0);
        QVERIFY(!store.isPreviewMode);
        QCOMPARE(st.scalePosition(), 3);
        // The smallest step has to reach the state's own scale and the shared one in the store; a
        // card reading the other would otherwise keep the old size.
        st.setScalePosition(0);
        QCOMPARE(st.cardScale, 0.25);
        QCOMPARE(store.cardScale, 0.25);

        const auto tab0 = st.sections(0);
        QCOMPARE(keys(tab0[0].entries), (QStringList{"33900", "33901", "33907", "33914"}));
        QCOMPARE(keys(tab0[1].entries), (QStringList{"34901", "33906"}));
        QCOMPARE(keys(st.sections(1)[0].entries), QStringList{"33902"});
        QCOMPARE(keys(st.sections(2)[1].entries), QStringList{"33911"});
        // A folded section stays in the list at its index but hands out no entries, so the index
        // of the sections after it does not move.
        st.isOpenOurs = false;
        QVERIFY(st.sections(1)[1].entries.isEmpty());

        // The caller owns the page it gets. Each reset below builds the next page first and then
        // deletes the previous one, so two pages exist for a moment.
        std::unique_ptr<QWidget> page(st.openForChecking(store.findPooledBox("33900"), {}));
        QCOMPARE(page->objectName(), QStringLiteral("LayoutBoxResponseCheckView"));
        QCOMPARE(st.selectedBoxDocumentObject->boxcode, QStringLiteral("33900"));
        // The box type picks the page: the private form 33911 opens the form view, the plain
        // private box 33902 the editor.
        page.reset(st.openForMaking(store.findPooledBox("33911"), {}));
        QCOMPARE(page->objectName(), QStringLiteral("LayoutBoxFormView"));
        page.reset(st.openForMaking(store.findPooledBox("33902"), {}));
        QCOMPARE(page->objectName(), QStringLiteral("LayoutBoxEditView"));
        // A response opens without a selected box document, so the one left from the earlier
        // openings has to be cleared.
        page.reset(st.openResponse(store.findPooledResponse("33905", "34901"), {}));
        QCOMPARE(page->objectName(), QStringLiteral("LayoutBoxResponseView"));
        QVERIFY(!st.selectedBoxDocumentObject);
        store.boxes << std::make_shared<MovableBoxData>();
        page.reset(st.newBox({}));
        QCOMPARE(page->objectName(), QStringLiteral("LayoutBoxEditView"));
        QVERIFY(store.boxes.isEmpty());
        QCOMPARE(store.boxDocument->boxcode, QStringLiteral("0"));
        page.reset(st.openSettings());
        QVERIFY(qobject_cast<SettingScreen*>(page.get()));
    }

    // The one scrolling view: hovering a card marks it, a right press offers the card's menu on a
    // card and the list's menu elsewhere, a press outside the cards deselects, a header folds its
    // section (its cards' states go) and unfolds it.
    void cardGestures() {
        LayoutBoxMessageListView list;
        list.resize(1280, 960);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        BoxCardListView* view = list.cardView();
        QWidget* viewport = view->viewport();
        const QPoint sent = cardPoint(view, "b:33900");
        QTest::mouseMove(viewport, sent);
        QTRY_COMPARE(view->hoveredKey(), QStringLiteral("b:33900"));
        QVERIFY(view->boxCardState("b:33900")->hovered);
        // Five pixels right of the card lies the space between cards. The check below makes sure
        // of it, since the later presses rely on this point hitting no card.
        const QPoint gap = view->cardRect("b:33900").topRight() + QPoint(5, 20);
        QVERIFY(view->cardAt(gap).isEmpty());
        QTest::mouseMove(viewport, gap);
        QTRY_VERIFY(view->hoveredKey().isEmpty());
        QVERIFY(!view->boxCardState("b:33900")->hovered);

        // An own sent box offers opening and deleting, a received one only opening. Each menu is
        // closed before the next press, because all of them share one menu object.
        QTest::mousePress(viewport, Qt::RightButton, {}, sent);
        QTRY_VERIFY(vopaContextMenu().isOpen());
        QCOMPARE(menuTitles(), (QStringList{getLocalizedLabel("open"), QStringLiteral("삭제")}));
        QTest::mouseRelease(viewport, Qt::RightButton, {}, sent);
        closeMenu();
        const QPoint received = cardPoint(view, "r:33905");
        QTest::mousePress(viewport, Qt::RightButton, {}, received);
        QTRY_VERIFY(vopaContextMenu().isOpen());
        QCOMPARE(menuTitles(), QStringList{getLocalizedLabel("open")});
        closeMenu();
        QTest::mousePress(viewport, Qt::RightButton, {}, gap);
        QTRY_VERIFY(vopaContextMenu().isOpen());
        QCOMPARE(menuTitles(), QStringList{QStringLiteral("새로고침")});
        closeMenu();

        QTest::mouseClick(viewport, Qt::LeftButton, {}, cardPoint(view, "r:33905"));
        // Compares pointers: a selected response card hands out the pooled box itself, unlike a
        // received form, which is listed as a copy.
        QCOMPARE(list.selectedBox, store.findPooledBox("33905"));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, gap);
        QVERIFY(!list.selectedBox);

        QCOMPARE(view->sectionCount(), 2);
        QCOMPARE(view->sectionTitle(0), QStringLiteral("보낸 박스"));
        // Card positions are relative to the viewport, so both measurements of the received card
        // need the same scroll position.
        view->verticalScrollBar()->setValue(0);
        const int receivedTop = view->cardRect("r:33905").top();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, view->headerRect(0).center());
        QTRY_VERIFY(!list.isSentExpanded);
        QTRY_VERIFY(!view->boxCardState("b:33900"));
        QVERIFY(!view->sectionExpanded(0));
        // Folding the sent section must leave the state of the received cards alone.
        QVERIFY(view->rcvCardState("r:33905"));
        // The folded tile keeps its header; the received cards move up by the sent cards' rows.
        QVERIFY(view->cardRect("r:33905").top() < receivedTop - view->cardRect("r:33905").height());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, view->headerRect(0).center());
        QTRY_VERIFY(list.isSentExpanded);
        QTRY_VERIFY(view->boxCardState("b:33900"));
    }

    // The phone list at two screen widths: cards of the capped width centred in their rows, and the
    // header of the section under the top edge pinned there while its cards scroll.
    void phoneView_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("cardWidth");
        QTest::newRow("375") << 375 << 812 << 348; // 343 and its margins
        QTest::newRow("800") << 800 << 1280 << 363;
    }
    void phoneView() {
        QFETCH(int, screen);
        QFETCH(int, height);
        QFETCH(int, cardWidth);
        // Twelve more boxes at minutes 30 down to 19 make the section long enough to scroll. They
        // are older than the fixture's sent boxes, so 33900 stays first.
        for (int i = 0; i < 12; ++i)
            store.userBoxPool << mkBox(QString::number(33920 + i), kMe, "BOXMESSAGE", QStringLiteral("학급 안내 %1").arg(i), 30 - i);
        LayoutBoxAllListViewMobile list;
        list.resize(screen, height);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCoreApplication::processEvents();
        // The width is set for the row's screen, whatever screen the machine has, and the rebuild
        // lays the cards out with it.
        list.state().cardWidth = boxPhoneCardWidth(screen);
        list.rebuild();
        BoxCardListView* view = list.cardView();
        const QRect card = view->cardRect("b:33900");
        // The card's place is 5 px wider than the card itself: 343 gives 348 and 358 gives 363.
        QCOMPARE(card.width(), cardWidth);
        // The first row, from its first card to its last.
        int left = card.left();
        int rowRight = card.right();
        // Only cards with the same top as 33900 belong to the first row. At 375 one card of 348
        // fits, at 800 two of 363 can.
        for (const char* code : {"33901", "33907", "33914"})
            if (const QRect r = view->cardRect(QStringLiteral("b:") + QLatin1String(code)); r.top() == card.top())
                rowRight = std::max(rowRight, r.right());
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. An odd rest
        // cannot be halved evenly, 27 px becoming 13 and 14, so a difference of one pixel is
        // allowed.
        const int right = view->viewport()->width() - rowRight - 1;
        QVERIFY2(std::abs(left - right) <= 1, qPrintable(QStringLiteral("%1 / %2").arg(left).arg(right)));
        savePicture(list, QStringLiteral("phone_%1").arg(screen));
        // Two card heights down, the header would be out of sight if it scrolled with its cards.
        // It must sit at the top edge, and a point on it must not reach the card passing beneath.
        view->verticalScrollBar()->setValue(view->cardRect("b:33900").height() * 2);
        QCOMPARE(view->headerRect(0).top(), 0);
        QCOMPARE(view->cardAt(view->headerRect(0).center()), QString());
        savePicture(list, QStringLiteral("phone_%1_scrolled").arg(screen));
    }

    // After the first frame: the screen context, preview mode off, and the presence record.
    void firstFrameRecord_data() {
        QTest::addColumn<bool>("documents");
        QTest::addColumn<QString>("roomcode");
        QTest::newRow("messages") << false << "received_boxlistview";
        QTest::newRow("documents") << true << "boxlistview";
    }
    void firstFrameRecord() {
        QFETCH(bool, documents);
        QFETCH(QString, roomcode);
        // A signal server per row, connected before the list sends.
        {
            // The new fixture replaces that of the previous row, so the messages counted below
            // belong to this row alone.
            sig = std::make_unique<SignalFixture>();
            QVERIFY(sig->start());
            // The service goes in as a parameter and not as a capture: the coroutine keeps its
            // parameters, while the closure object is gone at the end of this statement, possibly
            // before the coroutine resumes.
            [](VOPA_SOCKETSERVICE_PROVIDER* s) -> QCoro::Task<void> {
                co_await orvaneSignal_for_SubWindow(*s, QStringLiteral("warm_up"));
            }(sig->service.get());
            QVERIFY(vopa_test::waitUntil([&] { return sig->received("vsc").size() == 1; }, 30000));
        }
        SignalFixture& f = *sig;
        // The warm-up message is already counted here, so the list's own record is the one that
        // raises the count by exactly one.
        const qsizetype before = f.received("vsc").size();
        store.setPreviewMode(true);
        std::unique_ptr<BoxListViewBase> list;
        if (documents)
            list = std::make_unique<LayoutBoxDocumentListView>();
        else
            list = std::make_unique<LayoutBoxMessageListView>();
        // Set before show, because the record is sent after the first frame and needs the
        // connected service by then.
        list->socketService = f.service.get();
        list->show();
        QVERIFY(vopa_test::waitUntil([&] { return f.received("vsc").size() == before + 1; }));
        // The empty default turns a missing field into a failed comparison instead of an
        // exception.
        QCOMPARE(QString::fromStdString(f.received("vsc").last().json.value("roomcode", std::string())), roomcode);
        QCOMPARE(currentScreenContext.data(), list.get());
        QVERIFY(!store.isPreviewMode);
    }
};

// Creates the application object that widgets need and runs the private slots. The generated moc
// source is included at the end because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_MAIN(TestLayoutBoxLists)
#include "tst_layout_box_lists.moc"
