// Initial-consonant search over a member list, one query per keystroke of a three-syllable name,
// beside the plain substring scan of the same texts.
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include "bench_goal.h"

#include <benchmark/benchmark.h>

namespace {

struct Member {
    QString name;       // what the initials are matched against
    QString searchText; // display name followed by the search table
};

const std::vector<Member>& members() {
    static const std::vector<Member> list = [] {
        const QString surnames = QStringLiteral("김이박최정강조윤장임한오서신권황안송류홍");
        QRandomGenerator rng(2024);
        std::vector<Member> out;
        out.reserve(5000);
        for (int i = 0; i < 5000; ++i) {
            QString name = surnames.at(rng.bounded(surnames.size()));
            for (int k = 0; k < 2; ++k)
                name += QChar(0xAC00 + rng.bounded(11172));
            const QString display =
                QStringLiteral("%1 %2-%3-%4").arg(name).arg(1 + rng.bounded(6)).arg(1 + rng.bounded(9)).arg(1 + rng.bounded(30));
            const QString table = QStringLiteral("student%1 010-%2").arg(i).arg(rng.bounded(10000, 99999));
            out.push_back({name, display + table});
        }
        return out;
    }();
    return list;
}

// The states a Korean keyboard passes through while 홍길동 is typed.
const QStringList& keystrokes() {
    static const QStringList k = {QStringLiteral("ㅎ"),   QStringLiteral("호"),    QStringLiteral("홍"),
                                  QStringLiteral("홍ㄱ"), QStringLiteral("홍기"),  QStringLiteral("홍길"),
                                  QStringLiteral("홍길ㄷ"), QStringLiteral("홍길도"), QStringLiteral("홍길동")};
    return k;
}

void BM_InitialConsonantSearch(benchmark::State& state) {
    const auto& list = members();
    qsizetype q = 0;
    for (auto _ : state) {
        const QString& query = keystrokes().at(q++ % keystrokes().size());
        int hits = 0;
        for (const Member& m : list)
            hits += vopaSearchMatches(query, m.searchText, m.name) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel("per query over 5000 members");
}

// The floor: the plain test alone, lower-cased substring search of the same texts.
void BM_PlainSubstringScan(benchmark::State& state) {
    const auto& list = members();
    qsizetype q = 0;
    for (auto _ : state) {
        const QString query = keystrokes().at(q++ % keystrokes().size()).toLower();
        int hits = 0;
        for (const Member& m : list)
            hits += m.searchText.toLower().contains(query) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel("per query over 5000 members");
}

} // namespace

BENCHMARK(BM_InitialConsonantSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSubstringScan)->Unit(benchmark::kMicrosecond);

// Goals: one query under 2 ms, and at most 4 times the plain scan.
int main(int argc, char** argv) {
    return vopa_bench::runWithGoals(
        argc, argv,
        {{"cho_hangul: search vs plain scan, 5,000 members", "BM_InitialConsonantSearch", "BM_PlainSubstringScan", 4.0}},
        [](const vopa_bench::GoalReporter& r) {
            vopa_bench::printLimitGoal("cho_hangul: one query over 5,000 members",
                                       r.times("BM_InitialConsonantSearch").wallMs, "ms", 2.0);
        });
}
