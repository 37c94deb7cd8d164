/*
 * Shows the rooms a box was sent to as a tree, with the receiving members under each room, and
 * keeps it in step with the box's responses. The view first draws what is already known, then a
 * coroutine asks for the responses and rebuilds the tree when they arrive. Later notices from the
 * box store lead to another fetch only when the mark taken of its pools has changed. Selections go
 * to the admin provider, and a double tap on a user goes to the callback given at construction.
 * The notice handler and the coroutine share the fetch flags and the pool mark.
 */
#include "views/desktop_main/box/RtreeModule/BoxReceiversChatroomTreeView.h"

#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/vopa_chat_data.h"
#include "views/desktop_main/box/RtreeModule/RtreeNodes.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

using Json = nlohmann::ordered_json;

// roomAll accepts a chat of whatever type; the other two compare the chat's type text, "1" for
// public_ and "2" for personal. A value outside these cases fits nothing.
bool roomTypeFits(VOPAROOMTYPE type, const QString& roomType) {
    switch (type) {
    case VOPAROOMTYPE::public_:
        return roomType == QLatin1String("1");
    case VOPAROOMTYPE::personal:
        return roomType == QLatin1String("2");
    case VOPAROOMTYPE::roomAll:
        return true;
    }
    return false;
}

// Describes a payload for the debug lines: a user as one line of JSON with non-ASCII letters kept,
// a room by its code, and the word null when there is neither.
QString payloadText(const RTreePayload& payload) {
    if (const UserPtr* u = rtree::userOf(payload); u && *u)
        return QString::fromStdString((*u)->toJson().dump(-1, ' ', false));
    if (const RoomMainPtr* r = rtree::roomOf(payload); r && *r)
        return QStringLiteral("RoomMain ") + (*r)->roomCode;
    return QStringLiteral("null");
}

} // namespace

BoxReceiversChatroomTreeView::BoxReceiversChatroomTreeView(VOPAROOMTYPE roomType, BoxMainPtr box,
                                                           OpenBoxResponses openResponses, ADMIN_CENTRAL_PROVIDER& adcp,
                                                           BOX_INTERFACE_PROVIDER& boxStore, QWidget* parent)
    : QWidget(parent), m_roomType(roomType), m_box(std::move(box)), m_openResponses(std::move(openResponses)),
      m_adcp(adcp), m_boxStore(boxStore) {
    zorvDebugPrint(QStringLiteral("BoxReceiversChatroomTreeView() 초기화"));
    setObjectName(QStringLiteral("boxReceiversChatroomTreeView"));
    // Without this switch the Window colour set below would not be painted.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Has to be set before makeConfig() runs below, which copies it into the tree's configuration.
    m_hint = QStringLiteral("방 제목, 이름, 속성");
    connect(&m_boxStore, &BOX_INTERFACE_PROVIDER::changed, this, &BoxReceiversChatroomTreeView::refreshBI);
    m_tree = new ZorvRTreeView(makeConfig(), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tree);
    // Marked before the first fetch, so a notice that finds the pools unchanged does not ask for a
    // second one.
    m_seenPools = poolMark();
    // The responses as the server has them now.
    if (m_box)
        requestFetch();
}

ZorvRTreeViewConfig BoxReceiversChatroomTreeView::makeConfig() {
    ZorvRTreeViewConfig config;
    // The callbacks capture this; the tree is a child of the view and is destroyed with it.
    config.onSelectionChanged = [this](RTreeNodeList nodes) { outputSelectedNodes(std::move(nodes)); };
    config.hintText = m_hint;
    config.nodes = buildTreeNodeMain();
    config.viewType = RTreeViewType::chatroommembers;
    config.isCheckableView = false;
    config.isGridType = true;
    // The desktop: a tap only writes a line; a double tap opens the user's responses.
    config.onInputTab = [this](const RTreePayload& p) { onTabItem(p); };
    config.onInputDoubleTap = [this](const RTreePayload& p) { onDoubleTabItem(p); };
    return config;
}

// Walks the current group's chats and not the receiver list, so a receiver room without a chat in
// that group gets no node. A missing box, missing receivers or an empty room list gives an empty
// tree.
RTreeNodeList BoxReceiversChatroomTreeView::buildTreeNodeMain() {
    RTreeNodeList nodes;
    if (!m_box || !m_box->receivers || m_box->receivers->roomlist.isEmpty())
        return nodes;
    const BoxReciversObject& receivers = *m_box->receivers;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const GroupMain group = central.currentGroup;
    for (const VopaChatDataPtr& chat : central.getChatDataByGroupInfo(group)) {
        if (!chat)
            continue;
        const RoomMainPtr room = chat->getRoomInfo();
        if (!room || !receivers.roomlist.contains(room->roomCode) || !roomTypeFits(m_roomType, chat->roomType))
            continue;
        // Runs before displayRoomName is read below. The image it returns is used only when the
        // room has no override image.
        const QString thumb = rtree_nodes::setDisplayRoomName(*room);
        // Sorted first, because the children are appended in member order.
        room->memberSort();
        auto node = std::make_shared<RTreeNode>();
        node->payload = room;
        node->isParent = true;
        node->expanded = true;
        node->thumbImage = !room->overrideRoomImageUrl.isEmpty() ? room->overrideRoomImageUrl : thumb;
        node->searchKeywords = room->displayRoomName;
        for (const UserPtr& member : std::as_const(room->members))
            if (member && receivers.userlist.contains(member->userCode))
                node->children.append(
                    rtree_nodes::receiverMemberNode(group, member, m_box->getStatusByUser(member->userCode)));
        // Counts the children and not the room's members: with 5 members of whom 3 are in the user
        // list, the count is 3. A room with no such member stays in the tree with 0.
        node->title = rtree_nodes::countedTitle(room->displayRoomName, node->children.size());
        nodes.append(node);
    }
    return nodes;
}

// Each selection replaces the previous records in the admin provider; the nodes themselves stay
// readable through lastSelection().
void BoxReceiversChatroomTreeView::outputSelectedNodes(RTreeNodeList nodes) {
    m_lastSelection = nodes;
    const QList<Json> records =
        rtree_nodes::roomSelectionRecords(nodes, VOPA_INTERFACE_INSTANCE.currentGroup.groupCode);
    m_adcp.currentSelectionRTreeNodes = records;
    zorvDebugPrint(rtree_nodes::recordsText(records));
}

void BoxReceiversChatroomTreeView::onTabItem(const RTreePayload& payload) {
    zorvDebugPrint(QStringLiteral("BoxReceiversChatroomTreeView.onTabItem() ") + payloadText(payload));
}

void BoxReceiversChatroomTreeView::onDoubleTabItem(const RTreePayload& payload) {
    zorvDebugPrint(QStringLiteral("BoxReceiversChatroomTreeView.onDoubleTabItem()"));
    const UserPtr* user = rtree::userOf(payload);
    if (!user || !*user || !m_box || !m_openResponses)
        return;
    try {
        m_openResponses(rtree_nodes::responsesOf(*m_box, **user));
    } catch (...) {
        // The check view's own failure; the tree stays as it is.
    }
}

// Sums up both pools by size and newest modification time in microseconds. An entry that gets a
// newer date than all others changes the mark even at equal size, while an edit that leaves the
// size and the newest date alone goes unnoticed. An empty pool counts as 0 and 0.
BoxReceiversChatroomTreeView::PoolMark BoxReceiversChatroomTreeView::poolMark() const {
    qint64 newestBox = 0;
    for (const BoxMainPtr& b : std::as_const(m_boxStore.userBoxPool))
        if (b)
            newestBox = std::max(newestBox, b->moditydate.usecsSinceEpoch());
    qint64 newestResponse = 0;
    for (const BoxUserResponsePtr& r : std::as_const(m_boxStore.userRCVBoxPool))
        if (r)
            newestResponse = std::max(newestResponse, r->moditydate.usecsSinceEpoch());
    return {m_boxStore.userBoxPool.size(), m_boxStore.userRCVBoxPool.size(), newestBox, newestResponse};
}

void BoxReceiversChatroomTreeView::refreshBI() {
    zorvDebugPrint(QStringLiteral("BoxReceiversChatroomTreeView.refreshBI()"));
    // Only a change of the pools (a resynchronisation) asks the server again; other notices of the
    // store (items moved, modes) leave the tree as it is.
    if (!m_box || poolMark() == m_seenPools)
        return;
    requestFetch();
}

// Folds requests together: three that arrive during one fetch only set the flag, and one further
// round answers them all. Both callers check m_box first, and fetchResponses() relies on that.
void BoxReceiversChatroomTreeView::requestFetch() {
    if (m_fetching) {
        m_fetchWaiting = true;
        return;
    }
    fetchResponses();
}

QCoro::Task<void> BoxReceiversChatroomTreeView::fetchResponses() {
    // The view can be destroyed during the wait, so after co_await no member is touched until this
    // pointer has been checked.
    QPointer<BoxReceiversChatroomTreeView> self(this);
    m_fetching = true;
    do {
        // Cleared before the wait, so that a request arriving during it is kept for another round.
        m_fetchWaiting = false;
        ++m_fetches;
        const BoxMainPtr box = m_box;
        co_await box->getResponses(false, false);
        if (!self)
            co_return;
        // Marked again after the wait, so pool changes that came in with this fetch are not taken
        // as news at the next notice.
        m_seenPools = poolMark();
        rebuild();
    } while (m_fetchWaiting);
    m_fetching = false;
}

// Refills the existing tree; the statuses are read from the box again on the way.
void BoxReceiversChatroomTreeView::rebuild() {
    m_tree->setConfig(makeConfig());
}
