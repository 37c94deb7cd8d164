#include "views/desktop_main/box/RtreeModule/BoxShareToRoomMemberTreeView.h"

#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_room_calls.h"
#include "models/vopa_chat_data.h"
#include "views/desktop_main/box/RtreeModule/RtreeCanvas.h"
#include "views/desktop_main/box/RtreeModule/RtreeNodes.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

QString roomCodeOf(const RTreeNodePtr& node) {
    const RoomMainPtr* room = node ? rtree::roomOf(node->payload) : nullptr;
    return room && *room ? (*room)->roomCode : QString();
}

QString userCodeOf(const RTreeNodePtr& node) {
    const UserPtr* user = node ? rtree::userOf(node->payload) : nullptr;
    return user && *user ? (*user)->userCode : QString();
}

} // namespace

BoxShareToRoomMemberTreeView::BoxShareToRoomMemberTreeView(VOPAROOMTYPE roomType, ADMIN_CENTRAL_PROVIDER& adcp,
                                                           QWidget* parent)
    : QWidget(parent), m_roomType(roomType), m_adcp(adcp) {
    zorvDebugPrint(QStringLiteral("BoxShareToRoomMemberTreeView() 초기화"));
    setObjectName(QStringLiteral("boxShareToRoomMemberTreeView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    m_stack = new QStackedLayout(this);
    m_waiting = new QLabel(QStringLiteral("…"), this);
    m_waiting->setObjectName(QStringLiteral("rtreeWaiting"));
    m_waiting->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_waiting);
    connect(&m_adcp, &ADMIN_CENTRAL_PROVIDER::changed, this, &BoxShareToRoomMemberTreeView::refreshADCP);
    m_hint = QStringLiteral("방 제목, 이름, 속성");
    buildTreeNodeMain();
}

RTreeNodePtr BoxShareToRoomMemberTreeView::roomNode(const RoomMainPtr& room, const GroupMain& group) const {
    const QString thumb = rtree_nodes::setDisplayRoomName(*room);
    room->memberSort();
    auto node = std::make_shared<RTreeNode>();
    node->payload = room;
    node->title = rtree_nodes::countedTitle(room->displayRoomName, room->memberCodes.size());
    node->searchKeywords = room->displayRoomName;
    node->isParent = true;
    node->checkable = true;
    node->thumbImage = !room->overrideRoomImageUrl.isEmpty() ? room->overrideRoomImageUrl : thumb;
    for (const UserPtr& member : std::as_const(room->members))
        if (member)
            node->children.append(rtree_nodes::shareMemberNode(group, member));
    return node;
}

void BoxShareToRoomMemberTreeView::carryOver(const RTreeNodeList& fresh) const {
    for (const RTreeNodePtr& node : fresh) {
        const QString code = roomCodeOf(node);
        const auto old = std::find_if(m_previous.cbegin(), m_previous.cend(),
                                      [&](const RTreeNodePtr& p) { return roomCodeOf(p) == code; });
        if (old == m_previous.cend())
            continue;
        node->expanded = (*old)->expanded;
        if (node->checkable)
            node->checked = (*old)->checked;
        if (node->children.isEmpty() || (*old)->children.isEmpty())
            continue;
        for (const RTreeNodePtr& child : std::as_const(node->children)) {
            const QString user = userCodeOf(child);
            const auto was = std::find_if((*old)->children.cbegin(), (*old)->children.cend(),
                                          [&](const RTreeNodePtr& c) { return userCodeOf(c) == user; });
            if (was == (*old)->children.cend())
                continue;
            child->expanded = (*was)->expanded;
            child->checked = (*was)->checked;
        }
    }
}

QCoro::Task<void> BoxShareToRoomMemberTreeView::buildTreeNodeMain() {
    QPointer<BoxShareToRoomMemberTreeView> self(this);
    const int build = ++m_newestBuild;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const User me = central.signedInUser();
    QList<VopaChatDataPtr> chats;
    if (m_roomType == VOPAROOMTYPE::public_ && isTeacher(me)) {
        chats = central.getPublicRoomChatDataForBox(me.groupCode);
        if (chats.isEmpty()) {
            co_await getUpdatedPublicRooms(me.groupCode);
            if (!self)
                co_return;
            chats = central.getPublicRoomChatDataForBox(me.groupCode);
        }
        chats.removeIf([](const VopaChatDataPtr& c) { return !c || c->roomType != QLatin1String("1"); });
    } else {
        chats = central.getChatDataByGroupInfo(central.currentGroup);
        const QString wanted = m_roomType == VOPAROOMTYPE::public_ ? QStringLiteral("1") : QStringLiteral("2");
        if (m_roomType != VOPAROOMTYPE::roomAll)
            chats.removeIf([&](const VopaChatDataPtr& c) { return !c || c->roomType != wanted; });
    }
    const GroupMain group = central.currentGroup;
    RTreeNodeList nodes;
    for (const VopaChatDataPtr& chat : std::as_const(chats))
        if (chat)
            if (const RoomMainPtr room = chat->getRoomInfo())
                nodes.append(roomNode(room, group));
    ++m_finished;
    // An older build that ends after a newer one started neither shows nor becomes the base.
    if (build != m_newestBuild)
        co_return;
    carryOver(nodes);
    m_previous = nodes;
    std::stable_sort(nodes.begin(), nodes.end(), [](const RTreeNodePtr& a, const RTreeNodePtr& b) { return a->title < b->title; });

    ZorvRTreeViewConfig config;
    config.onSelectionChanged = [this](RTreeNodeList n) { outputSelectedNodes(std::move(n)); };
    config.hintText = m_hint;
    config.nodes = nodes;
    config.viewType = RTreeViewType::chatroommembers;
    config.isCheckableView = true;
    config.isGridType = false;
    config.showViewTypeSwitch = false;
    if (m_tree) {
        m_tree->setConfig(std::move(config));
        co_return;
    }
    m_tree = new ZorvRTreeView(std::move(config), this);
    connect(m_tree->canvas(), &ZorvRTreeCanvas::pulledPastTop, this, [this] { refreshList(); });
    m_stack->addWidget(m_tree);
    m_stack->setCurrentWidget(m_tree);
}

void BoxShareToRoomMemberTreeView::refreshADCP() {
    zorvDebugPrint(QStringLiteral("refreshADCP()"));
    buildTreeNodeMain();
}

QCoro::Task<void> BoxShareToRoomMemberTreeView::refreshList() {
    QPointer<BoxShareToRoomMemberTreeView> self(this);
    const User me = VOPA_INTERFACE_INSTANCE.signedInUser();
    if (!isTeacher(me))
        co_return;
    const bool changed = co_await getUpdatedPublicRooms(me.groupCode);
    if (changed && self)
        self->buildTreeNodeMain();
}

void BoxShareToRoomMemberTreeView::outputSelectedNodes(RTreeNodeList nodes) {
    zorvDebugPrint(QStringLiteral("ouputSelectedNodes / signal: ") + rtree_nodes::titlesText(nodes) +
                   QStringLiteral(" List<RTreeNode>"));
    m_lastSelection = nodes;
    const QList<Json> records =
        rtree_nodes::roomSelectionRecords(nodes, VOPA_INTERFACE_INSTANCE.currentGroup.groupCode);
    m_adcp.currentSelectionRTreeNodes = records;
    zorvDebugPrint(rtree_nodes::recordsText(records));
}
