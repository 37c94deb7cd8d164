// The create-chat picker over a group of 2,000 members: each keystroke of a three-syllable search up
// to the repainted rows, beside a floor of the same run: the same words matched over the same names
// and search texts by a bare loop, sorted, and the visible rows painted as plain labels. The opening
// (collecting, sorting and the first rows painted) is reported beside it.
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_cho_hangul.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "views/mobile_main/view_vopa_create_chat.h"

#include "bench_goal.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr int kMembers = 2000;
const QSize kWindow(480, 800);
constexpr int kVisibleRows = 12; // rows of 60 px under the bar and the search row of an 800-px window

VopaCreateChatView* g_picker = nullptr;
QStringList g_keys;

void settle(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

// A small syllable set, so that prefixes of a name find a few dozen others.
QString name(QRandomGenerator& rng) {
    static const QString set = QStringLiteral("김이박최정강조윤장임한오서신권황안송류홍민서준도하지우수연");
    QString s;
    for (int i = 0; i < 3; ++i)
        s += set.at(rng.bounded(int(set.size())));
    return s;
}

void seed() {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    QRandomGenerator rng(30);
    GroupMain group;
    group.groupCode = QStringLiteral("1810");
    group.groupName = QStringLiteral("가온초등학교");
    auto me = std::make_shared<User>();
    me->groupCode = group.groupCode;
    me->userCode = QStringLiteral("4400");
    me->userName = QStringLiteral("한교사");
    me->userType = QStringLiteral("1");
    c.userPool.append(me);
    for (int i = 0; i < kMembers; ++i) {
        auto u = std::make_shared<User>();
        u->groupCode = group.groupCode;
        u->userCode = QString::number(100000 + i);
        u->userName = name(rng);
        u->userType = i % 10 == 0 ? QStringLiteral("1") : QStringLiteral("2");
        u->usergrade = QString::number(1 + i % 6);
        u->userclass = QString::number(1 + i % 8);
        u->usernumber = QString::number(1 + i % 30);
        u->searching_table = group.groupName + QLatin1Char(' ') + u->userName + QStringLiteral(" %1학년 %2반")
                                                                                    .arg(u->usergrade, u->userclass);
        c.userPool.append(u);
        group.groupMembers.append(u);
    }
    c.userGroups = {group};
    c.currentGroup = group;
    c.currentUser = me;
    c.isLoginState = true;
    c.isInitialLoading = false;
    const QString target = c.userPool.at(7)->userName;
    g_keys = {target.left(1), target.left(2), target.left(3), QString()};
}

QCoro::Task<void> keep(VopaChatDataPtr) { co_return; }

// The bare floor: the words over display name and search text (initials over the name as the rule
// has it), the kept users sorted by name, the visible ones painted as labels.
void floorPass(const QString& text) {
    const VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    std::vector<const User*> kept;
    kept.reserve(kMembers);
    const QString lower = text.toLower();
    for (const UserPtr& u : std::as_const(c.currentGroup.groupMembers)) {
        if (!lower.isEmpty() && !(getUserNameFromInfomation(*u) + u->searching_table).toLower().contains(lower) &&
            CHO_HANGUL({u->userName.toLower()}).events2(lower).isEmpty())
            continue;
        kept.push_back(u.get());
    }
    std::stable_sort(kept.begin(), kept.end(), [](const User* a, const User* b) { return a->userName < b->userName; });
    QWidget page;
    page.resize(kWindow);
    auto* col = new QVBoxLayout(&page);
    for (size_t i = 0; i < kept.size() && i < size_t(kVisibleRows); ++i)
        col->addWidget(new QLabel(getUserNameFromInfomation(*kept[i]) + QLatin1Char('\n') + kept[i]->userdesc, &page));
    col->addStretch(1);
    benchmark::DoNotOptimize(page.grab());
}

void BM_Picker_SearchKeystroke(benchmark::State& state) {
    qsizetype k = 0;
    for (auto _ : state) {
        settle(state);
        g_picker->searchField()->setText(g_keys.at(k++ % g_keys.size()));
        g_picker->rows()->layoutRows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // What a keystroke repaints: the search row and the rows (the bar does not change).
        benchmark::DoNotOptimize(g_picker->rows()->grab());
    }
    g_picker->searchField()->clear();
}

void BM_Floor_SearchKeystroke(benchmark::State& state) {
    qsizetype k = 0;
    for (auto _ : state) {
        settle(state);
        floorPass(g_keys.at(k++ % g_keys.size()));
    }
}

// Opening: the candidates collected and sorted, the first rows built and painted.
void BM_Picker_Open(benchmark::State& state) {
    for (auto _ : state) {
        settle(state);
        VopaCreateChatView picker(VOPA_INTERFACE_INSTANCE.currentGroup, VOPAROOMTYPE::personal, &keep);
        picker.resize(kWindow);
        picker.startNow();
        picker.rows()->layoutRows();
        benchmark::DoNotOptimize(picker.grab());
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Picker_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Picker_Open)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(QStringLiteral("vopa-bench-XXXXXX")));
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));
    seed();
    VopaCreateChatView picker(VOPA_INTERFACE_INSTANCE.currentGroup, VOPAROOMTYPE::personal, &keep);
    picker.resize(kWindow);
    picker.show();
    picker.startNow();
    QCoreApplication::processEvents();
    g_picker = &picker;
    // Goal: each keystroke within 3 times its floor.
    return vopa_bench::runWithGoals(argc, argv,
                                    {{"user_pickers: search keystroke to repainted rows vs bare match + label paint",
                                      "BM_Picker_SearchKeystroke", "BM_Floor_SearchKeystroke", 3.0}});
}
