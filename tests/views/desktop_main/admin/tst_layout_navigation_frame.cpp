/*
 * Checks which sections an admin frame offers, how a frame takes over the group and user handed to
 * it as JSON, and how it answers calls from other windows. Each test begins with a reset database
 * holding one user and with a central store that merely records box-pool requests. A frame writes
 * to the shared interface provider while it is being built, so init and cleanup put that state
 * back around each test. Most tests build frames in this process; the last two start a child
 * process, a real sub-window in one and a small recording script in the other.
 */
#include "support/vopa_test.h"

#include "support/shell_records.h"

#include "lib_data/vopa_sqlite_db.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/vopa_window_channel.h"
#include "views/desktop_main/admin/layout_navigation_frame.h"
#include "views/desktop_main/box/box_list_view_base.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QToolButton>
#include <QVBoxLayout>


using namespace shell_records;
using Json = nlohmann::ordered_json;

namespace {

// Replaces the central stores during a test: a box-pool update leaves one "group/user" entry and
// does no work, so a test can tell who asked and how often.
class CountingStores : public VopaCentralStores {
public:
    QStringList boxPools;
    // The body never suspends, and a QCoro task starts running as soon as it is called, so the
    // entry is recorded by the time the caller gets the task back.
    QCoro::Task<void> updateBoxPool(QString g, QString u, QString, bool) override {
        boxPools << g + "/" + u;
        co_return;
    }
};

// The user goes into the data column as dumped JSON text, not as a nested object; the user code
// serves both as the row's key and as a column.
void storeUser(const UserPtr& u) {
    Json row = Json::object();
    row["usercode"] = u->userCode.toStdString();
    row["data"] = u->toJson().dump();
    VopaDatabaseHelper::instance().insert(QStringLiteral("vopa_user"), u->userCode, row);
}

// isgroupadmin is the number 1 or 0, not a JSON boolean. User 2001 of group 1001 is the one init
// stores, so this argument is accepted as it stands.
Json args3(bool admin) {
    Json a = Json::object();
    a["groupinfo"] = {{"groupcode", "1001"}, {"groupname", "보파초등학교"}, {"isgroupadmin", admin ? 1 : 0}};
    a["userinfo"] = {{"usercode", "2001"}, {"groupcode", "1001"}, {"username", "김선생"}};
    return a;
}

// The window argument the room list starts a sub-window with.
Json windowArgument(bool admin) {
    Json w = Json::object();
    w["args1"] = "Sub window";
    w["args2"] = 100;
    w["args3"] = args3(admin);
    w["business"] = "";
    return w;
}

} // namespace

class TestLayoutNavigationFrame : public QObject {
    Q_OBJECT
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Borrowed: VopaCentralStores owns the object after install(). Use it only between init and
    // cleanup.
    CountingStores* stores = nullptr;

private slots:
    void init() {
        auto s = std::make_unique<CountingStores>();
        // Taken before the move below, which leaves s empty.
        stores = s.get();
        VopaCentralStores::install(std::move(s));
        VopaDatabaseHelper::instance().resetDatabase();
        c.resetToInitialState();
        // 2001 is the only user stored, which separates the accepted argument from the one naming
        // 2999 in anotherUsersArgumentIsRefused.
        storeUser(user("0", "2001", "김선생"));
        DEBUGFLAG = true;
    }
    void cleanup() {
        // The box lists' pool synchronisations end before the next test (or the exit).
        QVERIFY(vopa_test::waitUntil([] { return BoxListViewBase::pendingPoolSyncs() == 0; }, 90000));
        // Building a MainFrame switches this on, as frameTakesItsArguments checks; left on, it
        // would carry over into the next test.
        c.isSubWindow = false;
        VopaCentralStores::install(nullptr);
    }

    void sectionsByAdministration() {
        QCOMPARE(vopaFrameSections(false).size(), 2);
        const auto three = vopaFrameSections(true);
        QCOMPARE(three.size(), 3);
        QCOMPARE(three.at(0).tooltip, QString("박스 만들기 / 보내기 / 서식"));
        QCOMPARE(three.at(1).tooltip, QString("응답 확인 / 결재협업"));
        QCOMPARE(three.at(2).tooltip, QString("조직관리"));
    }

    void frameTakesItsArguments() {
        ADMIN_CENTRAL_PROVIDER admin;
        MainFrame frame(args3(true), &admin);
        // The checks follow the constructor directly, with no event loop in between: accepting the
        // argument and filling both providers must be finished when it returns.
        QVERIFY2(frame.argumentsAccepted(), qPrintable(debug_reports.join("\n")));
        QVERIFY(c.isSubWindow);
        QCOMPARE(admin.currentGroupInfo.groupCode, QString("1001"));
        QCOMPARE(admin.userinfo.userCode, QString("2001"));
        QCOMPARE(c.currentGroup.groupCode, QString("1001"));
        // Comparing the whole list proves the pair and also that construction asked just once.
        QCOMPARE(stores->boxPools, QStringList{"1001/2001"});
        LayoutNavigationFrame* nav = frame.frame();
        QVERIFY(!nav->hasCloseButton());
        QCOMPARE(nav->sections().size(), 3);
        QCOMPARE(nav->sectionPage()->objectName(), QString("LayoutBoxDocumentListView"));
        QTest::mouseClick(nav->sectionButton(2), Qt::LeftButton);
        QCOMPARE(nav->selectedSection(), 2);
        QCOMPARE(nav->sectionPage()->objectName(), QString("LayoutAdminManagerView"));
        QVERIFY(nav->sectionButton(2)->isChecked());
        QTest::mouseClick(nav->sectionButton(0), Qt::LeftButton);
        QCOMPARE(nav->sectionPage()->objectName(), QString("LayoutBoxDocumentListView"));
        // Section changes start no further box-pool synchronisation.
        QCOMPARE(stores->boxPools.size(), 1);
        frame.resize(1280, 960);
        frame.show();
        vopa_test::saveGrab(&frame, "sub_window_frame_1280x960");
        // expandedTo takes the larger value for each dimension: a hint of 300x500 would give
        // 360x500.
        frame.resize(frame.minimumSizeHint().expandedTo(QSize(360, 480)));
        vopa_test::saveGrab(&frame, "sub_window_frame_min");
    }

    void notAdministeredShowsTwoSections() {
        ADMIN_CENTRAL_PROVIDER admin;
        MainFrame frame(args3(false), &admin);
        QCOMPARE(frame.frame()->sections().size(), 2);
        QVERIFY(!frame.frame()->sectionButton(2));
    }

    void anotherUsersArgumentIsRefused() {
        ADMIN_CENTRAL_PROVIDER admin;
        Json a = args3(true);
        a["userinfo"]["usercode"] = "2999";
        MainFrame frame(a, &admin);
        QVERIFY(!frame.argumentsAccepted());
        // A refused argument must leave no trace: the provider still has the user code "0" and no
        // box pool was requested.
        QCOMPARE(admin.userinfo.userCode, QString("0"));
        QVERIFY(stores->boxPools.isEmpty());
    }

    void closeButtonOutsideSubWindowMode() {
        c.isSubWindow = false;
        ADMIN_CENTRAL_PROVIDER admin;
        VopaNavigator nav;
        // A page underneath, so that closing the frame takes the depth from 2 to 1 and not to an
        // empty navigator.
        nav.push(new QWidget);
        auto* frame = new LayoutNavigationFrame(&admin);
        nav.push(frame);
        QVERIFY(frame->hasCloseButton());
        frame->findChild<QToolButton*>("frameClose")->click();
        QCOMPARE(nav.depth(), 1);
    }

    void handlerInProcess() {
        ADMIN_CENTRAL_PROVIDER admin;
        MainFrame frame(args3(true), &admin);
        // A section other than the first, so a rebuild that fell back to the start would be
        // noticed below.
        frame.frame()->selectSection(1);
        QCOMPARE(frame._handleMethodCallback("ping", 7), std::optional<QString>("pong"));
        QCOMPARE(frame.rebuilds(), 0);
        QCOMPARE(frame._handleMethodCallback("refresh", 7), std::nullopt);
        // "null" is an ordinary method name here. Like "refresh" it rebuilds and answers nothing,
        // which brings the count to 2; ping added none.
        QCOMPARE(frame._handleMethodCallback("null", 7), std::nullopt);
        QCOMPARE(frame.rebuilds(), 2);
        // A rebuild keeps the selected section.
        QCOMPARE(frame.frame()->selectedSection(), 1);
        QVERIFY(debug_reports.contains("[DEBUG] _handleMethodCallback() / call: ping fromWindowId:7"));
    }

    // A call from another window (its box control pressed again) brings the sub-window to the front;
    // a ping does not.
    void callRaisesTheWindow() {
        // Gives 20 to 39, while pingPongBetweenProcesses uses 40 to 59, so the two tests never
        // share an id within one process. Process 4321 gets 21 here and 41 there.
        const qint64 id = 20 + (QCoreApplication::applicationPid() % 20);
        QWidget window;
        auto* channel = new VopaWindowChannel(id, &window);
        QVERIFY(channel->listen());
        ADMIN_CENTRAL_PROVIDER admin;
        auto* frame = new MainFrame(args3(true), &admin, channel);
        auto* v = new QVBoxLayout(&window);
        v->addWidget(frame);
        window.resize(640, 480);
        window.show();
        QWidget other;
        other.resize(200, 200);
        other.show();
        other.activateWindow();
        QVERIFY(vopa_test::waitUntil([&] { return QApplication::activeWindow() == &other; }));
        const struct {
            const char* call;
            bool raises;
        } rows[] = {{"ping", false}, {"raise", true}};
        for (const auto& row : rows) {
            // Repeated for each row, so that a row does not inherit the active window from the one
            // before.
            other.activateWindow();
            QVERIFY(vopa_test::waitUntil([&] { return QApplication::activeWindow() == &other; }));
            // waitFor keeps an event loop running, which lets this same process serve the call it
            // is waiting for.
            QCoro::waitFor(VopaWindowChannel::invoke(id, QString::fromLatin1(row.call), 0));
            QTest::qWait(50);
            QCOMPARE(QApplication::activeWindow() == &window, row.raises);
        }
    }

    // Two real processes: this one and the program itself started as a sub-window, the way the
    // room list opens one ("multi_window <id> <json>").
    void pingPongBetweenProcesses() {
        const QString program = QCoreApplication::applicationDirPath() + "/vopa";
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        const qint64 id = 40 + (QCoreApplication::applicationPid() % 20);
        QProcess sub;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        sub.setProcessEnvironment(env);
        sub.start(program, {"multi_window", QString::number(id), QString::fromStdString(windowArgument(true).dump())});
        QVERIFY(sub.waitForStarted(5000));

        std::optional<QString> answer;
        QElapsedTimer waited;
        waited.start();
        // Until the child listens, a ping has no answer, so it is repeated. The loop also ends
        // when the child exits, so a failed start is reported with its error output without using
        // up the two minutes.
        while (!answer && sub.state() == QProcess::Running && waited.elapsed() < 120000) {
            answer = QCoro::waitFor(VopaWindowChannel::invoke(id, "ping", 0));
            if (!answer)
                QTest::qWait(100);
        }
        QVERIFY2(answer, sub.readAllStandardError().constData());
        QCOMPARE(*answer, QString("pong"));
        QVERIFY(VopaWindowChannel::openWindowIds().contains(id));
        // The socket is the user's own.
        const QFileDevice::Permissions p = QFile::permissions(VopaWindowChannel::socketPath(id));
        QVERIFY(!(p & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup)));

        // Any other call rebuilds the frame and has no answer; the window keeps answering.
        QCOMPARE(QCoro::waitFor(VopaWindowChannel::invoke(id, "refresh", 0)), std::nullopt);
        QCOMPARE(QCoro::waitFor(VopaWindowChannel::invoke(id, "ping", 0)), std::optional<QString>("pong"));
        // No such window: no answer.
        QCOMPARE(QCoro::waitFor(VopaWindowChannel::invoke(id + 1000, "ping", 0)), std::nullopt);
        sub.terminate();
        QVERIFY(sub.waitForFinished(10000));
    }

    // Opening a sub-window runs the program with "multi_window <id> <json>" as separate arguments.
    void openSubWindowStartsTheProgram() {
        const QString script = vopa_test::sandboxDir() + "/record-args.sh";
        const QString out = vopa_test::sandboxDir() + "/args.txt";
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Quoted "$@" keeps each argument whole and printf puts each on its own line. dump()
        // without indentation yields a single line, so three arguments make three lines.
        f.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\n").toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Json a = windowArgument(false);
        // Spaces, a semicolon and a command substitution: passed through a shell, this name would
        // be split or expanded and the JSON comparison at the end would fail.
        a["args3"]["groupinfo"]["groupname"] = "보파; rm -rf / $(whoami)";
        const std::optional<qint64> id = vopaOpenSubWindow(a, script);
        QVERIFY(id);
        // The shell creates the redirected file before the loop writes to it, so existence alone
        // is not enough.
        QVERIFY(vopa_test::waitUntil([&] { return QFile::exists(out) && QFile(out).size() > 0; }, 10000));
        QFile r(out);
        QVERIFY(r.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(r.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QString("multi_window"));
        QCOMPARE(lines.at(1), QString::number(*id));
        QVERIFY(Json::parse(lines.at(2).toStdString()) == a);
    }
};

VOPA_TEST_MAIN(TestLayoutNavigationFrame)
#include "tst_layout_navigation_frame.moc"
