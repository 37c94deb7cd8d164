// Message bubble layout: 10,000 mixed messages (Korean and Latin, 1 to 40 lines, markdown, emoji,
// runs of one sender, replies, pictures, file rows, link cards, failed sends) made into bubble states
// and laid out at a room width of 420, beside the floor of the same run: a bare QTextLayout pass over
// the same texts in the same fonts at the same widths, to the same line counts (for file rows the
// card titles, for link cards their title, description and host lines).
// Goal: within 2 times the floor. Peak memory growth is reported.
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_files.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_state.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextLayout>

#include "bench_goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

// Times two layout passes over one set of generated messages and prints the ratio between them.
// setup() fills g_rows once before the benchmarks start, and both passes then walk it by const
// reference. Each pass clocks whole sweeps with its own timer and leaves the milliseconds in a
// global, which main() compares after the benchmark library has finished. Text, card titles and
// widths must stay matched between the two passes, or the ratio no longer compares like with like.
constexpr int kMessages = 10000;
constexpr int kWidth = 420;

std::vector<VopaChatBubbleInputs> g_rows;
// Milliseconds for one sweep of all rows. Each iteration overwrites the value, so the last of the
// three is reported and the earlier ones act as warm-up. A pass left out by a benchmark filter
// keeps its 0.
double g_bubble = 0, g_floor = 0;

QString textOf(int i) {
    static const QStringList words = {QStringLiteral("내일"), QStringLiteral("준비물은"), QStringLiteral("도시락과"),
                                      QStringLiteral("물입니다."), QStringLiteral("please"), QStringLiteral("bring"),
                                      QStringLiteral("your"), QStringLiteral("notebook"), QStringLiteral("수업"),
                                      QStringLiteral("시간표를"), QStringLiteral("확인해"), QStringLiteral("주세요.")};
    switch (i % 10) {
    case 0:
        return QStringLiteral("😀😀");
    case 1:
        return QStringLiteral("**알림**: [가정통신문](https://example.org/notice) 확인 `부탁`드립니다.");
    default:
        break;
    }
    // Depends on i alone, so every run gets the same texts. For i = 12, 84 % 40 is 4, giving 5
    // lines, the first with 3 + 12 % 9 = 6 words. One-line texts come only from the two cases
    // above, since (i * 7) % 40 is 0 only for multiples of 40, which the emoji case takes.
    const int lines = 1 + (i * 7) % 40;
    QStringList out;
    for (int l = 0; l < lines; ++l) {
        QStringList line;
        for (int w = 0; w < 3 + (i + l) % 9; ++w)
            line << words[(i + l * 3 + w) % words.size()];
        out << line.join(QLatin1Char(' '));
    }
    return out.join(QLatin1Char('\n'));
}

void setup() {
    auto sender = std::make_shared<User>();
    sender->userName = QStringLiteral("김하늘");
    ChatMessagePtr previous;
    for (int i = 0; i < kMessages; ++i) {
        auto m = std::make_shared<ChatMessage>();
        m->code = QString::number(5300000 + i);
        m->roomcode = QStringLiteral("3300");
        // One message in three is the user's own and the next two share the other sender. That
        // makes isSameUserMessage below true exactly when i % 3 is 2.
        m->usercode = i % 3 == 0 ? QStringLiteral("2300") : QStringLiteral("2301");
        // Picture and file rows have no text; link rows (remainder 11) keep theirs beside the
        // card.
        m->message = i % 13 == 5 || i % 13 == 9 ? QString() : textOf(i);
        // The minute is padded to two digits and wraps every hour: i = 65 gives 01:05:00. Times
        // therefore do not rise with i, while the codes do.
        m->utctime = QStringLiteral("2026-03-02 01:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
        if (i % 13 == 5) {
            ChatAttachment a;
            a.content_type = QStringLiteral("IMAGE");
            a.file = QStringLiteral("https://files.example/f32-%1.jpg").arg(i);
            nlohmann::ordered_json info = nlohmann::ordered_json::object();
            info["extension"] = "jpg";
            a.infomation = info;
            m->attachedimages << a;
        }
        if (i % 13 == 9) {
            // Two files: a PDF with its thumbnail and a sound, in two rows.
            for (const char* kind : {"DOCUMENT", "SOUND"}) {
                ChatAttachment a;
                a.content_type = QString::fromLatin1(kind);
                a.filename = QStringLiteral("f35-%1.%2").arg(i).arg(a.content_type == QLatin1String("SOUND") ? "wav" : "pdf");
                a.file = QStringLiteral("https://files.example/") + a.filename;
                nlohmann::ordered_json info = nlohmann::ordered_json::object();
                // The title shown on the card is this one inside infomation, not a.filename, and
                // the bare pass lays out the same string. The section after the last dot supplies
                // the extension, so f35-9.pdf yields pdf.
                info["filename"] = QStringLiteral("가정통신문 %1호.%2").arg(i).arg(a.filename.section('.', -1)).toStdString();
                info["extension"] = a.filename.section('.', -1).toStdString();
                info["filesize"] = 100000 + i;
                a.infomation = info;
                (a.content_type == QLatin1String("SOUND") ? m->attachedsounds : m->attacheddocuments) << a;
            }
        }
        VopaChatBubbleInputs in;
        if (i % 13 == 11) {
            nlohmann::ordered_json p = nlohmann::ordered_json::object();
            p["title"] = "보파초 소식지 12월호";
            // The text of another index, cut to 180 UTF-16 units, so link rows carry descriptions
            // of varying length.
            p["description"] = textOf(i + 3).left(180).toStdString();
            p["url"] = "https://news.example/school/2026";
            p["homepage"] = "https://www.news.example";
            p["thumbimage"] = "https://news.example/cover.png";
            p["image"] = nlohmann::ordered_json::parse(R"({"width":600,"height":300,"edge":{"r":0,"g":0,"b":0,"a":0}})");
            in.linkdatas << p;
        }
        in.key = QStringLiteral("msgCode:") + m->code;
        in.message = m;
        in.isMine = m->usercode == QLatin1String("2300");
        in.width = kWidth;
        in.firstImage = m->attachedimages.isEmpty() ? QString() : m->attachedimages.first().file;
        in.timeText = i % 4 == 0 ? QStringLiteral("pass") : QStringLiteral("오전 10:15");
        in.isSameUserMessage = previous && previous->usercode == m->usercode;
        in.isFailed = i % 97 == 0;
        // The first reply is at i = 3, when previous is already set, so a reply row always has a
        // parent.
        in.parent = i % 11 == 3 ? previous : nullptr;
        in.sender = sender;
        in.olderTime = GetDateTimeFromString(m->utctime);
        g_rows.push_back(std::move(in));
        previous = m;
    }
}

void BM_BubbleLayout(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        int total = 0;
        for (const VopaChatBubbleInputs& in : g_rows) {
            // A fresh state for each row and iteration, so the card sizes added to externalBody
            // below never carry over from an earlier sweep.
            VopaChatBubbleState s(in, false);
            // What the file and link hooks work out for each redraw: the cards' facts with their
            // saved-copy lookup and their measures.
            for (const QString& kind : s.attachmentKinds()) {
                const QList<ChatAttachment>& list =
                    kind == QLatin1String("SOUND") ? in.message->attachedsounds : in.message->attacheddocuments;
                QList<VopaAttachmentCardFacts> cards;
                for (const ChatAttachment& a : list) {
                    VopaAttachmentCardFacts f = vopaAttachmentMapFacts(a);
                    // Runs inside the timed part for every file card; the bare pass has no
                    // counterpart, so its cost counts fully against the bubble.
                    vopaFindSavedCopy(*in.message, f);
                    cards << f;
                }
                const QSize row = vopaAttachmentRowSize(cards, s.maxBubbleWidth(), s.maxBubbleWidth(), true);
                s.hasAttachmentRows = true;
                // Kinds stack: the widest row sets the width and the heights add up. Rows of 250 x
                // 60 and 240 x 70 would give 250 x 130.
                s.externalBody = QSizeF(std::max<double>(s.externalBody.width(), row.width()),
                                        s.externalBody.height() + row.height());
            }
            if (!in.linkdatas.isEmpty()) {
                s.hasLinkCard = true;
                s.linkCardHeight = vopaLinkCardHeight(vopaLinkCardFacts(in.linkdatas.first()), s.linkCardWidth()) + 8;
            }
            total += s.layout(kWidth).height;
        }
        benchmark::DoNotOptimize(total);
        g_bubble = t.nsecsElapsed() / 1e6;
    }
}

// The same texts in the same fonts at the same widths, laid out to the same line counts.
void BM_BareTextLayout(benchmark::State& state) {
    // 259.96, from which message lines get 249.96, file titles 199.96 and link texts 243.96. The
    // other pass asks the state for maxBubbleWidth(), so a change of the bubble's width has to be
    // repeated here by hand.
    const double maxW = 268 * 0.97;
    const QFont text = vopaFont(14);
    const QFont emoji = vopaFont(60);
    const QFont title = vopaFont(13, QFont::Bold);
    const QFont small = vopaFont(12);
    const QFont host = vopaFont(11);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        double total = 0;
        for (const VopaChatBubbleInputs& in : g_rows) {
            if (!in.firstImage.isEmpty())
                continue;
            QString s = in.message->message;
            // QTextLayout breaks lines at U+2028, not at a newline character, so without this a
            // message would run on as one paragraph.
            s.replace(QLatin1Char('\n'), QChar::LineSeparator);
            const bool only = isOnlyEmoji(s);
            QTextLayout layout(s, only ? emoji : text);
            layout.beginLayout();
            double y = 0;
            // Layout stops after 26 lines, so a 40-line message is not laid out to its end;
            // shorter ones leave through the invalid line.
            for (int n = 0; n < 26; ++n) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(maxW - 10);
                line.setPosition(QPointF(0, y));
                y += line.height();
                total = std::max(total, line.naturalTextWidth());
            }
            layout.endLayout();
            total += y;
            // The card texts: each file title, and the link card's title, description and host.
            const auto lay = [&](const QString& t, const QFont& f, double w, int lines) {
                QTextLayout l(t, f);
                l.beginLayout();
                for (int n = 0; n < lines; ++n) {
                    QTextLine line = l.createLine();
                    if (!line.isValid())
                        break;
                    line.setLineWidth(w);
                    total += line.height();
                }
                l.endLayout();
            };
            // Relies on setup() giving every file attachment an infomation object with a filename
            // string; get throws on a value of another type.
            for (const QList<ChatAttachment>* list : {&in.message->attachedsounds, &in.message->attacheddocuments})
                for (const ChatAttachment& a : *list)
                    lay(QString::fromStdString((*a.infomation)["filename"].get<std::string>()), title, maxW - 60, 4);
            if (!in.linkdatas.isEmpty()) {
                const nlohmann::ordered_json& p = in.linkdatas.first();
                lay(QString::fromStdString(p["title"].get<std::string>()), title, maxW - 16, 2);
                lay(QString::fromStdString(p["description"].get<std::string>()), small, maxW - 16, 5);
                // Every link row has the same host, so it is a fixed text here; a different
                // address in setup() needs this changed too.
                lay(QStringLiteral("news.example"), host, maxW - 16, 1);
            }
        }
        // The total mixes widths with heights and measures nothing; consuming it keeps the
        // compiler from dropping the layout work.
        benchmark::DoNotOptimize(total);
        g_floor = t.nsecsElapsed() / 1e6;
    }
}

BENCHMARK(BM_BareTextLayout)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BubbleLayout)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setup();
    // Read after setup(), so the rows themselves are not counted. VmHWM is a high-water mark: only
    // memory above the highest point reached so far shows as growth.
    const long before = vopa_bench::statusKb("VmHWM");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vopa_bench::printRatioGoal("bubble layout of 10,000 mixed messages at 420, vs a bare QTextLayout pass", g_bubble,
                               g_floor, "ms", 2.0);
    std::printf("info | peak memory growth during the layouts %ld kB (peak %ld kB)\n",
                vopa_bench::statusKb("VmHWM") - before, vopa_bench::statusKb("VmHWM"));
    return 0;
}
