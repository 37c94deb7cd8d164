// The desktop box message list of a busy staff member: 5,000 boxes (2,500 own box messages, 2,500
// received with their parents, 20 items each, default pictures). The list built and first painted
// at 1280 × 960, and rebuilt and repainted on a store notice, each beside a plain QListView over the
// same 5,000 titles (model set and first paint) in the same run; and the growth of the process for
// building the list.
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "views/desktop_main/box/layout_box_message_list_view.h"

#include "bench_goal.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Both seed loops append to userBoxPool and g_titles, so each ends with kOwn + kReceived entries.
// The floor views show as many rows as there are pooled boxes only while that holds.
constexpr int kOwn = 2500;
constexpr int kReceived = 2500;
constexpr int kItems = 20;
// Received box i comes from user 3000 + i % kColleagues, so 2,500 boxes give each sender 12 or 13.
constexpr int kColleagues = 200;
const QSize kWindow(1280, 960);
const QString kGroup = QStringLiteral("1001");
const QString kMe = QStringLiteral("2001");

// Filled by seed() in the order the boxes are pooled. The floor benchmarks read it, so seed() has
// to run first or they would measure an empty view.
QStringList g_titles;

// One input item as the form editor writes it.
nlohmann::ordered_json item(int index) {
    nlohmann::ordered_json m;
    m["px"] = 100.5 + index * 7;
    m["py"] = 140.25 + index * 31;
    m["width"] = 220.0;
    m["height"] = 44.0;
    m["fontscale"] = 1.0;
    m["pageindex"] = 1;
    m["index"] = index;
    m["parentindex"] = -1;
    m["color"] = "#84C7AE";
    m["visible"] = false;
    m["focus"] = false;
    m["isselected"] = false;
    // Indexes 0, 3, ... 18 become checkboxes, so a box of 20 items has 7 checkboxes and 13 text
    // fields.
    m["type"] = index % 3 == 0 ? "checkbox" : "text";
    m["name"] = "항목 " + std::to_string(index);
    m["value"] = nullptr;
    m["bnecessity"] = true;
    m["isalterflag"] = false;
    m["limitcount"] = 0;
    m["targetgroupid"] = 0;
    m["targetuserid"] = "0";
    m["targetusercodes"] = nlohmann::ordered_json::array();
    m["forwardsusercodes"] = nlohmann::ordered_json::array();
    m["listitems"] = nlohmann::ordered_json::array();
    // array() keeps the outer level a list, while the inner pairs become one map, so radioitems
    // holds a single entry with an empty name.
    m["radioitems"] = nlohmann::ordered_json::array({{{"name", ""}, {"value", false}}});
    m["formatitems"] = nlohmann::ordered_json::array();
    m["formatcode"] = "";
    m["align"] = "CENTER";
    return m;
}

// Gives a time m whole minutes after a fixed start, in microseconds. The LL suffixes keep the
// arithmetic in 64 bits, which the product needs.
RecordTime minutes(int m) { return RecordTime::fromUsecs((1'765'000'000LL + m * 60LL) * 1'000'000LL); }

// Builds a box in memory, then sends it through toJson() and fromJson(), so the pooled object has
// the shape that parsing gives it rather than the one set by hand here.
BoxMainPtr box(const QString& code, const QString& owner, const QString& title, int minute) {
    auto b = std::make_shared<BoxMain>();
    b->boxcode = code;
    b->groupcode = kGroup;
    b->usercode = owner;
    b->type = QStringLiteral("BOXMESSAGE");
    b->title = title;
    b->desc = QStringLiteral("가정통신문 회신 부탁드립니다.");
    b->status = QStringLiteral("WORKING");
    b->insertdate = minutes(minute);
    b->moditydate = minutes(minute);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (int i = 0; i < kItems; ++i)
        items.push_back(item(i));
    b->contents = makeBoxJsonList(std::move(items));
    // Pooled boxes are read from the server's records (or the local table's copies of them).
    std::optional<BoxMain> read = BoxMain::fromJson(b->toJson());
    // If fromJson() gives nothing, the hand-built box is pooled instead. Otherwise the parsed one
    // is moved into its own shared object.
    return read ? std::make_shared<BoxMain>(std::move(*read)) : b;
}

// Fills the two provider singletons that the list reads. It only appends, so a second call would
// double the pools and the titles.
void seed() {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    GroupMain group;
    group.groupCode = kGroup;
    group.groupName = QStringLiteral("보파초등학교");
    c.userGroups = {group};
    c.currentGroup = group;
    auto user = [&](const QString& code, const QString& name) {
        auto u = std::make_shared<User>();
        u->groupCode = kGroup;
        u->userCode = code;
        u->userName = name;
        u->userType = QStringLiteral("1");
        u->userimagethumb = QStringLiteral("default");
        c.userPool.append(u);
    };
    user(kMe, QStringLiteral("김보파"));
    for (int i = 0; i < kColleagues; ++i)
        user(QString::number(3000 + i), QStringLiteral("교사%1").arg(i));
    // Relies on kMe having been added before the colleagues: the first user in the pool becomes
    // the logged-in one.
    c.currentUser = c.userPool.first();
    c.isLoginState = true;
    c.isInitialLoading = false;
    c.isSubWindow = true;

    BOX_INTERFACE_PROVIDER& store = BOX_INTERFACE_INSTANCE;
    for (int i = 0; i < kOwn; ++i) {
        const QString title = QStringLiteral("%1반 현장 체험 학습 안내 %2").arg(i % 12 + 1).arg(i);
        // Own boxes take even minutes and received ones odd minutes, so the two kinds interleave
        // by date although the pool holds all own boxes first. Own box 3 is at minute 6, received
        // box 3 at minute 7.
        store.userBoxPool.append(box(QString::number(100000 + i), kMe, title, 2 * i));
        g_titles << title;
    }
    for (int i = 0; i < kReceived; ++i) {
        const QString title = QStringLiteral("학부모 상담 주간 신청 %1").arg(i);
        const QString code = QString::number(200000 + i);
        store.userBoxPool.append(box(code, QString::number(3000 + i % kColleagues), title, 2 * i + 1));
        // The response points to the box just pooled through the same boxcode, and its sendercode
        // repeats the box's owner. Keep the three expressions in step, or a received entry loses
        // its parent.
        auto r = std::make_shared<BoxUserResponse>();
        r->rescode = QString::number(300000 + i);
        r->groupcode = kGroup;
        r->sendercode = QString::number(3000 + i % kColleagues);
        r->boxcode = code;
        r->usercode = kMe;
        // Every fourth response is DONE, which makes 625 done and 1,875 unread.
        r->status = i % 4 == 0 ? QStringLiteral("DONE") : QStringLiteral("UNREAD");
        r->insertdate = minutes(2 * i + 1);
        r->moditydate = minutes(2 * i + 1);
        store.userRCVBoxPool.append(r);
        g_titles << title;
    }
}

// What the event loop does between two user actions (the pool syncs a list starts answering, earlier
// repaints), outside the measured time.
void settle() {
    // Stops as soon as no pool sync is pending, and gives up after 200 rounds of at most about 5
    // ms each, so a sync that never ends cannot hang the run.
    for (int i = 0; i < 200 && BoxListViewBase::pendingPoolSyncs() > 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    // Objects passed to deleteLater() are not freed by processEvents() when no event loop is
    // running, so their deletion is forced here. Otherwise they would pile up over the iterations.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// grab() lays out and renders the widget at its current size without showing it, so the resize has
// to come first. The caller owns the list.
std::unique_ptr<LayoutBoxMessageListView> buildAndPaint() {
    auto list = std::make_unique<LayoutBoxMessageListView>();
    list->resize(kWindow);
    benchmark::DoNotOptimize(list->grab());
    return list;
}

void BM_BoxList_BuildAndPaint(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<LayoutBoxMessageListView> list = buildAndPaint();
        state.PauseTiming();
        // The list is destroyed before settle(), so what its destruction leaves queued is also
        // drained before the next timed build.
        list.reset();
        settle();
        state.ResumeTiming();
    }
}

void BM_Floor_BuildAndPaint(benchmark::State& state) {
    for (auto _ : state) {
        // The view does not own its model. The model is therefore created first and, below,
        // released last.
        auto model = std::make_unique<QStringListModel>(g_titles);
        auto view = std::make_unique<QListView>();
        view->setModel(model.get());
        view->resize(kWindow);
        benchmark::DoNotOptimize(view->grab());
        state.PauseTiming();
        view.reset();
        model.reset();
        settle();
        state.ResumeTiming();
    }
}

void BM_BoxList_RebuildOnNotice(benchmark::State& state) {
    // Built and settled before the loop, so the first build stays out of the figures and each
    // iteration starts from a list already painted.
    std::unique_ptr<LayoutBoxMessageListView> list = buildAndPaint();
    settle();
    for (auto _ : state) {
        BOX_INTERFACE_INSTANCE.boxRedraw();
        // Painting through grab() puts the repaint inside the timed part instead of leaving it to
        // a later event. Work still queued afterwards runs in settle(), untimed.
        benchmark::DoNotOptimize(list->grab());
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    // Reports how many cards the list held at the end, so a fast time can be told apart from a
    // list that came out short.
    state.counters["cards"] = double(list->cardView()->cardCount());
}

void BM_Floor_RebuildOnNotice(benchmark::State& state) {
    QStringListModel model(g_titles);
    QListView view;
    view.setModel(&model);
    view.resize(kWindow);
    benchmark::DoNotOptimize(view.grab());
    for (auto _ : state) {
        // Setting the same titles again still resets the model, so the view has to start over as
        // the box list does after a notice.
        model.setStringList(g_titles);
        benchmark::DoNotOptimize(view.grab());
    }
}

// main() names these functions as strings when it pairs each with its floor, so a rename has to be
// made in both places. Wall time is used, and each runs for at least two seconds.
BENCHMARK(BM_BoxList_BuildAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_BuildAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BoxList_RebuildOnNotice)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_RebuildOnNotice)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The growth of the process while the work runs: the peak above the start, and what stays.
void printMemory(const char* name, const std::function<std::shared_ptr<void>()>& work) {
    // Drains earlier leftovers so that they are not counted as growth of this work.
    settle();
    const long before = vopa_bench::statusKb("VmRSS");
    const long peakBefore = vopa_bench::statusKb("VmHWM");
    // Holding the result keeps the built widgets alive until the second VmRSS reading, which is
    // what makes the "kept" figure meaningful.
    std::shared_ptr<void> kept = work();
    const long after = vopa_bench::statusKb("VmRSS");
    // VmHWM covers the whole life of the process. With 100 MiB before, an old peak of 120 and 110
    // after, a new peak of 150 gives a growth of 50; an unchanged peak of 120 gives 110 - 100 =
    // 10.
    const long peak = vopa_bench::statusKb("VmHWM");
    // The high-water mark only says something when the work raised it.
    const long peakGrowth = peak > peakBefore ? peak - before : after - before;
    std::printf("memory | %s | peak growth %.1f MiB | kept %.1f MiB\n", name, peakGrowth / 1024.0,
                (after - before) / 1024.0);
    std::fflush(stdout);
    kept.reset();
    settle();
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("vopa-bench-XXXXXX")));
    // Set before the application object and the providers exist, so that data, settings and cache
    // paths resolve inside the temporary directory, which is removed at exit.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, dir.path().toUtf8());
    // The platform plugin is chosen when QApplication is constructed, so this must come before it.
    // No display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));
    seed();
    // Memory first, while the process has not yet been through the timed runs.
    printMemory("box message list over 5,000 boxes, built and painted", [] {
        return std::shared_ptr<void>(buildAndPaint());
    });
    // The first call may have raised the high-water mark already. Unless this view goes beyond it,
    // the peak growth printed here is simply after - before.
    printMemory("plain QListView over the 5,000 titles, model set and painted", [] {
        auto model = std::make_shared<QStringListModel>(g_titles);
        auto view = std::make_shared<QListView>();
        view->setModel(model.get());
        view->resize(kWindow);
        benchmark::DoNotOptimize(view->grab());
        // The pair keeps both view and model alive behind one untyped pointer. The deleter has to
        // cast back to exactly the type that the pair was created with.
        return std::shared_ptr<void>(new std::pair(view, model), [](void* p) {
            delete static_cast<std::pair<std::shared_ptr<QListView>, std::shared_ptr<QStringListModel>>*>(p);
        });
    });
    // Goals: each within 3 times its floor.
    return vopa_bench::runWithGoals(
        argc, argv,
        {{"box_lists: message list over 5,000 boxes built + first paint vs QListView model set + first paint",
          "BM_BoxList_BuildAndPaint", "BM_Floor_BuildAndPaint", 3.0},
         {"box_lists: rebuild + repaint on a store notice vs QListView model reset + repaint",
          "BM_BoxList_RebuildOnNotice", "BM_Floor_RebuildOnNotice", 3.0}});
}
