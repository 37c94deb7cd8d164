// The rule-based schedule parser over 10,000 generated Korean messages, beside a bare scan of the
// same texts: each of the parser's patterns run once over each text with globalMatch.
#include "platform/vopa_clock.h"
#include "schedule_service/scheduleParser.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "bench_goal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kMessages = 10000;

// The upper bound of bounded() is exclusive, so the index always fits; the list must not be empty.
QString pick(QRandomGenerator& rng, const QStringList& list) { return list.at(rng.bounded(qsizetype(list.size()))); }

// One line that names a date in one of the four forms, maybe with a time, a range or an
// uncertainty word.
QString datedLine(QRandomGenerator& rng) {
    const int m = 1 + rng.bounded(12);
    // Stops at 28 so that the day exists in every month.
    const int d = 1 + rng.bounded(28);
    QString date;
    switch (rng.bounded(4)) {
    case 0: date = QStringLiteral("2025년 %1월 %2일").arg(m).arg(d); break;
    // Pads to two digits, so 3 and 7 give 2025.03.07. The last two forms carry no year.
    case 1: date = QStringLiteral("2025.%1.%2").arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0')); break;
    case 2: date = QStringLiteral("%1월 %2일").arg(m).arg(d); break;
    default: date = QStringLiteral("%1/%2").arg(m).arg(d); break;
    }
    QString time;
    // One draw in five falls to the default and leaves the line without a time. In the forms with
    // a range the end is always later than the start: 9 to 11 in the morning until 1 to 5 in the
    // afternoon, or 1 to 5 until 6 to 9.
    switch (rng.bounded(5)) {
    case 0: time = QStringLiteral(" 오후 %1시").arg(1 + rng.bounded(11)); break;
    case 1: time = QStringLiteral(" %1:%2").arg(8 + rng.bounded(10)).arg(rng.bounded(2) ? QStringLiteral("30") : QStringLiteral("00")); break;
    case 2: time = QStringLiteral(" 오전 %1시 30분부터 ~ 오후 %2시까지").arg(9 + rng.bounded(3)).arg(1 + rng.bounded(5)); break;
    case 3: time = QStringLiteral(" %1시~%2시").arg(1 + rng.bounded(5)).arg(6 + rng.bounded(4)); break;
    default: break;
    }
    static const QStringList what{QStringLiteral("학부모 총회"), QStringLiteral("현장체험학습"), QStringLiteral("상담 주간"),
                                  QStringLiteral("독서 토론회"), QStringLiteral("방과후 수업 신청 마감")};
    QString line = date + time + QLatin1Char(' ') + pick(rng, what);
    if (rng.bounded(8) == 0)
        line += rng.bounded(2) ? QStringLiteral(" (장소 미정)") : QStringLiteral(" 일정은 아직 검토 중");
    // One line in twenty is replaced whole by a span of 2 to 6 days, such as 2025.3.7부터 4일간, so a
    // time or uncertainty word added above is lost.
    if (rng.bounded(20) == 0)
        line = QStringLiteral("2025.%1.%2부터 %3일간 ").arg(m).arg(d).arg(2 + rng.bounded(5)) + pick(rng, what);
    return line;
}

QString plainLine(QRandomGenerator& rng) {
    static const QStringList chat{QStringLiteral("안녕하세요, 오늘 수업 자료 올려 드립니다."), QStringLiteral("네 알겠습니다!"),
                                  QStringLiteral("감사합니다 😊"), QStringLiteral("내일 오후 3시에 볼까요?"),
                                  QStringLiteral("사진 확인 부탁드려요"), QStringLiteral("https://school.example.org/notice/12")};
    return pick(rng, chat);
}

// A long line as PDF text comes out: a paragraph with numbers, dots and a page footer.
QString pdfLine(QRandomGenerator& rng) {
    // Thirty sentences on one line with section numbers such as 3.7, which have the same shape as
    // a month and a day. They give the patterns many hits in a text that names no date.
    QString line;
    for (int i = 0; i < 30; ++i)
        line += QStringLiteral("본 사업은 2025학년도 교육과정 %1.%2항에 따라 운영되며 ").arg(rng.bounded(10)).arg(rng.bounded(10));
    line += QStringLiteral("- %1 -").arg(rng.bounded(100));
    return line;
}

const QStringList& messages() {
    // Built once, on the first call. main makes that call before the benchmarks start, so
    // generating the texts is not timed.
    static const QStringList list = [] {
        // The fixed seed gives the same texts on every run. All lines draw from this one
        // generator, so adding or removing a draw anywhere changes every text after it and makes
        // earlier timings hard to compare.
        QRandomGenerator rng(61);
        QStringList out;
        out.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            const int lines = 1 + rng.bounded(5);
            // Every third message, 3,334 of the 10,000, is dated. Its first line always names a
            // date and each further line does so half the time; other lines are long PDF text once
            // in fifteen and chat otherwise.
            const bool dated = i % 3 == 0;
            QStringList parts;
            for (int k = 0; k < lines; ++k) {
                if (dated && (k == 0 || rng.bounded(2)))
                    parts << datedLine(rng);
                else if (rng.bounded(15) == 0)
                    parts << pdfLine(rng);
                else
                    parts << plainLine(rng);
            }
            // About one message in four is joined with Windows line ends, so both kinds are
            // covered.
            out << parts.join(rng.bounded(4) ? QStringLiteral("\n") : QStringLiteral("\r\n"));
        }
        return out;
    }();
    return list;
}

void BM_Parse(benchmark::State& state) {
    const QStringList& texts = messages();
    const QDateTime reference(QDate(2025, 1, 1), QTime(0, 0));
    qsizetype found = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the schedules of one pass whatever the number
        // of iterations. As texts and reference date are fixed, a changed count means that the
        // parser's results have changed.
        found = 0;
        for (const QString& text : texts)
            found += ScheduleParser().parse(text, reference).size(); // a parser per message, as the bubbles do
        benchmark::DoNotOptimize(found);
    }
    state.counters["schedules"] = double(found);
    state.SetLabel("10,000 messages");
}

void BM_BareScan(benchmark::State& state) {
    const QStringList& texts = messages();
    // Compiled once and kept over the repetitions. Together with optimize() this keeps the cost of
    // preparing the patterns out of the floor.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> out;
        for (const char* p : {R"((\d{4})년\s*(\d{1,2})월\s*(\d{1,2})일)", R"((\d{4})[./-](\d{1,2})[./-](\d{1,2}))",
                              R"((\d{1,2})월\s*(\d{1,2})일)", R"((\d{1,2})[./-](\d{1,2}))",
                              R"((오전|오후|오부)?\s*(\d{1,2})시\s*(\d{1,2})?분?)", R"((\d{1,2}):(\d{2}))",
                              R"((오전|오후|오부)?\s*(\d{1,2})시\s*(\d{1,2})?분?\s*(부터)?\s*(~|까지)\s*(오전|오후|오부)?\s*(\d{1,2})시\s*(\d{1,2})?분?)",
                              R"((\d{4}[./-]\d{1,2}[./-]\d{1,2})부터\s*(\d+)일간)"}) {
            QRegularExpression re(QString::fromUtf8(p));
            re.optimize();
            out.push_back(std::move(re));
        }
        return out;
    }();
    qsizetype matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const QString& text : texts)
            for (const QRegularExpression& re : patterns) {
                // Each pattern runs over the whole text by itself, so one date can count more than
                // once: 2025년 3월 7일 matches both the full form and the form without a year. The
                // count therefore can't be compared with the number of schedules.
                QRegularExpressionMatchIterator it = re.globalMatch(text);
                while (it.hasNext()) {
                    benchmark::DoNotOptimize(it.next().capturedEnd(0));
                    ++matches;
                }
            }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
    state.SetLabel("10,000 messages");
}

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // Code that asks VopaClock for the time gets the first of January 2025, the same moment
    // BM_Parse passes as its reference, so results don't depend on the day of the run.
    VopaClock::install(std::make_unique<VopaFakeClock>(QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
    (void)messages();
    return vopa_bench::runWithGoals(argc, argv, {{"schedule parse vs bare pattern scan", "BM_Parse", "BM_BareScan", 2.0}},
                                    [](const vopa_bench::GoalReporter& r) {
                                        const double ms = r.times("BM_Parse").wallMs;
                                        const double floorMs = r.times("BM_BareScan").wallMs;
                                        // The times are milliseconds for a whole pass over all
                                        // messages. Times 1000 and divided by 10,000 gives
                                        // microseconds per message, so 50 ms prints as 5.00.
                                        std::printf("per message | parse %.2f us | bare scan %.2f us\n", ms * 1000 / kMessages,
                                                    floorMs * 1000 / kMessages);
                                    });
}
