#pragma once

// Every benchmark states its goals beside its code and prints one "goal |" line per goal once it has
// run: benchmark, figure, floor, ratio, goal, met. scripts/bench.sh gathers these lines into one table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vopa_bench {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it is not there.
inline long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// A ratio goal: the figure at most `maxRatio` times the floor measured in the same run.
inline bool printRatioGoal(const std::string& name, double figure, double floor, const char* unit, double maxRatio) {
    const bool measured = figure > 0 && floor > 0;
    const double ratio = measured ? figure / floor : 0;
    const bool met = measured && ratio <= maxRatio;
    std::printf("goal | %s | %.2f %s | %.2f %s | %.2fx | <= %.2fx | %s\n", name.c_str(), figure, unit, floor, unit, ratio,
                maxRatio, measured ? (met ? "met" : "NOT MET") : "NOT MEASURED");
    std::fflush(stdout);
    return met;
}

// An absolute goal: the figure below `limit`; there is no floor to it.
inline bool printLimitGoal(const std::string& name, double figure, const char* unit, double limit) {
    const bool measured = figure > 0;
    const bool met = measured && figure < limit;
    std::printf("goal | %s | %.2f %s | - | - | < %.2f %s | %s\n", name.c_str(), figure, unit, limit, unit,
                measured ? (met ? "met" : "NOT MET") : "NOT MEASURED");
    std::fflush(stdout);
    return met;
}

// The console output as usual, and each benchmark's wall and CPU time per iteration in ms, by its
// function name (the median when it ran with repetitions).
class GoalReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double wallMs = 0;
        double cpuMs = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            if (!median && m_fromMedian.count(run.run_name.function_name))
                continue;
            const double toMs = 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            m_times[run.run_name.function_name] = {run.GetAdjustedRealTime() * toMs, run.GetAdjustedCPUTime() * toMs};
            if (median)
                m_fromMedian[run.run_name.function_name] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    Times times(const std::string& function) const {
        const auto it = m_times.find(function);
        return it == m_times.end() ? Times{} : it->second;
    }

private:
    std::map<std::string, Times> m_times;
    std::map<std::string, bool> m_fromMedian;
};

// A work benchmark beside its floor benchmark, compared on wall time per iteration.
struct RatioGoal {
    std::string name;
    std::string work;
    std::string floor;
    double maxRatio;
};

// Runs the registered benchmarks, then prints the ratio goals and whatever `more` prints.
inline int runWithGoals(int argc, char** argv, const std::vector<RatioGoal>& goals,
                        const std::function<void(const GoalReporter&)>& more = {}) {
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const RatioGoal& goal : goals)
        printRatioGoal(goal.name, reporter.times(goal.work).wallMs, reporter.times(goal.floor).wallMs, "ms",
                       goal.maxRatio);
    if (more)
        more(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace vopa_bench
