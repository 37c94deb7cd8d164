// A room of 500 picture messages (3000x2000 JPEGs served by the loopback server), offscreen at
// 1280x960, scrolled from the newest to the oldest message at 60 steps a second, half a viewport a
// step: first with empty caches (every picture fetched and decoded), then again with the caches the
// first pass left (warm).
// The floor of each pass, measured in the same run: a bare decode of the same 500 files at the same
// shown size on the global thread pool, each picture handed to the pool at the moment its row first
// came into view in that pass (its step at 60 steps a second, from the start). The pacing is the
// benchmark's own: no client can show the last picture before the scroll reaches it, so against all
// 500 decoded at once the figure would only restate the scroll time. The paced floor is the
// unavoidable part: the pacing plus the decodes that cannot be done before their rows are reached. A room whose scroll falls behind its steps, or whose pictures come
// after their rows, shows in the figure. The unpaced decode and the lag after the end are given too.
// Goals: every picture shown within 1.5 times the floor; no gap between two wake-ups of the GUI
// thread's event loop above 16 ms (a 1 ms timer measures them; longest and 99th percentile given).
// Painting: the window repaints itself after each step, as on screen (the offscreen platform paints
// its backing store on every update; the count of repaints is printed). The bench adds no render of
// its own: one used to paint the whole window a second time per step, work the program never does.
#include "lib_data/forever_cache_manager.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_picture.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_indexed_list_view.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_tls.h"
#include "testserver/test_server.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QThread>
#include <QTimer>

#include "bench_goal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using ojson = nlohmann::ordered_json;

constexpr int kPictures = 500;
constexpr int kDistinct = 8; // distinct encodings; every message still has its own address and file
const QString kRoom = QStringLiteral("9100");

QList<QByteArray> g_jpegs;
QStringList g_urls;
int g_rows = 0;

// The size the bubble decodes at: its widest picture (268 x 0.97 at full scale) by 2.35 times that.
QSize shownSize() {
    const double maxW = 268 * 0.97;
    return QSize(int(std::ceil(maxW)), int(std::ceil(2.35 * maxW)));
}

// A photo-like picture: gradients, shapes and fine detail, so the JPEG is as large as a camera's.
QByteArray makeJpeg(int seed) {
    QImage image(3000, 2000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 3000, 2000);
    g.setColorAt(0, QColor::fromHsv((seed * 45) % 360, 120, 230));
    g.setColorAt(1, QColor::fromHsv((seed * 45 + 160) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
        const int x = (i * 7919 + seed * 131) % 3000, y = (i * 104729 + seed * 17) % 2000;
        p.setBrush(QColor::fromHsv((i * 37 + seed * 11) % 360, 180, 200, 160));
        p.setPen(QPen(QColor::fromHsv((i * 53) % 360, 60, 40), 3));
        p.drawEllipse(QPoint(x, y), 20 + i % 140, 15 + (i * 3) % 110);
    }
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Sans"), 40));
    for (int row = 0; row < 40; ++row)
        p.drawText(20, 50 * row + 40, QStringLiteral("보파초등학교 현장체험학습 사진 %1-%2 ").arg(seed).arg(row).repeated(6));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

void setupRoom() {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    c.resetToInitialState();
    c.userPool.clear();
    for (int u = 0; u < 2; ++u) {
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
    for (int i = 0; i < kPictures; ++i) {
        auto m = std::make_shared<ChatMessage>();
        m->code = QString::number(2000000 + i);
        m->roomcode = kRoom;
        m->usercode = QString::number(20000 + i % 2);
        const QDateTime t = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 60);
        m->utctime = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
        ChatAttachment a;
        a.content_type = QStringLiteral("IMAGE");
        a.infomation = ojson{{"extension", "jpg"}};
        a.msgcode = m->code;
        a.usercode = m->usercode;
        a.file = g_urls.at(i);
        a.thumb_w128 = a.thumb_w256 = a.file;
        a.filename = QStringLiteral("photo_%1.jpg").arg(i);
        m->attachedimages.append(a);
        c.chatMessages.append(m);
    }
    auto r = std::make_shared<RoomMain>();
    r->roomCode = kRoom;
    r->roomName = r->displayRoomName = QStringLiteral("사진 방");
    r->roomType = QStringLiteral("1");
    r->groupCode = QStringLiteral("1001");
    r->memberCodes = {QStringLiteral("20000"), QStringLiteral("20001")};
    r->lastRead = QStringLiteral("0");
    r->insertDate = RecordTime::parse(QStringLiteral("2025-01-01 00:00:00.000Z")).value_or(RecordTime());
    c.addChatDataInPublic(std::make_shared<VopaChatData>(QStringLiteral("1001"), ChatMessageList{}, r, QStringLiteral("1")),
                          false);
}

// Which pictures have been shown in this pass: loaded for their row through the image source (the
// row may have scrolled away by then), or found decoded when the row was made.
QHash<QString, int> g_indexOfUrl;
std::vector<bool> g_shown;
std::atomic<qint64>* g_requests = nullptr;
int g_shownCount = 0;

void markShown(const QString& url) {
    const int i = g_indexOfUrl.value(url, -1);
    if (i >= 0 && !g_shown[size_t(i)]) {
        g_shown[size_t(i)] = true;
        ++g_shownCount;
    }
}

// The program's own image source, counting the pictures it delivers.
class CountingImageSource : public VopaImageSource {
public:
    QCoro::Task<QImage> loadImage(QString url) override { co_return co_await loadImageAt(url, QSize()); }
    QCoro::Task<QImage> loadImageAt(QString url, QSize shown) override {
        QImage image = co_await m_real.loadImageAt(url, shown);
        if (!image.isNull())
            markShown(url);
        co_return image;
    }

private:
    VopaForeverCacheImageSource m_real;
};

void markLoadedRows(QWidget* screen) {
    for (VopaChatBubblePicture* pic : screen->findChildren<VopaChatBubblePicture*>()) {
        if (pic->state() != VopaChatBubblePicture::State::loaded)
            continue;
        for (QObject* o = pic->parent(); o; o = o->parent())
            if (auto* bubble = qobject_cast<VopaChatBubble*>(o)) {
                markShown(bubble->state().inputs().firstImage);
                break;
            }
    }
}

struct Pass {
    // By step of the scroll: the pictures whose rows first came into view then.
    std::vector<std::vector<int>> firstSeen;
    double floorMs = 0;
    double allShownMs = 0;
    double scrollMs = 0;
    double longestGapMs = 0;
    double p99GapMs = 0;
    int shown = 0;
    qint64 requests = 0; // to the loopback server during the pass
    int repaints = 0;    // of the window, by the platform
};

struct RepaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::UpdateRequest;
        return false;
    }
};

// Notes the pictures of the rows in view now that were not in view before.
void noteRowsInView(VopaIndexedListView* list, std::vector<bool>& seen, std::vector<int>& now) {
    const QRect view = list->viewport()->rect();
    for (const VopaIndexedListView::Position& pos : list->visiblePositions()) {
        QWidget* row = list->rowWidget(pos.index);
        if (!row)
            continue;
        QList<VopaChatBubble*> bubbles = row->findChildren<VopaChatBubble*>();
        if (auto* bubble = qobject_cast<VopaChatBubble*>(row))
            bubbles.append(bubble);
        for (VopaChatBubble* bubble : std::as_const(bubbles)) {
            const QRect at(bubble->mapTo(list->viewport(), QPoint(0, 0)), bubble->size());
            const int i = g_indexOfUrl.value(bubble->state().inputs().firstImage, -1);
            if (i >= 0 && !seen[size_t(i)] && at.intersects(view)) {
                seen[size_t(i)] = true;
                now.push_back(i);
            }
        }
    }
}

// Scrolls the room end to end at 60 steps a second and waits until every picture is shown.
Pass scrollPass() {
    VopaChatInterfaceArgs args;
    args.chatData = VOPA_INTERFACE_INSTANCE.getChatDataByRoomCode(kRoom);
    args.isPublic = true;
    auto screen = std::make_unique<VopaChatInterface>(args);
    screen->resize(1280, 960);
    screen->show();
    QCoro::waitFor(screen->state()->chatMessagesInitSetup(999999999, false));
    screen->redraw();
    QCoreApplication::processEvents();
    VopaIndexedListView* list = screen->listView();
    g_rows = list->itemCount();

    Pass pass;
    std::vector<bool> seen(kPictures, false);
    pass.firstSeen.emplace_back();
    noteRowsInView(list, seen, pass.firstSeen.back());
    const qint64 requestsBefore = g_requests ? g_requests->load() : 0;
    // The window paints itself: the offscreen platform repaints its backing store on every update,
    // as a shown window would. Those repaints are counted to show each step was painted.
    RepaintCounter repaints;
    screen->installEventFilter(&repaints);
    g_shown.assign(kPictures, false);
    g_shownCount = 0;
    int countedAt = -1;
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    double lastBeat = 0;
    int steps = 0;
    bool scrolled = false;
    QEventLoop loop;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        gaps.push_back(now - lastBeat);
        lastBeat = now;
        if (!scrolled && now >= steps * 1000.0 / 60) {
            const auto pos = list->visiblePositions();
            if (!pos.isEmpty() && pos.last().index >= list->itemCount() - 1) {
                scrolled = true;
                pass.scrollMs = now;
            } else {
                list->scrollByPixels(list->viewport()->height() / 2);
                ++steps;
                pass.firstSeen.emplace_back();
                noteRowsInView(list, seen, pass.firstSeen.back());
            }
        }
        if (steps != countedAt || scrolled) {
            countedAt = steps;
            markLoadedRows(screen.get());
            pass.shown = g_shownCount;
            if (g_shownCount == kPictures && scrolled) {
                pass.allShownMs = now;
                loop.quit();
            }
        }
        if (now > 60000)
            loop.quit();
    });
    beat.start();
    loop.exec();
    beat.stop();
    if (pass.allShownMs == 0)
        pass.allShownMs = -1; // not every picture came
    pass.requests = (g_requests ? g_requests->load() : 0) - requestsBefore;
    pass.repaints = repaints.count;
    std::sort(gaps.begin(), gaps.end());
    pass.longestGapMs = gaps.empty() ? 0 : gaps.back();
    pass.p99GapMs = gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, size_t(gaps.size() * 0.99))];
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return pass;
}

// A bare decode of the same 500 pictures' bytes at the same size on the global thread pool (from
// memory: the fetch and the file are the room's own work, not the decode's). Each step's pictures
// are handed over at that step's time (60 steps a second from the start); no steps: all at once.
double bareDecodeMs(const std::vector<std::vector<int>>& steps) {
    std::atomic<qint64> pixels{0};
    QElapsedTimer t;
    t.start();
    const auto decode = [&pixels](int i) {
        QThreadPool::globalInstance()->start([i, &pixels] {
            QByteArray bytes = g_jpegs.at(i % kDistinct);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            reader.setScaledSize(reader.size().scaled(shownSize(), Qt::KeepAspectRatio));
            pixels += reader.read().sizeInBytes();
        });
    };
    if (steps.empty())
        for (int i = 0; i < kPictures; ++i)
            decode(i);
    for (size_t k = 0; k < steps.size(); ++k) {
        const qint64 due = qint64(k * 1e9 / 60);
        if (const qint64 wait = due - t.nsecsElapsed(); wait > 0)
            QThread::usleep(quint64(wait / 1000));
        for (const int i : steps[k])
            decode(i);
    }
    QThreadPool::globalInstance()->waitForDone();
    benchmark::DoNotOptimize(pixels.load());
    return t.nsecsElapsed() / 1e6;
}

Pass g_cold, g_warm;
double g_unpacedFloor = 0;

void BM_PictureRoomScroll(benchmark::State& state) {
    for (auto _ : state) {
        g_cold = scrollPass();
        g_cold.floorMs = bareDecodeMs(g_cold.firstSeen);
        g_unpacedFloor = bareDecodeMs({});
        g_warm = scrollPass();
        g_warm.floorMs = bareDecodeMs(g_warm.firstSeen);
    }
}
BENCHMARK(BM_PictureRoomScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/cache")).toUtf8());
    QApplication app(argc, argv);
    // The program's palette, font and style, as its screens are shown.
    vopaApplyTheme(app);
    QApplication::setApplicationName(QStringLiteral("vopa-bench"));

    for (int i = 0; i < kDistinct; ++i)
        g_jpegs.append(makeJpeg(i));
    // The loopback server on a thread of its own: its TLS and sending are not the room's work. It
    // stands for another machine, so it yields the processor to the client's threads: at their
    // weight its encrypting of every picture took turns from the GUI thread being measured.
    std::promise<quint16> started;
    std::atomic<qint64> pictureRequests{0};
    g_requests = &pictureRequests;
    QEventLoop* serverLoop = nullptr;
    QThread* serverThread = QThread::create([&] {
#ifdef Q_OS_LINUX
        setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
        vts::TestServer server;
        if (!server.start()) {
            std::fprintf(stderr, "the loopback server did not start: %s\n", qPrintable(server.lastError()));
            started.set_value(0);
            return;
        }
        server.api().route("GET", QStringLiteral("/benchimage"), [&pictureRequests](const vts::HttpRequest& r) {
            ++pictureRequests;
            vts::HttpResponse out;
            out.contentType = "image/jpeg";
            out.body = g_jpegs.at(r.query.queryItemValue(QStringLiteral("code")).toInt() % kDistinct);
            return out;
        });
        QEventLoop loop;
        serverLoop = &loop;
        started.set_value(server.apiPort());
        loop.exec();
    });
    std::future<quint16> port = started.get_future();
    serverThread->start();
    const quint16 apiPort = port.get();
    if (!apiPort)
        return 1;
    for (int i = 0; i < kPictures; ++i)
        g_urls.append(QStringLiteral("https://127.0.0.1:%1/benchimage?code=%2").arg(apiPort).arg(i));

    VopaSettings s;
    s.apiHost = QStringLiteral("127.0.0.1");
    s.apiPort = apiPort;
    s.caFile = vts::TestServer::caFile();
    VopaSettings::setInstance(s);
    VopaTls::install(s.caFile);
    installVopaCentralServices();
    installVopaKitDataSources();
    static CountingImageSource counting;
    VopaImageSource::install(&counting);
    for (int i = 0; i < kPictures; ++i)
        g_indexOfUrl.insert(g_urls.at(i), i);
    installVopaChatBubble();
    setupRoom();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, pass] : {std::pair{"cold", g_cold}, std::pair{"warm", g_warm}}) {
        vopa_bench::printRatioGoal(std::string("500 pictures scrolled, all shown, ") + name +
                                       " cache, vs bare thread-pool decode at the scroll's pace",
                                   pass.allShownMs, pass.floorMs, "ms", 1.5);
        vopa_bench::printLimitGoal(std::string("500 pictures scrolled, longest event-loop gap, ") + name + " cache",
                                   pass.longestGapMs, "ms", 16);
        int seen = 0;
        for (const std::vector<int>& step : pass.firstSeen)
            seen += int(step.size());
        std::printf("info | %s | pictures shown %d of %d (%d came into view in %d steps) | end reached after %.0f ms "
                    "(%.0f ms at 60 steps a second) | all shown %.0f ms after the end | 99th percentile gap %.2f ms | "
                    "JPEG %lld kB each | requests %lld | window repaints %d\n",
                    name, pass.shown, kPictures, seen, int(pass.firstSeen.size()), pass.scrollMs,
                    (int(pass.firstSeen.size()) - 1) * 1000.0 / 60, pass.allShownMs - pass.scrollMs, pass.p99GapMs,
                    qlonglong(g_jpegs.first().size() / 1024), qlonglong(pass.requests), pass.repaints);
    }
    int cached = 0;
    for (const QString& url : std::as_const(g_urls))
        cached += ForeverCacheManager::instance().getFileFromCache(url).has_value();
    std::printf("info | picture requests to the loopback server %lld | pictures in the file cache %d (entries %d) | rows %d | "
                "bare decode of all 500 at once %.0f ms\n",
                qlonglong(pictureRequests.load()), cached, ForeverCacheManager::instance().entryCount(), g_rows,
                g_unpacedFloor);
    QMetaObject::invokeMethod(serverLoop, &QEventLoop::quit, Qt::QueuedConnection);
    serverThread->wait();
    delete serverThread;
    return 0;
}
