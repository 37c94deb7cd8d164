/*
 * Tests the settings screen and the group editor against a loopback server that each test starts
 * anew. A test signs a user in by filling the shared interface state from the server's tables,
 * pushes a page on the navigator, acts on it and then compares four places: the page's state, the
 * shared state, the server's tables and the requests or signals the server recorded. Pickers for
 * users and images are replaced by coroutines that answer at once. Sign-in and connection have to
 * come before a page is opened, and pages have to be gone before the server fixture is, because
 * they hold a pointer to its service.
 */
#include "support/signal_fixture.h"
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_tls.h"
#include "views/SocialLogin/vopa_account_alert.h"
#include "views/manage_group/group_edit_view.h"
#include "views/mobile_main/view_vopa_setting_account.h"
#include "views/mobile_main/view_vopa_setting_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using Json = nlohmann::ordered_json;

namespace {
// A missing key or a value that is not a string gives an empty string, so a comparison on it fails
// in the test instead of throwing.
QString str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
// Names come in the object's own order, which lets a test compare a request body with an exact
// list. A null value has no entries and gives an empty list.
QStringList keysOf(const Json& j) {
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}
// Three bands of colour across (or down) the picture: red, green inside the expected crop, blue.
QString bandedImage(QSize size, QRect crop, const QString& name) {
    QImage img(size, QImage::Format_RGB32);
    // Red goes on first and stays visible where neither of the other bands covers it, that is, to
    // the left of the crop or above it.
    img.fill(Qt::red);
    QPainter p(&img);
    p.fillRect(crop, Qt::green);
    // A crop narrower than the picture means bands side by side. For 4000 wide with a crop from
    // 1111 and 1778 wide, right() is 2888, so blue starts at 2889 and is 4000 - 2888 - 1 = 1111
    // wide. When the crop is the whole picture the other branch gets a height of 0 and paints
    // nothing.
    if (crop.width() < size.width())
        p.fillRect(QRect(crop.right() + 1, 0, size.width() - crop.right() - 1, size.height()), Qt::blue);
    else
        p.fillRect(QRect(0, crop.bottom() + 1, size.width(), size.height() - crop.bottom() - 1), Qt::blue);
    // The painter has to let go of the image before it is saved.
    p.end();
    const QString path = vopa_test::sandboxDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    img.save(path);
    return path;
}
// JPEG is lossy and shifts colours a little, so the test accepts a range around pure green.
bool greenish(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; }
} // namespace

// One server and one navigator per test, made in init and dropped in cleanup. The interface state
// is a singleton that outlives both, which is why signIn starts by resetting it.
class TestGroupEditView : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalFixture> fx;
    // Declared after the fixture, so that plain member destruction also takes the pages down
    // before the service they point to.
    std::unique_ptr<VopaNavigator> nav;
    // What the fake picker was asked and what it answers.
    QStringList pickerLeaveOut, pickerTypes;
    // A test fills this before it calls addRoleHolders; the picker set in initTestCase hands it
    // back unchanged.
    UserList pickerAnswer;

    VOPA_INTERFACE_PROVIDER& c() { return VOPA_INTERFACE_INSTANCE; }

    // Builds a new record from the server's table at each call, so a test may change it without
    // touching the server or the copy in the shared state. An unknown code gives null.
    std::shared_ptr<GroupMain> groupOf(const QString& code) {
        for (const Json& g : fx->server.store().table("groups"))
            if (str(g, "groupcode") == code)
                return std::make_shared<GroupMain>(*GroupMain::fromJson(g));
        return nullptr;
    }
    // Puts the shared state into the condition after a login, without going through one. It reads
    // the server's tables, so the fixture must exist, and changes made to those tables before the
    // call are picked up.
    void signIn(const QString& group, const QString& user, bool admin) {
        c().resetToInitialState();
        c().isLoginState = true;
        c().userPool.clear();
        for (const Json& u : fx->server.store().table("users"))
            c().userPool.append(std::make_shared<User>(*User::fromJson(u)));
        c().userGroups.clear();
        if (std::shared_ptr<GroupMain> g = groupOf(group)) {
            // The flag is set before the two copies below are made; setting it later on this
            // record would not reach them.
            g->isGroupAdmin = admin;
            c().userGroups.append(*g);
            c().currentGroup = *g;
        }
        c().currentUser = c().PickUserFromPool(group, user);
        // The pool may answer with nobody or with someone else. In both cases a placeholder
        // carrying the requested codes is used, so the test runs as the user it named.
        if (!c().currentUser || c().currentUser->userCode != user) {
            User u = VOPA_INTERFACE_PROVIDER::placeholderUser();
            u.userCode = user;
            u.groupCode = group;
            c().currentUser = std::make_shared<User>(u);
        }
        c().deviceUuid = QStringLiteral("dev-uuid-41");
        c().preferences = fx->prefs;
    }
    // Opens the editor on a fresh record and waits for its roles, since a save or a look at the
    // chips depends on them. A timeout is just logged, and the page is returned all the same.
    GroupEditPage* openEditor(const QString& code, QSize size = QSize(480, 800)) {
        auto* page = new GroupEditPage(GroupEditViewType::edit, groupOf(code), fx->service.get());
        // The spy must be listening before the page is pushed, or an early signal would be missed
        // and the wait would run out.
        QSignalSpy loaded(page, &GroupEditPage::rolesLoaded);
        nav->resize(size);
        nav->push(page);
        nav->show();
        if (!loaded.wait(5000))
            qWarning("roles not loaded");
        return page;
    }
    // Bodies of the update requests for one group, in the order they were recorded. Tests take an
    // entry with value(n), which gives a null body instead of crashing when no such request came.
    QList<Json> updates(const QString& code) {
        QList<Json> out;
        for (const vts::HttpRequest& r : fx->server.api().requestsTo(QStringLiteral("/api/group/update/") + code))
            out << r.json;
        return out;
    }
    // A running total since the server started. Tests note it before an action and compare the
    // difference afterwards.
    int groupTasks() {
        int n = 0;
        for (const vts::SignalRecord& r : fx->received("vts"))
            n += r.text.contains("UPDATE_GROUPINFO") ? 1 : 0;
        return n;
    }
    // The dialog may be a window of its own or a child of one, so both are tried for each
    // top-level widget. Hidden ones are passed over, which lets cleanup close several in turn.
    QDialog* alert() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<VopaAlertDialog*>(w);
            if (!d)
                d = w->findChild<VopaAlertDialog*>();
            if (d && d->isVisible())
                return d;
        }
        return nullptr;
    }
    // Waits for the dialog to appear, then presses the button with this exact text. It can be
    // called right after the action that leads to the question.
    void answerAlert(const QString& label) {
        QVERIFY(vopa_test::waitUntil([&] { return alert() != nullptr; }));
        for (QPushButton* b : alert()->findChildren<QPushButton*>())
            if (b->text() == label) {
                // The click may close the dialog and take its buttons with it, so the loop is left
                // at once.
                b->click();
                return;
            }
        QFAIL("no such action");
    }

private slots:
    void initTestCase() {
        installVopaCentralServices();
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        // Stays in place for all tests of the class. It notes what it was asked and finishes
        // without suspending, so no picker window opens and addRoleHolders goes straight on.
        GroupEditPage::setUserPicker([this](QPointer<QWidget>, QString, QStringList leaveOut,
                                            QStringList types) -> QCoro::Task<UserList> {
            pickerLeaveOut = leaveOut;
            pickerTypes = types;
            co_return pickerAnswer;
        });
    }
    // The order matters: the server has to run before its tables can be read by signIn, the test
    // certificate authority has to be installed before the connection is made, and the user has to
    // be signed in before connecting.
    void init() {
        fx = std::make_unique<SignalFixture>();
        QVERIFY(fx->start());
        VopaTls::install(vts::TestServer::caFile());
        nav = std::make_unique<VopaNavigator>();
        navigatorKey = nav.get();
        signIn(QStringLiteral("1920"), QStringLiteral("4700"), true);
        QVERIFY(fx->run(fx->service->connectToServer(QStringLiteral("test"))));
        // The client's side of the connection can be ready before the server has listed it.
        // Waiting for the server's count keeps signals sent early in a test from being lost to the
        // later checks.
        QVERIFY(vopa_test::waitUntil([&] { return fx->server.signal().clients().size() == 1; }));
    }
    void cleanup() {
        // Ending a dialog with -1 hides it, so the next call to alert() finds another one or none.
        // A coroutine that was waiting for an answer gets one that is no button.
        while (QDialog* d = alert())
            d->done(-1);
        // Gives coroutines woken by the closed dialogs time to finish while the navigator and the
        // server still exist.
        QTest::qWait(100);
        // Pages go before the fixture, because they were built with its service pointer.
        nav.reset();
        fx.reset();
        // An image picker is set by single tests with their own path captured, so it must not
        // carry over to the next one.
        GroupEditPage::setImagePicker({});
    }

    // ---- settings screen ----

    void settingEntries_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QStringList>("entries");
        // The group list is the one origin here that offers the legal pages; the administrator
        // gets the same list with the debug entry at its end.
        const QStringList legal{"Setting.account", "Setting.terms", "Setting.terms2", "Setting.opensource"};
        QTest::newRow("group list, member") << "group_list" << false << legal;
        QTest::newRow("group list, admin") << "group_list" << true << (legal + QStringList{"Setting.dev_debug"});
        // These four origins share one rule: the group entry and the debug entry are for
        // administrators, the account and user entries are for both.
        for (const char* o : {"chat_list", "box_message", "school_life", "announcement_collection_view"}) {
            QTest::addRow("%s, admin", o) << o << true
                                          << QStringList{"Setting.account", "Setting.group", "Setting.userinfo",
                                                         "Setting.dev_debug"};
            QTest::addRow("%s, member", o) << o << false << QStringList{"Setting.account", "Setting.userinfo"};
        }
        QTest::newRow("more page, member") << "shopping" << false << QStringList{};
        QTest::newRow("more page, admin") << "shopping" << true << QStringList{"Setting.dev_debug"};
    }
    void settingEntries() {
        QFETCH(QString, origin);
        QFETCH(bool, admin);
        QFETCH(QStringList, entries);
        // Two different users stand for the roles, and the flag on the group record follows the
        // same choice.
        signIn(QStringLiteral("1920"), admin ? QStringLiteral("4700") : QStringLiteral("4703"), admin);
        SettingScreen screen(origin, {fx->service.get(), true});
        QStringList shown;
        for (Setting e : screen.state().entries())
            shown << toString(e);
        // Compares order as well as content, since the rows are shown in this order.
        QCOMPARE(shown, entries);
        QCOMPARE(screen.state().titles().size(), entries.size());
        // The state and the widgets are counted separately, so an entry without a row, or a row
        // without an entry, is noticed.
        QCOMPARE(screen.findChildren<QLabel*>(QStringLiteral("settingTitle")).size(), entries.size());
        if (entries.contains(QStringLiteral("Setting.group")))
            QVERIFY(screen.state().titles().contains(QStringLiteral("그룹 정보")));
        if (entries.contains(QStringLiteral("Setting.dev_debug")))
            QCOMPARE(screen.state().titles().last(), QStringLiteral("디버그"));
    }

    // Follows one visit to the settings screen: the presence it announces, its look in two window
    // sizes, and the pages behind three of its entries.
    void settingPresenceAndPages() {
        auto* screen = new SettingScreen(QStringLiteral("chat_list"), {fx->service.get(), true});
        // Created before the push, because showing the screen may already send the presence.
        QSignalSpy sent(screen, &SettingScreen::presenceSent);
        nav->resize(1280, 960);
        nav->push(screen);
        nav->show();
        QVERIFY(sent.wait(5000));
        // The screen's signal tells that the record was sent, not that it arrived, so the server's
        // own log is awaited too.
        QVERIFY(vopa_test::waitUntil([&] {
            for (const vts::SignalRecord& r : fx->received("vsc"))
                if (str(r.json, "groupcode") == QLatin1String("setting_screen"))
                    return true;
            return false;
        }));
        Json presence;
        // Runs to the end, so the newest matching record is the one examined.
        for (const vts::SignalRecord& r : fx->received("vsc"))
            if (str(r.json, "groupcode") == QLatin1String("setting_screen"))
                presence = r.json;
        QCOMPARE(str(presence, "usercode"), QStringLiteral("4700"));
        QCOMPARE(str(presence, "state"), QStringLiteral("online"));
        QCOMPARE(str(presence, "uuid"), QStringLiteral("dev-uuid-41"));
        // The list must be present as an empty array; leaving the key out would not do.
        QVERIFY(presence["recievers"].is_array() && presence["recievers"].empty());
        for (const char* k : {"connectionCode", "buildnumber", "appinfo", "usercode", "username", "groupcode",
                              "roomcode", "msgcode", "recievers", "date", "description", "uuid", "state"})
            QVERIFY2(presence.contains(k), k);
        // The service keeps the same record as its client state, so the screen's name is to be
        // found there as well.
        QCOMPARE(str(fx->service->clientStateRecord(), "groupcode"), QStringLiteral("setting_screen"));

        vopa_test::saveGrab(nav.get(), QStringLiteral("setting_chat_list_admin_1280x960"));
        nav->resize(480, 800);
        QTest::qWait(30);
        vopa_test::saveGrab(nav.get(), QStringLiteral("setting_chat_list_admin_480x800"));

        // A tap on the account row opens the account page above, with a fade, and logs the title.
        debug_reports.clear();
        QWidget* row = screen->findChild<QWidget*>(QStringLiteral("settingRow_account"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(vopa_test::waitUntil([&] { return nav->depth() == 2; }));
        QVERIFY(qobject_cast<AccountSetup_Page*>(nav->topPage()));
        // The effect exists just while the fade runs. It is checked as soon as the page is on top,
        // and its removal is awaited two lines further on.
        QVERIFY(nav->topPage()->graphicsEffect());
        QCOMPARE(SignalFixture::countLog(QStringLiteral("Index : 계정 정보")), 1);
        QVERIFY(vopa_test::waitUntil([&] { return !nav->topPage()->graphicsEffect(); }));
        nav->pop();

        // The group entry opens the editor of the user's group; the user-information stand-in follows
        // the awaited refresh of the user.
        const int groupRow = int(screen->state().entries().indexOf(Setting::group));
        // Entries are opened by their index in the list, which is looked up by value because it
        // shifts with origin and role. Running the coroutine to its end means the page is already
        // on top at the next line.
        fx->run(screen->openEntry(groupRow));
        QVERIFY(qobject_cast<GroupEditPage*>(nav->topPage()));
        QCOMPARE(static_cast<GroupEditPage*>(nav->topPage())->group()->groupCode, QStringLiteral("1920"));
        nav->pop();
        fx->run(screen->openEntry(int(screen->state().entries().indexOf(Setting::userinfo))));
        QCOMPARE(nav->topPage()->objectName(), QStringLiteral("UserInformationSetting"));
    }

    // The entry is visible in both cases, but opening it has to end quietly when no matching group
    // is found.
    void settingGroupEntryNeedsAKnownGroup_data() {
        QTest::addColumn<QString>("groupcode");
        QTest::newRow("group code 0") << "0";
        QTest::newRow("group not among the user's groups") << "1921";
    }
    void settingGroupEntryNeedsAKnownGroup() {
        QFETCH(QString, groupcode);
        auto* screen = new SettingScreen(QStringLiteral("chat_list"), {fx->service.get(), true});
        nav->push(screen);
        const int groupRow = int(screen->state().entries().indexOf(Setting::group));
        QVERIFY(groupRow >= 0);
        // Changed after the screen was built, so the group row is still listed and it is the
        // opening that has to notice.
        c().currentUser->groupCode = groupcode;
        fx->run(screen->openEntry(groupRow));
        // A depth of 1 is the settings screen alone: no page was pushed over it.
        QCOMPARE(nav->depth(), 1);
    }

    // Saves pictures to be looked at and compares nothing. The origin, role and size go into the
    // file name, so no picture overwrites another.
    void settingPngsPerOrigin_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("admin");
        for (const char* o : {"group_list", "shopping", "chat_list"}) {
            QTest::addRow("%s admin", o) << o << true;
            QTest::addRow("%s member", o) << o << false;
        }
    }
    void settingPngsPerOrigin() {
        QFETCH(QString, origin);
        QFETCH(bool, admin);
        signIn(QStringLiteral("1920"), admin ? QStringLiteral("4700") : QStringLiteral("4703"), admin);
        auto* screen = new SettingScreen(origin, {fx->service.get(), true});
        nav->push(screen);
        nav->show();
        for (const QSize s : {QSize(1280, 960), QSize(480, 800)}) {
            nav->resize(s);
            // Lets the layout settle after the resize before the picture is taken.
            QTest::qWait(30);
            vopa_test::saveGrab(nav.get(), QStringLiteral("setting_%1_%2_%3x%4")
                                               .arg(origin, admin ? QStringLiteral("admin") : QStringLiteral("member"))
                                               .arg(s.width())
                                               .arg(s.height()));
        }
    }

    // ---- editor state ----

    void changeSet_data() {
        QTest::addColumn<QStringList>("steps"); // key=value, switch:name=0/1, image=path
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("name changed") << QStringList{"group_name=새 이름"} << QStringList{"group_name"};
        // The second name is the one the record was loaded with. Changes are measured against the
        // loaded values and not against the previous step, so going back leaves nothing to save.
        QTest::newRow("name changed back") << QStringList{"group_name=새 이름", "group_name=보파고등학교"} << QStringList{};
        QTest::newRow("type changed") << QStringList{"group_type=CORP"} << QStringList{"group_type"};
        // The video switch ends where it began and just voice remains different. The switches
        // travel together under one key, so the expected change is properties and not a switch
        // name.
        QTest::newRow("voice off, video on, video off")
            << QStringList{"switch:voice=0", "switch:video=1", "switch:video=0"} << QStringList{"properties"};
        QTest::newRow("voice off and on") << QStringList{"switch:voice=0", "switch:voice=1"} << QStringList{};
        QTest::newRow("show writer off") << QStringList{"switch:writer=0"} << QStringList{"properties"};
        QTest::newRow("picked image") << QStringList{"image=/tmp/a.png"} << QStringList{"group_image"};
        // LOADED stands for the picture the record already has; the loop in the test puts the real
        // value in.
        QTest::newRow("picked the loaded image") << QStringList{"image=LOADED"} << QStringList{};
        QTest::newRow("two fields") << QStringList{"group_desc=설명", "homepage=https://x.example"}
                                    << QStringList{"group_desc", "homepage"};
    }
    void changeSet() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, changes);
        // Works on the state object alone, with no page and no request, so it shows the rules for
        // changes without any widget in between.
        GroupEditState s(*groupOf(QStringLiteral("1920")));
        for (const QString& step : steps) {
            // Cuts at the first equals sign. The key is what stands before it, and the value below
            // is all the rest, so a value may contain that sign itself. For switch:voice=0 this
            // gives switch:voice and 0, and mid(7) then drops the prefix and leaves voice.
            const QString key = step.section(QLatin1Char('='), 0, 0);
            const QString value = step.section(QLatin1Char('='), 1);
            if (key.startsWith(QLatin1String("switch:"))) {
                const QString w = key.mid(7);
                s.setSwitch(w == QLatin1String("voice")   ? GroupEditSwitch::voiceCall
                            : w == QLatin1String("video") ? GroupEditSwitch::videoCall
                                                          : GroupEditSwitch::showWriter,
                            value == QLatin1String("1"));
            } else if (key == QLatin1String("image")) {
                s.pickImage(value == QLatin1String("LOADED") ? s.groupImage : value);
            } else {
                s.setText(key, value);
            }
        }
        QStringList got = s.changes();
        // Both lists are sorted because the order of the changes is not part of what is tested.
        got.sort();
        changes.sort();
        QCOMPARE(got, changes);
    }

    void cropRects_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("crop");
        // The crop is a centred 16:9 area. From a height of 1000 the width is 1000 x 16 / 9 =
        // 1777.8, rounded to 1778, and (4000 - 1778) / 2 = 1111 is the left edge.
        QTest::newRow("4000x1000") << QSize(4000, 1000) << QRect(1111, 0, 1778, 1000);
        // Here the width limits: 1000 x 9 / 16 = 562.5 becomes 563, and (1000 - 563) / 2 = 218.5
        // becomes 219. Both halves round up, so a change in rounding shows up in this row.
        QTest::newRow("1000x1000") << QSize(1000, 1000) << QRect(0, 219, 1000, 563);
        QTest::newRow("1600x900 exact") << QSize(1600, 900) << QRect(0, 0, 1600, 900);
    }
    void cropRects() {
        QFETCH(QSize, size);
        QFETCH(QRect, crop);
        QCOMPARE(groupImageCropRect(size), crop);
        const QString src = bandedImage(size, crop, QStringLiteral("band_%1x%2").arg(size.width()).arg(size.height()));
        // The same rectangle is then tested through the real file: the picture is painted to fit
        // the expected crop, so a shift would bring red or blue to an edge of the result.
        const GroupImagePrepared out = fx->run(cropresizeImageDesktop(src));
        QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
        // The result lands in the temporary folder under the source's base name, so the sources
        // here get names that contain their size.
        QCOMPARE(out.file, QDir(QDir::tempPath()).filePath(QFileInfo(src).completeBaseName() + "_resized.jpg"));
        QImage jpeg;
        QVERIFY(jpeg.load(out.file, "JPG"));
        // 512 by 288 is 16:9 again, so scaling the crop does not distort it.
        QCOMPARE(jpeg.size(), QSize(512, 288));
        // Only the green band made it: every edge of the result is green.
        for (const QPoint p : {QPoint(0, 0), QPoint(511, 0), QPoint(0, 287), QPoint(511, 287), QPoint(256, 144)})
            QVERIFY2(greenish(jpeg.pixel(p)), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }

    void undecodableFileSendsNothing() {
        const QString bad = vopa_test::sandboxDir() + QStringLiteral("/not_a_picture.jpg");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no picture");
        f.close();
        // The preparation step is tried alone first, which shows that the failure seen later
        // through the page has this cause.
        QCOMPARE(fx->run(cropresizeImageDesktop(bad)).error, QStringLiteral("이미지 디코딩 실패"));
        GroupEditPage::setImagePicker([bad](QPointer<QWidget>) -> QCoro::Task<std::optional<QString>> { co_return bad; });
        GroupEditPage* page = openEditor(QStringLiteral("1921"));
        fx->run(page->pickImage());
        // Picking does not refuse the file; it is noted as a change like a good one. The failure
        // comes with the save.
        QCOMPARE(page->state().changes(), QStringList{"group_image"});
        // Failed, not rejected: the save stopped on this side, before an upload or an update was
        // sent.
        QCOMPARE(fx->run(page->submit()), GroupSaveResult::failed);
        QCOMPARE(fx->server.api().requestsTo("/upload_content").size(), 0);
        QCOMPARE(updates("1921").size(), 0);
        // The pick is still listed as unsaved after the failure, and no message is shown in the
        // page.
        QCOMPARE(page->state().changes(), QStringList{"group_image"});
        QVERIFY(page->lastSnack().isEmpty());
        QVERIFY(!page->saving());
    }

    // ---- saving against the loopback server ----

    void saveSendsOnlyChangedKeys_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("community group") << "1921" << QStringList{"group_desc"};
        // This group has a meal administrator, and its codes travel inside properties. The key is
        // therefore sent although the test changes nothing but the description.
        QTest::newRow("school with meal administrators") << "1920" << QStringList{"group_desc", "properties"};
    }
    void saveSendsOnlyChangedKeys() {
        QFETCH(QString, group);
        QFETCH(QStringList, keys);
        signIn(group, group == QLatin1String("1920") ? QStringLiteral("4700") : QStringLiteral("4704"), true);
        GroupEditPage* page = openEditor(group);
        auto* desc = page->findChild<QPlainTextEdit*>(QStringLiteral("field_group_desc"));
        // Asks whether the button is hidden within the page, regardless of whether the page itself
        // is on screen. It appears with the first change.
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("groupEditSave"))->isVisibleTo(page));
        desc->setPlainText(QStringLiteral("새 설명입니다"));
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("groupEditSave"))->isVisibleTo(page));
        // A changed field is marked by this colour in its style.
        QVERIFY(desc->styleSheet().contains(QStringLiteral("#1E63D6")));
        vopa_test::saveGrab(nav.get(), QStringLiteral("group_edit_changed_%1").arg(group));
        // Noted before the save, so the relay that follows can be told from earlier ones.
        const int tasks = groupTasks();
        QCOMPARE(fx->run(page->submit()), GroupSaveResult::saved);
        const QList<Json> sent = updates(group);
        QCOMPARE(sent.size(), 1);
        // An exact comparison: an unchanged field in the body would fail the test as much as a
        // missing one.
        QCOMPARE(keysOf(sent.first()), keys);
        QCOMPARE(str(sent.first(), "group_desc"), QStringLiteral("새 설명입니다"));
        if (keys.contains(QStringLiteral("properties")))
            QCOMPARE(QString::fromStdString(sent.first()["properties"]["permission"]["meal_admin_codes"].dump()),
                     QStringLiteral("[\"4701\"]"));
        // The record, the central state and the server carry the value; the set is empty again.
        QCOMPARE(page->group()->groupDesc, QStringLiteral("새 설명입니다"));
        // The page works on a record of its own and signIn stored a separate copy here, so the
        // save has to update both.
        QCOMPARE(c().userGroups.first().groupDesc, QStringLiteral("새 설명입니다"));
        for (const Json& g : fx->server.store().table("groups"))
            if (str(g, "groupcode") == group) {
                QCOMPARE(str(g, "groupdesc"), QStringLiteral("새 설명입니다"));
                // Timestamps of this fixed layout sort as text in the order of time, so a plain
                // string comparison shows that the server renewed the value.
                QVERIFY(str(g, "modifydate") > QStringLiteral("2026-12-01 09:00:00.000Z"));
            }
        QVERIFY(page->state().changes().isEmpty());
        QCOMPARE(page->lastSnack(), QStringLiteral("저장되었습니다"));
        // The relay reaches the server after submit has returned, so it is awaited and not read at
        // once.
        QVERIFY(vopa_test::waitUntil([&] { return groupTasks() == tasks + 1; }));
        // A second save of the same values sends nothing new: the loaded record was rebuilt.
        QVERIFY(page->state().changedBody().empty());
    }

    void unknownGroupAndRejectedSave() {
        GroupEditPage* page = openEditor(QStringLiteral("1920"));
        page->findChild<QPlainTextEdit*>(QStringLiteral("field_group_name"))->setPlainText(QStringLiteral("다른 이름"));
        // The server answers, but with an error status. That counts as rejected, while a save with
        // no answer at all counts as failed.
        fx->server.api().injectFault(QStringLiteral("/api/group/update/1920"), vts::HttpFault{0, 500, "{}"});
        QCOMPARE(fx->run(page->submit()), GroupSaveResult::rejected);
        QCOMPARE(page->lastSnack(), QStringLiteral("오류 발생"));
        QCOMPARE(page->state().changes(), QStringList{"group_name"});
        // The record keeps the old name and the state keeps the change, so the two differ just as
        // before the attempt.
        QCOMPARE(page->group()->groupName, QStringLiteral("보파고등학교"));
        // The server itself answers 404 for a group it does not know.
        page->group()->groupCode = QStringLiteral("1999");
        // The code was changed on the page's own record, so the next save goes to a group the
        // server has no row for. The request is still sent, as the count below shows.
        QCOMPARE(fx->run(page->submit()), GroupSaveResult::rejected);
        QCOMPARE(updates(QStringLiteral("1999")).size(), 1);
    }

    // A record with the code 0 is one the server does not have yet. The page is pushed directly
    // here, without the wait for roles in openEditor.
    void groupCodeZeroSendsNothing() {
        auto g = groupOf(QStringLiteral("1921"));
        g->groupCode = QStringLiteral("0");
        auto* page = new GroupEditPage(GroupEditViewType::edit, g, fx->service.get());
        nav->push(page);
        // The title follows the code and not the view type, which is edit here as in the other
        // tests.
        QVERIFY(page->findChild<VopaNavigationBar*>()->title() == QStringLiteral("그룹 만들기"));
        page->findChild<QPlainTextEdit*>(QStringLiteral("field_group_name"))->setPlainText(QStringLiteral("새 그룹"));
        // A result of its own, apart from failed and rejected, tells that no save was attempted;
        // no request and no busy flag remain.
        QCOMPARE(fx->run(page->submit()), GroupSaveResult::notRun);
        QCOMPARE(updates(QStringLiteral("0")).size(), 0);
        QVERIFY(!page->saving());
    }

    // A picture that cannot be uploaded does not hold back the other fields. Here the name is
    // saved, the picture is left out, and the record keeps its former address.
    void failedUploadKeepsThePicture() {
        // Already 16:9, so cropping has no part in this test.
        const QString pic = bandedImage(QSize(1600, 900), QRect(0, 0, 1600, 900), QStringLiteral("upload_pic"));
        GroupEditPage::setImagePicker([pic](QPointer<QWidget>) -> QCoro::Task<std::optional<QString>> { co_return pic; });
        GroupEditPage* page = openEditor(QStringLiteral("1921"));
        const QString before = page->group()->groupImage;
        fx->run(page->pickImage());
        page->findChild<QPlainTextEdit*>(QStringLiteral("field_group_name"))->setPlainText(QStringLiteral("바뀐 모임"));
        fx->server.api().injectFault(QStringLiteral("/upload_content"), vts::HttpFault{0, 500, "{}"});
        QCOMPARE(fx->run(page->submit()), GroupSaveResult::saved);
        QCOMPARE(keysOf(updates(QStringLiteral("1921")).value(0)), QStringList{"group_name"});
        QCOMPARE(page->group()->groupImage, before);
        // The failed picture is dropped from the state, which is why it has to be picked again
        // before the second save.
        QVERIFY(page->pendingImage().isEmpty());

        // A good upload sends the stored name and points the record at it.
        fx->run(page->pickImage());
        // The injected fault was used up by the first upload, so this one goes through without
        // being reset.
        QCOMPARE(fx->run(page->submit()), GroupSaveResult::saved);
        // Index 1 is the second request of this test. The name was saved by the first, so the
        // picture is the single key left to send.
        const Json second = updates(QStringLiteral("1921")).value(1);
        QCOMPARE(keysOf(second), QStringList{"group_image"});
        const QString name = str(second, "group_image");
        // The request carries the bare stored name. The record gets full addresses built around
        // that name, one for the picture and one for its thumbnail.
        QVERIFY(!name.isEmpty() && !name.startsWith(QLatin1String("http")));
        QVERIFY(page->group()->groupImage.contains(QStringLiteral("type=group&code=") + name));
        QVERIFY(page->group()->groupImageThumb.contains(QStringLiteral("type=groupthumb&code=") + name));
    }

    void saveTimesOutOnTheTimingTable() {
        // Shortens the wait for reply headers to 300 ms. It has to be set before the request
        // starts.
        VopaTiming::setOverride(QStringLiteral("http.replyHeaders"), 300);
        GroupEditPage* page = openEditor(QStringLiteral("1921"));
        page->findChild<QPlainTextEdit*>(QStringLiteral("field_homepage"))->setPlainText(QStringLiteral("https://club.example"));
        vts::HttpFault stall;
        // The server takes the request and holds back its reply, so the time limit is what ends
        // the save.
        stall.stall = true;
        fx->server.api().injectFault(QStringLiteral("/api/group/update/1921"), stall);
        QElapsedTimer t;
        t.start();
        QCOMPARE(fx->run(page->submit()), GroupSaveResult::failed);
        // Far above the 300 ms, to leave room for a slow machine, and still low enough to show
        // that the override was in force.
        QVERIFY(t.elapsed() < 5000);
        QVERIFY(!page->saving());
        // The change is still there for another attempt once the busy flag is gone.
        QCOMPARE(page->state().changes(), QStringList{"homepage"});
        QVERIFY(page->lastSnack().isEmpty());
    }

    // ---- roles ----

    void rolesAndChips() {
        GroupEditPage* page = openEditor(QStringLiteral("1920"), QSize(1280, 960));
        QCOMPARE(page->groupAdmins().size(), 1);
        QCOMPARE(page->groupAdmins().first()->userCode, QStringLiteral("4700"));
        QCOMPARE(page->mealAdmins().first()->userCode, QStringLiteral("4701"));
        // The codes in the state mirror the list of holders. They are what a save writes into
        // properties.
        QCOMPARE(page->state().mealAdminCodes, QStringList{"4701"});
        QTest::qWait(20);
        auto* own = page->findChild<QWidget*>(QStringLiteral("roleChip_admin_4700"));
        auto* other = page->findChild<QWidget*>(QStringLiteral("roleChip_meal_admin_4701"));
        QVERIFY(own && other);
        // The signed-in administrator gets no delete button on their own chip, so they cannot take
        // the role from themselves there.
        QVERIFY(!own->findChild<QToolButton*>(QStringLiteral("chipDelete")));
        QVERIFY(other->findChild<QToolButton*>(QStringLiteral("chipDelete")));
        vopa_test::saveGrab(nav.get(), QStringLiteral("group_edit_roles_1280x960"));

        // Assign: the picker leaves out holders and types 2 and 3; each success relays the group task.
        pickerAnswer = {c().PickUserFromPool("1920", "4703"), c().PickUserFromPool("1920", "4701")};
        int tasks = groupTasks();
        fx->run(page->addRoleHolders(QStringLiteral("admin")));
        // Just the holders of the role being given are left out, which is why the meal
        // administrator is not in this list.
        QCOMPARE(pickerLeaveOut, QStringList{"4700"});
        QCOMPARE(pickerTypes, (QStringList{"2", "3"}));
        // One administrator from the start and two picked make three.
        QCOMPARE(page->groupAdmins().size(), 3);
        QVERIFY(vopa_test::waitUntil([&] { return groupTasks() == tasks + 2; }));
        int admins = 0;
        for (const Json& r : fx->server.store().table("roles"))
            admins += str(r, "ROLE") == QLatin1String("admin") && str(r, "GRANT_BY") == QLatin1String("4700") ? 1 : 0;
        // The server must hold the same three rows, each granted by the signed-in user.
        QCOMPARE(admins, 3);

        // Revoke the meal administrator: the server forgets, the list and the codes drop it.
        tasks = groupTasks();
        // The chip is looked up again, because adding role holders may have rebuilt the chips
        // found earlier.
        QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("roleChip_meal_admin_4701"))
                              ->findChild<QToolButton*>(QStringLiteral("chipDelete")),
                          Qt::LeftButton);
        // A click starts the revocation without anything to await, so the test watches the list
        // until the holder is gone.
        QVERIFY(vopa_test::waitUntil([&] { return page->mealAdmins().isEmpty(); }));
        QVERIFY(page->state().mealAdminCodes.isEmpty());
        QVERIFY(vopa_test::waitUntil([&] { return groupTasks() == tasks + 1; }));
        // Revoking someone the server does not hold changes nothing and sends nothing.
        tasks = groupTasks();
        fx->run(page->revokeRole(QStringLiteral("meal_admin"), QStringLiteral("4702")));
        // An absence cannot be awaited, so a short pause gives an unwanted relay time to arrive
        // before the count is compared.
        QTest::qWait(50);
        QCOMPARE(groupTasks(), tasks);
        // A school keeps its meal section even without meal administrators.
        QVERIFY(page->showsMealSection());
    }

    // The section is shown for a school type or when the group has meal administrators. The last
    // two rows have one of these each, the second has neither.
    void mealSection_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("school with meal administrators") << "1920" << "SCH_HIGH" << true;
        QTest::newRow("community without") << "1921" << "COMMUNITY" << false;
        QTest::newRow("school type without") << "1921" << "SCH_ACADEMY" << true;
        QTest::newRow("unknown type with meal administrators") << "1920" << "CLUB" << true;
    }
    void mealSection() {
        QFETCH(QString, group);
        QFETCH(QString, type);
        QFETCH(bool, shown);
        // The type is changed in the server's table before the editor opens, because openEditor
        // builds its record from there.
        for (Json& g : fx->server.store().table("groups"))
            if (str(g, "groupcode") == group)
                g["grouptype"] = type.toStdString();
        GroupEditPage* page = openEditor(group);
        QCOMPARE(page->showsMealSection(), shown);
        // When it is not shown the section is not hidden but absent, so the test looks for the
        // widget itself.
        QCOMPARE(page->findChild<QWidget*>(QStringLiteral("mealAdminSection")) != nullptr, shown);
        // A type outside the eleven shows as its key.
        QCOMPARE(page->findChild<QComboBox*>(QStringLiteral("groupType"))->currentText(),
                 type == QLatin1String("CLUB") ? QStringLiteral("CLUB")
                 : type == QLatin1String("SCH_HIGH") ? QStringLiteral("고등학교")
                 : type == QLatin1String("COMMUNITY") ? QStringLiteral("커뮤니티") : QStringLiteral("학원"));
    }

    // ---- closing ----

    void closeFlows_data() {
        QTest::addColumn<QString>("answer");
        // The HTTP status to inject for the save; 0 stands for no fault.
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("no closes without saving") << "아니오" << 0 << true << false;
        QTest::newRow("yes saves and closes") << "네" << 0 << true << true;
        QTest::newRow("yes with a failed save stays") << "네" << 500 << false << false;
    }
    void closeFlows() {
        QFETCH(QString, answer);
        QFETCH(int, fault);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        // With this page below, a closed editor leaves a depth of 1 and an open one a depth of 2.
        nav->push(new QWidget); // the settings screen underneath
        GroupEditPage* page = openEditor(QStringLiteral("1921"));
        // Closing may delete the page, so its survival is tracked here and the plain pointer is
        // used at the end just when the page stayed open.
        QPointer<GroupEditPage> alive(page);
        page->findChild<QPlainTextEdit*>(QStringLiteral("field_group_name"))->setPlainText(QStringLiteral("닫기 전 이름"));
        if (fault)
            fx->server.api().injectFault(QStringLiteral("/api/group/update/1921"), vts::HttpFault{0, fault, "{}"});
        // Set up before the closing starts, so the signal cannot be missed.
        QSignalSpy done(page, &GroupEditPage::closeFinished);
        // Closing waits for the user's answer, which this test gives itself further down. Running
        // it to the end here would block before the dialog could be answered, so it is started
        // detached.
        vopaSignalDetach(page->closePage(), "test close", zorvDebugPrint);
        QVERIFY(vopa_test::waitUntil([&] { return alert() != nullptr; }));
        QStringList texts;
        for (QLabel* l : alert()->findChildren<QLabel*>())
            texts << l->text();
        QVERIFY2(texts.contains(QStringLiteral("변경된 내용을 저장하시겠습니까?")), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("변경사항이 있습니다")));
        if (answer == QStringLiteral("네"))
            vopa_test::saveGrab(alert(), QStringLiteral("group_edit_close_dialog"));
        answerAlert(answer);
        // The wait sees just signals that come after it began. The second condition accepts one
        // that was already sent while the button was being clicked.
        QVERIFY(done.wait(5000) || done.size() == 1);
        QTest::qWait(20);
        QCOMPARE(nav->depth() == 1, closed);
        // A save the server refuses is still one request; answering no sends none.
        QCOMPARE(updates(QStringLiteral("1921")).size(), answer == QStringLiteral("네") ? 1 : 0);
        // Read from the server's table and not from the page, which may be gone by now.
        const QString stored = [&] {
            for (const Json& g : fx->server.store().table("groups"))
                if (str(g, "groupcode") == QLatin1String("1921"))
                    return str(g, "groupname");
            return QString();
        }();
        QCOMPARE(stored == QStringLiteral("닫기 전 이름"), saved);
        // After a failed save the editor stays open with its message and the unsaved name, so the
        // user loses nothing by having answered yes.
        if (!closed) {
            QVERIFY(alive);
            QCOMPARE(page->lastSnack(), QStringLiteral("오류 발생"));
            QCOMPARE(page->state().changes(), QStringList{"group_name"});
        }
    }
};

VOPA_TEST_MAIN(TestGroupEditView)
#include "tst_group_edit_view.moc"
