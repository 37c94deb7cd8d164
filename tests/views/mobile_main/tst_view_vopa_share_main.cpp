/*
 * Drives the share screen and its friend and room pickers as a user would and compares rows,
 * reports, chosen targets and server requests with expected tables. Before each test a fresh
 * loopback server is started and its stored groups, users, rooms and messages are copied into the
 * shared provider, so the widgets read the state a signed-in teacher would have. Picker tests
 * record both callbacks into one event list, while screen tests read the choice from the screen
 * itself or from the awaited answer. Check marks live in a model outside the pickers, so selection
 * and marks are checked separately. The last test runs two shares end to end and counts what the
 * server received.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_send_files.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_tls.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/mobile_main/view_vopa_pickUser.h"
#include "views/mobile_main/view_vopa_share_main.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// Gives the default order of the provider's group list and is also the filter in signIn: users and
// rooms of other groups in the store are not loaded.
const QStringList kGroups = {QStringLiteral("1811"), QStringLiteral("1812")};

// Keys join group and user, as in "1811_4310", so one person in two schools gives two different
// keys. The input order is kept, which makes the comparisons check order too.
QStringList keysOf(const UserList& users) {
    QStringList out;
    for (const UserPtr& u : users)
        out << vopaShareFriendKey(*u);
    return out;
}

// Gives bare room codes without the group, in list order, so a comparison also fails when the
// right rooms come in the wrong order.
QStringList codesOf(const QList<VopaChatDataPtr>& rooms) {
    QStringList out;
    for (const VopaChatDataPtr& c : rooms)
        out << c->getRoomInfo()->roomCode;
    return out;
}

// Drops the group, so "4311" reads the same for either school. A test that cares which record was
// taken has to look at groupCode as well.
QStringList userCodesOf(const UserList& users) {
    QStringList out;
    for (const UserPtr& u : users)
        out << u->userCode;
    return out;
}

// Searches the whole log gathered so far. A test that needs a line to be absent, or to come from
// one particular step, clears debug_reports first.
bool logHas(const QString& part) {
    for (const QString& line : std::as_const(debug_reports))
        if (line.contains(part))
            return true;
    return false;
}

} // namespace

// The share target screen and its two pickers over the two schools of one teacher, against the
// loopback server.
class TestVopaShareMain : public QObject {
    Q_OBJECT

    std::unique_ptr<SignalFixture> fx;
    // Both recorders append here, so the list shows how selection reports and count reports
    // interleave. Selections are JSON text and counts are "C:n".
    QStringList events;

    // The provider is one instance for the whole run, so what a test leaves in it would reach the
    // next one. signIn and cleanup both reset it for that reason.
    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }
    // Fetched without naming a picker. The tests read the marks of friend rows and room rows from
    // this same model.
    VopaListCardModel* model() { return vopaCheckModelOf(nullptr); }

    // Signs in `usercode` of `groupcode` as the start-up load leaves it: the two schools with their
    // members and support accounts, the user's rooms with their messages.
    void signIn(const QString& usercode, const QString& groupcode = QStringLiteral("1811"),
                QStringList groupOrder = kGroups) {
        // A test may call signIn again after init has done so; emptying the collections here keeps
        // the second sign-in from adding the same users and rooms twice.
        c().resetToInitialState();
        c().userPool.clear();
        c().userGroups.clear();
        c().personalChatData.clear();
        c().publicChatData.clear();
        // The outer loop runs over the requested order and not over the table, so userGroups
        // follows groupOrder however the store lists the groups.
        for (const QString& code : groupOrder)
            for (const Json& g : fx->server.store().table("groups"))
                if (g.value("groupcode", std::string()) == code.toStdString())
                    c().userGroups.append(*GroupMain::fromJson(g));
        // The pool has to be filled before the groups are, because the member lists below are
        // picked out of it.
        for (const Json& u : fx->server.store().table("users"))
            if (kGroups.contains(QString::fromStdString(u.value("groupcode", std::string()))))
                c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        // Iterates by reference because the members are stored into the group itself. The support
        // account joins the pool before the inner scan, so it also becomes a member of its own
        // group.
        for (GroupMain& g : c().userGroups) {
            c().userPool.append(std::make_shared<User>(VOPA_INTERFACE_PROVIDER::supportAccount(g.groupCode)));
            for (const UserPtr& u : std::as_const(c().userPool))
                if (u->groupCode == g.groupCode) {
                    // Pool and member list share the same User object, so the search table set
                    // here is seen through either of them.
                    u->searching_table = c().genSearchingTable(g, *u);
                    g.groupMembers.append(u);
                }
        }
        // Comes after the member loop because currentGroup is assigned from the list entry, which
        // must already hold its members. The same user code exists in both schools, so the lookup
        // needs the group as well.
        c().currentUser = c().PickUserFromPool(groupcode, usercode);
        for (const GroupMain& g : std::as_const(c().userGroups))
            if (g.groupCode == groupcode)
                c().currentGroup = g;
        c().isLoginState = true;
        c().isInitialLoading = false;
        for (const Json& row : fx->server.store().table("rooms")) {
            auto room = std::make_shared<RoomMain>(*RoomMain::fromJson(row));
            // User "1", the support account, gets the rooms of both schools whether or not it is
            // listed in them; anyone else gets only rooms whose memberCodes name them.
            if (!kGroups.contains(room->groupCode) || (usercode != QLatin1String("1") && !room->memberCodes.contains(usercode)))
                continue;
            // A room without stored messages still gets its chat data, with an empty list. The
            // room order tests rely on such rooms being present.
            ChatMessageList messages;
            for (const Json& m : fx->server.store().table("messages"))
                if (m.value("roomcode", std::string()) == room->roomCode.toStdString())
                    messages.append(std::make_shared<ChatMessage>(*ChatMessage::fromJson(m)));
            auto chat = std::make_shared<VopaChatData>(room->groupCode, messages, room, room->roomType);
            // Only room type "1" goes to the public collection; any other type is filed as
            // personal.
            if (room->roomType == QLatin1String("1"))
                c().addChatDataInPublic(chat, false);
            else
                c().addChatDataInPersonal(chat, false);
        }
    }
    // An unknown code yields a default message instead of a failure, so a mistyped code shows up
    // only in later checks.
    ChatMessage messageOf(const QString& code) {
        for (const Json& m : fx->server.store().table("messages"))
            if (m.value("code", std::string()) == code.toStdString())
                return *ChatMessage::fromJson(m);
        return {};
    }
    // Notes the number and answers the picker with true for zero or less: 0 is logged as "C:0" and
    // returns true, 1 as "C:1" and returns false.
    VopaShareCountCallback countRecorder() {
        return [this](int n) {
            events << QStringLiteral("C:%1").arg(n);
            return n <= 0;
        };
    }
    // Writes the map compactly, without spaces, and the ordered JSON type keeps the insertion
    // order. The expected strings in the tests must have exactly that form.
    VopaShareSelectionCallback selectionRecorder() {
        return [this](const Json& map) { events << QString::fromStdString(map.dump()); };
    }
    // Starts the picker and lays out its rows directly, so a test can read them at once without
    // waiting on the event loop. The caller owns the picker, and its opening reports are already
    // in the event list on return.
    template <class P> std::unique_ptr<P> started(std::unique_ptr<P> p, QSize size = {480, 800}) {
        p->resize(size);
        p->show();
        p->startNow();
        p->rows()->layoutRows();
        return p;
    }
    // Reading has_value beside std::move(m) is fine: the move is only a cast here, and the
    // optional is emptied later, when the view is constructed. Only the friend picker is started;
    // a test that uses the room tab starts that one itself.
    std::unique_ptr<VopaReceiveSharingIntentView> screen(std::optional<ChatMessage> m, QSize size = {480, 800}) {
        auto s = std::make_unique<VopaReceiveSharingIntentView>(m.has_value(), std::move(m));
        s->resize(size);
        s->show();
        s->friendPicker()->startNow();
        s->friendPicker()->rows()->layoutRows();
        return s;
    }
    // Dereferences the lookup directly, so the group and user must be in the pool.
    QString name(const QString& group, const QString& user) {
        return getUserNameFromInfomation(*c().PickUserFromPool(group, user));
    }
    // Returns the records received so far. They arrive asynchronously, so callers poll the size
    // with waitUntil instead of comparing it once.
    QList<Json> vcm() {
        QList<Json> out;
        for (const vts::SignalRecord& r : fx->received("vcm"))
            out << r.json;
        return out;
    }

private slots:
    // Runs once before the tests. The expected labels and titles are Korean, so the cached locale
    // is fixed instead of being taken from the machine.
    void initTestCase() {
        installVopaCentralServices();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    }
    // The order matters: signIn reads the fixture's store, so the server has to be up first. A
    // failed QVERIFY leaves init at once and nothing is loaded. The events are cleared last so the
    // test starts with an empty record.
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        VopaTls::install(vts::TestServer::caFile());
        signIn(QStringLiteral("4310"));
        events.clear();
    }
    // Pending events are handled while the fixture still exists; only then is the shared state
    // reset and the server taken down.
    void cleanup() {
        QCoreApplication::processEvents();
        c().resetToInitialState();
        fx.reset();
    }

    // ---- candidates

    // People of both schools, own record first, in collection order: each school's room members,
    // then its members; the support account sees the pool once per group.
    void friendCandidates_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<bool>("onlyCurrent");
        QTest::addColumn<QStringList>("expected");
        // The viewer's own record counts only for the signed-in school: 1812_4310 exists, as the
        // support account's rows show, but is not offered here. 4311 is another person and appears
        // under both schools.
        QTest::newRow("two schools") << "4310" << false
                                     << QStringList{"1811_4310", "1811_4311", "1811_4312", "1811_4313", "1811_4314",
                                                    "1812_4311", "1812_4315", "1812_4316"};
        QTest::newRow("current school only") << "4310" << true
                                             << QStringList{"1811_4310", "1811_4311", "1811_4312", "1811_4313",
                                                            "1811_4314"};
        // Here the same person's two records stand next to each other instead of school by school,
        // and each key occurs once. The support account of the other school, 1812_1, is not
        // offered.
        QTest::newRow("support account") << "1" << false
                                         << QStringList{"1811_1", "1811_4310", "1812_4310", "1811_4311", "1812_4311",
                                                        "1811_4312", "1811_4313", "1811_4314", "1812_4315",
                                                        "1812_4316"};
        QTest::newRow("support account, current school") << "1" << true
                                                         << QStringList{"1811_1", "1811_4310", "1811_4311", "1811_4312",
                                                                        "1811_4313", "1811_4314"};
    }
    void friendCandidates() {
        QFETCH(QString, viewer);
        QFETCH(bool, onlyCurrent);
        QFETCH(QStringList, expected);
        // Replaces the sign-in of 4310 made by init. The plain function and the built picker are
        // then held to the same list, so rows cannot get lost or reordered between the two.
        signIn(viewer);
        QCOMPARE(keysOf(vopaShareFriendCandidates(onlyCurrent)), expected);
        auto picker = started(std::make_unique<VopaShareToFriendView>(onlyCurrent, countRecorder(), selectionRecorder()));
        QCOMPARE(picker->shownKeys(), expected);
        QCOMPARE(picker->rows()->count(), int(expected.size()));
    }
    void nobodySignedIn() {
        // The pool and groups stay filled from init, so the empty result comes from the
        // placeholder user and not from missing data.
        c().currentUser = std::make_shared<User>(VOPA_INTERFACE_PROVIDER::placeholderUser());
        QVERIFY(vopaShareFriendCandidates(false).isEmpty());
    }

    // Own row "(본인) ", school names with a line break, the guardian caption for staff, and never
    // the red text for a general user without relations.
    void friendRows_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("orange");
        QTest::newRow("own") << "1811" << "4310" << "(본인) 김공유 국어" << "" << false;
        QTest::newRow("staff, first school") << "1811" << "4311" << "이담임 수학" << "솔빛초등학교\n" << false;
        QTest::newRow("same person, second school") << "1812" << "4311" << "이담임 수학" << "솔빛중학교\n" << false;
        // A leading @ marks a description that starts with a user's name. The test puts in the
        // name, so the row does not depend on how names are composed.
        QTest::newRow("guardian") << "1811" << "4313" << "박보호 - 보호자" << "@4312 의 보호자" << true;
        QTest::newRow("general without relations") << "1811" << "4314" << "최일반" << "솔빛초등학교\n" << true;
    }
    void friendRows() {
        QFETCH(QString, group);
        QFETCH(QString, user);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(bool, orange);
        // For "@4312 의 보호자", mid(1, 4) gives "4312", which is looked up in school 1811, and mid(5)
        // gives the rest, " 의 보호자". User codes in such rows must therefore have four characters.
        if (description.startsWith(QLatin1Char('@')))
            description = name(QStringLiteral("1811"), description.mid(1, 4)) + description.mid(5);
        // The texts depend on who is looking: the viewer is 4310 from init, which is why only that
        // row gets the "(본인) " prefix and an empty description.
        const VopaShareRowTexts t = vopaShareFriendRowTexts(*c().currentUser, *c().PickUserFromPool(group, user));
        QCOMPARE(t.title, title);
        QCOMPARE(t.description, description);
        QCOMPARE(t.titleColor, orange ? QColor::fromRgba(0xFFFF8A00) : QColor(Qt::black));
    }

    // The rooms of both schools, support conversation out only when it is the source; rows newest
    // message first, rooms without messages last; the collection keeps groups in code order.
    void roomCandidates_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("onlyCurrent");
        QTest::addColumn<QStringList>("groupOrder");
        QTest::addColumn<QStringList>("collected");
        QTest::addColumn<QStringList>("shown");
        // The collection order is by school: 4320, 4321 and 4324 belong to 1811, 4322 and 4323 to
        // 1812. In the shown order 4323 moves ahead of 4324, because sorting by newest message
        // ignores the school.
        const QStringList both{"4320", "4321", "4324", "4322", "4323"};
        const QStringList recent{"4320", "4321", "4323", "4324", "4322"};
        QTest::newRow("no source") << "" << false << kGroups << both << recent;
        // Reverses only the provider's group list. Both expected lists stay the same, so neither
        // result may depend on the order in which the schools were loaded.
        QTest::newRow("schools listed the other way") << "" << false << QStringList{"1812", "1811"} << both << recent;
        QTest::newRow("from a public room") << "4320" << false << kGroups << both << recent;
        QTest::newRow("from the support conversation")
            << "4324" << false << kGroups << QStringList{"4320", "4321", "4322", "4323"}
            << QStringList{"4320", "4321", "4323", "4322"};
        QTest::newRow("current school only") << "" << true << kGroups << QStringList{"4320", "4321", "4324"}
                                             << QStringList{"4320", "4321", "4324"};
    }
    void roomCandidates() {
        QFETCH(QString, source);
        QFETCH(bool, onlyCurrent);
        QFETCH(QStringList, groupOrder);
        QFETCH(QStringList, collected);
        QFETCH(QStringList, shown);
        // Signs in again to apply the requested group order. The function is checked for the
        // collected order and the picker for the sorted one, since the sorting shows only in the
        // picker.
        signIn(QStringLiteral("4310"), QStringLiteral("1811"), groupOrder);
        QCOMPARE(codesOf(vopaShareRoomCandidates(source, onlyCurrent)), collected);
        auto picker = started(std::make_unique<VopaShareToRoomView>(source, onlyCurrent, countRecorder(), selectionRecorder()));
        QCOMPARE(codesOf(picker->searchedChatData()), shown);
        QCOMPARE(picker->shownKeys().first(), QStringLiteral("1811_4320"));
    }
    void safeParse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("number") << "12" << 12;
        QTest::newRow("empty") << "" << 9999;
        // The text begins with a digit, yet the result is the fallback 9999 and not 3: the whole
        // text has to be a number.
        QTest::newRow("words") << "3학년 2반 알림방" << 9999;
    }
    void safeParse() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(vopaShareSafeParse(text), value);
    }

    // Public rooms by their name, the override name of a personal room, the member-based title of a
    // one-to-one room; the count from three member codes; public rows on 5 % black.
    void roomRows_data() {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("alpha");
        // Five per cent of 255 is 12.75, which rounds to an alpha of 13; personal rooms have 0.
        // The count is set off from the name by two spaces.
        QTest::newRow("public, five members") << "4320" << "3학년 2반 알림방  (5명)" << "솔빛초등학교" << 13;
        QTest::newRow("one-to-one") << "4321" << "이담임 수학" << "솔빛초등학교" << 0;
        QTest::newRow("public, second school") << "4322" << "솔빛중 교무실  (3명)" << "솔빛중학교" << 13;
        QTest::newRow("personal, override name") << "4323" << "진로 동아리  (3명)" << "솔빛중학교" << 0;
    }
    void roomRows() {
        QFETCH(QString, room);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(int, alpha);
        const VopaShareRowTexts t = vopaShareRoomRowTexts(*c().getChatDataByRoomCode(room));
        QCOMPARE(t.title, title);
        QCOMPARE(t.description, description);
        QCOMPARE(t.baseColor.alpha(), alpha);
    }

    void roomSearch_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // This word is in none of the room titles, yet it finds the public rooms 4320 and 4322, so
        // the search covers more than the visible title.
        QTest::newRow("우리의: public rooms") << "우리의" << QStringList{"4320", "4322"};
        QTest::newRow("a member's name") << "정교사" << QStringList{"4323", "4322"};
        QTest::newRow("override name") << "동아리" << QStringList{"4323"};
        // Matches the first consonants of consecutive syllables: 알림방 gives ㅇ, ㄹ, ㅂ, which is part
        // of the title of room 4320.
        QTest::newRow("initials of the title") << "ㅇㄹㅂ" << QStringList{"4320"};
        // Both words must match. The first alone finds 4320 and 4322, the second 4323 and 4322, so
        // only 4322 remains.
        QTest::newRow("two words") << "우리의 정교사" << QStringList{"4322"};
        QTest::newRow("nothing") << "없는방" << QStringList{};
    }
    void roomSearch() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        auto picker = started(std::make_unique<VopaShareToRoomView>(QString(), false, countRecorder(), selectionRecorder()));
        // The result is read right after setText, so the filter has to run within the text change
        // and not after a delay.
        picker->searchField()->setText(text);
        QCOMPARE(codesOf(picker->searchedChatData()), expected);
        QCOMPARE(picker->rows()->count(), int(expected.size()));
    }

    // ---- reports

    // The whole selection after every change, the count after every toggle; "전체" reads "해제"
    // after checking every shown row; a reset reports an empty selection and 0.
    void friendReports() {
        auto picker = started(std::make_unique<VopaShareToFriendView>(true, countRecorder(), selectionRecorder()));
        // Opening: an empty selection and 0, then the reset of the shown rows.
        QCOMPARE(events.mid(0, 2), QStringList({R"({"usercodes":[]})", "C:0"}));
        // Only the first two reports and the last are fixed here; what the reset of the single
        // rows sends in between is left open.
        QCOMPARE(events.last(), QStringLiteral("C:0"));
        events.clear();
        // Each toggle reports the selection first and the count second. Codes stand in the order
        // they were checked, so 4312 comes before 4310 although its row is lower, and unchecking
        // 4312 leaves 4310 alone.
        picker->rowToggle(QStringLiteral("1811_4312"));
        picker->rowToggle(QStringLiteral("1811_4310"));
        picker->rowToggle(QStringLiteral("1811_4312"));
        QCOMPARE(events, QStringList({R"({"usercodes":["1811_4312"]})", "C:1",
                                      R"({"usercodes":["1811_4312","1811_4310"]})", "C:2",
                                      R"({"usercodes":["1811_4310"]})", "C:1"}));
        QVERIFY(model()->getCheckState(QStringLiteral("1811_4310")));
        QVERIFY(!model()->getCheckState(QStringLiteral("1811_4312")));

        // Leaves two rows visible while 4310 stays checked but hidden. The next steps depend on
        // this mix of shown and hidden rows.
        picker->searchField()->setText(QStringLiteral("박"));
        QCOMPARE(picker->shownKeys(), QStringList({"1811_4312", "1811_4313"}));
        events.clear();
        // Works on the shown rows only: 4312 and 4313 are added one by one to the hidden 4310,
        // then come the count 3 and the full selection once more.
        picker->toggleAll();
        QCOMPARE(picker->allButton()->text(), QStringLiteral("해제"));
        QCOMPARE(events, QStringList({R"({"usercodes":["1811_4310","1811_4312"]})",
                                      R"({"usercodes":["1811_4310","1811_4312","1811_4313"]})", "C:3",
                                      R"({"usercodes":["1811_4310","1811_4312","1811_4313"]})"}));
        QVERIFY(logHas(QStringLiteral("selectionCodes : ")));
        events.clear();
        // The second press unchecks the same two rows, so the selection shrinks from three to two
        // to one. 4310 was not shown and survives, hence "C:1".
        picker->toggleAll();
        QCOMPARE(picker->allButton()->text(), QStringLiteral("전체"));
        QCOMPARE(events, QStringList({R"({"usercodes":["1811_4310","1811_4313"]})", R"({"usercodes":["1811_4310"]})",
                                      "C:1", R"({"usercodes":["1811_4310"]})"}));
        // The row hidden by the search keeps its mark through a reset.
        events.clear();
        // The selection is emptied and counted first; the two further empty maps match the two
        // shown rows, and a last count follows. Afterwards the picker has no selected codes,
        // although the model still marks the hidden row.
        picker->reset_selection();
        QCOMPARE(events, QStringList({R"({"usercodes":[]})", "C:0", R"({"usercodes":[]})", R"({"usercodes":[]})",
                                      "C:0"}));
        QVERIFY(model()->getCheckState(QStringLiteral("1811_4310")));
        QVERIFY(picker->selectedCodes().isEmpty());
    }
    // The room picker counts only at the start of a reset and writes no selection line on "전체".
    void roomReports() {
        signIn(QStringLiteral("4310"));
        // School 1811 has three rooms here, so after the first empty map and "C:0" one empty map
        // follows per row, with no closing count as in the friend picker.
        auto picker = started(std::make_unique<VopaShareToRoomView>(QString(), true, countRecorder(), selectionRecorder()));
        QCOMPARE(events, QStringList({R"({"chatdriver":[]})", "C:0", R"({"chatdriver":[]})", R"({"chatdriver":[]})",
                                      R"({"chatdriver":[]})"}));
        events.clear();
        // The log is emptied because the check below is for a line that must be missing, and
        // earlier steps could have written it.
        debug_reports.clear();
        picker->toggleAll();
        // The selection grows by one room per report, then a single count of 3 and the complete
        // selection follow.
        QCOMPARE(events, QStringList({R"({"chatdriver":["1811_4320"]})", R"({"chatdriver":["1811_4320","1811_4321"]})",
                                      R"({"chatdriver":["1811_4320","1811_4321","1811_4324"]})", "C:3",
                                      R"({"chatdriver":["1811_4320","1811_4321","1811_4324"]})"}));
        QVERIFY(!logHas(QStringLiteral("selectionCodes : ")));
        QCOMPARE(picker->allButton()->text(), QStringLiteral("해제"));
    }

    // ---- the screen

    void onlyCurrentGroup_data() {
        QTest::addColumn<bool>("withMessage");
        QTest::addColumn<bool>("boxcode");
        QTest::addColumn<bool>("expected");
        QTest::newRow("no message") << false << false << false;
        QTest::newRow("plain message") << true << false << false;
        QTest::newRow("box message, empty code") << true << true << true;
    }
    void onlyCurrentGroup() {
        QFETCH(bool, withMessage);
        QFETCH(bool, boxcode);
        QFETCH(bool, expected);
        std::optional<ChatMessage> m;
        if (withMessage) {
            m = messageOf(QStringLiteral("5611"));
            // Assigning boxcode is the only difference between the second and third row: message
            // 5611 as stored gives both schools, the same message with boxcode set gives the
            // current school alone.
            if (boxcode)
                m->boxcode = QString();
        }
        auto s = screen(m);
        QCOMPARE(s->isOnlyCurrentGroup(), expected);
        // Five people belong to the current school and eight to both together, the same totals as
        // in the candidate lists for viewer 4310.
        QCOMPARE(s->friendPicker()->wholeKeys().size(), expected ? 5 : 8);
        QVERIFY(logHas(QStringLiteral("isOnlyCurrentGroup: ") + (expected ? "true" : "false") + ","));
        // The desktop never offers the other applications.
        QVERIFY(!s->externalShareBar());
    }

    // Three friends checked, then the rooms tab: nothing checked in either tab, count 0, complete
    // disabled; the same person under two schools is chosen once.
    void tabSwitchResets() {
        auto s = screen(messageOf(QStringLiteral("5611")));
        QVERIFY(s->isCompleteDisabled());
        QVERIFY(s->bar()->options().disable_complete);
        QVERIFY(s->bar()->options().visible_complete);
        QCOMPARE(s->bar()->title(), QStringLiteral("공유하기"));
        VopaShareToFriendView* friends = s->friendPicker();
        // Two of the three keys name the same person, 4311. The count and the bar label stay at 3,
        // because they count rows, while chosenUsers holds two people; the first checked key wins,
        // so 4311 comes from school 1811.
        for (const char* key : {"1811_4311", "1812_4311", "1812_4316"})
            friends->rowToggle(QString::fromLatin1(key));
        QCOMPARE(s->checkedCount(), 3);
        QVERIFY(!s->isCompleteDisabled());
        QCOMPARE(s->bar()->options().label_number, 3);
        QVERIFY(!s->bar()->options().disable_complete);
        QCOMPARE(userCodesOf(s->chosenUsers()), QStringList({"4311", "4316"}));
        QCOMPARE(s->chosenUsers().first()->groupCode, QStringLiteral("1811"));
        QVERIFY(!vopa_test::saveGrab(s.get(), QStringLiteral("share_friends_checked_480.png")).isEmpty());

        // The switch has to clear three places together: the count, the chosen users and the marks
        // in the shared model. A mark left behind would show as checked when the user returns to
        // the tab.
        s->tabController()->setIndex(1);
        QCOMPARE(s->checkedCount(), 0);
        QVERIFY(s->isCompleteDisabled());
        QVERIFY(s->chosenUsers().isEmpty());
        for (const char* key : {"1811_4311", "1812_4311", "1812_4316"})
            QVERIFY(!model()->getCheckState(QString::fromLatin1(key)));
        // The room picker has not been started up to this point, so its rows are built now, before
        // one can be toggled.
        s->roomPicker()->startNow();
        s->roomPicker()->rows()->layoutRows();
        QVERIFY(!vopa_test::saveGrab(s.get(), QStringLiteral("share_rooms_480.png")).isEmpty());
        s->roomPicker()->rowToggle(QStringLiteral("1811_4320"));
        QCOMPARE(codesOf(s->chosenRooms()), QStringList({"4320"}));
        QVERIFY(!s->isCompleteDisabled());
        // Switching back clears in the other direction too, and the friends checked earlier must
        // not come back.
        s->tabController()->setIndex(0);
        QVERIFY(s->chosenRooms().isEmpty());
        QVERIFY(!model()->getCheckState(QStringLiteral("1811_4320")));
        QVERIFY(friends->selectedCodes().isEmpty());
    }

    // Bad keys, gone rooms and users the pool no longer holds are left out with a log line.
    void selectionKeys_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("expected");
        // Traced through: 9998 is not in the pool; "4312", "1811_" and "_4313" lack a part; the
        // second 4311 is a repeat. "1811_x_4313" is accepted as 4313, so the first and last parts
        // count and a middle one is ignored.
        QTest::newRow("users") << "usercodes"
                               << QStringList{"1811_4312", "1811_9998", "4312", "1811_", "_4313", "1812_4311", "1811_4311",
                                              "1811_x_4313"}
                               << QStringList{"4312", "4311", "4313"};
        // 4399 is no known room, "4320" and "_4320" have no group part, and the second 4321 is a
        // repeat. That leaves 4321 and 4322 in key order.
        QTest::newRow("rooms") << "chatdriver"
                               << QStringList{"1811_4399", "1811_4321", "4320", "_4320", "1812_4322", "1811_4321"}
                               << QStringList{"4321", "4322"};
    }
    void selectionKeys() {
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, expected);
        auto s = screen(std::nullopt);
        Json list = Json::array();
        for (const QString& k : keys)
            list.push_back(k.toStdString());
        debug_reports.clear();
        // Feeds the map straight to the handler, since the malformed keys could not be produced by
        // checking rows. The inner pair becomes an object with the list under its name.
        s->onCompleteEvent(Json{{name.toStdString(), list}});
        QCOMPARE(name == QLatin1String("usercodes") ? userCodesOf(s->chosenUsers()) : codesOf(s->chosenRooms()), expected);
        QVERIFY(logHas(QStringLiteral("left out")));
        // A map without either key changes nothing.
        s->onCompleteEvent(Json{{"other", Json::array()}});
        QCOMPARE(name == QLatin1String("usercodes") ? userCodesOf(s->chosenUsers()) : codesOf(s->chosenRooms()), expected);
    }

    // Complete, close and the phone's external choice each give a map; the back gesture none.
    void closingMaps_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("complete") << "complete";
        QTest::newRow("close") << "close";
        QTest::newRow("external") << "external";
        QTest::newRow("back") << "back";
    }
    void closingMaps() {
        QFETCH(QString, way);
        VopaNavigator nav;
        nav.resize(480, 800);
        // A page below the share screen gives the navigator something to return to; the depth of 1
        // checked later means just this page is left.
        nav.push(new QWidget);
        navigatorKey = &nav;
        nav.show();
        VopaShareScreen host;
        std::optional<api_chatDrive::VopaShareChoice> answer;
        bool done = false;
        // The lambda is kept in a named variable because the coroutine reaches its captures
        // through the lambda object, which must live until the task ends.
        auto run = [&]() -> QCoro::Task<void> {
            answer = co_await host.pushShareScreen(true, messageOf(QStringLiteral("5611")));
            done = true;
        };
        // The task runs at once up to its first suspension, so the share screen is already the top
        // page when the next line asks for it.
        QCoro::Task<void> task = run();
        auto* s = qobject_cast<VopaReceiveSharingIntentView*>(nav.topPage());
        QVERIFY(s);
        // One friend is checked whichever way the screen is closed, so the later check proves that
        // close and external discard the selection instead of having none to return.
        s->friendPicker()->startNow();
        s->friendPicker()->rowToggle(QStringLiteral("1811_4312"));
        QVERIFY(vopa_test::saveGrab(&nav, QStringLiteral("share_one_checked_480.png")).size() > 0);
        if (way == QLatin1String("complete"))
            s->onTapCompleteEvent();
        else if (way == QLatin1String("close"))
            s->onCloseEvent();
        else if (way == QLatin1String("external"))
            s->onExternalShare();
        else
            QTest::keyClick(s->friendPicker()->searchField(), Qt::Key_Escape);
        // Closing resumes the waiting coroutine, which sets done. The navigator is a local
        // variable, so the global pointer is cleared right after the task has finished.
        QVERIFY(vopa_test::waitUntil([&] { return done; }, 3000));
        QCoro::waitFor(std::move(task));
        navigatorKey = nullptr;
        QCOMPARE(nav.depth(), 1);
        if (way == QLatin1String("back")) {
            QVERIFY(!answer);
            return;
        }
        QVERIFY(answer);
        // The three ways that answer are told apart by content: only external sets exturn, only
        // complete carries users, and close carries neither.
        QCOMPARE(answer->exturn.has_value(), way == QLatin1String("external"));
        QCOMPARE(userCodesOf(answer->users), way == QLatin1String("complete") ? QStringList{"4312"} : QStringList{});
        QVERIFY(answer->chatdrivers.isEmpty());
        if (way == QLatin1String("complete"))
            QVERIFY(logHas(QStringLiteral("공유하기!  onTapCompleteEvent")));
        // Closing leaves no mark of a candidate.
        QVERIFY(!model()->getCheckState(QStringLiteral("1811_4312")));
    }

    // Nothing checked: complete does nothing.
    void completeDisabledDoesNothing() {
        auto s = screen(messageOf(QStringLiteral("5611")), {1280, 960});
        // The call goes straight to the handler, past the disabled button, so the handler itself
        // has to refuse an empty selection and leave the screen open.
        s->onTapCompleteEvent();
        QVERIFY(!s->isClosed());
        QVERIFY(!vopa_test::saveGrab(s.get(), QStringLiteral("share_friends_1280.png")).isEmpty());
        s->friendPicker()->toggleAll();
        QCOMPARE(s->checkedCount(), 8);
        QVERIFY(!vopa_test::saveGrab(s.get(), QStringLiteral("share_friends_all_1280.png")).isEmpty());
        s->tabController()->setIndex(1);
        s->roomPicker()->startNow();
        s->roomPicker()->rows()->layoutRows();
        s->roomPicker()->toggleAll();
        QVERIFY(!vopa_test::saveGrab(s.get(), QStringLiteral("share_rooms_all_1280.png")).isEmpty());
    }

    // ---- against the server

    // A message shared to two people (one with a one-to-one room, one without), then into one room:
    // one new room, three recorded messages and three chat records.
    void shareThroughTheScreen() {
        // The share code reaches the server through this global pointer into the fixture. It is
        // set back to null at the end, before cleanup destroys the fixture.
        api_chatDrive::setSignalService(fx->service.get());
        VopaTiming::setOverride(QStringLiteral("share.nextTarget"), 1);
        VopaNavigator nav;
        nav.resize(480, 800);
        nav.push(new QWidget);
        navigatorKey = &nav;
        nav.show();
        // shareTofriend opens its screen through the installed host, so this must come before the
        // first share; the host is removed again at the end.
        installVopaShareScreen();
        const ChatMessage message = messageOf(QStringLiteral("5611"));

        // Plays one complete share: starts the call, finds the opened screen, checks the keys,
        // completes and waits until the sending has ended. A QVERIFY that fails in here leaves
        // only this lambda, not the test.
        const auto share = [&](int tab, QStringList keys) {
            bool done = false;
            auto run = [&]() -> QCoro::Task<void> {
                co_await api_chatDrive::shareTofriend(nullptr, *c().currentUser, std::nullopt, message);
                done = true;
            };
            QCoro::Task<void> task = run();
            auto* s = qobject_cast<VopaReceiveSharingIntentView*>(nav.topPage());
            QVERIFY(s);
            // The tab is chosen before any row, because a tab change throws the selection away.
            s->tabController()->setIndex(tab);
            // The two pickers have different types, so both branches are cast to their common base
            // to give the conditional expression one type.
            VopaSharePickerBase* picker = tab == 0 ? static_cast<VopaSharePickerBase*>(s->friendPicker())
                                                   : static_cast<VopaSharePickerBase*>(s->roomPicker());
            picker->startNow();
            for (const QString& k : keys)
                picker->rowToggle(k);
            s->onTapCompleteEvent();
            QVERIFY(vopa_test::waitUntil([&] { return done; }));
            QCoro::waitFor(std::move(task));
        };
        // The viewer already shares room 4321 with 4311, so that message goes there. 4316 has no
        // such room, which gives the one room request, made for that person's school 1812.
        share(0, {QStringLiteral("1811_4311"), QStringLiteral("1812_4316")});
        QCOMPARE(fx->server.api().requestsTo(QStringLiteral("/makechatroom")).size(), 1);
        QCOMPARE(fx->server.api().requestsTo(QStringLiteral("/makechatroom")).first().formValue("groupcode"),
                 QStringLiteral("1812"));
        // Waits for both chat records before the next share, so the third one counted later can
        // only come from the second call.
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 2; }));
        share(1, {QStringLiteral("1812_4322")});

        // The server keeps the requests of both shares: entries 0 and 1 come from the two people,
        // entry 2 from the room.
        const auto posts = fx->server.api().requestsTo(QStringLiteral("/setchatonly"));
        QCOMPARE(posts.size(), 3);
        QCOMPARE(posts[0].formValue("roomcode"), QStringLiteral("4321"));
        // The code of the new room is given out by the server and not known beforehand, so the
        // test only requires that it is no longer the placeholder "0".
        QVERIFY(posts[1].formValue("roomcode") != QLatin1String("0"));
        QCOMPARE(posts[2].formValue("roomcode"), QStringLiteral("4322"));
        for (const auto& p : posts)
            QCOMPARE(p.formValue("message"), message.message);
        // Still one request in total: sharing into an existing room must not create another.
        QCOMPARE(fx->server.api().requestsTo(QStringLiteral("/makechatroom")).size(), 1);
        QVERIFY(vopa_test::waitUntil([&] { return vcm().size() == 3; }));
        // These globals point at the local navigator, the installed host and the fixture's
        // service, so they are cleared before those objects go away.
        navigatorKey = nullptr;
        api_chatDrive::VopaShareScreenHost::install(nullptr);
        api_chatDrive::setSignalService(nullptr);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included here, after the class definition.
VOPA_TEST_MAIN(TestVopaShareMain)
#include "tst_view_vopa_share_main.moc"
