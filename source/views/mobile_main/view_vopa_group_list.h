#pragma once

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "models/model_group.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_app_lifecycle.h"
#include "platform/vopa_connectivity.h"
#include "platform/vopa_incoming_content.h"
#include "vopa_main_home_navigation.h"

#include <QCoroTask>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;
class QScrollArea;
class VopaPhoneCalls;
class VopaPhoneHandoff;
class VopaCallEventSubscription;

// ---- the list's rules, apart from the widgets
// The group's key: the largest numeric last-message code over its live rooms (0 without any).
qint64 vopaGroupCardKey(const QString& groupcode, const QList<VopaChatDataPtr>& chats);
// The user's groups newest activity first (a stable sort), the group "0" dropped.
QList<GroupMain> vopaOrderGroupCards(const QList<GroupMain>& groups, const QList<VopaChatDataPtr>& chats);
// The nominal card width for a screen w wide.
double vopaGroupCardNominalWidth(double w);
// The tab a group home opens on: the personal rooms when a room that is no public room was given
// and the group has a public room.
int vopaGroupHomeInitialTab(bool roomGiven, int publicRoomCount, const QString& roomType);
// The record that stands for "no group" while the list is in front.
GroupMain vopaEmptyGroupRecord();
// The card that leads to the group search; never part of the central group list.
GroupMain vopaAddGroupCard();
// The repeat guard of links and shares: the same item within 2 whole seconds counts as a repeat.
bool vopaRepeatedWithinGuard(const QString& key, const QString& lastKey, const std::optional<QDateTime>& lastAt,
                             const QDateTime& now);

// Told once when an opening of a group has put its page on the stack or has given up.
class VopaGroupListSettle : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    void finish() {
        if (m_done)
            return;
        m_done = true;
        emit finished();
    }

signals:
    void finished();

private:
    bool m_done = false;
};

// What the list talks to; null members take the process's own.
struct VopaGroupListPlatform {
    VOPA_SOCKETSERVICE_PROVIDER* service = nullptr;
    VopaAppLifecycle* lifecycle = nullptr;
    VopaConnectivity* connectivity = nullptr;
    VopaIncomingContent* incoming = nullptr;
    VopaPhoneCalls* phoneCalls = nullptr;
    // None: the platform this program was built for.
    std::optional<bool> desktop;
};

// The state of the group home list: the card list, opening a group and coming back, reloading,
// the refresh timer, and the handlers that live as long as the home (presence, event words,
// lifecycle, connectivity, the network dialog, deep links and shared content). While it lives it
// is the group list behind the central state's group-list key.
class VopaGroupListViewState : public QObject, public VopaGroupListRouting {
    Q_OBJECT
public:
    using Platform = VopaGroupListPlatform;

    explicit VopaGroupListViewState(Platform platform = {}, QObject* parent = nullptr);
    ~VopaGroupListViewState() override;

    // Wires the listeners and starts the presence signal; the start-up tasks run after the first
    // frame of the screen given with `setScreen` (or with `afterFirstFrame`).
    void initState();
    void setScreen(QWidget* screen);
    QWidget* screen() const { return m_screen.data(); }
    void dispose();
    bool mounted() const { return !m_disposed && m_screen; }

    // ---- the build
    // Stores the screen size and rebuilds the card list where the rules allow; true when it did.
    bool build(QSize screenSize);
    bool update_GroupWidgetList();
    // The main screen (else the splash).
    bool showsMainScreen() const;
    const QList<GroupMain>& orderedGroups() const { return m_groups; }
    double nominalCardWidth() const { return vopaGroupCardNominalWidth(m_screenSize.width()); }
    QSize screenSize() const { return m_screenSize; }
    bool isLandscape() const { return m_landscape; }
    int buildCounter() const { return m_buildCounter; }
    int cardListBuilds() const { return m_cardListBuilds; }

    // ---- what the screen offers
    void refresh();
    QCoro::Task<QList<ChatMessagePtr>> messageUpdate();
    Q_INVOKABLE void refreshList();
    QCoro::Task<void> refreshListTask();
    QCoro::Task<void> moveToGroup(const GroupMain& group, VopaChatDataPtr chatDriver) override;
    // The whole opening: up to the group home's closing and the return. `settle` is told once the
    // page is on the stack, or when nothing opens.
    QCoro::Task<void> moveToGroupTask(GroupMain group, VopaChatDataPtr chatDriver = nullptr,
                                      std::shared_ptr<VopaGroupListSettle> settle = nullptr);
    // The card tap: opens without waiting.
    void openGroup(const GroupMain& group);
    QCoro::Task<void> comeback_From_CLV();
    void startTimer();
    void stopTimer();
    bool timerActive() const { return m_timer && m_timer->isActive(); }
    void onScheduleEvent();
    void onSearchEvent();
    void onSettingEvent();
    void onProfileTap();
    void onSplashTap();
    void toggleExpanded();
    void toggleListMode();
    bool offersSchedules() const;

    bool isBusy() const { return m_busy; }
    bool isExpanded() const { return m_expanded; }
    bool isListMode() const { return m_listMode; }
    bool forcedRebuild() const { return m_forcedRebuild; }
    bool isDesktop() const { return m_desktop; }

    // ---- presence, events, lifecycle, connectivity, links and shares
    QCoro::Task<void> sendInitialSignalToServer();
    void afterFirstFrame();
    QCoro::Task<void> runFirstFrame();
    // Subscribes once to the phone's incoming-call screen (phones only; after the first frame).
    void listenerEvent();
    bool listensToCalls() const { return m_callEvents != nullptr; }
    void onDataReceived();
    void didChangeAppLifecycleState(VopaAppLifecycleState state);
    void updateConnectionStatus(const QList<VopaConnectivityKind>& results);
    QCoro::Task<void> chectNetworkState();
    QCoro::Task<void> handleIncomingLink(QUrl uri);
    QCoro::Task<void> handleIncomingSharedMedia(QList<VopaSharedFile> files, bool initial = false);
    // The map form of a shared file that the share screen takes.
    static nlohmann::ordered_json sharedFileMap(const VopaSharedFile& file);

    bool isLinkHandling() const { return m_linkHandling; }
    bool isShareHandling() const { return m_shareHandling; }
    bool isNetworkDialogOpen() const { return m_networkDialogOpen; }
    const QList<VopaSharedFile>& sharedFiles() const { return m_sharedFiles; }
    QString lastShareKey() const { return m_lastShareKey; }

    // The marker of the screen in front: "0" and "" read as "grouplist".
    QString marker();
    void setMarker(const QString& value);

signals:
    // The screen redraws.
    void changed();

private:
    QCoro::Task<void> onResumed();
    QCoro::Task<void> afterConnectivity();
    QCoro::Task<void> afterChatWord(QString word);
    QCoro::Task<void> openSearch(std::shared_ptr<VopaGroupListSettle> settle);
    QCoro::Task<void> openSetting();
    void pushPage(QWidget* page);
    void redraw();
    VOPA_INTERFACE_PROVIDER& central() const { return VOPA_INTERFACE_INSTANCE; }
    QString myCode() const;

    VOPA_SOCKETSERVICE_PROVIDER* m_service = nullptr;
    VopaAppLifecycle* m_lifecycle = nullptr;
    VopaConnectivity* m_connectivity = nullptr;
    VopaIncomingContent* m_incoming = nullptr;
    VopaPhoneCalls* m_phoneCalls = nullptr;
    bool m_desktop = true;

    QPointer<QWidget> m_screen;
    GroupMain m_addGroup;
    QList<GroupMain> m_groups;
    QSize m_screenSize;
    bool m_landscape = false;
    bool m_busy = false;
    bool m_expanded = true;
    bool m_listMode = false;
    bool m_forcedRebuild = false;
    int m_buildCounter = 0;
    int m_cardListBuilds = 0;
    QPointer<QTimer> m_timer;

    // Links and shares
    bool m_linkHandling = false;
    QString m_lastLink;
    std::optional<QDateTime> m_lastLinkAt;
    bool m_shareHandling = false;
    QString m_lastShareKey;
    std::optional<QDateTime> m_lastShareAt;
    QList<VopaSharedFile> m_sharedFiles;
    // Network dialog
    bool m_networkDialogOpen = false;
    int m_networkFailures = 0;

    QList<QMetaObject::Connection> m_connections;
    std::optional<QList<VopaConnectivityKind>> m_lastConnectivity;
    std::unique_ptr<VopaCallEventSubscription> m_callEvents;
    QPointer<VopaPhoneHandoff> m_handoff;
    bool m_started = false;
    bool m_firstFrameDone = false;
    bool m_disposed = false;
};

// The first page of a signed-in user's home: the profile card and the group cards under the bar,
// or the splash while the start-up load runs.
class VopaGroupListView : public QWidget {
    Q_OBJECT
public:
    explicit VopaGroupListView(VopaGroupListPlatform platform = {}, QWidget* parent = nullptr);
    ~VopaGroupListView() override;

    VopaGroupListViewState* state() const { return m_state; }
    // Builds the content again from the state.
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildMain();
    QWidget* buildSplash();
    QWidget* buildCards(QWidget* parent);

    VopaGroupListViewState* m_state = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_current = nullptr;
    bool m_shown = false;
    int m_builtWidth = -1;
    bool m_rebuildQueued = false;
};
