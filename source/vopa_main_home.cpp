#include "vopa_main_home.h"
#include "views/mobile_main/view_vopa_setting_screen.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/badgeProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_page_frame.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/mobile_main/view_vopa_group_list.h"
#include "views/shopping/shop_navigator.h"
#include "views/shopping/shopping_pages.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget* centredText(QWidget* page, const QString& text, int size) {
    auto* v = new QVBoxLayout(page);
    auto* l = new QLabel(text, page);
    l->setObjectName(QStringLiteral("placeholderText"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFont(vopaFont(size, QFont::Normal));
    v->addWidget(l);
    return page;
}

} // namespace

QWidget* vopaPlannedScreen(const QString& objectName, const QString& text, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(objectName);
    page->setAutoFillBackground(true);
    return centredText(page, text, 16);
}

Vopa_Home::Vopa_Home(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Vopa_Home"));
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    central.homeKey.attach(this, this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(removedAppbar(this));
    m_stack = new QStackedWidget(this);
    // The group list checks the server's status itself once its presence is sent.
    QWidget* groupList = new VopaGroupListView({}, m_stack);
    m_pageList << groupList << new NoticeView(m_stack) << new LocationFriendsView(m_stack) << new ShoppingView(m_stack)
               << new MoreView(m_stack);
    for (QWidget* p : std::as_const(m_pageList))
        m_stack->addWidget(p);
    m_stack->setCurrentIndex(m_selected);
    v->addWidget(m_stack, 1);
    QPointer<Vopa_Home> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            currentScreenContext = self.data();
    });
}

Vopa_Home::~Vopa_Home() {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    if (central.homeKey.owner() == this)
        central.homeKey.detach();
}

QWidget* Vopa_Home::currentPage() const { return m_stack->currentWidget(); }

NoticeView::NoticeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NoticeView"));
    centredText(this, QStringLiteral("Notice Screen"), 24);
}

LocationFriendsView::LocationFriendsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LocationFriendsView"));
    centredText(this, QStringLiteral("LocationFriends Screen."), 24);
}

ShoppingView::ShoppingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShoppingView"));
    centredText(this, QStringLiteral("Shopping Screen"), 24);
}

MoreView::MoreView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MoreView"));
    QVBoxLayout* v = vopaWhitePageColumn(this);
    v->addWidget(removedAppbar(this));

    VopaNavigationBarOptions o;
    QPointer<MoreView> self(this);
    o.onSettingEvent = [self] {
        if (!self)
            return;
        QWidget* page = new SettingScreen(QStringLiteral("shopping"));
        if (VopaNavigator* nav = VopaNavigator::of(self))
            nav->push(page);
        else if (navigatorKey)
            navigatorKey->push(page);
        else
            delete page;
    };
    v->addWidget(new VopaNavigationBar(VopaAppBarType::shopping, getLocalizedLabel(QStringLiteral("shopping")), o, this));

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    auto* search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("moreSearchField"));
    search->setFixedHeight(36);
    search->setPlaceholderText(getLocalizedLabel(QStringLiteral("search_input_hint")));
    search->addAction(QIcon(vopaTintedSvg(QStringLiteral(":/icons/search.svg"), QColor(0x80, 0x80, 0x80), QSize(20, 20), 2.0)),
                      QLineEdit::LeadingPosition);
    search->setStyleSheet(QStringLiteral("QLineEdit{background:#F2F2F4;border:none;border-radius:10px;padding:0 8px;}"));
    searchRow->addWidget(search);
    v->addLayout(searchRow);

    // The demo shop turns its pages on a stack of its own, below the bar and the search field.
    auto* shop = new VopaPageNavigator(this);
    shop->setObjectName(QStringLiteral("moreShopPages"));
    auto* entry = new QWidget;
    auto* ev = new QVBoxLayout(entry);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->addWidget(new ShoppingHomePage(entry));
    shop->push(entry);
    v->addWidget(shop, 1);
}
