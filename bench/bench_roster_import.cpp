// The yearly roster import of a 10,000-row workbook (1,000 staff, 9,000 students): read, checked and
// built into records. The floor is the unavoidable work on the same bytes in the same run: inflating
// the same entries and one bare QXmlStreamReader pass over each. 20,000 rows should take about twice
// the 10,000.
//
// Goals: import <= 2x floor; import of 20,000 rows <= 2.3x the import of 10,000.
#include "bench_goal.h"

#include "models/model_roster_import.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

namespace {

// Writes the workbook to a temporary folder and returns its bytes; the folder goes away on return.
// Both sheets leave column 0 and the first three rows empty: the titles are in row 3 from column 1
// and the data starts at row 4, all counted from 0.
QByteArray makeWorkbook(int staff, int students) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("roster.xlsx").toUtf8();
    lxw_workbook* book = workbook_new(path.constData());
    const char* staffTitles[] = {"부서", "이름", "담당업무", "담임반", "과목", "전년도 부서", "전년도 담당업무"};
    const char* studentTitles[] = {"학년", "반", "번호", "이름", "작년 반", "작년 번호"};
    lxw_worksheet* s = workbook_add_worksheet(book, "전체교직원");
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(s, 3, lxw_col_t(c + 1), staffTitles[c], nullptr);
    // Only six of the seven titled columns get a value; the last stays empty in every row. The
    // duty in column 3 holds a line break, so the import also meets multi-line cells.
    for (int i = 0; i < staff; ++i) {
        const lxw_row_t r = lxw_row_t(4 + i);
        worksheet_write_string(s, r, 1, ("부서" + std::to_string(i % 20)).c_str(), nullptr);
        worksheet_write_string(s, r, 2, ("교사" + std::to_string(i)).c_str(), nullptr);
        worksheet_write_string(s, r, 3, "수업\n상담", nullptr);
        // Row 0 gives 1-1, row 1 gives 2-2 and row 12 gives 1-1 again, so many staff share a
        // class.
        worksheet_write_string(s, r, 4, ((i % 3 + 1) == 1 ? std::string("1-") : std::string("2-")).append(std::to_string(i % 12 + 1)).c_str(), nullptr);
        worksheet_write_string(s, r, 5, "국어", nullptr);
        worksheet_write_string(s, r, 6, "교무부", nullptr);
    }
    lxw_worksheet* t = workbook_add_worksheet(book, "전체학생");
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(t, 3, lxw_col_t(c + 1), studentTitles[c], nullptr);
    // Grade, class and number together repeat every 60 rows, so only the name tells students
    // apart. Row 0 and row 60 both have 1, 1, 1, yet importRows expects a record for each.
    for (int i = 0; i < students; ++i) {
        const lxw_row_t r = lxw_row_t(4 + i);
        worksheet_write_number(t, r, 1, i % 6 + 1, nullptr);
        worksheet_write_number(t, r, 2, i % 12 + 1, nullptr);
        worksheet_write_number(t, r, 3, i % 30 + 1, nullptr);
        worksheet_write_string(t, r, 4, ("학생" + std::to_string(i)).c_str(), nullptr);
        worksheet_write_number(t, r, 5, i % 12 + 1, nullptr);
        worksheet_write_number(t, r, 6, i % 30 + 1, nullptr);
    }
    // The file is complete only after this, so it must come before the read below.
    workbook_close(book);
    QFile f(QString::fromUtf8(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

const QByteArray& workbook(int rows) {
    // Both workbooks are built on the first call, whichever size is asked for, and live until the
    // program ends. Callers fetch the bytes before their timed loop. Any count other than 10000
    // gets the larger one.
    static QByteArray ten = makeWorkbook(1000, 9000);
    static QByteArray twenty = makeWorkbook(2000, 18000);
    return rows == 10000 ? ten : twenty;
}

void importRows(benchmark::State& state, int rows) {
    const QByteArray& bytes = workbook(rows);
    // A fixed time keeps the input the same from run to run.
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0));
    for (auto _ : state) {
        RosterReadResult r = importRosterWorkbook(bytes, "1001", now, "명");
        // Staff and student rows must each yield one record, 1,000 + 9,000 for the smaller
        // workbook. This stops a faster import that drops rows from passing as a gain.
        if (r.records.size() != rows)
            state.SkipWithError("records lost");
        benchmark::DoNotOptimize(r);
    }
}

void BM_Import10k(benchmark::State& state) { importRows(state, 10000); }
void BM_Import20k(benchmark::State& state) { importRows(state, 20000); }

// Inflating every entry of the same archive and one bare reader pass over each.
void BM_Floor(benchmark::State& state) {
    const QByteArray& bytes = workbook(10000);
    for (auto _ : state) {
        zip_error_t ze;
        zip_error_init(&ze);
        // The source only borrows the bytes, which the static workbook keeps alive. Once the
        // archive opens, it owns the source, and zip_discard releases both.
        zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
        zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &ze);
        qint64 tokens = 0;
        for (const char* name : {"xl/_rels/workbook.xml.rels", "xl/workbook.xml", "xl/sharedStrings.xml",
                                 "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
            zip_file_t* f = zip_fopen(z, name, 0);
            QByteArray out;
            char buf[64 * 1024];
            zip_int64_t got;
            // zip_fread gives 0 at the end of the entry and a negative value on an error; either
            // ends the loop.
            while ((got = zip_fread(f, buf, sizeof buf)) > 0)
                out.append(buf, qsizetype(got));
            zip_fclose(f);
            QXmlStreamReader xml(out);
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::Characters)
                    tokens += xml.text().size();
        }
        zip_discard(z);
        zip_error_fini(&ze);
        benchmark::DoNotOptimize(tokens);
    }
}

} // namespace

BENCHMARK(BM_Import10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Import20k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // The goal list is empty because the 10,000-row time serves twice, once measured against the
    // floor and once as the base for 20,000 rows. Both ratios are therefore printed here from the
    // finished times.
    return vopa_bench::runWithGoals(argc, argv, {}, [](const vopa_bench::GoalReporter& r) {
        const double ten = r.times("BM_Import10k").wallMs;
        const double twenty = r.times("BM_Import20k").wallMs;
        vopa_bench::printRatioGoal("roster import, 10,000 rows", ten, r.times("BM_Floor").wallMs, "ms", 2.0);
        vopa_bench::printRatioGoal("roster import, 20,000 rows against 10,000", twenty, ten, "ms", 2.3);
        const long before = vopa_bench::statusKb("VmRSS");
        {
            // The result stays alive in this block while the resident size is read again, so the
            // difference includes the records. It would also include the workbooks if no benchmark
            // had built them yet.
            RosterReadResult kept = importRosterWorkbook(workbook(10000), "1001", QDateTime::currentDateTime(), "명");
            std::printf("memory | roster import, 10,000 records kept | +%ld KiB\n", vopa_bench::statusKb("VmRSS") - before);
        }
    });
}
