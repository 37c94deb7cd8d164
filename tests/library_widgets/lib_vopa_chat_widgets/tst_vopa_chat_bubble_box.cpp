/*
 * Drives chat bubbles whose message refers to a box, and checks the card, the status beside it and
 * the pages that taps open. Two cases call the helpers for the shown type and the status directly;
 * the others build bubbles over process-wide pools. Before each case the server's data is
 * reloaded, a new navigator is made and the pools are filled for viewer 2001. A case for another
 * viewer pools again before it builds its bubble, because the bubble reads the pools on
 * construction. Afterwards late requests are left to end before the pools are emptied.
 */
#include "lib_data/http_helpers/api_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_box.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_image_source.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/layout_box_response_view.h"

#include <QVBoxLayout>

// The box notices of the demo box room (4370) over pools made from the fixture, as the sign-in would
// make them for the viewer; the server look-up, the openers and the exit callback against the
// loopback server.
namespace {

using Json = nlohmann::ordered_json;
using api_test::logHas;

// Answers with a null image straight away, so bubbles and cards are laid out without loading
// pictures and their sizes do not depend on when an image arrives.
struct NoImages : VopaImageSource {
    QCoro::Task<QImage> loadImage(QString) override { co_return QImage(); }
};

// Builds a box in memory for the status rows, without the pools or the server. The sender is 2001
// and each entry of statuses becomes one response, in order. With {"DONE", "READ", "UNREAD"} the
// responders are 2001, 3001 and 3002.
BoxMainPtr boxOf(const QString& type, bool contents, const QStringList& statuses, std::optional<QString> status = {},
                 const QString& approvalStatus = {}) {
    auto box = std::make_shared<BoxMain>();
    box->boxcode = QStringLiteral("1");
    box->usercode = QStringLiteral("2001");
    box->type = type;
    box->status = status;
    // One text row is enough to make the box count as having contents; the status wording differs
    // for a box with none.
    if (contents)
        box->contents->push_back(Json{{"index", 0}, {"type", "text"}});
    // The first response is the sender's own.
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        auto r = std::make_shared<BoxUserResponse>();
        // Index 0 takes the sender's code, which is what lets the form rows check that the sender
        // is left out of the counts. The others get 3000 + i, so no two responders share a code.
        r->usercode = i == 0 ? QStringLiteral("2001") : QString::number(3000 + i);
        r->status = statuses[i];
        box->responseList << r;
    }
    // An empty word leaves the approval fields untouched, so the box stands for one without
    // approval rather than one with an empty approval status.
    if (!approvalStatus.isEmpty()) {
        box->hasApproval = true;
        ApprovalInfo a;
        a.approval_status = approvalStatus;
        box->approvalInfo = a.toJson();
    }
    return box;
}

} // namespace

class TestChatBubbleBox : public QObject {
    Q_OBJECT
    api_test::Base t;
    // The source for the pools and messages. Cases change the server's store or objects parsed
    // from here, not this copy, so it can be shared by them all.
    Json data;
    // The server's data as it was at start, loaded back into its store before each case to undo
    // what an earlier case changed there.
    Json pristine;
    // Installed by pointer, so it has to live as long as the installation; cleanupTestCase takes
    // it out before the test object goes.
    NoImages images;
    // This and the store below are the application's shared instances. What a case leaves in them
    // is seen by the next one, which is why signInAndPool clears what it fills.
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    std::unique_ptr<VopaNavigator> navigator;

    // The viewer signed in, the box room in the chat data and the pools the sign-in makes: own boxes,
    // my responses and the responses to my boxes, and the parents of my responses.
    void signInAndPool(const QString& viewer) {
        // Only users of group 1001 are pooled. A receiver with any other code counts as unknown to
        // the client, which unknownReceiversAreLeftOut uses.
        UserList pool;
        for (const Json& u : data["users"])
            if (std::optional<User> user = User::fromJson(u); user && user->groupCode == QLatin1String("1001"))
                pool << std::make_shared<User>(*user);
        c.userPool = pool;
        // The current user is the pooled object itself, not a second copy. A viewer code that is
        // not in the group would leave the previous user signed in, so the code has to exist in
        // the fixture.
        for (const UserPtr& u : pool)
            if (u->userCode == viewer)
                c.currentUser = u;
        c.publicChatData.clear();
        c.personalChatData.clear();
        for (const Json& r : data["rooms"])
            if (r.value("roomcode", std::string()) == "4370")
                c.publicChatData << std::make_shared<VopaChatData>(
                    QStringLiteral("1001"), ChatMessageList{}, std::make_shared<RoomMain>(*RoomMain::fromJson(r)),
                    QStringLiteral("1"));
        // The old pools go before new ones are filled; without this a second sign-in within a case
        // would add every response and box again beside those from init.
        dropPools();
        QStringList parents;
        // Responses come before boxes because they tell which foreign boxes are needed. For viewer
        // 2003, a response by 2003 to a box of 2001 is pooled and its box code noted, so the loop
        // below takes that box too. For viewer 2001 the same response is pooled as one to an own
        // box and adds no parent code.
        for (const Json& r : data["responses"]) {
            const QString user = QString::fromStdString(r.value("usercode", std::string()));
            const QString sender = QString::fromStdString(r.value("sendercode", std::string()));
            if (user != viewer && sender != viewer)
                continue;
            store.userRCVBoxPool << std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(r));
            if (user == viewer)
                parents << QString::fromStdString(r.value("boxcode", std::string()));
        }
        for (const Json& b : data["boxes"]) {
            const QString code = QString::fromStdString(b.value("boxcode", std::string()));
            // A box is pooled when the viewer sent it or has a response to it. A box that fits
            // neither stays out, and a bubble for it has to ask the server.
            if (b.value("usercode", std::string()) == viewer.toStdString() || parents.contains(code))
                store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(b));
        }
    }
    // A response and the copy of its parent hold each other; the pools let go of both.
    void dropPools() {
        // The link is cut while the responses can still be reached through the pool. Clearing the
        // lists first would leave each pair keeping itself alive.
        for (const BoxUserResponsePtr& r : std::as_const(store.userRCVBoxPool))
            r->copiedParentBox.reset();
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
    }
    // Parses a new object on every call, so a case may alter the message, as deletedBox does with
    // the box code, without touching the data. An unknown code gives null, and the callers use the
    // result unchecked, so the code must be in the fixture.
    ChatMessagePtr message(const QString& code) {
        for (const Json& m : data["messages"])
            if (m.value("code", std::string()) == code.toStdString())
                return std::make_shared<ChatMessage>(*ChatMessage::fromJson(m));
        return nullptr;
    }
    // A bubble of the demo message, on a page of the test navigator.
    VopaChatBubble* bubble(const QString& code, int width = 420) {
        VopaChatBubbleInputs in;
        in.message = message(code);
        in.key = QStringLiteral("msgCode:") + code;
        // Depends on who is signed in at this moment; the viewer has to be set before the bubble
        // is made.
        in.isMine = in.message->usercode == c.currentUser->userCode;
        in.width = width;
        in.timeText = QStringLiteral("오후 7:10");
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* b = new VopaChatBubble(in, page, false);
        layout->addWidget(b);
        // The stretch takes the height left over on the page, so that the bubble is not pulled out
        // to fill it and its own height can be compared with the layout.
        layout->addStretch();
        navigator->push(page);
        page->resize(width, 600);
        return b;
    }
    // Finds the card under either of its two object names, at any depth below the body. Null means
    // that there is no body or no card in it yet, which is how the look-up case tells the loading
    // row from the finished notice.
    static QWidget* card(VopaChatBubble* b) {
        if (!b->bodyWidget())
            return nullptr;
        for (const char* name : {"boxCard", "boxRCVCard"})
            if (auto* w = b->bodyWidget()->findChild<QWidget*>(QString::fromLatin1(name)))
                return w;
        return nullptr;
    }
    // Look-ups that reached the loopback server. The cases compare it with exact numbers, so the
    // request record has to start empty in each of them.
    int lookUps() { return int(t.server.api().requestsTo(QStringLiteral("/getboxbycode")).size()); }

private slots:
    void initTestCase() {
        // The zone and the locale are fixed before anything is built, so that times and texts come
        // out the same on every machine; tzset makes the C library take up the new TZ value.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        QVERIFY2(t.start(), qPrintable(t.server.lastError()));
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        // Taken before any case runs, while the store still holds the fixture unchanged.
        pristine = t.server.store().data();
        data = pristine;
        VopaImageSource::install(&images);
        installVopaBubbleBoxNotice();
    }
    void init() {
        t.reset();
        // Needed because exitCallbackSync edits a box row in the store; later cases expect the
        // original title.
        t.server.store().loadJson(pristine);
        navigator = std::make_unique<VopaNavigator>();
        navigator->resize(420, 700);
        navigator->show();
        // 2001 is the default viewer. Cases with their own viewer call this again, which replaces
        // these pools.
        signInAndPool(QStringLiteral("2001"));
    }
    void cleanup() {
        // The pages go first, while the pools are still filled; destroying them may not be the
        // last activity, hence the wait that follows.
        navigator.reset();
        // A box pool sync started by a page's exit runs on its own; let it end before the next case, or its
        // late answer lands in that case's pools.
        qsizetype seen = -1;
        // Waits until the number of requests has stayed the same for 250 ms. The start value -1
        // matches no size, so there is at least one wait: counts 3, 3 end after 250 ms, and 3, 5,
        // 5 after 500 ms. Forty rounds cap it at about 10 seconds if requests keep coming.
        for (int i = 0; i < 40 && seen != t.server.api().requests().size(); ++i) {
            seen = t.server.api().requests().size();
            QTest::qWait(250);
        }
        // After the wait, since a sync that ended later would fill the pools again.
        dropPools();
    }
    // Undoes the two process-wide installations of initTestCase: the image source, which points at
    // a member of this object, and the bubble hooks.
    void cleanupTestCase() {
        VopaImageSource::install(nullptr);
        vopaChatBubbleHooks() = {};
    }

    void typeRewrite_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("responder");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        // In the rows the responder is the viewer, 2001. The sent form of the type is shown only
        // when the viewer also sent the box and the response is DONE; being the sender with READ,
        // or having DONE on another's box, still gives the RCV_ type.
        QTest::newRow("sent to myself, done") << "BOXMESSAGE" << "2001" << "2001" << "DONE" << "BOXMESSAGE";
        QTest::newRow("form to myself, done") << "FORM_BOXMESSAGE" << "2001" << "2001" << "DONE" << "FORM_BOXMESSAGE";
        // The rewrite works in both directions: a type that already has the RCV_ prefix loses it
        // when the viewer's own box is done.
        QTest::newRow("received form kind, to myself") << "RCV_FORM_BOXMESSAGE" << "2001" << "2001" << "DONE"
                                                       << "FORM_BOXMESSAGE";
        QTest::newRow("sent to myself, open") << "BOXMESSAGE" << "2001" << "2001" << "READ" << "RCV_BOXMESSAGE";
        QTest::newRow("another's box") << "BOXMESSAGE" << "2001" << "2003" << "DONE" << "RCV_BOXMESSAGE";
        QTest::newRow("another's form") << "FORM_BOXMESSAGE" << "2001" << "2004" << "UNREAD" << "RCV_FORM_BOXMESSAGE";
        // Sender 2003 would turn a box message into its RCV_ form; a type outside the box and form
        // kinds passes through unchanged.
        QTest::newRow("other kinds stay") << "PRIVATE" << "2001" << "2003" << "DONE" << "PRIVATE";
    }
    void typeRewrite() {
        QFETCH(QString, type);
        BoxUserResponse r;
        QFETCH(QString, responder);
        QFETCH(QString, sender);
        QFETCH(QString, status);
        r.usercode = responder;
        r.sendercode = sender;
        r.status = status;
        // The viewer is passed in as a code, so this case needs neither the signed-in user nor a
        // bubble.
        QTEST(vopaBoxNoticeDisplayType(type, r, QStringLiteral("2001")), "shown");
    }

    // The status beside the card; the first response is always the sender's own.
    void status_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("contents");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("boxStatus");
        QTest::addColumn<QString>("approval");
        QTest::addColumn<bool>("graph");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("counts"); // total, done, unread
        const QString B = QStringLiteral("BOXMESSAGE"), F = QStringLiteral("FORM_BOXMESSAGE");
        // For BOXMESSAGE the sender's response counts like the others. With contents the graph
        // gives way to text once every response is DONE; without contents it is enough that none
        // is UNREAD, so READ and DONE already give the text although done is 1 of 2.
        QTest::newRow("all done, contents") << B << true << QStringList{"DONE", "DONE", "DONE"} << "" << "" << false
                                            << "완료\n3개" << QList<int>{3, 3, 0};
        QTest::newRow("no contents, all read") << B << false << QStringList{"READ", "DONE"} << "" << "" << false
                                               << "모두\n읽음" << QList<int>{2, 1, 0};
        QTest::newRow("no responses") << B << true << QStringList{} << "" << "" << false << "완료\n0개"
                                      << QList<int>{0, 0, 0};
        // The text is filled in even when the graph is shown, and its number is the total: 3 here,
        // though only one response is DONE.
        QTest::newRow("outstanding") << B << true << QStringList{"DONE", "READ", "UNREAD"} << "" << "" << true
                                     << "완료\n3개" << QList<int>{3, 1, 1};
        // Without contents there is nothing to complete, so done is set to the total, 2, while
        // unread still counts 1. That one unread response is what keeps the graph.
        QTest::newRow("no contents, one unread: done is the total")
            << B << false << QStringList{"READ", "UNREAD"} << "" << "" << true << "모두\n읽음" << QList<int>{2, 2, 1};
        // SEEN and LATER add to the total but to neither count. Done 0 of 2 is short of the total,
        // so the graph stays although nothing is unread.
        QTest::newRow("unknown words are neither") << B << true << QStringList{"SEEN", "LATER"} << "" << "" << true
                                                   << "완료\n2개" << QList<int>{2, 0, 0};
        // Three responses, but the first belongs to the sender: two remain, one DONE and one
        // UNREAD. Forms have no text beside the card, so the expected text is empty.
        QTest::newRow("form leaves the sender out") << F << true << QStringList{"DONE", "UNREAD", "DONE"} << "" << ""
                                                    << true << "" << QList<int>{2, 1, 1};
        // Leaving out the sender brings the total to 0, and with nothing outstanding there is no
        // graph.
        QTest::newRow("form, only the sender") << F << true << QStringList{"DONE"} << "" << "" << false << ""
                                               << QList<int>{0, 0, 0};
        // These words end a form whatever its responses say: the remaining one is still UNREAD,
        // yet the graph is gone. The counts go on being worked out.
        for (const char* word : {"DONE", "CLOSED", "LOCKED", "HIDDEN"})
            QTest::addRow("form closed by status %s", word) << F << true << QStringList{"DONE", "UNREAD"}
                                                            << QString::fromLatin1(word) << "" << false << ""
                                                            << QList<int>{1, 0, 1};
        QTest::newRow("form, other status word") << F << true << QStringList{"DONE", "UNREAD"} << "OPEN" << "" << true
                                                 << "" << QList<int>{1, 0, 1};
        for (const char* word : {"DONE", "APPROVED", "REJECTED"})
            QTest::addRow("form closed by approval %s", word) << F << true << QStringList{"DONE", "UNREAD"} << "LOCKED"
                                                              << QString::fromLatin1(word) << false << ""
                                                              << QList<int>{1, 0, 1};
        // The counterpart of the rows above. LOCKED alone closes a form, but once there is an
        // approval its status decides, and WORKING keeps the graph.
        QTest::newRow("approval working: the status word is not read")
            << F << true << QStringList{"DONE", "UNREAD"} << "LOCKED" << "WORKING" << true << "" << QList<int>{1, 0, 1};
        QTest::newRow("closed words do not close a box") << B << true << QStringList{"DONE", "UNREAD"} << "LOCKED" << ""
                                                         << true << "완료\n2개" << QList<int>{2, 1, 1};
    }
    void status() {
        QFETCH(QString, type);
        QFETCH(bool, contents);
        QFETCH(QStringList, statuses);
        QFETCH(QString, boxStatus);
        QFETCH(QString, approval);
        QFETCH(QList<int>, counts);
        // An empty column stands for a box with no status at all, so it becomes nullopt and not an
        // empty string. The last argument names the viewer, who is also the sender of these boxes.
        const BoxMainPtr box = boxOf(type, contents, statuses,
                                     boxStatus.isEmpty() ? std::nullopt : std::optional<QString>(boxStatus), approval);
        const VopaBoxNoticeStatus s = vopaBoxNoticeStatus(*box, QStringLiteral("2001"));
        QFETCH(bool, graph);
        QCOMPARE(s.kind, graph ? VopaBoxNoticeStatus::Kind::graph : VopaBoxNoticeStatus::Kind::text);
        QTEST(s.text, "text");
        QCOMPARE((QList<int>{s.total, s.done, s.unread}), counts);
    }

    // Each demo notice for the sender and a receiver: the card, the shown type, the status beside it,
    // the receiver kinds and whether I am involved.
    void demoNotices_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shown"); // "text:...", "graph", "graph+counts" or "nothing"
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<bool>("involved");
        QTest::addColumn<bool>("response");
        // The two receiver kind labels that the demo notices use: one for a room among the
        // receivers, one for people.
        const QStringList room{"우리의 방"}, people{"친구"};
        QTest::newRow("my box, all done") << "2001" << "5700" << "boxCard" << "BOXMESSAGE" << "text:완료\n3개" << room
                                          << true << false;
        QTest::newRow("my box, a receiver") << "2003" << "5700" << "boxRCVCard" << "RCV_BOXMESSAGE" << "nothing"
                                            << room << false << true;
        QTest::newRow("notice read by all") << "2001" << "5701" << "boxCard" << "BOXMESSAGE" << "text:모두\n읽음"
                                            << room << true << false;
        QTest::newRow("notice, a receiver") << "2004" << "5701" << "boxRCVCard" << "RCV_BOXMESSAGE" << "nothing"
                                            << room << false << true;
        QTest::newRow("no responses yet") << "2001" << "5702" << "boxCard" << "BOXMESSAGE" << "text:완료\n0개" << room
                                          << true << false;
        QTest::newRow("received, mine open") << "2001" << "5703" << "boxRCVCard" << "RCV_BOXMESSAGE" << "graph"
                                             << people << true << true;
        QTest::newRow("received, its sender") << "2003" << "5703" << "boxCard" << "BOXMESSAGE" << "graph+counts"
                                              << people << true << false;
        // The viewer has been sent this form, and the type says so, but the bubble keeps no
        // response for it and uses boxCard. Compare the row above for a received box, where the
        // response is kept and the card is boxRCVCard.
        QTest::newRow("received form: the response dropped") << "2001" << "5704" << "boxCard" << "RCV_FORM_BOXMESSAGE"
                                                             << "graph" << people << true << false;
        QTest::newRow("form, its sender") << "2004" << "5704" << "boxCard" << "FORM_BOXMESSAGE" << "graph+counts"
                                          << people << true << false;
        // The word after the colon is empty on purpose: the status is of the text kind with no
        // text, and its widget then asks for no room.
        QTest::newRow("rejected form") << "2001" << "5705" << "boxCard" << "FORM_BOXMESSAGE" << "text:" << people
                                       << true << false;
        QTest::newRow("rejected form, its approver") << "2003" << "5705" << "boxCard" << "RCV_FORM_BOXMESSAGE"
                                                     << "nothing" << people << true << false;
        // Sender and responder are the same person. The response is present, yet the card and the
        // type are those of a sent box, which is the DONE rule that typeRewrite checks.
        QTest::newRow("sent to myself and answered") << "2001" << "5706" << "boxCard" << "BOXMESSAGE"
                                                     << "text:완료\n1개" << people << true << true;
    }
    void demoNotices() {
        QFETCH(QString, viewer);
        QFETCH(QString, msg);
        // Replaces the pools that init made for 2001. It has to come before the bubble, which
        // decides between card, type and status from them.
        signInAndPool(viewer);
        VopaChatBubble* b = bubble(msg);
        const VopaChatBubbleState& s = b->state();
        QCOMPARE(s.body(), VopaChatBubbleState::Body::boxNotice);
        // The box is there as soon as the bubble is built, without waiting: these boxes come from
        // the pool and not from the server.
        QVERIFY(s.boxData->currentBox);
        QTEST(s.boxData->currentBox->type, "type");
        QFETCH(bool, response);
        QCOMPARE(bool(s.boxData->currentBoxUserResponse), response);
        QTEST(s.boxData->receiverKindLabels, "kinds");
        QTEST(s.boxData->involvement, "involved");
        QWidget* shownCard = card(b);
        QVERIFY(shownCard);
        QTEST(shownCard->objectName(), "card");
        const VopaChatBubbleLayout& l = s.layout(b->width());
        // The layout and the real widget have to agree on the height, or the card would be cut off
        // or leave a gap in the row.
        QCOMPARE(l.box.height(), double(shownCard->height()));
        QVERIFY(l.tail.isNull());

        QFETCH(QString, shown);
        QWidget* status = b->boxStatus();
        QVERIFY(status);
        // The layout's cluster is moved up by the top of the row to get the widget's own place:
        // with a row top of 20, a cluster at y 50 belongs at y 30. toAlignedRect rounds outwards
        // to whole pixels.
        QCOMPARE(status->geometry(), l.cluster.translated(0, -l.row.top()).toAlignedRect());
        const VopaBoxNoticeStatus st = vopaBoxNoticeStatus(*s.boxData->currentBox, viewer);
        if (shown.startsWith(QLatin1String("text:"))) {
            QCOMPARE(st.kind, VopaBoxNoticeStatus::Kind::text);
            // Cuts off the five characters of "text:". What remains may be empty, and the next
            // check ties an empty text to an empty size hint.
            QCOMPARE(st.text, shown.mid(5));
            QCOMPARE(status->sizeHint().isEmpty(), st.text.isEmpty());
        } else if (shown == QLatin1String("nothing")) {
            QCOMPARE(st.kind, VopaBoxNoticeStatus::Kind::text);
            // Here the widget's lack of size is what matters; the text of the status is not
            // compared, since a receiver sees none of it.
            QVERIFY(status->sizeHint().isEmpty());
        } else {
            QCOMPARE(st.kind, VopaBoxNoticeStatus::Kind::graph);
            QCOMPARE(status->sizeHint().height(), 55);
            QCOMPARE(l.boxStatus.height(), 55.0);
            // Among the graph rows, those marked with counts have to be the viewer's own messages,
            // and the plain ones somebody else's.
            QCOMPARE(s.inputs().isMine, shown == QLatin1String("graph+counts"));
        }
        // The record's text is left as it was.
        QVERIFY(s.message().message.startsWith(QStringLiteral("[박스]")));
        QVERIFY(!s.shownText);
    }

    // Receivers that this client does not know are left out: a room outside the chat data gives no
    // room kind, and the people come from the responses whose users the pool knows.
    void unknownReceiversAreLeftOut() {
        // As if the box had been read before the room was known.
        c.publicChatData.clear();
        // The pooled box itself is changed, not a copy, and this happens before the bubble is
        // built, so the bubble has to work out the receivers anew.
        store.findPooledBox(QStringLiteral("9589"))->receivers->rooms.clear();
        for (const BoxUserResponsePtr& r : std::as_const(store.userRCVBoxPool))
            if (r->rescode == QLatin1String("9762"))
                r->usercode = QStringLiteral("9999");
        VopaChatBubble* b = bubble(QStringLiteral("5700"));
        const VopaBubbleBoxData& d = *b->state().boxData;
        QCOMPARE(d.receiverKindLabels, QStringList{QStringLiteral("친구")});
        QVERIFY(d.currentBox->receivers->rooms.isEmpty());
        QCOMPARE(d.currentBox->receivers->userlist, (QStringList{"2003", "2004"}));
        QVERIFY(card(b));
    }

    // Codes that lead nowhere: no request for a code that is no number; a box the server lacks (or a
    // failed look-up) shows the deleted text, the record keeping its own.
    void deletedBox_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("serverDown");
        QTest::newRow("empty code") << "" << false << false;
        // Begins with digits, so a look-up that read only the leading number would ask for box 97;
        // the whole code has to be a number.
        QTest::newRow("not a number") << "97a" << false << false;
        QTest::newRow("gone on the server") << "9596" << true << false;
        QTest::newRow("look-up fails") << "9596" << true << true;
    }
    void deletedBox() {
        QFETCH(QString, code);
        QFETCH(bool, asked);
        QFETCH(bool, serverDown);
        // Nothing listens on that port, so the request fails and never reaches the loopback
        // server. That is why the count of look-ups expected further down is 0 in this row, even
        // though the bubble did ask.
        if (serverDown)
            api_test::pointAt(api_test::closedPort());
        const QString recordText = QStringLiteral("[박스] 지난 학기 설문");
        ChatMessagePtr m = message(QStringLiteral("5707"));
        QCOMPARE(m->message, recordText);
        VopaChatBubbleInputs in;
        m->boxcode = code;
        in.message = m;
        in.width = 420;
        in.timeText = QStringLiteral("오후 7:10");
        // A bubble without a parent or a page; the navigator is not needed because nothing is
        // tapped here.
        VopaChatBubble b(in, nullptr, false);
        b.resize(420, b.heightForWidth(420));
        b.show();
        if (asked) {
            // The row waits for the server instead of showing the deleted text.
            QCOMPARE(b.state().body(), VopaChatBubbleState::Body::boxNotice);
            QVERIFY(b.bodyWidget()->findChild<QWidget*>(QStringLiteral("boxNoticeLoading")));
            // The same log line is expected whether the server has no such box or cannot be
            // reached; both end as a deleted box.
            QVERIFY(vopa_test::waitUntil([&] { return !b.state().boxData->lookingUp; }, 10000));
            QVERIFY(logHas(QStringLiteral("getboxbycode: no box 9596")));
        }
        QCOMPARE(lookUps(), asked && !serverDown ? 1 : 0);
        QCOMPARE(b.state().body(), VopaChatBubbleState::Body::text);
        QCOMPARE(b.state().bodyText(), kVopaDeletedBoxText);
        // The deleted text is only what the bubble shows. The message, shared with the bubble by
        // pointer, must still hold its own words.
        QCOMPARE(m->message, recordText);
        QVERIFY(b.state().layout(420).textLayout->text().startsWith(QStringLiteral("삭제된 박스메시지입니다.")));
        QVERIFY(!b.boxStatus());
    }

    // A box that no pool holds: the server's box becomes the notice, pooled, with its responses.
    void serverLookUpTurnsIntoNotice() {
        VopaChatBubble* b = bubble(QStringLiteral("5708"));
        // The box is not pooled at the start, and it cannot have arrived yet, because the event
        // loop has not run since the bubble was made.
        QVERIFY(!store.findPooledBox(QStringLiteral("9597")));
        QCOMPARE(b->state().body(), VopaChatBubbleState::Body::boxNotice);
        QVERIFY(!card(b));
        QVERIFY(b->bodyWidget()->findChild<QWidget*>(QStringLiteral("boxNoticeLoading")));
        // Kept for the comparison below: the finished card has to make the row taller than the
        // loading row.
        const int loadingHeight = b->heightForWidth(420);
        QVERIFY(vopa_test::waitUntil([&] { return card(b) != nullptr; }, 10000));
        QCOMPARE(lookUps(), 1);
        const vts::HttpRequest asked = t.server.api().requestsTo(QStringLiteral("/getboxbycode")).first();
        // The request carries 2003 and not the signed-in 2001.
        QCOMPARE(asked.formValue("usercode"), QStringLiteral("2003"));
        QCOMPARE(asked.formValue("groupcode"), QStringLiteral("1001"));
        const VopaBubbleBoxData& d = *b->state().boxData;
        // Compares pointers: the notice has to use the pooled object itself, so that later changes
        // to the pool reach it.
        QCOMPARE(d.currentBox, store.findPooledBox(QStringLiteral("9597")));
        QCOMPARE(d.currentBox->responseList.size(), 2);
        QCOMPARE(card(b)->objectName(), QStringLiteral("boxCard"));
        QCOMPARE(d.receiverKindLabels, QStringList{QStringLiteral("우리의 방")});
        QVERIFY(!b->bodyWidget()->findChild<QWidget*>(QStringLiteral("boxNoticeLoading")));
        QVERIFY(b->boxStatus());
        QCOMPARE(b->boxStatus()->sizeHint().height(), 55); // one of two open: the graph
        QVERIFY(b->heightForWidth(420) > loadingHeight);
        QCOMPARE(b->state().message().message, QStringLiteral("[박스] 교실 환경 점검표"));
        // A later bubble for the message finds it in the pool.
        VopaChatBubble* again = bubble(QStringLiteral("5708"));
        // Checked without waiting, since a pooled box gives its card at once; the count of
        // look-ups staying at 1 confirms that the server was not asked again.
        QVERIFY(card(again));
        QCOMPARE(lookUps(), 1);
    }

    // Two quick taps on the received card open the response view once; the store's modes go off and
    // its items are emptied; closing the page clears the mark.
    void doubleTapOpensOnce() {
        VopaChatBubble* b = bubble(QStringLiteral("5703"));
        // The store is put into a state that the opener has to undo; otherwise the checks on the
        // modes and items below would pass without it doing anything.
        store.setPreviewMode(true);
        store.setSelectMode(true);
        store.boxes << std::make_shared<MovableBoxData>();
        QWidget* rcv = card(b);
        QCOMPARE(rcv->objectName(), QStringLiteral("boxRCVCard"));
        const int before = navigator->depth();
        QTest::mouseClick(rcv, Qt::LeftButton, {}, QPoint(40, 40));
        // Sent directly after the click, with no wait between them, so the second tap arrives
        // while the first opening is still under way. The bubble's processing mark has to turn it
        // away.
        QTest::mouseDClick(rcv, Qt::LeftButton, {}, QPoint(40, 40));
        QVERIFY(vopa_test::waitUntil([&] { return navigator->depth() == before + 1; }));
        // The modes as the opener left them, before the view's own opening turns preview on.
        QVERIFY(!store.isPreviewMode);
        QVERIFY(!store.isSelectMode);
        QVERIFY(!store.isTransformMode);
        QVERIFY(store.boxes.isEmpty());
        // Gives a wrongly opened second page time to appear before the depth is compared again.
        QTest::qWait(50);
        QCOMPARE(navigator->depth(), before + 1);
        QCOMPARE(navigator->topPage()->objectName(), QStringLiteral("LayoutBoxResponseView"));
        QVERIFY(qobject_cast<LayoutBoxResponseView*>(navigator->topPage()));
        // The mark stays on for as long as the page is open, not just while it is being opened.
        QVERIFY(b->state().isProcessing());
        QVERIFY(logHas(QStringLiteral("currentBoxUserResponse 2/  currentBox!.type RCV_BOXMESSAGE")));
        // The view's close button runs the exit callback.
        debug_reports.clear();
        // The button exists only once the view has built its menu, hence the wait. Its function is
        // called directly instead of clicking on it. QVERIFY leaves just the lambda, so a missing
        // button is recorded as a failure and the null pointer is not used.
        const auto closeView = [&] {
            VopaCustomButton* close = nullptr;
            vopa_test::waitUntil([&] {
                close = navigator->topPage()->findChild<VopaCustomButton*>(QStringLiteral("responseMenu_close"));
                return close != nullptr;
            });
            QVERIFY(close);
            close->options().function();
        };
        closeView();
        QVERIFY(logHas(QStringLiteral("Close!")));
        QVERIFY(vopa_test::waitUntil([&] { return !b->state().isProcessing(); }));
        QCOMPARE(navigator->depth(), before);
        // Open again after the close.
        QTest::mouseClick(rcv, Qt::LeftButton, {}, QPoint(40, 40));
        // A mark left on by the first close would block this tap, so a second opening shows that
        // the exit callback cleared it.
        QVERIFY(vopa_test::waitUntil([&] { return navigator->depth() == before + 1; }));
        closeView();
        QVERIFY(vopa_test::waitUntil([&] { return !b->state().isProcessing(); }));
    }

    // A tap-down on the status cluster opens the check with the box, the receiver kinds (the default
    // ones when there are none) and the involvement; the exit syncs the pools and rebuilds only when
    // the sync brought boxes.
    void exitCallbackSync() {
        struct Opened {
            std::function<void()> onExit;
            BoxMainPtr box;
            QStringList kinds;
            bool involvement = false;
        };
        // Shared so that the copy of the factory function held by the application and this case
        // use the same list, whichever of them lives longer.
        auto opened = std::make_shared<QList<Opened>>();
        // The factory is process-wide; the copy is put back at the end so that later cases get the
        // usual page.
        const VopaBoxViewFactory kept = vopaBoxViewFactory();
        // Stands in for the check page: it records the arguments and returns an empty widget. As
        // that widget never closes itself, the case calls the recorded onExit when it wants the
        // exit to happen.
        vopaBoxViewFactory().responseCheck = [opened](std::function<void()> onExit, BoxMainPtr box, QStringList kinds,
                                                      bool involvement) -> QWidget* {
            *opened << Opened{std::move(onExit), box, kinds, involvement};
            return new QWidget;
        };
        VopaChatBubble* b = bubble(QStringLiteral("5702"));
        // Emptied to reach the case without receiver kinds, where the opener has to pass the three
        // default labels.
        b->state().boxData->receiverKindLabels.clear();
        // A press without a release, because the page has to open on the tap-down.
        const auto tapCluster = [&] { QTest::mousePress(b->boxStatus(), Qt::LeftButton, {}, QPoint(5, 5)); };
        tapCluster();
        QVERIFY(vopa_test::waitUntil([&] { return opened->size() == 1; }));
        QCOMPARE(opened->at(0).box->boxcode, QStringLiteral("9591"));
        QCOMPARE(opened->at(0).kinds, (QStringList{"우리의 방", "나만의 방", "친구"}));
        QVERIFY(opened->at(0).involvement);
        QVERIFY(logHas(QStringLiteral("chat_infomation.currentBox ")));
        // The cast relies on the viewer having sent this box, so that card() returns the sent
        // kind. The pointer is used across both exits, which means a rebuild has to give this same
        // widget a new model and not replace it.
        auto* cardWidget = static_cast<BoxCardWidget*>(card(b));
        const QString title = QStringLiteral("학급 문집 원고 제출");
        QCOMPARE(cardWidget->model().title, title);

        // First exit: the server has a newer title, the sync brings the box, the card is rebuilt.
        for (Json& row : t.server.store().table("boxes"))
            if (row.value("boxcode", std::string()) == "9591") {
                // Changes the server's row only. The client's pooled box keeps the old title until
                // a sync brings this one.
                row["title"] = "학급 문집 원고 제출 (연장)";
                row["moditydate"] = "2026-12-15 10:00:00.000Z";
            }
        opened->at(0).onExit();
        QVERIFY(vopa_test::waitUntil([&] { return !b->state().isProcessing(); }));
        // The processing mark can go off before the sync has been answered, so the new title gets
        // a wait of its own.
        QVERIFY(vopa_test::waitUntil([&] { return cardWidget->model().title == QStringLiteral("학급 문집 원고 제출 (연장)"); }, 10000));
        // The starting count for the second exit, which is recognised by the number rising above
        // it.
        const qsizetype syncs = t.server.api().requestsTo(QStringLiteral("/getboxGzip")).size();
        QVERIFY(syncs >= 1);

        // Second exit: nothing new, no rebuild (a title changed here only stays unseen by the card).
        tapCluster();
        QVERIFY(vopa_test::waitUntil([&] { return opened->size() == 2; }));
        // A marker in the client's pool: a rebuild would read this title and put it on the card,
        // so the card keeping the former title proves that there was none.
        store.findPooledBox(QStringLiteral("9591"))->title = QStringLiteral("바뀐 제목");
        opened->at(1).onExit();
        QVERIFY(vopa_test::waitUntil([&] { return t.server.api().requestsTo(QStringLiteral("/getboxGzip")).size() > syncs; }, 10000));
        QVERIFY(vopa_test::waitUntil([&] { return !b->state().isProcessing(); }));
        // The request having reached the server does not mean that its answer was handled; this
        // leaves time for a rebuild that should not come.
        QTest::qWait(300);
        QCOMPARE(cardWidget->model().title, QStringLiteral("학급 문집 원고 제출 (연장)"));
        vopaBoxViewFactory() = kept;
    }

    // The notices for the sender and for a receiver at both room widths; a person looks at these.
    void renders() {
        for (const char* viewer : {"2001", "2003"})
            for (int width : {420, 300}) {
                // Pools again for each of the four pictures. This also drops the box that the
                // previous round fetched from the server, so every round goes through the look-up.
                signInAndPool(QString::fromLatin1(viewer));
                auto* page = new QWidget;
                QPalette room = page->palette();
                room.setColor(QPalette::Window, QColor(0xC9, 0xD8, 0xEA));
                page->setPalette(room);
                // Without this a plain widget does not paint the Window colour set above, and the
                // bubbles would not stand out from the room.
                page->setAutoFillBackground(true);
                auto* layout = new QVBoxLayout(page);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
                QList<VopaChatBubble*> bubbles;
                for (const char* code : {"5700", "5701", "5702", "5703", "5704", "5705", "5706", "5707", "5708"}) {
                    VopaChatBubbleInputs in;
                    in.message = message(QString::fromLatin1(code));
                    in.isMine = in.message->usercode == c.currentUser->userCode;
                    in.width = width;
                    in.timeText = QStringLiteral("오후 7:10");
                    auto* b = new VopaChatBubble(in, page, false);
                    layout->addWidget(b);
                    bubbles << b;
                }
                navigator->push(page);
                // Tall enough for the nine bubbles one below another, so that a single picture
                // shows them all.
                navigator->resize(width, 2600);
                QVERIFY(vopa_test::waitUntil(
                    [&] {
                        // Bubbles that found their box in the pool are ready from the start; this
                        // holds the picture back until the others have their answer.
                        return std::all_of(bubbles.begin(), bubbles.end(),
                                           [](VopaChatBubble* b) { return !b->state().boxData->lookingUp; });
                    },
                    10000));
                // The page lays the bubbles out again once their cards are built; give a loaded machine time.
                vopa_test::waitUntil([&] {
                    return std::all_of(bubbles.begin(), bubbles.end(),
                                       [&](VopaChatBubble* b) { return b->height() >= b->heightForWidth(width); });
                });
                // The wait above is not checked itself. Its condition is repeated for one bubble
                // at a time, so that a failure names the message whose bubble is too low.
                for (VopaChatBubble* b : bubbles)
                    QVERIFY2(b->height() >= b->heightForWidth(width), qPrintable(b->state().message().code));
                // Gives names such as box_notices_2001_420, one for each viewer and width.
                vopa_test::saveGrab(page, QStringLiteral("box_notices_%1_%2").arg(QLatin1String(viewer)).arg(width));
            }
    }
};

// The class has Q_OBJECT and is defined in a source file, so the moc output has to be included
// after it; without that its meta-object would be missing at link time.
VOPA_TEST_MAIN(TestChatBubbleBox)
#include "tst_vopa_chat_bubble_box.moc"
