// The administration page's room tree with 3,000 members in 100 rooms: "모두 펴기" from the collapsed
// tree until the expanded tree has painted, beside a bare QTreeWidget built over the same strings,
// expanded and painted at the same size in the same run; and the picture requests the expansion starts:
// pictures are asked for by the rows that paint, each distinct address once (the school has 100 room
// pictures and 300 member pictures).
#include "bench_goal.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "platform/vopa_image_source.h"
#include "views/desktop_main/admin/view_vopa_admin_room_tree.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

namespace {

// Each room gets 3,000 / 100 = 30 members, and ten members share each member picture.
constexpr int kMembers = 3000;
constexpr int kRooms = 100;
constexpr int kMemberPictures = 300;
const QSize kPanelSize(331, 900);

QList<RoomMainPtr> g_rooms;
// Requests the expansion started, the distinct pictures of the rows it painted, and whether any
// address was asked for twice.
int g_pictureRequests = 0;
// Rewritten on each pass, so the report shows the last one, while g_askedTwice stays true once any
// pass has set it.
int g_paintedPictures = 0;
bool g_askedTwice = false;
long g_growthKb = 0;

// Pictures come back at once: the figure is the tree's own work, not a download's.
struct ImmediateImages : VopaImageSource {
    // Each address in the order asked, repeats included; the benchmark looks for duplicates in it.
    QStringList asked;
    // Finishes without suspending. The address is taken by value, so the coroutine keeps its own
    // copy.
    QCoro::Task<QImage> loadImage(QString url) override {
        asked << url;
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(url.size() % 2 ? Qt::darkCyan : Qt::darkYellow);
        co_return image;
    }
};
ImmediateImages g_images;

// Appends to g_rooms, so it must run once only. Both benchmarks read the members through their
// rooms.
void makeSchool() {
    for (int r = 0; r < kRooms; ++r) {
        auto room = std::make_shared<RoomMain>();
        room->roomCode = QString::number(5000 + r);
        room->roomName = QStringLiteral("%1학년 %2반 공지방").arg(r / 10 % 6 + 1).arg(r % 10 + 1);
        room->roomType = QStringLiteral("1");
        room->groupCode = QStringLiteral("1001");
        room->roomThumbUrl = QStringLiteral("https://127.0.0.1/getimage?type=roomthumb&code=room%1.png").arg(r);
        g_rooms << room;
    }
    for (int i = 0; i < kMembers; ++i) {
        auto u = std::make_shared<User>(User::placeholder());
        u->groupCode = QStringLiteral("1001");
        u->userCode = QString::number(10000 + i);
        // The room is i % 100, so a room's members share their last digit: room 10 gets members
        // 10, 110, 210 and so on, all staff, and room 11 gets none.
        const bool staff = i % 10 == 0;
        u->userType = staff ? QStringLiteral("1") : QStringLiteral("2");
        u->userName = staff ? QStringLiteral("선생%1").arg(i) : QStringLiteral("학생%1").arg(i);
        u->usergrade = QString::number(i % 6 + 1);
        u->userclass = QString::number(i / 6 % 10 + 1);
        u->usernumber = QString::number(i % 30 + 1);
        if (staff) {
            u->userdept = QStringLiteral("%1학년부").arg(i % 6 + 1);
            u->userduty = QStringLiteral("담임");
        }
        // Every seventh member has this message. Member numbers in a room go up by 100, which is
        // no multiple of 7, so each room mixes members with and without it.
        if (i % 7 == 0)
            u->message = QStringLiteral("temporary_user_information");
        // Members 300 apart share an address. Room 0 holds members 0, 100, 200 up to 2900, so its
        // 30 rows use just three pictures: u0, u100 and u200.
        u->userimagethumb = QStringLiteral("https://127.0.0.1/getimage?type=userthumb&code=u%1.png").arg(i % kMemberPictures);
        RoomMainPtr room = g_rooms.at(i % kRooms);
        // The codes and the members are filled side by side, so both lists have the same order and
        // length.
        room->memberCodes << u->userCode;
        room->members << u;
    }
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    c.currentGroup.groupCode = QStringLiteral("1001");
    c.currentGroup.groupName = QStringLiteral("보파초등학교");
}

std::unique_ptr<LayoutAdminManagerViewState> makeState() {
    auto s = std::make_unique<LayoutAdminManagerViewState>();
    s->ourRooms = g_rooms;
    s->treeTabTitles << QStringLiteral("우리의 방");
    // Only this node is opened in advance; the rest is left for the timed expandTree().
    s->treeController.expandNode(vopa_tree::TreeNodeKey::value(QStringLiteral("tree_main")));
    return s;
}

// Handling one event may post others, such as a layout that leads to a paint, so the queue is run
// three times.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_Project_ExpandAllPainted(benchmark::State& state) {
    const long before = vopa_bench::statusKb("VmRSS");
    for (auto _ : state) {
        state.PauseTiming();
        // A tree can be expanded from its collapsed form only once, so each pass makes a new state
        // and panel. The state is declared before the page, which owns the panel, so it outlives
        // the panel that points to it.
        auto s = makeState();
        QWidget page;
        page.resize(kPanelSize);
        auto* panel = new AdminRoomTreePanel(s.get(), &page);
        panel->resize(kPanelSize);
        page.show();
        panel->refresh();
        settle();
        // The collapsed tree may already have asked for pictures. This baseline and the cleared
        // list leave only the requests of the expansion.
        const int requestedBefore = panel->pictures()->requestsStarted();
        g_images.asked.clear();
        state.ResumeTiming();
        s->expandTree();
        panel->refresh();
        const QPixmap frame = panel->grab();
        settle();
        benchmark::DoNotOptimize(frame.width());
        state.PauseTiming();
        g_pictureRequests = panel->pictures()->requestsStarted() - requestedBefore;
        // Rows clipped out of view have an empty visible region and are left out. The set counts
        // shared pictures once: visible rows of members 0, 100, 200 and 300 add three addresses,
        // as 0 and 300 share one.
        QSet<QString> painted;
        for (AdminTreeMemberRow* row : panel->memberRows())
            if (!row->visibleRegion().isEmpty())
                painted.insert(row->pictureUrl());
        g_paintedPictures = int(painted.size());
        QStringList unique = g_images.asked;
        unique.removeDuplicates();
        // removeDuplicates() shortens the copy only if an address came twice.
        g_askedTwice = g_askedTwice || unique.size() != g_images.asked.size();
        state.counters["member_rows"] = double(panel->memberRows().size());
        state.counters["picture_requests"] = double(g_pictureRequests);
        // Timing must run again before the next pass pauses it. The page and the state are
        // destroyed after this, so their teardown is timed, as is that of the floor's tree.
        state.ResumeTiming();
    }
    g_growthKb = vopa_bench::statusKb("VmRSS") - before;
}
BENCHMARK(BM_Project_ExpandAllPainted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Floor_TreeWidgetExpandedPainted(benchmark::State& state) {
    // The same texts the project's rows show.
    QList<QPair<QString, QStringList>> texts;
    // The texts are put together before the loop, so the floor times only making, expanding and
    // painting the items.
    for (const RoomMainPtr& r : std::as_const(g_rooms)) {
        QStringList lines;
        for (const UserPtr& u : std::as_const(r->members)) {
            const AdminMemberNodeText t = adminMemberNodeText(*u);
            lines << t.nameLine + QLatin1Char('\n') + t.caption;
        }
        texts.append({r->roomName + QStringLiteral(" (%1명").arg(r->members.size()) +
                          involvement_rate_widgt(r->members).text + QStringLiteral(") "),
                      lines});
    }
    for (auto _ : state) {
        QTreeWidget tree;
        tree.setHeaderHidden(true);
        tree.resize(kPanelSize);
        // Each item belongs to its parent and the root to the tree, so the tree frees all 3,101
        // items at the end of the pass.
        auto* root = new QTreeWidgetItem(&tree, {adminTreeRootText(kMembers, kRooms)});
        for (const auto& [room, lines] : texts) {
            auto* item = new QTreeWidgetItem(root, {room});
            for (const QString& l : lines)
                new QTreeWidgetItem(item, {l});
        }
        tree.show();
        tree.expandAll();
        const QPixmap frame = tree.grab();
        settle();
        benchmark::DoNotOptimize(frame.width());
    }
}
BENCHMARK(BM_Floor_TreeWidgetExpandedPainted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("vopa-bench-XXXXXX")));
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, dir.path().toUtf8());
    // Read when QApplication is constructed, so it has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));
    // Installed before any panel exists, so no picture is loaded over the network. The source is a
    // global and outlives the panels.
    VopaImageSource::install(&g_images);
    makeSchool();
    // No ratio is set for the tree; the line reports the figure beside its floor.
    vopa_bench::runWithGoals(argc, argv, {}, [](const vopa_bench::GoalReporter& r) {
        const double figure = r.times("BM_Project_ExpandAllPainted").wallMs;
        const double floor = r.times("BM_Floor_TreeWidgetExpandedPainted").wallMs;
        // A missing or zero floor prints 0.00x instead of dividing by zero; 30 ms over a floor of
        // 20 ms prints 1.50x.
        std::printf("goal | admin_room_tree: expand all (3,000 members, 100 rooms) until painted vs bare QTreeWidget | "
                    "%.2f ms | %.2f ms | %.2fx | none set | -\n",
                    figure, floor, floor > 0 ? figure / floor : 0.0);
        // Both conditions count: no address repeated in any pass, and in the last pass as many
        // requests as distinct painted pictures. Twelve requests for twelve pictures are met,
        // thirteen are not.
        const bool once = !g_askedTwice && g_pictureRequests == g_paintedPictures;
        std::printf("goal | admin_room_tree: picture requests of the expansion | %d | %d distinct pictures in the rows "
                    "painted (of %d in the tree) | - | one per distinct picture | %s\n",
                    g_pictureRequests, g_paintedPictures, kRooms + kMemberPictures, once ? "met" : "NOT MET");
        std::printf("admin_room_tree memory: +%.1f MB over 5 expansions\n", double(g_growthKb) / 1024.0);
    });
    return 0;
}
