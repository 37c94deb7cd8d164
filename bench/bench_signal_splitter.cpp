// Incoming signal records: the stream splitter and dispatcher over random-sized reads, beside a bare
// JSON parse of the same records (the floor).
#include "library_communication/sub_communication_module/vopa_signal_stream.h"

#include "bench_goal.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The goal text in main() also spells this count out as 20,000, so the two change together. Both
// benchmarks multiply it by their iterations for the items rate.
constexpr int kRecords = 20000;

struct Corpus {
    // Records stand back to back with no separator, so a reader has to find each record's end from
    // the JSON itself.
    QByteArray bytes;
    // A bare word gets the marker offset -1, which lets the plain parse skip it.
    QList<QPair<qsizetype, qsizetype>> spans; // each record's offset and length
    QList<qsizetype> chunks;                  // read sizes
};

const Corpus& corpus() {
    // Built once on the first call, before either benchmark enters its timed loop. The seed is
    // fixed, so repeated runs with the same standard library cut the stream at the same places.
    static const Corpus c = [] {
        Corpus out;
        std::mt19937 rng(20261215);
        for (int i = 0; i < kRecords; ++i) {
            VopaSignal r = VopaSignal::object();
            // Every third record is the "vts" kind with 11 members, counting qid; the other two
            // are the "vcm" kind with 14.
            if (i % 3 == 2) {
                r["connectionCode"] = "vts";
                r["buildnumber"] = 123;
                r["usercode"] = "2001";
                r["groupcode"] = "1001";
                r["recievers"] = {"2003", "2004", "2005"};
                r["date"] = "2026-12-15 09:30:00.000";
                r["uuid"] = "dev-uuid-1";
                r["state"] = "online";
                r["task"] = {{"taskcode", "EMOTION"}, {"data", {{"method", "EMOTION"}, {"roomcode", "3001"}}}};
                r["taskcode"] = "EMOTION";
            } else {
                r["connectionCode"] = "vcm";
                r["buildnumber"] = 123;
                r["usercode"] = "2001";
                r["username"] = "김선생";
                r["groupcode"] = "1001";
                r["roomcode"] = "3001";
                r["msgcode"] = std::to_string(5000 + i);
                r["recievers"] = VopaSignal::array();
                // The braces and escaped quotes sit inside a string value, so splitting by
                // counting braces alone would cut this record wrongly.
                r["text"] = "내일은 현장체험학습이 있습니다. {괄호} \"따옴표\"";
                r["date"] = "2026-12-15 00:30:00.000Z";
                r["uuid"] = "dev-uuid-1";
                r["state"] = "online";
                r["currenttime_members"] = {"2003", "2004"};
            }
            r["qid"] = 1000000 + i;
            // With ASCII escaping off, the Korean text stays raw UTF-8, and a read can end in the
            // middle of a character.
            const QByteArray text = QByteArray::fromStdString(r.dump(-1, ' ', false));
            // The offset is the stream's size before the record is appended, so this must come
            // before the next line.
            out.spans.append({out.bytes.size(), text.size()});
            out.bytes += text;
            if (i % 50 == 0) {
                out.bytes += "ok"; // a bare word now and then
                out.spans.append({-1, 0});
            }
        }
        std::uniform_int_distribution<int> size(1, 4096);
        for (qsizetype pos = 0; pos < out.bytes.size();) {
            // The last read is clipped to what is left, so the sizes add up to exactly the
            // stream's length.
            const qsizetype n = std::min<qsizetype>(size(rng), out.bytes.size() - pos);
            out.chunks.append(n);
            pos += n;
        }
        return out;
    }();
    return c;
}

void BM_SplitterAndDispatch(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        // A new splitter for each pass, so nothing left from one pass reaches the next. Setting
        // its handlers is part of the measured time.
        VopaSignalIncoming in;
        long long n = 0;
        in.setRecordHandler("vcm", [&n](const VopaSignal& r) { n += r.size(); });
        in.setRecordHandler("vts", [&n](const VopaSignal& r) { n += r.size(); });
        in.setWordHandler([&n](const QByteArray&) { ++n; });
        qsizetype pos = 0;
        for (qsizetype len : c.chunks) {
            // The view copies nothing; it points into the corpus, which lives until the program
            // ends.
            in.feed(QByteArrayView(c.bytes.constData() + pos, len));
            pos += len;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * c.bytes.size());
}

void BM_BareJsonParse(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        long long n = 0;
        for (const auto& [offset, length] : c.spans) {
            if (offset < 0)
                continue;
            const char* p = c.bytes.constData() + offset;
            // Parsing with exceptions off, on the known span, leaves out the search for record
            // ends and the dispatch.
            VopaSignal r = VopaSignal::parse(p, p + length, nullptr, false);
            n += r.size();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    // The same byte total as the splitter's, bare words included, though this loop skips them.
    state.SetBytesProcessed(state.iterations() * c.bytes.size());
}

} // namespace

BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitterAndDispatch)->Unit(benchmark::kMillisecond);

// Goal: at most 2 times the bare parse.
int main(int argc, char** argv) {
    return vopa_bench::runWithGoals(argc, argv,
                                    {{"signal_splitter: 20,000 records vs bare parse", "BM_SplitterAndDispatch",
                                      "BM_BareJsonParse", 2.0}});
}
