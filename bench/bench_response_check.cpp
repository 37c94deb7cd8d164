// The response checking screen of a box with 500 responses, shown in a sub-window frame of 1280 × 960
// on its document tab with one "DONE" response and its sketches over the Korean page: 200 notices of
// the signal service, each with the repaint it asks for, beside 200 repaints of the unchanged screen in
// the same run. The document comes from the loopback server once, before either side is timed.
// Goals: within 1.5 times the repaints, and under 16 ms per notice.
#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/desktop_main/box/layout_box_response_check_view.h"
#include "vopa_provider_tree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench_goal.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kResponses = 500;
constexpr int kNotices = 200;
const QString kGroup = QStringLiteral("1850");

// The server and the tree live on main()'s stack and these pointers only refer to them. The view
// is created in openScreen() and deleted at the end of main().
vts::TestServer* g_server = nullptr;
VopaProviderTree* g_tree = nullptr;
LayoutBoxResponseCheckView* g_view = nullptr;
double g_noticeMs = 0;
double g_repaintMs = 0;

// Runs the event loop until the condition holds or the time is up. The last call of done() gives
// the state at the end, so a timeout returns false. A condition that is always false makes it a
// plain wait.
bool spinUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The demo school's staff member 4371 signed in; box 9776 carries 500 responses of 100 users.
BoxMainPtr setup() {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    UserList pool;
    for (const Json& u : g_server->store().table("users"))
        if (std::optional<User> user = User::fromJson(u); user && user->groupCode == kGroup)
            pool << std::make_shared<User>(*user);
    // The user codes 30600 to 30699 are the ones the generated responses use below, five responses
    // to each user.
    for (int i = 0; i < 100; ++i) {
        auto user = std::make_shared<User>(User::placeholder());
        user->groupCode = kGroup;
        user->userCode = QString::number(30600 + i);
        user->userName = QStringLiteral("학생%1").arg(i);
        user->userType = QStringLiteral("2");
        pool << user;
    }
    c.userPool = pool;
    // The current user is the same object as the one in the pool, not a copy, so both show the
    // same data.
    for (const UserPtr& u : pool)
        if (u->userCode == QLatin1String("4371"))
            c.currentUser = u;
    GroupMain g;
    g.groupCode = kGroup;
    c.userGroups = {g};
    for (const Json& b : g_server->store().table("boxes"))
        if (b.value("boxcode", std::string()) == "9776")
            store.userBoxPool << std::make_shared<BoxMain>(*BoxMain::fromJson(b));
    for (const Json& r : g_server->store().table("responses"))
        if (r.value("boxcode", std::string()) == "9776")
            store.userRCVBoxPool << std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(r));
    Json done;
    // Response 9800 serves as the pattern for the 500 generated ones, and openScreen() later opens
    // it by the same code.
    for (const Json& r : g_server->store().table("responses"))
        if (r.value("rescode", std::string()) == "9800")
            done = r;
    for (int i = 0; i < kResponses; ++i) {
        Json r = done;
        r["rescode"] = std::to_string(34600 + i);
        r["usercode"] = std::to_string(30600 + i % 100);
        // Every third response is "READ", starting with the first: 167 of them, against 333 that
        // are "DONE".
        r["status"] = i % 3 ? "DONE" : "READ";
        store.userRCVBoxPool << std::make_shared<BoxUserResponse>(*BoxUserResponse::fromJson(r));
    }
    BoxMainPtr box = store.findPooledBox(QStringLiteral("9776"));
    // The box gets its own copy of the canvas before the file name is changed, so anything else
    // that holds the old canvas object keeps its name.
    box->canvas = std::make_shared<BoxCanvasObject>(*box->canvas);
    box->canvas->hashcode = QStringLiteral("box_document_9500.pdf");
    // Comes after the pool is filled, because openScreen() searches the box's responseList for the
    // response to show.
    box->responsesFromPool();
    return box;
}

void openScreen(const BoxMainPtr& box) {
    g_view = new LayoutBoxResponseCheckView([] {}, box, {}, true);
    g_view->setPlatform(ResponseCheckPlatform::desktop, true);
    g_tree->attachTo(g_view);
    g_view->resize(1280, 960);
    g_view->show();
    LayoutBoxResponseCheckViewState* s = g_view->state();
    // The requests and the page loading advance inside the event loop, so the wait has to keep it
    // turning. The steps below need the document and its current page.
    spinUntil([&] { return s->pdfDocument && s->current_page && !s->isLoading; });
    BoxUserResponsePtr shown;
    for (const BoxUserResponsePtr& r : box->responseList)
        if (r->rescode == QLatin1String("9800"))
            shown = r;
    // Blocks until the coroutine has finished while events keep running, so the tab is switched on
    // a screen that already shows the response.
    QCoro::waitFor(s->openBoxUserResponse({shown}));
    // Selects the last tab, whatever their number. Tabs count from 0, hence the minus 1.
    s->_contentTabController->setIndex(int(s->contentTabLabels.size()) - 1);
    spinUntil([&] { return !g_view->frame()->pageImage().isNull(); });
    // Let the sketch picture and the pool sync come in before anything is timed.
    spinUntil([] { return false; }, 1500);
    std::printf("info | responses %lld | content tabs %lld | page rendered %dx%d | renders %d\n",
                static_cast<long long>(box->responseList.size()), static_cast<long long>(s->contentTabLabels.size()),
                g_view->frame()->pageImage().width(), g_view->frame()->pageImage().height(),
                g_view->frame()->renderCount());
}

void BM_SignalNotices(benchmark::State& state) {
    // The count is taken before the loop and compared after it. A notice may repaint the finished
    // page image, but a single new rendering of the page fails the run.
    const int renders = g_view->frame()->renderCount();
    for (auto _ : state) {
        for (int i = 0; i < kNotices; ++i) {
            emit VOPA_SOCKETSERVICE_INSTANCE().changed();
            // What the notice left queued runs in its turn, before the repaint.
            QCoreApplication::sendPostedEvents();
            // repaint() paints at once. With update() the 200 requests could merge into fewer
            // paints, and the time per notice would mean nothing.
            g_view->repaint();
        }
    }
    if (g_view->frame()->renderCount() != renders)
        state.SkipWithError("a notice rendered the page again");
}
// One iteration is 200 notices, so the reported time covers 200 of them, and main() divides by
// kNotices for a single one.
BENCHMARK(BM_SignalNotices)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Repaints(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < kNotices; ++i) {
            // Kept here as well, so that the two loops differ in nothing but the signal.
            QCoreApplication::sendPostedEvents();
            g_view->repaint();
        }
}
BENCHMARK(BM_Repaints)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Platform and folders are set before QApplication exists, since Qt picks its platform when
    // that object is built. The temporary folder keeps the run away from the user's own files.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa-bench"));
    setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    vts::TestServer server;
    g_server = &server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_response_check: the loopback server did not start\n");
        return 1;
    }
    VopaTls::install(vts::TestServer::caFile());
    VopaSettings settings;
    // The ports are read after the server has started. The settings are in place before the
    // central services are installed and the screen opens, so these already find the loopback
    // address.
    settings.apiHost = QStringLiteral("127.0.0.1");
    settings.apiPort = server.apiPort();
    settings.signalPort = server.signalPort();
    VopaSettings::setInstance(settings);
    installVopaCentralServices();
    // Sketch pictures come through the file cache, as in the running program.

    installVopaKitDataSources();
    VopaDatabaseHelper::instance().initNewTables(QStringLiteral("CHECK_ALL"));
    VopaProviderTree tree(false);
    // openScreen() attaches the view through this pointer, so it must be set first. setup() runs
    // before openScreen() because its box is the argument.
    g_tree = &tree;
    openScreen(setup());

    // Taken after the screen has opened, so the difference printed at the end leaves out the
    // requests that loaded it.
    const qsizetype requestsBefore = server.api().requests().size();
    benchmark::Initialize(&argc, argv);
    vopa_bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_noticeMs = reporter.times("BM_SignalNotices").wallMs;
    g_repaintMs = reporter.times("BM_Repaints").wallMs;
    vopa_bench::printRatioGoal("check screen, 200 signal notices of a 500-response box, vs 200 repaints", g_noticeMs,
                               g_repaintMs, "ms", 1.5);
    // The limit is for one notice: 1000 ms for an iteration would be 1000 / 200 = 5 ms, against a
    // limit of 16.
    vopa_bench::printLimitGoal("check screen, one signal notice with its repaint", g_noticeMs / kNotices, "ms", 16);
    std::printf("info | requests to the server while timed: %lld\n",
                static_cast<long long>(server.api().requests().size() - requestsBefore));
    benchmark::Shutdown();
    // The view goes while the application, the tree and the server still exist. Those are
    // destroyed when main() returns.
    delete g_view;
    return 0;
}
