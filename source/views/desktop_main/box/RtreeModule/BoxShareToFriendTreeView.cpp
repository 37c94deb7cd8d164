/*
 * Shows the members of the current group as a checkable tree and passes the chosen ones on as a
 * person selection record in the shared admin provider. After construction a zero timer runs
 * afterFirstFrame(), which sets the current group and builds the tree, loading members first if
 * there are none. Later changes of the central provider reach onCentralChanged(), which builds
 * again when the set of member codes differs from the one last shown. Checks are carried over from
 * the old nodes by user code.
 */
#include "views/desktop_main/box/RtreeModule/BoxShareToFriendTreeView.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/RtreeModule/RtreeNodes.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Json = nlohmann::ordered_json;

} // namespace

BoxShareToFriendTreeView::BoxShareToFriendTreeView(ADMIN_CENTRAL_PROVIDER& adcp, QWidget* parent)
    : QWidget(parent), m_adcp(adcp) {
    setObjectName(QStringLiteral("boxShareToFriendTreeView"));
    // A plain child widget paints its palette's window colour just when this is on.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_hint = getLocalizedLabel(QStringLiteral("search_user_hint"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&VOPA_INTERFACE_INSTANCE, &VOPA_INTERFACE_PROVIDER::changed, this, &BoxShareToFriendTreeView::onCentralChanged);
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

// Once, after the first frame: the group sorted and without duplicates becomes the current group
// (which starts loading its members); a group without members waits for them.
QCoro::Task<void> BoxShareToFriendTreeView::afterFirstFrame() {
    // The view may be deleted while the members load, so it is reached through this pointer after
    // the wait.
    QPointer<BoxShareToFriendTreeView> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString groupcode = central.signedInUser().groupCode;
    QList<GroupMain> groups = central.getUserGroup(groupcode);
    if (!groups.isEmpty()) {
        // A copy is sorted and stripped of duplicates; the provider gets the result through
        // setCurrentGroupInfo().
        GroupMain group = groups.first();
        group.groupMembers = sortUsersByType(group.groupMembers, UserSortType::name);
        group.removeDuplicatedMembers();
        central.setCurrentGroupInfo(group);
    }
    buildTreeNodeMain();
    if (!central.currentGroup.groupMembers.isEmpty())
        co_return;
    co_await central.set_UserGroups_And_Update_UserPool(central.getUserGroup(groupcode));
    if (self)
        self->buildTreeNodeMain();
}

// Sorted, so that two lists with the same members in another order compare equal. This matters
// because buildTreeNodeMain() itself moves the signed-in user to the front. A null member counts
// as an empty code.
QStringList BoxShareToFriendTreeView::memberCodes() {
    QStringList codes;
    for (const UserPtr& u : std::as_const(VOPA_INTERFACE_INSTANCE.currentGroup.groupMembers))
        codes << (u ? u->userCode : QString());
    codes.sort();
    return codes;
}

void BoxShareToFriendTreeView::onCentralChanged() {
    // Changes before the first build are ignored, since afterFirstFrame() does that build. Later
    // ones that leave the codes alone, such as a new name, do not rebuild the tree.
    if (!m_built || memberCodes() == m_builtCodes)
        return;
    buildTreeNodeMain();
}

void BoxShareToFriendTreeView::buildTreeNodeMain() {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const User me = central.signedInUser();
    // A reference to the provider's own list, so the reordering further down changes the shared
    // current group and not a copy.
    UserList& members = central.currentGroup.groupMembers;
    m_built = true;
    const bool hasGroup = !central.getUserGroup(me.groupCode).isEmpty();
    const auto mine = std::find_if(members.begin(), members.end(),
                                   [&](const UserPtr& u) { return u && u->userCode == me.userCode; });
    // Without the group or the signed-in user in it there is no tree. The pointer is cleared so
    // that a later build creates a new one.
    if (!hasGroup || mine == members.end()) {
        delete m_tree;
        m_tree = nullptr;
        return;
    }
    if (mine != members.begin()) {
        // Copied before the erase, which invalidates the iterator.
        const UserPtr own = *mine;
        members.erase(mine);
        members.prepend(own);
    }
    // Every build makes new nodes, so the checks are collected from the old tree first and set
    // again by user code. A member who has left loses the check.
    QSet<QString> checked;
    if (m_tree)
        for (const RTreeNodePtr& node : m_tree->config().nodes)
            if (const UserPtr* u = rtree::userOf(node->payload); node->checked && u && *u)
                checked.insert((*u)->userCode);
    const GroupMain group = central.currentGroup;
    RTreeNodeList nodes;
    for (const UserPtr& user : sortListByUser([](const UserPtr& u) -> const User& { return *u; }, members))
        if (user) {
            RTreeNodePtr node = rtree_nodes::shareMemberNode(group, user);
            node->checked = checked.contains(user->userCode);
            nodes.append(node);
        }
    m_builtCodes = memberCodes();
    ZorvRTreeViewConfig config;
    // Capturing this is enough here, because the tree is a child of this view and is destroyed
    // with it.
    config.onSelectionChanged = [this](RTreeNodeList n) { outputSelectedNodes(std::move(n)); };
    config.hintText = m_hint;
    config.nodes = nodes;
    config.viewType = RTreeViewType::members;
    config.isGridType = false;
    config.showViewTypeSwitch = false;
    // An existing tree just gets the new config; the layout gains a widget only when the tree is
    // created.
    if (m_tree) {
        m_tree->setConfig(std::move(config));
        return;
    }
    m_tree = new ZorvRTreeView(std::move(config), this);
    layout()->addWidget(m_tree);
}

void BoxShareToFriendTreeView::outputSelectedNodes(RTreeNodeList nodes) {
    zorvDebugPrint(QStringLiteral("_BoxShareToFriendTreeViewState.ouputSelectedNodes / signal: ") +
                   rtree_nodes::titlesText(nodes));
    m_lastSelection = nodes;
    const Json record = rtree_nodes::personSelectionRecord(nodes, VOPA_INTERFACE_INSTANCE.currentGroup.groupCode);
    // Replaces the whole list, so one record describing the present selection remains.
    m_adcp.currentSelectionRTreeNodes = {record};
    zorvDebugPrint(QStringLiteral("ADCP.currentSelectionRTreeNodes1: ") + rtree_nodes::recordsText({record}));
}
