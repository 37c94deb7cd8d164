/*
 * Runs the school-life screen and its state against a local test server that records the requests
 * it gets. Each test starts with a new server, a fixed clock and settings that point at that
 * server, then signs a user in through the global provider. After that it works either on the
 * state alone, waiting for its coroutines, or on a real window with the screen inside. The checks
 * compare what was sent, what the shared meal and timetable data hold, and which controls the
 * cards show to an admin or a student.
 */
#include "support/vopa_test.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/mobile_main/calendar_events_example.h"
#include "views/mobile_main/schoollife/schoollife_view.h"
#include "views/mobile_main/view_vopa_userprofile.h"
#include "views/mobile_main/view_vopa_userprofile_viewer.h"
#include "library_widgets/lib_vopa_general_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTask>

using Json = nlohmann::ordered_json;

namespace {

// Turns a coroutine into a blocking call. The event loop keeps running while it waits, so network
// replies and timers are still handled.
template <typename T> T run(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

// Grade and class stay empty for the users of type "1" in these tests; the student, type "2", is
// given both. The texts are read as UTF-8 because the names are Korean.
UserPtr person(const char* group, const char* code, const char* name, const char* type, const char* grade = "",
               const char* cls = "") {
    auto u = std::make_shared<User>();
    u->groupCode = QString::fromUtf8(group);
    u->userCode = QString::fromUtf8(code);
    u->userName = QString::fromUtf8(name);
    u->userType = QString::fromUtf8(type);
    u->usergrade = QString::fromUtf8(grade);
    u->userclass = QString::fromUtf8(cls);
    return u;
}

// Looks only at the day now selected, so the result changes with the date. The answer is null when
// that day has no entry, for instance before the first load.
SchoolLifeMealEntryPtr meal(const SchoolLifeViewState& s, const QString& segment) {
    for (const SchoolLifeDayEntry& d : s.dayEntries)
        if (d.m_date == s.selectedDayText)
            return d.meal(segment);
    return nullptr;
}

// Finds the card by object name, where the segment is "1" for breakfast, "2" for lunch and "3" for
// dinner. Call it again after a change instead of keeping the pointer, because a redraw puts new
// cards in place.
QWidget* cardOf(QWidget* view, const QString& segment) {
    return view->findChild<QWidget*>(QStringLiteral("mealCard_") + segment);
}

} // namespace

// The provider is one global object shared by the tests, while the server belongs to a single
// test. Signing in resets the provider, so a test that loads data has to sign in first.
class TestSchoolLifeView : public QObject {
    Q_OBJECT
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    std::unique_ptr<vts::TestServer> server;

    // Gives the recorded requests for one path since the server started or its record was last
    // cleared. Tests clear the record before an action to count just what that action sends.
    QList<vts::HttpRequest> to(const char* path) const { return server->api().requestsTo(QString::fromLatin1(path)); }

    void signIn(UserPtr user, const char* groupcode, Json permissions = Json::object()) {
        // The reset comes first, or data buffered by an earlier test could answer for the server.
        c.resetToInitialState();
        c.currentUser = user;
        // The pool holds the same user object as currentUser, not a second one.
        c.userPool = {user};
        c.currentGroup.groupCode = QString::fromUtf8(groupcode);
        c.currentGroup.groupName = QStringLiteral("보파초등학교");
        c.currentGroup.groupTypeText = QStringLiteral("SCH_HIGH");
        c.currentGroup.permission_properties = std::move(permissions);
        // The group is copied into the list last, after its permissions are set, so that both hold
        // the same values.
        c.userGroups = {c.currentGroup};
    }

    // A window of the size given, with a new school-life screen in it, loaded.
    std::unique_ptr<QWidget> window(QSize size, SchoolLifeView** view, bool wait = true) {
        // The host is the parent of the screen and deletes it, so the view pointer handed back is
        // valid only as long as the caller keeps the returned window.
        auto host = std::make_unique<QWidget>();
        host->resize(size);
        auto* v = new QVBoxLayout(host.get());
        v->setContentsMargins(0, 0, 0, 0);
        *view = new SchoolLifeView(host.get());
        v->addWidget(*view);
        host->show();
        // QVERIFY contains a plain return, which does not compile in a function that returns a
        // value, so it sits in a lambda. If the wait fails, the failure is recorded but the window
        // is still returned.
        if (wait)
            [&] { QVERIFY(vopa_test::waitUntil([&] { return !(*view)->state()->loading; })); }();
        // Also runs when the caller does not wait for the load; it lets the first layout and
        // drawing happen.
        QTest::qWait(50);
        return host;
    }

private slots:
    void initTestCase() {
        // The expected texts, such as the week line and the notice for a day without meals, are
        // Korean, so the locale is fixed and not taken from the machine.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        DEBUGFLAG = true;
        installVopaCentralServices();
        installVopaKitDataSources();
    }
    void init() {
        // Today is Tuesday, 15 December 2026, at 9:00. The school year, the meal date and the
        // label "이번 주" in the tests follow from it.
        VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2026, 12, 15), QTime(9, 0))));
        server = std::make_unique<vts::TestServer>();
        // The server has to be running before its port is read into the settings below.
        QVERIFY(server->start());
        VopaTls::install(vts::TestServer::caFile());
        VopaSettings s;
        s.apiHost = QStringLiteral("127.0.0.1");
        s.apiPort = server->apiPort();
        VopaSettings::setInstance(s);
        debug_reports.clear();
    }
    // A new server for each test means that photos, hearts and added rows do not reach the next
    // one.
    void cleanup() {
        server.reset();
        VopaClock::install(nullptr);
    }

    // A user of group "32": timetables of "49", meals of "1", teacher timetables of "32"; the buffer
    // serves the next screen of the same week and is fetched again for another week.
    void requestsAndBuffer() {
        signIn(person("32", "3201", "최교사", "1"), "32");
        SchoolLifeViewState s;
        s.start();
        run(s.loadDataAndPrint());
        // Puts each path together with the group code it was sent with, in order of arrival. One
        // comparison then covers which calls are made, for which group and in which order.
        QStringList paths;
        for (const vts::HttpRequest& r : server->api().requests())
            paths << r.path + QLatin1Char(':') + r.formValue(QStringLiteral("groupcode"));
        QCOMPARE(paths, (QStringList{"/get_teachertimetables:32", "/get_timetables:49", "/get_meal_articles_v2:1"}));
        QCOMPARE(to("/get_timetables").first().formValue("schoolyear"), QStringLiteral("2026"));
        QCOMPARE(to("/get_meal_articles_v2").first().formValue("datetime"), QStringLiteral("20261215"));
        QCOMPARE(s.mealGroupCode, QStringLiteral("1"));
        QCOMPARE(s.mealArticles->size(), 3);
        // Compares the addresses: a change made through the state is then visible in the provider
        // too.
        QCOMPARE(c.mealDataOf(QStringLiteral("1")).get(), s.mealArticles.get()); // the very list, not a copy
        QCOMPARE(s.teacherNames, (QStringList{"김선생", "이교감"}));
        QCOMPARE(s.selectedTeacher, QStringLiteral("김선생"));
        // The first teacher in the list is selected without any action, and this user of type "1"
        // starts in teacher mode.
        QVERIFY(s.teacherMode());
        QVERIFY(s.hasTimetable);
        QCOMPARE(c.timetableDataBuffer.size(), 1);

        server->api().clearRequests();
        // A second state object shares nothing with the first except the provider. That it sends
        // no class timetable request shows that the buffer lives there; teacher timetables and
        // meals are fetched again.
        SchoolLifeViewState again;
        again.start();
        run(again.loadDataAndPrint());
        QVERIFY(to("/get_timetables").isEmpty());
        QCOMPARE(to("/get_teachertimetables").size(), 1);
        QCOMPARE(to("/get_meal_articles_v2").size(), 1);

        // Another day of the same week fetches no class timetables; another week does.
        run(again._updateDate(QDateTime(QDate(2026, 12, 17), QTime(0, 0))));
        QVERIFY(to("/get_timetables").isEmpty());
        run(again._updateDate(QDateTime(QDate(2026, 12, 22), QTime(0, 0))));
        QCOMPARE(to("/get_timetables").size(), 1);
        QCOMPARE(c.timetableDataBuffer.size(), 1); // replaced, not appended
        QCOMPARE(again.weekLineText(), QStringLiteral("2026년 12월 21일 ~ 12월 25일"));
    }

    // A slow first load that ends after a second one leaves the second one's meals in place.
    void staleLoadDropped() {
        signIn(person("1001", "2003", "박학생", "2", "3", "2"), "1001");
        SchoolLifeViewState s;
        s.start();
        // Started but not waited for, so its request is still open when the next line asks for the
        // 17th.
        auto first = s._updateDate(QDateTime(QDate(2026, 12, 16), QTime(0, 0)));
        run(s._updateDate(QDateTime(QDate(2026, 12, 17), QTime(0, 0))));
        // Waits for the older load as well, so the checks run after both have ended and would see
        // meals it had written. The expected meal code ends in the later date, 20261217.
        run(std::move(first));
        QCOMPARE(s.selectedDayText, QStringLiteral("20261217"));
        QCOMPARE(s.mealCards.size(), 1);
        QCOMPARE(s.mealCards.first().entry->mealcode, QStringLiteral("B10.7010057.2.20261217"));
    }

    void heartAddedAndWithdrawn() {
        signIn(person("1001", "2003", "박학생", "2", "3", "2"), "1001");
        SchoolLifeViewState s;
        s.start();
        run(s.loadDataAndPrint());
        // The entry is shared with the state, so the changes to its heart fields below can be read
        // through this pointer without looking it up again.
        SchoolLifeMealEntryPtr dinner = meal(s, QStringLiteral("3"));
        QVERIFY(dinner);
        QCOMPARE(dinner->emotion_count, 0);
        // Keeps the running task instead of waiting for it. The meal is marked as pending at once,
        // under its article code, and this is what makes the second tap a no-op.
        auto tap = s.toggleHeart(dinner);
        QVERIFY(s.heartPending(dinner->articlecode));
        run(s.toggleHeart(dinner)); // ignored while the first runs
        run(std::move(tap));
        QList<vts::HttpRequest> sent = to("/setemotion");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().formValue("parenttype"), QStringLiteral("SCH_MEAL"));
        QCOMPARE(sent.first().formValue("emotioninfo"), QStringLiteral(R"([{"expression":"heart"}])"));
        QCOMPARE(sent.first().formValue("del_yn"), QStringLiteral("N"));
        QVERIFY(dinner->user_emotion);
        QCOMPARE(dinner->emotion_count, 1);
        QVERIFY(!dinner->user_emotioncode.isEmpty());
        // Copied before the withdrawal, so the code sent with it can be compared with the one the
        // add received.
        const QString code = dinner->user_emotioncode;

        // The same call withdraws the heart because the entry now carries one: del_yn goes from N
        // to Y and the count from 1 back to 0.
        run(s.toggleHeart(dinner));
        sent = to("/setemotion");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().formValue("del_yn"), QStringLiteral("Y"));
        QCOMPARE(sent.last().formValue("emotioncode"), code); // the record the add made
        QVERIFY(!dinner->user_emotion);
        QCOMPARE(dinner->emotion_count, 0);
        // The server holds no live heart of this user on that meal any more.
        SchoolLifeViewState fresh;
        // A new state loads the meals from the server again, so this count does not come from the
        // entry changed above.
        fresh.start();
        run(fresh.loadDataAndPrint());
        QCOMPARE(meal(fresh, QStringLiteral("3"))->emotion_count, 0);
    }

    void adminUploadsAndDeletes() {
        // The admin code is a number here and a text in the other tests. The user code is a text,
        // and both forms have to make this user a meal admin.
        signIn(person("1001", "2001", "김선생", "1"), "1001", Json{{"meal_admin_codes", {2001}}});
        SchoolLifeView* view = nullptr;
        auto host = window(QSize(1280, 960), &view);
        SchoolLifeViewState& s = *view->state();
        QVERIFY(s.mealAdmin);
        QWidget* breakfast = cardOf(view, QStringLiteral("1"));
        QVERIFY(breakfast);
        // Breakfast has no photo yet and offers the box to add one. Lunch has a photo, so it
        // offers deletion and no box.
        QVERIFY(breakfast->findChild<QWidget*>(QStringLiteral("addPhotoBox")));
        QVERIFY(cardOf(view, QStringLiteral("2"))->findChild<QWidget*>(QStringLiteral("deletePhoto")));
        QVERIFY(!cardOf(view, QStringLiteral("2"))->findChild<QWidget*>(QStringLiteral("addPhotoBox")));
        vopa_test::saveGrab(host.get(), QStringLiteral("meals_admin_1280"));

        QTemporaryDir dir;
        // The file name has a second dot on purpose, so the part after the first dot is not the
        // extension.
        const QString path = dir.path() + QStringLiteral("/breakfast.day.png");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(0xF0, 0xC0, 0x80));
        QVERIFY(image.save(path));
        server->api().clearRequests();
        // Hands the file straight to the state, so no file dialog is involved. The view has to
        // follow from the change in the state.
        run(s.sendImages(meal(s, QStringLiteral("1")), {path}));
        const QList<vts::HttpRequest> set = to("/set_meal_article");
        QCOMPARE(set.size(), 1);
        QCOMPARE(set.first().formValue("editor"), QStringLiteral("2001"));
        // The images travel as JSON text inside a form field, so the field is parsed before its
        // single element is counted.
        const Json recorded = Json::parse(set.first().formValue("override_images").toStdString());
        QVERIFY(recorded.is_array() && recorded.size() == 1);
        QVERIFY(to("/get_meal_articles_v2").isEmpty()); // shown without a reload
        // The card is looked up again on each try, since the redraw after the upload replaces it.
        QVERIFY(vopa_test::waitUntil([&] {
            QWidget* card = cardOf(view, QStringLiteral("1"));
            return card && card->findChild<QWidget*>(QStringLiteral("photoTile"));
        }));
        QCOMPARE(meal(s, QStringLiteral("1"))->over_images.size(), size_t(1));
        // The raw article list is updated along with the entry. Breakfast is its first article and
        // now names the uploader, with the code as text.
        QVERIFY((*s.mealArticles)[0]["usercode"] == Json("2001"));

        // Delete: the dialog first, then the request as the wire has it.
        server->api().clearRequests();
        auto* trash = cardOf(view, QStringLiteral("2"))->findChild<QToolButton*>(QStringLiteral("deletePhoto"));
        QVERIFY(trash);
        trash->click();
        VopaAlertDialog* dialog = nullptr;
        // The dialog is a window of its own and not a child of the host, so it is searched among
        // the visible top-level widgets.
        QVERIFY(vopa_test::waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<VopaAlertDialog*>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }));
        QCOMPARE(dialog->bodyText(), QStringLiteral("등록된 이미지를 삭제할까요?"));
        QCOMPARE(dialog->actionButtons().at(1)->text(), QStringLiteral("취소"));
        // Opening the dialog must not send anything. The request leaves only after the first
        // button, which confirms; the second one cancels.
        QVERIFY(to("/set_meal_article").isEmpty());
        dialog->actionButtons().at(0)->click();
        QVERIFY(vopa_test::waitUntil([&] { return !to("/set_meal_article").isEmpty(); }));
        const vts::HttpRequest del = to("/set_meal_article").first();
        // Deleting uses the same call as uploading, with the word "null" as text in both fields.
        // The server gets these four letters, not an empty or absent field.
        QCOMPARE(del.formValue("usercode"), QStringLiteral("null"));
        QCOMPARE(del.formValue("override_images"), QStringLiteral("null"));
        // Both conditions are checked on one and the same card: the photo is gone and the box to
        // add one is back.
        QVERIFY(vopa_test::waitUntil([&] {
            QWidget* card = cardOf(view, QStringLiteral("2"));
            return card && !card->findChild<QWidget*>(QStringLiteral("photoTile")) &&
                   card->findChild<QWidget*>(QStringLiteral("addPhotoBox"));
        }));
    }

    // A tap on a meal photo opens the media viewer over that photo, as a dialog over the screen (no
    // page is pushed); Escape closes it and leaves the school-life screen as it was.
    void photoOpensTheMediaViewer() {
        installVopaUserProfileOpeners();
        signIn(person("1001", "2003", "박학생", "2", "3", "2"), "1001");
        SchoolLifeView* view = nullptr;
        auto host = window(QSize(1280, 960), &view);
        auto* open = cardOf(view, QStringLiteral("2"))->findChild<QToolButton*>(QStringLiteral("photoOpen"));
        QVERIFY(open);
        // A copy of the photo data, so a later redraw or reload cannot change what the viewer is
        // compared with.
        const Json photo = meal(*view->state(), QStringLiteral("2"))->over_images[0];
        open->click();
        MediaViewer* viewer = nullptr;
        // The assignment inside the condition keeps the viewer that was found; the comparison with
        // nullptr ends the wait.
        QVERIFY(vopa_test::waitUntil([&] { return (viewer = host->findChild<MediaViewer*>()) != nullptr; }, 5000));
        QCOMPARE(viewer->state()->items().size(), qsizetype(1));
        const Json& item = viewer->state()->items().first();
        // The viewer gets the full photo address and not the thumbnail, and the article code of
        // the meal as its message code.
        QCOMPARE(QString::fromStdString(item.value("file", std::string())), view->state()->fullPhotoUrl(photo));
        QCOMPARE(item.value("msgcode", std::string()), meal(*view->state(), QStringLiteral("2"))->articlecode.toStdString());
        QVERIFY(!host->findChild<QLabel*>(QStringLiteral("placeholderText")));
        vopa_test::saveGrab(host.get(), QStringLiteral("meal_photo_viewer_1280"));
        // A QPointer becomes null when its object is destroyed, so the wait after Escape ends only
        // when the dialog is really deleted and not merely hidden.
        QPointer<VopaGeneralDialog> dialog = VopaGeneralDialog::of(viewer);
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(vopa_test::waitUntil([&] { return !dialog; }, 5000));
        QVERIFY(cardOf(view, QStringLiteral("2"))->isVisible());
    }

    void studentSeesNoControls() {
        // The admin list names 2001 and this user is 2003, so the list exists but does not include
        // the user.
        signIn(person("1001", "2003", "박학생", "2", "3", "2"), "1001", Json{{"meal_admin_codes", {"2001"}}});
        SchoolLifeView* view = nullptr;
        auto host = window(QSize(390, 844), &view);
        QVERIFY(!view->state()->mealAdmin);
        QWidget* lunch = cardOf(view, QStringLiteral("2"));
        QVERIFY(lunch && lunch->findChild<QWidget*>(QStringLiteral("photoTile")));
        QVERIFY(lunch->findChild<QWidget*>(QStringLiteral("heartButton")));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("deletePhoto")));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("replacePhoto")));
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("addPhotoBox")));
        // Breakfast has no heart button, although lunch has one for the same user.
        QVERIFY(!cardOf(view, QStringLiteral("1"))->findChild<QWidget*>(QStringLiteral("heartButton")));
        auto* thanks = lunch->findChild<QToolButton*>(QStringLiteral("thanksChip"));
        QVERIFY(thanks);
        QCOMPARE(thanks->text(), QStringLiteral("고맙습니다!  2개"));
        // The thumbnail on a narrow window, served for the meal's photo.
        // Found again on every look: a later part of the load redraws the page with new cards.
        const auto picture = [&]() -> VopaNetworkImage* {
            QWidget* card = cardOf(view, QStringLiteral("2"));
            return card ? card->findChild<VopaNetworkImage*>(QStringLiteral("photoImage")) : nullptr;
        };
        QVERIFY(picture());
        // Waits for any state other than loading and compares afterwards. An image that fails then
        // shows up as a wrong state at once, not as a timeout after ten seconds.
        QVERIFY(vopa_test::waitUntil(
            [&] { return picture() && picture()->state() != VopaNetworkImage::State::loading; }, 10000));
        QCOMPARE(picture()->state(), VopaNetworkImage::State::loaded);
        QVERIFY(view->state()->photoUrl(meal(*view->state(), "2")->over_images[0]).contains("type=meal_thumb&"));
        // The server refuses the photo call of a user who is no meal admin.
        HttpHelper http;
        // Calls the helper directly, because the screen offers this user no control for it. An
        // empty answer is how the refusal appears here.
        QVERIFY(run(http.setMealArticle("1001", "2003", "B10.7010057.2.20261215", "7002", "null")).isEmpty());
        // One recorded request shows that the call did reach the server and was turned down there,
        // not held back on the way.
        QCOMPARE(to("/set_meal_article").size(), 1);
        vopa_test::saveGrab(host.get(), QStringLiteral("meals_student_390"));
    }

    // What a person looks at: the tab in its states at both sizes.
    void renderings_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x960") << QSize(1280, 960);
        QTest::newRow("390x844") << QSize(390, 844);
    }
    void renderings() {
        QFETCH(QSize, size);
        // Adds the width to the picture names, for example "_390", so the two sizes do not
        // overwrite each other.
        const QString tag = QStringLiteral("_%1").arg(size.width());
        signIn(person("1001", "2003", "박학생", "2", "3", "2"), "1001");
        SchoolLifeView* view = nullptr;
        {
            // Does not wait for the load, so the picture shows the screen before its data is in.
            // The braces around this part destroy the student's window before the next user signs
            // in.
            auto host = window(size, &view, false);
            vopa_test::saveGrab(host.get(), QStringLiteral("loading") + tag);
            QVERIFY(view->findChild<QWidget*>(QStringLiteral("schoolLifeEmpty")));
            QVERIFY(vopa_test::waitUntil([&] { return !view->state()->loading; }));
            QVERIFY(vopa_test::waitUntil([&] { return view->findChild<QWidget*>(QStringLiteral("timetableGrid")) != nullptr; }));
            auto* grid = view->findChild<SchoolLifeTimetableGrid*>(QStringLiteral("timetableGrid"));
            // Row 0 and column 0 hold the headings, so seven periods give eight rows. Cell (7, 1)
            // is the seventh period on Monday, and cell (6, 5), the sixth on Friday, is empty.
            QCOMPARE(grid->rows(), 8); // seven periods on Monday
            QCOMPARE(grid->cellText(7, 1), QStringLiteral("음악"));
            QCOMPARE(grid->cellText(6, 5), QString());
            QCOMPARE(view->findChild<QComboBox*>(QStringLiteral("classPicker"))->currentText(), QStringLiteral("3학년 2반"));
            QCOMPARE(view->findChild<QLabel*>(QStringLiteral("weekLine"))->text(), QStringLiteral("이번 주"));
            vopa_test::saveGrab(host.get(), QStringLiteral("class_timetable") + tag);
            view->openDateSheet();
            QTest::qWait(50);
            QVERIFY(view->dateSheet());
            // The sheet has the same height at both window sizes.
            QCOMPARE(view->dateSheet()->findChild<QWidget*>(QStringLiteral("dateSheet"))->height(), 480);
            vopa_test::saveGrab(host.get(), QStringLiteral("date_sheet") + tag);
            auto* calendar = view->dateSheet()->findChild<TableEventsCalendar*>();
            QVERIFY(calendar);
            // Calls the calendar's handler directly with the 18th, a day without meals in the test
            // data. Choosing a day must close the sheet and load that day.
            calendar->_onDaySelected(QDate(2026, 12, 18), QDate(2026, 12, 18));
            QVERIFY(vopa_test::waitUntil([&] { return !view->dateSheet(); }));
            QVERIFY(vopa_test::waitUntil([&] { return view->findChild<QWidget*>(QStringLiteral("noMealCard")) != nullptr; }));
            QTest::qWait(50);
            QCOMPARE(view->findChild<QLabel*>(QStringLiteral("noMealText"))->text(),
                     QStringLiteral("2026년 12월 18일 급식 정보가 없습니다."));
            vopa_test::saveGrab(host.get(), QStringLiteral("no_meals") + tag);
        }
        signIn(person("1001", "2001", "김선생", "1"), "1001", Json{{"meal_admin_codes", {"2001"}}});
        // The teacher timetables the fixture holds for group 32, given to this school too.
        vts::ojson teachers = server->store().table("teacher_timetables").at(0);
        teachers["groupcode"] = "1001";
        server->store().table("teacher_timetables").push_back(teachers);
        auto host = window(size, &view);
        QVERIFY(vopa_test::waitUntil([&] { return view->findChild<QWidget*>(QStringLiteral("timetableGrid")) != nullptr; }));
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("teacherPicker")));
        auto* grid = view->findChild<SchoolLifeTimetableGrid*>(QStringLiteral("timetableGrid"));
        // A cell in teacher mode holds the subject and the class, as in "국어" over "3-2". The next
        // check has a longer one with a further line.
        QCOMPARE(grid->cellText(1, 1), QStringLiteral("국어\n3-2"));
        QCOMPARE(grid->cellText(3, 2), QStringLiteral("체육 3-2\n미용과"));
        vopa_test::saveGrab(host.get(), QStringLiteral("teacher_timetable") + tag);
        // The class picker takes the place of the teacher's view only after the redraw, so the
        // test waits for it to appear.
        view->findChild<QPushButton*>(QStringLiteral("timetableModeClassroom"))->click();
        QVERIFY(vopa_test::waitUntil([&] { return view->findChild<QWidget*>(QStringLiteral("classPicker")) != nullptr; }));
        vopa_test::saveGrab(host.get(), QStringLiteral("teacher_class_mode") + tag);
        auto* scroll = view->findChild<QWidget*>(QStringLiteral("mealHeader"));
        QVERIFY(scroll);
        QWidget* card = cardOf(view, QStringLiteral("2"));
        QVERIFY(card);
        auto* picture = card->findChild<VopaNetworkImage*>(QStringLiteral("photoImage"));
        // The card is saved only after its photo has loaded, or the picture would show the loading
        // state.
        QVERIFY(vopa_test::waitUntil([&] { return picture->state() == VopaNetworkImage::State::loaded; }, 10000));
        QTest::qWait(50);
        vopa_test::saveGrab(card, QStringLiteral("lunch_card_admin") + tag);
    }
};

VOPA_TEST_MAIN(TestSchoolLifeView)
#include "tst_schoollife_view.moc"
