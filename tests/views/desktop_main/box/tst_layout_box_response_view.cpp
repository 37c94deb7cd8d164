/*
 * Checks the response view in two ways: tables for the rule functions behind it, and a real view
 * that talks to a server on the loopback interface. initTestCase() seeds that server and keeps a
 * snapshot, init() restores the snapshot and fills the global pools from it, and a case then
 * usually goes through pooled() and open(). Outcomes are read from the view's state, from the
 * global item store and from the requests the server recorded. Because the stores are global,
 * cleanup() deletes the view, waits until its requests have stopped and empties the pools.
 */
#include "support/alert_answers.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/box_painting_view.h"
#include "views/desktop_main/box/box_pdf_files.h"
#include "views/desktop_main/box/box_screen_movable.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/layout_box_response_view.h"
#include "vopa_provider_tree.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPdfDocument>

// The response view's rules as tables, and the view over the loopback server with a group of its own
// (1972: teacher 30300 owns the boxes, student 30301 answers them, staff 30302).
namespace {

using Json = nlohmann::ordered_json;

// Strings come back without quotes and other values as their JSON text, so a code compares equal
// whether a record holds it as "30300" or as 30300. A null gives the text "null".
QString str(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

// Items are shared pointers, as in the global store, so a case can change an item after handing it
// over. Without a name the item is called 항목 followed by its index, which is what the expected
// lists in requiredCheck_data() rely on.
MovableBoxDataPtr item(const QString& type, qint64 page, qint64 index, Json value, bool required = false,
                       qint64 parent = -1, const QString& name = {}) {
    auto d = std::make_shared<MovableBoxData>();
    d->type = type;
    d->pageindex = page;
    d->index = index;
    d->parentindex = parent;
    d->bnecessity = required;
    d->name = name.isEmpty() ? QStringLiteral("항목%1").arg(index) : name;
    d->value = std::move(value);
    return d;
}

// One saved answer. The page, index and parent index together decide which item it belongs to; the
// name takes no part in the match.
Json entry(int page, int index, int parent, const char* name, Json value) {
    return Json{{"pageindex", page}, {"index", index}, {"parentindex", parent}, {"name", name}, {"value", value}};
}

// Returns the preset answer to the save dialog and reports each opening as successful.
struct ScriptedFileHost : VopaFileHost {
    std::optional<QString> answer;
    QStringList asked, opened;
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggested, QString) override {
        asked.append(title + QStringLiteral(" | ") + suggested);
        const std::optional<QString> copy = answer;
        co_return copy;
    }
    bool openFile(const QString& path) override {
        opened.append(path);
        return true;
    }
    bool revealFile(const QString&) override { return true; }
    bool shareFile(const QString&, const QString&, const QString&, const QString&) override { return true; }
};

} // namespace

class TestLayoutBoxResponseView : public QObject {
    Q_OBJECT
    vts::TestServer server;
    // The server's data right after seeding. Reloading it in init() undoes whatever status changes
    // and new boxes the previous case left behind.
    Json pristine;
    // References to the global providers that the view itself works with. Their contents outlive a
    // case unless init() or cleanup() clears them.
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    std::unique_ptr<VopaProviderTree> tree;
    // Becomes null when the view is deleted, so a case may delete the view itself and the delete
    // in cleanup() then does nothing.
    QPointer<LayoutBoxResponseView> view;
    // init() does not reset this host, so its records carry over from case to case.
    // theDownloadButtonExports() assigns a new one before it counts the questions asked.
    ScriptedFileHost host;
    int exits = 0;

    // Finds the first record whose key equals the code, or returns null. The pointer leads into
    // the live table and becomes invalid when a record is appended, which is why seed() copies the
    // record before it pushes anything.
    Json* row(const char* table, const char* key, const QString& code) {
        for (Json& r : server.store().table(table))
            if (str(r.value(key, Json())) == code)
                return &r;
        return nullptr;
    }
    // The group's users, boxes and responses, cloned from demo records.
    void seed() {
        Json& users = server.store().table("users");
        // Pairs a demo user with the code its clone gets in group 1972; names has to keep the same
        // order.
        const QList<std::pair<const char*, const char*>> people{{"4370", "30300"}, {"4372", "30301"}, {"4371", "30302"}};
        const QStringList names{QStringLiteral("강선생"), QStringLiteral("윤학생"), QStringLiteral("한교사")};
        for (qsizetype i = 0; i < people.size(); ++i) {
            Json u = *row("users", "usercode", QString::fromLatin1(people[i].first));
            u["groupcode"] = "1972";
            u["usercode"] = people[i].second;
            u["username"] = names[i].toStdString();
            u["email"] = std::string("w53_") + people[i].second + "@school.example";
            users.push_back(u);
        }
        const Json base = *row("boxes", "boxcode", QStringLiteral("9592"));
        // The demo's item maps with the keys of these items.
        const auto map = [&](double py, int page, int index, const char* type, const char* name, Json value,
                             bool required) {
            // Starts from an existing item map, so keys that are not set here keep usable values.
            Json m = base["contents"][0];
            m["py"] = py;
            m["pageindex"] = page;
            m["index"] = index;
            m["type"] = type;
            m["name"] = name;
            m["value"] = std::move(value);
            m["bnecessity"] = required;
            return m;
        };
        // The three items the cases refer to by index: a required text and a checkbox on page 1,
        // and a text on page 2 that already has a default value.
        const Json contents = Json::array({map(200, 1, 0, "text", "이름", nullptr, true),
                                           map(300, 1, 1, "checkbox", "동의", nullptr, false),
                                           map(400, 2, 2, "text", "주소", "기본 주소", false)});
        // A null hash gives a box without a document. Only with approval set do the two sequences
        // hold a code; otherwise both are empty lists.
        const auto box = [&](const char* code, const char* type, const char* hash, bool approval) {
            Json b = base;
            b["boxcode"] = code;
            b["groupcode"] = "1972";
            b["usercode"] = "30300";
            b["type"] = type;
            b["title"] = std::string("w53 신청서 ") + code;
            b["contents"] = contents;
            b["canvas"]["hashcode"] = hash ? Json(hash) : Json();
            Json props{{"receivers", {{"groupcode", "1972"}, {"boxcode", code}, {"userlist", {"30301"}}, {"roomlist", Json::array()}}},
                       {"approvalsequence",
                        {{"hasapproval", approval},
                         {"approvalseq", approval ? Json{"30300"} : Json::array()},
                         {"forwardseq", approval ? Json{"30302"} : Json::array()}}}};
            // The properties are stored as JSON text inside the record, not as a nested object.
            b["properties"] = props.dump();
            b["hasapproval"] = approval;
            server.store().table("boxes").push_back(b);
        };
        // One box for each situation: 33300 is plain, 33301 belongs to the submitted response,
        // 33302 is a public form, 33303 has no document, 33304 has one that is no PDF, and 33305
        // needs approval.
        box("33300", "BOXMESSAGE", "box_document_9500.pdf", false);
        box("33301", "BOXMESSAGE", "box_document_9500.pdf", false);
        box("33302", "public_form", "box_document_9500.pdf", false);
        box("33303", "BOXMESSAGE", nullptr, false);
        box("33304", "BOXMESSAGE", "w53_not_a_pdf.pdf", false);
        box("33305", "BOXMESSAGE", "box_document_9500.pdf", true);
        // The file is served under the content type of a PDF, so the download succeeds and the
        // failure comes when the document is opened.
        server.store().table("files").push_back(
            Json{{"code", "w53_not_a_pdf.pdf"}, {"content_type", "application/pdf"},
                 {"base64", QByteArray("this is no document").toBase64().toStdString()}});
        const Json rbase = *row("responses", "rescode", QStringLiteral("9800"));
        // Builds a response of student 30301 to one of the boxes, with the code of that box as the
        // link between the two records.
        const auto response = [&](const char* code, const char* boxcode, const char* status, Json entries, Json sketch) {
            Json r = rbase;
            r["rescode"] = code;
            r["groupcode"] = "1972";
            r["sendercode"] = "30300";
            r["boxcode"] = boxcode;
            r["usercode"] = "30301";
            r["status"] = status;
            r["response"] = std::move(entries);
            r["sketch"] = std::move(sketch);
            server.store().table("responses").push_back(r);
        };
        // Two entries for item 0 (the first wins), one for item 1 under another parent (no match).
        response("34300", "33300", "UNREAD",
                 Json::array({entry(1, 0, -1, "이름", "윤학생"), entry(1, 0, -1, "이름", "둘째 값"), entry(1, 1, 0, "동의", true)}),
                 Json::array());
        // Three authors, all on page 1. The second gives the page as the string "1" and must be
        // counted like the others.
        const Json sketches = Json::array({
            Json{{"usercode", "30300"}, {"content_data", Json::array({Json{{"pageindex", 1}, {"filename", "w53_a.png"}}})}},
            Json{{"usercode", "30301"}, {"content_data", Json::array({Json{{"pageindex", "1"}, {"filename", "w53_b.png"}}})}},
            Json{{"usercode", "30302"}, {"content_data", Json::array({Json{{"pageindex", 1}, {"filename", "w53_c.png"}}})}},
        });
        response("34301", "33301", "DONE",
                 Json::array({entry(1, 0, -1, "이름", "윤학생"), entry(1, 1, -1, "동의", true), entry(2, 2, -1, "주소", "서울")}),
                 sketches);
        response("34302", "33302", "READ", Json::array(), Json::array());
        response("34303", "33303", "READ", Json::array(), Json::array());
        response("34304", "33304", "READ", Json::array(), Json::array());
        response("34305", "33305", "READ", Json::array(), Json::array());
    }
    // Builds the pools from the server's tables, so the tables must be restored before it is
    // called. Calling it again replaces the pools, and responses taken from the old ones are then
    // no longer pooled.
    void signIn(const QString& code) {
        UserList pool;
        for (const Json& u : server.store().table("users"))
            if (std::optional<User> user = User::fromJson(u); user && user->groupCode == QLatin1String("1972"))
                pool << std::make_shared<User>(*user);
        c.userPool = pool;
        // The current user is the same object as the entry in the pool. A code that matches nobody
        // leaves the previous user signed in.
        for (const UserPtr& u : pool)
            if (u->userCode == code)
                c.currentUser = u;
        GroupMain g;
        g.groupCode = QStringLiteral("1972");
        c.userGroups = {g};
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
        // The records are dereferenced without a test, so a seeded response or box of this group
        // has to parse.
        for (const Json& r : server.store().table("responses"))
            if (r.value("groupcode", std::string()) == "1972")
                store.userRCVBoxPool << std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(r));
        for (const Json& b : server.store().table("boxes"))
            if (b.value("groupcode", std::string()) == "1972")
                store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(b));
    }
    // The pooled response with its parent copied, as the chat bubble hands it over.
    BoxUserResponsePtr pooled(const QString& boxcode, const QString& rescode) {
        // The parent's copy is requested for its effect on the response, which is why the result
        // is not used. A pair of codes that is not pooled gives null.
        BoxUserResponsePtr r = store.findPooledResponse(boxcode, rescode);
        if (r)
            r->getCopiedParent();
        return r;
    }
    // The view in a main window and its opening done.
    LayoutBoxResponseViewState* open(const BoxUserResponsePtr& r, bool document = true, QSize size = {1280, 960},
                                     std::optional<bool> subWindow = false) {
        // The first argument is the view's exit callback; counting its calls lets a case check
        // that closing happened once.
        view = new LayoutBoxResponseView([this] { ++exits; }, r);
        view->setPlatform(ResponseCheckPlatform::desktop, subWindow);
        tree->attachTo(view);
        view->resize(size);
        view->show();
        LayoutBoxResponseViewState* s = view->state();
        if (!s)
            return nullptr;
        // Opening runs through several asynchronous steps, so the document, the page, the items
        // and the preview mode are all awaited together. With document set to false the view is
        // returned at once, for cases that watch the opening itself or expect no document.
        if (document && !vopa_test::waitUntil([&] {
                return s->pdfDocument && s->current_page && !s->isLoading && !s->isOpening && !store.boxes.isEmpty() &&
                       store.isPreviewMode;
            })) {
            // On a timeout the separate conditions are printed, and the null result then fails the
            // caller's own check.
            qWarning() << "open:" << bool(s->pdfDocument) << bool(s->current_page) << s->isLoading << s->isOpening
                       << store.boxes.size() << store.isPreviewMode << gets("/getfile");
            return nullptr;
        }
        return s;
    }
    // Counts the requests to a path whatever their method; sendsASharedForm() uses it for a post.
    qsizetype gets(const char* path) {
        qsizetype n = 0;
        for (const vts::HttpRequest& r : server.api().requests())
            n += r.path == QLatin1String(path);
        return n;
    }
    // The writes of a response in the order they came: "status:<word>" and "setboxresponse:<status>".
    QStringList writes() {
        // Both kinds of write go into one list in the order of arrival, so a comparison also
        // checks their sequence. A submit, for example, gives "status:WORKING",
        // "setboxresponse:WORKING", "status:DONE".
        QStringList out;
        for (const vts::HttpRequest& r : server.api().requests()) {
            // The last argument makes the parser return a discarded value for a bad body and not
            // throw.
            if (r.path == QLatin1String("/updateuserboxresponses"))
                for (const Json& e : Json::parse(r.body.toStdString(), nullptr, false))
                    out << QStringLiteral("status:") + str(e["res"]["status"]);
            if (r.path == QLatin1String("/setboxresponse"))
                for (const auto& [k, v] : r.form)
                    if (k == QLatin1String("status"))
                        out << QStringLiteral("setboxresponse:") + v;
        }
        return out;
    }
    // Keeps the JSON records with the connection code "vts" and passes over the rest of the
    // traffic on the signal server.
    QList<Json> taskRecords() {
        QList<Json> out;
        for (const vts::SignalRecord& r : server.signal().records())
            if (r.isJson() && r.json.value("connectionCode", std::string()) == "vts")
                out << r.json;
        return out;
    }
    // Returns the item in the live store, so writing to its value has the same effect on the
    // view's data as an input by the user. The result is null when no item has the index.
    MovableBoxDataPtr storeItem(qint64 index) {
        for (const MovableBoxDataPtr& i : store.boxes)
            if (i->index == index)
                return i;
        return nullptr;
    }
    // The menu entry shown, or nullptr.
    QWidget* menu(const QString& entry) {
        // A hidden entry counts as absent, so the cases check what can be seen and not merely what
        // exists in the widget tree.
        QWidget* w = view->findChild<QWidget*>(QStringLiteral("responseMenu_") + entry);
        return w && w->isVisible() ? w : nullptr;
    }
    bool busyShown() {
        QWidget* busy = view->pageFrame()->findChild<QWidget*>(QStringLiteral("boxDocumentBusyOverlay"));
        return busy && busy->isVisible();
    }
    // The text is read from the snack's accessible name; with no snack shown it is empty.
    QString snackText() {
        QWidget* s = vopaCurrentSnack();
        return s ? s->accessibleName() : QString();
    }
    // A picture of the view for looking at, once an open page has faded in.
    void shot(const QString& name) {
        LayoutBoxResponseViewState* s = view->state();
        // Waits only when a page is on show and no painter covers it. The probe is a pixel 10 by
        // 10 inside the page's corner, which turns pure white when the fade has ended. The picture
        // is saved even if that wait times out.
        if (s && s->pdfDocument && s->current_page && !store.setPaintingMode())
            vopa_test::waitUntil([&] {
                const QPoint inside = (s->pdfOffset + QPointF(10, 10)).toPoint();
                return view->pageFrame()->grab().toImage().pixelColor(inside) == QColor(Qt::white);
            });
        QCoreApplication::processEvents();
        view->grab().save(vopa_test::sandboxDir() + QStringLiteral("/w53_") + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase() {
        // A fixed time zone keeps results that depend on local time the same on any machine;
        // tzset() makes the C library read the changed variable.
        qputenv("TZ", "Asia/Seoul");
        tzset();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // Long enough for the cases to read a snack's text before it leaves. cleanupTestCase()
        // waits a little longer than this at the end.
        VopaTiming::setOverride(QStringLiteral("snack.hold"), 1500);
        QVERIFY(server.start());
        // The snapshot below must be taken after seeding, or init() would restore a store without
        // the group.
        seed();
        pristine = server.store().data();
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        // The ports are known only once the server has started, so the settings follow start() and
        // come before the services are installed.
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        s.signalPort = server.signalPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
        VopaFileHost::install(&host);
        tree = std::make_unique<VopaProviderTree>(false);
    }
    void init() {
        // The data is restored before signIn(), which reads it. Requests, faults and signal
        // records are cleared so that counts begin at zero.
        server.store().loadJson(pristine);
        server.api().clearRequests();
        server.api().clearFaults();
        server.signal().clearRecords();
        exits = 0;
        signIn(QStringLiteral("30301"));
        store.boxDocument.reset();
        store.boxes.clear();
        store.setPaintingModeFlag(false);
        // An empty selection is the starting point of sendsASharedForm(), whose first attempt must
        // find no recipient.
        tree->admin().currentSelectionRTreeNodes.clear();
    }
    void cleanup() {
        // Answers any dialog still open, as a failed check can leave one behind, before the view
        // it belongs to is deleted.
        while (VopaAlertDialog* d = vopa_test::shownAlert())
            d->actionButtons().first()->click();
        delete view.data();
        // Waits until 150 milliseconds pass without a new request, for 40 rounds or six seconds at
        // most. A late request would otherwise be counted in the next case.
        qsizetype seen = -1;
        for (int i = 0; i < 40 && seen != server.api().requests().size(); ++i) {
            seen = server.api().requests().size();
            QTest::qWait(150);
        }
        removeVopaSnackOverlay();
        // A copied parent lists the response that holds it.
        for (const BoxUserResponsePtr& r : std::as_const(store.userRCVBoxPool))
            if (r)
                r->copiedParentBox.reset();
        // Emptied after the copied parents are dropped: response and parent refer to each other,
        // and clearing the pools alone would not release them.
        store.userBoxPool.clear();
        store.userRCVBoxPool.clear();
        store.boxDocument.reset();
        store.boxes.clear();
        store.sketches.clear();
    }
    void cleanupTestCase() {
        // The last snacks run out their hold.
        QTest::qWait(1700);
        // The host is a member of this object, so it is taken out before the object ends.
        VopaFileHost::install(nullptr);
        tree.reset();
    }

    // ---- rules

    void overrideValues_data() {
        // Both columns are JSON source. The values column lists the value of each of the three
        // items after the override, with "keep" marking the one no entry may touch.
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("values");
        QTest::newRow("first entry wins") << R"([{"pageindex":1,"index":0,"parentindex":-1,"value":"a"},
                                                {"pageindex":1,"index":0,"parentindex":-1,"value":"b"}])"
                                          << R"(["a",1,"keep"])";
        // The first entry differs from item 0 in the page alone, the second from item 1 in the
        // parent alone, and neither is applied.
        QTest::newRow("every key must match") << R"([{"pageindex":2,"index":0,"parentindex":-1,"value":"a"},
                                                    {"pageindex":1,"index":1,"parentindex":0,"value":2}])"
                                              << R"([null,1,"keep"])";
        // The page "1" as a string does not equal the number 1, and an entry that lacks keys
        // matches nothing.
        QTest::newRow("compared as stored") << R"([{"pageindex":"1","index":0,"parentindex":-1,"value":"a"},
                                                  {"index":1,"value":5}])"
                                            << R"([null,1,"keep"])";
        // An entry with a null value is still a match and replaces the existing 1 with null.
        QTest::newRow("null value taken") << R"([{"pageindex":1,"index":1,"parentindex":-1,"value":null,"name":"x"}])"
                                          << R"([null,null,"keep"])";
    }
    void overrideValues() {
        QFETCH(QString, entries);
        QFETCH(QString, values);
        Json contents = Json::parse(R"([{"pageindex":1,"index":0,"parentindex":-1,"value":null},
                                        {"pageindex":1,"index":1,"parentindex":-1,"value":1},
                                        {"pageindex":2,"index":2,"parentindex":-1,"value":"keep"}])");
        // The function changes the contents in place, so the values are collected from the same
        // array afterwards.
        boxOverrideValues(contents, Json::parse(entries.toStdString()));
        Json got = Json::array();
        for (const Json& i : contents)
            got.push_back(i["value"]);
        QCOMPARE(QString::fromStdString(got.dump()), QString::fromStdString(Json::parse(values.toStdString()).dump()));
    }

    void requiredCheck_data() {
        // The expected names show the format as well: an item on page 1 appears by its name, one
        // on another page with a prefix such as "p3:".
        QTest::addColumn<QList<MovableBoxDataPtr>>("items");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("empty top-level text") << QList<MovableBoxDataPtr>{item("text", 1, 0, "", true)} << QStringList{"항목0"};
        // An empty string counts as filled for a child but as missing at the top level; a null
        // value, as in the next row, is missing for the child too.
        QTest::newRow("empty text child of required parent is filled")
            << QList<MovableBoxDataPtr>{item("group", 1, 0, "x", true), item("text", 1, 1, "", true, 0)} << QStringList{};
        QTest::newRow("child without value")
            << QList<MovableBoxDataPtr>{item("group", 1, 0, "x", true), item("text", 1, 1, nullptr, true, 0)}
            << QStringList{"항목1"};
        QTest::newRow("false checkbox is filled") << QList<MovableBoxDataPtr>{item("checkbox", 1, 0, false, true)} << QStringList{};
        QTest::newRow("radio without children passes") << QList<MovableBoxDataPtr>{item("radio", 1, 0, nullptr, true)}
                                                        << QStringList{};
        // A radio counts as answered only through a child holding a JSON true. The string "true"
        // does not count, so the radio itself is reported.
        QTest::newRow("radio chosen by text fails")
            << QList<MovableBoxDataPtr>{item("radio", 1, 0, nullptr, true), item("radio", 1, 1, "true", false, 0),
                                        item("radio", 1, 2, false, false, 0)}
            << QStringList{"항목0"};
        QTest::newRow("satisfied radio does not hide a later miss")
            << QList<MovableBoxDataPtr>{item("radio", 1, 0, nullptr, true), item("radio", 1, 1, true, false, 0),
                                        item("text", 3, 2, nullptr, true)}
            << QStringList{"p3:항목2"};
        // Approval items are skipped, and so is a signature inside a group. The row after this one
        // shows that a signature at the top level is still required.
        QTest::newRow("approval and signature child never missing")
            << QList<MovableBoxDataPtr>{item("approval", 1, 0, nullptr, true), item("group", 1, 1, "x", true),
                                        item("signature", 1, 2, nullptr, true, 1)}
            << QStringList{};
        QTest::newRow("top-level signature missing") << QList<MovableBoxDataPtr>{item("signature", 2, 0, nullptr, true)}
                                                     << QStringList{"p2:항목0"};
        // The child is marked as required, but a radio parent that is not required exempts it.
        QTest::newRow("children of a radio that is not required")
            << QList<MovableBoxDataPtr>{item("radio", 1, 0, nullptr, false), item("radio", 1, 1, nullptr, true, 0)}
            << QStringList{};
        // The text "..." in a list stands for no choice made and is treated as empty.
        QTest::newRow("list placeholder is empty") << QList<MovableBoxDataPtr>{item("list", 1, 0, "...", true)}
                                                   << QStringList{"항목0"};
        QTest::newRow("every miss collected")
            << QList<MovableBoxDataPtr>{item("text", 1, 0, nullptr, true), item("text", 1, 1, "ok", true),
                                        item("number", 2, 2, "", true), item("date", 2, 3, nullptr, true)}
            << QStringList{"항목0", "p2:항목2", "p2:항목3"};
    }
    void requiredCheck() {
        QFETCH(QList<MovableBoxDataPtr>, items);
        QFETCH(QStringList, missing);
        QCOMPARE(boxMissingRequiredItems(items), missing);
    }

    // Items a loaded item list puts past the document's last page can never be filled in.
    void requiredCheckPastTheLastPage() {
        const QList<MovableBoxDataPtr> items{item("text", 1, 0, nullptr, true), item("text", 2, 1, nullptr, true),
                                             item("signature", 5, 2, nullptr, true)};
        // The second argument is the number of pages. With 2 the signature on page 5 drops out,
        // with 1 the text on page 2 as well, and without the argument all three are reported.
        QCOMPARE(boxMissingRequiredItems(items, 2), QStringList({"항목0", "p2:항목1"}));
        QCOMPARE(boxMissingRequiredItems(items, 1), QStringList({"항목0"}));
        QCOMPARE(boxMissingRequiredItems(items), QStringList({"항목0", "p2:항목1", "p5:항목2"}));
    }

    void formatNames_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        // Up to three names are written out and the rest is given as a number: five names give the
        // first three and a count of two.
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("three") << QStringList{"a", "b", "c"} << "a, b, c";
        QTest::newRow("four") << QStringList{"a", "b", "c", "d"} << "a, b, c 외 1개";
        QTest::newRow("five") << QStringList{"a", "b", "c", "d", "e"} << "a, b, c 외 2개";
    }
    void formatNames() {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(formatUnrecordedItems(names), text);
    }

    void captureGeometry_data() {
        // The target is 2048 pixels wide for each page, and its height follows the shape of the
        // page. For 595 by 842 that is 2048 * 842 / 595, about 2898.
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QSizeF>("boundary");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<double>("ratio");
        // The ratio is target pixels per unit of the page as it fits into the boundary. Here the
        // height of 900 is the limit, so it is 2898 / 900, about 3.22; in the narrow boundary the
        // width of 500 is, giving 2048 / 500 = 4.096.
        QTest::newRow("A4, wide boundary: by height") << QSizeF(595, 842) << QSizeF(700, 900) << QSize(2048, 2898)
                                                      << 2898.1647 / 900;
        QTest::newRow("A4, narrow boundary: by width") << QSizeF(595, 842) << QSizeF(500, 900) << QSize(2048, 2898)
                                                       << 2048.0 / 500;
        QTest::newRow("landscape page") << QSizeF(842, 595) << QSizeF(1000, 700) << QSize(2048, 1447) << 1447.2019 / 700;
    }
    void captureGeometry() {
        QFETCH(QSizeF, page);
        QFETCH(QSizeF, boundary);
        QFETCH(QSize, target);
        QFETCH(double, ratio);
        const BoxSketchCaptureGeometry g = boxSketchCaptureGeometry(page, boundary);
        QCOMPARE(g.target, target);
        // The tolerance absorbs the difference between the exact and the rounded target height.
        QVERIFY(std::abs(g.pixelRatio - ratio) < 1e-3);
    }

    void menuEntries_data() {
        // The columns follow the order of the fields in the struct that menuEntries() builds. In
        // edit mode cancel and save replace the other entries apart from send.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("items");
        QTest::addColumn<bool>("painting");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("viewing") << false << "READ" << "BOXMESSAGE" << true << false
                                 << QStringList{"download", "sketch", "respond", "close"};
        QTest::newRow("editing") << true << "WORKING" << "BOXMESSAGE" << true << false << QStringList{"cancel", "save"};
        QTest::newRow("done") << false << "DONE" << "BOXMESSAGE" << true << false
                              << QStringList{"download", "sketch", "close"};
        // The type is compared without regard to case, and send appears for a public form both
        // while viewing and while editing.
        QTest::newRow("public form in any case") << false << "READ" << "public_Form" << true << false
                                                 << QStringList{"download", "send", "sketch", "respond", "close"};
        QTest::newRow("editing a public form") << true << "READ" << "PUBLIC_FORM" << true << false
                                               << QStringList{"cancel", "send", "save"};
        // Without items there is nothing to answer, so respond is missing. A submitted response
        // and an active painter remove the same entry.
        QTest::newRow("no items") << false << "READ" << "BOXMESSAGE" << false << false
                                  << QStringList{"download", "sketch", "close"};
        QTest::newRow("painting") << false << "READ" << "BOXMESSAGE" << true << true
                                  << QStringList{"download", "sketch", "close"};
    }
    void menuEntries() {
        QFETCH(bool, edit);
        QFETCH(QString, status);
        QFETCH(QString, type);
        QFETCH(bool, items);
        QFETCH(bool, painting);
        QFETCH(QStringList, entries);
        QCOMPARE(responseMenuEntries({edit, status, type, items, painting}), entries);
    }

    // ---- opening

    // An unread response: one document download, one "READ" update and its task record; the values of
    // the response in the items; preview on.
    void opensAnUnreadResponse() {
        const BoxUserResponsePtr r = pooled(QStringLiteral("33300"), QStringLiteral("34300"));
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        QCOMPARE(gets("/getfile"), 1);
        // The status write and the task record reach two different servers, so both are awaited
        // before either is looked at.
        QVERIFY(vopa_test::waitUntil([&] { return writes().size() == 1 && taskRecords().size() == 1; }));
        QCOMPARE(writes(), QStringList{"status:READ"});
        QCOMPARE(str(taskRecords().first()["task"]["data"]["status"]), QStringLiteral("READ"));
        QCOMPARE(str(taskRecords().first()["task"]["data"]["method"]), QStringLiteral("STATUS"));
        QCOMPARE(str((*row("responses", "rescode", "34300"))["status"]), QStringLiteral("READ"));
        QCOMPARE(*s->current_PageNumber, 1);
        QVERIFY(store.isPreviewMode);
        // Item 0 has two saved entries and takes the first. The entry for item 1 names parent 0
        // and does not match, so the value stays null. Item 2 has no entry and keeps its default.
        QVERIFY(storeItem(0)->value == Json("윤학생"));
        QVERIFY(storeItem(1)->value.is_null());
        QVERIFY(storeItem(2)->value == Json("기본 주소"));
        QVERIFY(!s->isResponseEditMode);
        QCOMPARE(s->menuEntries(), (QStringList{"download", "sketch", "respond", "close"}));
        // The header belongs to a sub-window, and this view is opened as none; layoutBySize()
        // checks the opposite.
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("responseViewHeader"))->isVisible());
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("responseViewProperties"))->isVisible());
        shot(QStringLiteral("viewing_1280"));
    }

    // An opening while one downloads starts no second download; the waiting overlay stays until the
    // first ends.
    void aSecondOpeningMeanwhile() {
        // The delayed answer keeps the first download running long enough for the second opening
        // to fall into it.
        server.api().injectFault(QStringLiteral("/getfile"), vts::HttpFault{1500});
        const BoxUserResponsePtr r = pooled(QStringLiteral("33300"), QStringLiteral("34300"));
        // A document no earlier case has cached.
        r->parentBox.lock()->canvas->hashcode = QStringLiteral("box_document_9776.pdf");
        r->parentBox.lock()->canvas->filename = QStringLiteral("w53_기다림.pdf");
        LayoutBoxResponseViewState* s = open(r, false);
        QVERIFY(s);
        QVERIFY(vopa_test::waitUntil([&] { return s->isLoading; }));
        QVERIFY(busyShown());
        shot(QStringLiteral("waiting"));
        // Starts the second opening while the first still waits for the file, which a single
        // request at the end has to cover.
        vopaSignalDetach(s->openDocument(), "t", zorvDebugPrint);
        QVERIFY(s->isOpening);
        QVERIFY(vopa_test::waitUntil([&] { return s->pdfDocument && !s->isLoading && !s->isOpening; }));
        QVERIFY(vopa_test::waitUntil([&] { return !busyShown(); }));
        // Leaves time for a second download to arrive, so that the count below would show it.
        QTest::qWait(300);
        QCOMPARE(gets("/getfile"), 1);
    }

    // A submitted response with three sketches of page 1: no status write; the sketch buttons count
    // 1, 2, 3, 1 and name the author; hiding removes the author line.
    void opensADoneResponseWithSketches() {
        const BoxUserResponsePtr r = pooled(QStringLiteral("33301"), QStringLiteral("34301"));
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        // Gives an unwanted status write the time to arrive before the list is compared with an
        // empty one.
        QTest::qWait(300);
        QCOMPARE(writes(), QStringList{});
        QCOMPARE(taskRecords().size(), 0);
        QCOMPARE(store.sketches.size(), 3);
        QCOMPARE(s->menuEntries(), (QStringList{"download", "sketch", "close"}));
        QVERIFY(s->pageFrame->sketchUrl().contains(QStringLiteral("w53_a.png")));
        QCOMPARE(s->sketchIndex, 0);
        view->findChild<QWidget*>()->update();
        s->refresh();
        // A hidden button reads as an empty label, so one comparison covers both the text and the
        // visibility.
        const auto nextLabel = [&] {
            auto* b = view->findChild<VopaCustomButton*>(QStringLiteral("responseViewSketchNext"));
            return b && b->isVisible() ? b->label() : QString();
        };
        const auto author = [&] {
            auto* l = view->findChild<QLabel*>(QStringLiteral("responseViewSketchAuthorName"));
            return l && l->isVisible() ? l->text().trimmed() : QString();
        };
        QVERIFY(vopa_test::waitUntil([&] { return nextLabel() == QStringLiteral("스케치 1"); }));
        QCOMPARE(author(), QStringLiteral("강선생"));
        shot(QStringLiteral("done_sketches"));
        QStringList counted;
        // Three switches go through the three sketches and end at the first again.
        for (int i = 0; i < 3; ++i) {
            s->sketch_switch();
            QVERIFY(vopa_test::waitUntil([&] { return !nextLabel().isEmpty(); }));
            counted << nextLabel() + QLatin1Char('/') + author();
        }
        // The second sketch was made by the signed-in user 30301 and is labelled as the user's
        // own, where the others show the author's name.
        QCOMPARE(counted, (QStringList{"스케치 2/나의 스케치", "스케치 3/한교사", "스케치 1/강선생"}));
        auto* hide = view->findChild<VopaCustomButton*>(QStringLiteral("responseViewSketchShow"));
        QCOMPARE(hide->label(), QStringLiteral("가리기"));
        QCOMPARE(hide->width(), 80);
        s->sketchshow_switch();
        QVERIFY(vopa_test::waitUntil([&] { return author().isEmpty() && nextLabel().isEmpty(); }));
        auto* show = view->findChild<VopaCustomButton*>(QStringLiteral("responseViewSketchShow"));
        QCOMPARE(show->label(), QStringLiteral("첨삭 보기"));
        QCOMPARE(show->width(), 94);
        s->sketchshow_switch();
        QVERIFY(vopa_test::waitUntil([&] { return author() == QStringLiteral("강선생"); }));
        // A submitted response is not edited: the respond action only says so.
        s->onRespondOrSave();
        QCOMPARE(vopa_test::answerAlert(QStringLiteral("확인")), QStringLiteral("제출된 문서는 수정할 수 없습니다."));
        QVERIFY(!s->isResponseEditMode);
        // Closing empties the store.
        s->exitEditEnvironment();
        // Leaving calls the exit callback once and resets the items, the selection and the modes,
        // while the view object itself still exists.
        QCOMPARE(exits, 1);
        QVERIFY(store.boxes.isEmpty());
        QVERIFY(!store.isPreviewMode && !store.isSelectMode && !store.isTransformMode);
        QVERIFY(store.selectedBoxes.isEmpty());
        QVERIFY(!s->pdfController);
        // The sketches are checked after the view has been deleted, as their removal is tied to
        // the end of the view and not to the closing step above.
        delete view.data();
        QVERIFY(store.sketches.isEmpty());
    }

    void opensWithoutADocument_data() {
        // Empty codes stand for a view opened with no response at all. The downloads column
        // separates a box without a document, which sends no request, from a file that arrives but
        // cannot be opened.
        QTest::addColumn<QString>("boxcode");
        QTest::addColumn<QString>("rescode");
        QTest::addColumn<int>("downloads");
        QTest::addColumn<QString>("alert");
        QTest::newRow("no response") << QString() << QString() << 0 << QString();
        QTest::newRow("no hash code") << "33303" << "34303" << 0 << QString();
        QTest::newRow("not a PDF") << "33304" << "34304" << 1 << QStringLiteral("문서를 열 수 없습니다.");
    }
    void opensWithoutADocument() {
        QFETCH(QString, boxcode);
        QFETCH(QString, rescode);
        QFETCH(int, downloads);
        QFETCH(QString, alert);
        const BoxUserResponsePtr r = boxcode.isEmpty() ? nullptr : pooled(boxcode, rescode);
        LayoutBoxResponseViewState* s = open(r, false);
        QVERIFY(s);
        if (!alert.isEmpty())
            QCOMPARE(vopa_test::answerAlert(QStringLiteral("확인")), alert);
        // With a response the preview mode comes on even though no document could be shown;
        // without one it is not waited for.
        QVERIFY(vopa_test::waitUntil([&] { return !s->isLoading && !s->isOpening && (!r || store.isPreviewMode); }));
        QTest::qWait(200);
        QCOMPARE(gets("/getfile"), downloads);
        QVERIFY(!s->pdfDocument);
        QVERIFY(!busyShown());
        // The download button without a response or document does nothing.
        vopaSignalDetach(s->exportPdf(), "t", zorvDebugPrint);
        // The export is started detached, so a short wait is needed before the absence of a save
        // question means anything.
        QTest::qWait(100);
        QVERIFY(host.asked.isEmpty());
        if (!r)
            shot(QStringLiteral("no_response"));
    }

    // An approval box keeps its flag and sequences once the document is in, on the store and the parent.
    void keepsTheApprovalFlags() {
        const BoxUserResponsePtr r = pooled(QStringLiteral("33305"), QStringLiteral("34305"));
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        // The flag and the two sequences come from the JSON text in the box's properties, with one
        // code in each list. They are checked on the stored document and on the parent, as opening
        // must not lose them in either.
        QVERIFY(store.boxDocument->hasApproval);
        QCOMPARE(store.boxDocument->approvalSequence, QStringList{"30300"});
        QCOMPARE(store.boxDocument->forwardSequence, QStringList{"30302"});
        const BoxMainPtr parent = r->parentBox.lock();
        QVERIFY(parent->hasApproval);
        QCOMPARE(parent->approvalSequence, QStringList{"30300"});
        QVERIFY(store.boxDocument->canvas->hashcode == QStringLiteral("box_document_9500.pdf"));
        // Items of an approval box are reviewed, never editable.
        s->onRespondOrSave();
        // The view does enter its edit mode for an approval box; the item layer then reports that
        // mode but stays closed to changes.
        QVERIFY(s->isResponseEditMode);
        QVERIFY(vopa_test::waitUntil([&] { return view->pageFrame()->itemLayer() && view->pageFrame()->itemLayer()->isResponseEditMode(); }));
        QVERIFY(!view->pageFrame()->itemLayer()->isEditable());
    }

    // In a sub-window the information header shows; at 800 wide no properties panel.
    void layoutBySize() {
        const BoxUserResponsePtr r = pooled(QStringLiteral("33300"), QStringLiteral("34300"));
        LayoutBoxResponseViewState* s = open(r, true, {800, 600}, true);
        QVERIFY(s);
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("responseViewHeader"))->isVisible());
        // At 800 wide the panel is still shown; narrowing the view to 720 hides it, which the wait
        // below checks.
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("responseViewProperties"))->isVisible());
        shot(QStringLiteral("subwindow_800"));
        view->resize(720, 600);
        QVERIFY(vopa_test::waitUntil([&] { return !view->findChild<QWidget*>(QStringLiteral("responseViewProperties"))->isVisible(); }));
    }

    // ---- saving

    // The required item filled: the submit question, then the writes in order.
    void savesAResponse_data() {
        // The wire column is the exact sequence of writes expected after editing began, with
        // nothing before, between or after them.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("editAfter");
        QTest::newRow("submit") << "제출하기" << QStringList{"status:WORKING", "setboxresponse:WORKING", "status:DONE"}
                                << "DONE" << false;
        QTest::newRow("temporary") << "임시저장" << QStringList{"status:WORKING", "setboxresponse:WORKING"} << "WORKING"
                                   << false;
        // The "WORKING" status is sent before the question is asked, so cancelling leaves that one
        // write and the edit mode stays on.
        QTest::newRow("cancel keeps WORKING") << "취소" << QStringList{"status:WORKING"} << "WORKING" << true;
    }
    void savesAResponse() {
        QFETCH(QString, answer);
        QFETCH(QStringList, wire);
        QFETCH(QString, status);
        QFETCH(bool, editAfter);
        const BoxUserResponsePtr r = pooled(QStringLiteral("33300"), QStringLiteral("34300"));
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        // The "READ" write of the opening has to arrive before the requests are cleared, or it
        // would turn up in the compared list.
        QVERIFY(vopa_test::waitUntil([&] { return writes().size() == 1; }));
        server.api().clearRequests();
        s->onRespondOrSave();
        QVERIFY(s->isResponseEditMode);
        QVERIFY(vopa_test::waitUntil([&] { return menu(QStringLiteral("save")) && menu(QStringLiteral("cancel")); }));
        QVERIFY(!menu(QStringLiteral("download")) && !menu(QStringLiteral("sketch")) && !menu(QStringLiteral("close")));
        shot(QStringLiteral("editing"));
        // Sets the value in the store directly, in place of a click on the checkbox.
        storeItem(1)->value = true;
        s->onRespondOrSave();
        // A second tap while the first save waits starts nothing.
        s->onRespondOrSave();
        // answerAlert() presses the named button and returns the dialog's text, so one line checks
        // the question and answers it.
        QCOMPARE(vopa_test::answerAlert(answer), QStringLiteral("지금 제출할까요? 나중에 하려면 임시저장을 선택해 주세요."));
        QVERIFY(vopa_test::waitUntil([&] { return !s->isSaving(); }));
        // Waits for the expected number of writes and then a little longer, so an extra one would
        // be seen as well.
        QVERIFY(vopa_test::waitUntil([&] { return writes().size() >= wire.size(); }));
        QTest::qWait(300);
        QVERIFY(!vopa_test::shownAlert());
        QCOMPARE(writes(), wire);
        QCOMPARE(r->status, status);
        QCOMPARE(str((*row("responses", "rescode", "34300"))["status"]), status);
        QCOMPARE(s->isResponseEditMode, editAfter);
        if (answer != QStringLiteral("취소")) {
            // The saved response holds one entry for each of the three items, in their order. The
            // duplicate entry for item 0 is gone, and item 2 is included although nobody changed
            // it.
            const Json saved = (*row("responses", "rescode", "34300"))["response"];
            QCOMPARE(saved.size(), size_t(3));
            QVERIFY(saved[1]["value"] == Json(true));
            QCOMPARE(str(saved[2]["name"]), QStringLiteral("주소"));
        }
    }

    // Missing items: one dialog counts and names all of them; "계속 작성하기" sends nothing.
    void requiredItemsMissing() {
        const BoxUserResponsePtr r = pooled(QStringLiteral("33300"), QStringLiteral("34300"));
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        QVERIFY(vopa_test::waitUntil([&] { return writes().size() == 1; }));
        server.api().clearRequests();
        s->onRespondOrSave();
        // Empties the required text on page 1 and makes the text on page 2 required with no value,
        // so the dialog has to count two and mark the second with its page.
        storeItem(0)->value = "";
        storeItem(2)->bnecessity = true;
        storeItem(2)->value = nullptr;
        s->onRespondOrSave();
        QCOMPARE(vopa_test::answerAlert(QStringLiteral("계속 작성하기")),
                 QStringLiteral("입력되지 않은 필수입력 항목이 2 개 있습니다?\n\n 필수: 이름, p2:주소"));
        QVERIFY(vopa_test::waitUntil([&] { return !s->isSaving(); }));
        QTest::qWait(300);
        // An empty list shows that the check for missing items comes before the "WORKING" status
        // is sent, unlike the submit question.
        QCOMPARE(writes(), QStringList{});
        QVERIFY(s->isResponseEditMode);
        // Saving anyway is a temporary save without the submit question.
        s->onRespondOrSave();
        QVERIFY(vopa_test::answerAlert(QStringLiteral("저장하기")).startsWith(QStringLiteral("입력되지 않은 필수입력 항목이")));
        // The response is saved as "WORKING" with two writes and no "DONE", and the edit mode ends
        // as after any temporary save.
        QVERIFY(vopa_test::waitUntil([&] { return writes().size() == 2; }));
        QCOMPARE(writes(), (QStringList{"status:WORKING", "setboxresponse:WORKING"}));
        QVERIFY(vopa_test::waitUntil([&] { return !s->isResponseEditMode; }));
    }

    // A post the server refuses keeps the edit mode and says so; a refused "DONE" leaves the response
    // being written.
    void saveFailures_data() {
        // The skip column selects the kind of fault: 0 answers the post with status 500, another
        // value drops the connection.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("skip");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("editAfter");
        QTest::newRow("post refused") << "/setboxresponse" << 0 << "저장 실패!" << "WORKING" << true;
        // The post itself has succeeded here, so the edit mode ends. Only the final status is
        // lost, and the response stays "WORKING".
        QTest::newRow("DONE refused") << "/updateuserboxresponses" << 1 << "제출 실패!" << "WORKING" << false;
    }
    void saveFailures() {
        QFETCH(QString, path);
        QFETCH(int, skip);
        QFETCH(QString, snack);
        QFETCH(QString, status);
        QFETCH(bool, editAfter);
        const BoxUserResponsePtr r = pooled(QStringLiteral("33300"), QStringLiteral("34300"));
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        // The requests are not cleared in this case, so the count goes from one, the "READ" write,
        // to two with "WORKING".
        QVERIFY(vopa_test::waitUntil([&] { return writes().size() == 1; }));
        s->onRespondOrSave();
        storeItem(1)->value = true;
        s->onRespondOrSave();
        QVERIFY(vopa_test::waitUntil([&] { return vopa_test::shownAlert() != nullptr; }));
        // The "WORKING" write has gone out before the question.
        QVERIFY(vopa_test::waitUntil([&] { return writes().size() == 2; }));
        // The fault is set only now because both status writes use the same path. Set earlier, it
        // would hit the "WORKING" write and not the "DONE" that is meant.
        if (skip == 0) {
            server.api().injectFault(path, vts::HttpFault{0, 500, "{}"});
        } else {
            vts::HttpFault drop;
            drop.abortConnection = true;
            server.api().injectFault(path, drop, 5);
        }
        vopa_test::answerAlert(QStringLiteral("제출하기"));
        // The snack is polled while it is on show, which depends on the hold time set in
        // initTestCase().
        QVERIFY(vopa_test::waitUntil([&] { return snackText() == snack; }));
        QVERIFY(vopa_test::waitUntil([&] { return !s->isSaving(); }));
        QCOMPARE(r->status, status);
        QCOMPARE(s->isResponseEditMode, editAfter);
    }

    // ---- edit mode

    void cancelEditing() {
        const BoxUserResponsePtr r = pooled(QStringLiteral("33301"), QStringLiteral("34301"));
        // The seeded response is submitted and would refuse editing, so the status is changed on
        // the pooled object alone.
        r->status = QStringLiteral("WORKING");
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        QVERIFY(!s->checkModified());
        // The number 1 against the saved text "1" is a change; so is the saved order.
        (*r->response)[2]["value"] = "1";
        // The comparison is by JSON type as well as by content: the number 1 differs from the
        // string "1", and storing the string ends the difference.
        storeItem(2)->value = 1;
        QVERIFY(s->checkModified());
        storeItem(2)->value = "1";
        QVERIFY(!s->checkModified());
        // Swapping two saved entries counts as a change although no value differs; the second swap
        // restores the order for the steps that follow.
        std::swap((*r->response)[0], (*r->response)[1]);
        QVERIFY(s->checkModified());
        std::swap((*r->response)[0], (*r->response)[1]);
        // Entering the edit mode hides the sketch shown.
        QVERIFY(s->isShowSketch);
        s->onRespondOrSave();
        QVERIFY(s->isResponseEditMode && !s->isShowSketch);
        storeItem(0)->value = "바뀐 이름";
        // An item with no saved entry. Discarding the edits puts item 0 back to its saved value
        // but leaves this one as it is.
        auto extra = item("text", 3, 9, "새 값");
        store.boxes << extra;
        vopaSignalDetach(s->cancelEditResponse(), "t", zorvDebugPrint);
        QCOMPARE(vopa_test::answerAlert(QStringLiteral("아니오")), QStringLiteral("편집된 입력 내용이 있습니다. 저장할까요?"));
        QVERIFY(vopa_test::waitUntil([&] { return !s->isResponseEditMode; }));
        QVERIFY(storeItem(0)->value == Json("윤학생"));
        QVERIFY(extra->value == Json("새 값"));
        // The extra item is removed because it would itself count as a change in the next step,
        // which needs an unchanged list.
        store.boxes.removeAll(extra);
        // Without changes the cancel leaves at once; outside the edit mode it enters it.
        s->onRespondOrSave();
        QVERIFY(s->isResponseEditMode);
        vopaSignalDetach(s->cancelEditResponse(), "t", zorvDebugPrint);
        // Checked without waiting: with nothing changed, the cancel ends within the call and asks
        // no question.
        QVERIFY(!s->isResponseEditMode);
        QVERIFY(!vopa_test::shownAlert());
        vopaSignalDetach(s->cancelEditResponse(), "t", zorvDebugPrint);
        QVERIFY(s->isResponseEditMode);
        // "저장하기" at the cancel question runs the save.
        storeItem(0)->value = "또 바뀐 이름";
        server.api().clearRequests();
        vopaSignalDetach(s->cancelEditResponse(), "t", zorvDebugPrint);
        vopa_test::answerAlert(QStringLiteral("저장하기"));
        // Choosing to save at the cancel question leads to the usual submit question, which is
        // answered with a temporary save.
        QVERIFY(vopa_test::answerAlert(QStringLiteral("임시저장")).startsWith(QStringLiteral("지금 제출할까요?")));
        QVERIFY(vopa_test::waitUntil([&] { return writes().contains(QStringLiteral("setboxresponse:WORKING")); }));
    }

    // ---- the shared form

    void sendsASharedForm() {
        // The owner of the boxes signs in, not the student. This refills the pools, so it has to
        // come before the response is taken from them.
        signIn(QStringLiteral("30300"));
        BoxUserResponsePtr r = pooled(QStringLiteral("33302"), QStringLiteral("34302"));
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        QVERIFY(vopa_test::waitUntil([&] { return menu(QStringLiteral("send")) != nullptr; }));
        shot(QStringLiteral("public_form"));
        vopaSignalDetach(s->sendSharedForm(), "t", zorvDebugPrint);
        // No recipient is selected yet, so the send ends at this notice and no request goes out.
        QVERIFY(vopa_test::answerAlert(QStringLiteral("확인")).startsWith(QStringLiteral("박스메시지를 전달 대상이 없습니다.")));
        QCOMPARE(gets("/setboxmessage"), 0);
        // One selected recipient, given as a tree node with its user code and, on the next line,
        // the list of codes.
        tree->admin().currentSelectionRTreeNodes = {Json{{"usercode", "30302"}, {"groupcode", "1972"}, {"type", "friend"}}};
        tree->admin().currentSelectionRTreeNodes.first()["usercodes"] = Json::array({"30302"});
        vopaSignalDetach(s->sendSharedForm(), "t", zorvDebugPrint);
        QVERIFY(vopa_test::answerAlert(QStringLiteral("취소")).startsWith(QStringLiteral("표시된 정보와 같이 전달됩니다.")));
        QTest::qWait(200);
        // Cancelling the confirmation sends nothing either; the third attempt is the first to
        // reach the server.
        QCOMPARE(gets("/setboxmessage"), 0);
        vopaSignalDetach(s->sendSharedForm(), "t", zorvDebugPrint);
        vopa_test::answerAlert(QStringLiteral("보내기"));
        QVERIFY(vopa_test::waitUntil([&] { return snackText() == QStringLiteral("박스 보내기!"); }));
        QCOMPARE(gets("/setboxmessage"), 1);
        // A successful send turns the stored document into an ordinary box message with a code
        // given by the server, under which the server's table now has a record.
        QCOMPARE(store.boxDocument->type, QStringLiteral("BOXMESSAGE"));
        QVERIFY(!store.boxDocument->boxcode.startsWith(QStringLiteral("temporary_")));
        QVERIFY(row("boxes", "boxcode", store.boxDocument->boxcode));
        // The send button follows the parent's type and stays.
        QVERIFY(s->menuEntries().contains(QStringLiteral("send")));
        // A refused send says so and keeps the temporary code.
        server.api().injectFault(QStringLiteral("/setboxmessage"), vts::HttpFault{0, 500, "{}"});
        vopaSignalDetach(s->sendSharedForm(), "t", zorvDebugPrint);
        vopa_test::answerAlert(QStringLiteral("보내기"));
        QVERIFY(vopa_test::waitUntil([&] { return snackText() == QStringLiteral("보내기 실패!"); }));
        // The document had a server code after the first send. Finding a temporary one again shows
        // that a send assigns it beforehand and that only an accepted request replaces it.
        QVERIFY(store.boxDocument->boxcode.startsWith(QStringLiteral("temporary_boxcode_")));
    }

    // ---- sketch capture and export

    void capturesThePageForASketch() {
        const BoxUserResponsePtr r = pooled(QStringLiteral("33301"), QStringLiteral("34301"));
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        // An earlier capture would satisfy the checks below, so the file is removed first.
        QFile::remove(LayoutBoxResponseViewState::sketchCaptureFile(1));
        // The page has faded in.
        QVERIFY(vopa_test::waitUntil([&] {
            const QPoint inside = (s->pdfOffset + QPointF(10, 10)).toPoint();
            return view->pageFrame()->grab().toImage().pixelColor(inside) == QColor(Qt::white);
        }));
        // Starts with the sketch hidden, so that its return further down can be attributed to the
        // capture.
        s->isShowSketch = false;
        // Two quick taps: one capture, the painter in place of the page.
        vopaSignalDetach(s->onSketchTap(), "t", zorvDebugPrint);
        // The flag is set before the first call returns, which is what lets the second tap be
        // ignored. Without it that tap would count as the one that ends the painting mode.
        QVERIFY(s->isOpening);
        QCOMPARE(snackText(), QStringLiteral("준비 중···"));
        QVERIFY(store.setCapturing());
        vopaSignalDetach(s->onSketchTap(), "t", zorvDebugPrint);
        QVERIFY(vopa_test::waitUntil([&] { return store.setPaintingMode() && !s->isOpening; }));
        QVERIFY(!store.setCapturing());
        QVERIFY(vopa_test::waitUntil([&] { return s->isShowSketch; }));
        // Leaves time for the second tap to take effect, in case it was not ignored.
        QTest::qWait(200);
        QVERIFY(store.setPaintingMode());
        const QString file = LayoutBoxResponseViewState::sketchCaptureFile(1);
        QVERIFY(file.startsWith(box_pdf_files::applicationDocumentsFolder()));
        QVERIFY(file.endsWith(QStringLiteral("/temp_boxsketch_1.png")));
        const QImage captured(file);
        // The size is the A4 target from captureGeometry_data(). The image kept in memory as the
        // painter's background must have the same size as the file.
        QCOMPARE(captured.size(), QSize(2048, 2898));
        QVERIFY(BOX_PAINTING_PROVIDER::instance().backgroundImage);
        QCOMPARE(BOX_PAINTING_PROVIDER::instance().backgroundImage->size(), QSize(2048, 2898));
        // The page drawn in it: the top left is the page's white, not the frame's grey.
        QCOMPARE(captured.pixelColor(10, 10), QColor(Qt::white));
        QVERIFY(vopa_test::waitUntil([&] {
            auto* p = view->findChild<BoxSketchPainter*>(QStringLiteral("responseViewPainter"));
            return p && p->isVisible();
        }));
        // The painter takes the place of the page body, and respond is gone from the menu, as in
        // the painting row of menuEntries_data().
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("responseViewBody"))->isVisible());
        QVERIFY(!menu(QStringLiteral("respond")));
        shot(QStringLiteral("painter"));
        // The tap that ends it drops the background and brings the page back.
        vopaSignalDetach(s->onSketchTap(), "t", zorvDebugPrint);
        QVERIFY(vopa_test::waitUntil([&] { return !store.setPaintingMode() && !s->isOpening; }));
        QVERIFY(!BOX_PAINTING_PROVIDER::instance().backgroundImage);
        QVERIFY(vopa_test::waitUntil([&] { return view->findChild<QWidget*>(QStringLiteral("responseViewBody"))->isVisible(); }));
        // Nothing was drawn, so leaving the painter keeps the three seeded sketches and adds none.
        QCOMPARE(store.sketches.size(), 3);
    }

    void theDownloadButtonExports() {
        const BoxUserResponsePtr r = pooled(QStringLiteral("33301"), QStringLiteral("34301"));
        LayoutBoxResponseViewState* s = open(r);
        QVERIFY(s);
        const QString target = vopa_test::sandboxDir() + QStringLiteral("/w53_export/out.pdf");
        QFile::remove(target);
        // The assignment clears old records but keeps the object's address, so the host installed
        // in initTestCase() remains the one in use.
        host = ScriptedFileHost();
        host.answer = target;
        QWidget* download = nullptr;
        // The menu entry is awaited and kept, because the click needs the visible widget itself.
        QVERIFY(vopa_test::waitUntil([&] { return (download = menu(QStringLiteral("download"))) != nullptr; }));
        bool overlaySeen = false;
        // The overlay can come and go between two polls, so it is looked for whenever the state
        // reports a change.
        QMetaObject::Connection watch = connect(s, &LayoutBoxResponseViewState::changed, this, [&] {
            overlaySeen = overlaySeen || (s->isExporting && busyShown());
        });
        QTest::mouseClick(download, Qt::LeftButton, {}, QPoint(30, 30));
        // A longer limit than for the other waits, as the whole export has to finish: the file
        // must exist and the exporting flag must be off.
        QVERIFY(vopa_test::waitUntil([&] { return QFileInfo::exists(target) && !s->isExporting; }, 30000));
        // The lambda refers to a local variable, so the connection is cut as soon as the watching
        // is done.
        disconnect(watch);
        QVERIFY(s->isExporting == false);
        QVERIFY(!busyShown());
        QCOMPARE(host.asked.size(), 1);
        // The suggested file name contains the name of the responder, as the export puts it in
        // front of the title.
        QVERIFY(host.asked.first().contains(QStringLiteral("윤학생")));
        QPdfDocument pdf;
        QCOMPARE(pdf.load(target), QPdfDocument::Error::None);
        QCOMPARE(pdf.pageCount(), 3);
        // The waiting overlay stood while the export ran.
        QVERIFY(overlaySeen);
    }

};

QTEST_MAIN(TestLayoutBoxResponseView)
#include "tst_layout_box_response_view.moc"
