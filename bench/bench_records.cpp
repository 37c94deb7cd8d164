// Reading message records, and box records with their items, from their JSON texts, beside a bare parse (and
// dump) of the same texts in the same run.
#include "models/model_chat_message.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_settings.h"
#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QDir>

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <utility>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

constexpr int kMessages = 100000;

// Messages as the chat endpoint sends them: mostly text, some with a picture, a file or a link.
const std::vector<std::string>& messageTexts() {
    // Built on the first call and kept for the whole run. main() makes that call before the
    // benchmarks start, so building the texts is not part of any measured time.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            Json m = Json::object();
            // Every 17th message answers the one before it: message 17 has code 100017 and parent
            // 100016. Message 0 gets parent 99999, a code that no message in the set has.
            m["parent"] = i % 17 == 0 ? std::to_string(100000 + i - 1) : "";
            m["code"] = std::to_string(100000 + i);
            m["boxcode"] = nullptr;
            m["isblocked"] = false;
            m["roomcode"] = std::to_string(3000 + i % 300);
            m["usercode"] = std::to_string(2000 + i % 5000);
            m["message"] = "내일은 현장체험학습이 있습니다. 준비물은 도시락과 물입니다. #" + std::to_string(i);
            m["utctime"] = "2026-12-01 00:10:00.000Z";
            m["username"] = "김선생";
            m["userimage"] = "a3f1c2d4e5b6a7980112233445566778.jpg";
            m["linkdatas"] = Json::array();
            // The three conditions never meet: links go to numbers ending in 3, pictures to those
            // ending in 1 or 6, and files to those ending in 7. So 10, 20 and 10 percent carry one
            // extra, and the other 60 percent are text alone.
            if (i % 10 == 3)
                m["linkdatas"].push_back({{"title", "학교 소식"}, {"description", "이번 주 안내"},
                                          {"url", "https://school.example/news"}, {"homepage", "school.example"},
                                          {"thumbimage", ""}, {"mimetype", {"text/html"}}, {"image", nullptr}});
            m["attachedimages"] = Json::array();
            if (i % 5 == 1)
                m["attachedimages"].push_back(
                    {{"content_type", "IMAGE"},
                     {"filename", "a3f1c2d4e5b6a7980112233445566778899aabbccddeeff00112233445566778.jpg"},
                     {"content_data", {{"content_type", "IMAGE"}, {"filename", "체험학습.jpg"}, {"extension", "jpg"},
                                       {"identifier", nullptr}, {"filesize", 48213}}}});
            m["cachedfile"] = nullptr;
            m["attachedfiles"] = Json::array();
            if (i % 10 == 7)
                m["attachedfiles"].push_back(
                    {{"content_type", "DOCUMENT"},
                     {"filename", "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0.pdf"},
                     {"content_data", {{"content_type", "DOCUMENT"}, {"filename", "회의자료.pdf"}, {"extension", "pdf"},
                                       {"identifier", nullptr}, {"filesize", 102400}}}});
            m["isnoti"] = false;
            m["unreads"] = Json::array({"2003", "2004"});
            m["type"] = "0";
            m["schedule"] = Json::array();
            out.push_back(m.dump(-1, ' ', false));
        }
        return out;
    }();
    return texts;
}

constexpr int kBoxes = 10000;
// Together with kBoxes this makes 300,000 items, the number BM_BoxRecords expects to read back.
constexpr int kBoxItems = 30;

// Boxes as the box table stores them: 30 input items each, a canvas, receivers and an approval line.
const std::vector<std::string>& boxTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(kBoxes);
        const char* const types[] = {"text", "checkbox", "date", "signature", "list", "number"};
        for (int b = 0; b < kBoxes; ++b) {
            Json contents = Json::array();
            for (int i = 0; i < kBoxItems; ++i) {
                Json item = Json::object();
                item["px"] = 40.0 + i * 13.5;
                item["py"] = 120.25 + i * 41.0;
                item["width"] = 300.0;
                item["height"] = 36.0;
                item["fontscale"] = 1.0;
                // Ten items go on each page: 0 to 9 on page 1, 10 to 19 on page 2, and 20 to 29 on
                // page 3.
                item["pageindex"] = 1 + i / 10;
                item["index"] = i;
                item["parentindex"] = -1;
                item["color"] = "#6EA9E6";
                item["visible"] = false;
                item["focus"] = false;
                item["isselected"] = false;
                // Each of the six types comes up five times in a box. The conditions on i below
                // rely on this order of the types array.
                item["type"] = types[i % 6];
                item["name"] = "학생 성명 " + std::to_string(i);
                // A multiple of 3 lands on "text" or "signature", so items of these two types have
                // a value and the other four types carry null. Both branches are wrapped in Json
                // because the conditional needs one common type.
                item["value"] = i % 3 == 0 ? Json("김민지") : Json(nullptr);
                item["bnecessity"] = i % 2 == 0;
                item["isalterflag"] = false;
                item["limitcount"] = -1;
                item["targetgroupid"] = 0;
                item["targetuserid"] = "0";
                item["targetusercodes"] = Json::array();
                item["forwardsusercodes"] = Json::array();
                // Index 4 of the types is "list", so the two choices go to the list items and the
                // other types get an empty array.
                item["listitems"] = i % 6 == 4 ? Json::array({{{"name", "예"}, {"value", true}}, {{"name", "아니오"}, {"value", false}}})
                                               : Json::array();
                item["radioitems"] = Json::array();
                item["formatitems"] = Json::array();
                item["formatcode"] = "";
                item["align"] = "CENTER_LEFT";
                contents.push_back(std::move(item));
            }
            Json box = Json::object();
            box["boxcode"] = std::to_string(100000 + b);
            box["groupcode"] = "9";
            box["usercode"] = std::to_string(2000 + b % 50);
            box["type"] = b % 2 ? "BOXMESSAGE" : "PRIVATE_FORM";
            box["title"] = "현장체험학습 동의서 " + std::to_string(b);
            box["tags"] = Json::array({"가정통신문"});
            box["desc"] = "보호자 서명 후 제출";
            box["contents"] = std::move(contents);
            box["options"] = Json::array();
            box["canvas"] = {{"content_type", "DOCUMENT"}, {"hashcode", "3f9a0c51d2e4"}, {"filename", "동의서.pdf"},
                             {"extension", ".pdf"}, {"identifier", nullptr}, {"filesize", 48213}, {"tags", Json::array()}};
            box["status"] = "WORKING";
            box["insertdate"] = "2026-12-01 00:10:00.000Z";
            // Six fractional digits here against three in insertdate, so the records hold
            // timestamps of both lengths.
            box["moditydate"] = "2026-12-02 03:04:05.123456Z";
            box["del_yn"] = "N";
            // This is a string that itself holds JSON, not a nested object. The bare parse
            // therefore leaves it as plain text. The box code is spliced in and must equal the
            // boxcode above.
            box["properties"] = R"({"receivers":{"groupcode":"9","boxcode":")" + std::to_string(100000 + b) +
                                R"(","userlist":["2001","2002","2003"],"roomlist":["300"]},"approvalsequence":{"hasapproval":false,"approvalseq":[],"forwardseq":[]}})";
            box["hasapproval"] = false;
            box["approvalseq"] = Json::array();
            box["forwardseq"] = Json::array();
            box["approval_info"] = nullptr;
            out.push_back(box.dump(-1, ' ', false));
        }
        return out;
    }();
    return texts;
}

void setUp() {
    // The central state keeps its files here, not in the user's folders.
    const QString home = QDir::tempPath() + QStringLiteral("/vopa-bench-records");
    QDir().mkpath(home);
    // On Linux, Qt takes its data, config and cache folders from these variables, so they are set
    // before any central object is touched below. mkpath also succeeds when the folder is left
    // from an earlier run.
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(var, home.toUtf8());
    // The receivers of the boxes resolve against a group of 200 users.
    for (int i = 0; i < 200; ++i) {
        // Every user is a separate copy of the placeholder, so setting one code does not change
        // another. The codes 2000 to 2199 cover the receivers 2001 to 2003 and the box owners 2000
        // to 2049.
        auto u = std::make_shared<User>(User::placeholder());
        u->groupCode = QStringLiteral("9");
        u->userCode = QString::number(2000 + i);
        VOPA_INTERFACE_INSTANCE.userPool.append(u);
    }
    VopaSettings settings;
    settings.apiHost = QStringLiteral("127.0.0.1");
    VopaSettings::setInstance(settings);
}

// The floor: the same texts through the bare parser.
void BM_BareParse(benchmark::State& state) {
    const auto& texts = messageTexts();
    for (auto _ : state) {
        size_t members = 0;
        for (const std::string& text : texts) {
            const Json j = Json::parse(text);
            // Adds 18 top-level members per message. The sum gives the loop a result that depends
            // on every parse, so the work cannot be dropped. Freeing each parsed value is part of
            // the measured time.
            members += j.size();
        }
        benchmark::DoNotOptimize(members);
    }
    // Lets the library print messages per second. The cast makes the product 64-bit.
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

// Does the same parse as the floor and then builds the record, so the difference between the two
// times is the cost of the reading itself.
void BM_ReadMessageRecords(benchmark::State& state) {
    const auto& texts = messageTexts();
    for (auto _ : state) {
        size_t read = 0;
        for (const std::string& text : texts) {
            const std::optional<ChatMessage> m = ChatMessage::fromJson(Json::parse(text));
            read += m.has_value();
        }
        // A rejected record costs less than a full one, so a run that lost any would look faster
        // than it is. It is reported as an error instead.
        if (read != size_t(kMessages))
            state.SkipWithError("a message record failed to read");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

// The minimum time becomes part of the benchmark's name, as "/min_time:2.000".
// RatioReporter::Finalize() looks the runs up by that full name, so a change here must be made
// there too.
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadMessageRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor of the boxes: the same texts parsed and dumped again.
void BM_BareBoxParseDump(benchmark::State& state) {
    const auto& texts = boxTexts();
    for (auto _ : state) {
        size_t bytes = 0;
        for (const std::string& text : texts)
            bytes += Json::parse(text).dump(-1, ' ', false).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
}

// Each text read into a box and its items into item records, then both written back and dumped.
void BM_BoxRecords(benchmark::State& state) {
    const auto& texts = boxTexts();
    for (auto _ : state) {
        size_t bytes = 0;
        size_t items = 0;
        for (const std::string& text : texts) {
            std::optional<BoxMain> box = BoxMain::fromJson(Json::parse(text));
            // A box that fails to read is not lost silently: its 30 items are missing from the
            // count, and 299,970 instead of 300,000 fails the check after the loop.
            if (!box)
                continue;
            Json contents = Json::array();
            // The JSON type has no reserve of its own, so this reaches the vector inside it. It
            // avoids regrowing while the items are added.
            contents.get_ref<Json::array_t&>().reserve(box->contents->size());
            for (const Json& map : *box->contents)
                if (std::optional<MovableBoxData> item = MovableBoxData::fromJson(map)) {
                    contents.push_back(item->toJson());
                    ++items;
                }
            // Replaces the box's list only after the loop, since the loop is still walking the old
            // one. The box is then written out with the items that went through MovableBoxData.
            box->contents = makeBoxJsonList(std::move(contents));
            bytes += box->toJson().dump(-1, ' ', false).size();
        }
        if (items != size_t(kBoxes) * kBoxItems)
            state.SkipWithError("a box or item record failed to read");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
}

BENCHMARK(BM_BareBoxParseDump)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BoxRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the record reading beside its floor once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Notes the times of each measured run and then lets the console reporter print as usual.
    // Aggregates such as mean and median are left out. If a name comes up again, the later run
    // replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    // Called by the library after the last run, when both sides of each ratio are known. The boxes
    // come first because the missing-run check below returns from the whole method.
    void Finalize() override {
        ConsoleReporter::Finalize();
        printRatio("boxes", kBoxes, "BM_BoxRecords/min_time:2.000", "BM_BareBoxParseDump/min_time:2.000");
        const auto bare = m_times.find("BM_BareParse/min_time:2.000");
        const auto records = m_times.find("BM_ReadMessageRecords/min_time:2.000");
        // A benchmark filter on the command line can leave either run out, and a zero floor cannot
        // be divided by. In both cases no ratio is printed.
        if (bare == m_times.end() || records == m_times.end() || bare->second.first <= 0 || bare->second.second <= 0)
            return;
        // CPU time as well: on a busy machine it is the steadier of the two.
        std::printf("records %d: read %.1f ms, bare parse %.1f ms, ratio %.2f; CPU ratio %.2f (goal: at most 2.00)\n",
                    kMessages, records->second.first, bare->second.first, records->second.first / bare->second.first,
                    records->second.second / bare->second.second);
        // Goal: at most 2 times the bare parse.
        vopa_bench::printRatioGoal("records: 100,000 message records vs bare parse", records->second.first,
                                   bare->second.first, "ms", 2.0);
    }

private:
    // Takes full benchmark names and prints wall and CPU ratios: 300 ms over a floor of 200 ms
    // gives 1.50. Like the check in Finalize(), it prints nothing if a run is missing or the floor
    // is zero.
    void printRatio(const char* what, int count, const char* records, const char* floor) const {
        const auto r = m_times.find(records);
        const auto f = m_times.find(floor);
        if (r == m_times.end() || f == m_times.end() || f->second.first <= 0 || f->second.second <= 0)
            return;
        std::printf("%s %d: records %.1f ms, bare parse and dump %.1f ms, ratio %.2f; CPU ratio %.2f (goal: at most 2.00)\n",
                    what, count, r->second.first, f->second.first, r->second.first / f->second.first,
                    r->second.second / f->second.second);
    }

    std::map<std::string, std::pair<double, double>> m_times; // wall, CPU
};

} // namespace

int main(int argc, char** argv) {
    // The environment and the user group must stand before any record is read. The two calls after
    // it build the texts, so that the first benchmark to use them does not pay for it.
    setUp();
    messageTexts();
    boxTexts();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
