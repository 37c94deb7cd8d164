/*
 * Runs the chat room screen against a loopback server inside the test process and checks it with
 * the list view, message rows, search and time rules it rests on. For each test, init starts a
 * server, fills the central state from the server's tables and connects. Room tests then seed
 * rooms and messages into both places, open a screen, wait until its first load is done, and look
 * at widgets, the message pool, the server's tables and the recorded dialogs. Seeding comes before
 * opening, because the screen takes its room from the central state. Other tests call a rule or
 * the list view directly and need no room. Factories, hooks and presenters are shared by the whole
 * process, so whatever a test installs has to be taken out again.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_menu.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_schedule.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_indexed_list_view.h"
#include "library_widgets/lib_vopa_notice_widget.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "platform/vopa_tls.h"
#include "views/mobile_main/calendar_events_example.h"
#include "views/mobile_main/view_vopa_chat_interface_builder.h"
#include "views/mobile_main/view_vopa_chat_interface_input.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"
#include "views/mobile_main/view_vopa_chat_interface_search.h"
#include "views/mobile_main/view_vopa_chat_interface_send.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QWidgetAction>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

using Json = nlohmann::ordered_json;

namespace {

// Stands in for the box storage a room is given. It keeps nothing and only notifies its listeners,
// so a room that asks for an update gets its notice at once and without any request to the server.
class RecordingBoxStore : public VopaChatRoomBoxStore {
public:
    QCoro::Task<void> updateBoxPool(QString, QString, QString, bool) override {
        notifyListeners();
        co_return;
    }
};

// Collects the texts that would have been shown in a dialog. showMessage finishes without
// suspending, so a flow that awaits it goes straight on, and clipboard text is dropped so that a
// run leaves the desktop's clipboard alone.
class RecordingDialogs : public VopaSendDialogs {
public:
    // Holds the second argument of each showMessage call, in call order. init empties it, so a
    // test sees just its own messages.
    QStringList shown;
    QCoro::Task<void> showMessage(QString, QString text, QString) override {
        shown << text;
        co_return;
    }
    void setClipboardText(const QString&) override {}
};

// Makes a message that exists in memory alone, neither on the server nor in the central state. The
// room code is fixed at 4001, so a test that puts such messages into an open room has to open that
// one.
ChatMessagePtr msg(const QString& code, const QString& user, const QString& utc, const QString& text = QStringLiteral("x")) {
    auto m = std::make_shared<ChatMessage>();
    m->code = code;
    m->usercode = user;
    m->utctime = utc;
    m->message = text;
    m->roomcode = QStringLiteral("4001");
    return m;
}

// A plain list row of a fixed height.
QWidget* fixedRow(int height, QWidget* parent) {
    // The parent owns the label, so the list view can drop a row without the test keeping track of
    // it.
    auto* w = new QLabel(parent);
    w->setFixedHeight(height);
    return w;
}

} // namespace

// QtTest makes a new call of init and cleanup around every test function and every data row, while
// the object itself, and with it nextCode, lives for the whole run.
class TestVopaChatInterfaceScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    // The screens get plain pointers to this store and to the fixture's parts. A screen therefore
    // has to be gone before cleanup resets the fixture, which holds because each test keeps its
    // screen in a local variable.
    RecordingBoxStore box;
    RecordingDialogs dialogs;
    // Raised before use, so the first message gets 700001. It is not reset between tests, and
    // after addMessage it still holds the code of the message just added, which the notice banner
    // test relies on.
    qint64 nextCode = 700000;
    // Contents handed to the bottom sheet presenter. The presenter in init shows nothing and gives
    // them no parent, so they stay alive for inspection and cleanup deletes them.
    QList<QWidget*> sheets;

    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }

    // A room of group 1001 on the server and in the central state.
    RoomMainPtr seedRoom(const QString& code, const QString& roomtype, const QString& priv, const QStringList& members,
                         const QString& name = QStringLiteral("room"), const QString& groupcode = QStringLiteral("1001")) {
        // One JSON record feeds both sides: it is pushed into the server's table and also parsed
        // into the room object of the central state. This way what the screen starts with agrees
        // with what the server answers later.
        Json room = Json::object();
        room["groupcode"] = groupcode.toStdString();
        room["roomcode"] = code.toStdString();
        room["roomname"] = name.toStdString();
        room["displayroomname"] = name.toStdString();
        room["roomtype"] = roomtype.toStdString();
        room["private"] = priv.toStdString();
        // The pair record belongs to a one-to-one room with both people in it. A room of type 3
        // with a single member goes without it, as in the "1:1 alone" row of the title test.
        if (priv == QLatin1String("3") && members.size() == 2)
            room["private_information"] = {{"roomcode", code.toStdString()},
                                           {"usercode1", members[0].toStdString()},
                                           {"usercode2", members[1].toStdString()},
                                           {"urcode1", "1"}, {"urcode2", "2"}, {"urdelyn1", "N"}, {"urdelyn2", "N"}};
        // Mark "0" is behind every message code used here, so a fresh room starts with nothing
        // read. Tests that need another mark change lastRead on the returned room.
        room["lastread"] = "0";
        Json codes = Json::array();
        for (const QString& m : members)
            codes.push_back(m.toStdString());
        room["membercodes"] = codes;
        room["insertdate"] = "2026-01-01 00:00:00.000Z";
        room["joiningdate"] = "2026-01-01 00:00:00.000Z";
        room["modifydate"] = "2026-12-01 09:20:00.000Z";
        room["del_yn"] = "N";
        fx->server.store().table("rooms").push_back(room);
        // The caller gets the same room object that went into the chat data. Tests write its
        // lastRead and read its memberCodes to drive and observe the open screen.
        auto r = std::make_shared<RoomMain>(*RoomMain::fromJson(room));
        auto chat = std::make_shared<VopaChatData>(groupcode, ChatMessageList{}, r, roomtype);
        // Public and personal rooms live in separate lists of the central state. Type "1" goes to
        // the public list and every other type to the personal one.
        if (roomtype == QLatin1String("1"))
            c().addChatDataInPublic(chat, false);
        else
            c().addChatDataInPersonal(chat, false);
        return r;
    }

    void addMessage(const QString& room, const QString& sender, const QString& utc, const QString& text,
                    const QString& searching = {}) {
        // Call this with the oldest message first. Codes rise with each call, and the room orders
        // its pool by code with the newest at index 0, so the message added last becomes row 0.
        Json m = Json::object();
        m["parent"] = "";
        m["code"] = QString::number(++nextCode).toStdString();
        m["boxcode"] = nullptr;
        m["isblocked"] = false;
        m["roomcode"] = room.toStdString();
        m["usercode"] = sender.toStdString();
        m["message"] = text.toStdString();
        m["utctime"] = utc.toStdString();
        m["username"] = "";
        m["linkdatas"] = Json::array();
        m["attachedimages"] = Json::array();
        m["attachedfiles"] = Json::array();
        m["unreads"] = Json::array();
        m["type"] = "0";
        fx->server.store().table("messages").push_back(m);
        // The central state gets its own parsed object. Changing it afterwards, as the failed
        // message in regionsAndRows does, leaves the record in the server's table as it was.
        auto cm = std::make_shared<ChatMessage>(*ChatMessage::fromJson(m));
        cm->searching_table = searching;
        c().chatMessages.append(cm);
    }

    std::unique_ptr<VopaChatInterface> open(const QString& code, QSize size = QSize(1280, 960)) {
        // Shows the screen and returns without waiting for its load. A test that reads the message
        // pool or the rows of seeded messages first has to wait for completed and for the expected
        // pool size.
        VopaChatInterfaceArgs args;
        args.chatData = c().getChatDataByRoomCode(code);
        // The null check lets an unknown room code come out as "not public" instead of reading
        // through an empty pointer.
        args.isPublic = args.chatData && args.chatData->roomType == QLatin1String("1");
        VopaChatRoomState::Platform p;
        p.service = fx->service.get();
        p.boxStore = &box;
        p.lifecycle = &fx->lifecycle;
        p.connectivity = &fx->connectivity;
        auto screen = std::make_unique<VopaChatInterface>(args, p);
        screen->resize(size);
        screen->show();
        return screen;
    }

    int roomUpdates() {
        // Counts since the fixture started, not since the last call. A test takes the number
        // before its action and compares the difference, as invite does.
        int n = 0;
        // The key is tested before it is read, because indexing a const JSON object with a key it
        // lacks is undefined in nlohmann::json.
        for (const vts::SignalRecord& r : fx->received("vts"))
            if (r.json.contains("task") && r.json["task"].value("taskcode", std::string()) == "UPDATE_ROOMINFO")
                ++n;
        return n;
    }

    static bool completed(const VopaChatInterface& s) {
        // Both halves matter: the count says that an initialization has run, and the flag says
        // that no initial load is still on its way. The pool size is a separate condition that
        // callers add themselves.
        return s.state()->initializationCount() >= 1 && !s.state()->isInitialLoadPending();
    }

private slots:
    // Once for the whole run. The expected time labels are Korean, such as "오전 10:05", so the
    // locale is fixed here and the result does not depend on the machine's settings.
    void initTestCase() {
        installVopaCentralServices();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }

    void init() {
        // The order of the steps counts. The server has to run before its tables can be read, the
        // certificate file has to be installed before the connection at the end, and the user pool
        // has to be filled before the current user can be picked from it.
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        VopaTls::install(vts::TestServer::caFile());
        api_chatDrive::setSignalService(fx->service.get());
        // Clears what an earlier test left behind before the pools are filled. Done later, it
        // could wipe the users and groups set up below.
        c().resetToInitialState();
        c().userPool.clear();
        // Users and groups are copied out of the server's own tables, so names and codes in
        // expected titles and announcements are the same on both sides.
        for (const Json& u : fx->server.store().table("users"))
            c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        c().userGroups.clear();
        for (const Json& g : fx->server.store().table("groups"))
            c().userGroups.append(*GroupMain::fromJson(g));
        // The signed-in user of every test is 2001 in group 1001. Messages from 2001 are therefore
        // the viewer's own, and a room without 2001 among its members is one the viewer does not
        // belong to.
        c().currentUser = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2001"));
        // value(0) gives a default group when the list is empty, where an index access would fail.
        c().currentGroup = c().userGroups.value(0);
        c().preferences = fx->prefs;
        c().chatMessages.clear();
        // Shortens two of the room's delays so that opening a room costs a test little time. Tests
        // still wait on conditions and do not count on these numbers.
        VopaTiming::setOverride(QStringLiteral("cif.completeInitialization"), 50);
        VopaTiming::setOverride(QStringLiteral("cif.lastReadJump"), 20);
        // Installed as a plain pointer to a member of this object. cleanup takes it out again
        // before the fixture goes.
        VopaSendDialogs::install(&dialogs);
        dialogs.shown.clear();
        sheets.clear();
        // Sheets close at once, so the flows that wait for them go on.
        setVopaBottomSheetPresenter([this](QPointer<QWidget>, QWidget* content) -> QCoro::Task<void> {
            sheets << content;
            co_return;
        });
        // Connecting comes last, when the central state is complete, so that a signal arriving
        // right after it finds users, groups and the service in place.
        QVERIFY(fx->run(fx->service->connectToServer(QStringLiteral("test"))));
    }
    void cleanup() {
        // Let the room's own requests (read marks, reactions) finish before the server goes.
        QTest::qWait(400);
        // The hooks are taken out before the things they point to are destroyed. The signal
        // service belongs to the fixture, so its global pointer is cleared ahead of fx.reset(),
        // which comes last.
        setVopaBottomSheetPresenter(nullptr);
        VopaSendDialogs::install(nullptr);
        api_chatDrive::setSignalService(nullptr);
        // The sheets' contents go while the central state and the fixture still exist, since a
        // sheet may hold widgets that reach for them when they are destroyed.
        qDeleteAll(sheets);
        sheets.clear();
        c().resetToInitialState();
        fx.reset();
    }

    // ---- the list view

    // Rows exist only near the viewport, edges are reported as fractions, jumps and scrolls land.
    void indexedListView() {
        // Row 0 lies at the bottom and indexes grow upwards. A position gives the row's lower edge
        // (leading) and upper edge (trailing) as fractions of the viewport height, measured from
        // the bottom.
        VopaIndexedListView list;
        list.resize(400, 1000);
        int built = 0;
        // Counts each row made, so the test can tell later that scrolling built new rows and did
        // not just move old ones.
        list.setBuilder([&](int, QWidget* parent) {
            ++built;
            return fixedRow(50, parent);
        });
        list.setItemCount(10000);
        // Nothing is in view before the list is shown; showing it reports its rows once.
        QVERIFY(list.visiblePositions().isEmpty());
        QSignalSpy reported(&list, &VopaIndexedListView::positionsChanged);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Exactly one report: showing the list has to tell its listeners what is in view, and
        // repeating the same positions would make them work for nothing.
        QCOMPARE(reported.count(), 1);
        // 1000 px in view and 1280 beyond the top: 46 rows, none below index 0.
        QCOMPARE(list.aliveRowCount(), 46);
        // With 50 px rows in 1000 px, 20 rows are in view and each covers 0.05 of the height. The
        // 46 live rows come from (1000 + 1280) / 50 = 45.6, rounded up to a whole row.
        QList<VopaIndexedListView::Position> pos = list.visiblePositions();
        QCOMPARE(pos.first().index, 0);
        QCOMPARE(pos.first().leading, 0.0);
        QCOMPARE(pos.first().trailing, 0.05);
        QCOMPARE(pos.size(), 20);

        // Puts the lower edge of row 5000 at half the height, 500 px above the bottom. Nothing
        // between the old and the new place needs to be built for it.
        list.jumpTo(5000, 0.5);
        pos = list.visiblePositions();
        const auto at = std::find_if(pos.begin(), pos.end(), [](const auto& p) { return p.index == 5000; });
        QVERIFY(at != pos.end());
        QCOMPARE(at->leading, 0.5);
        // Rows near the old place are gone; the new band is 1000 + 2 × 1280 px tall.
        QVERIFY(!list.rowWidget(0));
        // The band is 3560 px, or 71.2 rows of 50 px, so 72 is the bound with the started row
        // counted in.
        QVERIFY(list.aliveRowCount() <= 72);

        // Before the scroll the lower edge of row 4980 is 20 × 50 px under that of row 5000, at
        // 500 - 1000 = -500 px. It has to reach 10 px, so the content moves by 510 px and about
        // ten rows enter the band at its lower end.
        const int before = built;
        QVERIFY(QCoro::waitFor(
                    [](VopaIndexedListView* l) -> QCoro::Task<bool> {
                        // The list comes in as a parameter and not as a capture. Parameters are
                        // copied into the coroutine's frame, while captures live in the lambda
                        // object and end with it.
                        co_await l->scrollTo(4980, 0.01, 120);
                        co_return true;
                    }(&list)));
        QVERIFY(built > before);
        pos = list.visiblePositions();
        const auto to = std::find_if(pos.begin(), pos.end(), [](const auto& p) { return p.index == 4980; });
        QVERIFY(to != pos.end());
        QCOMPARE(to->leading, 0.01);

        // The top end: the oldest row never comes down past the viewport's top.
        list.jumpTo(9999, 0.9);
        // Row 9999 at 0.9 would end at 0.95 and leave 50 px empty above the oldest row. The list
        // moves on until the row's upper edge is at 1.0.
        pos = list.visiblePositions();
        QCOMPARE(pos.last().index, 9999);
        QCOMPARE(pos.last().trailing, 1.0);
        // A short list rests at the bottom.
        list.setItemCount(3);
        list.jumpTo(2, 0.5);
        // Three rows are 150 px in a 1000 px viewport, so nothing can scroll. The request for 0.5
        // is overruled and row 0 stays on the bottom edge.
        pos = list.visiblePositions();
        QCOMPARE(pos.size(), 3);
        QCOMPARE(pos.first().leading, 0.0);
    }

    // Rows out of the band are out of sight and out of reach: a visible row that is not at its place
    // lies wholly outside the viewport, and none that Tab could stop in stays visible out of the band.
    void rowsOutOfTheBandStayOutOfReach() {
        VopaIndexedListView list;
        list.resize(400, 600);
        // Rows of 50 px, every fifth one a button.
        struct Plain : QWidget {
            using QWidget::QWidget;
            // Every row has to be exactly 50 px high, since the test works out the place of any
            // row from the place of a single one.
            QSize sizeHint() const override { return {100, 50}; }
        };
        struct Button : QPushButton {
            using QPushButton::QPushButton;
            QSize sizeHint() const override { return {100, 50}; }
        };
        // Rows 0, 5, 10 and so on are buttons, which can take the keyboard focus, and the rest are
        // bare widgets that cannot. The two kinds are held to different rules further down.
        list.setBuilder([&](int index, QWidget* parent) -> QWidget* {
            if (index % 5 == 0)
                return new Button(QStringLiteral("재전송"), parent);
            return new Plain(parent);
        });
        int refilled = 0;
        // The first callback keeps buttons out of recycling. The second answers false for an index
        // that needs a button, because a plain widget cannot become one, and the list then has to
        // build that row.
        list.setRecycling([](QWidget* row) { return !qobject_cast<QPushButton*>(row); },
                          [&](QWidget*, int index) {
                              // The remainder is compared first and the result added as 0 or 1, so
                              // only accepted refills are counted.
                              refilled += index % 5 != 0;
                              return index % 5 != 0;
                          });
        list.setItemCount(2000);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        int hiddenButtons = 0;
        for (int step = 0; step < 12; ++step) {
            // A whole page at a time, so that every row in view is replaced. Twelve steps of at
            // most 600 px cover 144 of the 2000 rows, which keeps the test away from the end of
            // the list.
            list.scrollByPixels(list.viewport()->height());
            QCoreApplication::sendPostedEvents();
            // Rows released with deleteLater go only when this event type is asked for by name,
            // because the loop does not return to the event loop. Without it, dead rows would
            // still be found among the viewport's children.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Every row is 50 px: the first row in view gives every row's place.
            const VopaIndexedListView::Position ref = list.visiblePositions().first();
            const int vh = list.viewport()->height();
            // The lower edge of the reference row in viewport pixels, counted from the top. With a
            // height of 600 and leading 0 it is 600, and the row two indexes further up has its
            // lower edge at 600 - 2 × 50 = 500.
            const double refBottom = vh - ref.leading * vh;
            // Maps live widgets back to their index. A window of 200 rows on each side is far
            // wider than the band, so a visible child that is absent from the map is one the list
            // does not count as a row at present.
            QHash<const QWidget*, int> indexOf;
            for (int i = std::max(0, ref.index - 200); i < std::min(2000, ref.index + 200); ++i)
                if (QWidget* w = list.rowWidget(i))
                    indexOf.insert(w, i);
            // Direct children only: the rows themselves are wanted, not the widgets inside them.
            for (QWidget* row : list.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                const bool button = qobject_cast<QPushButton*>(row);
                // A hidden row can be neither seen nor reached with Tab, so its place does not
                // matter. Hidden buttons are counted to prove that the case occurred.
                if (row->isHidden()) {
                    hiddenButtons += button;
                    continue;
                }
                const auto at = indexOf.constFind(row);
                // QRect::bottom() is the last pixel inside the rectangle, so 1 is added to get the
                // edge. Less than one pixel of difference is allowed for rounding.
                const bool placed = at != indexOf.constEnd() &&
                                    qAbs(row->geometry().bottom() + 1 - (refBottom - (*at - ref.index) * 50.0)) < 1;
                if (placed)
                    continue;
                // From here on the row is visible but not where its index puts it. That is allowed
                // for as long as no pixel of it falls inside the viewport.
                QVERIFY(!row->geometry().intersects(list.viewport()->rect()));
                if (!button)
                    continue;
                // A button row away from its place still belongs to the band (a row's slack at its ends).
                QVERIFY(at != indexOf.constEnd());
                const double bottom = refBottom - (*at - ref.index) * 50.0;
                QVERIFY(bottom > -list.cacheExtent() - 100 && bottom - 50 < vh + list.cacheExtent() + 100);
            }
        }
        // Guards against an empty pass: at least one button must have been hidden and one plain
        // row refilled, or the loop has not met the cases it is there for.
        QVERIFY(hiddenButtons > 0);
        QVERIFY(refilled > 0);
    }

    // ---- the builder's rules

    void timeLabels_data() {
        // Each data row lists messages from the newest to the oldest with the label and the
        // same-user flag expected for each index. The label "pass" means that the row shows no
        // time of its own. 01:05 UTC is 오전 10:05 in Korea.
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<bool>>("same");
        // Newest first. Korea time is UTC + 9.
        QTest::newRow("one minute x3") << QStringList{"2003", "2003", "2003"}
                                       << QStringList{"2026-12-10 01:05:40Z", "2026-12-10 01:05:20Z", "2026-12-10 01:05:00Z"}
                                       << QStringList{"오전 10:05", "pass", "오전 10:05"} << QList<bool>{false, true, false};
        // The second message is at 11:05 in Korea and is expected as "pass", although its older
        // neighbour is at 10:05. The third keeps its label, since its neighbour is at 9:00. The
        // data therefore pins the result for times an hour apart with equal minutes.
        QTest::newRow("10:05 and 11:05") << QStringList{"2003", "2003", "2003", "2003"}
                                         << QStringList{"2026-12-10 03:00:00Z", "2026-12-10 02:05:00Z",
                                                        "2026-12-10 01:05:00Z", "2026-12-10 00:00:00Z"}
                                         << QStringList{"오후 12:00", "pass", "오전 10:05", "오전 9:00"}
                                         << QList<bool>{false, true, true, false};
        // Neither of two messages has a neighbour on both sides, so both keep their label and
        // neither counts as a continuation, even though sender and minute agree.
        QTest::newRow("two messages") << QStringList{"2003", "2003"}
                                      << QStringList{"2026-12-10 01:05:10Z", "2026-12-10 01:05:00Z"}
                                      << QStringList{"오전 10:05", "오전 10:05"} << QList<bool>{false, false};
        // The message of the viewer, 2001, stands between two of 2003. The change of sender ends
        // the run on both sides, so all three show the same minute.
        QTest::newRow("sides differ") << QStringList{"2003", "2001", "2003"}
                                      << QStringList{"2026-12-10 01:05:40Z", "2026-12-10 01:05:20Z", "2026-12-10 01:05:00Z"}
                                      << QStringList{"오전 10:05", "오전 10:05", "오전 10:05"}
                                      << QList<bool>{false, false, false};
    }
    void timeLabels() {
        QFETCH(QStringList, senders);
        QFETCH(QStringList, times);
        QFETCH(QStringList, labels);
        QFETCH(QList<bool>, same);
        ChatMessageList pool;
        // Codes count down from 100, which gives the pool the order the rules expect, with the
        // newest message first.
        for (int i = 0; i < senders.size(); ++i)
            pool << msg(QString::number(100 - i), senders[i], times[i]);
        for (int i = 0; i < pool.size(); ++i) {
            // The third argument is the viewer's user code, which lets the rule tell own messages
            // from those of others.
            QCOMPARE(vopaRowTimeText(pool, i, QStringLiteral("2001")), labels[i]);
            QCOMPARE(vopaIsSameUserMessage(pool, i), same[i]);
        }
        // The oldest row carries its date separator; a row whose older neighbour is the same day not.
        QVERIFY(!vopaOlderTime(pool, int(pool.size()) - 1));
    }

    void gifFlag_data() {
        // Ten seconds after sending the flag is on and after thirty it is off. The exact limit
        // between the two is not pinned here. The value -1 stands for a message without a time,
        // which must not play.
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<bool>("plays");
        QTest::newRow("10 s") << 10 << true;
        QTest::newRow("30 s") << 30 << false;
        QTest::newRow("no time") << -1 << false;
    }
    void gifFlag() {
        QFETCH(int, secondsAgo);
        QFETCH(bool, plays);
        // The present time is an argument of the rule, so a fixed moment makes the result
        // repeatable. With 30 seconds ago the message time becomes 01:00:00.
        const QDateTime now = QDateTime(QDate(2026, 12, 10), QTime(1, 0, 30), Qt::UTC);
        const QString utc = secondsAgo < 0 ? QString() : now.addSecs(-secondsAgo).toString(Qt::ISODate);
        QCOMPARE(vopaGifPlayTimeFlag(utc, now), plays);
    }

    // What the screen hands a row about times (its label, its older neighbour's time, its own) is
    // what the rules give for the pool, whatever order the rows are built in, and a message whose
    // time changes is read anew.
    void rowTimesFollowTheRules() {
        // Newest first, with the cases that matter side by side: two times in one minute,
        // neighbours on different days, equal minutes an hour apart and two identical times.
        const QStringList times = {QStringLiteral("2026-12-03 02:10:40Z"), QStringLiteral("2026-12-03 02:10:10Z"),
                                   QStringLiteral("2026-12-03 02:09:50Z"), QStringLiteral("2026-12-02 23:59:00Z"),
                                   QStringLiteral("2026-12-01 02:05:00Z"), QStringLiteral("2026-12-01 01:05:00Z"),
                                   QStringLiteral("2026-12-01 01:05:00Z")};
        seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"), {"2001", "2003"});
        // Runs backwards so that the oldest message is added first and gets the lowest code. After
        // loading, pool index i then matches times[i].
        for (int i = int(times.size()) - 1; i >= 0; --i)
            addMessage(QStringLiteral("4001"), i % 3 ? QStringLiteral("2003") : QStringLiteral("2001"), times[i],
                       QStringLiteral("시간 %1").arg(i));
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil(
            [&] { return completed(*s) && s->state()->messagePool().size() == times.size(); }));
        // A reference to the live pool and not a copy. The message changed further down is thus
        // the very object the screen reads.
        const ChatMessageList& pool = s->state()->messagePool();
        const int n = int(pool.size());
        // Compares what the screen hands out with the rule functions applied to the pool at this
        // moment. Should the screen keep prepared values, they must not differ from a fresh
        // calculation.
        const auto check = [&](int i) {
            const VopaChatBubbleInputs in = s->bubbleInputs(i);
            QCOMPARE(in.timeText, vopaRowTimeText(pool, i, QStringLiteral("2001")));
            const std::optional<QDateTime> older = vopaOlderTime(pool, i);
            QCOMPARE(in.olderTime.has_value(), older.has_value());
            if (older)
                QCOMPARE(*in.olderTime, *older);
            QVERIFY(in.messageTime);
            QCOMPARE(*in.messageTime, GetDateTimeFromString(pool[i]->utctime));
            // A separator belongs to the oldest row and to each row whose older neighbour falls on
            // another date.
            QCOMPARE(in.showsDateSeparator(), !older || in.messageTime->date() != older->date());
        };
        // Three orders of asking: from the newest, from the oldest, and from both ends inwards.
        // With seven messages the last one is 0, 6, 1, 5, 2, 4, 3, so rows are asked for before
        // and after either neighbour.
        QList<int> orders[3];
        for (int i = 0; i < n; ++i) {
            orders[0] << i;
            orders[1] << n - 1 - i;
            orders[2] << (i % 2 ? n - 1 - i / 2 : i / 2);
        }
        for (const QList<int>& order : orders)
            for (int i : order) {
                check(i);
                // A failed check inside the lambda leaves only the lambda. Without this test the
                // loop would run on and bury the first failure under others.
                if (QTest::currentTestFailed())
                    return;
            }
        // The older neighbour of row 1 moves to another day.
        pool[2]->utctime = QStringLiteral("2026-11-28 09:00:00Z");
        // No redraw is asked for after the change. Row 2 has a new time of its own and row 1 has a
        // new older neighbour, and both have to show it on the next request.
        for (int i : orders[1]) {
            check(i);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void headers_data() {
        // The room type and the private type together choose the header. The expected text is
        // split into its start and a part within, so the wording between them stays free.
        QTest::addColumn<QString>("roomtype");
        QTest::addColumn<QString>("priv");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("contains");
        QTest::addColumn<int>("picture");
        QTest::newRow("public") << "1" << "0" << "안녕하세요!! 김선생" << " 님, 이 방은 \"보파초등학교\" 에서 운영(배정 및 퇴장)" << 300;
        QTest::newRow("personal") << "2" << "0" << "안녕하세요!! 김선생" << " 님, “바른 말, 고운 말”을 사용해 주세요." << 300;
        QTest::newRow("one to one") << "2" << "3" << "안녕하세요!! 김선생" << "동참해 주시기를 부탁드립니다. 감사합니다." << 300;
        QTest::newRow("own room") << "2" << "1" << "김선생 님의 개인 방입니다." << "" << 200;
        // This header greets the user by the second name passed in, "teacher", where the others
        // use the first, "김선생". It is also the case with a closing line.
        QTest::newRow("support") << "2" << "2" << "안녕하세요!! teacher" << " 님. 이 방은 보파지기 방입니다." << 200;
    }
    void headers() {
        QFETCH(QString, roomtype);
        QFETCH(QString, priv);
        QFETCH(QString, starts);
        QFETCH(QString, contains);
        QFETCH(int, picture);
        // A bare room with just the two type fields set is enough, which shows that the texts
        // depend on nothing else in the room.
        RoomMain room;
        room.roomType = roomtype;
        room.privateType = priv;
        const VopaChatRoomHeaderTexts t =
            vopaChatRoomHeaderTexts(room, QStringLiteral("김선생"), QStringLiteral("teacher"), QStringLiteral("보파초등학교"));
        QVERIFY2(t.text.startsWith(starts), qPrintable(t.text));
        QVERIFY2(t.text.contains(contains), qPrintable(t.text));
        QCOMPARE(t.pictureSize, picture);
        QCOMPARE(t.closing, priv == QLatin1String("2") ? QStringLiteral("감사합니다.") : QString());
    }

    // ---- search

    void searchTable_data() {
        // The expected codes are listed with the oldest hit first, the reverse of the pool's
        // order. The blank after "kim" shows it: the result is 1 and then 3.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("hits");
        // Both words have to match, though not in the same place: "kim" is found in the sender's
        // name and "사진" in the message. Message 1 is also from Kim but lacks the second word.
        QTest::newRow("kim 사진") << "kim 사진" << QStringList{"3"};
        // Initial consonants find whole syllables: ㄱ and ㅅ begin the first two syllables of 감사합니다.
        QTest::newRow("initials") << "ㄱㅅ" << QStringList{"2"};
        QTest::newRow("hwp") << "hwp" << QStringList{"4"};
        QTest::newRow("case") << "HWP" << QStringList{"4"};
        // The same two syllables as 감사, spelled with separate conjoining letters. Text typed on
        // some systems arrives in this form and has to find the composed form.
        QTest::newRow("decomposed") << QString::fromUtf8("\u1100\u1161\u11B7\u1109\u1161") << QStringList{"2"};
        QTest::newRow("trailing blank") << "kim " << QStringList{"1", "3"};
        // This and the next three queries are special characters in a regular expression. They
        // have to be taken literally, and all of them occur in message 5.
        QTest::newRow("paren") << "(" << QStringList{"5"};
        QTest::newRow("bracket") << "[" << QStringList{"5"};
        QTest::newRow("backslash") << "\\" << QStringList{"5"};
        QTest::newRow("star") << "*" << QStringList{"5"};
        QTest::newRow("no hit") << "없는말" << QStringList{};
    }
    void searchTable() {
        QFETCH(QString, query);
        QFETCH(QStringList, hits);
        // Newest first.
        ChatMessageList pool{msg("5", "2003", "2026-12-10 05:00:00Z", "a(b[c\\d*e"),
                             msg("4", "2003", "2026-12-10 04:00:00Z", "자료"),
                             msg("3", "2099", "2026-12-10 03:00:00Z", "사진"),
                             msg("2", "2003", "2026-12-10 02:00:00Z", "감사합니다"),
                             msg("1", "2099", "2026-12-10 01:00:00Z", "안녕")};
        // The pool is newest first, so index 1 is message 4 and index 2 is message 3. The text of
        // message 4 does not hold "hwp", which is why its hit proves that searching_table is
        // looked through as well.
        pool[1]->searching_table = QStringLiteral("문서 plan.hwp");
        pool[2]->searching_table = QStringLiteral("사진 photo.jpg");
        // Names come from a callback, so the search can be tested without a user pool. User 2099
        // is Kim and everyone else is 박학생.
        const ChatMessageList found = vopaSearchChatMessages(pool, query, [](const ChatMessage& m) {
            return m.usercode == QLatin1String("2099") ? QStringLiteral("Kim") : QStringLiteral("박학생");
        });
        QStringList codes;
        for (const ChatMessagePtr& m : found)
            codes << m->code;
        QCOMPARE(codes, hits);
    }

    // The navigation row in the running screen: 3/3 at the newest hit, clamped steps, the jump,
    // a day without hits, and the date browser that marks nothing and resets on close.
    void searchNavigation() {
        seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"), {"2001", "2003", "2004"});
        // Forty messages, ten for each day from 1 to 4 December. The numbers 0, 14 and 28 carry
        // "소풍 안내", which puts one hit on each of the first three days and none on the fourth.
        for (int i = 0; i < 40; ++i)
            addMessage(QStringLiteral("4001"), i % 2 ? QStringLiteral("2003") : QStringLiteral("2004"),
                       QStringLiteral("2026-12-%1 01:00:00Z").arg(1 + i / 10, 2, 10, QLatin1Char('0')),
                       i % 14 == 0 ? QStringLiteral("소풍 안내 %1").arg(i) : QStringLiteral("메시지 %1").arg(i));
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && s->state()->messagePool().size() == 40; }));
        // Works as a switch: this call opens the search bar, and a later one closes it again
        // without clearing the hits.
        s->onSearchEvent();
        QVERIFY(s->searchField()->isVisible());
        {
            // The rows scroll under the search bar: it lays its own ground, the room colour at 80 %.
            QWidget* bar = s->findChild<QWidget*>(QStringLiteral("chatSearchBar"));
            // The bar is drawn without its children and without a window background onto a
            // transparent image, so the pixel read below holds what the bar itself paints.
            QImage ground(bar->size(), QImage::Format_ARGB32_Premultiplied);
            ground.fill(Qt::transparent);
            bar->render(&ground, QPoint(), QRegion(), QWidget::RenderFlags());
            const QColor gap = ground.pixelColor(4, bar->height() - 2);
            QCOMPARE(gap.alpha(), 255);
            const QColor room = s->_backgroundColor;
            // An opaque mix with 80 % room colour can differ from that colour by at most 0.2 × 255
            // = 51 in each channel. One more is allowed for rounding.
            QVERIFY2(std::abs(gap.red() - room.red()) <= 52 && std::abs(gap.green() - room.green()) <= 52 &&
                         std::abs(gap.blue() - room.blue()) <= 52,
                     qPrintable(gap.name() + QLatin1Char(' ') + room.name()));
        }
        // "안내 2" needs both parts, and of the numbers 0, 14 and 28 only the last contains a 2.
        s->searchField()->setText(QStringLiteral("안내 2"));
        QCOMPARE(int(s->_searchedMessages.size()), 1);
        // The hits' row stood in for the input bar and the bar it replaced is gone; without hits the
        // input bar is back, with the same message field and its text.
        s->inputBar()->messageInputField()->setPlainText(QStringLiteral("쓰던 글"));
        // Makes the pending deletion of the replaced bar happen now. If the message field still
        // belonged to that bar, the checks that follow would find it gone together with its text.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        s->searchField()->clear();
        QVERIFY(s->_searchedMessages.isEmpty());
        QVERIFY(s->inputBar()->messageInputField());
        QVERIFY(s->inputBar()->messageInputField()->isVisible());
        QCOMPARE(s->inputBar()->messageInputField()->toPlainText(), QStringLiteral("쓰던 글"));
        s->searchField()->setText(QStringLiteral("안내 2"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(int(s->_searchedMessages.size()), 1);
        s->searchField()->setText(QStringLiteral("소풍 "));
        QCOMPARE(int(s->_searchedMessages.size()), 3);
        s->searchField()->setText(QStringLiteral("소풍"));
        QCOMPARE(int(s->_searchedMessages.size()), 3);
        // Hits run from the oldest to the newest, and the search starts at the newest. Index 2 of
        // three hits is therefore shown as 3/3.
        QCOMPARE(s->_searchIndex, 2);
        // Looks the counter up on every call, so the test does not hold on to a button of a row
        // that has been rebuilt in the meantime.
        const auto counter = [&] { return s->findChild<QPushButton*>(QStringLiteral("searchCounter"))->text(); };
        QCOMPARE(counter(), QStringLiteral("3/3"));
        QVERIFY(s->findChild<QWidget*>(QStringLiteral("messageInputWidgetKey"))->property("searchNavigation").toBool());
        s->searchStep(-1);
        s->searchStep(-1);
        QCOMPARE(counter(), QStringLiteral("1/3"));
        // Already at the oldest hit: a further step stays at 1/3 and does not wrap round to 3/3.
        s->searchStep(-1);
        QCOMPARE(counter(), QStringLiteral("1/3"));
        // The list stands at the selected hit.
        const QString first = s->_searchedMessages.first()->code;
        const auto pos = s->listView()->visiblePositions();
        // The index among the hits is not the index of the row. The oldest hit is message 0, which
        // sits at the far end of the newest-first pool, at index 39.
        const int firstIndex = int(std::find_if(s->state()->messagePool().begin(), s->state()->messagePool().end(),
                                                [&](const ChatMessagePtr& m) { return m->code == first; }) -
                                   s->state()->messagePool().begin());
        QVERIFY(std::any_of(pos.begin(), pos.end(), [&](const auto& p) { return p.index == firstIndex; }));
        // A day without hits changes nothing; a day with one selects it.
        QCoro::waitFor(s->_updateDate(QDateTime(QDate(2026, 12, 4), QTime(0, 0), Qt::UTC)));
        QCOMPARE(counter(), QStringLiteral("1/3"));
        // The day is taken from the hit by the search's own function, so the test uses the same
        // notion of a day as the screen. The second hit is message 14.
        const QDate secondDay = vopaSearchDayOf(*s->_searchedMessages[1]);
        QCoro::waitFor(s->_updateDate(QDateTime(secondDay, QTime(0, 0), Qt::UTC)));
        QCOMPARE(counter(), QStringLiteral("2/3"));
        // Hits are tinted; closing with the bar's control keeps them and the navigation row.
        QVERIFY(s->bubbleInputs(firstIndex).isSearchedItem);
        // Leaves search mode but keeps the hits, so the counter must still be there. closeSearch,
        // used below, is the call that clears them.
        s->onSearchEvent();
        QVERIFY(!s->_isSearchMode);
        QVERIFY(s->findChild<QPushButton*>(QStringLiteral("searchCounter")));
        vopa_test::saveGrab(s.get(), QStringLiteral("search_hits_1280"));

        // The date browser: every message, nothing marked while it is open, all reset on close.
        s->onSearchEvent();
        s->closeSearch();
        QVERIFY(s->_searchedMessages.isEmpty());
        // Both variables start with values that fail the checks below, so the test cannot pass if
        // the sheet is never presented.
        bool markedWhileOpen = true;
        int shownWhileOpen = 0;
        // Replaces the presenter from init for the rest of this test. What it observes is the
        // state while openDateBrowser is waiting for the sheet, before the reset on closing.
        setVopaBottomSheetPresenter([&](QPointer<QWidget>, QWidget* content) -> QCoro::Task<void> {
            sheets << content;
            markedWhileOpen = s->bubbleInputs(0).isSearchedItem;
            shownWhileOpen = int(s->_searchedMessages.size());
            // Other contents pass through untouched. For the calendar a day is picked, as a user
            // would do before the sheet closes.
            auto* cal = qobject_cast<TableEventsCalendar*>(content);
            if (cal)
                co_await s->_updateDate(QDateTime(QDate(2026, 12, 2), QTime(0, 0), Qt::UTC));
            co_return;
        });
        QCoro::waitFor(s->openDateBrowser());
        QVERIFY(!markedWhileOpen);
        // In the date browser all forty messages count as hits, so that any day can be jumped to.
        // That is why they must not be tinted as search results.
        QCOMPARE(shownWhileOpen, 40);
        // -1 means that no hit is selected. The highlight flag has to be back on as well, or the
        // next ordinary search would mark nothing.
        QCOMPARE(s->_searchIndex, -1);
        QVERIFY(s->_searchedMessages.isEmpty());
        QVERIFY(s->_searchEventsByDay.isEmpty());
        QVERIFY(s->_highlightSearchHits);
        QVERIFY(!s->findChild<QPushButton*>(QStringLiteral("searchCounter")));
    }

    // ---- the bar and the colours

    void titleAndControls_data() {
        // Each row gives a kind of room and what its bar shows. The member count appears for
        // public rooms and for open personal rooms, and the invite control for the latter alone.
        QTest::addColumn<QString>("roomtype");
        QTest::addColumn<QString>("priv");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("groupcode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("memberCount");
        QTest::addColumn<bool>("invite");
        QTest::newRow("public") << "1" << "0" << "3학년 2반" << QStringList{"2001", "2003", "2004", "2005"} << "1001"
                                << "3학년 2반" << true << false;
        QTest::newRow("personal of 3") << "2" << "0" << "셋이서" << QStringList{"2001", "2003", "2004"} << "1001"
                                       << "셋이서" << true << true;
        // Without a name the title is made from the members. It begins with 2002, so the viewer
        // 2001 is left out although that code comes first in the list.
        QTest::newRow("personal of 5") << "2" << "0" << "" << QStringList{"2001", "2002", "2003", "2004", "2005"}
                                       << "1001" << "이교감 교무실 교감" << true << true;
        QTest::newRow("own room, group 0") << "2" << "1" << "" << QStringList{"2001"} << "0" << "(본인)김선생" << false
                                           << false;
        QTest::newRow("support") << "2" << "2" << "보파지기" << QStringList{"2001", "1"} << "1001" << "보파지기" << false
                                 << false;
        // An unnamed one-to-one room is titled with the other person's name. A given name wins
        // over it, as the next row shows.
        QTest::newRow("1:1 without a name") << "2" << "3" << "" << QStringList{"2001", "2005"} << "1001" << "박보호자"
                                            << false << false;
        QTest::newRow("1:1 with a name") << "2" << "3" << "상담" << QStringList{"2001", "2005"} << "1001" << "상담"
                                         << false << false;
        // Nobody but the viewer is left, so there is no name to take and a fixed text stands in.
        QTest::newRow("1:1 alone") << "2" << "3" << "" << QStringList{"2001"} << "1001" << "대화 상대가 없습니다."
                                   << false << false;
    }
    void titleAndControls() {
        QFETCH(QString, roomtype);
        QFETCH(QString, priv);
        QFETCH(QString, name);
        QFETCH(QStringList, members);
        QFETCH(QString, groupcode);
        QFETCH(QString, title);
        QFETCH(bool, memberCount);
        QFETCH(bool, invite);
        seedRoom(QStringLiteral("4100"), roomtype, priv, members, name, groupcode);
        auto s = open(QStringLiteral("4100"));
        VopaNavigationBar* bar = s->navigationBar();
        QVERIFY(bar);
        // Compares the beginning only, since a title made from several members goes on after the
        // first name.
        QVERIFY2(bar->title().startsWith(title), qPrintable(bar->title()));
        QCOMPARE(bool(bar->findChild<QWidget*>(QStringLiteral("navMemberCount"))), memberCount);
        QCOMPARE(bool(bar->findChild<QWidget*>(QStringLiteral("navInvite"))), invite);
        QVERIFY(!bar->findChild<QWidget*>(QStringLiteral("navSchedule")));
        // Search and settings are there for every kind of room, while the schedule control is not
        // expected in any of them.
        QVERIFY(bar->findChild<QWidget*>(QStringLiteral("navSearch")));
        QVERIFY(bar->findChild<QWidget*>(QStringLiteral("navSetting")));
        // Named after the data row with blanks turned into underscores, so each kind of room gets
        // a picture of its own.
        vopa_test::saveGrab(s.get(), QStringLiteral("room_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    }

    void colours_data() {
        // The value -1 means that nothing is stored. It gives the same pair of colours as a stored
        // 0, so preset 0 is also the default.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QRgb>("page");
        QTest::addColumn<QRgb>("input");
        QTest::newRow("3") << 3 << QRgb(0xFFCCCDD0) << QRgb(0xFFE4E5E7);
        QTest::newRow("-1") << -1 << QRgb(0xFFC9D8EA) << QRgb(0xFFFCFCFE);
        QTest::newRow("0") << 0 << QRgb(0xFFC9D8EA) << QRgb(0xFFFCFCFE);
    }
    void colours() {
        QFETCH(int, stored);
        QFETCH(QRgb, page);
        QFETCH(QRgb, input);
        seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"), {"2001", "2003"});
        // The central state's reset keeps one store for the whole run.
        removeVopaPreferRecord(QStringLiteral("ROOM_BG_COLOR_SELECTION"), QStringLiteral("1001"), QStringLiteral("4001"));
        // The choice is written before the room opens, because the room is expected to have the
        // right colour from its first picture on.
        if (stored >= 0)
            setVopaPreferInt(QStringLiteral("1001"), QStringLiteral("4001"), stored);
        auto s = open(QStringLiteral("4001"));
        QCOMPARE(s->_backgroundColor.rgba(), page);
        QCOMPARE(s->inputAreaColor().rgba(), input);
        const QImage shot = s->grab().toImage();
        // A few pixels from the left edge, where no bubble covers the ground: once halfway down
        // the page and once just above the lower edge, inside the input area.
        QCOMPARE(shot.pixelColor(3, 400).rgba(), page);
        QCOMPARE(shot.pixelColor(3, s->height() - 3).rgba(), input);
        // The settings page sets the preset through the chat-room key while it covers the room, and
        // stores the choice after.
        VopaChatInterfaceState* key = c().chatInterfaceKey.currentState();
        QVERIFY(key);
        // Hidden like a room under the settings page. The new colour has to be taken in this state
        // and has to be on the screen once the room is shown again.
        s->hide();
        key->setBackgroundColorIndex(5);
        key->updateBgColor();
        setVopaPreferInt(QStringLiteral("1001"), QStringLiteral("4001"), 5);
        QCOMPARE(s->_backgroundColor.rgba(), QRgb(0xFFF3DDCD));
        s->show();
        QTRY_COMPARE(s->grab().toImage().pixelColor(3, 400).rgba(), QRgb(0xFFF3DDCD));
    }

    // The ordering guard sorts only when the stored mark is a number ahead of the newest code.
    void orderingGuard_data() {
        // The pool starts as 20, 30, 10. Mark 999999999 is ahead of 30 and leads to sorting. "abc"
        // is no number and 15 is behind, and in both cases the order stays as it was.
        QTest::addColumn<QString>("lastread");
        QTest::addColumn<QString>("order");
        QTest::newRow("ahead") << "999999999" << "30,20,10";
        QTest::newRow("not a number") << "abc" << "20,30,10";
        QTest::newRow("behind") << "15" << "20,30,10";
    }
    void orderingGuard() {
        QFETCH(QString, lastread);
        QFETCH(QString, order);
        RoomMainPtr r = seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"), {"2001", "2003"});
        auto s = open(QStringLiteral("4001"));
        r->lastRead = lastread;
        // The pool is replaced directly, so the order being tested is exactly this one. All three
        // times are equal, which leaves the code as the only thing that can decide.
        ChatMessageList& pool = s->state()->mutableMessagePool();
        pool = {msg("20", "2003", "2026-12-10 01:00:00Z"), msg("30", "2003", "2026-12-10 01:00:00Z"),
                msg("10", "2003", "2026-12-10 01:00:00Z")};
        s->redraw();
        QStringList codes;
        for (const ChatMessagePtr& m : s->state()->messagePool())
            codes << m->code;
        QCOMPARE(codes.join(','), order);
    }

    // The room's notices that come together redraw it once, on the next turn of the event loop.
    // Meanwhile the pool is already in order, and a row asked for is that of the pool as it is now.
    void noticesTakenTogether() {
        RoomMainPtr r = seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"), {"2001", "2003"});
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s); }));
        const auto codes = [&] {
            QStringList out;
            for (const ChatMessagePtr& m : s->state()->messagePool())
                out << m->code;
            return out.join(',');
        };
        // Delivers only the calls queued for the screen and nothing else, so the test decides when
        // the "next turn" happens.
        const auto takeScheduled = [&] { QCoreApplication::sendPostedEvents(s.get(), QEvent::MetaCall); };
        // Takes whatever opening the room has left in the queue, before the counter is connected.
        takeScheduled();
        int redraws = 0;
        connect(s.get(), &VopaChatInterface::redrawn, s.get(), [&] { ++redraws; });

        // The mark equals the newest code. The times run against the codes, with code 10 being the
        // latest, so the expected 30, 20, 10 shows that the sort goes by code.
        r->lastRead = QStringLiteral("30");
        s->state()->mutableMessagePool() = {msg("20", "2003", "2026-12-10 01:00:00Z"),
                                            msg("30", "2003", "2026-12-10 01:01:00Z"),
                                            msg("10", "2003", "2026-12-10 01:02:00Z")};
        // Three notices in one turn. The pool has to be in order right after them, while the
        // redraw waits and then happens once for all three.
        for (int i = 0; i < 3; ++i)
            s->state()->refresh();
        QCOMPARE(codes(), QStringLiteral("30,20,10"));
        QCOMPARE(redraws, 0);
        takeScheduled();
        QCOMPARE(redraws, 1);
        // Three messages and the header, which is the last item of the list.
        QCOMPARE(s->listView()->itemCount(), 4);
        takeScheduled();
        QCOMPARE(redraws, 1);

        s->state()->mutableMessagePool().prepend(msg("40", "2001", "2026-12-10 01:03:00Z"));
        s->state()->refresh();
        // Asking for a row with a redraw still pending makes the screen redraw at once, or the new
        // message would have no row yet. The queued call then finds its work done, and the count
        // stays at 2.
        QWidget* row = s->rowOfMessage(QStringLiteral("40"));
        QVERIFY(row);
        QCOMPARE(redraws, 2);
        QCOMPARE(s->listView()->itemCount(), 5);
        // A row may carry the message's name itself or wrap a widget that does, depending on what
        // built it.
        QVERIFY(row->objectName() == QLatin1String("msgCode:40") ||
                row->findChild<QWidget*>(QStringLiteral("msgCode:40")));
        takeScheduled();
        QCOMPARE(redraws, 2);
    }

    // ---- inviting at the loopback server

    void invite_data() {
        // "text" is the announcement expected in the room, empty if there is none, and "added"
        // holds the people who end up as members. User 2999 is not in the pool and is passed over.
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("one") << QStringList{"2005"} << true << "김선생 국어 님이 박보호자 님을 초대했습니다."
                             << QStringList{"2005"};
        QTest::newRow("three, one unknown")
            << QStringList{"2002", "2999", "2004", "2005"} << true
            << "김선생 국어 님이 친구 3명을 초대했습니다.\n\n이교감 교무실 교감 최학생 3-2-12 박보호자 " << QStringList{"2002", "2004", "2005"};
        QTest::newRow("nobody found") << QStringList{"2999"} << true << "" << QStringList{};
        QTest::newRow("refused") << QStringList{"2005"} << false << "" << QStringList{};
    }
    void invite() {
        QFETCH(QStringList, chosen);
        QFETCH(bool, member);
        QFETCH(QString, text);
        QFETCH(QStringList, added);
        // For the refused case the viewer 2001 is not a member of the room, and the server turns
        // the request down.
        const QStringList start = member ? QStringList{"2001", "2003"} : QStringList{"2003", "2004"};
        RoomMainPtr r = seedRoom(QStringLiteral("4200"), QStringLiteral("2"), QStringLiteral("0"), start, "모둠");
        auto s = open(QStringLiteral("4200"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s); }));
        // Lets signals from opening the room arrive first, so they are not counted as a result of
        // the invitation.
        QTest::qWait(200);
        const int tasksBefore = roomUpdates();
        QCoro::waitFor(s->onInvitePersons(chosen));
        const auto posts = fx->server.api().requestsTo("/updateuserroominformation");
        // The announcement goes out through the room's own send, as a message the server keeps.
        const auto announced = [&] {
            QStringList texts;
            for (const Json& m : fx->server.store().table("messages"))
                if (m.value("roomcode", std::string()) == "4200")
                    texts << QString::fromStdString(m.value("message", std::string()));
            return texts;
        };
        if (text.isEmpty()) {
            // That nothing is sent cannot be waited for as a condition, so a fixed time has to
            // pass before the room is checked for being empty.
            QTest::qWait(300);
            QCOMPARE(announced(), QStringList{});
        } else {
            QVERIFY(vopa_test::waitUntil([&] { return !announced().isEmpty(); }));
            // Compared with the trimmed text, since the list of names ends in a blank that the
            // stored message does not have.
            QCOMPARE(announced(), QStringList{text.trimmed()});
            // The announcement uses the room's sender, and the input must not be left holding its
            // text.
            QCOMPARE(s->sender()->inputText(), QString());
        }
        // With nobody found there must be no request at all, not even one with an empty list.
        if (added.isEmpty() && member) {
            QCOMPARE(int(posts.size()), 0);
            QCOMPARE(r->memberCodes, start);
            return;
        }
        QCOMPARE(int(posts.size()), 1);
        const Json rows = posts.first().json;
        // One row for each person found, so 2999 does not get one. The refused attempt still sent
        // its single row.
        QCOMPARE(int(rows.size()), member ? int(added.size()) : 1);
        // Compared as text. ordered_json keeps the order in which keys were added, so the order of
        // the fields is checked as well.
        QCOMPARE(QString::fromStdString(rows[0].dump()),
                 QStringLiteral(R"({"editor":"2001","roomcode":"4200","groupcode":"1001","usercode":"%1","del_yn":"N","message":""})")
                     .arg(member ? added[0] : QStringLiteral("2005")));
        // Points into the server's table, so it shows the members as the server holds them after
        // the request, next to the room object of the app.
        Json* stored = nullptr;
        for (Json& room : fx->server.store().table("rooms"))
            if (room.value("roomcode", std::string()) == "4200")
                stored = &room;
        QVERIFY(stored);
        QStringList serverMembers;
        for (const Json& m : (*stored)["membercodes"])
            serverMembers << QString::fromStdString(m.get<std::string>());
        if (member) {
            QCOMPARE(r->memberCodes, start + added);
            QCOMPARE(serverMembers, start + added);
            // Exactly one room update goes out, however many people were added.
            QVERIFY(vopa_test::waitUntil([&] { return roomUpdates() == tasksBefore + 1; }));
            QVERIFY(dialogs.shown.isEmpty());
        } else {
            // Refused: the members stay, an error shows, nobody is told.
            QCOMPARE(r->memberCodes, start);
            QCOMPARE(serverMembers, start);
            QCOMPARE(dialogs.shown.size(), 1);
            // Time for a wrongly sent update to arrive before the count is compared.
            QTest::qWait(100);
            QCOMPARE(roomUpdates(), tasksBefore);
        }
    }

    // ---- rows, regions and the screenshots a person looks at

    void regionsAndRows() {
        RoomMainPtr r = seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"),
                                 {"2001", "2003", "2004", "2005"}, "3학년 2반 공지방");
        const QStringList senders{"2003", "2003", "2004", "2001", "2005", "2001", "2003"};
        // Thirty messages from four people, some of them several lines long, so the pictures show
        // both sides, runs of one sender and wrapped text.
        for (int i = 0; i < 30; ++i)
            addMessage(QStringLiteral("4001"), senders[i % senders.size()],
                       QStringLiteral("2026-12-%1 0%2:%3:00Z").arg(10 + i / 12).arg(i % 10).arg(i % 3 * 20, 2, 10, QLatin1Char('0')),
                       i % 5 == 0 ? QStringLiteral("내일 현장체험학습 준비물은 도시락, 물, 모자입니다. 늦지 않게 8시 30분까지 "
                                                   "교문 앞에 모여 주세요.")
                                  : QStringLiteral("네, 알겠습니다 %1").arg(i));
        // The message added last becomes row 0. It is marked as failed and given to the viewer,
        // since the resend control belongs to an own message.
        c().chatMessages.last()->isFailed = true;
        c().chatMessages.last()->usercode = QStringLiteral("2001");
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && s->state()->messagePool().size() == 30; }));
        QTest::qWait(50);
        // Row 0 is the failed own message with its controls; the header is the far item.
        auto* retry = s->listView()->rowWidget(0)->findChild<QPushButton*>(QStringLiteral("bubbleRetry"));
        QVERIFY(retry);
        QCOMPARE(retry->text(), QStringLiteral(" 재전송 "));
        // Thirty messages and the header above the oldest one.
        QCOMPARE(s->listView()->itemCount(), 31);
        vopa_test::saveGrab(s.get(), QStringLiteral("room_public_1280"));

        // The reply strip, the emoji panel and the prompt button.
        s->onReplyFunction(s->state()->messagePool().value(3));
        QVERIFY(s->findChild<QWidget*>(QStringLiteral("messageReplyInputWidgetKey")));
        // The two modes are set directly and need a redraw to take effect. That puts the reply
        // strip, the panel and the prompt button on the screen together for one picture.
        s->_isEmojiPanelOpen = true;
        s->_isPromptMode = true;
        s->redraw();
        auto* panel = s->findChild<QLabel*>(QStringLiteral("chatEmojiPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->text(), QStringLiteral("준비 중인 서비스입니다."));
        QCOMPARE(panel->height(), 336);
        QVERIFY(s->findChild<QWidget*>(QStringLiteral("chatPromptButton"))->isVisible());
        vopa_test::saveGrab(s.get(), QStringLiteral("room_reply_emoji_prompt_1280"));
        {
            // The prompt button writes the command's start and leaves the caret after it.
            auto* prompt = s->findChild<QWidget*>(QStringLiteral("chatPromptButton"));
            QTest::mouseClick(prompt, Qt::LeftButton, {}, prompt->rect().center());
            QPlainTextEdit* field = s->inputBar()->messageInputField();
            QCOMPARE(field->toPlainText(), QStringLiteral("@prompt:"));
            // "@prompt:" is eight characters long, so position 8 is the end and typing goes on
            // right after the colon.
            QCOMPARE(field->textCursor().position(), 8);
            QVERIFY(!s->_isPromptMode);
            field->clear();
        }
        // Back to the plain bar, so that the toggle is tested without the reply strip or the
        // panel.
        s->_isEmojiPanelOpen = false;
        s->_isPromptMode = false;
        s->_isReplyMode = false;
        s->redraw();
        // The plain bar stays from redraw to redraw; its toggle follows the panel.
        const auto toggle = [&] {
            // The button names what a press would bring: "emoji" while the panel is closed and
            // "keyboard" while it is open. It is looked up anew each time, so the check does not
            // depend on an old pointer.
            return s->findChild<QWidget*>(QStringLiteral("messageInputWidgetKey"))
                ->findChild<QToolButton*>(QStringLiteral("chatEmojiToggle"))
                ->accessibleName();
        };
        QCOMPARE(toggle(), QStringLiteral("emoji"));
        s->inputBar()->onEmojiToggle();
        QVERIFY(s->_isEmojiPanelOpen);
        QCOMPARE(toggle(), QStringLiteral("keyboard"));
        s->_isEmojiPanelOpen = false;
        s->redraw();
        QCOMPARE(toggle(), QStringLiteral("emoji"));

        // Scrolled away: the scroll-to-bottom button shows and brings row 0 back.
        s->listView()->jumpTo(25, 0.5);
        // The state learns its position from the list's reports, so the test waits for it before
        // it looks for the button.
        QVERIFY(vopa_test::waitUntil([&] { return !s->state()->isAtBottom(); }));
        QVERIFY(vopa_test::waitUntil(
            [&] { return s->findChild<QToolButton*>(QStringLiteral("chatScrollToBottom"))->isVisible(); }));
        vopa_test::saveGrab(s.get(), QStringLiteral("room_scrolled_1280"));
        s->_scrollToBottom();
        QVERIFY(vopa_test::waitUntil([&] { return s->state()->isAtBottom(); }));

        // A narrow window.
        s->resize(480, 800);
        s->redraw();
        QTest::qWait(20);
        vopa_test::saveGrab(s.get(), QStringLiteral("room_public_480"));
        // The full text of a message from someone the pool does not know: the view gets a copy of the
        // placeholder named after the message, and the shared placeholder keeps its name.
        ChatMessagePtr stranger = s->state()->messagePool().value(2);
        stranger->usercode = QStringLiteral("2999");
        stranger->username = QStringLiteral("전학 간 학생");
        // Read before the full text is opened, so that the shared entry can be compared with
        // itself afterwards. Writing the name into it would rename every unknown sender.
        const UserPtr shared = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2999"), true);
        const QString sharedName = shared ? shared->userName : QString();
        s->bubbleInputs(2).onFullText();
        // The content reaches the presenter, which stores it in sheets, and the test looks at the
        // last one.
        QVERIFY(vopa_test::waitUntil([&] { return !sheets.isEmpty(); }));
        auto* bar = sheets.last()->findChild<VopaNavigationBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->title(), QStringLiteral("전학 간 학생"));
        QCOMPARE(sheets.last()->findChild<QLabel*>(QStringLiteral("fullTextBody"))->text(), stranger->message);
        const UserPtr after = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2999"), true);
        QCOMPARE(after ? after->userName : QString(), sharedName);
        Q_UNUSED(r);
    }

    // The mouse wheel over any part of a message row scrolls the list, as over the bare list.
    void wheelOverRowsScrolls_data() {
        QTest::addColumn<bool>("messageBubbles");
        QTest::newRow("plain rows") << false;
        QTest::newRow("message bubbles") << true;
    }
    void wheelOverRowsScrolls() {
        QFETCH(bool, messageBubbles);
        if (messageBubbles)
            installVopaChatBubble();
        // The factory is shared by the process. The guard also runs when a check leaves the
        // function early, so later tests get plain rows again.
        const auto plainAgain = qScopeGuard([] { setVopaChatBubbleFactory({}); });
        seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"), {"2001", "2003"}, "공지 방");
        for (int i = 0; i < 40; ++i)
            addMessage(QStringLiteral("4001"), i % 2 ? QStringLiteral("2001") : QStringLiteral("2003"),
                       QStringLiteral("2026-12-10 0%1:%2:00Z").arg(i / 10).arg(i % 10 * 5, 2, 10, QLatin1Char('0')),
                       QStringLiteral("네, 알겠습니다 %1").arg(i));
        auto s = open(QStringLiteral("4001"));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && s->state()->messagePool().size() == 40; }));
        s->show();
        QTest::qWait(50);
        VopaIndexedListView* list = s->listView();
        // The middle and both lower corners: bubbles of others and of the viewer sit on different
        // sides, so the three spots meet different widgets.
        const QList<QPoint> spots{list->viewport()->rect().center(), QPoint(60, list->viewport()->height() - 40),
                                  QPoint(list->viewport()->width() - 60, list->viewport()->height() - 40)};
        for (const QPoint& spot : spots) {
            // Gives the deepest child under the spot, or null in a gap between rows, where the
            // viewport itself is the target.
            QWidget* target = list->viewport()->childAt(spot);
            if (!target)
                target = list->viewport();
            const QPoint local = target->mapFrom(list->viewport(), spot);
            // Taken before the wheel turns, because the row under the pointer may be reused or
            // deleted by the scroll.
            const QByteArray under = target->metaObject()->className();
            const QList<VopaIndexedListView::Position> before = list->visiblePositions();
            // Through the window system, as a real wheel: only those travel up from the row to the list.
            QWindow* window = s->window()->windowHandle();
            const QPoint inWindow = target->mapTo(s->window(), local);
            // One notch is 120 units, and positive means upwards. The list stands at its lower
            // end, so this is the direction in which it can move.
            QWindowSystemInterface::handleWheelEvent(window, inWindow, window->mapToGlobal(inWindow), QPoint(),
                                                     QPoint(0, 120));
            QCoreApplication::processEvents();
            QTRY_VERIFY2(list->visiblePositions() != before, (under + " at " + QByteArray::number(spot.x()) + "," + QByteArray::number(spot.y())).constData());
        }
    }

    // Rows let go while scrolling come back for other messages: each shows its own message exactly as
    // a row made for it, and acts on it; a row that was pressed is never given another message.
    void reusedRowsShowTheirMessage_data() {
        QTest::addColumn<bool>("withParts");
        QTest::newRow("bubbles alone") << false;
        QTest::newRow("with the reactions row and schedule chips") << true;
    }
    void reusedRowsShowTheirMessage() {
        QFETCH(bool, withParts);
        installVopaChatBubble();
        if (withParts) {
            installVopaBubbleMenu();
            installVopaBubbleSchedules();
        }
        // Taking out the factory alone is not enough: the recycler and the hooks would go on
        // treating the next test's rows as bubbles.
        const auto plainAgain = qScopeGuard([] {
            setVopaChatBubbleFactory({});
            setVopaChatBubbleRecycler({});
            vopaChatBubbleHooks() = {};
        });
        seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"), {"2001", "2003", "2004"}, "공지 방");
        const QStringList senders{"2003", "2003", "2004", "2001", "2001", "2003"};
        // Enough messages for several screens, with short and long texts mixed, so a reused row
        // often has to change its height as well as its text.
        for (int i = 0; i < 120; ++i)
            addMessage(QStringLiteral("4001"), senders[i % senders.size()],
                       QStringLiteral("2026-12-%1 0%2:%3:00Z").arg(10 + i / 30).arg(i / 3 % 10).arg(i % 3 * 20, 2, 10, QLatin1Char('0')),
                       i % 4 == 0 ? QStringLiteral("내일 현장체험학습 준비물은 도시락, 물, 모자입니다. 늦지 않게 %1시까지 "
                                                   "교문 앞에 모여 주세요.").arg(i)
                                  : QStringLiteral("네, 알겠습니다 %1").arg(i));
        auto s = open(QStringLiteral("4001"), QSize(480, 800));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && s->state()->messagePool().size() == 120; }));
        QTest::qWait(20);
        const ChatMessageList& pool = s->state()->messagePool();
        VopaIndexedListView* list = s->listView();
        const auto bubbleAt = [&](int index) { return qobject_cast<VopaChatBubble*>(list->rowWidget(index)); };

        // Pressed, a row keeps its message until it goes.
        const int pressedIndex = list->visiblePositions().last().index - 1;
        // A guarded pointer becomes null when the row is destroyed. The last row in view may be
        // cut off, so the one before it is pressed.
        QPointer<VopaChatBubble> pressed = bubbleAt(pressedIndex);
        QVERIFY(pressed);
        const QString pressedName = pressed->objectName();
        // The box is given in the bubble's coordinates, while the click goes to the message row
        // inside it. The row's top is therefore taken off the y value.
        const QRectF pressedBox = pressed->state().layout(pressed->width()).box;
        const double pressedTop = pressed->state().layout(pressed->width()).row.top();
        QTest::mouseClick(pressed->messageRow(), Qt::LeftButton, {}, (pressedBox.center() - QPointF(0, pressedTop)).toPoint());

        // A shown parent for the comparison rows, so they are laid out and painted under the same
        // conditions as rows in the list.
        QWidget holder;
        holder.resize(480, 800);
        holder.show();
        QHash<const QWidget*, QString> lastShown;
        // Rows that showed another message before the one they show now.
        QSet<const QWidget*> reused;
        // The bound is a safety stop. The loop normally ends when the header, the last item, comes
        // into view.
        for (int step = 0; step < 200; ++step) {
            const QList<VopaIndexedListView::Position> pos = list->visiblePositions();
            for (const VopaIndexedListView::Position& p : pos) {
                // The index equal to the pool's size is the header, which has no message and is
                // skipped.
                VopaChatBubble* b = p.index < pool.size() ? bubbleAt(p.index) : nullptr;
                if (!b)
                    continue;
                const ChatMessagePtr& m = pool[p.index];
                QCOMPARE(b->objectName(), QStringLiteral("msgCode:") + m->code);
                QCOMPARE(b->state().inputs().message, m);
                QVERIFY(b != pressed || b->objectName() == pressedName);
                // A widget counts as reused once it shows another message than the last time it
                // was seen.
                const auto was = lastShown.constFind(b);
                if (was != lastShown.constEnd() && *was != m->code)
                    reused.insert(b);
                lastShown[b] = m->code;
                // A new bubble is made from the same inputs and given the same size, and both are
                // compared pixel by pixel. Anything left over from the former message, such as a
                // reaction or a height, shows up as a difference.
                VopaChatBubble fresh(s->bubbleInputs(p.index), &holder);
                fresh.resize(b->size());
                fresh.show();
                QCOMPARE(b->grab().toImage(), fresh.grab().toImage());
            }
            if (pos.isEmpty() || pos.last().index >= list->itemCount() - 1)
                break;
            // Less than a full page, so neighbouring steps overlap and no row passes without being
            // checked.
            list->scrollByPixels(list->viewport()->height() * 0.6);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The pressed row was destroyed and not handed on to another message.
        QVERIFY(!pressed);
        QVERIFY(list->aliveRowCount() < 100);

        // Makes sure that the comparison above did meet reused rows and not just new ones.
        QVERIFY(reused.size() > 10);

        // A reused row in view replies to its own message.
        VopaChatBubble* again = nullptr;
        for (const VopaIndexedListView::Position& p : list->visiblePositions())
            if (VopaChatBubble* b = p.index < pool.size() ? bubbleAt(p.index) : nullptr; b && reused.contains(b))
                again = b;
        QVERIFY(again);
        const ChatMessagePtr target = again->state().inputs().message;
        const VopaChatBubbleLayout& l = again->state().layout(again->width());
        // A double click on the box starts a reply. The target has to be the message shown now,
        // which proves that the row's actions moved along with its contents.
        QTest::mouseDClick(again->messageRow(), Qt::LeftButton, {}, (l.box.center() - QPointF(0, l.row.top())).toPoint());
        QCOMPARE(s->_replyTarget, target);
    }

    // The room makes its rows anew on a redraw: a message menu opened before one still acts on its
    // message.
    void messageMenuOutlivesRedraw() {
        installVopaChatBubble();
        installVopaBubbleMenu();
        // The menu is shared like the hooks and is closed first, so an early exit does not leave
        // it open for the next test.
        const auto plainAgain = qScopeGuard([] {
            if (vopaContextMenu().isOpen())
                vopaContextMenu().close();
            setVopaChatBubbleFactory({});
            setVopaChatBubbleRecycler({});
            vopaChatBubbleHooks() = {};
        });
        seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"), {"2001", "2003"}, "공지 방");
        addMessage(QStringLiteral("4001"), QStringLiteral("2003"), QStringLiteral("2026-12-10 01:00:00Z"),
                   QStringLiteral("내일 8시 30분까지 교문 앞"));
        addMessage(QStringLiteral("4001"), QStringLiteral("2001"), QStringLiteral("2026-12-10 01:05:00Z"),
                   QStringLiteral("네, 알겠습니다"));
        auto s = open(QStringLiteral("4001"), QSize(480, 800));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && s->state()->messagePool().size() == 2; }));
        // The older of the two messages, from 2003. Row and pool share the index, so row 1 has to
        // show it.
        const ChatMessagePtr target = s->state()->messagePool().at(1);
        QPointer<VopaChatBubble> opened = qobject_cast<VopaChatBubble*>(s->listView()->rowWidget(1));
        QVERIFY(opened);
        QCOMPARE(opened->state().inputs().message, target);
        showPopupMenuInChatInterface(*opened, opened->mapToGlobal(QPoint(40, 20)));
        QTRY_VERIFY(vopaContextMenu().menu() && vopaContextMenu().menu()->isVisible());
        s->redraw();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The row that opened the menu must really be gone, or the rest would prove nothing about
        // a menu that outlives its row.
        QVERIFY(!opened);
        QWidget* reply = nullptr;
        // The entries are widgets inside actions, so the reply entry is found by its accessible
        // name and clicked directly.
        for (QAction* a : vopaContextMenu().menu()->actions())
            if (auto* w = qobject_cast<QWidgetAction*>(a); w && w->defaultWidget()->accessibleName() == QStringLiteral("답장하기"))
                reply = w->defaultWidget();
        QVERIFY(reply);
        QTest::mouseClick(reply, Qt::LeftButton);
        QTRY_COMPARE(s->_replyTarget, target);
        QVERIFY(s->_isReplyMode);
        QTRY_VERIFY(!vopaContextMenu().isOpen());
    }

    // The banner shows in portrait only, and turning the window over shows or hides it without any
    // other redraw.
    void noticeBannerFollowsOrientation() {
        seedRoom(QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("0"), {"2001", "2003"}, "공지 방");
        addMessage(QStringLiteral("4001"), QStringLiteral("2003"), QStringLiteral("2026-12-10 01:00:00Z"),
                   QStringLiteral("내일 8시 30분까지 교문 앞"));
        // The notice refers to its message by code. nextCode still holds the code from the
        // addMessage call above, so no other message may be added in between.
        fx->server.store().table("articles").push_back(
            {{"articlecode", "951"}, {"roomcode", "4001"}, {"usercode", "2003"},
             {"msgcode", QString::number(nextCode).toStdString()}, {"override", ""}, {"override_images", ""},
             {"override_files", ""}, {"override_links", ""}, {"state", "Y"},
             {"insertdate", "2026-12-10 01:00:00.000Z"}, {"modifydate", "2026-12-10 01:00:00.000Z"}});
        auto s = open(QStringLiteral("4001"), QSize(1280, 960));
        QVERIFY(vopa_test::waitUntil([&] { return completed(*s) && s->state()->noticeBanner(); }));
        QTRY_VERIFY(s->findChild<VopaNoticeArticleItem*>());
        // At 1280 × 960 the banner exists but is hidden, so it is visibility that follows the
        // orientation and not just creation.
        QVERIFY(!s->findChild<VopaNoticeArticleItem*>()->isVisible());
        s->resize(480, 800);
        QTRY_VERIFY(s->findChild<VopaNoticeArticleItem*>() && s->findChild<VopaNoticeArticleItem*>()->isVisible());
        vopa_test::saveGrab(s.get(), QStringLiteral("room_notice_banner_480"));
        // Opened, folded and unfolded again, the banner takes its own height under the bar, which
        // keeps its height.
        auto* banner = s->findChild<VopaNoticeArticleItem*>();
        auto* bar = s->findChild<QWidget*>(QStringLiteral("chatNavigationBar"));
        auto* column = s->findChild<QWidget*>(QStringLiteral("chatTopColumn"));
        QVERIFY(bar && column);
        const int barHeight = bar->height();
        // Holds when the bar has kept its height, the banner starts below it and the column ends
        // with the banner. bottom() is the last pixel inside, so a banner ending at pixel 99 needs
        // a column 100 px high.
        const auto followsBanner = [&] {
            return bar->height() == barHeight && banner->geometry().top() >= bar->geometry().bottom() &&
                   column->height() == banner->geometry().bottom() + 1;
        };
        QVERIFY(followsBanner());
        // The three taps go through the banner's states in order, and each one starts from where
        // the last one ended.
        for (const auto& tap : {&VopaNoticeArticleItem::tapExpand, &VopaNoticeArticleItem::tapFold,
                                &VopaNoticeArticleItem::tapFolded}) {
            const int before = banner->height();
            (banner->*tap)();
            // Waits for the new height first. Otherwise the layout check could pass on the old
            // layout, before the tap has had any effect.
            QTRY_VERIFY(banner->height() != before);
            QTRY_VERIFY2(followsBanner(), qPrintable(QStringLiteral("bar %1, banner %2-%3, column %4")
                                                         .arg(bar->height())
                                                         .arg(banner->geometry().top())
                                                         .arg(banner->geometry().bottom())
                                                         .arg(column->height())));
        }
        s->resize(1280, 960);
        QTRY_VERIFY(!s->findChild<VopaNoticeArticleItem*>()->isVisible());
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated .moc has to be included here, after
// the full definition of the class.
VOPA_TEST_MAIN(TestVopaChatInterfaceScreen)
#include "tst_view_vopa_chat_interface_screen.moc"
