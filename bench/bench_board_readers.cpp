// The list readers of the jbedu, icems, goesw, goehs, goesh and jne boards over 1,000 generated list pages
// each (30 rows, Korean titles): decoding, parse, selection and rows, beside gumbo's bare parse of the
// same bytes in the same run. The goehs and goesh pages come in CP949; their floor parses the same
// pages as UTF-8, decoded before the timing, so the reader's figure holds the CP949 decoding too.
#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"
#include "views/mobile_main/announcement/local/kyunggi/goehs.h"
#include "views/mobile_main/announcement/local/kyunggi/goesh.h"
#include "views/mobile_main/announcement/local/mokpo/mokpojoongang.h"
#include "views/mobile_main/announcement/view_vopa_announcement_goesw.h"
#include "views/mobile_main/announcement/view_vopa_announcement_icems.h"
#include "views/mobile_main/announcement/view_vopa_announcement_jbedu.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringEncoder>

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>

namespace {

// Each pass of a benchmark reads all the pages, 30,000 rows, so a reported time is for 1,000 pages
// and not for one.
constexpr int kPages = 1000;
constexpr int kRows = 30;

// Chosen by i % 8. The texts go through chained arg() calls, so a title must not contain a percent
// sign followed by a digit, or a later value would land inside it.
const char* kTitles[] = {"2026학년도 겨울방학 방과후학교 수강 신청 안내", "학교폭력 예방 교육 결과 안내",
                         "12월 학교 급식 식단표 및 알레르기 유발 식품 안내", "겨울철 감염병 예방 수칙 안내",
                         "2학기 기말고사 시험 범위 안내", "학교 도서관 방학 중 개방 안내",
                         "교복 물려주기 나눔 행사 안내", "2027학년도 신입생 예비소집 안내"};

// Wraps a table in the surroundings of a school page, so that the parsers also have a header, a
// menu and a footer to get through. The two-argument arg() fills both places in one pass and
// leaves any percent sign in the table alone.
QString page(const QString& head, const QString& table) {
    return QStringLiteral("<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"UTF-8\"><title>게시판</title>%1</head>"
                          "<body><div id=\"wrap\"><header><nav><ul><li><a href=\"/\">처음</a></li><li><a href=\"/a\">학교 소개"
                          "</a></li><li><a href=\"/b\">알림마당</a></li></ul></nav></header><main>%2</main><footer>"
                          "<p>주소: 전라북도 가상시 푸른로 12 / 전화 063-123-4567</p></footer></div></body></html>")
        .arg(head, table);
}

// The first two rows have an empty number cell and the others count down from 28. The value n * 30
// + i gives each row of the whole set its own number: page 2, row 5 gets 65. It fills both %3
// places, the link and the title. The day is padded to two digits and wraps after 28, so row 0 has
// 01, row 27 has 28 and row 28 has 01 again.
QByteArray jbeduPage(int n) {
    QString rows;
    for (int i = 0; i < kRows; ++i)
        rows += QStringLiteral("<tr><td class=\"tch-num\">%1</td><td class=\"tch-tit\"><a href=\"/school/M01/view?s_idx=%2"
                               "&list_no=%3\">%4 (%3)</a></td><td class=\"tch-nme\">교무부</td><td class=\"tch-dte\">26.12.%5"
                               "</td><td class=\"tch-cnt\">%6</td></tr>")
                    .arg(i < 2 ? QString() : QString::number(kRows - i))
                    .arg(n)
                    .arg(n * kRows + i)
                    .arg(QString::fromUtf8(kTitles[i % 8]))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i * 7);
    return page({}, QStringLiteral("<table class=\"tch-lst\"><thead><tr><th>번호</th><th>제목</th></tr></thead><tbody>%1"
                                   "</tbody></table>")
                        .arg(rows))
        .toUtf8();
}

// The link carries its ids in an onclick call instead of its href. The title stands twice, as an
// attribute and as the link's text, and every fifth row adds a "new" mark to the text only. The
// first arg() call fills %1 and %2 together, and the later ones take the lowest place left.
QByteArray icemsPage(int n) {
    QString rows;
    for (int i = 0; i < kRows; ++i)
        rows += QStringLiteral("<tr><td data-table=\"number\">%1</td><td data-table=\"subject\" class=\"subject\"><a href=\"#\" "
                               "title=\"%2\" onclick=\"goView('25002', '25002','%3','0','', 'Y','%4'); return false;\">%2%5"
                               "</a></td><td data-table=\"write\">교무부</td><td data-table=\"date\">2026-12-%6</td>"
                               "<td data-table=\"cnt\">%7</td></tr>")
                    .arg(i < 2 ? QStringLiteral("공지") : QString::number(kRows - i), QString::fromUtf8(kTitles[i % 8]))
                    .arg(n * kRows + i)
                    .arg(n)
                    .arg(i % 5 == 0 ? QStringLiteral(" <span class=\"new\">N</span>") : QString())
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i * 7);
    return page({}, QStringLiteral("<table class=\"board\"><tbody>%1</tbody></table>").arg(rows)).toUtf8();
}

// Unlike the other boards' pages this is a bare fragment without html, head or body, so page() is
// not used. An HTML5 parser adds those elements itself, so the bare parse still finds a root with
// children.
QByteArray goeswPage(int n) {
    QString rows;
    for (int i = 0; i < kRows; ++i)
        rows += QStringLiteral("<tr><td>%1</td><td class=\"txt-l\"><a href=\"#\" onclick=\"fnView('%2', '31000036548'); "
                               "return false;\">%3</a></td><td></td><td></td><td>교무기획부</td><td class=\"txt-c\">%4</td>"
                               "<td>2026.12.%5</td></tr>")
                    .arg(i < 2 ? QString() : QString::number(kRows - i))
                    .arg(n * kRows + i)
                    .arg(QString::fromUtf8(kTitles[i % 8]))
                    .arg(i * 7)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    return QStringLiteral("<div class=\"bbs_ListA\"><table class=\"basic-table01\"><tbody>%1</tbody></table></div>")
        .arg(rows)
        .toUtf8();
}

// Returns text rather than bytes, because koreanPages() encodes each page twice. The first two
// rows are notices, marked by a class and an empty number. The writer, date and view cells begin
// with a label, so a cell's text is more than its value.
QString goehsPage(int n) {
    QString rows;
    for (int i = 0; i < kRows; ++i)
        rows += QStringLiteral("<tr%1><td class=\"BD_tm_none\">%2</td><td class=\"ta_l\"><a href=\"#\" data-id=\"%3\" "
                               "onclick=\"return false;\">%4</a></td><td><span class=\"label\">작성자</span> 교무부</td>"
                               "<td><span class=\"label\">등록일</span> 2026.12.%5</td><td><span class=\"label\">조회수</span> %6"
                               "</td></tr>")
                    .arg(i < 2 ? QStringLiteral(" class=\"BD_notice\"") : QString())
                    .arg(i < 2 ? QString() : QString::number(kRows - i))
                    .arg(n * kRows + i)
                    .arg(QString::fromUtf8(kTitles[i % 8]))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i * 7);
    return page({}, QStringLiteral("<div class=\"subContent_body\"><div class=\"BD_list\"><table><thead><tr><th>번호</th>"
                                   "<th>제목</th></tr></thead><tbody>%1</tbody></table></div></div>")
                        .arg(rows));
}

// Here the notices stand among the ordinary rows, at 4, 14 and 24, and keep their numbers; only
// the class tells them apart. The address holds an escaped ampersand, which the HTML parser turns
// back into a plain one.
QString goeshPage(int n) {
    QString rows;
    for (int i = 0; i < kRows; ++i)
        rows += QStringLiteral("<tr%1><td>%2</td><td class=\"title\"><a href=\"/board.read?mcode=1410&amp;idx=%3\">%4</a></td>"
                               "<td>교무부</td><td class=\"date\">2026.12.%5</td><td class=\"count\">%6</td></tr>")
                    .arg(i % 10 == 4 ? QStringLiteral(" class=\"notice\"") : QString())
                    .arg(kRows - i)
                    .arg(n * kRows + i)
                    .arg(QString::fromUtf8(kTitles[i % 8]))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i * 7);
    return page({}, QStringLiteral("<table class=\"boardList\"><thead><tr><th>번호</th><th>제목</th></tr></thead><tbody>%1"
                                   "</tbody></table>")
                        .arg(rows));
}

// jne list pages (UTF-8, named in the reply's content type): two pinned rows, `em` labels in the cells.
const QList<QByteArray>& jnePages() {
    // Made on the first call and kept for the run. The benchmarks make that call before their
    // timing loops, so page generation is not in any figure.
    static const QList<QByteArray> all = [] {
        QList<QByteArray> out;
        for (int n = 0; n < kPages; ++n) {
            QString rows;
            for (int i = 0; i < kRows; ++i)
                rows += QStringLiteral("<tr%1><td class=\"num\">%2</td><td class=\"subject\"><a href=\"#\" data-id=\"%3\" "
                                       "onclick=\"return false;\">%4</a></td><td><em>작성자</em> 교무기획부</td><td><em>등록일</em>"
                                       " 2026.12.%5</td><td><em>조회수</em> %6</td></tr>")
                            .arg(i < 2 ? QStringLiteral(" class=\"notice\"") : QString())
                            .arg(i < 2 ? QStringLiteral("<span class=\"bbs_notice\">공지</span>") : QString::number(kRows - i))
                            .arg(n * kRows + i)
                            .arg(QString::fromUtf8(kTitles[i % 8]))
                            .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                            .arg(i * 7);
            out << page({}, QStringLiteral("<div class=\"bbs_ListA\"><table><thead><tr><th>번호</th><th>제목</th></tr></thead>"
                                           "<tbody>%1</tbody></table></div>")
                                .arg(rows))
                       .toUtf8();
        }
        return out;
    }();
    return all;
}

// The pages as they come (CP949) and as the floor parses them (UTF-8).
struct KoreanPages {
    // Both lists have the same pages in the same order, so reader and floor work on the same
    // content although the byte counts differ.
    QList<QByteArray> cp949;
    QList<QByteArray> utf8;
};
const KoreanPages& koreanPages(bool goesh) {
    // The flag picks the board: true for goesh, false for goehs.
    auto make = [](bool which) {
        KoreanPages out;
        // CP949 is not among the encodings built into QStringEncoder, so finding it by name
        // depends on a Qt with ICU support.
        QStringEncoder encoder("windows-949");
        for (int n = 0; n < kPages; ++n) {
            const QString text = which ? goeshPage(n) : goehsPage(n);
            out.cp949 << encoder.encode(text);
            out.utf8 << text.toUtf8();
        }
        return out;
    };
    // The first call makes both sets, whichever is asked for, and later calls only return a
    // reference.
    static const KoreanPages goehs = make(false), goeshAll = make(true);
    return goesh ? goeshAll : goehs;
}

const QList<QByteArray>& pages(int family) {
    // The index is 0 for jbedu, 1 for icems and 2 for goesw, and anything else is out of range.
    // The first call makes all three sets.
    static const QList<QByteArray> all[3] = {[] {
                                                 QList<QByteArray> out;
                                                 for (int n = 0; n < kPages; ++n)
                                                     out << jbeduPage(n);
                                                 return out;
                                             }(),
                                             [] {
                                                 QList<QByteArray> out;
                                                 for (int n = 0; n < kPages; ++n)
                                                     out << icemsPage(n);
                                                 return out;
                                             }(),
                                             [] {
                                                 QList<QByteArray> out;
                                                 for (int n = 0; n < kPages; ++n)
                                                     out << goeswPage(n);
                                                 return out;
                                             }()};
    return all[family];
}

// The reply's page as the loaders parse it: jbedu pages name their charset only in <meta>; the icems
// and goesw replies name UTF-8 in their content type.
VopaHtmlDocument decoded(const QByteArray& body, const QByteArray& contentType) {
    // Charset detection, conversion to UTF-8 and the parse all happen here, inside the timed
    // loops, while the floor starts from UTF-8 bytes. The locale is made once and reused for each
    // page.
    static const std::optional<QLocale> korean = QLocale(QLocale::Korean, QLocale::SouthKorea);
    return VopaHtmlDocument::parse(utf8Body(body, pageCharset(contentType, body, korean)));
}
// The text the goehs and goesh readers take.
QString decodedText(const QByteArray& body, const QByteArray& contentType) {
    // Stops at the decoded text, because these readers take a string and parse it themselves. The
    // parse is still timed, inside the reader's call.
    static const std::optional<QLocale> korean = QLocale(QLocale::Korean, QLocale::SouthKorea);
    return decodeBody(body, pageCharset(contentType, body, korean));
}

// The floor shared by the boards. Families 0 to 2 come from pages(), 3 is goehs and 4 goesh, both
// in their UTF-8 form, and 5 is jne. The list is fetched before the loop, so building it is not
// timed.
void bareParse(benchmark::State& state, int family) {
    const QList<QByteArray>& list = family == 5 ? jnePages() : family < 3 ? pages(family) : koreanPages(family == 4).utf8;
    for (auto _ : state) {
        size_t nodes = 0;
        for (const QByteArray& p : list) {
            GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, p.constData(), size_t(p.size()));
            // Adding up the children of the html element gives the loop a result that depends on
            // each parse, so the compiler cannot drop the work.
            nodes += out->root->v.element.children.length;
            // Each tree is freed before the next page, with the options it was made with. Freeing
            // is part of the floor's time.
            gumbo_destroy_output(&kGumboDefaultOptions, out);
        }
        benchmark::DoNotOptimize(nodes);
    }
}

void BM_JbeduReader(benchmark::State& state) {
    const QList<QByteArray>& list = pages(0);
    for (auto _ : state) {
        qsizetype rows = 0;
        for (const QByteArray& p : list)
            rows += jbeduListRows(decoded(p, "text/html")).size();
        // A reader that misses rows would look fast, so a total other than 1,000 * 30 = 30,000
        // ends the benchmark with an error instead of a time. The other readers check their totals
        // in the same way.
        if (rows != qsizetype(kPages) * kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
// The number must name the family whose pages the reader above uses, or the two times would not be
// comparable.
void BM_JbeduBareParse(benchmark::State& state) { bareParse(state, 0); }

void BM_IcemsReader(benchmark::State& state) {
    const QList<QByteArray>& list = pages(1);
    for (auto _ : state) {
        qsizetype rows = 0;
        // The content type names the charset here, where the jbedu reader is given none and has to
        // find it in the page.
        for (const QByteArray& p : list)
            rows += icemsListRows(decoded(p, "text/html;charset=UTF-8")).size();
        if (rows != qsizetype(kPages) * kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
void BM_IcemsBareParse(benchmark::State& state) { bareParse(state, 1); }

void BM_GoeswReader(benchmark::State& state) {
    const QList<QByteArray>& list = pages(2);
    // Made once outside the loop, so that building the string is not timed for each page.
    const QString detail = QStringLiteral("/module/ntt/unity/selectNttDetailAjax.do");
    for (auto _ : state) {
        qsizetype rows = 0;
        for (const QByteArray& p : list)
            rows += ggeduListRows(decoded(p, "text/html;charset=UTF-8"), detail).size();
        if (rows != qsizetype(kPages) * kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
void BM_GoeswBareParse(benchmark::State& state) { bareParse(state, 2); }

void BM_GoehsReader(benchmark::State& state) {
    const QList<QByteArray>& list = koreanPages(false).cp949;
    // A fixed day, so the result does not depend on when the benchmark runs. It lies within the
    // dates of the rows, which run from 1 to 28 December 2026.
    const QDate today(2026, 12, 16);
    for (auto _ : state) {
        // The reader returns an optional list. A page without a result counts as no rows, and the
        // check below then fails.
        qsizetype rows = 0;
        for (const QByteArray& p : list)
            rows += goehsListRows(decodedText(p, "text/html;charset=euc-kr"), today).value_or(QList<nlohmann::ordered_json>()).size();
        if (rows != qsizetype(kPages) * kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
void BM_GoehsBareParse(benchmark::State& state) { bareParse(state, 3); }

void BM_GoeshReader(benchmark::State& state) {
    // These are the CP949 bytes. The content type passed with them says euc-kr, the older set that
    // CP949 extends, so choosing the charset is part of the timed work.
    const QList<QByteArray>& list = koreanPages(true).cp949;
    const QDate today(2026, 12, 16);
    const QString hurl = QStringLiteral("http://school.example");
    for (auto _ : state) {
        qsizetype rows = 0;
        for (const QByteArray& p : list)
            rows += goeshListRows(decodedText(p, "text/html;charset=euc-kr"), hurl, today).value_or(QList<nlohmann::ordered_json>()).size();
        if (rows != qsizetype(kPages) * kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
void BM_GoeshBareParse(benchmark::State& state) { bareParse(state, 4); }

void BM_JneReader(benchmark::State& state) {
    const QList<QByteArray>& list = jnePages();
    for (auto _ : state) {
        qsizetype rows = 0;
        for (const QByteArray& p : list)
            rows += MokpoJoongangCrawler::parseList(decodedText(p, "text/html;charset=UTF-8"), MokpoJoongangCrawler::Board::notice)
                        .size();
        // The reader's result leaves out the two pinned rows of each page, so 28 rows a page and
        // 28,000 in all are expected.
        if (rows != qsizetype(kPages) * (kRows - 2))
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
}
void BM_JneBareParse(benchmark::State& state) { bareParse(state, 5); }

} // namespace

// Runs each benchmark five times and reports only the aggregates, such as mean and median, which
// evens out single slow runs. Reader and floor use the same settings, so their times can be set
// against each other.
BENCHMARK(BM_JbeduReader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_JbeduBareParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IcemsReader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IcemsBareParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GoeswReader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GoeswBareParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GoehsReader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GoehsBareParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GoeshReader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GoeshBareParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_JneReader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_JneBareParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // Each goal names a reader, its floor and the highest ratio allowed: with a floor of 400 ms,
    // 1.5 allows 600 ms. The names are matched as text, so renaming a benchmark function means
    // changing it here too. The result becomes the exit status. No Qt application object is made,
    // as the readers are called directly on bytes and strings.
    return vopa_bench::runWithGoals(argc, argv,
                                    {{"jbedu list reader vs bare gumbo parse", "BM_JbeduReader", "BM_JbeduBareParse", 1.5},
                                     {"icems list reader vs bare gumbo parse", "BM_IcemsReader", "BM_IcemsBareParse", 1.5},
                                     {"goesw list reader vs bare gumbo parse", "BM_GoeswReader", "BM_GoeswBareParse", 1.5},
                                     {"goehs list reader (CP949) vs bare gumbo parse", "BM_GoehsReader", "BM_GoehsBareParse", 2.0},
                                     {"goesh list reader (CP949) vs bare gumbo parse", "BM_GoeshReader", "BM_GoeshBareParse", 2.0},
                                     {"jne list reader vs bare gumbo parse", "BM_JneReader", "BM_JneBareParse", 1.5}});
}
