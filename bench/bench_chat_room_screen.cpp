// The chat room screen over a room of 10,000 messages among 100,000 (5,000 users, 300 rooms),
// offscreen at 1280x960, beside the floor of the same run: the room's 10,000 rows read by a bare
// prepared SQLite loop.
// (a) opening to the list built and the first frame painted; also for a room of 1,000 messages;
// (b) the completion's full load (all messages of the room) without its timer waits;
// (c) scrolling from the newest to the oldest message a viewport at a time, each step painted,
//     per message, beside a plain QLabel row of the same text made and painted; rows alive.
// Goals: (a) and (b) within 3 times the floor, (a) at 10,000 within 1.5 times (a) at 1,000,
// (c) within 2 times its floor with the rows alive bounded.
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_indexed_list_view.h"
#include "platform/vopa_timing.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStaticText>
#include <QTemporaryDir>
#include <QTextLayout>

#include "bench_goal.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kUsers = 5000;
constexpr int kRooms = 300;
constexpr int kMessages = 100000;
constexpr int kBigRoom = 10000;
constexpr int kSmallRoom = 1000;
const QString kBig = QStringLiteral("9000");
const QString kSmall = QStringLiteral("9001");

QTemporaryDir* g_dir = nullptr;
sqlite3* g_db = nullptr;

QString textOf(int i) {
    return QStringLiteral("메시지 %1: 내일 준비물은 도시락과 물입니다. 늦지 않게 와 주세요.").arg(i).left(20 + i % 40);
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// 100,000 messages: 10,000 in the big room, 1,000 in the small one, the rest over 298 rooms; the
// same rows in memory (the central list) and in an SQLite table (the floor's source).
void setup() {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    c.resetToInitialState();
    c.userPool.clear();
    for (int u = 0; u < kUsers; ++u) {
        auto user = std::make_shared<User>(User::placeholder());
        user->groupCode = QStringLiteral("1001");
        user->userCode = QString::number(20000 + u);
        user->userName = QStringLiteral("사용자%1").arg(u);
        c.userPool.append(user);
    }
    c.currentUser = c.userPool.first();
    GroupMain g;
    g.groupCode = QStringLiteral("1001");
    g.groupName = QStringLiteral("보파초등학교");
    c.currentGroup = g;
    c.chatMessages.clear();
    c.chatMessages.reserve(kMessages);

    sqlite3_open((g_dir->path() + QStringLiteral("/bench.db")).toUtf8().constData(), &g_db);
    sqlite3_exec(g_db, "CREATE TABLE m(code TEXT, roomcode TEXT, usercode TEXT, message TEXT, utctime TEXT);"
                       "CREATE INDEX mr ON m(roomcode);BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(g_db, "INSERT INTO m VALUES(?,?,?,?,?)", -1, &ins, nullptr);
    for (int i = 0; i < kMessages; ++i) {
        QString room;
        if (i % 10 == 0)
            room = kBig;
        else if (i % 100 == 1)
            room = kSmall;
        else
            room = QString::number(9002 + i % (kRooms - 2));
        auto m = std::make_shared<ChatMessage>();
        m->code = QString::number(1000000 + i);
        m->roomcode = room;
        m->usercode = QString::number(20000 + (i * 7) % kUsers);
        m->message = textOf(i);
        const QDateTime t = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 90);
        m->utctime = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
        c.chatMessages.append(m);
        const QByteArray fields[5] = {m->code.toUtf8(), room.toUtf8(), m->usercode.toUtf8(), m->message.toUtf8(),
                                      m->utctime.toUtf8()};
        for (int f = 0; f < 5; ++f)
            sqlite3_bind_text(ins, f + 1, fields[f].constData(), int(fields[f].size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(g_db, "COMMIT;", nullptr, nullptr, nullptr);
    for (const QString& code : {kBig, kSmall}) {
        auto r = std::make_shared<RoomMain>();
        r->roomCode = code;
        r->roomName = r->displayRoomName = QStringLiteral("벤치 방");
        r->roomType = QStringLiteral("1");
        r->groupCode = QStringLiteral("1001");
        r->memberCodes = {QStringLiteral("20000"), QStringLiteral("20001")};
        r->lastRead = QStringLiteral("0");
        r->insertDate = RecordTime::parse(QStringLiteral("2025-01-01 00:00:00.000Z")).value_or(RecordTime());
        auto chat = std::make_shared<VopaChatData>(QStringLiteral("1001"), ChatMessageList{}, r, QStringLiteral("1"));
        c.addChatDataInPublic(chat, false);
    }
}

// The floor: the room's rows read by a prepared statement, every column taken as text.
double floorMs(const QString& room) {
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(g_db, "SELECT code, roomcode, usercode, message, utctime FROM m WHERE roomcode = ?", -1, &q,
                       nullptr);
    const QByteArray r = room.toUtf8();
    sqlite3_bind_text(q, 1, r.constData(), int(r.size()), SQLITE_TRANSIENT);
    size_t bytes = 0;
    while (sqlite3_step(q) == SQLITE_ROW)
        for (int f = 0; f < 5; ++f)
            bytes += size_t(sqlite3_column_bytes(q, f)) + (sqlite3_column_text(q, f) ? 1 : 0);
    sqlite3_finalize(q);
    benchmark::DoNotOptimize(bytes);
    return t.nsecsElapsed() / 1e6;
}

VopaChatInterfaceArgs argsFor(const QString& room) {
    VopaChatInterfaceArgs a;
    a.chatData = VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode(room);
    a.isPublic = true;
    return a;
}

QImage g_frame(1280, 960, QImage::Format_ARGB32_Premultiplied);

void paint(QWidget* w) {
    QPainter p(&g_frame);
    w->render(&p);
}

double openMs(const QString& room, std::unique_ptr<VopaChatInterface>* keep = nullptr) {
    QElapsedTimer t;
    t.start();
    auto screen = std::make_unique<VopaChatInterface>(argsFor(room));
    screen->resize(1280, 960);
    screen->show();
    paint(screen.get());
    const double ms = t.nsecsElapsed() / 1e6;
    if (keep)
        *keep = std::move(screen);
    return ms;
}

double g_openBig = 0, g_openSmall = 0, g_floorBig = 0, g_floorSmall = 0, g_load = 0, g_scrollPer = 0,
       g_labelPer = 0, g_barePer = 0;

// Not a floor: what the scroll's rows cost at the least, to read the label floor against. The same
// messages, as many to a viewport as the scroll showed, painted a viewport at a time by a bare
// QPainter pass into a frame of the screen's size: the room's fill, each row's text laid out at the
// bubble's width, the sender's name and the time, a picture and a rounded bubble, and the texts.
// No widgets, bars, tails, shadows or read marks.
double barePaintPer(const ChatMessageList& pool, int rowsPerStep, QSize viewport) {
    QImage frame(1280, 960, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    QPixmap picture(28, 28);
    picture.fill(Qt::transparent);
    {
        QPainter pp(&picture);
        pp.setRenderHint(QPainter::Antialiasing);
        pp.setPen(Qt::NoPen);
        pp.setBrush(QColor(0xC0, 0xC4, 0xCC));
        pp.drawEllipse(picture.rect());
    }
    const QFont textFont = vopaFont(14), nameFont = vopaFont(12), timeFont = vopaFont(11);
    const double textWidth = 268 * 0.97 - 10;
    const double pitch = double(viewport.height()) / rowsPerStep;
    QElapsedTimer t;
    t.start();
    for (qsizetype k = 0; k < pool.size();) {
        QPainter p(&frame);
        p.fillRect(QRect(QPoint(0, 0), viewport), QColor(0xC8, 0xD6, 0xEA));
        p.setRenderHint(QPainter::Antialiasing);
        for (int r = 0; r < rowsPerStep && k < pool.size(); ++r, ++k) {
            const double y = r * pitch;
            QTextLayout text(pool[k]->message, textFont);
            text.beginLayout();
            double h = 0, w = 0;
            for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
                line.setLineWidth(textWidth);
                line.setPosition(QPointF(0, h));
                h += line.height();
                w = std::max(w, line.naturalTextWidth());
            }
            text.endLayout();
            QStaticText name(pool[k]->usercode);
            name.prepare(QTransform(), nameFont);
            QStaticText time(pool[k]->utctime.mid(11, 5));
            time.prepare(QTransform(), timeFont);
            p.drawPixmap(QPointF(8, y + 4), picture);
            p.setFont(nameFont);
            p.setPen(QColor(0x50, 0x50, 0x50));
            p.drawStaticText(QPointF(40, y), name);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xF8, 0xF9, 0xFC));
            p.drawRoundedRect(QRectF(40, y + 18, w + 10, h + 14), 12, 12);
            p.setPen(Qt::black);
            text.draw(&p, QPointF(45, y + 25));
            p.setFont(timeFont);
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawStaticText(QPointF(56 + w, y + 18 + h), time);
        }
    }
    return t.nsecsElapsed() / 1e3 / std::max<qsizetype>(1, pool.size());
}
int g_alive = 0, g_shown = 0;

void BM_OpenRoom(benchmark::State& state) {
    std::vector<double> big, small, fb, fs;
    for (auto _ : state) {
        fb.push_back(floorMs(kBig));
        big.push_back(openMs(kBig));
        QCoreApplication::processEvents();
        fs.push_back(floorMs(kSmall));
        small.push_back(openMs(kSmall));
        QCoreApplication::processEvents();
    }
    std::sort(big.begin(), big.end());
    std::sort(small.begin(), small.end());
    std::sort(fb.begin(), fb.end());
    std::sort(fs.begin(), fs.end());
    g_openBig = big[big.size() / 2];
    g_openSmall = small[small.size() / 2];
    g_floorBig = fb[fb.size() / 2];
    g_floorSmall = fs[fs.size() / 2];
}
BENCHMARK(BM_OpenRoom)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_FullLoadAndScroll(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<VopaChatInterface> screen;
        openMs(kBig, &screen);
        // What the opening left for the event loop (the first-frame step) runs before the load, as
        // it would have long before the completion's timer.
        QCoreApplication::processEvents();
        VopaChatRoomState* s = screen->state();
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(s->chatMessagesInitSetup(999999999, false));
        screen->redraw();
        paint(screen.get());
        g_load = t.nsecsElapsed() / 1e6;
        g_shown = int(s->messagePool().size());

        // Newest to oldest, a viewport at a time.
        VopaIndexedListView* list = screen->listView();
        const int n = list->itemCount();
        int alive = 0;
        t.restart();
        int steps = 0;
        while (true) {
            const auto pos = list->visiblePositions();
            if (!pos.isEmpty() && pos.last().index >= n - 1)
                break;
            list->scrollByPixels(list->viewport()->height());
            // What the step posted goes as the event loop would take it between two steps: layout
            // requests, the rows released, and the frame, which paints the whole screen.
            screen->update();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            alive = std::max(alive, list->aliveRowCount());
            if (++steps > 100000)
                break;
        }
        g_scrollPer = t.nsecsElapsed() / 1e3 / std::max(1, g_shown);
        g_alive = alive;

        // The floor: one plain label per message, made and painted.
        t.restart();
        for (const ChatMessagePtr& m : s->messagePool()) {
            QLabel label(m->message);
            label.setWordWrap(true);
            label.resize(1280, label.heightForWidth(1280));
            QPainter p(&g_frame);
            label.render(&p);
        }
        g_labelPer = t.nsecsElapsed() / 1e3 / std::max(1, g_shown);

        g_barePer = barePaintPer(s->messagePool(), std::max(1, int(std::lround(double(g_shown) / std::max(1, steps)))),
                                 list->viewport()->size());
    }
}
BENCHMARK(BM_FullLoadAndScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's palette, font and style, as its screens are shown.
    vopaApplyTheme(app);
    QApplication::setApplicationName(QStringLiteral("vopa-bench"));
    QTemporaryDir dir;
    g_dir = &dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    installVopaCentralServices();
    // The rows are the message bubbles, as in the running program.
    installVopaChatBubble();
    const long before = peakKb();
    setup();
    const long afterSetup = peakKb();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vopa_bench::printRatioGoal("chat room open, 10,000 messages, vs SQLite read of its rows", g_openBig, g_floorBig,
                               "ms", 3.0);
    vopa_bench::printRatioGoal("chat room open, 10,000 vs 1,000 messages", g_openBig, g_openSmall, "ms", 1.5);
    vopa_bench::printRatioGoal("chat room full load of 10,000 messages, vs SQLite read", g_load, g_floorBig, "ms", 3.0);
    vopa_bench::printRatioGoal("chat room scroll per message, vs a plain label made and painted", g_scrollPer,
                               g_labelPer, "us", 2.0);
    vopa_bench::printLimitGoal("chat room rows alive while scrolling 10,000 messages", g_alive, "rows", 200);
    std::printf("info | chat room scroll: the same rows painted by a bare QPainter pass, no widgets or bars | "
                "%.2f us per message | %.2fx the label\n",
                g_barePer, g_barePer / std::max(1e-9, g_labelPer));
    std::printf("info | messages shown %d | floor of the 1,000 room %.2f ms | peak memory %ld kB (setup %ld kB, "
                "start %ld kB)\n",
                g_shown, g_floorSmall, peakKb(), afterSetup - before, before);
    sqlite3_close(g_db);
    return 0;
}
