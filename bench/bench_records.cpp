// Reading message records from their JSON texts, beside a bare parse of the same texts in the same run.
#include "models/model_chat_message.h"
#include "platform/vopa_settings.h"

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
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            Json m = Json::object();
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

void setUp() {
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
            members += j.size();
        }
        benchmark::DoNotOptimize(members);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

void BM_ReadMessageRecords(benchmark::State& state) {
    const auto& texts = messageTexts();
    for (auto _ : state) {
        size_t read = 0;
        for (const std::string& text : texts) {
            const std::optional<ChatMessage> m = ChatMessage::fromJson(Json::parse(text));
            read += m.has_value();
        }
        if (read != size_t(kMessages))
            state.SkipWithError("a message record failed to read");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessages);
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadMessageRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the record reading beside its floor once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto bare = m_times.find("BM_BareParse/min_time:2.000");
        const auto records = m_times.find("BM_ReadMessageRecords/min_time:2.000");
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
    std::map<std::string, std::pair<double, double>> m_times; // wall, CPU
};

} // namespace

int main(int argc, char** argv) {
    setUp();
    messageTexts();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
