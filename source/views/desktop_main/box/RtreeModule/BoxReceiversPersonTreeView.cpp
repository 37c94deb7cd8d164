/*
 * Shows the direct receivers of a box as a flat list, each user with the status of the response.
 * The list is built in the constructor; once the event loop runs, the signed-in user's group is
 * loaded if the current group has no members yet, and the list is built again. When there is
 * nothing to build from, the area stays empty without a tree widget, and rebuild() creates,
 * refills or deletes that widget to match. Selections are written to the admin provider, and a
 * double tap hands the user's responses to the callback.
 */
#include "views/desktop_main/box/RtreeModule/BoxReceiversPersonTreeView.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "views/desktop_main/box/RtreeModule/RtreeNodes.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Json = nlohmann::ordered_json;

QString userText(const RTreePayload& payload) {
    if (const UserPtr* u = rtree::userOf(payload); u && *u)
        return QString::fromStdString((*u)->toJson().dump(-1, ' ', false));
    return QStringLiteral("null");
}

} // namespace

BoxReceiversPersonTreeView::BoxReceiversPersonTreeView(BoxMainPtr box, OpenBoxResponses openResponses,
                                                       ADMIN_CENTRAL_PROVIDER& adcp, QWidget* parent)
    : QWidget(parent), m_box(std::move(box)), m_openResponses(std::move(openResponses)), m_adcp(adcp) {
    setObjectName(QStringLiteral("boxReceiversPersonTreeView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_hint = getLocalizedLabel(QStringLiteral("search_user_hint"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Needs the hint and the layout from above: it copies the one into the configuration and adds
    // the tree to the other.
    rebuild();
    // Runs from the event loop after construction. With this as the context object, the call is
    // dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

// The two empty results differ: no value removes the tree widget, while an empty list still gives
// a tree, only without rows.
std::optional<RTreeNodeList> BoxReceiversPersonTreeView::buildTreeNodeMain() {
    if (!m_box || !m_box->receivers)
        return std::nullopt;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    struct Entry {
        UserPtr user;
        QString status;
    };
    // Each user starts as UNREAD and stays so when no response carries the user's code. Of several
    // responses by one user the first in the list counts: DONE followed by UNREAD gives DONE.
    QList<Entry> entries;
    for (const UserPtr& user : m_box->receivers->getTargetUserList())
        if (user)
            entries.append({user, QStringLiteral("UNREAD")});
    const User me = central.signedInUser();
    if (central.getUserGroup(me.groupCode).isEmpty())
        return std::nullopt;
    for (Entry& entry : entries)
        for (const BoxUserResponsePtr& r : std::as_const(m_box->responseList))
            if (r && r->usercode == entry.user->userCode) {
                entry.status = r->status;
                break;
            }
    const GroupMain group = central.currentGroup;
    RTreeNodeList nodes;
    // The lambda tells the sorter which user an entry stands for, so the status moves along with
    // its user.
    for (const Entry& entry : sortListByUser([](const Entry& e) -> const User& { return *e.user; }, entries))
        nodes.append(rtree_nodes::receiverMemberNode(group, entry.user, entry.status));
    return nodes;
}

void BoxReceiversPersonTreeView::rebuild() {
    const std::optional<RTreeNodeList> nodes = buildTreeNodeMain();
    if (!nodes) {
        // The pointer is cleared together with the deletion, because the next rebuild() tests it
        // to choose between refilling a tree and making a new one.
        delete m_tree;
        m_tree = nullptr;
        return;
    }
    ZorvRTreeViewConfig config;
    config.onSelectionChanged = [this](RTreeNodeList n) { outputSelectedNodes(std::move(n)); };
    config.hintText = m_hint;
    config.nodes = *nodes;
    config.viewType = RTreeViewType::members;
    config.isCheckableView = false;
    config.isGridType = true;
    config.onInputTab = [this](const RTreePayload& p) { onTabItem(p); };
    config.onInputDoubleTap = [this](const RTreePayload& p) { onDoubleTabItem(p); };
    if (m_tree) {
        // The widget is kept on this path, so a pointer obtained from treeView() stays valid.
        m_tree->setConfig(std::move(config));
        return;
    }
    m_tree = new ZorvRTreeView(std::move(config), this);
    layout()->addWidget(m_tree);
}

QCoro::Task<void> BoxReceiversPersonTreeView::afterFirstFrame() {
    QPointer<BoxReceiversPersonTreeView> self(this);
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // With members already present, the list built in the constructor stands and nothing is
    // loaded.
    if (!central.currentGroup.groupMembers.isEmpty())
        co_return;
    // The view may be gone when this resumes, hence the check of the guarded pointer before
    // rebuilding.
    co_await central.set_UserGroups_And_Update_UserPool(central.getUserGroup(central.signedInUser().groupCode));
    if (self)
        self->rebuild();
}

// The whole selection becomes one record, stored as a list of one; the chatroom tree stores a list
// of records in the same field.
void BoxReceiversPersonTreeView::outputSelectedNodes(RTreeNodeList nodes) {
    zorvDebugPrint(QStringLiteral("ouputSelectedNodes / signal: ") + rtree_nodes::titlesText(nodes));
    m_lastSelection = nodes;
    const Json record = rtree_nodes::personSelectionRecord(nodes, VOPA_INTERFACE_INSTANCE.currentGroup.groupCode);
    m_adcp.currentSelectionRTreeNodes = {record};
    zorvDebugPrint(QStringLiteral("ADCP.currentSelectionRTreeNodes: ") + rtree_nodes::recordsText({record}));
}

void BoxReceiversPersonTreeView::onTabItem(const RTreePayload& payload) {
    zorvDebugPrint(QStringLiteral("BoxReceiversPersonTreeView.onTabItem() ") + userText(payload));
}

void BoxReceiversPersonTreeView::onDoubleTabItem(const RTreePayload& payload) {
    zorvDebugPrint(QStringLiteral("BoxReceiversPersonTreeView.onDoubleTabItem() ") + userText(payload));
    const UserPtr* user = rtree::userOf(payload);
    if (!user || !*user || !m_box || !m_openResponses)
        return;
    // A std::exception from the lookup or from the callback is logged here and goes no further.
    try {
        m_openResponses(rtree_nodes::responsesOf(*m_box, **user));
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("BoxReceiversPersonTreeView.onDoubleTabItem() : ERROR ") + QString::fromUtf8(e.what()));
    }
}
