/*
 * Runs the cards for sent boxes and received responses against a JSON fixture, from status text,
 * badges and menus to gestures, picture requests and rendered galleries. The fixture is read once;
 * signInAndPool then turns it into fresh objects in the shared interface providers, and card() and
 * rcv() look boxes and responses up there, so it has to run before them. Most tests question the
 * card state without a widget, while the gesture and picture tests build real widgets around it.
 * Responses that a card reports as read are gathered in one list, which lets tests count the
 * reports.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_box_card.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "library_widgets/lib_vopa_vertical_bar_graph.h"
#include "platform/vopa_image_source.h"

#include <QFile>
#include <QMenu>
#include <QWidgetAction>
#include <QPainter>
#include <QUrlQuery>

// The box cards' decisions over the demo school's boxes of group 1001 (owner 2001 and colleagues),
// their gestures and menus, and their renderings.
namespace {

using Json = nlohmann::ordered_json;

Json fixture() {
    QFile f(qEnvironmentVariable("VOPA_SOURCE_DIR") + QStringLiteral("/testserver/fixtures/demo.json"));
    // An unreadable file yields an empty object, so initTestCase stops on its check for "boxes"
    // instead of on a parse exception.
    if (!f.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(f.readAll().toStdString());
}

// Counts the pictures asked for; every one fails, so the default shows.
struct RecordingImages : VopaImageSource {
    // Addresses in the order they were asked for, repeats included, so the size counts requests
    // and not distinct pictures.
    QStringList asked;
    QCoro::Task<QImage> loadImage(QString url) override {
        asked << url;
        co_return QImage();
    }
};

// Keeps the order of the entries, so comparing the result also checks the order in which a menu
// lists them.
QStringList titles(const QList<BoxMenuEntry>& entries) {
    QStringList out;
    for (const BoxMenuEntry& e : entries)
        out << e.title;
    return out;
}

// Rows of the context menu that carry a widget; other actions are passed over. The list is empty
// when there is no menu, so callers must check before taking the first row.
QList<QWidget*> menuRows() {
    QList<QWidget*> rows;
    if (QMenu* m = vopaContextMenu().menu())
        for (QAction* a : m->actions())
            if (auto* w = qobject_cast<QWidgetAction*>(a))
                rows << w->defaultWidget();
    return rows;
}

QStringList menuTitles() {
    QStringList out;
    for (QWidget* row : menuRows())
        out << row->accessibleName();
    return out;
}

} // namespace

class TestBoxCard : public QObject {
    Q_OBJECT
    Json data;
    // Both references point at shared instances, not copies. What a test changes in them stays
    // until the next signInAndPool replaces it.
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    // Filled by the callback that card() and rcv() hand to each state; one entry per report, so a
    // response reported twice would appear twice.
    QList<BoxUserResponsePtr> marked;

    // Fresh pools of group 1001 from the fixture, and `viewer` signed in.
    void signInAndPool(const QString& viewer) {
        UserList pool;
        // Users that do not parse are left out, as are those of other groups.
        for (const Json& u : data["users"])
            if (std::optional<User> user = User::fromJson(u); user && user->groupCode == QLatin1String("1001"))
                pool << std::make_shared<User>(*user);
        c.userPool = pool;
        // The signed-in user is the pooled object itself, so a later change to it shows in both
        // places. A viewer code missing from the group leaves the previous user signed in, so
        // tests must pass a code from group 1001.
        for (const UserPtr& u : pool)
            if (u->userCode == viewer)
                c.currentUser = u;
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
        // An entry without a group code reads as an empty string and is skipped. The parsed result
        // is dereferenced directly, so each box of the group in the fixture has to be well formed.
        for (const Json& b : data["boxes"])
            if (b.value("groupcode", std::string()) == "1001")
                store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(b));
        for (const Json& r : data["responses"])
            if (r.value("groupcode", std::string()) == "1001")
                store.userRCVBoxPool << std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(r));
        // Drops the reports of the previous data row, so that the counts below start at zero.
        marked.clear();
    }
    BoxMainPtr box(const QString& code) { return store.findPooledBox(code); }
    // First response with this code, or null when the pool has none; tests that dereference it
    // rely on the code being in the fixture.
    BoxUserResponsePtr response(const QString& code) {
        for (const BoxUserResponsePtr& r : store.userRCVBoxPool)
            if (r->rescode == code)
                return r;
        return nullptr;
    }
    // Builds a card state with no widget around it. The inputs are set before it is returned, so
    // turn, flags and progress are already worked out and the read report, if one is due, is
    // already in the marked list.
    std::unique_ptr<BoxCardState> card(const QString& code, bool chat = false, bool review = false, double scale = 1,
                                       bool phone = false) {
        auto s = std::make_unique<BoxCardState>(phone, [this](BoxUserResponsePtr r) { marked << r; });
        BoxCardInputs in;
        in.box = box(code);
        in.isChatItem = chat;
        in.isReview = review;
        in.scale = scale;
        s->setInputs(in);
        return s;
    }
    // Counterpart of card() for a received response. It takes no scale, so gallery sets that
    // through a second setInputs call.
    std::unique_ptr<BoxRCVCardState> rcv(const QString& code, bool chat = false, bool phone = false) {
        auto s = std::make_unique<BoxRCVCardState>(phone, [this](BoxUserResponsePtr r) { marked << r; });
        BoxRCVCardInputs in;
        in.response = response(code);
        in.isChatItem = chat;
        s->setInputs(in);
        return s;
    }

private slots:
    void initTestCase() {
        // The expected texts are Korean, so the locale is fixed instead of being taken from the
        // machine that runs the tests.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        data = fixture();
        QVERIFY(data.contains("boxes"));
    }

    // The status area per box and viewer, list and chat form.
    void statusLabels_data() {
        QTest::addColumn<QString>("boxcode");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour"); // "" for the default text colour
        using K = BoxStatusArea::Kind;
        // The kind travels as an int because its column is declared so. Plain character strings
        // streamed into a row are stored as QString, which fits the boxcode, viewer and colour
        // columns.
        auto row = [](const char* name, const char* b, const char* v, bool chat, K kind, const char* text, const char* colour) {
            QTest::newRow(name) << b << v << chat << int(kind) << QString::fromUtf8(text) << colour;
        };
        row("message, no response", "9570", "2001", false, K::label, "응답 완료", "");
        // The chat form carries the same words as the list form, with the blank turned into a line
        // break.
        row("message, no response, chat", "9570", "2001", true, K::label, "응답\n완료", "");
        row("message, one unread", "9571", "2001", false, K::label, "안 읽음", "");
        row("message, three: graph", "9572", "2001", false, K::graph, "", "");
        row("message, two done", "9573", "2001", false, K::completion, "확인 완료", "#000000");
        row("message, two done, chat", "9573", "2001", true, K::completion, "확인\n완료", "#000000");
        row("message without items", "9574", "2001", false, K::label, "1/2\n안 읽음", "");
        // One running approval seen by five viewers: the owner and the approver who has signed see
        // the progress 1/2, while the approver on turn, the reference user and an unrelated user
        // see only dots.
        row("approval running, owner", "9575", "2001", false, K::label, "1/2\n결재 중", "#1e88e5");
        row("approval running, signed approver", "9575", "2002", false, K::label, "1/2\n결재 중", "#1e88e5");
        row("approval running, approver on turn", "9575", "2006", false, K::label, "...", "#000000");
        row("approval running, reference user", "9575", "2007", false, K::label, "...", "#000000");
        row("approval running, unrelated", "9575", "2003", false, K::label, "...", "#000000");
        row("approval, following approver", "9588", "2001", false, K::label, "1/3\n결재 요청", "#ff0000");
        row("approval, following approver, chat", "9588", "2001", true, K::label, "1/3\n결재\n요청", "#ff0000");
        // A finished approval reads differently by role: approved for the owner, signed for the
        // approver, each in its own colour.
        row("approved, owner", "9576", "2001", false, K::label, "승인 완료", "#ff0000");
        row("approved, owner, chat", "9576", "2001", true, K::label, "승인\n완료", "#ff0000");
        row("approved, approver", "9576", "2002", false, K::label, "결재 완료", "#1e88e5");
        row("rejected, owner", "9577", "2001", false, K::label, "반려", "#000000");
        row("document", "9578", "2001", false, K::empty, "", "");
    }
    void statusLabels() {
        QFETCH(QString, boxcode);
        QFETCH(QString, viewer);
        QFETCH(bool, chat);
        signInAndPool(viewer);
        auto s = card(boxcode, chat);
        const BoxStatusArea a = s->buildStatus();
        QFETCH(int, kind);
        QCOMPARE(int(a.kind), kind);
        QTEST(a.text, "text");
        QFETCH(QString, colour);
        // An invalid colour means the default text colour and becomes an empty string, which is
        // how the table writes it.
        QCOMPARE(a.color.isValid() ? a.color.name() : QString(), colour);
        // Only the chat form of an approval box is frosted; a message in chat and an approval in
        // the list are not.
        QCOMPARE(a.frosted, chat && s->approvalBox);
    }

    // Start-up: turn, following approver, flags, progress; the READ mark once for my turn only.
    void startUpAndReadMark_data() {
        QTest::addColumn<QString>("boxcode");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<bool>("myTurn");
        QTest::addColumn<QString>("following");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("reference");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("marked");
        QTest::newRow("on turn, unread") << "9575" << "2006" << true << "NONE" << false << false << "1/2" << "9680";
        QTest::newRow("signed approver") << "9575" << "2002" << false << "NONE" << true << false << "1/2" << "";
        // The two values without a user code are not interchangeable: on 9575 the approver on turn
        // gets "NONE" and the owner "UNDEFINED".
        QTest::newRow("owner") << "9575" << "2001" << false << "UNDEFINED" << false << false << "1/2" << "";
        QTest::newRow("first on turn") << "9585" << "2001" << true << "2006" << false << false << "" << "9688";
        // Same box as the row above, seen by the next approver: the following approver is then the
        // viewer, whose turn has not come, so nothing is reported as read.
        QTest::newRow("next after turn") << "9585" << "2006" << false << "2006" << false << false << "" << "";
        // It is the viewer's turn here too, but the response has been read already, so no second
        // report may follow.
        QTest::newRow("on turn, read") << "9586" << "2001" << true << "NONE" << false << false << "1/2" << "";
        QTest::newRow("approved, approver") << "9576" << "2002" << false << "UNDEFINED" << true << false << "1/1" << "";
        QTest::newRow("not an approval box") << "9572" << "2001" << false << "UNDEFINED" << false << false << "" << "";
    }
    void startUpAndReadMark() {
        QFETCH(QString, boxcode);
        QFETCH(QString, viewer);
        signInAndPool(viewer);
        auto s = card(boxcode);
        // Together with the call inside card() the same inputs are set four times, and the read
        // report must still be made only once.
        for (int i = 0; i < 3; ++i) // list rebuilds
            s->setInputs(s->inputs());
        QTEST(s->myTurn, "myTurn");
        QTEST(s->followingApprover, "following");
        QTEST(s->approvalFlag, "flag");
        QTEST(s->referenceUser, "reference");
        QTEST(s->approvalProgress, "progress");
        QFETCH(QString, marked);
        // QFETCH has declared a local called marked that hides the member, so the collected
        // reports need this-> to be reached.
        QCOMPARE(this->marked.size(), marked.isEmpty() ? 0 : 1);
        if (!marked.isEmpty())
            QCOMPARE(this->marked.first()->rescode, marked);
    }

    void receivedCard_data() {
        QTest::addColumn<QString>("rescode");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<int>("badge"); // -1 none, else BoxBadgeIcon
        QTest::addColumn<QString>("marked");
        // The table writes a missing badge as -1, a value the test itself uses when nothing is
        // shown.
        const int none = -1, answer = int(BoxBadgeIcon::answer), sign = int(BoxBadgeIcon::signature);
        QTest::newRow("unread") << "9685" << "2001" << false << "안 읽음" << "#ff0000" << answer << "";
        QTest::newRow("done") << "9686" << "2001" << false << "응답 완료" << "#1578e3" << none << "";
        QTest::newRow("done, chat") << "9686" << "2001" << true << "응답\n완료" << "#1578e3" << none << "";
        QTest::newRow("working, no items") << "9693" << "2001" << false << "작성 중" << "#00aa00" << none << "";
        QTest::newRow("my turn first") << "9688" << "2001" << false << "결재 대기 중\n결재 요청" << "#ff0000" << sign << "9688";
        QTest::newRow("my turn first, chat") << "9688" << "2001" << true << "결재\n대기\n결재\n요청" << "#ff0000" << sign
                                             << "9688";
        // It is the viewer's turn again, but with one signature given the text shows 1/2 in the
        // default colour, and no read report is expected, unlike for 9688.
        QTest::newRow("my turn, one signed") << "9692" << "2001" << false << "1/2\n결재 요청" << "" << sign << "";
        // Waiting for somebody else gives the same request text in red, and the response is not
        // reported as read.
        QTest::newRow("not my turn") << "9697" << "2001" << false << "1/3\n결재 요청" << "#ff0000" << sign << "";
        QTest::newRow("approved, owner") << "9681" << "2001" << false << "승인 완료" << "#1578e3" << none << "";
        QTest::newRow("approved, approver") << "9682" << "2002" << false << "결재 완료" << "#1578e3" << none << "";
    }
    void receivedCard() {
        QFETCH(QString, rescode);
        QFETCH(QString, viewer);
        signInAndPool(viewer);
        QFETCH(bool, chat);
        auto s = rcv(rescode, chat);
        // A second pass with the same inputs, as a list rebuild would make; the number of reports
        // checked below must not grow.
        s->setInputs(s->inputs());
        const BoxStatusArea a = s->buildStatus();
        QTEST(a.text, "text");
        QFETCH(QString, colour);
        QCOMPARE(a.color.isValid() ? a.color.name() : QString(), colour);
        QFETCH(int, badge);
        const BoxBadge b = s->badge();
        QCOMPARE(b.shown ? int(b.icon) : -1, badge);
        QFETCH(QString, marked);
        QCOMPARE(this->marked.size(), marked.isEmpty() ? 0 : 1);
        // Holds for each row of the table: neither status, role nor chat form changes the
        // one-entry menu.
        QCOMPARE(titles(s->menu()), QStringList({"열기"}));
    }

    // A response of another status shows "안 읽음" in the default colour; without its box nothing starts.
    void receivedOddStatusAndMissingParent() {
        signInAndPool("2001");
        // Changes the pooled response before the card is built. The next signInAndPool reads the
        // fixture again, so the change does not outlast this test.
        response("9685")->status = QStringLiteral("REJECT");
        auto s = rcv("9685");
        QCOMPARE(s->buildStatus().text, QStringLiteral("안 읽음"));
        QVERIFY(!s->buildStatus().color.isValid());
        // Only the boxes are emptied. The response is still found, so the card is built and has to
        // cope with a parent box it cannot find.
        store.userBoxPool.clear();
        auto orphan = rcv("9686");
        QVERIFY(!orphan->parentBox);
        QVERIFY(!orphan->badge().shown);
    }

    void badgesAndHeaders_data() {
        QTest::addColumn<QString>("boxcode");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<int>("icon");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QString>("display");
        QTest::newRow("no response") << "9570" << "2001" << 1.0 << false << -1 << 0.0 << "BOXMESSAGE";
        // The badge radius is 18 at scale 1 and grows with the scale, to 36 at scale 2.
        QTest::newRow("one response") << "9571" << "2001" << 1.0 << false << int(BoxBadgeIcon::document) << 18.0 << "BOXMESSAGE";
        QTest::newRow("three, scale 2") << "9572" << "2001" << 2.0 << false << int(BoxBadgeIcon::stackedDocuments) << 36.0
                                        << "BOXMESSAGE";
        // For a box that belongs to someone else the display type gains the prefix RCV_, and the
        // header colour follows from that type.
        QTest::newRow("others' message") << "9583" << "2001" << 1.0 << false << int(BoxBadgeIcon::document) << 18.0
                                         << "RCV_BOXMESSAGE";
        QTest::newRow("all done") << "9573" << "2001" << 1.0 << false << -1 << 0.0 << "BOXMESSAGE";
        // In chat the badge is smaller, with radius 15 instead of 18, and its disc is transparent
        // instead of black.
        QTest::newRow("approval running, chat") << "9575" << "2001" << 1.0 << true << int(BoxBadgeIcon::signature) << 15.0
                                                << "FORM_BOXMESSAGE";
        QTest::newRow("approved") << "9576" << "2001" << 1.0 << false << -1 << 0.0 << "FORM_BOXMESSAGE";
        // At scale 0.5 the radius stays 18 instead of dropping to 9, so small cards keep a
        // full-size badge.
        QTest::newRow("others' approval") << "9585" << "2001" << 0.5 << false << int(BoxBadgeIcon::signature) << 18.0
                                          << "RCV_FORM_BOXMESSAGE";
        QTest::newRow("form") << "9579" << "2001" << 1.0 << false << -1 << 0.0 << "PRIVATE_FORM";
    }
    void badgesAndHeaders() {
        QFETCH(QString, boxcode);
        QFETCH(QString, viewer);
        QFETCH(double, scale);
        QFETCH(bool, chat);
        signInAndPool(viewer);
        auto s = card(boxcode, chat, false, scale);
        s->buildStatus();
        const BoxBadge b = s->badge();
        QFETCH(int, icon);
        QCOMPARE(b.shown ? int(b.icon) : -1, icon);
        QTEST(b.radius, "radius");
        // The disc colour is compared only when there is a badge to draw it for.
        if (b.shown)
            QCOMPARE(b.disc, chat ? QColor(Qt::transparent) : QColor(Qt::black));
        QTEST(s->displayType(), "display");
        const BoxCardPaintModel m = boxCardPaintModel(*s);
        // The expected header is worked out from the display type and the approval flag, so this
        // checks that the paint model passes both on, not the colour itself.
        QCOMPARE(m.header, VopaColors().get_colorlist_from_boxType(s->displayType(), box(boxcode)->hasApproval));
    }

    // The menu table per type, owner, staff and menu. Changing entries go to the owner only.
    void menus_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("staff");
        // Chooses the menu: in the row names A stands for the secondary click and B for the long
        // press.
        QTest::addColumn<bool>("longPress");
        QTest::addColumn<QStringList>("entries");
        const QString edit = "편집 하기", copy = "복제 하기", open = "열기", ours = "우리의 박스 만들기", unshare = "공유 해제",
                      shared = "공유 서식 만들기", mine = "나만의 서식 만들기", unform = "서식 해제", del = "삭제";
        // Compared with the next two rows: staff gain two entries in menu A, while menu B offers
        // one of them, the box for everyone, to a plain owner as well.
        QTest::newRow("private, owner, staff, A") << "PRIVATE" << true << true << false
                                                  << QStringList{edit, copy, ours, shared, mine, del};
        QTest::newRow("private, owner, A") << "PRIVATE" << true << false << false << QStringList{edit, copy, mine, del};
        QTest::newRow("private, owner, B") << "PRIVATE" << true << false << true << QStringList{edit, copy, ours, mine, del};
        // Being staff is not enough: without ownership only the opening entry is left.
        QTest::newRow("private, other, staff, A") << "PRIVATE" << false << true << false << QStringList{edit};
        QTest::newRow("private form, owner, B") << "PRIVATE_FORM" << true << false << true << QStringList{edit, ours, unform};
        QTest::newRow("private form, owner, A") << "PRIVATE_FORM" << true << false << false << QStringList{edit, unform};
        QTest::newRow("private form, owner, staff, A") << "PRIVATE_FORM" << true << true << false
                                                       << QStringList{edit, ours, unform};
        QTest::newRow("private form, other, B") << "PRIVATE_FORM" << false << true << true << QStringList{edit};
        // For a plain owner the entry that ends sharing is in menu A but not in menu B; the staff
        // row below has it in menu B too.
        QTest::newRow("public, owner, A") << "PUBLIC" << true << false << false << QStringList{open, unshare, mine};
        QTest::newRow("public, owner, B") << "PUBLIC" << true << false << true << QStringList{open, mine};
        QTest::newRow("public, owner, staff, B") << "PUBLIC" << true << true << true
                                                 << QStringList{open, unshare, shared, mine};
        QTest::newRow("public, other, staff, A") << "PUBLIC" << false << true << false << QStringList{open};
        QTest::newRow("public form, other, A") << "PUBLIC_FORM" << false << true << false << QStringList{open};
        QTest::newRow("public form, owner, A") << "PUBLIC_FORM" << true << false << false << QStringList{open, unform};
        QTest::newRow("message, owner, A") << "BOXMESSAGE" << true << true << false << QStringList{open, del};
        QTest::newRow("form message, other, B") << "FORM_BOXMESSAGE" << false << true << true << QStringList{open};
        // The one type in the table whose menu has no entry to open or edit the box.
        QTest::newRow("history, owner, staff, B") << "STUDENT_HISTORY" << true << true << true
                                                  << QStringList{ours, shared, mine};
    }
    void menus() {
        QFETCH(QString, type);
        QFETCH(bool, owner);
        QFETCH(bool, staff);
        QFETCH(bool, longPress);
        const QList<BoxMenuEntry> e =
            boxCardMenuEntries(type, owner, staff, longPress ? BoxMenuKind::longPress : BoxMenuKind::secondaryClick);
        QTEST(titles(e), "entries");
        // An entry that changes the type must say which type it leads to, since its action alone
        // does not tell.
        for (const BoxMenuEntry& entry : e)
            if (entry.action == BoxMenuEntry::Action::changeType)
                QVERIFY(!entry.newType.isEmpty());
    }

    void barGraphGeometry_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QSizeF>("bar");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("blue");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<bool>("visible");
        // Three in total with one done leaves two open, so red is 50 * 2/3 = 33.3 high. One unread
        // gives blue 50 * 1/3 = 16.7, and the counts read 2/1.
        QTest::newRow("three") << 1.0 << 3 << 1 << 1 << QSizeF(10, 50) << 100.0 / 3 << 50.0 / 3 << "2/1" << true;
        QTest::newRow("three, scale 2") << 2.0 << 3 << 1 << 1 << QSizeF(20, 100) << 200.0 / 3 << 100.0 / 3 << "2/1" << true;
        // A total of 0 must yield heights of 0 and not a division by zero; with nothing open the
        // colours are no longer opaque either.
        QTest::newRow("total 0") << 1.0 << 0 << 0 << 0 << QSizeF(10, 50) << 0.0 << 0.0 << "0/0" << false;
        QTest::newRow("all done") << 1.0 << 4 << 4 << 0 << QSizeF(10, 50) << 0.0 << 0.0 << "0/0" << false;
        // With nothing read, the open and the unread part are both the whole bar, so each is 50
        // high.
        QTest::newRow("nothing read") << 1.0 << 2 << 0 << 2 << QSizeF(10, 50) << 50.0 << 50.0 << "2/2" << true;
    }
    void barGraphGeometry() {
        QFETCH(double, scale);
        QFETCH(int, total);
        QFETCH(int, done);
        QFETCH(int, unread);
        const VerticalBarGraphGeometry g = verticalBarGraphGeometry(true, scale, total, done, unread);
        QTEST(g.bar.size(), "bar");
        QFETCH(double, red);
        QFETCH(double, blue);
        // The heights come from divisions such as 100/3, so they are compared with a tolerance.
        QVERIFY(qAbs(g.openBar.height() - red) < 1e-9);
        QVERIFY(qAbs(g.unreadBar.height() - blue) < 1e-9);
        // Both parts stand on the floor of the bar and overlap, so the unread part covers the
        // lower end of the open part.
        QCOMPARE(g.openBar.bottom(), g.bar.bottom());
        QCOMPARE(g.unreadBar.bottom(), g.bar.bottom());
        // The corner radius stays at 4 whatever the scale, while the font size grows with it.
        QCOMPARE(g.cornerRadius, 4.0);
        QCOMPARE(g.fontSize, 10 * scale);
        QTEST(g.openCount + "/" + g.unreadCount, "counts");
        QFETCH(bool, visible);
        QCOMPARE(g.openColor.alpha() == 255, visible);
        QCOMPARE(g.unreadColor.alpha() == 255, visible);
        if (visible)
            QCOMPARE(g.openColor, QColor(0xFF, 0, 0));
        // Counts on the left: the bar stands right of them; otherwise the other way round.
        const VerticalBarGraphGeometry right = verticalBarGraphGeometry(false, scale, 3, 1, 1);
        QVERIFY(g.bar.left() > g.openText.right());
        QVERIFY(right.bar.right() < right.openText.left());
    }

    // Gestures by platform: desktop tap selects, double tap opens, right click menu A, hover draws the
    // border; phone tap opens, long press menu B.
    void gestures() {
        signInAndPool("2001");
        int taps = 0, opens = 0, secondary = 0;
        BoxCardWidget::Callbacks cb;
        cb.onTap = [&] { ++taps; };
        cb.onDoubleTap = [&] { ++opens; };
        cb.onSecondaryTap = [&] { ++secondary; };
        BoxCardInputs in;
        in.box = box("9580"); // own PUBLIC
        BoxCardWidget desk(std::make_unique<BoxCardState>(false), in, cb);
        desk.show();
        QTest::mouseClick(&desk, Qt::LeftButton, {}, QPoint(40, 40));
        // Checked straight after the click, so a tap must be reported at once and not held back to
        // see whether a second click follows.
        QCOMPARE(taps, 1);
        QCOMPARE(opens, 0);
        // Only opens is compared afterwards, because a simulated double click also contains
        // ordinary presses that may count as taps.
        QTest::mouseDClick(&desk, Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(opens, 1);
        // Enter and leave are sent as events, so the result does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), desk.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&desk, &enter);
        QVERIFY(desk.model().hovered);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&desk, &leave);
        QVERIFY(!desk.model().hovered);
        // Menu A of an own PUBLIC box for a staff user who owns it.
        QTimer::singleShot(100, [&] {
            QCOMPARE(menuTitles(), QStringList({"열기", "공유 해제", "공유 서식 만들기", "나만의 서식 만들기"}));
            vopaContextMenu().close();
        });
        QTest::mouseClick(&desk, Qt::RightButton, {}, QPoint(40, 40));
        QVERIFY(vopa_test::waitUntil([] { return !vopaContextMenu().isOpen(); }));
        QCOMPARE(secondary, 1);

        // A phone: a tap opens; a long press offers menu B (a non-staff owner: no "공유 해제").
        c.currentUser->userType = QStringLiteral("2");
        taps = opens = 0;
        BoxCardWidget phone(std::make_unique<BoxCardState>(true), in, cb);
        phone.show();
        QTest::mouseClick(&phone, Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(opens, 1);
        QCOMPARE(taps, 0);
        QStringList seen;
        // The press below is held without a release. By 700 ms the long press has to have opened
        // its menu; if not, seen stays empty and the wait fails.
        QTimer::singleShot(700, [&] {
            seen = menuTitles();
            vopaContextMenu().close();
        });
        QTest::mousePress(&phone, Qt::LeftButton, {}, QPoint(40, 40));
        // Waiting on seen, not on the menu being closed, because the menu is still closed right
        // after the press.
        QVERIFY(vopa_test::waitUntil([&] { return !seen.isEmpty(); }));
        QTest::mouseRelease(&phone, Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(seen, QStringList({"열기", "나만의 서식 만들기"}));
        QCOMPARE(opens, 1); // the release after a long press opens nothing

        // The received card: one entry whatever the box, and it opens.
        BoxRCVCardWidget::Callbacks rcb;
        // Only the opening callback is set; choosing the menu entry has to arrive here just as a
        // double click would.
        rcb.onDoubleTap = [&] { ++opens; };
        BoxRCVCardInputs rin;
        rin.response = response("9685");
        BoxRCVCardWidget received(std::make_unique<BoxRCVCardState>(false), rin, rcb);
        received.show();
        QTimer::singleShot(100, [&] {
            seen = menuTitles();
            // Without this check a menu that failed to open would make first() run on an empty
            // list.
            if (!menuRows().isEmpty())
                QTest::mouseClick(menuRows().first(), Qt::LeftButton, {}, QPoint(10, 10));
        });
        QTest::mouseClick(&received, Qt::RightButton, {}, QPoint(40, 40));
        QVERIFY(vopa_test::waitUntil([] { return !vopaContextMenu().isOpen(); }));
        QCOMPARE(seen, QStringList({"열기"}));
        // One opening came from the phone tap and the second from the menu entry of the received
        // card.
        QCOMPARE(opens, 2);
    }

    // An empty address asks for nothing; an address is asked once and its failure shows the default;
    // a code with "&" and "?" stays one query value; an owner missing from the pool gets the
    // placeholder's name.
    void picturesAndOwner() {
        signInAndPool("2001");
        RecordingImages images;
        // Installed before the first card, since cards ask for pictures through the installed
        // source. It is a local object, so it is taken out again further down, before it goes out
        // of scope.
        VopaImageSource::install(&images);
        BoxCardInputs in;
        in.box = box("9578");
        // Looks at thumbnail addresses only, so requests for other pictures do not disturb the
        // count.
        auto thumbsAsked = [&] { return images.asked.filter(QStringLiteral("pdf_thumb")); };
        BoxCardWidget plain(in, {});
        QCOMPARE(thumbsAsked(), QStringList());
        QVERIFY(!plain.pictures().thumbnailLoading);

        BoxMainPtr odd = box("9578");
        odd->canvas->hashcode = QStringLiteral("a&b?c=1.pdf");
        // The trip through JSON makes a new canvas, so that its thumbnail address is formed from
        // the changed hashcode.
        odd->canvas = std::make_shared<BoxCanvasObject>(*BoxCanvasObject::fromJson(odd->canvas->toJson()));
        QVERIFY(odd->canvas->thumbnailUrl);
        in.thumbnail = *odd->canvas->thumbnailUrl;
        BoxCardWidget pictured(in, {});
        QVERIFY(vopa_test::waitUntil([&] { return !pictured.pictures().thumbnailLoading; }));
        QCOMPARE(thumbsAsked().size(), 1);
        const QUrl asked(thumbsAsked().first());
        // Left unescaped, the "&" would cut the code short at "a" and add a query item. The full
        // value and exactly two items show that it was escaped.
        QCOMPARE(QUrlQuery(asked).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("a&b?c=1.pdf"));
        QCOMPARE(QUrlQuery(asked).queryItems().size(), 2);
        // Loading has ended but there is no picture, which is the state in which the default is
        // drawn.
        QVERIFY(pictured.pictures().thumbnail.isNull());
        VopaImageSource::install(nullptr);

        c.userPool.clear();
        auto s = card("9578");
        QCOMPARE(s->owner->userCode, QStringLiteral("0"));
        QVERIFY(!getUserNameFromInfomation(*s->owner).isEmpty());
        QCOMPARE(boxCardPaintModel(*s).ownerName, getUserNameFromInfomation(*s->owner));
    }

    // Every kind in list, chat and review form at scales 1 and 2, and the bar graph, for a person to look at.
    void gallery() {
        const QStringList own = {"9570", "9571", "9572", "9573", "9574", "9575", "9576", "9577",
                                 "9578", "9579", "9580", "9581", "9582", "9583", "9588"};
        const QStringList received = {"9685", "9686", "9688", "9692", "9693", "9697"};
        // Two scales times three forms give six images, with names such as box_cards_list_x1.png.
        for (const double scale : {1.0, 2.0}) {
            signInAndPool("2001");
            for (const BoxCardForm form : {BoxCardForm::list, BoxCardForm::chat, BoxCardForm::review}) {
                QList<BoxCardPaintModel> models;
                for (const QString& code : own) {
                    auto s = card(code, form == BoxCardForm::chat, form == BoxCardForm::review, scale);
                    // Exactly one card is hovered, so each image shows the hover border beside
                    // cards without it.
                    s->hovered = code == QLatin1String("9572");
                    models << boxCardPaintModel(*s);
                }
                // Received cards are drawn in the list and chat forms only, so the review image
                // holds fewer cards.
                if (form != BoxCardForm::review)
                    for (const QString& code : received) {
                        auto s = rcv(code, form == BoxCardForm::chat);
                        BoxRCVCardInputs in = s->inputs();
                        in.scale = scale;
                        s->setInputs(in);
                        models << boxCardPaintModel(*s);
                    }
                const int columns = 7;
                // The first card sets the column width for all, with a gap of 8; row height is
                // instead taken from the tallest card, as heights differ.
                const double w = boxCardWidth(models.first()) + 8;
                double rowH = 0;
                for (const BoxCardPaintModel& m : models)
                    rowH = std::max(rowH, form == BoxCardForm::review ? 300 * scale : boxCardHeight(m));
                rowH += 8;
                // Rounds up so that a part-filled row gets its place: 21 cards give 27 / 7 = 3
                // rows, and 15 review cards give 21 / 7, also 3.
                const int rows = int((models.size() + columns - 1) / columns);
                QImage image(QSize(int(columns * w), int(rows * rowH)), QImage::Format_ARGB32);
                // A new QImage holds undefined pixels, so it has to be filled before anything is
                // painted.
                image.fill(QColor(0xF5, 0xF5, 0xF5));
                QPainter p(&image);
                for (qsizetype i = 0; i < models.size(); ++i) {
                    // Cards run left to right and then down: card 16 lands in column 2 of row 2,
                    // both counted from 0.
                    const QRectF r(int(i % columns) * w, int(i / columns) * rowH, boxCardWidth(models[i]),
                                   form == BoxCardForm::review ? 300 * scale : boxCardHeight(models[i]));
                    paintBoxCard(p, r, models[i], {});
                }
                // The painter must let go of the image before it is saved.
                p.end();
                const char* name = form == BoxCardForm::list ? "list" : form == BoxCardForm::chat ? "chat" : "review";
                const QString path = vopa_test::outputDir() + QStringLiteral("/box_cards_%1_x%2.png").arg(QLatin1String(name)).arg(int(scale));
                QVERIFY(image.save(path));
            }
        }
        // The graphs are children of this widget, so they are deleted with it. There is no layout,
        // so each is moved 20 to the right of the one before.
        QWidget graphs;
        auto* a = new VerticalBarGraph(true, 1, 3, 1, 1, 10, 50, &graphs);
        auto* b = new VerticalBarGraph(false, 2, 3, 1, 1, 10, 50, &graphs);
        // Total 0 is drawn as well, to show the graph with nothing open.
        auto* z = new VerticalBarGraph(true, 2, 0, 0, 0, 10, 50, &graphs);
        b->move(a->width() + 20, 0);
        z->move(b->x() + b->width() + 20, 0);
        graphs.resize(z->x() + z->width() + 10, b->height() + 10);
        QVERIFY(!vopa_test::saveGrab(&graphs, QStringLiteral("vertical_bar_graph")).isEmpty());
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included by hand after
// it.
VOPA_TEST_MAIN(TestBoxCard)
#include "tst_lib_vopa_box_card.moc"
