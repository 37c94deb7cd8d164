// The administration page's member grid with 3,000 members in 100 rooms: building the member rows,
// the all-members sheet's first paint and one keystroke of the member search with its repaint, each
// beside a bare QTableView over a QStandardItemModel of the same strings (its build, its first paint,
// and a QSortFilterProxyModel fixed-string filter with repaint) in the same run.
#include "bench_goal.h"

#include "library_statusManager/provider/vopa_interface_provider.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_grid.h"
#include "views/desktop_main/admin/view_vopa_admin_manager_state.h"

#include <QApplication>
#include <QDir>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kMembers = 3000;
constexpr int kRooms = 100;
const QSize kGridSize(1280, 800);

// Filled once by makeSchool() and handed to each state by makeState(), so the benchmarks work on
// the same members and rooms.
UserList g_users;
QList<RoomMainPtr> g_rooms;
// Growth of resident memory in KB, set by the two project benchmarks after their loops and printed
// by main's report. A figure stays 0 if its benchmark does not run.
long g_rowsGrowthKb = 0;
long g_gridGrowthKb = 0;

// Takes the second field of /proc/self/statm, the resident pages, times the page size in KB: 1,000
// pages of 4,096 bytes give 4,000. If the file cannot be read the result is 0.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Appends to the shared lists, so it must run once only, before the first makeState().
void makeSchool() {
    for (int r = 0; r < kRooms; ++r) {
        auto room = std::make_shared<RoomMain>();
        room->roomCode = QString::number(5000 + r);
        // The grade changes every ten rooms and wraps after 60: room 57 is "6학년 8반", and room 60
        // has the same name as room 0. Only the codes, 5000 to 5099, are unique.
        room->roomName = QStringLiteral("%1학년 %2반 공지방").arg(r / 10 % 6 + 1).arg(r % 10 + 1);
        room->roomType = QStringLiteral("1");
        room->groupCode = QStringLiteral("1001");
        g_rooms << room;
    }
    for (int i = 0; i < kMembers; ++i) {
        auto u = std::make_shared<User>(User::placeholder());
        u->groupCode = QStringLiteral("1001");
        u->userCode = QString::number(10000 + i);
        // Every fifth member is staff, 600 of the 3,000.
        const bool staff = i % 5 == 0;
        u->userType = staff ? QStringLiteral("1") : QStringLiteral("2");
        u->userName = QStringLiteral("학생%1").arg(i);
        // The grade changes with each member and the class with every sixth: member 67 gets grade
        // 2, class 2 and number 8.
        u->usergrade = QString::number(i % 6 + 1);
        u->userclass = QString::number(i / 6 % 10 + 1);
        u->usernumber = staff ? QString() : QString::number(i % 30 + 1);
        if (staff) {
            u->userName = QStringLiteral("선생%1").arg(i);
            u->userdept = QStringLiteral("%1학년").arg(i % 6 + 1);
            u->userduty = QStringLiteral("담임");
            u->subject = i % 2 ? QStringLiteral("국어") : QString();
        }
        // The two codes always differ: they would match only if 6i + 3 were a multiple of 100, and
        // it is odd. Member 11 gets rooms 5011 and 5080.
        u->userroomour = g_rooms.at(i % kRooms)->roomCode + QLatin1Char(',') + g_rooms.at((i * 7 + 3) % kRooms)->roomCode;
        u->userinserttime = QStringLiteral("2026-03-02 00:00:00.000Z");
        u->usermodifytime = QStringLiteral("2026-12-01 09:00:00.000Z");
        g_users << u;
    }
    // The keystroke floor builds its search texts from this provider and its current group, so
    // both are filled before any benchmark runs.
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    c.currentGroup.groupCode = QStringLiteral("1001");
    c.currentGroup.groupName = QStringLiteral("보파초등학교");
    c.userPool = g_users;
}

// Each benchmark takes a new state, so no sheet or search text carries over from the one before.
std::unique_ptr<LayoutAdminManagerViewState> makeState() {
    auto s = std::make_unique<LayoutAdminManagerViewState>();
    s->groupUsers = g_users;
    s->ourRooms = g_rooms;
    return s;
}

// The same strings as the member rows, one item per cell, and the search text in a last column.
QStandardItemModel* bareModel(const AdminGridRows& rows, const AdminGridColumns& columns,
                              const QStringList& searchTexts) {
    // The caller owns the returned model, and the model owns its items.
    auto* m = new QStandardItemModel(int(rows.size()), int(columns.size()) + 1);
    for (int c = 0; c < columns.size(); ++c)
        m->setHorizontalHeaderItem(c, new QStandardItem(columns.at(c).title));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns.size(); ++c)
            m->setItem(r, c, new QStandardItem(rows.at(r)->cell(columns.at(c).key)));
        // value() gives an empty text past the end of the list, so callers that pass no search
        // texts still get a filled last column.
        m->setItem(r, int(columns.size()), new QStandardItem(searchTexts.value(r)));
    }
    return m;
}

// Looks through the rooms in order; an unknown code gives an empty text. The project grid takes
// this function as a callback.
QString roomNameOf(const QString& code) {
    for (const RoomMainPtr& r : g_rooms)
        if (r->roomCode == code)
            return r->roomName;
    return {};
}

void BM_Project_BuildRows(benchmark::State& state) {
    auto s = makeState();
    const long before = residentKb();
    for (auto _ : state) {
        // From the second pass on, the assignment also lets go of the previous pass's list, and
        // that is timed too.
        s->memberRows = s->setGridRows(0, true);
        benchmark::DoNotOptimize(s->memberRows.size());
    }
    g_rowsGrowthKb = residentKb() - before;
}
// The report's text says "over 5 builds", so this count and that text must change together. The
// same holds for the first paint.
BENCHMARK(BM_Project_BuildRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Floor_BuildBareModel(benchmark::State& state) {
    auto s = makeState();
    // The rows are made before the loop: the floor times only reading their cells and making
    // items.
    s->memberRows = s->setGridRows(0, true);
    const AdminGridColumns cols = s->setGridColumns(0);
    for (auto _ : state) {
        // The model is freed at the end of each pass, so its destruction is part of the figure.
        std::unique_ptr<QStandardItemModel> m(bareModel(s->memberRows, cols, {}));
        benchmark::DoNotOptimize(m->rowCount());
    }
}
BENCHMARK(BM_Floor_BuildBareModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Project_FirstPaint(benchmark::State& state) {
    auto s = makeState();
    s->memberRows = s->setGridRows(0, true);
    // at(0) needs an existing entry in gridColumns and gridRows, and makeState() fills neither, so
    // the sheet is opened and set up first.
    s->openAllContentsSheet();
    s->setGridContextFunctionSetup(0);
    const long before = residentKb();
    for (auto _ : state) {
        auto* model = new AdminGridModel;
        model->setColumns(s->gridColumns.at(0));
        model->setRows(s->gridRows.at(0));
        AdminDataGrid grid(model, roomNameOf, QString());
        grid.resize(kGridSize);
        grid.show();
        grid.fitColumns(QStringLiteral("우리의 방"));
        // grab() renders the widget and its children at once, so the frame is complete without
        // running the event loop.
        const QPixmap frame = grid.grab();
        benchmark::DoNotOptimize(frame.width());
    }
    g_gridGrowthKb = residentKb() - before;
}
BENCHMARK(BM_Project_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Floor_FirstPaint(benchmark::State& state) {
    auto s = makeState();
    s->memberRows = s->setGridRows(0, true);
    const AdminGridColumns cols = s->setGridColumns(0);
    // Built once, so the loop times the view alone: attaching the model, measuring the columns and
    // painting. The model outlives each pass's view.
    std::unique_ptr<QStandardItemModel> m(bareModel(s->memberRows, cols, {}));
    for (auto _ : state) {
        QTableView view;
        view.setModel(m.get());
        view.resize(kGridSize);
        view.show();
        view.resizeColumnsToContents();
        const QPixmap frame = view.grab();
        benchmark::DoNotOptimize(frame.width());
    }
}
BENCHMARK(BM_Floor_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Project_Keystroke(benchmark::State& state) {
    auto s = makeState();
    s->memberRows = s->setGridRows(0, true);
    s->openAllContentsSheet();
    s->setGridContextFunctionSetup(0);
    auto* model = new AdminGridModel;
    model->setColumns(s->gridColumns.at(0));
    model->setRows(s->gridRows.at(0));
    AdminDataGrid grid(model, roomNameOf, QString());
    grid.resize(kGridSize);
    grid.show();
    // The state is given the grid's model before the first search, which acts on sheet 0.
    s->onGridLoaded(0, model);
    s->searchController->setText(QStringLiteral("3학년"));
    s->_onSearchChanged(0); // the search texts are cached from here on
    for (auto _ : state) {
        // Going back to the shorter text is not timed. Each timed step is thus the same change,
        // from "3학년" to "3학년 담".
        state.PauseTiming();
        s->searchController->setText(QStringLiteral("3학년"));
        s->_onSearchChanged(0);
        // repaint() paints immediately, where update() would wait for the event loop. Nothing from
        // the reset is left to paint in the timed part.
        grid.table()->viewport()->repaint();
        state.ResumeTiming();
        s->searchController->setText(QStringLiteral("3학년 담"));
        s->_onSearchChanged(0);
        grid.table()->viewport()->repaint();
    }
    // The rows left by the longer text; the floor reports the same counter, so the two filters can
    // be compared.
    state.counters["rows_shown"] = double(model->rowCount());
}
BENCHMARK(BM_Project_Keystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_Floor_Keystroke(benchmark::State& state) {
    auto s = makeState();
    s->memberRows = s->setGridRows(0, true);
    const AdminGridColumns cols = s->setGridColumns(0);
    QStringList texts;
    // Keeps the order of memberRows, because bareModel() pairs texts with rows by index. Each row
    // must have a user, as it is dereferenced and copied.
    for (const AdminGridRowPtr& r : std::as_const(s->memberRows)) {
        std::optional<User> u = User(*r->user);
        texts << VOPA_INTERFACE_INSTANCE.genSearchingTable(VOPA_INTERFACE_INSTANCE.currentGroup, *u);
    }
    std::unique_ptr<QStandardItemModel> m(bareModel(s->memberRows, cols, texts));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(m.get());
    // Columns count from 0, so with n grid columns index n is the extra column that holds the
    // search text.
    proxy.setFilterKeyColumn(int(cols.size()));
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Declared after the proxy, which comes after the model, so destruction runs from the view
    // back to its source.
    QTableView view;
    view.setModel(&proxy);
    view.resize(kGridSize);
    view.show();
    for (auto _ : state) {
        state.PauseTiming();
        proxy.setFilterFixedString(QStringLiteral("3학년"));
        view.viewport()->repaint();
        state.ResumeTiming();
        proxy.setFilterFixedString(QStringLiteral("3학년 담"));
        view.viewport()->repaint();
    }
    state.counters["rows_shown"] = double(proxy.rowCount());
}
BENCHMARK(BM_Floor_Keystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("vopa-bench-XXXXXX")));
    // Set before QApplication exists, so that settings, data and caches land in the temporary
    // folder and no display is needed. The platform is chosen when the application is constructed.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));
    makeSchool();
    // Goals: each within twice its floor.
    vopa_bench::runWithGoals(argc, argv,
                             {{"admin_grid: build 3,000 member rows vs bare item model", "BM_Project_BuildRows",
                               "BM_Floor_BuildBareModel", 2.0},
                              {"admin_grid: all-members first paint vs bare table view", "BM_Project_FirstPaint",
                               "BM_Floor_FirstPaint", 2.0},
                              {"admin_grid: keystroke with repaint vs proxy fixed-string filter", "BM_Project_Keystroke",
                               "BM_Floor_Keystroke", 2.0}},
                             [](const vopa_bench::GoalReporter&) {
                                 std::printf("admin_grid memory: member rows +%.1f MB over 5 builds, grid +%.1f MB over 5 "
                                             "first paints\n",
                                             double(g_rowsGrowthKb) / 1024.0, double(g_gridGrowthKb) / 1024.0);
                             });
    return 0;
}
