// The box store's undo history on a 300-item document: recording 1,000 edits of one moved item each,
// then undoing and redoing all of them, beside a bare deep copy of the same 300 item maps per step.
#include "library_statusManager/provider/boxProvider.h"

#include "bench_goal.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <fstream>
#include <memory>
#include <string>

using Json = nlohmann::ordered_json;

namespace {

constexpr int kItems = 300;
constexpr int kEdits = 1000;

// A form as the editor saves it: text fields, lists and radios with their entries, format items and
// an approval line, every map's "index" its position.
const Json& documentItems() {
    static const Json items = [] {
        Json out = Json::array();
        for (int i = 0; i < kItems; ++i) {
            MovableBoxData b;
            b.index = i;
            b.pageindex = 1 + i / 30;
            b.px = 40 + (i % 6) * 200;
            b.py = 60 + (i % 30) * 40;
            b.width = 180;
            b.height = 32;
            b.visible = true;
            b.name = QStringLiteral("항목_%1").arg(i, 2, 10, QLatin1Char('0'));
            switch (i % 5) {
            case 0:
                b.type = QStringLiteral("text");
                b.value = "홍길동";
                break;
            case 1:
                b.type = QStringLiteral("list");
                b.listitems = makeBoxJsonList(Json::array({Json{{"text", "참석"}, {"value", true}},
                                                           Json{{"text", "불참"}, {"value", false}},
                                                           Json{{"text", "미정"}, {"value", false}}}));
                break;
            case 2:
                b.type = QStringLiteral("format");
                b.formatcode = QStringLiteral("${value1}-${value2}");
                b.formatitems = makeBoxJsonList(Json::array({Json{{"type", "year"}, {"value", "2026"}},
                                                             Json{{"type", "number"}, {"value", ""}}}));
                break;
            case 3:
                b.type = QStringLiteral("approval");
                b.targetusercodes = makeBoxJsonList(Json::array({"2301", "2302", "UNDEFINED"}));
                b.forwardsusercodes = makeBoxJsonList(Json::array({"2303"}));
                break;
            default:
                b.type = QStringLiteral("checkbox");
                b.value = false;
                break;
            }
            out.push_back(b.toJson());
        }
        return out;
    }();
    return items;
}

std::unique_ptr<BOX_INTERFACE_PROVIDER> openedDocument() {
    auto store = std::make_unique<BOX_INTERFACE_PROVIDER>();
    store->loadBoxData(1, documentItems(), true);
    return store;
}

void recordEdit(BOX_INTERFACE_PROVIDER& store, int edit) {
    store.boxes[edit % kItems]->px += 1;
    store.addUndoBuffer(QLatin1String(box_undo_kind::MOVE_INPUT_ITEM), 1);
}

void BM_RecordStep(benchmark::State& state) {
    auto store = openedDocument();
    int edit = 0;
    for (auto _ : state)
        recordEdit(*store, edit++);
    benchmark::DoNotOptimize(store->undoBuffer.size());
}

void BM_UndoStep(benchmark::State& state) {
    auto store = openedDocument();
    for (int e = 0; e < kEdits; ++e)
        recordEdit(*store, e);
    for (auto _ : state)
        store->undo();
    if (store->undoIndex != 0)
        state.SkipWithError("undo did not reach the opened document");
}

void BM_RedoStep(benchmark::State& state) {
    auto store = openedDocument();
    for (int e = 0; e < kEdits; ++e)
        recordEdit(*store, e);
    for (int e = 0; e < kEdits; ++e)
        store->undo();
    for (auto _ : state)
        store->redo();
    if (store->undoIndex != kEdits)
        state.SkipWithError("redo did not reach the last edit");
}

// The floor: what any history holding a full copy of the items pays per step.
void BM_DeepCopyFloor(benchmark::State& state) {
    const Json& maps = documentItems();
    for (auto _ : state) {
        Json copy = maps;
        benchmark::DoNotOptimize(copy);
    }
}

using vopa_bench::statusKb;

// The process's growth at its peak while a history of the whole sequence is made and walked.
double historyPeakMb() {
    documentItems();
    malloc_trim(0);
    const long before = statusKb("VmRSS");
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    auto store = openedDocument();
    for (int e = 0; e < kEdits; ++e)
        recordEdit(*store, e);
    for (int e = 0; e < kEdits; ++e)
        store->undo();
    for (int e = 0; e < kEdits; ++e)
        store->redo();
    const long peak = statusKb("VmHWM");
    return double(peak - before) / 1024.0;
}

} // namespace

BENCHMARK(BM_RecordStep)->Iterations(kEdits)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UndoStep)->Iterations(kEdits)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RedoStep)->Iterations(kEdits)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DeepCopyFloor)->Iterations(kEdits)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Goals per step: recording, undo and redo each within 3 times the floor and under 5 ms; the history's
// peak memory under 50 MB.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double peakMb = historyPeakMb();
    return vopa_bench::runWithGoals(
        argc, argv,
        {{"box_undo: record one step vs deep copy of 300 maps", "BM_RecordStep", "BM_DeepCopyFloor", 3.0},
         {"box_undo: undo one step vs deep copy of 300 maps", "BM_UndoStep", "BM_DeepCopyFloor", 3.0},
         {"box_undo: redo one step vs deep copy of 300 maps", "BM_RedoStep", "BM_DeepCopyFloor", 3.0}},
        [peakMb](const vopa_bench::GoalReporter& r) {
            vopa_bench::printLimitGoal("box_undo: record one step", r.times("BM_RecordStep").wallMs, "ms", 5.0);
            vopa_bench::printLimitGoal("box_undo: undo one step", r.times("BM_UndoStep").wallMs, "ms", 5.0);
            vopa_bench::printLimitGoal("box_undo: redo one step", r.times("BM_RedoStep").wallMs, "ms", 5.0);
            vopa_bench::printLimitGoal("box_undo: history peak memory, 1,000 steps of 300 items", peakMb, "MB",
                                       50.0);
        });
}
