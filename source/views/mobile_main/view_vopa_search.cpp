/*
 * Runs a page that looks groups up on the server and, while it has no results to show, offers
 * joining by an invite code instead. Enter in the search field starts a coroutine that asks the
 * server, filters and sorts the reply into groupListSearch, then calls rebuild(), which derives
 * the visible head, the toggle icon and the card rows from that list and the open flag. Code that
 * changes this state must call rebuild() afterwards. Tapping a card and submitting an invite code
 * share one busy flag, so neither starts while the other runs. The coroutines hold a QPointer to
 * the page and test it after waiting, as the page may be gone by then.
 */
#include "views/mobile_main/view_vopa_search.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/sub_communication_module/vopa_signal_record.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_haptics.h"
#include "views/mobile_main/view_vopa_group_card.h"
#include "views/mobile_main/view_vopa_invite_join.h"
#include "vopa_group_home.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using Json = nlohmann::ordered_json;

// Drops the entries whose group code is "0", then sorts by name. The sort is stable, so groups
// with equal names keep the order of the reply. Comparing code units puts upper-case Latin before
// lower-case: "Beta" comes before "alpha".
QList<GroupMain> vopaSearchResults(const QList<GroupMain>& reply) {
    QList<GroupMain> out;
    for (const GroupMain& g : reply)
        if (g.groupCode != QLatin1String("0"))
            out.append(g);
    // QString's operator< compares UTF-16 code units, as the server's names are to be ordered.
    std::stable_sort(out.begin(), out.end(), [](const GroupMain& a, const GroupMain& b) { return a.groupName < b.groupName; });
    return out;
}

// Two cards go in a row, so the count is halved and rounded up: 4 groups need 2 rows, 5 need 3.
// Zero or a negative count gives no rows.
int vopaSearchRowCount(int count) { return count <= 0 ? 0 : (count + 1) / 2; }

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:rgba(0,0,0,31);"));
    return line;
}

// The body takes the keyboard focus away on any tap.
class FocusDropper : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Null when no child of the body has held the focus, hence the check. Presses that a child
        // such as the line edit accepts for itself don't arrive here, so typing isn't interrupted.
        if (QWidget* f = focusWidget())
            f->clearFocus();
        // The base handler ignores the event, which lets the press travel on to the parent widget.
        QWidget::mousePressEvent(event);
    }
};

} // namespace

// A null service falls back to the shared instance, so m_service is set before any signal is sent.
// The widgets are built first, and the closing rebuild() fills in what depends on the results.
SearchVopaScreen::SearchVopaScreen(VOPA_SOCKETSERVICE_PROVIDER* service, QWidget* parent)
    : QWidget(parent), m_service(service ? service : &VOPA_SOCKETSERVICE_INSTANCE()) {
    setObjectName(QStringLiteral("SearchVopaScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("searchTopBar"));
    bar->setFixedHeight(48);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("searchBack"));
    back->setAccessibleName(QStringLiteral("back"));
    back->setAutoRaise(true);
    back->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/arrow_back.svg"), Qt::black, QSize(24, 24), 2.0)));
    back->setIconSize(QSize(24, 24));
    connect(back, &QToolButton::clicked, this, [this] { closeSelf(); });
    barRow->addWidget(back);
    barRow->addStretch(1);
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("searchBody"));
    // Lets the body follow the width of the viewport; the proportional margins below are shares of
    // that width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new FocusDropper(scroll);
    body->setAutoFillBackground(true);
    body->setPalette(pal);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 8, 0, 16);
    list->setSpacing(8);

    // The search field, in both heads.
    auto* searchBox = new QWidget(body);
    searchBox->setObjectName(QStringLiteral("searchFieldBox"));
    searchBox->setStyleSheet(QStringLiteral("#searchFieldBox{background:#f2f2f2;border-radius:10px;}"));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 4, 6, 4);
    auto* lens = new QLabel(searchBox);
    lens->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/search.svg"), QColor(0x80, 0x80, 0x80), QSize(20, 20), 2.0));
    searchRow->addWidget(lens);
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("searchInput"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
    m_search->setFont(vopaFont(16));
    m_search->setPlaceholderText(getLocalizedLabel(QStringLiteral("search_input_hint")));
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(searchBox);
    m_clear->setObjectName(QStringLiteral("searchClear"));
    m_clear->setAccessibleName(QStringLiteral("clear"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/cancel.svg"), QColor(0x80, 0x80, 0x80), QSize(18, 18), 2.0)));
    m_clear->setVisible(false);
    searchRow->addWidget(m_clear);
    // textChanged also fires when the text is changed by code, so clearSearch() hides this button
    // without doing so itself.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) { m_clear->setVisible(!t.isEmpty()); });
    // A search starts on Enter, not on each keystroke.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submitSearch(); });
    connect(m_clear, &QToolButton::clicked, this, [this] { clearSearch(); });
    auto* searchWrap = new QHBoxLayout();
    searchWrap->setContentsMargins(0, 0, 0, 0);
    // The stretches 9, 182 and 9 add up to 200, so the box takes about 91 % of the width: on 400
    // px, roughly 364 with 18 on either side. The dividers and the guide use the same shares to
    // line up with it.
    searchWrap->addStretch(9);
    searchWrap->addWidget(searchBox, 182);
    searchWrap->addStretch(9);
    list->addLayout(searchWrap);
    auto* line = new QHBoxLayout();
    line->addStretch(9);
    line->addWidget(divider(body), 182);
    line->addStretch(9);
    list->addLayout(line);

    // Head while there are results.
    m_resultsHead = new QWidget(body);
    m_resultsHead->setObjectName(QStringLiteral("searchResultsHead"));
    auto* rh = new QVBoxLayout(m_resultsHead);
    rh->setContentsMargins(0, 0, 0, 0);
    auto* toggleRow = new QHBoxLayout();
    toggleRow->setContentsMargins(16, 0, 16, 0);
    auto* all = new QPushButton(getLocalizedLabel(QStringLiteral("all")), m_resultsHead);
    all->setObjectName(QStringLiteral("searchAll"));
    all->setFlat(true);
    all->setFont(vopaFont(15, 600));
    toggleRow->addWidget(all);
    toggleRow->addStretch(1);
    m_toggle = new QToolButton(m_resultsHead);
    m_toggle->setObjectName(QStringLiteral("searchToggle"));
    m_toggle->setAutoRaise(true);
    connect(m_toggle, &QToolButton::clicked, this, [this] { m_listOpen ? groupListHide() : groupListShow(); });
    toggleRow->addWidget(m_toggle);
    rh->addLayout(toggleRow);
    auto* line2 = new QHBoxLayout();
    line2->addStretch(9);
    line2->addWidget(divider(m_resultsHead), 182);
    line2->addStretch(9);
    rh->addLayout(line2);
    list->addWidget(m_resultsHead);

    // Head while there are none: the guide and the invite-code field.
    m_inviteHead = new QWidget(body);
    m_inviteHead->setObjectName(QStringLiteral("searchInviteHead"));
    auto* ih = new QVBoxLayout(m_inviteHead);
    ih->setContentsMargins(0, 0, 0, 0);
    ih->setSpacing(0);
    // Blank space above the guide; rebuild() sets its height.
    m_inviteGap = new QWidget(m_inviteHead);
    ih->addWidget(m_inviteGap);
    auto* guide = new QWidget(m_inviteHead);
    guide->setObjectName(QStringLiteral("inviteGuide"));
    guide->setStyleSheet(QStringLiteral("#inviteGuide{background:#f4f6fa;border-radius:15px;}"));
    auto* gl = new QGridLayout(guide);
    gl->setContentsMargins(18, 14, 18, 14);
    auto* have = new QLabel(getLocalizedLabel(QStringLiteral("have_invite_code")), guide);
    have->setObjectName(QStringLiteral("inviteGuideTitle"));
    have->setFont(vopaFont(17, 700));
    gl->addWidget(have, 0, 0);
    auto* faces = new QLabel(guide);
    faces->setPixmap(vopaTintedSvg(QStringLiteral(":/icons/faces.svg"), QColor(0x55, 0x7a, 0xc7), QSize(36, 36), 2.0));
    gl->addWidget(faces, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    auto* prompt = new QLabel(getLocalizedLabel(QStringLiteral("enter_invite_code_prompt")), guide);
    prompt->setObjectName(QStringLiteral("inviteGuidePrompt"));
    prompt->setWordWrap(true);
    prompt->setFont(vopaFont(14));
    // Caps the wrapped prompt at two lines of its font, plus 2 px of slack.
    prompt->setMaximumHeight(prompt->fontMetrics().lineSpacing() * 2 + 2);
    gl->addWidget(prompt, 1, 0);
    auto* guideRow = new QHBoxLayout();
    guideRow->addStretch(9);
    guideRow->addWidget(guide, 182);
    guideRow->addStretch(9);
    ih->addLayout(guideRow);
    ih->addSpacing(24);
    m_invite = new VopaInviteCodeField(false, m_inviteHead);
    connect(m_invite, &VopaInviteCodeField::completePressed, this,
            [this] { vopaSignalDetach(joinByInviteCode(), "search joinByInviteCode", zorvDebugPrint); });
    auto* fieldRow = new QHBoxLayout();
    fieldRow->addStretch(8);
    fieldRow->addWidget(m_invite, 84);
    fieldRow->addStretch(8);
    ih->addLayout(fieldRow);
    list->addWidget(m_inviteHead);

    m_rows = new QWidget(body);
    m_rows->setObjectName(QStringLiteral("searchRows"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    list->addWidget(m_rows);
    // Takes up the spare height, so that a short page stays packed at the top.
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // Has to come after all the widgets exist: rebuild() uses both heads, the gap, the toggle and
    // the rows layout without null checks.
    rebuild();
    QPointer<SearchVopaScreen> self(this);
    // Runs once control is back in the event loop, so the creator can connect to presenceSent
    // after construction. With `this` as the context, the call is dropped if the page is destroyed
    // first.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        currentScreenContext = self.data();
        vopaSignalDetach(self->sendPresence(), "group_search_screen presence", zorvDebugPrint);
    });
}

SearchVopaScreen::~SearchVopaScreen() { groupListSearch.clear(); }

// The empty test must come first, as first() needs an element. Looking at the first entry is
// enough for lists from vopaSearchResults(), which has already removed the "0" entries.
bool SearchVopaScreen::showsResultsHead() const {
    return !groupListSearch.isEmpty() && groupListSearch.first().groupCode != QLatin1String("0");
}

// A folded list yields no rows while its groups stay in groupListSearch, so the head and its
// toggle remain visible.
int SearchVopaScreen::shownRowCount() const {
    return m_listOpen ? vopaSearchRowCount(int(groupListSearch.size())) : 0;
}

// Hands the record to the service as its client state before sending it. presenceSent follows once
// the sending has finished, provided the page still exists.
QCoro::Task<void> SearchVopaScreen::sendPresence() {
    QPointer<SearchVopaScreen> self(this);
    VOPA_SOCKETSERVICE_PROVIDER* service = m_service;
    if (!service)
        co_return;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    const UserPtr user = c.currentUser;
    Json record = Json::object();
    record["connectionCode"] = "vsc";
    record["buildnumber"] = c.buildNumber;
    record["appinfo"] = c.appInfoText.toStdString();
    // With nobody signed in, the record carries user code "0" and an empty name.
    record["usercode"] = (user ? user->userCode : QStringLiteral("0")).toStdString();
    record["username"] = (user ? user->userName : QString()).toStdString();
    record["groupcode"] = "group_search_screen";
    record["roomcode"] = "";
    record["msgcode"] = "";
    record["recievers"] = Json::array();
    record["date"] = vopaSignalDateText(VopaClock::instance().now()).toStdString();
    record["description"] = "";
    // Without a device uuid the field is still present, as an empty string.
    record["uuid"] = c.deviceUuid ? Json(c.deviceUuid->toStdString()) : Json("");
    record["state"] = "online";
    service->setClientStateRecord(record);
    co_await service->sendSignal(record);
    if (self)
        emit presenceSent();
}

// Does nothing unless isBRENVO_CREW() returns true; the typed text stays in the field.
void SearchVopaScreen::submitSearch() {
    if (!isBRENVO_CREW())
        return;
    vopaSignalDetach(updateGroupList(), "search updateGroupList", zorvDebugPrint);
}

void SearchVopaScreen::clearSearch() {
    m_search->clear();
    groupListSearch.clear();
    // Forgetting the text lets the same search run again right after clearing.
    m_lastSearched.clear();
    rebuild();
}

// Empty text empties the results without a request, a text equal to the last one searched keeps
// them, and any other text is sent to the server. All three cases end in rebuild() if the page
// still exists. The text is read once, before the wait, so typing meanwhile doesn't change what is
// recorded as searched.
QCoro::Task<void> SearchVopaScreen::updateGroupList() {
    QPointer<SearchVopaScreen> self(this);
    const QString text = m_search->text();
    if (text.isEmpty()) {
        groupListSearch.clear();
        m_lastSearched.clear();
    } else if (text != m_lastSearched) {
        groupListSearchTemp.clear();
        const HttpHelper http;
        const QList<GroupMain> reply = co_await http.searchGroup(text);
        // The page may have been closed during the request; from here on its members can be
        // touched only if it is still there.
        if (!self)
            co_return;
        groupListSearchTemp = reply;
        groupListSearch = vopaSearchResults(reply);
        // Set after the reply has arrived: if the request throws, the old value stays and the same
        // text can be sent again. A reply with no groups counts as searched too.
        m_lastSearched = text;
    }
    rebuild();
}

// Unfolds the rows from the groups already held, with no new request. The icon must change
// together with the flag, since rebuild() draws it from its own field.
void SearchVopaScreen::groupListShow() {
    m_listOpen = true;
    m_openCloseIcon = QStringLiteral("assets/icons/group_expand.svg");
    rebuild();
}

void SearchVopaScreen::groupListHide() {
    m_listOpen = false;
    m_openCloseIcon = QStringLiteral("assets/icons/group_contract.svg");
    rebuild();
}

void SearchVopaScreen::rebuild() {
    const bool results = showsResultsHead();
    m_resultsHead->setVisible(results);
    m_inviteHead->setVisible(!results);
    // 23 % of the page height at the time of this call, rounded down: 800 px gives 184.
    m_inviteGap->setFixedHeight(int(height() * 0.23));
    // Swaps the "assets/" prefix for the resource root: "assets/icons/group_expand.svg" becomes
    // ":/icons/group_expand.svg". A path without that prefix would lose its first seven
    // characters.
    const QString resource = QStringLiteral(":/") + m_openCloseIcon.mid(QStringLiteral("assets/").size());
    m_toggle->setIcon(QIcon(vopaTintedSvg(resource, Qt::black, QSize(24, 24), 2.0)));
    // takeAt() passes the layout item to the caller but not its widget, which still belongs to
    // m_rows, so both are disposed of here. The rows go through deleteLater(), which keeps them
    // valid until the event being handled is done.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const int rows = shownRowCount();
    for (int r = 0; r < rows; ++r)
        m_rowsLayout->addWidget(buildGroupList(r));
    emit rebuilt();
}

QWidget* SearchVopaScreen::buildGroupList(int row) {
    auto* w = new QWidget(m_rows);
    w->setObjectName(QStringLiteral("searchRow%1").arg(row));
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(10);
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    // Row r covers the indexes 2r and 2r + 1, cut off at the end of the list. With 3 groups, row 1
    // runs from 2 up to min(4, 3) = 3 and gets a single card.
    for (int i = row * 2; i < std::min<int>(row * 2 + 2, int(groupListSearch.size())); ++i) {
        // A copy, which the tap handler captures: the card still opens its own group if
        // groupListSearch has changed by then.
        const GroupMain g = groupListSearch.at(i);
        QPointer<SearchVopaScreen> self(this);
        auto* card = new VopaGroupCardWidget(
            c.getUnreadCountFromGroupCode(g.groupCode, std::nullopt, false), g.groupDesc, g.groupCode, g.groupName,
            g.groupImage,
            [self, g] {
                if (self)
                    vopaSignalDetach(self->openGroupCard(g), "search card tap", zorvDebugPrint);
            },
            g.groupImageThumb, VopaGroupCardWidget::defaultWidth, w);
        line->addWidget(card);
    }
    // Keeps the cards at the left, also when the last row has just one.
    line->addStretch(1);
    return w;
}

// Opens the group only if it is among the user's own groups; for others the tap gives the haptic
// feedback and nothing more. The group is taken by value because it is still needed after the
// first wait, when the caller's object may be gone.
QCoro::Task<void> SearchVopaScreen::openGroupCard(GroupMain group) {
    QPointer<SearchVopaScreen> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    try {
        VopaHaptics::instance().impact(VopaHaptics::Impact::selection);
        VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
        const auto mine = std::find_if(c.userGroups.cbegin(), c.userGroups.cend(),
                                       [&](const GroupMain& g) { return g.groupCode == group.groupCode; });
        if (mine != c.userGroups.cend()) {
            // `mine` points into userGroups and is used only before the wait, since the list could
            // change during it. The code further down works with `group`.
            c.setCurrentGroupInfo(*mine);
            co_await c.updateLoginUserInfo(c.currentGroup, c.currentUser);
            if (!self)
                co_return;
            VopaHaptics::instance().impact(VopaHaptics::Impact::selection);
            QPointer<QWidget> home = new Vopa_GroupHome(group, 0, true, m_service);
            VopaNavigator* nav = VopaNavigator::of(this);
            if (!nav)
                nav = navigatorKey;
            if (nav) {
                nav->push(home);
                // Waits until the pushed page closes, so the busy flag stays set all that time and
                // further card taps are ignored.
                co_await VopaNavigator::waitClosed(home);
            } else {
                // The page was created without a parent and no navigator has taken it, so it must
                // be freed here.
                delete home;
            }
        }
    } catch (const std::exception& e) {
        // The failure is logged and goes no further, so the busy flag below is reset in this case
        // too.
        zorvDebugPrint(QString::fromUtf8(e.what()), QStringLiteral("search card tap failed:"));
    }
    if (self)
        m_busy = false;
}

// Leaves the join itself to vopaInviteJoin(), giving it the page, the service and a way to close
// this screen.
QCoro::Task<void> SearchVopaScreen::joinByInviteCode() {
    QPointer<SearchVopaScreen> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    VopaInviteJoinHooks hooks;
    hooks.page = VopaInviteJoinPage::search;
    hooks.context = this;
    hooks.service = m_service;
    // Guarded by the QPointer, as the hook may be called when the page no longer exists.
    hooks.closeScreen = [self] {
        if (self)
            self->closeSelf();
    };
    co_await vopaInviteJoin(std::move(hooks), m_invite->text());
    // The join may have closed this page through the hook, so the flag is reset only if the page
    // is still there.
    if (self)
        m_busy = false;
}

// Does nothing when the page isn't inside a navigator; unlike openGroupCard(), it doesn't fall
// back to navigatorKey.
void SearchVopaScreen::closeSelf() {
    if (VopaNavigator* nav = VopaNavigator::of(this))
        nav->closePage(this);
}
