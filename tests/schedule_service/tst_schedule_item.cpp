/*
 * Exercises the schedule card on two levels: pure functions that turn a schedule into a look, a
 * list of sheet entries, map links or a message payload, and real widgets driven by clicks, long
 * presses and a settable clock. The schedule() helper builds events relative to one fixed noon,
 * and its codes match the user, group and room that init() puts into the shared interface state.
 * Fakes for the clock, phone, dialogs and files are installed once for the run and record what the
 * card asks of them. Since init() runs before every test function and data row, a test may freely
 * alter rooms, users or recorded calls. Sheets are reached through the static
 * VopaScheduleItem::lastSheet, which the tests wait on to see a sheet open and go away.
 */
#include "support/schedule_test_fakes.h"
#include "support/vopa_test.h"

#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_phone_facilities.h"
#include "platform/vopa_private_temp.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_simple_dialog.h"
#include "platform/vopa_timing.h"
#include "schedule_service/widgets/commonWidget_for_VopaSchedule_pill.h"
#include "schedule_service/widgets/vopaScheduleItem.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <ctime>

// Declared before the data tables use it, or an optimised build instantiates the type id first.
Q_DECLARE_METATYPE(VopaSchedulePtr)

namespace {

// The lambda runs during static initialisation, before main() and before kNow below, because
// objects in one source file are initialised in order of definition. Local times are therefore
// Seoul times whatever zone the machine uses.
const bool kSeoul = [] {
    qputenv("TZ", "Asia/Seoul");
    tzset();
    return true;
}();

// A local time at noon leaves room on both sides: offsets of an hour or two, as in schedule(-60,
// 60), stay on the same calendar day.
const QDateTime kNow(QDate(2026, 12, 15), QTime(12, 0));

// Both offsets count minutes from kNow, and an empty endMinutes leaves the schedule without an
// end. For example, schedule(-kDay - 60, -kDay) runs from 11:00 to 12:00 on 14 December. With
// saved false the id stays unset, which the look tests treat as a state of its own.
VopaSchedulePtr schedule(qint64 startMinutes, std::optional<qint64> endMinutes, bool saved = true) {
    auto s = std::make_shared<VopaSchedule>();
    if (saved)
        s->id = 7700;
    s->title = QStringLiteral("학부모 상담");
    // User 2700, group 1700 and room 3700 are the ones init() sets up, so by default the schedule
    // belongs to the current user and its room can be found. Changing a code here without changing
    // init() breaks the header, payload and edit button tests.
    s->userCode = QStringLiteral("2700");
    s->parentType = QStringLiteral("CHAT");
    s->parentCode = 5700;
    s->groupCode = QStringLiteral("1700");
    s->originCode = 3700;
    s->location = QStringLiteral("본관 2층 상담실");
    s->description = QStringLiteral("성적표 지참");
    s->start = VopaScheduleTime::of(kNow.addSecs(startMinutes * 60));
    if (endMinutes)
        s->end = VopaScheduleTime::of(kNow.addSecs(*endMinutes * 60));
    return s;
}

// In minutes, 1440, to fit the offsets that schedule() takes.
constexpr qint64 kDay = 24 * 60;

} // namespace

class TestScheduleItem : public QObject {
    Q_OBJECT
    VopaFakeClock* clock = nullptr;
    // The fakes are members because they are installed by address: they have to outlive every test
    // and are uninstalled in cleanupTestCase().
    VopaFakePhoneFacilities platform;
    VopaFakeSimpleDialogHost dialogs;
    RecordingFileHost files;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;

    // Performs the named gesture on the middle of the card and returns the sheet it opened, or
    // null if none appeared. Any name other than the two click gestures is played as a long press.
    VopaScheduleActionSheet* openSheetBy(VopaScheduleItem& card, const QString& gesture) {
        // Cleared first so that a sheet left from an earlier gesture can't be taken for the result
        // of this one.
        VopaScheduleItem::lastSheet.clear();
        const QPoint mid = card.rect().center();
        if (gesture == QLatin1String("double click")) {
            QTest::mouseDClick(&card, Qt::LeftButton, {}, mid);
        } else if (gesture == QLatin1String("right click")) {
            // The context menu event is delivered straight to the card, carrying both the local
            // and the global position, rather than being derived from a simulated right button
            // press.
            QContextMenuEvent event(QContextMenuEvent::Mouse, mid, card.mapToGlobal(mid));
            QApplication::sendEvent(&card, &event);
        } else {
            // The button stays down until the sheet shows up or 1500 ms pass, and is released in
            // both cases. A timeout isn't reported here; it reaches the caller as a null result.
            QTest::mousePress(&card, Qt::LeftButton, {}, mid);
            vopa_test::waitUntil([] { return !VopaScheduleItem::lastSheet.isNull(); }, 1500);
            QTest::mouseRelease(&card, Qt::LeftButton, {}, mid);
        }
        return VopaScheduleItem::lastSheet.data();
    }

    // Clicks the button whose text equals the entry exactly; the sheet must not be null. QFAIL
    // returns from this helper only, so the calling test carries on after the failure is recorded.
    static void choose(VopaScheduleActionSheet* sheet, const QString& entry) {
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (b->text() == entry) {
                // Returns straight after the click, because the click's handler may close the
                // sheet and the collected button pointers shouldn't be used after that.
                b->click();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no entry ") + entry));
    }

private slots:
    void initTestCase() {
        QVERIFY(kSeoul);
        // No server runs here: a room request that a presence note starts fails within a second.
        VopaTiming::setOverride(QStringLiteral("http.replyHeaders"), 1000);
        // The raw pointer has to be taken before the move, which empties fake. Ownership passes to
        // VopaClock, so clock is only borrowed, for moving the time during tests.
        auto fake = std::make_unique<VopaFakeClock>(kNow);
        clock = fake.get();
        VopaClock::install(std::move(fake));
        installVopaCentralServices();
        installVopaKitServices();
        VopaPhoneFacilities::install(&platform);
        VopaSimpleDialogHost::install(&dialogs);
        VopaFileHost::install(&files);
        // This is a copy, so the new host takes effect only through setInstance().
        // mapChoiceByWhatOpens() expects this same host in the web map link.
        VopaSettings s = VopaSettings::instance();
        s.mapWebHost = QStringLiteral("maps.example.com");
        VopaSettings::setInstance(s);
        DEBUGFLAG = false;
    }
    void cleanupTestCase() {
        // A presence note the window's activation started may still be asking for the rooms.
        QTest::qWait(2500);
        // The fakes are removed only after the wait above, which is longer than the 1000 ms reply
        // limit set in initTestCase(), so a late request still finds them in place.
        VopaPhoneFacilities::install(nullptr);
        VopaSimpleDialogHost::install(nullptr);
        VopaFileHost::install(nullptr);
        VopaClock::install(nullptr);
    }
    // Qt Test calls this before each test function and again for each data row. Everything is
    // filled in after the reset, with a newly made user and room, so changes made by one test
    // don't reach the next.
    void init() {
        clock->set(kNow);
        c.resetToInitialState();
        User me = User::placeholder();
        me.userCode = QStringLiteral("2700");
        me.groupCode = QStringLiteral("1700");
        // The current user is a separate copy of the account user, so a test can change the group
        // of one without touching the other.
        c.currentUser = std::make_shared<User>(me);
        c.accountUser = me;
        GroupMain group;
        group.groupCode = QStringLiteral("1700");
        group.groupName = QStringLiteral("누리초등학교");
        c.userGroups = {group};
        auto room = std::make_shared<RoomMain>();
        room->roomCode = QStringLiteral("3700");
        room->groupCode = QStringLiteral("1700");
        room->displayRoomName = QStringLiteral("5학년 1반");
        room->memberCodes = {QStringLiteral("2700"), QStringLiteral("2701")};
        // Room 3700 is the originCode of the schedules from schedule(), which is how headers and
        // message payloads find their room.
        c.publicChatData = {std::make_shared<VopaChatData>(QStringLiteral("1700"), std::nullopt, room)};
        platform.openableSchemes.clear();
        platform.launched.clear();
        platform.sharedTexts.clear();
        dialogs.shown.clear();
        // An empty answer stands for a dialog closed without a choice; a test that needs a choice
        // sets an index.
        dialogs.answer.reset();
        files.opened.clear();
    }

    // Rows cover past, current, coming and long-running schedules. String literals streamed into
    // QString columns are stored as QString, so fill and border can be written plainly as colour
    // and alpha percentage.
    void look_data() {
        QTest::addColumn<VopaSchedulePtr>("s");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<QString>("fill"); // name and alpha in percent
        QTest::addColumn<QString>("border");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<double>("opacity");
        QTest::newRow("past") << schedule(-kDay - 60, -kDay) << false << "#ff4081 5" << "#d3d3d3 35" << 1 << false << 0.5;
        QTest::newRow("today active, highlighted") << schedule(-60, 60) << true << "#2196f3 15" << "#2196f3 100" << 2
                                                   << true << 1.0;
        QTest::newRow("today active") << schedule(-60, 60) << false << "#2196f3 15" << "#d3d3d3 35" << 2 << true << 1.0;
        QTest::newRow("one day away") << schedule(kDay, std::nullopt) << false << "#536dfe 25" << "#d3d3d3 35" << 1
                                      << false << 1.0;
        QTest::newRow("ten days away") << schedule(10 * kDay, std::nullopt) << false << "#536dfe 5" << "#d3d3d3 35" << 1
                                       << false << 1.0;
        // Highlighting is requested but the border stays grey and thin: of the saved schedules
        // here, only the one active today shows it.
        QTest::newRow("twenty days away") << schedule(20 * kDay, std::nullopt) << true << "#536dfe 5" << "#d3d3d3 35"
                                          << 1 << false << 1.0;
        // For a schedule that spans several days the fill follows the time left: two days before
        // the end gives 25 percent, four days in the next row gives 13.
        QTest::newRow("running, ends in two days") << schedule(-2 * kDay, 2 * kDay) << false << "#e040fb 25"
                                                   << "#d3d3d3 35" << 1 << false << 1.0;
        // A missing id turns the border red, and does so even with highlighting on. The row after
        // it shows that a past schedule without an id is still faded.
        QTest::newRow("running, ends in four days, no id") << schedule(-3 * kDay, 4 * kDay, false) << true
                                                           << "#e040fb 13" << "#f44336 100" << 1 << false << 1.0;
        QTest::newRow("no id, past") << schedule(-kDay - 60, -kDay, false) << false << "#ff4081 5" << "#f44336 100" << 1
                                     << false << 0.5;
    }
    void look() {
        QFETCH(VopaSchedulePtr, s);
        QFETCH(bool, highlight);
        QFETCH(QString, fill);
        QFETCH(QString, border);
        QFETCH(int, width);
        QFETCH(bool, shadow);
        QFETCH(double, opacity);
        // Computed straight from the schedule without building a widget, with the fake clock at
        // kNow deciding what counts as past or today.
        const VopaScheduleCardLook l = _VopaScheduleItemState::look(*s, highlight);
        // Rounding absorbs the limited precision of a stored alpha: 38 of 255 is 14.9 percent and
        // reads as 15, so the table can hold whole numbers.
        auto named = [](const QColor& col) {
            return col.name() + QLatin1Char(' ') + QString::number(qRound(col.alphaF() * 100));
        };
        QCOMPARE(named(l.fill), fill);
        QCOMPARE(named(l.border), border);
        QCOMPARE(l.borderWidth, width);
        QCOMPARE(l.shadow, shadow);
        QCOMPARE(l.opacity, opacity);
        // Strike-through has no column of its own because it must go together with fading: a row
        // with opacity 0.5 expects it, a row with 1.0 doesn't.
        QCOMPARE(l.struckThrough, opacity < 1.0);
    }

    // Two independent conditions give four rows. Without a parent message the register, share and
    // message entries all go; without a place the copy and map entries go. With neither, the list
    // is empty.
    void sheetEntries_data() {
        QTest::addColumn<bool>("message");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("everything") << true << "강당"
                                    << QStringList{"일정 등록하기", "장소 복사하기", "지도에서 보기", "내용 공유하기",
                                                   "메시지 보기"};
        QTest::newRow("no place") << true << "" << QStringList{"일정 등록하기", "내용 공유하기", "메시지 보기"};
        QTest::newRow("no message") << false << "강당" << QStringList{"장소 복사하기", "지도에서 보기"};
        QTest::newRow("neither") << false << "" << QStringList{};
    }
    void sheetEntries() {
        QFETCH(bool, message);
        QFETCH(QString, location);
        QFETCH(QStringList, entries);
        const VopaSchedulePtr s = schedule(kDay, std::nullopt);
        if (!message)
            s->parentCode.reset();
        // An empty string is assigned instead of clearing the optional, so the rows without a
        // place check that a blank location counts as none.
        s->location = location;
        QCOMPARE(_VopaScheduleItemState::sheetEntries(*s), entries);
    }

    // The same room gives a header of group and room, of the room alone, or none, depending on the
    // kind of screen. A room of group 0 gets no header even in the room list, where another room
    // would.
    void headerByKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("roomGroup");
        QTest::addColumn<QString>("header");
        QTest::newRow("group list") << int(VopaAppBarType::grouplist_home) << "1700" << "누리초등학교 | 5학년 1반";
        QTest::newRow("room list") << int(VopaAppBarType::chatList) << "1700" << "5학년 1반";
        QTest::newRow("chat room") << int(VopaAppBarType::chat_room) << "1700" << "";
        QTest::newRow("room of group 0") << int(VopaAppBarType::chatList) << "0" << "";
    }
    void headerByKind() {
        QFETCH(int, kind);
        QFETCH(QString, roomGroup);
        QFETCH(QString, header);
        const VopaSchedulePtr s = schedule(kDay, std::nullopt);
        // The group code is held by the chat entry, its room and the schedule, so all three are
        // changed to keep the data consistent.
        if (roomGroup == QLatin1String("0")) {
            c.publicChatData.first()->groupCode = QStringLiteral("0");
            c.publicChatData.first()->roomInfo->groupCode = QStringLiteral("0");
            s->groupCode = QStringLiteral("0");
        }
        VopaScheduleItem card(nullptr, s, VopaAppBarType(kind), {}, false, false, false, false);
        QLabel* h = card.findChild<QLabel*>(QStringLiteral("scheduleHeader"));
        // A card without a header label counts as having an empty header, which is what the rows
        // with an empty string expect.
        QCOMPARE(h ? h->text() : QString(), header);
    }

    void mapChoiceByWhatOpens() {
        const VopaSchedulePtr s = schedule(kDay, std::nullopt);
        // The characters &, ? and # would split or cut off a link if they were left unencoded. An
        // empty fragment and a last query item that decodes to the whole place show that they
        // survived.
        s->location = QStringLiteral("A&B?C#D 강당");
        const auto links = _VopaScheduleItemState::mapLinks(*s->location);
        QStringList labels;
        for (const auto& l : links) {
            labels << l.first;
            const QUrlQuery q(l.second);
            QVERIFY(l.second.fragment().isEmpty());
            QCOMPARE(q.queryItems(QUrl::FullyDecoded).last().second, *s->location);
        }
        // The order matters beyond display, since the checks below pick links by index: 0 is the
        // first app and 3 the web map.
        QCOMPARE(labels, (QStringList{"T맵", "카카오맵", "네이버 지도", "구글지도"}));
        QCOMPARE(links.at(0).second.toString(QUrl::RemoveQuery), QStringLiteral("tmap://search"));
        QCOMPARE(links.at(3).second.toString(QUrl::RemoveQuery), QStringLiteral("https://maps.example.com/maps/search/"));
        QCOMPARE(QUrlQuery(links.at(3).second).queryItemValue(QStringLiteral("api")), QStringLiteral("1"));

        VopaScheduleItem card(nullptr, s, VopaAppBarType::chat_room, {}, false, false, false, false);
        // Only two of the four links can be opened, so the dialog offers two options. Answer 1
        // counts from zero within that shortened list and means 구글지도; in the full list the same
        // index would be 카카오맵.
        platform.openableSchemes = {QStringLiteral("kakaomap"), QStringLiteral("https")};
        dialogs.answer = 1;
        QTest::mouseClick(card.findChild<QPushButton*>(QStringLiteral("scheduleLocation")), Qt::LeftButton);
        // The launch follows the dialog's answer asynchronously, so the test waits for it before
        // looking at what was recorded.
        QVERIFY(vopa_test::waitUntil([&] { return !platform.launched.isEmpty(); }));
        QCOMPARE(dialogs.shown.first().title, QStringLiteral("지도앱 선택"));
        QCOMPARE(dialogs.shown.first().options, (QStringList{"카카오맵", "구글지도"}));
        QCOMPARE(platform.launched.first().host(), QStringLiteral("maps.example.com"));
        // Nothing opens: the title alone.
        platform.openableSchemes.clear();
        dialogs.answer.reset();
        // waitFor() runs an event loop until the coroutine ends, so the dialog has been recorded
        // by the time of the next check.
        QCoro::waitFor(card.showCalendarAppSelector());
        QVERIFY(dialogs.shown.last().options.isEmpty());
    }

    // The payload is compared as text, so the order of its keys is part of what is checked.
    // roomCode comes from originCode 3700 and msgCode from parentCode 5700.
    void messagePayloadInOrder() {
        const VopaSchedulePtr s = schedule(kDay, std::nullopt);
        QCOMPARE(_VopaScheduleItemState::messagePayload(*s).value_or(QString()),
                 QStringLiteral(R"({"click_action":"","groupCode":"1700","roomCode":"3700","msgType":"instant",)"
                                R"("msgCode":"5700","pageRoute":"","analytics_label":""})"));
        // With a private room and a current user in group 0, the payload takes the code of the
        // user's first group, 1799, although the schedule itself still says 1700.
        c.publicChatData.first()->roomInfo->privateType = QStringLiteral("1");
        c.currentUser->groupCode = QStringLiteral("0");
        c.userGroups.first().groupCode = QStringLiteral("1799");
        QVERIFY(_VopaScheduleItemState::messagePayload(*s)->contains(QStringLiteral(R"("groupCode":"1799")")));
        // No room has the code 3799, so there is no payload at all rather than one with a blank
        // room.
        s->originCode = 3799;
        QVERIFY(!_VopaScheduleItemState::messagePayload(*s));
    }

    void gesturesOpenTheSheet_data() {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("double click") << "double click";
        QTest::newRow("right click") << "right click";
        QTest::newRow("long press") << "long press";
    }
    void gesturesOpenTheSheet() {
        QFETCH(QString, gesture);
        QWidget window;
        window.resize(390, 700);
        // The card is a child of the window, which deletes it when the window leaves scope.
        auto* card = new VopaScheduleItem(&window, schedule(kDay, std::nullopt), VopaAppBarType::chat_room, {}, false,
                                          false, false, false, &window);
        card->setGeometry(0, 0, 390, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VopaScheduleActionSheet* sheet = openSheetBy(*card, gesture);
        QVERIFY(sheet);
        QStringList shown;
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            shown << b->text();
        // The sheet adds a cancel button after the five entries that sheetEntries() gives for a
        // schedule with both a message and a place.
        QCOMPARE(shown, (QStringList{"일정 등록하기", "장소 복사하기", "지도에서 보기", "내용 공유하기", "메시지 보기", "취소"}));
        if (gesture == QLatin1String("double click")) {
            QTest::qWait(250);
            vopa_test::saveGrab(sheet, QStringLiteral("action_sheet"));
        }
        // Rejecting only starts the closing. The check after it keeps the event loop running until
        // lastSheet is null, so no sheet is left when the window is destroyed.
        sheet->reject();
        QTRY_VERIFY(VopaScheduleItem::lastSheet.isNull());
    }

    void sheetActions() {
        QWidget window;
        window.resize(390, 700);
        // Starts at noon on 16 December and ends 12 hours later, at midnight: 1.5 * kDay is 2160
        // minutes after kNow.
        const VopaSchedulePtr s = schedule(kDay, 1.5 * kDay);
        auto* card = new VopaScheduleItem(&window, s, VopaAppBarType::chat_room, {}, false, false, false, false, &window);
        card->setGeometry(0, 0, 390, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        choose(openSheetBy(*card, QStringLiteral("double click")), QStringLiteral("장소 복사하기"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("본관 2층 상담실"));
        // The snack message is looked up under the window, not the card, because it appears over
        // the whole window.
        QLabel* snack = window.findChild<QLabel*>(QStringLiteral("vopaSnackMessage"));
        QVERIFY(snack);
        QCOMPARE(snack->text(), QStringLiteral("본관 2층 상담실 장소를 복사했습니다."));

        choose(openSheetBy(*card, QStringLiteral("double click")), QStringLiteral("내용 공유하기"));
        QCOMPARE(platform.sharedTexts, QStringList{s->toShareMessage()});

        choose(openSheetBy(*card, QStringLiteral("double click")), QStringLiteral("일정 등록하기"));
        // The calendar file is opened asynchronously, so its path is read only after the fake has
        // recorded one.
        QVERIFY(vopa_test::waitUntil([&] { return !files.opened.isEmpty(); }));
        QCOMPARE(files.opened.first(), vopa_private_temp::filePath(QStringLiteral("schedule_event.ics")));
        QFile ics(files.opened.first());
        QVERIFY(ics.open(QIODevice::ReadOnly));
        // The trailing CRLF is part of the check, since iCalendar lines must end that way.
        QVERIFY(ics.readAll().contains("SUMMARY:학부모 상담\r\n"));

        // Over the schedule's own room: that room scrolls to the message and the list closes.
        FakeOpenRoom room;
        // Same code as the schedule's originCode, which makes this the room the message belongs
        // to.
        room.code = QStringLiteral("3700");
        // The key is given the address of a local object, so it is detached again before the room
        // goes out of scope.
        c.chatInterfaceKey.attach(&room, &room);
        choose(openSheetBy(*card, QStringLiteral("double click")), QStringLiteral("메시지 보기"));
        QCOMPARE(room.scrolledTo, QStringList{QStringLiteral("5700")});
        c.chatInterfaceKey.detach();
        QTRY_VERIFY(VopaScheduleItem::lastSheet.isNull());
    }

    void tickerAndBounce() {
        // Sets the time to 12:00:59.9 before the cards are built, so a first tick timed to the
        // next full minute is only 100 ms away and fits the 2000 ms wait below. A tick after a
        // whole minute would miss it.
        clock->set(kNow.addMSecs(59 * 1000 + 900));
        VopaScheduleItem today(nullptr, schedule(60, 120), VopaAppBarType::chat_room, {}, true, false, false, false);
        VopaScheduleItem past(nullptr, schedule(-kDay - 60, -kDay), VopaAppBarType::chat_room, {}, false, false, false,
                              true);
        QVERIFY(today.tickerRunning());
        QVERIFY(!past.tickerRunning());
        today.resize(390, 140);
        today.show();
        QCOMPARE(today.bounceAnimation()->duration(), 600);
        QCOMPARE(today.bounceAnimation()->easingCurve().type(), QEasingCurve::OutBounce);
        QVERIFY(vopa_test::waitUntil([&] { return today.bounceAnimation()->state() == QAbstractAnimation::Running; }));
        // The bounce starts at 35 percent of the card's height, so the resize to 140 above gives
        // 49.
        QCOMPARE(today.bounceAnimation()->startValue().toDouble(), 140 * 0.35);
        QVERIFY(today.cachedTag().isEmpty());
        // The fake clock doesn't follow the real one, so it is moved past the minute by hand to
        // 12:01:01. The tag is empty until the tick fills it, and must then equal one built fresh
        // from the schedule.
        clock->set(kNow.addSecs(61));
        QVERIFY(vopa_test::waitUntil([&] { return !today.cachedTag().isEmpty(); }, 2000));
        QCOMPARE(today.cachedTag(), buildScheduleTag(*today.schedule())->text);
        // The card is built again on screen: its new tag shows in the corner.
        auto* pill = today.findChild<VopaScheduleTagPill*>();
        QVERIFY(pill && pill->isVisible());
        QCOMPARE(pill->text(), today.cachedTag());
        // The ticker has to keep going after its first tick, or the tag would stay at the text of
        // that minute.
        QVERIFY(today.tickerRunning());
    }

    // A selected card shows its mark in place of the edit button and the tag, even when it is the
    // user's own. A card of user 2701 has no edit button because the current user is 2700; an
    // unselected card of one's own has both button and tag.
    void selectedAndForeignCards() {
        VopaScheduleItem selected(nullptr, schedule(kDay, std::nullopt), VopaAppBarType::chat_room, {}, false, false,
                                  true, false);
        QVERIFY(selected.findChild<QLabel*>(QStringLiteral("scheduleSelectedMark")));
        QVERIFY(!selected.findChild<QWidget*>(QStringLiteral("scheduleEdit")));
        QVERIFY(!selected.findChild<VopaScheduleTagPill*>());
        const VopaSchedulePtr other = schedule(kDay, std::nullopt);
        other->userCode = QStringLiteral("2701");
        VopaScheduleItem foreign(nullptr, other, VopaAppBarType::chat_room, {}, false, false, false, false);
        QVERIFY(!foreign.findChild<QWidget*>(QStringLiteral("scheduleEdit")));
        VopaScheduleItem mine(nullptr, schedule(kDay, std::nullopt), VopaAppBarType::chat_room, {}, false, false, false,
                              false);
        QVERIFY(mine.findChild<QWidget*>(QStringLiteral("scheduleEdit")));
        QVERIFY(mine.findChild<VopaScheduleTagPill*>());
    }

    // Cards in each state, at a phone's and a narrow window's width.
    void renderings() {
        // The row name becomes the card's object name; highlight is passed as the second of the
        // four flags.
        struct Row {
            const char* name;
            VopaSchedulePtr s;
            VopaAppBarType kind;
            bool highlight;
        };
        // Here the location is cleared altogether, unlike the blank string used in sheetEntries().
        const VopaSchedulePtr noEnd = schedule(kDay, std::nullopt);
        noEnd->location.reset();
        const QList<Row> rows{
            {"past", schedule(-kDay - 60, -kDay), VopaAppBarType::chat_room, false},
            {"today_highlighted", schedule(-60, 60), VopaAppBarType::chat_room, true},
            {"one_day", schedule(kDay, std::nullopt), VopaAppBarType::chatList, false},
            {"ten_days", schedule(10 * kDay, 10 * kDay + 90), VopaAppBarType::grouplist_home, false},
            {"no_id", schedule(2 * kDay, std::nullopt, false), VopaAppBarType::chat_room, false},
            {"no_end_no_place", noEnd, VopaAppBarType::chat_room, false},
        };
        // Saves one image per width, cards_390 and cards_640, for looking at; nothing is compared.
        // The schedules are shared by both rounds, while the cards are built anew and deleted with
        // their sheet.
        for (int width : {390, 640}) {
            QWidget sheet;
            sheet.setStyleSheet(QStringLiteral("background:white;"));
            auto* column = new QVBoxLayout(&sheet);
            for (const Row& r : rows) {
                auto* card = new VopaScheduleItem(&sheet, r.s, r.kind, {}, false, r.highlight, false, false, &sheet);
                card->setObjectName(QString::fromLatin1(r.name));
                column->addWidget(card);
            }
            // The height is taken once all cards are in the layout, so the column fits them; the
            // events are then processed so that layout and painting are up to date before the
            // grab.
            sheet.resize(width, sheet.sizeHint().height());
            sheet.show();
            QCoreApplication::processEvents();
            vopa_test::saveGrab(&sheet, QStringLiteral("cards_%1").arg(width));
        }
    }
};

// The moc include below has to stay after the class, because the code generated for a Q_OBJECT
// class defined in a .cpp file needs the full definition.
VOPA_TEST_MAIN(TestScheduleItem)
#include "tst_schedule_item.moc"
