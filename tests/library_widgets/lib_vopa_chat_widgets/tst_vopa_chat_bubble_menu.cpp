/*
 * Drives chat bubbles inside a visible fake room and checks what their menu, copy, notice, share
 * and reaction paths hand to the outside. initTestCase starts the server, points the settings at
 * it, puts fakes into the process-wide slots for clipboard, file host, share screen and open room,
 * and loads the room's reactions. A case then builds a message, wraps it in a bubble, fires a hook
 * or a menu action, and compares what the fakes or the server recorded. init() clears the fakes
 * between cases but not the reaction store or the server's data, so reactions changed by one case
 * are still there for later ones. The cases that expect the fixture's reactions therefore have to
 * stay ahead of the one that withdraws a reaction.
 */
#include "support/vopa_test.h"

#include "support/schedule_test_fakes.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_files.h"
#include "library_statusManager/provider/emotionProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_emotion.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_menu.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_schedule.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clipboard.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_timing.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

#include <QCoroTask>

// The message menu, its actions, the quick share button and the reactions of a message, over the
// real reaction store against the loopback server.
namespace {

using Json = nlohmann::ordered_json;

// The signed-in user. initTestCase creates members 4300 to 4303, and most cases use 4301 as the
// other sender.
const QString kMe = QStringLiteral("4300");
const QString kGroup = QStringLiteral("1400");
const QString kRoom = QStringLiteral("4310");

// The open room: its screen, the notices and reaction tasks asked of it.
class OpenRoom : public FakeOpenRoom {
public:
    // Parent of the bubbles that are built without a parent of their own, so it has to outlive
    // them or take them down with it.
    QWidget screen;
    QStringList notices;
    int emotionTasks = 0;
    OpenRoom() {
        code = kRoom;
        screen.setObjectName(QStringLiteral("roomScreen"));
        // The picture in menuOnOwnMessage and the centre check in copyCases both work from this
        // size.
        screen.resize(1280, 960);
    }
    // The override is const but has to return a widget that callers may change, hence the cast.
    QWidget* navigatorContext() const override { return const_cast<QWidget*>(&screen); }
    // Only counted, so a case can tell one task from none or from a repeated one.
    void sendEmotionUpdateTask() override { ++emotionTasks; }
    void setNoticeMessage(const QString& method, const QString& roomcode, const QString& usercode, const QString& msgcode,
                          const QString& override_, const QString& state) override {
        // Joining the six arguments lets a case compare one string, and an empty argument stays
        // visible as two bars side by side, as in insert|4310|4300|5601||Y.
        notices << QStringList{method, roomcode, usercode, msgcode, override_, state}.join(QLatin1Char('|'));
    }
};

// The share screen: answers as told (none = closed without a choice) and records what it was given.
class ShareScreen : public api_chatDrive::VopaShareScreenHost {
public:
    // Empty means closed, false means rooms and true means the external share. init() does not
    // reset it, so a case that shares must set it first.
    std::optional<bool> answer;
    QStringList shared;
    QCoro::Task<std::optional<api_chatDrive::VopaShareChoice>> pushShareScreen(bool hasMessage,
                                                                             std::optional<ChatMessage> message) override {
        // Recorded before the answer is looked at, so a screen that is closed without a choice
        // still leaves an entry. A dash marks a call that came without a message.
        shared << (hasMessage && message ? message->code : QStringLiteral("-"));
        if (!answer)
            co_return std::nullopt;
        api_chatDrive::VopaShareChoice choice;
        // Only the external answer changes the choice; for rooms the default-built choice goes
        // back as it is.
        if (*answer)
            choice.exturn = true;
        co_return choice;
    }
};

// Returned as a shared pointer, so a case can go on changing the message after a bubble has been
// built on it, as scheduleWhileProcessingShowsTheWait does.
ChatMessagePtr message(const QString& code, const QString& text, const QString& user = kMe) {
    auto m = std::make_shared<ChatMessage>();
    m->code = code;
    m->roomcode = kRoom;
    m->usercode = user;
    m->username = user == kMe ? QStringLiteral("하반응") : QStringLiteral("구공감");
    m->message = text;
    // The Z marks UTC: 02:00 there is 11:00 in Korea, the time text that bubble() passes along.
    m->utctime = QStringLiteral("2026-12-05 02:00:00.000Z");
    return m;
}

// The name goes in twice, once as the filename field and once under the filename key of the JSON.
ChatAttachment attachment(const QString& kind, const QString& file, const QString& name) {
    ChatAttachment a;
    a.content_type = kind;
    a.file = file;
    a.filename = name;
    a.infomation = Json{{"filename", name.toStdString()}};
    return a;
}

VopaSchedulePtr schedule(bool deleted) {
    auto s = std::make_shared<VopaSchedule>();
    s->isDeleted = deleted;
    return s;
}

// Reduces the entries to their values in menu order, so that one comparison covers presence, order
// and count.
QStringList keysOf(const QList<VopaMessageMenuEntry>& entries) {
    QStringList out;
    for (const VopaMessageMenuEntry& e : entries)
        out << e.value;
    return out;
}

// Goes through Emotion::fromJson instead of setting fields. The result is dereferenced straight
// away, so the JSON has to stay complete enough to parse. The default N makes a live record; a
// withdrawn one carries Y.
Emotion reaction(const QString& code, const QString& user, const QString& msg, const QString& expression,
                 const QString& del = QStringLiteral("N")) {
    Json j = {{"emotioncode", code.toStdString()},
              {"usercode", user.toStdString()},
              {"parenttype", "MSG"},
              {"parentcode", msg.toStdString()},
              {"origincode", kRoom.toStdString()},
              {"emotioninfo", Json::array({Json{{"expression", expression.toStdString()}}})},
              {"insertdate", "2026-12-05 03:00:00.000Z"},
              {"modifydate", "2026-12-05 03:00:00.000Z"},
              {"del_yn", del.toStdString()}};
    return *Emotion::fromJson(j);
}

// init() empties debug_reports, so a match comes from the running case. as_const keeps the loop
// from detaching the shared list.
bool logHas(const QString& part) {
    for (const QString& line : std::as_const(debug_reports))
        if (line.contains(part))
            return true;
    return false;
}

} // namespace

class TestChatBubbleMenu : public QObject {
    Q_OBJECT

    vts::TestServer server;
    // Created in initTestCase and destroyed in cleanupTestCase after the key is detached, so the
    // key is not left pointing at a dead room.
    std::unique_ptr<OpenRoom> room;
    // The clipboard, file host and share screen are members because install() is given their
    // addresses, which must stay valid for the whole run.
    VopaFakeClipboard clipboard;
    VopaRecordingFileHost files;
    ShareScreen shareScreen;
    // The bubbles to delete after a case. QPointer turns null when a parent has already deleted
    // the bubble, as the local page in barAndSheetFromTheFixture does, and deleting null does
    // nothing.
    QList<QPointer<QWidget>> made;

    // The port is known only once the server runs, so this must not be called before
    // server.start() has succeeded.
    QString url(const QString& path) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(server.apiPort()).arg(path);
    }
    QString image(const QString& code) const { return url(QStringLiteral("/getimage?type=chat&code=") + code); }

    // Builds and shows a bubble the way a room would, working out ownership, first image and
    // sender from the message. The sender is looked up in the user pool, so initTestCase must have
    // filled it. A different y lets a case stack several bubbles in one parent.
    VopaChatBubble* bubble(const ChatMessagePtr& m, QWidget* parent = nullptr, int y = 0) {
        VopaChatBubbleInputs in;
        in.key = QStringLiteral("msgCode:") + m->code;
        in.message = m;
        in.isMine = m->usercode == kMe;
        in.width = 420;
        in.timeText = QStringLiteral("오전 11:00");
        in.firstImage = m->attachedimages.isEmpty() ? QString() : m->attachedimages.first().file;
        in.olderTime = GetDateTimeFromString(m->utctime);
        in.sender = VOPA_INTERFACE_INSTANCE.PickUserFromPool(kGroup, m->usercode);
        auto* b = new VopaChatBubble(in, parent ? parent : &room->screen, false);
        // No layout manages the bubble, so its height is asked for here, once the message and its
        // reactions are known. The width has to match in.width above.
        b->setGeometry(0, y, 420, b->heightForWidth(420));
        b->show();
        made << b;
        return b;
    }
    // Null when the bubble has no reaction widget or one of another type, so callers use it only
    // where a bar is expected.
    static VopaEmotionBar* bar(VopaChatBubble* b) { return qobject_cast<VopaEmotionBar*>(b->reactionsWidget()); }

    void loadRoomReactions() {
        // waitFor runs the event loop until the request is done. A failing QVERIFY leaves only
        // this helper, not the case that called it, though the test is still marked as failed.
        QVERIFY(QCoro::waitFor(EMOTION_INTERFACE_INSTANCE.getEmotionAsList(kMe, kRoom)).has_value());
    }
    // The menu opened through the bubble's hook, with its entries' widgets.
    QMenu* openMenu(VopaChatBubble* b) {
        // The hook takes a global position, so a point inside the bubble is mapped first.
        vopaChatBubbleHooks().showPopupMenuInChatInterface(*b, b->mapToGlobal(QPoint(40, 20)));
        // The outcome of the wait is not used: if no menu shows up, the caller gets whatever
        // menu() holds then, which may be null.
        vopa_test::waitUntil([] { return vopaContextMenu().menu() && vopaContextMenu().menu()->isVisible(); }, 3000);
        return vopaContextMenu().menu();
    }
    // Dividers are plain actions and fail the cast, so only real rows remain. Index 0 is the
    // reaction row and the entries follow in menu order.
    static QList<QWidget*> menuWidgets(QMenu* menu) {
        QList<QWidget*> out;
        for (QAction* a : menu->actions())
            if (auto* w = qobject_cast<QWidgetAction*>(a))
                out << w->defaultWidget();
        return out;
    }
    // Lists the reactions still on offer in a row. findChildren also descends into nested
    // containers, so the row's inner layout does not matter.
    static QStringList buttonsOf(QWidget* row) {
        QStringList out;
        for (VopaEmojiButton* b : row->findChildren<VopaEmojiButton*>())
            out << b->expression();
        return out;
    }
    static void clickWidget(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }
    void closeMenu() {
        vopaContextMenu().close();
        // Closing may take a few turns of the event loop, so the state is polled before anything
        // the menu refers to is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(!vopaContextMenu().isOpen(), 3000);
    }
    // init() does not clear the server's request log, so cases take the count beforehand and
    // expect exactly one more.
    QList<vts::HttpRequest> posts() { return server.api().requestsTo(QStringLiteral("/setemotion")); }
    // Writes the fields in the order r.form yields them and without percent-encoding, so the
    // expected strings can hold JSON and emoji as they read.
    static QString form(const vts::HttpRequest& r) {
        QStringList parts;
        for (const auto& [k, v] : r.form)
            parts << k + QLatin1Char('=') + v;
        return parts.join(QLatin1Char('&'));
    }
    // The sheet sits in a dialog that the cases hold no pointer to, so it is searched for among
    // all widgets. The visibility test skips a closed sheet that has not been deleted yet.
    static VopaEmotionSheet* openSheet() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* s = qobject_cast<VopaEmotionSheet*>(w); s && s->isVisible())
                return s;
        return nullptr;
    }
    // Checks only that a file was written; the picture itself is not compared with anything.
    void shot(QWidget* w, const QString& name) {
        QVERIFY(!vopa_test::saveGrab(w, name).isEmpty());
    }

private slots:
    void initTestCase() {
        // Has to come first, because the settings below need the port that the running server got.
        QVERIFY(server.start());
        // The server is reached over https, so its CA file must be in place before the first
        // request.
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server.apiPort();
        VopaSettings::setInstance(s);
        installVopaCentralServices();
        installVopaBubbleSchedules();
        installVopaBubbleMenu();
        // The cases compare against Korean label texts, so the language must not depend on the
        // machine.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        const QStringList names = {QStringLiteral("하반응"), QStringLiteral("구공감"), QStringLiteral("나웃음"),
                                   QStringLiteral("도확인")};
        // Codes follow the order of the names: i = 2 gives 4302 with the third name. The sheet
        // case relies on this pairing when it lists names.
        for (int i = 0; i < 4; ++i) {
            User u = User::placeholder();
            u.userCode = QString::number(4300 + i);
            u.groupCode = kGroup;
            u.userName = names[i];
            u.userType = QStringLiteral("3");
            VOPA_INTERFACE_INSTANCE.userPool.append(std::make_shared<User>(u));
        }
        // The last pool entry is set first, and the loop below then replaces it with the member
        // whose code is kMe.
        VOPA_INTERFACE_INSTANCE.currentUser = VOPA_INTERFACE_INSTANCE.userPool.last();
        for (const UserPtr& u : std::as_const(VOPA_INTERFACE_INSTANCE.userPool))
            if (u->userCode == kMe)
                VOPA_INTERFACE_INSTANCE.currentUser = u;
        VopaClipboard::install(&clipboard);
        VopaFileHost::install(&files);
        api_chatDrive::VopaShareScreenHost::install(&shareScreen);
        room = std::make_unique<OpenRoom>();
        // From here on code that asks the key for the open room gets the fake. The reactions are
        // loaded last, since that request needs the server, the TLS setup and the settings.
        VOPA_INTERFACE_INSTANCE.chatInterfaceKey.attach(room.get(), room.get());
        room->screen.show();
        DEBUGFLAG = true;
        loadRoomReactions();
    }
    void cleanupTestCase() {
        for (const QPointer<QWidget>& w : std::as_const(made))
            delete w.data();
        // Detached before the room is destroyed; the other order would leave the key with a
        // dangling room.
        VOPA_INTERFACE_INSTANCE.chatInterfaceKey.detach();
        room.reset();
        // The fakes are members of this object, so their slots are emptied before they go away.
        VopaClipboard::install(nullptr);
        VopaFileHost::install(nullptr);
        api_chatDrive::VopaShareScreenHost::install(nullptr);
        VopaTiming::clearOverrides();
    }
    // Runs before each case and each data row. The reaction store, shareScreen.answer and the
    // server's log are left alone.
    void init() {
        debug_reports.clear();
        // Assigns into the same object, so the installed address stays valid. It also takes back
        // the refuse flag that a copyCases row may have set.
        clipboard = VopaFakeClipboard();
        files.sharedFiles.clear();
        files.sharedTexts.clear();
        shareScreen.shared.clear();
        room->notices.clear();
        room->emotionTasks = 0;
        room->refreshes = 0;
        // A snack left from an earlier row would otherwise be found by vopaCurrentSnack() in a row
        // that expects none.
        removeVopaSnackOverlay();
        // postFromTheMenuRow detaches the room halfway and does not attach it again, so this does
        // it for the cases after it.
        if (!VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState())
            VOPA_INTERFACE_INSTANCE.chatInterfaceKey.attach(room.get(), room.get());
    }
    // Also runs after a failed case, so it cannot assume that the menu or the sheet was closed.
    // The menu goes first, while the bubble it was opened from still exists.
    void cleanup() {
        if (vopaContextMenu().isOpen())
            closeMenu();
        for (const QPointer<QWidget>& w : std::as_const(made))
            delete w.data();
        made.clear();
        if (VopaEmotionSheet* s = openSheet())
            if (VopaGeneralDialog* d = VopaGeneralDialog::of(s))
                d->closeDialog();
        // Gives the event loop a turn, so work posted by the closing widgets is done before the
        // next case starts.
        QTest::qWait(1);
    }

    // ---- the entries

    void entryTable_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<int>("flag"); // -1 unset, 0 no, 1 yes
        QTest::addColumn<bool>("processing");
        QTest::addColumn<QList<bool>>("schedules"); // deleted flags
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("scheduleLabel");
        QTest::addColumn<int>("left");
        // The two expected lists differ only in the schedule entry, which leads the menu when it
        // is present.
        const QStringList all = {"schedule", "reply", "copy", "notification", "share"};
        const QStringList rest = {"reply", "copy", "notification", "share"};
        // For an own message an unset flag counts like yes; only an explicit no removes the
        // schedule entry.
        QTest::newRow("own, flag unset") << true << -1 << false << QList<bool>{} << all << QStringLiteral("일정확인") << 0;
        QTest::newRow("own, flag yes") << true << 1 << false << QList<bool>{} << all << QStringLiteral("일정확인") << 0;
        QTest::newRow("own, flag no") << true << 0 << false << QList<bool>{} << rest << QString() << 0;
        // Processing removes the schedule entry even though the flag says yes.
        QTest::newRow("own, processing") << true << 1 << true << QList<bool>{} << rest << QString() << 0;
        // The message holds a live schedule, yet the entry is missing because the message is not
        // the user's own.
        QTest::newRow("another member's") << false << 1 << false << QList<bool>{false} << rest << QString() << 1;
        // Of two schedules the deleted one is dropped and one is left, which changes the first
        // label from the one used when none remains.
        QTest::newRow("one of two deleted") << true << 1 << false << QList<bool>{false, true} << all
                                            << QStringLiteral("일정등록") << 1;
        QTest::newRow("both deleted") << true << 1 << false << QList<bool>{true, true} << all << QStringLiteral("일정확인")
                                      << 0;
    }
    void entryTable() {
        QFETCH(bool, mine);
        QFETCH(int, flag);
        QFETCH(bool, processing);
        QFETCH(QList<bool>, schedules);
        QFETCH(QStringList, keys);
        QFETCH(QString, scheduleLabel);
        QFETCH(int, left);
        // A plain copy on the stack is enough, since no bubble is built here.
        ChatMessage m = *message(QStringLiteral("5610"), QStringLiteral("안녕하세요"), mine ? kMe : QStringLiteral("4301"));
        // With -1 the flag is left untouched, which makes unset a third state beside yes and no.
        if (flag >= 0)
            m.hasSchedule = flag == 1;
        m.isProcessing = processing;
        for (bool deleted : schedules)
            m.vopaSchedule << schedule(deleted);
        // This call also drops deleted schedules from m, which is why the size is checked after
        // it: the flags {false, true} go in as two and leave one.
        const QList<VopaMessageMenuEntry> entries = vopaMessageMenuEntries(m, mine);
        QCOMPARE(keysOf(entries), keys);
        QCOMPARE(m.vopaSchedule.size(), left);
        if (!scheduleLabel.isEmpty())
            QCOMPARE(entries.first().label, scheduleLabel);
        QCOMPARE(entries.last().label, getLocalizedLabel(QStringLiteral("share")));
        for (int i = 0; i < entries.size(); ++i)
            QCOMPARE(entries[i].isLast, i == entries.size() - 1);
        // Counted from the end because the schedule entry may be absent: with five entries these
        // are indices 1 to 3, with four they are 0 to 2.
        const QStringList labels = {entries[entries.size() - 4].label, entries[entries.size() - 3].label,
                                    entries[entries.size() - 2].label};
        QCOMPARE(labels, QStringList({"답장하기", "복사하기", "공지하기"}));
    }

    // The menu through a secondary click's hook: the reaction row offers only what was not given,
    // the entries follow with their dividers, and a pick closes the menu before it acts.
    void menuOnOwnMessage() {
        const ChatMessagePtr m = message(QStringLiteral("5600"), QStringLiteral("오늘 체험학습 사진은 내일 올리겠습니다."));
        int replies = 0;
        VopaChatBubble* b = bubble(m);
        // bubble() sets no callbacks, so the reply handler is added to the finished bubble's
        // inputs.
        b->state().mutableInputs().onReply = [&] { ++replies; };
        QMenu* menu = openMenu(b);
        QVERIFY(menu);
        const QList<QWidget*> rows = menuWidgets(menu);
        // One reaction row plus five entries.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.first()->objectName(), QStringLiteral("emotionMenuRow"));
        // ❤️ is the user's own in the fixture.
        QCOMPARE(buttonsOf(rows.first()), QStringList({"👍", "✅", "😆", "😲", "😢"}));
        QStringList titles;
        for (QWidget* r : rows.mid(1))
            titles << r->accessibleName();
        QCOMPARE(titles, QStringList({"일정확인", "답장하기", "복사하기", "공지하기", getLocalizedLabel("share")}));
        int separators = 0;
        // isSeparator() adds 1 or 0, so six rows should give five dividers.
        for (QAction* a : menu->actions())
            separators += a->isSeparator();
        QCOMPARE(separators, 5);

        // The picture of the menu over the room at 1280 × 960.
        QImage canvas(room->screen.size(), QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            // The menu is a window of its own and is missing from the room's render, so it is
            // drawn on top at its position mapped into the room. The braces end the painter before
            // the image is saved.
            QPainter p(&canvas);
            room->screen.render(&p);
            p.drawPixmap(room->screen.mapFromGlobal(menu->pos()), menu->grab());
        }
        QVERIFY(canvas.save(vopa_test::outputDir() + QStringLiteral("/menu_own_message.png")));

        // Row 0 holds the reactions and row 1 the schedule entry, so row 2 is the reply.
        clickWidget(rows[2]);
        QTRY_VERIFY_WITH_TIMEOUT(!vopaContextMenu().isOpen(), 3000);
        QTRY_COMPARE(replies, 1);
    }

    void allSixGivenLeavesAnEmptyRow() {
        const ChatMessagePtr m = message(QStringLiteral("5620"), QStringLiteral("여섯 가지"));
        QList<Emotion> mine;
        int n = 7180;
        // Each reaction gets its own code, 7180 to 7185, so that the store keeps six separate
        // records instead of updating one.
        for (const VopaReaction& r : vopaReactions())
            mine << reaction(QString::number(n++), kMe, m->code, r.expression);
        EMOTION_INTERFACE_INSTANCE.updateOrAdd(mine);
        VopaChatBubble* b = bubble(m);
        QCOMPARE(bar(b)->groups().size(), 6);
        QMenu* menu = openMenu(b);
        // The row itself stays first in the menu even when it has no button left to show.
        QVERIFY(buttonsOf(menuWidgets(menu).first()).isEmpty());
        closeMenu();
    }

    // ---- copy and notice

    void copyCases_data() {
        QTest::addColumn<QString>("picture"); // "" for a text message, else the stored name
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("snack");
        QTest::newRow("text") << QString() << false << 0 << false;
        QTest::newRow("picture") << QStringLiteral("mediaview_5403_0.jpg") << false << 1 << true;
        // The picture is fetched, but a refused clipboard must leave neither a file nor the
        // confirming snack.
        QTest::newRow("picture, clipboard refuses") << QStringLiteral("mediaview_5403_0.jpg") << true << 0 << false;
        // The server has no picture of this name, so the copy has to end quietly without touching
        // the clipboard.
        QTest::newRow("picture that cannot be fetched") << QStringLiteral("no_such_picture.jpg") << false << 0 << false;
    }
    void copyCases() {
        QFETCH(QString, picture);
        QFETCH(bool, refuse);
        QFETCH(int, files);
        QFETCH(bool, snack);
        clipboard.refuse = refuse;
        const ChatMessagePtr m = message(QStringLiteral("5621"), QStringLiteral("복사할 글"));
        if (!picture.isEmpty())
            m->attachedimages << attachment(QStringLiteral("IMAGE"), image(picture), picture);
        VopaChatBubble* b = bubble(m);
        // waitFor returns when the whole action has finished, so the checks below need no polling.
        QCoro::waitFor(runMessageMenuAction(b, QStringLiteral("copy")));
        // A message with a picture copies the file alone; its text must not reach the clipboard
        // although the message has one.
        QCOMPARE(clipboard.texts, picture.isEmpty() ? QStringList{QStringLiteral("복사할 글")} : QStringList{});
        QCOMPARE(clipboard.files.size(), files);
        if (files)
            QVERIFY(QFileInfo(clipboard.files.first().first()).size() > 0);
        // Null when no snack is up, which is the expected result in three of the four rows.
        QWidget* shown = vopaCurrentSnack();
        QCOMPARE(bool(shown), snack);
        if (snack) {
            QCOMPARE(shown->accessibleName(), QStringLiteral("복사하기"));
            // In the middle of the room.
            QVERIFY((shown->geometry().center() - room->screen.rect().center()).manhattanLength() <= 2);
        }
    }

    void noticeHandsTheSixValues() {
        const ChatMessagePtr m = message(QStringLiteral("5601"), QStringLiteral("감사합니다!"), QStringLiteral("4301"));
        VopaChatBubble* b = bubble(m);
        QCoro::waitFor(runMessageMenuAction(b, QStringLiteral("notification")));
        // The user code is 4300, the one who gives the notice, not the sender 4301. The fifth
        // value is empty and the state is Y.
        QCOMPARE(room->notices, QStringList({"insert|4310|4300|5601||Y"}));
    }

    void scheduleWhileProcessingShowsTheWait() {
        const ChatMessagePtr m = message(QStringLiteral("5622"), QStringLiteral("12월 20일 오후 2시 발표회"));
        VopaChatBubble* b = bubble(m);
        // The menu leaves the schedule entry out while a message is processing, so the action is
        // run directly. The flag is set after the bubble was built and goes through the shared
        // message pointer.
        m->isProcessing = true;
        QCoro::waitFor(runMessageMenuAction(b, QStringLiteral("schedule")));
        auto* snack = room->screen.window()->findChild<QLabel*>(QStringLiteral("scheduleTopSnack"));
        QVERIFY(snack);
        QCOMPARE(snack->text(), QStringLiteral("일정 정보를 찾고있습니다. 잠시만 기다려주세요."));
        QVERIFY(snack->y() < 120);
        // init() does not remove this label by name, so it is deleted here and a later search
        // cannot find it.
        delete snack;
        m->isProcessing = false;
    }

    // ---- share

    void shareCases_data() {
        QTest::addColumn<QString>("kind"); // text, links, picture, picture+document, documents, executable
        QTest::addColumn<int>("answer");   // -1 closed, 0 rooms, 1 external
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("savedNames");
        const QString text = QStringLiteral("공유할 글");
        // Plain text is passed on for both answers and is held back only when the screen is
        // closed, whereas links, pictures and documents go out only on the external answer.
        QTest::newRow("text into rooms") << "text" << 0 << QStringList{text} << QStringList{};
        QTest::newRow("text, external") << "text" << 1 << QStringList{text} << QStringList{};
        QTest::newRow("text, closed") << "text" << -1 << QStringList{} << QStringList{};
        // Links are sent as one text with a line break after each, including the last.
        QTest::newRow("links, external") << "links" << 1 << QStringList{"https://a.example/1\nhttps://b.example/2\n"}
                                         << QStringList{};
        QTest::newRow("links into rooms") << "links" << 0 << QStringList{} << QStringList{};
        // Only the start of the name is given, since the time that follows it is not fixed here.
        QTest::newRow("picture, external") << "picture" << 1 << QStringList{} << QStringList{"Vopa_구_공감_["};
        QTest::newRow("picture into rooms") << "picture" << 0 << QStringList{} << QStringList{};
        // With both kinds attached only the picture is saved and shared; the document stays out.
        QTest::newRow("picture and document") << "picture+document" << 1 << QStringList{} << QStringList{"Vopa_구_공감_["};
        QTest::newRow("documents, external") << "documents" << 1 << QStringList{}
                                             << QStringList{"가정통신문.pdf", "안내문.pdf"};
        // The executable is not shared as a file, so the message text goes out as it would without
        // an attachment.
        QTest::newRow("an executable falls to the text") << "executable" << 0 << QStringList{text} << QStringList{};
    }
    void shareCases() {
        QFETCH(QString, kind);
        QFETCH(int, answer);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, savedNames);
        // Turns the column into the screen's answer: -1 becomes empty, 0 false and 1 true.
        shareScreen.answer = answer < 0 ? std::nullopt : std::optional<bool>(answer == 1);
        const ChatMessagePtr m = message(QStringLiteral("5623"), QStringLiteral("공유할 글"), QStringLiteral("4301"));
        // A sender name with a separator still saves inside the documents folder.
        m->username = QStringLiteral("구/공감");
        if (kind == QLatin1String("links"))
            m->linkdatas = {Json{{"url", "https://a.example/1"}}, Json{{"url", "https://b.example/2"}}};
        // The prefix matches both picture and picture+document.
        if (kind.startsWith(QLatin1String("picture")))
            m->attachedimages << attachment(QStringLiteral("IMAGE"), image(QStringLiteral("mediaview_5403_1.jpg")),
                                            QStringLiteral("mediaview_5403_1.jpg"));
        // The suffix matches picture+document only; documents ends in an s and needs its own
        // comparison.
        if (kind.endsWith(QLatin1String("document")) || kind == QLatin1String("documents"))
            m->attacheddocuments << attachment(QStringLiteral("DOCUMENT"),
                                               url(QStringLiteral("/getfile?type=attachment&content_type=DOCUMENT&code=mediaview_5404.pdf")),
                                               QStringLiteral("가정통신문.pdf"));
        if (kind == QLatin1String("documents"))
            m->attacheddocuments << attachment(QStringLiteral("DOCUMENT"),
                                               url(QStringLiteral("/getfile?type=attachment&content_type=DOCUMENT&code=school_notice.pdf")),
                                               QStringLiteral("안내문.pdf"));
        if (kind == QLatin1String("executable"))
            m->attachedexecutables << attachment(QStringLiteral("EXECUTEABLE"), url(QStringLiteral("/getfile?code=x.exe")),
                                                 QStringLiteral("x.exe"));
        VopaChatBubble* b = bubble(m);
        QCoro::waitFor(runMessageMenuAction(b, QStringLiteral("share")));
        QCOMPARE(shareScreen.shared, QStringList{m->code});
        QCOMPARE(files.sharedTexts, texts);
        // On a mismatch QCOMPARE leaves the function, so the loop below cannot index past the
        // recorded files.
        QCOMPARE(files.sharedFiles.size(), savedNames.size());
        for (int i = 0; i < savedNames.size(); ++i) {
            // The file host records a path and a type with a bar between them; section 0 is the
            // path.
            const QString path = files.sharedFiles[i].section(QStringLiteral(" | "), 0, 0);
            QVERIFY2(QFileInfo(path).fileName().startsWith(savedNames[i]), qPrintable(path));
            QVERIFY(QFileInfo(path).size() > 0);
        }
        // The attachment is a .jpg, but the picture is shared under a .png name with the matching
        // type.
        if (kind.startsWith(QLatin1String("picture")) && !savedNames.isEmpty())
            QVERIFY(files.sharedFiles.first().endsWith(QStringLiteral(".png | image/png")));
    }

    void quickButtonIsTheMenuShare() {
        shareScreen.answer = true;
        const ChatMessagePtr m = message(QStringLiteral("5624"), QString(), QStringLiteral("4301"));
        m->attachedimages << attachment(QStringLiteral("IMAGE"), image(QStringLiteral("mediaview_5400_0.jpg")),
                                        QStringLiteral("mediaview_5400_0.jpg"));
        VopaChatBubble* b = bubble(m);
        QVERIFY(b->state().showsShareButton(true));
        vopaChatBubbleHooks().shareMessage(*b);
        // The hook returns without waiting for the download, so the result is polled for up to ten
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(files.sharedFiles.size(), 1, 10000);
        QCOMPARE(shareScreen.shared, QStringList{m->code});
        QVERIFY(QFileInfo(files.sharedFiles.first().section(QStringLiteral(" | "), 0, 0))
                    .fileName()
                    .startsWith(QStringLiteral("Vopa_구공감_[")));
    }

    void pictureName_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("name");
        const QString time = QStringLiteral("12월 05일 오후 02시 00분");
        QTest::newRow("sender") << QStringLiteral("김선생") << QStringLiteral("Vopa_김선생_[12월 05일 오후 02시 00분].png");
        // Without a sender the name loses both that part and its underscore, so no double
        // underscore appears.
        QTest::newRow("no sender") << QString() << QStringLiteral("Vopa_[12월 05일 오후 02시 00분].png");
        // The same name split into single letters must give the same composed file name as the
        // first row.
        QTest::newRow("decomposed Hangul") << QStringLiteral("김선생").normalized(QString::NormalizationForm_D)
                                           << QStringLiteral("Vopa_김선생_[12월 05일 오후 02시 00분].png");
        // A slash would point into another folder, so it turns into an underscore: a/b becomes
        // a_b.
        QTest::newRow("separator") << QStringLiteral("a/b") << QStringLiteral("Vopa_a_b_[12월 05일 오후 02시 00분].png");
    }
    void pictureName() {
        QFETCH(QString, sender);
        QFETCH(QString, name);
        QCOMPARE(vopaSharedPictureName(sender, QStringLiteral("12월 05일 오후 02시 00분")), name);
    }

    // ---- reactions against the server

    void barAndSheetFromTheFixture() {
        const ChatMessagePtr own = message(QStringLiteral("5600"), QStringLiteral("오늘 체험학습 사진은 내일 올리겠습니다."));
        const ChatMessagePtr other = message(QStringLiteral("5601"), QStringLiteral("감사합니다!"), QStringLiteral("4301"));
        // Lives only for this case and deletes its bubbles on the way out; the entries in made
        // then turn null.
        QWidget page;
        page.resize(420, 300);
        page.setStyleSheet(QStringLiteral("background:#B2C7D9;"));
        page.show();
        VopaChatBubble* a = bubble(other, &page, 0);
        // Taken before the store changes, so the next check can show that the existing bubble
        // grows without being rebuilt.
        const int bare = a->heightForWidth(420);
        // A change of the store makes the row grow by the bar.
        EMOTION_INTERFACE_INSTANCE.updateOrAdd({reaction("7190", "4302", "5601", QString::fromUtf8("👍"))});
        QVERIFY(a->heightForWidth(420) > bare);
        // The bubble is resized by hand before its height is used to place the second one four
        // pixels below it.
        a->resize(420, a->heightForWidth(420));
        VopaChatBubble* b = bubble(own, &page, a->height() + 4);
        QCOMPARE(bar(a)->chipTexts(), QStringList({"👍"}));
        // A single user shows the bare emoji, while two or more add the count and a trailing
        // space. This needs the user's ❤️, so the case has to run before withdrawFromTheSheet.
        QCOMPARE(bar(b)->chipTexts(), QStringList({"❤️", "😆2 ", "[✅] 3 "}));
        // The withdrawn 👍 of the fixture stays out.
        QCOMPARE(bar(b)->groups().size(), 3);
        QVERIFY(bar(b)->height() > 0);
        shot(&page, QStringLiteral("reaction_bars"));

        QTest::mouseClick(bar(b), Qt::LeftButton, Qt::NoModifier, bar(b)->pillRect().center().toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(openSheet(), 3000);
        VopaEmotionSheet* sheet = openSheet();
        QCOMPARE(sheet->headerTexts(), QStringList({"❤️", "😆 2명", "✅ 3명"}));
        QCOMPARE(sheet->fraction(), 0.5);
        // The fraction is held between 0.3 and 0.9: 0.1 comes back as 0.3 and 0.95 as 0.9.
        sheet->setFraction(0.1);
        QCOMPARE(sheet->fraction(), 0.3);
        sheet->setFraction(0.95);
        QCOMPARE(sheet->fraction(), 0.9);
        sheet->setFraction(0.6);
        QStringList names;
        for (QLabel* l : sheet->findChildren<QLabel*>(QStringLiteral("emotionSheetName")))
            names << l->text();
        // The names follow the header order, one for ❤️, two for 😆 and three for ✅, so a person
        // who gave two reactions is listed twice.
        QCOMPARE(names, QStringList({"하반응", "구공감", "나웃음", "구공감", "나웃음", "도확인"}));
        // Only the own row can withdraw.
        QCOMPARE(sheet->findChildren<QToolButton*>(QStringLiteral("emotionWithdraw")).size(), 1);
        QTest::qWait(450);
        shot(room->screen.window(), QStringLiteral("reaction_sheet"));
        VopaGeneralDialog::of(sheet)->closeDialog();
    }

    // A reaction from the menu row: the posted fields, the summary taken again, and the room's
    // task only while a room is open.
    void postFromTheMenuRow() {
        const ChatMessagePtr m = message(QStringLiteral("5601"), QStringLiteral("감사합니다!"), QStringLiteral("4301"));
        VopaChatBubble* b = bubble(m);
        // Counted before the menu opens, so the check below sees only the request of this click.
        const int before = int(posts().size());
        QMenu* menu = openMenu(b);
        QWidget* row = menuWidgets(menu).first();
        // The user has not given 😢 on this message, so it is still on offer and comes last in the
        // row.
        auto* sad = row->findChildren<VopaEmojiButton*>().last();
        QCOMPARE(sad->expression(), QString::fromUtf8("😢"));
        clickWidget(sad);
        QVERIFY(!vopaContextMenu().isOpen() || !menu->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(int(posts().size()), before + 1, 10000);
        // A new reaction goes out as insert with an empty emotioncode and del_yn=N; the withdrawal
        // further down uses modify with the stored code.
        QCOMPARE(form(posts().last()),
                 QString::fromUtf8(R"(method=insert&usercode=4300&parenttype=MSG&parentcode=5601&origincode=4310&emotioninfo=[{"expression":"😢"}]&emotioncode=&del_yn=N)"));
        // The task goes out only after the server has answered, so it is polled as well.
        QTRY_COMPARE_WITH_TIMEOUT(room->emotionTasks, 1, 5000);
        QVERIFY(room->refreshes >= 1);
        QVERIFY(logHas(QStringLiteral("슬퍼요")));
        QVERIFY(logHas(QStringLiteral("setEmotion: [{\"emotioncode\":")));
        QVERIFY(hasEmotion(b->state().emotionSummary, QString::fromUtf8("😢"), kMe));
        // Checks for the one chip rather than the whole list, because the 👍 that
        // barAndSheetFromTheFixture put on this message may still be there.
        QTRY_VERIFY(bar(b)->chipTexts().contains(QString::fromUtf8("😢")));

        // With the room closed the reaction is still stored, but no task goes out.
        VOPA_INTERFACE_INSTANCE.chatInterfaceKey.detach();
        const auto answer = QCoro::waitFor(vopaPostEmotion(b, m, QString::fromUtf8("😲")));
        QVERIFY(answer && answer->size() == 1);
        // Still 1 from the first reaction, so the second one has not asked the closed room for
        // anything.
        QCOMPARE(room->emotionTasks, 1);
        QVERIFY(bar(b)->chipTexts().contains(QString::fromUtf8("😲")));
    }

    void emptyAnswerDoesNothingFurther() {
        // A message of a room the user is not in: the server answers an empty list.
        ChatMessagePtr m = message(QStringLiteral("5007"), QStringLiteral("준비물 목록 확인했어요."), QStringLiteral("2003"));
        // message() fills in the open room's code, so it is replaced here with that of the other
        // room.
        m->roomcode = QStringLiteral("3005");
        const auto answer = QCoro::waitFor(vopaPostEmotion({}, m, QString::fromUtf8("👍")));
        // The answer is present but empty, which differs from no answer at all, and neither the
        // room's task nor the log line may follow from it.
        QVERIFY(answer && answer->isEmpty());
        QCOMPARE(room->emotionTasks, 0);
        QVERIFY(!logHas(QStringLiteral("setEmotion: ")));
    }

    // Withdrawing sends the code of the user's own live record, whatever its place in the summary.
    void withdrawFromTheSheet() {
        // Takes the user's ❤️ off message 5600 for good. Qt Test runs the slots in the order they
        // are declared, so cases that expect this reaction must stay above this one.
        const ChatMessagePtr m = message(QStringLiteral("5600"), QStringLiteral("오늘 체험학습 사진은 내일 올리겠습니다."));
        QCOMPARE(vopaOwnEmotionCode(*m, QString::fromUtf8("❤️"), kMe), std::optional<QString>(QStringLiteral("7100")));
        VopaChatBubble* b = bubble(m);
        showVopaEmotionSheet(*b);
        QTRY_VERIFY_WITH_TIMEOUT(openSheet(), 3000);
        VopaEmotionSheet* sheet = openSheet();
        // The sheet may be deleted once it closes, so the later check goes through a guarded
        // pointer instead of the plain one.
        QPointer<VopaEmotionSheet> alive(sheet);
        const int before = int(posts().size());
        clickWidget(sheet->findChild<QToolButton*>(QStringLiteral("emotionWithdraw")));
        QTRY_COMPARE_WITH_TIMEOUT(int(posts().size()), before + 1, 10000);
        // The record is not removed by a call of its own: the same request is sent as modify with
        // code 7100 and del_yn=Y.
        QCOMPARE(form(posts().last()),
                 QString::fromUtf8(R"(method=modify&usercode=4300&parenttype=MSG&parentcode=5600&origincode=4310&emotioninfo=[{"expression":"❤️"}]&emotioncode=7100&del_yn=Y)"));
        QTRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isVisible(), 3000);
        QTRY_COMPARE(room->emotionTasks, 1);
        QTRY_COMPARE(bar(b)->chipTexts(), QStringList({"😆2 ", "[✅] 3 "}));
    }

    void sheetStaysOpenOnAnEmptyAnswer() {
        const ChatMessagePtr m = message(QStringLiteral("5600"), QStringLiteral("오늘 체험학습 사진은 내일 올리겠습니다."));
        // The pool says the user's 😆 is 7101, which the server holds as another user's: refused.
        EMOTION_INTERFACE_INSTANCE.updateOrAdd({reaction("7101", kMe, "5600", QString::fromUtf8("😆"))});
        VopaChatBubble* b = bubble(m);
        showVopaEmotionSheet(*b);
        QTRY_VERIFY_WITH_TIMEOUT(openSheet(), 3000);
        VopaEmotionSheet* sheet = openSheet();
        const int before = int(posts().size());
        // findChild takes the first match. The user's ❤️ was withdrawn in the case before, so the
        // button belongs to the 😆 added above.
        clickWidget(sheet->findChild<QToolButton*>(QStringLiteral("emotionWithdraw")));
        QTRY_COMPARE_WITH_TIMEOUT(int(posts().size()), before + 1, 10000);
        // There is no event to wait for when nothing should happen, so a fixed pause gives the
        // sheet time to close if it were going to.
        QTest::qWait(200);
        QCOMPARE(openSheet(), sheet);
        QCOMPARE(room->emotionTasks, 0);
        VopaGeneralDialog::of(sheet)->closeDialog();
        // Back to the server's record, so later cases see the fixture.
        QVERIFY(QCoro::waitFor(EMOTION_INTERFACE_INSTANCE.getEmotionAsList(kMe, kRoom)).has_value());
    }

    void chipAndHeaderTexts_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("users");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("header");
        QTest::newRow("one") << QString::fromUtf8("😆") << 1 << QString::fromUtf8("😆") << QString();
        QTest::newRow("two") << QString::fromUtf8("😆") << 2 << QString::fromUtf8("😆2 ") << QStringLiteral("2명");
        QTest::newRow("check, one") << QString::fromUtf8("✅") << 1 << QString() << QString();
        // The check mark is left out of the text: the bar shows [✅] in front of it, which together
        // gives the [✅] 3 seen in the other cases.
        QTest::newRow("check, three") << QString::fromUtf8("✅") << 3 << QStringLiteral(" 3 ") << QStringLiteral("3명");
    }
    void chipAndHeaderTexts() {
        QFETCH(QString, expression);
        QFETCH(int, users);
        QFETCH(QString, chip);
        QFETCH(QString, header);
        // Only the expression and the number of users matter to the two functions here, so the
        // other lists stay empty and the codes are simply counted up from 4301.
        EmotionGroup g{expression, {}, {}};
        for (int i = 0; i < users; ++i)
            g.usercodes << QString::number(4301 + i);
        QCOMPARE(vopaEmotionChipText(g), chip);
        QCOMPARE(vopaEmotionHeaderCount(g), header);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below,
// after the class; without it the test would not link.
VOPA_TEST_MAIN(TestChatBubbleMenu)
#include "tst_vopa_chat_bubble_menu.moc"
