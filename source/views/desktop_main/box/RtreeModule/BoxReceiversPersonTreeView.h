#pragma once

#include "views/desktop_main/box/RtreeModule/BoxReceiversChatroomTreeView.h"

#include <QWidget>

#include <QCoroTask>

// The users a box was sent to directly, in roster order, each with the ring of its response.
class BoxReceiversPersonTreeView : public QWidget {
    Q_OBJECT
public:
    BoxReceiversPersonTreeView(BoxMainPtr box, OpenBoxResponses openResponses, ADMIN_CENTRAL_PROVIDER& adcp,
                               QWidget* parent = nullptr);

    // Null while the tab shows an empty area.
    ZorvRTreeView* treeView() const { return m_tree; }
    const RTreeNodeList& lastSelection() const { return m_lastSelection; }

    // None for an empty area.
    std::optional<RTreeNodeList> buildTreeNodeMain();
    void outputSelectedNodes(RTreeNodeList nodes);
    void onTabItem(const RTreePayload& payload);
    void onDoubleTabItem(const RTreePayload& payload);
    void rebuild();

private:
    QCoro::Task<void> afterFirstFrame();

    BoxMainPtr m_box;
    OpenBoxResponses m_openResponses;
    ADMIN_CENTRAL_PROVIDER& m_adcp;
    QString m_hint;
    RTreeNodeList m_lastSelection;
    ZorvRTreeView* m_tree = nullptr;
};
