/*
 * Drives the approval screen of a box against a loopback HTTP and signal server, and checks the
 * requests, stored rows, notices and banner texts that approving and rejecting produce. A test
 * usually shapes the server's rows with arrange(), copies them into the client's pools with
 * signIn() and shows the screen with open(). That order matters, because the pools hold copies and
 * a row changed afterwards does not show up in them by itself. The steps are then run through the
 * view's state object, and trail(), saved() and vcm() read back what the two servers recorded.
 * Client pools and server data outlive a test, so init() and cleanup() reset them around it.
 */
#include "support/alert_answers.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "platform/widgets/vopa_free_hand_canvas_view.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/layout_box_response_check_panels.h"
#include "views/desktop_main/box/layout_box_response_check_view.h"
#include "views/desktop_main/box/box_friendList.h"
#include "library_widgets/lib_vopa_box_card_state.h"
#include "views/desktop_main/box/box_inputtem_static.h"
#include "views/desktop_main/box/box_list_card_view.h"
#include "views/desktop_main/box/layout_box_message_list_view.h"
#include "views/desktop_main/box/box_response_views_open.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/pdf_tools.h"
#include "views/desktop_main/box/signature_strokes.h"
#include "views/desktop_main/box/sinature_pannel.h"
#include "platform/vopa_file_host.h"

#include <QDir>
#include <QScopeGuard>
#include <QLabel>
#include <QRegularExpression>
#include "vopa_provider_tree.h"

// Approve and reject over the loopback servers with the approval form 33700 of the demo school
// (group 1001): student owner 2003 with response 34700, approvers 2001, an open position and 2006
// (responses 34701 and 34702), reference user 2007.
namespace {

using Json = nlohmann::ordered_json;

// A value that is not a string is dumped as JSON text: the number 2003 gives "2003" and null gives
// "null". Codes therefore compare equal whether a row holds them as text or as a number.
QString str(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

const QString kBox = QStringLiteral("33700");
const QString kTitle = QStringLiteral("현장체험학습 결과 보고서");
// Built from kTitle, so it has to stay below it: such globals are initialised in the order of
// their definition within one source file.
const QString kRequest = QStringLiteral("결재요청이 도착했습니다.\n") + kTitle;

// The save dialog answers with a fixed place; nothing is opened or shared for real.
struct SavingFileHost : VopaFileHost {
    // While this is unset the save question is answered with no path. The export test sets it just
    // before the download.
    std::optional<QString> answer;
    // Nothing is awaited in here, so a download gets its path without a dialog that the test would
    // have to operate.
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString, QString) override {
        const std::optional<QString> copy = answer;
        co_return copy;
    }
    // These three report success to the caller and start no other program.
    bool openFile(const QString&) override { return true; }
    bool revealFile(const QString&) override { return true; }
    bool shareFile(const QString&, const QString&, const QString&, const QString&) override { return true; }
};

} // namespace

// QtTest runs the private slots in the order of declaration, with init() and cleanup() around each
// data row. A slot ending in _data supplies the rows of the test it is named after. The helpers
// above the slots are plain methods, so they are not run as tests.
class TestLayoutBoxResponseCheckApproval : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // The server's data as it was right after the start. init() loads it again, which is what lets
    // the tests edit rows in place.
    Json pristine;
    // This reference and the next one name shared instances, not copies, so what signIn() puts
    // into them is still there in the next test unless it is cleared.
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Created in initTestCase() after the settings and services are in place, not together with
    // this object.
    std::unique_ptr<VopaProviderTree> tree;
    // Becomes null when the view is deleted, be it by closeView() or together with a parent
    // window, so a later closeView() does not delete it twice.
    QPointer<LayoutBoxResponseCheckView> view;
    // Filled by the hook that open() sets. An empty list after a step means that no error text was
    // shown through that hook.
    QStringList snacks;

    // Gives a pointer into the server's own table, so writing through it changes what the server
    // serves next. The result is null when no row has the code; callers that dereference it
    // directly count on the fixture having that row.
    Json* row(const char* table, const char* key, const QString& code) {
        for (Json& r : server.store().table(table))
            if (str(r.value(key, Json())) == code)
                return &r;
        return nullptr;
    }
    // The fixture box with another sequence, status and filled slots of the owner's response.
    void arrange(const QStringList& sequence, const QStringList& filled = {}, const QString& status = "WORKING") {
        // The properties are stored as JSON text inside the row, so they are parsed, changed and
        // dumped back. Assigning the object itself would change the type of the field.
        Json* box = row("boxes", "boxcode", kBox);
        Json props = Json::parse(box->value("properties", std::string()));
        Json seq = Json::array();
        for (const QString& s : sequence)
            seq.push_back(s.toStdString());
        // Replaces the whole order of approvers. "UNDEFINED" in it stands for an open position,
        // which the current approver has to fill by a pick.
        props["approvalsequence"]["approvalseq"] = seq;
        (*box)["properties"] = props.dump();
        (*box)["status"] = status.toStdString();
        // The first approval slot is entry 2 of the owner's response, after two answers. With
        // filled = {"s1.png", "s2.png"} entry 2 gets the first and entry 3 the second, while later
        // slots keep their value.
        Json& entries = (*row("responses", "rescode", QStringLiteral("34700")))["response"];
        for (qsizetype i = 0; i < filled.size(); ++i)
            entries[2 + i]["value"] = filled[i].toStdString();
    }
    // Both pools emptied; a copied parent lists the response that holds it, so that hold goes first.
    void dropPools() {
        for (const BoxUserResponsePtr& r : std::as_const(store.userRCVBoxPool))
            if (r)
                r->copiedParentBox.reset();
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
    }
    // Makes the given user the current one and rebuilds the client's users, group and pools from
    // the server's rows. Calling it again after a step lets the next approver start from what the
    // previous one stored. The group type matters to the tests of the last approver, where it
    // changes who is told.
    void signIn(const QString& code, const QString& groupType = QStringLiteral("SCH_ELEMENTARY")) {
        UserList pool;
        // Rows that cannot be read as a user and users of other groups are left out.
        for (const Json& u : server.store().table("users"))
            if (std::optional<User> user = User::fromJson(u); user && user->groupCode == QLatin1String("1001"))
                pool << std::make_shared<User>(*user);
        // The support account is not taken from the table but made for the group. It has to be in
        // the pool before the pool is handed to the provider and the group below.
        pool << std::make_shared<User>(VOPA_INTERFACE_PROVIDER::supportAccount(QStringLiteral("1001")));
        c.userPool = pool;
        // Without a match the previous current user would stay, so the code must be one from group
        // 1001.
        for (const UserPtr& u : pool)
            if (u->userCode == code)
                c.currentUser = u;
        GroupMain g;
        g.groupCode = QStringLiteral("1001");
        g.groupTypeText = groupType;
        g.groupMembers = pool;
        c.userGroups = {g};
        // Has to come before the refill, otherwise the entries of an earlier sign-in would stay
        // next to the new ones for the same box.
        dropPools();
        // Responses of other boxes stay out of the pool, as does the box of the sender card test,
        // which loads its own.
        for (const Json& r : server.store().table("responses"))
            if (str(r["boxcode"]) == kBox)
                store.userRCVBoxPool << std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(r));
        store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(*row("boxes", "boxcode", kBox)));
    }
    // The screen of the approver whose turn it is, the slot at the approval order stamped.
    LayoutBoxResponseCheckViewState* open(const QString& stamp = QStringLiteral("stamp.png"), bool turn = true) {
        // The pool must already hold the box, so signIn() has to run before this.
        BoxMainPtr box = store.findPooledBox(kBox);
        box->responsesFromPool();
        view = new LayoutBoxResponseCheckView([] {}, box, {}, true);
        view->setPlatform(ResponseCheckPlatform::desktop, false);
        // The view is attached to the provider tree before it is shown, so that the providers are
        // there when it starts to load.
        tree->attachTo(view);
        view->resize(1280, 960);
        view->show();
        LayoutBoxResponseCheckViewState* s = view->state();
        // Loading runs through the event loop. It counts as finished when a response is chosen,
        // the loading flag is off and the form's items are in the store; a timeout gives null,
        // which the tests catch with QVERIFY.
        if (!s || !vopa_test::waitUntil([&] { return s->currentResponse && !s->isLoading && !store.boxes.isEmpty(); }))
            return nullptr;
        // The owner looks at the box without having a turn and passes false. For an approver a
        // missing turn means that the setup is wrong, so the test stops here.
        if (turn && !s->isMyApprovalTurn)
            return nullptr;
        // Replaces the display of error texts, so that they can be counted in the test.
        s->showApprovalSnack = [this](const QString& t) { snacks << t; };
        const std::optional<ApprovalInfo> info = ApprovalInfo::fromJson(*box->approvalInfo);
        // The order counts from 0 and the first slot has index 3: the first approver gets 3 + 0 =
        // 3, the third 3 + 2 = 5. If the form has no item with that index, the loop below stamps
        // nothing.
        const qsizetype slot = 3 + qsizetype(info->approval_order);
        // Writes the value into the item directly, as a shortcut for signing. An empty stamp
        // leaves the slot as it was loaded, which is what the tests by hand and the missing
        // signature need.
        for (const MovableBoxDataPtr& item : std::as_const(store.boxes))
            if (item->index == slot && !stamp.isEmpty())
                item->value = stamp.toStdString();
        // Loading has made requests of its own. Clearing both logs here means that the later
        // counts cover the step under test and not the opening.
        server.api().clearRequests();
        server.signal().clearRecords();
        return s;
    }
    // The requests that tell the approval's order, "/updatebox" with the field it wrote.
    // With `pool`, also the pool synchronisations ("/getboxGzip").
    // The box fetch is the one by box code alone (the task signals fetch within the group).
    QStringList trail(bool pool = false) {
        // Requests outside this list are ignored, so other traffic of the client does not disturb
        // the comparison of the order.
        static const QStringList kept{"/setboxresponse", "/updatebox", "/getboxbycode", "/setchatonly"};
        QStringList out;
        for (const vts::HttpRequest& r : server.api().requests()) {
            if (!kept.contains(r.path) && !(pool && r.path == QLatin1String("/getboxGzip")))
                continue;
            if (r.path == QLatin1String("/getboxbycode") && !r.formValue("groupcode").isEmpty())
                continue;
            // Drops the leading slash: "/updatebox" with a status field becomes "updatebox
            // status".
            QString step = r.path.mid(1);
            // Two updates of the box differ in the field they write, which is found in "res" of
            // the first array element. Other keys in there are not added to the step.
            if (r.path == QLatin1String("/updatebox") && r.json.is_array() && !r.json.empty()) {
                for (const auto& m : r.json[0]["res"].items())
                    if (m.key() == "status" || m.key() == "properties")
                        step += QLatin1Char(' ') + QString::fromStdString(m.key());
            }
            // Repeats in a row are folded into one, except for setboxresponse: there each write
            // belongs to another response, and the tests count them.
            if (out.isEmpty() || out.last() != step || step == QLatin1String("setboxresponse"))
                out << step;
        }
        return out;
    }
    // The notices that reached the signal server, in order of arrival. Records that are not JSON
    // are sorted out before a key is read from them.
    QList<Json> vcm() {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == "vcm")
                out << r.json;
        return out;
    }
    // The receivers are a pair of the sender "1" and the user who is told, so element 1 is the
    // target.
    QStringList noticeTargets() {
        QStringList out;
        for (const Json& r : vcm())
            out << str(r["recievers"][1]);
        return out;
    }
    // One entry for each write of a response, in order of arrival, so index 0 is the owner's
    // response when approving. Parsing is told not to throw: a broken body gives a discarded
    // value, and the comparison fails instead of the test program ending.
    QList<Json> saved() {
        QList<Json> out;
        for (const vts::HttpRequest& r : server.api().requestsTo(QStringLiteral("/setboxresponse")))
            out << Json{{"rescode", r.formValue("rescode").toStdString()},
                        {"usercode", r.formValue("usercode").toStdString()},
                        {"status", r.formValue("status").toStdString()},
                        {"response", Json::parse(r.formValue("response").toStdString(), nullptr, false)}};
        return out;
    }
    // Reads the server's row, not the client's pool, so it shows what was really stored.
    QString boxStatus() { return str((*row("boxes", "boxcode", kBox))["status"]); }
    // Uses the same pool that signIn() filled, so the expected names follow the fixture. The code
    // must belong to a user in that pool, as the result is dereferenced directly.
    QString nameOf(const QString& code) {
        return getUserNameFromInfomation(*c.PickUserFromPool(QStringLiteral("1001"), code));
    }
    // A missing label and a hidden one both give the marker text, which then shows up in the
    // message of a failed comparison.
    QString banner() {
        auto* text = view ? view->findChild<QLabel*>(QStringLiteral("responseCheckBannerText")) : nullptr;
        return text && text->isVisibleTo(view) ? text->text() : QStringLiteral("<no banner>");
    }
    bool approvalButtonsShown() {
        QWidget* b = view->findChild<QWidget*>(QStringLiteral("responseCheckApprovalButtons"));
        return b && b->isVisibleTo(view);
    }
    // Deletes the view and then waits until no new request has come for 150 ms, for at most 40
    // rounds or about 6 seconds. Without the wait a late request could land in the log of the next
    // step. Starting at -1 makes sure that at least one round is waited.
    void closeView() {
        delete view.data();
        qsizetype seen = -1;
        for (int i = 0; i < 40 && seen != server.api().requests().size(); ++i) {
            seen = server.api().requests().size();
            QTest::qWait(150);
        }
    }
    // The slot of the approval order, drawn where its item lies and reached by a click there, signed
    // in the signature panel as a hand would. Gives the stored signature.
    QString stampByHand(int slot) {
        // Failures are returned as a text in angle brackets rather than asserted here. The caller
        // tests the result as a signature and prints it, so the message names the reason. The slot
        // counts from 0 within the approval group.
        auto* layer = view->findChild<MovableBoxScreen*>(QStringLiteral("responseCheckApprovalLayer"));
        if (!layer || !vopa_test::waitUntil([&] { return !layer->controls().isEmpty(); }))
            return QStringLiteral("<no approval layer>");
        // The first control of the layer is the group, and its children are the slots in order of
        // approval.
        BoxInputItem_static* group = layer->controls().first();
        const QList<BoxInputItem_static*> slotControls = group->childControls();
        if (slot >= slotControls.size())
            return QStringLiteral("<no slot>");
        BoxInputItem_static* target = slotControls.at(slot);
        // Checks all slots, not just the wanted one: for slot 1 of three, slots 0 and 2 must be
        // locked and slot 1 open.
        for (qsizetype j = 0; j < slotControls.size(); ++j)
            if (slotControls.at(j)->isEditable() != (j == slot))
                return QStringLiteral("<slot %1 enabled: %2>").arg(j).arg(slotControls.at(j)->isEditable());
        // Drawn inside its group, so that a click on its place reaches it.
        if (!target->isVisible() || !group->rect().contains(target->geometry()))
            return QStringLiteral("<slot outside its group>");
        // Asks the view which widget lies at the centre of the slot. mouseClick() below delivers
        // straight to its target, so it would succeed even if another widget covered the slot.
        const QPoint centre = target->rect().center();
        if (view->childAt(view->mapFromGlobal(target->mapToGlobal(centre))) != target)
            return QStringLiteral("<slot covered>");
        QTest::mouseClick(target, Qt::LeftButton, {}, centre);
        SignaturePanel* panel = nullptr;
        // The panel may open as a window of its own or as a child of the view's window, so both
        // places are searched until it is visible.
        vopa_test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<SignaturePanel*>(w); p && p->isVisible())
                    panel = p;
            if (!panel)
                panel = view->window()->findChild<SignaturePanel*>();
            return panel && panel->isVisible();
        });
        if (!panel)
            return QStringLiteral("<no signature panel>");
        vopa_test::saveGrab(view->window(), QStringLiteral("approval_signature_panel"));
        drawSignatureStroke(panel->pad());
        QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("signatureSave")), Qt::LeftButton);
        // The signature arrives in the item after the panel has saved it. An unsigned slot holds
        // no string, so the type of the value tells the two apart.
        if (!vopa_test::waitUntil([&] { return target->boxData()->value.is_string(); }))
            return QStringLiteral("<nothing signed>");
        return str(target->boxData()->value);
    }
    // Picks the next approver in the target tree as a user would and gives back the state, or null
    // if the list did not load. The panel is deleted again, so the choice has to outlast it until
    // approve_done() runs.
    LayoutBoxResponseCheckViewState* pickNext(LayoutBoxResponseCheckViewState* s, const QString& code) {
        s->showApprovalPanel = true;
        QWidget* panel = buildAPPROVALTargetTreePanel(*s, view);
        panel->setGeometry(0, 0, 331, 960);
        panel->show();
        auto* picker = panel->findChild<BoxShareToFriendView*>();
        if (!vopa_test::waitUntil([&] { return picker->isLoaded(); }))
            return nullptr;
        // Rows are addressed by group and user together. It is a toggle, so a second call for the
        // same user would take the pick back.
        picker->toggleRow(genCheckStateKey(QStringLiteral("1001"), code));
        delete panel;
        return s;
    }
    // Every notice started has gone out: its recording and its record.
    bool noticesDone(int n) {
        // Both logs must hold exactly n entries, so surplus notices fail as well once they are in.
        // With n = 0 it is true at once, which is why tests that expect no notice wait a little
        // longer afterwards.
        return vopa_test::waitUntil([&] {
            return server.api().requestsTo(QStringLiteral("/setchatonly")).size() == n && vcm().size() == n;
        });
    }

private slots:
    void initTestCase() {
        // The time zone is set first, and tzset() makes the C library take it over, so dates do
        // not depend on the machine.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        // The expected texts are Korean, so the locale is fixed before any widget is built.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // The ports are read from the server further down, so it has to be running by then.
        QVERIFY(server.start());
        pristine = server.store().data();
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        // Has to come before the services and the socket connection below, which would otherwise
        // start without the test server's ports.
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        tree = std::make_unique<VopaProviderTree>(false);
        // Connects once for all tests. The notices travel over this connection, so a failure here
        // ends the run early instead of failing them one by one.
        QVERIFY(QCoro::waitFor(VOPA_SOCKETSERVICE_INSTANCE().connectToServer(QStringLiteral("test"))));
    }
    void init() {
        // Undoes the edits of arrange() and what the last test stored through the client.
        server.store().loadJson(pristine);
        server.api().clearRequests();
        // A fault that was injected but not used up would otherwise hit a request of the next
        // test.
        server.api().clearFaults();
        server.signal().clearRecords();
        snacks.clear();
        // A pick left over from an earlier test would fill the open position in tests that expect
        // none.
        tree->admin().currentSelectionRTreeNodes.clear();
    }
    // Runs after failed tests too. The view goes first, because it was opened on a box from the
    // pool that is dropped next.
    void cleanup() {
        closeView();
        dropPools();
        store.boxes.clear();
    }
    // Releases the providers while the test run is still active, rather than when the test object
    // is destroyed.
    void cleanupTestCase() { tree.reset(); }

    // The first approver picks the open position's approver: the stores in order, the next approver
    // written into the sequence, one request notice as the guard to that user alone.
    void approveWithPick_data() {
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<QStringList>("written");
        // The third approver 2006 already has a response, while 2002 has none, so the pick must
        // create one in both rows.
        QTest::newRow("open middle") << QStringList{"2001", "UNDEFINED", "2006"} << QStringList{"2001", "2002", "2006"};
        QTest::newRow("open end") << QStringList{"2001", "UNDEFINED"} << QStringList{"2001", "2002"};
    }
    void approveWithPick() {
        QFETCH(QStringList, sequence);
        QFETCH(QStringList, written);
        arrange(sequence);
        signIn(QStringLiteral("2001"));
        LayoutBoxResponseCheckViewState* s = open(QStringLiteral("stamp_2001.png"));
        QVERIFY(s);
        // Without this the pick below would prove nothing, since a named next approver needs no
        // pick.
        QCOMPARE(s->nextApproverCode, QStringLiteral("UNDEFINED"));
        s->showApprovalPanel = true;
        QWidget* panel = buildAPPROVALTargetTreePanel(*s, view);
        panel->setGeometry(0, 0, 331, 960);
        panel->show();
        auto* picker = panel->findChild<BoxShareToFriendView*>();
        QVERIFY(vopa_test::waitUntil([&] { return picker->isLoaded(); }));
        picker->toggleRow(genCheckStateKey(QStringLiteral("1001"), QStringLiteral("2002")));
        QVERIFY(!vopa_test::saveGrab(view, QStringLiteral("approval_with_panel")).isEmpty());

        // waitFor() keeps the event loop running until the coroutine has finished. The notice and
        // the refresh may still be on their way then, so they are waited for separately.
        QCoro::waitFor(s->approve_done());
        QVERIFY(snacks.isEmpty());
        QVERIFY(noticesDone(1));
        // The pools are synchronised after the box was fetched again. contains() is needed because
        // indexOf() gives -1 for a missing entry, and then any synchronisation would count as
        // later.
        QVERIFY(vopa_test::waitUntil([&] {
            const QStringList w = trail(true);
            return w.contains(QStringLiteral("getboxbycode")) &&
                   w.lastIndexOf(QStringLiteral("getboxGzip")) > w.indexOf(QStringLiteral("getboxbycode"));
        }));
        const QStringList t = trail();
        // In order: the owner's response with the stamp, the approver's own response, the box
        // status, the new response of the picked approver, and the sequence with the pick in it.
        QCOMPARE(t.mid(0, 5), (QStringList{"setboxresponse", "setboxresponse", "updatebox status", "setboxresponse",
                                           "updatebox properties"}));
        // The first five steps take positions 0 to 4. The fetch and the notice must come later,
        // but their order between themselves is left open.
        QVERIFY2(t.indexOf("getboxbycode") > 4 && t.indexOf("setchatonly") > 4, qPrintable(t.join(", ")));
        const QStringList withPool = trail(true);
        QVERIFY2(withPool.lastIndexOf("getboxGzip") > withPool.indexOf("getboxbycode"), qPrintable(withPool.join(", ")));
        QList<vts::HttpRequest> fetches;
        for (const vts::HttpRequest& r : server.api().requestsTo(QStringLiteral("/getboxbycode")))
            if (r.formValue("groupcode").isEmpty())
                fetches << r;
        QCOMPARE(fetches.size(), 1);
        // The box is fetched under the owner's code, although approver 2001 is signed in.
        QCOMPARE(fetches.first().formValue("usercode"), QStringLiteral("2003"));
        QCOMPARE(fetches.first().formValue("boxcode"), kBox);

        const QList<Json> writes = saved();
        // The owner's answers stay; the stamped slot takes the document's value.
        QCOMPARE(str(writes[0]["rescode"]), QStringLiteral("34700"));
        // Entry 0 is an answer of the student, entry 2 the first slot and entry 3 the second,
        // which must stay null until its approver signs.
        const Json owner = writes[0]["response"];
        QCOMPARE(str(owner[0]["value"]), QStringLiteral("국립과학관"));
        QCOMPARE(str(owner[2]["value"]), QStringLiteral("stamp_2001.png"));
        QVERIFY(owner[3]["value"].is_null());
        QCOMPARE(str(writes[1]["rescode"]), QStringLiteral("34701"));
        QCOMPARE(str(writes[1]["status"]), QStringLiteral("DONE"));
        // Compared as text on purpose: ordered_json keeps the order of insertion, so the order of
        // the fields is tested along with their values.
        QCOMPARE(QString::fromStdString(writes[1]["response"].dump()),
                 QStringLiteral("[{\"signature_usercode\":\"2001\",\"pageindex\":1,\"index\":3,\"parentindex\":2,"
                                "\"name\":\"담임\",\"value\":\"stamp_2001.png\"}]"));
        QCOMPARE(str(writes[2]["usercode"]), QStringLiteral("2002"));
        QCOMPARE(boxStatus(), QStringLiteral("WORKING"));
        // Parsed from the server's row, so it shows that the pick replaced "UNDEFINED" in place
        // and moved no other position.
        const Json props = Json::parse(str((*row("boxes", "boxcode", kBox))["properties"]).toStdString());
        QStringList stored;
        for (const Json& code : props["approvalsequence"]["approvalseq"])
            stored << str(code);
        QCOMPARE(stored, written);

        const Json r = vcm().first();
        // The order of the keys is part of the check, as the record is read into an ordered JSON
        // object.
        QStringList keys;
        for (const auto& m : r.items())
            keys << QString::fromStdString(m.key());
        QCOMPARE(keys, (QStringList{"connectionCode", "buildnumber", "usercode", "username", "groupcode", "roomcode",
                                    "msgcode", "recievers", "text", "thumb", "date", "uuid", "state", "qid"}));
        QVERIFY(r["recievers"] == Json::array({"1", "2002"}));
        QCOMPARE(str(r["text"]), kRequest);
        QCOMPARE(str(r["thumb"]), QStringLiteral("thumbimage"));
        QCOMPARE(str(r["usercode"]), QStringLiteral("1"));
        QCOMPARE(str(r["groupcode"]), QStringLiteral("1001"));
        // The same notice is also recorded over HTTP, with the same sender and text as the signal
        // record.
        const vts::HttpRequest post = server.api().requestsTo(QStringLiteral("/setchatonly")).first();
        QCOMPARE(post.formValue("usercode"), QStringLiteral("1"));
        QCOMPARE(post.formValue("message"), kRequest);
        QCOMPARE(post.formValue("boxcode"), kBox);

        // The turn has passed on and the state is back at its start values, so no earlier pick is
        // left for another approval.
        QVERIFY(!s->isLoading && !s->isMyApprovalTurn);
        QCOMPARE(s->nextApproverCode, QStringLiteral("UNDEFINED"));
        QCOMPARE(s->currentApproverCode, QStringLiteral("UNDEFINED"));
        QVERIFY(tree->admin().currentSelectionRTreeNodes.isEmpty());
        // The refetched box reached the pool.
        QCOMPARE(store.findPooledBox(kBox)->approvalSequence, written);
    }

    // The whole path by hand: the first approver signs the first slot and picks the open position's
    // approver, the second signs the second slot, the third rejects; then the owner exports the
    // response with both signatures in it. Each step's requests, statuses, notices and banner.
    void approvalChainByHand() {
        SavingFileHost files;
        VopaFileHost::install(&files);
        // The host is a local object and a failed QVERIFY returns early, so the guard takes it out
        // on every way out of the test.
        const auto uninstall = qScopeGuard([] { VopaFileHost::install(nullptr); });

        // The first approver: "결재 중" under the own name; approving before signing stores nothing.
        signIn(QStringLiteral("2001"));
        // The empty stamp leaves the slot unsigned, because this test signs with the mouse.
        LayoutBoxResponseCheckViewState* s = open(QString());
        QVERIFY(s);
        QTRY_COMPARE(banner(), nameOf("2001") + QStringLiteral(" 결재 중"));
        QVERIFY(approvalButtonsShown());
        QVERIFY(pickNext(s, QStringLiteral("2002")));
        // Started without waiting, since the coroutine stops at the alert. The alert has to be
        // answered first; waiting here would not come to an end.
        auto early = s->approve_done();
        QCOMPARE(vopa_test::answerAlert(QStringLiteral("확인")), QStringLiteral("서명을 입력이 확인되지 않았습니다."));
        QCoro::waitFor(std::move(early));
        // Gives a wrongly sent request time to arrive, so that the empty logs below mean
        // something.
        QTest::qWait(300);
        QVERIFY(server.api().requestsTo(QStringLiteral("/setboxresponse")).isEmpty());
        QVERIFY(server.api().requestsTo(QStringLiteral("/updatebox")).isEmpty());
        QVERIFY(s->isMyApprovalTurn);

        const QString first = stampByHand(0);
        QVERIFY2(sinature_pannel::isDrawableSignatureSvg(first), qPrintable(first.left(80)));
        vopa_test::saveGrab(view, QStringLiteral("approval_first_slot_signed"));
        QCoro::waitFor(s->approve_done());
        QVERIFY(snacks.isEmpty());
        QCOMPARE(trail().mid(0, 5), (QStringList{"setboxresponse", "setboxresponse", "updatebox status", "setboxresponse",
                                                 "updatebox properties"}));
        QList<Json> writes = saved();
        QCOMPARE(str(writes[0]["response"][2]["value"]), first);
        QCOMPARE(str(writes[1]["status"]), QStringLiteral("DONE"));
        QCOMPARE(str(writes[1]["response"][0]["signature_usercode"]), QStringLiteral("2001"));
        QCOMPARE(str(writes[1]["response"][0]["value"]), first);
        QCOMPARE(str(writes[2]["usercode"]), QStringLiteral("2002"));
        QCOMPARE(boxStatus(), QStringLiteral("WORKING"));
        // At once, not when the box is opened again.
        QCOMPARE(banner(), nameOf("2002") + QStringLiteral(" 결재 중"));
        QVERIFY(!approvalButtonsShown());
        QVERIFY(noticesDone(1));
        QCOMPARE(noticeTargets(), QStringList{"2002"});
        QCOMPARE(str(vcm().first()["text"]), kRequest);
        vopa_test::saveGrab(view, QStringLiteral("approval_first_done"));
        // Closing lets outstanding requests finish before the next approver signs in and copies
        // the rows.
        closeView();

        // The picked approver: the second slot, the next approver already answered.
        signIn(QStringLiteral("2002"));
        s = open(QString());
        QVERIFY(s);
        // 2006 already has a response. That is why two writes are expected below instead of three,
        // and no notice.
        QCOMPARE(s->nextApproverCode, QStringLiteral("2006"));
        QCOMPARE(banner(), nameOf("2002") + QStringLiteral(" 결재 중"));
        const QString second = stampByHand(1);
        QVERIFY2(sinature_pannel::isDrawableSignatureSvg(second), qPrintable(second.left(80)));
        QCoro::waitFor(s->approve_done());
        QVERIFY(snacks.isEmpty());
        QCOMPARE(trail().mid(0, 3), (QStringList{"setboxresponse", "setboxresponse", "updatebox status"}));
        writes = saved();
        QCOMPARE(writes.size(), 2);
        // The second approval writes the whole response of the owner again, so the first signature
        // must still be in it.
        QCOMPARE(str(writes[0]["response"][2]["value"]), first);
        QCOMPARE(str(writes[0]["response"][3]["value"]), second);
        QCOMPARE(str(writes[1]["response"][0]["signature_usercode"]), QStringLiteral("2002"));
        QCOMPARE(banner(), nameOf("2006") + QStringLiteral(" 결재 중"));
        // An absent notice cannot be waited for, so the test allows half a second for one to
        // appear.
        QTest::qWait(500);
        QVERIFY(vcm().isEmpty());
        closeView();

        // The third approver rejects: the owner and the first approver are told.
        signIn(QStringLiteral("2006"));
        s = open(QString());
        QVERIFY(s);
        s->approve_reject();
        QVERIFY(vopa_test::waitUntil([&] { return !s->isLoading; }));
        QCOMPARE(boxStatus(), QStringLiteral("REJECTED"));
        QVERIFY(noticesDone(2));
        // Approver 2002, directly before the rejecting one, is not among the targets.
        QCOMPARE(noticeTargets(), (QStringList{"2003", "2001"}));
        QCOMPARE(str(vcm().first()["text"]), kTitle + QStringLiteral("가 반려되었습니다.."));
        writes = saved();
        // A rejection writes the approver's own response and leaves the owner's untouched.
        QCOMPARE(writes.size(), 1);
        QCOMPARE(str(writes[0]["status"]), QStringLiteral("REJECT"));
        QCOMPARE(banner(), QStringLiteral("반려 완료"));
        QVERIFY(!approvalButtonsShown());
        vopa_test::saveGrab(view, QStringLiteral("approval_rejected"));
        closeView();

        // The owner sees the rejection and exports the response: the answers and both signatures.
        signIn(QStringLiteral("2003"));
        // The owner has no approval turn, so open() must not insist on one.
        s = open(QString(), false);
        QVERIFY(s);
        QCOMPARE(banner(), QStringLiteral("반려 되었습니다."));
        const QString pdf = vopa_test::sandboxDir() + QStringLiteral("/approval_export/결재.pdf");
        QDir().mkpath(QFileInfo(pdf).absolutePath());
        // Removes the file of an earlier run, so that finding it later proves this export wrote
        // it.
        QFile::remove(pdf);
        files.answer = pdf;
        QCoro::waitFor(s->downloadBySelectedTab());
        QVERIFY(QFileInfo(pdf).isFile());
        QString text = pdf_tools::pageText(pdf, 1, false);
        // Text taken from a PDF can be broken by spaces and line ends where the layout wraps. All
        // white space is removed, and the expected sentence below is written without spaces for
        // the same reason.
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(text.contains(QStringLiteral("국립과학관")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("전시해설을듣고보고서를썼습니다.")), qPrintable(text));
        // pdfimages prints a table with page, number and type in front. The pattern keeps rows of
        // page 1 with the type "image", so the header and mask entries such as "smask" are not
        // counted, and one row is left per signature.
        const QStringList images = pdf_tools::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                       .split(QLatin1Char('\n'))
                                       .filter(QRegularExpression(QStringLiteral("^\\s+1\\s+\\d+ image ")));
        QCOMPARE(images.size(), 2);
    }

    // The sender's card follows the answers to its box: the receivers' submissions reach it through the
    // box notice they send, without the check screen being opened.
    void senderCardFollowsTheResponses() {
        signIn(QStringLiteral("2002"));
        // signIn() has loaded the approval box, but this test needs just the sent box and its two
        // responses in the pools.
        dropPools();
        const QString sent = QStringLiteral("9731");
        store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(*row("boxes", "boxcode", sent)));
        for (const Json& r : server.store().table("responses"))
            if (str(r["boxcode"]) == sent)
                store.userRCVBoxPool << std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(r));
        // Declared before the list that has it as parent. Locals are destroyed in reverse order,
        // so the list goes first and the host does not try to delete an object on the stack.
        QWidget host;
        tree->attachTo(&host);
        host.resize(1280, 960);
        host.show();
        LayoutBoxMessageListView list(BoxPageType::boxMessage, &host);
        list.resize(1280, 960);
        list.show();
        const QString key = QStringLiteral("b:") + sent;
        QTRY_VERIFY(list.cardView()->boxCardState(key));
        // Looks up the card and builds its status anew at each call, so the waiting comparisons
        // below see changes.
        const auto status = [&] { return list.cardView()->boxCardState(key)->buildStatus(); };
        QCOMPARE(status().counts.total, 2);
        QCOMPARE(status().counts.done, 0);
        vopa_test::saveGrab(&list, QStringLiteral("sender_card_before_answers"));

        // The receivers submit one after the other, each announcing it as their client does.
        const QStringList answers{QStringLiteral("9854"), QStringLiteral("9855")};
        // The row is changed before the notice is pushed, so a client that fetches on the notice
        // finds the new status. The dates become 10:00 and 10:01, which makes the second answer
        // the later one.
        for (qsizetype i = 0; i < answers.size(); ++i) {
            Json* r = row("responses", "rescode", answers[i]);
            (*r)["status"] = "DONE";
            (*r)["moditydate"] = QStringLiteral("2026-12-17 10:0%1:00.000Z").arg(i).toStdString();
            server.signal().pushRecord(
                Json{{"connectionCode", "vts"},
                     {"taskcode", "BOXMESSAGE"},
                     {"task",
                      {{"taskcode", "BOXMESSAGE"},
                       {"data", {{"method", "STATUS"}, {"boxcode", sent.toStdString()},
                                 {"responscode", answers[i].toStdString()}, {"status", "DONE"}}}}}});
            // Expects 1 after the first answer and 2 after the second, so each notice has to take
            // effect by itself. The longer limit leaves room for the way over the notice and the
            // fetch.
            QTRY_COMPARE_WITH_TIMEOUT(status().counts.done, int(i) + 1, 15000);
        }
        // Every answer in: the card says so.
        const BoxStatusArea done = status();
        QCOMPARE(done.kind, BoxStatusArea::Kind::completion);
        QCOMPARE(done.text, getLocalizedLabel(QStringLiteral("document_reviewed")));
        vopa_test::saveGrab(&list, QStringLiteral("sender_card_after_answers"));
    }

    // The start-up option opens another owner's box as a tap on its notice does: the owner's
    // response shown, the approver's turn with its buttons.
    void commandLineOpensAsTheNotice() {
        signIn(QStringLiteral("2001"));
        QWidget window;
        tree->attachTo(&window);
        window.resize(1280, 960);
        window.show();
        // This way does not use open(), so the response and the turn must be found by the opening
        // code itself.
        QVERIFY(QCoro::waitFor(box_response_views::openResponseViews(&window, kBox)));
        LayoutBoxResponseCheckView* screen = nullptr;
        QVERIFY(vopa_test::waitUntil([&] {
            screen = window.findChild<LayoutBoxResponseCheckView*>();
            return screen && screen->state() && screen->state()->currentResponse && !screen->state()->isLoading;
        }));
        // Lets banner() and approvalButtonsShown() work on this screen. It belongs to the local
        // window and is destroyed with it, which clears the pointer before cleanup() runs.
        view = screen;
        LayoutBoxResponseCheckViewState* s = screen->state();
        QCOMPARE(s->currentResponse->usercode, QStringLiteral("2003"));
        QVERIFY(s->isMyApprovalTurn);
        QCOMPARE(s->nextApproverCode, QStringLiteral("UNDEFINED"));
        QTRY_VERIFY(approvalButtonsShown());
        QCOMPARE(banner(), nameOf("2001") + QStringLiteral(" 결재 중"));
        vopa_test::saveGrab(screen->window(), QStringLiteral("approval_from_command_line"));
    }

    // The open position without a pick: the dialog, nothing stored, the buttons stay.
    void approveWithoutPick() {
        signIn(QStringLiteral("2001"));
        // Opened with the default stamp, so the missing pick is what stops the approval and not a
        // missing signature.
        LayoutBoxResponseCheckViewState* s = open();
        QVERIFY(s);
        auto done = s->approve_done();
        QCOMPARE(vopa_test::answerAlert(QStringLiteral("확인")),
                 QStringLiteral("다음 결재자가 지정되지 않았습니다. 결재대상을 선택 해주세요."));
        QCoro::waitFor(std::move(done));
        QTest::qWait(300);
        QVERIFY(server.api().requestsTo(QStringLiteral("/setboxresponse")).isEmpty());
        QVERIFY(server.api().requestsTo(QStringLiteral("/updatebox")).isEmpty());
        QVERIFY(s->isMyApprovalTurn && !s->isLoading);
    }

    // The last approver: "APPROVED", the completion notice to the owner, the first approver when a
    // school's owner is no staff, and the reference user; three targets, three lookups, three
    // recordings as "1" and three records in target order.
    void lastApprover_data() {
        QTest::addColumn<QString>("groupType");
        QTest::addColumn<QStringList>("targets");
        // The student owner is no staff, so in a school the first approver 2001 is told as well;
        // in a community that target is missing.
        QTest::newRow("school") << "SCH_ELEMENTARY" << QStringList{"2003", "2001", "2007"};
        QTest::newRow("no school") << "COMMUNITY" << QStringList{"2003", "2007"};
    }
    void lastApprover() {
        QFETCH(QString, groupType);
        QFETCH(QStringList, targets);
        // The two earlier slots are filled to match the sequence, which puts 2006 on the third and
        // last position.
        arrange({"2001", "2002", "2006"}, {"stamp_2001.png", "stamp_2002.png"});
        signIn(QStringLiteral("2006"), groupType);
        LayoutBoxResponseCheckViewState* s = open(QStringLiteral("stamp_2006.png"));
        QVERIFY(s);
        // "NONE" means that nobody follows, unlike "UNDEFINED", which asks for a pick.
        QCOMPARE(s->nextApproverCode, QStringLiteral("NONE"));
        QCoro::waitFor(s->approve_done());
        QVERIFY(noticesDone(int(targets.size())));
        QCOMPARE(boxStatus(), QStringLiteral("APPROVED"));
        QCOMPARE(noticeTargets(), targets);
        QCOMPARE(server.api().requestsTo(QStringLiteral("/getprivateroom")).size(), targets.size());
        for (const vts::HttpRequest& p : server.api().requestsTo(QStringLiteral("/setchatonly"))) {
            QCOMPARE(p.formValue("usercode"), QStringLiteral("1"));
            QCOMPARE(p.formValue("message"), kTitle + QStringLiteral("의 결재가 완료되었습니다."));
        }
        for (const Json& r : vcm())
            QVERIFY(r["recievers"][0] == "1");
        // One room per target: no two notices in one room.
        QSet<QString> rooms;
        // A set drops duplicates, so its size equals the number of targets only if no room was
        // used twice.
        for (const vts::HttpRequest& p : server.api().requestsTo(QStringLiteral("/setchatonly")))
            rooms.insert(p.formValue("roomcode"));
        QCOMPARE(rooms.size(), targets.size());
        // No response for a next approver and no change of the sequence follow, as there is nobody
        // left to ask.
        QCOMPARE(trail().mid(0, 3), (QStringList{"setboxresponse", "setboxresponse", "updatebox status"}));
        // The banner tells the end at once.
        QTRY_COMPARE(banner(), QStringLiteral("결재 완료"));
        QVERIFY(!approvalButtonsShown());
    }

    // Not the last, with a chosen next approver: the owner gets the request without a new response;
    // an approver who already has a response gets neither.
    void namedNextApprover_data() {
        QTest::addColumn<QStringList>("sequence");
        // The number of responses created for the next approver. It is added to the two writes of
        // every approval, so the new one gives 2 + 1 = 3.
        QTest::addColumn<int>("made");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("the owner") << QStringList{"2001", "2003"} << 0 << QStringList{"2003"};
        QTest::newRow("an existing responder") << QStringList{"2001", "2006"} << 0 << QStringList{};
        QTest::newRow("a new one") << QStringList{"2001", "2007"} << 1 << QStringList{"2007"};
    }
    void namedNextApprover() {
        QFETCH(QStringList, sequence);
        QFETCH(int, made);
        QFETCH(QStringList, targets);
        arrange(sequence);
        signIn(QStringLiteral("2001"));
        LayoutBoxResponseCheckViewState* s = open();
        QVERIFY(s);
        QCOMPARE(s->nextApproverCode, sequence[1]);
        QCoro::waitFor(s->approve_done());
        QVERIFY(noticesDone(int(targets.size())));
        // In the row without targets the wait above returns at once, so this is the time in which
        // an unwanted notice would show.
        QTest::qWait(300);
        QCOMPARE(saved().size(), 2 + made);
        QCOMPARE(noticeTargets(), targets);
        if (!targets.isEmpty())
            QCOMPARE(str(vcm().first()["text"]), kRequest);
        // Just the status is written: the next approver is already named, so the sequence stays as
        // it is.
        QVERIFY(server.api().requestsTo(QStringLiteral("/updatebox")).size() == 1);
        QVERIFY(!s->isMyApprovalTurn);
    }

    // One approver in positions 1 and 3 stamps both.
    void multiPositionStamp() {
        // Positions 1 and 3 are entries 2 and 4 of the owner's response. open() stamps a single
        // item, so the second stamp has to come from the approval step.
        arrange({"2001", "2002", "2001"});
        signIn(QStringLiteral("2001"));
        LayoutBoxResponseCheckViewState* s = open(QStringLiteral("stamp_2001.png"));
        QVERIFY(s);
        QCoro::waitFor(s->approve_done());
        QVERIFY(noticesDone(1));
        const Json owner = saved().first()["response"];
        QCOMPARE(str(owner[2]["value"]), QStringLiteral("stamp_2001.png"));
        QVERIFY(owner[3]["value"].is_null());
        QCOMPARE(str(owner[4]["value"]), QStringLiteral("stamp_2001.png"));
    }

    // Reject: "REJECTED", the approver's response "REJECT" with the slot's entry, notices to the owner
    // and the approvers up to two places before the rejecting one.
    void reject_data() {
        QTest::addColumn<QString>("approver");
        QTest::addColumn<QStringList>("filled");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("third") << "2006" << QStringList{"s1.png", "s2.png"} << QStringList{"2003", "2001"};
        QTest::newRow("first") << "2001" << QStringList{} << QStringList{"2003"};
    }
    void reject() {
        QFETCH(QString, approver);
        QFETCH(QStringList, filled);
        QFETCH(QStringList, targets);
        arrange({"2001", "2002", "2006"}, filled);
        signIn(approver);
        // No signature is set, since rejecting does not need one.
        LayoutBoxResponseCheckViewState* s = open(QString());
        QVERIFY(s);
        s->approve_reject();
        // The loading flag must be set before approve_reject() returns, because it is what the
        // second press has to run into.
        QVERIFY(s->isLoading);
        // A second press while the first runs sends nothing more.
        s->approve_reject();
        QVERIFY(vopa_test::waitUntil([&] { return !s->isLoading; }));
        QVERIFY(noticesDone(int(targets.size())));
        QCOMPARE(noticeTargets(), targets);
        QCOMPARE(str(vcm().first()["text"]), kTitle + QStringLiteral("가 반려되었습니다.."));
        QCOMPARE(boxStatus(), QStringLiteral("REJECTED"));
        // Two runs would have updated the box twice, so the single request shows that the second
        // press did nothing.
        QCOMPARE(server.api().requestsTo(QStringLiteral("/updatebox")).size(), 1);
        const QList<Json> writes = saved();
        QCOMPARE(writes.size(), 1);
        QCOMPARE(str(writes[0]["status"]), QStringLiteral("REJECT"));
        QCOMPARE(writes[0]["response"].size(), std::size_t(1));
        // The entry of a rejection names no signer, unlike the one written by an approval.
        QVERIFY(!writes[0]["response"][0].contains("signature_usercode"));
        // Filled slots stand for the approvers before: the third has two of them and gets 3 + 2 =
        // 5, the first has none and gets 3.
        QCOMPARE(writes[0]["response"][0]["index"].get<int>(), 3 + int(filled.size()));
        QVERIFY(!s->isMyApprovalTurn);
    }

    // A failed store call stops the step with a snack: nothing later is stored, no notice, the buttons
    // stay.
    void failureStops_data() {
        QTest::addColumn<QString>("path");
        // Which call to the path must fail, counted from 1, followed by the number of response
        // writes that reach the server, the failing one included.
        QTest::addColumn<int>("failAt");
        QTest::addColumn<int>("writes");
        QTest::newRow("the owner's response") << "/setboxresponse" << 1 << 1;
        QTest::newRow("the approver's response") << "/setboxresponse" << 2 << 2;
        // Both responses are written before the status, so two writes are there although the first
        // call to this path fails.
        QTest::newRow("the box status") << "/updatebox" << 1 << 2;
        QTest::newRow("the next approver's response") << "/setboxresponse" << 3 << 3;
    }
    void failureStops() {
        QFETCH(QString, path);
        QFETCH(int, failAt);
        QFETCH(int, writes);
        arrange({"2001", "2007"});
        signIn(QStringLiteral("2001"));
        LayoutBoxResponseCheckViewState* s = open();
        QVERIFY(s);
        // The earlier calls answer late, so the failure is in place for the one that must fail.
        vts::HttpFault late;
        late.delayMs = 400;
        // For failAt = 3 the first two calls are slowed down by 400 ms. For failAt = 1 there is no
        // earlier call to delay.
        if (failAt > 1)
            server.api().injectFault(path, late, failAt - 1);
        auto done = s->approve_done();
        // Waits until the calls before the failing one have arrived. They are still being answered
        // then, so the fault set below meets the next call and not one of them.
        QVERIFY(vopa_test::waitUntil([&] { return server.api().requestsTo(path).size() == failAt - 1; }));
        vts::HttpFault broken;
        broken.status = 500;
        server.api().injectFault(path, broken);
        QCoro::waitFor(std::move(done));
        QTest::qWait(500);
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(server.api().requestsTo(QStringLiteral("/setboxresponse")).size(), writes);
        // The notice comes after the writes, so a failure in any of them must keep it back.
        QVERIFY(server.api().requestsTo(QStringLiteral("/setchatonly")).isEmpty());
        QVERIFY(!trail().contains(QStringLiteral("getboxbycode")));
        QVERIFY(vcm().isEmpty());
        // The approver keeps the turn and can try again.
        QVERIFY(s->isMyApprovalTurn && !s->isLoading);
    }

    // Two quick presses of approve run the step once.
    void approveTwice() {
        arrange({"2001", "2007"});
        signIn(QStringLiteral("2001"));
        LayoutBoxResponseCheckViewState* s = open();
        QVERIFY(s);
        // Both are started before either is waited for, so the second begins while the first is
        // still running.
        auto first = s->approve_done();
        auto second = s->approve_done();
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(std::move(first));
        QVERIFY(noticesDone(1));
        QTest::qWait(300);
        // One run makes three writes: the owner's response, the approver's and the new one for
        // 2007.
        QCOMPARE(saved().size(), 3);
        QCOMPARE(server.api().requestsTo(QStringLiteral("/updatebox")).size(), 1);
    }

    // Bad documents: no stamp, no slot for the approver, a sequence ending open.
    void badInput_data() {
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("writes");
        QTest::addColumn<bool>("approvalItem");
        // Shared by the two rows in which the approver's slot cannot be found; the first row stops
        // at the missing signature.
        const QString noSlot = QStringLiteral("결재란을 찾을 수 없습니다. 문서의 결재 항목을 확인해 주세요.");
        QTest::newRow("stamp left empty") << QStringList{"2001", "2007"} << "" << "서명을 입력이 확인되지 않았습니다." << 0
                                          << true;
        // 2001 is fourth here, which asks for index 3 + 3 = 6, beyond the slots of the form.
        QTest::newRow("fewer slots than approvers") << QStringList{"2002", "2006", "2007", "2001"} << "x" << noSlot << 0
                                                    << true;
        QTest::newRow("no approval item") << QStringList{"2001", "2007"} << "x" << noSlot << 0 << false;
    }
    void badInput() {
        QFETCH(QStringList, sequence);
        QFETCH(QString, stamp);
        QFETCH(QString, dialog);
        QFETCH(int, writes);
        QFETCH(bool, approvalItem);
        if (!approvalItem) {
            // The form lost its approval item and slotControls; the owner's answers stay.
            Json& contents = (*row("boxes", "boxcode", kBox))["contents"];
            // Keeps the first two questions and cuts off the rest. This has to happen before
            // signIn() copies the box.
            contents.erase(contents.begin() + 2, contents.end());
        }
        QStringList filled;
        // One filled slot for each approver before 2001, at most three. With 2001 in front nothing
        // is filled; in fourth place all three slots are.
        for (qsizetype i = 0; i < sequence.indexOf(QStringLiteral("2001")) && i < 3; ++i)
            filled << QStringLiteral("s.png");
        arrange(sequence, filled);
        signIn(QStringLiteral("2001"));
        LayoutBoxResponseCheckViewState* s = open(stamp);
        QVERIFY(s);
        auto done = s->approve_done();
        // The dialog holds up the coroutine until it is answered, so it is answered before the
        // wait.
        QCOMPARE(vopa_test::answerAlert(QStringLiteral("확인")), dialog);
        QCoro::waitFor(std::move(done));
        QTest::qWait(300);
        QCOMPARE(saved().size(), writes);
        QVERIFY(server.api().requestsTo(QStringLiteral("/updatebox")).isEmpty());
        QVERIFY(vcm().isEmpty());
    }
};

// The generated moc source is included below because the Q_OBJECT class is defined in this source
// file and not in a header. Without it the meta-object code of the class would be missing when
// linking.
VOPA_TEST_MAIN(TestLayoutBoxResponseCheckApproval)
#include "tst_layout_box_response_check_approval.moc"
