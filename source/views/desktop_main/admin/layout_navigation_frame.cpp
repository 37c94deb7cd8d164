/*
 * Shows a rail of section buttons beside one page, and wraps that pair as the root of a
 * sub-window. The section list depends on whether the user administers the group; selecting a
 * section or receiving a call from another window ends in rebuild(), which refreshes the list,
 * recreates the rail and replaces the page. MainFrame first fills the shared interface state from
 * its start argument and only then creates the navigation frame, because the frame's constructor
 * already reads that state.
 */
#include "views/desktop_main/admin/layout_navigation_frame.h"

#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/vopa_central_stores.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_window_channel.h"
#include "views/desktop_main/admin/view_vopa_admin_manager.h"
#include "views/desktop_main/box/layout_box_document_list_view.h"
#include "views/desktop_main/box/layout_box_message_list_view.h"
#include "vopa_main_home.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The position in this list is the section index used by the rail, so the administration entry
// comes last: the first two sections keep indexes 0 and 1 for every user.
QList<VopaFrameSection> vopaFrameSections(bool isGroupAdmin) {
    QList<VopaFrameSection> out{
        {QStringLiteral("박스 만들기 / 보내기 / 서식"), QStringLiteral(":/icons/box_message_icon.svg"),
         QStringLiteral("LayoutBoxDocumentListView")},
        {QStringLiteral("응답 확인 / 결재협업"), QStringLiteral(":/icons/fact_check.svg"),
         QStringLiteral("LayoutBoxMessageListView")}};
    if (isGroupAdmin)
        out << VopaFrameSection{QStringLiteral("조직관리"), QStringLiteral(":/icons/account_tree.svg"),
                                QStringLiteral("LayoutAdminManagerView")};
    return out;
}


LayoutNavigationFrame::LayoutNavigationFrame(ADMIN_CENTRAL_PROVIDER* admin, QWidget* parent, VopaWindowChannel* channel)
    : QWidget(parent), m_admin(admin), m_channel(channel) {
    setObjectName(QStringLiteral("LayoutNavigationFrame"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFC, 0xFC, 0xFE));
    setPalette(pal);
    // The box pools of the window's group, once per frame start.
    if (m_admin) {
        ++m_boxPoolStarts;
        VopaCentralStores::instance().updateBoxPool(m_admin->currentGroupInfo.groupCode, m_admin->userinfo.userCode,
                                                    QStringLiteral("LayoutNavigationFrame"), false);
    }
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("frameSideBar"));
    auto* sv = new QVBoxLayout(side);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(0);
    // Only a frame inside the main window gets a close button. MainFrame sets isSubWindow on the
    // desktop before it creates this frame, so a desktop sub-window has none and m_close stays
    // null.
    if (!VOPA_INTERFACE_INSTANCE.isSubWindow) {
        auto* close = new QToolButton(side);
        close->setObjectName(QStringLiteral("frameClose"));
        close->setAccessibleName(QStringLiteral("닫기"));
        close->setAutoRaise(true);
        close->setFixedSize(64, 48);
        close->setIconSize(QSize(24, 24));
        close->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), Qt::black, QSize(24, 24), 2.0)));
        connect(close, &QToolButton::clicked, this, [this] { vopaCloseCurrentPage(this); });
        sv->addWidget(close);
        m_close = close;
    }
    m_rail = new QWidget(side);
    m_rail->setObjectName(QStringLiteral("frameRail"));
    m_rail->setFixedWidth(64);
    m_rail->setAttribute(Qt::WA_StyledBackground);
    m_rail->setStyleSheet(QStringLiteral("#frameRail{background:#FCFCFE;border-right:4px solid rgba(224,224,224,77);}"));
    sv->addWidget(m_rail, 1);
    h->addWidget(side);
    h->addWidget(VopaDivider::divider_w1grey_forever(this));
    m_pageHolder = new QStackedWidget(this);
    h->addWidget(m_pageHolder, 1);
    rebuild();
    // The assignment runs on the next turn of the event loop, after the constructors have
    // returned, so it comes after those made while the window was being built.
    QPointer<LayoutNavigationFrame> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            currentScreenContext = self.data();
    });
}

// Gives null for an index outside the rail. The pointer is good only until the next rebuild(),
// which replaces the buttons.
QToolButton* LayoutNavigationFrame::sectionButton(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void LayoutNavigationFrame::buildRail() {
    // A widget takes a new layout only when it has none, so the old one must go before the
    // QVBoxLayout below is created.
    delete m_rail->layout();
    qDeleteAll(m_buttons);
    m_buttons.clear();
    auto* v = new QVBoxLayout(m_rail);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (int i = 0; i < m_sections.size(); ++i) {
        const VopaFrameSection& s = m_sections.at(i);
        // The checked state, background and icon tint are fixed when the button is made, so a
        // change of selection has to come through rebuild() to show.
        const bool selected = i == m_selected;
        auto* b = new QToolButton(m_rail);
        b->setObjectName(QStringLiteral("frameSection%1").arg(i));
        b->setAccessibleName(s.tooltip);
        b->setToolTip(s.tooltip);
        b->setCheckable(true);
        b->setChecked(selected);
        b->setAutoRaise(true);
        b->setFixedSize(64, 44);
        b->setIconSize(QSize(24, 24));
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;background:%1;}")
                             .arg(selected ? QStringLiteral("rgba(110,169,230,30)") : QStringLiteral("transparent")));
        b->setIcon(QIcon(vopaTintedSvg(s.picture, selected ? QColor(0x91, 0x91, 0x91) : QColor(0xD8, 0xD8, 0xD8),
                                       QSize(24, 24), 2.0)));
        connect(b, &QToolButton::clicked, this, [this, i] { selectSection(i); });
        v->addWidget(b);
        m_buttons << b;
    }
    v->addStretch(1);
}

// Replaces the page with a new object, even when the section is unchanged, so whatever the old
// page held only in its widgets is lost. With an index out of range or an unknown page name,
// m_page stays null and the holder is left without a page.
void LayoutNavigationFrame::showSection() {
    if (m_page) {
        // The administration page gives the window's handler back before the next page takes it.
        if (auto* adminPage = qobject_cast<LayoutAdminManagerView*>(m_page))
            adminPage->state().dispose();
        // Taking a page out of the stack does not delete it. It leaves the display now and is
        // destroyed later from the event loop, which is why the administration page's state is
        // disposed above and not left to its destructor.
        m_pageHolder->removeWidget(m_page);
        m_page->deleteLater();
        m_page = nullptr;
    }
    if (m_selected < 0 || m_selected >= m_sections.size())
        return;
    const QString page = m_sections.at(m_selected).page;
    if (page == QLatin1String("LayoutAdminManagerView"))
        m_page = new LayoutAdminManagerView(m_channel);
    else if (page == QLatin1String("LayoutBoxDocumentListView"))
        m_page = new LayoutBoxDocumentListView(BoxPageType::boxDocument);
    else if (page == QLatin1String("LayoutBoxMessageListView"))
        m_page = new LayoutBoxMessageListView(BoxPageType::boxMessage);
    else
        return;
    m_pageHolder->addWidget(m_page);
    m_pageHolder->setCurrentWidget(m_page);
}

void LayoutNavigationFrame::selectSection(int index) {
    if (index < 0 || index >= m_sections.size())
        return;
    // Selecting the section that is already shown is not skipped: it reloads the page.
    m_selected = index;
    rebuild();
}

void LayoutNavigationFrame::rebuild() {
    m_sections = vopaFrameSections(VOPA_INTERFACE_INSTANCE.currentGroup.isGroupAdmin);
    // The list can shrink when the user stops being an administrator. With section 2 selected and
    // only two sections left, 2 >= 2 sends the selection back to 0.
    if (m_selected >= m_sections.size())
        m_selected = 0;
    buildRail();
    showSection();
}

MainFrame::MainFrame(nlohmann::ordered_json args3, ADMIN_CENTRAL_PROVIDER* admin, VopaWindowChannel* channel,
                     QWidget* parent)
    : QWidget(parent), m_admin(admin), m_channel(channel) {
    setObjectName(QStringLiteral("MainFrame"));
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const bool desktop = !vopaIsPhonePlatform();
    if (desktop)
        central.isSubWindow = true;
    // The window's argument names the group and user; it is taken only for the user signed in on
    // this device.
    m_accepted = central.acceptSubWindowArguments(args3);
    if (m_accepted && m_admin) {
        m_admin->currentGroupInfo = central.currentGroup;
        // Without a current user the placeholder is stored, so userinfo does not keep the data of
        // an earlier user.
        m_admin->userinfo = central.currentUser ? *central.currentUser : User::placeholder();
    }
    if (m_channel) {
        QPointer<MainFrame> self(this);
        // Another window asking for this one (its box control pressed again) brings it to the front,
        // whichever page holds the handler.
        connect(m_channel, &VopaWindowChannel::called, this, [this](const QString& call) {
            if (call != QLatin1String("ping"))
                vopaBringWindowToFront(window());
        });
        // The handler is held by the channel, which can outlive this frame, so it goes through a
        // QPointer and gives no answer once the frame is gone.
        m_channel->setHandler([self](const QString& call, qint64 from) -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            return self->_handleMethodCallback(call, from);
        });
    }
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(removedAppbar(this));
    // If the start argument was refused, the frame gets no admin provider and so does not request
    // the box pools for a group and user that were not accepted.
    m_frame = new LayoutNavigationFrame(m_accepted ? m_admin : nullptr, this, m_channel);
    v->addWidget(m_frame, 1);
    QTimer::singleShot(0, this, [desktop] {
        zorvDebugPrint(QStringLiteral("VOPA_INTERFACE_INSTANCE.isSubWindow && isDesktop: ") +
                       ((VOPA_INTERFACE_INSTANCE.isSubWindow && desktop) ? QStringLiteral("true") : QStringLiteral("false")));
    });
}

MainFrame::~MainFrame() {
    // The pages go first: a page that holds the window's handler hands it back to this frame.
    delete m_frame;
    m_frame = nullptr;
    // The channel is tracked by a QPointer, so this is skipped when the channel was destroyed
    // first.
    if (m_channel)
        m_channel->removeHandler();
}

// Only "ping" leaves the page untouched. After any other call the same section stays selected if
// it still exists, but its page is a new object.
std::optional<QString> MainFrame::_handleMethodCallback(const QString& call, qint64 fromWindowId) {
    zorvDebugPrint(QStringLiteral("_handleMethodCallback() / call: ") + call + QStringLiteral(" fromWindowId:") +
                   QString::number(fromWindowId));
    if (call == QLatin1String("ping"))
        return QStringLiteral("pong");
    ++m_rebuilds;
    m_frame->rebuild();
    return std::nullopt;
}
