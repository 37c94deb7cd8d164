/*
 * Shows the settings that fit the screen the user came from and opens the page behind a tapped
 * row. SettingScreenState turns the origin and the admin check into parallel lists, and
 * SettingScreen makes one row per index. A tap sends that index to openEntry(), which picks the
 * page and hands it to pushPage(). Once the event loop runs, the screen also reports the user's
 * presence through the socket service. Both coroutines hold a QPointer, because the screen can
 * close while they wait.
 */
#include "views/mobile_main/view_vopa_setting_screen.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/sub_communication_module/vopa_signal_record.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_page_frame.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "platform/vopa_clock.h"
#include "views/manage_group/group_edit_view.h"
#include "views/mobile_main/pages/view_vopa_debug_report.h"
#include "views/mobile_main/pages/view_vopa_opensource_license.h"
#include "views/mobile_main/view_vopa_setting_account.h"
#include "views/mobile_main/view_vopa_setting_user_infomation.h"
#include "views/mobile_main/view_vopa_terms_of_service.h"
#include "vopa_main_home.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

// SettingScreen cuts the first 8 characters, "Setting.", off this text to name its rows, so every
// name has to keep that prefix. The switch has no default, which lets the compiler warn about an
// entry without a name; the empty string is left for values outside the enum.
QString toString(Setting entry) {
    switch (entry) {
    case Setting::group: return QStringLiteral("Setting.group");
    case Setting::account: return QStringLiteral("Setting.account");
    case Setting::terms: return QStringLiteral("Setting.terms");
    case Setting::terms2: return QStringLiteral("Setting.terms2");
    case Setting::opensource: return QStringLiteral("Setting.opensource");
    case Setting::userinfo: return QStringLiteral("Setting.userinfo");
    case Setting::dev_debug: return QStringLiteral("Setting.dev_debug");
    }
    return {};
}

// The order of the add() calls is the order of the rows. An admin coming from "chat_list" gets
// account, group, userinfo and dev_debug; a non-admin coming from "group_list" gets account,
// terms, terms2 and opensource. An origin that is not listed yields no rows, or just the debug row
// for an admin.
SettingScreenState::SettingScreenState(QString origin) : m_origin(std::move(origin)) {
    static const QStringList groupScreens{QStringLiteral("chat_list"), QStringLiteral("box_message"),
                                          QStringLiteral("school_life"),
                                          QStringLiteral("announcement_collection_view")};
    // Read once, so a change of rights does not alter a screen that is already open.
    const bool admin = isGroupAdmin();
    if (m_origin == QLatin1String("group_list")) {
        add(Setting::account);
        add(Setting::terms);
        add(Setting::terms2);
        add(Setting::opensource);
    } else if (groupScreens.contains(m_origin)) {
        add(Setting::account);
        if (admin)
            add(Setting::group);
        add(Setting::userinfo);
    }
    if (admin)
        add(Setting::dev_debug);
}

// Appends exactly one element to each of the four lists, whatever the entry. Row i of the screen
// reads all of them with the same index, so a path that skipped one list would pair titles with
// the wrong pages.
void SettingScreenState::add(Setting entry) {
    // Title and description are localization keys, both null for an entry without translation; the
    // icon is a file name without path or suffix.
    struct Row {
        const char* title;
        const char* description;
        const char* icon;
    };
    auto row = [](Setting e) -> Row {
        switch (e) {
        case Setting::account: return {"account_information", "account_information_desc", "account_circle_outline"};
        case Setting::terms: return {"terms_service", "terms_service_desc", "handshake_outline"};
        case Setting::terms2: return {"privacy_policy", "privacy_policy_desc", "privacy_tip_outline"};
        case Setting::opensource: return {"opensource_license", "opensource_license_desc", "code"};
        case Setting::group: return {"group_information", "group_information_desc", "group_work_outline"};
        case Setting::userinfo: return {"user_information", "user_information_desc", "account_box_outline"};
        case Setting::dev_debug: return {nullptr, nullptr, "report"};
        }
        // Reached only by a value outside the enum, which is then treated like the debug entry.
        return {nullptr, nullptr, "report"};
    };
    const Row r = row(entry);
    if (r.title) {
        m_titles << getLocalizedLabel(QString::fromLatin1(r.title));
        m_descriptions << getLocalizedLabel(QString::fromLatin1(r.description));
    } else {
        // The debug entry is not translated.
        m_titles << QStringLiteral("디버그");
        m_descriptions << QStringLiteral("디버그용 리포트.");
    }
    m_entries << entry;
    // The name "code" becomes ":/icons/code.svg".
    m_icons << QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(r.icon));
}

namespace {

// One entry: the whole row is the tap target.
class SettingRow : public QWidget {
public:
    SettingRow(const QString& icon, const QString& title, const QString& description, std::function<void()> onTap,
               QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(16, 12, 16, 12);
        h->setSpacing(14);
        auto* button = new QToolButton(this);
        // Rendered for the pixel ratio of the display, so that the icon stays sharp on dense
        // screens.
        button->setIcon(QIcon(vopaTintedSvg(icon, QColor(0x30, 0x30, 0x30), QSize(26, 26), devicePixelRatioF())));
        button->setIconSize(QSize(26, 26));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The icon does nothing of its own; the row takes the press.
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(button, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* t = new QLabel(title, this);
        t->setObjectName(QStringLiteral("settingTitle"));
        QFont tf = t->font();
        tf.setPixelSize(16);
        t->setFont(tf);
        auto* d = new QLabel(description, this);
        d->setObjectName(QStringLiteral("settingDescription"));
        d->setWordWrap(true);
        QFont df = d->font();
        df.setPixelSize(12);
        d->setFont(df);
        d->setStyleSheet(QStringLiteral("color:#8A8A8E;"));
        texts->addWidget(t);
        texts->addWidget(d);
        h->addLayout(texts, 1);
    }

protected:
    // The tap counts on release, and only for the left button with the pointer still inside the
    // row, so dragging off the row before letting go cancels it. An empty callback is skipped.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
        QWidget::mouseReleaseEvent(e);
    }

private:
    std::function<void()> m_onTap;
};

QFrame* thinLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#E5E5EA;"));
    return line;
}

} // namespace

// A platform without a service falls back to the process-wide one, so the rest of the class uses
// m_service without a null check.
SettingScreen::SettingScreen(QString origin, SettingScreenPlatform platform, QWidget* parent)
    : QWidget(parent), m_state(std::move(origin)),
      m_service(platform.service ? platform.service : &VOPA_SOCKETSERVICE_INSTANCE()), m_desktop(platform.desktop) {
    setObjectName(QStringLiteral("SettingScreen"));
    QVBoxLayout* v = vopaWhitePageColumn(this);
    VopaNavigationBarOptions o;
    QPointer<SettingScreen> self(this);
    o.onCloseEvent = [self] {
        if (self)
            vopaCloseCurrentPage(self);
    };
    v->addWidget(new VopaNavigationBar(VopaAppBarType::setting, getLocalizedLabel(QStringLiteral("control")), o, this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("settingListBody"));
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (int i = 0; i < m_state.entries().size(); ++i) {
        // Lines stand only between rows: four entries get three lines.
        if (i > 0)
            list->addWidget(thinLine(body));
        // The row keeps its index by value and passes it to openEntry(), where it selects the same
        // entry in the state's lists. The handler does not wait for the coroutine, which may
        // suspend to refresh user data.
        auto* row = new SettingRow(m_state.icons().at(i), m_state.titles().at(i), m_state.descriptions().at(i),
                                   [self, i] {
                                       if (self)
                                           vopaSignalDetach(self->openEntry(i), "setting entry", zorvDebugPrint);
                                   },
                                   body);
        // "Setting.terms2" without its first 8 characters gives the object name
        // "settingRow_terms2".
        row->setObjectName(QStringLiteral("settingRow_") + toString(m_state.entries().at(i)).mid(8));
        list->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    list->addStretch(1);
    scroll->setWidget(body);
    v->addWidget(scroll, 1);
    v->addWidget(appVersionWidget(this));

    // Delayed to the next pass of the event loop, so whoever creates the screen can connect to
    // presenceSent first. With the screen as context, the call is dropped if the screen is
    // destroyed before that.
    QTimer::singleShot(0, this, [self] {
        if (self)
            vopaSignalDetach(self->sendPresence(), "setting_screen presence", zorvDebugPrint);
    });
}

// Builds the "online" record for a screen that belongs to no group: `marker` names the screen and
// travels in the groupcode field. The ordered JSON type writes the fields in the order they are
// assigned here. Without a current user the code is "0" and the name is empty.
Json vopaScreenPresenceRecord(const QString& marker) {
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Holding a copy of the shared pointer keeps this user alive while its fields are read.
    const UserPtr user = c.currentUser;
    Json record = Json::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = c.buildNumber;
    record["appinfo"] = c.appInfoText.toStdString();
    record["usercode"] = (user ? user->userCode : QStringLiteral("0")).toStdString();
    record["username"] = (user ? user->userName : QString()).toStdString();
    record["groupcode"] = marker.toStdString();
    record["roomcode"] = "";
    record["msgcode"] = "";
    // Set explicitly so that the field is written as an empty list and not as null.
    record["recievers"] = Json::array();
    record["date"] = vopaSignalDateText(VopaClock::instance().now()).toStdString();
    record["description"] = "";
    // A missing device id is sent as an empty string, so the field has the same type in either
    // case.
    record["uuid"] = c.deviceUuid ? Json(c.deviceUuid->toStdString()) : Json("");
    record["state"] = "online";
    return record;
}

// The service gets the record as its client state before the same record is sent, so the state is
// already in place during the wait. presenceSent is emitted only if the screen still exists when
// the send returns.
QCoro::Task<void> SettingScreen::sendPresence() {
    QPointer<SettingScreen> self(this);
    const Json record = vopaScreenPresenceRecord(QStringLiteral("setting_screen"));
    m_service->setClientStateRecord(record);
    co_await m_service->sendSignal(record);
    if (self)
        emit presenceSent();
}

// Takes over `page`, which the callers create without a parent. The navigator around this screen
// is preferred and the global one is the fallback; if neither exists, the page is deleted here
// because nobody else would own it, and pagePushed is not emitted.
void SettingScreen::pushPage(QWidget* page) {
    VopaNavigator* nav = VopaNavigator::of(this);
    if (!nav)
        nav = navigatorKey;
    if (!nav) {
        delete page;
        return;
    }
    nav->push(page);
    // On the desktop the page fades in over 300 ms, starting fully transparent. The page owns the
    // effect and is the parent of the animation, so closing it halfway through the fade removes
    // both.
    if (m_desktop) {
        auto* effect = new QGraphicsOpacityEffect(page);
        effect->setOpacity(0.0);
        page->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", page);
        fade->setDuration(300);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The effect would keep rendering the page offscreen; it goes once the page is opaque.
        connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Emitted right after the push, so on the desktop the fade has only just begun.
    emit pagePushed(page);
}

// Opens the page for row `index`; with four entries, 0 to 3 are valid and other values do nothing.
QCoro::Task<void> SettingScreen::openEntry(int index) {
    if (index < 0 || index >= m_state.entries().size())
        co_return;
    QPointer<SettingScreen> self(this);
    zorvDebugPrint(QStringLiteral("Index : ") + m_state.titles().at(index));
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    switch (m_state.entries().at(index)) {
    case Setting::group: {
        // No current user is handled like group code "0": there is no group to edit, so no page
        // opens.
        const QString code = c.currentUser ? c.currentUser->groupCode : QStringLiteral("0");
        if (code == QLatin1String("0"))
            co_return;
        // Searches the user's own groups for the current code and opens nothing if it is not among
        // them. The edit page receives a copy, so it does not depend on an element of a list that
        // may change while the page is open. as_const keeps the loop from detaching the shared Qt
        // list.
        for (const GroupMain& g : std::as_const(c.userGroups)) {
            if (g.groupCode == code) {
                pushPage(new GroupEditPage(GroupEditViewType::edit, std::make_shared<GroupMain>(g)));
                break;
            }
        }
        co_return;
    }
    case Setting::account:
        pushPage(new AccountSetup_Page);
        co_return;
    case Setting::terms:
        pushPage(new TermsOfServicePage);
        co_return;
    case Setting::terms2:
        pushPage(new TermsOfServicePage2);
        co_return;
    case Setting::opensource:
        pushPage(new OpenSourceUsagePage);
        co_return;
    case Setting::userinfo:
        // The user data are refreshed first, so the page starts from the updated state. This is
        // the one entry that waits, and pushPage() uses the screen, hence the check after it.
        co_await c.updateLoginUserInfo(c.currentGroup, c.currentUser);
        if (!self)
            co_return;
        pushPage(new UserInformationSetting(m_service));
        co_return;
    case Setting::dev_debug:
        pushPage(new DebugReport);
        co_return;
    }
}
