#pragma once

#include "views/desktop_main/box/RtreeModule/Rtree.h"

#include "models/model_group.h"
#include "views/desktop_main/box/models/model_box_main.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <tuple>

class ADMIN_CENTRAL_PROVIDER;
class BOX_INTERFACE_PROVIDER;

using OpenBoxResponses = std::function<void(QList<BoxUserResponsePtr>)>;

// The receiver rooms of one kind of a sent box, each with its members who received it and a ring
// telling how far each has got with the answer.
class BoxReceiversChatroomTreeView : public QWidget {
    Q_OBJECT
public:
    BoxReceiversChatroomTreeView(VOPAROOMTYPE roomType, BoxMainPtr box, OpenBoxResponses openResponses,
                                 ADMIN_CENTRAL_PROVIDER& adcp, BOX_INTERFACE_PROVIDER& boxStore,
                                 QWidget* parent = nullptr);

    ZorvRTreeView* treeView() const { return m_tree; }
    const RTreeNodeList& lastSelection() const { return m_lastSelection; }
    // The fetches of the box's responses this tree has started.
    int responseFetches() const { return m_fetches; }

    RTreeNodeList buildTreeNodeMain();
    void outputSelectedNodes(RTreeNodeList nodes);
    void onTabItem(const RTreePayload& payload);
    void onDoubleTabItem(const RTreePayload& payload);

private:
    using PoolMark = std::tuple<qsizetype, qsizetype, qint64, qint64>;
    PoolMark poolMark() const;
    void refreshBI();
    void requestFetch();
    QCoro::Task<void> fetchResponses();
    ZorvRTreeViewConfig makeConfig();
    void rebuild();

    VOPAROOMTYPE m_roomType;
    BoxMainPtr m_box;
    OpenBoxResponses m_openResponses;
    ADMIN_CENTRAL_PROVIDER& m_adcp;
    BOX_INTERFACE_PROVIDER& m_boxStore;
    QString m_hint;
    RTreeNodeList m_lastSelection;
    ZorvRTreeView* m_tree = nullptr;
    // One fetch at a time, at most one more waiting; pool changes this tree's own fetches made are
    // taken as seen.
    bool m_fetching = false;
    bool m_fetchWaiting = false;
    PoolMark m_seenPools{};
    int m_fetches = 0;
};
