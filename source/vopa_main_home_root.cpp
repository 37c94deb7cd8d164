#include "vopa_main_home_root.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "lib_data/vopa_sqlite_db.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_auth_provider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "platform/widgets/vopa_system_tray_desktop.h"
#include "views/SocialLogin/WelcomeUserScreen.h"
#include "views/SocialLogin/vopa_account_navigator.h"
#include "vopa_main_home.h"

#include <QEvent>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

const QString kIcon = QStringLiteral(":/appicon/app_icon_256.ico");
const QString kIconNew = QStringLiteral(":/appicon/app_icon_256_new.ico");

// The account screens' pages go on the root's page stack, above the switch; leaving them for the
// group list or the home takes them all away and lets the switch decide again.
class RootAccountNavigator final : public VopaAccountNavigator {
public:
    explicit RootAccountNavigator(ZorvForDesktop* root) : m_root(root) {}

    void push(QWidget* page) override {
        if (page && m_root)
            m_root->navigator()->push(page);
    }
    void pop(QWidget* page) override {
        if (page && m_root)
            m_root->navigator()->closePage(page);
    }
    void showGroupList() override {
        leavePages();
        zorvDebugPrint(QStringLiteral("navigation: group list"));
        emit groupListRequested();
    }
    void showHome() override {
        leavePages();
        emit homeRequested();
    }

private:
    void leavePages() {
        if (!m_root)
            return;
        VopaNavigator* nav = m_root->navigator();
        if (nav->depth() > 1)
            nav->closePage(nav->pages().at(1));
        m_root->rebuild();
    }

    QPointer<ZorvForDesktop> m_root;
};

// Runs `f` once, after the first frame of `w` is painted.
class AfterFirstFrame : public QObject {
public:
    AfterFirstFrame(QWidget* w, std::function<void()> f) : QObject(w), m_f(std::move(f)) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && m_f) {
            QTimer::singleShot(0, parent(), std::exchange(m_f, nullptr));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_f;
};

} // namespace

bool vopaRootShowsHome(bool isLoginState2, bool isLoginProcess, bool useNowNoAccount) {
    if (isLoginState2 && !isLoginProcess)
        return true;
    return useNowNoAccount;
}

QString vopaTrayIcon(int unreadCount) { return unreadCount < 1 ? kIcon : kIconNew; }

QString vopaTrayToolTip(int unreadCount) {
    if (unreadCount < 1)
        return getLocalizedLabel(QStringLiteral("vopa_copy"));
    return getLocalizedLabel(QStringLiteral("vopa")) + QStringLiteral(" (") +
           getLocalizedLabel(QStringLiteral("new_message")) + QLatin1Char(' ') + QString::number(unreadCount) +
           getLocalizedLabel(QStringLiteral("count_unit")) + QLatin1Char(')');
}

ZorvForDesktop::ZorvForDesktop(std::unique_ptr<VopaSystemTray> tray, QWidget* parent)
    : QWidget(parent), m_tray(tray ? std::move(tray) : vopaCreateSystemTray()) {
    setObjectName(QStringLiteral("ZorvForDesktop"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_navigator = new VopaNavigator(this);
    if (!navigatorKey)
        navigatorKey = m_navigator;
    m_switch = new QStackedWidget;
    m_switch->setObjectName(QStringLiteral("rootSwitch"));
    m_navigator->push(m_switch);
    v->addWidget(m_navigator);
    m_accounts = std::make_unique<RootAccountNavigator>(this);
    VopaAccountNavigator::install(m_accounts.get());

    connect(&VOPA_LOGIN_INTERFACE, &VopaAuthProvider::changed, this, [this] { switchRoot(); });
    connect(&BADGE_INTERFACE_INSTANCE, &Badgeprovider::changed, this, [this] { updateSystemTray(); });
    connect(m_tray.get(), &VopaSystemTray::trayEvent, this, [this](const QString& e) { onTrayEvent(e); });
    initSystemTray();
    rebuild();
    // The cache's damage check reads the whole file, longer than a frame on a large cache.
    new AfterFirstFrame(this, [] {
        if (VopaDatabaseHelper* db = VOPA_INTERFACE_INSTANCE.databaseHelper)
            db->checkIntegrity();
    });

    QPointer<ZorvForDesktop> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        downloadsDirectory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        self->rebuild();
    });
}

ZorvForDesktop::~ZorvForDesktop() {
    // A call cannot outlive the window that shows it.
    VOPA_SOCKETSERVICE_INSTANCE().setIsTalking(false);
    if (&VopaAccountNavigator::instance() == m_accounts.get())
        VopaAccountNavigator::install(nullptr);
    if (navigatorKey == m_navigator)
        navigatorKey = nullptr;
}

void ZorvForDesktop::rebuild() {
    m_useNowNoAccount = getVopaPreferBool(QStringLiteral("use_now_no_account"), QString(), QString());
    switchRoot();
}

QWidget* ZorvForDesktop::shownRootPage() const { return m_shown.data(); }

bool ZorvForDesktop::showsHome() const { return qobject_cast<Vopa_Home*>(m_shown.data()) != nullptr; }

void ZorvForDesktop::switchRoot() {
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const bool home = vopaRootShowsHome(VOPA_LOGIN_INTERFACE.isLoginState2(), central.isLoginProcess, m_useNowNoAccount);
    if (!m_switch || m_navigator->indexOf(m_switch) < 0) {
        // A routing rebuilt the stack on a home page of its own: it stays while the home is due.
        if (home)
            return;
        m_switch = new QStackedWidget;
        m_switch->setObjectName(QStringLiteral("rootSwitch"));
        m_navigator->replaceAll(m_switch);
        m_shown = nullptr;
    }
    if (m_shown && home == showsHome())
        return;
    QWidget* next = home ? static_cast<QWidget*>(new Vopa_Home) : createWelcomeUserScreen();
    m_switch->addWidget(next);
    m_switch->setCurrentWidget(next);
    if (m_shown) {
        m_switch->removeWidget(m_shown);
        m_shown->deleteLater();
    }
    m_shown = next;
}

QCoro::Task<void> ZorvForDesktop::initSystemTray() {
    QPointer<ZorvForDesktop> self(this);
    m_tray->setIcon(kIcon);
    co_await updateSystemTray();
    if (!self)
        co_return;
    QList<VopaTrayMenuEntry> menu;
    menu << VopaTrayMenuEntry{getLocalizedLabel(QStringLiteral("vopa")) + QLatin1Char(' ') +
                                  getLocalizedLabel(QStringLiteral("open")),
                              [self] {
                                  if (self)
                                      self->trayOpen();
                              }}
         << VopaTrayMenuEntry{getLocalizedLabel(QStringLiteral("fold")),
                              [self] {
                                  if (self)
                                      self->trayFold();
                              }}
         << VopaTrayMenuEntry{QString(), {}, true}
         << VopaTrayMenuEntry{getLocalizedLabel(QStringLiteral("close")), [self] {
                                  if (self)
                                      self->trayClose();
                              }};
    m_tray->setContextMenu(menu);
}

QCoro::Task<void> ZorvForDesktop::updateSystemTray() {
    const int count = VOPA_INTERFACE_INSTANCE.getUnReadFullCount();
    m_tray->setIcon(vopaTrayIcon(count));
    m_tray->setTitle(QString());
    m_tray->setToolTip(vopaTrayToolTip(count));
    co_return;
}

void ZorvForDesktop::onTrayEvent(const QString& eventName) {
    zorvDebugPrint(QStringLiteral("eventName: ") + eventName);
    if (eventName == QLatin1String("click")) {
        if (QWidget* w = window()) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    } else if (eventName == QLatin1String("right-click")) {
        m_tray->popUpContextMenu();
    }
}

void ZorvForDesktop::trayOpen() {
    if (QWidget* w = window()) {
        w->show();
        w->raise();
        w->activateWindow();
    }
    VopaChatInterfaceState* room = VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState();
    if (!room)
        return;
    if (auto* hooks = dynamic_cast<VopaChatRoomTrayHooks*>(room)) {
        hooks->sendOrvaneSignal(QStringLiteral("systemTray:do open"), std::nullopt);
        hooks->setBackgroundFlag(false);
    }
    room->update_recent_chatmessages(10);
}

void ZorvForDesktop::trayFold() {
    if (QWidget* w = window())
        w->hide();
    VopaChatInterfaceState* room = VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState();
    if (auto* hooks = dynamic_cast<VopaChatRoomTrayHooks*>(room)) {
        hooks->sendOrvaneSignal(QStringLiteral("systemTray:do hiddend"), QStringLiteral("hidden"));
        hooks->setBackgroundFlag(true);
    }
}

void ZorvForDesktop::trayClose() {
    VopaChatInterfaceState* room = VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState();
    if (QWidget* w = window())
        w->close();
    if (auto* hooks = dynamic_cast<VopaChatRoomTrayHooks*>(room)) {
        hooks->sendOrvaneSignal(QStringLiteral("systemTray:do closed"), QStringLiteral("systemTray_closed"));
        hooks->setBackgroundFlag(true);
    }
}
