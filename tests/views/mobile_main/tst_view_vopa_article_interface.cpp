/*
 * Checks how a chat room's notices become entries, menus, banners, list cards and detail views.
 * The first tests call free functions on records and messages built in memory by the helpers
 * below. The banner tests click child labels found by object name and compare which callbacks ran.
 * One long test works against the loopback server and follows a card's change from the posted
 * form, through the announced signal, to the reloaded list. The tests share one interface provider
 * through c(), so a value left there is seen by the tests that run later.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_notice_widget.h"
#include "platform/vopa_tls.h"
#include "platform/vopa_url_opener.h"
#include "views/mobile_main/view_vopa_article_interface.h"

#include <QFontInfo>
#include <QLabel>
#include <QTextEdit>

using Json = nlohmann::ordered_json;

namespace {

// Gives a JSON field as a QString, so entries, signals and stored rows can be compared with plain
// literals.
QString str(const Json& j, const char* key) { return vopaNoticeText(j, key); }

// Builds a loaded message whose room 4001 and author 2003 match the defaults of record(), so the
// two can be paired by message code alone. An image also gets a thumbnail address made by
// appending "?w=128", which entries() expects back in the entry.
ChatMessagePtr message(const QString& code, const QString& text, const QString& image = {}, const Json& link = {}) {
    auto m = std::make_shared<ChatMessage>();
    m->code = code;
    m->roomcode = QStringLiteral("4001");
    m->usercode = QStringLiteral("2003");
    m->message = text;
    if (!image.isEmpty()) {
        ChatAttachment a;
        a.file = image;
        a.thumb_w128 = image + QStringLiteral("?w=128");
        m->attachedimages << a;
    }
    // A default-constructed ordered_json is null, so leaving the argument out or passing Json()
    // adds no link.
    if (!link.is_null())
        m->linkdatas << link;
    return m;
}

// Builds an article record as the server's table holds it. The message code ties it to a
// message(), and the fixed modifydate is the value entries() expects as the entry's time.
Json record(const QString& code, const QString& msg, const QString& state, const QString& user = QStringLiteral("2003"),
            const QString& override_ = {}) {
    // nlohmann makes an object of this list only because each inner pair starts with a string; one
    // pair of another shape would turn the whole record into an array.
    return {{"articlecode", code.toStdString()}, {"roomcode", "4001"},       {"usercode", user.toStdString()},
            {"msgcode", msg.toStdString()},      {"override", override_.toStdString()},
            {"state", state.toStdString()},      {"modifydate", "2026-12-10 01:00:00"}};
}

// Searches all descendants and gives null when there is none, which banner() uses to check that a
// notice without a picture has no large image.
QLabel* label(QWidget* w, const char* name) { return w->findChild<QLabel*>(QString::fromLatin1(name)); }

// Clicks just inside the top left corner instead of the default centre, then runs pending events
// so that work the click has queued is done before the caller's checks.
void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs these private slots in the order they are declared and calls a test once for each
// row of its _data slot. The provider outlives them all, so the order matters wherever a test
// leaves a value in it.
class TestVopaArticleInterface : public QObject {
    Q_OBJECT

    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }

private slots:
    void initTestCase() {
        installVopaCentralServices();
        // This presenter shows no sheet: it schedules the content for deletion and finishes at
        // once, so a coroutine awaiting it goes on without a user closing anything. deleteLater
        // keeps the widget valid until control is back in the event loop.
        VopaBottomSheetPresenter none = [](QPointer<QWidget>, QWidget* content) -> QCoro::Task<void> {
            content->deleteLater();
            co_return;
        };
        setVopaBottomSheetPresenter(none);
    }

    // The entry of a record: which message parts it takes.
    void entries_data() {
        // The first four columns are the input and the rest the expected entry. The message text
        // is the same in each row, so a different description can only come from the override.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("override_");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shownImage");
        QTest::addColumn<QString>("shownLink");
        QTest::newRow("plain") << "Y" << "" << "" << false << true << "본문" << "" << "";
        QTest::newRow("override") << "N" << "바꾼 글" << "" << false << true << "바꾼 글" << "" << "";
        // No entry is made here, so entries() stops after the made column and the empty texts that
        // follow are not compared.
        QTest::newRow("deleted") << "D" << "" << "" << false << false << "" << "" << "";
        QTest::newRow("image") << "Y" << "" << "https://h.example/a.gif" << false << true << "본문"
                               << "https://h.example/a.gif" << "";
        // The message has no attachment, so the shown image is the link's thumbimage. The entry's
        // thumb stays empty, as it is taken from an attachment only.
        QTest::newRow("link preview picture") << "Y" << "" << "" << true << true << "본문"
                                              << "https://h.example/thumb.png" << "https://news.example/1";
    }
    void entries() {
        QFETCH(QString, state);
        QFETCH(QString, override_);
        QFETCH(QString, image);
        QFETCH(bool, withLink);
        QFETCH(bool, made);
        QFETCH(QString, description);
        QFETCH(QString, shownImage);
        QFETCH(QString, shownLink);
        const Json link = withLink ? Json{{"url", "https://news.example/1"}, {"thumbimage", "https://h.example/thumb.png"}}
                                   : Json();
        const ChatMessageList messages{message(QStringLiteral("7001"), QStringLiteral("본문"), image, link)};
        // The record names message 7001, the only one in the list; the two checks at the end of
        // this test use 7002 and a JSON array to get no entry.
        const auto e = vopaNoticeEntryOf(record(QStringLiteral("1"), QStringLiteral("7001"), state,
                                                QStringLiteral("2003"), override_),
                                         messages, QStringLiteral("1001"), true);
        QCOMPARE(bool(e), made);
        if (!e)
            return;
        QCOMPARE(e->description, description);
        QCOMPARE(e->image, shownImage);
        QCOMPARE(e->link, shownLink);
        QCOMPARE(e->thumb, image.isEmpty() ? QString() : image + QStringLiteral("?w=128"));
        // The entry's time is the record's modifydate, not a time of the message.
        QCOMPARE(str(e->contents, "time"), QStringLiteral("2026-12-10 01:00:00"));
        // A message that is not loaded makes no entry.
        QVERIFY(!vopaNoticeEntryOf(record(QStringLiteral("1"), QStringLiteral("7002"), state), messages,
                                   QStringLiteral("1001"), true));
        // A record of the wrong shape makes none either.
        QVERIFY(!vopaNoticeEntryOf(Json::array({1, 2}), messages, QStringLiteral("1001"), true));
    }

    // Checks the limits of the small helpers: the card text's length, the picture addresses that
    // are not shown and the task code for each state.
    void cardTextAndImages() {
        const QString hundred(100, QChar(0xAC00));
        QCOMPARE(vopaNoticeCardText(hundred), hundred);
        // 100 characters are still shown whole. With 101 the first 100 are kept and three dots
        // added, so the result is 103 long.
        QCOMPARE(vopaNoticeCardText(hundred + QStringLiteral("x")), hundred + QStringLiteral("..."));
        QVERIFY(!vopaNoticeShowsImage(QStringLiteral("https://h.example/favicon.ico")));
        QVERIFY(!vopaNoticeShowsImage(QString()));
        QVERIFY(vopaNoticeShowsImage(QStringLiteral("https://h.example/a.png")));
        QCOMPARE(vopaNoticeTaskCode(QStringLiteral("Y")), QStringLiteral("notice_registration"));
        QCOMPARE(vopaNoticeTaskCode(QStringLiteral("N")), QStringLiteral("notice_disable"));
        QCOMPARE(vopaNoticeTaskCode(QStringLiteral("D")), QStringLiteral("notice_delete"));
        // An unknown state falls back to the registration code instead of giving an empty one.
        QCOMPARE(vopaNoticeTaskCode(QStringLiteral("?")), QStringLiteral("notice_registration"));
    }

    // The menu by the notice's state and maker.
    void menu_data() {
        QTest::addColumn<QString>("state"); // empty: a plain message
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("values");
        QTest::newRow("message") << "" << "" << "copy share";
        QTest::newRow("active, other's") << "Y" << "2003" << "copy remove_notification share";
        // The viewer in menu() is 2001, so this notice is the viewer's own. Being released, it
        // offers setting the notice again where an active one offers removing it.
        QTest::newRow("released, own") << "N" << "2001" << "copy set_notification share delete_notification";
    }
    void menu() {
        QFETCH(QString, state);
        QFETCH(QString, maker);
        QFETCH(QString, values);
        VopaNoticeEntry e;
        e.contents = record(QStringLiteral("1"), QStringLiteral("7001"), state, maker);
        // A null entry stands for a plain message, so the record filled in above is not used in
        // that row.
        const auto entries = vopaNoticeMenuEntries(state.isEmpty() ? nullptr : &e, QStringLiteral("2001"));
        QStringList got;
        for (const VopaNoticeMenuEntry& m : entries)
            got << m.value;
        QCOMPARE(got.join(' '), values);
        // Every entry but the last has a divider: the share entry has one only above a delete entry.
        for (qsizetype i = 0; i < entries.size(); ++i)
            QCOMPARE(entries[i].dividerBelow, i + 1 < entries.size());
        QCOMPARE(entries.first().label, QStringLiteral("복사하기"));
    }

    // The banner's looks and where its taps go.
    void banner_data() {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("sign");
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<QString>("textTap");  // what a tap on the text ran
        QTest::addColumn<QString>("imageTap"); // what a tap on the large image ran, expanded
        QTest::newRow("neither") << "" << "" << int(VopaNoticeArticleItem::Sign::campaign) << 0xFF000000u << "tap"
                                 << "";
        // With both present the link decides the sign and the text colour, and the picture's own
        // action is not run: a tap on the large image runs the general tap.
        QTest::newRow("link and picture") << "https://h.example/p.png" << "https://news.example/1"
                                          << int(VopaNoticeArticleItem::Sign::link) << 0xFF0055EEu << "link"
                                          << "tap";
        QTest::newRow("picture") << "https://h.example/p.png" << "" << int(VopaNoticeArticleItem::Sign::thumbnail)
                                 << 0xFF000000u << "tap" << "image";
    }
    void banner() {
        QFETCH(QString, image);
        QFETCH(QString, link);
        QFETCH(int, sign);
        QFETCH(quint32, colour);
        QFETCH(QString, textTap);
        QFETCH(QString, imageTap);
        QStringList ran;
        // Makes an action that notes its name in ran. The name is captured by value because it is
        // a parameter of the outer lambda and is gone once that returns; ran is captured by
        // reference so all actions write to one list.
        auto on = [&](const char* what) { return [&ran, what] { ran << QString::fromLatin1(what); }; };
        // The link and image actions are left empty when there is no link or picture. A tap on the
        // text must then fall back to the general tap, as the "neither" row expects.
        VopaNoticeArticleItem b(QStringLiteral("첫 줄\n둘째 줄"), QStringLiteral("1001"), image, false, link,
                                on("off"), link.isEmpty() ? VopaNoticeAction() : on("link"), on("tap"),
                                image.isEmpty() ? VopaNoticeAction() : on("image"), QStringLiteral("4001"), nullptr);
        // 480 by 800 is portrait, so the banner takes the full width of 480.
        b.setScreenSize(QSize(480, 800));
        QCOMPARE(int(b.sign()), sign);
        QCOMPARE(b.textColor().rgba(), colour);
        // The line break in the text is shown as a space.
        QCOMPARE(b.shownText(), QStringLiteral("첫 줄 둘째 줄"));
        QCOMPARE(b.noticeWidth(), 480.0);
        click(label(&b, "noticeText"));
        QCOMPARE(ran.join(','), textTap);
        // Cleared before expanding, so the comparison after the image click also proves that
        // expanding itself runs none of the actions.
        ran.clear();
        click(label(&b, "noticeExpand"));
        QVERIFY(b.isExpanded());
        QVERIFY(label(&b, "noticeOwner"));
        QCOMPARE(label(&b, "noticeOwner")->text().endsWith(QStringLiteral(" 구성원 아님.")), true);
        QCOMPARE(bool(label(&b, "noticeImage")), !image.isEmpty());
        if (QLabel* large = label(&b, "noticeImage")) {
            // The large image is 16:9: 480 * 0.5625 gives a height of 270.
            QCOMPARE(large->height(), int(480 * 0.5625));
            click(large);
            QCOMPARE(ran.join(','), imageTap);
        }
        // Each row gets its own picture file; "link and picture" becomes
        // banner-expanded-link_and_picture.
        vopa_test::saveGrab(&b, QStringLiteral("banner-expanded-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
    }

    // Expanding, folding and unfolding returns to the expanded look; the preference holds true only
    // while folded. In landscape the banner is 48 narrower.
    void foldingAndWidth() {
        // Only the fixture's preferences are needed here, so the service is not connected.
        SignalFixture fx;
        QVERIFY(fx.start());
        c().preferences = fx.prefs;
        setVopaPreferenceStore(fx.prefs);
        QStringList ran;
        VopaNoticeArticleItem b(QStringLiteral("공지"), QStringLiteral("1001"), QString(), false, QString(),
                                [&] { ran << "off"; }, {}, [&] { ran << "tap"; }, {}, QStringLiteral("4001"), nullptr);
        b.setScreenSize(QSize(1280, 720));
        // 1280 by 720 is wider than high, so the width is 1280 - 48 = 1232.
        QCOMPARE(b.noticeWidth(), 1280.0 - 48);
        click(label(&b, "noticeExpand"));
        click(label(&b, "noticeFold"));
        QVERIFY(b.isFolded());
        // The key is built from the group code and the room code. It reads as "visible" but holds
        // true while the banner is folded, so the value must not be taken the other way round.
        QCOMPARE(fx.prefs->value(QStringLiteral("notice_visible_1001_4001")).toBool(), true);
        vopa_test::saveGrab(&b, QStringLiteral("banner-folded"));
        click(label(&b, "noticeFolded"));
        QVERIFY(!b.isFolded());
        QVERIFY(b.isExpanded());
        QCOMPARE(fx.prefs->value(QStringLiteral("notice_visible_1001_4001")).toBool(), false);
        click(label(&b, "noticeDoNotOpenAgain"));
        // Only the last click ran an action: expanding, folding and unfolding are handled inside
        // the banner and do not reach the tap callback.
        QCOMPARE(ran.join(','), QStringLiteral("off"));
        // Takes this fixture's preferences out of the provider, so later tests do not see the
        // folding state written here.
        c().preferences = nullptr;
    }

    // Without a current group the banner adopts the room's group for the whole program.
    void adoptsTheRoomsGroup() {
        // The group code "0" stands for having no current group.
        GroupMain none;
        none.groupCode = QStringLiteral("0");
        c().setCurrentGroupInfo(none);
        GroupMain school;
        school.groupCode = QStringLiteral("1001");
        school.groupName = QStringLiteral("보파초등학교");
        c().userGroups = {school};
        // The constructor itself adopts the group: the checks follow directly, without running the
        // event loop. The group must already be in userGroups, as its name is used in the owner
        // line.
        VopaNoticeArticleItem b(QStringLiteral("공지"), QStringLiteral("1001"), QString(), false, QString(), {}, {}, {},
                                {}, QStringLiteral("4001"), nullptr);
        QCOMPARE(c().currentGroup.groupCode, QStringLiteral("1001"));
        QCOMPARE(b.ownerLine(), QStringLiteral("보파초등학교 구성원 아님."));
        c().userGroups.clear();
    }

    // A thumbnail address that is no web address is never read as a file: the default picture.
    void pictureOfNoWebAddress() {
        VopaNoticeArticleItem b(QStringLiteral("공지"), QStringLiteral("1001"), QStringLiteral("/etc/passwd.gif"), false,
                                QString(), {}, {}, {}, {}, QStringLiteral("4001"), nullptr, {.isGIF = true});
        // The lookup ends asynchronously. Without this wait the next check could pass merely
        // because no path had been set yet.
        QVERIFY(vopa_test::waitUntil([&] { return b.isCacheLookupDone(); }));
        QVERIFY(!b.cachedFilePath());
        QVERIFY(b.isGIF());
    }

    // Against the loopback server: a card's change sends one signal and reloads the list; the
    // detail view without chat data sends none; the modify form names the article.
    void cardAndDetailViewChanges() {
        // The fixture is local, so whatever points into it from outside has to be cleared before
        // this function ends.
        SignalFixture fx;
        QVERIFY(fx.start());
        // The test server's certificate authority has to be installed before the connection is
        // opened further down.
        VopaTls::install(vts::TestServer::caFile());
        api_chatDrive::setSignalService(fx.service.get());
        // Clears what earlier tests left, such as the group adopted in adoptsTheRoomsGroup(), and
        // must come before the user pool is filled.
        c().resetToInitialState();
        // The pool is filled from the server's own table, so both sides know the same users. The
        // current user is picked from it afterwards and so depends on this loop.
        for (const Json& u : fx.server.store().table("users"))
            c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        c().currentUser = c().PickUserFromPool(QStringLiteral("1001"), QStringLiteral("2001"));
        c().preferences = fx.prefs;
        setVopaPreferenceStore(fx.prefs);
        QVERIFY(fx.run(fx.service->connectToServer(QStringLiteral("test"))));

        // The same JSON goes into the server's table and into RoomMain, so client and server agree
        // on the room and its two members.
        Json room = {{"groupcode", "1001"}, {"roomcode", "4001"}, {"roomtype", "1"}, {"private", "0"},
                     {"membercodes", Json::array({"2001", "2003"})}, {"del_yn", "N"}};
        fx.server.store().table("rooms").push_back(room);
        Json& articles = fx.server.store().table("articles");
        articles.push_back(record(QStringLiteral("801"), QStringLiteral("7001"), QStringLiteral("Y")));
        // Both notices get the same time, so the date cannot decide their order in the list
        // checked below.
        articles.back()["modifydate"] = "2026-12-01 00:00:00";
        // This notice is made by the current user 2001, while 801 above belongs to 2003; the
        // refused deletion near the end depends on that.
        articles.push_back(record(QStringLiteral("802"), QStringLiteral("7002"), QStringLiteral("Y"), QStringLiteral("2001")));
        articles.back()["modifydate"] = "2026-12-01 00:00:00";
        auto r = std::make_shared<RoomMain>(*RoomMain::fromJson(room));
        auto chat = std::make_shared<VopaChatData>(
            QStringLiteral("1001"),
            ChatMessageList{message(QStringLiteral("7001"), QStringLiteral("# 공지\n\n**굵게** <b>x</b>")),
                            message(QStringLiteral("7002"), QStringLiteral("둘째 공지"))},
            r, QStringLiteral("1"));
        c().addChatDataInPublic(chat, false);

        // The list fills this shared container and the test reads it, so it shows the state after
        // each reload.
        auto notices = std::make_shared<VopaNoticeEntries>();
        VopaArticleListView list(chat, Articletype::notification, QStringLiteral("공지 목록"), notices);
        list.resize(480, 800);
        // The first load runs asynchronously; the entries are complete only once it has been
        // counted.
        QVERIFY(vopa_test::waitUntil([&] { return list.reloadCount() == 1; }));
        // Both active, the one later in the record list first; the preferences name it.
        QCOMPARE(notices->size(), 2);
        QCOMPARE(notices->first().articlecode, QStringLiteral("802"));
        QCOMPARE(fx.prefs->value(QStringLiteral("notice_articlecode_1001_4001")).toString(), QStringLiteral("802"));
        QCOMPARE(list.articleWidgets().size(), 2);
        list.show();
        vopa_test::saveGrab(&list, QStringLiteral("notice-list"));

        auto* card = qobject_cast<VopaArticleItem*>(list.articleWidgets().last());
        QVERIFY(card);
        QCOMPARE(card->notice().articlecode, QStringLiteral("801"));
        // fx.run drives the coroutine to its end, so the posted form can be read straight away.
        QVERIFY(fx.run(card->_setChatNotify(QStringLiteral("4001"), QStringLiteral("7001"), QStringLiteral("801"),
                                            QStringLiteral("N"))));
        const auto posted = fx.server.api().requestsTo("/setchatarticle");
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].formValue("method"), QStringLiteral("modify"));
        QCOMPARE(posted[0].formValue("articlecode"), QStringLiteral("801"));
        // The form carries the user who makes the change, not the notice's maker 2003.
        QCOMPARE(posted[0].formValue("usercode"), QStringLiteral("2001"));
        QCOMPARE(posted[0].formValue("state"), QStringLiteral("N"));
        // Collects the announcements afresh on each call, as signals may arrive at any time; vsc
        // records without a task are left out.
        const auto notes = [&] {
            QList<Json> out;
            for (const vts::SignalRecord& rec : fx.received("vsc"))
                if (rec.json.contains("task"))
                    out << rec.json;
            return out;
        };
        QVERIFY(vopa_test::waitUntil([&] { return notes().size() == 1; }));
        QCOMPARE(str(notes().first()["task"], "taskcode"), QStringLiteral("notice_disable"));
        // The card took the state and time of the server's record before the list reloaded.
        QVERIFY(vopa_test::waitUntil([&] { return list.reloadCount() == 2; }));
        QCOMPARE(notices->last().articlecode, QStringLiteral("801"));
        QCOMPARE(notices->last().state(), QStringLiteral("N"));
        // The expected time is read from the server's row, so the comparison shows that the client
        // took over the server's time and not one of its own.
        QString stored;
        for (const Json& a : fx.server.store().table("articles"))
            if (str(a, "articlecode") == QLatin1String("801"))
                stored = str(a, "modifydate");
        QCOMPARE(str(notices->last().contents, "modifydate"), stored);
        QVERIFY(list.articleWidgets().size() == 2);
        // The card is fetched again because a reload may have replaced the widgets.
        card = qobject_cast<VopaArticleItem*>(list.articleWidgets().last());
        QVERIFY(!card->isActive());

        // The detail view: Markdown with the HTML as text; its change reaches the server, no signal.
        VopaNoticeEntry entry = notices->last();
        // The null argument is the chat data; without it the change made below is posted but not
        // announced.
        VopaArticleView view(Articletype::notification, entry, entry.description, entry.owner, nullptr,
                             QStringLiteral("자세히 보기"));
        view.resize(480, 800);
        QVERIFY(view.showsMarkdown());
        QVERIFY(view.findChild<QTextEdit*>(QStringLiteral("articleViewBody"))->toPlainText().contains(QStringLiteral("<b>x</b>")));
        view.show();
        vopa_test::saveGrab(&view, QStringLiteral("notice-detail-markdown"));
        QVERIFY(fx.run(view._setChatNotify(QStringLiteral("4001"), QStringLiteral("7001"), QStringLiteral("801"),
                                           QStringLiteral("Y"))));
        QCOMPARE(fx.server.api().requestsTo("/setchatarticle").size(), 2);
        // The absence of a signal cannot be awaited by a condition, so a fixed time is given in
        // which an unwanted one could arrive. The count stays at the one sent by the card.
        QTest::qWait(150);
        QCOMPARE(notes().size(), 1);

        // Deleting another member's notice is refused: nothing is announced.
        QVERIFY(!fx.run(card->_setChatNotify(QStringLiteral("4001"), QStringLiteral("7001"), QStringLiteral("801"),
                                             QStringLiteral("D"))));
        // Notice 801 belongs to 2003 and the current user is 2001, hence the refusal. The wait
        // again leaves time for a signal that must not come.
        QTest::qWait(100);
        QCOMPARE(notes().size(), 1);

        // A plain message's detail view: only copy and share, no mark.
        VopaNoticeEntry plain;
        plain.contents = {{"time", "2026-12-10 01:00:00"}};
        VopaArticleView messageView(Articletype::message, plain, QStringLiteral("긴 글입니다."), entry.owner, chat);
        QVERIFY(!messageView.showsMarkdown());
        QVERIFY(!messageView.findChild<QLabel*>(QStringLiteral("articleActiveMark")));
        // Copy and share, the same two as in the "message" row of menu_data().
        QCOMPARE(messageView.menuEntries().size(), 2);
        // The plain text is set in the application's Korean font, as the bubble showed it.
        const QFont bodyFont = messageView.findChild<QTextEdit*>(QStringLiteral("articleViewBody"))->document()->defaultFont();
        // QFontInfo tells the family really in use, where QFont tells only the one asked for. On
        // failure the message names the family found.
        QVERIFY2(vopaFontFamilies().contains(QFontInfo(bodyFont).family()), qPrintable(QFontInfo(bodyFont).family()));
        messageView.resize(480, 600);
        messageView.show();
        vopa_test::saveGrab(&messageView, QStringLiteral("notice-detail-plain"));

        fx.run(fx.service->disconnect(QStringLiteral("test")));
        // api_chatDrive was given a plain pointer to the fixture's service, which would dangle
        // once fx is destroyed at the end of this function.
        api_chatDrive::setSignalService(nullptr);
        c().resetToInitialState();
    }

    // Links open only as web addresses.
    void linkRefusal_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://school.example/a" << true;
        // An address without a scheme counts as a web address and is opened with one starting with
        // "http".
        QTest::newRow("bare host") << "school.example/a" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "intent://x#Intent;end" << false;
    }
    void linkRefusal() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        auto fake = std::make_unique<VopaFakeUrlOpener>();
        // A plain pointer to the opener handed over in the next line, so it may be read only while
        // that opener is installed.
        VopaFakeUrlOpener* seen = fake.get();
        VopaUrlOpener::install(std::move(fake));
        // The link action is what a tap on the text runs when there is a link, so the click goes
        // through vopaOpenWebLink; for a refused address the opener is not called at all.
        VopaNoticeArticleItem b(QStringLiteral("링크"), QStringLiteral("1001"), QString(), false, address, {},
                                [address] { vopaOpenWebLink(address); }, {}, {}, QStringLiteral("4001"), nullptr);
        click(label(&b, "noticeText"));
        QCOMPARE(seen->opened.size(), opened ? 1 : 0);
        if (opened)
            QVERIFY(seen->opened.first().scheme().startsWith(QLatin1String("http")));
        VopaUrlOpener::install(nullptr);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output is included after it;
// without that its meta-object would be missing when linking.
VOPA_TEST_MAIN(TestVopaArticleInterface)
#include "tst_view_vopa_article_interface.moc"
