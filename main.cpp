#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_central_services.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/notificationsProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/admin/layout_navigation_frame.h"
#include "views/desktop_main/box/box_fill_in_open.h"
#include "views/desktop_main/box/box_edit_page_open.h"
#include "views/desktop_main/box/layout_box_edit_view.h"
#include "views/desktop_main/box/saved_data.h"
#include "views/desktop_main/box/box_cards_open.h"
#include "views/desktop_main/box/box_hand_drawing_open.h"
#include "views/desktop_main/box/box_receiver_trees_open.h"
#include "views/desktop_main/box/box_response_views_open.h"
#include "views/desktop_main/box/layout_box_form_view.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_window_channel.h"
#include "platform/vopa_tls.h"
#include "vopa_entry.h"
#include "vopa_main_home_navigation.h"
#include "library_widgets/lib_vopa_multiple_profile.h"
#include "views/mobile_main/view_vopa_chat_interface.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_schedule.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_files.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_menu.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_box.h"
#include "vopa_main_home_root.h"
#include "views/mobile_main/view_vopa_phone_screen_host.h"
#include "views/mobile_main/view_vopa_userprofile.h"
#include "views/mobile_main/view_vopa_pickUser.h"
#include "views/mobile_main/view_vopa_share_main.h"
#include "vopa_provider_tree.h"
#include "vopa_startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QNetworkReply>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// An option with its value (`--screenshot FILE`, `--open-room GROUP:ROOM`), taken out of the
// arguments, so that the rest is the window's own command line.
QString takeOption(QStringList& args, const QString& name) {
    const int i = int(args.indexOf(name));
    if (i < 0)
        return {};
    const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
    args.remove(i, i + 1 < args.size() ? 2 : 1);
    return value;
}

// The toolkit's own texts (dialog buttons and the like) in the first supported language of the
// system, English otherwise.
void installToolkitTranslations(QApplication& app) {
    const QStringList supported = vopaSupportedLocales();
    QString chosen = QStringLiteral("en");
    for (const QString& lang : QLocale().uiLanguages()) {
        const QString code = lang.section(QLatin1Char('-'), 0, 0).toLower();
        if (supported.contains(code)) {
            chosen = code;
            break;
        }
    }
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_") + chosen, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

// The window a run shows once its start-up load is done: the desktop root of the main window, or
// the sub-window's frame for its argument map (empty when the argument was refused), which answers
// the other windows' calls on the channel of its window id.
std::unique_ptr<QWidget> createVopaRootWindow(VopaProviderTree& tree, const Json& windowArgs, qint64 windowId) {
    auto window = std::make_unique<QMainWindow>();
    tree.attachTo(window.get()); // before the screens, so that they find it while they are built
    window->setObjectName(tree.isSubWindow() ? QStringLiteral("vopaSubWindow") : QStringLiteral("vopaMainWindow"));
    window->setWindowTitle(tree.isSubWindow() ? vopaSubWindowTitle() : QStringLiteral("보파"));
    window->resize(1280, 960);
    if (tree.isSubWindow()) {
        auto* channel = new VopaWindowChannel(windowId, window.get());
        if (!channel->listen())
            zorvDebugPrint(QStringLiteral("sub window: no window channel; calls from other windows go unanswered"));
        window->setCentralWidget(new MainFrame(windowArgs, &tree.admin(), channel));
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    } else {
        window->setCentralWidget(new ZorvForDesktop);
    }
    return window;
}

struct Run {
    VopaStartArguments args;
    QString screenshot;
    QString openRoom;
    QString sketchBox;
    QString signBox;
    QString fillBox;
    QString editPage;
    QString editBox;
    QString boxCards;
    QString receiverTree;
    QString call;
    QString boxResponses;
    QString friendPicker;
    QString formView;
    std::unique_ptr<VopaProviderTree> tree;
    std::unique_ptr<QWidget> window;
};

void showRoot(Run& run, const Json& windowArgs) {
    run.tree = std::make_unique<VopaProviderTree>(run.args.subWindow);
    run.window = createVopaRootWindow(*run.tree, windowArgs, run.args.windowId);
    run.window->show();
    if (run.args.subWindow)
        vopaBringWindowToFront(run.window.get());
    if (!run.openRoom.isEmpty() && !run.args.subWindow) {
        Json record = Json::object();
        record["groupCode"] = run.openRoom.section(QLatin1Char(':'), 0, 0).toStdString();
        record["roomCode"] = run.openRoom.section(QLatin1Char(':'), 1).toStdString();
        record["msgType"] = "instant";
        vopaSignalDetach(VOPA_NOTIFICATION_INSTANCE.moveToCIF(QString::fromStdString(record.dump()),
                                                              QStringLiteral("--open-room")),
                         "--open-room", zorvDebugPrint);
    }
    if (!run.sketchBox.isEmpty() && !run.args.subWindow) {
        const QStringList parts = run.sketchBox.split(QLatin1Char(':'));
        vopaSignalDetach(box_hand_drawing::openSketchPainter(run.window.get(), parts.value(0), parts.value(1),
                                                             parts.value(2, QStringLiteral("1")).toInt()),
                         "--sketch-box", zorvDebugPrint);
    }
    if (!run.signBox.isEmpty() && !run.args.subWindow)
        vopaSignalDetach(box_hand_drawing::openSignaturePanel(run.window.get(), run.signBox), "--sign-box", zorvDebugPrint);
    if (!run.fillBox.isEmpty() && !run.args.subWindow)
        vopaSignalDetach(box_fill_in::openFillIn(run.window.get(), run.fillBox), "--fill-box", zorvDebugPrint);
    if (!run.editPage.isEmpty() && !run.args.subWindow)
        vopaSignalDetach(box_edit_page::openEditPage(run.window.get(), run.editPage.section(QLatin1Char(':'), 0, 0),
                                                     std::max(1, run.editPage.section(QLatin1Char(':'), 1).toInt())),
                         "--edit-page", zorvDebugPrint);
    if (!run.editBox.isEmpty() && !run.args.subWindow)
        vopaSignalDetach(box_edit_view::openEditView(run.window.get(), run.editBox), "--edit-box", zorvDebugPrint);
    if (!run.boxCards.isEmpty() && !run.args.subWindow)
        box_cards::openBoxCards(run.window.get(), run.boxCards);
    if (!run.receiverTree.isEmpty() && !run.args.subWindow)
        vopaSignalDetach(box_receiver_trees::openReceiverTrees(run.window.get(), run.receiverTree), "--receiver-tree",
                         zorvDebugPrint);
    if (!run.boxResponses.isEmpty() && !run.args.subWindow)
        vopaSignalDetach(box_response_views::openResponseViews(run.window.get(), run.boxResponses), "--box-responses",
                         zorvDebugPrint);
    if (!run.friendPicker.isEmpty() && !run.args.subWindow)
        box_response_views::openFriendPicker(run.window.get(), run.friendPicker);
    if (!run.formView.isEmpty() && !run.args.subWindow)
        vopaSignalDetach(box_form_view::openFormView(run.window.get(), run.formView), "--form-view", zorvDebugPrint);
    if (!run.call.isEmpty() && !run.args.subWindow) {
        // `--call USERCODE[:video]`: a call from the signed-in user to that member of the own group.
        const QString code = run.call.section(QLatin1Char(':'), 0, 0);
        const bool video = run.call.section(QLatin1Char(':'), 1) == QLatin1String("video");
        VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
        const UserPtr peer = c.currentUser ? c.PickUserFromPool(c.currentUser->groupCode, code) : nullptr;
        if (!peer || peer->userCode != code)
            std::fprintf(stderr, "vopa: --call: no user %s in the signed-in user's group\n", qPrintable(code));
        else if (!VopaCallScreenHost::placeCall(video ? QStringLiteral("facetalk") : QStringLiteral("teethtalk"), *peer))
            std::fprintf(stderr, "vopa: --call: the call could not be placed\n");
    }
    if (run.screenshot.isEmpty())
        return;
    QPointer<QWidget> window = run.window.get();
    const QString target = run.screenshot;
    // Settled: no request of the first screen's loads in flight for a while. A screen that keeps
    // loading is taken at the time limit all the same.
    constexpr int kPollMs = 100;
    constexpr int kQuietMs = 700;
    constexpr int kLimitMs = 20000;
    auto* poll = new QTimer(window);
    auto quiet = std::make_shared<int>(0);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, window, [window, target, poll, quiet, waited] {
        *waited += kPollMs;
        const auto replies = QCoreApplication::instance()->findChildren<QNetworkReply*>();
        const bool loading = std::any_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isRunning(); });
        *quiet = loading ? 0 : *quiet + kPollMs;
        if (*quiet < kQuietMs && *waited < kLimitMs)
            return;
        poll->stop();
        if (*quiet < kQuietMs)
            std::fprintf(stderr, "vopa: the first screen was still loading after %d s; saving it as it is\n",
                         kLimitMs / 1000);
        // A screen an option opened as a window of its own over the main one is the one to save.
        QWidget* shown = window;
        if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
            shown = active;
        const bool ok = shown && shown->grab().save(target, "PNG");
        if (!ok)
            std::fprintf(stderr, "vopa: cannot write %s\n", qPrintable(target));
        QApplication::exit(ok ? 0 : 1);
    });
    poll->start(kPollMs);
}

// The first frame comes only after the whole start-up load.
QCoro::Task<void> startWindow(Run* run) {
    try {
        if (run->args.subWindow) {
            const Json accepted = co_await vopaStartSubWindowState(run->args.args3);
            showRoot(*run, accepted);
        } else {
            co_await vopaStartMainWindowState();
            showRoot(*run, Json::object());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vopa: start-up failed: %s\n", e.what());
        QApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vopa"));

    Run run;
    QStringList args = app.arguments().mid(1);
    // `--screenshot FILE`: once the first screen has settled, save the window as PNG and quit.
    run.screenshot = takeOption(args, QStringLiteral("--screenshot"));
    // `--open-room GROUP:ROOM`: once the window is shown, open that room as a tapped notification does.
    run.openRoom = takeOption(args, QStringLiteral("--open-room"));
    // `--sketch-box BOX:RESPONSE:PAGE`: once the window is shown, sketch over that page of the response.
    run.sketchBox = takeOption(args, QStringLiteral("--sketch-box"));
    // `--sign-box BOX`: once the window is shown, sign the box's first signature item.
    run.signBox = takeOption(args, QStringLiteral("--sign-box"));
    // `--fill-box BOX`: once the window is shown, open the box's pages with their fill-in controls.
    run.fillBox = takeOption(args, QStringLiteral("--fill-box"));
    // `--edit-page BOX[:PAGE]`: once the window is shown, that page (the first by default) as editor frames.
    run.editPage = takeOption(args, QStringLiteral("--edit-page"));
    // `--edit-box BOX|new`: once the window is shown, the form editor with that box or a new document.
    run.editBox = takeOption(args, QStringLiteral("--edit-box"));
    // `--box-cards GROUP`: once the window is shown, a window with the cards of the group's boxes.
    run.boxCards = takeOption(args, QStringLiteral("--box-cards"));
    // `--receiver-tree BOX`: once the window is shown, the box's receiver trees beside the share trees.
    run.receiverTree = takeOption(args, QStringLiteral("--receiver-tree"));
    // `--call USERCODE[:video]`: once the window is shown, call that user (a voice call unless video).
    run.call = takeOption(args, QStringLiteral("--call"));
    // `--box-responses BOX`: once the window is shown, the box's response checking screen.
    run.boxResponses = takeOption(args, QStringLiteral("--box-responses"));
    // `--friend-picker panel|sheet`: once the window is shown, the box screens' friend picker.
    run.friendPicker = takeOption(args, QStringLiteral("--friend-picker"));
    // `--form-view BOX`: once the window is shown, the form-writing view of that form.
    run.formView = takeOption(args, QStringLiteral("--form-view"));
    QString error;
    std::optional<VopaStartArguments> parsed = vopaParseStartArguments(args, &error);
    if (!parsed) {
        std::fprintf(stderr, "vopa: %s\n", qPrintable(error));
        return 2;
    }
    run.args = *parsed;

    // The labels follow the window's locale, read once before the first screen.
    setCachedWindowLocale(QLocale());
    installToolkitTranslations(app);
    // The preferences store, opened once for the whole process.
    setVopaPreferenceStore(VopaPreferenceStore::open());
    // The kit's theme and font, and its overlay and sound services for the code below the widgets.
    vopaApplyTheme(app, run.args.subWindow);
    installVopaKitServices();
    // Network pictures through the long-lived file cache; monitor state and Wi-Fi from the signal service.
    installVopaKitDataSources();

    const VopaSettings& settings = VopaSettings::instance();
    VopaTls::install(settings.caFile);
    if (!settings.hasServiceHost()) {
        const QString line = QStringLiteral("no service host set (VOPA_API_HOST): staying signed out");
        zorvDebugPrint(line);
        std::fprintf(stderr, "vopa: %s\n", qPrintable(line));
    }

    installVopaCentralServices();
    // Notifications open their rooms over the main window's navigator.
    if (!run.args.subWindow)
        installVopaMainDrive();
    // Opened rooms show the chat room screen.
    installVopaChatInterface();
    // Its rows are the message bubbles.
    installVopaChatBubble();
    // Its schedule chips and the schedule steps of its set-up.
    installVopaBubbleSchedules();
    // Its file cards and link preview cards.
    installVopaBubbleFiles();
    // Its message menu, reactions and quick share button.
    installVopaBubbleMenu();
    // Its box notices: the card, the status beside it and the views they open.
    installVopaBubbleBoxNotice();
    // Profiles, the media viewer and bottom sheets open in the sliding dialog.
    installVopaUserProfileOpeners();
    installVopaUserPickers();
    installVopaShareScreen();
    // Calls show the call screen over the main window.
    installVopaPhoneScreen();
    // The form editor's Alt+1 to Alt+5 load the built-in sample documents.
    setBoxEditSampleSource(saved_data::storedDataList);
    // Personal rooms of three or more show their members' pictures.
    MultipleProfile::installAsCardAvatar();
    startWindow(&run);
    const int rc = app.exec();
    run.window.reset();
    run.tree.reset();
    HttpClientWithTimeout::shutdown();
    return rc;
}
