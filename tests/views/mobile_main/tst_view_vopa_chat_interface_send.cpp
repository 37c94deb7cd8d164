/*
 * Drives the chat screen's send path end to end against a local test server: text is put into the
 * real input, sent, and then checked in the recorded HTTP requests, the server's tables, the
 * screen's message pool and the announcement received as "vcm". The process-wide central state is
 * rebuilt from the server's tables before each case, so the screen, the sender and the server
 * start from the same users, groups and rooms. Replies, announcements and pool syncs arrive
 * through the event loop, so checks on them must wait for a signal or poll. A separate table
 * checks the parsing of prompt commands without a screen.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_dialogs.h"
#include "library_communication/vopa_room_creation.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_tls.h"
#include "views/mobile_main/view_vopa_chat_interface_prompt.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"
#include "views/mobile_main/view_vopa_chat_interface_send.h"

#include <QPlainTextEdit>
#include <QSignalSpy>

using Json = nlohmann::ordered_json;

namespace {

// Box store without storage: an update ignores its arguments, tells the listeners and completes at
// once, so code awaiting it goes on without any further work.
class QuietBoxStore : public VopaChatRoomBoxStore {
public:
    QCoro::Task<void> updateBoxPool(QString, QString, QString, bool) override {
        notifyListeners();
        co_return;
    }
};

// Takes the place of the real dialogs. showMessage keeps only its second argument, the text, and
// completes at once, so a send that awaits the dialog goes on without anybody to close it.
class RecordingDialogs : public VopaSendDialogs {
public:
    QStringList shown;
    QCoro::Task<void> showMessage(QString, QString text, QString) override {
        shown << text;
        co_return;
    }
    void setClipboardText(const QString&) override {}
};

// Reads a string field for comparison. A missing key, a null or a number all give an empty
// QString, so a wrong type shows up as a failed comparison and not as an exception. j itself must
// be an object, because value() throws on anything else.
QString str(const Json& j, const char* key) {
    const Json v = j.value(key, Json());
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each row
// gets its own server, connection and central state. Only the members declared here, box and
// dialogs, live on from case to case.
class TestVopaChatInterfaceSend : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    // The screens and the dialog hook hold plain pointers to box and dialogs. As members of the
    // test object they outlive every screen, which is local to a test function.
    QuietBoxStore box;
    RecordingDialogs dialogs;

    // The central state is one instance for the whole process, so whatever a test leaves in it is
    // still there until init() or cleanup() resets it.
    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }

    // A room on the server and in the central state.
    VopaChatDataPtr seedRoom(const QString& code, const QString& priv, const QStringList& members,
                             const QString& groupcode = QStringLiteral("1001"), bool onServer = true) {
        Json room = Json::object();
        room["groupcode"] = groupcode.toStdString();
        room["roomcode"] = code.toStdString();
        room["roomname"] = "room";
        room["roomtype"] = "2";
        room["private"] = priv.toStdString();
        room["private_information"] = Json::object();
        // Only a 1:1 room, kind "3" with exactly two members, names its users here; other rooms
        // keep the empty object set above.
        if (priv == QLatin1String("3") && members.size() == 2)
            room["private_information"] = {{"usercode1", members[0].toStdString()}, {"usercode2", members[1].toStdString()}};
        room["lastread"] = "0";
        Json codes = Json::array();
        for (const QString& m : members)
            codes.push_back(m.toStdString());
        room["membercodes"] = codes;
        room["insertdate"] = "2026-01-01 00:00:00.000Z";
        room["joiningdate"] = "2026-01-01 00:00:00.000Z";
        room["modifydate"] = "2026-12-01 09:20:00.000Z";
        room["del_yn"] = "N";
        // With onServer false the room is neither in the server's table nor, further down, in the
        // central state. The caller then holds the only reference to it, which is the starting
        // point for the new room tests.
        if (onServer)
            fx->server.store().table("rooms").push_back(room);
        auto r = std::make_shared<RoomMain>(*RoomMain::fromJson(room));
        // As the pickers leave a 1:1 made on the client: the two user codes only.
        r->privateInformation = room["private_information"];
        r->memberSetupCompletion();
        auto chat = std::make_shared<VopaChatData>(groupcode, ChatMessageList{}, r, QStringLiteral("2"));
        if (onServer)
            c().addChatDataInPersonal(chat, false);
        return chat;
    }

    // Opens the screen with the fixture's service, lifecycle and connectivity in place of the
    // platform's. These are plain pointers into fx, so the returned screen has to be destroyed
    // before cleanup() resets fx; keeping it in a local variable of the test ensures that.
    std::unique_ptr<VopaChatInterface> open(const VopaChatDataPtr& chat, bool isNew = false) {
        VopaChatInterfaceArgs args;
        args.chatData = chat;
        args.isNew = isNew;
        VopaChatRoomState::Platform p;
        p.service = fx->service.get();
        p.boxStore = &box;
        p.lifecycle = &fx->lifecycle;
        p.connectivity = &fx->connectivity;
        auto screen = std::make_unique<VopaChatInterface>(args, p);
        screen->resize(800, 700);
        screen->show();
        return screen;
    }

    static QPlainTextEdit* input(VopaChatInterface& s) { return s.findChild<QPlainTextEdit*>(QStringLiteral("chatMessageInput")); }

    // Types and sends as the user does; waits until the reply has been handled.
    static bool typeAndSend(VopaChatInterface& s, const QString& text) {
        // The spy must exist before the key press, or a reply handled during the press would go
        // uncounted. For the same reason count() is looked at first: wait() reports only signals
        // that come after it is called. The 15000 ms lie above the 8000 ms request limit set in
        // init(), so a send that times out is still seen here.
        QSignalSpy handled(s.sender(), &VopaChatRoomSender::replyHandled);
        input(s)->setPlainText(text);
        QTest::keyClick(input(s), Qt::Key_Return);
        return handled.count() > 0 || handled.wait(15000);
    }

    QList<vts::SignalRecord> vcm() { return fx->received("vcm"); }
    // Requests that ask the server to record a message, as logged since the fixture started or
    // since the last clearRequests().
    QList<vts::HttpRequest> posts() { return fx->server.api().requestsTo(QStringLiteral("/setchatonly")); }

    // Looks the user up in the central pool under group 1001, so the pool has to be filled first
    // and the user code must be among the server's users.
    void signIn(const QString& usercode) {
        c().currentUser = c().PickUserFromPool(QStringLiteral("1001"), usercode);
    }

private slots:
    void initTestCase() {
        installVopaCentralServices();
        // Fixes the locale whatever the machine's own is; several expected texts below are Korean
        // literals.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }

    void init() {
        // The fixture comes first because the service, the preferences and the tables used below
        // all belong to it.
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        VopaTls::install(vts::TestServer::caFile());
        api_chatDrive::setSignalService(fx->service.get());
        c().resetToInitialState();
        c().userPool.clear();
        // A staff account of the service, for the masking.
        fx->server.store().table("users").push_back(
            {{"groupcode", "1001"}, {"usercode", "5"}, {"username", "운영자"}, {"usertype", "1"}, {"del_yn", "N"}});
        // Runs after the staff row was added, so account "5" lands in the pool as well and
        // signIn("5") can find it. Rows that do not parse are left out.
        for (const Json& u : fx->server.store().table("users"))
            if (auto user = User::fromJson(u))
                c().userPool.append(std::make_shared<User>(*user));
        c().userGroups.clear();
        for (const Json& g : fx->server.store().table("groups"))
            c().userGroups.append(*GroupMain::fromJson(g));
        signIn(QStringLiteral("2001"));
        // value(0) yields a default group when the list is empty, where an index access would
        // assert.
        c().currentGroup = c().userGroups.value(0);
        c().preferences = fx->prefs;
        c().chatMessages.clear();
        c().linkPreviewCache.clear();
        // Lists each server room in the central state as a chat without messages: room type "1"
        // goes to the public list, every other type to the personal one. Tests fetch their room
        // from here by its code, for example 3003.
        for (const Json& row : fx->server.store().table("rooms")) {
            auto r = std::make_shared<RoomMain>(*RoomMain::fromJson(row));
            r->memberSetupCompletion();
            auto chat = std::make_shared<VopaChatData>(r->groupCode, ChatMessageList{}, r, r->roomType);
            if (r->roomType == QLatin1String("1"))
                c().addChatDataInPublic(chat, false);
            else
                c().addChatDataInPersonal(chat, false);
        }
        VopaTiming::setOverride(QStringLiteral("cif.completeInitialization"), 50);
        // Roomy on a loaded machine; the late-reply case shortens it.
        VopaTiming::setOverride(QStringLiteral("http.setChatOnly"), 8000);
        VopaSendDialogs::install(&dialogs);
        dialogs.shown.clear();
        // Connecting comes last, with the central state already filled. From here on the
        // connection's own pool sync can add messages at any moment, so tests that depend on a
        // certain message look for it by text or code.
        QVERIFY(fx->run(fx->service->connectToServer(QStringLiteral("test"))));
    }
    void cleanup() {
        // Lets delayed work of the finished test run while the service and the server still exist.
        // The hooks are then cleared before fx is destroyed; in the other order they would point
        // to a service that is gone.
        QTest::qWait(300);
        VopaSendDialogs::install(nullptr);
        api_chatDrive::setSignalService(nullptr);
        c().resetToInitialState();
        fx.reset();
    }

    // ---- a text into an existing room

    void sendText_data() {
        // typed goes into the input, sent is what the server must have recorded, and announced is
        // the possibly shortened text in the announcement.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("announced");
        const QString twelve = QStringLiteral("열두 글자의 메시지예요");
        QTest::newRow("trimmed") << QStringLiteral("  안녕하세요 👋  ") << QStringLiteral("안녕하세요 👋")
                                 << QStringLiteral("안녕하세요 👋");
        QTest::newRow("12 characters whole") << twelve << twelve << twelve;
        // The letters a to y are 25 characters. The record keeps all of them, while the
        // announcement ends with t, the 20th.
        QTest::newRow("25 characters cut at 20")
            << QStringLiteral("abcdefghijklmnopqrstuvwxy") << QStringLiteral("abcdefghijklmnopqrstuvwxy")
            << QStringLiteral("abcdefghijklmnopqrst");
        // The 20th character is an emoji of two code units and a skin tone: it stays whole.
        const QString emoji = QStringLiteral("abcdefghijklmnopqrs👍🏽zzz");
        // Nineteen letters plus the emoji make 20 characters but 23 UTF-16 units, as thumb and
        // skin tone take two units each. Cutting at 20 units would split the thumb's surrogate
        // pair; the expected text keeps all 23 and drops only zzz.
        QTest::newRow("emoji at the cut") << emoji << emoji << QStringLiteral("abcdefghijklmnopqrs👍🏽");
    }
    // The server's record holds the trimmed text, the shown message takes the server's code once
    // its reply has been handled, the announcement carries the first 20 characters.
    void sendText() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, announced);
        const VopaChatDataPtr chat = c().getChatDataByRoomCode(QStringLiteral("3003"));
        QVERIFY(chat);
        auto s = open(chat);
        QVERIFY(typeAndSend(*s, typed));

        QCOMPARE(posts().size(), 1);
        const vts::HttpRequest p = posts()[0];
        QCOMPARE(p.formValue("message"), sent);
        QCOMPARE(p.formValue("parentcode"), QString());
        QCOMPARE(p.formValue("roomcode"), QStringLiteral("3003"));
        QCOMPARE(p.formValue("private"), QStringLiteral("3"));
        QCOMPARE(p.formValue("linkdatas"), QString());
        // New records are appended, so the last row of the table is the message just sent.
        const Json stored = fx->server.store().table("messages").back();
        QCOMPARE(str(stored, "message"), sent);

        const ChatMessageList& pool = s->state()->messagePool();
        QVERIFY(!pool.isEmpty());
        // The pool runs from newest to oldest, so the sent message is first. Its code and time
        // must equal the stored row's, which shows that the values it was first displayed with
        // have been replaced.
        QCOMPARE(pool.first()->code, str(stored, "code"));
        QCOMPARE(pool.first()->utctime, str(stored, "utctime"));
        QVERIFY(!pool.first()->isFailed);
        // Exactly one message with this text: the server's copy must not appear beside the one the
        // client put up itself.
        QCOMPARE(std::count_if(pool.begin(), pool.end(), [&](const ChatMessagePtr& m) { return m->message == sent; }), 1);
        QCOMPARE(input(*s)->toPlainText(), QString());
        QCOMPARE(s->sender()->runningSends(), 0);
        QVERIFY(!s->_isSending);
        // A send leaves the heartbeat at 3, whereas blankSendsNothing checks that an empty send
        // does not touch it.
        QCOMPARE(fx->service->heartbeatInterval(), 3);

        // The announcement travels separately from the HTTP reply and may come after replyHandled,
        // so it is polled for.
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 1; }));
        const Json record = vcm()[0].json;
        QCOMPARE(str(record, "msgcode"), str(stored, "code"));
        QCOMPARE(str(record, "text"), announced);
        QCOMPARE(str(record, "date"), str(stored, "utctime"));
        QCOMPARE(str(record, "roomcode"), QStringLiteral("3003"));
        QVERIFY(record["recievers"].is_array() && record["recievers"].empty());
    }

    // The opening's fetch answered after the send: the room's older message goes under the sent
    // one, and the read mark is the sent one's.
    void openingFetchAnsweredAfterTheSend() {
        // Holds back one answer of the opening fetch for 2500 ms, so that the send normally
        // completes first and the fetched message has to be merged into a pool that already holds
        // the sent one.
        fx->server.api().injectFault(QStringLiteral("/getchat2Gzip"), vts::HttpFault{.delayMs = 2500}, 1);
        auto s = open(c().getChatDataByRoomCode(QStringLiteral("3003")));
        const QString text = QStringLiteral("먼저 보낸 메시지");
        QVERIFY(typeAndSend(*s, text));
        const QString sentCode = str(fx->server.store().table("messages").back(), "code");
        const ChatMessageList& pool = s->state()->messagePool();
        QVERIFY(vopa_test::waitUntil([&] { return pool.size() == 2; }, 8000));
        QCOMPARE(pool[0]->code, sentCode);
        QCOMPARE(pool[0]->message, text);
        QCOMPARE(pool[1]->code, QStringLiteral("5005"));
        // Read mark of the latest such request, or an empty string while none has been made.
        const auto lastMark = [&] {
            const auto marks = fx->server.api().requestsTo(QStringLiteral("/setchatlastread"));
            return marks.isEmpty() ? QString() : marks.last().formValue("lastread");
        };
        QVERIFY(vopa_test::waitUntil([&] { return lastMark() == sentCode; }));
        // The mark must also stay: a late request with the older code 5005 would become the last
        // one during this wait and fail the second comparison.
        QTest::qWait(800);
        QCOMPARE(lastMark(), sentCode);
    }

    // Blanks alone send nothing and leave the heartbeat as it was; the saved input is cleared anyway.
    void blankSendsNothing() {
        auto s = open(c().getChatDataByRoomCode(QStringLiteral("3003")));
        const QString key = setPreferenceCode(QStringLiteral("recent_input"), QStringLiteral("1001"), QStringLiteral("3003"));
        // Written after the screen has opened, so the draft is in the preferences at the moment of
        // the send and the final check sees it cleared by that send.
        fx->prefs->setValue(key, QStringLiteral("draft"));
        const int before = fx->service->heartbeatInterval();
        input(*s)->setPlainText(QStringLiteral("   "));
        // Runs the send directly, because typeAndSend waits for a handled reply and here nothing
        // is requested that could be answered. The short wait afterwards gives a stray request
        // time to show up.
        fx->run(s->sender()->zorvSendMessage());
        QTest::qWait(100);
        QVERIFY(posts().isEmpty());
        QCOMPARE(fx->service->heartbeatInterval(), before);
        QCOMPARE(fx->prefs->value(key).toString(), QString());
    }

    // In reply mode the record names the target; reply mode ends with the send.
    void replyMode() {
        auto s = open(c().getChatDataByRoomCode(QStringLiteral("3003")));
        // Only the code of the target is needed: it must appear as parentcode in the request and
        // as parent in the stored row.
        auto target = std::make_shared<ChatMessage>();
        target->code = QStringLiteral("5002");
        s->_isReplyMode = true;
        s->_replyTarget = target;
        QVERIFY(typeAndSend(*s, QStringLiteral("답장")));
        QCOMPARE(posts()[0].formValue("parentcode"), QStringLiteral("5002"));
        QCOMPARE(str(fx->server.store().table("messages").back(), "parent"), QStringLiteral("5002"));
        QVERIFY(!s->_isReplyMode);
        QVERIFY(!s->_replyTarget);
    }

    void staffMasking_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("stored");
        // Each character of the masked word becomes one asterisk, so the two syllables give "**"
        // and the rest of the text stays as typed.
        QTest::newRow("staff account") << QStringLiteral("5") << QStringLiteral("야 ** 그만");
        QTest::newRow("any other account") << QStringLiteral("2002") << QStringLiteral("야 시발 그만");
    }
    void staffMasking() {
        QFETCH(QString, sender);
        QFETCH(QString, stored);
        // Must precede the opening of the screen, and the sender is also made a member of the
        // room. Only the account differs between the two rows; both the recorded and the announced
        // text are compared.
        signIn(sender);
        const VopaChatDataPtr chat = seedRoom(QStringLiteral("3401"), QStringLiteral("0"), {sender, QStringLiteral("2003")});
        auto s = open(chat);
        QVERIFY(typeAndSend(*s, QStringLiteral("야 시발 그만")));
        QCOMPARE(posts()[0].formValue("message"), stored);
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 1; }));
        QCOMPARE(str(vcm()[0].json, "text"), stored);
    }

    // Of several result items the last one counts; a cached preview is not fetched again.
    void lastResultItemAndCachedPreview() {
        // Plants a result item with code 9999 in the server's answer. The shown message and the
        // announcement must carry the code of the stored row instead.
        fx->server.store().data()["setchatonly_before"] =
            Json::array({{{"tempcode", "temporary_code_1"}, {"code", "9999"}, {"utctime", "2000-01-01 00:00:00.000Z"}}});
        // The address points at the test server itself, so fetching the preview would leave a
        // request for this path in its log. That is what makes the empty log below a proof that
        // the cache was used, while linkdatas still holds one entry.
        const QString cached = QStringLiteral("https://127.0.0.1:%1/web/og.html").arg(fx->server.apiPort());
        c().linkPreviewCache = {Json{{"title", "from the cache"}, {"url", cached.toStdString()}}};
        auto s = open(c().getChatDataByRoomCode(QStringLiteral("3003")));
        QVERIFY(typeAndSend(*s, QStringLiteral("see ") + cached));
        QVERIFY(fx->server.api().requestsTo(QStringLiteral("/web/og.html")).isEmpty());
        const Json stored = fx->server.store().table("messages").back();
        const ChatMessagePtr shown = s->state()->messagePool().first();
        QCOMPARE(shown->code, str(stored, "code"));
        QVERIFY(shown->code != QLatin1String("9999"));
        QCOMPARE(shown->linkdatas.size(), 1);
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 1; }));
        QCOMPARE(str(vcm()[0].json, "msgcode"), str(stored, "code"));
    }

    void failedRecord_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("image");
        // An error status and two answers with status 200 but the wrong shape: an object where a
        // list is expected, and a list whose items are numbers. All of them have to count as not
        // recorded.
        QTest::newRow("setchatonly 500") << QStringLiteral("/setchatonly") << 500 << QByteArray("{\"error\":1}") << 0 << false;
        QTest::newRow("no list") << QStringLiteral("/setchatonly") << 200 << QByteArray("{\"code\":\"1\"}") << 0 << false;
        QTest::newRow("non-objects") << QStringLiteral("/setchatonly") << 200 << QByteArray("[1,2]") << 0 << false;
        // This row fails by time alone: the answer is held for 3000 ms while the test lowers the
        // request limit to 1500 ms.
        QTest::newRow("too late") << QStringLiteral("/setchatonly") << 0 << QByteArray() << 3000 << false;
        QTest::newRow("upload 4xx") << QStringLiteral("/upload_multiple_content") << 413 << QByteArray("{}") << 0 << true;
    }
    // A message that was not recorded shows failed with its text on top of the list; when its
    // upload failed, the server is not asked to record it.
    void failedRecord() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(bool, image);
        vts::HttpFault fault;
        fault.status = status;
        fault.body = body;
        fault.delayMs = delayMs;
        fx->server.api().injectFault(path, fault, 3);
        // Overrides the 8000 ms from init(), which sets them again before the next row.
        if (delayMs > 0)
            VopaTiming::setOverride(QStringLiteral("http.setChatOnly"), 1500);
        auto s = open(c().getChatDataByRoomCode(QStringLiteral("3003")));
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        // The image row passes its attachment as an argument, so it cannot go through typeAndSend.
        // The word left in the input belongs to no message and must still be there after the send.
        if (image) {
            const QString file = vopa_test::sandboxDir() + QStringLiteral("/pic.png");
            QImage(4, 4, QImage::Format_RGB32).save(file);
            Json map = {{"content_type", "IMAGE"}, {"msgcode", "undefined"}, {"file", file.toStdString()},
                        {"infomation", {{"extension", "png"}, {"filename", "pic.png"}}}};
            VopaChatSendArgs args;
            args.attachmentImageFiles = QList<Json>{map};
            args.content_type = QStringLiteral("IMAGE");
            input(*s)->setPlainText(QStringLiteral("typed"));
            fx->run(s->sender()->zorvSendMessage(args));
        } else {
            input(*s)->setPlainText(QStringLiteral("실패할 메시지"));
            fx->run(s->sender()->zorvSendMessage());
        }
        QVERIFY(handled.count() > 0 || handled.wait(15000));
        // The signal connection's own pool sync may have put a newer message on top meanwhile.
        const QString text = image ? QStringLiteral("사진") : QStringLiteral("실패할 메시지");
        ChatMessagePtr top = s->state()->messagePool().first();
        // Matches text and temporary code together. If no message has both, the first one stays
        // selected and one of the checks on code and text below fails.
        for (const ChatMessagePtr& m : s->state()->messagePool())
            if (m && m->message == text && m->code.startsWith(QStringLiteral("temporary_code_"))) {
                top = m;
                break;
            }
        QVERIFY(top->isFailed);
        QVERIFY(top->code.startsWith(QStringLiteral("temporary_code_")));
        QCOMPARE(top->message, image ? QStringLiteral("사진") : QStringLiteral("실패할 메시지"));
        if (image) {
            QVERIFY(posts().isEmpty());
            QCOMPARE(input(*s)->toPlainText(), QStringLiteral("typed"));
        }
        // Nobody is told about a message the server did not record.
        QVERIFY(vcm().isEmpty());
    }

    // Two taps on resend make one request; the message takes the server's code, a copy that a
    // merge brought in under that code gives way, and one copy is left.
    void retryOnce() {
        vts::HttpFault fault;
        fault.status = 500;
        fault.body = "{}";
        // The fault covers one answer: the first send gets status 500 and the resend the server's
        // regular reply.
        fx->server.api().injectFault(QStringLiteral("/setchatonly"), fault, 1);
        const VopaChatDataPtr chat = c().getChatDataByRoomCode(QStringLiteral("3003"));
        auto s = open(chat);
        QVERIFY(typeAndSend(*s, QStringLiteral("다시 보낼 말")));
        const ChatMessagePtr failed = s->state()->messagePool().first();
        QVERIFY(failed->isFailed);
        QCOMPARE(s->sender()->lastSentText(), QStringLiteral("다시 보낼 말"));
        // Drops the failed attempt from the log, so posts() below counts the resends alone.
        fx->server.api().clearRequests();

        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        // The test does not return to the event loop between the two taps, so the first resend is
        // still unanswered when the second tap arrives.
        s->sender()->onTapRetryFunction(failed);
        s->sender()->onTapRetryFunction(failed);
        // Compares pointers: the resend keeps the same message object on top and does not create a
        // new one. Therefore failed can be read later for the new code and the cleared failure
        // flag.
        QCOMPARE(s->state()->messagePool().first(), failed);
        QVERIFY(handled.wait(15000));
        // Leaves time for a second request, which would otherwise be missed by the count that
        // follows.
        QTest::qWait(200);
        QCOMPARE(posts().size(), 1);
        QVERIFY(!failed->isFailed);
        const Json stored = fx->server.store().table("messages").back();
        QCOMPARE(failed->code, str(stored, "code"));
        const ChatMessageList& pool = s->state()->messagePool();
        QCOMPARE(std::count_if(pool.begin(), pool.end(), [&](const ChatMessagePtr& m) { return m->code == failed->code; }), 1);
        // The central list is checked apart from the screen's pool, since a duplicate could remain
        // in either of them.
        QCOMPARE(std::count_if(c().chatMessages.begin(), c().chatMessages.end(),
                               [&](const ChatMessagePtr& m) { return m->code == failed->code; }),
                 1);
        // No code may remain marked as being resent, whether the resend succeeds as here or fails
        // as in the next test.
        QCOMPARE(s->sender()->retryingCodes().size(), 0);
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 1; }));
    }

    // A resend that fails puts the latest text back into an empty input; removal takes the
    // message out of every list at once and asks nothing of the server.
    void retryFailsThenDelete() {
        vts::HttpFault fault;
        fault.status = 500;
        fault.body = "{}";
        // Two faulty answers: one for the first send, one for the resend.
        fx->server.api().injectFault(QStringLiteral("/setchatonly"), fault, 2);
        const VopaChatDataPtr chat = c().getChatDataByRoomCode(QStringLiteral("3003"));
        auto s = open(chat);
        QVERIFY(typeAndSend(*s, QStringLiteral("두 번 실패")));
        const ChatMessagePtr failed = s->state()->messagePool().first();
        QSignalSpy handled(s->sender(), &VopaChatRoomSender::replyHandled);
        s->sender()->onTapRetryFunction(failed);
        QVERIFY(handled.wait(15000));
        QVERIFY(failed->isFailed);
        QCOMPARE(input(*s)->toPlainText(), QStringLiteral("두 번 실패"));
        QVERIFY(s->sender()->retryingCodes().isEmpty());

        // Counts requests of every kind. The comparison comes right after the removal, with no
        // event loop in between, so unrelated background requests do not disturb it.
        const int requests = int(fx->server.api().requests().size());
        s->sender()->onTapDeleteFunction(failed);
        // Searches by the message's current code, which is still the one from the failed send. It
        // is applied to the screen's pool, the central list and the room's own messages.
        const auto has = [&](const ChatMessageList& l) {
            return std::any_of(l.begin(), l.end(), [&](const ChatMessagePtr& m) { return m->code == failed->code; });
        };
        QVERIFY(!has(s->state()->messagePool()));
        QVERIFY(!has(c().chatMessages));
        QVERIFY(!has(chat->messages));
        QCOMPARE(int(fx->server.api().requests().size()), requests);
    }

    // ---- new rooms

    void newRoom_data() {
        QTest::addColumn<QString>("priv");
        QTest::addColumn<QStringList>("members");
        // requested tells whether /makechatroom must be called, refetched whether the room is then
        // read back through /getroombyroomcode. Only the 1:1 row expects the second call; the
        // support room expects neither.
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("refetched");
        QTest::newRow("conversation") << QStringLiteral("0") << QStringList{"2001", "2002", "2003"} << true << false;
        QTest::newRow("own room") << QStringLiteral("1") << QStringList{"2001"} << true << false;
        QTest::newRow("1:1 without roomcode") << QStringLiteral("3") << QStringList{"2001", "2004"} << true << true;
        QTest::newRow("support room") << QStringLiteral("2") << QStringList{"2001", "1"} << false << false;
    }
    // The first send creates the room by its kind (once, though two sends start together) and the
    // message carries the new code; the room is listed and is new no more.
    void newRoom() {
        QFETCH(QString, priv);
        QFETCH(QStringList, members);
        QFETCH(bool, requested);
        QFETCH(bool, refetched);
        // Room code "0" marks a room that does not exist yet. The own room also uses group code
        // "0", while the other kinds belong to 1001.
        const VopaChatDataPtr chat = seedRoom(QStringLiteral("0"), priv, members, priv == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1001"), false);
        auto s = open(chat, true);
        input(*s)->setPlainText(QStringLiteral("첫 메시지"));
        // A QCoro task starts running at the call, so the first send is already under way when the
        // input gets its second text. Both are then run to their end, and the second must share
        // the first one's room creation.
        auto first = s->sender()->zorvSendMessage();
        input(*s)->setPlainText(QStringLiteral("둘째 메시지"));
        auto second = s->sender()->zorvSendMessage();
        fx->run(std::move(first));
        fx->run(std::move(second));
        QTest::qWait(300);

        const auto made = fx->server.api().requestsTo(QStringLiteral("/makechatroom"));
        QCOMPARE(made.size(), requested ? 1 : 0);
        QVERIFY(!s->state()->isNewRoom());
        QVERIFY(c().getChatDataByRoomCode(chat->getRoomInfo()->roomCode));
        // The support room was made without a request, so there is no form to examine.
        if (!requested)
            return;
        const vts::HttpRequest form = made[0];
        QCOMPARE(form.formValue("private"), priv);
        QCOMPARE(form.formValue("roomtype"), QStringLiteral("2"));
        QCOMPARE(form.formValue("groupcode"), priv == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1001"));
        // The members travel as a JSON list inside the form field, the signed-in user included:
        // three members in the conversation row give three entries.
        const Json interlocutors = Json::parse(form.formValue("interlocutors").toStdString());
        QCOMPARE(int(interlocutors.size()), int(members.size()));
        // The chat object handed to the screen receives the new code itself, and both recorded
        // messages must carry it.
        const QString code = chat->getRoomInfo()->roomCode;
        QVERIFY(code != QLatin1String("0") && !code.isEmpty());
        QCOMPARE(fx->server.api().requestsTo(QStringLiteral("/getroombyroomcode")).isEmpty(), !refetched);
        QVERIFY(vopa_test::waitUntil([&] { return posts().size() == 2; }));
        for (const auto& p : posts())
            QCOMPARE(p.formValue("roomcode"), code);
    }

    void refusedRoom_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A refusal is not only an error status: with status 200, a text that is no number and a
        // list are refused too, even though the list holds a plausible room number.
        QTest::newRow("status 500") << 500 << QByteArray("{}");
        QTest::newRow("text abc") << 200 << QByteArray("\"abc\"");
        QTest::newRow("a list") << 200 << QByteArray("[3401]");
    }
    // A refused creation shows the failure dialog; the room stays new and unlisted, nothing is
    // recorded and the typed text stays.
    void refusedRoom() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        vts::HttpFault fault;
        fault.status = status;
        fault.body = body;
        fx->server.api().injectFault(QStringLiteral("/makechatroom"), fault, 1);
        const VopaChatDataPtr chat = seedRoom(QStringLiteral("0"), QStringLiteral("0"), {"2001", "2002", "2003"},
                                              QStringLiteral("1001"), false);
        auto s = open(chat, true);
        input(*s)->setPlainText(QStringLiteral("남아 있을 말"));
        fx->run(s->sender()->zorvSendMessage());
        QCOMPARE(dialogs.shown, QStringList{api_chatDrive::kRoomFailureText});
        QVERIFY(s->state()->isNewRoom());
        QVERIFY(posts().isEmpty());
        QCOMPARE(input(*s)->toPlainText(), QStringLiteral("남아 있을 말"));
        // The pool sync of the signal connection may have brought the fixture's messages meanwhile.
        QVERIFY(std::none_of(c().chatMessages.begin(), c().chatMessages.end(),
                             [](const ChatMessagePtr& m) { return m && m->message == QStringLiteral("남아 있을 말"); }));
    }

    // Members the pool does not know: the dialog, no request, and the room counts as made.
    void unknownMembers() {
        // None of these codes is among the users loaded into the pool, so creation ends before
        // anything is asked of the server.
        const VopaChatDataPtr chat = seedRoom(QStringLiteral("0"), QStringLiteral("0"), {"2490", "2491", "2492"},
                                              QStringLiteral("1001"), false);
        auto s = open(chat, true);
        input(*s)->setPlainText(QStringLiteral("누구에게"));
        fx->run(s->sender()->zorvSendMessage());
        QCOMPARE(dialogs.shown, QStringList{api_chatDrive::kRoomFailureText});
        QVERIFY(fx->server.api().requestsTo(QStringLiteral("/makechatroom")).isEmpty());
        // Differs from a refused creation, after which the room stays new.
        QVERIFY(!s->state()->isNewRoom());
    }

    // ---- prompt commands

    void promptTable_data() {
        QTest::addColumn<QString>("priv");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("commandLine");
        // The effect is kept as an int, since a test column needs a type known to Qt's meta
        // system; the enum is cast here and again in the comparison.
        QTest::addColumn<int>("effect");
        QTest::addColumn<QString>("confirmation");
        using E = VopaPromptEffect;
        const QString one = QStringLiteral("1");
        QTest::newRow("capitals, mixed case") << one << "@PROMPT: DeBug ON" << true << int(E::debugOn) << "디버그 모드 on!";
        QTest::newRow("no blank after the colon") << one << "@prompt:debug on" << true << int(E::debugOn) << "디버그 모드 on!";
        // Command line and effect are separate results: a line can be recognised as a command and
        // still switch nothing, as with a missing argument, an unknown command or a second blank
        // after the colon.
        QTest::newRow("one word") << one << "@prompt: debug" << true << int(E::none) << "";
        // Of "some all" only "all" decides the confirmation. Summary and report lines have a
        // confirmation text but no effect.
        QTest::newRow("last word is the argument") << one << "@prompt: summary some all" << true << int(E::none)
                                                   << "모든 채팅 정보 요약하기.";
        // The Korean word for on works for commercial further down but not for game, which does
        // accept "true".
        QTest::newRow("game takes no 켜기") << one << "@prompt: game 켜기" << true << int(E::none) << "";
        QTest::newRow("game on") << one << "@prompt: game true" << true << int(E::gameOn) << "디버그 모드 on!";
        // The same line that works in kind "1" is ordinary text in a room of kind "0".
        QTest::newRow("other room") << "0" << "@prompt: debug on" << false << int(E::none) << "";
        QTest::newRow("prefix alone") << one << "@prompt:" << false << int(E::none) << "";
        QTest::newRow("two blanks") << one << "@prompt:  debug on" << true << int(E::none) << "";
        QTest::newRow("ads off") << one << "@prompt: 광고 끄기" << true << int(E::commercialOff) << "테스트 광고 off!";
        QTest::newRow("commercial on") << one << "@prompt: commercial 켜기" << true << int(E::commercialOn) << "테스트 광고 on!";
        QTest::newRow("clear cache") << one << "@prompt: restore cachedfiles" << true << int(E::clearCache) << "캐시 삭제 완료!";
        QTest::newRow("debug off") << one << "@prompt: 디버그 false" << true << int(E::debugOff) << "디버그 모드 off!";
        QTest::newRow("report links") << one << "@prompt: report url" << true << int(E::none) << "공유된 링크 요약하기.";
        QTest::newRow("report documents") << one << "@prompt: report 문서" << true << int(E::none) << "채팅 문서 정보 요약하기.";
        QTest::newRow("unknown command") << one << "@prompt: dance on" << true << int(E::none) << "";
    }
    void promptTable() {
        QFETCH(QString, priv);
        QFETCH(QString, line);
        QFETCH(bool, commandLine);
        QFETCH(int, effect);
        QFETCH(QString, confirmation);
        // This local c hides the member function c() for the rest of the function.
        const VopaPromptCommand c = vopaReadPromptCommand(priv, line);
        QCOMPARE(c.isCommandLine, commandLine);
        QCOMPARE(int(c.effect), effect);
        QCOMPARE(c.confirmation, confirmation);
    }

    // In the own room the command switches at once and its confirmation goes with the line.
    void promptInOwnRoom() {
        const VopaChatDataPtr chat = c().getChatDataByRoomCode(QStringLiteral("3007"));
        QVERIFY(chat);
        auto s = open(chat);
        s->_isPromptMode = true;
        BOX_INTERFACE_INSTANCE.setBoxDebugMode(false);
        QVERIFY(typeAndSend(*s, QStringLiteral("@Prompt: GAME on")));
        QVERIFY(c().isGame());
        // The line is recorded exactly as typed, capitals included, followed by a line break and
        // the confirmation.
        QCOMPARE(posts()[0].formValue("message"), QStringLiteral("@Prompt: GAME on\n디버그 모드 on!"));
        QVERIFY(!s->_isPromptMode);
        // Prompt mode has ended with the previous send, yet the command still works: the prefix in
        // the own room is enough.
        QVERIFY(typeAndSend(*s, QStringLiteral("@prompt: debug off")));
        QVERIFY(!DEBUGFLAG);
        QVERIFY(!BOX_INTERFACE_INSTANCE.boxDebugOn());
        // Neither init() nor cleanup() names these two switches, so they are put back here for
        // whatever runs afterwards.
        DEBUGFLAG = true;
        c().setIsGame(false);
    }
};

VOPA_TEST_MAIN(TestVopaChatInterfaceSend)
#include "tst_view_vopa_chat_interface_send.moc"
